// Resynth and Pitch Former.
#include "kernels/sample/ResynthKernels.h"

#include <bit>
#include <climits>
#include <cmath>

#include "engine/FanOut.h"
#include "engine/TModulMem.h"
#include "kernels/events/ParamConversion.h"
#include "kernels/sample/AnalysisMarks.h"
#include "kernels/sample/SampleSelection.h"
#include "structure/TSModul.h"

namespace sample {

namespace {

using C = ResynthVoiceState;
using namespace player;

// Plays a sample as a chain of crossfaded grains for two module types. A voice keeps a traversal,
// which moves through the sample, and two grain cursors, the current one and the previous one that
// fades out. A gate sets the loop, the start and the selection; after that the kernel counts
// output samples down and starts a new chunk at 0. Starting a chunk copies the current grain to
// the previous one, looks up the zone again, sets up the new grain, moves the traversal and
// restarts the fade. The types differ in how a chunk gets its length and its reading rate.
constexpr double kResynthSmoothing = 0.1;
constexpr double kPitchFormerSmoothing = 0.8;
constexpr double kDefaultGrainMs = 5.0;
// ResynthStartChunk applies these limits to sample frames, PitchFormerStartGrain to output
// samples.
constexpr double kGrainMin = 5.0, kGrainMax = 20000.0;
constexpr double kSmoothMin = 0.00001, kSmoothMax = 1.0;
constexpr double kLowestPitchHz = 0.1;
// Any fade position above 1 makes RenderVoice leave out the previous grain.
constexpr float kStoppedFade = 10.0f;
// The traversal moves at most this many frames per chunk: a step from an unbounded input
// (or an infinite chunk) stays a finite whole-frame move.
constexpr double kMaxTraversalStep = 1073741824.0;

// Seconds per output sample, read from the memory at every chunk: the copies the players took at
// their set-up may predate the engine's rate.
template <bool One>
double TimeFactor(const Record<One>& r) {
  return r.Mem()->mRateFactor;
}

// Chunk counter and carry from a chunk of `length` output samples: an infinite length saturates
// (the grain plays on), NaN ends the chunks as a chunk shorter than one sample does.
template <bool One>
void CountChunk(const Record<One>& r, double length) {
  // The carry keeps the fractions of chunk lengths from being lost. A length of 110.25 with a
  // carry of 0.5 gives 110 samples and a carry of 0.75; the next such chunk gets 111.
  const double sum = static_cast<double>(r.F(C::kCarry)) + length;
  const int32_t n = SaturatingInt(sum);
  r.SetI(C::kCounter, n);
  // An infinite sum leaves an infinite rest, which would spoil every later chunk, so the carry
  // falls back to 0.
  const double rest = sum - n;
  r.F(C::kCarry) = std::isfinite(rest) ? static_cast<float>(rest) : 0.0f;
}

// Starts the crossfade of a new chunk over counter x m output samples.
template <bool One>
void StartFade(const Record<One>& r, double m) {
  m = Clamped(m, kSmoothMin, kSmoothMax);
  // A counter of 200 and m = 0.1 give an increment of 1/20, a fade over 20 samples. CountChunk
  // must have run before, because the counter is read here.
  r.F(C::kFadeInc) = static_cast<float>(1.0 / (static_cast<double>(r.I(C::kCounter)) * m));
  r.F(C::kFadePos) = 0.0f;
}

// The traversal's fraction moved by `step` frames, bounded.
template <bool One>
void MoveTraversal(const SamplePlayer<One>& p, double step) {
  // A NaN step leaves the traversal where it is. Other moves gather in the fraction until
  // StepTraversal hands it to LoopStep.
  if (step != step) return;
  step = Clamped(step, -kMaxTraversalStep, kMaxTraversalStep);
  p.F(kFraction) = static_cast<float>(static_cast<double>(p.F(kFraction)) + step);
}

// The engines' loop step. A backward traversal that has not moved yet (the gate's start at the
// loop end, fraction 0) stays where it is: taken as a forward step it would stop at once.
template <bool One>
void StepTraversal(const SamplePlayer<One>& p, const float* ls, const float* ll) {
  if (p.I(kDirection) < 0 && p.F(kFraction) == 0.0f) return;
  p.LoopStep(ls, ll, p.F(kFraction));
}

// LL connected at exactly 0: a loop of length 0 at LS, where the traversal stays.
template <bool One>
void FreezeOnEmptyLoop(const Record<One>& r, const SamplePlayer<One>& p) {
  const float* ll = InputOf(r, C::kInLL);
  // An unconnected LL is no empty loop. With LL at 0 the direction is set to 1, which gets
  // PitchFormerStartGrain past its stop test even if the traversal had ended.
  if (ll == nullptr || *ll != 0.0f) return;
  p.SetI(kLoopOn, 1);
  p.F(kSignedRate) = p.F(kRateFactor);
  p.F(kIncrement) = static_cast<float>(static_cast<double>(p.F(kPitchFreq)) * p.F(kSignedRate));
  p.SetI(kDirection, 1);
}

// Frame s = trunc(pos + SO) of the sample, inside 0 .. frame count - 1.
template <bool One>
int32_t GrainStart(const Record<One>& r, const SamplePlayer<One>& p, int32_t pos) {
  const double so = static_cast<double>(r.InFloat(C::kInSO)) * static_cast<double>(p.F(kFramesPerMs));
  // Position 1000 with an SO of 2 ms at 44.1 frames per ms gives 1088. With a frame count of 0 the
  // upper limit yields -1, which the last line turns into 0.
  int32_t s = SaturatingInt(static_cast<double>(pos) + so);
  const int32_t frames = p.I(kFrameCount);
  if (s < 0) s = 0;
  if (s >= frames) s = frames - 1;
  return s < 0 ? 0 : s;
}

template <bool One>
double Amplitude(const Record<One>& r) {
  return static_cast<double>(InputOr(r, C::kInA, 1.0f));
}

// Both grains stand still (Pitch Former stop): their outputs keep the frames read last.
template <bool One>
void StopGrains(const Record<One>& r) {
  for (int32_t base : {C::kCurrent, C::kPrevious}) {
    const SamplePlayer<One> gp(r, base);
    gp.F(kSignedRate) = 0.0f;
    gp.F(kIncrement) = 0.0f;
    gp.SetI(kDirection, 0);
    gp.F(kFraction) = 0.0f;
  }
  // A counter of -1 counts further down and so does not reach 0 again by itself. The fade position
  // is kept, so a stop in the middle of a crossfade freezes the mix as it was.
  r.SetI(C::kCounter, -1);
  r.F(C::kFadeInc) = 0.0f;
}

template <bool Pitch, bool Stereo, int Quality, bool One>
inline void RenderVoice(const Record<One>& r) {
  const SamplePlayer<One> p = PlayerOf<C>(r);
  double heldL = 0.0, heldR = 0.0;
  if constexpr (!Pitch) {
    // Resynth adds the output held at the gate and lets it decay, which bridges the jump from the
    // old sound to the new one.
    p.F(kHeldL) = DecayHeld(p.F(kHeldL));
    p.F(kHeldR) = DecayHeld(p.F(kHeldR));
    heldL = p.F(kHeldL);
    heldR = p.F(kHeldR);
  }
  // The new grain is set up before anything is read, so this very sample already comes from it. If
  // the start function returns early with the counter still at 0, the decrement below makes it -1
  // and no further chunk starts until the counter is set again.
  if (r.I(C::kCounter) == 0) {
    if constexpr (Pitch) PitchFormerStartGrain(r);
    else ResynthStartChunk(r);
  }
  const int32_t counter = r.I(C::kCounter);
  // The counter is read again because the start may have changed it. It stops at the lowest int32
  // instead of overflowing during a long pause.
  if (counter > INT32_MIN) r.SetI(C::kCounter, counter - 1);
  const float x = r.F(C::kFadePos) + r.F(C::kFadeInc);
  r.F(C::kFadePos) = x;
  constexpr int32_t cur = C::kCurrent, prev = C::kPrevious;
  const double a = ReadGrain<Quality>(r, cur, cursor::kDataL);
  // A mono kernel reads one channel and uses it twice; the two sides can still differ through
  // their pan gains.
  const double a2 = Stereo ? ReadGrain<Quality>(r, cur, cursor::kDataR) : a;
  const double gl = r.F(cur + cursor::kGainL), gr = r.F(cur + cursor::kGainR);
  // A linear crossfade: at x = 0.25 the new grain has a quarter of the weight and the old one
  // three quarters. Once x passes 1 the previous grain is neither read nor advanced.
  if (x <= 1.0f) {
    const double b = ReadGrain<Quality>(r, prev, cursor::kDataL);
    const double b2 = Stereo ? ReadGrain<Quality>(r, prev, cursor::kDataR) : b;
    const double xd = x, yd = 1.0 - xd;
    p.F(kOutL) = static_cast<float>(gl * xd * a + heldL + r.F(prev + cursor::kGainL) * yd * b);
    p.F(kOutR) = static_cast<float>(gr * xd * a2 + heldR + r.F(prev + cursor::kGainR) * yd * b2);
    AdvanceGrain(r, prev);
  } else {
    p.F(kOutL) = static_cast<float>(gl * a + heldL);
    p.F(kOutR) = static_cast<float>(gr * a2 + heldR);
  }
  // Advancing after the read makes the first output of a grain its start frame.
  AdvanceGrain(r, cur);
}

template <bool One>
void SetUpPoly(TModulMem* mem, TSModul* module, int32_t voice) {
  if (!UsableVoice<C, One>(mem, voice)) return;
  ResynthInitVoice(Record<One>(mem, voice), module);
}
void SetUpMono(TModulMem* mem, TSModul* module) { SetUpPoly<true>(mem, module, 0); }

// The gate's first half, shared by both types: loop bounds on release; held outputs, loop set-up
// and start position on a gate-on. False when nothing more is to be done.
template <bool One>
bool GateStart(const Record<One>& r, float g) {
  const SamplePlayer<One> p = PlayerOf<C>(r);
  const double st = r.InFloat(C::kInSt);
  p.F(kGate) = g;
  // Written as a negated comparison so that a NaN gate counts as a release, like 0 and negative
  // values.
  if (!(g > 0.0f)) {
    // Unless the loop is on and meant to run in the release, the bounds are opened to the whole
    // sample, so the traversal can leave the loop and play to the end.
    if (!(p.I(kLoopOn) != 0 && p.I(kLoopInRelease) != 0)) {
      p.SetI(kLoopStart, 0);
      p.SetI(kLoopEnd, p.I(kFrameCount) - 1);
    }
    return false;
  }
  // The outputs are saved before the new start; RenderVoice fades these values out for Resynth.
  p.F(kHeldL) = p.F(kOutL);
  p.F(kHeldR) = p.F(kOutR);
  p.SetUpLoop(InputOf(r, C::kInLS), InputOf(r, C::kInLL), false);
  p.StartAt(st * static_cast<double>(p.F(kFramesPerMs)));
  return true;
}

template <bool Stereo, int Quality>
void RegisterCell() {
  const KernelKey key{Quality, Stereo, false};
  RegisterSampleKernel(kTypeResynth, key, &ResynthKernel<false, Stereo, Quality, false>,
                       &ResynthKernel<false, Stereo, Quality, true>);
  RegisterSampleKernel(kTypePitchFormer, key, &ResynthKernel<true, Stereo, Quality, false>,
                       &ResynthKernel<true, Stereo, Quality, true>);
}

}  // namespace

// NaN fails the first comparison and gives lo, so a NaN input cannot pass through.
double Clamped(double x, double lo, double hi) {
  if (!(x >= lo)) return lo;
  return x > hi ? hi : x;
}

template <bool One>
void SendVoiceEvent(const Record<One>& r, int32_t output, float value) {
  // Without an owner nothing is sent. AttachGrainVoice fills the owner and voice cells used here.
  if (auto* owner = r.template Ptr<TModulMem>(C::kOwnerMem))
    events::SendEventBits(owner, output, One ? 0 : r.I(C::kVoice), std::bit_cast<uint32_t>(value));
}

// The zone lookup of the stored selection.
template <bool One>
TAudioFileMapEntry* SelectedEntry(const Record<One>& r) {
  return PlayerOf<C>(r).ZoneEntry(SaturatingInt(r.F(C::kSelKey)), SaturatingInt(r.F(C::kSelVelocity)));
}

// The selection of a chunk or gate: Sel, else the value of P; the velocity of a gate above 0.
template <bool One>
void Select(const Record<One>& r) {
  r.F(C::kSelKey) = InputOr(r, C::kInSel, r.InFloat(C::kInP));
  const float gate = PlayerOf<C>(r).F(kGate);
  // The velocity is updated by a gate above 0 and otherwise kept, so chunks that start after the
  // release still select with the velocity of the note. A gate of 0.5 gives 63.5, which the lookup
  // cuts to 63.
  if (gate > 0.0f) r.F(C::kSelVelocity) = static_cast<float>(127.0 * static_cast<double>(gate));
}

// Sets up the grain at `base` from frame s: the selection, the segment from s, the gains, the
// zone, forward reading at the rate factor.
template <bool One>
void SetUpGrain(const Record<One>& r, int32_t base, int32_t s, float fraction, double amplitude, int32_t loopFlag) {
  const SamplePlayer<One> p = PlayerOf<C>(r);
  const GrainCursor<One> g(r, base);
  const SamplePlayer<One>& gp = g.Player();
  r.F(base + cursor::kKey) = r.F(C::kSelKey);
  r.F(base + cursor::kVelocity) = r.F(C::kSelVelocity);
  r.SetI(base + cursor::kSegmentStart, s);
  // A grain counts its position from its segment start, not from the start of the sample;
  // ResynthPosition adds the two.
  gp.SetI(kPosition, 0);
  gp.F(kFraction) = fraction;
  r.F(base + cursor::kFloatPosition) = fraction;
  // The frame count here is still that of the zone the cursor had before, because SetZone follows
  // further down.
  r.SetI(base + cursor::kSegmentLength, gp.I(kFrameCount) - s);
  ZoneInfo info;
  const double pan = p.Entry() != nullptr && GetSampleZones().Describe(p.Entry(), &info) ? info.pan : 0.0;
  PanGains(pan + static_cast<double>(r.InFloat(C::kInPan)), amplitude, &r.F(base + cursor::kGainL),
           &r.F(base + cursor::kGainR));
  r.SetI(base + cursor::kLoopFlag, loopFlag);
  g.SetZone(gp.ZoneEntry(SaturatingInt(r.F(C::kSelKey)), SaturatingInt(r.F(C::kSelVelocity))));
  // A segment measured against a shorter sample than the new one: the rest of the new sample,
  // so that the grain never reads before its start.
  if (r.I(base + cursor::kSegmentLength) < 1) {
    // With an old sample of 50 frames, a new one of 500 and a start at 100, the first length is
    // -50 and is replaced by 400. A length of at least 1 remains even if the start lies beyond the
    // new sample.
    const int32_t rest = gp.I(kFrameCount) - r.I(base + cursor::kSegmentStart);
    r.SetI(base + cursor::kSegmentLength, rest < 1 ? 1 : rest);
  }
  // The rate follows SetZone, so it is taken from the player as it stands with the new zone.
  gp.F(kSignedRate) = gp.F(kRateFactor);
  gp.F(kIncrement) = static_cast<float>(static_cast<double>(gp.F(kPitchFreq)) * gp.F(kSignedRate));
  gp.SetI(kDirection, 1);
}

template <bool One>
void ShowPlayingEntry(const SamplePlayer<One>& p) {
  if (TAudioFileMap* map = p.Map()) GetSampleZones().SetCurrentEntry(map, p.Entry());
  if (TSModul* module = p.Module()) module->NotifyMapEditor();
}

void PanGains(double pan, double a, float* gainL, float* gainR) {
  // The pan from -1 to 1 becomes p from 0 to 1. The centre gives 0.75 on both sides, hard left
  // gives 1 and 0. Sums beyond the range, such as zone pan plus input pan, stop at the ends.
  const double p = Clamped((pan + 1.0) * 0.5, 0.0, 1.0);
  *gainL = static_cast<float>((1.0 - p * p) * a);
  *gainR = static_cast<float>((1.0 - (1.0 - p) * (1.0 - p)) * a);
}

float ZoneGain(float db) { return static_cast<float>(events::DecibelToGain(db)); }

template <bool One>
void ResynthSetZone(const Record<One>& r, TAudioFileMapEntry* entry) {
  const SamplePlayer<One> p = PlayerOf<C>(r);
  p.SetLoopZone(entry);
  ZoneInfo info;
  // Without a describable zone the analysis flag, gain and length keep their former values and no
  // event is sent. Otherwise the length goes out at every call, also when the zone is the same as
  // before.
  if (p.Entry() == nullptr || !GetSampleZones().Describe(p.Entry(), &info)) return;
  r.SetI(C::kAnalysis, info.phaseAlign);
  r.F(C::kZoneGain) = ZoneGain(info.gainDb);
  r.F(C::kLng) = info.lengthMs;
  SendVoiceEvent(r, 0, r.F(C::kLng));
}

template <bool One>
void CopyGrainCursor(const Record<One>& r, int32_t to, int32_t from) {
  for (int32_t k = 0; k < cursor::kFields; ++k) {
    // The module field is left out, since AttachGrainVoice hands the module to both grains.
    if (k == kModule) continue;
    if (cursor::Kind(k) == FieldKind::kPtr) r.P(to + k) = r.P(from + k);
    else r.SetI(to + k, r.I(from + k));
  }
}

template <bool One>
void AttachGrainVoice(const Record<One>& r, TSModul* module, void (*setZone)(const Record<One>&, TAudioFileMapEntry*)) {
  // Owner and voice must be in place before setZone runs, because setting the zone may already
  // send the length event. The player is attached first as well, since the zone lookup goes
  // through it.
  r.P(C::kOwnerMem) = module != nullptr ? module->mpMem : nullptr;
  r.SetI(C::kVoice, One ? 0 : r.Voice());
  PlayerOf<C>(r).AttachLoopModule(module);
  setZone(r, SelectedEntry(r));
  GrainCursor<One>(r, C::kCurrent).Attach(module);
  GrainCursor<One>(r, C::kPrevious).Attach(module);
}

template <bool One>
void ResynthInitVoice(const Record<One>& r, TSModul* module) {
  AttachGrainVoice(r, module, &ResynthSetZone<One>);
  const SamplePlayer<One> p = PlayerOf<C>(r);
  // A voice that is moving, or has a loop that runs in the release, starts a new chunk at its next
  // sample; other voices keep their counter.
  if ((p.I(kLoopOn) != 0 && p.I(kLoopInRelease) != 0) || p.I(kDirection) != 0) r.SetI(C::kCounter, 0);
}

template <bool One>
void ResynthStartChunk(const Record<One>& r) {
  const SamplePlayer<One> p = PlayerOf<C>(r);
  if (p.Entry() == nullptr) return;
  const double m = InputOr(r, C::kInSm, static_cast<float>(kResynthSmoothing));
  FreezeOnEmptyLoop(r, p);
  const float* ls = InputOf(r, C::kInLS);
  const float* ll = InputOf(r, C::kInLL);
  // LS and LL are read again at each chunk while the gate is on, so changes take effect at chunk
  // borders. After a release without a release loop the wide bounds set by GateStart are left
  // alone.
  if (p.F(kGate) != 0.0f || p.I(kLoopInRelease) != 0) p.SetUpLoop(ls, ll, false);
  // Carries out the move that the chunk before left in the fraction. Its result decides below
  // whether the voice has come to an end.
  StepTraversal(p, ls, ll);
  if (p.I(kDirection) == 0) {
    GrainCursor<One>(r, C::kCurrent).Reset();
    GrainCursor<One>(r, C::kPrevious).Reset();
    r.SetI(C::kCounter, -1);
    r.F(C::kFadePos) = kStoppedFade;
    r.F(C::kFadeInc) = 0.0f;
    return;
  }
  r.F(C::kPos) = static_cast<float>(static_cast<double>(p.I(kPosition)) / static_cast<double>(p.F(kFramesPerMs)));
  SendVoiceEvent(r, 1, r.F(C::kPos));
  // The copy comes before the new selection, so the old grain fades out with its own zone and
  // gains.
  CopyGrainCursor(r, C::kPrevious, C::kCurrent);
  Select(r);
  ResynthSetZone(r, SelectedEntry(r));
  p.SetPitch(InputOr(r, C::kInP, 60.0f));
  ZoneInfo info;
  if (p.Entry() == nullptr || !GetSampleZones().Describe(p.Entry(), &info)) return;
  const bool aligned = r.I(C::kAnalysis) != 0;
  float g = static_cast<float>(static_cast<double>(InputOr(r, C::kInGr, static_cast<float>(kDefaultGrainMs))) *
                               static_cast<double>(p.F(kFramesPerMs)));
  int32_t pos = p.I(kPosition);
  // A zone marked for alignment but without usable marks is counted and then plays on with the
  // plain position and length.
  if (aligned) {
    if (info.marks.Usable()) MarkAlignedChunk(info.marks, pos, g);
    else CountMissingMarks();
  }
  const int32_t s = GrainStart(r, p, pos);
  // A NaN length stays NaN, and the chunks end.
  double grain = g;
  // Plain comparisons let NaN through, unlike Clamped, which would turn it into the lower limit.
  if (grain < kGrainMin) grain = kGrainMin;
  if (grain > kGrainMax) grain = kGrainMax;
  // An aligned grain starts on a whole frame. Otherwise it takes over the traversal's fraction, so
  // the start is not rounded to a frame.
  SetUpGrain(r, C::kCurrent, s, aligned ? 0.0f : p.F(kFraction), Amplitude(r) * r.F(C::kZoneGain), 0);
  const SamplePlayer<One> gp(r, C::kCurrent);
  gp.SetPitch(p.F(kPitch));
  const double ratio = PitchToRatio(static_cast<float>(static_cast<double>(p.F(kPitch)) -
                                                       (static_cast<double>(info.rootKey) - info.fineTune)));
  const double t = TimeFactor(r);
  // Converts sample frames to output samples. 220.5 frames of a 44.1 kHz sample, at an engine rate
  // of 44.1 kHz and a ratio of 2, last 110.25 samples.
  CountChunk(r, grain / (static_cast<double>(info.sampleRate) * t * ratio));
  // Dividing Sp by the ratio takes the pitch out of the travel speed, so the tempo holds while the
  // pitch changes. With Sp unconnected the factor is 1 and the traversal moves as far as the grain
  // reads, so tempo follows pitch.
  const double k = InputConnected(r.Mem(), C::kInSp) ? static_cast<double>(r.InFloat(C::kInSp)) / ratio : 1.0;
  const double d = aligned ? grain : static_cast<double>(r.I(C::kCounter)) * std::fabs(p.F(kIncrement));
  // The move is stored now but takes effect when the next chunk calls StepTraversal. The direction
  // gives its sign.
  MoveTraversal(p, static_cast<double>(p.I(kDirection)) * d * k);
  StartFade(r, m);
}

template <bool One>
void PitchFormerStartGrain(const Record<One>& r) {
  const SamplePlayer<One> p = PlayerOf<C>(r);
  FreezeOnEmptyLoop(r, p);
  if (p.I(kDirection) == 0) {
    StopGrains(r);
    return;
  }
  const double m = InputOr(r, C::kInSm, static_cast<float>(kPitchFormerSmoothing));
  // The old grain is saved before the selection can change the zone. If the lookup then fails,
  // StopGrains freezes both.
  CopyGrainCursor(r, C::kPrevious, C::kCurrent);
  Select(r);
  ResynthSetZone(r, SelectedEntry(r));
  p.SetPitch(InputOr(r, C::kInP, 60.0f));
  ZoneInfo info;
  if (p.Entry() == nullptr || !GetSampleZones().Describe(p.Entry(), &info)) {
    StopGrains(r);
    return;
  }
  const double t = TimeFactor(r);
  const double f = p.F(kPitchFreq);
  // The spacing of grains is one period of the pitch in output samples: 100 Hz at 44.1 kHz gives
  // 441. Below the lowest pitch a period of ten seconds is used, which also avoids dividing by 0;
  // the limit below then shortens it.
  double q = f < kLowestPitchHz ? 10.0 / t : 1.0 / (f * t);
  int32_t pos = p.I(kPosition);
  if (info.marks.Usable()) MarkOfPosition(info.marks, pos);
  else CountMissingMarks();
  const int32_t s = GrainStart(r, p, pos);
  if (q < kGrainMin) q = kGrainMin;
  if (q > kGrainMax) q = kGrainMax;
  SetUpGrain(r, C::kCurrent, s, 0.0f, Amplitude(r) * r.F(C::kZoneGain), 0);
  // The grain reads at the sample's own rate shifted by FS, whatever P, root key and tuning.
  const SamplePlayer<One> gp(r, C::kCurrent);
  ZoneInfo grainInfo;
  const double grainRate = gp.Entry() != nullptr && GetSampleZones().Describe(gp.Entry(), &grainInfo)
                               ? static_cast<double>(grainInfo.sampleRate)
                               : 0.0;
  // Replaces the increment from SetUpGrain. Here P sets how often grains start and FS how fast
  // they read. A 22.05 kHz sample in a 44.1 kHz engine at ratio 1 advances half a frame per output
  // sample.
  gp.F(kIncrement) = static_cast<float>(PitchToRatio(r.InFloat(C::kInFS)) * grainRate * t);
  // Keeps the frequency in step with the new increment, since elsewhere the increment is the
  // product of the two. A rate factor of 0 cannot be divided by and leaves the frequency as it
  // was.
  if (gp.F(kRateFactor) != 0.0f)
    gp.F(kPitchFreq) = static_cast<float>(static_cast<double>(gp.F(kIncrement)) / gp.F(kRateFactor));
  CountChunk(r, q);
  const double k = InputOr(r, C::kInSp, 1.0f);
  // Output samples times frames per sample times speed: 441 samples at equal rates and an Sp of
  // 0.5 move the traversal 220.5 frames.
  MoveTraversal(p, static_cast<double>(p.I(kDirection)) * q * (static_cast<double>(info.sampleRate) * t) * k);
  const float* ls = InputOf(r, C::kInLS);
  const float* ll = InputOf(r, C::kInLL);
  if (p.F(kGate) != 0.0f || p.I(kLoopInRelease) != 0) p.SetUpLoop(ls, ll, false);
  // The traversal steps at the end of this start, so the next grain finds its position ready;
  // ResynthStartChunk steps at its beginning instead.
  if (p.Entry() != nullptr) StepTraversal(p, ls, ll);
  StartFade(r, m);
}

template <bool One>
void ResynthGateHandler(TModulMem* mem, int32_t voice, uint32_t bits) {
  if (!UsableVoice<C, One>(mem, voice) || EventsDropped(mem)) return;
  const Record<One> r(mem, One ? 0 : voice);
  const float g = std::bit_cast<float>(bits);
  // A release ends here: the running grains go on, and the loop bounds just set are met at the
  // next chunk.
  if (!GateStart(r, g)) return;
  const SamplePlayer<One> p = PlayerOf<C>(r);
  // Must follow GateStart, which stores the gate that the velocity is derived from.
  Select(r);
  ResynthSetZone(r, SelectedEntry(r));
  p.SetPitch(InputOr(r, C::kInP, 60.0f));
  ShowPlayingEntry(p);
  if (p.Entry() == nullptr) return;
  // The gate grain carries no zone gain; it is the first chunk's fading-out grain.
  SetUpGrain(r, C::kCurrent, p.I(kPosition), p.F(kFraction), Amplitude(r), 0);
  SamplePlayer<One>(r, C::kCurrent).SetPitch(p.F(kPitch));
  // The next rendered sample starts a chunk, which moves this grain to the previous cursor and
  // fades it out against the new one. Clearing the carry makes chunk lengths of a note independent
  // of the note before.
  r.SetI(C::kCounter, 0);
  r.F(C::kCarry) = 0.0f;
}

template <bool One>
void PitchFormerGateHandler(TModulMem* mem, int32_t voice, uint32_t bits) {
  if (!UsableVoice<C, One>(mem, voice) || EventsDropped(mem)) return;
  const Record<One> r(mem, One ? 0 : voice);
  if (!GateStart(r, std::bit_cast<float>(bits))) return;
  // The first grain starts inside the event, without waiting for the kernel.
  PitchFormerStartGrain(r);
  ShowPlayingEntry(PlayerOf<C>(r));
  // If the start stopped the grains, the counter is negative and would stay so; 0 makes the kernel
  // try once more at its next sample.
  if (r.I(C::kCounter) < 0) r.SetI(C::kCounter, 0);
}

template <bool Pitch, bool Stereo, int Quality, bool One>
void ResynthKernel(TModulMem* mem) {
  ForEachVoice<One>(mem, [](const Record<One>& r) { RenderVoice<Pitch, Stereo, Quality, One>(r); });
}

template <bool One>
float ResynthPosition(const Record<One>& r) {
  // A result of -1 means there is no sample, which a real frame index cannot be. The sum is formed
  // in 64 bits so that it cannot overflow.
  if (PlayerOf<C>(r).I(kFrameCount) == 0) return -1.0f;
  const int64_t at = static_cast<int64_t>(r.I(C::kCurrent + cursor::kSegmentStart)) + r.I(C::kCurrent + kPosition);
  return static_cast<float>(at);
}

void RegisterResynthFamily() {
  // Both types share the record layout and the voice set-up; they part at the kernels and the gate
  // routines.
  for (int32_t type : {kTypeResynth, kTypePitchFormer}) {
    RegisterPointerCells(type, kResynthPointerCells.data(), static_cast<int32_t>(kResynthPointerCells.size()));
    RegisterSampleVoiceSetUp(type, &SetUpPoly<false>, &SetUpMono);
  }
  RegisterCell<false, 0>();
  RegisterCell<false, 1>();
  RegisterCell<false, 2>();
  RegisterCell<true, 0>();
  RegisterCell<true, 1>();
  RegisterCell<true, 2>();
  RegisterSampleEventRoutine(kRoutineResynthGate, &ResynthGateHandler<false>, &ResynthGateHandler<true>);
  RegisterSampleEventRoutine(kRoutinePitchFormerGate, &PitchFormerGateHandler<false>, &PitchFormerGateHandler<true>);
}

// The templates are defined in this source file, so both voice forms are instantiated here for
// other translation units to link against. A new template used elsewhere needs its line in this
// list.
#define QB_RESYNTH_FORMS(One)                                                 \
  template void ResynthInitVoice<One>(const Record<One>&, TSModul*);          \
  template void ResynthSetZone<One>(const Record<One>&, TAudioFileMapEntry*); \
  template void CopyGrainCursor<One>(const Record<One>&, int32_t, int32_t);   \
  template void ResynthStartChunk<One>(const Record<One>&);                   \
  template void PitchFormerStartGrain<One>(const Record<One>&);               \
  template void ResynthGateHandler<One>(TModulMem*, int32_t, uint32_t);       \
  template void PitchFormerGateHandler<One>(TModulMem*, int32_t, uint32_t);   \
  template float ResynthPosition<One>(const Record<One>&);                     \
  template void SendVoiceEvent<One>(const Record<One>&, int32_t, float);       \
  template TAudioFileMapEntry* SelectedEntry<One>(const Record<One>&);         \
  template void Select<One>(const Record<One>&);                               \
  template void SetUpGrain<One>(const Record<One>&, int32_t, int32_t, float, double, int32_t); \
  template void ShowPlayingEntry<One>(const SamplePlayer<One>&);                  \
  template void AttachGrainVoice<One>(const Record<One>&, TSModul*, void (*)(const Record<One>&, TAudioFileMapEntry*));
QB_RESYNTH_FORMS(true)
QB_RESYNTH_FORMS(false)
#undef QB_RESYNTH_FORMS

#define QB_RESYNTH_KERNELS(Pitch, Stereo)                          \
  template void ResynthKernel<Pitch, Stereo, 0, true>(TModulMem*);  \
  template void ResynthKernel<Pitch, Stereo, 1, true>(TModulMem*);  \
  template void ResynthKernel<Pitch, Stereo, 2, true>(TModulMem*);  \
  template void ResynthKernel<Pitch, Stereo, 0, false>(TModulMem*); \
  template void ResynthKernel<Pitch, Stereo, 1, false>(TModulMem*); \
  template void ResynthKernel<Pitch, Stereo, 2, false>(TModulMem*);
QB_RESYNTH_KERNELS(false, false)
QB_RESYNTH_KERNELS(false, true)
QB_RESYNTH_KERNELS(true, false)
QB_RESYNTH_KERNELS(true, true)
#undef QB_RESYNTH_KERNELS

}  // namespace sample
