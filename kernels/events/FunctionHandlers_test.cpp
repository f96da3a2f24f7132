// Tests of the arithmetic and function handlers: results at their edges and the order of sends.
#include "kernels/events/FunctionHandlers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernels/events/ParamConversionTestSupport.h"
#include "engine/SharedTables.h"

using namespace events;
using paramtest::Log;

namespace {

// Hangs one recording listener on each output port, so the memory pointer in a logged event tells
// which port sent it. Listeners pile up over several Wired calls while PortOf counts from the
// front of the list, so a test that wires a second module and then asks for ports has to clear the
// list first.
struct Functions : paramtest::HandlerTest {
  // A module with `ports` event outputs, each wired to its own listener (listener k on port k).
  paramtest::TypedModule& Wired(int32_t type, int32_t cells, int32_t ports, int32_t voices = 4) {
    auto& f = Make(type, cells, voices, ports);
    for (int32_t k = 0; k < ports; ++k) {
      listeners.push_back(&Make(1, 1, voices));
      AddFanOut(f.m(), k, &paramtest::Record, listeners.back()->m());
    }
    return f;
  }
  // Port of each logged event, by its listener.
  int32_t PortOf(size_t i) const {
    for (size_t k = 0; k < listeners.size(); ++k)
      if (listeners[k]->m() == Log()[i].mem) return static_cast<int32_t>(k);
    // An event from none of the listeners gives -1, which matches no port, so a stray send fails
    // the check.
    return -1;
  }
  std::vector<paramtest::TypedModule*> listeners;
};

// Inputs outside a function's domain belong to the table: the root of -4 and the reciprocal of 0
// give 0, the arc sine of 1.5 gives the same quarter turn as that of 1, and an infinite or NaN
// phase gives a sine of 0.
TEST_F(Functions, SingleOutputResultsAtTheirEdges) {
  struct Case {
    int32_t type, routine;
    float x, expected;
  };
  const float s64 = 1.0f;
  const Case cases[] = {
      {112, kRoutineNegate, 0.5f, -0.5f},
      {113, kRoutineReciprocal, 4.0f, 0.25f},
      {113, kRoutineReciprocal, 0.0f, 0.0f},
      {113, kRoutineReciprocal, -0.0f, 0.0f},
      {122, kRoutineRectify, -0.75f, 0.75f},
      {127, kRoutineSquareRoot, 9.0f, 3.0f},
      {127, kRoutineSquareRoot, -4.0f, 0.0f},
      {127, kRoutineSquareRoot, 0.0f, 0.0f},
      {128, kRoutineInvSquareRoot, 4.0f, 0.5f},
      {128, kRoutineInvSquareRoot, 0.0f, 0.0f},
      {128, kRoutineInvSquareRoot, -1.0f, 0.0f},
      {129, kRoutineSine, 0.25f, s64},
      {129, kRoutineSine, 1.0f, 0.0f},
      {129, kRoutineSine, 1e30f, 0.0f},
      {129, kRoutineSine, INFINITY, 0.0f},
      {129, kRoutineSine, NAN, 0.0f},
      {131, kRoutineArcSin, 1.5f, 0.25f},
      {131, kRoutineArcSin, -1.5f, -0.25f},
      {131, kRoutineArcSin, 1.0f, 0.25f},
      {132, kRoutineArcCos, -2.0f, 0.5f},
      {132, kRoutineArcCos, 2.0f, 0.0f},
      {132, kRoutineArcCos, 0.0f, 0.25f},
      {133, kRoutineArcTan, 1.0f, 0.125f},
      {133, kRoutineArcTan, 1e30f, 0.25f},
  };
  for (const Case& c : cases) {
    Log().clear();
    auto& f = Wired(c.type, 1, 1);
    // Voice 3 of 4 is used, so a handler that worked on voice 0 instead would miss the cell
    // checked below.
    f.Send(c.routine, c.x, 3);
    EXPECT_FLOAT_EQ(f.Cell(kernels::MathCells::kOutput, 3), c.expected) << c.type << " " << c.x;
    ASSERT_EQ(Log().size(), 1u) << c.type;
    // Compared exactly: the value sent has to be the very one stored, while the computed result
    // above may be off by a few units in the last place.
    EXPECT_EQ(Log()[0].value, f.Cell(kernels::MathCells::kOutput, 3));
    EXPECT_EQ(Log()[0].voice, 3);
  }
  // Negative inputs wrap: a quarter turn back is entry 192.
  auto& sine = Wired(129, 1, 1);
  sine.Send(kRoutineSine, -0.25f);
  EXPECT_EQ(sine.Cell(kernels::MathCells::kOutput), SharedSineTable.values[192]);
  sine.Send(kRoutineSine, 0.125f / 256.0f + 0.25f);  // halfway between entries 64 and 65
  // The phase comes to table position 64.125 (0.25 * 256 plus 0.125), so 0.125 of slope 64 is
  // added to entry 64.
  EXPECT_FLOAT_EQ(sine.Cell(kernels::MathCells::kOutput), SharedSineTable.values[64] + 0.125f / 1.0f * SharedSineTable.slopes[64]);
}

TEST_F(Functions, DivisionKeepsTheLastOperands) {
  using C = kernels::TwoOperandCells;
  auto& d = Wired(114, 3, 1);
  d.Send(kRoutineDivX, 6.0f);  // Y never set
  EXPECT_EQ(d.Cell(C::kResult), 0.0f);
  // A send recomputes with the stored partner: 6 / 3 = 2 here, and further down -9 / 3 = -3
  // without 3 being sent again.
  d.Send(kRoutineDivY, 3.0f);
  EXPECT_EQ(d.Cell(C::kResult), 2.0f);
  d.Send(kRoutineDivX, 0.0f);
  EXPECT_EQ(d.Cell(C::kResult), 0.0f);
  d.Send(kRoutineDivX, -9.0f);
  EXPECT_EQ(d.Cell(C::kResult), -3.0f);
  d.Send(kRoutineDivY, 0.0f);
  EXPECT_EQ(d.Cell(C::kResult), 0.0f);
  // A zero divisor makes the result 0, yet both operands stay stored as received.
  EXPECT_EQ(d.Cell(C::kLastX), -9.0f);
  EXPECT_EQ(d.Cell(C::kLastY), 0.0f);
}

TEST_F(Functions, ModuloSendsRemainderThenFlooredQuotient) {
  struct Case {
    float a, b, div, mod;
  };
  // The quotient is floored, so the remainder takes the sign of the divisor: -7 / 3 floors to -3
  // and -7 + 9 = 2, while 7 / -3 floors to -3 and 7 - 9 = -2. A zero divisor gives 0 for both.
  const Case cases[] = {{7, 3, 2, 1}, {-7, 3, -3, 2}, {7, -3, -3, -2}, {7, 0, 0, 0}, {0.75f, 0.5f, 1, 0.25f}};
  for (const Case& c : cases) {
    for (bool bFirst : {false, true}) {
      // PortOf must find this module's listeners at 0 and 1, not those of the previous round.
      listeners.clear();
      auto& m = Wired(121, 4, 2);
      if (bFirst) {
        m.Send(kRoutineModuloB, c.b, 1);
        // Drops what the first operand sent, so the log holds just the pair computed from both
        // operands.
        Log().clear();
        m.Send(kRoutineModuloA, c.a, 1);
      } else {
        m.Send(kRoutineModuloA, c.a, 1);
        Log().clear();
        m.Send(kRoutineModuloB, c.b, 1);
      }
      ASSERT_EQ(Log().size(), 2u);
      EXPECT_EQ(PortOf(0), 1);
      EXPECT_EQ(Log()[0].value, c.mod) << c.a << " mod " << c.b;
      EXPECT_EQ(PortOf(1), 0);
      EXPECT_EQ(Log()[1].value, c.div) << c.a << " div " << c.b;
    }
  }
}

TEST_F(Functions, RectifySignAndSineCosineSendInOrder) {
  auto& r = Wired(123, 2, 2);
  r.Send(kRoutineRectifySign, -0.5f);
  r.Send(kRoutineRectifySign, -0.0f);
  // Two events per send: entries 0 and 1 belong to -0.5, entries 2 and 3 to -0.
  ASSERT_EQ(Log().size(), 4u);
  EXPECT_EQ(PortOf(0), 1);
  EXPECT_EQ(Log()[0].value, 0.5f);
  EXPECT_EQ(PortOf(1), 0);
  EXPECT_EQ(Log()[1].value, -1.0f);
  EXPECT_EQ(Log()[3].value, 1.0f);  // -0 counts as positive
  EXPECT_TRUE(std::signbit(Log()[2].value)) << "the magnitude is the received -0 itself";

  Log().clear();
  listeners.clear();
  auto& sc = Wired(130, 2, 2);
  sc.Send(kRoutineSineCosine, 0.0f);
  ASSERT_EQ(Log().size(), 2u);
  EXPECT_EQ(PortOf(0), 0);
  EXPECT_EQ(Log()[0].value, 0.0f);
  EXPECT_EQ(PortOf(1), 1);
  // The cosine is the sine read a quarter turn further on, here entry 0 + 64.
  EXPECT_EQ(Log()[1].value, SharedSineTable.values[64]);
  sc.Send(kRoutineSineCosine, 0.75f);  // cosine wraps past the end of the table
  EXPECT_EQ(sc.Cell(kernels::SineCosineCells::kCosine), SharedSineTable.values[0]);
}

// Records, at each call, the cells of the watched module.
paramtest::TypedModule* gWatched = nullptr;
std::vector<std::vector<float>> gSeen;
// Ignores the event itself and copies the output cells as they stand in the middle of the send, so
// gWatched has to be set before anything is sent.
void Watch(TModulMem*, int32_t, uint32_t) {
  gSeen.push_back({gWatched->Cell(kernels::OrderCells::Output(0)), gWatched->Cell(kernels::OrderCells::Output(1)),
                    gWatched->Cell(kernels::OrderCells::Output(2))});
}

TEST_F(Functions, OrderCompletesEachPortBeforeWritingTheNext) {
  auto& o = Make(412, 3, 1, 3);
  for (int32_t k = 0; k < 3; ++k) AddFanOut(o.m(), k, &Watch, Make(1, 1, 1).m());
  gWatched = &o;
  gSeen.clear();
  o.Send(kRoutineOrder, 3.0f);
  ASSERT_EQ(gSeen.size(), 3u);
  // Cells 1 and 2 are still 0 while port 0 sends; had all three been written first, this snapshot
  // would read 3, 3, 3.
  EXPECT_EQ(gSeen[0], (std::vector<float>{3, 0, 0}));
  EXPECT_EQ(gSeen[1], (std::vector<float>{3, 3, 0}));
  EXPECT_EQ(gSeen[2], (std::vector<float>{3, 3, 3}));
}

// The value sent is the one computed, even when a destination overwrites the slot.
TEST_F(Functions, SentValueIsHeldAgainstFeedback) {
  auto& n = Make(112, 1, 1, 1);
  AddFanOut(n.m(), 0, [](TModulMem* m, int32_t, uint32_t) { gWatched->Cell(kernels::MathCells::kOutput) = 99.0f; (void)m; },
            Make(1, 1, 1).m());
  // Recorded after the overwriting destination: a handler that read the cell again for each
  // destination would log 99 here.
  AddFanOut(n.m(), 0, &paramtest::Record, Make(1, 1, 1).m());
  gWatched = &n;
  n.Send(kRoutineNegate, 2.0f);
  ASSERT_EQ(Log().size(), 1u);
  EXPECT_EQ(Log()[0].value, -2.0f);
}

}  // namespace
