// Small structures for the engine tests: an ensemble with an engine, audio-rate modules, wiring.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/CoreKernels.h"
#include "engine/EventRoutines.h"
#include "engine/EngineStructureTestSupport.h"
#include "engine/TAudioEngine.h"
#include "engine/TModulMem.h"
#include "structure/ModuleDefinition.h"
#include "structure/Port.h"
#include "structure/PortTestSupport.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"

namespace enginetest {

// An ensemble whose engine is a TAudioEngine.
struct EngineFixture {
  EngineFixture() {
    InstallAudioEngine();
    ensemble = std::make_unique<TEnsemble>(nullptr);
    engine = GetAudioEngine(ensemble.get());
    root = ensemble->GetRootModule();
  }
  std::unique_ptr<TEnsemble> ensemble;
  TAudioEngine* engine = nullptr;
  TSModul* root = nullptr;
};

// An instrument module with the voice count, below parent.
inline TSModul* AddInstrument(TSModul* parent, int voices) {
  return porttest::AddInstrument(parent, voices);
}

// An In or Out terminal of an instrument, switched to audio like its parent port.
inline TSModul* AddAudioTerminal(TSModul* ins, int type) {
  TSModul* m = porttest::AddTerminal(ins, type, 0);
  m->mSignalMode = kSignalAudio;
  GetModuleDefinition(type)->SetSignalMode(m, true);
  return m;
}

// The status bytes the ensemble sends through its MIDI output (one output port is registered).
struct MidiOutRecorder : IMidiOutput {
  explicit MidiOutRecorder(TEnsemble& ensemble) {
    ensemble.GetMidiDispatch().SetOutput(this);
    ensemble.AddOutPort(1);
  }
  void SendMidi(const MidiEventRecord& r) override { status.push_back(r.status); }
  int Count(uint8_t byte) const { return static_cast<int>(std::count(status.begin(), status.end(), byte)); }
  std::vector<uint8_t> status;
};


// Audio In -> "T" -> one-input Adder -> Audio Out channel 0, in the root.
struct MonoChain {
  EngineFixture f;
  TSModul* ain = AddAudio(f.root, kTypeAudioIn);
  TSModul* t = AddAudio(f.root, CoreKernels::kTypeUnitDelay);
  TSModul* add = AddAudio(f.root, 110, 1);
  TSModul* aout = AddAudio(f.root, kTypeAudioOut);
  MonoChain() {
    EXPECT_TRUE(Connect(ain, 0, t, 0));
    EXPECT_TRUE(Connect(t, 0, add, 0));
    EXPECT_TRUE(Connect(add, 0, aout, 0));
    f.engine->SetAudioInModule(ain);
    f.engine->SetAudioOutModule(aout);
    f.engine->UpdateAfterChange(f.root);
  }
};

inline uint32_t Bits(float v) { return std::bit_cast<uint32_t>(v); }

// One block of the mono input x through the engine: the left output.
inline std::vector<float> PlayMonoBlock(TAudioEngine* engine, const std::vector<float>& x) {
  std::vector<float> y0(x.size(), -7.0f), y1(x.size(), -7.0f);
  const float* in[1] = {x.data()};
  float* out[2] = {y0.data(), y1.data()};
  engine->ProcessBlock(in, out, 1, 2, static_cast<int>(x.size()));
  return y0;
}

// Runs fn on a thread of its own; Join waits for it.
struct GuiThread {
  std::atomic<bool> done{false};
  std::thread thread;
  template <typename Fn>
  explicit GuiThread(Fn&& fn) : thread([this, fn] {
      fn();
      done.store(true);
    }) {}
  void Join() {
    if (thread.joinable()) thread.join();
  }
  ~GuiThread() { Join(); }
};

// What reached an event input: its memory, the voice and the value.
struct Received {
  TModulMem* mem;
  int32_t voice;
  float value;
  bool operator==(const Received& o) const { return mem == o.mem && voice == o.voice && value == o.value; }
};

// While it lives, the event Adder's first input (routine 10000) records what reaches it, in both
// routine tables; the routines registered before are put back when it goes.
class EventRecorder {
 public:
  static constexpr int32_t kRoutine = 10000;
  EventRecorder() {
    RegisterSingleVoiceEventRoutine(kRoutine, &Record);
    RegisterPerVoiceEventRoutine(kRoutine, &Record);
    Log().clear();
  }
  ~EventRecorder() {
    RegisterSingleVoiceEventRoutine(kRoutine, mono_);
    RegisterPerVoiceEventRoutine(kRoutine, poly_);
  }
  EventRecorder(const EventRecorder&) = delete;
  EventRecorder& operator=(const EventRecorder&) = delete;
  // Everything recorded since the last clear, and what of it reached mem.
  static std::vector<Received>& Log() {
    static std::vector<Received> log;
    return log;
  }
  static std::vector<Received> At(const TModulMem* mem) {
    std::vector<Received> r;
    for (const Received& x : Log())
      if (x.mem == mem) r.push_back(x);
    return r;
  }

 private:
  static void Record(TModulMem* mem, int32_t voice, uint32_t bits) {
    Log().push_back({mem, voice, std::bit_cast<float>(bits)});
  }
  EventRoutine mono_ = GetSingleVoiceEventRoutine(kRoutine);
  EventRoutine poly_ = GetPerVoiceEventRoutine(kRoutine);
};

// The audio bridge on a thread of its own: the lock held around every block of 64 frames (two
// output channels), until destroyed.
struct AudioThread {
  TAudioEngine& e;
  std::atomic<bool> stop{false};
  std::atomic<int64_t> blocks{0};
  std::thread thread;
  explicit AudioThread(TAudioEngine& engine) : e(engine) {
    e.SetAudioRunning(true);
    thread = std::thread([this] {
      std::vector<float> out0(64), out1(64);
      while (!stop.load()) {
        float* outs[2] = {out0.data(), out1.data()};
        {
          std::lock_guard<std::mutex> lock(e.GetBridgeLock());
          e.ProcessBlock(nullptr, outs, 0, 2, 64);
        }
        blocks.fetch_add(1);
        std::this_thread::yield();
      }
    });
  }
  // Returns once `count` more blocks have been processed.
  void WaitBlocks(int64_t count) {
    const int64_t target = blocks.load() + count;
    while (blocks.load() < target) std::this_thread::yield();
  }
  ~AudioThread() {
    stop.store(true);
    thread.join();
    e.SetAudioRunning(false);
  }
};

// The audio side of a block start, from the thread that holds the bridge lock.
inline void BlockStart(TAudioEngine& e) {
  e.GetPublisher().BeginBlock();
  e.GetPublisher().EndBlock();
}

// Waits (a guard against a hang, not a timing goal) until pred holds.
template <typename Pred>
bool WaitFor(Pred pred) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace enginetest
