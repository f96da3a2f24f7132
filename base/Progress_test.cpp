// Tests of the progress display and of nested progress ranges.
#include "base/Progress.h"

#include <gtest/gtest.h>

namespace {

// A display that records every value it is given and counts its destruction.
class TRecordingProgress : public TBase, public IProgress {
 public:
  // The counter is optional: with the default null, the destructor counts nothing.
  explicit TRecordingProgress(int* destroyed = nullptr) : mpDestroyed(destroyed) {}
  ~TRecordingProgress() override {
    if (mpDestroyed) ++*mpDestroyed;
  }
  void SetValue(int value) override { values.push_back(value); }
  void SetAuxiliary(int) override {}
  void Step() override {}
  std::vector<int> values;

 private:
  int* mpDestroyed;
};

TEST(TProgress, StoresValueAndSteps) {
  EPtr<IProgress> p(CreateProgress(TStr("title"), TStr("text"), 2, 4, 1));
  // IProgress has no getters, so the scale and the value can be read only through the concrete
  // class.
  auto* shown = dynamic_cast<TProgress*>(p.Get());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->Value(), 0);
  EXPECT_EQ(shown->Minimum(), 2);
  EXPECT_EQ(shown->Maximum(), 4);
  p->SetValue(3);
  EXPECT_EQ(shown->Value(), 3);
  p->SetAuxiliary(99);
  EXPECT_EQ(shown->Value(), 3);
  // The value is 3 on a scale of 2..4, so the first step reaches 4 and the next wraps to the
  // minimum 2, not to the 0 at which the value began.
  const int steps[] = {4, 2, 3, 4, 2};
  for (int expected : steps) {
    p->Step();
    EXPECT_EQ(shown->Value(), expected);
  }
}

TEST(TProgressWorker, TopLevelShowsPercent) {
  TProgressWorker w;
  w.SetTitle("Loading");
  EXPECT_EQ(w.Title().ToStd(), "Loading");
  w.SetTitle(std::string("Saving"));
  EXPECT_EQ(w.Title().ToStd(), "Saving");
  w.SetProgress(50);  // no display yet: nothing shown, percent kept
  EXPECT_EQ(w.LastPercent(), 50);
  w.StartProgress();
  auto* shown = dynamic_cast<TProgress*>(w.OwnProgress());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->Minimum(), 0);
  EXPECT_EQ(shown->Maximum(), 100);
  // The own display gets the truncated percent itself, 37.9 giving 37, without the scaling seen
  // for attached ranges.
  w.SetProgress(37.9f);
  EXPECT_EQ(shown->Value(), 37);
  EXPECT_EQ(w.LastPercent(), 37);
  w.StartProgress();  // a second start replaces the display, the old one is destroyed
  EXPECT_NE(w.OwnProgress(), nullptr);
  w.EndProgress();
  EXPECT_EQ(w.OwnProgress(), nullptr);
  // Ending twice is allowed: the second call finds no display and does nothing.
  w.EndProgress();
}

TEST(TProgressWorker, AttachedRanges) {
  TRecordingProgress display;
  TProgressWorker sub;
  sub.SetParent(&display, 20, 60);
  EXPECT_EQ(sub.Range(), 40);
  // The expected values fit 20 + percent * 39 / 100, truncated: 50 gives 39.5 and so 39, 12.5
  // gives 24.875 and so 24. Full progress therefore shows 59, one short of the end 60.
  const struct {
    float percent;
    int value;
  } cases[] = {{0, 20}, {50, 39}, {100, 59}, {25, 29}, {12.5f, 24}};
  for (const auto& c : cases) {
    // Emptied for each row, so that the size check proves exactly one report per SetProgress.
    display.values.clear();
    sub.SetProgress(c.percent);
    ASSERT_EQ(display.values.size(), 1u);
    EXPECT_EQ(display.values[0], c.value) << c.percent;
  }
  TProgressWorker subSub;
  // The percents are taken of the parent's 40 units: 20 + 40 * 50 / 100 = 40 for the start and 20
  // + 40 = 60 for the end. The new worker holds the display itself, not a link to `sub`.
  subSub.AttachTo(&sub, 50, 100);
  EXPECT_EQ(subSub.ParentProgress(), &display);
  EXPECT_EQ(subSub.From(), 40);
  EXPECT_EQ(subSub.To(), 60);

  TProgressWorker viaSub;
  // The same mapping, asked for from the parent's side, has to give the same range.
  sub.AttachSub(&viaSub, 50, 100);
  EXPECT_EQ(viaSub.From(), 40);
  EXPECT_EQ(viaSub.To(), 60);

  viaSub.Finish();
  EXPECT_EQ(viaSub.ParentProgress(), nullptr);
  viaSub.StartProgress();  // detached again: it opens its own display
  EXPECT_NE(viaSub.OwnProgress(), nullptr);

  ProgressAttachment record(&display, 0, 100);
  TProgressWorker fromRecord;
  fromRecord.SetParentFromRecord(&record);
  EXPECT_EQ(fromRecord.ParentProgress(), &display);
  EXPECT_EQ(fromRecord.Range(), 100);
}

TEST(TProgressWorker, AttachToOwnDisplayOfTopLevel) {
  TProgressWorker top;
  top.StartProgress();
  TProgressWorker sub;
  sub.AttachTo(&top, 10, 30);  // the range is taken unchanged
  EXPECT_EQ(sub.ParentProgress(), top.OwnProgress());
  EXPECT_EQ(sub.From(), 10);
  EXPECT_EQ(sub.To(), 30);
  sub.StartProgress();  // attached: no display of its own
  EXPECT_EQ(sub.OwnProgress(), nullptr);
  // 10 + 50 * 19 / 100 = 19.5, truncated to 19 on the display that `top` owns.
  sub.SetProgress(50);
  EXPECT_EQ(dynamic_cast<TProgress*>(top.OwnProgress())->Value(), 19);
  TProgressWorker idle, orphan;
  orphan.AttachTo(&idle, 0, 50);  // the parent has no display: nothing
  EXPECT_EQ(orphan.ParentProgress(), nullptr);
  orphan.AttachTo(nullptr, 0, 50);
  idle.AttachSub(nullptr, 0, 50);
  top.AttachSub(&top, 0, 50);  // a worker is never its own sub-worker
  // Attaching ends an own display, so an accepted self-attachment would show in both checks.
  EXPECT_EQ(top.ParentProgress(), nullptr);
  EXPECT_NE(top.OwnProgress(), nullptr);
}

TEST(TProgressWorker, AttachingEndsTheOwnDisplay) {
  int destroyed = 0;
  TProgressWorker w;
  w.StartProgress();
  ASSERT_NE(w.OwnProgress(), nullptr);
  TRecordingProgress display(&destroyed);
  // `display` lives on the stack, so a Destroy from the worker would delete an object that never
  // came from new.
  w.SetParent(&display, 0, 100);
  EXPECT_EQ(w.OwnProgress(), nullptr);
  EXPECT_EQ(destroyed, 0);  // the parent display is not owned
  // Detaching still stores the range: 15 - 5 = 10.
  w.SetParent(nullptr, 5, 15);
  EXPECT_EQ(w.ParentProgress(), nullptr);
  EXPECT_EQ(w.Range(), 10);
}

TEST(TProgressWorker, Suppressed) {
  TRecordingProgress display;
  TProgressWorker top;
  top.SetParent(&display, 0, 100);
  TProgressWorker w;
  w.DisableProgress();
  EXPECT_TRUE(w.IsProgressSuppressed());
  w.StartProgress();
  EXPECT_EQ(w.OwnProgress(), nullptr);
  w.AttachTo(&top, 0, 50);
  EXPECT_EQ(w.ParentProgress(), nullptr);
  w.SetParent(&display, 0, 100);  // a direct parent still counts, but nothing is reported
  // While suppressed, the call does not even update the last percent, which stays 0.
  w.SetProgress(40);
  EXPECT_TRUE(display.values.empty());
  EXPECT_EQ(w.LastPercent(), 0);
  TProgressWorker sub;
  w.AttachSub(&sub, 0, 50);
  EXPECT_EQ(sub.ParentProgress(), nullptr);
  w.EnableProgress();
  w.SetProgress(40);
  // The single value shows that the report made while suppressed is not sent later. 40 * 99 / 100
  // = 39.6 gives 39.
  EXPECT_EQ(display.values, std::vector<int>{39});
}

}  // namespace
