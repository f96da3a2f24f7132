// The bridge's engine over one output device.
#include "xj/BridgeEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "qb/Settings.h"
#include "xj/DeviceProperties.h"
#include "xj/DriverLayer.h"
#include "xj/ImpBase.h"
#include "xj/LMADevice.h"
#include "xj/MidiRing.h"

namespace VM::XJ {
namespace {

// Counts up and never down, so a number is not given out twice. The first engine gets 0, which
// earns it the unnumbered settings names and the MIDI device.
std::atomic<int32_t> gInstances{0};   // engines made so far
// One flag for all engines. openDriverLayer sets it with release order and the callbacks load it
// with acquire, so a callback that sees it set also sees the state prepared before.
std::atomic<bool> gRunFlag{false};    // the driver layer is open through an engine

bool InRange(int32_t channel) { return channel >= 0 && channel < kBridgeChannels; }

constexpr size_t kNameMatch = 20;  // device names are compared on their first 20 characters
constexpr int32_t kDefaultLatencyMs = 10;

bool SameDeviceName(const std::string& a, const std::string& b) {
  // Names shorter than 20 characters must agree in full, as compare() also weighs the lengths:
  // "ABC" and "ABCD" differ. Two devices that agree in their first 20 characters count as the
  // same.
  return a.compare(0, kNameMatch, b, 0, kNameMatch) == 0;
}

std::string Indexed(const char* key, int32_t n) { return std::string(key) + " " + std::to_string(n); }

// Output latency in frames: from "Latency" when the device has one, else its block size.
uint32_t LatencyFrames(uint32_t device, uint32_t rate) {
  const uint32_t ms = GetLatency(device);
  // At 48000 Hz a latency of 10 ms gives 48000 * 0.001 * 10 = 480 frames.
  return ms != 0 ? static_cast<uint32_t>(std::trunc(rate * 0.001 * ms)) : GetBufferSize(device);
}

}  // namespace

BridgeEngine::BridgeEngine(ImpBase* bridge) : EngineBase(bridge), mInstance(gInstances.fetch_add(1)) {
  std::fill(std::begin(mInputMap), std::end(mInputMap), -1);
  std::fill(std::begin(mOutputMap), std::end(mOutputMap), -1);
}

BridgeEngine::~BridgeEngine() {
  // Once closeDriverLayer has lowered the flag, the device calls are left out. The callback holds
  // `this` as a plain number, which is why it has to be cleared before the object goes.
  if (gRunFlag.load() && mOutputDevice >= 0) {
    PrimeDevice(static_cast<uint32_t>(mOutputDevice), false);
    AcquireDevice(static_cast<uint32_t>(mOutputDevice), false);
    SetDeviceIOProc(static_cast<uint32_t>(mOutputDevice), nullptr, 0, 0);
  }
  if (gRunFlag.load() && mMidiDevice >= 0) {
    PrimeDevice(static_cast<uint32_t>(mMidiDevice), false);
    AcquireDevice(static_cast<uint32_t>(mMidiDevice), false);
    SetDeviceIOProc(static_cast<uint32_t>(mMidiDevice), nullptr, 0, 0);
  }
  if (getBridge() != nullptr && getBridge()->getEngine() == this) getBridge()->attachEngine(nullptr);
}

bool BridgeEngine::isDriverLayerRunning() { return gRunFlag.load(std::memory_order_acquire); }

bool BridgeEngine::isChannelDisabled(bool output, int32_t channel) const {
  if (!InRange(channel)) return false;
  return (output ? mOutputDisabled : mInputDisabled)[channel].load(std::memory_order_relaxed);
}

int32_t BridgeEngine::setChannelDisabled(bool output, int32_t channel, bool disabled) {
  if (mOutputDevice < 0) return mOutputDevice;
  if (!InRange(channel)) return -1;
  (output ? mOutputDisabled : mInputDisabled)[channel].store(disabled, std::memory_order_relaxed);
  // Returns the port the channel is mapped to, so a negative result may mean no device, a channel
  // out of range or an unmapped channel. deviceBlock reads the flag in each block, so the change
  // takes effect without a new map.
  return (output ? mOutputMap : mInputMap)[channel];
}

void BridgeEngine::setChannelMap(bool output, const int32_t* map, int32_t count) {
  int32_t* own = output ? mOutputMap : mInputMap;
  lockGuiSide();
  for (int32_t c = 0; c < kBridgeChannels; ++c) own[c] = c < count ? map[c] : -1;
  unlockGuiSide();
}

bool BridgeEngine::isRunning() const {
  if (mOutputDevice < 0) return false;
  const auto id = static_cast<uint32_t>(mOutputDevice);
  return IsDeviceAcquired(id) == 1 && IsDevicePrimed(id) == 1 && EngineBase::isRunning();
}

// The layer is brought up first, then the engine's state is reset, the device lists are read and
// the MIDI device is started. The run flag goes up last, so callbacks that come in before then are
// turned away.
bool BridgeEngine::openDriverLayer(void* window) {
  InitDriverLayer(kDriverLayerVersion, window);
  mOutputDevice = -1;
  mMidiDevice = -1;
  std::fill(std::begin(mInputMap), std::end(mInputMap), -1);
  std::fill(std::begin(mOutputMap), std::end(mOutputMap), -1);
  for (int32_t c = 0; c < kBridgeChannels; ++c) {
    mOutputDisabled[c].store(false);
    mInputDisabled[c].store(false);
  }
  std::fill(std::begin(mMidiInSwitch), std::end(mMidiInSwitch), 0u);
  std::fill(std::begin(mMidiOutSwitch), std::end(mMidiOutSwitch), 0u);
  SetDriverNotifyCallback(&BridgeEngine::onMidiNotify);
  FillAudioDeviceList(mAudioDevices);
  FillMidiDeviceList(mMidiDevices);
  // The first engine alone takes the MIDI device, the first in the list. Others keep mMidiDevice
  // at -1, and their switches are stored without reaching a device.
  if (!mMidiDevices.empty() && mInstance == 0) {
    const uint32_t midi = mMidiDevices.front();
    mMidiDevice = static_cast<int32_t>(midi);
    AcquireDevice(midi, true);
    SetDeviceIOProc(midi, &BridgeEngine::onDeviceBlock, reinterpret_cast<uintptr_t>(this),
                    reinterpret_cast<uintptr_t>(this));
    PrimeDevice(midi, true);
  }
  gRunFlag.store(true, std::memory_order_release);
  return true;
}

void BridgeEngine::onMidiNotify(const MidiEventRecord* record, uintptr_t, uintptr_t engine, uintptr_t) {
  if (record == nullptr || engine == 0 || !gRunFlag.load(std::memory_order_acquire)) return;
  auto* self = reinterpret_cast<BridgeEngine*>(engine);
  MidiEvent event;
  event.size = kMidiEventSize;
  event.port = record->port;
  // Microseconds become milliseconds: 5250000 becomes 5250. The 32-bit result wraps after about
  // 49.7 days.
  event.time = static_cast<uint32_t>(record->time / 1000);
  if (record->length > 4) {
    event.kind = kMidiEventSysEx;
    event.length = record->length;
    event.SetSysExBytes(SysExBytes(*record));
    self->notifyMidiSysEx(event);
    return;
  }
  if (record->data[0] == 0xFE) return;  // active sensing
  event.kind = kMidiEventShort;
  event.length = 4;
  std::copy(record->data, record->data + 3, event.data);
  self->notifyMidiEvent(event);
}

std::string BridgeEngine::settingName(const std::string& key) const {
  // Key "Latency" becomes "XJ Latency" for engine 0 and "XJ 2 Latency" for engine 2, so engines do
  // not overwrite each other's settings.
  return mInstance == 0 ? "XJ " + key : "XJ " + std::to_string(mInstance) + " " + key;
}

// A text stored where a number belongs reads as the default.
int32_t BridgeEngine::readInt(const std::string& key, int32_t fallback) const {
  if (QB::gSettings == nullptr) return fallback;
  const std::string name = settingName(key);
  if (QB::gSettings->isStoredAsText(name.c_str(), QB::kReadUserThenMachine)) return fallback;
  int32_t value = fallback;
  QB::gSettings->getInt(name.c_str(), fallback, value, QB::kReadUserThenMachine);
  return value;
}

int32_t BridgeEngine::findDevice(const std::string& name) const {
  // Two empty names would compare equal, so an unset setting must be caught here before it matches
  // an unnamed device. Below, the first match in list order wins.
  if (name.empty()) return -1;
  for (uint32_t id : mAudioDevices) {
    std::string listed;
    if (GetDeviceName(id, listed) == 0 && SameDeviceName(listed, name)) return static_cast<int32_t>(id);
  }
  return -1;
}

void BridgeEngine::releaseOutput() {
  if (mOutputDevice < 0) return;
  const auto id = static_cast<uint32_t>(mOutputDevice);
  PrimeDevice(id, false);
  acquireOutput(id, false);
  mOutputDevice = -1;
}

void BridgeEngine::updateClockLatency(uint32_t device) {
  mClock.setOutputLatency(LatencyFrames(device, GetSampleRate(device)));
}

bool BridgeEngine::loadSettings() {
  if (mOutputDevice >= 0) AcquireDevice(static_cast<uint32_t>(mOutputDevice), false);
  if (mOutputDevice >= 0) SetDeviceIOProc(static_cast<uint32_t>(mOutputDevice), nullptr, 0, 0);
  // The old device and both maps are dropped before anything is read, so each early return of
  // false leaves the engine without an output device.
  mOutputDevice = -1;
  std::fill(std::begin(mInputMap), std::end(mInputMap), -1);
  std::fill(std::begin(mOutputMap), std::end(mOutputMap), -1);
  std::fill(std::begin(mMidiInSwitch), std::end(mMidiInSwitch), 0u);
  std::fill(std::begin(mMidiOutSwitch), std::end(mMidiOutSwitch), 0u);
  if (QB::gSettings == nullptr) return false;
  std::string stored;
  QB::gSettings->getString(settingName("AudioDevice").c_str(), "", stored, QB::kReadUserThenMachine);
  const int32_t found = findDevice(stored);
  if (found < 0) return false;
  const auto device = static_cast<uint32_t>(found);
  if (!acquireOutput(device, true)) return false;

  std::string capture;
  QB::gSettings->getString(settingName("AudioInputDevice").c_str(), "", capture, QB::kReadUserThenMachine);
  if (!capture.empty()) {
    std::vector<CaptureDevice> list;
    if (GetCaptureDeviceList(device, list) == 0)
      for (const CaptureDevice& c : list)
        if (SameDeviceName(c.name, capture)) {
          SetCaptureDevice(device, c);
          break;
        }
  }
  int32_t outMap[kBridgeChannels], inMap[kBridgeChannels];
  for (int32_t n = 0; n < kBridgeChannels; ++n) {
    outMap[n] = readInt(Indexed("OutputChannel", n), -1);
    inMap[n] = readInt(Indexed("InputChannel", n), -1);
  }
  const auto rate = static_cast<uint32_t>(readInt("SampleRate", kDefaultRate));
  setOutputSampleRate(device, rate);
  // The device may settle on another rate than the one asked for, so it is read back. Asked for
  // 44100 and answering 48000, it makes the engine and the clock change to 48000; a failed read or
  // 0 keeps the request.
  uint32_t reported = 0, size = 4;
  if (GetDeviceProperty("SampleRate", device, &reported, &size) == 0 && reported != 0 && reported != rate)
    setOutputSampleRate(device, reported);
  SetLatency(device, static_cast<uint32_t>(readInt("Latency", kDefaultLatencyMs)));
  SetInputLatency(device, static_cast<uint32_t>(readInt("InputLatency", kDefaultLatencyMs)));
  updateClockLatency(device);
  uint32_t outSwitches[kBridgeChannels], inSwitches[kBridgeChannels];
  for (int32_t n = 0; n < kBridgeChannels; ++n) {
    outSwitches[n] = static_cast<uint32_t>(readInt(Indexed("MidiOutPort", n), 0));
    inSwitches[n] = static_cast<uint32_t>(readInt(Indexed("MidiInPort", n), 0));
  }
  applyChannelMap(device, outMap, kBridgeChannels, true);
  applyChannelMap(device, inMap, kBridgeChannels, false);
  applyMidiSwitches(inSwitches, kBridgeChannels, false);
  applyMidiSwitches(outSwitches, kBridgeChannels, true);
  primeOutput(device, true);
  return true;
}

void BridgeEngine::saveSettings() {
  // Without a device nothing is written, so the stored choice survives a session in which the
  // device was not found.
  if (mOutputDevice < 0 || QB::gSettings == nullptr) return;
  const auto device = static_cast<uint32_t>(mOutputDevice);
  QB::ISettings& s = *QB::gSettings;
  std::string name;
  GetDeviceName(device, name);
  s.setString(settingName("AudioDevice").c_str(), name, QB::kWriteUser);
  for (int32_t n = 0; n < kBridgeChannels; ++n) {
    s.setInt(settingName(Indexed("OutputChannel", n)).c_str(), mOutputMap[n], QB::kWriteUser);
    s.setInt(settingName(Indexed("InputChannel", n)).c_str(), mInputMap[n], QB::kWriteUser);
  }
  s.setInt(settingName("SampleRate").c_str(), static_cast<int32_t>(GetSampleRate(device)), QB::kWriteUser);
  s.setInt(settingName("Latency").c_str(), static_cast<int32_t>(GetLatency(device)), QB::kWriteUser);
  s.setInt(settingName("InputLatency").c_str(), static_cast<int32_t>(GetInputLatency(device)), QB::kWriteUser);
  for (int32_t n = 0; n < kBridgeChannels; ++n) {
    s.setInt(settingName(Indexed("MidiOutPort", n)).c_str(), static_cast<int32_t>(mMidiOutSwitch[n]), QB::kWriteUser);
    s.setInt(settingName(Indexed("MidiInPort", n)).c_str(), static_cast<int32_t>(mMidiInSwitch[n]), QB::kWriteUser);
  }
  CaptureDevice capture;
  if (GetCurrentCaptureDevice(device, capture) != 0) capture.name.clear();
  s.setString(settingName("AudioInputDevice").c_str(), capture.name, QB::kWriteUser);
  s.flush();
}

void BridgeEngine::applyChannelMap(uint32_t device, const int32_t* map, int32_t count, bool output) {
  setChannelMap(output, map, count);
  const int32_t* own = output ? mOutputMap : mInputMap;
  const uint8_t direction = output ? kPortOutput : kPortInput;
  const int32_t ports = GetDevicePortCount(device, direction);
  for (int32_t p = 0; p < ports; ++p) {
    // A port is on if at least one channel maps to it. With the map 0, 1 and the rest -1 on a
    // four-port device, ports 0 and 1 go on and 2 and 3 off. `own` is searched since it has the -1
    // filling that `map` may lack.
    const bool used = std::find(own, own + kBridgeChannels, p) != own + kBridgeChannels;
    SetPortEnabled(device, static_cast<uint32_t>(p), direction, used);
    SetPortActive(device, static_cast<uint32_t>(p), direction, used);
  }
}

void BridgeEngine::applyMidiSwitches(const uint32_t* switches, int32_t count, bool output) {
  uint32_t* own = output ? mMidiOutSwitch : mMidiInSwitch;
  for (int32_t n = 0; n < std::min(count, kBridgeChannels); ++n) {
    // selectDevice passes the engine's own array, which makes this a self-assignment and the call
    // a way to send the kept switches to the device again.
    own[n] = switches[n];
    if (mMidiDevice >= 0)
      SetPortFlags(static_cast<uint32_t>(mMidiDevice), static_cast<uint32_t>(n), output ? kPortOutput : kPortInput,
                   switches[n] != 0, switches[n] != 0);
  }
}

uint32_t BridgeEngine::getMidiSwitch(bool output, int32_t port) const {
  return InRange(port) ? (output ? mMidiOutSwitch : mMidiInSwitch)[port] : 0;
}

// One-to-one: channel c on port c while both the device and the bridge have it.
void BridgeEngine::oneToOne(uint32_t device) {
  ImpBase* bridge = getBridge();
  // A missing bridge counts as 0 channels, so everything ends at -1. A device with two outputs
  // under a bridge with eight gives 0, 1 and then -1.
  const int32_t outputs = std::min(GetDevicePortCount(device, kPortOutput), bridge ? bridge->getNumOutputs() : 0);
  const int32_t inputs = std::min(GetDevicePortCount(device, kPortInput), bridge ? bridge->getNumInputs() : 0);
  for (int32_t c = 0; c < kBridgeChannels; ++c) {
    mOutputMap[c] = c < outputs ? c : -1;
    mInputMap[c] = c < inputs ? c : -1;
  }
}

bool BridgeEngine::selectDevice(uint32_t device, bool save) {
  // The present device is let go before the new one is checked, so a return of false leaves no
  // output device.
  releaseOutput();
  if (std::find(mAudioDevices.begin(), mAudioDevices.end(), device) == mAudioDevices.end()) return false;
  if (!acquireOutput(device, true)) return false;
  std::string name, stored;
  GetDeviceName(device, name);
  if (QB::gSettings != nullptr)
    QB::gSettings->getString(settingName("AudioDevice").c_str(), "", stored, QB::kReadUserThenMachine);
  int32_t outMap[kBridgeChannels], inMap[kBridgeChannels];
  // Saved maps belong to the device named in the settings. Any other device starts one-to-one, so
  // that port numbers of one device are not applied to another.
  if (!stored.empty() && SameDeviceName(stored, name)) {
    for (int32_t n = 0; n < kBridgeChannels; ++n) {
      outMap[n] = readInt(Indexed("OutputChannel", n), -1);
      inMap[n] = readInt(Indexed("InputChannel", n), -1);
    }
  } else {
    oneToOne(device);
    std::copy(std::begin(mOutputMap), std::end(mOutputMap), outMap);
    std::copy(std::begin(mInputMap), std::end(mInputMap), inMap);
  }
  setOutputSampleRate(device, GetSampleRate(device));
  applyMidiSwitches(mMidiInSwitch, kBridgeChannels, false);
  applyMidiSwitches(mMidiOutSwitch, kBridgeChannels, true);
  applyChannelMap(device, outMap, kBridgeChannels, true);
  applyChannelMap(device, inMap, kBridgeChannels, false);
  primeOutput(device, true);
  if (save) saveSettings();
  return true;
}

bool BridgeEngine::selectDevice(const std::string& name, bool save) {
  const int32_t found = findDevice(name);
  // An unknown name returns before the release in the other overload, so the present device keeps
  // running.
  if (found < 0) return false;
  return selectDevice(static_cast<uint32_t>(found), save);
}

void BridgeEngine::closeDriverLayer() {
  for (int32_t device : {mOutputDevice, mMidiDevice}) {
    if (device < 0) continue;
    PrimeDevice(static_cast<uint32_t>(device), false);
    AcquireDevice(static_cast<uint32_t>(device), false);
  }
  // Cleared before the shutdown: from here on onDeviceBlock writes silence and onMidiNotify
  // returns without touching an engine.
  gRunFlag.store(false, std::memory_order_release);
  ShutdownDriverLayer();
}

bool BridgeEngine::acquireOutput(uint32_t device, bool on) {
  if (AcquireDevice(device, on) != 0) return false;
  if (on) {
    SetDeviceIOProc(device, &BridgeEngine::onDeviceBlock, reinterpret_cast<uintptr_t>(this),
                    reinterpret_cast<uintptr_t>(this));
    mOutputDevice = static_cast<int32_t>(device);
  } else {
    SetDeviceIOProc(device, nullptr, 0, 0);
    if (mOutputDevice == static_cast<int32_t>(device)) mOutputDevice = -1;
  }
  return true;
}

bool BridgeEngine::primeOutput(uint32_t device, bool on) {
  updateClockLatency(device);
  if (on) mPosition.store(0, std::memory_order_relaxed);
  // The ring's records from before the start are not this run's input.
  if (on) {
    if (LMADevice* d = FindDevice(device); d != nullptr && d->GetRing() != nullptr)
      mMidiRead = mBlockMidiStart = mClockScanned = d->GetRing()->GetWriteCount();
  }
  return PrimeDevice(device, on) == 0;
}

uint32_t BridgeEngine::setOutputSampleRate(uint32_t device, uint32_t rate) {
  // The rate goes to three holders that must agree: the engine base, the clock and the device. The
  // return value is the rate asked for, so a caller that needs the device's answer reads it back.
  setDeviceSampleRate(rate);
  mClock.setSampleRate(static_cast<int32_t>(rate));
  SetDeviceProperty("SampleRate", device, &rate, sizeof rate);
  return rate;
}

void BridgeEngine::setMidiOutputPort(uint32_t port, bool on) {
  if (port < static_cast<uint32_t>(kBridgeChannels)) mMidiOutSwitch[port] = on ? 1 : 0;
}

void BridgeEngine::sendMidi(const MidiEvent& event) {
  for (uint32_t n = 0; n < static_cast<uint32_t>(kBridgeChannels); ++n) {
    // Goes out at most once, on the event's own port; a port that is switched off or beyond
    // kBridgeChannels sends nothing.
    if (mMidiOutSwitch[n] == 0 || n != event.port) continue;
    MidiEventRecord r;
    r.length = 3;
    r.port = n;
    std::copy(event.data, event.data + 3, r.data);
    r.kind = kMidiRecordShort;
    SendMidi(&r);
  }
}

void BridgeEngine::onDeviceBlock(AudioBlock* block, uintptr_t, uintptr_t engine, uintptr_t) {
  if (block == nullptr) return;
  if (!gRunFlag.load(std::memory_order_acquire) || engine == 0) {
    for (uint32_t o = 0; o < block->outCount; ++o)
      if (block->outBuffers[o] != nullptr) std::fill(block->outBuffers[o], block->outBuffers[o] + block->frames, 0.0f);
    return;
  }
  reinterpret_cast<BridgeEngine*>(engine)->deviceBlock(*block);
}

void BridgeEngine::deviceBlock(AudioBlock& block) {
  // readMidiEvent has no block argument and works from these members, so they have to be set
  // before scanClock calls it.
  mRing = block.ring;
  mBlockFrames = block.frames;
  mBlockMidiStart = mMidiRead;
  scanClock();
  // Ports of disabled channels are left out; a disabled output's buffer is silent.
  bool portOff[2][kBridgeChannels] = {};
  for (int32_t c = 0; c < kBridgeChannels; ++c) {
    if (mInputMap[c] >= 0 && mInputMap[c] < kBridgeChannels && mInputDisabled[c].load(std::memory_order_relaxed))
      portOff[0][mInputMap[c]] = true;
    if (mOutputMap[c] >= 0 && mOutputMap[c] < kBridgeChannels && mOutputDisabled[c].load(std::memory_order_relaxed))
      portOff[1][mOutputMap[c]] = true;
  }
  int32_t numIn = 0, numOut = 0;
  for (uint32_t i = 0; i < block.inCount && numIn < kBridgeChannels; ++i) {
    const uint32_t port = block.inPorts != nullptr ? block.inPorts[i] : i;
    if (port < uint32_t(kBridgeChannels) && portOff[0][port]) continue;
    // The remaining buffers are packed without gaps and keep their port number beside them. With
    // port 1 of 0, 1, 2 off, slots 0 and 1 carry ports 0 and 2.
    mCompactIn[numIn] = block.inBuffers[i];
    mInputPortIds[numIn++] = port;
  }
  for (uint32_t o = 0; o < block.outCount; ++o) {
    const uint32_t port = block.outPorts != nullptr ? block.outPorts[o] : o;
    if ((port < uint32_t(kBridgeChannels) && portOff[1][port]) || numOut == kBridgeChannels) {
      // Silence goes to outputs of disabled channels and to those beyond kBridgeChannels, as
      // process never receives either. This loop therefore runs through every output, while the
      // input loop may stop early.
      if (block.outBuffers[o] != nullptr) std::fill(block.outBuffers[o], block.outBuffers[o] + block.frames, 0.0f);
      continue;
    }
    mCompactOut[numOut] = block.outBuffers[o];
    mOutputPortIds[numOut++] = port;
  }
  process(mCompactIn, mCompactOut, numIn, numOut, block.frames);
  mPosition.fetch_add(block.frames, std::memory_order_relaxed);
}

// The clock follower hears the block's short messages; the instrument then reads them again.
void BridgeEngine::scanClock() {
  if (mRing == nullptr) return;
  const auto position = static_cast<uint32_t>(mPosition.load(std::memory_order_relaxed));
  mClock.beginBlock(position, mBlockFrames);
  const uint64_t start = mMidiRead;
  int32_t frame = 0;
  // Walks from one due frame to the next. With messages at frames 0, 0 and 96, two reads succeed
  // at 0, the third fails and names 96, a read there succeeds and the last one leaves -1, which
  // ends the walk.
  while (frame >= 0) {
    MidiEvent event;
    int32_t next = -1;
    while (readMidiEvent(frame, &event, kMidiEventShort, &next)) {
      // A message an instrument left unread comes again next block; the clock hears it once.
      if (mMidiRead <= mClockScanned) continue;
      mClockScanned = mMidiRead;
      mClock.dispatch(event.data, position, static_cast<uint32_t>(frame), mBlockFrames, event.time);
    }
    if (next <= frame) break;
    frame = next;
  }
  // Rewinds the read mark, because readMidiEvent moved it; without this the instrument would find
  // the block's messages already taken.
  mMidiRead = start;
}

// Short records of the ring at their frames: a record stamped in the block's last period is
// due at its offset from the period's start (1 ms resolution), converted to the instrument's
// rate; a later one stays for a later block.
bool BridgeEngine::readMidiEvent(int32_t frame, MidiEvent* event, int32_t kindFilter, int32_t* nextFrame) {
  *nextFrame = -1;
  if (mRing == nullptr || (kindFilter != 0 && kindFilter != 1)) return false;
  const uint32_t rate = getDeviceSampleRate();
  if (rate == 0) return false;
  // Length of the block in microseconds, about 10000 for 480 frames at 48000 Hz.
  const auto duration = static_cast<int64_t>(mBlockFrames * (1000.0 / rate) * 1000.0);
  MidiEventRecord r;
  uint64_t at = mMidiRead, after = mMidiRead;
  for (;;) {
    at = after;
    if (!mRing->Read(after, r)) {
      mMidiRead = at;
      return false;
    }
    if (r.length <= 4) break;
    mMidiRead = after;  // a long record is skipped for good
  }
  // The reader may have been lapped: the record read is the one before `after`.
  at = after - 1;
  // With that block, a record 4.5 ms into the period gives ms = 4 through the whole-number
  // division and f = 4 * 48000 * 0.001 = 192. One from well before the period gives a negative
  // value and is raised to 0, so it is played late instead of lost.
  const int64_t ms = (static_cast<int64_t>(r.time) - (static_cast<int64_t>(mRing->GetBlockTime()) - duration)) / 1000;
  const auto f = std::max<int64_t>(0, static_cast<int64_t>(static_cast<double>(ms) * rate * 0.001));
  if (f >= static_cast<int64_t>(mBlockFrames)) {
    // Due in a later block: the record stays unread, and nextFrame keeps its -1, so the caller
    // stops asking for this block.
    mMidiRead = at;
    return false;
  }
  // f counts device frames, while callers ask in the instrument's frames, so it is converted
  // before the comparison.
  const auto g = static_cast<int32_t>(convertFrameOffset(static_cast<uint32_t>(f)));
  *nextFrame = g;
  // The record is due at another frame of this block. It stays unread, and nextFrame tells the
  // caller which frame to ask for.
  if (g != frame) {
    mMidiRead = at;
    return false;
  }
  *event = MidiEvent{};
  event->size = kMidiEventSize;
  event->length = 4;
  event->data[0] = r.data[0];
  event->data[1] = r.data[1];
  event->data[2] = r.data[2];
  event->port = r.port;
  event->time = static_cast<uint32_t>(r.time / 1000);
  event->kind = kMidiEventShort;
  event->frame = static_cast<uint32_t>(g);
  mMidiRead = after;
  return true;
}

}  // namespace VM::XJ
