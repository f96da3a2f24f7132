// Test helper: a module memory with its own input buffers, to drive single-type kernels.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/ScalarKernels.h"
#include "engine/TModulMem.h"
#include "engine/SharedTables.h"
#include "kernels/scalar/SingleTypeKernels.h"
#include "structure/TSModul.h"
#include "structure/catalogue/ModuleTypeCatalogue.h"

namespace kernels::testing {

// The single-type kernels are in the engine's tables before any test of this executable runs.
inline const bool kKernelsRegistered = (RegisterSingleTypeKernels(), true);

class TestMem {
 public:
  // A memory for a type with the catalogue's counts (or the given ones when not negative).
  TestMem(int32_t typeId, int32_t voices, int32_t numIn = -1, int32_t numOut = -1,
          int32_t numFanOut = -1, std::vector<int32_t> pointerCells = {})
      : pointerCells_(std::move(pointerCells)) {
    InitSharedTables();
    const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(typeId);
    CellCounts counts;
    counts.numIn = numIn >= 0 ? numIn : (d ? d->inputLinkCount : 0);
    counts.numOut = numOut >= 0 ? numOut : (d ? d->valueCellCount : 0);
    counts.numFanOut = numFanOut >= 0 ? numFanOut : (d ? d->eventOutputCount : 0);
    counts.pointerCells = pointerCells_.data();
    counts.numPointerCells = static_cast<int32_t>(pointerCells_.size());
    mem_ = CreateMemoryRecord(nullptr, voices);
    AllocValueArrays(mem_, counts, 1);
    inputs_.assign(static_cast<size_t>(counts.numIn), std::vector<float>(kMaxModuleVoices, 0.0f));
    for (int32_t k = 0; k < counts.numIn; ++k) mem_->mppIn[k] = inputs_[k].data();
    mono_ = ScalarKernels::GetScalarKernel(typeId, 0);
    poly_ = ScalarKernels::GetScalarKernel(typeId, 1);
  }
  ~TestMem() {
    FreeModulMem(mem_);
    if (dest_ != nullptr) FreeModulMem(dest_);
  }
  TestMem(const TestMem&) = delete;
  TestMem& operator=(const TestMem&) = delete;

  TModulMem* mem() { return mem_; }
  bool HasKernel() const { return mono_ != nullptr && poly_ != nullptr; }
  void Tick() { (mem_->mNumVoices == 1 ? mono_ : poly_)(mem_); }
  void Run(int32_t n) {
    for (int32_t i = 0; i < n; ++i) Tick();
  }
  float Cell(int32_t k, int32_t v = 0) const { return mem_->GetCellValue(k, v); }
  void SetCell(int32_t k, float x, int32_t v = -1) {
    if (v >= 0) {
      mem_->SetCellValue(k, v, x);
      return;
    }
    for (int32_t i = 0; i < mem_->mNumVoices; ++i) mem_->SetCellValue(k, i, x);
  }
  void SetCellInt(int32_t k, int32_t x) {
    float f;
    static_assert(sizeof f == sizeof x);
    __builtin_memcpy(&f, &x, sizeof f);
    SetCell(k, f);
  }
  int32_t CellInt(int32_t k, int32_t v = 0) const {
    const float f = Cell(k, v);
    int32_t x;
    __builtin_memcpy(&x, &f, sizeof x);
    return x;
  }
  void SetIn(int32_t k, float x, int32_t v = -1) {
    if (k < 0 || k >= static_cast<int32_t>(inputs_.size())) return;
    if (v >= 0) {
      inputs_[k][v] = x;
      return;
    }
    for (auto& e : inputs_[k]) e = x;
  }
  void SetRate(float r) { mem_->mRateFactor = r; }
  // Lets the kernel's events on output k reach `routine`: the memory gets a module as its owner
  // and output k a one-voice destination with an owner of its own (the fan-out skips memories
  // without one). False when the pair cannot be added.
  bool Listen(int32_t k, EventRoutine routine) {
    if (owner_ == nullptr) {
      owner_ = std::make_unique<TSModul>(nullptr, nullptr, 0);
      destOwner_ = std::make_unique<TSModul>(nullptr, nullptr, 0);
      dest_ = CreateMemoryRecord(nullptr, 1);
      dest_->mpMod = destOwner_.get();
      mem_->mpMod = owner_.get();
    }
    return AddFanOut(mem_, k, routine, dest_);
  }

 private:
  std::vector<int32_t> pointerCells_;
  TModulMem* mem_ = nullptr;
  std::vector<std::vector<float>> inputs_;
  std::unique_ptr<TSModul> owner_;
  std::unique_ptr<TSModul> destOwner_;
  TModulMem* dest_ = nullptr;
  Kernel mono_ = nullptr;
  Kernel poly_ = nullptr;
};

}  // namespace kernels::testing
