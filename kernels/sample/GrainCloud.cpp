// Rovaz Ezazo: voice set-up, zone set-up, grain start, scheduler, Trig and the kernels.
#include "kernels/sample/GrainCloud.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>

#include "engine/FanOut.h"
#include "engine/TModulMem.h"
#include "engine/ZeroBlock.h"
#include "kernels/events/ParamConversion.h"
#include "kernels/sample/SampleSelection.h"
#include "qb/Random.h"
#include "structure/TSModul.h"

namespace sample {

namespace {

using C = GrainCloudCells;
using G = CloudGrainSlot;

// Longest grain in ticks: every event time stays inside the counter's range.
constexpr float kMaxGrainLength = 2147483648.0f;

// Counts below 3 share one value, which also keeps n = 0 out of the division. From 3 on the factor
// falls with the count: 4 gives 0.5, 16 gives 0.25.
const std::array<float, grain::kSlots + 1> kGainCorrection = [] {
  std::array<float, grain::kSlots + 1> t{};
  for (int32_t n = 0; n <= grain::kSlots; ++n) t[n] = n < 3 ? 0.70710677f : static_cast<float>(1.0 / std::sqrt(n));
  return t;
}();


// Cells that Trig writes from any thread while the kernel runs.
template <bool One>
std::atomic_ref<float> Shared(const Record<One>& r, int32_t k) {
  // The pull, velocity and editor-request cells go through this view on both sides. A plain access
  // through r.F would be a data race with a Trig on another thread.
  return std::atomic_ref<float>(r.F(k));
}

template <bool One>
bool Connected(const Record<One>& r, int32_t k) {
  // An unconnected input points at the shared zero block, so reading it gives 0. Callers test the
  // link itself when an open input must mean a default such as 20 ms instead of 0.
  return r.Mem()->mppIn[k] != kZeroArray;
}

template <bool One>
float In(const Record<One>& r, int32_t k) {
  return grain::BoundedInput(r, k);
}

template <bool One>
int32_t Link(const Record<One>& r, int32_t k) {
  return grain::LinkedInt(r, k);
}

template <bool One>
void Send(const Record<One>& r, int32_t output, float value) {
  grain::SendFromVoice<C>(r, output, value);
}

template <bool One>
TAudioFileMapEntry* LookUp(const SamplePlayer<One>& z, float key, float velocity) {
  // Both values lose their fraction before the lookup, so a velocity of 63.5 selects like 63.
  return z.ZoneEntry(SaturatingInt(key), SaturatingInt(velocity));
}

// The pending step of the head is due.
template <bool One>
void RunEvent(const Record<One>& r, const CloudPool<One>& pool, int32_t now) {
  const int32_t h = pool.Head();
  // The envelope's own stage changes are handled in RunStageStep, so the switch sees what is left:
  // a grain's start and its end.
  if (pool.RunStageStep(h, now)) return;
  switch (pool.Get(h, G::kPending)) {
    // The order matters. GTr goes out before GrainCloudStartGrain sends Lng. The start writes the
    // attack length that BeginRamp reads and the distance that GrainCloudScheduleNext reads. The
    // ramp must have begun before scheduling, because with a grain limit of 0 the scheduler forces
    // this same grain into its release.
    case grain::kStepStart:
      r.F(C::kGTr) = 1.0f;
      Send(r, 1, 1.0f);
      GrainCloudStartGrain(r, h);
      pool.BeginRamp(h, now, G::kAttackLength, G::kAttackIncrement, grain::kStepAttackEnd, grain::kModeAttack);
      GrainCloudScheduleNext(r);
      break;
    // The slot is turned back into a waiting one, due at time 0, before the pool lets go of it. If
    // it is the last active slot the pool keeps it, and it starts again within the same tick; this
    // restarts the voice when GrainCloudScheduleNext had left nothing waiting.
    case grain::kStepEnd:
      GrainCursor<One>(r, C::SlotBase(h)).Reset();
      pool.SetWaiting(h, 0);
      pool.ReleaseHead();
      // GTr drops at the end of any grain, even while others still sound.
      r.F(C::kGTr) = 0.0f;
      Send(r, 1, 0.0f);
      break;
    default:
      break;
  }
}

// One tick of one voice: decay the held values, run the steps that are due, mix the active grains
// and move them on, then write the outputs and count the tick. A grain started in this tick is
// therefore already heard in it.
template <int Quality, bool Stereo, bool One>
void RunVoice(const Record<One>& r) {
  const SamplePlayer<One> z = PlayerOf<C>(r);
  z.F(player::kHeldL) = DecayHeld(z.F(player::kHeldL));
  z.F(player::kHeldR) = DecayHeld(z.F(player::kHeldR));
  const CloudPool<One> pool = CloudPoolOf(r);

  // The exchange takes the request and clears it in one step, so several Trigs between two ticks
  // make one pull. Acquire pairs with the release store in GrainCloudTrigHandler and makes the new
  // velocity visible to the grain start that follows.
  const bool pull = Shared(r, C::kPull).exchange(0.0f, std::memory_order_acquire) != 0.0f;
  // Several steps can run in one tick; a grain one tick long starts and ends here at a distance of
  // 1. The returned tick is the one after a possible rebase, so the counter must be advanced from
  // it and not from a value read earlier.
  const int32_t now = pool.RunClock(C::kNow, C::kNextEvent, kGrainCloudRebaseAt, pull,
                                    [&](int32_t t) { RunEvent(r, pool, t); });

  const float* attack = r.template Ptr<const float>(C::kAttackTable);
  const float* decay = r.template Ptr<const float>(C::kDecayTable);
  double sumL = 0.0, sumR = 0.0;
  int32_t g = pool.Head();
  // Active slots are linked from the head up to the first free one. The guard bounds the walk to
  // the pool size.
  for (int32_t guard = 0; g != pool.FirstFree() && g != grain::kNoSlot && guard < grain::kSlots; ++guard) {
    const int32_t b = C::SlotBase(g);
    const int32_t i = r.I(b + player::kPosition);
    const float f = r.F(b + player::kFraction);
    const double xl = ReadSample<Quality>(r.template Ptr<const float>(b + cursor::kDataL), i, f);
    // With a mono map the one channel feeds both sides, and the two pan gains alone make the
    // difference.
    const double xr = Stereo ? ReadSample<Quality>(r.template Ptr<const float>(b + cursor::kDataR), i, f) : xl;
    float& curL = r.F(b + G::kCurrentL);
    float& curR = r.F(b + G::kCurrentR);
    const float gainL = r.F(b + cursor::kGainL), gainR = r.F(b + cursor::kGainR);
    // Outside these modes the envelope is not evaluated and the gains computed last stay in force.
    if (r.I(b + G::kMode) >= grain::kModeSilent && r.I(b + G::kMode) <= grain::kModeRelease) {
      const double e = pool.EnvelopeValue(g, attack, decay);
      curL = static_cast<float>(gainL * e);
      curR = static_cast<float>(e * gainR);
    }
    sumL += static_cast<double>(curL) * xl;
    sumR += static_cast<double>(curR) * xr;

    // Advance, then keep the grain inside its segment.
    float& inc = r.F(b + player::kIncrement);
    float& slide = r.F(b + G::kSlide);
    float& fpos = r.F(b + cursor::kFloatPosition);
    // The slide changes the increment first, then the increment moves the position. Integer
    // position and fraction are both derived from the float position: 3.0 plus 1.5 gives position
    // 4 and fraction 0.5.
    inc = static_cast<float>(static_cast<double>(inc) + slide);
    fpos = static_cast<float>(static_cast<double>(fpos) + inc);
    int32_t pos = SaturatingInt(fpos);
    // An infinite or NaN position would give a NaN fraction and spoil the output, so it reads with
    // fraction 0.
    r.F(b + player::kFraction) = std::isfinite(fpos) ? fpos - std::trunc(fpos) : 0.0f;
    const int32_t length = r.I(b + cursor::kSegmentLength);
    if (r.I(b + player::kDirection) >= 0) {
      if (length > pos) {
        // A slide can carry the increment through zero. The grain then stops and holds its frame
        // instead of turning round; the reverse branch does the same with the sign swapped.
        if (inc < 0.0f) inc = slide = 0.0f;
      } else {
        // Holds the last frame: started at frame 22 of 100 the length is 78, the position stays at
        // 77 and frame 99 sounds until the grain ends. The float position is not pulled back, so
        // later ticks take this branch again.
        pos = length - 1;
        inc = slide = 0.0f;
      }
    } else if (length < pos) {
      if (inc > 0.0f) inc = slide = 0.0f;
    } else {
      pos = length + 1;
      inc = slide = 0.0f;
    }
    r.SetI(b + player::kPosition, pos);
    g = pool.Get(g, G::kNext);
  }
  z.F(player::kOutL) = static_cast<float>(sumL + z.F(player::kHeldL));
  z.F(player::kOutR) = static_cast<float>(sumR + z.F(player::kHeldR));
  // Stored after the events and the mix, so everything done in this tick works with the same time.
  r.SetI(C::kNow, now + 1);
}

void SetUpPoly(TModulMem* mem, TSModul* module, int32_t voice) {
  // A voice that UsableVoice refuses keeps its record untouched.
  if (UsableVoice<C, false>(mem, voice)) GrainCloudInitVoice(Record<false>(mem, voice), module);
}
void SetUpMono(TModulMem* mem, TSModul* module) {
  if (UsableVoice<C, true>(mem, 0)) GrainCloudInitVoice(Record<true>(mem), module);
}

template <int Quality>
void RegisterQuality() {
  for (bool stereo : {false, true})
    for (bool f : {false, true}) {
      // The third key field does not change the kernel: both of its values get the same pair, the
      // polyphonic form first and the mono form second.
      const KernelKey key{Quality, stereo, f};
      if (stereo)
        RegisterSampleKernel(kTypeGrainCloud, key, &GrainCloudKernel<Quality, true, false>,
                             &GrainCloudKernel<Quality, true, true>);
      else
        RegisterSampleKernel(kTypeGrainCloud, key, &GrainCloudKernel<Quality, false, false>,
                             &GrainCloudKernel<Quality, false, true>);
    }
}

}  // namespace

template <bool One>
double MsToFrames(const Record<One>& r, float ms) {
  // At 44.1 frames per millisecond 20 ms are 882 frames. The result keeps its fraction; callers
  // truncate where they need whole frames.
  return static_cast<double>(ms) * r.F(C::kPlayer + player::kFramesPerMs);
}

template <bool One>
double FramesToTicks(const Record<One>& r, float frames) {
  const SamplePlayer<One> z = PlayerOf<C>(r);
  // The time factor is the duration of a tick in seconds. At 44100 Hz with a 44100 Hz sample the
  // divisor is about 1, but float rounding turns 882 frames into 881.99997 ticks, which truncates
  // to 881.
  return static_cast<double>(frames) /
         (1000.0 * static_cast<double>(z.F(player::kTimeFactor)) * static_cast<double>(z.F(player::kFramesPerMs)));
}

template <bool One>
double TicksToFrames(const Record<One>& r, float ticks) {
  const SamplePlayer<One> z = PlayerOf<C>(r);
  // The inverse of FramesToTicks, used to express a jitter relative to the grain length in frames.
  return static_cast<double>(ticks) * static_cast<double>(z.F(player::kFramesPerMs)) * 1000.0 *
         static_cast<double>(z.F(player::kTimeFactor));
}

TGrainProps& GrainPropsOf(TSModul* module) {
  if (module != nullptr && module->mpGrainProps != nullptr) return *module->mpGrainProps;
  // Created on first use and kept for the life of the program, because voice records hold links
  // into it.
  static TGrainProps* props = CreateGrainProps(nullptr);
  return *props;
}

// The factor is 12 / ln 2: a ratio of 2 gives 12 semitones and 1 gives 0. A ratio of 0 gives minus
// infinity, which ends as an increment of 0; a negative one would give NaN, so the caller passes
// the absolute value.
double RatioToSemitones(float x) { return std::log(static_cast<double>(x)) * 17.312339782714844; }

float GrainGainCorrection(int32_t count) { return kGainCorrection[std::clamp(count, 0, grain::kSlots)]; }

template <bool One>
void GrainCloudSetZone(const Record<One>& r, TAudioFileMapEntry* entry) {
  ZoneInfo info;
  const bool has = entry != nullptr && GetSampleZones().Describe(entry, &info);
  PlayerOf<C>(r).SetZone(has ? entry : nullptr, has ? &info : nullptr);
  // Without a usable entry the holder is cleared, but gain, phase alignment and length keep the
  // values of the previous zone and no Lng is sent.
  if (!has) return;
  r.SetI(C::kPhaseAlign, info.phaseAlign);
  r.F(C::kZoneGain) = static_cast<float>(events::DecibelToGain(info.gainDb));
  r.F(C::kLng) = info.lengthMs;
  // Sent on every successful call, hence at each grain start with a zone, even if the zone has not
  // changed.
  Send(r, 0, info.lengthMs);
}

template <bool One>
void GrainCloudInitVoice(const Record<One>& r, TSModul* module) {
  RandomEnsureSeeded();
  const SamplePlayer<One> z = PlayerOf<C>(r);
  z.AttachModule(module);
  r.P(C::kOwnerMem) = module != nullptr ? module->mpMem : nullptr;
  r.SetI(C::kVoice, r.Voice());
  for (int32_t i = 0; i < grain::kSlots; ++i) GrainCursor<One>(r, C::SlotBase(i)).Restart(module);
  // The chain is rebuilt while counter and next event time go to 0, so the first grain is due on
  // the first tick after set-up.
  CloudPoolOf(r).InitChain();
  grain::LinkGrainProps<C>(r, GrainPropsOf(module));
  r.SetI(C::kNextEvent, 0);
  r.SetI(C::kNow, 0);
  Shared(r, C::kPull).store(0.0f, std::memory_order_relaxed);
  // The key and velocity cells are used as they stand; at key 0, for example, the holder begins
  // with the zone of key 0 until the first grain chooses its own.
  GrainCloudSetZone(r, LookUp(z, r.F(C::kKey), Shared(r, C::kVelocity).load(std::memory_order_relaxed)));
}

// Makes room under the grain limit, then puts the next grain in the queue. Called from a grain's
// start, after the distance is known.
template <bool One>
void GrainCloudScheduleNext(const Record<One>& r) {
  const CloudPool<One> pool = CloudPoolOf(r);
  const int32_t now = r.I(C::kNow);
  const float* attack = r.template Ptr<const float>(C::kAttackTable);
  const float* decay = r.template Ptr<const float>(C::kDecayTable);
  // Counted down locally, since a released grain stays in the pool's count until its release has
  // ended. With a limit of 1 and two active grains, one is released, c reaches 1 and the loop
  // stops.
  int32_t c = pool.Count();
  while (c > Link(r, C::kLinkMaxGrains)) {
    const int32_t g = pool.OldestPlaying();
    // Nothing is left to release, so no grain is queued. The starts pause until the last active
    // slot ends and RunEvent starts it again.
    if (g == grain::kNoSlot) return;
    pool.ForceRelease(g, now, attack, decay);
    --c;
  }
  pool.TakeFree(grain::TimeAfter(now, r.I(C::kDistance)));
}

template <bool One>
void GrainCloudStartGrain(const Record<One>& r, int32_t slot) {
  const SamplePlayer<One> z = PlayerOf<C>(r);
  const CloudPool<One> pool = CloudPoolOf(r);
  // Includes the grain being started, but not the next one, which is queued later. The first grain
  // of a voice sees 1.
  const int32_t count = pool.Count();
  const bool relative = Link(r, C::kLinkRelativeJitter) != 0;
  // The engine may give the memory its time factor after the voice set-up.
  z.F(player::kTimeFactor) = r.Mem()->mRateFactor;

  // 1. The distance to the next grain start, with the holder's zone from before this start.
  {
    const double d = Connected(r, C::kInDist) ? In(r, C::kInDist) : 20.0;
    // The random draws run in a fixed order: distance, pitch, length, position if its jitter is
    // connected, then pan if there is a zone. Moving one changes the sequence that follows from a
    // given random state.
    const double j = RandomBipolar(In(r, C::kInDisJ));
    // Relative jitter is a fraction of the distance: 10 ms with a draw of 0.5 gives 15 ms, against
    // 10.5 ms when absolute.
    const double ms = relative ? d + j * d : d + j;
    const int32_t frames = SaturatingInt(MsToFrames(r, static_cast<float>(ms)));
    const int32_t ticks = SaturatingInt(FramesToTicks(r, static_cast<float>(frames)));
    // At least one tick, also for zero or negative distances; otherwise the next start would fall
    // due again within this tick.
    r.SetI(C::kDistance, ticks < 1 ? 1 : ticks);
  }

  // 2. Pitch jitter.
  const double pj = Link(r, C::kLinkPitchJitterStatic) != 0 ? RandomBipolarStepped(In(r, C::kInPJ), count)
                                                           : RandomBipolar(In(r, C::kInPJ));

  // 3. Pitch and zone.
  const float velocity = Shared(r, C::kVelocity).load(std::memory_order_relaxed);
  const bool hasSel = Connected(r, C::kInSel);
  double pitch = 0.0;
  // D/F alone acts as a factor on the sample's own rate, so the zone must be found first, by Sel
  // or key 60, and the pitch is built from its root key: root 60 and D/F 2 give 72. In the other
  // branch the pitch comes first, jitter included, and picks the zone unless Sel does; there D/F
  // gives just the direction.
  if (!Connected(r, C::kInP) && Connected(r, C::kInDF)) {
    const float key = hasSel ? In(r, C::kInSel) : 60.0f;
    r.F(C::kKey) = key;
    GrainCloudSetZone(r, LookUp(z, key, velocity));
    double base = 0.0;
    ZoneInfo info;
    if (z.Entry() != nullptr && GetSampleZones().Describe(z.Entry(), &info))
      base = static_cast<double>(static_cast<float>(info.rootKey)) - info.fineTune;
    pitch = base + (RatioToSemitones(std::fabs(In(r, C::kInDF))) + pj);
  } else {
    pitch = (Connected(r, C::kInP) ? static_cast<double>(In(r, C::kInP)) : 60.0) + pj;
    const float key = hasSel ? In(r, C::kInSel) : static_cast<float>(pitch);
    r.F(C::kKey) = key;
    GrainCloudSetZone(r, LookUp(z, key, velocity));
  }
  z.SetPitch(static_cast<float>(pitch));
  TAudioFileMapEntry* entry = z.Entry();

  // 4. The map editor follows the zone after a Trig.
  if (Shared(r, C::kEditorRequest).exchange(0.0f, std::memory_order_relaxed) != 0.0f) {
    if (TAudioFileMap* map = z.Map()) GetSampleZones().SetCurrentEntry(map, entry);
    if (TSModul* module = z.Module()) module->NotifyMapEditor();
  }

  // 5. Grain length in ticks.
  double length = 0.0;
  if (Link(r, C::kLinkLengthRelDistance) != 0) {
    const double l = Connected(r, C::kInLen) ? In(r, C::kInLen) : 1.0;
    // Here Len and its jitter are multiples of the distance drawn in step 1: a distance of 441
    // ticks and Len 2 give 882 ticks, so neighbouring grains overlap.
    length = (l + RandomBipolar(In(r, C::kInLnJ))) * r.I(C::kDistance);
  } else {
    const double l = Connected(r, C::kInLen) ? In(r, C::kInLen) : 20.0;
    const double j = RandomBipolar(In(r, C::kInLnJ));
    const double ms = relative ? l + j * l : l + j;
    length = FramesToTicks(r, static_cast<float>(MsToFrames(r, static_cast<float>(ms))));
  }
  float L = static_cast<float>(length);
  // Written as a negation so that NaN also becomes one tick. The slide below divides by L.
  if (!(L >= 1.0f)) L = 1.0f;
  if (L > kMaxGrainLength) L = kMaxGrainLength;

  // 6. Start frame.
  int32_t s = 0;
  if (!Connected(r, C::kInPsJ)) {
    s = SaturatingInt(MsToFrames(r, In(r, C::kInPos)));
  } else {
    const double j = RandomBipolar(In(r, C::kInPsJ));
    // Relative jitter is a fraction of the grain length, which is why step 5 comes first: a draw
    // of -0.5 on 882 ticks moves the start about 441 frames back at equal rates. Absolute jitter
    // is in milliseconds.
    if (Link(r, C::kLinkPositionJitterRel) != 0)
      s = SaturatingInt(static_cast<double>(SaturatingInt(MsToFrames(r, In(r, C::kInPos)))) + TicksToFrames(r, L) * j);
    else
      s = SaturatingInt(MsToFrames(r, static_cast<float>(j + In(r, C::kInPos))));
  }
  const int32_t holderFrames = z.I(player::kFrameCount);
  if (s < 0) s = 0;
  // A position beyond the sample starts on its last frame: frame 999 of 1000.
  if (s >= holderFrames) s = entry != nullptr ? holderFrames - 1 : 0;

  // 7. Level.
  double level = r.F(C::kZoneGain);
  if (Connected(r, C::kInA)) level *= In(r, C::kInA);
  if (Link(r, C::kLinkGainCorrection) != 0) level *= GrainGainCorrection(count);

  // 8. Playback, only with a zone.
  const int32_t b = C::SlotBase(slot);
  const GrainCursor<One> cur(r, b);
  const SamplePlayer<One>& sp = cur.Player();
  if (entry != nullptr) {
    const bool reverse = In(r, C::kInDF) < 0.0f;
    ZoneInfo info;
    GetSampleZones().Describe(entry, &info);
    if (r.I(C::kPhaseAlign) != 0) {
      // The chunk's end lies within the sample in any case; a longer length moves no mark.
      float g = std::min(L, static_cast<float>(holderFrames));
      if (!reverse) {
        if (GetSampleZones().AlignChunk(entry, &s, &g)) L = g;
      } else {
        // A reverse grain begins at the chunk's end, so the chunk is asked for from s - L: 300 -
        // 882 = -582. If the analysis answers start 100 and length 50, the grain starts at 150.
        // The new L also shapes the slide and the envelope below; without an answer L and s stay
        // unaligned.
        int32_t start = SaturatingInt(static_cast<double>(s) - L);
        if (GetSampleZones().AlignChunk(entry, &start, &g)) {
          L = g;
          s = SaturatingInt(static_cast<double>(start) + L);
        }
      }
    }
    // Jitter, input and zone pan add up around 0 and map to 0..1. Pan -0.5 gives p = 0.25 and
    // gains of 0.9375 left and 0.4375 right; the centre gives 0.75 on both sides.
    double p = ((RandomBipolar(In(r, C::kInPnJ)) + In(r, C::kInPan)) + info.pan + 1.0) * 0.5;
    p = std::clamp(p, 0.0, 1.0);
    r.F(b + cursor::kKey) = r.F(C::kKey);
    r.F(b + cursor::kVelocity) = velocity;
    r.SetI(b + cursor::kSegmentStart, s);
    sp.SetI(player::kPosition, 0);
    sp.F(player::kFraction) = 0.0f;
    r.F(b + cursor::kFloatPosition) = 0.0f;
    const int64_t forwardLength = static_cast<int64_t>(sp.I(player::kFrameCount)) - s;
    // The length carries the direction, as RunVoice expects. A reverse grain from frame 22 gets 1
    // - 22 = -21 and is held at position -20, which is frame 2.
    r.SetI(b + cursor::kSegmentLength,
           reverse ? 1 - s : static_cast<int32_t>(std::clamp<int64_t>(forwardLength, INT32_MIN, INT32_MAX)));
    r.F(b + cursor::kGainL) = static_cast<float>((1.0 - p * p) * level);
    r.F(b + cursor::kGainR) = static_cast<float>((1.0 - (1.0 - p) * (1.0 - p)) * level);
    r.SetI(b + cursor::kLoopFlag, 0);
    cur.SetZone(LookUp(sp, r.F(b + cursor::kKey), r.F(b + cursor::kVelocity)));
    sp.F(player::kSignedRate) = reverse ? -sp.F(player::kRateFactor) : sp.F(player::kRateFactor);
    sp.SetI(player::kDirection, reverse ? -1 : 1);
    sp.F(player::kIncrement) =
        static_cast<float>(static_cast<double>(sp.F(player::kPitchFreq)) * sp.F(player::kSignedRate));
  }

  // 9. The slot plays at the holder's pitch.
  sp.SetPitch(z.F(player::kPitch));

  // 10. Pitch slide over the grain's length.
  float& slide = r.F(b + G::kSlide);
  slide = 0.0f;
  if (Connected(r, C::kInPS))
    slide = static_cast<float>((PitchToRatio(In(r, C::kInPS)) - 1.0) * sp.F(player::kIncrement) / L);

  // 11. Envelope lengths.
  double att = Connected(r, C::kInAtt) ? In(r, C::kInAtt) : 0.2;
  double dec = Connected(r, C::kInDec) ? In(r, C::kInDec) : 0.2;
  // Negative fractions become 0, and a pair that exceeds the whole grain is scaled down: 0.8 and
  // 0.6 become 0.8/1.4 and 0.6/1.4, which leaves no hold.
  grain::FitEnvelopeFractions(att, dec);
  const float attackLength = static_cast<float>(att * L);
  const float decayLength = static_cast<float>(dec * L);
  r.F(b + G::kAttackLength) = attackLength;
  r.F(b + G::kDecayLength) = decayLength;
  r.F(b + G::kHoldLength) = static_cast<float>((static_cast<double>(L) - decayLength) - attackLength);
}

template <bool One>
void GrainCloudTrigHandler(TModulMem* mem, int32_t voice, uint32_t bits) {
  if (!UsableVoice<C, One>(mem, voice) || EventsDropped(mem) || mem->mpMod->mpSampleMap == nullptr) return;
  const float value = std::bit_cast<float>(bits);
  // Zero, negative values and NaN are ignored.
  if (!(value > 0.0f)) return;
  const Record<One> r(mem, voice);
  // Only these three cells are written here: the kernel applies the request at its next tick,
  // so the time order is never changed under it.
  Shared(r, C::kVelocity).store(static_cast<float>(static_cast<double>(value) * 127.0), std::memory_order_relaxed);
  Shared(r, C::kEditorRequest).store(1.0f, std::memory_order_relaxed);
  // Stored last and with release order, so a kernel that sees the pull also sees the velocity and
  // the editor request written before it.
  Shared(r, C::kPull).store(1.0f, std::memory_order_release);
}

template <int Quality, bool Stereo, bool One>
void GrainCloudKernel(TModulMem* mem) {
  if constexpr (One) {
    RunVoice<Quality, Stereo, true>(Record<true>(mem));
  } else {
    Record<false> r(mem, 0);
    // One record is moved from voice to voice; the voices run in ascending order, and so do their
    // events.
    for (int32_t v = 0; v < mem->mNumVoices; ++v) {
      r.SetVoice(v);
      RunVoice<Quality, Stereo, false>(r);
    }
  }
}

void RegisterGrainCloudFamily() {
  RegisterPointerCells(kTypeGrainCloud, kGrainCloudPointerCells.data(), kGrainCloudPointerCount);
  // Qualities 0 to 2 are filled in; a module with another quality gets no kernel.
  RegisterQuality<0>();
  RegisterQuality<1>();
  RegisterQuality<2>();
  RegisterSampleEventRoutine(kRoutineGrainCloudTrig, &GrainCloudTrigHandler<false>, &GrainCloudTrigHandler<true>);
  RegisterSampleVoiceSetUp(kTypeGrainCloud, &SetUpPoly, &SetUpMono);
}

#define QB_GRAIN_CLOUD_FORMS(One)                                                  \
  template double MsToFrames<One>(const Record<One>&, float);                      \
  template double FramesToTicks<One>(const Record<One>&, float);                   \
  template double TicksToFrames<One>(const Record<One>&, float);                   \
  template void GrainCloudInitVoice<One>(const Record<One>&, TSModul*);            \
  template void GrainCloudSetZone<One>(const Record<One>&, TAudioFileMapEntry*);   \
  template void GrainCloudScheduleNext<One>(const Record<One>&);                   \
  template void GrainCloudStartGrain<One>(const Record<One>&, int32_t);            \
  template void GrainCloudTrigHandler<One>(TModulMem*, int32_t, uint32_t);
// The templates are defined in this source file, so both record forms are instantiated here for
// other units to link against. A new template declared in the header needs its line in the macro.
QB_GRAIN_CLOUD_FORMS(true)
QB_GRAIN_CLOUD_FORMS(false)
#undef QB_GRAIN_CLOUD_FORMS

#define QB_GRAIN_CLOUD_KERNELS(Q)                      \
  template void GrainCloudKernel<Q, false, false>(TModulMem*); \
  template void GrainCloudKernel<Q, false, true>(TModulMem*);  \
  template void GrainCloudKernel<Q, true, false>(TModulMem*);  \
  template void GrainCloudKernel<Q, true, true>(TModulMem*);
QB_GRAIN_CLOUD_KERNELS(0)
QB_GRAIN_CLOUD_KERNELS(1)
QB_GRAIN_CLOUD_KERNELS(2)
#undef QB_GRAIN_CLOUD_KERNELS

}  // namespace sample
