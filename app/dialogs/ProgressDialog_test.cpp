// The progress window's protocol with scripted jobs on the headless backend: the end at the
// one-second tick, the clamp of advance, the close box with and without cancelling, and the
// worker's text reaching the label within one form tick.
#include "app/dialogs/ProgressDialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

#include "app/dialogs/DialogTestSupport.h"
#include "pxg/Controls.h"
#include "wka/Dialog.h"

namespace app {
namespace {

// Waits, bounded, until the condition holds.
bool WaitFor(const std::function<bool()>& condition) {
  for (int i = 0; i < 2000 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return condition();
}

class ScriptedJob : public ProgressDialogJob {
 public:
  explicit ScriptedJob(std::function<void(ProgressDialogImpl&)> body) : mBody(std::move(body)) {}
  void run() override { mBody(*mpReport); }

 private:
  std::function<void(ProgressDialogImpl&)> mBody;
};

TEST(ProgressReport, AdvanceStopsBeforeTheRangeEnd) {
  struct Case {
    uint32_t range, start, step, expected;
  };
  for (const Case& c : {Case{10, 0, 3, 3}, Case{10, 8, 1, 9}, Case{10, 9, 1, 9}, Case{10, 5, 100, 9},
                        Case{0, 0, 1, 0}, Case{1, 0, 1, 0}, Case{4, 2, 0xFFFFFFFFu, 3}}) {
    ProgressDialogImpl report(nullptr);
    report.setRange(c.range);
    report.setPosition(c.start);
    report.advance(c.step);
    EXPECT_EQ(report.position(), c.expected) << c.range << " " << c.start << " " << c.step;
  }
  ProgressDialogImpl report(nullptr);
  report.setPosition(4);
  report.setRange(20);
  EXPECT_EQ(report.position(), 0u);  // a new range starts again
}

class ProgressDialogTest : public test::DialogTest {
 protected:
  // Runs the dialog with the job over the scripted steps; the steps after `steps` tick idly so
  // that the one-second timer can run out.
  bool Run(ProgressDialog& dialog, ScriptedJob& job, std::vector<std::function<void()>> steps, bool cancel = true,
           int idle = 80) {
    dialog.setResourceProvider(&provider);
    dialog.formId = 157;
    dialog.textId = 20;
    dialog.barId = 1;
    dialog.cancelId = 2;
    dialog.setCancelEnabled(cancel);
    dialog.setRange(100);
    dialog.job = &job;
    // Each idle step lets the worker finish first (the job returned or threw and the thread
    // marked the end), so the window ends at a known tick. The mark is cleared by the tick that
    // takes it, so it is awaited only until it was seen once.
    bool finishedSeen = false;
    for (int i = 0; i < idle; ++i)
      steps.push_back([this, &dialog, &finishedSeen] {
        if (!finishedSeen) finishedSeen = WaitFor([&] { return dialog.isFinished(); });
        ticksWhileOpen += dialog.impl != nullptr;
      });
    source.setSteps(std::move(steps));
    VM::WKA::WindowParams params;
    params.setTitle("Processing");
    return dialog.run(params, 0);
  }
  void CloseBox(ProgressDialog& dialog) {
    static_cast<VM::WKA::DialogImpl*>(dialog.impl)->request(VM::WKA::kEventCloseRequest);
  }
  int ticksWhileOpen = 0;
};

TEST_F(ProgressDialogTest, AJobThatEndsAtOnceClosesAtTheFirstSecondTick) {
  ProgressDialog dialog;
  ScriptedJob job([](ProgressDialogImpl&) {});
  ASSERT_TRUE(Run(dialog, job, {[&] { ASSERT_TRUE(WaitFor([&] { return dialog.isFinished(); })); }}));
  EXPECT_EQ(dialog.secondTicks(), 1);
  // 25 ticks of 40 ms make the second.
  EXPECT_GE(ticksWhileOpen, 23);
  EXPECT_LE(ticksWhileOpen, 25);
  EXPECT_FALSE(dialog.isFinished());  // cleared by the tick that ended the window
}

TEST_F(ProgressDialogTest, AThrowingJobStillEndsTheWindow) {
  ProgressDialog dialog;
  ScriptedJob job([](ProgressDialogImpl&) { throw std::runtime_error("broken"); });
  ASSERT_TRUE(Run(dialog, job, {}));
  EXPECT_EQ(dialog.secondTicks(), 1);
}

TEST_F(ProgressDialogTest, TheCloseBoxRequestsCancelOnlyWhenEnabledAndTheWindowWaitsForTheJob) {
  for (const bool enabled : {false, true}) {
    SCOPED_TRACE(enabled);
    ticksWhileOpen = 0;
    std::atomic<bool> release{false};
    ProgressDialog dialog;
    ScriptedJob job([&](ProgressDialogImpl& report) {
      WaitFor([&] { return release.load() || report.isCancelRequested(); });
      // The job takes its time to stop.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    bool openAfterClose = false;
    ASSERT_TRUE(Run(dialog, job,
                    {[&] { CloseBox(dialog); },
                     [&] {
                       openAfterClose = dialog.impl != nullptr;
                       EXPECT_EQ(dialog.isCancelRequested(), enabled);
                       if (!enabled) release = true;
                     }},
                    enabled));
    EXPECT_TRUE(openAfterClose);
    EXPECT_EQ(dialog.isCancelRequested(), enabled);
    EXPECT_EQ(dialog.secondTicks(), 1);  // ended by the job's return, not by the close box
  }
}

TEST_F(ProgressDialogTest, TheCancelSwitchRequestsCancel) {
  ProgressDialog dialog;
  ScriptedJob job([](ProgressDialogImpl& report) { WaitFor([&] { return report.isCancelRequested(); }); });
  ASSERT_TRUE(Run(dialog, job, {[&] { click(&dialog, dialog.form(), 2); }}));
  EXPECT_TRUE(dialog.isCancelRequested());
}

TEST_F(ProgressDialogTest, TheLabelAndBarShowTheWorkersReportWithinOneTick) {
  std::atomic<bool> reported{false}, release{false};
  ProgressDialog dialog;
  ScriptedJob job([&](ProgressDialogImpl& report) {
    report.setRange(4);
    report.setText("file-1.ens");
    report.advance(2);
    reported = true;
    WaitFor([&] { return release.load(); });
  });
  std::string shown;
  uint32_t value = 0;
  ASSERT_TRUE(Run(dialog, job,
                  {[&] { ASSERT_TRUE(WaitFor([&] { return reported.load(); })); },
                   [&] {
                     auto* label = dynamic_cast<VM::PXG::LabelControl*>(dialog.form()->getControl(20));
                     auto* bar = dynamic_cast<VM::PXG::LevelMonitorControl*>(dialog.form()->getControl(1));
                     ASSERT_NE(label, nullptr);
                     ASSERT_NE(bar, nullptr);
                     shown = label->getText();
                     value = bar->value();
                     release = true;
                   }}));
  EXPECT_EQ(shown, "file-1.ens");
  EXPECT_EQ(value, 2u);
}

}  // namespace
}  // namespace app
