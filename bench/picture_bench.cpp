// fillRect on a 1024 x 768 picture with the plain and the SSE2 fill, opaque and blended.
#include <benchmark/benchmark.h>

#include "platform/Picture.h"

namespace {

void FillRect(benchmark::State& state, VM::WKA::Picture::FillImpl fill) {
  VM::WKA::Picture p;
  p.setSize(1024, 768, true);
  p.fill(0xFF202020u);
  p.setFillImpl(fill);
  const uint32_t colour = state.range(0) != 0 ? 0xFF3366CCu : 0x803366CCu;
  for (auto _ : state) {
    p.fillRect(1, 1, 1022, 766, colour);  // rows with gaps, unaligned start
    benchmark::DoNotOptimize(p.pixels());
  }
  state.SetItemsProcessed(state.iterations() * 1022 * 766);
}

void Plain(benchmark::State& state) { FillRect(state, VM::WKA::FillPixelsPlain); }
void Sse2(benchmark::State& state) { FillRect(state, VM::WKA::FillPixelsSse2); }

}  // namespace

BENCHMARK(Plain)->Arg(0)->Arg(1);
BENCHMARK(Sse2)->Arg(0)->Arg(1);
BENCHMARK_MAIN();
