// Headless rendering through the file device and the program bridge in blocks, notes at their
// sample positions.
#include "app/program/Render.h"

#include <algorithm>
#include <cmath>

#include "app/program/Devices.h"
#include "app/program/EnsemblePlayer.h"
#include "app/program/PhraseHooks.h"
#include "app/program/ProgramAudio.h"
#include "audiofiles/HDStreamingImpl.h"
#include "engine/TAudioEngine.h"
#include "platform/TimerService.h"
#include "xj/DriverLayer.h"
#include "xj/BridgeEngine.h"
#include "xj/LMAFileDevice.h"
#include "xj/dsp/SampleConverter.h"

namespace app {
namespace {

constexpr int32_t kBlock = 64;

// Hands the device's first two outputs, interleaved through the sample converter's
// separate-to-interleaved float kernel, to the target block by block.
struct StereoSink final : VM::XJ::IFileDeviceSink {
  explicit StereoSink(RenderTarget& target) : target(target) { interleave.select(2, false, 32, 2, true, 32); }
  bool WriteBlock(const float* const* buffers, uint32_t count, uint32_t frames) override {
    if (count < 2 || frames > kMaxBlock) return false;
    const void* block[2] = {buffers[0], buffers[1]};
    void* rendered[1] = {interleaved};
    interleave.convert(block, 0, rendered, 0, static_cast<int32_t>(frames));
    return target.Write(std::span<const float>(interleaved, static_cast<size_t>(frames) * 2), error);
  }
  static constexpr uint32_t kMaxBlock = kBlock;
  RenderTarget& target;
  SampleConverter interleave;
  float interleaved[kMaxBlock * 2] = {};
  std::string error;  // the target's, when it refused a block
};

// The whole sound in memory, within kMaxRenderSeconds.
struct MemoryTarget final : RenderTarget {
  explicit MemoryTarget(RenderResult& result) : result(result) {}
  bool Begin(int64_t frames, int32_t rate, std::string& error) override {
    if (!(static_cast<double>(frames) <= kMaxRenderSeconds * rate)) {
      error = "the MIDI file plays longer than " + std::to_string(static_cast<int>(kMaxRenderSeconds)) + " s";
      return false;
    }
    result.sampleRate = rate;
    result.samples.assign(static_cast<size_t>(frames) * 2, 0.0f);
    return true;
  }
  bool Write(std::span<const float> frames, std::string&) override {
    if (position + frames.size() > result.samples.size()) return false;
    std::copy(frames.begin(), frames.end(), result.samples.begin() + static_cast<std::ptrdiff_t>(position));
    position += frames.size();
    return true;
  }
  RenderResult& result;
  size_t position = 0;
};

// Takes the listed file device as the program bridge's device for one render, with the
// engine the blocks run, and gives both back however the render ends.
class HeldFileDevice {
 public:
  bool Take(TAudioEngine* engine, std::string& error) {
    QuorbelAudioBridge& bridge = GetProgramBridge();
    VM::XJ::BridgeEngine& bridgeEngine = bridge.GetBridgeEngine();
    device_ = dynamic_cast<VM::XJ::LMAFileDevice*>(FindListedDevice(VM::XJ::kDriverTypeFile, id_));
    if (device_ == nullptr) return error = "the device list has no file device", false;
    previousDevice_ = bridgeEngine.getOutputDevice();
    if (previousDevice_ != static_cast<int32_t>(id_) && !bridgeEngine.selectDevice(id_, false))
      return device_ = nullptr, error = "the file device cannot start", false;
    TQuorbel& root = *bridge.GetQuorbel();
    previousEngine_ = root.GetBlockEngine();
    root.SetBlockEngine(engine);
    // Another ensemble than the root controller's records its first channels whatever the
    // program's own ensemble left disabled.
    foreign_ = root.GetEnsemble() == nullptr || GetAudioEngine(root.GetEnsemble()) != engine;
    if (foreign_)
      for (int32_t c = 0; c < 2; ++c) bridgeEngine.setChannelDisabled(true, c, false);
    return true;
  }
  ~HeldFileDevice() {
    if (device_ == nullptr) return;
    QuorbelAudioBridge& bridge = GetProgramBridge();
    VM::XJ::BridgeEngine& bridgeEngine = bridge.GetBridgeEngine();
    bridgeEngine.primeOutput(id_, false);
    if (previousDevice_ != static_cast<int32_t>(id_)) bridgeEngine.acquireOutput(id_, false);
    bridge.GetQuorbel()->SetBlockEngine(previousEngine_);
    device_->SetSink(nullptr);
  }
  VM::XJ::LMAFileDevice* device() const { return device_; }
  uint32_t id() const { return id_; }

 private:
  VM::XJ::LMAFileDevice* device_ = nullptr;
  uint32_t id_ = 0;
  int32_t previousDevice_ = -1;
  TAudioEngine* previousEngine_ = nullptr;
  bool foreign_ = false;
};

bool SetU32(uint32_t id, const char* name, uint32_t value) { return VM::XJ::SetDeviceProperty(name, id, &value, 4) == 0; }

}  // namespace

bool RenderEnsemble(TEnsemble& ensemble, const std::vector<MidiNoteEvent>& events, double tailSeconds,
                    RenderResult& result, std::string& error, int32_t sampleRate, const RenderPrepared& prepared,
                    int32_t deviceRate) {
  MemoryTarget target(result);
  return RenderEnsemble(ensemble, events, RenderLength{tailSeconds, 0.0}, target, error, sampleRate, prepared,
                        deviceRate);
}

bool RenderEnsemble(TEnsemble& ensemble, const std::vector<MidiNoteEvent>& events, const RenderLength& length,
                    RenderTarget& target, std::string& error, int32_t sampleRate, const RenderPrepared& prepared,
                    int32_t deviceRate) {
  const int32_t rate = sampleRate;
  const int32_t device = deviceRate > 0 ? deviceRate : sampleRate;
  // The blocks of the render run on this thread, between its rebuilds: a rebuild applies at
  // once, as no block can start while it waits.
  auto blocksHere = [&] {
    if (TAudioEngine* audio = GetAudioEngine(&ensemble)) audio->SetAudioRunning(false);
  };
  blocksHere();
  EnsemblePlayer notes;
  // The phrase plays at block starts; each block ends where the next event is due, so each
  // note starts on its frame.
  PhraseHooks renderer(notes, events, rate, PhraseHooks::Timing::kBlockStart);
  if (!notes.Prepare(ensemble, rate, error, &renderer)) return false;
  if (prepared && !prepared(error)) return false;
  TAudioEngine* engine = notes.GetEngine();
  double end = (events.empty() ? 0.0 : events.back().seconds) + length.tailSeconds;
  if (length.maxSeconds > 0.0) end = std::min(end, length.maxSeconds);
  // Days of sound are refused before the frame count overflows.
  if (!(end >= 0.0 && end * device < 9.0e15)) return error = "the render's length is out of range", false;
  const int64_t total = static_cast<int64_t>(std::ceil(end * device));
  // A note's frame (at the ensemble's rate) as the device frame its block starts at.
  auto deviceFrame = [&](int64_t frame) { return device == rate ? frame : frame * device / rate; };
  if (!target.Begin(total, device, error)) return false;

  // The sound goes through the file device of the device list, one block per step.
  HeldFileDevice held;
  if (!held.Take(engine, error)) return false;
  const uint32_t id = held.id();
  StereoSink sink(target);
  held.device()->SetSink(&sink);
  VM::XJ::BridgeEngine& bridge = GetProgramBridge().GetBridgeEngine();
  bridge.primeOutput(id, false);
  if (!SetU32(id, "SampleRate", device))
    return error = "the file device does not run at " + std::to_string(device) + " Hz", false;
  bridge.setOutputSampleRate(id, device);
  if (bridge.getSampleRate() != static_cast<uint32_t>(rate) || !bridge.primeOutput(id, true))
    return error = "the file device does not run at " + std::to_string(device) + " Hz with the ensemble at " +
                   std::to_string(rate) + " Hz",
           false;
  blocksHere();
  // The disk streams' jobs run every timer period of rendered time, as they would live.
  const int64_t timerFrames = std::max<int64_t>(1, static_cast<int64_t>(device) * platform::kTimerPeriodMs / 1000);
  int64_t nextTimer = timerFrames;
  for (int64_t pos = 0; pos < total;) {
    if (pos >= nextTimer) {
      RunDiskStreamTimers();
      nextTimer += timerFrames;
    }
    WaitForDiskStreams();
    size_t due = renderer.GetNext();
    while (due < renderer.GetCount() && deviceFrame(renderer.GetFrame(due)) <= pos) ++due;
    int64_t stop = std::min<int64_t>(total, pos + kBlock);
    if (due < renderer.GetCount()) stop = std::min(stop, std::max(pos + 1, deviceFrame(renderer.GetFrame(due))));
    if (!SetU32(id, "BufferSize", static_cast<uint32_t>(stop - pos)) || held.device()->RunBlocks(1) != 0) {
      if (!sink.error.empty()) return error = sink.error, false;
      return error = "the file device stopped at frame " + std::to_string(pos), false;
    }
    pos = stop;
  }
  return true;
}

}  // namespace app
