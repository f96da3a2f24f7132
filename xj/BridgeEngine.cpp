// The bridge's engine over one output device.
#include "xj/BridgeEngine.h"

#include <algorithm>

#include "xj/DriverLayer.h"
#include "xj/ImpBase.h"
#include "xj/LMADevice.h"
#include "xj/MidiRing.h"

namespace VM::XJ {
namespace {

std::atomic<int32_t> gInstances{0};   // engines made so far
std::atomic<bool> gRunFlag{false};    // the driver layer is open through an engine

bool InRange(int32_t channel) { return channel >= 0 && channel < kBridgeChannels; }

}  // namespace

BridgeEngine::BridgeEngine(ImpBase* bridge) : EngineBase(bridge), mInstance(gInstances.fetch_add(1)) {
  std::fill(std::begin(mInputMap), std::end(mInputMap), -1);
  std::fill(std::begin(mOutputMap), std::end(mOutputMap), -1);
}

BridgeEngine::~BridgeEngine() {
  if (gRunFlag.load() && mOutputDevice >= 0) {
    PrimeDevice(static_cast<uint32_t>(mOutputDevice), false);
    AcquireDevice(static_cast<uint32_t>(mOutputDevice), false);
    SetDeviceIOProc(static_cast<uint32_t>(mOutputDevice), nullptr, 0, 0);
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
  return (output ? mOutputMap : mInputMap)[channel];
}

void BridgeEngine::setChannelMap(bool output, const int32_t* map, int32_t count) {
  int32_t* own = output ? mOutputMap : mInputMap;
  lockGuiSide();
  for (int32_t c = 0; c < kBridgeChannels; ++c) own[c] = c < count ? map[c] : -1;
  unlockGuiSide();
}

int32_t BridgeEngine::getChannelMap(bool output, int32_t channel) const {
  return InRange(channel) ? (output ? mOutputMap : mInputMap)[channel] : -1;
}

bool BridgeEngine::isRunning() const {
  if (mOutputDevice < 0) return false;
  const auto id = static_cast<uint32_t>(mOutputDevice);
  return IsDeviceAcquired(id) == 1 && IsDevicePrimed(id) == 1 && EngineBase::isRunning();
}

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
  gRunFlag.store(true, std::memory_order_release);
  return true;
}

void BridgeEngine::closeDriverLayer() {
  for (int32_t device : {mOutputDevice, mMidiDevice}) {
    if (device < 0) continue;
    PrimeDevice(static_cast<uint32_t>(device), false);
    AcquireDevice(static_cast<uint32_t>(device), false);
  }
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
  if (on) mPosition.store(0, std::memory_order_relaxed);
  // The ring's records from before the start are not this run's input.
  if (on) {
    if (LMADevice* d = FindDevice(device); d != nullptr && d->GetRing() != nullptr)
      mMidiRead = mBlockMidiStart = d->GetRing()->GetWriteCount();
  }
  return PrimeDevice(device, on) == 0;
}

uint32_t BridgeEngine::setOutputSampleRate(uint32_t device, uint32_t rate) {
  setDeviceSampleRate(rate);
  SetDeviceProperty("SampleRate", device, &rate, sizeof rate);
  return rate;
}

void BridgeEngine::setMidiOutputPort(uint32_t port, bool on) {
  if (port < static_cast<uint32_t>(kBridgeChannels)) mMidiOutSwitch[port] = on ? 1 : 0;
}

void BridgeEngine::sendMidi(const MidiEvent& event) {
  for (uint32_t n = 0; n < static_cast<uint32_t>(kBridgeChannels); ++n) {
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
  mRing = block.ring;
  mBlockFrames = block.frames;
  mBlockMidiStart = mMidiRead;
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
    mCompactIn[numIn] = block.inBuffers[i];
    mInputPortIds[numIn++] = port;
  }
  for (uint32_t o = 0; o < block.outCount; ++o) {
    const uint32_t port = block.outPorts != nullptr ? block.outPorts[o] : o;
    if ((port < uint32_t(kBridgeChannels) && portOff[1][port]) || numOut == kBridgeChannels) {
      if (block.outBuffers[o] != nullptr) std::fill(block.outBuffers[o], block.outBuffers[o] + block.frames, 0.0f);
      continue;
    }
    mCompactOut[numOut] = block.outBuffers[o];
    mOutputPortIds[numOut++] = port;
  }
  process(mCompactIn, mCompactOut, numIn, numOut, block.frames);
  mPosition.fetch_add(block.frames, std::memory_order_relaxed);
}

// Short records of the ring at their frames: a record stamped in the block's last period is
// due at its offset from the period's start (1 ms resolution), converted to the instrument's
// rate; a later one stays for a later block.
bool BridgeEngine::readMidiEvent(int32_t frame, MidiEvent* event, int32_t kindFilter, int32_t* nextFrame) {
  *nextFrame = -1;
  if (mRing == nullptr || (kindFilter != 0 && kindFilter != 1)) return false;
  const uint32_t rate = getDeviceSampleRate();
  if (rate == 0) return false;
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
  const int64_t ms = (static_cast<int64_t>(r.time) - (static_cast<int64_t>(mRing->GetBlockTime()) - duration)) / 1000;
  const auto f = std::max<int64_t>(0, static_cast<int64_t>(static_cast<double>(ms) * rate * 0.001));
  if (f >= static_cast<int64_t>(mBlockFrames)) {
    mMidiRead = at;
    return false;
  }
  const auto g = static_cast<int32_t>(convertFrameOffset(static_cast<uint32_t>(f)));
  *nextFrame = g;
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
