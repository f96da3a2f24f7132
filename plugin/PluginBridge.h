// The bridge of the instrument plugin: the audio host's blocks stand where a device's would.
// Its engine runs at the host's rate, hands the host's output buffers through channel for
// channel and queues the ensemble's MIDI output for the host; like the program's bridge it owns
// the root controller and, through it, the ensemble.
#pragma once

#include <cstdint>

#include "xj/EngineBase.h"
#include "xj/ImpBase.h"
#include "xj/MidiRing.h"

class TQuorbel;

namespace plugin {

// The plugin's pins: stereo pairs of audio outputs, and no audio inputs.
constexpr int32_t kOutputPins = 16;

class PluginEngine final : public VM::XJ::EngineBase {
 public:
  explicit PluginEngine(VM::XJ::ImpBase* bridge);

  // Every channel has the host's buffer of the same number.
  bool isChannelDisabled(bool output, int32_t channel) const override { return false; }
  // The host's MIDI reaches the ensemble through the engine's own input queue.
  bool readMidiEvent(int32_t frame, VM::XJ::MidiEvent* event, int32_t kindFilter, int32_t* nextFrame) override {
    *nextFrame = -1;
    return false;
  }
  void resetMidiRead() override {}
  void getTimeInfo(VM::XJ::TimeInfo* info) override { *info = VM::XJ::TimeInfo{}; }
  const uint32_t* getInputPortIds() const override { return kPortIds; }
  const uint32_t* getOutputPortIds() const override { return kPortIds; }
  bool openDriverLayer(void* window) override { return true; }
  void closeDriverLayer() override {}
  // Any thread; never allocates or waits. A full queue overwrites its oldest messages.
  void sendMidi(const VM::XJ::MidiEvent& event) override;
  int32_t setChannelDisabled(bool output, int32_t channel, bool disabled) override { return 0; }

  // The host's thread of run: the next queued MIDI output message (status and two data
  // bytes); false when none waits.
  bool TakeMidiOutput(uint8_t bytes[3]);

 private:
  static const uint32_t kPortIds[VM::XJ::kBridgeChannels];
  VM::XJ::MidiRing mOut;
  uint64_t mOutRead = 0;
};

class PluginBridge final : public VM::XJ::ImpBase {
 public:
  PluginBridge();
  ~PluginBridge() override;

  void process(float* const* inputs, float* const* outputs, int32_t numInputs, int32_t numOutputs,
               int32_t frames) override;
  bool acceptSampleRate(float rate) override { return true; }
  bool getInputChannelName(int32_t index, char* name) override { return false; }
  bool getOutputChannelName(int32_t index, char* name) override;
  int32_t getNumInputs() override { return 0; }
  int32_t getNumOutputs() override { return kOutputPins; }
  void sampleRateChanged(float rate) override;
  VM::XJ::IInstrument* getInstrument() override;

  TQuorbel& GetQuorbel() const { return *mpQuorbel; }
  PluginEngine& GetPluginEngine() { return mEngine; }

 private:
  PluginEngine mEngine;
  TQuorbel* mpQuorbel = nullptr;  // owned
};

}  // namespace plugin
