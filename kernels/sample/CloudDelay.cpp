// Cloud Delay: voice set-up, grain start, scheduler, kernels, Trig and Frz, read-outs.
#include "kernels/sample/CloudDelay.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>

#include "engine/FanOut.h"
#include "engine/SharedTables.h"
#include "engine/TModulMem.h"
#include "kernels/sample/GrainCloud.h"
#include "kernels/sample/GrainDelay.h"
#include "kernels/sample/SamplePlayer.h"
#include "kernels/sample/SampleSelection.h"
#include "kernels/scalar/DisplayKernels.h"
#include "qb/Random.h"
#include "structure/GrainProps.h"
#include "structure/TSModul.h"

namespace sample::clouddelay {

namespace {

using C = CloudDelayCells;
using G = DelayGrain;

// Longest grain in ticks: every event time stays inside the counter's range.
constexpr double kMaxGrainLength = 2147483648.0;

// Where voices without a buffer point (their ring length is 0, so nothing reads or writes it).
float gNoRingPoly = 0.0f;
float gNoRingMono = 0.0f;

// Cells that the handlers and the read-outs share with the kernel across threads.
template <bool One>
std::atomic_ref<float> Shared(const Record<One>& r, int32_t k) {
  return std::atomic_ref<float>(r.F(k));
}
template <bool One>
int32_t LoadI(const Record<One>& r, int32_t k) {
  // The cells hold floats, so an integer travels as its bit pattern. A numeric conversion would
  // round counts above 2^24, which W passes after a few minutes of audio.
  return std::bit_cast<int32_t>(Shared(r, k).load(std::memory_order_relaxed));
}
template <bool One>
void StoreI(const Record<One>& r, int32_t k, int32_t v) {
  Shared(r, k).store(std::bit_cast<float>(v), std::memory_order_relaxed);
}

template <bool One>
bool Connected(const Record<One>& r, int32_t k) {
  return InputConnected(r.Mem(), k);
}
template <bool One>
float In(const Record<One>& r, int32_t k) {
  return grain::BoundedInput(r, k);
}
template <bool One>
float InOr(const Record<One>& r, int32_t k, float unconnected) {
  return Connected(r, k) ? In(r, k) : unconnected;
}


// The pending step of the head is due.
template <bool One>
void RunEvent(const Record<One>& r, const DelayGrainPool<One>& pool, int32_t now) {
  const int32_t h = pool.Head();
  // Envelope steps are finished inside RunStageStep. Only the start and the end of a grain fall
  // through to the switch, because they touch the event outputs and the chain of starts.
  if (pool.RunStageStep(h, now)) return;
  switch (pool.Get(h, G::kPending)) {
    case grain::kStepStart: {
      // The grain is drawn before the suppress flag is looked at. A held-back start therefore
      // still updates kDistance, kSignedLength and kDelay, which the ratio read-outs show.
      const double d = CloudDelayStartGrain(r, h);
      if (LoadI(r, C::kSuppress) == 0) {
        // The delay is stored and sent before the gate rises, so whatever reacts to GTr finds this
        // grain's value in Dly. Scheduling follows the start because it uses the distance that
        // CloudDelayStartGrain has just drawn.
        r.F(C::kDly) = static_cast<float>(d);
        grain::SendFromVoice<C>(r, 0, static_cast<float>(d));
        r.F(C::kGTr) = 1.0f;
        grain::SendFromVoice<C>(r, 1, 1.0f);
        pool.BeginRamp(h, now, G::kAttackLength, G::kAttackIncrement, grain::kStepAttackEnd, grain::kModeAttack);
        CloudDelayScheduleNext(r);
      } else {
        // Held back: the same record waits one grain length and draws anew.
        const double length = static_cast<double>(pool.F(h, G::kAttackLength)) + pool.F(h, G::kHoldLength) +
                              pool.F(h, G::kDecayLength);
        // No successor is scheduled on this path, so this record alone carries the chain of starts
        // on. The wait is the drawn length, not kDistance: 1440 ticks for a grain of 30 ms at 48
        // samples per ms.
        pool.SetWaiting(h, grain::TimeAfter(now, length));
      }
      break;
    }
    case grain::kStepEnd:
      // The record is released before the starved check, so that TakeFree can hand it out again at
      // once. A successor found that way is timed at now, not a distance later.
      pool.SetWaiting(h, 0);
      pool.ReleaseHead();
      // A start that found no free record schedules its successor now that one is free.
      if (r.I(C::kStarved) != 0 && pool.TakeFree(now)) r.SetI(C::kStarved, 0);
      // The gate falls at the end of each grain, even while others still sound. With overlapping
      // grains a low GTr does not mean silence.
      r.F(C::kGTr) = 0.0f;
      grain::SendFromVoice<C>(r, 1, 0.0f);
      break;
    default:
      break;
  }
}

template <int Quality>
double ReadRing(const float* b, int32_t k, float f) {
  if constexpr (Quality == 0) {
    return b[k];
  } else if constexpr (Quality == 1) {
    // With b[k] = 0.2, b[k + 1] = 0.6 and f = 0.25 this gives 0.3. The cast makes the difference a
    // double before it is scaled.
    return b[k] + (static_cast<double>(b[k + 1]) - b[k]) * f;
  } else {
    return delayline::CatmullRom(b[k], b[k + 1], b[k + 2], b[k + 3], f);
  }
}

// One grain's step through the ring after its read: forward grains stop at W, backward ones
// just above it.
template <bool One>
void Advance(const DelayGrainPool<One>& pool, int32_t g, int32_t w) {
  float& rate = pool.F(g, G::kRate);
  float& slide = pool.F(g, G::kSlide);
  float& f = pool.F(g, G::kFraction);
  // The slide acts before the move, so it counts from the first tick. With PS at 12 semitones,
  // rate 1 and length 1000 the slide is 0.001 a tick, and the rate reaches 2 at the end of the
  // grain.
  rate = static_cast<float>(static_cast<double>(rate) + slide);
  // Held in 64 bits because n can lie at the limit of int32 for a runaway rate, and the sum would
  // overflow.
  int64_t p = pool.Get(g, G::kPosition);
  if (pool.Get(g, G::kDirection) >= 0) {
    // A slide may not carry the rate through zero and turn the grain round. The grain stays on its
    // slot with rate and slide at 0 until its envelope ends. The negated test catches NaN as well.
    if (!(rate > 0.0f)) {
      rate = slide = 0.0f;
      return;
    }
    // Whole steps go to the position and the rest stays here: f = 0.75 and rate 1.5 give 2.25, so
    // p gains 2 and f becomes 0.25.
    f = static_cast<float>(static_cast<double>(f) + rate);
    const int32_t n = SaturatingInt(f);
    p += n;
    f = static_cast<float>(static_cast<double>(f) - n);
    if (p > w) {
      p = w;
      slide = 0.0f;
    } else if (p < 0) {
      p = 0;
    }
  } else {
    if (!(rate < 0.0f)) {
      rate = slide = 0.0f;
      return;
    }
    f = static_cast<float>(static_cast<double>(f) + rate);
    const int32_t n = SaturatingInt(f);
    // The same n + 1 is added to p and taken from f, so p + f still changes by exactly the rate.
    p += static_cast<int64_t>(n) + 1;
    f = static_cast<float>(static_cast<double>(f) - (static_cast<double>(n) + 1.0));
    if (p <= w) {
      p = static_cast<int64_t>(w) + 1;
      slide = 0.0f;
    }
  }
  // Both branches leave p at 0 or above, so only the upper end needs a limit.
  pool.Set(g, G::kPosition, static_cast<int32_t>(std::min<int64_t>(p, INT32_MAX)));
}

template <int Quality, bool One>
void RunVoice(const Record<One>& r) {
  const int32_t ring = r.I(C::kRing);
  // Without a ring the voice is silent and its clock stands still: no event runs and no grain
  // starts.
  if (ring < 1) {
    r.F(C::kL) = 0.0f;
    r.F(C::kR) = 0.0f;
    return;
  }
  float* const b = r.template Ptr<float>(C::kBegin);
  const DelayGrainPool<One> pool = DelayGrainPoolOf(r);

  // 1. Write, unless frozen; W and the positions move down together by a multiple of the ring.
  int32_t w = r.I(C::kW);
  if (LoadI(r, C::kFreeze) == 0) {
    // Stored atomically because CloudDelayBufferReadout may load the same sample from another
    // thread.
    std::atomic_ref<float>(b[w % ring]).store(r.InFloat(C::kInIn), std::memory_order_relaxed);
    ++w;
    if (w >= kRebaseAt) {
      const int32_t shift = graindelay::RingRebaseShift(w, ring);
      w -= shift;
      // Only active grains need the shift; a waiting one gets its position from W when it starts.
      // As the shift is a multiple of the ring, each position keeps its slot.
      pool.ForEachActive([&](int32_t g) {
        pool.Set(g, G::kPosition, graindelay::RebasedRingCount(pool.Get(g, G::kPosition), shift, ring));
        return true;
      });
    }
    // W has to be in its cell before the events run, since CloudDelayStartGrain reads it there to
    // place a new grain.
    StoreI(r, C::kW, w);
  }

  // 2. The module's views learn that the ring moved.
  if (auto* owner = r.template Ptr<TModulMem>(C::kOwner); owner != nullptr && owner->mpMod != nullptr)
    owner->mpMod->UpdateViews(2);

  // 3. Events.
  const bool pull = Shared(r, C::kPull).exchange(0.0f, std::memory_order_acquire) != 0.0f;
  // The exchange above takes and clears the request in one step. A Trig that lands just after it
  // is kept for the next tick, and several within one tick count as one.
  const int32_t now = pool.RunClock(C::kNow, C::kNextEvent, kRebaseAt, pull, [&](int32_t t) { RunEvent(r, pool, t); });

  // 4. Sum of the grains.
  const float* attack = r.template Ptr<const float>(C::kAttackTable);
  const float* decay = r.template Ptr<const float>(C::kDecayTable);
  double sumL = 0.0, sumR = 0.0;
  pool.ForEachActive([&](int32_t g) {
    const double e = pool.EnvelopeValue(g, attack, decay);
    float& curL = pool.F(g, G::kCurrentL);
    float& curR = pool.F(g, G::kCurrentR);
    curL = static_cast<float>(pool.F(g, G::kGainL) * e);
    curR = static_cast<float>(pool.F(g, G::kGainR) * e);
    const int32_t p = pool.Get(g, G::kPosition);
    // The remainder in C++ keeps the sign of p, so adding the ring and reducing again puts k in 0
    // to ring - 1 for a negative p too. With ring 100, p = 250 gives 50 and p = -3 gives 97.
    const int32_t k = ((p % ring) + ring) % ring;
    const double s = ReadRing<Quality>(b, k, pool.F(g, G::kFraction));
    sumL += static_cast<double>(curL) * s;
    sumR += static_cast<double>(curR) * s;
    Advance(pool, g, w);
    return true;
  });
  r.F(C::kL) = static_cast<float>(sumL);
  r.F(C::kR) = static_cast<float>(sumR);
  r.SetI(C::kNow, now + 1);
}

template <bool One>
void SetUpVoice(const Record<One>& r, TModulMem* mem, TSModul* module, int32_t voice, void* buffer,
                delayline::VoiceSpan span) {
  const DelayGrainPool<One> pool = DelayGrainPoolOf(r);
  // A kernel running meanwhile finds no due event and no active grain.
  r.SetI(C::kNextEvent, kSetUpGuard);
  pool.SetHeader(grain::kHead, pool.FirstFree());
  RandomEnsureSeeded();
  r.P(C::kOwnerMem) = mem;
  r.SetI(C::kVoice, voice);
  const bool has = span.begin != nullptr && span.end > span.begin;
  float* cell = One ? &gNoRingMono : &gNoRingPoly;
  float* const begin = has ? span.begin : cell;
  float* const end = has ? span.end : cell;
  const auto perMs = static_cast<float>(r.Rate());
  auto bind = [&](int32_t at) {
    r.P(at + G::kBuffer) = buffer;
    r.P(at + G::kBegin) = begin;
    r.P(at + G::kEnd) = end;
    r.F(at + G::kPerMs) = perMs;
  };
  bind(C::kBinding);
  for (int32_t i = 0; i < grain::kSlots; ++i) {
    const int32_t at = C::GrainBase(i);
    bind(at);
    r.P(at + G::kBase) = begin;
    if (i != grain::kTerminal) r.P(at + G::kLink) = r.At(C::kW);
    r.SetI(at + G::kPosition, 0);
    r.F(at + G::kFraction) = 0.0f;
    r.F(at + G::kRate) = 0.0f;
    r.SetI(at + G::kEventTime, 0);
    r.SetI(at + G::kPending, grain::kStepStart);
    r.SetI(at + G::kMode, grain::kModeSilent);
  }
  pool.InitChain();
  r.F(C::kPerMs) = perMs;
  const int64_t frames = has ? span.end - span.begin : 0;
  // A span of one frame or none gives no ring. The cap of 2^29 keeps a backward start at W + ring
  // - d below 2^30 + 2^29, inside int32.
  const int32_t ring = frames > 1 ? static_cast<int32_t>(std::min<int64_t>(frames - 1, kRebaseAt / 2)) : 0;
  r.SetI(C::kRing, ring);
  // W starts at ring instead of 0, which is the same slot. The longest delay, ring - 1, then still
  // leads to position 1 and not to a negative one.
  StoreI(r, C::kW, ring);
  grain::LinkGrainProps<C>(r, GrainPropsOf(module));
  r.P(C::kOwner) = mem;
  r.SetI(C::kStarved, 0);
  // A Trig that arrived before or during the set-up is dropped here.
  Shared(r, C::kPull).store(0.0f, std::memory_order_relaxed);
  // The guard falls only now, after the ring, the links and the chain are in place. From here on
  // the kernel can find the waiting grain due.
  r.SetI(C::kNextEvent, 0);
  r.SetI(C::kNow, 0);
}

// The handlers' and read-outs' check: a set-up record for `voice`.
template <bool One>
bool Ready(const TModulMem* mem, int32_t voice) {
  auto* m = const_cast<TModulMem*>(mem);
  if (!UsableVoice<C, One>(m, voice)) return false;
  return Record<One>(m, One ? 0 : voice).P(C::kOwnerMem) != nullptr;
}

// Picks the record form by the number of voices and hands it to fn, which must therefore accept
// both. With a single voice the voice argument is ignored. A null mem or a voice not yet set up
// answers kNoValue.
template <class Fn>
float OnVoice(const TModulMem* mem, int32_t voice, Fn&& fn) {
  if (mem == nullptr) return kNoValue;
  auto* m = const_cast<TModulMem*>(mem);
  if (mem->mNumVoices <= 1) return Ready<true>(mem, 0) ? fn(Record<true>(m)) : kNoValue;
  return Ready<false>(mem, voice) ? fn(Record<false>(m, voice)) : kNoValue;
}

template <int Quality>
void RegisterQuality() {
  // The stereo and f parts of the key make no difference to this module: all four combinations get
  // the same pair of kernels.
  for (bool stereo : {false, true})
    for (bool f : {false, true})
      RegisterSampleKernel(kTypeCloudDelay, KernelKey{Quality, stereo, f}, &CloudDelayKernel<Quality, false>,
                           &CloudDelayKernel<Quality, true>);
}

// Context for GraphReadout, which is called through a plain function pointer. CloudDelayGraph
// keeps it on its stack, so it lasts only for that call.
struct GraphState {
  const TModulMem* mem;
  int32_t voice;
};

float GraphReadout(const void* state, int32_t k, int32_t n) {
  const auto* s = static_cast<const GraphState*>(state);
  return CloudDelayBufferReadout(s->mem, static_cast<float>(static_cast<double>(k) / n), n, s->voice);
}

}  // namespace

// Draws one grain from the current inputs, writes it into the record and returns the delay used,
// in ms. The order matters: length may depend on the distance, delay jitter on the length, and the
// start position on rate, length and delay. Starting the envelope and scheduling are left to the
// caller.
template <bool One>
double CloudDelayStartGrain(const Record<One>& r, int32_t slot) {
  const DelayGrainPool<One> pool = DelayGrainPoolOf(r);
  const int32_t count = pool.Count();
  const bool relative = grain::LinkedInt(r, C::kLinkRelativeJitter) != 0;
  const double spms = r.F(C::kPerMs);
  const int32_t ring = r.I(C::kRing);

  // 1, 2. Pitch and rate.
  const double pj = grain::LinkedInt(r, C::kLinkPitchJitterStatic) != 0 ? RandomBipolarStepped(In(r, C::kInPJ), count)
                                                           : RandomBipolar(In(r, C::kInPJ));
  // The sign of DF sets the direction even when P is connected; its size sets the pitch only when
  // P is not. DF = -2 alone plays backward, 12 semitones up.
  const float df = In(r, C::kInDF);
  double semitones = 0.0;
  if (!Connected(r, C::kInP) && Connected(r, C::kInDF)) semitones = RatioToSemitones(std::fabs(df)) + pj;
  else semitones = static_cast<double>(InOr(r, C::kInP, 0.0f)) + pj;
  const double rate = PitchToRatio(static_cast<float>(semitones));

  // 3. Distance to the next start.
  {
    // Relative jitter scales with the value, absolute jitter is in ms. For 20 ms and a draw of 0.5
    // that makes 30 ms or 20.5 ms, or 1440 or 984 ticks at 48 samples per ms.
    double x = InOr(r, C::kInDist, 20.0f);
    const double j = RandomBipolar(In(r, C::kInDisJ));
    x = relative ? x + j * x : j + x;
    const int32_t d = SaturatingInt(x * spms);
    // At least one tick, so that the next start is timed after the current one.
    r.SetI(C::kDistance, d < 1 ? 1 : d);
  }

  // 4. Length.
  double length = 0.0;
  if (grain::LinkedInt(r, C::kLinkLengthRelDistance) != 0) {
    // Here Len is a factor of the distance just drawn, already in ticks, so no ms conversion
    // follows. A distance of 960 and Len 1.5 without jitter give 1440 ticks.
    length = (RandomBipolar(In(r, C::kInLnJ)) + InOr(r, C::kInLen, 1.0f)) * r.I(C::kDistance);
  } else {
    const double x = InOr(r, C::kInLen, 30.0f);
    const double j = RandomBipolar(In(r, C::kInLnJ));
    length = (relative ? x + j * x : j + x) * spms;
  }
  // The negated test also turns NaN into 1. The slide below divides by the length, so it must not
  // be 0.
  if (!(length >= 1.0)) length = 1.0;
  if (length > kMaxGrainLength) length = kMaxGrainLength;
  const bool backward = df < 0.0f;
  r.SetI(C::kSignedLength, SaturatingInt(backward ? -length : length));

  // 5. Delay, inside the ring.
  const double dly = InOr(r, C::kInDly, 0.0f);
  int32_t d = 0;
  // Jitter counts either as a share of the grain length or in ms. With length 1440, a draw of
  // -0.25 and 100 ms at 48 samples per ms, the relative form gives 4800 - 360 = 4440 samples.
  if (!Connected(r, C::kInDlJ)) d = SaturatingInt(dly * spms);
  else if (grain::LinkedInt(r, C::kLinkPositionJitterRel) != 0) d = SaturatingInt(RandomBipolar(In(r, C::kInDlJ)) * length + dly * spms);
  else d = SaturatingInt((RandomBipolar(In(r, C::kInDlJ)) + dly) * spms);
  double reported = 0.0;
  if (d < 0) {
    d = 0;
  } else {
    // The reported delay is taken after this limit. With a ring of 48000 at 48 samples per ms,
    // 2000 ms becomes 47999 samples and about 999.98 ms is sent.
    if (d >= ring) d = ring > 0 ? ring - 1 : 0;
    reported = d / spms;
  }
  StoreI(r, C::kDelay, d);  // the panel reads it while the voice runs

  // 6. Amplitude.
  double level = InOr(r, C::kInA, 1.0f);
  if (grain::LinkedInt(r, C::kLinkGainCorrection) != 0) level *= GrainGainCorrection(count);

  // 7. Start position on the scale of W.
  const double w = r.I(C::kW);
  double x = 0.0;
  if (!backward) {
    x = w - d;
    if (rate > 1.0) {
      // A grain faster than the writing would run into W, so it starts earlier. With w = 100000, d
      // = 100, length 1000 and rate 2, e is 101900 and x moves from 99900 to 98000.
      const double e = length * rate + x;
      if (w < e) x -= e - w;  // the last read lands on W
    }
  } else {
    // One ring higher is the same slot, and it leaves room to count down without passing W. With w
    // = 100000, ring 48000 and d = 100 the start is 147900, the slot of 99900.
    x = w + ring - d;
    if (rate > 1.0) {
      const double e = x - rate * length;
      if (e <= w) x += w + 1.0 - e;  // the last read lands on W + 1
    }
  }
  pool.Set(slot, G::kDirection, backward ? -1 : 1);
  pool.F(slot, G::kRate) = static_cast<float>(backward ? -rate : rate);

  // 8. Pan and position; a start before the ring's first sample reads from there.
  double q = (RandomBipolar(In(r, C::kInPnJ)) + In(r, C::kInPan) + 1.0) * 0.5;
  q = std::clamp(q, 0.0, 1.0);
  pool.Set(slot, G::kPosition, std::max(SaturatingInt(x), 0));
  pool.F(slot, G::kFraction) = 0.0f;
  // Pan runs from q = 0, left only, to q = 1, right only. In the centre, q = 0.5, both gains are
  // 0.75 of the level.
  pool.F(slot, G::kGainL) = static_cast<float>((1.0 - q * q) * level);
  pool.F(slot, G::kGainR) = static_cast<float>((1.0 - (1.0 - q) * (1.0 - q)) * level);

  // 9. Slide over the grain's length.
  pool.F(slot, G::kSlide) = Connected(r, C::kInPS)
                                ? static_cast<float>((PitchToRatio(In(r, C::kInPS)) - 1.0) *
                                                     pool.F(slot, G::kRate) / length)
                                : 0.0f;

  // 10. Envelope.
  double a = InOr(r, C::kInAtt, 0.2f), bd = InOr(r, C::kInDec, 0.2f);
  grain::FitEnvelopeFractions(a, bd);
  const auto attackLength = static_cast<float>(a * length);
  const auto decayLength = static_cast<float>(bd * length);
  pool.F(slot, G::kAttackLength) = attackLength;
  pool.F(slot, G::kDecayLength) = decayLength;
  // The two forms round differently: one subtracts in double, the other subtracts the lengths
  // already rounded to float. Merging them would change the last bits of the hold in one form.
  pool.F(slot, G::kHoldLength) = static_cast<float>(One ? (length - bd * length) - a * length
                                                        : length - (static_cast<double>(attackLength) + decayLength));
  return reported;
}

// Expects kDistance from the grain just started. Since a start forces out one grain at most, a
// lowered maximum thins the cloud over several starts. The starved flag set here is picked up when
// a grain ends in RunEvent.
template <bool One>
void CloudDelayScheduleNext(const Record<One>& r) {
  const DelayGrainPool<One> pool = DelayGrainPoolOf(r);
  const int32_t now = r.I(C::kNow);
  // At most one grain is forced into release per start.
  if (pool.Count() > grain::LinkedInt(r, C::kLinkMaxGrains)) {
    const int32_t g = pool.OldestPlaying();
    if (g != grain::kNoSlot)
      pool.ForceRelease(g, now, r.template Ptr<const float>(C::kAttackTable), r.template Ptr<const float>(C::kDecayTable),
                        One);
  }
  // With every record in use nothing is scheduled until one is released.
  if (!pool.TakeFree(grain::TimeAfter(now, r.I(C::kDistance)))) r.SetI(C::kStarved, 1);
}

// Does nothing when the memory lacks the output or pointer cells this module needs. With a single
// voice the voice number is ignored; otherwise it must lie within the lanes.
void InitCloudDelayVoice(TModulMem* mem, TSModul* module, int32_t voice, void* buffer, delayline::VoiceSpan span) {
  if (mem == nullptr || mem->mpOut == nullptr || mem->mNumOut < C::kFields || mem->mppPtr == nullptr) return;
  InitSharedTables();  // the pitch table of the grain rate
  if (mem->mNumVoices <= 1) {
    SetUpVoice(Record<true>(mem), mem, module, 0, buffer, span);
  } else if (mem->mppPtr[C::kOwnerMem] != nullptr && voice >= 0 && voice < mem->Lanes()) {
    SetUpVoice(Record<false>(mem, voice), mem, module, voice, buffer, span);
  }
}

template <int Quality, bool One>
void CloudDelayKernel(TModulMem* mem) {
  ForEachVoice<One>(mem, [](const Record<One>& r) { RunVoice<Quality, One>(r); });
}

// The value has three ranges: -1 and below holds grains back, above -1 up to 0 only lifts the
// hold, and above 0 lifts it and starts the waiting grain.
template <bool One>
void CloudDelayTrigHandler(TModulMem* mem, int32_t voice, uint32_t bits) {
  if (!Ready<One>(mem, voice) || EventsDropped(mem)) return;
  const Record<One> r(mem, One ? 0 : voice);
  const float value = std::bit_cast<float>(bits);
  if (value <= -1.0f) {
    StoreI(r, C::kSuppress, 1);
    return;
  }
  // Cleared before the release store below, so a kernel that takes the pull also sees the hold
  // lifted.
  StoreI(r, C::kSuppress, 0);
  // The kernel applies the pull at its next tick, so the time order never changes under it.
  if (value > 0.0f) Shared(r, C::kPull).store(1.0f, std::memory_order_release);
}

// Values above 0 freeze; 0 and negative values let the writing go on from the W where it stopped.
template <bool One>
void CloudDelayFreezeHandler(TModulMem* mem, int32_t voice, uint32_t bits) {
  if (!Ready<One>(mem, voice) || EventsDropped(mem)) return;
  StoreI(Record<One>(mem, One ? 0 : voice), C::kFreeze, std::bit_cast<float>(bits) > 0.0f ? 1 : 0);
}

float CloudDelayBufferReadout(const TModulMem* mem, float x, int32_t n, int32_t voice) {
  if (n <= 0) return kNoValue;
  return OnVoice(mem, voice, [x, n](const auto& r) {
    const int32_t ring = r.I(C::kRing);
    if (ring < 1) return kNoValue;
    const int64_t w = LoadI(r, C::kW);
    // Slot W % ring is the next to be overwritten, hence the oldest sample and x = 0. With ring
    // 48000, W = 100000 and x = 0.5 the slot is 124000 % 48000 = 28000. At x = 1 it wraps to the
    // oldest again.
    const int64_t i = ((static_cast<int64_t>(SaturatingInt(static_cast<double>(x) * ring)) + w) % ring + ring) % ring;
    // Buckets are tied to the slots, not to W, so the same samples are picked while W moves on.
    // With n = 400 the step is 120, and slot 28000 reads 27960.
    const int64_t step = std::max<int64_t>(1, ring / n);  // at least one sample a bucket
    float* b = r.template Ptr<float>(C::kBegin);
    return std::atomic_ref<float>(b[step * (i / step)]).load(std::memory_order_relaxed);
  });
}

float CloudDelayLengthRatio(const TModulMem* mem, int32_t voice) {
  return OnVoice(mem, voice, [](const auto& r) {
    const int32_t ring = r.I(C::kRing);
    // Negative for a backward grain. The size can exceed 1, since a grain's length is not limited
    // to the ring.
    return ring < 1 ? kNoValue : static_cast<float>(r.I(C::kSignedLength)) / static_cast<float>(ring);
  });
}

float CloudDelayDelayRatio(const TModulMem* mem, int32_t voice) {
  return OnVoice(mem, voice, [](const auto& r) {
    const int32_t ring = r.I(C::kRing);
    // The audio thread moves the delay while the panel reads it.
    const int32_t delay = LoadI(r, C::kDelay);
    return ring < 1 ? kNoValue : static_cast<float>(delay) / static_cast<float>(ring);
  });
}

void CloudDelayGraph(TModulMem* mem, int32_t voice, float* curve, int32_t width, int32_t height) {
  if (curve == nullptr || width <= 0) return;
  const GraphState state{mem, voice};
  ScalarKernels::FillBufferViewPoints(&GraphReadout, &state, curve, width, height);
}

void RegisterCloudDelayFamily() {
  InitSharedTables();
  delayline::RegisterDelayVoiceSetUp(kTypeCloudDelay, &InitCloudDelayVoice);
  RegisterPointerCells(kTypeCloudDelay, kCloudDelayPointerCells.data(), kCloudDelayPointerCount);
  RegisterQuality<0>();
  RegisterQuality<1>();
  RegisterQuality<2>();
  RegisterSampleEventRoutine(kRoutineTrig, &CloudDelayTrigHandler<false>, &CloudDelayTrigHandler<true>);
  RegisterSampleEventRoutine(kRoutineFreeze, &CloudDelayFreezeHandler<false>, &CloudDelayFreezeHandler<true>);
}

// The template bodies live in this source file, so each form used elsewhere must be instantiated
// here. A further quality level needs a line in this macro and a call in RegisterCloudDelayFamily.
#define QB_CLOUD_DELAY_FORMS(One)                                           \
  template double CloudDelayStartGrain<One>(const Record<One>&, int32_t);   \
  template void CloudDelayScheduleNext<One>(const Record<One>&);            \
  template void CloudDelayTrigHandler<One>(TModulMem*, int32_t, uint32_t);  \
  template void CloudDelayFreezeHandler<One>(TModulMem*, int32_t, uint32_t); \
  template void CloudDelayKernel<0, One>(TModulMem*);                       \
  template void CloudDelayKernel<1, One>(TModulMem*);                       \
  template void CloudDelayKernel<2, One>(TModulMem*);
QB_CLOUD_DELAY_FORMS(true)
QB_CLOUD_DELAY_FORMS(false)
#undef QB_CLOUD_DELAY_FORMS

}  // namespace sample::clouddelay
