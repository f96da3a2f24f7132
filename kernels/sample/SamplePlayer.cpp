// The sample player's operations, in both memory forms.
#include "kernels/sample/SamplePlayer.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/TModulMem.h"
#include "structure/ModuleFlags.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"

namespace sample {

namespace {
// Overrides nothing, so each query gets the answer built into ISampleZones itself.
class NoZones : public ISampleZones {};
NoZones gNoZones;
// Never null: it starts at gNoZones and SetSampleZones turns null back into it, so GetSampleZones
// can dereference without a test. The object is not owned and must outlive its use here.
ISampleZones* gZones = &gNoZones;
}  // namespace

ISampleZones& GetSampleZones() { return *gZones; }
void SetSampleZones(ISampleZones* zones) { gZones = zones != nullptr ? zones : &gNoZones; }

bool EventsDropped(const TModulMem* mem) {
  const TSModul* owner = mem->mpMod;
  // An owner without an ensemble still receives events; only a missing owner or a nonzero recall
  // depth drops them.
  return owner == nullptr || (owner->mpEnsemble != nullptr && owner->mpEnsemble->GetRecallDepth() != 0);
}

// Eight zeros cover the four-point reader, which touches i to i + 3, for positions 0 to 4.
const float kSilentPoly[8] = {};
const float kSilentMono[8] = {};

template <bool One>
const float* SampleDataPointer(const TAudioFileMapEntry* entry, int32_t channel, int32_t first) {
  ZoneInfo info;
  if (entry == nullptr || !GetSampleZones().Describe(entry, &info)) return Silence<One>();
  // Any channel above 0 reads the second buffer, any other the first.
  const float* d = info.data[channel > 0 ? 1 : 0];
  if (d == nullptr) return Silence<One>();
  // Only the lower bound is clamped; the caller keeps first inside the data.
  return d + (first < 0 ? 0 : first);
}

using namespace player;

template <bool One>
void SamplePlayer<One>::RefreshRate() const {
  // Direction is the master state and the signed rate follows it. Any positive or negative value
  // is normalised to 1 or -1; with factor 0.5 and direction -3, the rate becomes -0.5 and the
  // direction -1. At 0 the voice is stopped and its increment stays as it is, so a pitch change
  // cannot set it moving.
  const int32_t dir = I(kDirection);
  if (dir > 0) {
    F(kSignedRate) = F(kRateFactor);
    SetI(kDirection, 1);
  } else if (dir < 0) {
    F(kSignedRate) = -F(kRateFactor);
    SetI(kDirection, -1);
  } else {
    return;
  }
  F(kIncrement) = static_cast<float>(static_cast<double>(F(kPitchFreq)) * F(kSignedRate));
}

template <bool One>
void SamplePlayer<One>::SetPitch(float p) const {
  F(kPitch) = p;
  F(kPitchFreq) = static_cast<float>(PitchFrequency(p));
  RefreshRate();
}

template <bool One>
void SamplePlayer<One>::AttachModule(TSModul* module) const {
  P(kMap) = module != nullptr ? module->mpSampleMap : nullptr;
  F(kTimeFactor) = r_.Mem()->mRateFactor;
  P(kModule) = module;
}

template <bool One>
void SamplePlayer<One>::AttachLoopModule(TSModul* module) const {
  AttachModule(module);
  const bool osc = module != nullptr && module->mFlags.Test(kFlagByte2, kFlag2OscillatorMode);
  SetI(kOscMode, osc ? 1 : 0);
  // Only switched on here: outside oscillator mode the flag keeps its earlier value.
  if (osc) SetI(kLoopOn, 1);
  F(kTimeFactorCopy) = r_.Mem()->mRateFactor;
}

template <bool One>
TAudioFileMapEntry* SamplePlayer<One>::ZoneEntry(int32_t key, int32_t velocity) const {
  TAudioFileMap* map = Map();
  return map != nullptr ? GetSampleZones().GetZoneEntry(map, key, velocity) : nullptr;
}

template <bool One>
void SamplePlayer<One>::SetEntry(TAudioFileMapEntry* entry, const ZoneInfo* info) const {
  TSModul* module = Module();
  if (entry == nullptr || info == nullptr) {
    P(kEntry) = nullptr;
    // One frame rather than none keeps frames - 1 at 0 for the clamps that use it.
    SetI(kFrameCount, 1);
    F(kFramesPerMs) = 1.0f;
    if (module != nullptr) module->mpDisplayedEntry.store(nullptr, std::memory_order_release);
    return;
  }
  P(kEntry) = entry;
  SetI(kFrameCount, info->frames);
  F(kFramesPerMs) = static_cast<float>(info->sampleRate) * 0.001f;
  // The module's views poll the shown entry at their timer tick: the audio thread never calls
  // into a view, which the GUI thread may be deleting.
  if (module != nullptr) module->mpDisplayedEntry.store(entry, std::memory_order_release);
}

template <bool One>
void SamplePlayer<One>::SetZone(TAudioFileMapEntry* entry, const ZoneInfo* info) const {
  SetEntry(info != nullptr ? entry : nullptr, info);
  if (entry == nullptr || info == nullptr) {
    F(kFraction) = 0.0f;
    SetI(kPosition, 0);
    F(kSignedRate) = 0.0f;
    F(kIncrement) = 0.0f;
    // With direction 0, a later SetPitch leaves the increment at 0.
    SetI(kDirection, 0);
    // The last output is kept as the held value, so the voice can fade from it rather than jump to
    // silence.
    F(kHeldL) = F(kOutL);
    F(kHeldR) = F(kOutR);
    return;
  }
  SetI(kReverse, info->reverse);
  F(kRateFactor) = info->rateFactor;
  RefreshRate();
}

template <bool One>
void SamplePlayer<One>::SetLoopZone(TAudioFileMapEntry* entry) const {
  ZoneInfo info;
  const bool has = entry != nullptr && GetSampleZones().Describe(entry, &info);
  SetZone(has ? entry : nullptr, has ? &info : nullptr);
  if (!has) {
    SetI(kLoopStart, 0);
    SetI(kLoopEnd, 1);
    return;
  }
  SetI(kLoopOn, info.loopOn);
  SetI(kPingPong, info.pingPong);
  SetI(kLoopInRelease, info.loopInRelease);
  const int32_t frames = I(kFrameCount);
  // End before start: this order leaves start <= end <= frames - 1. A window of 1200 to 1500
  // carried into a 1000-frame sample becomes 999 to 999.
  if (I(kLoopEnd) >= frames) SetI(kLoopEnd, frames - 1);
  if (I(kLoopEnd) < I(kLoopStart)) SetI(kLoopStart, I(kLoopEnd));
  if (I(kPosition) >= frames) SetI(kPosition, frames - 1);
  if (I(kOscMode) == 0) F(kRateFactor) = info.rateFactor;
  RefreshRate();
  // A stopped voice is set moving again when the new entry loops through release; it goes on from
  // the clamped position, not from a new start.
  if (I(kLoopOn) != 0 && I(kLoopInRelease) != 0 && I(kDirection) == 0) {
    const bool back = I(kReverse) != 0;
    F(kSignedRate) = back ? -F(kRateFactor) : F(kRateFactor);
    SetI(kDirection, back ? -1 : 1);
    F(kIncrement) = static_cast<float>(static_cast<double>(F(kPitchFreq)) * F(kSignedRate));
  }
}

template <bool One>
void SamplePlayer<One>::Stop(int32_t position) const {
  SetI(kPosition, position);
  F(kSignedRate) = 0.0f;
  F(kIncrement) = 0.0f;
  SetI(kDirection, 0);
  F(kFraction) = 0.0f;
  F(kHeldL) = F(kOutL);
  F(kHeldR) = F(kOutR);
}

template <bool One>
void SamplePlayer<One>::StartAt(double s) const {
  int32_t position = SaturatingInt(s);
  // Infinity and NaN have no usable fractional part, so they give 0.
  F(kFraction) = std::isfinite(s) ? static_cast<float>(s - std::trunc(s)) : 0.0f;
  const int32_t frames = I(kFrameCount);
  if (I(kReverse) != 0) {
    // Uses the window as it stands, so the loop points must be set first. With 200 to 800 in 1000
    // frames, a reversed start at 0 moves to 800 and one at 1200 to 999; a forward start at 900
    // moves to 200.
    if (position <= I(kLoopStart)) position = I(kLoopEnd);
    else if (position >= frames) position = frames - 1;
    F(kSignedRate) = -F(kRateFactor);
    SetI(kDirection, -1);
  } else {
    if (position > I(kLoopEnd)) position = I(kLoopStart);
    else if (position <= 0) position = 0;
    F(kSignedRate) = F(kRateFactor);
    SetI(kDirection, 1);
  }
  SetI(kPosition, position);
  F(kIncrement) = static_cast<float>(static_cast<double>(F(kPitchFreq)) * F(kSignedRate));
}

template <bool One>
bool SamplePlayer<One>::SetUpLoop(const float* lsIn, const float* llIn, bool wrap) const {
  ZoneInfo info;
  TAudioFileMapEntry* entry = Entry();
  if (entry == nullptr || !GetSampleZones().Describe(entry, &info)) {
    SetI(kPosition, 0);
    F(kFraction) = 0.0f;
    return false;
  }
  const int64_t frames = I(kFrameCount);
  // The entry's loop is edited while voices play: one whose end is not above its start (a loop
  // just drawn, or an end read before the start moved past it) plays as no loop rather than
  // holding the voice on one frame, and so does an entry loop switched off meanwhile (but in
  // the oscillator mode, which always loops; a loop the LS and LL inputs give is the module's).
  const bool switchedOff = lsIn == nullptr && llIn == nullptr && info.loopOn == 0 && I(kOscMode) == 0;
  if (I(kLoopOn) == 0 || switchedOff || (llIn == nullptr && info.loopEnd <= info.loopStart)) {
    SetI(kLoopStart, 0);
    SetI(kLoopEnd, static_cast<int32_t>(frames - 1));
    return false;
  }
  const double k = F(kFramesPerMs);
  // Inputs are in milliseconds: 10 ms at 44.1 frames per ms is frame 441.
  int64_t ls = lsIn != nullptr ? SaturatingInt(static_cast<double>(*lsIn) * k) : info.loopStart;
  int64_t ll = llIn != nullptr ? SaturatingInt(static_cast<double>(*llIn) * k)
                               : static_cast<int64_t>(info.loopEnd) - info.loopStart;
  if (ls < 0) ls = 0;
  if (ll < 0) {
    // A loop that ends before it starts is an empty loop at its start, inside the sample.
    ll = 0;
    if (ls > frames - 1) ls = frames - 1;
  } else {
    if (ll > frames) ll = frames;
    // The length wins over the start: start 800 with length 300 in 1000 frames becomes 700 to
    // 1000. The end may therefore equal the frame count.
    if (ls + ll > frames) ls = frames - ll;
  }
  const bool osc = I(kOscMode) != 0;
  // Rounds the start down to a multiple of the length: 1000 with length 300 becomes 900.
  if (osc && ll > 0) ls = (ls / ll) * ll;
  SetI(kLoopStart, static_cast<int32_t>(ls));
  SetI(kLoopEnd, static_cast<int32_t>(ls + ll));
  if (wrap) {
    // A zero length must leave before the modulo below; the voice rests on the loop start and
    // still counts as looping.
    if (ll <= 0) {
      SetI(kPosition, static_cast<int32_t>(ls));
      return true;
    }
    // Folds by whole loop lengths, keeping the phase. For a loop of 500 to 800, position 1250
    // gives 50 + 300 = 350, below the start, so one more length makes 650.
    int64_t pos = I(kPosition) % ll + (ls / ll) * ll;
    if (pos < ls) pos += ll;
    SetI(kPosition, static_cast<int32_t>(pos));
  }
  if (!osc) return true;
  const float copy = F(kTimeFactorCopy);
  // Scaling by the length makes the increment proportional to it, so the loop's repeat rate
  // depends on pitch and not on how long the loop is.
  const float scale = ll > 0 ? static_cast<float>(static_cast<double>(ll) * copy) : copy;
  if (F(kRateFactor) > 0.0f) F(kRateFactor) = scale;
  else if (F(kRateFactor) < 0.0f) F(kRateFactor) = -scale;
  RefreshRate();
  return true;
}

template <bool One>
void SamplePlayer<One>::LoopStep(const float* ls, const float* ll, double moved) const {
  const bool forward = moved >= 0.0;
  // Positions are carried in 64 bits: a huge step from an input cannot overflow them.
  int64_t pos = I(kPosition);
  if (forward) {
    const int32_t n = SaturatingInt(moved);
    pos += n;
    F(kFraction) = static_cast<float>(moved - n);
    if (pos < I(kLoopEnd)) {
      SetI(kPosition, static_cast<int32_t>(pos));
      return;
    }
  } else {
    // Steps one frame further back so that the fraction is not negative: moved -1.25 takes 2
    // frames and leaves 0.75. An exact -2 takes 3 and leaves 1.0, which is the same place.
    const int64_t n = static_cast<int64_t>(SaturatingInt(-moved)) + 1;
    pos -= n;
    F(kFraction) = static_cast<float>(moved + static_cast<double>(n));
    if (pos >= I(kLoopStart)) {
      SetI(kPosition, static_cast<int32_t>(pos));
      return;
    }
  }
  // A zero gate means released: the loop then goes on only if it is set to loop in release.
  const bool loops = I(kLoopOn) != 0 && !(F(kGate) == 0.0f && I(kLoopInRelease) == 0);
  if (!loops) {
    Stop(forward ? I(kLoopEnd) - 1 : I(kLoopStart));
    return;
  }
  // The overshot position is stored first because SetUpLoop folds the stored one. It also reads
  // the loop points afresh, so edits take effect at each wrap.
  SetI(kPosition, static_cast<int32_t>(std::clamp<int64_t>(pos, INT32_MIN, INT32_MAX)));
  if (!SetUpLoop(ls, ll, true)) {
    // The loop went away (an empty entry loop): the voice plays on through the sample and stops
    // at its end as one without loop.
    if (forward ? pos < I(kLoopEnd) : pos >= I(kLoopStart)) return;
    Stop(forward ? I(kLoopEnd) - 1 : I(kLoopStart));
    return;
  }
  pos = I(kPosition);
  if (I(kPingPong) != 0) {
    F(kSignedRate) = -F(kSignedRate);
    F(kIncrement) = static_cast<float>(static_cast<double>(F(kPitchFreq)) * F(kSignedRate));
    SetI(kDirection, -I(kDirection));
    // Mirrors the folded position inside the window. In 500 to 800, a forward overshoot to 810
    // folds to 510 and reflects to 790; a backward one to 490 folds to 790 and reflects to 510.
    pos = forward ? I(kLoopEnd) - (pos - I(kLoopStart)) : static_cast<int64_t>(I(kLoopStart)) + I(kLoopEnd) - pos;
  }
  // Every read stays inside the sample and its margin.
  SetI(kPosition, static_cast<int32_t>(std::clamp<int64_t>(pos, 0, I(kFrameCount))));
}

template <bool One>
void SamplePlayer<One>::GetLoopMarkers(float* start, float* end) const {
  const int32_t frames = I(kFrameCount);
  *start = *end = -1.0f;
  if (frames <= 0) return;
  // A loop end equal to the frame count gives -1: a 700 to 1000 loop in 1000 frames shows only its
  // start.
  const auto inside = [frames](int32_t f) { return f >= 0 && f <= frames - 1 ? static_cast<float>(f) : -1.0f; };
  *start = inside(I(kLoopStart));
  *end = inside(I(kLoopEnd));
}

// The template bodies live in this source file, so both memory forms are instantiated here for
// other sources to link against.
template class SamplePlayer<true>;
template class SamplePlayer<false>;
template const float* SampleDataPointer<true>(const TAudioFileMapEntry*, int32_t, int32_t);
template const float* SampleDataPointer<false>(const TAudioFileMapEntry*, int32_t, int32_t);

}  // namespace sample
