// The root controller: owns the loaded ensemble, knows the audio bridge, and answers what the
// structure, the engine and the device blocks ask of the program as a whole (the ensemble's
// owner, its MIDI output, the block processing's MIDI input and channel glue).
//
// Threads: ProcessBlock and GetNextMidiEvent run on the audio thread; everything else on the
// GUI (control) thread. No lock of its own: the engine's bridge lock and the bridge's hold
// govern the hand-over.
//
// Stubs (answer "nothing" until their subsystem lands):
// - the tool windows and the main window: every window forwarder is a no-op while its window is
//   null, which it is until the form library lands;
// - ShowAudioSetup runs no dialog; the program's start-up chooses the device instead;
// - the instrument interface (host parameters and programs) waits for the host.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/BlockProcessing.h"
#include "qb/FileName.h"
#include "structure/EnsembleServices.h"
#include "structure/MidiDispatch.h"
#include "xj/MidiEvent.h"

class TAudioEngine;
class TEnsemble;
class TSModul;

namespace VM::XJ {
class ImpBase;
}

class TQuorbel final : public IEnsembleOwner, public IMidiOutput {
 public:
  static constexpr int32_t kChannels = kEngineChannels;
  static constexpr int32_t kMaxMidiPorts = 32;
  static constexpr int32_t kStartControlRate = 400;

  TQuorbel();
  ~TQuorbel() override;
  TQuorbel(const TQuorbel&) = delete;
  TQuorbel& operator=(const TQuorbel&) = delete;

  // Creates the ensemble with this root controller as its owner (its MIDI output goes to the
  // bridge); true when it exists.
  bool CreateEnsemble();
  // Deletes the tool windows (none yet) and then the ensemble.
  void Close();

  void SetAudioBridge(VM::XJ::ImpBase* bridge) { mpBridge = bridge; }
  VM::XJ::ImpBase* GetAudioBridge() const { return mpBridge; }
  void SetHostContext(void* context) { mpHostContext = context; }
  void* GetHostContext() const { return mpHostContext; }

  TEnsemble* GetEnsemble() const { return mpEnsemble; }
  bool HasEnsemble() const { return mpEnsemble != nullptr; }
  const VM::QB::FileName& GetEnsembleFile() const { return mEnsembleFile; }
  void SetEnsembleFile(const VM::QB::FileName& file) { mEnsembleFile = file; }

  // The engine the device blocks run: the ensemble's, or (for a headless render of another
  // ensemble) the one the program hands in; null gives silent blocks. Control thread, while no
  // block runs (under the engine's bridge lock or with audio suspended).
  void SetBlockEngine(TAudioEngine* engine) { mBlockEngine.store(engine, std::memory_order_release); }
  TAudioEngine* GetBlockEngine() const { return mBlockEngine.load(std::memory_order_acquire); }

  // ---- audio thread ----
  // One block of the engine, under its bridge lock, only tried: a busy lock (a structure
  // change in progress) gives a silent block.
  void ProcessBlock(float* const* inputs, float* const* outputs, int32_t numInputs, int32_t numOutputs,
                    int32_t frames);
  // The bridge's next MIDI input event of the current block (false without a bridge or
  // outside a block).
  bool GetNextMidiEvent(int32_t frame, VM::XJ::MidiEvent* event, int32_t* nextFrame);
  // Whether the audio thread is inside a block of the bridge (its MIDI input may be read).
  bool IsInBlock() const { return mInBlock.load(std::memory_order_acquire); }
  // Blocks that stayed silent because the engine was busy or absent.
  uint64_t GetSilentBlocks() const { return mSilentBlocks.load(std::memory_order_relaxed); }
  float* const* MapInputBuffers(float* const* buffers, int32_t count);
  float* const* MapOutputBuffers(float* const* buffers, int32_t count);

  // ---- the ensemble's MIDI output ----
  void SendMidi(const MidiEventRecord& record) override;

  // ---- IEnsembleOwner ----
  bool IsAudioRunning() const override;
  // Holds the bridge's processing and tells the engine that audio stopped; answers whether
  // audio ran before.
  bool SuspendAudio() override;
  // Lets the bridge process again; the engine hears that audio runs when the device streams.
  bool ResumeAudio() override;
  void SetDeviceSampleRate(int32_t rate) override;
  void UpdateToolbox() override {}
  std::string GetMidiPortName(bool output, int32_t index) const override { return MidiPortName(output, index); }
  void SetTitle() override {}
  TInstr* GetSnapMaster() const override;
  void SetSnapMaster(TInstr* instrument) override;
  TInstr* GetCurrentInstr() const override { return mpCurrentInstr; }
  void SetCurrentInstrument(TInstr* instrument) override { mpCurrentInstr = instrument; }
  int32_t IsMidiFilePlaying() const override { return mPlayerRunning; }
  int32_t IsMidiFileLoaded() const override { return mMidiFileLoaded; }

  // ---- small operations ----
  float GetCpuLoad() const;
  const std::vector<int32_t>& GetRateSettings() const { return mSampleRates; }
  bool GetSnapshotsFollowSelection() const { return mSnapshotsFollowSelection != 0; }
  void SetSnapshotsFollowSelection(bool on) { mSnapshotsFollowSelection = on ? 1 : 0; }
  void RefreshSnapshots() {}
  void NotifySelected(TSModul* module) {}
  void NotifyDeselected(TSModul* module) {}
  void RefreshBrowserStructure() {}
  void RefreshProperties(TSModul* module) override {}

  // The bridge engine chose a new instrument rate: the offered rates (the rate times 1/4 ...
  // 4/1) and the ensemble's rate (truncated).
  void OnSampleRateChanged(float rate);
  // Ticks per second of the control rate (0 or less: 400).
  void SetControlRate(int32_t rate);

  // ---- ports and channels ----
  // The device choice (the setup dialog's place), then the Audio In/Out ports rebuilt for the
  // channel set and the MIDI output ports refreshed.
  void ShowAudioSetup();
  bool IsInputChannelConnected(int32_t channel) const { return IsChannelConnected(false, channel); }
  bool IsOutputChannelConnected(int32_t channel) const { return IsChannelConnected(true, channel); }
  void GetEnabledMidiPortNames(std::map<std::string, int32_t>& inputs, std::map<std::string, int32_t>& outputs) const;
  std::string GetMidiInPortName(int32_t index) const { return MidiPortName(false, index); }
  std::string GetMidiOutPortName(int32_t index) const { return MidiPortName(true, index); }
  void UpdateMidiOutPorts();
  void SetAudioChannelDisabled(bool output, int32_t channel, bool disabled);

 private:
  bool IsChannelConnected(bool output, int32_t channel) const;
  std::string MidiPortName(bool output, int32_t index) const;
  // The MIDI device's port count of a direction, at most kMaxMidiPorts (0 without one).
  int32_t MidiPortCount(bool output) const;
  bool IsMidiPortEnabled(bool output, int32_t index) const;

  VM::XJ::ImpBase* mpBridge = nullptr;  // not owned
  void* mpHostContext = nullptr;        // not owned
  TEnsemble* mpEnsemble = nullptr;      // owned
  TInstr* mpCurrentInstr = nullptr;
  TInstr* mpSnapMaster = nullptr;
  uint8_t mSnapshotsFollowSelection = 1;
  int32_t mPlayerRunning = 0;
  int32_t mMidiFileLoaded = 0;
  int32_t mControlRate = kStartControlRate;
  VM::QB::FileName mEnsembleFile;
  std::vector<int32_t> mSampleRates;
  std::atomic<TAudioEngine*> mBlockEngine{nullptr};
  std::atomic<bool> mInBlock{false};
  std::atomic<uint64_t> mSilentBlocks{0};
};

// The program's root controller (null before the bridge made it and after it was deleted).
// The structure's build and binding hooks ask it about the device's channels.
TQuorbel* GetRootController();
void SetRootController(TQuorbel* root);

// What ShowAudioSetup runs in place of the setup dialog: the program's device choice (null:
// none). Installed at start-up.
using TQuorbelAudioSetup = void (*)(TQuorbel& root);
void SetAudioSetupRoutine(TQuorbelAudioSetup routine);

// Engine hooks that hand the block's MIDI input from the root controller's bridge to the
// ensemble: at frame 0 and again at each frame the bridge named as the next, until no event
// is due. Every other hook goes to the next hooks.
class RootMidiInput : public ChainedEngineHooks {
 public:
  explicit RootMidiInput(TQuorbel* root = nullptr) : mpRoot(root) {}
  // Not while a block runs.
  void SetRoot(TQuorbel* root) { mpRoot = root; }

  void BeginBlock(TAudioEngine& engine, int32_t frames) override;
  void Frame(TAudioEngine& engine, int32_t frame) override;

 private:
  TQuorbel* mpRoot;
  int32_t mNextFrame = 0;  // the frame the bridge named last (-1: none this block)
};
