// Test helpers of the vector kernels that keep per-voice state and send events: a typed module
// over a vector memory whose sends are recorded, and the side-by-side run of every vector form,
// the body on one float lane and the scalar kernel over the same inputs and handler events.
#pragma once

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/EventRoutines.h"
#include "engine/KernelChoice.h"
#include "engine/ScalarKernels.h"
#include "kernels/vector/VectorKernelTable.h"
#include "kernels/vector/VectorTestSupport.h"
#include "structure/TSModul.h"

namespace kernels::testing {

// One event as a destination received it.
struct SentEvent {
  int32_t voice;
  uint32_t bits;
  bool operator==(const SentEvent& o) const {
    return voice == o.voice &&
           (bits == o.bits || (std::isnan(BitsFloat(bits)) && std::isnan(BitsFloat(o.bits))));
  }
};

inline std::map<const TModulMem*, std::vector<SentEvent>>& SentLog() {
  static std::map<const TModulMem*, std::vector<SentEvent>> log;
  return log;
}
inline void RecordSent(TModulMem* dest, int32_t voice, uint32_t bits) {
  SentLog()[dest].push_back({voice, bits});
}

// A module of a type over its own vector memory at 44100 Hz, all cells 0, the module the
// handlers and the sends see as the memory's owner; with `sends`, output 0 reaches a recorder.
class TypedMem {
 public:
  TypedMem(int32_t type, int32_t voices, int32_t inputs, int32_t cells, bool sends)
      : vm_(voices, inputs, cells, sends ? 1 : 0), module_(type, vm_.mem(), inputs) {
    TModulMem* m = vm_.mem();
    m->mRateFactor = ComputeRateFactor(type, 44100, 1000);
    if (m->mpRateFactor4 != nullptr)
      for (int32_t i = 0; i < kVectorLanes; ++i) m->mpRateFactor4[i] = m->mRateFactor;
    for (int32_t k = 0; k < cells; ++k)
      for (int32_t lane = 0; lane < vm_.Lanes(); ++lane) vm_.Out(k)[lane] = 0.0f;
    if (sends) {
      EXPECT_TRUE(vm_.Listen(0, &RecordSent, module_.get()));
      SentLog()[vm_.dest()].clear();
    } else {
      m->mpMod = module_.get();
    }
  }
  ~TypedMem() {
    if (vm_.dest() != nullptr) SentLog().erase(vm_.dest());
    vm_.mem()->mpMod = nullptr;
  }
  TypedMem(const TypedMem&) = delete;
  TypedMem& operator=(const TypedMem&) = delete;

  TModulMem* mem() { return vm_.mem(); }
  VectorMem& vm() { return vm_; }
  TSModul* module() { return module_.get(); }
  int32_t Lanes() const { return vm_.Lanes(); }
  // An event of value x for a voice, through the routine's registered handler.
  void Send(int32_t routine, int32_t voice, float x) {
    GetPerVoiceEventRoutine(routine)(vm_.mem(), voice, FloatBits(x));
  }
  const std::vector<SentEvent>& Sent() { return SentLog()[vm_.dest()]; }

 private:
  VectorMem vm_;
  BareModule module_;
};

// The vector forms of a type for a voice count (loop, direct, and the pair for 5 to 8 voices)
// each on its own memory, the body on one float lane and the scalar kernel, fed alike.
class SideBySide {
 public:
  struct Setup {
    int32_t type;
    int32_t inputs;
    int32_t cells;
    bool sends;
    Kernel lane;  // the body on one float lane (or a plain model of the kernel)
  };

  SideBySide(const Setup& setup, int32_t voices) : setup_(setup), voices_(voices) {
    auto add = [&](Kernel k) {
      mems_.push_back(std::make_unique<TypedMem>(setup.type, voices, setup.inputs, setup.cells, setup.sends));
      kernels_.push_back(k);
    };
    add(nullptr);  // the kernel the engine chooses, filled in below
    TSModul* module = mems_[0]->module();
    kernels_[0] = ChooseModuleKernel(module);
    add(vector::SelectSseKernel2to4(module));
    add(vector::SelectSseDirectKernel(module));
    if (voices >= 5 && voices <= 8) add(vector::SelectSseKernel5to8(module));
    forms_ = static_cast<int32_t>(mems_.size());
    add(setup.lane);
    add(ScalarKernels::GetScalarKernel(setup.type, 1));
  }

  // Whether every kernel exists and the engine chose a vector form.
  ::testing::AssertionResult Ready() const {
    for (size_t i = 0; i < kernels_.size(); ++i)
      if (kernels_[i] == nullptr) return ::testing::AssertionFailure() << "kernel " << i << " missing";
    if (kernels_[0] == kernels_.back()) return ::testing::AssertionFailure() << "scalar kernel chosen";
    return ::testing::AssertionSuccess();
  }

  // fn(memory) on every memory alike: inputs, cells, handler events.
  void ForAll(const std::function<void(TypedMem&)>& fn) {
    for (auto& m : mems_) fn(*m);
  }
  TypedMem& Form(int32_t i) { return *mems_[static_cast<size_t>(i)]; }
  TypedMem& Lane() { return *mems_[static_cast<size_t>(forms_)]; }
  TypedMem& Scalar() { return *mems_.back(); }

  void Tick() {
    for (size_t i = 0; i < mems_.size(); ++i) kernels_[i](mems_[i]->mem());
  }

  // Every vector form holds the lane reference's bits in every cell of every lane (spare lanes
  // included; any two NaNs count as equal) and has sent the same events.
  ::testing::AssertionResult FormsEqualLane() {
    VectorMem& ref = Lane().vm();
    for (int32_t f = 0; f < forms_; ++f) {
      VectorMem& vm = Form(f).vm();
      for (int32_t k = 0; k < setup_.cells; ++k) {
        for (int32_t lane = 0; lane < vm.Lanes(); ++lane) {
          const float a = vm.Out(k)[lane];
          const float b = ref.Out(k)[lane];
          if (FloatBits(a) != FloatBits(b) && !(std::isnan(a) && std::isnan(b)))
            return ::testing::AssertionFailure()
                   << "form " << f << " cell " << k << " lane " << lane << ": " << a << " vs " << b;
        }
      }
      if (setup_.sends && Form(f).Sent() != Lane().Sent())
        return ::testing::AssertionFailure() << "form " << f << " sent " << Form(f).Sent().size()
                                             << " events, the lane " << Lane().Sent().size();
    }
    return ::testing::AssertionSuccess();
  }

  // The scalar kernel's cells of the real voices against the lane reference: the same bits, or
  // within `tolerance` for the cells listed as computed otherwise; the same events.
  ::testing::AssertionResult ScalarNear(const std::vector<int32_t>& cells, float tolerance) {
    VectorMem& ref = Lane().vm();
    VectorMem& s = Scalar().vm();
    for (int32_t k : cells) {
      for (int32_t v = 0; v < voices_; ++v) {
        const float a = s.Out(k)[v];
        const float b = ref.Out(k)[v];
        if (FloatBits(a) == FloatBits(b) || (std::isnan(a) && std::isnan(b))) continue;
        // Below the smallest normal float both count as flushed: whether the scalar form's
        // double result is flushed depends on where the compiler rounds it to a float (an
        // optimiser may fold x * 1 and the float-double-float round trip away).
        if (std::fabs(a) < FLT_MIN && std::fabs(b) < FLT_MIN) continue;
        if (tolerance > 0.0f && std::fabs(static_cast<double>(a) - b) <= tolerance) continue;
        return ::testing::AssertionFailure()
               << "scalar cell " << k << " voice " << v << ": " << a << " vs lane " << b;
      }
    }
    if (setup_.sends && Scalar().Sent() != Lane().Sent())
      return ::testing::AssertionFailure() << "scalar sent " << Scalar().Sent().size()
                                           << " events, the lane " << Lane().Sent().size();
    return ::testing::AssertionSuccess();
  }

 private:
  Setup setup_;
  int32_t voices_;
  int32_t forms_ = 0;  // mems_[0 .. forms_ - 1] run vector forms
  std::vector<std::unique_ptr<TypedMem>> mems_;
  std::vector<Kernel> kernels_;
};

}  // namespace kernels::testing
