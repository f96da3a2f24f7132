// The audio setup dialog on the headless backend, over the file device: its title and pages,
// the tab bar switching pages, OK storing the choice and Escape giving the stored one back.
#include "app/dialogs/AudioSetupDialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "app/dialogs/DialogTestSupport.h"
#include "pxg/Controls.h"
#include "pxg/PopupMenu.h"
#include "qb/Settings.h"
#include "xj/BridgeEngine.h"
#include "xj/DriverLayer.h"
#include "xj/ImpBase.h"
#include "xj/LMAFileDevice.h"

namespace app::test {
namespace {

namespace fs = std::filesystem;
using VM::XJ::AudioSetupDialog;

// Has four outputs against the file device's two ports, so the one-to-one routing leaves outputs
// without a port. The processing does nothing.
class TwoChannelBridge : public VM::XJ::ImpLMA {
 public:
  void process(float* const*, float* const*, int32_t, int32_t, int32_t) override {}
  bool acceptSampleRate(float) override { return true; }
  // Names count from one: index 0 gives "In 1". The buffer is taken to hold 32 characters.
  bool getInputChannelName(int32_t index, char* name) override { return std::snprintf(name, 32, "In %d", index + 1) > 0; }
  bool getOutputChannelName(int32_t index, char* name) override {
    return std::snprintf(name, 32, "Out %d", index + 1) > 0;
  }
  int32_t getNumInputs() override { return 2; }
  int32_t getNumOutputs() override { return 4; }
  void sampleRateChanged(float) override {}
};

// Gives each test its own settings directory, a running driver layer, the dialog's resources and
// an initialised bridge. TearDown undoes them and puts the environment back.
class AudioSetupDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // Must come before any build(), which needs the two list classes from the control factory.
    VM::XJ::RegisterAudioSetupControlTypes();
    const char* base = std::getenv("QUORBEL_SETTINGS_DIR");
    // Kept so that TearDown can restore the variable, or remove it when there was none.
    if (base != nullptr) before_ = base;
    dir_ = fs::path(base != nullptr ? base : fs::temp_directory_path().string()) /
           (std::string("setupdialog-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run may have left; a device stored then would spoil the checks on
    // stored().
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Set before the settings are created, so that they are kept in this test's directory.
    setenv("QUORBEL_SETTINGS_DIR", dir_.c_str(), 1);
    VM::QB::CreateSettings("AudioSetupDialogTest", "");
    ASSERT_EQ(VM::XJ::InitDriverLayer(VM::XJ::kDriverLayerVersion, nullptr), 0);
    ASSERT_TRUE(setup.open(1000, 1000));
    bridge_.initialize(nullptr);
    // at() throws when the layer lists no file device, which fails the test here and not later
    // with a wrong id.
    file_ = VM::XJ::FindDevicesOfType(VM::XJ::kDriverTypeFile).at(0);
  }
  void TearDown() override {
    // The engine lets go of the driver layer before the layer itself shuts down.
    bridge_.getOwnedEngine()->closeDriverLayer();
    VM::XJ::ShutdownDriverLayer();
    setup.close();
    VM::QB::ReleaseSettings();
    fs::remove_all(dir_);
    if (before_.empty()) unsetenv("QUORBEL_SETTINGS_DIR");
    else setenv("QUORBEL_SETTINGS_DIR", before_.c_str(), 1);
    DialogTest::TearDown();
  }
  // The device name saved in the user settings. When nothing was saved, getString gives back the
  // fallback passed to it, which the Escape test counts on.
  std::string stored() {
    std::string name;
    VM::QB::gSettings->getString(engine().settingName("AudioDevice").c_str(), "", name, VM::QB::kReadUser);
    return name;
  }
  VM::XJ::BridgeEngine& engine() { return *bridge_.getOwnedEngine(); }
  static std::string LabelText(VM::PXG::Form* form, uint32_t id) {
    auto* label = dynamic_cast<VM::PXG::LabelControl*>(form->getControl(id));
    // A missing label gives a readable text that fails the comparison, where a null pointer would
    // crash the test.
    return label != nullptr ? label->getText() : "(none)";
  }

  VM::PXG::ResourceProvider setup;
  TwoChannelBridge bridge_;
  uint32_t file_ = 0;

 private:
  fs::path dir_;
  std::string before_;
};

TEST_F(AudioSetupDialogTest, TabsSwitchPagesAndOkStoresTheDevice) {
  AudioSetupDialog dialog(&setup, engine(), &bridge_, true);
  ASSERT_TRUE(dialog.build());
  // Opened before run(), so the dialog begins with the file device selected and shows its name and
  // type.
  ASSERT_TRUE(engine().selectDevice(file_, false));
  std::string title, type, device, row;
  uint32_t pageAfterTab = 0;
  // The steps run inside dialog.run(), while the modal loop is active. They copy what they see
  // into locals, which are checked after it returns. A failed ASSERT in a step leaves only that
  // step.
  source.setSteps({[&] {
                     auto* open = openDialog<AudioSetupDialog>();
                     ASSERT_EQ(open, &dialog);
                     title = backend.title(dialog.getWindowHandle());
                     type = LabelText(dialog.form(AudioSetupDialog::kDeviceForm), 8);
                     device = LabelText(dialog.form(AudioSetupDialog::kDeviceForm), 6);
                     // 103 is the routing page's tab; the next step reads the page it led to.
                     click(&dialog, dialog.form(AudioSetupDialog::kTabForm), 103);
                   },
                   [&] {
                     pageAfterTab = dialog.page();
                     auto* list = dynamic_cast<VM::PXG::ListControl*>(dialog.form(AudioSetupDialog::kRoutingForm)->getControl(1));
                     ASSERT_NE(list, nullptr);
                     // One row for each of the bridge's four outputs, the direction shown first.
                     ASSERT_EQ(list->rowCount(), 4u);
                     // Row 2 is the third output. The device's two ports go to rows 0 and 1, so
                     // this is the first row without one.
                     row = list->row(2)->text[1];
                     // Button 1 is OK, which ends the loop and makes run() store the device.
                     click(&dialog, dialog.form(AudioSetupDialog::kButtonForm), 1);
                   }});
  EXPECT_TRUE(dialog.run(nullptr));
  EXPECT_EQ(title, "Audio Setup");
  EXPECT_EQ(type, "File");
  EXPECT_EQ(device, VM::XJ::LMAFileDevice::kName);
  EXPECT_EQ(pageAfterTab, AudioSetupDialog::kRoutingForm);
  EXPECT_EQ(row, " - not connected -") << "the file device has two ports";
  EXPECT_EQ(source.stepsRun(), 2u);
  EXPECT_EQ(stored(), VM::XJ::LMAFileDevice::kName);
  EXPECT_EQ(engine().getOutputDevice(), int32_t(file_));
}

// A menu closed by a press reports its closing with the list's event number: the dialog takes
// it for no list event (it read a list record past the menu's smaller one).
TEST_F(AudioSetupDialogTest, AMenuClosedByAPressIsNoListEvent) {
  AudioSetupDialog dialog(&setup, engine(), &bridge_, true);
  ASSERT_TRUE(dialog.build());
  // The handler is called directly, so the dialog needs no window and no run().
  VM::PXG::MouseEventRecord press;
  press.button = 1;
  press.action = 1;
  // Carries the press that closed the menu; read as a list record it could pass for a press on a
  // row.
  VM::PXG::PopupMenuClosed closed{VM::PXG::kEventMouseButton, &press};
  EXPECT_FALSE(dialog.onControlEvent(AudioSetupDialog::kRateMenu, VM::PXG::kEventMenuClosed, &closed));
}

TEST_F(AudioSetupDialogTest, EscapeIsCancelAndStoresNothing) {
  AudioSetupDialog dialog(&setup, engine(), &bridge_, true);
  ASSERT_TRUE(dialog.build());
  ASSERT_TRUE(engine().selectDevice(file_, false));
  source.setSteps({[&] { escape(&dialog); }});
  // False because Cancel applies nothing, even though the device was already open.
  EXPECT_FALSE(dialog.run(nullptr));
  EXPECT_EQ(source.stepsRun(), 1u);
  EXPECT_EQ(stored(), "");
  EXPECT_EQ(engine().getOutputDevice(), int32_t(file_)) << "nothing stored: the device open before plays again";
}

// The device page's "..." buttons open their menus (the latency selectors report under the same
// event id as the buttons, and must not swallow them).
TEST_F(AudioSetupDialogTest, TheDevicePagesButtonsAndLabelsOpenTheirMenus) {
  AudioSetupDialog dialog(&setup, engine(), &bridge_, true);
  ASSERT_TRUE(dialog.build());
  ASSERT_TRUE(engine().selectDevice(file_, false));
  struct Case {
    uint32_t control;
    const char* what;
  };
  const Case cases[] = {{14, "output device"}, {24, "driver type"}, {23, "sample rate"}};
  std::vector<int> counts;
  std::vector<std::function<void()>> steps;
  for (const Case& c : cases) {
    // c is captured by copy because the loop variable is gone by the time run() calls the step.
    steps.push_back([&, c] {
      // Closes the menu of the step before, so the next reading can find only a menu that this
      // click opened.
      VM::PXG::PopupMenu::closeAll();
      click(&dialog, dialog.form(AudioSetupDialog::kDeviceForm), c.control);
    });
  }
  // Never called: it makes the loop below run one index further, to read the last menu and then
  // leave.
  steps.push_back([&] {});
  // Each step after a click reads the menu that click opened.
  std::vector<std::function<void()>> read;
  // Three cases give four steps. The first only clicks, the second and third read a menu and click
  // again, and the fourth reads the last menu and escapes, which makes three counts.
  for (size_t i = 0; i < steps.size(); ++i) {
    read.push_back([&, i] {
      if (i > 0) {
        VM::PXG::PopupMenu* menu = VM::PXG::PopupMenu::openMenu();
        // -1 stands for no open menu, so the check below fails for that case and names it.
        counts.push_back(menu != nullptr ? menu->itemCount() : -1);
      }
      if (i + 1 < steps.size()) steps[i]();
      else escape(&dialog);
    });
  }
  source.setSteps(read);
  dialog.run(nullptr);
  // Stops here when a step was missed, as the loop below indexes counts by case.
  ASSERT_EQ(counts.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_GT(counts[i], 0) << cases[i].what;
}

// The routing list's third column is the menu mark, frame 0 of the list's icon picture at the
// cell's top-left corner; the port column shows no mark.
TEST_F(AudioSetupDialogTest, TheRoutingListMarksEachRowInItsThirdColumn) {
  AudioSetupDialog dialog(&setup, engine(), &bridge_, true);
  ASSERT_TRUE(dialog.build());
  auto* list = dynamic_cast<VM::XJ::AudioRoutingList*>(dialog.form(AudioSetupDialog::kRoutingForm)->getControl(1));
  ASSERT_NE(list, nullptr);
  const VM::WKA::Picture* icons = list->getIconPicture();
  ASSERT_NE(icons, nullptr);
  // build() makes this column the frame's width plus 4, and the cell drawn below has the same
  // width.
  ASSERT_GT(list->columnWidth[2], 0);
  const int32_t w = icons->getFrameWidth(), h = icons->getFrameHeight();
  // Column 1 is the counter-check: the same comparison must fail where no mark belongs.
  for (int32_t column : {1, 2}) {
    SCOPED_TRACE(column);
    VM::WKA::Picture cell;
    ASSERT_TRUE(cell.setSize(w + 4, h, false));
    // A known opaque background, so a cell without the mark differs from the icon.
    cell.fill(0xFF102030);
    list->drawCell(cell, 0, column, TRect(0, 0, w + 4, h), "", false);
    int32_t same = 0, opaque = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        // Only fully opaque pixels are compared, since others may mix with the background and
        // match neither colour.
        if ((icons->pixel(x, y) >> 24) != 0xFF) continue;
        ++opaque;
        same += cell.pixel(x, y) == icons->pixel(x, y);
      }
    // Without an opaque pixel the equality below would hold as 0 == 0 and prove nothing.
    ASSERT_GT(opaque, 0);
    if (column == 2) EXPECT_EQ(same, opaque) << "the mark is frame 0 at the cell's corner";
    else EXPECT_LT(same, opaque) << "the port column draws no mark";
  }
}

}  // namespace
}  // namespace app::test
