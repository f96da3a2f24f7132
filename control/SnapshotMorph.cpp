// Morphing between the two morph ends of an instrument, switching to one end, and the random
// functions.
//
// The morph steps on the audio thread from the control tick (TEnsemble::StepMorphs): a step
// allocates nothing and takes no lock. Position, target and step are atomic; whoever sets a
// target writes the target before the step, and the tick reads the step before the target and
// ends a morph only when the step it read is still the current one (TInstr::EndMorphStep).
#include <algorithm>
#include <cmath>

#include "control/Snapshots.h"
#include "control/SnapshotWalks.h"
#include "control/TCtrlParam.h"
#include "engine/TModulMem.h"
#include "structure/EnsembleServices.h"
#include "structure/TConnectionManager.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/TSnapBank.h"

namespace {

using namespace snapwalk;

constexpr float kMinMorphTime = 0.0001f;
constexpr float kMaxMorphTime = 1000.0f;
constexpr int32_t kDefaultControlRate = 400;
constexpr int32_t kMaxListDraws = 100;

// Snapshot module outputs.
constexpr int32_t kOutSnapshot = 0;
constexpr int32_t kOutBank = 1;
constexpr int32_t kOutSourceA = 4;
constexpr int32_t kOutMorph = 6;
constexpr int32_t kOutSwitch = 7;
constexpr int32_t kOutRandom = 9;
constexpr int32_t kOutAmount = 10;
constexpr int32_t kOutMerge = 11;

TConnectionManager* MorphListOf(TInstr& instr) {
  TEnsemble* e = instr.GetEnsemble();
  return e != nullptr ? e->GetConnections() : nullptr;
}

bool TakesParentCalls(const TInstr& child) { return child.GetStoreByParent() != 0 || child.GetRecallByParent() != 0; }

// Whether a call from the parent's walk is ignored.
bool IgnoresParent(const TInstr& instr, bool fromParent) { return fromParent && instr.GetRecallByParent() == 0; }

// A morph end (bank * 256 + slot, -1 none) as (bank number, slot); none gives the current
// bank and slot -1, for which the parameters answer their default position.
void ResolveEnd(const TInstr& instr, int32_t code, int32_t& bank, int32_t& slot) {
  if (code < 0) {
    bank = BankNumber(instr);
    slot = -1;
  } else {
    bank = code >> 8;
    slot = code & 0xFF;
  }
}

// The Snapshot modules of the instrument itself show its current slot and bank.
void ShowSlot(TInstr& instr, TModulMem* mem) {
  WriteOutput(mem, kOutSnapshot, static_cast<float>(instr.GetCurrentSnapshot() + 1));
  WriteOutput(mem, kOutBank, static_cast<float>(BankNumber(instr) + 1));
}

// Calls fn(module) for every Snapshot module below the instrument module (macros entered).
template <typename Fn>
void ForEachSnapshotModule(TInstr& instr, Fn&& fn) {
  ForEachOwnModule(instr.GetModule(), [&](TSModul* m) {
    if (m->mType == kCtrlSnapshot && m->mpMem != nullptr) fn(m->mpMem);
  });
}

// The random position of one module around its current one (amount a = random amount x 0.01).
float RandomValue(TInstr& instr, const TSModul& m, const TCtrlParam* c, float a) {
  if (c == nullptr) return 0.0f;
  const float u = instr.NextRandom();
  const int32_t t = m.mType;
  if (t == kCtrlButton) {
    if (m.mSnapshotMode == 1) return 0.0f;
    if (u >= 0.5f * a) return c->mPos;
    return c->mPos < 0.5f ? 1.0f : 0.0f;
  }
  if (IsListType(t)) {
    // Kept: the position itself; else another entry, as a position.
    if (u >= 0.5f * a) return c->mPos;
    const int32_t current = c->PositionToStep(c->mPos);
    const float inputs = static_cast<float>(m.mNumInPorts);
    float v = instr.NextRandom();
    for (int32_t i = 0; i < kMaxListDraws && static_cast<int32_t>(inputs * v + 0.5f) == current; ++i)
      v = instr.NextRandom();
    return c->FromLinear(v);
  }
  const float h = 0.5f * a;
  float centre = c->mPos;
  if (centre + h > 1.0f) centre = 1.0f - h;
  if (centre - h < 0.0f) centre = h;
  return centre + (u - 0.5f) * a;
}

// The walk that RandomizeValues and RandomMorph share: the listed, stored modules that take
// random values, after the unedited state is kept. Calls fn(module, memory).
template <typename Fn>
void ForEachRandomizable(TInstr& instr, Fn&& fn) {
  instr.KeepUneditedState();
  ForEachListedControl(instr, [&](TSModul& m, TModulMem* mem) {
    if (m.mType != kCtrlSnapshot && !IsStored(&m)) return;
    if (m.GetCtrlNoRandomize()) return;
    fn(m, mem);
  });
}

// A list-type position, sent when it differs; true when it moved a control that needs a rebuild.
bool SendListValue(TSModul& m, TModulMem* mem, float p) {
  TCtrlParam& c = *m.mpCtrlParam;
  if (c.IsSamePosition(p)) return false;
  SetValueAndSend(mem, p, kDispatchAll, false);
  return m.mType != kCtrlList;
}

}  // namespace

void SnapshotOperations::SetMorphTime(TInstr& instr, float seconds) {
  if (TEnsemble* e = instr.GetEnsemble()) e->SetMorphTime(std::clamp(seconds, kMinMorphTime, kMaxMorphTime));
}

void SnapshotOperations::SetMorphSource(TInstr& instr, int32_t end, int32_t bank, int32_t slot) {
  end &= 1;
  const TSnapBank* b = bank >= 0 && bank < TInstr::kBanks ? instr.GetBank(bank) : nullptr;
  const bool used = b != nullptr && slot >= 0 && slot < TSnapBank::kUserSlots && b->mUsed[static_cast<size_t>(slot)] != 0;
  const int32_t passed = used ? slot : -1;
  instr.SetMorphRef(end, used ? bank * 256 + slot : -1);
  // The children follow through their parent-recall tables; a missing table, entry or bank
  // ends the walk.
  bool stopped = false;
  ForEachChildInstrument(instr.GetModule(), [&](TInstr& child) {
    if (stopped || !TakesParentCalls(child)) return;
    int32_t childBank = BankNumber(child);
    int32_t childSlot = -1;
    if (passed >= 0) {
      const int32_t* map = child.GetParentMap(bank);
      const int32_t code = map != nullptr && passed < TInstr::kMapEntries ? map[passed] : -1;
      if (code < 0 || child.GetBank(code >> 8) == nullptr) {
        stopped = true;
        return;
      }
      childBank = code >> 8;
      childSlot = code & 0xFF;
    }
    if (end == 0)
      child.SetMorphSourceA(childBank, childSlot);
    else
      child.SetMorphSourceB(childBank, childSlot);
  });
  ForEachSnapshotModule(instr,
                        [&](TModulMem* mem) { WriteOutput(mem, kOutSourceA + end, static_cast<float>(passed + 1)); });
}

void SnapshotOperations::SetMorphTarget(TInstr& instr, float target, bool immediate) {
  if (!(target >= 0.0f && target <= 1.0f)) return;
  TConnectionManager* list = MorphListOf(instr);
  if (immediate) {
    instr.SetMorphStepValue(0.0f);
    if (list != nullptr) list->RemoveMorphing(instr.GetModule());
    instr.SetMorphTargetValue(target);
    instr.SetMorphPositionValue(target);
  } else {
    TEnsemble* e = instr.GetEnsemble();
    IAudioEngine* engine = e != nullptr ? e->GetEngine() : nullptr;
    const int32_t rate = engine != nullptr ? engine->GetControlRate() : kDefaultControlRate;
    const float seconds = instr.GetMorphTime();
    const float step = (target - instr.GetMorphPosition()) / (static_cast<float>(rate) * seconds);
    // The target first: the tick reads the step before it.
    instr.SetMorphTargetValue(target);
    instr.SetMorphStepValue(step);
    // Already at the target: nothing to step, and no entry that would never end.
    if (list != nullptr) {
      if (step != 0.0f)
        list->AddMorphing(instr.GetModule());
      else
        list->RemoveMorphing(instr.GetModule());
    }
  }
  ForEachChildInstrument(instr.GetModule(), [&](TInstr& child) {
    if (TakesParentCalls(child)) child.SetMorphTarget(target, immediate);
  });
}

bool SnapshotOperations::MorphStep(TInstr& instr) {
  const float step = instr.GetMorphStep();
  if (step == 0.0f) return false;
  const float target = instr.GetMorphTarget();
  float p = instr.GetMorphPosition() + step;
  bool ended = false;
  if ((step > 0.0f && p >= target) || (step < 0.0f && p <= target)) {
    // A target set since the step was read keeps the morph going.
    if (!instr.EndMorphStep(step)) return false;
    p = target;
    ended = true;
  }
  instr.SetMorphPositionValue(p);
  ApplyMorph(instr);
  return ended;
}

int32_t SnapshotOperations::ApplyMorph(TInstr& instr) {
  TEnsemble* e = instr.GetEnsemble();
  if ((e != nullptr && e->GetRecallDepth() != 0) || instr.mSnapBusy.load() > 0) return 0;
  int32_t bankA, slotA, bankB, slotB;
  ResolveEnd(instr, instr.GetMorphRef(0), bankA, slotA);
  ResolveEnd(instr, instr.GetMorphRef(1), bankB, slotB);
  const float t = instr.GetMorphPosition();
  instr.KeepUneditedState();
  BusyScope busy(instr);
  if (!busy.Entered()) return 0;
  RecallScope recall(e);
  auto between = [&](const TCtrlParam* c) {
    return c != nullptr ? c->Interpolate(c->GetSnapValue(bankA, slotA), c->GetSnapValue(bankB, slotB), t)
                        : TCtrlParam::kNoValue;
  };
  ForEachListedControl(instr, [&](TSModul& m, TModulMem* mem) {
    const int32_t type = m.mType;
    if (type == kCtrlSnapshot) {
      WriteOutput(mem, kOutMorph, t);
      return;
    }
    if (!IsStored(&m)) return;
    if (type == kCtrlXY) {
      const float y = between(m.mpCtrlParam2);
      if (UsablePosition(y)) SetValueAndSendY(mem, ClampPosition(y), kDispatchAll);
      const float x = between(m.mpCtrlParam);
      if (UsablePosition(x)) SetValueAndSend(mem, ClampPosition(x), kDispatchAll, false);
    } else if (type == kCtrlFader || type == kCtrlMidiController || type == kCtrlSelPolyAT) {
      const float v = between(m.mpCtrlParam);
      if (UsablePosition(v)) SetValueAndSend(mem, ClampPosition(v), kDispatchAll, false);
    }
  });
  return 0;
}

bool SnapshotOperations::SwitchMorphEnd(TInstr& instr, bool fromParent, bool takeA) {
  if (IgnoresParent(instr, fromParent)) return false;
  TEnsemble* e = instr.GetEnsemble();
  if (instr.mSnapBusy.load() > 0 || (e != nullptr && e->GetRecallDepth() != 0)) return false;
  instr.mMorphSide = takeA ? TInstr::kMorphSideA : TInstr::kMorphSideB;
  int32_t bank, slot;
  ResolveEnd(instr, instr.GetMorphRef(takeA ? 0 : 1), bank, slot);
  bool rebuild = false;
  instr.KeepUneditedState();
  {
    BusyScope busy(instr);
    if (!busy.Entered()) return false;
    RecallScope recall(e);
    ForEachListedControl(instr, [&](TSModul& m, TModulMem* mem) {
      const int32_t type = m.mType;
      if (type == kCtrlSnapshot) {
        ShowSlot(instr, mem);
        WriteOutput(mem, kOutSwitch, takeA ? 0.0f : 1.0f);
        return;
      }
      if (!IsStored(&m)) return;
      const bool structural = type == kCtrlReceive || type == kCtrlSwitch;
      if (!structural && type != kCtrlButton && type != kCtrlList && type != kCtrlSnapValue) return;
      TCtrlParam& c = *m.mpCtrlParam;
      const float v = c.GetSnapValue(bank, slot);
      if (!UsablePosition(v) || v == c.mPos) return;
      SetValueAndSend(mem, ClampPosition(v), kDispatchAll, false);
      if (structural) rebuild = true;
    });
  }
  ForEachChildInstrument(instr.GetModule(), [&](TInstr& child) {
    if (child.SwitchMorphEnd(true, takeA)) RequestRebuild(child);
  });
  return rebuild;
}

void SnapshotOperations::SetRandomAmount(TInstr& instr, int32_t percent, bool fromParent) {
  if (IgnoresParent(instr, fromParent)) return;
  const int32_t a = std::clamp(percent, 0, 100);
  instr.SetRandomAmountValue(a);
  ForEachChildInstrument(instr.GetModule(), [&](TInstr& child) { child.SetRandomAmount(a, true); });
  ForEachSnapshotModule(instr, [&](TModulMem* mem) { WriteOutput(mem, kOutAmount, static_cast<float>(a)); });
}

bool SnapshotOperations::RandomizeValues(TInstr& instr, bool fromParent) {
  if (IgnoresParent(instr, fromParent)) return false;
  const float a = static_cast<float>(instr.GetRandomAmount()) * 0.01f;
  bool rebuild = false;
  ForEachRandomizable(instr, [&](TSModul& m, TModulMem* mem) {
    const int32_t type = m.mType;
    if (type == kCtrlSnapshot) {
      ShowSlot(instr, mem);
      WriteOutput(mem, kOutRandom, 1.0f);
    } else if (type == kCtrlMultiPicture || type == kCtrlSnapValue) {
      // not randomised
    } else if (IsListType(type)) {
      rebuild = SendListValue(m, mem, RandomValue(instr, m, m.mpCtrlParam, a)) || rebuild;
    } else if (type == kCtrlXY) {
      // Both draws are centred on the first parameter's position.
      const float y = RandomValue(instr, m, m.mpCtrlParam, a);
      const float x = RandomValue(instr, m, m.mpCtrlParam, a);
      SetValueAndSendY(mem, std::clamp(y, 0.0f, 1.0f), kDispatchAll);
      SetValueAndSend(mem, std::clamp(x, 0.0f, 1.0f), kDispatchAll, false);
    } else {
      SetValueAndSend(mem, std::clamp(RandomValue(instr, m, m.mpCtrlParam, a), 0.0f, 1.0f), kDispatchAll, false);
    }
  });
  ForEachChildInstrument(instr.GetModule(), [&](TInstr& child) {
    if (child.RandomizeValues(true)) RequestRebuild(child);
  });
  return rebuild;
}

bool SnapshotOperations::RandomMorph(TInstr& instr, bool fromParent) {
  if (IgnoresParent(instr, fromParent)) return false;
  bool rebuild = false;
  ForEachRandomizable(instr, [&](TSModul& m, TModulMem* mem) {
    const int32_t type = m.mType;
    if (type == kCtrlSnapshot) {
      ShowSlot(instr, mem);
      WriteOutput(mem, kOutMerge, 1.0f);
      return;
    }
    if (type == kCtrlMultiPicture || type == kCtrlSnapValue) return;
    if (type == kCtrlXY) {
      if (m.mpCtrlParam2 != nullptr) {
        const float y = m.mpCtrlParam2->GetRandomizedPosition();
        if (UsablePosition(y)) SetValueAndSendY(mem, ClampPosition(y), kDispatchAll);
      }
      const float x = m.mpCtrlParam->GetRandomizedPosition();
      if (UsablePosition(x)) SetValueAndSend(mem, ClampPosition(x), kDispatchAll, false);
      return;
    }
    const float v = m.mpCtrlParam->GetRandomizedPosition();
    if (!UsablePosition(v)) return;
    if (IsListType(type))
      rebuild = SendListValue(m, mem, m.mpCtrlParam->FromLinear(v)) || rebuild;
    else
      SetValueAndSend(mem, ClampPosition(v), kDispatchAll, false);
  });
  ForEachChildInstrument(instr.GetModule(), [&](TInstr& child) {
    if (child.RandomMorph(true)) RequestRebuild(child);
  });
  return rebuild;
}
