// Headless rendering: plays note events into an ensemble's one-voice instruments and records the
// engine's output channels 0 and 1.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/MidiFileReader.h"

class TEnsemble;

namespace app {

struct RenderResult {
  std::vector<float> samples;  // interleaved stereo
  int32_t sampleRate = 44100;
};

// The longest sound rendered: a longer file is refused before anything is allocated.
constexpr double kMaxRenderSeconds = 600.0;

// Called once the ensemble runs at the render's rate, before the first block; false (error set)
// ends the render.
using RenderPrepared = std::function<bool(std::string& error)>;

// Renders the events plus a release tail at sampleRate through the file device of the device
// list (taken for the render when the bridge plays through another device, and given back).
// Fails (false, error set) when the ensemble has no instrument or no Audio Out, when prepared
// fails, or when the sound would be longer than kMaxRenderSeconds.
bool RenderEnsemble(TEnsemble& ensemble, const std::vector<MidiNoteEvent>& events, double tailSeconds,
                    RenderResult& result, std::string& error, int32_t sampleRate = 44100,
                    const RenderPrepared& prepared = {});

}  // namespace app
