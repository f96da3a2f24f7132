// The control parameter's per-bank snapshot values: bank arrays, reads, interpolation, the
// randomised position and the requantising of stored positions after a range or step change.
#include <algorithm>
#include <cmath>
#include <limits>

#include "control/CtrlSnapArrayCommands.h"
#include "control/CtrlStoreServices.h"
#include "control/TCtrlParam.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/TSnapBank.h"

namespace {

bool ValidBank(int32_t bank) { return bank >= 0 && bank < TCtrlParam::kBanks; }

// Types whose stored positions are adjusted by RequantizeSnapValue and RequantizeAll; for others
// both return without a change.
bool IsRequantizedType(int32_t type) {
  return type == kCtrlFader || type == kCtrlXY || type == kCtrlMultiPicture;
}

// Types that randomise by jumping to one of the two morph ends instead of blending between them.
bool IsTwoStateRandomType(int32_t type) {
  return type == kCtrlButton || type == kCtrlSwitch || type == kCtrlReceive || type == kCtrlList;
}

// The stored value of a morph end (bank * 256 + slot); the default position for none or for a
// slot outside the arrays.
float MorphEndValue(const TCtrlParam& p, int32_t code) {
  if (code < 0) return p.mDefaultPos;
  // Code 515 is 2 * 256 + 3, so it splits into bank 2, slot 3.
  const int32_t bank = code >> 8;
  const int32_t slot = code & 0xFF;
  if (!ValidBank(bank) || slot >= TCtrlParam::kBankSlots || p.mppBank == nullptr ||
      p.mppBank[bank] == nullptr)
    return p.mDefaultPos;
  // This can be the no-value marker; GetRandomizedPosition tests for it before calculating.
  return p.mppBank[bank][slot];
}

}  // namespace

// ---- bank arrays ----

void TCtrlParam::AllocBankValues(int32_t bank, bool undoable) {
  if (!ValidBank(bank) || mppBank == nullptr) return;
  if (undoable) {
    ExecuteSnapArrayCommand(new AddSnapArrayCommand(this, bank), this);
    return;
  }
  float* fresh = NewBankArray();
  float* old = mppBank[bank];
  mppBank[bank] = fresh;
  // The alias is re-pointed before the old array is freed. The null test leaves a parameter
  // without a current array as it is, rather than selecting the new one.
  if (mpBankValues == old && old != nullptr) mpBankValues = fresh;
  delete[] old;
}

void TCtrlParam::DeleteBankValues(int32_t bank) {
  if (!ValidBank(bank) || mppBank == nullptr || mppBank[bank] == nullptr) return;
  ExecuteSnapArrayCommand(new DelSnapArrayCommand(this, bank), this);
}

void TCtrlParam::SelectBank(int32_t bank, bool undoable) {
  if (!ValidBank(bank) || mppBank == nullptr) return;
  // On the undoable path a missing array is created by a command of its own, ahead of the select
  // command.
  if (mppBank[bank] == nullptr) AllocBankValues(bank, undoable);
  if (undoable) {
    const TInstr* instr = mpOwner != nullptr ? mpOwner->mpInstr : nullptr;
    // The bank that undo returns to comes from the instrument, not from mpBankValues, and is 0
    // when the instrument has no current bank.
    const int32_t current =
        instr != nullptr && instr->GetCurrentBank() != nullptr ? instr->GetCurrentBank()->mNumber : 0;
    ExecuteSnapArrayCommand(new SelectSnapArrayCommand(this, bank, current), this);
    return;
  }
  mpBankValues = mppBank[bank];
}

// The two failures answer differently: a slot out of range gives the default position, a missing
// bank or array gives the marker. The upper bound is inclusive, so slot kUserSlots itself can be
// read.
float TCtrlParam::GetSnapValue(int32_t bank, int32_t slot) const {
  if (slot < 0 || slot > TSnapBank::kUserSlots) return mDefaultPos;
  if (!ValidBank(bank) || mppBank == nullptr || mppBank[bank] == nullptr) return NoValueMarker();
  return mppBank[bank][slot];
}

int32_t TCtrlParam::CountBanks() const {
  if (mppBank == nullptr) return 0;
  int32_t n = 0;
  for (int32_t b = 0; b < kBanks; ++b)
    if (mppBank[b] != nullptr) ++n;
  return n;
}

// Copies the current array only; other banks stay untouched, and nothing happens if either side
// has no current array.
void TCtrlParam::CopySnapValues(const TCtrlParam& other) {
  if (mpBankValues == nullptr || other.mpBankValues == nullptr || &other == this) return;
  std::copy(other.mpBankValues, other.mpBankValues + kBankSlots, mpBankValues);
}

float TCtrlParam::Interpolate(float a, float b, float t) const {
  const float marker = NoValueMarker();
  // The marker is not a position, so blending with it would give a meaningless number; one missing
  // end makes the whole result missing.
  if (a == marker || b == marker) return marker;
  return a + t * (b - a);
}

float TCtrlParam::GetRandomizedPosition() const {
  TInstr* instr = mpOwner != nullptr ? mpOwner->mpInstr : nullptr;
  if (instr == nullptr) return mPos;
  const float r = instr->NextRandom();
  // Turns the 0..100 amount into a factor of 0..1.
  const float amount = static_cast<float>(GetCtrlStoreServices().GetRandomAmount(instr)) * 0.01f;
  const float marker = NoValueMarker();
  const float source = MorphEndValue(*this, instr->GetMorphRef(0));
  const float target = MorphEndValue(*this, instr->GetMorphRef(1));
  if (source == marker || target == marker) return marker;
  const int32_t type = GetType();
  float result;
  if (IsTwoStateRandomType(type)) {
    // The chance of a jump is half the amount: at amount 40 a draw below 0.2 jumps. A position
    // equal to the target goes to the source, any other goes to the target.
    if (r < amount * 0.5f) {
      result = mPos == target ? source : target;
    } else {
      result = mPos;
    }
  } else {
    // The draw picks only the direction; the amount sets the distance. With position 0.5 and
    // amount 0.4, w is 0.3 or 0.7, so between ends 0.2 and 0.8 the result is 0.38 or 0.62.
    const float w = r < 0.5f ? mPos * (1.0f - amount) : amount + mPos * (1.0f - amount);
    result = source + w * (target - source);
  }
  // Snap Value is exempt because its value is kept as it is, not as a position on a 0..1 grid.
  if (type != kCtrlSnapValue) result = std::clamp(result, 0.0f, 1.0f);
  return result;
}

// ---- requantising ----

float TCtrlParam::Requantize(float p) {
  // Finds a position near p that reads back as the value of p's grid step. It keeps p if the grid
  // position already does, then tries slightly below, then slightly above, and returns p unchanged
  // if neither fits.
  const float grid = StepToPosition(PositionToStep(p));
  const float v = GridValue(grid);
  if (PositionToValue(grid) == v) return p;
  const int32_t n = GetStepCount();
  const int32_t steps = mSteps;
  // Just under one step of the finer of the two counts: with 100 and 50 the shift is 0.00999.
  const float d = static_cast<float>(0.999 / static_cast<double>(std::max(n, steps)));
  // A position moved to a step whose value differs from the value read back is marked.
  auto mark = [&](float q) {
    if (n > steps && PositionToValue(q) != PositionToValue(StepToPosition(PositionToStep(q)))) mRequantized = 1;
  };
  float q = std::max(p - d, 0.0f);
  if (PositionToValue(q) == v) {
    mark(q);
    return q;
  }
  q = std::min(p + d, 1.0f);
  if (PositionToValue(q) != v) return p;
  mark(q);
  return q;
}

void TCtrlParam::RequantizeSnapValue(int32_t slot) {
  if (!IsRequantizedType(GetType()) || mpBankValues == nullptr) return;
  if (slot < 0 || slot >= kBankSlots || mpBankValues[slot] == kNoValue) return;
  mpBankValues[slot] = Requantize(mpBankValues[slot]);
}

void TCtrlParam::RequantizeAll() {
  if (!IsRequantizedType(GetType())) return;
  // The absolute width also covers a range that runs downwards, with mFrom above mTo.
  const double width = std::fabs(static_cast<double>(mTo) - static_cast<double>(mFrom));
  const int32_t n = GetStepCount();
  // Makes the step size fit the whole number of steps: for width 10, step size 3 and n = 3, the
  // quotient 3.333 is off by more than 0.001, so the size becomes 3.333.
  if (mStepSize > 0.0 && std::fabs(width / mStepSize - n) > 0.001) mStepSize = width / n;
  const TInstr* instr = mpOwner != nullptr ? mpOwner->mpInstr : nullptr;
  for (int32_t b = 0; b < kBanks && mppBank != nullptr && instr != nullptr; ++b) {
    float* values = mppBank[b];
    const TSnapBank* bank = instr->GetBank(b);
    if (values == nullptr || bank == nullptr) continue;
    const int32_t last = bank->GetLastUsed();
    for (int32_t slot = 0; slot <= last; ++slot) {
      if (bank->mUsed[static_cast<size_t>(slot)] != 0 && values[slot] != kNoValue) values[slot] = Requantize(values[slot]);
    }
  }
  mPos = Requantize(mPos);
  // Requantize may have set the mark along the way; a full pass ends with it cleared, whereas
  // RequantizeSnapValue leaves it set.
  mRequantized = 0;
}
