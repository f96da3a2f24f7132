// Headless rendering through the file device in blocks, notes at their sample positions.
#include "app/Render.h"

#include <algorithm>
#include <cmath>

#include "app/Devices.h"
#include "app/EnsemblePlayer.h"
#include "engine/TAudioEngine.h"
#include "xj/DriverLayer.h"
#include "xj/LMAFileDevice.h"
#include "xj/dsp/SampleConverter.h"

namespace app {
namespace {

constexpr int32_t kBlock = 64;

// Before each block of the file device: the notes due at its first frame, then one engine
// block into the device's first two outputs.
struct BlockRenderer {
  static void Proc(VM::XJ::AudioBlock* block, uintptr_t, uintptr_t self, uintptr_t) {
    reinterpret_cast<BlockRenderer*>(self)->Render(*block);
  }
  void Render(const VM::XJ::AudioBlock& block) {
    while (next < events.size() && static_cast<int64_t>(events[next].seconds * rate) <= position) {
      const MidiNoteEvent& e = events[next++];
      if (e.on) notes.NoteOn(e.note, e.velocity);
      else notes.NoteOff(e.note);
    }
    engine->ProcessBlock(nullptr, block.outBuffers, 0, static_cast<int32_t>(std::min<uint32_t>(block.outCount, 2)),
                         static_cast<int32_t>(block.frames));
    position += block.frames;
  }
  EnsemblePlayer& notes;
  TAudioEngine* engine;
  const std::vector<MidiNoteEvent>& events;
  int32_t rate;
  size_t next = 0;        // the next event
  int64_t position = 0;   // frames rendered
};

// Writes the device's first two outputs interleaved into the result, through the sample
// converter's separate-to-interleaved float kernel.
struct StereoSink final : VM::XJ::IFileDeviceSink {
  explicit StereoSink(std::vector<float>& samples) : samples(samples) {
    interleave.select(2, false, 32, 2, true, 32);
  }
  bool WriteBlock(const float* const* buffers, uint32_t count, uint32_t frames) override {
    if (count < 2 || position + frames > samples.size() / 2) return false;
    const void* block[2] = {buffers[0], buffers[1]};
    void* rendered[1] = {samples.data()};
    interleave.convert(block, 0, rendered, static_cast<int32_t>(position), static_cast<int32_t>(frames));
    position += frames;
    return true;
  }
  std::vector<float>& samples;
  SampleConverter interleave;
  size_t position = 0;
};

// Holds the listed file device for one render and gives it back however the render ends.
class HeldFileDevice {
 public:
  bool Take(std::string& error) {
    InstallDeviceList();
    device_ = dynamic_cast<VM::XJ::LMAFileDevice*>(FindListedDevice(VM::XJ::kDriverTypeFile, id_));
    if (device_ == nullptr) return error = "the device list has no file device", false;
    if (VM::XJ::IsDeviceAcquired(id_) == 1) return device_ = nullptr, error = "the file device is in use", false;
    if (VM::XJ::AcquireDevice(id_, true) != 0) return device_ = nullptr, error = "the file device cannot start", false;
    return true;
  }
  ~HeldFileDevice() {
    if (device_ == nullptr) return;
    VM::XJ::PrimeDevice(id_, false);
    VM::XJ::AcquireDevice(id_, false);
    VM::XJ::SetDeviceIOProc(id_, nullptr, 0, 0);
    device_->SetSink(nullptr);
  }
  VM::XJ::LMAFileDevice* device() const { return device_; }
  uint32_t id() const { return id_; }

 private:
  VM::XJ::LMAFileDevice* device_ = nullptr;
  uint32_t id_ = 0;
};

bool SetU32(uint32_t id, const char* name, uint32_t value) { return VM::XJ::SetDeviceProperty(name, id, &value, 4) == 0; }

}  // namespace

bool RenderEnsemble(TEnsemble& ensemble, const std::vector<MidiNoteEvent>& events, double tailSeconds,
                    RenderResult& result, std::string& error) {
  const int32_t rate = 44100;
  EnsemblePlayer notes;
  if (!notes.Prepare(ensemble, rate, error)) return false;
  TAudioEngine* engine = notes.GetEngine();
  result.sampleRate = rate;
  const double end = (events.empty() ? 0.0 : events.back().seconds) + tailSeconds;
  if (!(end <= kMaxRenderSeconds)) {
    error = "the MIDI file plays longer than " + std::to_string(static_cast<int>(kMaxRenderSeconds)) + " s";
    return false;
  }
  const int64_t total = static_cast<int64_t>(std::ceil(end * rate));
  result.samples.assign(static_cast<size_t>(total) * 2, 0.0f);

  // The sound goes through the file device of the device list, one block per step: a block
  // ends early where the next event is due, so each note starts on its frame.
  HeldFileDevice held;
  if (!held.Take(error)) return false;
  const uint32_t id = held.id();
  BlockRenderer renderer{notes, engine, events, rate};
  StereoSink sink(result.samples);
  held.device()->SetSink(&sink);
  VM::XJ::SetDeviceIOProc(id, &BlockRenderer::Proc, reinterpret_cast<uintptr_t>(&renderer), 0);
  if (!SetU32(id, "SampleRate", rate) || VM::XJ::PrimeDevice(id, true) != 0)
    return error = "the file device does not run at " + std::to_string(rate) + " Hz", false;
  for (int64_t pos = 0; pos < total;) {
    const size_t next = renderer.next;
    size_t due = next;
    while (due < events.size() && static_cast<int64_t>(events[due].seconds * rate) <= pos) ++due;
    int64_t stop = std::min<int64_t>(total, pos + kBlock);
    if (due < events.size()) stop = std::min(stop, std::max(pos + 1, static_cast<int64_t>(events[due].seconds * rate)));
    if (!SetU32(id, "BufferSize", static_cast<uint32_t>(stop - pos)) || held.device()->RunBlocks(1) != 0)
      return error = "the file device stopped at frame " + std::to_string(pos), false;
    pos = stop;
  }
  return true;
}

}  // namespace app
