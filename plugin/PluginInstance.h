// One instance of the instrument plugin: the program's services started as the standalone
// program starts them (without its devices), a root controller on a bridge of the host's blocks,
// the embedded ensemble loaded, and the host's calls mapped onto the instrument:
// - run: the MIDI input's messages into the ensemble's MIDI queue, changed parameter ports (in
//   their controls' units, as the bundle's description gives them; also those set before the
//   first run) to setParameter, one engine block into the audio outputs, the ensemble's MIDI
//   output and the state notices to the events output. Nothing is allocated, locked or waited
//   for there.
// - state save and restore: the ensemble file as one chunk of the host's session.
// - the program list: the snapshot master's snapshots by name; the one chosen is recalled.
// - a thread of the instance plays the program's GUI thread: the 40 ms timers (rebuild requests,
//   queued snapshot stores, the overload reaction).
// One instance per process: the program keeps one root controller.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "app/program/EnsemblePlayer.h"
#include "control/InstrumentHost.h"
#include "plugin/PluginBridge.h"
#include "plugin/PluginDescription.h"

namespace plugin {

// What the root controller tells the host. A control's new value goes nowhere: the parameter
// ports are the host's. A parameter that changed its meaning or a new program marks the state
// changed, which the next run reports on the events output. Any thread.
class PluginHost final : public IInstrumentHost {
 public:
  void ParameterValueChanged(int32_t index, float value) override {}
  void ParameterChanged(int32_t index) override { mChanged.store(true, std::memory_order_release); }
  void ProgramChanged() override { mChanged.store(true, std::memory_order_release); }
  bool TakeStateChanged() { return mChanged.exchange(false, std::memory_order_acq_rel); }

 private:
  std::atomic<bool> mChanged{false};
};

// The program the host selected, recalled at the start of the next block inside the block's
// processing (where a MIDI program change recalls), before the block's MIDI.
class ProgramSelection final : public ChainedEngineHooks {
 public:
  explicit ProgramSelection(TQuorbel& root) : mRoot(root) {}
  // Any thread.
  void Select(int32_t program) { mPending.store(program, std::memory_order_release); }
  void BeginBlock(TAudioEngine& engine, int32_t frames) override;

 private:
  TQuorbel& mRoot;
  std::atomic<int32_t> mPending{-1};
};

class PluginInstance {
 public:
  // Host thread. Null (error set) without the host's URID map, while another instance lives in
  // this process, or when the program does not start.
  static PluginInstance* Create(double rate, const LV2_Feature* const* features, std::string& error);
  ~PluginInstance();
  PluginInstance(const PluginInstance&) = delete;
  PluginInstance& operator=(const PluginInstance&) = delete;

  void ConnectPort(uint32_t port, void* data);
  void Activate();
  void Deactivate();
  void Run(uint32_t frames);
  LV2_State_Status Save(LV2_State_Store_Function store, LV2_State_Handle handle);
  LV2_State_Status Restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);
  // The host's program list: the descriptor of program `index` (valid until the next call for
  // that index), null past the last; host thread, never the audio thread.
  const ProgramDescriptor* GetProgram(uint32_t index);
  // Any thread: the program is recalled in the next block (bank 0 only).
  void SelectProgram(uint32_t bank, uint32_t program);

  TQuorbel& GetRoot() const { return mBridge->GetQuorbel(); }

 private:
  PluginInstance(double rate, LV2_URID_Map* map);
  // Empties the ensemble and reads it from the bytes (null: the embedded ensemble), then
  // prepares it to play at the host's rate. Under mControl, with audio held.
  bool LoadEnsemble(const uint8_t* bytes, size_t size);
  // The ensemble's values as the ports' seen values.
  void SeeEnsembleValues();
  // Takes every hold off the host's blocks (audio runs from now on).
  void ReleaseHolds();
  void ControlLoop();
  void WriteEvents(uint32_t frames);

  double mRate;
  LV2_URID_Map* mpMap;
  LV2_URID mMidiEvent, mChunk, mStateChanged;
  LV2_Atom_Forge mForge;
  std::unique_ptr<PluginBridge> mBridge;
  PluginHost mHost;
  std::unique_ptr<app::EnsemblePlayer> mPlayer = std::make_unique<app::EnsemblePlayer>();  // goes before the bridge

  float* mAudio[kAudioPorts] = {};
  const LV2_Atom_Sequence* mpEventsIn = nullptr;
  LV2_Atom_Sequence* mpEventsOut = nullptr;
  const float* mParameters[kParameterPorts] = {};
  // The ports as the bundle describes them (from the embedded ensemble, whatever a restore
  // brings later): the host's values in each control's units.
  std::vector<ParameterPort> mPorts;
  // The parameter values run saw last, or, after a load, the ensemble's own values in the ports'
  // units, and after a restore the ports' values at that moment: a value the host sets otherwise
  // reaches the instrument in the next block.
  float mSeen[kParameterPorts] = {};
  std::unique_ptr<ProgramSelection> mProgramSelection;
  ProgramDescriptor mProgramList[kPrograms] = {};
  std::string mProgramNames[kPrograms];
  bool mActive = false;

  std::mutex mControl;  // the GUI thread's role: the control loop and the host's state calls
  std::condition_variable mWake;
  bool mStop = false;
  std::thread mThread;
};

}  // namespace plugin
