// The structure builder's passes after a read tree is in place: Switch and Audio Out input marks,
// the voice counts and Receive send lists of instruments, the control parameters, the ids of
// pasted controls and the refresh of outputs.
//
// Passes that wait for subsystems not built yet (they go through IStructureBuildHooks, whose
// defaults keep what the file stored):
//   control parameters   requantising and old-step conversion (PrepareControlParameters), the
//                        rebase of pasted ids (RebaseControlIds), the Switch selection step
//                        (GetSwitchStep: without it a Switch keeps its stored 0x20 marks).
//   audio device         the Audio Out device-channel check asks IsOutputChannelConnected and
//                        GetDeviceMode; by default every channel exists.
//   views                TSModul::RefreshOutputs is called for every built module; its body
//                        belongs to the value path.
//   old files            the multi-source list (pass 2) and the conversion walks are not
//                        reachable from files of this layout.
#pragma once

#include <cstdint>
#include <vector>

#include "qb/FileName.h"

class TInstr;
class TSModul;

// What was built, for the passes that differ.
enum class BuildKind : int32_t {
  kEnsemble = 0,   // an ensemble file read into the root
  kFile = 1,       // an instrument or macro file read as a new child
  kPaste = 2,      // a selection block pasted
  kOwnRecord = 3,  // a module's own record read back as a new child
};

class IStructureBuildHooks {
 public:
  virtual ~IStructureBuildHooks() = default;
  // The step a Switch's selection stands at (0: nothing passes), or -1 when not known.
  virtual int32_t GetSwitchStep(const TSModul& module) { return -1; }
  // Whether the audio device has output channel `channel`, and the ensemble's device mode (in
  // modes 1 and 3 even the first two channels are checked).
  virtual bool IsOutputChannelConnected(int32_t channel) { return true; }
  virtual int32_t GetDeviceMode() { return 0; }
  // Requantises a built module's control parameters and converts steps of old records.
  virtual void PrepareControlParameters(TSModul& module) {}
  // Moves the ids of a pasted module's control parameters past those of the target.
  virtual void RebaseControlIds(TSModul& module) {}
  // Terminal adaptation: removes from a Receive's send list every entry that names none of the
  // sends (sends are added through the instrument's module access, FillSendListEntry).
  virtual void KeepSendListEntries(TSModul& receive, const std::vector<TSModul*>& sends);
};

// Installs the hooks (null restores the defaults). At start-up, before any structure is read.
void SetStructureBuildHooks(IStructureBuildHooks* hooks);
IStructureBuildHooks& GetStructureBuildHooks();

// Pass 3, Switch: every input but the selected one is switched off (input i passes when
// i = inputs - step). Without a known step the stored marks stay.
void ApplySwitchMarks(TSModul* module);
// Pass 3, Audio Out: inputs whose device channel is missing are blocked, the others not; the
// first two channels are never blocked except in device modes 1 and 3.
void CheckDeviceChannels(TSModul* module);

// Keeps the Receive send lists of the instrument that the children of target register with
// from being refilled while a structure is built into target; the builder's pass 4 refills
// them, and the destructor lets them be filled again in any case.
class ReceiveListHold {
 public:
  explicit ReceiveListHold(TSModul* target);
  ~ReceiveListHold();
  ReceiveListHold(const ReceiveListHold&) = delete;
  ReceiveListHold& operator=(const ReceiveListHold&) = delete;

 private:
  TInstr* mpInstr = nullptr;
};
// The same for every instrument of a read tree (pass 4 releases them, or they go with the tree).
void HoldReceiveLists(TSModul* tree);

// The passes after the wires, over the built modules and everything below them, in order:
// Switch and Audio Out marks; instruments' stored voice counts and Receive send lists; control
// parameters; for a paste and an instrument or macro file, the rebase of control ids; the
// connection tables made consistent (TConnectionManager::PrepareAfterLoad); the refresh of every
// module's outputs.
void RunBuilderPasses(const std::vector<TSModul*>& built, BuildKind kind);

// The file a module was opened from or saved to (set by the structure files after success), and
// its path; an empty name for none.
void SetModuleFileName(TSModul* module, const VM::QB::FileName& name);
VM::QB::FileName GetModuleFileName(const TSModul* module);
