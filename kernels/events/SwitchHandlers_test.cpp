// Tests of the switch event routines, reached through the six definitions after registration:
// per family a table of (law, wrap, N, cells before, events in) -> (cells after, sends as output,
// voice and value recorded by stand-in destinations); the voice forms; the routine choice.
#include "kernels/events/SwitchHandlers.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/FanOut.h"
#include "kernels/bodies/SwitchCells.h"
#include "kernels/events/EventModuleTestSupport.h"
#include "structure/ModuleDefinition.h"
#include "structure/definitions/KernelTables.h"

namespace {

using eventtest::BitsOf;
using eventtest::FromBits;
using eventtest::Sent;
using Switch = eventtest::EventModule;
using Dc = kernels::DistributorCells;
using Hc = kernels::HardManyOneCells;
using R1 = kernels::RouterOneManyCells;
using Sc = kernels::SelectorCells;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Weight of both members of a pair at fraction 0.5. The two weights add up to about 1.4, not 1, so
// inputs of 10 and 20 give 30 x 0.6997594 = 20.992781.
constexpr float kG50 = 0.6997594f;
// Not exactly 0, so a sine row at a whole position misses the round value: 20 x 1 + 30 x kTail
// comes out as 19.999998.
constexpr float kTail = -5.9604645e-08f;  // the sine law's weight at a whole-number position
// Law value of the hard switches, which select one cell and use no weights. Value 2 lies between
// the crossfading laws and this one and has no routine (see Expected).
constexpr int32_t kNone = 3;
constexpr int32_t kLinear = 0;
constexpr int32_t kSine = 1;

// The kernel tables are static state shared by the whole program, so registration is done once for
// the suite, while the log of recorded calls is emptied before each test.
class SwitchHandlers : public ::testing::Test {
 protected:
  // Clearing first means that a lookup can find nothing but what RegisterSwitchHandlers entered. A
  // member left by another suite would otherwise hide a missing registration.
  static void SetUpTestSuite() {
    KernelTables::ClearAll();
    events::RegisterSwitchHandlers();
  }
  static void TearDownTestSuite() { KernelTables::ClearAll(); }
  // The log outlives a test. Calls left in it would appear in the next test's Sends(), or in its
  // direct read of the log.
  void SetUp() override { eventtest::CallLog().clear(); }
};

// ---------------------------------------------------------------- position arithmetic

struct IndexRow {
  bool wrap;
  // Number of selectable cells, without the position input. The module itself is therefore built
  // with n + 1 inputs, or with n outputs.
  int32_t n;
  float p;
  // Expected selection. Clamp limits the whole part to 0..n-1, so 3.5 with n = 4 gives 3. Wrap
  // takes the position modulo n, so 4.2 with n = 3 becomes 1.2 and gives 1, and -0.5 becomes 2.5
  // and gives 2.
  int32_t index;
};
// The edge cases of the hard position rules (clamp and wrap); NaN, infinities and huge values
// always give an index in range.
const IndexRow kIndexRows[] = {
    {false, 4, -3.0f, 0}, {false, 4, 0.999f, 0}, {false, 4, 1.0f, 1}, {false, 4, 2.999f, 2},
    {false, 4, 3.0f, 3},  {false, 4, 3.5f, 3},   {false, 4, 100.0f, 3}, {false, 4, -0.0f, 0},
    {false, 4, kNaN, 0},  {false, 4, kInf, 3},   {false, 4, -kInf, 0},
    {true, 3, 3.0f, 0},   {true, 3, 4.2f, 1},    {true, 3, -0.5f, 2},  {true, 3, -1.0f, 2},
    {true, 3, -2.5f, 0},  {true, 3, -3.0f, 0},   {true, 3, -3.5f, 2},  {true, 4, -0.25f, 3},
    {true, 4, 5.5f, 1},   {true, 4, -4.0f, 0},   {true, 3, kNaN, 0},   {true, 3, kInf, 0},
    {true, 3, -kInf, 0},  {true, 3, 0x1p70f, 1},  // 2^70 mod 3 = 1
    {true, 5, -0x1p40f, 4},                       // -(2^40 mod 5) = -1 -> 4
    {false, 1, kNaN, 0},  {true, 1, -7.5f, 0},
};

TEST_F(SwitchHandlers, HardSelectorSelectsAndCopiesTheInputsValue) {
  for (const IndexRow& r : kIndexRows) {
    SCOPED_TRACE(testing::Message() << "wrap " << r.wrap << " N " << r.n << " P " << r.p);
    // The arguments are type, law, wrap, inputs, outputs, cells and voices. The position counts as
    // an input, hence n + 1. The cells are the n inputs plus Sel and Out.
    Switch s(154, kNone, r.wrap, r.n + 1, 1, r.n + 2, 1);
    // Each input holds a different value, so the value that is sent identifies the input it was
    // copied from: index 2 sends 30.
    for (int32_t k = 0; k < r.n; ++k) s.Cell(Hc::In(k)) = 10.0f * (k + 1);
    s.Event(Sc::kRoutinePos, r.p);
    EXPECT_EQ(s.Int(Hc::kSel), r.index);
    // A Sent is output, voice and value. Sends() also empties the log, so the next call reports
    // just what happened since this one.
    EXPECT_EQ(s.Sends(), (std::vector<Sent>{{0, 0, 10.0f * (r.index + 1)}}));
    // The same position again sends again.
    s.Event(Sc::kRoutinePos, r.p);
    EXPECT_EQ(s.Sends().size(), 1u);
  }
}

// Unlike the Selector, a router sends nothing when its position changes. The new selection takes
// effect with the next event at the selected input.
TEST_F(SwitchHandlers, RoutersSelectSilentlyAndPassTheSelectedEvents) {
  for (const IndexRow& r : kIndexRows) {
    SCOPED_TRACE(testing::Message() << "wrap " << r.wrap << " N " << r.n << " P " << r.p);
    Switch m1(160, 0, r.wrap, r.n + 1, 1, r.n + 3, 1);
    m1.Event(kernels::RouterManyOneCells::kRoutinePos, r.p);
    EXPECT_EQ(m1.Int(Hc::kSel), r.index);
    EXPECT_TRUE(m1.Sends().empty());
    // Every input fires once, each with its own value. With wrap, n = 3 and position 4.2 the
    // selection is 1, so of 1, 2 and 3 the value 2 alone gets through.
    for (int32_t k = 0; k < r.n; ++k) m1.Event(kernels::RouterManyOneCells::RoutineIn(k), 1.0f + k);
    EXPECT_EQ(m1.Sends(), (std::vector<Sent>{{0, 0, 1.0f + r.index}}));
    // Inputs that are not selected still store what arrives.
    for (int32_t k = 0; k < r.n; ++k) EXPECT_EQ(m1.Cell(Hc::In(k)), 1.0f + k);

    // Here the count is on the output side: two inputs (position and signal), n outputs, and n + 1
    // cells for Sel and the outputs.
    Switch om(161, 0, r.wrap, 2, r.n, r.n + 1, 1);
    // A starting value different from the 0.25 sent below, so the last check proves that the input
    // event wrote the cell.
    om.Cell(R1::Out(r.index)) = 0.5f;
    om.Event(R1::kRoutinePos, r.p);
    EXPECT_EQ(om.Int(R1::kSel), r.index);
    EXPECT_TRUE(om.Sends().empty());
    om.Event(R1::kRoutineIn, 0.25f);
    EXPECT_EQ(om.Sends(), (std::vector<Sent>{{r.index, 0, 0.25f}}));
    EXPECT_EQ(om.Cell(R1::Out(r.index)), 0.25f);
  }
}

TEST_F(SwitchHandlers, RouterManyOneSendsOnlyAfterTheSelectedInputChanges) {
  Switch s(160, 0, false, 4, 1, 6, 1);
  // A fresh block selects input 0, so a value at input 2 is stored but goes no further.
  s.Event(kernels::RouterManyOneCells::RoutineIn(2), 5.0f);
  EXPECT_TRUE(s.Sends().empty());
  EXPECT_EQ(s.Cell(Hc::In(2)), 5.0f);
  // Selecting input 2 does not send the 5 already stored there. Out follows with the next event at
  // that input.
  s.Event(kernels::RouterManyOneCells::kRoutinePos, 2.0f);
  EXPECT_TRUE(s.Sends().empty());
  s.Event(kernels::RouterManyOneCells::RoutineIn(2), 6.0f);
  // Equal values are not filtered: two events with 6 give two sends.
  s.Event(kernels::RouterManyOneCells::RoutineIn(2), 6.0f);
  EXPECT_EQ(s.Sends(), (std::vector<Sent>{{0, 0, 6.0f}, {0, 0, 6.0f}}));
  EXPECT_EQ(s.Cell(Hc::kOut), 6.0f);
}

// ---------------------------------------------------------------- crossfading Selector

struct FadeRow {
  int32_t law;
  bool wrap;
  int32_t n;
  float p;
  // Expected pair. With clamp the pair stops at (n-2, n-1), so b never leaves the inputs: position
  // 3 with n = 4 gives (2, 3) with weights 0 and 1. With wrap, b after the last input is 0.
  int32_t a, b;
  // Out is In[a] x ga + In[b] x gb. For wrap, n = 4 and position -0.25 the position becomes 3.75,
  // so the pair is (3, 0) with 0.25 and 0.75, and 40 x 0.25 + 10 x 0.75 = 17.5.
  float ga, gb, out;
};
const FadeRow kFadeRows[] = {
    {kLinear, false, 4, -2.0f, 0, 1, 1.0f, 0.0f, 10.0f},
    {kLinear, false, 4, 0.25f, 0, 1, 0.75f, 0.25f, 12.5f},
    {kLinear, false, 4, 1.0f, 1, 2, 1.0f, 0.0f, 20.0f},
    {kLinear, false, 4, 2.5f, 2, 3, 0.5f, 0.5f, 35.0f},
    {kLinear, false, 4, 3.0f, 2, 3, 0.0f, 1.0f, 40.0f},
    {kLinear, false, 4, 1000.0f, 2, 3, 0.0f, 1.0f, 40.0f},
    {kLinear, false, 4, kInf, 2, 3, 0.0f, 1.0f, 40.0f},
    {kLinear, false, 4, kNaN, 0, 1, 1.0f, 0.0f, 10.0f},
    {kLinear, false, 4, -0.0f, 0, 1, 1.0f, 0.0f, 10.0f},
    {kLinear, true, 4, 3.25f, 3, 0, 0.75f, 0.25f, 32.5f},
    {kLinear, true, 4, 4.0f, 0, 1, 1.0f, 0.0f, 10.0f},
    {kLinear, true, 4, -0.25f, 3, 0, 0.25f, 0.75f, 17.5f},
    {kLinear, true, 4, 7.75f, 3, 0, 0.25f, 0.75f, 17.5f},
    {kLinear, true, 4, -4.5f, 3, 0, 0.5f, 0.5f, 25.0f},
    {kLinear, true, 4, kNaN, 0, 1, 1.0f, 0.0f, 10.0f},
    {kLinear, false, 2, 0.75f, 0, 1, 0.25f, 0.75f, 17.5f},
    {kLinear, true, 2, 1.5f, 1, 0, 0.5f, 0.5f, 15.0f},
    {kSine, false, 3, 0.5f, 0, 1, kG50, kG50, 20.992781f},
    {kSine, false, 3, 1.0f, 1, 2, 1.0f, kTail, 19.999998f},
    {kSine, false, 3, 7.5f, 1, 2, kTail, 1.0f, 29.999998f},
    {kSine, false, 3, -4.0f, 0, 1, 1.0f, kTail, 9.999999f},
    {kSine, true, 3, 2.5f, 2, 0, kG50, kG50, 27.990376f},
    {kSine, true, 3, -0.25f, 2, 0, 0.3715591f, 0.9217998f, 20.364771f},
    // One input: the pair (0, 0) with weights 1 and 0, whatever the law, wrap or position.
    {kLinear, true, 1, kNaN, 0, 0, 1.0f, 0.0f, 10.0f},
    {kSine, false, 1, -9.0f, 0, 0, 1.0f, 0.0f, 10.0f},
};

TEST_F(SwitchHandlers, CrossfadingSelectorSplitsThePositionIntoAPairAndWeights) {
  for (const FadeRow& r : kFadeRows) {
    SCOPED_TRACE(testing::Message() << "law " << r.law << " wrap " << r.wrap << " N " << r.n << " P " << r.p);
    // A crossfading block has n + 5 cells: the inputs, two selections, two weights and Out. The
    // hard form has n + 2, so a test must size the block for its law.
    Switch s(154, r.law, r.wrap, r.n + 1, 1, r.n + 5, 1);
    for (int32_t k = 0; k < r.n; ++k) s.Cell(Sc::In(k)) = 10.0f * (k + 1);
    s.Event(Sc::kRoutinePos, r.p);
    EXPECT_EQ(s.Int(Sc::kSelA), r.a);
    EXPECT_EQ(s.Int(Sc::kSelB), r.b);
    // Compared within a few units in the last place, because the sine weights are rounded results.
    // The tolerance is relative, so kTail must still be met and a plain 0 would fail.
    EXPECT_FLOAT_EQ(s.Cell(Sc::kGainA), r.ga);
    EXPECT_FLOAT_EQ(s.Cell(Sc::kGainB), r.gb);
    EXPECT_FLOAT_EQ(s.Cell(Sc::kOut), r.out);
    // Kept in a variable because a second call of Sends() would return an empty list.
    const std::vector<Sent> sent = s.Sends();
    // Must stop the test here, since sent[0] below does not exist when nothing was sent.
    ASSERT_EQ(sent.size(), 1u);
    // Compared with the cell and not with the table, so the value sent has to be the stored one
    // exactly.
    EXPECT_EQ(sent[0], (Sent{0, 0, s.Cell(Sc::kOut)}));
  }
}

TEST_F(SwitchHandlers, CrossfadingSelectorInputsRecomputeOnlyInThePair) {
  Switch s(154, kLinear, false, 4, 1, 8, 1);
  for (int32_t k = 0; k < 3; ++k) s.Cell(Sc::In(k)) = 10.0f * (k + 1);
  // Before any position the pair is (0, 0) with weights 0: input 0 sends 0, input 1 nothing.
  s.Event(Sc::RoutineIn(0), 7.0f);
  s.Event(Sc::RoutineIn(1), 20.0f);
  EXPECT_EQ(s.Sends(), (std::vector<Sent>{{0, 0, 0.0f}}));
  // The event at input 0 stored 7 there. Putting 10 back gives the sums below their round inputs.
  s.Cell(Sc::In(0)) = 10.0f;
  s.Event(Sc::kRoutinePos, 0.25f);
  // Drops the send caused by the position, so the checks that follow see input events alone.
  s.Sends();
  s.Event(Sc::RoutineIn(2), 50.0f);
  EXPECT_TRUE(s.Sends().empty());
  EXPECT_EQ(s.Cell(Sc::In(2)), 50.0f);
  // The pair is (0, 1) with 0.75 and 0.25, so Out becomes 10 x 0.75 + 60 x 0.25 = 22.5, sent once
  // for each of the two events.
  s.Event(Sc::RoutineIn(1), 60.0f);
  s.Event(Sc::RoutineIn(1), 60.0f);
  EXPECT_EQ(s.Sends(), (std::vector<Sent>{{0, 0, 22.5f}, {0, 0, 22.5f}}));
  // A weight of 0 still recomputes and sends.
  s.Event(Sc::kRoutinePos, 1.0f);
  s.Sends();
  // Position 1 makes the pair (1, 2) with weights 1 and 0. Input 2 adds nothing, yet its event
  // sends 60 x 1 + 50 x 0 = 60.
  s.Event(Sc::RoutineIn(2), 50.0f);
  EXPECT_EQ(s.Sends(), (std::vector<Sent>{{0, 0, 60.0f}}));
}

TEST_F(SwitchHandlers, SelectionCellsOutsideTheBlockCountAsZero) {
  // Carried over from a larger block, or the bits of a value cell after a change of law.
  Switch fade(154, kSine, false, 3, 1, 7, 1);
  fade.Cell(Sc::In(0)) = 10.0f;
  fade.Cell(Sc::kGainA) = 1.0f;
  // This block has two inputs, so 15 names none of them. The float bits of 12.5 stored in SelB
  // read as a huge integer and are out of range too, which makes the pair (0, 0).
  fade.SetInt(Sc::kSelA, 15);
  fade.Cell(Sc::kSelB) = 12.5f;
  // With both selections counted as 0 and weights 1 and 0, Out is 4 x 1 + 4 x 0 = 4. Input 1 is
  // then outside the pair and stays silent.
  fade.Event(Sc::RoutineIn(0), 4.0f);
  EXPECT_EQ(fade.Sends(), (std::vector<Sent>{{0, 0, 4.0f}}));
  fade.Event(Sc::RoutineIn(1), 4.0f);
  EXPECT_TRUE(fade.Sends().empty());
  // The next position selects normally.
  fade.Event(Sc::kRoutinePos, 1.0f);
  // With two inputs and clamp, position 1 is the upper end, so the pair is (0, 1) and not (1, 2).
  EXPECT_EQ(fade.Int(Sc::kSelA), 0);
  EXPECT_EQ(fade.Int(Sc::kSelB), 1);

  Switch om(161, 0, false, 2, 2, 3, 1);
  om.SetInt(R1::kSel, 15);
  om.Event(R1::kRoutineIn, 0.5f);
  EXPECT_EQ(om.Sends(), (std::vector<Sent>{{0, 0, 0.5f}}));
  EXPECT_EQ(om.Cell(R1::Out(0)), 0.5f);

  Switch m1(160, 0, false, 3, 1, 5, 1);
  // A negative selection counts as 0 as well, so the range check must cover both ends.
  m1.SetInt(Hc::kSel, -7);
  m1.Event(kernels::RouterManyOneCells::RoutineIn(0), 3.0f);
  EXPECT_EQ(m1.Sends(), (std::vector<Sent>{{0, 0, 3.0f}}));
}

// ---------------------------------------------------------------- Relay and Router

TEST_F(SwitchHandlers, RelayConnectsTheUpperInputWhileCtlIsPositive) {
  // The test is strictly "greater than 0": 1e-30 is enough, while 0, -0 and NaN select the lower
  // input.
  const struct {
    float ctl, out;
  } rows[] = {{1.0f, 0.25f}, {0.0f, 0.75f}, {-0.0f, 0.75f}, {1e-30f, 0.25f}, {kNaN, 0.75f}, {-1.0f, 0.75f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "Ctl " << r.ctl);
    Switch two(162, 0, false, 3, 1, 4, 1);
    two.Cell(kernels::RelayCells::In(0)) = 0.25f;
    two.Cell(kernels::RelayCells::In(1)) = 0.75f;
    two.Event(kernels::RelayCells::kRoutineCtl, r.ctl);
    // The same control value again recomputes and sends again, without looking for a change.
    two.Event(kernels::RelayCells::kRoutineCtl, r.ctl);
    EXPECT_EQ(two.Sends(), (std::vector<Sent>{{0, 0, r.out}, {0, 0, r.out}}));
    // A value at the input that is not connected sends the unchanged Out again.
    const bool upper = r.out == 0.25f;
    two.Event(kernels::RelayCells::RoutineIn(upper ? 1 : 0), 9.0f);
    EXPECT_EQ(two.Sends(), (std::vector<Sent>{{0, 0, r.out}}));

    // With one value input there is no lower input, so Out is 0 while Ctl is not positive, and an
    // event at input 0 then sends that 0.
    Switch one(162, 0, false, 2, 1, 3, 1);
    one.Cell(kernels::RelayCells::In(0)) = 0.25f;
    one.Event(kernels::RelayCells::kRoutineCtl, r.ctl);
    one.Event(kernels::RelayCells::RoutineIn(0), 0.5f);
    EXPECT_EQ(one.Sends(), (std::vector<Sent>{{0, 0, upper ? 0.25f : 0.0f}, {0, 0, upper ? 0.5f : 0.0f}}));

    // The Router has two cells, Ctl and Out, and none for its inputs. A control event therefore
    // has no stored value to send, and the 8 in Out is not sent either.
    Switch router(163, 0, false, 3, 1, 2, 1);
    router.Cell(kernels::RouterCells::kOut) = 8.0f;
    router.Event(kernels::RouterCells::kRoutineCtl, r.ctl);
    EXPECT_TRUE(router.Sends().empty());
    router.Event(kernels::RouterCells::RoutineIn(0), 1.0f);
    router.Event(kernels::RouterCells::RoutineIn(1), 2.0f);
    // Both inputs fire, and the one that Ctl connects is the one that reaches the output.
    EXPECT_EQ(router.Sends(), (std::vector<Sent>{{0, 0, upper ? 1.0f : 2.0f}}));
    EXPECT_EQ(router.Cell(kernels::RouterCells::kOut), upper ? 1.0f : 2.0f);
  }
}

// ---------------------------------------------------------------- Distributor

struct DistRow {
  const char* name;
  int32_t law;
  bool wrap;
  int32_t n;
  float in;
  // Selections in the block before the first position. They decide which outputs are left and so
  // get a 0.
  int32_t selA, selB;  // before (law none: selA is Sel)
  float ga, gb;
  std::vector<float> events;  // positions
  // Expected sends of all positions of the row together, in exact order.
  std::vector<Sent> sent;
};

TEST_F(SwitchHandlers, DistributorClearsTheOutputsItLeavesThenSends) {
  // Outputs of the old pair that are not in the new one get 0 first, then A and B are sent.
  // "linear 2.25 then 0.5" starts at (0, 1): 0 on outputs 0 and 1, 2 x 0.75 on 2, 2 x 0.25 on 3,
  // then 0 on 2 and 3 and 1 on both 0 and 1. An output in both pairs is not cleared: "linear wrap
  // 3.25" clears output 1 but not 0.
  const DistRow rows[] = {
      {"hard move", kNone, false, 4, 0.7f, 1, 0, 0, 0, {2.0f}, {{1, 0, 0.0f}, {2, 0, 0.7f}}},
      {"hard same twice", kNone, false, 4, 0.7f, 1, 0, 0, 0, {1.5f, 1.5f}, {{1, 0, 0.7f}, {1, 0, 0.7f}}},
      {"hard one output", kNone, true, 1, 0.7f, 0, 0, 0, 0, {-9.0f}, {{0, 0, 0.7f}}},
      {"linear 2.25 then 0.5", kLinear, false, 4, 2.0f, 0, 1, 1, 0, {2.25f, 0.5f},
       {{0, 0, 0.0f}, {1, 0, 0.0f}, {2, 0, 1.5f}, {3, 0, 0.5f}, {2, 0, 0.0f}, {3, 0, 0.0f}, {0, 0, 1.0f}, {1, 0, 1.0f}}},
      {"linear clamp top", kLinear, false, 4, 2.0f, 1, 2, 1, 0, {1000.0f}, {{1, 0, 0.0f}, {2, 0, 0.0f}, {3, 0, 2.0f}}},
      {"linear clamp bottom", kLinear, false, 4, 2.0f, 1, 2, 1, 0, {-3.0f}, {{2, 0, 0.0f}, {0, 0, 2.0f}, {1, 0, 0.0f}}},
      {"linear wrap 3.25", kLinear, true, 4, 2.0f, 0, 1, 1, 0, {3.25f}, {{1, 0, 0.0f}, {3, 0, 1.5f}, {0, 0, 0.5f}}},
      {"linear wrap -4.5", kLinear, true, 4, 2.0f, 1, 2, 1, 0, {-4.5f},
       {{1, 0, 0.0f}, {2, 0, 0.0f}, {3, 0, 1.0f}, {0, 0, 1.0f}}},
      {"first after all zero", kLinear, false, 4, 2.0f, 0, 0, 0, 0, {2.5f},
       {{0, 0, 0.0f}, {0, 0, 0.0f}, {2, 0, 1.0f}, {3, 0, 1.0f}}},
      {"first after all zero, wrap", kLinear, true, 4, 2.0f, 0, 0, 0, 0, {-0.5f},
       {{0, 0, 0.0f}, {3, 0, 1.0f}, {0, 0, 1.0f}}},
      {"sine 1.0", kSine, false, 3, 1.0f, 0, 1, 1, 0, {1.0f}, {{0, 0, 0.0f}, {1, 0, 1.0f}, {2, 0, kTail}}},
      {"one output", kSine, true, 1, 0.7f, 0, 0, 0, 0, {-5.0f, 3.0f}, {{0, 0, 0.7f}, {0, 0, 0.7f}}},
  };
  for (const DistRow& r : rows) {
    SCOPED_TRACE(r.name);
    const bool hard = r.law == kNone;
    // The hard block holds In, Sel and the outputs. The crossfading one holds In, two selections,
    // two weights and the outputs.
    Switch s(155, r.law, r.wrap, 2, r.n, r.n + (hard ? 2 : 5), 1);
    s.Cell(Dc::kIn) = r.in;
    s.SetInt(Dc::kSelA, r.selA);
    // A hard block has no cells for a second selection or weights, so these writes would land in
    // cells used for something else or past the end.
    if (!hard) {
      s.SetInt(Dc::kSelB, r.selB);
      s.Cell(Dc::kGainA) = r.ga;
      s.Cell(Dc::kGainB) = r.gb;
    }
    for (float p : r.events) s.Event(Dc::kRoutinePos, p);
    EXPECT_EQ(s.Sends(), r.sent);
    // Every output cell holds what was last sent on it.
    std::vector<float> last(static_cast<size_t>(r.n), -1.0f);
    // Later sends overwrite earlier ones, which leaves the final value per output. No row sends
    // -1, so -1 marks an output that was never sent to and is not checked.
    for (const Sent& x : r.sent) last[static_cast<size_t>(x.output)] = x.value;
    // Every output cell holds what was last sent on it.
    for (int32_t k = 0; k < r.n; ++k) {
      if (last[static_cast<size_t>(k)] != -1.0f) {
        // The outputs are addressed differently in the two layouts, so the accessor must match the
        // law.
        EXPECT_EQ(s.Cell(hard ? Dc::HardOut(k) : Dc::Out(k)), last[static_cast<size_t>(k)]) << "output " << k;
      }
    }
  }
}

TEST_F(SwitchHandlers, DistributorInputGoesToTheSelectionOrThePair) {
  Switch hard(155, kNone, false, 2, 4, 6, 1);
  hard.SetInt(Dc::kSel, 2);
  hard.Event(Dc::kRoutineIn, 0.3f);
  EXPECT_EQ(hard.Sends(), (std::vector<Sent>{{2, 0, 0.3f}}));
  EXPECT_EQ(hard.Cell(Dc::kIn), 0.3f);
  EXPECT_EQ(hard.Cell(Dc::HardOut(2)), 0.3f);

  Switch fade(155, kLinear, false, 2, 4, 9, 1);
  // Before any position: 0 x In twice on output 0.
  fade.Event(Dc::kRoutineIn, 2.0f);
  EXPECT_EQ(fade.Sends(), (std::vector<Sent>{{0, 0, 0.0f}, {0, 0, 0.0f}}));
  fade.Event(Dc::kRoutinePos, 2.25f);
  fade.Sends();
  // In was already 2 when position 2.25 chose the pair (2, 3). Each input event sends both
  // products, 2 x 0.75 and 2 x 0.25, again in full.
  fade.Event(Dc::kRoutineIn, 2.0f);
  fade.Event(Dc::kRoutineIn, 2.0f);
  EXPECT_EQ(fade.Sends(), (std::vector<Sent>{{2, 0, 1.5f}, {3, 0, 0.5f}, {2, 0, 1.5f}, {3, 0, 0.5f}}));

  // With a single output the value passes unweighted and is sent once. Both weights are still 0
  // here, so the general pair update would have sent 0 twice.
  Switch one(155, kSine, false, 2, 1, 6, 1);
  one.Event(Dc::kRoutineIn, 0.7f);
  EXPECT_EQ(one.Sends(), (std::vector<Sent>{{0, 0, 0.7f}}));
  EXPECT_EQ(one.Cell(Dc::Out(0)), 0.7f);
  EXPECT_EQ(one.Cell(Dc::kGainA), 0.0f);
}

TEST_F(SwitchHandlers, GainPairStoresAndSendsOutputAFirst) {
  Switch s(155, kLinear, false, 2, 4, 9, 1);
  s.Cell(Dc::kIn) = 0.5f;
  s.SetInt(Dc::kSelA, 2);
  s.SetInt(Dc::kSelB, 3);
  s.Cell(Dc::kGainA) = 0.75f;
  s.Cell(Dc::kGainB) = 0.25f;
  // Called directly, without an event, so the routine works from the cells alone: 0.5 x 0.75 on
  // output 2, then 0.5 x 0.25 on output 3.
  events::SendGainPairMono(s.mem.get());
  EXPECT_EQ(s.Sends(), (std::vector<Sent>{{2, 0, 0.375f}, {3, 0, 0.125f}}));
  EXPECT_EQ(s.Cell(Dc::Out(2)), 0.375f);
  EXPECT_EQ(s.Cell(Dc::Out(3)), 0.125f);
  // The same output twice: x, then 0; the cell keeps the second product.
  s.SetInt(Dc::kSelA, 0);
  s.SetInt(Dc::kSelB, 0);
  s.Cell(Dc::kGainA) = 1.0f;
  s.Cell(Dc::kGainB) = 0.0f;
  events::SendGainPairMono(s.mem.get());
  EXPECT_EQ(s.Sends(), (std::vector<Sent>{{0, 0, 0.5f}, {0, 0, 0.0f}}));
  EXPECT_EQ(s.Cell(Dc::Out(0)), 0.0f);
}

// ---------------------------------------------------------------- voice forms and fan-out

TEST_F(SwitchHandlers, OneVoiceSourcesReachEveryVoicePolyphonicOnesTheirOwn) {
  // The last argument gives the destination four voices while the module has one. Its single Out
  // is then sent to voices 0 to 3.
  Switch mono(160, 0, false, 2, 1, 4, 1, 4);
  mono.Event(kernels::RouterManyOneCells::RoutineIn(0), 0.5f);
  EXPECT_EQ(mono.Sends(), (std::vector<Sent>{{0, 0, 0.5f}, {0, 1, 0.5f}, {0, 2, 0.5f}, {0, 3, 0.5f}}));

  // Polyphonic Distributor, sine, clamp, N = 3: voices 0 and 1 at pair (0, 1) with In 1 and 2.
  Switch poly(155, kSine, false, 2, 3, 8, 2, 2);
  poly.Cell(Dc::kIn, 0) = 1.0f;
  poly.Cell(Dc::kIn, 1) = 2.0f;
  for (int32_t v = 0; v < 2; ++v) {
    // SelA stays at its initial 0, which completes the pair (0, 1) in both voices.
    poly.SetInt(Dc::kSelB, 1, v);
    poly.Cell(Dc::kGainA, v) = 1.0f;
  }
  // Only voice 1 gets the position. Its pair moves to (1, 2), so output 0 gets 0 and the other two
  // get 2 x 0.6997594 = 1.3995187.
  poly.Event(Dc::kRoutinePos, 1.5f, 1);
  EXPECT_EQ(poly.Sends(), (std::vector<Sent>{{0, 1, 0.0f}, {1, 1, 1.3995187f}, {2, 1, 1.3995187f}}));
  // The cells of voice 0 must keep their old pair and weight.
  EXPECT_EQ(poly.Int(Dc::kSelA, 0), 0);
  EXPECT_EQ(poly.Cell(Dc::kGainA, 0), 1.0f);
  EXPECT_EQ(poly.Int(Dc::kSelA, 1), 1);

  // Polyphonic Router 1->M: each voice its own selection.
  Switch om(161, 0, false, 2, 4, 5, 3);
  om.Event(R1::kRoutinePos, 3.0f, 1);
  om.Event(R1::kRoutinePos, 0.0f, 2);
  // Voice 1 selected output 3 and voice 2 output 0, so each signal leaves on the output chosen by
  // its own voice.
  om.Event(R1::kRoutineIn, 0.5f, 1);
  om.Event(R1::kRoutineIn, 0.25f, 2);
  EXPECT_EQ(om.Sends(), (std::vector<Sent>{{3, 1, 0.5f}, {0, 2, 0.25f}}));
}

TEST_F(SwitchHandlers, WithoutOwnerCellsChangeAndNothingIsSent) {
  Switch s(154, kNone, false, 3, 1, 4, 1);
  s.Cell(Hc::In(1)) = 2.0f;
  // Without an owner module the routine still updates Sel and Out, but skips the sending although
  // a destination is connected.
  s.mem->mpMod = nullptr;
  s.Event(Sc::kRoutinePos, 1.0f);
  EXPECT_EQ(s.Int(Hc::kSel), 1);
  EXPECT_EQ(s.Cell(Hc::kOut), 2.0f);
  EXPECT_TRUE(s.Sends().empty());
  // Restored before s goes out of scope, so its destruction finds the block as it was built.
  s.mem->mpMod = s.mod.get();
}

TEST_F(SwitchHandlers, MutedOwnerlessAndBusyDestinationsAreSkipped) {
  // A module without parent sends through the guarded form.
  Switch s(162, 0, false, 2, 1, 3, 1);
  // Precondition: a non-zero value selects the guarded sending, which is the form that checks for
  // busy destinations.
  ASSERT_NE(s.mod->mEventLoopsDisabled, 0);
  eventtest::Node& muted = s.f.Add(1, 1);
  eventtest::Node& ownerless = s.f.Add(1, 1);
  eventtest::Node& busy = s.f.Add(1, 1);
  eventtest::Node& after = s.f.Add(1, 1);
  // Connected after the destination the module was built with, and in this order. "after" comes
  // last to show that a skipped destination does not end the walk through the list.
  for (eventtest::Node* n : {&muted, &ownerless, &busy, &after}) AddFanOut(s.mem.get(), 0, &eventtest::LogRoutine, n->m());
  muted.mod->SetMuted(true);
  ownerless.mem->mpMod = nullptr;
  // Marks the module as already handling an event on this lane, as it would be if the event had
  // come back to it in a loop.
  busy.mod->mEventBusy[kGuiEventLane] = 1;
  s.Event(kernels::RelayCells::kRoutineCtl, 1.0f);
  // The blocks are compared and not the values, because every destination would receive the same
  // value.
  std::vector<TModulMem*> called;
  for (const eventtest::Call& c : eventtest::CallLog()) called.push_back(c.mem);
  EXPECT_EQ(called, (std::vector<TModulMem*>{s.dests[0]->m(), after.m()}));
  // Skipping a busy destination also reports it to the ensemble as the module that closes the
  // loop.
  EXPECT_EQ(s.f.ensemble->GetEventLoopModule(), busy.mod.get());
  // The skip must leave the busy mark alone, since it belongs to the call that set it.
  EXPECT_EQ(busy.mod->mEventBusy[kGuiEventLane], 1);
  ownerless.mem->mpMod = ownerless.mod.get();
}

TEST_F(SwitchHandlers, AnUnguardedCycleEndsAtTheDepthLimit) {
  // A Relay whose output feeds its own upper input: every event sends again.
  Switch s(162, 0, false, 2, 1, 3, 1);
  // Selects the unguarded sending, so no busy mark stops the cycle and the depth counter alone
  // ends it.
  s.mod->mEventLoopsDisabled = 0;
  EventRoutine in = s.Routine(kernels::RelayCells::RoutineIn(0));
  ASSERT_NE(in, nullptr);
  AddFanOut(s.mem.get(), 0, in, s.mem.get());
  // Ctl must be positive, otherwise the upper input is not connected and the fed-back value would
  // not reach Out.
  s.Cell(kernels::RelayCells::kCtl) = 1.0f;
  in(s.mem.get(), 0, BitsOf(0.5f));
  // Back at 0 once the nested calls have returned. A count left over would shorten the chains of
  // later events on this thread.
  EXPECT_EQ(events::tEventDepth, 0);
  // Each nested level sends once to the recording destination, so the number of records equals the
  // number of levels run.
  EXPECT_EQ(static_cast<int32_t>(s.Sends().size()), events::kMaxEventDepth);
  EXPECT_EQ(s.Cell(kernels::RelayCells::kOut), 0.5f);
}

// ---------------------------------------------------------------- routine choice

// Whether input `id` of a module of the type, law and count has a routine.
bool Expected(int32_t type, int32_t law, int32_t count, int32_t id) {
  switch (type) {
    case 154:
      if (law == 2) return false;
      // The count includes the position input, so 2 to 17 means 1 to 16 selectable inputs.
      if (id == 9017) return count >= 2 && count <= 17;
      // The 16 value inputs have a routine whatever the count is, because an input routine depends
      // on its index and not on how many inputs exist.
      return id >= 9018 && id <= 9033;
    case 155:
      if (law == 2) return false;
      if (id == 9053) return count >= 1 && count <= 16;
      // Unlike the other signal inputs, this one depends on the count: one output, without
      // weights, needs a different routine from a pair.
      return id == 9054 && count >= 1 && count <= 16;
    case 160:
      if (id == 9034) return count >= 2 && count <= 17;
      return id >= 9035 && id <= 9050;
    case 161:
      if (id == 9051) return count >= 1 && count <= 16;
      return id == 9052;
    case 162:
      // Count 2 is the control with one input, count 3 the control with two. Input 9057 is the
      // second one and so needs count 3.
      if (id == 9055 || id == 9056) return count == 2 || count == 3;
      return id == 9057 && count == 3;
    case 163:
      if (id == 341 || id == 342) return true;
      return id == 343 && count >= 3;
  }
  return false;
}

TEST_F(SwitchHandlers, DefinitionsAnswerARoutineExactlyWhereTheTableSays) {
  for (int32_t type : {154, 155, 160, 161, 162, 163}) {
    // These types vary in their number of inputs and have one output. The other two have two
    // inputs and a varying number of outputs.
    const bool manyOne = type == 154 || type == 160 || type == 162 || type == 163;
    for (int32_t law = 0; law <= 3; ++law) {
      for (int32_t wrap = 0; wrap <= 1; ++wrap) {
        // Runs from 0 to 18 to include counts just outside both ranges, 1 to 16 and 2 to 17.
        for (int32_t count = 0; count <= 18; ++count) {
          for (int32_t voices : {1, 4}) {
            // One cell is enough because the routines are looked up here and never called.
            Switch s(type, law, wrap != 0, manyOne ? count : 2, manyOne ? 1 : count, 1, voices);
            for (int32_t id : {340, 341, 342, 343, 344}) {
              SCOPED_TRACE(testing::Message() << "type " << type << " law " << law << " wrap " << wrap << " count "
                                              << count << " voices " << voices << " id " << id);
              EXPECT_EQ(s.Routine(id) != nullptr, Expected(type, law, count, id));
            }
            // Starts one id below and ends one id above the ids that Expected accepts, so
            // neighbours must answer with no routine.
            for (int32_t id = 9016; id <= 9058; ++id) {
              SCOPED_TRACE(testing::Message() << "type " << type << " law " << law << " wrap " << wrap << " count "
                                              << count << " voices " << voices << " id " << id);
              EXPECT_EQ(s.Routine(id) != nullptr, Expected(type, law, count, id));
            }
          }
        }
      }
    }
  }
}

TEST_F(SwitchHandlers, SharedMembersAndDistinctVoiceForms) {
  // Builds a module just for the lookup. The routine it returns is a plain function pointer and
  // stays valid after the module is gone.
  auto pick = [](int32_t type, int32_t law, int32_t wrap, int32_t numIn, int32_t numOut, int32_t voices, int32_t id) {
    Switch s(type, law, wrap != 0, numIn, numOut, 1, voices);
    return s.Routine(id);
  };
  // One input or output: one position routine for both wrap settings, and one for both
  // crossfading laws.
  EXPECT_EQ(pick(154, kLinear, 0, 2, 1, 1, 9017), pick(154, kSine, 1, 2, 1, 1, 9017));
  EXPECT_EQ(pick(154, kNone, 0, 2, 1, 1, 9017), pick(154, kNone, 1, 2, 1, 1, 9017));
  EXPECT_NE(pick(154, kNone, 0, 2, 1, 1, 9017), pick(154, kLinear, 0, 2, 1, 1, 9017));
  EXPECT_EQ(pick(155, kLinear, 0, 2, 1, 4, 9053), pick(155, kSine, 1, 2, 1, 4, 9053));
  // From two inputs on, wrap and law each lead to a different position routine.
  EXPECT_NE(pick(154, kLinear, 0, 3, 1, 1, 9017), pick(154, kLinear, 1, 3, 1, 1, 9017));
  EXPECT_NE(pick(154, kLinear, 0, 3, 1, 1, 9017), pick(154, kSine, 0, 3, 1, 1, 9017));
  // The Router M->1 shares the hard Selector's input routines.
  EXPECT_EQ(pick(160, 0, 0, 5, 1, 1, 9037), pick(154, kNone, 1, 9, 1, 1, 9020));
  // Ids 9037 and 9020 are both input 2 of their module. Count and wrap make no difference to an
  // input routine, but the one-voice and polyphonic forms are separate.
  EXPECT_NE(pick(160, 0, 0, 5, 1, 1, 9037), pick(160, 0, 0, 5, 1, 4, 9037));
}

}  // namespace
