// The kernels the program installs at start-up, seen through the engine's kernel choice: with
// vector kernels on, a polyphonic math module computes four voices at once.
#include <gtest/gtest.h>

#include <utility>

#include "app/Startup.h"
#include "engine/KernelChoice.h"
#include "engine/ScalarKernels.h"
#include "kernels/vector/VectorKernelTable.h"
#include "kernels/vector/VectorTestSupport.h"
#include "structure/TSModul.h"

namespace {

// The kernel the engine chooses for a module with vector kernels on, and with them off.
std::pair<Kernel, Kernel> KernelsOnAndOff(TSModul& m) {
  Kernel vec = nullptr;
  {
    const kernels::testing::VectorKernelsOn on;
    vec = GetModuleKernel(&m);
  }
  const kernels::testing::VectorKernelsOn off(false);
  return {vec, GetModuleKernel(&m)};
}

TEST(ProgramKernels, PolyphonicMathModulesTakeVectorKernelsWhenOn) {
  app::InstallProgramServices();
  const KernelSelectors& s = GetKernelSelectors();
  EXPECT_EQ(s.sseKernel2to4, &kernels::vector::SelectSseKernel2to4);
  EXPECT_EQ(s.sseKernel5to8, &kernels::vector::SelectSseKernel5to8);
  EXPECT_EQ(s.sseKernelAny, &kernels::vector::SelectSseKernelAny);
  EXPECT_EQ(s.sseDirect, &kernels::vector::SelectSseDirectKernel);

  kernels::testing::VectorMem vm(6, 2, 4);
  kernels::testing::BareModule module(125, vm.mem(), 2);
  TSModul& m = *module.get();
  const auto [vec, scalar] = KernelsOnAndOff(m);
  const Kernel pair = kernels::vector::SelectSseKernel5to8(&m);  // six voices: two vectors
  EXPECT_NE(vec, nullptr);
  EXPECT_EQ(vec, pair);
  EXPECT_NE(vec, scalar);
  EXPECT_EQ(scalar, ScalarKernels::GetScalarKernel(125, 1));
}

// The thirteen sawtooth, triangle and parabola types: a five-voice module takes the two-vector
// kernel when vector kernels are on and the scalar kernel when they are off.
TEST(ProgramKernels, PolyphonicRampOscillatorsTakeVectorKernelsWhenOn) {
  app::InstallProgramServices();
  for (int32_t type = 170; type <= 182; ++type) {
    kernels::testing::VectorMem vm(5, 4, 8);
    kernels::testing::BareModule module(type, vm.mem(), 4);
    TSModul& m = *module.get();
    const auto [vec, scalar] = KernelsOnAndOff(m);
    EXPECT_NE(vec, nullptr) << type;
    EXPECT_EQ(vec, kernels::vector::SelectSseKernel5to8(&m)) << type;
    EXPECT_EQ(scalar, ScalarKernels::GetScalarKernel(type, 1)) << type;
    EXPECT_NE(vec, scalar) << type;
  }
}

}  // namespace
