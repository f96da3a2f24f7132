// The program's device bridge: the one road from a device block to the engine's block
// processing. The device's block goes through the bridge engine (lock, hold, overload guard,
// rate conversion, clipping, load, MIDI offsets); each block it lets through runs one block of
// the engine the program hands it, under the engine's bridge lock, only tried: a structure
// change in progress gives a silent block instead of a wait. The block's MIDI input reaches the
// ensemble through the engine hooks (BridgeMidiInput), each event at its frame.
//
// Until the root controller's bridge lands this bridge answers for it: 16 channels each way,
// every rate accepted. Made at start-up, it opens the device stored in the settings with its
// routing and MIDI ports; without a stored device channel c goes to device port c.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/BlockProcessing.h"
#include "xj/ImpBase.h"

class TAudioEngine;

namespace VM::XJ {
class BridgeEngine;
}

namespace app {

// Hears of every block the bridge engine lets through, before the engine runs it (also when
// the engine's bridge lock is busy and the block stays silent). Audio thread: never allocates,
// locks or waits. frames are at the instrument's rate.
class IBridgeBlockListener {
 public:
  virtual ~IBridgeBlockListener() = default;
  virtual void BeforeBlock(int32_t frames) = 0;
};

class ProgramBridge final : public VM::XJ::ImpLMA {
 public:
  static constexpr int32_t kChannels = kEngineChannels;

  ProgramBridge();

  VM::XJ::BridgeEngine& GetBridgeEngine() const { return *getOwnedEngine(); }

  // Control thread, while no device streams: the engine the blocks run (null: silent blocks)
  // and who hears of them.
  void SetEngine(TAudioEngine* engine) { engine_.store(engine, std::memory_order_release); }
  TAudioEngine* GetEngine() const { return engine_.load(std::memory_order_acquire); }
  void SetListener(IBridgeBlockListener* listener) { listener_.store(listener, std::memory_order_release); }
  // While set, every block is silent (a device whose rate changed under it).
  void SetSilenced(bool on) { silenced_.store(on, std::memory_order_release); }

  // Control thread: takes the device for the blocks or gives it back. A device opened from
  // the settings gives way; one another user took does not.
  bool UseDevice(uint32_t id, std::string& error);
  // Whether a user may take the device: it is not acquired, or only by this bridge from the
  // settings.
  bool IsDeviceFree(uint32_t id) const;
  void ReleaseDevice(uint32_t id);

  // Blocks the bridge engine let through that stayed silent here (lock busy, no engine,
  // silenced), and those that the bridge engine itself left silent for a GUI-side change.
  uint64_t GetSilentBlocks() const;
  // Whether the audio thread is inside a block of this bridge (its MIDI may be read).
  bool IsInBlock() const { return inBlock_.load(std::memory_order_acquire); }

  void process(float* const* inputs, float* const* outputs, int32_t numInputs, int32_t numOutputs,
               int32_t frames) override;
  bool acceptSampleRate(float rate) override { return true; }
  bool getInputChannelName(int32_t index, char* name) override;
  bool getOutputChannelName(int32_t index, char* name) override;
  int32_t getNumInputs() override { return kChannels; }
  int32_t getNumOutputs() override { return kChannels; }
  void sampleRateChanged(float rate) override {}

 private:
  std::atomic<TAudioEngine*> engine_{nullptr};
  std::atomic<IBridgeBlockListener*> listener_{nullptr};
  std::atomic<bool> silenced_{false};
  std::atomic<bool> inBlock_{false};
  std::atomic<uint64_t> silent_{0};
  int32_t user_ = -1;  // the device a UseDevice took, -1 when none
};

// The program's one bridge, made (and its driver layer opened) on first use, after the device
// list. InstallProgramServices makes it.
ProgramBridge& GetProgramBridge();

// Engine hooks that hand the block's MIDI input from the program's bridge to the ensemble: at
// frame 0, and again at each frame the bridge named as the next, until it has no event due.
// The other hooks go to the next ones.
class BridgeMidiInput : public ChainedEngineHooks {
 public:
  explicit BridgeMidiInput(ProgramBridge& bridge) : bridge_(bridge) {}

  void BeginBlock(TAudioEngine& engine, int32_t frames) override;
  void Frame(TAudioEngine& engine, int32_t frame) override;

 protected:
  // One event at its frame: by default to the ensemble's MIDI dispatch.
  virtual void Dispatch(TAudioEngine& engine, const VM::XJ::MidiEvent& event, int32_t frame);

 private:
  ProgramBridge& bridge_;
  int32_t next_frame_ = 0;   // the frame the bridge named last (-1: none this block)
};

}  // namespace app
