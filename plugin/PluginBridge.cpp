// The instrument plugin's bridge and its engine.
#include "plugin/PluginBridge.h"

#include <cstdio>

#include "control/TQuorbel.h"
#include "xj/LMATypes.h"

namespace plugin {

// Entry n is n and both directions share the table, so a channel's port id is its own number.
const uint32_t PluginEngine::kPortIds[VM::XJ::kBridgeChannels] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};

PluginEngine::PluginEngine(VM::XJ::ImpBase* bridge) : EngineBase(bridge) {}

void PluginEngine::sendMidi(const VM::XJ::MidiEvent& event) {
  // Three bytes go in whatever the status; PluginInstance::WriteEvents cuts them to the message's
  // length, so a program change leaves as two.
  mOut.WriteShort(event.port, event.data, 3, 0);
}

bool PluginEngine::TakeMidiOutput(uint8_t bytes[3]) {
  VM::XJ::MidiEventRecord record;
  if (!mOut.Read(mOutRead, record)) return false;
  bytes[0] = record.data[0];
  bytes[1] = record.data[1];
  bytes[2] = record.data[2];
  return true;
}

PluginBridge::PluginBridge() : mEngine(this) {
  attachEngine(&mEngine);
  allowRateConversion(true);
  setClipOutput(true);
  mpQuorbel = new TQuorbel();
  // The ensemble is created before the root controller learns of this bridge.
  mpQuorbel->CreateEnsemble();
  mpQuorbel->SetAudioBridge(this);
}

PluginBridge::~PluginBridge() {
  // No block may reach the root controller while it goes.
  holdProcessing(true);
  mpQuorbel->Close();
  delete mpQuorbel;
  mpQuorbel = nullptr;
  // mEngine is destroyed after this body but before the ImpBase part, which must not keep a
  // pointer to it.
  attachEngine(nullptr);
}

void PluginBridge::process(float* const* inputs, float* const* outputs, int32_t numInputs, int32_t numOutputs,
                           int32_t frames) {
  mpQuorbel->ProcessBlock(inputs, outputs, numInputs, numOutputs, frames);
}

bool PluginBridge::getOutputChannelName(int32_t index, char* name) {
  if (name == nullptr || index < 0 || index >= kOutputPins) return false;
  // The caller's buffer needs room for 32 bytes, NUL included; index 0 gives "Out Channel 1",
  // index 15 "Out Channel 16".
  return std::snprintf(name, 32, "Out Channel %d", index + 1) > 0;
}

void PluginBridge::sampleRateChanged(float rate) { mpQuorbel->OnSampleRateChanged(rate); }

VM::XJ::IInstrument* PluginBridge::getInstrument() { return mpQuorbel; }

}  // namespace plugin
