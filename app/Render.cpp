// Headless rendering in blocks, notes at their sample positions.
#include "app/Render.h"

#include <algorithm>
#include <cmath>

#include "app/EnsemblePlayer.h"
#include "engine/TAudioEngine.h"
#include "xj/dsp/SampleConverter.h"

namespace app {
namespace {

constexpr int32_t kBlock = 64;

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
  std::vector<float> left(kBlock), right(kBlock);
  SampleConverter interleave;
  interleave.select(2, false, 32, 2, true, 32);  // float, separate to interleaved
  const void* block[2] = {left.data(), right.data()};
  void* rendered[1] = {result.samples.data()};
  size_t next = 0;
  for (int64_t pos = 0; pos < total;) {
    // Events due at this position, then a block up to the next event.
    while (next < events.size() && static_cast<int64_t>(events[next].seconds * rate) <= pos) {
      const MidiNoteEvent& e = events[next++];
      if (e.on) notes.NoteOn(e.note, e.velocity);
      else notes.NoteOff(e.note);
    }
    int64_t stop = std::min<int64_t>(total, pos + kBlock);
    if (next < events.size()) stop = std::min(stop, std::max(pos + 1, static_cast<int64_t>(events[next].seconds * rate)));
    const int32_t frames = static_cast<int32_t>(stop - pos);
    float* outs[2] = {left.data(), right.data()};
    engine->ProcessBlock(nullptr, outs, 0, 2, frames);
    interleave.convert(block, 0, rendered, static_cast<int32_t>(pos), frames);
    pos = stop;
  }
  return true;
}

}  // namespace app
