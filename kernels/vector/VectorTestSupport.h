// Test helpers of the vector kernels: a many-voice memory laid out four lanes wide, the
// lane-by-lane reference of a body, and flush-to-zero as the block processing sets it.
#pragma once

#include <immintrin.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/SharedTables.h"
#include "engine/TModulMem.h"
#include "kernels/bodies/KernelSupport.h"
#include "kernels/vector/VectorKernelTable.h"
#include "qb/Processor.h"
#include "structure/TSModul.h"

namespace kernels::testing {

// Flush-to-zero on and denormals-are-zero off for the scope, as in a block with vector kernels.
class FlushToZero {
 public:
  FlushToZero() : saved_(_mm_getcsr()) { _mm_setcsr((saved_ | 0x8000u) & ~0x0040u); }
  ~FlushToZero() { _mm_setcsr(saved_); }
  FlushToZero(const FlushToZero&) = delete;
  FlushToZero& operator=(const FlushToZero&) = delete;

 private:
  unsigned saved_;
};

// The same bits; any two NaNs count as equal (which NaN an operation passes on depends on the
// order of its operands, which the compiler may commute).
inline bool SameBits(float a, float b) {
  return FloatBits(a) == FloatBits(b) || (std::isnan(a) && std::isnan(b));
}

// A memory of `voices` voices, laid out for vector width 4, with its own input arrays of 1024
// floats each and `numFanOut` event outputs.
class VectorMem {
 public:
  VectorMem(int32_t voices, int32_t numIn, int32_t numOut, int32_t numFanOut = 0) {
    InitSharedTables();
    CellCounts counts;
    counts.numIn = numIn;
    counts.numOut = numOut;
    counts.numFanOut = numFanOut;
    mem_ = CreateMemoryRecord(nullptr, voices);
    AllocValueArrays(mem_, counts, kVectorLanes);
    inputs_.assign(static_cast<size_t>(numIn), std::vector<float>(kMaxModuleVoices, 0.0f));
    for (int32_t k = 0; k < numIn; ++k) mem_->mppIn[k] = inputs_[k].data();
  }
  ~VectorMem() {
    FreeModulMem(mem_);
    if (dest_ != nullptr) FreeModulMem(dest_);
  }
  VectorMem(const VectorMem&) = delete;
  VectorMem& operator=(const VectorMem&) = delete;

  TModulMem* mem() { return mem_; }
  int32_t Lanes() const { return mem_->Lanes(); }
  float* In(int32_t k) { return inputs_[k].data(); }
  float* Out(int32_t k) { return mem_->CellArray(k); }
  // Every output lane, spare lanes included, as bits, cell by cell.
  std::vector<uint32_t> OutBits() {
    std::vector<uint32_t> bits;
    for (int32_t k = 0; k < mem_->mNumOut; ++k)
      for (int32_t lane = 0; lane < Lanes(); ++lane) bits.push_back(FloatBits(Out(k)[lane]));
    return bits;
  }
  // OutBits with every NaN as one word: which NaN an operation passes on depends on the order of
  // its operands, which the compiler may commute where it inlines a kernel into a fused pass.
  std::vector<uint32_t> OutBitsAnyNaN() {
    std::vector<uint32_t> bits = OutBits();
    for (uint32_t& b : bits)
      if (std::isnan(BitsFloat(b))) b = 0x7FC00000u;
    return bits;
  }
  void ClearOut() {
    for (int32_t k = 0; k < mem_->mNumOut; ++k)
      for (int32_t lane = 0; lane < Lanes(); ++lane) Out(k)[lane] = BitsFloat(0x7FC00001u);
  }
  // Lets the kernel's events on output k reach `routine` (called with the destination memory
  // dest()): the memory gets `owner` as its module and output k a one-voice destination with an
  // owner of its own. False when the pair cannot be added.
  bool Listen(int32_t k, EventRoutine routine, TSModul* owner) {
    if (dest_ == nullptr) {
      destOwner_ = std::make_unique<TSModul>(nullptr, nullptr, 0);
      dest_ = CreateMemoryRecord(nullptr, 1);
      dest_->mpMod = destOwner_.get();
    }
    mem_->mpMod = owner;
    return AddFanOut(mem_, k, routine, dest_);
  }
  TModulMem* dest() { return dest_; }

 private:
  TModulMem* mem_ = nullptr;
  std::vector<std::vector<float>> inputs_;
  std::unique_ptr<TSModul> destOwner_;
  TModulMem* dest_ = nullptr;
};

// A bare audio-rate module of a type over a memory, as the engine's kernel choice sees it.
class BareModule {
 public:
  BareModule(int32_t type, TModulMem* mem, int32_t inputs) : m_(nullptr, nullptr, 0) {
    m_.mType = type;
    m_.mpMem = mem;
    m_.mNumInPorts = inputs;
    m_.mSignalMode = kSignalAudio;
  }
  ~BareModule() {
    m_.mpMem = nullptr;
    m_.mNumInPorts = 0;  // the bare module has no port objects
  }
  BareModule(const BareModule&) = delete;
  BareModule& operator=(const BareModule&) = delete;
  TSModul* get() { return &m_; }

 private:
  TSModul m_;
};

// Vector kernels on (or off) for the scope; the program's default is restored after.
class VectorKernelsOn {
 public:
  explicit VectorKernelsOn(bool on = true) : saved_(AreVectorKernelsEnabled()) {
    SetVectorKernelsEnabled(on);
  }
  ~VectorKernelsOn() { SetVectorKernelsEnabled(saved_); }
  VectorKernelsOn(const VectorKernelsOn&) = delete;
  VectorKernelsOn& operator=(const VectorKernelsOn&) = delete;

 private:
  bool saved_;
};

// The vector table holds the four-lane forms for the scope, or with `wide` the wide forms of the
// types that have one (only on a processor with AVX2); the program's choice is restored after.
class LaneWidth {
 public:
  explicit LaneWidth(bool wide) { vector::RegisterVectorFamilies(wide && VM::QB::HasAvx2()); }
  ~LaneWidth() { vector::RegisterVectorFamilies(VM::QB::HasAvx2()); }
  LaneWidth(const LaneWidth&) = delete;
  LaneWidth& operator=(const LaneWidth&) = delete;
};

// One lane of a many-voice memory read and written as floats: no conversion through double,
// which under flush-to-zero would turn a denormal that passes through into zero.
class FloatLaneCells : public PolyCells {
 public:
  using PolyCells::PolyCells;
  float In(int32_t k) const { return InFloat(k); }
  float Get(int32_t k) const { return (*this)[k]; }
  void Put(int32_t k, float x) const { (*this)[k] = x; }
  void PutState(int32_t k, float x) const { (*this)[k] = x; }
  float Rate() const { return Mem()->mRateFactor; }
};

// The body on a scalar float lane, every lane of every voice vector in vector order.
template <class Body>
void LaneByLaneKernel(TModulMem* m) {
  FloatLaneCells io(m);
  const int32_t lanes = m->Lanes();
  for (int32_t v = 0; v < lanes; ++v) {
    io.SetVoice(v);
    Body::template Tick<float>(io);
  }
}

// A test name for case `index` of a table: "G", the index, "_" and the letters and digits of
// its description.
inline std::string CaseName(size_t index, const char* what) {
  std::string s = "G" + std::to_string(index) + "_";
  for (const char* c = what; *c != 0; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) s += *c;
  return s;
}

// The types whose vector kernels a differential test compares with the scalar kernels. Each
// family's test file lists its rows here while the test program starts, so that a test can find
// a type of the vector tables without one.
inline std::set<int32_t>& DifferentialTypes() {
  static std::set<int32_t> types;
  return types;
}
inline bool ListDifferentialTypes(std::initializer_list<int32_t> types) {
  DifferentialTypes().insert(types.begin(), types.end());
  return true;
}
template <class Rows>
bool ListDifferentialRows(const Rows& rows) {
  for (const auto& row : rows) DifferentialTypes().insert(row.type);
  return true;
}

}  // namespace kernels::testing
