// The bridge's engine: the block processing of EngineBase over one output device of the driver
// layer. The device's per-block callback hands the block's ports, without those of disabled
// channels, to the block processing; the block's MIDI input is read from the device's MIDI ring
// with frame offsets at the instrument's rate.
//
// Still open (answer "nothing" until their code lands):
// - the device and MIDI device lists, the MIDI device of instance 0, the MIDI notifications and
//   the MIDI port switches (sendMidi sends to no port until a switch is set);
// - loadSettings and saveSettings, the channel maps of the settings;
// - the MIDI clock follower (getTimeInfo gives an empty record).
#pragma once

#include <atomic>
#include <cstdint>

#include "xj/EngineBase.h"
#include "xj/LMATypes.h"

namespace VM::XJ {

class MidiRing;

class BridgeEngine : public EngineBase {
 public:
  explicit BridgeEngine(ImpBase* bridge);
  ~BridgeEngine() override;

  bool isChannelDisabled(bool output, int32_t channel) const override;
  bool isRunning() const override;
  bool readMidiEvent(int32_t frame, MidiEvent* event, int32_t kindFilter, int32_t* nextFrame) override;
  void resetMidiRead() override { mMidiRead = mBlockMidiStart; }
  void getTimeInfo(TimeInfo* info) override { *info = TimeInfo{}; }
  const uint32_t* getInputPortIds() const override { return mInputPortIds; }
  const uint32_t* getOutputPortIds() const override { return mOutputPortIds; }
  // Opens the driver layer (its result is not looked at; an open layer is used as it is).
  bool openDriverLayer(void* window) override;
  // Stops and releases the output device, then shuts the driver layer down.
  void closeDriverLayer() override;
  void sendMidi(const MidiEvent& event) override;
  int32_t setChannelDisabled(bool output, int32_t channel, bool disabled) override;

  // ---- the output device (control thread) ----
  // Acquires or releases the device; switching on installs the block callback and makes it
  // the output device. False when the driver layer refuses.
  bool acquireOutput(uint32_t device, bool on);
  // Starts or stops the blocks (the position restarts). True when the device did.
  bool primeOutput(uint32_t device, bool on);
  // The engine's and then the device's rate ("SampleRate"); answers the rate.
  uint32_t setOutputSampleRate(uint32_t device, uint32_t rate);
  int32_t getOutputDevice() const { return mOutputDevice; }
  // Channel c of a direction takes device port map[c] (-1: none).
  void setChannelMap(bool output, const int32_t* map, int32_t count);
  int32_t getChannelMap(bool output, int32_t channel) const;
  void setMidiOutputPort(uint32_t port, bool on);

  // Device frames delivered since the device was primed (any thread).
  uint64_t getPosition() const { return mPosition.load(std::memory_order_relaxed); }
  int32_t getInstanceNumber() const { return mInstance; }

  // The device's per-block callback (audio thread); user word A is the engine.
  static void onDeviceBlock(AudioBlock* block, uintptr_t zero, uintptr_t engine, uintptr_t);

  // The process-wide run flag: set while the driver layer is open through an engine.
  static bool isDriverLayerRunning();

 private:
  void deviceBlock(AudioBlock& block);

  int32_t mOutputDevice = -1;
  int32_t mMidiDevice = -1;
  int32_t mInputMap[kBridgeChannels];
  int32_t mOutputMap[kBridgeChannels];
  uint32_t mMidiInSwitch[kBridgeChannels] = {};
  uint32_t mMidiOutSwitch[kBridgeChannels] = {};
  std::atomic<bool> mOutputDisabled[kBridgeChannels] = {};
  std::atomic<bool> mInputDisabled[kBridgeChannels] = {};
  std::atomic<uint64_t> mPosition{0};
  uint32_t mInputPortIds[kBridgeChannels] = {};
  uint32_t mOutputPortIds[kBridgeChannels] = {};
  float* mCompactIn[kBridgeChannels] = {};
  float* mCompactOut[kBridgeChannels] = {};
  MidiRing* mRing = nullptr;        // the ring of the current block
  uint64_t mBlockMidiStart = 0;     // the MIDI read position at the block's start
  int32_t mInstance;
  uint64_t mMidiRead = 0;           // the next ring record to read
};

}  // namespace VM::XJ
