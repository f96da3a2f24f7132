// Terminals pass a change of signal mode on to the structure that holds them and to their partners.
#include "structure/definitions/StructureDefs.h"

#include "structure/Port.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"

namespace MODDEFS {
namespace {

// Carries a port's signal state from a terminal to the ports it stands for. In and Out terminals
// write it to the enclosing structure's port at mTerminalIndex, Send and Receive to partners
// looked up by name in the instrument. Each override first lets ModuleDefinition::SetSignalMode do
// the switch and copies the resulting mState only if that succeeded. The shared services object
// holds one optional callback, which the Receive runs last.
TerminalServices gTerminalServices;

TInPort* FirstInput(TSModul* module) {
  return module != nullptr && module->mNumInPorts > 0 && module->mppInPort != nullptr ? module->mppInPort[0]
                                                                                        : nullptr;
}

TOutPort* FirstOutput(TSModul* module) {
  return module != nullptr && module->mNumOutPorts > 0 && module->mppOutPort != nullptr
             ? module->mppOutPort[0]
             : nullptr;
}

}  // namespace

TerminalServices& GetTerminalServices() { return gTerminalServices; }

// Both marks are written on each call, so going from state 2 to 1 clears both. A value outside 0
// to 3 clears both as well.
void SetModeMarksFromState(TSModul* module, int32_t state) {
  if (module == nullptr) return;
  module->mFlags.Set(kFlagByte3, kFlag3Monophonic, state == 0 || state == 2);
  module->SetEventMark(state == 2 || state == 3);
}

bool InTerminalDef::SetSignalMode(TSModul* module, bool toAudio) {
  if (!ModuleDefinition::SetSignalMode(module, toAudio)) return false;
  TOutPort* out = FirstOutput(module);
  if (out == nullptr) return true;
  const int32_t state = out->mState;
  TSModul* parent = module->mpParent;
  const int32_t index = module->mTerminalIndex;
  // A terminal without a matching parent port skips only this copy; its own marks are still set
  // below, and the switch still counts as done.
  if (parent != nullptr && parent->mppInPort != nullptr && index >= 0 && index < parent->mNumInPorts &&
      parent->mppInPort[index] != nullptr)
    parent->mppInPort[index]->mState = state;
  SetModeMarksFromState(module, state);
  return true;
}

bool OutTerminalDef::SetSignalMode(TSModul* module, bool toAudio) {
  if (!ModuleDefinition::SetSignalMode(module, toAudio)) return false;
  TInPort* in = FirstInput(module);
  if (in == nullptr) return true;
  const int32_t state = in->mState;
  TSModul* parent = module->mpParent;
  const int32_t index = module->mTerminalIndex;
  if (parent != nullptr && parent->mppOutPort != nullptr && index >= 0 && index < parent->mNumOutPorts &&
      parent->mppOutPort[index] != nullptr)
    parent->mppOutPort[index]->mState = state;
  SetModeMarksFromState(module, state);
  return true;
}

bool SendTerminalDef::SetSignalMode(TSModul* module, bool toAudio) {
  if (!ModuleDefinition::SetSignalMode(module, toAudio)) return false;
  TInPort* in = FirstInput(module);
  if (in == nullptr) return true;
  const int32_t state = in->mState;
  SetModeMarksFromState(module, state);
  if (module->mpInstr == nullptr) return true;
  // Asks for the k-th Receive of this name until none is left. State and marks are written
  // directly, not through the Receive's SetSignalMode, so the partners never call each other in
  // turn.
  for (int32_t k = 0;; ++k) {
    TSModul* receive = module->mpInstr->FindReceiveByName(module->mName, k);
    if (receive == nullptr) break;
    if (TOutPort* out = FirstOutput(receive)) out->mState = state;
    SetModeMarksFromState(receive, state);
  }
  return true;
}

bool ReceiveTerminalDef::SetSignalMode(TSModul* module, bool toAudio) {
  // Kept for the return value, because the list update below runs even when the switch was
  // refused.
  const bool changed = ModuleDefinition::SetSignalMode(module, toAudio);
  if (changed) {
    if (TOutPort* out = FirstOutput(module)) {
      const int32_t state = out->mState;
      SetModeMarksFromState(module, state);
      TSModul* send = module->mpInstr != nullptr ? module->mpInstr->FindSendByName(module->mReceiveSendName)
                                                 : nullptr;
      if (send != nullptr) {
        if (TInPort* in = FirstInput(send)) in->mState = state;
        SetModeMarksFromState(send, state);
      }
    }
  }
  // The list of Sends is brought up to date after every mode switch.
  if (module != nullptr && gTerminalServices.updateReceiveSendList != nullptr)
    gTerminalServices.updateReceiveSendList(module);
  return changed;
}

// All inputs share table entry 0, so the id is its base plus the index: base 364 and index 3 give
// 367. Without an entry the answer is -1.
int32_t OscSendDef::GetInPortRoutineId(int32_t index) {
  const InPortEntry* entry = InEntry(0);
  return entry != nullptr ? entry->routineId + index : -1;
}

}  // namespace MODDEFS
