// Scope: set-up, capture kernel, handlers and column read-out.
#include "kernels/sample/Scope.h"

#include <array>
#include <atomic>
#include <bit>
#include <cmath>

#include "engine/KernelRegistry.h"
#include "kernels/sample/SamplePlayer.h"
#include "kernels/sample/SampleSelection.h"
#include "kernels/scalar/DisplayKernels.h"
#include "structure/TSModul.h"

namespace sample::scope {

namespace {

using Rec = Record<true>;

constexpr std::array<int32_t, 8> kPointerCells = {kBuffer, kTraceStart, kTraceEnd, kDisplayLimit,
                                                  kReadyMarker, kPublishedMarker, kWrite, kOwner};
// The views are asked to refresh their values.
constexpr uint32_t kViewRefreshValue = 2;
// The first maximum of a column of several samples: a tenth of the largest float, negated.
constexpr float kInitialMax = -3.4028235e37f;

// Where a Scope without trace buffer points its trace.
float gNoTrace = 0.0f;

float* LoadPtr(const Rec& r, int32_t k, std::memory_order order = std::memory_order_acquire) {
  return static_cast<float*>(std::atomic_ref<void*>(r.P(k)).load(order));
}
void StorePtr(const Rec& r, int32_t k, void* p, std::memory_order order = std::memory_order_release) {
  std::atomic_ref<void*>(r.P(k)).store(p, order);
}
float LoadF(const Rec& r, int32_t k) { return std::atomic_ref<float>(r.F(k)).load(std::memory_order_relaxed); }
void StoreF(const Rec& r, int32_t k, float v) { std::atomic_ref<float>(r.F(k)).store(v, std::memory_order_relaxed); }

bool Usable(const TModulMem* mem) { return Rec::Usable(mem, kFields, kBuffer); }

// The owning module, or null once it is gone.
TSModul* OwnerModule(const Rec& r) {
  const auto* owner = static_cast<const TModulMem*>(std::atomic_ref<void*>(r.P(kOwner)).load(std::memory_order_acquire));
  return owner != nullptr ? owner->mpMod : nullptr;
}

// The display limit: trunc(TP + TS) samples into the trace, kept inside it (NaN: the start).
void PlaceDisplayLimit(const Rec& r) {
  float* const start = LoadPtr(r, kTraceStart, std::memory_order_relaxed);
  float* const end = LoadPtr(r, kTraceEnd, std::memory_order_relaxed);
  const double d = std::trunc(static_cast<double>(LoadF(r, kTimePos) + LoadF(r, kTimeScale)));
  const double len = static_cast<double>(end - start);
  float* limit = start;
  if (d >= len) limit = end;
  else if (d > 0.0) limit = start + static_cast<std::ptrdiff_t>(d);
  StorePtr(r, kDisplayLimit, limit);
}

// After a position or scale change: the views redraw unless a capture is still pending.
void RefreshViews(const Rec& r) {
  TSModul* owner = OwnerModule(r);
  if (owner == nullptr) return;
  const float* w = LoadPtr(r, kWrite);
  if (w == nullptr || w >= LoadPtr(r, kDisplayLimit)) owner->UpdateViews(kViewRefreshValue);
}

bool ViewRefreshPending(TSModul* m) {
  return std::atomic_ref<uint8_t>(m->mViewsChanged).load(std::memory_order_relaxed) != 0;
}

float ValueOf(uint32_t bits) { return std::bit_cast<float>(bits); }

// TP or TS: the time in samples, the display limit from both, and a view refresh.
void SetTime(TModulMem* mem, int32_t field, uint32_t ms) {
  if (!Usable(mem)) return;
  const Rec r(mem);
  StoreF(r, field, ValueOf(ms) * r.F(kPerMs));
  PlaceDisplayLimit(r);
  RefreshViews(r);
}

// The state of a buffer view fill: the Scope and the value its previous column chose.
struct Fill {
  const TModulMem* mem;
  mutable float last;
};

float FillReadout(const void* state, int32_t k, int32_t n) {
  const auto* fill = static_cast<const Fill*>(state);
  return ScopeColumnReadout(fill->mem, static_cast<float>(k), 1.0f / static_cast<float>(n), &fill->last);
}

}  // namespace

void ScopeInit(TModulMem* mem, TSModul* module, void* buffer, delayline::VoiceSpan span) {
  if (!Usable(mem)) return;
  const Rec r(mem);
  const bool bound = span.begin != nullptr && span.end > span.begin;
  float* const start = bound ? span.begin : &gNoTrace;
  float* const end = bound ? span.end : &gNoTrace;
  StorePtr(r, kBuffer, buffer);
  StorePtr(r, kTraceStart, start);
  StorePtr(r, kTraceEnd, end);
  r.F(kPerMs) = static_cast<float>(r.Rate());
  StorePtr(r, kDisplayLimit, end);
  StorePtr(r, kReadyMarker, nullptr);
  StorePtr(r, kPublishedMarker, nullptr);
  StorePtr(r, kWrite, nullptr);
  StorePtr(r, kOwner, module != nullptr ? module->mpMem : nullptr);
}

void ScopeKernel(TModulMem* mem) {
  const Rec r(mem);
  float* const p = LoadPtr(r, kWrite);
  if (p == nullptr) return;
  TSModul* owner = OwnerModule(r);
  if (owner == nullptr) return;
  std::atomic_ref<float>(*p).store(r.InFloat(0), std::memory_order_relaxed);
  float* const q = p + 1;
  float* const end = LoadPtr(r, kTraceEnd, std::memory_order_relaxed);
  const bool ends = q >= end;
  const bool becomesReady =
      q >= LoadPtr(r, kDisplayLimit, std::memory_order_relaxed) && LoadPtr(r, kReadyMarker) == nullptr;
  // The marker moves before the capture does, so that a trigger accepted from here on finds it.
  float* const marker = ends ? end : becomesReady ? q : nullptr;
  if (marker != nullptr) StorePtr(r, kReadyMarker, marker);
  void* expected = p;
  if (!std::atomic_ref<void*>(r.P(kWrite)).compare_exchange_strong(expected, ends ? nullptr : q,
                                                                   std::memory_order_acq_rel)) {
    // A trigger from another thread restarted the capture after p was read: its state stands.
    if (marker != nullptr) {
      void* mine = marker;
      std::atomic_ref<void*>(r.P(kReadyMarker)).compare_exchange_strong(mine, nullptr, std::memory_order_acq_rel);
    }
    return;
  }
  if (becomesReady) owner->UpdateViews(kViewRefreshValue);
}

void ScopeTrgHandler(TModulMem* mem, int32_t, uint32_t bits) {
  if (!(ValueOf(bits) > 0.0f) || !Usable(mem)) return;
  const Rec r(mem);
  const auto* ownerMem = static_cast<const TModulMem*>(std::atomic_ref<void*>(r.P(kOwner)).load(std::memory_order_acquire));
  if (ownerMem == nullptr || EventsDropped(ownerMem)) return;
  const float* w = LoadPtr(r, kWrite);
  if (w != nullptr && w < LoadPtr(r, kDisplayLimit)) return;
  if (ViewRefreshPending(ownerMem->mpMod)) return;
  if (float* ready = LoadPtr(r, kReadyMarker)) StorePtr(r, kPublishedMarker, ready);
  StorePtr(r, kReadyMarker, nullptr);
  StorePtr(r, kWrite, LoadPtr(r, kTraceStart, std::memory_order_relaxed));
}

void ScopeTimePosHandler(TModulMem* mem, int32_t, uint32_t bits) { SetTime(mem, kTimePos, bits); }
void ScopeTimeScaleHandler(TModulMem* mem, int32_t, uint32_t bits) { SetTime(mem, kTimeScale, bits); }

void ScopeYPosHandler(TModulMem* mem, int32_t, uint32_t bits) {
  if (!Usable(mem)) return;
  const Rec r(mem);
  StoreF(r, kYPos, ValueOf(bits));
  RefreshViews(r);
}

void ScopeYScaleHandler(TModulMem* mem, int32_t, uint32_t bits) {
  if (!Usable(mem)) return;
  const Rec r(mem);
  const float v = ValueOf(bits);
  StoreF(r, kRecipYScale, v == 0.0f ? 0.0f : 1.0f / v);
  RefreshViews(r);
}

float ScopeColumnReadout(const TModulMem* mem, float x, float f, float* last) {
  if (!Usable(mem)) return kNoValue;
  const Rec r(const_cast<TModulMem*>(mem));
  const float a = f * LoadF(r, kTimeScale);
  const float s = x * a + LoadF(r, kTimePos);
  const float* e = LoadPtr(r, kReadyMarker);
  if (e == nullptr) e = LoadPtr(r, kPublishedMarker);
  if (e == nullptr) return kNoValue;
  const float* const b = LoadPtr(r, kTraceStart, std::memory_order_relaxed);
  // Samples before the trace start (a negative TP) or past the captured part show nothing; the
  // positions are compared as numbers first, so that no address outside the trace is formed.
  const double captured = static_cast<double>(e - b);
  const double i0 = std::trunc(static_cast<double>(s));
  if (!(i0 >= 0.0) || i0 >= captured) return kNoValue;
  auto sample = [b](int64_t i) { return std::atomic_ref<const float>(b[i]).load(std::memory_order_relaxed); };
  const float yScale = LoadF(r, kRecipYScale), yPos = LoadF(r, kYPos);
  if (a <= 1.0f) return yScale * sample(static_cast<int64_t>(i0)) + yPos;
  const double i1 = std::trunc(static_cast<double>(s) + static_cast<double>(a));
  if (!(i1 <= captured)) return kNoValue;  // the column reaches past the captured part
  float lo = kNoValue, hi = kInitialMax;
  for (auto i = static_cast<int64_t>(i0); i < static_cast<int64_t>(i1); ++i) {
    const float v = sample(i);
    if (v > hi) hi = v;
    if (v < lo) lo = v;
  }
  const double g = last != nullptr ? *last : 0.0f;
  const float c = (lo - g) * (lo - g) >= (hi - g) * (hi - g) ? lo : hi;
  if (last != nullptr) *last = c;
  return yScale * c + yPos;
}

float ScopeYPosition(const TModulMem* mem) {
  if (!Usable(mem)) return 0.0f;
  return LoadF(Rec(const_cast<TModulMem*>(mem)), kYPos);
}

void ScopeGraph(TModulMem* mem, float* curve, int32_t width, int32_t height) {
  if (curve == nullptr || width <= 0) return;
  // Each fill keeps the value of its previous column for itself: one drawing of one Scope.
  Fill fill{mem, 0.0f};
  ScalarKernels::FillBufferViewPoints(&FillReadout, &fill, curve, width, height);
}

void RegisterScopeFamily() {
  // A Scope has one voice: its record takes voice buffer 0 as its trace.
  delayline::RegisterDelayVoiceSetUp(
      kTypeScope, [](TModulMem* mem, TSModul* module, int32_t, void* buffer, delayline::VoiceSpan span) {
        ScopeInit(mem, module, buffer, span);
      });
  RegisterPointerCells(kTypeScope, kPointerCells.data(), static_cast<int32_t>(kPointerCells.size()));
  RegisterFixedMonoSampleKernel(kTypeScope, &ScopeKernel);
  RegisterSampleEventRoutine(kRoutineTrg, nullptr, &ScopeTrgHandler);
  RegisterSampleEventRoutine(kRoutineTimePos, nullptr, &ScopeTimePosHandler);
  RegisterSampleEventRoutine(kRoutineTimeScale, nullptr, &ScopeTimeScaleHandler);
  RegisterSampleEventRoutine(kRoutineYPos, nullptr, &ScopeYPosHandler);
  RegisterSampleEventRoutine(kRoutineYScale, nullptr, &ScopeYScaleHandler);
  kernels::GetKernelRegistry().SetGraph(kTypeScope, &ScopeGraph, nullptr);
}

}  // namespace sample::scope
