// The window run's start-up over stored device settings that do not open: the audio setup shows
// over the main window, and whatever the user answers the run goes on with a device that plays.
#include "app/shell/MainModuleTestSupport.h"
#include "app/shell/WindowRun.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/dialogs/AudioSetupDialog.h"
#include "app/dialogs/DialogTestSupport.h"
#include "app/shell/MainModule.h"
#include "app/program/ProgramAudio.h"
#include "platform/EventSource.h"
#include "pxg/App.h"
#include "qb/Settings.h"
#include "wka/Application.h"
#include "wka/CommandLine.h"
#include "xj/BridgeEngine.h"
#include "xj/DriverLayer.h"
#include "xj/LMAFileDevice.h"

namespace {

using VM::XJ::AudioSetupDialog;

// Starts the whole window run inside a test, with a settings entry naming the device and a
// scripted event source standing in for the user. Each test stores a device name, queues the step
// that looks for the audio setup dialog, and then calls StartWindowRun, which runs that step while
// it is still starting up. Afterwards the test checks three things: whether the dialog came,
// whether the bridge's device plays, and what the settings hold. SetUp starts the module that all
// this needs, and TearDown undoes it in reverse so that no test sees another's window, event
// source or stored device.
class StartUpSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    application = app::test::StartMainModule();
    ASSERT_NE(application, nullptr);
    application->quitRequested = false;
    // The earlier source is kept because the platform holds only a pointer to this fixture's
    // member, which dies with the test.
    previous_ = platform::setEventSource(&source);
  }
  void TearDown() override {
    // The window goes first: it was made with a pointer to the program root, which the module's
    // exit comes after.
    window.reset();
    app::StopRootAudio();
    platform::setEventSource(previous_);
    // SetUp may have stopped at an assertion before settings existed, and TearDown runs even then,
    // hence the null check.
    if (VM::QB::gSettings != nullptr) VM::QB::gSettings->deleteValue(setting().c_str(), VM::QB::kWriteUser);
    app::TheMainModule().exit(true);
  }
  static std::string setting() { return app::GetProgramBridge().GetBridgeEngine().settingName("AudioDevice"); }
  static std::string stored() {
    std::string name;
    VM::QB::gSettings->getString(setting().c_str(), "", name, VM::QB::kReadUser);
    return name;
  }
  static void store(const std::string& device) {
    ASSERT_NE(VM::QB::gSettings, nullptr);
    ASSERT_TRUE(VM::QB::gSettings->setString(setting().c_str(), device, VM::QB::kWriteUser));
  }
  // A press and release at the centre of a control of one of the dialog's forms.
  void click(VM::PXG::Dialog* dialog, VM::PXG::Form* form, uint32_t id) {
    app::test::DialogTest::postClickAt(
        source, dialog, app::test::DialogTest::inClient(*dialog->formManager(), form, form->getControl(id)->rect()));
  }
  // Whether the bridge's device plays.
  static bool playing() {
    const int32_t id = app::GetProgramBridge().GetBridgeEngine().getOutputDevice();
    // The id is tested before the cast, since -1 would turn into a huge unsigned device number.
    return id >= 0 && VM::XJ::IsDevicePrimed(static_cast<uint32_t>(id)) == 1;
  }

  VM::PXG::App* application = nullptr;
  std::unique_ptr<app::QuorbelMainWindow> window;
  app::test::StepSource source;

 private:
  platform::EventSource* previous_ = nullptr;
};

TEST_F(StartUpSetup, AStoredDeviceThatIsGoneOpensTheSetupAndCancelKeepsADevicePlaying) {
  store("No Such Card");
  AudioSetupDialog* shown = nullptr;
  std::string type;
  source.setSteps({[&] {
    shown = app::test::DialogTest::openDialog<AudioSetupDialog>();
    if (shown == nullptr) return;
    // Copied while the dialog is open; once StartWindowRun returns, the pointer is only compared
    // with null.
    type = shown->model().devicePage.view().driverType;
    platform::SystemMessage m;
    m.kind = platform::SystemMessage::kWindow;
    m.id = shown->getWindowHandle();
    m.code = VM::WKA::kMsgKeyDown;
    m.input.virtualKey = platform::kVirtualKeyEscape;
    m.input.scanCode = 1;
    source.post(m);
    m.code = VM::WKA::kMsgKeyUp;
    source.post(m);
  }});
  std::ostringstream err;
  window = app::StartWindowRun({}, application->resourceProvider(), err);
  ASSERT_NE(window, nullptr) << err.str();
  ASSERT_NE(shown, nullptr) << "the audio setup did not show at start-up";
  EXPECT_NE(err.str().find("No Such Card: the stored device is not available"), std::string::npos) << err.str();
  EXPECT_FALSE(type.empty());
  EXPECT_TRUE(playing()) << "Cancel over settings that do not open leaves the fall-back device";
  EXPECT_EQ(stored(), "No Such Card") << "Cancel stores nothing";
}

TEST_F(StartUpSetup, OkInTheStartUpSetupStoresTheDeviceAndANamedDeviceShowsNoSetup) {
  store("No Such Card");
  bool shown = false;
  source.setSteps({[&] {
    auto* dialog = app::test::DialogTest::openDialog<AudioSetupDialog>();
    if (dialog == nullptr) return;
    shown = true;
    // The file device's driver type chosen, then OK.
    VM::XJ::AudioDevicePage& page = dialog->model().devicePage;
    // A driver type is chosen by its position in the list, so the index of "File" is looked up
    // instead of being assumed.
    const std::vector<std::string> types = page.driverTypeItems();
    for (size_t k = 0; k < types.size(); ++k)
      if (types[k] == "File") page.chooseDriverType(static_cast<int32_t>(k));
    click(dialog, dialog->form(AudioSetupDialog::kButtonForm), 1);
  }});
  std::ostringstream err;
  window = app::StartWindowRun({}, application->resourceProvider(), err);
  ASSERT_NE(window, nullptr) << err.str();
  EXPECT_TRUE(shown);
  EXPECT_TRUE(playing());
  EXPECT_EQ(stored(), VM::XJ::LMAFileDevice::kName);
}

TEST_F(StartUpSetup, ADeviceNamedOnTheCommandLineShowsNoSetup) {
  store("No Such Card");
  bool shown = false;
  source.setSteps({[&] { shown = app::test::DialogTest::openDialog<AudioSetupDialog>() != nullptr; }});
  std::ostringstream err;
  window = app::StartWindowRun({"--device", "File"}, application->resourceProvider(), err);
  ASSERT_NE(window, nullptr) << err.str();
  EXPECT_FALSE(shown);
  EXPECT_TRUE(playing());
  // A device from the command line counts for this run only, so the stored name stays although
  // another device plays.
  EXPECT_EQ(stored(), "No Such Card");
}

}  // namespace
