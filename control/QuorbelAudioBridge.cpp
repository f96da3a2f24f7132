// The program's audio bridge.
#include "control/QuorbelAudioBridge.h"

#include <cstdio>

#include "control/TQuorbel.h"
#include "xj/BridgeEngine.h"

namespace {

// The caller's string holds at least this many characters (the driver layer's port names).
constexpr size_t kChannelNameSize = 32;

bool ChannelName(const char* format, int32_t index, char* name) {
  if (name == nullptr || index < 0 || index >= TQuorbel::kChannels) return false;
  return std::snprintf(name, kChannelNameSize, format, index + 1) > 0;
}

}  // namespace

QuorbelAudioBridge::QuorbelAudioBridge() {
  getEngine()->allowRateConversion(true);
  getEngine()->setClipOutput(true);
  takeOutputClip(true);  // the audio engine clips in its pass that scales and measures the outputs
  mpQuorbel = new TQuorbel();
  mpQuorbel->CreateEnsemble();
}

QuorbelAudioBridge::~QuorbelAudioBridge() {
  // No block may reach the root controller while it goes.
  holdProcessing(true);
  mpQuorbel->Close();  // its ensemble goes first, also when terminate() was not called
  delete mpQuorbel;
  mpQuorbel = nullptr;
}

bool QuorbelAudioBridge::initialize(void* host) {
  if (!ImpLMA::initialize(host)) return false;
  mpQuorbel->SetHostContext(host);
  mpQuorbel->SetAudioBridge(this);
  return true;
}

void QuorbelAudioBridge::terminate() {
  if (mpQuorbel != nullptr) mpQuorbel->Close();
  ImpLMA::terminate();
}

void QuorbelAudioBridge::process(float* const* inputs, float* const* outputs, int32_t numInputs, int32_t numOutputs,
                                 int32_t frames) {
  mpQuorbel->ProcessBlock(inputs, outputs, numInputs, numOutputs, frames, isOutputClipAsked());
}

bool QuorbelAudioBridge::getInputChannelName(int32_t index, char* name) { return ChannelName("In Channel %d", index, name); }

bool QuorbelAudioBridge::getOutputChannelName(int32_t index, char* name) {
  return ChannelName("Out Channel %d", index, name);
}

int32_t QuorbelAudioBridge::getNumInputs() { return TQuorbel::kChannels; }
int32_t QuorbelAudioBridge::getNumOutputs() { return TQuorbel::kChannels; }

void QuorbelAudioBridge::sampleRateChanged(float rate) {
  if (mpQuorbel != nullptr) mpQuorbel->OnSampleRateChanged(rate);
}

VM::XJ::IInstrument* QuorbelAudioBridge::getInstrument() { return mpQuorbel; }
