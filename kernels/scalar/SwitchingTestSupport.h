// Test helper for the switching kernels: a module memory with its own per-voice input values.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/ModuleMemoryTestSupport.h"
#include "engine/TModulMem.h"
#include "structure/EngineTypes.h"

namespace switchtest {

using memtest::BitsOf;
using memtest::FromBits;
using memtest::MemDeleter;

// `numIn` links (all unconnected until Set or Connect) and `numOut` cells for a voice count.
class KernelMem {
 public:
  KernelMem(int32_t voices, int32_t numIn, int32_t numOut)
      : mem_(CreateMemoryRecord(nullptr, voices)), sources_(static_cast<size_t>(numIn)) {
    CellCounts counts;
    counts.numIn = numIn;
    counts.numOut = numOut;
    EXPECT_TRUE(AllocValueArrays(mem_.get(), counts, 1));
  }
  TModulMem* mem() { return mem_.get(); }
  int32_t Voices() const { return mem_->mNumVoices; }
  // Input k carries x for every voice.
  void Set(int32_t k, float x) { Connect(k, std::vector<float>(static_cast<size_t>(Voices()), x)); }
  // Input k carries one value per voice.
  void Connect(int32_t k, std::vector<float> perVoice) {
    auto& s = sources_[static_cast<size_t>(k)];
    s = std::move(perVoice);
    s.resize(static_cast<size_t>(Voices()), 0.0f);
    mem_->mppIn[k] = s.data();
  }
  float& Cell(int32_t k, int32_t v = 0) { return Voices() == 1 ? mem_->Cell(k) : mem_->CellArray(k)[v]; }
  uint32_t CellBits(int32_t k, int32_t v = 0) { return BitsOf(Cell(k, v)); }
  int32_t CellInt(int32_t k, int32_t v = 0) { return static_cast<int32_t>(CellBits(k, v)); }
  void Run(Kernel kernel) {
    ASSERT_NE(kernel, nullptr);
    kernel(mem_.get());
  }

 private:
  std::unique_ptr<TModulMem, MemDeleter> mem_;
  std::vector<std::vector<float>> sources_;
};

}  // namespace switchtest
