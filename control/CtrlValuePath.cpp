// The value path: SetValueAndSend and its Y variant, the dispatch to the five destinations,
// the remote entry of internal connections and OSC, and the output helpers.
#include "control/CtrlValuePath.h"

#include <bit>
#include <cmath>

#include "control/CtrlServices.h"
#include "control/TCtrlParam.h"
#include "engine/FanOut.h"
#include "engine/TModulMem.h"
#include "structure/ModuleDefinition.h"
#include "structure/Port.h"
#include "structure/TConnectionManager.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"

namespace {

constexpr uint32_t kViewValueChanged = 2;

bool IsListType(int32_t t) { return t == kCtrlReceive || t == kCtrlList || t == kCtrlSwitch; }

// Types whose output cell 0 carries GetOutputValue.
bool WritesOutputCell(int32_t t) {
  switch (t) {
    case kCtrlFader: case kCtrlButton: case kCtrlList: case kCtrlXY: case kCtrlMultiPicture:
    case kCtrlMidiController: case kCtrlSelPolyAT:
      return true;
    default:
      return false;
  }
}

// MIDI message kind of a remote type: Controller 3, Poly Aftertouch 2, Note 1.
int32_t KindOfRemoteType(int32_t remoteType) {
  switch (remoteType) {
    case 1: return 2;
    case 2: return 1;
    default: return 3;
  }
}

TInstr* InstrOf(const TSModul* m) { return m != nullptr ? m->mpInstr : nullptr; }

// Marks every input connected to one of the module's outputs as changed.
void MarkOutputConnectionsChanged(TSModul* m) {
  for (int32_t k = 0; k < m->mNumOutPorts; ++k)
    if (m->mppOutPort[k] != nullptr) m->mppOutPort[k]->MarkConnectedInputsChanged();
}

// Switch: input n - s on, every other input off (step 0 switches all off).
void ApplySwitchStep(TSModul* m, int32_t s) {
  const int32_t n = m->mNumInPorts;
  for (int32_t i = 0; i < n; ++i) {
    TInPort* in = m->mppInPort[i];
    if (in == nullptr) continue;
    if (s > 0 && i == n - s)
      in->ClearSwitchedOff();
    else
      in->SetSwitchedOff();
  }
  MarkOutputConnectionsChanged(m);
}

// Receive: the selected send is "None" at step 0, else enabled send n - s.
void ApplyReceiveStep(TSModul* m, const TCtrlParam& c, int32_t s) {
  const int32_t n = c.GetEntryCount();
  if (s <= 0 || s > n)
    m->mReceiveSendName = TStr("None");
  else
    m->mReceiveSendName = GetCtrlServices().GetEnabledSend(m, n - s);
  MarkOutputConnectionsChanged(m);
}

// The common tail of both set-value paths: views and the instrument's modified mark.
void AfterValueChange(TSModul* m, const TCtrlParam& c) {
  m->UpdateViews(kViewValueChanged);
  if (c.mNoSnapshot == 0) {
    // The mark shows in the panel and the window title: from inside a block, the ensemble's
    // timer sets it.
    if (tEventLane == kAudioEventLane) m->DeferSnapshotsModified();
    else if (TInstr* instr = InstrOf(m)) GetCtrlServices().MarkSnapshotsModified(instr);
  }
}

// Stores p in the parameter: Snap Value keeps it as it is, every other type on its step grid.
void StorePosition(TCtrlParam& c, float p) {
  c.mPos = c.GetType() == kCtrlSnapValue ? p : c.StepToPosition(c.PositionToStep(p));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Output helpers

int32_t FanOutTableOf(const TSModul* module, int32_t k) {
  if (module == nullptr || k < 0 || k >= module->mNumOutPorts || module->mppOutPort[k] == nullptr) return k;
  return module->mppOutPort[k]->GetFanOutIndex();
}

void SetOutputCell(TModulMem* mem, int32_t k, float v) {
  if (mem != nullptr) mem->SetOutputCell(k, v);
}

int32_t SendTableOf(const TModulMem* mem, int32_t k) {
  if (mem == nullptr || mem->mpMod == nullptr || mem->mpNumDest == nullptr) return -1;
  const int32_t table = FanOutTableOf(mem->mpMod, k);
  return table >= 0 && table < mem->mNumFanOut ? table : -1;
}

void SendEvent(TModulMem* mem, int32_t k, float v) {
  const int32_t table = SendTableOf(mem, k);
  if (table < 0) return;
  const uint32_t bits = std::bit_cast<uint32_t>(v);
  events::FanOutEventAllVoices(mem, table, [bits] { return bits; });
}

void SendStartStop(TModulMem* mem, int32_t state) {
  if (mem == nullptr || mem->mpMod == nullptr || mem->mpMod->mpCtrlParam == nullptr) return;
  const float from = mem->mpMod->mpCtrlParam->mFrom;
  if (state == 1 || state == 2) {
    SetOutputCell(mem, 0, from);
    SendEvent(mem, 0, from);
    if (state == 1) {
      SetOutputCell(mem, 1, 1.0f);
      SendEvent(mem, 1, 1.0f);
    }
    return;
  }
  SetOutputCell(mem, 0, 0.0f);
  SendEvent(mem, 0, 0.0f);
  SetOutputCell(mem, 1, 0.0f);
}

// ---------------------------------------------------------------------------------------------
// Set value and send

void SetValueAndSend(TModulMem* mem, float p, int32_t flags, bool force) {
  if (mem == nullptr || mem->mpMod == nullptr || mem->mpMod->mpCtrlParam == nullptr) return;
  TSModul* m = mem->mpMod;
  TCtrlParam& c = *m->mpCtrlParam;
  if (c.IsSamePosition(p) && !force) return;
  StorePosition(c, p);
  c.Dispatch(flags);
  const int32_t type = m->mType;
  if (type == kCtrlSwitch)
    ApplySwitchStep(m, c.PositionToStep(c.mPos));
  else if (type == kCtrlReceive)
    ApplyReceiveStep(m, c, c.PositionToStep(c.mPos));
  else if (WritesOutputCell(type))
    SetOutputCell(mem, 0, c.GetOutputValue());
  AfterValueChange(m, c);
}

void SetValueAndSendY(TModulMem* mem, float p, int32_t flags) {
  if (mem == nullptr || mem->mpMod == nullptr || mem->mpMod->mpCtrlParam2 == nullptr) return;
  TSModul* m = mem->mpMod;
  if (m->mType != kCtrlXY && m->mType != kCtrlMultiPicture) return;
  TCtrlParam& c = *m->mpCtrlParam2;
  if (c.IsSamePosition(p)) return;
  StorePosition(c, p);
  c.Dispatch(flags);
  SetOutputCell(mem, 1, c.GetOutputValue());
  AfterValueChange(m, c);
}

// ---------------------------------------------------------------------------------------------
// Dispatch and its senders

void TCtrlParam::Dispatch(int32_t flags) {
  if (!CanDispatch()) return;
  if ((flags & kDispatchEventTargets) != 0) SendToEventTargets();
  // A plain list with nothing selected reaches only its wired targets.
  if (IsListType(GetType()) && PositionToStep(mPos) == 0 && !IsSwitchLike()) return;
  const float lin = ToLinear(mPos);
  if ((flags & kDispatchConnections) != 0) SendToConnections(lin);
  if ((flags & kDispatchOsc) != 0) SendToOsc(lin);
  if ((flags & kDispatchHost) != 0) NotifyHost(lin);
  if ((flags & kDispatchMidiOut) != 0) SendToMidiOut(PositionToMidiValue(lin));
}

void TCtrlParam::SendToEventTargets() {
  if (mpOwner == nullptr || mpOwner->mpMem == nullptr) return;
  switch (GetType()) {
    case kCtrlFader: case kCtrlButton: case kCtrlList: case kCtrlMidiController: case kCtrlSelPolyAT:
      SendEvent(mpOwner->mpMem, 0, GetOutputValue());
      break;
    case kCtrlXY: case kCtrlMultiPicture:
      SendEvent(mpOwner->mpMem, this == mpOwner->mpCtrlParam2 ? 1 : 0, GetOutputValue());
      break;
    default:
      break;  // Receive, Switch and Sw. 2x2 act by switching inputs
  }
}

void TCtrlParam::SendToConnections(float lin) {
  if (mpOwner == nullptr || mpOwner->mpEnsemble == nullptr) return;
  TConnectionManager* connections = mpOwner->mpEnsemble->GetConnections();
  if (connections == nullptr) return;
  if (mSendsInternal != 0) connections->DeliverValue(mpOwner, this, lin);
  if (!mpOwner->IsPanelToMidi()) return;
  TInstr* instr = InstrOf(mpOwner);
  TSModul* instrModule = instr != nullptr ? instr->GetModule() : nullptr;
  if (instrModule == nullptr || instrModule->mpCtrlParam == nullptr || instrModule->mpCtrlParam->mSendsInternal == 0)
    return;
  connections->DeliverInternalMidi(instrModule, KindOfRemoteType(mpOwner->GetRemoteType()), mMidiNumber, lin);
}

void TCtrlParam::SendToOsc(float lin) {
  if (mpOscTargets == nullptr || mpOwner == nullptr) return;
  ICtrlServices& services = GetCtrlServices();
  if (!services.IsOscRunningFor(mpOwner->mpEnsemble)) return;
  const TStr address = mpOwner->mName.Mid(0, 126);
  for (const TStr& target : mpOscTargets->mTargets) services.SendOscFor(mpOwner->mpEnsemble, 1, target, address, lin);
}

void TCtrlParam::NotifyHost(float lin) {
  if (mNotAutomatable != 0 || mAutomationId <= 0) return;
  const TInstr* instr = InstrOf(mpOwner);
  const int32_t base = instr != nullptr ? instr->GetBaseAutomationId() : 0;
  GetCtrlServices().NotifyHost(mAutomationId + base - 1, lin);
}

void TCtrlParam::SendToMidiOut(int32_t m) {
  if (mpOwner == nullptr || !mpOwner->IsPanelToMidi()) return;
  TInstr* instr = InstrOf(mpOwner);
  if (instr == nullptr || instr->GetMidiOutActive() == 0) return;
  const int32_t kind = KindOfRemoteType(mpOwner->GetRemoteType());
  if (kind == 3 && mNoMidiOutCC != 0) return;
  GetCtrlServices().SendPanelMidi(mpOwner->mpEnsemble, kind, instr->GetSendChannel(), mMidiNumber, m);
}

// ---------------------------------------------------------------------------------------------
// Remote entry

void TCtrlParam::SetPosition(float x, bool y) {
  if (mpOwner == nullptr) return;
  const int32_t type = GetType();
  if (type != kCtrlSnapValue) {
    if (!(x > 0.0f)) x = 0.0f;  // also NaN
    if (x > 1.0f) x = 1.0f;
  } else if (x != x) {
    return;  // a NaN value has no position
  }
  const float p = FromLinear(x);
  if (IsSamePosition(p)) return;
  if (mNoSnapshot == 0) {
    if (TInstr* instr = InstrOf(mpOwner)) GetCtrlServices().KeepUneditedState(instr);
  }
  const bool switches = type == kCtrlSwitch || type == kCtrlReceive;
  const int32_t oldStep = switches ? PositionToStep(mPos) : 0;
  if (mpOwner->mpMem != nullptr) {
    if (y)
      SetValueAndSendY(mpOwner->mpMem, p, kDispatchAll);
    else
      SetValueAndSend(mpOwner->mpMem, p, kDispatchAll, false);
  }
  // The engine rebuild runs on the GUI thread: the ensemble's timer does it.
  if (switches && PositionToStep(mPos) != oldStep && mpOwner->mpEnsemble != nullptr)
    mpOwner->mpEnsemble->RequestRebuild(1);
}
