// Grain Delay: voice set-up and kernels.
#include "kernels/sample/GrainDelay.h"

#include <bit>
#include <cmath>

#include "engine/FanOut.h"
#include "engine/SharedTables.h"
#include "engine/ZeroBlock.h"
#include "kernels/sample/SamplePlayer.h"
#include "kernels/sample/SampleSelection.h"

namespace sample::graindelay {

namespace {

using C = GrainDelayCells;

// Where voices without a buffer point (their ring size is 0, so nothing reads it).
float gNoRingPoly = 0.0f;
float gNoRingMono = 0.0f;

// Tells an unconnected input from one that carries 0, so that StartGrain can use a default for the
// former only.
bool Connected(const TModulMem* mem, int32_t link) { return mem->mppIn[link] != kZeroArray; }

// A view of one reader's fields at a base offset in the record. It keeps no playing state of its
// own, so its const methods still change the voice.
template <bool One>
class Reader {
 public:
  Reader(const Record<One>& r, int32_t base) : r_(r), b_(base) {}
  float& F(int32_t k) const { return r_.F(b_ + k); }
  int32_t I(int32_t k) const { return r_.I(b_ + k); }
  void SetI(int32_t k, int32_t v) const { r_.SetI(b_ + k, v); }
  void*& P(int32_t k) const { return r_.P(b_ + k); }

  // fraction + step; its whole part moves the position, which bounces off the write position
  // (the step turns) and stops at 0.
  void Advance(int32_t w) const {
    // With fraction 0.75 and step 1.5 the sum is 2.25: the position moves by 2 and 0.25 stays as
    // the fraction.
    const float f = static_cast<float>(static_cast<double>(F(reader::kFraction)) + static_cast<double>(F(reader::kStep)));
    const int32_t k = SaturatingInt(f);
    // 64 bits, because a saturated k added to the position would overflow int32.
    int64_t p = static_cast<int64_t>(I(reader::kPosition)) + k;
    F(reader::kFraction) = static_cast<float>(static_cast<double>(f) - static_cast<double>(k));
    if (p >= w) {
      p = w;
      F(reader::kStep) = -F(reader::kStep);
    } else if (p < 0) {
      p = 0;
    }
    SetI(reader::kPosition, static_cast<int32_t>(p));
  }

  template <int Quality>
  double Read(int32_t m) const {
    // Positions are running counts, not ring indices; the modulo maps them into the ring. It
    // relies on Advance keeping them at 0 or above and on Tick returning early when m is 0.
    const float* x = static_cast<const float*>(P(reader::kBase)) + I(reader::kPosition) % m;
    const double t = F(reader::kFraction);
    if constexpr (Quality == 0) {
      return x[0];
    } else if constexpr (Quality == 1) {
      return x[0] + (static_cast<double>(x[1]) - x[0]) * t;
    } else {
      return delayline::CatmullRom(x[0], x[1], x[2], x[3], t);
    }
  }

  // Every field of `from` but the link.
  void CopyFrom(const Reader& from) const {
    for (int32_t k = 0; k < reader::kFields; ++k) {
      if (k == reader::kLink) continue;
      // Pointer fields need the pointer accessor; F would copy only a float's worth of them.
      if (k == reader::kBuffer || k == reader::kBegin || k == reader::kEnd || k == reader::kBase) P(k) = from.P(k);
      else F(k) = from.F(k);
    }
  }

 private:
  Record<One> r_;
  int32_t b_;
};

// Turns the current grain into the previous one, then sets up a new current grain from the inputs.
// Tick calls it once the phase reaches the period.
template <bool One>
void StartGrain(const Record<One>& r) {
  TModulMem* const mem = r.Mem();
  const Reader<One> current(r, C::kCurrent), previous(r, C::kPrevious);
  const double perMs = r.F(C::kPerMs);
  // Uses the old period, so it must precede the new one. The overshoot carries over: phase 5.2
  // with period 5 leaves 0.2.
  r.F(C::kPhase) = static_cast<float>(static_cast<double>(r.F(C::kPhase)) - r.F(C::kPeriod));
  const float sm = Connected(mem, C::kInSm) ? r.InFloat(C::kInSm) : 0.2f;
  previous.CopyFrom(current);
  const float gr = Connected(mem, C::kInGr) ? r.InFloat(C::kInGr) : 20.0f;
  // The one-voice kernels form the grain length in single precision.
  double g = One ? static_cast<double>(gr * static_cast<float>(perMs)) : static_cast<double>(gr) * perMs;
  if (!(g >= 10.0)) g = 10.0;  // also NaN
  // The period is the grain length in units of the crossfade, which lasts while the phase is at
  // most 1. An input of 0.2 gives 5, so a fifth of the grain is fade. Values below 0.001 and NaN
  // give 1000; from 1 up the whole grain is fade.
  r.F(C::kPeriod) = !(sm >= 0.001f) ? 1000.0f : sm < 1.0f ? static_cast<float>(1.0 / sm) : 1.0f;
  const double period = r.F(C::kPeriod);
  // Spreads the period over g ticks: period 5 and g 1000 give 0.005 per tick. The two forms round
  // in a different order.
  r.F(C::kIncrement) = static_cast<float>(One ? (1.0 / g) * period : period / g);
  const double ratio = PitchToRatio(r.InFloat(C::kInP));
  const GrainDelayTime d = GrainDelayOf(r.InFloat(C::kInDly), perMs, r.I(C::kRing));
  r.F(C::kDly) = d.reportedMs;
  events::SendEventBits(mem, 0, r.Voice(), std::bit_cast<uint32_t>(d.reportedMs));
  double start = static_cast<double>(r.I(C::kW)) - d.samples;
  // A fast reader gains ratio - 1 frames per tick on the writer. A grain can sound for up to about
  // 2g ticks, g as current and up to g fading out as previous, so it starts that much further
  // back: ratio 1.5 and g 1000 give 1000 frames.
  if (ratio > 1.0) start -= ratio * (2.0 * g) - 2.0 * g;
  else if (d.samples == 0) start -= 1.0;
  if (start < 0.0) start = 0.0;
  current.SetI(reader::kPosition, static_cast<int32_t>(start));
  current.F(reader::kFraction) = 0.0f;
  current.F(reader::kStep) = static_cast<float>(ratio);
  const double a = Connected(mem, C::kInA) ? r.InFloat(C::kInA) : 1.0f;
  double x = (static_cast<double>(r.InFloat(C::kInPan)) + 1.0) * 0.5;
  // The negated test also sends NaN to 0.
  x = !(x > 0.0) ? 0.0 : x > 1.0 ? 1.0 : x;
  // Pan 0 gives x 0.5 and a gain of 0.75 on both sides; pan -1 gives 1 on the left and 0 on the
  // right.
  current.F(reader::kGainL) = static_cast<float>((1.0 - x * x) * a);
  current.F(reader::kGainR) = static_cast<float>((1.0 - (1.0 - x) * (1.0 - x)) * a);
}

template <int Quality, bool One>
void Tick(const Record<One>& r) {
  const int32_t m = r.I(C::kRing);
  // Voices without a usable buffer end here, before any modulo by m or access to the ring.
  if (m < 1) {
    r.F(C::kL) = 0.0f;
    r.F(C::kR) = 0.0f;
    return;
  }
  const Reader<One> current(r, C::kCurrent), previous(r, C::kPrevious);
  r.F(C::kPhase) = static_cast<float>(static_cast<double>(r.F(C::kPhase)) + r.F(C::kIncrement));
  if (r.F(C::kPeriod) <= r.F(C::kPhase)) StartGrain(r);
  int32_t w = r.I(C::kW);
  // Written before the readers run, so a grain without delay can read this tick's frame.
  r.template Ptr<float>(C::kRingData)[w % m] = r.InFloat(C::kInIn);
  ++w;
  // Keeps the running counts from overflowing. Both readers must shift along with the writer, or
  // their distance to it would be lost.
  if (w >= kRebaseAt) {
    int32_t pc = current.I(reader::kPosition), pp = previous.I(reader::kPosition);
    RebaseGrainCounters(w, pc, pp, m);
    current.SetI(reader::kPosition, pc);
    previous.SetI(reader::kPosition, pp);
  }
  r.SetI(C::kW, w);
  current.Advance(w);
  const double phase = r.F(C::kPhase);
  // During the fade, phase 0.25 mixes a quarter of the current grain with three quarters of the
  // previous one. Afterwards the previous reader is neither advanced nor read.
  if (phase <= 1.0) {
    previous.Advance(w);
    const double c = current.template Read<Quality>(m) * phase;
    const double p = (1.0 - phase) * previous.template Read<Quality>(m);
    r.F(C::kL) = static_cast<float>(previous.F(reader::kGainL) * p + current.F(reader::kGainL) * c);
    r.F(C::kR) = static_cast<float>(previous.F(reader::kGainR) * p + current.F(reader::kGainR) * c);
  } else {
    const double s = current.template Read<Quality>(m);
    r.F(C::kL) = static_cast<float>(current.F(reader::kGainL) * s);
    r.F(C::kR) = static_cast<float>(current.F(reader::kGainR) * s);
  }
}

template <bool One>
void SetUpVoice(const Record<One>& r, TModulMem* mem, int32_t voice, void* buffer, delayline::VoiceSpan span) {
  r.P(C::kOwner) = mem;
  r.SetI(C::kVoice, voice);
  const bool has = span.begin != nullptr && span.end > span.begin;
  float* cell = One ? &gNoRingMono : &gNoRingPoly;
  float* const begin = has ? span.begin : cell;
  float* const end = has ? span.end : cell;
  const float perMs = static_cast<float>(r.Rate());
  auto bind = [&](int32_t b) {
    r.P(b + delayline::kBuffer) = buffer;
    r.P(b + delayline::kBegin) = begin;
    r.P(b + delayline::kEnd) = end;
    r.F(b + delayline::kPerMs) = perMs;
  };
  bind(C::kWriter);
  for (int32_t b : {C::kCurrent, C::kPrevious}) {
    bind(b);
    r.P(b + reader::kBase) = begin;
    r.P(b + reader::kLink) = r.At(C::kW);
  }
  r.F(C::kPerMs) = perMs;
  const int64_t frames = has ? span.end - span.begin : 0;
  // The ring is one frame shorter than the buffer, so a one-frame buffer gives 0 and a silent
  // voice.
  const int32_t m = frames > 1 ? static_cast<int32_t>(frames - 1) : 0;
  r.SetI(C::kRing, m);
  // Starting the count at m instead of 0 leaves room to subtract a delay of up to m - 1 without
  // going negative. The first write still lands at index 0.
  r.SetI(C::kW, m);
}

// Stereo and the other flag do not affect the choice: all four keys of a quality get the same pair
// of kernels.
template <int Quality>
void RegisterQuality() {
  for (bool stereo : {false, true})
    for (bool f : {false, true})
      RegisterSampleKernel(kTypeGrainDelay, KernelKey{Quality, stereo, f}, &GrainDelayKernel<Quality, false>,
                           &GrainDelayKernel<Quality, true>);
}

}  // namespace

// A whole multiple of m, so ring indices are unchanged, that leaves w between m and 2m - 1. For w
// 1050 and m 100 the shift is 900 and w becomes 150.
int32_t RingRebaseShift(int32_t w, int32_t m) { return m < 1 || w < 2 * m ? 0 : (w / m - 1) * m; }

// A count that would drop below 0 keeps only its ring index: with shift 900 and m 100, 950 becomes
// 50 and 820 becomes 20.
int32_t RebasedRingCount(int32_t p, int32_t shift, int32_t m) {
  const int32_t moved = p - shift;
  return moved >= 0 ? moved : ((p % m) + m) % m;
}

void RebaseGrainCounters(int32_t& w, int32_t& current, int32_t& previous, int32_t m) {
  const int32_t shift = RingRebaseShift(w, m);
  if (shift == 0) return;
  w -= shift;
  for (int32_t* p : {&current, &previous}) *p = RebasedRingCount(*p, shift, m);
}

// The delay is cut to whole milliseconds before it is turned into frames. At 48 frames per ms and
// m 4800, 200 ms would be 9600 frames, so it is clamped to 4799 and reported as 99 ms. Negative
// delays give 0.
GrainDelayTime GrainDelayOf(float dlyMs, double perMs, int32_t m) {
  const int32_t ms = SaturatingInt(dlyMs);
  const int32_t d = SaturatingInt(static_cast<double>(ms) * perMs);
  if (d < 0) return {0, 0.0f};
  if (d >= m) {
    const int32_t clamped = m > 0 ? m - 1 : 0;
    return {clamped, static_cast<float>(SaturatingInt(static_cast<double>(clamped) / perMs))};
  }
  return {d, static_cast<float>(ms)};
}

void InitGrainDelayVoice(TModulMem* mem, int32_t voice, void* buffer, delayline::VoiceSpan span) {
  if (mem == nullptr || mem->mpOut == nullptr || mem->mNumOut < C::kFields || mem->mppPtr == nullptr) return;
  // The one-voice form ignores the voice argument and sets up voice 0; the other form skips voices
  // outside the record's lanes.
  if (mem->mNumVoices <= 1) {
    SetUpVoice(Record<true>(mem), mem, 0, buffer, span);
  } else if (mem->mppPtr[C::kOwner] != nullptr && voice >= 0 && voice < mem->Lanes()) {
    SetUpVoice(Record<false>(mem, voice), mem, voice, buffer, span);
  }
}

template <int Quality, bool One>
void GrainDelayKernel(TModulMem* mem) {
  if constexpr (One) {
    Tick<Quality, true>(Record<true>(mem));
  } else {
    Record<false> r(mem, 0);
    for (int32_t v = 0; v < mem->mNumVoices; ++v) {
      r.SetVoice(v);
      Tick<Quality, false>(r);
    }
  }
}

template void GrainDelayKernel<0, true>(TModulMem*);
template void GrainDelayKernel<1, true>(TModulMem*);
template void GrainDelayKernel<2, true>(TModulMem*);
template void GrainDelayKernel<0, false>(TModulMem*);
template void GrainDelayKernel<1, false>(TModulMem*);
template void GrainDelayKernel<2, false>(TModulMem*);

void RegisterGrainDelayFamily() {
  InitSharedTables();  // the pitch table of the grain ratio
  delayline::RegisterDelayVoiceSetUp(
      kTypeGrainDelay, [](TModulMem* mem, TSModul*, int32_t voice, void* buffer, delayline::VoiceSpan span) {
        InitGrainDelayVoice(mem, voice, buffer, span);
      });
  RegisterPointerCells(kTypeGrainDelay, kGrainDelayPointerCells.data(), static_cast<int32_t>(kGrainDelayPointerCells.size()));
  // These are the three qualities instantiated above; Reader::Read treats 2 as the Catmull-Rom
  // case.
  RegisterQuality<0>();
  RegisterQuality<1>();
  RegisterQuality<2>();
}

}  // namespace sample::graindelay
