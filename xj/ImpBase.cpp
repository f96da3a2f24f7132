// The bridge's implementation base and its engine-owning form.
#include "xj/ImpBase.h"

#include <algorithm>
#include <atomic>

#include "xj/BridgeEngine.h"

namespace VM::XJ {
namespace {

// Shared by all bridges of the process. Only ImpLMA::initialize sets it and terminate leaves it
// set.
std::atomic<bool> gControlTypesRegistered{false};

}  // namespace

bool AreBridgeControlTypesRegistered() { return gControlTypesRegistered.load(); }

void ImpBase::rewindMidiInput() {
  if (mpEngine != nullptr) mpEngine->rewindMidiInput();
}

// Walks the channels in order and gives each enabled one the next buffer of the list. With four
// channels, channel 1 disabled and the buffers A, B, C, the table becomes A, null, B, C.
float* const* ImpBase::mapBuffers(float* const* buffers, int32_t count, bool output) {
  float** table = output ? mOutputBuffers : mInputBuffers;
  // The tables hold kBridgeChannels entries, so a program that reports more channels is cut to
  // that.
  const int32_t channels = std::min(output ? getNumOutputs() : getNumInputs(), kBridgeChannels);
  int32_t next = 0;
  for (int32_t c = 0; c < channels; ++c) {
    table[c] = nullptr;
    const bool disabled = mpEngine != nullptr && mpEngine->isChannelDisabled(output, c);
    // next moves on only when a buffer is handed out; a disabled channel uses none up, and once
    // the list is exhausted the remaining channels stay null.
    if (!disabled && next < count && buffers != nullptr) table[c] = buffers[next++];
  }
  // The table belongs to the bridge, so the next call for the same direction overwrites what the
  // caller holds.
  return table;
}

float* const* ImpBase::mapOutputBuffers(float* const* buffers, int32_t count) { return mapBuffers(buffers, count, true); }
float* const* ImpBase::mapInputBuffers(float* const* buffers, int32_t count) { return mapBuffers(buffers, count, false); }

bool ImpBase::setOverloadGuard(bool enable, int32_t threshold) {
  // Without an engine the request itself is the answer.
  return mpEngine != nullptr ? mpEngine->setOverloadGuard(enable, threshold) : enable;
}

void ImpBase::allowRateConversion(bool allow) {
  if (mpEngine != nullptr) mpEngine->allowRateConversion(allow);
}

void ImpBase::holdProcessing(bool hold) {
  if (mpEngine != nullptr) mpEngine->hold(hold);
}

void ImpBase::holdProcessingFromBlock(bool hold) {
  if (mpEngine != nullptr) mpEngine->holdFromBlock(hold);
}

bool ImpBase::getNextMidiEvent(int32_t frame, MidiEvent* event, int32_t* nextFrame) {
  // nextFrame is written on this path too, so the caller can read it whatever the result; it must
  // not be null.
  if (mpEngine == nullptr) {
    *nextFrame = -1;
    return false;
  }
  return mpEngine->getNextMidiEvent(frame, event, 1, nextFrame);
}

const uint32_t* ImpBase::getInputPortIds() const { return mpEngine != nullptr ? mpEngine->getInputPortIds() : nullptr; }
const uint32_t* ImpBase::getOutputPortIds() const { return mpEngine != nullptr ? mpEngine->getOutputPortIds() : nullptr; }
// 0 stands for no engine, so check the rate before dividing by it.
uint32_t ImpBase::getDeviceSampleRate() const { return mpEngine != nullptr ? mpEngine->getDeviceSampleRate() : 0; }

void ImpBase::setClipOutput(bool clip) {
  if (mpEngine != nullptr) mpEngine->setClipOutput(clip);
}

float ImpBase::getProcessingLoad() const { return mpEngine != nullptr ? mpEngine->getLoad() : 0.0f; }

void ImpBase::setRateFactor(bool enable, uint32_t denominator, uint32_t numerator) {
  if (mpEngine != nullptr) mpEngine->setRateFactor(enable, denominator, numerator);
}

void ImpBase::setChannelDisabled(bool output, int32_t channel, bool disabled) {
  mpEngine->setChannelDisabled(output, channel, disabled);
}

void ImpBase::sendMidi(const MidiEvent& event) { mpEngine->sendMidi(event); }
bool ImpBase::isRunning() const { return mpEngine->isRunning(); }

ImpLMA::ImpLMA(BridgeEngine* engine) {
  // The new engine receives this bridge while classes derived from ImpLMA are not constructed yet,
  // so its constructor must not call operations that only they implement.
  mpOwnedEngine = engine != nullptr ? engine : new BridgeEngine(this);
  attachEngine(mpOwnedEngine);
}

ImpLMA::~ImpLMA() {
  // The hold is forwarded through mpEngine and therefore has to precede the detach, after which it
  // would do nothing.
  holdProcessing(true);
  if (mpOwnedEngine != nullptr) {
    // Detached before the delete, so that mpEngine does not point to a destroyed engine.
    attachEngine(nullptr);
    delete mpOwnedEngine;
    mpOwnedEngine = nullptr;
  }
}

namespace {
AudioSetupHook gAudioSetupHook = nullptr;
}  // namespace

void SetAudioSetupHook(AudioSetupHook hook) { gAudioSetupHook = hook; }

bool ImpLMA::showAudioSetup(void* parent, bool showTabs) {
  if (gAudioSetupHook == nullptr || mpOwnedEngine == nullptr) return false;
  gAudioSetupHook(*this, parent, showTabs);
  // True says that the dialog was run, not what the user chose in it.
  return true;
}

bool ImpLMA::initialize(void* window) {
  if (mpOwnedEngine != nullptr) mpOwnedEngine->openDriverLayer(window);
  gControlTypesRegistered.store(true);
  return true;
}

void ImpLMA::terminate() {
  if (mpOwnedEngine != nullptr) mpOwnedEngine->closeDriverLayer();
}

// Looks up each channel's port in the engine's channel map, then finds that port's position in the
// id list. With the ids 4 and 7, a channel mapped to port 7 gets buffers[1]; two channels mapped
// to one port share its buffer.
float* const* ImpLMA::mapPorts(float* const* buffers, int32_t count, bool output) {
  float** table = output ? mOutputBuffers : mInputBuffers;
  const int32_t channels = std::min(output ? getNumOutputs() : getNumInputs(), kBridgeChannels);
  const uint32_t* ids = output ? getOutputPortIds() : getInputPortIds();
  if (mpOwnedEngine == nullptr || ids == nullptr || buffers == nullptr) {
    // A negative channel count must not produce an end before the start of the table.
    std::fill(table, table + std::max(channels, 0), nullptr);
    return table;
  }
  const int32_t ports = std::min(count, kBridgeChannels);
  for (int32_t c = 0; c < channels; ++c) {
    table[c] = nullptr;
    const int32_t port = mpOwnedEngine->getChannelMap(output, c);
    // Negative ports have to be skipped before the cast below, which would turn -1 into
    // 4294967295.
    if (port < 0 || mpOwnedEngine->isChannelDisabled(output, c)) continue;
    for (int32_t k = 0; k < ports; ++k) {
      if (ids[k] == static_cast<uint32_t>(port)) {
        table[c] = buffers[k];
        break;
      }
    }
  }
  return table;
}

float* const* ImpLMA::mapOutputBuffers(float* const* buffers, int32_t count) { return mapPorts(buffers, count, true); }
float* const* ImpLMA::mapInputBuffers(float* const* buffers, int32_t count) { return mapPorts(buffers, count, false); }

bool ImpLMA::loadSettings() { return mpOwnedEngine != nullptr && mpOwnedEngine->loadSettings(); }

}  // namespace VM::XJ
