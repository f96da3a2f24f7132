// The toolbox on the headless backend inside a main-window form manager, over the program's form
// 158: its display rules, the lamp, the rate menu, the switches clicked through the window, a
// form that lacks controls, and the window run that shows it.
#include "app/shell/ToolboxForm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <vector>

#include "app/dialogs/DialogTestSupport.h"
#include "app/shell/OneWindowFormManager.h"
#include "control/TQuorbel.h"
#include "pxg/ButtonMenu.h"
#include "pxg/Controls.h"
#include "pxg/Switch.h"
#include "pxg/ValueEdit.h"
#include "pxg/Window.h"
#include "qb/SettingFunctions.h"
#include "qb/Settings.h"
#include "structure/TEnsemble.h"

namespace app {
namespace {

using VM::PXG::ButtonMenuControl;
using VM::PXG::LevelMonitorControl;
using VM::PXG::SwitchControl;
using VM::PXG::ValueEditControl;

TEST(ToolboxRules, PeaksGiveMeterSegments) {
  const struct {
    float peak;
    int32_t segment;
  } cases[] = {{0.0f, 0}, {0.0025f, 0}, {0.00251f, 1}, {0.00316f, 2}, {0.0999f, 16}, {0.1f, 17},
               {0.794f, 26}, {1.0f, 26}, {1.0001f, 27}, {-1.0f, 0}};
  for (const auto& c : cases) EXPECT_EQ(ToolboxLevelSegment(c.peak), c.segment) << c.peak;
}

TEST(ToolboxRules, LoadsGiveTheLoadText) {
  const struct {
    float momentary, smoothed;
    bool runs;
    const char* text;
  } cases[] = {
      {96.0f, 90.0f, true, "96.0 %"},  // a peak above 95 and the smoothed load shows itself
      {94.0f, 90.0f, true, "90.0 %"},  // below 95 the smoothed load shows
      {96.0f, 97.0f, true, "97.0 %"},  // not above the smoothed load
      {99.5f, 90.0f, true, "Over"},    {50.0f, 99.0f, true, "99.0 %"}, {10.0f, 99.01f, true, "Over"},
      {0.0f, 0.0f, true, "0.0 %"},     {96.0f, 90.0f, false, "Off"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToolboxLoadText(c.momentary, c.smoothed, c.runs), c.text) << c.momentary;
}

TEST(ToolboxRules, LoadTextRoundsAsTheFormatter) {
  // Every float of 0..99 in fine steps, the halfway tenths (exact ones round to even) and their
  // neighbours, against the formatter's text.
  std::vector<float> loads = {0.05f, 0.15f, 0.25f, 0.35f, 0.75f, 1.25f, 9.95f, 10.25f, 98.95f, 98.75f, 99.0f};
  for (float f = 0.0f; f <= 99.0f; f += 0.0137f) loads.push_back(f);
  for (size_t i = 0, n = loads.size(); i < n; ++i) {
    loads.push_back(std::nextafter(loads[i], 0.0f));
    loads.push_back(std::nextafter(loads[i], 100.0f));
  }
  for (float load : loads) {
    if (load > 99.0f) continue;  // shown as "Over"
    char expected[32];
    std::snprintf(expected, sizeof expected, "%3.1f %%", static_cast<double>(load));
    ASSERT_EQ(ToolboxLoadText(0.0f, load, true), expected) << load;
  }
}

// A form 158 without some of its controls.
class StrippedToolbox : public ToolboxForm {
 public:
  using ToolboxForm::ToolboxForm;
  void open() override {
    if (!isOpen())
      for (uint32_t id : {kRates, kLearn, kLeftMeter, kLoad}) deleteControl(id);
    ToolboxForm::open();
  }
};

IToolbox* MakeStripped(TQuorbel& root) { return new StrippedToolbox(&root); }

class ToolboxTest : public test::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_EQ(VM::QB::gSettings, nullptr);
    VM::QB::CreateSettings("ToolboxTest", "TBT");
    ASSERT_TRUE(root.CreateEnsemble());
    root.OnSampleRateChanged(44100.0f);
    manager = new OneWindowFormManager(&root);
    window = std::make_unique<VM::PXG::Window<VM::WKA::StandaloneWindow>>(nullptr, manager, true);
    window->setResourceProvider(&provider);
    VM::WKA::WindowParams params;
    params.flags = VM::WKA::WindowParams::kClientSize;
    params.right = 744;
    params.bottom = 512;
    ASSERT_TRUE(window->create(params));
    window->show(true);
    manager->initForms();
  }
  void TearDown() override {
    root.Shutdown();
    EXPECT_EQ(root.GetToolbox(), nullptr);
    window.reset();
    VM::QB::ReleaseSettings();
    DialogTest::TearDown();
  }
  ToolboxForm* make(TQuorbelToolboxMaker maker = &MakeToolbox) {
    SetToolboxMaker(maker);
    root.CreateToolbox();
    SetToolboxMaker(nullptr);
    auto* toolbox = dynamic_cast<ToolboxForm*>(root.GetToolbox());
    if (toolbox != nullptr) root.ShowToolbox(true);
    return toolbox;
  }
  // A press and release on the control's centre, through the window's messages.
  void click(ToolboxForm* toolbox, uint32_t id) {
    VM::PXG::Control* control = toolbox->getControl(id);
    ASSERT_NE(control, nullptr) << id;
    sendClickAt(window.get(), inClient(*manager, toolbox, control->rect()));
  }
  void tick() { manager->onTimer(nullptr); }
  bool lampLit(ToolboxForm* toolbox) { return dynamic_cast<SwitchControl*>(toolbox->getControl(34))->value() != 0; }

  TQuorbel root;
  OneWindowFormManager* manager = nullptr;  // owned by the window
  std::unique_ptr<VM::PXG::Window<VM::WKA::StandaloneWindow>> window;
};

TEST_F(ToolboxTest, ShowingAddsTheTopBarOnceAndStoresTheChoice) {
  ToolboxForm* toolbox = make();
  ASSERT_NE(toolbox, nullptr);
  EXPECT_TRUE(toolbox->added());
  EXPECT_EQ(manager->topBar(), toolbox);
  EXPECT_TRUE(toolbox->isShown());
  EXPECT_TRUE(root.IsToolboxShown());
  EXPECT_EQ(ReadSettingInt(TStr("ShowToolbar"), -1), 1);
  // Resizable down to 20 x its height; the top bar spans the window's width above the view area.
  EXPECT_TRUE(toolbox->resizable());
  EXPECT_EQ(toolbox->minimumSize(), TPoint(20, 32));
  EXPECT_EQ(manager->entryOf(toolbox)->rect.mTop, 0);
  EXPECT_EQ(manager->entryOf(&manager->mainArea())->rect.mTop, 32);
  EXPECT_EQ(dynamic_cast<LevelMonitorControl*>(toolbox->getControl(3))->range(), 26u);
  EXPECT_EQ(dynamic_cast<LevelMonitorControl*>(toolbox->getControl(4))->range(), 26u);

  root.ShowToolbox(false);
  EXPECT_FALSE(toolbox->isShown());
  EXPECT_EQ(ReadSettingInt(TStr("ShowToolbar"), -1), 0);
  EXPECT_EQ(manager->entryOf(&manager->mainArea())->rect.mTop, 0);
  // The toolbox command shows and hides it; its text, not a tick, tells which.
  int32_t checked = -1;
  root.HandleCommand(1303, 2, &checked);
  EXPECT_EQ(checked, 0);
  EXPECT_TRUE(root.HandleCommandEvent(TQuorbel::kEventExecute, 1303));
  EXPECT_TRUE(toolbox->isShown());
  root.HandleCommand(1303, 2, &checked);
  EXPECT_EQ(checked, 0);
  EXPECT_TRUE(root.HandleCommandEvent(TQuorbel::kEventExecute, 1303));
  EXPECT_FALSE(toolbox->isShown());
  // Layout 0 shows it again, still the one form.
  const size_t forms = manager->formCount();
  root.RecallWindowLayout(0, 0);
  EXPECT_TRUE(toolbox->isShown());
  EXPECT_EQ(manager->formCount(), forms);
}

TEST_F(ToolboxTest, AudioStoppedReadsOffWithEmptyMeters) {
  ToolboxForm* toolbox = make();
  ASSERT_NE(toolbox, nullptr);
  tick();
  EXPECT_EQ(dynamic_cast<ValueEditControl*>(toolbox->getControl(37))->text(), "Off");
  EXPECT_EQ(dynamic_cast<SwitchControl*>(toolbox->getControl(20))->value(), 0u);
  EXPECT_EQ(dynamic_cast<LevelMonitorControl*>(toolbox->getControl(3))->value(), 0u);
  EXPECT_EQ(dynamic_cast<LevelMonitorControl*>(toolbox->getControl(4))->value(), 0u);
}

TEST_F(ToolboxTest, OneMidiActivityLightsTheLampForFiveRefreshes) {
  ToolboxForm* toolbox = make();
  ASSERT_NE(toolbox, nullptr);
  TEnsemble& ensemble = *root.GetEnsemble();
  ensemble.SetMidiInActivity();
  for (int i = 0; i < 5; ++i) {
    tick();
    EXPECT_TRUE(lampLit(toolbox)) << i;
  }
  tick();
  EXPECT_FALSE(lampLit(toolbox));
  // A second activity during the count starts it again.
  ensemble.SetMidiInActivity();
  tick();
  tick();
  tick();
  ensemble.SetMidiInActivity();
  for (int i = 0; i < 5; ++i) {
    tick();
    EXPECT_TRUE(lampLit(toolbox)) << i;
  }
  tick();
  EXPECT_FALSE(lampLit(toolbox));
  // A hidden toolbox does not refresh: the activity waits for it.
  root.ShowToolbox(false);
  ensemble.SetMidiInActivity();
  tick();
  EXPECT_EQ(toolbox->lampCountdown(), 0);
  root.ShowToolbox(true);
  EXPECT_EQ(toolbox->lampCountdown(), 4);
}

TEST_F(ToolboxTest, TheRateMenuListsTheOfferedRatesAndFollowsTheDevice) {
  ToolboxForm* toolbox = make();
  ASSERT_NE(toolbox, nullptr);
  auto* rates = dynamic_cast<ButtonMenuControl*>(toolbox->getControl(72));
  ASSERT_NE(rates, nullptr);
  ASSERT_EQ(rates->menu().itemCount(), 11);
  EXPECT_EQ(rates->menu().item(0)->text, "11025");
  EXPECT_EQ(rates->menu().item(2)->text, "22050");
  EXPECT_EQ(rates->menu().item(10)->text, "176400");
  EXPECT_EQ(rates->look().text(), "44100");
  root.OnSampleRateChanged(48000.0f);
  ASSERT_EQ(rates->menu().itemCount(), 11);
  EXPECT_EQ(rates->menu().item(0)->text, "12000");
  EXPECT_EQ(rates->look().text(), "48000");
}

TEST_F(ToolboxTest, TheSwitchesActOnTheRootController) {
  ToolboxForm* toolbox = make();
  ASSERT_NE(toolbox, nullptr);
  auto* hints = dynamic_cast<SwitchControl*>(toolbox->getControl(15));
  auto* learn = dynamic_cast<SwitchControl*>(toolbox->getControl(17));
  TEnsemble& ensemble = *root.GetEnsemble();

  const bool hinted = root.GetShowHints();
  click(toolbox, 15);
  EXPECT_NE(root.GetShowHints(), hinted);
  EXPECT_EQ(ReadSettingInt(TStr("ShowHints"), -1), hinted ? 0 : 1);
  EXPECT_EQ(hints->value(), hinted ? 0u : 1u);
  click(toolbox, 15);
  EXPECT_EQ(root.GetShowHints(), hinted);

  click(toolbox, 17);
  EXPECT_EQ(ensemble.GetMidiLearn(), 1);
  tick();
  EXPECT_EQ(learn->value(), 1u);
  // A protected ensemble disables the learn switch; unprotected enables it again.
  ensemble.SetProtected(true);
  root.UpdateToolbox();
  EXPECT_FALSE(learn->enabled());
  ensemble.SetProtected(false);
  root.UpdateToolbox();
  EXPECT_TRUE(learn->enabled());

  // Without audio the logo and the rate menu answer, but change nothing here.
  VM::PXG::SwitchReport third{0, nullptr, 2};
  EXPECT_TRUE(toolbox->onControlEvent(72, 100001, &third));
  EXPECT_TRUE(toolbox->onControlEvent(32, 100001, nullptr));
  EXPECT_EQ(ensemble.GetSampleRate(), 44100);
  // Other events and controls are not the toolbox's.
  EXPECT_FALSE(toolbox->onControlEvent(15, 100002, nullptr));
  EXPECT_FALSE(toolbox->onControlEvent(37, 100001, nullptr));
  EXPECT_FALSE(toolbox->onControlEvent(34, 100001, nullptr));
  EXPECT_EQ(root.GetShowHints(), hinted);
}

TEST_F(ToolboxTest, AFormWithoutSomeControlsOpensAndTheOthersStillWork) {
  ToolboxForm* toolbox = make(&MakeStripped);
  ASSERT_NE(toolbox, nullptr);
  EXPECT_EQ(toolbox->getControl(72), nullptr);
  EXPECT_TRUE(toolbox->isShown());
  root.OnSampleRateChanged(48000.0f);
  root.GetEnsemble()->SetProtected(true);
  root.UpdateToolbox();
  root.GetEnsemble()->SetMidiInActivity();
  tick();
  EXPECT_TRUE(lampLit(toolbox));
  EXPECT_EQ(dynamic_cast<LevelMonitorControl*>(toolbox->getControl(4))->value(), 0u);
  const bool hinted = root.GetShowHints();
  click(toolbox, 15);
  EXPECT_NE(root.GetShowHints(), hinted);
}

}  // namespace
}  // namespace app
