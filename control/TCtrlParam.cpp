// TCtrlParam: construction, release, the conversions between position, step and value, the
// range and step rules and stepping.
#include "control/TCtrlParam.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "control/CtrlServices.h"
#include "structure/TConnectionManager.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"

namespace {

// Conversion toward zero that never leaves int32: NaN gives 0, huge values saturate.
int32_t Trunc(double x) {
  if (!(x == x)) return 0;
  if (x >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  // Both bounds are tested before the cast because converting a double outside int32 is undefined
  // behaviour in C++.
  if (x <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(x);
}

// s / d as the float nearest the quotient, moved one float up when it lies below the exact one,
// so that truncating conversions of the position never fall one step short.
float QuotientAtOrAbove(int32_t s, int32_t d) {
  // Division runs in double because int32 values are exact there. Worked case: 1 / 127 is
  // 0.00787401575, but the nearest float is 0.00787401572, slightly below. PositionToValue would
  // multiply that by 127 and truncate to 0 instead of 1, so the next float up is returned.
  const double exact = static_cast<double>(s) / static_cast<double>(d);
  float f = static_cast<float>(exact);
  if (static_cast<double>(f) < exact) f = std::nextafter(f, std::numeric_limits<float>::infinity());
  return f;
}

bool IsListType(int32_t t) { return t == kCtrlReceive || t == kCtrlList || t == kCtrlSwitch; }

}  // namespace

TCtrlParam::TCtrlParam(TSModul* owner) : mpOwner(owner) {
  // The type is read through the owner, so its mType must be set before construction. It decides
  // which blocks are allocated below.
  const int32_t type = GetType();
  if (type == kCtrlButton) mDefaultPos = 0.0f;
  // The ensemble's control-id counter is its connection tables' next-id counter.
  TConnectionManager* ids = owner != nullptr && owner->mpEnsemble != nullptr
                                ? owner->mpEnsemble->GetConnections()
                                : nullptr;
  if (ids != nullptr) mCtrlId = ids->TakeConnectionId();
  if (TSModul::TypeHasSnapValue(type)) {
    // The trailing parentheses zero all the pointers, which lets Release run delete[] over every
    // bank although only bank 0 gets an array here.
    mppBank = new float*[kBanks]();
    mppBank[0] = NewBankArray();
    // An alias into mppBank, not a second owner; it has to follow whenever the selected bank's
    // array is replaced.
    mpBankValues = mppBank[0];
  }
  if (type == kCtrlLvl || type == kCtrlLvl2) mpLevel = new TCtrlLevelBlock();
}

TCtrlParam::~TCtrlParam() { Release(); }

// Each pointer is nulled after its delete, so calling this explicitly and then again through the
// destructor does no harm.
void TCtrlParam::Release() {
  if (mppBank != nullptr) {
    for (int32_t b = 0; b < kBanks; ++b) delete[] mppBank[b];
    delete[] mppBank;
    mppBank = nullptr;
  }
  mpBankValues = nullptr;
  delete mpIdList;
  mpIdList = nullptr;
  delete mpOscTargets;
  mpOscTargets = nullptr;
  delete mpLevel;
  mpLevel = nullptr;
}

int32_t TCtrlParam::GetType() const { return mpOwner != nullptr ? mpOwner->mType : 0; }

float TCtrlParam::NoValueMarker() const {
  return GetType() == kCtrlSnapValue ? std::numeric_limits<float>::infinity() : kNoValue;
}

float* TCtrlParam::NewBankArray() const {
  float* a = new float[kBankSlots];
  const float marker = NoValueMarker();
  for (int32_t i = 0; i < kBankSlots; ++i) a[i] = marker;
  return a;
}

// ---------------------------------------------------------------------------------------------
// Entry counts

int32_t TCtrlParam::GetEntryCount() const {
  // The count is fetched afresh on each call, so the step a stored position stands for shifts as
  // entries come and go: position 0.5 is step 2 of 4, but step 3 of 6.
  if (mpOwner == nullptr) return 0;
  switch (GetType()) {
    case kCtrlSwitch:
      return mpOwner->mNumInPorts;
    case kCtrlReceive:
      return GetCtrlServices().CountEnabledSends(mpOwner);
    case kCtrlList:
      return GetCtrlServices().GetListEntryCount(mpOwner);
    case kCtrlSnapshot:
      return mpOwner->mpInstr != nullptr ? mpOwner->mpInstr->CountUsedSnapshots() : 0;
    default:
      return 0;
  }
}

bool TCtrlParam::IsSwitchLike() const {
  const int32_t t = GetType();
  if (!IsListType(t)) return false;
  // For kCtrlList only this flag counts; Receive and Switch also qualify without it when they have
  // exactly one entry.
  if (mSwitchLike != 0) return true;
  return (t == kCtrlReceive || t == kCtrlSwitch) && GetEntryCount() == 1;
}

// ---------------------------------------------------------------------------------------------
// Conversions by type

int32_t TCtrlParam::PositionToStep(float p) const {
  switch (GetType()) {
    case kCtrlFader:
    case kCtrlXY:
    case kCtrlMultiPicture:
    case kCtrlMtr:
      // Adding 0.5 before truncating rounds halves up: 127 steps at position 0.5 give 63.5 + 0.5 =
      // 64. The position is not clamped, so one above 1 can yield a step above mSteps.
      return Trunc(static_cast<double>(mSteps * p) + 0.5);
    case kCtrlButton:
      return p >= 0.5f ? 64 : 0;
    case kCtrlReceive:
    case kCtrlList:
    case kCtrlSwitch:
      // n entries make n + 1 steps, because step 0 means nothing is selected.
      return Trunc(static_cast<double>(static_cast<float>(GetEntryCount()) * p) + 0.5);
    case kCtrlMidiController:
    case kCtrlSelPolyAT:
    case kCtrlMidiOutController:
      // This does not recurse endlessly: PositionToMidiValue calls back into PositionToStep only
      // for the list types and the snapshot type.
      return PositionToMidiValue(p);
    case kCtrlSnapshot: {
      const int32_t u = GetEntryCount();
      return Trunc(static_cast<double>(static_cast<float>(u) * p) + 0.5);
    }
    case kCtrlSwitch2x2:
      return Trunc(0.5 + 2.0 * static_cast<double>(p));
    default:
      return 0;
  }
}

bool TCtrlParam::ClampStep(int32_t& s) const {
  int32_t lo = 0;
  int32_t hi = 0;
  switch (GetType()) {
    case kCtrlFader:
    case kCtrlXY:
    case kCtrlMultiPicture:
      hi = mSteps;
      break;
    case kCtrlMtr:
    case kCtrlMidiOutController:
      // These types have no limit here; s is left as it is and reported legal.
      return true;
    case kCtrlButton:
    case kCtrlMidiController:
    case kCtrlSelPolyAT:
      hi = 127;
      break;
    case kCtrlReceive:
    case kCtrlList:
    case kCtrlSwitch:
    case kCtrlSnapshot:
      hi = GetEntryCount();
      break;
    case kCtrlMultiText:
      hi = mpOwner != nullptr ? GetCtrlServices().GetTextCount(mpOwner) : 0;
      break;
    case kCtrlSwitch2x2:
      hi = 2;
      break;
    default:
      // Types without a rule: legal only when the module keeps no snapshot value.
      return !TSModul::TypeHasSnapValue(GetType());
  }
  // A negative mSteps or count would put the upper bound below the lower one; the range then
  // collapses to step 0.
  if (hi < lo) hi = lo;
  if (s < lo) {
    s = lo;
    return false;
  }
  if (s > hi) {
    s = hi;
    return false;
  }
  return true;
}

float TCtrlParam::StepToPosition(int32_t s) const {
  // s is a by-value copy, so the clamp corrects it for this conversion only and the caller's step
  // stays unchanged.
  ClampStep(s);
  switch (GetType()) {
    case kCtrlFader:
    case kCtrlXY:
    case kCtrlMultiPicture:
      return mSteps > 0 ? QuotientAtOrAbove(s, mSteps) : 0.0f;
    case kCtrlButton:
      // A pressed button maps to 0.5, the lowest position that PositionToStep still reads as 64.
      return s >= 64 ? 0.5f : 0.0f;
    case kCtrlReceive:
    case kCtrlList:
    case kCtrlSwitch: {
      const int32_t n = GetEntryCount();
      // A plain quotient is enough here because PositionToStep rounds: step 1 of 3 gives 0.3333,
      // and 3 * 0.3333 + 0.5 truncates back to 1.
      return n < 1 ? 0.0f : static_cast<float>(s) / static_cast<float>(n);
    }
    case kCtrlMidiController:
    case kCtrlSelPolyAT:
      return static_cast<float>(s) * kMidiUnit;
    case kCtrlSnapshot: {
      // No used snapshot: there is nothing to select, position 0.
      const int32_t u = GetEntryCount();
      return u < 1 ? 0.0f : static_cast<float>(s) / static_cast<float>(u);
    }
    case kCtrlSwitch2x2:
      return static_cast<float>(s) * 0.5f;
    default:
      return 0.0f;
  }
}

int32_t TCtrlParam::PositionToMidiValue(float p) const {
  switch (GetType()) {
    case kCtrlFader:
    case kCtrlXY:
    case kCtrlMultiPicture:
    case kCtrlMidiController:
    case kCtrlSelPolyAT:
    case kCtrlMidiOutController:
      return Trunc(static_cast<double>(127.0f * p) + 0.5);
    case kCtrlButton:
      return p >= 0.5f ? 64 : 0;
    case kCtrlReceive:
    case kCtrlList:
    case kCtrlSwitch: {
      const int32_t n = GetEntryCount();
      // Divides 0..127 into n + 1 equal zones and returns the start of the zone: with 3 entries,
      // steps 0 to 3 give 0, 32, 64 and 96.
      return Trunc(static_cast<double>(PositionToStep(p)) * 128.0 / static_cast<double>(n + 1));
    }
    case kCtrlSnapshot: {
      const int32_t u = GetEntryCount();
      // The factor is 127 here, not 128 as for lists, so step 3 of 3 gives 95 rather than 96.
      return Trunc(static_cast<double>(PositionToStep(p)) * 127.0 / static_cast<double>(u + 1));
    }
    default:
      return 0;
  }
}

int32_t TCtrlParam::GetStepCount() const {
  const double w = std::fabs(static_cast<double>(mTo) - static_cast<double>(mFrom));
  // Counts value quanta across the range, which is separate from mSteps, the resolution of the
  // position. The result is at least 1 because callers divide by it.
  const int32_t n = mStepSize > 0.0 ? Trunc(w / mStepSize + 0.5) : 0;
  return n < 1 ? 1 : n;
}

float TCtrlParam::PositionToValue(float p) const {
  int32_t k = Trunc(static_cast<double>(GetStepCount()) * static_cast<double>(p));
  // mStepSize is a positive width, so a falling range needs a negative count. From 10 to 0 in
  // quanta of 2.5 there are 4 steps; position 0.6 gives k = 2, negated to -2, and the value 5.
  if (mTo < mFrom) k = -k;
  return static_cast<float>(static_cast<double>(mFrom) + k * mStepSize);
}

float TCtrlParam::GridValue(float p) const {
  if (!(mStepSize > 0.0)) return mFrom;
  // The span keeps its sign, so truncation pulls toward mFrom in rising and falling ranges alike
  // and no sign flip is needed.
  const double span = (static_cast<double>(mTo) - static_cast<double>(mFrom)) * static_cast<double>(p);
  return static_cast<float>(static_cast<double>(mFrom) + mStepSize * Trunc(span / mStepSize));
}

float TCtrlParam::MidiPositionToValue(float p) const {
  const int32_t m = PositionToMidiValue(p);
  const int32_t lo = mMidiLow;
  const int32_t hi = mSteps;
  // The two end tests return the exact range ends, and past them lo < m < hi holds, so the MIDI
  // width below is positive.
  if (m <= lo) return mFrom;
  if (m >= hi) return mTo;
  const double q = static_cast<double>(hi - lo) * mStepSize;
  if (!(q != 0.0)) return mFrom;
  // span / q is the number of whole quanta reached. With MIDI 20..120 mapped to 0..10 in quanta of
  // 1, m = 75 gives 550 / 100 = 5.5, truncated to 5, so the value is 5.
  const double span = static_cast<double>(m - lo) * (static_cast<double>(mTo) - static_cast<double>(mFrom));
  return static_cast<float>(static_cast<double>(mFrom) + Trunc(span / q) * mStepSize);
}

float TCtrlParam::GetOutputValue() const {
  switch (GetType()) {
    case kCtrlFader:
    case kCtrlXY:
    case kCtrlMultiPicture:
      return PositionToValue(mPos);
    case kCtrlButton:
      return mPos >= 0.5f ? mTo : mFrom;
    case kCtrlList: {
      const int32_t step = PositionToStep(mPos);
      if (step <= 0 || mpOwner == nullptr) return 0.0f;
      // Entries are indexed from the top position down: the highest step reads index 0 and step 1
      // reads the last entry.
      return GetCtrlServices().GetListEntryValue(mpOwner, GetEntryCount() - step);
    }
    case kCtrlMidiController:
    case kCtrlSelPolyAT:
      return MidiPositionToValue(mPos);
    case kCtrlSnapshot:
      // Also counted from the top: the highest step gives 0, and position 0 gives the number of
      // used snapshots.
      return static_cast<float>(GetEntryCount() - PositionToStep(mPos));
    default:
      return 0.0f;
  }
}

// ---------------------------------------------------------------------------------------------
// Linear form of list positions

float TCtrlParam::ToLinear(float p) const {
  if (!IsListType(GetType()) || IsSwitchLike()) return p;
  const int32_t n = GetEntryCount();
  // A single entry that is not switch-like: the entry is 1.0, nothing selected 0.0.
  if (n == 1) return PositionToStep(p) >= 1 ? 1.0f : 0.0f;
  if (n < 1) return 0.0f;
  // Maps step 1 to 0.0 and step n to 1.0. With 5 entries, step 2 is position 0.4 and gives (2 - 1)
  // / 4 = 0.25; step 0 comes out negative, at -0.25.
  return (static_cast<float>(n) * p - 1.0f) / static_cast<float>(n - 1);
}

float TCtrlParam::FromLinear(float x) const {
  if (!IsListType(GetType())) return x;
  const int32_t n = GetEntryCount();
  // Tested before the switch-like case, so a lone entry always snaps to 0 or 1 instead of passing
  // x through.
  if (n == 1) return x >= 0.5f ? 1.0f : 0.0f;
  if (IsSwitchLike()) return x;
  if (n < 1) return 0.0f;
  const float nf = static_cast<float>(n);
  float p = ((nf - 1.0f) * x + 1.0f) / nf;
  // n is at least 2 here, so ToLinear has a nonzero divisor. If float rounding keeps x from
  // surviving the round trip, the position is rebuilt from the linear value that ToLinear reports.
  const float back = ToLinear(p);
  if (back != x) p = (back * (nf - 1.0f) + 1.0f) / nf;
  return p;
}

// ---------------------------------------------------------------------------------------------
// Comparisons

bool TCtrlParam::IsSamePosition(float p) const {
  switch (GetType()) {
    case 12: case 20: case 22: case 23: case 24: case 25: case 27: case 30: case 33: case 57:
    case 60: case 82: case 461: case 523:
      // Compares steps rather than floats, so positions that differ only within one step count as
      // the same. Types not listed always report a difference.
      return PositionToStep(p) == PositionToStep(mPos);
    default:
      return false;
  }
}

bool TCtrlParam::IsAtStep(int32_t s) const {
  switch (GetType()) {
    case 12: case 20: case 23: case 24: case 25: case 33: case 57: case 60: case 461: case 523:
      return PositionToStep(mPos) == s;
    case kCtrlButton: {
      // Without an owner the mode falls back to 1, for which the answer is false at every step.
      const int32_t mode = mpOwner != nullptr ? mpOwner->mButtonMode : 1;
      if (mode == 2) return PositionToStep(mPos) == s;
      if (mode == 3) return s < 64;  // a toggle ignores releases
      return false;
    }
    default:
      return false;
  }
}

bool TCtrlParam::CanDispatch() const {
  if (GetType() != kCtrlButton || mpOwner == nullptr) return true;
  // Holds back only the released state of a mode 1 button; its press, and both states in other
  // modes, may go out.
  return !(mpOwner->mButtonMode == 1 && mPos < 0.5f);
}

// ---------------------------------------------------------------------------------------------
// Range and step size

void TCtrlParam::SetStepSize(double s) {
  const double w = std::fabs(static_cast<double>(mTo) - static_cast<double>(mFrom));
  if (!(s > 0.0)) s = w / 127.0;  // also NaN
  if (s > w) s = w;
  if (!(s > 0.0)) return;         // empty range: nothing to divide
  // The quantum is adjusted to divide the range evenly: width 1 with s = 0.3 gives 3.33, rounded
  // to 3 steps, and a stored size of 1/3.
  int32_t n = Trunc(w / s + 0.5);
  if (n < 1) n = 1;
  mStepSize = w / n;
}

namespace {

// The shared part of SetFrom and SetTo: `moving` takes x, kept at least 0.001 from `other`.
void MoveRangeEnd(TCtrlParam& c, float& moving, float other, float x) {
  // Must be read before the end moves, since GetStepCount works from mFrom and mTo and `moving`
  // refers to one of them. Keeping n preserves the number of steps: 0..1 in quanta of 0.25 widened
  // to 0..2 gets quanta of 0.5.
  const int32_t n = c.GetStepCount();
  if (!(x == x)) return;  // NaN leaves the range alone
  // x may cross over and reverse the range. An x equal to `other` takes the else branch and ends
  // up 0.001 above it.
  if (x < other) {
    const float limit = static_cast<float>(static_cast<double>(other) - 0.001);
    if (x > limit) x = limit;
  } else {
    const float limit = static_cast<float>(static_cast<double>(other) + 0.001);
    if (x < limit) x = limit;
  }
  moving = x;
  const double w = std::fabs(static_cast<double>(x) - static_cast<double>(other));
  // A quantum wider than the new range collapses to a single step: 0..1 in quanta of 0.5 cut to
  // 0..0.1 ends with one quantum of 0.1, not two of 0.05.
  if (c.mStepSize > w)
    c.SetStepSize(w);
  else
    c.mStepSize = w / n;
}

}  // namespace

void TCtrlParam::SetFrom(float x) { MoveRangeEnd(*this, mFrom, mTo, x); }

void TCtrlParam::SetTo(float x) { MoveRangeEnd(*this, mTo, mFrom, x); }

// ---------------------------------------------------------------------------------------------
// Stepping

int32_t TCtrlParam::StepByValue(int32_t delta) {
  const int32_t s0 = PositionToStep(mPos);
  const int32_t n = GetStepCount();
  const int32_t S = mSteps;
  int32_t result;
  // With no more position steps than value quanta, each position step already moves the value by
  // at least about one quantum, so delta applies directly.
  if (S <= n) {
    result = s0 + delta;
  } else {
    // One quantum spans q position steps, rarely a whole number, so the integers on either side of
    // q * delta are both tried. For S = 127, n = 10, range 0..1 and delta 1 from step 0, q is 12.7
    // and the candidates are 13 and 12. Step 13 gives the value 0.1 and step 12 still gives 0, so
    // 13 wins.
    const double q = static_cast<double>(S) / n;
    const double x = q * delta;
    const double k = std::nearbyint(x);
    const double second = k > x ? k - 1.0 : k + 1.0;
    const int32_t c1 = s0 + Trunc(k);
    const int32_t c2 = s0 + Trunc(second);
    const double t = static_cast<double>(PositionToValue(mPos)) + delta * mStepSize;
    const float e1 = PositionToValue(StepToPosition(c1));
    const float e2 = PositionToValue(StepToPosition(c2));
    // When both candidates give the same value, the one nearer the start of its quantum is taken.
    // From step 20 in the same setup, 33 and 32 both give 0.2; their remainders modulo 12.7 are
    // 7.6 and 6.6, so 32 is chosen.
    if (e1 == e2)
      result = std::fmod(static_cast<double>(c1), q) > std::fmod(static_cast<double>(c2), q) ? c2 : c1;
    else
      result = std::fabs(e2 - t) < std::fabs(e1 - t) ? c2 : c1;
  }
  // Still needed, because StepToPosition clamped only its own copies of the candidates.
  if (result < 0) result = 0;
  if (result > S) result = S;
  return result;
}

int32_t TCtrlParam::StepBy(int32_t delta) {
  // For most types this only computes the target step and leaves mPos for the caller to change;
  // the instrument case acts at once instead.
  switch (GetType()) {
    case kCtrlFader:
    case kCtrlXY:
    case kCtrlMultiPicture:
      return StepByValue(delta);
    case kCtrlButton: {
      const int32_t s = PositionToStep(mPos);
      // Only the sign of delta matters for a button: up presses, down releases, and a move toward
      // the current state changes nothing.
      if (delta > 0 && s == 0) return 64;
      if (delta < 0 && s != 0) return 0;
      return s;
    }
    case kCtrlReceive:
    case kCtrlList:
    case kCtrlSwitch: {
      const int32_t s = PositionToStep(mPos) + delta;
      const int32_t n = GetEntryCount();
      // Stepping down stops at the first entry, since step 0 would select nothing; only
      // switch-like controls may go there.
      if (s < 1) return IsSwitchLike() ? 0 : 1;
      if (s > n) return n;
      return s;
    }
    case kCtrlSnapshot: {
      const int32_t s = PositionToStep(mPos) + delta;
      const int32_t u = GetEntryCount();
      if (s < 1) return 0;
      if (s > u) return u;
      return s;
    }
    case kCtrlInstrument: {
      TInstr* instr = mpOwner != nullptr ? mpOwner->mpInstr : nullptr;
      if (instr != nullptr) {
        // Stepping up moves to a lower slot: from slot 5, delta 1 recalls slot 4. A target outside
        // 0..127 is ignored rather than clamped, and the 0 returned below carries no step.
        const int32_t slot = instr->GetCurrentSnapshot() - delta;
        if (slot >= 0 && slot <= 127) GetCtrlServices().RecallSnapshot(instr, slot);
      }
      return 0;
    }
    default:
      return 0;
  }
}
