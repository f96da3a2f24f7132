// The bridge's engine: the block processing of EngineBase over one output device of the driver
// layer and the one MIDI device. The device's per-block callback hands the block's ports,
// without those of disabled channels, to the block processing; the block's MIDI input is read
// from the device's MIDI ring with frame offsets at the instrument's rate, and the MIDI clock
// follower hears it first. The choice of device, routing and MIDI ports is kept in the settings
// ("XJ <key>" for the first engine, "XJ <n> <key>" for engine n).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "xj/EngineBase.h"
#include "xj/LMATypes.h"
#include "xj/MidiClockFollower.h"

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
  void getTimeInfo(TimeInfo* info) override { mClock.getTimeInfo(info, getSampleRate()); }
  const uint32_t* getInputPortIds() const override { return mInputPortIds; }
  const uint32_t* getOutputPortIds() const override { return mOutputPortIds; }
  // Opens the driver layer (its result is not looked at; an open layer is used as it is).
  bool openDriverLayer(void* window) override;
  // Stops and releases the output device, then shuts the driver layer down.
  void closeDriverLayer() override;
  void sendMidi(const MidiEvent& event) override;
  int32_t setChannelDisabled(bool output, int32_t channel, bool disabled) override;
  // Opens the stored device with its routing, rate, latencies and MIDI ports. False (and no
  // output device) when no device is stored, it is not listed or cannot be acquired.
  bool loadSettings();
  // Stores the output device's choice; nothing without an output device.
  void saveSettings();

  // The device choice of the setup dialog without a window: releases the old output device,
  // acquires this one, routes one-to-one unless the settings hold this device's maps, applies
  // the maps and MIDI switches, primes it and, when asked, saves the settings. False (and no
  // output device) when the device is not listed or cannot be acquired.
  bool selectDevice(uint32_t device, bool save);
  // The same by name (its first 20 characters); false when no listed device matches.
  bool selectDevice(const std::string& name, bool save);
  // The first listed device whose name agrees with name in its first 20 characters, or -1.
  int32_t findDevice(const std::string& name) const;
  // Copies the map of a direction and enables and activates exactly the device ports it uses.
  void applyChannelMap(uint32_t device, const int32_t* map, int32_t count, bool output);
  // Stores the switches of a direction and switches the MIDI device's ports to match.
  void applyMidiSwitches(const uint32_t* switches, int32_t count, bool output);
  uint32_t getMidiSwitch(bool output, int32_t port) const;
  int32_t getMidiDevice() const { return mMidiDevice; }
  const std::vector<uint32_t>& getAudioDeviceList() const { return mAudioDevices; }
  const std::vector<uint32_t>& getMidiDeviceList() const { return mMidiDevices; }
  MidiClockFollower& getClockFollower() { return mClock; }
  // The value name of a settings key for this engine.
  std::string settingName(const std::string& key) const;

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
  // Read for every channel of every block: inline.
  int32_t getChannelMap(bool output, int32_t channel) const {
    return channel >= 0 && channel < kBridgeChannels ? (output ? mOutputMap : mInputMap)[channel] : -1;
  }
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
  void scanClock();
  void releaseOutput();
  void oneToOne(uint32_t device);
  void updateClockLatency(uint32_t device);
  int32_t readInt(const std::string& key, int32_t fallback) const;
  static void onMidiNotify(const MidiEventRecord* record, uintptr_t zero, uintptr_t engine, uintptr_t);

  std::vector<uint32_t> mAudioDevices;
  std::vector<uint32_t> mMidiDevices;
  MidiClockFollower mClock;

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
  uint64_t mClockScanned = 0;       // ring records the clock follower has heard
};

}  // namespace VM::XJ
