// Tests of the segment-envelope handlers: gate sequences per family, time and level inputs.
#include "kernels/events/EnvelopeHandlers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kernels/bodies/ShaperCells.h"
#include "kernels/events/ParamConversionTestSupport.h"
#include "platform/MessageBox.h"

using namespace events;
using C = kernels::EnvelopeCells;

namespace {

using Envelopes = paramtest::HandlerTest;

// Checks what the gate, time and level events write into the cells of an envelope memory. A test
// builds a memory for one module type with Make, sends events by routine id with Send and reads
// the cells back by voice. The kernel's part is played by writing kOutput by hand, because gates
// and sustain changes may start from the current output. Order matters: times and levels sent
// before a gate are picked up by it, while later ones reach the running segment only in certain
// states.
constexpr int32_t kADSR = 272, kDR = 265, kDSR = 266, kAR = 270, kADR = 271, kAHDSR = 275, kDBDR = 267,
                  kAHDBDR = 276, kHR = 263;

TEST_F(Envelopes, AdsrGateOnThenOff) {
  auto& e = Make(kADSR, 14);
  const int v = 2;
  e.Send(kRoutineEnvNewAttack, 20.0f, v);   // 10 ms
  e.Send(kRoutineEnvNewDecay, 60.0f, v);    // 1 s
  e.Send(kRoutineEnvNewSustain, 0.5f, v);
  e.Send(kRoutineEnvNewRelease, 40.0f, v);  // 100 ms
  // 10 ms at 44100 Hz is 441 samples, so the attack rate is 1/441 = 0.0022675. Decay and release
  // are stored as 1 minus the inverse length instead: 1 - 1/44100 for 1 s and 1 - 1/4410 for 100
  // ms.
  EXPECT_NEAR(e.Cell(C::kAttackRate, v), 0.0022675, 1e-6);
  EXPECT_NEAR(e.Cell(C::kDecay, v), 1.0 - 1.0 / 44100, 1e-7);
  EXPECT_NEAR(e.Cell(C::kRelease, v), 1.0 - 10.0 / 44100, 1e-7);

  e.Send(kRoutineEnvNewGate, 1.0f, v);  // idle voice: attack
  EXPECT_EQ(e.Int(C::kState, v), kEnvAttack);
  EXPECT_EQ(e.Cell(C::kPeak, v), 1.0f);
  // The step is the rate times the peak, so the two agree only because this gate is 1.
  EXPECT_FLOAT_EQ(e.Cell(C::kAttackStep, v), e.Cell(C::kAttackRate, v));
  EXPECT_EQ(e.Cell(C::kSustainLevel, v), 0.5f);
  EXPECT_EQ(e.Cell(C::kDecayDistance, v), 0.5f);
  EXPECT_EQ(e.Cell(C::kRampValue, v), 0.0f);
  EXPECT_EQ(e.Cell(C::kSpan, v), 0.5f);  // 1 - sustain level
  EXPECT_EQ(e.Cell(C::kSegmentCoefficient, v), e.Cell(C::kDecay, v));
  EXPECT_EQ(e.Cell(C::kSegmentTarget, v), 0.5f);

  e.Cell(C::kOutput, v) = 0.6f;  // the kernel has moved the output
  e.Send(kRoutineEnvNewGate, 0.0f, v);
  EXPECT_EQ(e.Int(C::kState, v), kEnvRelease);
  EXPECT_EQ(e.Cell(C::kAttackStep, v), 0.0f);
  EXPECT_EQ(e.Cell(C::kRampValue, v), 2.0f);  // peak + 1
  // Release starts from the current output and not from the peak: 0.6 down to the target 0 gives a
  // span of 0.6.
  EXPECT_EQ(e.Cell(C::kSpan, v), 0.6f);
  EXPECT_EQ(e.Cell(C::kSegmentCoefficient, v), e.Cell(C::kRelease, v));
  EXPECT_EQ(e.Cell(C::kSegmentTarget, v), 0.0f);
  EXPECT_EQ(e.Int(C::kState, 0), kEnvRelease);  // other voices untouched
  EXPECT_EQ(e.Cell(C::kPeak, 0), 0.0f);
}

TEST_F(Envelopes, RetriggerBelowTheOutputDecaysFromWhereItIs) {
  auto& e = Make(kADSR, 14);
  e.Send(kRoutineEnvNewSustain, 0.5f);
  e.Cell(C::kOutput) = 0.8f;
  // The gate 0.5 lies below the output 0.8, so the output becomes the peak and nothing jumps. The
  // sustain level scales with that peak: 0.8 * 0.5 = 0.4.
  e.Send(kRoutineEnvNewGate, 0.5f);
  EXPECT_EQ(e.Int(C::kState), kEnvDecay);
  EXPECT_EQ(e.Cell(C::kPeak), 0.8f);
  EXPECT_EQ(e.Cell(C::kSustainLevel), 0.4f);
  EXPECT_EQ(e.Cell(C::kSegmentTarget), 0.4f);
  EXPECT_EQ(e.Cell(C::kRampValue), 1.8f);  // parked above the peak: no attack
}

TEST_F(Envelopes, SegmentOfEachTypeOfTheAdsrFamily) {
  struct Case {
    int32_t type;
    int32_t state;
    float output, span, coefficient;  // after a gate of 0.7 with decay coefficient 0.25, sustain 0.5
  };
  // Types without an attack put the output at the gate value at once; the others start from 0. The
  // span is the peak minus the target: 0.7 - 0.7 * 0.5 = 0.35 with a sustain stage, 0.7 without
  // one. kAR has no decay, so its coefficient is 1 and the decay cell is ignored.
  const Case cases[] = {
      {kDR, kEnvDecay, 0.7f, 0.7f, 0.25f},  {kDSR, kEnvDecay, 0.7f, 0.35f, 0.25f},
      {kAR, kEnvAttack, 0.0f, 0.7f, 1.0f},  {kADR, kEnvAttack, 0.0f, 0.7f, 0.25f},
      {kADSR, kEnvAttack, 0.0f, 0.35f, 0.25f},
  };
  for (const Case& c : cases) {
    auto& e = Make(c.type, 14);
    // The cells are written directly, past the time conversion, so that the expected coefficient
    // is exactly 0.25.
    e.Cell(C::kDecay) = 0.25f;
    e.Cell(C::kSustain) = 0.5f;
    e.Send(kRoutineEnvNewGate, 0.7f);
    EXPECT_EQ(e.Int(C::kState), c.state) << c.type;
    EXPECT_EQ(e.Cell(C::kOutput), c.output) << c.type;
    EXPECT_EQ(e.Cell(C::kRampValue), c.output) << c.type;
    EXPECT_FLOAT_EQ(e.Cell(C::kSpan), c.span) << c.type;
    EXPECT_EQ(e.Cell(C::kSegmentCoefficient), c.coefficient) << c.type;
  }
}

TEST_F(Envelopes, GateOnATypeOutsideTheFamilyIsReportedAndLeavesTheSegment) {
  platform::RecordingMessageBoxSink sink;
  // Declared after the sink it points to, so it is destroyed first.
  platform::ScopedMessageBoxSink scoped(&sink);
  auto& e = Make(kDBDR, 14);  // a breakpoint type bound to the ADSR-family gate
  // Non-zero marks that the gate must leave in place; a handler that wrote the span or coefficient
  // anyway would replace them.
  e.Cell(C::kSpan) = 0.3f;
  e.Cell(C::kSegmentCoefficient) = 0.2f;
  e.Cell(C::kSustain) = 0.5f;
  e.Send(kRoutineEnvNewGate, 1.0f);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_NE(sink.shown[0].text.find("EventEnvNewGate"), std::string::npos);
  EXPECT_EQ(e.Cell(C::kSpan), 0.3f);
  EXPECT_EQ(e.Cell(C::kSegmentCoefficient), 0.2f);
  EXPECT_EQ(e.Int(C::kState), kEnvAttack);
  EXPECT_EQ(e.Cell(C::kSegmentTarget), 0.5f);
}

TEST_F(Envelopes, TimeAndSustainChangesFollowTheStateRules) {
  auto& e = Make(kADSR, 14);
  e.Send(kRoutineEnvNewGate, 1.0f);  // attack
  // The value 0 means 1 ms, whose coefficient is not 0, so a wrong write to the segment would
  // show. The segment still holds the decay coefficient of 0 that the gate copied.
  e.Send(kRoutineEnvNewRelease, 0.0f);
  EXPECT_EQ(e.Cell(C::kSegmentCoefficient), 0.0f) << "release time outside release leaves the segment";
  e.Send(kRoutineEnvNewDecay, 60.0f);
  EXPECT_EQ(e.Cell(C::kSegmentCoefficient), e.Cell(C::kDecay));
  e.Cell(C::kOutput) = 0.9f;
  e.Send(kRoutineEnvNewSustain, 0.25f);  // during attack: distance from the peak
  // Measured from the peak: 1 - 0.25 = 0.75. Measured from the output it would be 0.65.
  EXPECT_EQ(e.Cell(C::kDecayDistance), 0.75f);
  EXPECT_EQ(e.Cell(C::kSegmentTarget), 0.25f);
  // Target plus span must still add up to the peak: 0.25 + 0.75 = 1.
  EXPECT_EQ(e.Cell(C::kSpan), 0.75f) << "span and offset keep the curve at the peak";

  e.Send(kRoutineEnvNewGate, 0.0f);  // release
  const float decayCoefficient = e.Cell(C::kDecay);
  e.Send(kRoutineEnvNewDecay, 20.0f);
  EXPECT_NE(e.Cell(C::kDecay), decayCoefficient);
  EXPECT_EQ(e.Cell(C::kSegmentCoefficient), e.Cell(C::kRelease)) << "decay time in release leaves the segment";
  e.Send(kRoutineEnvNewRelease, 60.0f);
  EXPECT_EQ(e.Cell(C::kSegmentCoefficient), e.Cell(C::kRelease));
  EXPECT_NEAR(e.Cell(C::kSegmentCoefficient), 1.0 - 1.0 / 44100, 1e-7);
  e.Send(kRoutineEnvNewSustain, 0.5f);  // outside attack: distance from the output
  EXPECT_FLOAT_EQ(e.Cell(C::kDecayDistance), 0.9f - 0.5f);
  // The release keeps its target of 0; the new sustain level must not pull it up.
  EXPECT_EQ(e.Cell(C::kSegmentTarget), 0.0f);

  e.Send(kRoutineEnvNewAttack, 200.0f);  // past the table: the attack never ends on its own
  EXPECT_EQ(e.Cell(C::kAttackRate), 0.0f);
  e.Send(kRoutineEnvNewDecay, -100.0f);  // far below one sample: coefficient 0
  EXPECT_EQ(e.Cell(C::kDecay), 0.0f);
}

TEST_F(Envelopes, AhdsrGate) {
  auto& e = Make(kAHDSR, 12);
  e.Send(kRoutineEnvAttack, 20.0f);
  e.Send(kRoutineEnvSustain, 0.5f);
  e.Send(kRoutineEnvGateAHDSR, 0.8f);
  EXPECT_EQ(e.Int(C::kState), kEnvAttack);
  EXPECT_EQ(e.Cell(C::kPeak), 0.8f);
  EXPECT_FLOAT_EQ(e.Cell(C::kSustainLevel), 0.4f);
  EXPECT_FLOAT_EQ(e.Cell(C::kDecayDistance), 0.4f);
  // The gate value scales the attack: a peak of 0.8 gives a step of 0.8 times the rate, so the
  // attack time does not depend on the gate level.
  EXPECT_FLOAT_EQ(e.Cell(C::kAttackStep), e.Cell(C::kAttackRate) * 0.8f);
  e.Cell(C::kOutput) = 0.9f;
  e.Send(kRoutineEnvGateAHDSR, 0.5f);
  EXPECT_EQ(e.Int(C::kState), kEnvDecay);
  EXPECT_EQ(e.Cell(C::kPeak), 0.9f);
  // A negative gate releases just as 0 does.
  e.Send(kRoutineEnvGateAHDSR, -1.0f);
  EXPECT_EQ(e.Int(C::kState), kEnvRelease);
}

TEST_F(Envelopes, BreakpointFamily) {
  auto& e = Make(kDBDR, 14);
  // The factor is limited to 1 at the top but not at 0, so -0.2 is stored as sent.
  e.Send(kRoutineEnvBreakpoint, 1.5f);
  EXPECT_EQ(e.Cell(C::kBreakpointFactor), 1.0f);
  e.Send(kRoutineEnvBreakpoint, -0.2f);
  EXPECT_EQ(e.Cell(C::kBreakpointFactor), -0.2f);
  e.Send(kRoutineEnvBreakpoint, 0.5f);
  e.Send(kRoutineEnvDecay1, 60.0f);  // breakpoint level 0 is not below peak 0: step kept
  EXPECT_NEAR(e.Cell(C::kFirstDecayRate), 1.0 / 44100, 1e-8);
  EXPECT_EQ(e.Cell(C::kFirstDecayStep), 0.0f);

  e.Send(kRoutineEnvGateBreakpoint, 1.0f);
  EXPECT_EQ(e.Int(C::kState), kEnvAttack);
  EXPECT_EQ(e.Cell(C::kBreakpointLevel), 0.5f);
  // The step is the breakpoint level minus the peak, times the rate: (0.5 - 1) * rate, negative
  // because this segment falls.
  EXPECT_FLOAT_EQ(e.Cell(C::kFirstDecayStep), -0.5f * e.Cell(C::kFirstDecayRate));
  e.Send(kRoutineEnvDecay1, 40.0f);  // now below the peak: the step follows
  EXPECT_FLOAT_EQ(e.Cell(C::kFirstDecayStep), -0.5f * e.Cell(C::kFirstDecayRate));
  e.Send(kRoutineEnvGateBreakpoint, 0.0f);
  EXPECT_EQ(e.Int(C::kState), kEnvRelease);
}

TEST_F(Envelopes, GatesWithoutModuleChangeNothingExceptBreakpointRelease) {
  auto& adsr = Make(kADSR, 14);
  auto& bp = Make(kDBDR, 14);
  adsr.mem->mpMod = nullptr;
  bp.mem->mpMod = nullptr;
  bp.SetInt(9, kEnvAttack);
  adsr.Send(kRoutineEnvNewGate, 1.0f);
  // Without a module the ADSR gate returns before writing anything, whereas the breakpoint gate
  // goes to release even for a gate value of 1.
  EXPECT_EQ(adsr.Int(C::kState), kEnvRelease);
  EXPECT_EQ(adsr.Cell(C::kPeak), 0.0f);
  bp.Send(kRoutineEnvGateBreakpoint, 1.0f);
  EXPECT_EQ(bp.Int(C::kState), kEnvRelease);
  adsr.mem->mpMod = adsr.mod.get();
  bp.mem->mpMod = bp.mod.get();
}

TEST_F(Envelopes, GatesDuringAResendLeaveTheAdsrFamilyButReleaseTheBreakpointFamily) {
  auto& adsr = Make(kADSR, 14);
  auto& ahdsr = Make(kAHDSR, 12);
  auto& bp = Make(kDBDR, 14);
  bp.SetInt(9, kEnvAttack);
  ensemble->RaiseBulkUpdate();
  adsr.Send(kRoutineEnvNewGate, 1.0f);
  ahdsr.Send(kRoutineEnvGateAHDSR, 1.0f);
  bp.Send(kRoutineEnvGateBreakpoint, 1.0f);
  ensemble->LowerBulkUpdate();
  // Read after the bulk update has ended, so this also shows that the ignored gates are not
  // replayed later.
  EXPECT_EQ(adsr.Int(C::kState), kEnvRelease);
  EXPECT_EQ(adsr.Cell(C::kPeak), 0.0f);
  EXPECT_EQ(ahdsr.Int(C::kState), kEnvRelease);
  EXPECT_EQ(ahdsr.Cell(C::kPeak), 0.0f);
  EXPECT_EQ(bp.Int(C::kState), kEnvRelease);
}

TEST_F(Envelopes, HoldTimesInSamples) {
  struct Case {
    float x;
    int32_t samples;
  };
  // The value 0 means 1 ms, 44.1 samples, stored as 44. One second is pinned at 44099, one short
  // of the exact 44100. Lengths beyond the int32 range stop at its maximum.
  const Case cases[] = {{0.0f, 44}, {20.0f, 441}, {60.0f, 44099}, {-100.0f, 0}, {1000.0f, 2147483647}};
  for (const Case& c : cases) {
    auto& hr = Make(kHR, 7);
    hr.Send(kRoutineEnvHold, c.x);
    EXPECT_EQ(hr.Int(C::kHoldLength), c.samples) << c.x;
    // The same length is kept as a float too. For the largest case the cast rounds 2147483647 to
    // 2147483648.
    EXPECT_EQ(hr.Cell(C::kHoldLengthFloat), static_cast<float>(c.samples)) << c.x;
  }
  auto& ahdsr = Make(kAHDSR, 12);
  ahdsr.Send(kRoutineEnvHold, 20.0f);
  EXPECT_EQ(ahdsr.Int(C::kAhdsrHoldLength), 441);
  // The hold event loads the counter along with the length, without waiting for a gate.
  EXPECT_EQ(ahdsr.Int(C::kAhdsrHoldCounter), 441);
  auto& ahdbdr = Make(kAHDBDR, 16);
  ahdbdr.Send(kRoutineEnvHold, 20.0f);
  EXPECT_EQ(ahdbdr.Int(C::kAhdbdrHoldLength), 441);
  EXPECT_EQ(ahdbdr.Int(C::kAhdbdrHoldCounter), 441);
  ahdbdr.mem->mpMod = nullptr;  // no module: nothing stored
  // A stored value would read 44 here, so 441 proves that the event was dropped.
  ahdbdr.Send(kRoutineEnvHold, 0.0f);
  EXPECT_EQ(ahdbdr.Int(C::kAhdbdrHoldLength), 441);
  ahdbdr.mem->mpMod = ahdbdr.mod.get();
}

TEST_F(Envelopes, PeakDetectReleaseAndShortMemories) {
  auto& pd = Make(373, 2);
  // The same decay and attack routine ids serve memories with other cell layouts; the module type
  // decides which cell is written.
  pd.Send(kRoutineEnvDecay, 60.0f);
  EXPECT_NEAR(pd.Cell(kernels::PeakDetectCells::kDecay), 1.0 - 1.0 / 44100, 1e-7);
  auto& ad = Make(269, 8);
  ad.Send(kRoutineEnvAttack, 0.0f);
  EXPECT_NEAR(ad.Cell(kernels::AttackDecayEnvCells::kAttackStep), 1000.0 / 44100, 1e-5);
}

}  // namespace
