// Tests of the control parameter: defaults, conversions by type, range and step rules, linear
// list form and stepping.
#include "control/TCtrlParam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "control/CtrlServices.h"
#include "structure/TConnectionManager.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"

namespace {

// A free-standing module of a type with its own control parameter (both owned by the test).
struct Ctrl {
  // Declared before param, so it is destroyed after it: the param is built on this raw module
  // pointer and must not outlive the module.
  std::unique_ptr<TSModul> module;
  std::unique_ptr<TCtrlParam> param;
  explicit Ctrl(int32_t type, TEnsemble* ensemble = nullptr) {
    module = std::make_unique<TSModul>(ensemble, nullptr, 1);
    // The type has to be in place before the param is built, because the record tests expect
    // different defaults and arrays by type straight after construction.
    module->mType = type;
    param = std::make_unique<TCtrlParam>(module.get());
  }
  // Reaches the param only; module fields such as mButtonMode or mNumInPorts are set through
  // .module.
  TCtrlParam* operator->() { return param.get(); }
};

// Panel data with a settable number of list entries and enabled sends.
class PanelData : public ICtrlServices {
 public:
  // The three counts are plain fields read anew at each call, so a test can change them between
  // two expectations on the same control.
  int32_t entries = 0;
  int32_t sends = 0;
  int32_t texts = 0;
  int32_t GetListEntryCount(const TSModul*) const override { return entries; }
  // Entry i has the value 10 + i, so a result reveals which entry was picked: 13 can only come
  // from entry 3.
  float GetListEntryValue(const TSModul*, int32_t i) const override { return 10.0f + static_cast<float>(i); }
  int32_t CountEnabledSends(const TSModul*) const override { return sends; }
  int32_t GetTextCount(const TSModul*) const override { return texts; }
};

// Installs the panel for the length of one test. Controls local to a test body are destroyed
// before TearDown runs, so they go while the services are still set.
class WithPanelData : public ::testing::Test {
 protected:
  void SetUp() override { SetCtrlServices(&panel); }
  void TearDown() override { SetCtrlServices(nullptr); }
  PanelData panel;
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// ---------------------------------------------------------------- record

TEST(CtrlParamRecord, DefaultsByType) {
  Ctrl fader(kCtrlFader);
  EXPECT_FLOAT_EQ(fader->mDefaultPos, 0.5f);
  EXPECT_EQ(fader->mSteps, 127);
  EXPECT_EQ(fader->mFrom, 0.0f);
  EXPECT_EQ(fader->mTo, 1.0f);
  // This is 1/127, one step of the default range 0..1. The comparison is at double precision,
  // which a step size kept as a float would fail.
  EXPECT_DOUBLE_EQ(fader->mStepSize, 0.007874015748031496);
  EXPECT_EQ(fader->mAutomationId, -1);
  EXPECT_EQ(fader->mLegacyStep, -1);
  EXPECT_EQ(fader->GetStepCount(), 127);

  Ctrl button(kCtrlButton);
  EXPECT_EQ(button->mDefaultPos, 0.0f);
  EXPECT_EQ(button->GetDefaultValue(), 0.0f);
}

TEST(CtrlParamRecord, BankArraysOnlyForSnapshotValues) {
  Ctrl fader(kCtrlFader);
  ASSERT_NE(fader->mppBank, nullptr);
  // mpBankValues is a second pointer to bank 0, not a copy of it. The other banks start out null,
  // so code that walks mppBank has to expect null entries.
  ASSERT_EQ(fader->mpBankValues, fader->mppBank[0]);
  for (int32_t b = 1; b < TCtrlParam::kBanks; ++b) EXPECT_EQ(fader->mppBank[b], nullptr);
  for (int32_t i = 0; i < TCtrlParam::kBankSlots; ++i) EXPECT_EQ(fader->mpBankValues[i], -1.0f);

  Ctrl snapValue(kCtrlSnapValue);
  ASSERT_NE(snapValue->mpBankValues, nullptr);
  // isinf also accepts minus infinity, hence the added sign check on the slot.
  EXPECT_TRUE(std::isinf(snapValue->mpBankValues[129]) && snapValue->mpBankValues[129] > 0);

  Ctrl mtr(kCtrlMtr);
  EXPECT_EQ(mtr->mppBank, nullptr);
  EXPECT_EQ(mtr->mpBankValues, nullptr);
  EXPECT_EQ(mtr->mpLevel, nullptr);

  Ctrl lvl(kCtrlLvl2);
  ASSERT_NE(lvl->mpLevel, nullptr);
  EXPECT_EQ(lvl->mpLevel->mScale, 1.0f);
  EXPECT_EQ(lvl->mpLevel->mWords[0], 0);
  EXPECT_EQ(lvl->mpLevel->mWords[2], 1);
}

// Each param takes the next id as it is built, so the order of construction matters: starting at
// 7, a gets 7, b gets 8, and the counter is left at 9. The ensemble is declared first and so
// outlives both controls.
TEST(CtrlParamRecord, IdsComeFromTheEnsembleCounter) {
  TEnsemble ensemble(nullptr);
  ensemble.GetConnections()->SetNextConnectionId(7);
  Ctrl a(kCtrlFader, &ensemble);
  Ctrl b(kCtrlButton, &ensemble);
  EXPECT_EQ(a->mCtrlId, 7);
  EXPECT_EQ(b->mCtrlId, 8);
  EXPECT_EQ(ensemble.GetConnections()->GetNextConnectionId(), 9);
}

TEST(CtrlParamRecord, ReleaseTwiceIsHarmless) {
  Ctrl fader(kCtrlFader);
  // The test does not delete these two lists itself. The first Release has to null the pointers it
  // gives up, so that the second finds nothing to free again.
  fader->mpIdList = new TCtrlIdList();
  fader->mpOscTargets = new TOscTargetList();
  fader->Release();
  EXPECT_EQ(fader->mppBank, nullptr);
  EXPECT_EQ(fader->mpIdList, nullptr);
  fader->Release();
}

// ---------------------------------------------------------------- fader conversions

TEST(CtrlParamFader, StepsRoundTripAndValuesNeverFallShort) {
  for (int32_t steps : {1, 3, 7, 100, 127, 1000}) {
    Ctrl f(kCtrlFader);
    f->mSteps = steps;
    // With the range 0..1, a step size of 1/steps makes the value grid match the fader's own
    // steps, so step s must give the value s * mStepSize.
    f->SetStepSize(1.0 / steps);
    for (int32_t s = 0; s <= steps; ++s) {
      const float p = f->StepToPosition(s);
      ASSERT_EQ(f->PositionToStep(p), s) << steps << " steps, step " << s;
      // Compared in double on purpose: in float the quotient would be rounded too, and a position
      // slightly too low could pass as equal.
      ASSERT_GE(static_cast<double>(p), static_cast<double>(s) / steps);
      ASSERT_FLOAT_EQ(f->PositionToValue(p), static_cast<float>(s * f->mStepSize)) << steps << "/" << s;
    }
  }
}

TEST(CtrlParamFader, RangeEndsAndNegativeRanges) {
  struct Case {
    float from, to;
    int32_t steps;
    // atHalf is a value on the step grid, not simply the middle of the range. In the first row 0.5
    // * 127 = 63.5 steps, and the expected value is that of step 63.
    float atZero, atOne, atHalf;
  };
  const Case cases[] = {
      {0.0f, 1.0f, 127, 0.0f, 1.0f, 63.0f / 127.0f},
      {-1.0f, 1.0f, 2, -1.0f, 1.0f, 0.0f},
      {1.0f, -1.0f, 2, 1.0f, -1.0f, 0.0f},   // falling range
      {-10.0f, -20.0f, 10, -10.0f, -20.0f, -15.0f},
      {100.0f, 200.0f, 100, 100.0f, 200.0f, 150.0f},
  };
  for (const Case& c : cases) {
    Ctrl f(kCtrlFader);
    f->mFrom = c.from;
    f->mTo = c.to;
    f->mSteps = c.steps;
    f->SetStepSize(0.0);  // 1/127 of the range, then the nearest whole division
    // The step size is a magnitude even when the range falls: 1..-1 over 2 steps has the width
    // |-2| and a step size of 1.
    f->SetStepSize(std::fabs(c.to - c.from) / c.steps);
    EXPECT_NEAR(f->PositionToValue(f->StepToPosition(0)), c.atZero, 1e-5) << c.from << ".." << c.to;
    EXPECT_NEAR(f->PositionToValue(f->StepToPosition(c.steps)), c.atOne, 1e-5) << c.from << ".." << c.to;
    EXPECT_NEAR(f->PositionToValue(0.5f), c.atHalf, 1e-5) << c.from << ".." << c.to;
  }
}

TEST(CtrlParamFader, OutOfRangeStepsAndPositionsClamp) {
  Ctrl f(kCtrlFader);
  // ClampStep corrects its argument in place and returns true only if the step was already legal,
  // so both the result and s are checked.
  int32_t s = 200;
  EXPECT_FALSE(f->ClampStep(s));
  EXPECT_EQ(s, 127);
  s = -3;
  EXPECT_FALSE(f->ClampStep(s));
  EXPECT_EQ(s, 0);
  s = 50;
  EXPECT_TRUE(f->ClampStep(s));
  EXPECT_EQ(f->StepToPosition(500), 1.0f);
  EXPECT_EQ(f->StepToPosition(-500), 0.0f);
  // NaN and infinite positions give defined steps, never a trap.
  EXPECT_EQ(f->PositionToStep(kNaN), 0);
  EXPECT_EQ(f->PositionToMidiValue(kNaN), 0);
  EXPECT_EQ(f->PositionToValue(kNaN), 0.0f);
  // PositionToStep does not limit its result to mSteps: an infinite position saturates at the
  // largest int32_t instead of 127. Callers that need a legal step have to clamp it.
  EXPECT_EQ(f->PositionToStep(std::numeric_limits<float>::infinity()), std::numeric_limits<int32_t>::max());
}

TEST(CtrlParamFader, ZeroStepsDoNotDivide) {
  Ctrl f(kCtrlFader);
  f->mSteps = 0;
  EXPECT_EQ(f->StepToPosition(5), 0.0f);
  EXPECT_EQ(f->PositionToStep(0.7f), 0);
}

TEST(CtrlParamFader, MidiValueAndGrid) {
  Ctrl f(kCtrlFader);
  EXPECT_EQ(f->PositionToMidiValue(0.0f), 0);
  EXPECT_EQ(f->PositionToMidiValue(1.0f), 127);
  // The MIDI value at the middle is 64, while a default fader's output value there is 63/127. The
  // two conversions treat 63.5 differently, so one cannot stand in for the other.
  EXPECT_EQ(f->PositionToMidiValue(0.5f), 64);
  f->mFrom = 0.0f;
  f->mTo = 10.0f;
  f->SetStepSize(2.5);
  EXPECT_EQ(f->GetStepCount(), 4);
  // 0.6 of the range is 6.0, which lies between the grid points 5.0 and 7.5 and comes out as 5.0.
  EXPECT_FLOAT_EQ(f->GridValue(0.6f), 5.0f);
  EXPECT_FLOAT_EQ(f->PositionToValue(0.6f), 5.0f);
  f->mPos = 1.0f;
  EXPECT_FLOAT_EQ(f->GetOutputValue(), 10.0f);
}

// ---------------------------------------------------------------- range and step size

TEST(CtrlParamRange, StepSizeRules) {
  // A zero, negative or NaN request falls back to 1/127 of the width. Other requests are adjusted
  // until whole steps fill the range: 1 / 0.3 = 3.33 becomes 3 steps of 1/3, and 5.0, wider than
  // the range, becomes a single step of 1.
  struct Case {
    double requested, expected;
  };
  const Case cases[] = {
      {0.0, 1.0 / 127.0}, {-1.0, 1.0 / 127.0}, {0.3, 1.0 / 3.0}, {5.0, 1.0}, {0.25, 0.25},
      {std::nan(""), 1.0 / 127.0},
  };
  for (const Case& c : cases) {
    Ctrl f(kCtrlFader);
    f->SetStepSize(c.requested);
    EXPECT_DOUBLE_EQ(f->mStepSize, c.expected) << c.requested;
  }
}

TEST(CtrlParamRange, EndsStayApartAndKeepTheStepCount) {
  Ctrl f(kCtrlFader);
  // Setting one end onto the other moves the end being set and leaves the other alone. Here mFrom
  // lands 0.001 above mTo, which keeps the width from being zero but turns the range into a
  // falling one.
  f->SetFrom(1.0f);
  EXPECT_FLOAT_EQ(f->mFrom, 1.001f);
  EXPECT_FLOAT_EQ(f->mTo, 1.0f);

  Ctrl g(kCtrlFader);
  g->SetTo(0.0f);  // onto mFrom: pushed just above
  EXPECT_FLOAT_EQ(g->mTo, 0.001f);

  Ctrl h(kCtrlFader);
  h->SetStepSize(0.1);  // 10 steps
  // The step count is kept and the step size follows the width: 10 steps over 0..2 give 0.2.
  h->SetTo(2.0f);
  EXPECT_EQ(h->GetStepCount(), 10);
  EXPECT_DOUBLE_EQ(h->mStepSize, 0.2);
  h->SetFrom(1.9f);      // the old step 0.2 exceeds the width 0.1: one step
  EXPECT_EQ(h->GetStepCount(), 1);
  h->SetFrom(kNaN);      // ignored
  EXPECT_FLOAT_EQ(h->mFrom, 1.9f);
}

// ---------------------------------------------------------------- other types

TEST(CtrlParamButton, TwoStatesAndModes) {
  Ctrl b(kCtrlButton);
  b->mFrom = 2.0f;
  b->mTo = 7.0f;
  EXPECT_EQ(b->PositionToStep(0.49f), 0);
  // A button knows the steps 0 and 64 only. Position 0.5 is the threshold and also the position of
  // a pressed button, and step 63 still counts as released.
  EXPECT_EQ(b->PositionToStep(0.5f), 64);
  EXPECT_EQ(b->StepToPosition(64), 0.5f);
  EXPECT_EQ(b->StepToPosition(63), 0.0f);
  EXPECT_EQ(b->PositionToMidiValue(0.9f), 64);
  b->mPos = 0.5f;
  EXPECT_EQ(b->GetOutputValue(), 7.0f);
  b->mPos = 0.0f;
  EXPECT_EQ(b->GetOutputValue(), 2.0f);

  // Trigger mode sends only its press, never compares steps.
  b.module->mButtonMode = 1;
  EXPECT_FALSE(b->CanDispatch());
  EXPECT_FALSE(b->IsAtStep(0));
  b.module->mButtonMode = 2;
  EXPECT_TRUE(b->CanDispatch());
  EXPECT_TRUE(b->IsAtStep(0));
  EXPECT_FALSE(b->IsAtStep(64));
  b.module->mButtonMode = 3;  // toggle: releases count as "already there"
  EXPECT_TRUE(b->IsAtStep(0));
  EXPECT_FALSE(b->IsAtStep(64));

  // StepBy returns the target step and leaves mPos alone, so the press is entered by hand before
  // the next call. Stepping up from pressed stays at 64.
  EXPECT_EQ(b->StepBy(1), 64);
  b->mPos = 0.5f;
  EXPECT_EQ(b->StepBy(1), 64);
  EXPECT_EQ(b->StepBy(-1), 0);
}

TEST(CtrlParamMidi, ControllerMapsItsMidiRange) {
  Ctrl c(kCtrlMidiController);
  c->mMidiLow = 10;
  // For this type mSteps holds the upper end of the MIDI range, not a number of steps: the
  // controller maps 10..110 onto 0..100.
  c->mSteps = 110;
  c->mFrom = 0.0f;
  c->mTo = 100.0f;
  c->SetStepSize(1.0);
  // Positions count in kMidiUnit for each MIDI value, independent of mMidiLow and mSteps.
  EXPECT_EQ(c->StepToPosition(127), 127 * TCtrlParam::kMidiUnit);
  EXPECT_EQ(c->PositionToStep(c->StepToPosition(64)), 64);
  c->mPos = c->StepToPosition(5);
  EXPECT_EQ(c->GetOutputValue(), 0.0f);    // below the low end
  c->mPos = c->StepToPosition(120);
  EXPECT_EQ(c->GetOutputValue(), 100.0f);  // above the high end
  c->mPos = c->StepToPosition(60);
  // (60 - 10) / (110 - 10) = 0.5 of the range 0..100.
  EXPECT_FLOAT_EQ(c->GetOutputValue(), 50.0f);
  c->mSteps = c->mMidiLow;                 // empty MIDI range: no division by zero
  c->mPos = c->StepToPosition(10);
  EXPECT_EQ(c->GetOutputValue(), 0.0f);
}

TEST(CtrlParamOthers, FixedAnswers) {
  Ctrl mtr(kCtrlMtr);
  // The conversion works one way for this type: a position gives a step, but a step gives position
  // 0, and ClampStep accepts 1000 unchanged.
  EXPECT_EQ(mtr->PositionToStep(0.5f), 64);
  EXPECT_EQ(mtr->StepToPosition(10), 0.0f);
  int32_t s = 1000;
  EXPECT_TRUE(mtr->ClampStep(s));
  EXPECT_EQ(s, 1000);
  EXPECT_EQ(mtr->PositionToMidiValue(1.0f), 0);

  Ctrl sw(kCtrlSwitch2x2);
  // Three steps, 0 to 2, lie half a position apart; step 9 below is held at the last one.
  EXPECT_EQ(sw->PositionToStep(0.5f), 1);
  EXPECT_EQ(sw->PositionToStep(1.0f), 2);
  EXPECT_EQ(sw->StepToPosition(2), 1.0f);
  EXPECT_EQ(sw->StepToPosition(9), 1.0f);
  EXPECT_EQ(sw->StepBy(1), 0);

  Ctrl constant(kTypeConstant);  // no conversion rule, no snapshot value
  s = 99;
  EXPECT_TRUE(constant->ClampStep(s));
  EXPECT_EQ(constant->PositionToStep(0.7f), 0);
  EXPECT_EQ(constant->GetOutputValue(), 0.0f);
  EXPECT_FALSE(constant->IsSamePosition(constant->mPos));

  Ctrl snapValue(kCtrlSnapValue);  // always counts as changed
  EXPECT_FALSE(snapValue->IsSamePosition(snapValue->mPos));
}

// ---------------------------------------------------------------- list types

TEST_F(WithPanelData, ListStepsAndEntriesRunBackwards) {
  panel.entries = 4;
  Ctrl list(kCtrlList);
  EXPECT_EQ(list->GetEntryCount(), 4);
  // Step s of n entries lies at s / n, so 2 of 4 gives 0.5. Step 0 is the extra state in which no
  // entry is selected.
  EXPECT_EQ(list->StepToPosition(2), 0.5f);
  EXPECT_EQ(list->PositionToStep(0.5f), 2);
  EXPECT_EQ(list->StepToPosition(9), 1.0f);
  list->mPos = list->StepToPosition(1);
  EXPECT_EQ(list->GetOutputValue(), 13.0f);  // entry n - 1
  list->mPos = list->StepToPosition(4);
  EXPECT_EQ(list->GetOutputValue(), 10.0f);  // entry 0
  list->mPos = 0.0f;
  EXPECT_EQ(list->GetOutputValue(), 0.0f);   // nothing selected
  // 0..4 spread over 0..127 by 128/(n + 1).
  EXPECT_EQ(list->PositionToMidiValue(1.0f), 102);
}

// The linear form spreads steps 1..n over the whole of 0..1 and leaves out step 0. With 4 entries,
// position 0.25 becomes 0.0 and 1.0 stays 1.0, which is why the loop starts at step 1 and
// FromLinear(0) gives step 1.
TEST_F(WithPanelData, ListLinearForm) {
  panel.entries = 4;
  Ctrl list(kCtrlList);
  EXPECT_FLOAT_EQ(list->ToLinear(list->StepToPosition(1)), 0.0f);
  EXPECT_FLOAT_EQ(list->ToLinear(list->StepToPosition(4)), 1.0f);
  for (int32_t s = 1; s <= 4; ++s) {
    const float p = list->StepToPosition(s);
    EXPECT_EQ(list->PositionToStep(list->FromLinear(list->ToLinear(p))), s) << s;
  }
  EXPECT_EQ(list->PositionToStep(list->FromLinear(0.0f)), 1);
  EXPECT_EQ(list->PositionToStep(list->FromLinear(1.0f)), 4);

  // Switch-like lists keep positions as they are.
  list->mSwitchLike = 1;
  EXPECT_TRUE(list->IsSwitchLike());
  EXPECT_EQ(list->ToLinear(0.3f), 0.3f);
  EXPECT_EQ(list->FromLinear(0.3f), 0.3f);
}

TEST_F(WithPanelData, DegenerateListsStayInsideZeroToOne) {
  Ctrl list(kCtrlList);
  // With a single entry the first and last steps coincide and there is no span to stretch, so the
  // results are just the ends 0 and 1.
  panel.entries = 1;  // one entry, not switch-like
  EXPECT_FALSE(list->IsSwitchLike());
  EXPECT_EQ(list->ToLinear(1.0f), 1.0f);
  EXPECT_EQ(list->ToLinear(0.0f), 0.0f);
  EXPECT_EQ(list->FromLinear(0.7f), 1.0f);
  EXPECT_EQ(list->FromLinear(0.2f), 0.0f);
  panel.entries = 0;
  EXPECT_EQ(list->StepToPosition(3), 0.0f);
  EXPECT_EQ(list->ToLinear(0.5f), 0.0f);
  EXPECT_EQ(list->FromLinear(0.5f), 0.0f);
  EXPECT_EQ(list->PositionToMidiValue(1.0f), 0);
}

TEST_F(WithPanelData, ReceiveAndSwitchWithOneEntryAreSwitchLike) {
  panel.sends = 1;
  Ctrl receive(kCtrlReceive);
  // One enabled send is enough here without mSwitchLike being set, unlike the plain list with one
  // entry in the test above.
  EXPECT_TRUE(receive->IsSwitchLike());
  panel.sends = 3;
  EXPECT_FALSE(receive->IsSwitchLike());
  EXPECT_EQ(receive->GetEntryCount(), 3);

  Ctrl sw(kCtrlSwitch);
  // A switch takes its entry count from the module's input ports, not from the panel data.
  sw.module->mNumInPorts = 4;
  EXPECT_EQ(sw->GetEntryCount(), 4);
  EXPECT_EQ(sw->GetOutputValue(), 0.0f);
  sw.module->mNumInPorts = 0;  // the count only; the module owns no port objects
}

TEST_F(WithPanelData, ListStepping) {
  panel.entries = 3;
  Ctrl list(kCtrlList);
  // All the calls below start from step 2, since StepBy does not move mPos. Moves past either end
  // stop at the last legal step.
  list->mPos = list->StepToPosition(2);
  EXPECT_EQ(list->StepBy(1), 3);
  EXPECT_EQ(list->StepBy(5), 3);
  EXPECT_EQ(list->StepBy(-5), 1);  // entry 0 is not legal for a plain list
  list->mSwitchLike = 1;
  EXPECT_EQ(list->StepBy(-5), 0);
}

TEST_F(WithPanelData, MultiTextClampsToItsTexts) {
  panel.texts = 5;
  Ctrl text(kCtrlMultiText);
  int32_t s = 9;
  EXPECT_FALSE(text->ClampStep(s));
  EXPECT_EQ(s, 5);
  // The position carries no step for this type; only ClampStep looks at the number of texts.
  EXPECT_EQ(text->PositionToStep(0.9f), 0);
}

TEST(CtrlParamSnapshot, NoUsedSnapshotGivesPositionZero) {
  Ctrl snap(kCtrlSnapshot);  // no instrument: no used snapshot
  EXPECT_EQ(snap->GetEntryCount(), 0);
  // With no entries there is no s / n to compute, so any step has to give 0 instead of dividing by
  // zero.
  EXPECT_EQ(snap->StepToPosition(3), 0.0f);
  EXPECT_EQ(snap->PositionToStep(1.0f), 0);
  EXPECT_EQ(snap->GetOutputValue(), 0.0f);
}

// ---------------------------------------------------------------- comparisons and stepping

TEST(CtrlParamCompare, SamePositionAndStepByType) {
  Ctrl f(kCtrlFader);
  f->mPos = f->StepToPosition(10);
  // One step is 1/127, about 0.0079, so an offset of 0.001 still counts as the same position while
  // the neighbouring step does not.
  EXPECT_TRUE(f->IsSamePosition(f->StepToPosition(10) + 0.001f));
  EXPECT_FALSE(f->IsSamePosition(f->StepToPosition(11)));
  EXPECT_TRUE(f->IsAtStep(10));
  EXPECT_FALSE(f->IsAtStep(11));
}

TEST(CtrlParamStep, FaderStepsBySteps) {
  Ctrl f(kCtrlFader);
  f->mPos = f->StepToPosition(10);
  EXPECT_EQ(f->StepBy(1), 11);
  EXPECT_EQ(f->StepBy(-20), 0);
  EXPECT_EQ(f->StepBy(500), 127);
}

TEST(CtrlParamStep, FinerFaderThanValueGridMovesOneValueStep) {
  // 127 fader steps over 4 value steps: one step by value moves about 127/4 fader steps and
  // lands on a position whose value is the next value step.
  Ctrl f(kCtrlFader);
  f->mFrom = 0.0f;
  f->mTo = 4.0f;
  f->SetStepSize(1.0);
  ASSERT_EQ(f->GetStepCount(), 4);
  f->mPos = 0.0f;
  // One value step is a quarter of the travel, 127 / 4 = 31.75 fader steps; step 32 lies at 0.252,
  // just past that boundary. The test checks the value reached and not the exact step, which
  // leaves the rounding open.
  const int32_t up = f->StepBy(1);
  EXPECT_FLOAT_EQ(f->PositionToValue(f->StepToPosition(up)), 1.0f);
  f->mPos = f->StepToPosition(up);
  const int32_t up2 = f->StepBy(1);
  EXPECT_FLOAT_EQ(f->PositionToValue(f->StepToPosition(up2)), 2.0f);
  f->mPos = 1.0f;
  // At the top the result is the fader's last step, 127, not the value step count of 4: StepBy
  // answers in fader steps even when it moves by value steps.
  EXPECT_EQ(f->StepBy(1), 127);
}

}  // namespace
