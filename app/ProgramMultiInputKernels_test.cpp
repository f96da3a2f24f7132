// The multi-input kernels the program installs at start-up: with vector kernels on, polyphonic
// Adders, Multipliers, Mixers and Stereo Mixers take the vector member of their input count.
#include <gtest/gtest.h>

#include <cstdint>

#include "app/Startup.h"
#include "engine/KernelChoice.h"
#include "kernels/vector/VectorKernelTable.h"
#include "kernels/vector/VectorTestSupport.h"
#include "structure/TSModul.h"

namespace {

// Checks which kernel the engine picks for modules with several inputs by comparing two routes to
// it. Start-up first installs the selectors, since the choice depends on them. Each case builds a
// bare module over test memory, asks for its kernel with vector kernels on and then off, and
// compares the first answer with what the selector for that voice count returns directly. Nothing
// is rendered; only kernel pointers are compared.
TEST(ProgramKernels, PolyphonicMultiInputModulesTakeVectorKernelsWhenOn) {
  app::InstallProgramServices();
  // Cells grow with the ports: type 156 has two ports per channel and 64 / 2 + 1 = 33 cells, type
  // 157 three ports per channel and 63 / 3 * 4 + 2 = 86.
  struct Case {
    int32_t type;
    int32_t ports;
    int32_t cells;
  };
  for (const Case& c : {Case{110, 1, 1}, Case{110, 64, 1}, Case{111, 3, 1}, Case{156, 4, 3},
                        Case{156, 64, 33}, Case{157, 3, 6}, Case{157, 63, 86}}) {
    // Of these, only 6 lies in the 5 to 8 range; 3 and 16 test the general selector on both sides
    // of it.
    for (int32_t voices : {3, 6, 16}) {
      kernels::testing::VectorMem vm(voices, c.ports, c.cells);
      kernels::testing::BareModule module(c.type, vm.mem(), c.ports);
      TSModul& m = *module.get();
      Kernel vec = nullptr;
      Kernel scalar = nullptr;
      {
        const kernels::testing::VectorKernelsOn on;
        vec = GetModuleKernel(&m);
      }
      {
        const kernels::testing::VectorKernelsOn off(false);
        scalar = GetModuleKernel(&m);
      }
      const Kernel want = voices >= 5 && voices <= 8 ? kernels::vector::SelectSseKernel5to8(&m)
                                                     : kernels::vector::SelectSseKernelAny(&m);
      // Needed beside the equality below, which would also hold if both the choice and the
      // selector gave null.
      EXPECT_NE(vec, nullptr) << c.type << " " << c.ports << " voices " << voices;
      EXPECT_EQ(vec, want) << c.type << " " << c.ports << " voices " << voices;
      EXPECT_NE(vec, scalar) << c.type << " " << c.ports << " voices " << voices;
    }
  }
}

}  // namespace
