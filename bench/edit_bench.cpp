// Edits while playing: an ensemble of about 800 modules is played by a thread paced at real time
// (44100 Hz) that takes the bridge lock as the device bridge does (tried: a refused lock is a
// silent block). The control thread edits it 20 times each way (a module added and wired in,
// then deleted), each edit followed by the rebuild, as the ensemble's timer runs it.
//
//   bench_edits
//
// Per block size and voice count it prints the edit's wall time (median and maximum, in block
// periods; the median of the adds and of the deletes apart), the sets the audio thread took (one
// per edit) and the blocks that went silent or ended late. Goal: median within two block
// periods, a delete within 1.3, no silent block.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/shell/Startup.h"
#include "engine/CoreKernels.h"
#include "engine/EngineStructureTestSupport.h"
#include "engine/TAudioEngine.h"
#include "structure/TEnsemble.h"

namespace {

using enginetest::AddAudio;
using enginetest::Connect;
using Clock = std::chrono::steady_clock;
constexpr int32_t kSampleRate = 44100;
constexpr int32_t kPairs = 399;  // "T" and Adder pairs: with the instrument and Audio Out, 800 modules
constexpr int32_t kEditsEachWay = 20;
constexpr int32_t kTypeAdder = 110;

// The device side: blocks at real time, the bridge lock tried around each.
struct PacedAudio {
  TAudioEngine& e;
  const int32_t frames;
  std::atomic<bool> stop{false};
  std::atomic<int64_t> blocks{0};
  std::atomic<int64_t> silent{0};
  std::atomic<int64_t> late{0};
  std::thread thread;
  PacedAudio(TAudioEngine& engine, int32_t blockFrames) : e(engine), frames(blockFrames) {
    e.SetAudioRunning(true);
    thread = std::thread([this] {
      std::vector<float> l(static_cast<size_t>(frames)), r(static_cast<size_t>(frames));
      const auto period = std::chrono::nanoseconds(static_cast<int64_t>(frames) * 1000000000 / kSampleRate);
      Clock::time_point due = Clock::now();
      while (!stop.load()) {
        float* outs[2] = {l.data(), r.data()};
        {
          std::unique_lock<std::mutex> lock(e.GetBridgeLock(), std::try_to_lock);
          if (lock.owns_lock()) e.ProcessBlock(nullptr, outs, 0, 2, frames);
          else silent.fetch_add(1);
        }
        blocks.fetch_add(1);
        due += period;
        const Clock::time_point now = Clock::now();
        if (now > due) {
          late.fetch_add(1);
          due = now;  // a late block moves the clock on instead of bursting to catch up
        }
        std::this_thread::sleep_until(due);
      }
    });
  }
  ~PacedAudio() {
    stop.store(true);
    thread.join();
    e.SetAudioRunning(false);
  }
};

struct Result {
  double median = 0;
  double most = 0;
  double addMedian = 0;
  double deleteMedian = 0;
  int64_t silent = 0;
  int64_t late = 0;
  int64_t blocks = 0;
  uint64_t sets = 0;
};

Result Run(int32_t frames, int32_t voices) {
  TEnsemble ensemble(nullptr);
  TAudioEngine* engine = GetAudioEngine(&ensemble);
  TSModul* root = ensemble.GetRootModule();
  TSModul* aout = AddAudio(root, kTypeAudioOut);
  TSModul* ins = porttest::AddInstrument(root, voices);
  TSModul* last = nullptr;
  for (int32_t i = 0; i < kPairs; ++i) {
    TSModul* t = AddAudio(ins, CoreKernels::kTypeUnitDelay);
    TSModul* add = AddAudio(ins, kTypeAdder, 1);
    if (last != nullptr) Connect(last, 0, t, 0);
    Connect(t, 0, add, 0);
    last = add;
  }
  engine->SetAudioOutModule(aout);
  engine->UpdateAfterChange(root);

  const double periodSeconds = static_cast<double>(frames) / kSampleRate;
  std::vector<double> times, adds, deletes;
  Result r;
  {
    PacedAudio audio(*engine, frames);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int64_t silent0 = audio.silent.load();
    const int64_t late0 = audio.late.load();
    const int64_t blocks0 = audio.blocks.load();
    const uint64_t sets0 = engine->GetPublisher().GetSetsApplied();
    for (int32_t i = 0; i < kEditsEachWay; ++i) {
      for (const bool add : {true, false}) {
        const Clock::time_point t0 = Clock::now();
        if (add) {
          TSModul* m = AddAudio(ins, kTypeAdder, 1);
          Connect(last, 0, m, 0);
        } else {
          ins->DeleteChild(ins->mppChild[ins->mNumChildren - 1], 1, 0);
        }
        engine->UpdateAfterChange(root);
        const double took = std::chrono::duration<double>(Clock::now() - t0).count() / periodSeconds;
        times.push_back(took);
        (add ? adds : deletes).push_back(took);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    r.silent = audio.silent.load() - silent0;
    r.late = audio.late.load() - late0;
    r.blocks = audio.blocks.load() - blocks0;
    r.sets = engine->GetPublisher().GetSetsApplied() - sets0;
  }
  std::sort(times.begin(), times.end());
  std::sort(adds.begin(), adds.end());
  std::sort(deletes.begin(), deletes.end());
  r.median = times[times.size() / 2];
  r.most = times.back();
  r.addMedian = adds[adds.size() / 2];
  r.deleteMedian = deletes[deletes.size() / 2];
  return r;
}

}  // namespace

int main() {
  app::StartProgram();
  std::printf("edits while playing: %d modules, %d edits each way, 44100 Hz\n", 2 * kPairs + 2, kEditsEachWay);
  std::printf("%6s %6s %14s %14s %12s %12s %6s %8s %8s %8s\n", "frames", "voices", "median [blk]", "max [blk]",
              "add [blk]", "delete [blk]", "sets", "silent", "late", "blocks");
  for (const int32_t frames : {64, 256}) {
    for (const int32_t voices : {1, 2, 4, 8}) {
      const Result r = Run(frames, voices);
      std::printf("%6d %6d %14.2f %14.2f %12.2f %12.2f %6llu %8lld %8lld %8lld\n", frames, voices, r.median, r.most,
                  r.addMedian, r.deleteMedian, static_cast<unsigned long long>(r.sets), static_cast<long long>(r.silent),
                  static_cast<long long>(r.late), static_cast<long long>(r.blocks));
      std::fflush(stdout);
    }
  }
  return 0;
}
