// The voice-vector Io and the drivers that turn one per-voice body into vector kernels: the
// loop over every voice vector, exactly two vectors (5 to 8 voices), exactly one vector, and the
// direct form the measured block processing runs.
#pragma once

#include <cstdint>

#include "engine/TModulMem.h"
#include "kernels/vector/FloatLanes.h"
#include "kernels/vector/VectorKernelTable.h"

namespace kernels {

// One voice vector of a many-voice memory laid out four lanes wide: cell k of vector i is lanes
// 4i .. 4i + 3 of cell array k; input link k reads the same lanes of its source array.
class VectorCells {
 public:
  explicit VectorCells(TModulMem* m) : mem_(m) {}
  void SetVector(int32_t i) { offset_ = i * kVectorLanes; }

  float* At(int32_t k) const { return static_cast<float**>(mem_->mpOut)[k] + offset_; }
  Float4 Get(int32_t k) const { return Float4::Load(At(k)); }
  void Put(int32_t k, Float4 x) const { x.Store(At(k)); }
  // The block processing runs vector kernels with flush-to-zero set: a store needs no flush.
  void PutState(int32_t k, Float4 x) const { x.Store(At(k)); }
  Int4 Bits(int32_t k) const { return BitsOf(Get(k)); }
  void PutBits(int32_t k, Int4 b) const { Put(k, FloatOfBits(b)); }
  Int4 Int(int32_t k) const { return Bits(k); }

  Float4 In(int32_t k) const { return Float4::Load(mem_->mppIn[k] + offset_); }
  Int4 InBits(int32_t k) const { return BitsOf(In(k)); }
  Float4 Rate() const { return Float4::Load(mem_->mpRateFactor4); }
  // The voice of lane 0 of the vector viewed.
  int32_t Voice() const { return offset_; }
  TModulMem* Mem() const { return mem_; }

 private:
  TModulMem* mem_;      // the memory viewed
  int32_t offset_ = 0;  // first lane of the vector viewed
};

// Each driver inlines its body's tick, so the lanes stay in registers across one vector's work.
//
// Every voice vector 0 .. mNumVectors - 1; the first runs before the count is tested (a vector
// kernel is only chosen for two or more voices).
template <class Body>
[[gnu::flatten]] void VectorLoopKernel(TModulMem* m) {
  VectorCells io(m);
  const int32_t n = m->mNumVectors;
  int32_t i = 0;
  do {  // two vectors per pass: half the loop steps
    io.SetVector(i);
    Body::template Tick<Float4>(io);
    if (++i >= n) break;
    io.SetVector(i);
    Body::template Tick<Float4>(io);
  } while (++i < n);
}

// Exactly two voice vectors (5 to 8 voices).
template <class Body>
[[gnu::flatten]] void VectorPairKernel(TModulMem* m) {
  VectorCells io(m);
  Body::template Tick<Float4>(io);
  io.SetVector(1);
  Body::template Tick<Float4>(io);
}

// Exactly one voice vector (the sample and delay templates).
template <class Body>
[[gnu::flatten]] void VectorSingleKernel(TModulMem* m) {
  VectorCells io(m);
  Body::template Tick<Float4>(io);
}

// The direct form for the measured block: the same loop as its own function.
template <class Body>
[[gnu::flatten]] void VectorDirectKernel(TModulMem* m) {
  VectorCells io(m);
  const int32_t n = m->mNumVectors;
  for (int32_t i = 0; i < n; ++i) {
    io.SetVector(i);
    Body::template Tick<Float4>(io);
  }
}

// Enters a one-entry type's loop, two-vector and direct kernels of one body into the table.
template <class Body>
bool SetBodyVectorKernel(int32_t type) {
  return vector::SetVectorKernel(type, vector::VectorForms{&VectorLoopKernel<Body>,
                                                           &VectorPairKernel<Body>,
                                                           &VectorDirectKernel<Body>});
}

// Enters every body of a family's list (VectorBodyLists.h) under its type id.
template <template <class...> class List, class... Entries>
void SetBodyVectorKernels(List<Entries...>) {
  (SetBodyVectorKernel<typename Entries::Body>(Entries::kType), ...);
}

}  // namespace kernels
