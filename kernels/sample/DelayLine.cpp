// Single Delay (audio rate) and Diffuser Delay: voice set-up, kernels and handlers.
#include "kernels/sample/DelayLine.h"

#include <array>
#include <bit>
#include <cmath>

#include "kernels/sample/EventDelay.h"
#include "kernels/sample/GrainDelay.h"
#include "structure/TSModul.h"
#include "structure/definitions/KernelTables.h"

namespace sample::delayline {

namespace {

// Type numbers under which InstallDelayLineKernels registers the voice set-up and the pointer
// cells; SetUpDelayLineVoice also compares with the first to pick out the event-rate form.
constexpr int32_t kTypeSingleDelay = 340;
constexpr int32_t kTypeDiffuserDelay = 342;
// Denormal guard added to every output (Single Delay) or inside the feedback (Diffuser Delay).
constexpr float kGuard = 1e-12f;
// With this quality SetUpVoice only brings the pointers into the buffer and does not place them;
// RegisterFamily fills no kernel slot for it.
constexpr int32_t kQualityPending = 3;

// Cells that keep an address in the side table: the binding, the read and write pointers, and
// (Single Delay at event rate, sharing the type) the owner, queue pointers and base.
constexpr std::array<int32_t, 13> kSingleDelayPointers = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
// Cells 3, 4 and 10 to 13 hold numbers for this type and stay out of the list.
constexpr std::array<int32_t, 8> kDiffuserPointers = {0, 1, 2, 5, 6, 7, 8, 9};

// Where voices without a buffer read and write: one cell for many-voice modules, one for
// one-voice modules.
float gNoBufferPoly = 0.0f;
float gNoBufferMono = 0.0f;

template <bool One>
float* Ptr(const Record<One>& r, int32_t k) {
  // The word template is required because the type of r depends on One; without it the < would be
  // parsed as a comparison.
  return r.template Ptr<float>(k);
}

template <bool One>
void SetPtr(const Record<One>& r, int32_t k, float* p) {
  r.P(k) = p;
}

// Order in which a quality's pointers are placed and advanced.
constexpr std::array<int32_t, 4> kPointerOrder = {kDelayed, kOlder, kNewer, kOldest};

// Index i (at least -2 len) brought into [0, len).
inline int64_t Wrap(int64_t i, int64_t len) {
  while (i < 0) i += len;
  while (i >= len) i -= len;
  return i;
}

// Blends from the delayed sample towards the older one, because a larger fraction means a longer
// delay. At quality 1, x0 = 0.5, x1 = 0.3 and t = 0.25 give 0.45. Only pointers that
// PointersOfQuality counts for the quality are read, so the others may be stale.
template <bool One>
double ReadDelayed(const Record<One>& r, int32_t quality) {
  const double x0 = *Ptr(r, kDelayed);
  if (quality == 0) return x0;
  const double x1 = *Ptr(r, kOlder);
  const double t = r.F(kFraction);
  if (quality == 1) return x0 + (x1 - x0) * t;
  const double xm1 = *Ptr(r, kNewer);
  const double x2 = *Ptr(r, kOldest);
  return CatmullRom(xm1, x0, x1, x2, t);
}

template <bool One>
void StoreOut(const Record<One>& r, double y) {
  if constexpr (One) {
    // The one-voice form adds the guard before rounding.
    r.F(kOut) = static_cast<float>(y + static_cast<double>(kGuard));
  } else {
    // Rounding to float comes first and the guard is added to the rounded value, so the last bit
    // can differ from the one-voice form. Merging the two statements would change the result.
    r.F(kOut) = static_cast<float>(y);
    r.F(kOut) = r.F(kOut) + kGuard;
  }
}

template <bool One>
void AdvanceWrite(const Record<One>& r) {
  float* w = Ptr(r, kWrite) + 1;
  // Without a buffer, begin and end are the same cell, and this test brings the pointer back to it
  // after every step.
  if (w >= Ptr(r, kEnd)) w = Ptr(r, kBegin);
  SetPtr(r, kWrite, w);
}

// Moves just the pointers the quality reads, in step with the write pointer, so the delay stays
// constant until a new time arrives. The remaining pointers keep their old place until
// PlaceReadPointers sets them again.
template <bool One>
void AdvanceReaders(const Record<One>& r, int32_t quality) {
  float* const begin = Ptr(r, kBegin);
  float* const end = Ptr(r, kEnd);
  const int32_t n = PointersOfQuality(quality);
  for (int32_t i = 0; i < n; ++i) {
    float* p = Ptr(r, kPointerOrder[static_cast<size_t>(i)]) + 1;
    if (p >= end) p = begin;
    SetPtr(r, kPointerOrder[static_cast<size_t>(i)], p);
  }
}

// One tick of one voice.
template <bool Diffuser, bool DlyAudio, int Quality, bool One>
void Tick(const Record<One>& r) {
  // Has to run before the write pointer moves, since the distance counts from the cell it stands
  // on at the start of the tick. Placing the readers afresh each tick is also why this form skips
  // AdvanceReaders.
  if constexpr (DlyAudio) PlaceReadPointers(r, r.InFloat(kDlyLink), PointersOfQuality(Quality));
  const float in = r.InFloat(kInLink);
  if constexpr (!Diffuser) {
    *Ptr(r, kWrite) = in;
    AdvanceWrite(r);
    // The input is already stored at this point, so a delay of 0 returns the current sample.
    StoreOut(r, ReadDelayed(r, Quality));
  } else {
    AdvanceWrite(r);
    // Read before the new state is stored: at the longest delay the reader stands on the cell the
    // write pointer has just reached, and storing first would replace the oldest state with the
    // newest.
    const double y = ReadDelayed(r, Quality);
    const double g = r.F(kDiffusion);
    // With in = 1, g = 0.5 and y = 0.2, and the guard left aside, the state is 1 - 0.5 * 0.2 = 0.9
    // and the output 0.2 + 0.5 * 0.9 = 0.65. The output uses the state as rounded to float, the
    // same value the buffer receives.
    const float s = static_cast<float>(in - g * (y + static_cast<double>(kGuard)));
    *Ptr(r, kWrite) = s;
    r.F(kOut) = static_cast<float>(y + g * s);
  }
  if constexpr (!DlyAudio) AdvanceReaders(r, Quality);
}

template <bool Diffuser, bool DlyAudio, int Quality, bool One>
void DelayKernel(TModulMem* mem) {
  if constexpr (One) {
    Tick<Diffuser, DlyAudio, Quality, true>(Record<true>(mem));
  } else {
    Record<false> r(mem, 0);
    for (int32_t v = 0; v < mem->mNumVoices; ++v) {
      r.SetVoice(v);
      Tick<Diffuser, DlyAudio, Quality, false>(r);
    }
  }
}

// SetUpVoice leaves a non-null write pointer with or without a buffer, so a null one marks a voice
// that is not bound yet and has no position to measure a delay from.
template <bool One>
bool HandlerMayTouch(TModulMem* mem, int32_t voice, int32_t highest) {
  return Record<One>::Writable(mem, voice, highest) && Record<One>::Usable(mem, highest + 1, kBuffer) &&
         Record<One>(mem, voice).P(kWrite) != nullptr;
}

template <bool One>
void DelayTimeHandler(TModulMem* mem, int32_t voice, uint32_t bits) {
  if (!HandlerMayTouch<One>(mem, voice, kLength)) return;
  const Record<One> r(mem, voice);
  const float v = std::bit_cast<float>(bits);
  // An unchanged time needs no work, because the readers already keep their distance to the write
  // pointer.
  if (std::isnan(v) || v == r.F(kDelayMs)) return;
  r.F(kDelayMs) = v;
  PlaceReadPointers(r, v, 4);
}

template <bool One>
void DiffusionHandler(TModulMem* mem, int32_t voice, uint32_t bits) {
  if (!Record<One>::Writable(mem, voice, kDiffusion)) return;
  const float v = std::bit_cast<float>(bits);
  // NaN becomes -1 like any value below the range. A NaN let through would enter the buffer with
  // the next state and keep circulating, and a magnitude above 1 would make the feedback grow.
  Record<One>(mem, voice).F(kDiffusion) = std::isnan(v) || v < -1.0f ? -1.0f : v > 1.0f ? 1.0f : v;
}

template <bool Diffuser, bool DlyAudio, int Quality>
void RegisterForm() {
  using KernelTables::kManyVoices;
  using KernelTables::kOneVoice;
  // The tables are keyed by whether Dly is an event input, the inverse of DlyAudio, hence the
  // negation.
  auto slot = [](int32_t variant) {
    return Diffuser ? KernelTables::DiffuserDelayKernel(!DlyAudio, Quality, variant)
                    : KernelTables::SingleDelayAudioKernel(!DlyAudio, Quality, variant);
  };
  *slot(kManyVoices) = &DelayKernel<Diffuser, DlyAudio, Quality, false>;
  *slot(kOneVoice) = &DelayKernel<Diffuser, DlyAudio, Quality, true>;
}

template <bool Diffuser>
void RegisterFamily() {
  RegisterForm<Diffuser, false, 0>();
  RegisterForm<Diffuser, false, 1>();
  RegisterForm<Diffuser, false, 2>();
  RegisterForm<Diffuser, true, 0>();
  RegisterForm<Diffuser, true, 1>();
  RegisterForm<Diffuser, true, 2>();
}

template <bool One>
void SetUpVoice(const Record<One>& r, void* buffer, VoiceSpan span, int32_t quality) {
  r.P(kBuffer) = buffer;
  r.F(kPerMs) = static_cast<float>(r.Rate());
  // An empty or reversed span counts as no buffer. All pointers then share one cell, so the
  // kernels need no test of their own, and length 0 tells PlaceReadPointers not to index.
  if (span.begin == nullptr || span.end <= span.begin) {
    float* cell = One ? &gNoBufferMono : &gNoBufferPoly;
    for (int32_t k : {kBegin, kEnd, kNewer, kDelayed, kOlder, kOldest, kWrite}) SetPtr(r, k, cell);
    r.F(kFraction) = 0.0f;
    r.SetI(kLength, 0);
    return;
  }
  SetPtr(r, kBegin, span.begin);
  SetPtr(r, kEnd, span.end);
  r.SetI(kLength, static_cast<int32_t>(span.end - span.begin));
  // Pointers left from an earlier set-up are kept if they still fall inside the new span, so a
  // repeated set-up does not restart the delay line.
  auto outside = [&](int32_t k) { return Ptr(r, k) < span.begin || Ptr(r, k) >= span.end; };
  if (outside(kWrite)) SetPtr(r, kWrite, span.begin);
  const int32_t used = quality >= 0 && quality <= 2 ? PointersOfQuality(quality) : 4;
  for (int32_t i = 0; i < used; ++i) {
    const int32_t k = kPointerOrder[static_cast<size_t>(i)];
    if (outside(k)) SetPtr(r, k, span.begin);
  }
  // Comes last because the placement reads the write pointer, begin, length and samples per
  // millisecond set above. All four readers are placed, whatever the quality.
  if (quality != kQualityPending) PlaceReadPointers(r, r.F(kDelayMs), 4);
}

}  // namespace

// Splits the delay into whole samples e and a fraction, then steps back e frames round the ring.
// With 48 samples per millisecond, 10 ms is 480 samples; from write frame 100 in a buffer of 4800
// frames, 100 - 480 = -380 wraps to frame 4420.
template <bool One>
void PlaceReadPointers(const Record<One>& r, double ms, int32_t count) {
  float* const w = Ptr(r, kWrite);
  float* const begin = Ptr(r, kBegin);
  const int64_t len = r.I(kLength);
  const double n = ms * static_cast<double>(r.F(kPerMs));
  // Tested before the cast below, because converting an out-of-range double or NaN to an integer
  // is undefined.
  const bool longest = !(n < 2147483648.0);  // also NaN
  const bool none = n < 0.0;
  const int64_t e = longest || none ? 0 : static_cast<int64_t>(n);
  if (count > 1) r.F(kFraction) = longest || none ? 0.0f : static_cast<float>(n - static_cast<double>(e));
  if (len <= 0) {
    if (none)
      for (int32_t i = 0; i < count; ++i) SetPtr(r, kPointerOrder[static_cast<size_t>(i)], w);
    return;
  }
  const int64_t wi = w - begin;
  auto set = [&](int32_t k, int64_t index) { SetPtr(r, k, begin + Wrap(index, len)); };
  // The frame after the write position holds the oldest sample. All readers share it, so the
  // interpolation returns that sample whatever the fraction.
  if (longest || e >= len) {
    for (int32_t i = 0; i < count; ++i) set(kPointerOrder[static_cast<size_t>(i)], wi + 1);
  } else if (none) {
    for (int32_t i = 0; i < count; ++i) SetPtr(r, kPointerOrder[static_cast<size_t>(i)], w);
  } else if (e == 0) {
    set(kDelayed, wi);
    if (count > 1) set(kOlder, wi - 1);
    if (count > 2) {
      set(kNewer, wi);
      set(kOldest, wi - 1);
    }
  } else {
    // Here e is at least 1 and below len, so wi - e stays above -len and one wrap step is enough.
    const int64_t d = Wrap(wi - e, len);
    set(kDelayed, d);
    if (count > 1) set(kOlder, d - 1);
    if (count > 2) {
      // The newer pointer wraps to frame 0 like the others, so that it never starts at end.
      set(kNewer, d + 1);
      set(kOldest, d - 2);
    }
  }
}

// The template body is in this source file, so both forms are instantiated for callers that see
// only the declaration.
template void PlaceReadPointers<true>(const Record<true>&, double, int32_t);
template void PlaceReadPointers<false>(const Record<false>&, double, int32_t);

void InitDelayLineVoice(TModulMem* mem, int32_t voice, void* buffer, VoiceSpan span, int32_t quality) {
  if (mem == nullptr || mem->mpOut == nullptr || mem->mNumOut < kSingleDelayFields || mem->mppPtr == nullptr)
    return;
  if (mem->mNumVoices <= 1) {
    SetUpVoice(Record<true>(mem), buffer, span, quality);
  } else if (mem->mppPtr[kWrite] != nullptr && voice >= 0 && voice < mem->Lanes()) {
    SetUpVoice(Record<false>(mem, voice), buffer, span, quality);
  }
}

namespace {

struct DelayVoiceSetUpEntry {
  int32_t type = 0;
  DelayVoiceSetUp setUp = nullptr;
};
// Filled at start-up, read when memories are built.
std::array<DelayVoiceSetUpEntry, 8> gDelayVoiceSetUps{};

// The Single Delay runs as a delay line at audio rate and as an event queue at event rate; the
// Diffuser Delay is always a delay line.
void SetUpDelayLineVoice(TModulMem* mem, TSModul* module, int32_t voice, void* buffer, VoiceSpan span) {
  // Both rates share one type number, so the rate decides which record layout is set up. The event
  // queue takes no quality.
  if (module->mType == kTypeSingleDelay && !module->IsAudio()) {
    eventdelay::InitEventDelayVoice(mem, voice, buffer, span);
  } else {
    InitDelayLineVoice(mem, voice, buffer, span, module->GetQuality());
  }
}

}  // namespace

void RegisterDelayVoiceSetUp(int32_t type, DelayVoiceSetUp setUp) {
  for (DelayVoiceSetUpEntry& e : gDelayVoiceSetUps) {
    // Entries fill from the front and a repeated type replaces its own entry. With all eight taken
    // by other types, a new one is not stored.
    if (e.setUp == nullptr || e.type == type) {
      e = {type, setUp};
      return;
    }
  }
}

DelayVoiceSetUp GetDelayVoiceSetUp(int32_t type) {
  for (const DelayVoiceSetUpEntry& e : gDelayVoiceSetUps)
    if (e.setUp != nullptr && e.type == type) return e.setUp;
  return nullptr;
}

void InstallDelayLineKernels() {
  RegisterDelayVoiceSetUp(kTypeSingleDelay, &SetUpDelayLineVoice);
  RegisterDelayVoiceSetUp(kTypeDiffuserDelay, &SetUpDelayLineVoice);
  RegisterPointerCells(kTypeSingleDelay, kSingleDelayPointers.data(), static_cast<int32_t>(kSingleDelayPointers.size()));
  RegisterPointerCells(kTypeDiffuserDelay, kDiffuserPointers.data(), static_cast<int32_t>(kDiffuserPointers.size()));
  RegisterFamily<false>();
  RegisterFamily<true>();
  eventdelay::InstallEventDelayKernels();
  graindelay::RegisterGrainDelayFamily();
  using KernelTables::kManyVoices;
  using KernelTables::kOneVoice;
  *KernelTables::DelayTimeRoutine(kManyVoices) = &DelayTimeHandler<false>;
  *KernelTables::DelayTimeRoutine(kOneVoice) = &DelayTimeHandler<true>;
  // Diffusion is handled alike for both rates of Dly, so the same two handlers go into both sets
  // of slots.
  for (bool dlyEvent : {false, true}) {
    *KernelTables::DiffusionRoutine(dlyEvent, kManyVoices) = &DiffusionHandler<false>;
    *KernelTables::DiffusionRoutine(dlyEvent, kOneVoice) = &DiffusionHandler<true>;
  }
}

}  // namespace sample::delayline
