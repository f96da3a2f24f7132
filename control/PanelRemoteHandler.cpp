// MIDI remote of panel controls.
#include "control/PanelRemoteHandler.h"

#include <algorithm>

#include "control/CtrlServices.h"
#include "control/CtrlValuePath.h"
#include "control/MidiRemote.h"
#include "control/TCtrlParam.h"
#include "engine/TModulMem.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"

namespace midisrc {

namespace {

constexpr int32_t kRemoteNote = 2;
constexpr int32_t kButtonToggle = 3;

// The position a remote value asks for: relative controllers step from the current position,
// soft takeover holds the value back until the controller passes the control. False: not taken.
bool RemotePosition(TCtrlParam& c, bool incremental, bool softTakeover, float& p) {
  if (incremental) {
    p = IncrementalPosition(c, p);
    return true;
  }
  if (!softTakeover) return true;
  const bool take = PanelSoftTakeover(c.mPos, c.mLastRemotePos, p);
  c.mLastRemotePos = p;
  return take;
}

// Moves parameter c (the second one when y is set) to p and sends it. False when p is the
// current position.
bool Apply(TModulMem* mem, TCtrlParam& c, float p, int32_t flags, bool y) {
  if (c.IsSamePosition(p)) return false;
  if (c.mNoSnapshot == 0)
    if (TInstr* instr = mem->mpMod->mpInstr) GetCtrlServices().KeepUneditedState(instr);
  if (y)
    SetValueAndSendY(mem, p, flags);
  else
    SetValueAndSend(mem, p, flags, false);
  return true;
}

// The position of a linear remote value, within 0..1 (a note off arrives as minus its release
// velocity).
float PositionOf(const TCtrlParam& c, float x) { return std::clamp(c.FromLinear(x), 0.0f, 1.0f); }

}  // namespace

void PanelRemoteHandler(TModulMem* mem, int32_t number, float value, int32_t, int32_t) {
  if (mem == nullptr || mem->mpMod == nullptr || mem->mpMod->mpCtrlParam == nullptr) return;
  if (value != value) return;  // a NaN has no position
  TSModul* m = mem->mpMod;
  TCtrlParam& c = *m->mpCtrlParam;
  const int32_t type = m->mType;
  const int32_t flags = m->IsRemoteToMidi() ? kDispatchAll : (kDispatchEventTargets | kDispatchConnections);
  const bool incremental = m->IsIncremental();
  const bool softTakeover = c.mSoftTakeover != 0;

  if (number == c.mMidiNumber) {
    float p = PositionOf(c, value);
    if (type == kCtrlButton) {
      if (m->GetRemoteType() == kRemoteNote) {
        if (p > 0.0f) p = 0.5f;
        if (m->GetButtonMode() == kButtonToggle) {
          if (p < 0.5f) return;  // a release does not toggle
          p = c.mPos >= 0.5f ? 0.0f : 0.5f;
        }
      }
      Apply(mem, c, p, flags, false);
    } else if (type == kCtrlSwitch || type == kCtrlReceive) {
      if (incremental && c.GetEntryCount() > 2) p = IncrementalPosition(c, p);
      // Switching inputs changes the engine's graph; the ensemble's timer rebuilds it on the
      // GUI thread.
      if (Apply(mem, c, p, flags, false) && m->mpEnsemble != nullptr) m->mpEnsemble->RequestRebuild(1);
    } else if (RemotePosition(c, incremental, softTakeover, p)) {
      Apply(mem, c, p, flags, false);
    }
  }

  if ((type == kCtrlXY || type == kCtrlMultiPicture) && m->mpCtrlParam2 != nullptr &&
      m->mpCtrlParam2->mMidiNumber == number) {
    TCtrlParam& c2 = *m->mpCtrlParam2;
    float p = PositionOf(c2, value);
    if (RemotePosition(c2, incremental, softTakeover, p)) Apply(mem, c2, p, flags, true);
  }
}

}  // namespace midisrc
