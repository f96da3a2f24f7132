// The program's device bridge.
#include "app/ProgramBridge.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>

#include "app/Devices.h"
#include "engine/TAudioEngine.h"
#include "structure/MidiDispatch.h"
#include "structure/TEnsemble.h"
#include "xj/BridgeEngine.h"
#include "xj/DriverLayer.h"

namespace app {

// The bridge's MIDI event and the ensemble's MIDI record are one layout.
static_assert(sizeof(VM::XJ::MidiEvent) == sizeof(::MidiEventRecord));
// Equal sizes alone would still let fields change places, so the offsets are compared too.
static_assert(offsetof(VM::XJ::MidiEvent, data) == offsetof(::MidiEventRecord, status));
static_assert(offsetof(VM::XJ::MidiEvent, port) == offsetof(::MidiEventRecord, port));

ProgramBridge::ProgramBridge() {
  initialize(nullptr);
  // The device of the last run, with its routing and MIDI ports; without one, channel c goes
  // to device port c of whichever device a user takes.
  if (loadSettings()) return;
  // Reached only when loadSettings returns false, so a stored routing is never overwritten by this
  // one-to-one map.
  int32_t map[VM::XJ::kBridgeChannels];
  for (int32_t c = 0; c < VM::XJ::kBridgeChannels; ++c) map[c] = c;
  GetBridgeEngine().setChannelMap(true, map, VM::XJ::kBridgeChannels);
  GetBridgeEngine().setChannelMap(false, map, VM::XJ::kBridgeChannels);
}

ProgramBridge& GetProgramBridge() {
  // Made once and never destroyed: devices of the list may still call into it at exit.
  static ProgramBridge* bridge = [] {
    // The list has to exist before the constructor runs, because loading the settings may open a
    // device from it.
    InstallDeviceList();
    return new ProgramBridge();
  }();
  return *bridge;
}

bool ProgramBridge::UseDevice(uint32_t id, std::string& error) {
  VM::XJ::BridgeEngine& engine = GetBridgeEngine();
  const int32_t current = engine.getOutputDevice();
  // user_ tells a device taken through UseDevice from one the settings opened: only the first kind
  // is kept against a request for another device.
  if (user_ >= 0 && user_ == current) {
    if (current == static_cast<int32_t>(id)) return true;
    return error = "the audio bridge plays through another device", false;
  }
  // The stored device choice gives way to the device this run asks for; the user starts the
  // device itself, once its rate and block are set.
  if (current >= 0) engine.primeOutput(static_cast<uint32_t>(current), false);
  // With device 3 open from the settings, a request for 5 stops and gives back 3, then acquires 5.
  // A request for 3 only stops it and keeps it acquired.
  if (current >= 0 && current != static_cast<int32_t>(id)) engine.acquireOutput(static_cast<uint32_t>(current), false);
  if (current != static_cast<int32_t>(id) && !engine.acquireOutput(id, true))
    return error = "the device cannot start", false;
  user_ = static_cast<int32_t>(id);
  return true;
}

bool ProgramBridge::IsDeviceFree(uint32_t id) const {
  if (VM::XJ::IsDeviceAcquired(id) != 1) return true;
  // An acquired device still counts as free when this bridge holds it without a UseDevice, which
  // is the state loadSettings leaves.
  return GetBridgeEngine().getOutputDevice() == static_cast<int32_t>(id) && user_ != static_cast<int32_t>(id);
}

void ProgramBridge::ReleaseDevice(uint32_t id) {
  VM::XJ::BridgeEngine& engine = GetBridgeEngine();
  // Releasing a device that is not the current output does nothing, so a late or repeated call
  // cannot close another device.
  if (engine.getOutputDevice() != static_cast<int32_t>(id)) return;
  if (user_ == static_cast<int32_t>(id)) user_ = -1;
  engine.primeOutput(id, false);
  engine.acquireOutput(id, false);
}

uint64_t ProgramBridge::GetSilentBlocks() const {
  return silent_.load(std::memory_order_relaxed) + GetBridgeEngine().getLockedOutBlocks();
}

bool ProgramBridge::getInputChannelName(int32_t index, char* name) {
  if (index < 0 || index >= kChannels || name == nullptr) return false;
  // Indexes count from 0 and names from 1, so index 15 reads "In Channel 16". The caller's buffer
  // must hold 32 bytes.
  std::snprintf(name, 32, "In Channel %d", index + 1);
  return true;
}

bool ProgramBridge::getOutputChannelName(int32_t index, char* name) {
  if (index < 0 || index >= kChannels || name == nullptr) return false;
  std::snprintf(name, 32, "Out Channel %d", index + 1);
  return true;
}

void ProgramBridge::process(float* const* inputs, float* const* outputs, int32_t numInputs, int32_t numOutputs,
                            int32_t frames) {
  float* const* out = mapOutputBuffers(outputs, numOutputs);
  float* const* in = mapInputBuffers(inputs, numInputs);
  TAudioEngine* engine = GetEngine();
  auto silence = [&] {
    // Clears the device's own buffers, not the mapped ones, so ports without a bridge channel fall
    // silent too. Null entries are skipped.
    for (int32_t c = 0; c < numOutputs; ++c)
      if (outputs[c] != nullptr) std::fill(outputs[c], outputs[c] + frames, 0.0f);
    silent_.fetch_add(1, std::memory_order_relaxed);
  };
  // These blocks return before the listener is called; a block lost to a busy lock has already
  // been announced to it.
  if (engine == nullptr || silenced_.load(std::memory_order_acquire)) return silence();
  if (IBridgeBlockListener* listener = listener_.load(std::memory_order_acquire)) listener->BeforeBlock(frames);
  std::unique_lock<std::mutex> lock(engine->GetBridgeLock(), std::try_to_lock);
  if (!lock.owns_lock()) return silence();
  // The flag covers just the ProcessBlock call, so BridgeMidiInput::Frame reads the bridge's MIDI
  // only while this bridge runs the block.
  inBlock_.store(true, std::memory_order_release);
  engine->ProcessBlock(in, out, kChannels, kChannels, frames);
  inBlock_.store(false, std::memory_order_release);
}

void BridgeMidiInput::BeginBlock(TAudioEngine& engine, int32_t frames) {
  // The last block usually ends with -1 here; without the reset no later frame would match and
  // MIDI input would stop.
  next_frame_ = 0;
  ChainedEngineHooks::BeginBlock(engine, frames);
}

void BridgeMidiInput::Frame(TAudioEngine& engine, int32_t frame) {
  // The bridge is asked only at frames it named: if the call at frame 0 names 40, frames 1 to 39
  // skip the query. Events go out before the chained hooks see the frame.
  if (frame == next_frame_ && bridge_.IsInBlock()) {
    VM::XJ::MidiEvent event;
    // Stays -1 unless the bridge names another frame, which ends the queries for this block.
    int32_t next = -1;
    while (bridge_.getNextMidiEvent(frame, &event, &next)) Dispatch(engine, event, frame);
    next_frame_ = next;
  }
  ChainedEngineHooks::Frame(engine, frame);
}

void BridgeMidiInput::Dispatch(TAudioEngine& engine, const VM::XJ::MidiEvent& event, int32_t frame) {
  TEnsemble* ensemble = engine.GetEnsemble();
  if (ensemble == nullptr) return;
  const uint8_t status = event.data[0];
  // The status byte splits into message type without its top bit and channel: 0x93 gives type 1
  // and channel 3. The frame is not passed on, as the call already happens at that frame.
  ensemble->DispatchMidi(static_cast<int32_t>(event.port), (status & 0x70) >> 4, status & 0x0F, event.data[1],
                         event.data[2]);
}

}  // namespace app
