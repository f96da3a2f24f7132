// Vizu Reze.
#include "kernels/sample/BeatLoopKernels.h"

#include <bit>
#include <climits>
#include <cmath>

#include "engine/TModulMem.h"
#include "kernels/sample/AnalysisMarks.h"
#include "kernels/sample/SampleSelection.h"
#include "structure/TSModul.h"

namespace sample {

namespace {

using C = BeatLoopVoiceState;
using namespace player;

constexpr int32_t kTicksPer16th = 6;
constexpr int32_t kSliceLead = 3;  // ticks before its 16th-note boundary a slice starts
constexpr double kDefaultSmoothing = 0.1;
constexpr int32_t kNoZone16ths = 16;
constexpr float kNoZoneFramesPer16th = 100.0f;

// Adds in 64 bits and clamps, so a counter left running stays at the largest int32 instead of
// wrapping to negative values.
int32_t SaturatingAdd(int32_t a, int32_t b) {
  const int64_t s = static_cast<int64_t>(a) + b;
  return s > INT32_MAX ? INT32_MAX : s < INT32_MIN ? INT32_MIN : static_cast<int32_t>(s);
}

// The voice stops: the player stands, the held outputs take the last ones, both slices fall silent.
template <bool One>
void StopVoice(const Record<One>& r) {
  const SamplePlayer<One> p = PlayerOf<C>(r);
  p.Stop(p.I(kPosition));
  GrainCursor<One>(r, C::kCurrent).Reset();
  GrainCursor<One>(r, C::kPrevious).Reset();
}

// The first frame of the new slice, wrapped into the sample and, with the analysis flag, moved
// to keep the distance from its mark that the previous slice had reached.
template <bool One>
int32_t SliceStart(const Record<One>& r, const SamplePlayer<One>& p) {
  const int64_t frames = p.I(kFrameCount);
  const double so = r.InFloat(C::kInSO);
  int64_t start = SaturatingInt((static_cast<double>(r.I(C::kPos16)) + so) * static_cast<double>(r.F(C::kFramesPer16th)));
  // A slice after the restart begins three ticks ahead of its boundary, so its start moves back by
  // the frames played in that time: 16th 4 at frame 2400, with 100 samples a tick and an increment
  // of 1, starts at 2100. The restart slice sounds at once and gets no lead.
  if (r.I(C::kTickCount) != 0)
    start = SaturatingInt(static_cast<double>(start) -
                          (3.0 * static_cast<double>(r.I(C::kTickSamples))) * static_cast<double>(p.F(kIncrement)));
  // A start before frame 0 counts back from the last frame: -300 in 9600 frames gives 9299. One
  // that reaches back further than the sample is held at 0.
  if (start < 0) {
    start = frames - 1 + start;
    if (start < 0) start = 0;
  } else if (start >= frames) {
    start %= frames;
  }
  if (r.I(C::kAnalysis) == 0) return static_cast<int32_t>(start);
  ZoneInfo info;
  if (p.Entry() == nullptr || !GetSampleZones().Describe(p.Entry(), &info) || !info.marks.Usable()) {
    CountMissingMarks();
    return static_cast<int32_t>(start);
  }
  // The previous slice's place only means something in the same sample.
  const SamplePlayer<One> b(r, C::kPrevious);
  if (b.Entry() != p.Entry()) return static_cast<int32_t>(start);
  const MarkTable& t = info.marks;
  // BeatLoopStartSlice has already copied the sounding slice to kPrevious, so this is the frame it
  // has reached, held inside the sample before it indexes the marks.
  int64_t old = static_cast<int64_t>(r.I(C::kPrevious + cursor::kSegmentStart)) + b.I(kPosition);
  if (old < 0) old = 0;
  if (old > frames - 1) old = frames - 1;
  const auto mark = [&t](int64_t frame) { return static_cast<int64_t>(t.marks[std::min<int64_t>(frame / t.hop, t.count - 1)]); };
  // The distance can be negative, since a mark may lie after the frame in its block. With hop 220
  // and marks 0, 227, 447, a start of 300 snaps to 227; an old frame of 500 is 53 past mark 447,
  // so the slice starts at 280.
  start = mark(start) + (old - mark(old));
  if (start < 0) start = 0;
  if (start > frames - 1) start = frames - 1;
  return static_cast<int32_t>(start);
}

// Takes one clock tick; the branches use the count before it rises. Tick 0 restarts, ticks 3, 9,
// 15 start the slice of the next 16th, and ticks 6, 12, 18 are the boundaries where that 16th
// begins to sound and its number is sent.
template <bool One>
void Clock(const Record<One>& r, float value) {
  // The negated test also turns away NaN.
  if (!(value > 0.0f)) return;
  // The interval must be stored first: the slice start, the crossfade length and the silence test
  // in RenderVoice all work from it.
  r.SetI(C::kTickSamples, r.I(C::kSamplesSinceTick));
  r.SetI(C::kSamplesSinceTick, 0);
  const int32_t t = r.I(C::kTickCount);
  if (t == 0) {
    r.SetI(C::kPos16, SaturatingInt(r.InFloat(C::kInSt)));
    BeatLoopWindow(r);
    r.F(C::kP16) = static_cast<float>(r.I(C::kPos16));
    SendVoiceEvent(r, 2, r.F(C::kP16));
    r.F(C::kCt16) = 0.0f;
    SendVoiceEvent(r, 3, r.F(C::kCt16));
    BeatLoopStartSlice(r);
  } else if (t % kTicksPer16th == kSliceLead) {
    // The raised position goes out before BeatLoopStartSlice folds it: in a loop of 16ths 4 to 7
    // the wrap sends 8 and then plays 16th 4.
    r.SetI(C::kPos16, SaturatingAdd(r.I(C::kPos16), 1));
    r.F(C::kP16) = static_cast<float>(r.I(C::kPos16));
    SendVoiceEvent(r, 2, r.F(C::kP16));
    BeatLoopStartSlice(r);
  } else if (t % kTicksPer16th == 0) {
    r.F(C::kCt16) = static_cast<float>(t / kTicksPer16th);
    SendVoiceEvent(r, 3, r.F(C::kCt16));
    // The boundary ends the crossfade even if the clock has sped up and the ramp is unfinished.
    r.F(C::kFadePos) = r.F(C::kFadeTarget);
    r.F(C::kFadeInc) = 0.0f;
  }
  // Raised last, because BeatLoopStartSlice and SliceStart recognise the restart by a count of 0.
  r.SetI(C::kTickCount, SaturatingAdd(t, 1));
}

template <bool Stereo, int Quality, bool One>
inline void RenderVoice(const Record<One>& r) {
  const SamplePlayer<One> p = PlayerOf<C>(r);
  r.SetI(C::kSamplesSinceTick, SaturatingAdd(r.I(C::kSamplesSinceTick), 1));
  const float x = r.F(C::kFadePos) + r.F(C::kFadeInc);
  r.F(C::kFadePos) = x;
  if (x >= r.F(C::kFadeTarget)) {
    // A finished ramp holds still. The silence test sits inside this branch, so a crossfade under
    // way runs to its end first.
    r.F(C::kFadeInc) = 0.0f;
    // The clock has stopped: silence until the next slice.
    if (2 * static_cast<int64_t>(r.I(C::kTickSamples)) < r.I(C::kSamplesSinceTick)) {
      GrainCursor<One>(r, C::kCurrent).Reset();
      GrainCursor<One>(r, C::kPrevious).Reset();
    }
  }
  constexpr int32_t a = C::kCurrent, b = C::kPrevious;
  AdvanceGrain(r, a);
  const double ya = ReadGrain<Quality>(r, a, cursor::kDataL);
  const double ya2 = Stereo ? ReadGrain<Quality>(r, a, cursor::kDataR) : ya;
  // A short crossfade can step past 1, where the previous slice would get a negative weight; from
  // then on that slice is neither read nor advanced.
  if (x > 1.0f) {
    p.F(kOutL) = static_cast<float>(ya * r.F(a + cursor::kGainL));
    p.F(kOutR) = static_cast<float>(ya2 * r.F(a + cursor::kGainR));
    return;
  }
  AdvanceGrain(r, b);
  const double yb = ReadGrain<Quality>(r, b, cursor::kDataL);
  const double yb2 = Stereo ? ReadGrain<Quality>(r, b, cursor::kDataR) : yb;
  const double xd = x, xr = 1.0 - xd;
  p.F(kOutL) = static_cast<float>(r.F(a + cursor::kGainL) * (ya * xd) + r.F(b + cursor::kGainL) * (yb * xr));
  p.F(kOutR) = static_cast<float>(r.F(a + cursor::kGainR) * (ya2 * xd) + r.F(b + cursor::kGainR) * (yb2 * xr));
}

template <bool One>
void SetUpPoly(TModulMem* mem, TSModul* module, int32_t voice) {
  if (!UsableVoice<C, One>(mem, voice)) return;
  BeatLoopInitVoice(Record<One>(mem, voice), module);
}
void SetUpMono(TModulMem* mem, TSModul* module) { SetUpPoly<true>(mem, module, 0); }

template <bool Stereo, int Quality>
void RegisterCell() {
  RegisterSampleKernel(kTypeVizuReze, KernelKey{Quality, Stereo, false}, &BeatLoopKernel<Stereo, Quality, false>,
                       &BeatLoopKernel<Stereo, Quality, true>);
}

}  // namespace

template <bool One>
void BeatLoopSetUpZone(const Record<One>& r, TAudioFileMapEntry* entry) {
  ResynthSetZone(r, entry);
  const SamplePlayer<One> p = PlayerOf<C>(r);
  ZoneInfo info;
  if (p.Entry() == nullptr || !GetSampleZones().Describe(p.Entry(), &info)) {
    r.SetI(C::kNum16ths, kNoZone16ths);
    r.F(C::kFramesPer16th) = kNoZoneFramesPer16th;
    return;
  }
  // Falls back to 16 when the zone gives no count, which keeps the divisor below above 0.
  const int32_t n = info.sixteenths > 0 ? info.sixteenths : kNoZone16ths;
  r.SetI(C::kNum16ths, n);
  r.F(C::kFramesPer16th) = static_cast<float>(p.I(kFrameCount)) / static_cast<float>(n);
  r.F(C::kL16) = static_cast<float>(n);
  SendVoiceEvent(r, 1, r.F(C::kL16));
}

template <bool One>
void BeatLoopWindow(const Record<One>& r) {
  const SamplePlayer<One> p = PlayerOf<C>(r);
  const int64_t n = r.I(C::kNum16ths);
  const double perSixteenth = r.F(C::kFramesPer16th);
  int64_t ls = SaturatingInt(InputOr(r, C::kInLS, 0.0f));
  int64_t ll = InputConnected(r.Mem(), C::kInLL) ? SaturatingInt(r.InFloat(C::kInLL)) : n;
  if (ls < 0) ls = 0;
  if (ll < 1) ll = 0;
  else if (ll > n) ll = n;
  // LL wins over LS: in 16 sixteenths, LS 14 with LL 4 becomes LS 12.
  if (ls + ll > n) ls = n - ll;
  const int32_t first = SaturatingInt(static_cast<double>(ls) * perSixteenth);
  p.SetI(kLoopStart, first);
  // With length 0 the position is put back on LS at each slice, so the same 16th repeats.
  if (ll == 0) {
    r.SetI(C::kPos16, static_cast<int32_t>(ls));
    p.SetI(kLoopEnd, SaturatingInt(static_cast<double>(first) + perSixteenth));
    return;
  }
  // Brings the position into the block of LL 16ths that holds LS, then one length up if it lies
  // before LS: with LS 6 and LL 4, position 9 gives 5 and then 9, and position 10 gives 6.
  int64_t pos = r.I(C::kPos16) % ll + (ls / ll) * ll;
  if (pos < ls) pos += ll;
  r.SetI(C::kPos16, static_cast<int32_t>(pos));
  p.SetI(kLoopEnd, SaturatingInt(static_cast<double>(first) + static_cast<double>(ll) * perSixteenth));
}

template <bool One>
void BeatLoopInitVoice(const Record<One>& r, TSModul* module) {
  AttachGrainVoice(r, module, &BeatLoopSetUpZone<One>);
}

template <bool One>
void BeatLoopStartSlice(const Record<One>& r) {
  const SamplePlayer<One> p = PlayerOf<C>(r);
  // Copied before anything else changes: the old slice goes on sounding under the crossfade, and
  // SliceStart measures from it.
  CopyGrainCursor(r, C::kPrevious, C::kCurrent);
  BeatLoopWindow(r);
  Select(r);
  BeatLoopSetUpZone(r, SelectedEntry(r));
  p.SetI(kDirection, 1);
  p.SetPitch(InputOr(r, C::kInP, 60.0f));
  // The new sample may have fewer 16ths, so the window is taken again: with LS and LL unconnected,
  // position 12 of 16 becomes 4 in a sample of 8.
  BeatLoopWindow(r);
  if (r.I(C::kNotifyPending) != 0) {
    r.SetI(C::kNotifyPending, 0);
    ShowPlayingEntry(p);
  }
  if (p.Entry() == nullptr) {
    StopVoice(r);
  } else {
    const double amp = static_cast<double>(InputOr(r, C::kInA, 1.0f)) * r.F(C::kZoneGain);
    SetUpGrain(r, C::kCurrent, SliceStart(r, p), 0.0f, amp, 1);
  }
  SamplePlayer<One>(r, C::kCurrent).SetPitch(p.F(kPitch));
  r.F(C::kFadeTarget) = 1.0f;
  if (r.I(C::kTickCount) == 0) {
    r.F(C::kFadeInc) = 0.0f;
    r.F(C::kFadePos) = 1.0f;
    return;
  }
  // Sm is the share of the three lead ticks that the crossfade takes: 0.5 at 100 samples a tick
  // gives 150 samples. The lower bound keeps the divisor above 0.
  const double sm = Clamped(InputOr(r, C::kInSm, static_cast<float>(kDefaultSmoothing)), 0.00001, 1.0);
  const int32_t tick = r.I(C::kTickSamples);
  // Two ticks with no sample between them measure 0, and the crossfade then finishes in one
  // sample.
  r.F(C::kFadeInc) = tick <= 0 ? 1.0f : static_cast<float>(1.0 / (3.0 * static_cast<double>(tick) * sm));
  r.F(C::kFadePos) = 0.0f;
}

template <bool One>
void BeatLoopClockEvent(TModulMem* mem, int32_t voice, uint32_t bits) {
  if (!UsableVoice<C, One>(mem, voice) || EventsDropped(mem)) return;
  Clock(Record<One>(mem, One ? 0 : voice), std::bit_cast<float>(bits));
}

// Arms a restart and starts no slice itself: the next clock tick finds count 0 and selects with
// the new gate.
template <bool One>
void BeatLoopResetEvent(TModulMem* mem, int32_t voice, uint32_t bits) {
  if (!UsableVoice<C, One>(mem, voice) || EventsDropped(mem)) return;
  const float value = std::bit_cast<float>(bits);
  if (!(value > 0.0f)) return;
  const Record<One> r(mem, One ? 0 : voice);
  r.SetI(C::kTickCount, 0);
  PlayerOf<C>(r).F(kGate) = value;
  r.SetI(C::kNotifyPending, 1);
}

// Sets the count and then acts as that tick: 9 starts a slice and leaves 10. The count is taken
// even while events are dropped. A value of 0, or a negative or NaN one, sets the count to 0 and
// waits for the next clock tick, as Clock ignores 0.
template <bool One>
void BeatLoopClockPositionEvent(TModulMem* mem, int32_t voice, uint32_t bits) {
  if (!UsableVoice<C, One>(mem, voice)) return;
  float value = std::bit_cast<float>(bits);
  if (!(value >= 0.0f)) value = 0.0f;
  const Record<One> r(mem, One ? 0 : voice);
  r.SetI(C::kTickCount, SaturatingInt(value));
  if (EventsDropped(mem)) return;
  Clock(r, value);
}

// Does not ask EventsDropped, so run and stop also act during a bulk update.
template <bool One>
void BeatLoopRunEvent(TModulMem* mem, int32_t voice, uint32_t bits) {
  if (!UsableVoice<C, One>(mem, voice)) return;
  const Record<One> r(mem, One ? 0 : voice);
  if (std::bit_cast<float>(bits) > 0.0f) r.SetI(C::kTickCount, 0);
  else StopVoice(r);
}

template <bool Stereo, int Quality, bool One>
void BeatLoopKernel(TModulMem* mem) {
  ForEachVoice<One>(mem, [](const Record<One>& r) { RenderVoice<Stereo, Quality, One>(r); });
}

void RegisterBeatLoopFamily() {
  RegisterPointerCells(kTypeVizuReze, kBeatLoopPointerCells.data(), static_cast<int32_t>(kBeatLoopPointerCells.size()));
  RegisterSampleVoiceSetUp(kTypeVizuReze, &SetUpPoly<false>, &SetUpMono);
  RegisterCell<false, 0>();
  RegisterCell<false, 1>();
  RegisterCell<false, 2>();
  RegisterCell<true, 0>();
  RegisterCell<true, 1>();
  RegisterCell<true, 2>();
  RegisterSampleEventRoutine(kRoutineBeatLoopClock, &BeatLoopClockEvent<false>, &BeatLoopClockEvent<true>);
  RegisterSampleEventRoutine(kRoutineBeatLoopReset, &BeatLoopResetEvent<false>, &BeatLoopResetEvent<true>);
  RegisterSampleEventRoutine(kRoutineBeatLoopClockPosition, &BeatLoopClockPositionEvent<false>,
                             &BeatLoopClockPositionEvent<true>);
  RegisterSampleEventRoutine(kRoutineBeatLoopRun, &BeatLoopRunEvent<false>, &BeatLoopRunEvent<true>);
}

// The templates are defined here and not in the header, so a form used elsewhere must be listed; a
// new quality or handler needs its own line.
#define QB_BEAT_LOOP_FORMS(One)                                                  \
  template void BeatLoopInitVoice<One>(const Record<One>&, TSModul*);            \
  template void BeatLoopSetUpZone<One>(const Record<One>&, TAudioFileMapEntry*); \
  template void BeatLoopWindow<One>(const Record<One>&);                         \
  template void BeatLoopStartSlice<One>(const Record<One>&);                     \
  template void BeatLoopClockEvent<One>(TModulMem*, int32_t, uint32_t);          \
  template void BeatLoopResetEvent<One>(TModulMem*, int32_t, uint32_t);          \
  template void BeatLoopClockPositionEvent<One>(TModulMem*, int32_t, uint32_t);  \
  template void BeatLoopRunEvent<One>(TModulMem*, int32_t, uint32_t);            \
  template void BeatLoopKernel<false, 0, One>(TModulMem*);                       \
  template void BeatLoopKernel<false, 1, One>(TModulMem*);                       \
  template void BeatLoopKernel<false, 2, One>(TModulMem*);                       \
  template void BeatLoopKernel<true, 0, One>(TModulMem*);                        \
  template void BeatLoopKernel<true, 1, One>(TModulMem*);                        \
  template void BeatLoopKernel<true, 2, One>(TModulMem*);
QB_BEAT_LOOP_FORMS(true)
QB_BEAT_LOOP_FORMS(false)
#undef QB_BEAT_LOOP_FORMS

}  // namespace sample
