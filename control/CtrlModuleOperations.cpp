// The module-level side of the control parameters: creation, the panel entry SetCtrlStep, the
// range setters, the getters and the output refresh of a module.
#include "control/CtrlModuleOperations.h"

#include <exception>
#include <vector>

#include "base/MessageBox.h"
#include "control/CtrlServices.h"
#include "control/CtrlValuePath.h"
#include "control/TCtrlParam.h"
#include "engine/FanOut.h"
#include "engine/TModulMem.h"
#include "structure/EnsembleServices.h"
#include "structure/TConnectionManager.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/commands/ConnectionCommands.h"

namespace {

// Flags for UpdateViews: this one follows a changed value, kViewLook follows a changed range or
// step size.
constexpr uint32_t kViewValueChanged = 2;
constexpr uint32_t kViewLook = 0x80000000u;

// Picks the first or second parameter. The result is null for a null module and for a module
// without that parameter, so callers check only the result.
TCtrlParam* Param(const TSModul* m, bool second) {
  if (m == nullptr) return nullptr;
  return second ? m->mpCtrlParam2 : m->mpCtrlParam;
}

// For these types the range setters go through SetFrom and SetTo of the parameter; for all others
// the bare field is written.
bool HasValueGrid(int32_t t) { return t == kCtrlFader || t == kCtrlXY || t == kCtrlMultiPicture; }

// Writes v into output k's cell (voice 0) and sends it.
void Publish(TModulMem* mem, int32_t k, float v) {
  // The cell is written before the event goes out, so the stored value already matches when
  // receivers react.
  SetOutputCell(mem, k, v);
  SendEvent(mem, k, v);
}

// Sends what output k holds again: voice by voice for a poly memory, else to all voices.
void ResendOutput(TModulMem* mem, int32_t k) {
  // A negative table index means there is no send table to use, and nothing is sent.
  const int32_t table = SendTableOf(mem, k);
  if (table >= 0) events::SendCellValues(mem, table, k);
}

// Sends what output k holds in voice 0 to every voice of each target, read again for every
// call (connection by connection).
void ResendFirstVoice(TModulMem* mem, int32_t k) {
  const int32_t table = SendTableOf(mem, k);
  if (table >= 0) events::FanOutEventAllVoices(mem, table, [mem, k] { return events::Bits(mem->GetCellValue(k, 0)); });
}

// In a learn mode of the connection tables, the moved control is connected with the selected
// panel controls (the learners) before it moves.
void LearnConnection(TSModul* moved, TCtrlParam& param) {
  // Does nothing unless the receiver or the sender learn mode is on.
  TConnectionManager* c = moved->mpEnsemble != nullptr ? moved->mpEnsemble->GetConnections() : nullptr;
  if (c == nullptr || (c->GetReceiverLearnMode() == 0 && c->GetSenderLearnMode() == 0)) return;
  std::vector<TCtrlParam*> learners;
  moved->mpEnsemble->GetRootModule()->Walk([&](TSModul* x) {
    // The moved control is left out even when it is selected, so it is not connected with itself.
    if (x != moved && x->mSelected != 0 && x->mpCtrlParam != nullptr) learners.push_back(x->mpCtrlParam);
    return true;
  });
  // A refused connection is reported to the user and goes no further, so the move that started it
  // still takes place.
  try {
    CreateLearnedConnection(learners, &param);
  } catch (const std::exception& e) {
    ShowMessageTextOk(e.what());
  }
}

}  // namespace

// Index 1 asks for the second parameter, which only some module types have; for the others the
// result is null. The new object belongs to the caller.
TCtrlParam* CtrlModuleOperations::CreateCtrlParam(TSModul* module, int which) {
  if (module == nullptr) return nullptr;
  if (which == 1 && !TSModul::TypeHasSecondCtrlParam(module->mType)) return nullptr;
  return new TCtrlParam(module);
}

// Entry for moves made on the panel. The order matters: learn, test for a change, keep the old
// state, then send, then rebuild or recall. Needs the module's memory as well as its parameter,
// else nothing happens.
void CtrlModuleOperations::SetCtrlStep(TSModul* m, int32_t step, bool rebuild, bool force) {
  if (m == nullptr || m->mpMem == nullptr || m->mpCtrlParam == nullptr) return;
  TCtrlParam& c = *m->mpCtrlParam;
  // Runs before the test for an unchanged step, so touching a control that is already at that step
  // still makes the connection.
  LearnConnection(m, c);
  // force sends the value again even though the step is the same.
  if (c.IsAtStep(step) && !force) return;
  // Must come before the value changes, as it is the last moment at which the old state exists.
  // Parameters excluded from snapshots skip it.
  if (c.mNoSnapshot == 0 && m->mpInstr != nullptr) GetCtrlServices().KeepUneditedState(m->mpInstr);
  float p = c.StepToPosition(step);
  // In this mode the position comes from the current state and not from the step: a press (step
  // 64) at 0.5 gives 0, and a press at 0 gives 0.5. Any other step leaves without sending.
  if (m->mType == kCtrlButton && m->mButtonMode == 3) {
    // A toggle acts on presses only, each press flipping the state.
    if (step != 64) return;
    p = c.mPos >= 0.5f ? 0.0f : 0.5f;
  }
  SetValueAndSend(m->mpMem, p, kDispatchAll, force);
  // These two types can require an engine update after the value has changed. A caller passing
  // rebuild as false leaves that update out and has to see to it itself.
  if (m->mType == kCtrlSwitch || m->mType == kCtrlReceive) {
    IAudioEngine* engine = m->mpEnsemble != nullptr ? m->mpEnsemble->GetEngine() : nullptr;
    if (rebuild && engine != nullptr) engine->UpdateAfterChange(m->mpEnsemble->GetRootModule());
    if (m->mType == kCtrlReceive) GetCtrlServices().RefreshProperties(m);
  }
  // The snapshot number is read from the parameter after the new position was sent, and the cast
  // drops any fraction, so 3.7 recalls 3.
  if (m->mType == kCtrlSnapshot && m->mpInstr != nullptr)
    GetCtrlServices().RecallSnapshot(m->mpInstr, static_cast<int32_t>(c.GetOutputValue()));
  m->UpdateViews(kViewValueChanged);
}

// The second parameter's counterpart of SetCtrlStep. It has no learning, no force and no update of
// the views, so a caller that needs a redraw asks for it separately.
void CtrlModuleOperations::SetCtrlStepY(TSModul* m, int32_t step) {
  if (m == nullptr || m->mpMem == nullptr || m->mpCtrlParam2 == nullptr) return;
  TCtrlParam& c = *m->mpCtrlParam2;
  if (c.IsAtStep(step)) return;
  if (c.mNoSnapshot == 0 && m->mpInstr != nullptr) GetCtrlServices().KeepUneditedState(m->mpInstr);
  SetValueAndSendY(m->mpMem, c.StepToPosition(step), kDispatchAll);
}

// Returns what StepBy reports, or 0 when the module lacks the chosen parameter.
int32_t CtrlModuleOperations::StepCtrl(TSModul* m, int32_t delta, bool second) {
  TCtrlParam* c = Param(m, second);
  return c != nullptr ? c->StepBy(delta) : 0;
}

// Derives the step from the stored position at each call. A result of 0 can also mean that there
// is no such parameter.
int32_t CtrlModuleOperations::GetCtrlStep(const TSModul* m, bool second) const {
  const TCtrlParam* c = Param(m, second);
  return c != nullptr ? c->PositionToStep(c->mPos) : 0;
}

// Stores the new lower end, then sends the outputs again because their values depend on it. A
// constant is also renamed, with %G giving "0.5" for 0.5 and "1E+06" for 1000000.
void CtrlModuleOperations::SetCtrlFrom(TSModul* m, float value) {
  if (m == nullptr || m->mpCtrlParam == nullptr) return;
  TCtrlParam& c = *m->mpCtrlParam;
  if (HasValueGrid(m->mType))
    c.SetFrom(value);
  else
    c.mFrom = value;
  RefreshOutputs(m);
  // The constant module shows its value as its name.
  if (m->mType == kTypeConstant) m->SetName(TStr::Formatted("%G", static_cast<double>(value)));
  m->UpdateViews(kViewLook);
}

// Mirrors SetCtrlFrom for the upper end. A constant publishes only mFrom, so its output and name
// do not follow this value.
void CtrlModuleOperations::SetCtrlTo(TSModul* m, float value) {
  if (m == nullptr || m->mpCtrlParam == nullptr) return;
  TCtrlParam& c = *m->mpCtrlParam;
  if (HasValueGrid(m->mType))
    c.SetTo(value);
  else
    c.mTo = value;
  RefreshOutputs(m);
  m->UpdateViews(kViewLook);
}

// Goes through the parameter's own setter for every type, then sends and redraws, since a new step
// size can change the output value.
void CtrlModuleOperations::SetCtrlStepSize(TSModul* m, float value) {
  if (m == nullptr || m->mpCtrlParam == nullptr) return;
  m->mpCtrlParam->SetStepSize(value);
  RefreshOutputs(m);
  m->UpdateViews(kViewLook);
}

// Only stores the flag; no output depends on it. SetCtrlStep reads it at the next move to decide
// whether the unedited state is kept.
void CtrlModuleOperations::SetCtrlNoSnapshot(TSModul* m, bool on) {
  if (m == nullptr || m->mpCtrlParam == nullptr) return;
  m->mpCtrlParam->mNoSnapshot = on ? 1 : 0;
}

// The value to display. Even a meter needs its parameter here, because a missing one returns 0
// before the type is looked at.
float CtrlModuleOperations::GetCtrlValue(const TSModul* m, bool second) const {
  const TCtrlParam* c = Param(m, second);
  if (c == nullptr) return 0.0f;
  switch (m->mType) {
    // These types have a single value, so asking for the second gives 0 even if a second parameter
    // exists.
    case kCtrlFader: case kCtrlButton: case kCtrlList:
      return second ? 0.0f : c->GetOutputValue();
    case kCtrlXY: case kCtrlMultiPicture:
      return c->GetOutputValue();
    case kCtrlMtr: case kCtrlLvl2:
      // Meters show what their memory measured (value cell 1; 0 when the memory has none).
      return !second && m->mpMem != nullptr ? m->mpMem->GetCellValue(1, 0) : 0.0f;
    default:
      return 0.0f;
  }
}

// The leading :: selects the free function of the value path; without it this method would call
// itself without end.
void CtrlModuleOperations::SetValueAndSend(TModulMem* mem, float p, int32_t flags, bool force) {
  ::SetValueAndSend(mem, p, flags, force);
}

// The output to send from and the cell to store in are separate indices and may differ. Voice 0 is
// written, so the memory must have at least one voice.
void CtrlModuleOperations::SetEventOutput(TSModul* m, int32_t output, int32_t cell, float value) {
  if (m == nullptr || m->mpMem == nullptr || m->mpMem->mNumVoices < 1) return;
  m->mpMem->SetCellValue(cell, 0, value);
  SendEvent(m->mpMem, output, value);
}

// Brings a module's outputs up to date and sends them, with one case per type. Some cases resend
// stored cells, others compute the value anew from the parameter, instrument or engine. Types not
// listed send nothing.
void CtrlModuleOperations::RefreshOutputs(TSModul* m) {
  if (m == nullptr || m->mpMem == nullptr) return;
  TModulMem* mem = m->mpMem;
  const TCtrlParam* c = m->mpCtrlParam;
  TInstr* instr = m->mpInstr;
  switch (m->mType) {
    // The value of these modules is already in their cells, so it is repeated without being
    // computed.
    case 50: case 51: case 52: case 53: case 54: case 55: case 56: case 58: case 59:
      ResendOutput(mem, 0);
      break;
    case kTypeConstant:
      if (c != nullptr) Publish(mem, 0, c->mFrom);
      break;
    // The output value comes from the parameter's present position and range, so a range change
    // reaches the receivers here.
    case kCtrlMidiController: case kCtrlSelPolyAT:
      if (c != nullptr) Publish(mem, 0, c->GetOutputValue());
      break;
    case 62: {  // Start/Stop: From while the clock runs
      IAudioEngine* engine = m->mpEnsemble != nullptr ? m->mpEnsemble->GetEngine() : nullptr;
      // Without an engine the clock counts as stopped and the output is 0.
      if (c != nullptr) Publish(mem, 0, engine != nullptr && engine->IsRunning() ? c->mFrom : 0.0f);
      break;
    }
    case kCtrlFader: case kCtrlButton: case kCtrlList: case kCtrlXY: case kCtrlMultiPicture: {
      if (c == nullptr) break;
      // Both cells are read before Publish overwrites them, to tell at the end whether the views
      // need a redraw.
      const float old0 = mem->GetCellValue(0, 0);
      const float old1 = mem->GetCellValue(1, 0);
      Publish(mem, 0, c->GetOutputValue());
      if (m->mType == kCtrlXY || m->mType == kCtrlMultiPicture) {
        // The first two outputs carry the X and Y values; output 2 is always reset to 0 here.
        if (m->mpCtrlParam2 != nullptr) Publish(mem, 1, m->mpCtrlParam2->GetOutputValue());
        Publish(mem, 2, 0.0f);
        // Sends the highest picture index, counted from 0: with 5 pictures the output is 4.
        if (m->mType == kCtrlMultiPicture)
          Publish(mem, 3, static_cast<float>(GetCtrlServices().GetPictureCount(m) - 1));
      }
      // The comparison is exact and covers the first two cells only, so a refresh that changes
      // neither causes no redraw.
      if (mem->GetCellValue(0, 0) != old0 || mem->GetCellValue(1, 0) != old1) m->UpdateViews(kViewValueChanged);
      break;
    }
    case 454: {  // Master: the root instrument's tuning and the engine's master level
      // The values come from the ensemble's root instrument and not from the instrument around
      // this module, so the module gives the same result wherever it sits.
      TSModul* root = m->mpEnsemble != nullptr ? m->mpEnsemble->GetRootModule() : nullptr;
      TInstr* top = root != nullptr ? root->mpInstr : nullptr;
      if (top == nullptr) break;
      Publish(mem, 0, top->GetTune());
      Publish(mem, 1, top->GetMasterLevel());
      break;
    }
    case 456:  // Voice Info: each voice's own number, the voice count and the unison limits
      if (instr == nullptr) break;
      // Voices count from 0 inside and from 1 at the output, so four voices hold 1, 2, 3 and 4.
      for (int32_t v = 0; v < mem->mNumVoices; ++v) mem->SetCellValue(0, v, static_cast<float>(v + 1));
      // Each voice holds a different number, so the cells are resent voice by voice; Publish would
      // send one value for all.
      ResendOutput(mem, 0);
      Publish(mem, 1, static_cast<float>(mem->mNumVoices));
      Publish(mem, 2, static_cast<float>(instr->GetMinUnison()));
      Publish(mem, 3, static_cast<float>(instr->GetMaxUnison()));
      break;
    case 458: {  // System Info: sample rate and control rate
      IAudioEngine* engine = m->mpEnsemble != nullptr ? m->mpEnsemble->GetEngine() : nullptr;
      // The sample rate comes from the ensemble and the control rate from its engine. Each is 0 on
      // its own when its source is missing.
      Publish(mem, 0, m->mpEnsemble != nullptr ? static_cast<float>(m->mpEnsemble->GetSampleRate()) : 0.0f);
      Publish(mem, 1, engine != nullptr ? static_cast<float>(engine->GetControlRate()) : 0.0f);
      Publish(mem, 2, 0.0f);
      Publish(mem, 3, 0.0f);
      break;
    }
    case 459:  // Note Range: highest and lowest received note
      // Notes and tuning belong to the instrument, so a module outside one sends nothing.
      if (instr == nullptr) break;
      Publish(mem, 0, static_cast<float>(instr->GetUpperNote()));
      Publish(mem, 1, static_cast<float>(instr->GetLowerNote()));
      break;
    case 457:  // Tuning
      if (instr == nullptr) break;
      Publish(mem, 0, instr->GetEffectiveTune());
      Publish(mem, 1, instr->GetUnisonSpread());
      Publish(mem, 2, static_cast<float>(instr->GetNoteShift()));
      break;
    case 460:  // Midi Channel: connection by connection
      if (instr == nullptr) break;
      // Channels are stored from 0 and shown from 1, so 0 becomes 1. Both cells are set before
      // either is sent, so a receiver reacting to the first already finds the second up to date.
      SetOutputCell(mem, 0, static_cast<float>(instr->GetReceiveChannel() + 1));
      SetOutputCell(mem, 1, static_cast<float>(instr->GetSendChannel() + 1));
      ResendFirstVoice(mem, 0);
      ResendFirstVoice(mem, 1);
      break;
    default:
      break;
  }
}

// Without a parameter the range reads as 0 to 1, together with GetCtrlTo, so callers scaling by it
// do not get an empty range.
float CtrlModuleOperations::GetCtrlFrom(const TSModul* m) const {
  return m != nullptr && m->mpCtrlParam != nullptr ? m->mpCtrlParam->mFrom : 0.0f;
}

float CtrlModuleOperations::GetCtrlTo(const TSModul* m) const {
  return m != nullptr && m->mpCtrlParam != nullptr ? m->mpCtrlParam->mTo : 1.0f;
}

// Returns the stored count. A 0 may also stand for a missing parameter.
int32_t CtrlModuleOperations::GetCtrlSteps(const TSModul* m) const {
  return m != nullptr && m->mpCtrlParam != nullptr ? m->mpCtrlParam->mSteps : 0;
}

int32_t CtrlModuleOperations::GetCtrlAutomationId(const TSModul* m) const {
  return m != nullptr && m->mpCtrlParam != nullptr ? m->mpCtrlParam->mAutomationId : 0;
}

// A missing parameter reads as false, so this alone does not prove that the module can be
// automated.
bool CtrlModuleOperations::GetCtrlNotAutomatable(const TSModul* m) const {
  return m != nullptr && m->mpCtrlParam != nullptr && m->mpCtrlParam->mNotAutomatable != 0;
}

bool CtrlModuleOperations::GetCtrlSoftTakeover(const TSModul* m) const {
  return m != nullptr && m->mpCtrlParam != nullptr && m->mpCtrlParam->mSoftTakeover != 0;
}

// Flags are stored as the integers 1 and 0. Nothing is sent or redrawn, and a module without a
// parameter is left alone.
void CtrlModuleOperations::SetCtrlSoftTakeover(TSModul* m, bool on) {
  if (m != nullptr && m->mpCtrlParam != nullptr) m->mpCtrlParam->mSoftTakeover = on ? 1 : 0;
}

// The learn flag and the MIDI number exist once per parameter, so these accessors take second,
// unlike the flags that are read from the first parameter only.
bool CtrlModuleOperations::GetCtrlLearn(const TSModul* m, bool second) const {
  const TCtrlParam* p = m == nullptr ? nullptr : second ? m->mpCtrlParam2 : m->mpCtrlParam;
  return p != nullptr && p->mLearn != 0;
}

void CtrlModuleOperations::SetCtrlLearn(TSModul* m, bool second, bool on) {
  TCtrlParam* p = m == nullptr ? nullptr : second ? m->mpCtrlParam2 : m->mpCtrlParam;
  if (p != nullptr) p->mLearn = on ? 1 : 0;
}

// Returns 0 when the parameter is missing, which looks the same as a stored number 0.
int32_t CtrlModuleOperations::GetCtrlNumber(const TSModul* m, bool second) const {
  const TCtrlParam* p = m == nullptr ? nullptr : second ? m->mpCtrlParam2 : m->mpCtrlParam;
  return p != nullptr ? p->mMidiNumber : 0;
}

void CtrlModuleOperations::SetCtrlNumber(TSModul* m, bool second, int32_t number) {
  TCtrlParam* p = m == nullptr ? nullptr : second ? m->mpCtrlParam2 : m->mpCtrlParam;
  if (p != nullptr) p->mMidiNumber = number;
}

// Reads the first parameter only; the second has its own mNoSnapshot, which SetCtrlStepY checks.
bool CtrlModuleOperations::GetCtrlNoSnapshot(const TSModul* m) const {
  return m != nullptr && m->mpCtrlParam != nullptr && m->mpCtrlParam->mNoSnapshot != 0;
}

// False for a module without a parameter, so a caller that randomizes has to check for the
// parameter itself.
bool CtrlModuleOperations::GetCtrlNoRandomize(const TSModul* m) const {
  return m != nullptr && m->mpCtrlParam != nullptr && m->mpCtrlParam->mNoRandomize != 0;
}
