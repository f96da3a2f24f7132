// Sentinel tests of the definitions' kernel tables: after registration every slot of the
// switching families holds the member for its law or mode, wrap, count and variant, told apart
// by what the member computes on probe positions.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernels/bodies/PanCells.h"
#include "kernels/bodies/SwitchCells.h"
#include "kernels/scalar/SwitchingKernels.h"
#include "kernels/scalar/SwitchingTestSupport.h"
#include "structure/definitions/KernelTables.h"

namespace {

using switchtest::KernelMem;
using D = kernels::DistributorCells;
using P = kernels::StereoPanCells;
using Rl = kernels::RelayCells;
using Sc = kernels::SelectorCells;
using X = kernels::CrossfadeCells;
using kernels::RouterManyOneCells;
using kernels::RouterOneManyCells;

constexpr float kG25 = 0.9217998f;   // sine curve at 0.25
constexpr float kG75 = 0.3715591f;   // at 0.75
constexpr float kG50 = 0.6997594f;   // at 0.5
constexpr float kTail = -5.960464e-08f;
// The numbers of SwitchMode: hard switch, linear, sine. They index the tables directly, and 2 has
// no member.
constexpr int32_t kModes[] = {3, 0, 1};

class SwitchingRegistration : public ::testing::Test {
 protected:
  // Clearing first means that a filled slot can only come from this registration. Once per suite
  // is enough, since the tests only read the tables.
  static void SetUpTestSuite() {
    KernelTables::ClearAll();
    scalar::RegisterSwitchingKernels();
  }
  static void TearDownTestSuite() { KernelTables::ClearAll(); }
  static int32_t VoicesOf(int32_t variant) { return variant == KernelTables::kOneVoice ? 1 : 3; }
};

// Runs the kernel of a slot on a fresh memory; `fill` sets the inputs, `check` reads the cells.
template <class Fill, class Check>
void Probe(Kernel* slot, int32_t variant, int32_t numIn, int32_t numOut, Fill&& fill, Check&& check) {
  // A failed ASSERT returns from Probe alone, so a null slot or kernel is reported without being
  // run and the caller's loops go on to the next one.
  ASSERT_NE(slot, nullptr);
  ASSERT_NE(*slot, nullptr);
  KernelMem m(variant == KernelTables::kOneVoice ? 1 : 3, numIn, numOut);
  fill(m);
  m.Run(*slot);
  check(m);
}

TEST_F(SwitchingRegistration, CrossfadeAndStereoPanSlotsByLawAndChannels) {
  for (int32_t variant = 0; variant < KernelTables::kVariants; ++variant) {
    for (int32_t law : {KernelTables::kLawLinear, KernelTables::kLawCurved}) {
      const bool sine = law == KernelTables::kLawCurved;
      for (int32_t c = 1; c <= 8; ++c) {
        SCOPED_TRACE(testing::Message() << "variant " << variant << " law " << law << " channels " << c);
        // One pair of inputs and one output more than the slot's c channels are provided, so a
        // member built for more channels would write the spare cell.
        Probe(KernelTables::CrossfadeKernel(law, c, variant), variant, 2 * c + 3, c + 1,
              [&](KernelMem& m) {
                // A and B are equal at the midpoint, so the sum of both gains shows: 0.5 + 0.5 = 1
                // for linear, 2 * 0.6997594 for sine.
                m.Set(X::kXLink, 0.5f);
                for (int32_t k = 0; k <= c; ++k) {
                  m.Set(X::ALink(k + 1), k + 1.0f);
                  m.Set(X::BLink(k + 1), k + 1.0f);
                }
              },
              [&](KernelMem& m) {
                for (int32_t k = 0; k < c; ++k)
                  EXPECT_FLOAT_EQ(m.Cell(X::AudioOut(k + 1), m.Voices() - 1), (sine ? 2 * kG50 : 1.0f) * (k + 1));
                EXPECT_EQ(m.Cell(X::AudioOut(c + 1), 0), 0.0f);
              });
        Probe(KernelTables::StereoPanKernel(law, c, variant), variant, c + 2, 2 * c + 2,
              [&](KernelMem& m) {
                m.Set(P::kPanLink, 0.5f);
                for (int32_t k = 0; k <= c; ++k) m.Set(P::InLink(k + 1), k + 1.0f);
              },
              [&](KernelMem& m) {
                // Left is read in the last voice and right in voice 0, which covers both ends of
                // the voice range.
                for (int32_t k = 0; k < c; ++k) {
                  EXPECT_FLOAT_EQ(m.Cell(P::AudioLeft(k + 1), m.Voices() - 1), (sine ? 0.5309823f : 0.5f) * (k + 1));
                  EXPECT_FLOAT_EQ(m.Cell(P::AudioRight(k + 1), 0), (sine ? 1.3173093f : 1.5f) * (k + 1));
                }
                EXPECT_EQ(m.Cell(P::AudioLeft(c + 1), 0), 0.0f);
              });
      }
    }
  }
}

// The Selector's output at a probe position, inputs k + 1 on In k.
float SelectorExpected(bool wrap, int32_t mode, int32_t n, float p) {
  // With a single signal input, every position and mode selects it at full gain.
  if (n == 1) return 1.0f;
  // Halfway between inputs 1 and 2: the hard switch keeps 1, linear gives 0.5 + 1 = 1.5, and sine
  // gives 0.6997594 * (1 + 2).
  if (p < 1.0f) return mode == 3 ? 1.0f : (mode == 0 ? 1.5f : 3 * kG50);  // p = 0.5
  // p = n + 0.25
  if (wrap) return mode == 3 ? 1.0f : (mode == 0 ? 1.25f : kG25 + 2 * kG75);
  // Clamping stops at the last pair with weight 1 on input n; only the sine law still adds the
  // tail gain of input n - 1.
  return mode == 1 ? n + (n - 1) * kTail : static_cast<float>(n);
}

TEST_F(SwitchingRegistration, SelectorSlotsByWrapModeAndInputPorts) {
  for (int32_t variant = 0; variant < KernelTables::kVariants; ++variant) {
    for (int32_t wrap = 0; wrap <= 1; ++wrap) {
      for (int32_t mode : kModes) {
        // Ports include the position, so 2 .. 17 ports cover 1 .. 16 signal inputs.
        for (int32_t ports = 2; ports <= 17; ++ports) {
          const int32_t n = ports - 1;
          // For n = 4 the second probe is 4.25: wrapped it falls to 0.25, between inputs 1 and 2,
          // while clamped it reaches the last input and also reveals the count.
          for (float p : {0.5f, n + 0.25f}) {
            SCOPED_TRACE(testing::Message() << "variant " << variant << " wrap " << wrap << " mode " << mode
                                            << " ports " << ports << " pos " << p);
            Probe(KernelTables::SelectorKernel(wrap, mode, ports, variant), variant, ports, 1,
                  [&](KernelMem& m) {
                    m.Set(Sc::kPosLink, p);
                    for (int32_t k = 0; k < n; ++k) m.Set(Sc::InLink(k), k + 1.0f);
                  },
                  [&](KernelMem& m) {
                    EXPECT_FLOAT_EQ(m.Cell(Sc::kOut, m.Voices() - 1), SelectorExpected(wrap != 0, mode, n, p));
                  });
          }
        }
      }
    }
  }
}

// The Distributor's outputs (In = 1) at a probe position.
std::vector<float> DistributorExpected(bool wrap, int32_t mode, int32_t n, float p) {
  std::vector<float> out(static_cast<size_t>(n), 0.0f);
  if (n == 1) {
    out[0] = 1.0f;
  } else if (p < 1.0f) {  // p = 0.5
    // The hard switch truncates 0.5 to output 0; the other modes feed outputs 0 and 1 with equal
    // gains.
    if (mode == 3) out[0] = 1.0f;
    else out[0] = out[1] = mode == 0 ? 0.5f : kG50;
  } else if (mode == 3) {  // p = n + 0.25
    // n + 0.25 wraps to index 0, or is limited to n - 0.5 and truncated to n - 1.
    out[wrap ? 0 : n - 1] = 1.0f;
  } else if (wrap) {
    // The wrapped position 0.25 gives output 0 the gain for distance 0.25 and output 1 the gain
    // for distance 0.75.
    out[0] = mode == 0 ? 0.75f : kG25;
    out[1] = mode == 0 ? 0.25f : kG75;
  } else {
    // The clamped pair has weight 1 on the last output, so its lower neighbour gets 0, or under
    // the sine law the small tail gain.
    out[n - 2] = mode == 0 ? 0.0f : kTail;
    out[n - 1] = 1.0f;
  }
  return out;
}

TEST_F(SwitchingRegistration, DistributorSlotsByWrapModeAndOutputs) {
  for (int32_t variant = 0; variant < KernelTables::kVariants; ++variant) {
    for (int32_t wrap = 0; wrap <= 1; ++wrap) {
      for (int32_t mode : kModes) {
        // Hard-switch members place their outputs from a different cell than the blending ones, so
        // both the memory size and the reads start from this index.
        const int32_t first = mode == 3 ? D::AudioHardOut(0) : D::AudioOut(0);
        for (int32_t n = 1; n <= 16; ++n) {
          for (float p : {0.5f, n + 0.25f}) {
            SCOPED_TRACE(testing::Message() << "variant " << variant << " wrap " << wrap << " mode " << mode
                                            << " outputs " << n << " pos " << p);
            const std::vector<float> expected = DistributorExpected(wrap != 0, mode, n, p);
            Probe(KernelTables::DistributorKernel(wrap, mode, n, variant), variant, 2, n + first,
                  [&](KernelMem& m) {
                    m.Set(D::kPosLink, p);
                    m.Set(D::kInLink, 1.0f);
                  },
                  [&](KernelMem& m) {
                    for (int32_t k = 0; k < n; ++k)
                      EXPECT_FLOAT_EQ(m.Cell(first + k, m.Voices() - 1), expected[static_cast<size_t>(k)]) << k;
                  });
          }
        }
      }
    }
  }
}

TEST_F(SwitchingRegistration, RouterAndRelaySlots) {
  for (int32_t variant = 0; variant < KernelTables::kVariants; ++variant) {
    for (int32_t wrap = 0; wrap <= 1; ++wrap) {
      for (int32_t n = 1; n <= 16; ++n) {
        SCOPED_TRACE(testing::Message() << "variant " << variant << " wrap " << wrap << " channels " << n);
        // For n = 5 the position 5.25 wraps to channel 0 or clamps to channel 4; with one channel
        // both answers are 0.
        const int32_t expected = (wrap != 0 || n == 1) ? 0 : n - 1;  // at position n + 0.25
        // One fill serves both routers, so it relies on them having the same position link.
        auto fill = [&](KernelMem& m) { m.Set(RouterManyOneCells::kPosLink, n + 0.25f); };
        // This table is indexed by input ports, n signals plus the position, while the 1->M table
        // below takes the output count n itself.
        Probe(KernelTables::RouterManyOneKernel(wrap, n + 1, variant), variant, 1, n + 3, fill,
              [&](KernelMem& m) { EXPECT_EQ(m.CellInt(RouterManyOneCells::kSel, m.Voices() - 1), expected); });
        Probe(KernelTables::RouterOneManyKernel(wrap, n, variant), variant, 1, n + 1, fill,
              [&](KernelMem& m) { EXPECT_EQ(m.CellInt(RouterOneManyCells::kSel, m.Voices() - 1), expected); });
      }
    }
    for (int32_t ports = 2; ports <= 3; ++ports) {
      for (float ctl : {1.0f, 0.0f}) {
        Probe(KernelTables::RelayKernel(ports, variant), variant, ports, 1,
              [&](KernelMem& m) {
                m.Set(Rl::kCtlLink, ctl);
                m.Set(Rl::InLink(0), 5.0f);
                if (ports == 3) m.Set(Rl::InLink(1), 7.0f);
              },
              [&](KernelMem& m) {
                // The inputs 5 and 7 tell upper from lower; a two-port relay has no lower input
                // and gives 0 when the control is 0.
                EXPECT_EQ(m.Cell(Rl::kOut, m.Voices() - 1), ctl > 0 ? 5.0f : (ports == 3 ? 7.0f : 0.0f));
              });
      }
    }
  }
}

}  // namespace
