// Snapshot store and recall, compare and the scratch slots, and the bank operations.
//
// Slot 128 of every bank holds the unedited state (before the first edit since the last store
// or recall), slot 129 the edited state while a compare is on. A recall from a MIDI program
// change runs on the audio thread: it allocates nothing and takes no lock; the busy count and
// the ensemble's recall depth keep recalls, stores and the value path from re-entering.
#include "control/Snapshots.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <exception>
#include <limits>

#include "base/MessageBox.h"
#include "control/CtrlValuePath.h"
#include "control/SnapshotCommands.h"
#include "control/SnapshotWalks.h"
#include "control/TCtrlParam.h"
#include "engine/TModulMem.h"
#include "structure/EnsembleServices.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/TSnapBank.h"
#include "structure/commands/CommandHistory.h"

namespace {

using namespace snapwalk;

// Both scratch slots must fail IsUserSlot yet stay below TSnapBank::kSlots and
// TCtrlParam::kBankSlots. StoreSnapshotValues then fills them without naming them or making them
// the current snapshot.
constexpr int32_t kScratchUnedited = 128;
constexpr int32_t kScratchEdited = 129;
constexpr uint32_t kViewValueChanged = 2;
constexpr uint32_t kViewInstrument = 256;
constexpr float kSpreadDefault = 0.05f;

IAudioEngine* EngineOf(TInstr& instr) {
  TEnsemble* e = instr.GetEnsemble();
  return e != nullptr ? e->GetEngine() : nullptr;
}

void RefreshToolbox(TInstr& instr) {
  TEnsemble* e = instr.GetEnsemble();
  if (IEnsembleOwner* owner = e != nullptr ? e->GetOwner() : nullptr) owner->UpdateToolbox();
}

// Snap Value's value to store: its first input (one voice), else its second output, else 0.
float SnapValueInput(const TModulMem* mem) {
  // The voice count is tested before input and output, so a polyphonic module stores 0 even when
  // its input is wired.
  if (mem == nullptr || mem->mNumVoices != 1) return 0.0f;
  if (mem->mNumIn > 0 && mem->mppIn != nullptr && mem->mppIn[0] != nullptr) return mem->mppIn[0][0];
  if (mem->mNumOut > 1) return mem->GetCellValue(1, 0);
  return 0.0f;
}

// The Snapshot module shows the slot: its outputs and its position 1 - n / used slots.
void ShowSlotOnSnapshotModule(TSModul& m, TModulMem* mem, const TInstr& owner, int32_t slot, int32_t flagOutput,
                              float numerator) {
  // Slots and banks are numbered from 0 inside and from 1 on the outputs: slot 4 of bank 0 sends 5
  // and 1.
  WriteOutput(mem, 0, static_cast<float>(slot + 1));
  WriteOutput(mem, 1, static_cast<float>(BankNumber(owner) + 1));
  WriteOutput(mem, flagOutput, 1.0f);
  const int32_t used = owner.CountUsedSnapshots();
  // A store into slot 4 passes numerator 5, so with 10 used slots the position is 1 - 5/10 = 0.5.
  // The test on used avoids a division by zero.
  const float p = used > 0 ? 1.0f - numerator / static_cast<float>(used) : 0.0f;
  SetValueAndSend(mem, p, kDispatchAll, false);
  m.UpdateViews(kViewValueChanged);
}

// The instrument settings of a slot: voices per note, minimum voices per note and spread; with
// all, also the note shift and the tuning.
void ApplySlotSettings(TInstr& instr, const TSnapBank& bank, int32_t slot, bool all) {
  const size_t s = static_cast<size_t>(slot);
  instr.SetVoiceCounts(-1, bank.mUnisonVoices[s], bank.mMinUnisonVoices[s]);
  instr.SetUnisonSpread(bank.mSpread[s]);
  // The compare stops here, so switching it on and off leaves note shift and tuning as they are. A
  // recall passes true and goes on.
  if (!all) return;
  instr.SetNoteShift(bank.mNoteShift[s]);
  // The bank keeps the tuning as the raw bits of a float. This cast is the inverse of the one in
  // StoreSnapshotValues, so the value returns unchanged; a numeric conversion would not.
  instr.SetEffectiveTuneValue(std::bit_cast<float>(bank.mTuning[s]));
}

// The light apply of the compare: the slot's values and settings, no child, no MIDI.
bool LightApply(TInstr& instr, int32_t slot) {
  // The result tells the caller that a Receive or Switch moved and a rebuild is due. A missing
  // bank, a slot out of range or a slot without a store changes nothing and gives false.
  TSnapBank* bank = instr.GetCurrentBank();
  if (bank == nullptr || slot < 0 || slot >= TSnapBank::kSlots) return false;
  bool rebuild = false;
  RecallScope recall(instr.GetEnsemble());
  if (bank->mUsed[static_cast<size_t>(slot)] == 0) return false;
  ForEachListedControl(instr, [&](TSModul& m, TModulMem* mem) {
    if (!IsStored(&m)) return;
    TCtrlParam& c = *m.mpCtrlParam;
    const float v = StoredValue(&c, slot);
    // A control without an array for this bank yields the no-value marker here, fails the test
    // like NaN does, and keeps its present position.
    if (!UsablePosition(v)) return;
    const int32_t t = m.mType;
    if (IsListType(t)) {
      // A list control already at the stored position is left alone, so a compare that moves no
      // Receive or Switch costs no rebuild.
      if (c.IsSamePosition(ClampPosition(v))) return;
      SetValueAndSend(mem, ClampPosition(v), kDispatchAll, false);
      if (t != kCtrlList) rebuild = true;
    } else if (t == kCtrlXY) {
      const float y = StoredValue(m.mpCtrlParam2, slot);
      if (UsablePosition(y)) SetValueAndSendY(mem, ClampPosition(y), kDispatchAll);
      SetValueAndSend(mem, ClampPosition(v), kDispatchAll, false);
    } else if (t == kCtrlMultiPicture) {
      // pictures are not recalled
    } else if (t == kCtrlSnapValue) {
      WriteOutput(mem, 0, v);
    } else {
      SetValueAndSend(mem, ClampPosition(v), kDispatchAll, false);
    }
  });
  ApplySlotSettings(instr, *bank, slot, false);
  if (instr.IsRootInstrument() && bank->mpTempo && bank->mpTempo[slot] > 0.0f) {
    if (IAudioEngine* engine = EngineOf(instr)) engine->SetTempo(bank->mpTempo[slot]);
    RefreshToolbox(instr);
  }
  return rebuild;
}

// Parent recalls: every child instrument whose table for (bank, slot) names one of its banks
// selects it and applies the slot.
void PropagateRecall(TInstr& instr, int32_t bank, int32_t slot) {
  // The map entry packs the child's bank and slot as bank * 256 + slot: 773 is bank 3, slot 5. A
  // negative entry means that the child has nothing to recall for this parent slot.
  ForEachChildInstrument(instr.GetModule(), [&](TInstr& child) {
    const int32_t* map = child.GetParentMap(bank);
    if (map == nullptr || slot < 0 || slot >= TInstr::kMapEntries) return;
    const int32_t code = map[slot];
    if (code < 0) return;
    const int32_t childBank = code >> 8;
    if (child.GetBank(childBank) == nullptr) return;
    // The bank must be current before ApplySnapshot, which reads its slot from the current bank.
    // The switch is made without undo because this path can run inside a program change on the
    // audio thread.
    child.SelectBank(childBank, false);
    if (child.ApplySnapshot(code & 0xFF, true)) RequestRebuild(child);
  });
}

// Child propagation of a store into the children of instr (the parent's bank b and slot s).
void PropagateStore(TInstr& instr, int32_t b, int32_t s, const TStr& name, bool undoable, int32_t mode) {
  ForEachChildInstrument(instr.GetModule(), [&](TInstr& child) {
    // Read before anything is stored, since a store makes its own slot current. The links and the
    // difference test below need the snapshot the child had on entry.
    const int32_t current = child.GetCurrentSnapshot();
    if (child.GetStoreByParent() == 0) {
      // A child that neither stores nor recalls by its parent ends the descent: its own child
      // instruments are not visited either, because the walk does not enter instruments.
      if (child.GetRecallByParent() == 0) return;
      Execute(child, new ParentRecallsCommand(&child, b, BankNumber(child), s, current));
      // The grandchildren follow the child's recall of its current snapshot.
      PropagateStore(child, BankNumber(child), current, name, undoable, mode);
      return;
    }
    // Mode 0 overwrites the child's current snapshot, mode 1 appends after its last used one, and
    // other modes take the parent's slot number. With current 3, last used 9 and s = 7 they give
    // 3, 10 and 7. A child without a current snapshot, marked by a negative number, is skipped in
    // mode 0.
    const int32_t childSlot = mode == 0 ? current : mode == 1 ? child.GetLastUsedSnapshot() + 1 : s;
    if (childSlot < 0) return;
    // An unchanged child is not stored again; the parent's slot is linked to the snapshot the
    // child already has. As no store runs in the child, the propagation into its children has to
    // be called here.
    if (child.GetOnlyIfChanged() != 0 && !child.SnapshotDiffers(current)) {
      Execute(child, new ParentRecallsCommand(&child, b, BankNumber(child), s, current));
      PropagateStore(child, BankNumber(child), current, name, undoable, mode);
      return;
    }
    // Mode 2 inserts at the slot. The child's own store carries the propagation into its
    // children.
    const int32_t used = mode == 2 ? InsertSnapshotInMode(child, childSlot, name, TInstr::kStoreAsRequested)
                                   : child.StoreSnapshot(childSlot, name, undoable, mode);
    // The store can give back -1 or a slot past the user range, as when the question about a new
    // bank is declined; neither may enter the map. The child's bank number is read after the
    // store, which may have switched the child to a new bank.
    if (used >= 0 && IsUserSlot(used))
      Execute(child, new ParentRecallsCommand(&child, b, BankNumber(child), s, used));
  });
}

// The module walks over the control parameters with a snapshot value (XY both).
template <typename Fn>
void ForEachBankParam(TSModul& top, Fn&& fn, int32_t depth = 0) {
  // Unlike ForEachOwnModule this walk descends into macros alone, and it does not test the
  // no-snapshot flags. The arrays of an excluded control therefore still follow when banks are
  // created, selected or deleted.
  if (depth > TSModul::kMaxWalkDepth) return;
  for (int32_t i = 0; i < top.mNumChildren; ++i) {
    TSModul* c = top.mppChild[i];
    if (c == nullptr || c->mpParent != &top) continue;
    if (c->HasSnapValue()) {
      if (c->mpCtrlParam != nullptr) fn(*c->mpCtrlParam);
      if (c->mType == kCtrlXY && c->mpCtrlParam2 != nullptr) fn(*c->mpCtrlParam2);
    }
    if (c->mType == kTypeMacro) ForEachBankParam(*c, fn, depth + 1);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Store

int32_t SnapshotOperations::StoreSnapshot(TInstr& instr, int32_t slot, const TStr& name, bool undoable,
                                          int32_t childMode) {
  BusyScope busy(instr);
  // A store started while another store or recall runs on this instrument does nothing and returns
  // the requested slot, so the return value alone does not prove that a store took place.
  if (!busy.Entered()) return slot;
  if (!undoable) {
    StoreSnapshotValues(instr, slot);
  } else {
    // The group joins a new bank, the control and instrument commands and the stores of the
    // children into one undo step. An exception on the way rolls all of it back.
    GroupScope group(instr.GetEnsemble(), "Store Snapshot");
    if (slot < 0) return -1;
    if (slot >= TSnapBank::kUserSlots) {
      if (Ask("No free snapshot in Bank! Create new Bank?", kButtonsYesNo) != kAnswerYes)
        return slot;
      // CreateNewBank returns no result, so success is read from the current bank having changed.
      // The store then starts at slot 0 of the new bank.
      const TSnapBank* before = instr.GetCurrentBank();
      CreateNewBank(instr);
      // Without a new bank the full one stays: nothing is overwritten.
      if (instr.GetCurrentBank() == before) return -1;
      slot = 0;
    }
    // Must be read after the possible switch to a new bank; otherwise the commands below would
    // address the full one.
    const int32_t b = BankNumber(instr);
    ForEachOwnModule(instr.GetModule(), [&](TSModul* m) {
      if (!IsStored(m)) return;
      TCtrlParam* c = m->mpCtrlParam;
      // A control made after the bank was created gets its array first.
      if (c->mppBank != nullptr && c->mppBank[b] == nullptr) c->SelectBank(b, true);
      if (m->mType == kCtrlXY && m->mpCtrlParam2 != nullptr && m->mpCtrlParam2->mppBank != nullptr &&
          m->mpCtrlParam2->mppBank[b] == nullptr)
        m->mpCtrlParam2->SelectBank(b, true);
      // For a Snap Value the value to keep is what arrives at its input, not its position, so it
      // is handed to the command explicitly. Other controls pass an empty optional.
      std::optional<float> value;
      if (m->mType == kCtrlSnapValue) value = SnapValueInput(m->mpMem);
      Execute(instr, new StoreSnapCommand(c, b, slot, value));
    });
    Execute(instr, new StoreInstrSnapCommand(&instr, slot, name));
    PropagateStore(instr, b, slot, name, undoable, childMode);
  }
  // The state just stored becomes the unedited reference. Clearing mUneditedKept below lets the
  // next edit take a fresh copy through KeepUneditedState.
  StoreSnapshotValues(instr, kScratchUnedited);
  instr.mEdited = 0;
  instr.mCompare = 0;
  instr.mUneditedKept = 0;
  ForEachListedControl(instr, [&](TSModul& m, TModulMem* mem) {
    if (m.mType == kCtrlSnapshot && m.mpCtrlParam != nullptr) {
      ShowSlotOnSnapshotModule(m, mem, instr, slot, 3, static_cast<float>(slot + 1));
    } else if (m.mType == kCtrlSnapValue && m.mpCtrlParam != nullptr && m.mpCtrlParam->mpBankValues != nullptr &&
               slot >= 0 && slot < TCtrlParam::kBankSlots) {
      // StoreSnapshotValues writes the position of each stored control, a Snap Value included. On
      // the path without undo this line replaces it with the input value; on the other path it
      // repeats what the command was given.
      m.mpCtrlParam->mpBankValues[slot] = SnapValueInput(mem);
    }
  });
  instr.mModifiedShown = 0;
  instr.NotifySnapshotListenersNow();  // stores run on the GUI thread only (kernels queue theirs)
  return slot;
}

void SnapshotOperations::StoreSnapshotValues(TInstr& instr, int32_t slot) {
  // Writes straight into the current bank, without history, for user and scratch slots alike. It
  // reads the live positions, so a caller who wants the old state must call it before sending new
  // values. Child instruments are not touched.
  TSnapBank* bank = instr.GetCurrentBank();
  if (bank == nullptr || slot < 0 || slot >= TSnapBank::kSlots) return;
  ForEachOwnModule(instr.GetModule(), [&](TSModul* m) {
    if (!IsStored(m)) return;
    // A control that has no array for the current bank yet is passed over; nothing is allocated
    // here.
    if (float* a = m->mpCtrlParam->mpBankValues) a[slot] = m->mpCtrlParam->mPos;
    if (m->mType == kCtrlXY && m->mpCtrlParam2 != nullptr && m->mpCtrlParam2->mpBankValues != nullptr)
      m->mpCtrlParam2->mpBankValues[slot] = m->mpCtrlParam2->mPos;
  });
  const size_t s = static_cast<size_t>(slot);
  bank->mUsed[s] = 1;
  // Scratch slots go unnamed: their names are never shown nor stored, and a recall on the audio
  // thread writes slot 128 without allocating.
  if (IsUserSlot(slot)) bank->mSnapName[s] = TStr::Formatted("Snap %d", static_cast<int>(slot + 1));
  bank->mUnisonVoices[s] = instr.GetMaxUnison();
  bank->mMinUnisonVoices[s] = instr.GetMinUnison();
  bank->mSpread[s] = instr.GetUnisonSpread();
  bank->mNoteShift[s] = instr.GetNoteShift();
  bank->mTuning[s] = std::bit_cast<uint32_t>(instr.GetEffectiveTune());
  // Scratch stores must not move the selection: a first edit or a compare keeps the same snapshot
  // current.
  if (IsUserSlot(slot)) instr.SetCurrentSnapshot(slot);
  if (instr.IsRootInstrument() && bank->mpTempo)
    if (IAudioEngine* engine = EngineOf(instr)) bank->mpTempo[s] = engine->GetTempo();
}

// ---------------------------------------------------------------------------------------------
// Recall and apply

void SnapshotOperations::RecallSnapshot(TInstr& instr, int32_t slot) {
  if (!IsUserSlot(slot)) return;
  // An empty slot can be selected too. It becomes current and the listeners are told, but no value
  // is sent and the morph references stay as they were.
  instr.SetCurrentSnapshot(slot);
  const TSnapBank* bank = instr.GetCurrentBank();
  if (bank == nullptr || bank->mUsed[static_cast<size_t>(slot)] == 0) {
    instr.NotifySnapshotListeners();
    return;
  }
  // Same packing as in the parent maps: bank 2, slot 5 gives 517.
  const int32_t code = bank->mNumber * 256 + slot;
  float target;
  // The recall replaces the morph end nearer to the present position and makes it the target. At
  // 0.7 the snapshot becomes reference 1, side B, with target 1; at 0.3 it becomes reference 0,
  // side A, with target 0.
  if (instr.GetMorphPosition() > 0.5f) {
    instr.SetMorphRef(1, code);
    instr.mMorphSide = TInstr::kMorphSideB;
    target = 1.0f;
  } else {
    instr.SetMorphRef(0, code);
    instr.mMorphSide = TInstr::kMorphSideA;
    target = 0.0f;
  }
  instr.SetMorphTarget(target, true);
  if (instr.ApplySnapshot(slot, false)) RequestRebuild(instr);
}

bool SnapshotOperations::ApplySnapshot(TInstr& instr, int32_t slot, bool fromParent) {
  BusyScope busy(instr);
  // The busy count is held until the children are done, so an event caused by the values sent
  // below cannot start a second recall on this instrument.
  if (!busy.Entered() || !IsUserSlot(slot)) return false;
  if (fromParent && instr.GetRecallByParent() == 0) return false;
  TSnapBank* bank = instr.GetCurrentBank();
  instr.SetCurrentSnapshot(slot);
  if (bank == nullptr || bank->mUsed[static_cast<size_t>(slot)] == 0) return false;
  instr.PublishLastRecall(bank->mNumber, slot);
  // Taken before the first value is sent, while the controls still hold their old positions. Until
  // the next edit replaces this copy, a compare goes back to the state before the recall.
  StoreSnapshotValues(instr, kScratchUnedited);
  instr.SetCurrentSnapshot(slot);
  instr.mEdited = 1;
  instr.mCompare = 0;
  instr.mUneditedKept = 0;
  TEnsemble* ensemble = instr.GetEnsemble();
  // While the depth is raised, KeepUneditedState returns at once. Without this the first value
  // sent would count as an edit and overwrite scratch slot 128 with a half-recalled state.
  RecallScope recall(ensemble);
  bool rebuild = false;
  ForEachListedControl(instr, [&](TSModul& m, TModulMem* mem) {
    const int32_t t = m.mType;
    if (t == kCtrlSnapshot) {
      if (m.mpCtrlParam == nullptr) return;
      TInstr* owner = m.mpInstr != nullptr ? m.mpInstr : &instr;
      WriteOutput(mem, 0, static_cast<float>(slot + 1));
      WriteOutput(mem, 1, static_cast<float>(BankNumber(*owner) + 1));
      WriteOutput(mem, 2, 1.0f);
      WriteOutput(mem, owner->GetMorphPosition() >= 0.5f ? 5 : 4, static_cast<float>(slot + 1));
      const int32_t used = owner->CountUsedSnapshots();
      // The numerator is the slot itself: slot 0 lands at 1, and slot 4 of 10 used ones at 1 -
      // 4/10 = 0.6.
      SetValueAndSend(mem, used > 0 ? 1.0f - static_cast<float>(slot) / static_cast<float>(used) : 0.0f,
                      kDispatchAll, false);
      m.UpdateViews(kViewValueChanged);
      return;
    }
    if (!IsStored(&m)) return;
    TCtrlParam& c = *m.mpCtrlParam;
    const float v = StoredValue(&c, slot);
    if (t == kCtrlSnapValue) {
      // A Snap Value holds a number, not a position, so it goes out unclamped and may be negative
      // or above 1. NaN and positive infinity are dropped.
      if (std::isnan(v) || v == std::numeric_limits<float>::infinity()) return;
      WriteOutput(mem, 0, v);
      return;
    }
    if (t == kCtrlMultiPicture) return;
    if (t == kCtrlXY) {
      // The axes are tested separately, so a slot that holds a usable value for one axis moves
      // that axis and leaves the other.
      if (UsablePosition(v)) SetValueAndSend(mem, ClampPosition(v), kDispatchAll, false);
      const float y = StoredValue(m.mpCtrlParam2, slot);
      if (UsablePosition(y)) SetValueAndSendY(mem, ClampPosition(y), kDispatchAll);
      return;
    }
    if (!UsablePosition(v)) return;
    if (IsListType(t)) {
      if (c.IsSamePosition(ClampPosition(v))) return;
      SetValueAndSend(mem, ClampPosition(v), kDispatchAll, false);
      if (t == kCtrlReceive || t == kCtrlSwitch) rebuild = true;
      return;
    }
    SetValueAndSend(mem, ClampPosition(v), kDispatchAll, false);
  });
  instr.mModifiedShown = 0;
  // This is the queued form of the notice, since a recall may run on the audio thread; a store
  // uses the immediate one.
  instr.NotifySnapshotListeners();
  ApplySlotSettings(instr, *bank, slot, true);
  // The tempo changes only if the ensemble lets snapshots set it and the slot holds one above 0.
  if (instr.IsRootInstrument() && bank->mpTempo && bank->mpTempo[slot] > 0.0f && ensemble != nullptr &&
      ensemble->GetSetBpmBySnapshot() != 0) {
    if (IAudioEngine* engine = EngineOf(instr)) engine->SetTempo(bank->mpTempo[slot]);
    RefreshToolbox(instr);
  }
  // The sending of this instrument's values ends here, before the program change and the child
  // recalls, which raise the depth for themselves. Lower also clears its pointer, so the
  // destructor does not lower a second time.
  recall.Lower();
  if (ensemble != nullptr) {
    const int32_t port = instr.GetMidiOutPort();
    // The program number sent is the slot counted from 0. A port of -2 sends nothing.
    if (instr.GetMidiOutActive() != 0 && port != -2)
      ensemble->SendProgramChange(port, instr.GetSendChannel(), slot);
    if (instr.GetSendChannel() >= 0)
      if (IEnsembleOwner* owner = ensemble->GetOwner()) owner->NotifyHostProgram(instr.GetSendChannel());
  }
  PropagateRecall(instr, bank->mNumber, slot);
  ++instr.mRecallCounter;
  return rebuild;
}

bool SnapshotOperations::ApplyDefaults(TInstr& instr, bool fromParent) {
  BusyScope busy(instr);
  if (!busy.Entered()) return false;
  if (fromParent && instr.GetRecallByParent() == 0) return false;
  // As in a recall, the present state is saved first, so a compare can bring it back after the
  // defaults are applied. The current snapshot number does not change.
  StoreSnapshotValues(instr, kScratchUnedited);
  instr.mEdited = 1;
  instr.mCompare = 0;
  instr.mUneditedKept = 0;
  bool rebuild = false;
  {
    RecallScope recall(instr.GetEnsemble());
    ForEachListedControl(instr, [&](TSModul& m, TModulMem* mem) {
      if (!IsStored(&m)) return;
      TCtrlParam& c = *m.mpCtrlParam;
      const int32_t t = m.mType;
      if (t == kCtrlMultiPicture || t == kCtrlSnapValue) return;
      if (IsListType(t)) {
        if (c.IsSamePosition(c.mDefaultPos)) return;
        SetValueAndSend(mem, c.mDefaultPos, kDispatchAll, false);
        if (t != kCtrlList) rebuild = true;
        return;
      }
      SetValueAndSend(mem, c.mDefaultPos, kDispatchAll, false);
      if (t == kCtrlXY && m.mpCtrlParam2 != nullptr) SetValueAndSendY(mem, m.mpCtrlParam2->mDefaultPos, kDispatchAll);
    });
    instr.NotifySnapshotListeners();
    // Spread, note shift and tuning are reset; the voice counts keep their values.
    instr.SetUnisonSpread(kSpreadDefault);
    instr.SetNoteShift(0);
    instr.SetEffectiveTuneValue(0.0f);
  }
  ForEachChildInstrument(instr.GetModule(), [&](TInstr& child) {
    // Passing true makes a child that does not recall by its parent decline. Each child that moved
    // a Receive or Switch gets its own rebuild request.
    if (child.ApplyDefaults(true)) RequestRebuild(child);
  });
  ++instr.mRecallCounter;
  return rebuild;
}

// ---------------------------------------------------------------------------------------------
// Compare and the scratch slots

void SnapshotOperations::CompareSnapshot(TInstr& instr, bool on) {
  bool rebuild;
  if (on) {
    // The edited state must be saved before the unedited one is applied, or it would be lost. With
    // a control at 0.3 before the edit and 0.8 after it, switching on keeps 0.8 in slot 129 and
    // sends 0.3; switching off sends 0.8 again.
    StoreSnapshotValues(instr, kScratchEdited);
    rebuild = LightApply(instr, kScratchUnedited);
    instr.mCompare = 1;
    instr.mRecallCounter = 0;
  } else {
    rebuild = LightApply(instr, kScratchEdited);
    instr.mCompare = 0;
  }
  if (rebuild) RequestRebuild(instr);
  instr.mUneditedKept = 0;
}

void SnapshotOperations::KeepUneditedState(TInstr& instr) {
  const TEnsemble* e = instr.GetEnsemble();
  if (e != nullptr && e->GetRecallDepth() != 0) return;  // a value sent by a recall or a morph
  // Only the first edit after a store, recall or compare is copied: for moves from 0.3 to 0.5 to
  // 0.8 the scratch slot keeps 0.3. The call must come before the new position is written, because
  // the copy reads live positions.
  if (instr.mUneditedKept != 0) return;
  StoreSnapshotValues(instr, kScratchUnedited);
  instr.mUneditedKept = 1;
  instr.mRecallCounter = 0;
  instr.mEdited = 1;
  instr.mCompare = 0;
}

void SnapshotOperations::MarkSnapshotsModified(TInstr& instr) {
  // The view is updated once, at the first change; a store or recall clears the flag and arms it
  // again. The ensemble is marked modified on each call.
  if (instr.mModifiedShown == 0) {
    instr.mModifiedShown = 1;
    if (TSModul* m = instr.GetModule()) m->UpdateViews(kViewInstrument);
  }
  if (TEnsemble* e = instr.GetEnsemble()) e->SetModified(true);
}

bool SnapshotOperations::SnapshotDiffers(TInstr& instr, int32_t slot) {
  const TSnapBank* bank = instr.GetCurrentBank();
  // An empty slot or a missing bank counts as no difference.
  if (bank == nullptr || slot < 0 || slot >= TSnapBank::kSlots || bank->mUsed[static_cast<size_t>(slot)] == 0)
    return false;
  bool differs = false;
  auto compare = [&](const TCtrlParam* c) {
    if (c == nullptr) return;
    const float v = StoredValue(c, slot);
    // Positions are compared as steps of the control, so a deviation too small to reach another
    // step is no change. A control without a stored value is ignored.
    if (UsablePosition(v) && c->PositionToStep(ClampPosition(v)) != c->PositionToStep(c->mPos)) differs = true;
  };
  ForEachListedControl(instr, [&](TSModul& m, TModulMem*) {
    const int32_t t = m.mType;
    if (!IsStored(&m) || t == kCtrlMultiPicture || t == kCtrlSnapshot || t == kCtrlSnapValue) return;
    compare(m.mpCtrlParam);
    if (t == kCtrlXY) compare(m.mpCtrlParam2);
  });
  return differs;
}

// ---------------------------------------------------------------------------------------------
// Banks

int32_t SnapshotOperations::CreateBank(TInstr& instr, bool undoable) {
  // Takes the lowest free number: with banks 0, 1 and 3 present it is 2. With all banks taken the
  // result is -1. The new bank is not selected here.
  int32_t n = -1;
  for (int32_t b = 0; b < TInstr::kBanks && n < 0; ++b)
    if (instr.GetBank(b) == nullptr) n = b;
  if (n < 0) return -1;
  TSModul* module = instr.GetModule();
  if (!undoable) {
    instr.PutBank(n, std::make_unique<TSnapBank>(n, instr.IsRootInstrument()));
    if (module != nullptr) module->AddBankArrays(n, false);
    return n;
  }
  GroupScope group(instr.GetEnsemble(), "Create Snap Bank");
  Execute(instr, new CreateSnapBankCommand(&instr, n));
  if (module != nullptr) module->AddBankArrays(n, true);
  return n;
}

void SnapshotOperations::CreateNewBank(TInstr& instr) {
  GroupScope group(instr.GetEnsemble(), "Create New Snap Bank");
  const int32_t n = CreateBank(instr, true);
  // The current bank stays as it is in this case, which StoreSnapshot relies on to notice the
  // failure.
  if (n < 0) {
    Ask("No free bank in instrument.", kButtonsOk);
    return;
  }
  SelectBank(instr, n, true);
}

void SnapshotOperations::DeleteBank(TInstr& instr, int32_t bank) {
  if (instr.GetBankCount() <= 1) {
    Ask("You must not remove your last Bank.", kButtonsOk);
    return;
  }
  if (instr.GetBank(bank) == nullptr) return;
  GroupScope group(instr.GetEnsemble(), "Delete Snap Bank");
  // The deleted bank is never left current: the lowest other bank takes its place.
  if (instr.GetCurrentBank() == instr.GetBank(bank)) {
    // SelectBank also moves the controls to the arrays of the other bank, so none still uses those
    // that DeleteBankArrays removes below. Deleting current bank 0 of 0, 1 and 3 selects 1.
    for (int32_t b = 0; b < TInstr::kBanks; ++b) {
      if (b != bank && instr.GetBank(b) != nullptr) {
        SelectBank(instr, b, true);
        break;
      }
    }
  }
  // What the children recall for this bank goes with it.
  ForEachChildInstrument(instr.GetModule(), [&](TInstr& child) {
    if (child.GetParentMap(bank) != nullptr) Execute(child, new DeleteParentBankRecallsCommand(&child, bank));
  });
  Execute(instr, new DeleteSnapBankCommand(&instr, bank));
  if (TSModul* module = instr.GetModule()) module->DeleteBankArrays(bank);
}

void SnapshotOperations::SelectBank(TInstr& instr, int32_t bank, bool undoable) {
  // A bank that does not exist is ignored. Selecting changes where later stores and recalls read
  // and write; it sends no values to the controls.
  if (instr.GetBank(bank) == nullptr) return;
  TSModul* module = instr.GetModule();
  if (!undoable) {
    instr.SelectCurrentBank(bank);
    if (module != nullptr) module->SelectBankArrays(bank, false);
    return;
  }
  GroupScope group(instr.GetEnsemble(), "Select Snap Bank");
  // The arrays first: their commands remember the bank that is still current. The scratch
  // slots stay as they are.
  if (module != nullptr) module->SelectBankArrays(bank, true);
  Execute(instr, new SelectBankCommand(&instr, bank));
}

void SnapshotOperations::AddBankArrays(TSModul& module, int32_t bank, bool undoable) {
  ForEachBankParam(module, [&](TCtrlParam& p) { p.AllocBankValues(bank, undoable); });
}

void SnapshotOperations::DeleteBankArrays(TSModul& module, int32_t bank) {
  ForEachBankParam(module, [&](TCtrlParam& p) { p.DeleteBankValues(bank); });
}

void SnapshotOperations::SelectBankArrays(TSModul& module, int32_t bank, bool undoable) {
  ForEachBankParam(module, [&](TCtrlParam& p) { p.SelectBank(bank, undoable); });
}
