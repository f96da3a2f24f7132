// The fixed pool of grain slots that the granular modules keep in every voice: 192 slots in one
// chain ordered by event time (the active slots from the head up to the first free slot, then
// the free slots, then a terminal slot that is never used as a grain), an age order over the
// active slots, and the forced release that bounds the grains that play.
//
// Slot links are slot indices stored in int32 cells, kNoSlot for none. The slot record layout S
// names the fields the pool uses, counted from the slot's first field:
//   kFields, kEventTime, kPending, kMode, kNext, kPrev, kNewer, kOlder (int32),
//   kPhase, kAttackIncrement, kDecayIncrement, kDecayLength, kReleaseLevel (f32).
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "engine/FanOut.h"
#include "kernels/sample/SampleRecord.h"
#include "structure/GrainProps.h"

class TSModul;

namespace sample {

namespace grain {
// The list header, from its first field.
constexpr int32_t kHead = 0;
constexpr int32_t kFirstFree = 1;
constexpr int32_t kCount = 2;
constexpr int32_t kOldest = 3;
constexpr int32_t kNewest = 4;
constexpr int32_t kHeaderFields = 5;

constexpr int32_t kSlots = 192;
constexpr int32_t kTerminal = kSlots - 1;
constexpr int32_t kNoSlot = -1;

// Pending steps.
constexpr int32_t kStepEnd = 0;
constexpr int32_t kStepStart = 1;
constexpr int32_t kStepAttackEnd = 2;
constexpr int32_t kStepHoldEnd = 3;
// Envelope modes.
constexpr int32_t kModeSilent = 0;
constexpr int32_t kModeAttack = 1;
constexpr int32_t kModeHold = 2;
constexpr int32_t kModeDecay = 3;
constexpr int32_t kModeRelease = 4;

// Envelope phase units of one stage, the largest table index, the longest forced release.
constexpr float kPhaseRange = 4096.0f;
constexpr int32_t kLastPhase = 4095;
constexpr float kReleaseCap = 64.0f;
// Bound on the events of one tick: a damaged chain cannot hang the kernel.
constexpr int32_t kMaxEventsPerTick = 4 * kSlots + 8;

// The tick `length` ticks after `now`, truncated toward zero, saturated at the int32 range.
inline int32_t TimeAfter(int32_t now, double length) { return SaturatingInt(static_cast<double>(now) + length); }

// An input value for a grain start: NaN reads 0, and the value is kept within +-1e30, so every
// sum formed from it stays finite.
constexpr float kInputLimit = 1e30f;
template <bool One>
float BoundedInput(const Record<One>& r, int32_t k) {
  const float x = r.InFloat(k);
  if (!(x == x)) return 0.0f;
  return std::clamp(x, -kInputLimit, kInputLimit);
}

// The int32 a link cell points at (0 without a link).
template <bool One>
int32_t LinkedInt(const Record<One>& r, int32_t k) {
  const int32_t* p = r.template Ptr<const int32_t>(k);
  return p != nullptr ? *p : 0;
}

// Sends `value` on event output `output` from the voice of a record of layout C (its owner
// memory and voice index in C::kOwnerMem and C::kVoice).
template <class C, bool One>
void SendFromVoice(const Record<One>& r, int32_t output, float value) {
  auto* owner = r.template Ptr<TModulMem>(C::kOwnerMem);
  if (owner == nullptr) return;
  events::SendEventBits(owner, output, One ? 0 : r.I(C::kVoice), std::bit_cast<uint32_t>(value));
}

// Points the property links and tables of a record of layout C (C::kLinkMaxGrains to
// C::kLinkPositionJitterRel) at `props`.
template <class C, bool One>
void LinkGrainProps(const Record<One>& r, TGrainProps& props) {
  r.P(C::kLinkMaxGrains) = &props.maxGrains;
  r.P(C::kLinkGainCorrection) = &props.gainCorrection;
  r.P(C::kLinkPitchJitterStatic) = &props.pitchJitterStatic;
  r.P(C::kAttackTable) = props.attackTable;
  r.P(C::kDecayTable) = props.decayTable;
  r.P(C::kLinkLengthRelDistance) = &props.lengthRelDistance;
  r.P(C::kLinkRelativeJitter) = &props.relativeJitter;
  r.P(C::kLinkPositionJitterRel) = &props.positionJitterRel;
}

// The shape table entry at an envelope phase (truncated; kept inside the table).
inline float ShapeAt(const float* table, float phase) {
  int32_t k = SaturatingInt(phase);
  if (k < 0) k = 0;
  if (k > kLastPhase) k = kLastPhase;
  return table[k];
}

// A grain's attack and decay as fractions of its length: none below 0, together at most the
// whole grain (both scaled down in proportion).
inline void FitEnvelopeFractions(double& attack, double& decay) {
  if (attack < 0.0) attack = 0.0;
  if (decay < 0.0) decay = 0.0;
  if (attack + decay > 1.0) {
    const double k = 1.0 / (attack + decay);
    attack *= k;
    decay *= k;
  }
}
}  // namespace grain

template <class S, bool One>
class GrainPool {
 public:
  GrainPool(const Record<One>& r, int32_t header, int32_t firstSlot) : r_(r), h_(header), s_(firstSlot) {}

  int32_t Cell(int32_t slot, int32_t f) const { return s_ + slot * S::kFields + f; }
  int32_t Get(int32_t slot, int32_t f) const { return r_.I(Cell(slot, f)); }
  void Set(int32_t slot, int32_t f, int32_t v) const { r_.SetI(Cell(slot, f), v); }
  float& F(int32_t slot, int32_t f) const { return r_.F(Cell(slot, f)); }

  int32_t Header(int32_t f) const { return r_.I(h_ + f); }
  void SetHeader(int32_t f, int32_t v) const { r_.SetI(h_ + f, v); }
  int32_t Head() const { return Header(grain::kHead); }
  int32_t FirstFree() const { return Header(grain::kFirstFree); }
  int32_t Count() const { return Header(grain::kCount); }
  int32_t Time(int32_t slot) const { return Get(slot, S::kEventTime); }

  // All slots chained in storage order, no age links; one active slot (the first), which is
  // the head and the only member of the age order.
  void InitChain() const {
    for (int32_t i = 0; i < grain::kSlots; ++i) {
      Set(i, S::kPrev, i == 0 ? grain::kNoSlot : i - 1);
      Set(i, S::kNext, i == grain::kTerminal ? grain::kNoSlot : i + 1);
      Set(i, S::kNewer, grain::kNoSlot);
      Set(i, S::kOlder, grain::kNoSlot);
    }
    SetHeader(grain::kHead, 0);
    SetHeader(grain::kOldest, 0);
    SetHeader(grain::kNewest, 0);
    SetHeader(grain::kFirstFree, 1);
    SetHeader(grain::kCount, 1);
  }

  // Moves the head behind the active slots with an earlier event time (before equal ones).
  void SortHead() const {
    const int32_t h = Head();
    const int32_t n = Get(h, S::kNext);
    const int32_t ff = FirstFree();
    if (n == ff || n == grain::kNoSlot || Time(h) <= Time(n)) return;
    const int32_t t = Time(h);
    int32_t x = n;
    for (int32_t guard = 0; x != ff && x != grain::kNoSlot && t > Time(x) && guard < grain::kSlots; ++guard)
      x = Get(x, S::kNext);
    if (x == grain::kNoSlot) return;
    SetHeader(grain::kHead, n);
    Set(n, S::kPrev, grain::kNoSlot);
    const int32_t before = Get(x, S::kPrev);
    Set(h, S::kPrev, before);
    Set(h, S::kNext, x);
    Set(before, S::kNext, h);
    Set(x, S::kPrev, h);
  }

  // Makes an active slot the head, then sorts it into place.
  void MoveToFront(int32_t g) const {
    const int32_t h = Head();
    if (g != h) {
      Unlink(g);
      Set(g, S::kPrev, grain::kNoSlot);
      Set(g, S::kNext, h);
      Set(h, S::kPrev, g);
      SetHeader(grain::kHead, g);
    }
    SortHead();
  }

  // Returns the head to the free slots (it becomes the first free one); nothing with one
  // active slot.
  void ReleaseHead() const {
    if (Count() <= 1) return;
    SetHeader(grain::kCount, Count() - 1);
    const int32_t h = Head();
    const int32_t n = Get(h, S::kNext);
    SetHeader(grain::kHead, n);
    Set(n, S::kPrev, grain::kNoSlot);
    const int32_t ff = FirstFree();
    const int32_t before = Get(ff, S::kPrev);
    Set(h, S::kPrev, before);
    Set(h, S::kNext, ff);
    if (before != grain::kNoSlot) Set(before, S::kNext, h);
    Set(ff, S::kPrev, h);
    SetHeader(grain::kFirstFree, h);
    RemoveFromAge(h);
  }

  void RemoveFromAge(int32_t g) const {
    const int32_t older = Get(g, S::kOlder);
    const int32_t newer = Get(g, S::kNewer);
    if (older != grain::kNoSlot) Set(older, S::kNewer, newer);
    if (newer != grain::kNoSlot) Set(newer, S::kOlder, older);
    if (Header(grain::kOldest) == g) SetHeader(grain::kOldest, newer);
    if (Header(grain::kNewest) == g) SetHeader(grain::kNewest, older);
    Set(g, S::kOlder, grain::kNoSlot);
    Set(g, S::kNewer, grain::kNoSlot);
    if (Header(grain::kOldest) == grain::kNoSlot) {
      SetHeader(grain::kOldest, Head());
      SetHeader(grain::kNewest, Head());
    }
  }

  // The oldest active slot that is not in forced release, or kNoSlot.
  int32_t OldestPlaying() const {
    int32_t g = Header(grain::kOldest);
    for (int32_t guard = 0; g != grain::kNoSlot && guard < grain::kSlots; ++guard) {
      if (Get(g, S::kMode) != grain::kModeRelease) return g;
      g = Get(g, S::kNewer);
    }
    return grain::kNoSlot;
  }

  // This tick's envelope value of slot g by its mode (the phase steps after the index is taken).
  double EnvelopeValue(int32_t g, const float* attack, const float* decay) const {
    switch (Get(g, S::kMode)) {
      case grain::kModeAttack: return StepPhase(g, S::kAttackIncrement, attack);
      case grain::kModeHold: return 1.0;
      case grain::kModeDecay: return StepPhase(g, S::kDecayIncrement, decay);
      case grain::kModeRelease:
        return static_cast<double>(StepPhase(g, S::kDecayIncrement, decay)) * F(g, S::kReleaseLevel);
      default: return 0.0;
    }
  }

  // Forces slot g into a release from its current envelope value, at most kReleaseCap ticks
  // long and ending no later than the head's event; g becomes due at its end. The one-voice
  // Cloud Delay forms the increment through the reciprocal (`reciprocalFirst`).
  void ForceRelease(int32_t g, int32_t now, const float* attack, const float* decay, bool reciprocalFirst = false) const {
    float level = 0.0f;
    switch (Get(g, S::kMode)) {
      case grain::kModeAttack: level = grain::ShapeAt(attack, F(g, S::kPhase)); break;
      case grain::kModeHold: level = 1.0f; break;
      case grain::kModeDecay: level = grain::ShapeAt(decay, F(g, S::kPhase)); break;
      default: break;
    }
    F(g, S::kReleaseLevel) = level;
    float length = F(g, S::kDecayLength);
    if (length > grain::kReleaseCap) length = grain::kReleaseCap;
    const int32_t headTime = Time(Head());
    const float untilHead = now > headTime ? 0.0f : static_cast<float>(static_cast<double>(headTime) - now);
    if (length > untilHead) length = untilHead;
    F(g, S::kDecayLength) = length;
    F(g, S::kPhase) = 0.0f;
    F(g, S::kDecayIncrement) =
        static_cast<float>(reciprocalFirst ? (1.0 / (1.0 + length)) * grain::kPhaseRange
                                           : static_cast<double>(grain::kPhaseRange) / (1.0 + length));
    Set(g, S::kEventTime, grain::TimeAfter(now, length));
    Set(g, S::kPending, grain::kStepEnd);
    Set(g, S::kMode, grain::kModeRelease);
    MoveToFront(g);
  }

  // Takes the first free slot as the new waiting grain, due at `eventTime`, and sorts it into
  // place. False, changing nothing, when only the terminal slot is left.
  bool TakeFree(int32_t eventTime) const {
    const int32_t f = FirstFree();
    if (f == grain::kTerminal || f == grain::kNoSlot) return false;
    SetHeader(grain::kCount, Count() + 1);
    const int32_t next = Get(f, S::kNext);
    SetHeader(grain::kFirstFree, next);
    Unlink(f);
    const int32_t h = Head();
    Set(f, S::kPrev, grain::kNoSlot);
    Set(f, S::kNext, h);
    Set(h, S::kPrev, f);
    SetHeader(grain::kHead, f);
    const int32_t newest = Header(grain::kNewest);
    Set(f, S::kOlder, newest);
    Set(f, S::kNewer, grain::kNoSlot);
    if (newest != grain::kNoSlot) Set(newest, S::kNewer, f);
    else SetHeader(grain::kOldest, f);
    SetHeader(grain::kNewest, f);
    Set(f, S::kEventTime, eventTime);
    Set(f, S::kPending, grain::kStepStart);
    Set(f, S::kMode, grain::kModeSilent);
    SortHead();
    return true;
  }

  // Calls f(g) for the active slots in time order while it returns true.
  template <class Fn>
  void ForEachActive(Fn&& f) const {
    int32_t g = Head();
    for (int32_t guard = 0; g != FirstFree() && g != grain::kNoSlot && guard < grain::kSlots; ++guard) {
      const int32_t next = Get(g, S::kNext);
      if (!f(g)) return;
      g = next;
    }
  }

  // Slot h enters an envelope stage that ramps through its table over the length in field
  // `lengthField` and ends with step `pending`.
  void BeginRamp(int32_t h, int32_t now, int32_t lengthField, int32_t incrementField, int32_t pending,
                 int32_t mode) const {
    const float length = F(h, lengthField);
    F(h, S::kPhase) = 0.0f;
    F(h, incrementField) = static_cast<float>(static_cast<double>(grain::kPhaseRange) / (1.0 + length));
    SetStep(h, grain::TimeAfter(now, length), pending, mode);
  }
  // End of the attack: h holds for its hold length.
  void BeginHold(int32_t h, int32_t now) const {
    SetStep(h, grain::TimeAfter(now, F(h, S::kHoldLength)), grain::kStepHoldEnd, grain::kModeHold);
  }
  // The steps every grain takes alike, the ends of its attack and of its hold; false for the
  // others.
  bool RunStageStep(int32_t h, int32_t now) const {
    switch (Get(h, S::kPending)) {
      case grain::kStepAttackEnd: BeginHold(h, now); return true;
      case grain::kStepHoldEnd:
        BeginRamp(h, now, S::kDecayLength, S::kDecayIncrement, grain::kStepEnd, grain::kModeDecay);
        return true;
      default: return false;
    }
  }
  // h waits, silent, to start at `time`.
  void SetWaiting(int32_t h, int32_t time) const { SetStep(h, time, grain::kStepStart, grain::kModeSilent); }

  // The voice clock of one tick: the counter in cell `nowCell` (rebased to 0 with every event
  // time once it reaches `rebaseAt`), Trig's `pull` (the first waiting slot becomes due now),
  // then run(now) for every due event, with the head's event time cached in `nextCell`.
  // Returns this tick's counter.
  template <class Run>
  int32_t RunClock(int32_t nowCell, int32_t nextCell, int32_t rebaseAt, bool pull, Run&& run) const {
    int32_t now = r_.I(nowCell);
    if (now >= rebaseAt) {
      Rebase(now);
      r_.SetI(nextCell, SaturatingInt(static_cast<double>(r_.I(nextCell)) - now));
      now = 0;
      r_.SetI(nowCell, 0);
    }
    if (pull) {
      ForEachActive([&](int32_t g) {
        if (Get(g, S::kPending) != grain::kStepStart) return true;
        Set(g, S::kEventTime, now);
        MoveToFront(g);
        return false;
      });
      r_.SetI(nextCell, now);
    }
    for (int32_t n = 0; n < grain::kMaxEventsPerTick && now >= r_.I(nextCell); ++n) {
      run(now);
      r_.SetI(nextCell, Time(Head()));
    }
    return now;
  }

  // Moves every active event time `shift` ticks earlier (the tick counter is rebased with it).
  void Rebase(int32_t shift) const {
    int32_t g = Head();
    for (int32_t guard = 0; g != FirstFree() && g != grain::kNoSlot && guard < grain::kSlots; ++guard) {
      Set(g, S::kEventTime, SaturatingInt(static_cast<double>(Time(g)) - shift));
      g = Get(g, S::kNext);
    }
  }

 private:
  void SetStep(int32_t h, int32_t time, int32_t pending, int32_t mode) const {
    Set(h, S::kEventTime, time);
    Set(h, S::kPending, pending);
    Set(h, S::kMode, mode);
    SortHead();
  }

  float StepPhase(int32_t g, int32_t incrementField, const float* table) const {
    float& phase = F(g, S::kPhase);
    int32_t k = SaturatingInt(phase);
    if (k < static_cast<int32_t>(grain::kPhaseRange)) phase = static_cast<float>(static_cast<double>(phase) + F(g, incrementField));
    else k = grain::kLastPhase;
    return table[k < 0 ? 0 : k];
  }

  void Unlink(int32_t g) const {
    const int32_t p = Get(g, S::kPrev);
    const int32_t n = Get(g, S::kNext);
    if (p != grain::kNoSlot) Set(p, S::kNext, n);
    if (n != grain::kNoSlot) Set(n, S::kPrev, p);
  }

  Record<One> r_;
  int32_t h_;  // first field of the list header
  int32_t s_;  // first field of slot 0
};

}  // namespace sample
