// The program's audio bridge: the device bridge's implementation through which every device
// block reaches the engine (bridge engine -> process -> the root controller -> the ensemble's
// engine). It owns the bridge engine (through its base) and the root controller, and through it
// the ensemble. 16 channels each way; every rate is accepted, rate conversion allowed, the
// output clipped to -1 .. +1.
#pragma once

#include <cstdint>

#include "xj/ImpBase.h"

class TQuorbel;

namespace VM::XJ {
class BridgeEngine;
}

class QuorbelAudioBridge final : public VM::XJ::ImpLMA {
 public:
  QuorbelAudioBridge();
  ~QuorbelAudioBridge() override;

  // Opens the driver layer, then hands the root controller the host context and this bridge.
  // (The program's own start-up performs those steps itself and does not call this.)
  bool initialize(void* host) override;
  void terminate() override;

  void process(float* const* inputs, float* const* outputs, int32_t numInputs, int32_t numOutputs,
               int32_t frames) override;
  bool acceptSampleRate(float rate) override { return true; }
  bool getInputChannelName(int32_t index, char* name) override;
  bool getOutputChannelName(int32_t index, char* name) override;
  int32_t getNumInputs() override;
  int32_t getNumOutputs() override;
  void sampleRateChanged(float rate) override;
  // The root controller's instrument interface (null while there is none).
  VM::XJ::IInstrument* getInstrument() override;

  TQuorbel* GetQuorbel() const { return mpQuorbel; }
  VM::XJ::BridgeEngine& GetBridgeEngine() const { return *getOwnedEngine(); }

 private:
  TQuorbel* mpQuorbel = nullptr;  // owned
};
