// Audio-side cost of disk streaming: one 192-frame window (plus its overlap frame) taken from the
// blocks the disk side has read ahead. The disk side runs outside the timed part.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "audiofiles/AudioFileUtils.h"
#include "audiofiles/HDStreamingImpl.h"
#include "qb/FileTypes.h"

namespace {

std::string MakeWav(int frames) {
  const std::string path = "/tmp/quorbel_stream_bench.wav";
  std::string data(static_cast<size_t>(frames) * 4, '\0');
  for (int i = 0; i < frames * 2; ++i) {
    // Low byte, then high byte of each 16-bit sample, left and right in turn; both wrap at 8 bits.
    // For i = 100 they are 188 (700 - 512) and 12, a sample of 3260.
    data[static_cast<size_t>(2 * i)] = static_cast<char>(i * 7);
    data[static_cast<size_t>(2 * i + 1)] = static_cast<char>(i >> 3);
  }
  // Little-endian bytes from a braced char list, which keeps zeros: u32(16) gives 16, 0, 0, 0.
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  std::ofstream out(path, std::ios::binary);
  // The 36 counts the header bytes after this size field: 4 for WAVE, 24 for the fmt chunk, 8 for
  // the data chunk's header.
  out << "RIFF" << u32(static_cast<uint32_t>(36 + data.size())) << "WAVE" << "fmt " << u32(16) << u16(1) << u16(2)
      << u32(44100) << u32(44100 * 4) << u16(4) << u16(16) << "data" << u32(static_cast<uint32_t>(data.size())) << data;
  return path;
}

void BM_StreamWindow(benchmark::State& state) {
  VM::QB::RegisterBuiltinFileTypes();
  InstallAudioFileFactory();
  const std::string path = MakeWav(441000);
  THDStreaming owner;
  THDStreamingImpl impl(owner, false);
  impl.SetBlockOverlap(1);
  impl.StartPlayback(TStr::FromStd(path), 2, 1, true);
  float left[193], right[193];
  float* dest[2] = {left, right};
  for (auto _ : state) {
    // Disk work shares this thread, so the stock of blocks is checked before each read.
    if (impl.GetReadyBlocks() < 2) {
      state.PauseTiming();
      impl.ServiceDisk();
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(impl.ReadBlock(192, true, dest));
    // Counts as a read of all reachable memory, so stores to left and right are kept.
    benchmark::ClobberMemory();
  }
  impl.Reset(true);
  std::remove(path.c_str());
}
BENCHMARK(BM_StreamWindow);

}  // namespace

BENCHMARK_MAIN();
