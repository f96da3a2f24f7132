// Property test over every scalar kernel: outputs stay finite for inputs across their ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string_view>
#include <vector>

#include "kernels/bodies/OscillatorCells.h"
#include "kernels/scalar/KernelTestSupport.h"

namespace {

using kernels::testing::TestMem;

// Largest frequency value the pitch handler of routine id r leaves in cell 0 (Hz for 34).
float PitchCellLimit(int routine) {
  switch (routine) {
    case 34: return 20000.0f;
    case 35: case 36: return 1.0f;
    case 37: return 1.99f;
    case 38: return 128.0f;
    default: return 0.0f;
  }
}

TEST(KernelFiniteness, OutputsStayFiniteOverInputRanges) {
  std::mt19937 rng(12345);
  int checked = 0;
  for (int type = ScalarKernels::kFirstTypeId; type <= ScalarKernels::kLastTypeId; ++type) {
    if (ScalarKernels::GetScalarKernel(type, 0) == nullptr) continue;
    const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(type);
    ASSERT_NE(d, nullptr) << type;
    const bool eventInputs = d->inputLinkCount == 0;  // math types at audio rate
    // At audio rate a definition may turn event inputs into links (Quantize: three).
    const int numIn = std::max(d->inputLinkCount, d->inPorts->count);
    // Range of each input link.
    std::vector<std::pair<float, float>> range(static_cast<size_t>(numIn), {-1.0f, 1.0f});
    float pitchLimit = 0;
    int ordinal = 0;
    for (int i = 0; i < d->inPorts->count; ++i) {
      const InPortEntry& e = d->inPorts->entries[i];
      const bool audio = (e.kind & 2) == 0;
      if (std::string_view(e.label) == "P" && !audio) pitchLimit = PitchCellLimit(e.routineId);
      const int link = eventInputs ? ordinal++ : (audio ? e.routineId : -1);
      if (link >= 0 && link < numIn) range[static_cast<size_t>(link)] = {e.minimum, e.maximum};
    }
    for (int voices : {1, 3}) {
      TestMem m(type, voices, numIn);
      m.SetRate(44.1f / 44100 * (type >= 300 && type <= 319 ? 6.283f : 2.0f));
      m.mem()->mNoiseState = 0xAFAA5505u;
      for (int tick = 0; tick < 3000; ++tick) {
        if (tick % 50 == 0) {
          if (pitchLimit > 0) {
            // the frequency cell the pitch handlers write
            m.SetCell(kernels::OscillatorCells::kFrequency, std::uniform_real_distribution<float>(0, pitchLimit)(rng));
          }
          for (int k = 0; k < numIn; ++k) {
            for (int v = 0; v < voices; ++v) {
              auto [lo, hi] = range[static_cast<size_t>(k)];
              m.SetIn(k, std::uniform_real_distribution<float>(lo, hi)(rng), v);
            }
          }
        }
        m.Tick();
        for (int o = 0; o < d->outPorts->count; ++o) {
          const int cell = d->outPorts->entries[o].valueCell;
          for (int v = 0; v < voices; ++v) {
            ASSERT_TRUE(std::isfinite(m.Cell(cell, v)))
                << "type " << type << " voices " << voices << " cell " << cell << " tick " << tick;
          }
        }
      }
    }
    ++checked;
  }
  EXPECT_GT(checked, 120);
}

}  // namespace
