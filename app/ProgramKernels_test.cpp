// The kernels the program installs at start-up, seen through the engine's kernel choice: with
// vector kernels on, a polyphonic math module computes four voices at once.
#include <gtest/gtest.h>

#include "app/Startup.h"
#include "engine/KernelChoice.h"
#include "engine/ScalarKernels.h"
#include "kernels/vector/VectorKernelTable.h"
#include "kernels/vector/VectorTestSupport.h"
#include "structure/TSModul.h"

namespace {

TEST(ProgramKernels, PolyphonicMathModulesTakeVectorKernelsWhenOn) {
  app::InstallProgramServices();
  const KernelSelectors& s = GetKernelSelectors();
  EXPECT_EQ(s.sseKernel2to4, &kernels::vector::SelectSseKernel2to4);
  EXPECT_EQ(s.sseKernel5to8, &kernels::vector::SelectSseKernel5to8);
  EXPECT_EQ(s.sseKernelAny, &kernels::vector::SelectSseKernelAny);
  EXPECT_EQ(s.sseDirect, &kernels::vector::SelectSseDirectKernel);

  const bool saved = AreVectorKernelsEnabled();
  kernels::testing::VectorMem vm(6, 2, 4);
  TSModul m(nullptr, nullptr, 0);
  m.mType = 125;
  m.mSignalMode = kSignalAudio;
  m.mpMem = vm.mem();
  SetVectorKernelsEnabled(true);
  const Kernel vec = GetModuleKernel(&m);
  SetVectorKernelsEnabled(false);
  const Kernel scalar = GetModuleKernel(&m);
  SetVectorKernelsEnabled(saved);
  const Kernel pair = kernels::vector::SelectSseKernel5to8(&m);  // six voices: two vectors
  m.mpMem = nullptr;
  EXPECT_NE(vec, nullptr);
  EXPECT_EQ(vec, pair);
  EXPECT_NE(vec, scalar);
  EXPECT_EQ(scalar, ScalarKernels::GetScalarKernel(125, 1));
}

}  // namespace
