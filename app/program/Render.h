// Headless rendering: plays note events into an ensemble's one-voice instruments and records the
// engine's output channels 0 and 1.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "app/program/MidiFileReader.h"

class TEnsemble;

namespace app {

struct RenderResult {
  std::vector<float> samples;  // interleaved stereo
  int32_t sampleRate = 44100;
};

// The longest sound rendered into memory (RenderResult): a longer one is refused before
// anything is allocated. A render into a RenderTarget has no such limit.
constexpr double kMaxRenderSeconds = 600.0;

// Receives a render's sound block by block: its length first, then the frames in order.
class RenderTarget {
 public:
  virtual ~RenderTarget() = default;
  // Before the first block: the frames to come and their rate. False (error set) ends the render.
  virtual bool Begin(int64_t frames, int32_t rate, std::string& error) = 0;
  // Interleaved stereo frames. False (error set) ends the render.
  virtual bool Write(std::span<const float> frames, std::string& error) = 0;
};

// What a render plays beyond the events.
struct RenderLength {
  double tailSeconds = 0.0;  // after the last event
  double maxSeconds = 0.0;   // the render ends there when it would be longer (0: no bound)
};

// Called once the ensemble runs at the render's rate, before the first block; false (error set)
// ends the render.
using RenderPrepared = std::function<bool(std::string& error)>;

// Renders the events plus a release tail at sampleRate through the file device of the device
// list (taken for the render when the bridge plays through another device, and given back).
// Fails (false, error set) when the ensemble has no instrument or no Audio Out, when prepared
// fails, or when the sound would be longer than kMaxRenderSeconds. With a deviceRate (not 0)
// the ensemble plays at sampleRate and the bridge converts to the file device's deviceRate
// (its rate factor is set); the result is at the device's rate.
bool RenderEnsemble(TEnsemble& ensemble, const std::vector<MidiNoteEvent>& events, double tailSeconds,
                    RenderResult& result, std::string& error, int32_t sampleRate = 44100,
                    const RenderPrepared& prepared = {}, int32_t deviceRate = 0);
// The same into a target, which holds the sound: the render ends at length.maxSeconds when that
// is shorter, fails when the target refuses a block, and its memory does not grow with the
// length (no kMaxRenderSeconds).
bool RenderEnsemble(TEnsemble& ensemble, const std::vector<MidiNoteEvent>& events, const RenderLength& length,
                    RenderTarget& target, std::string& error, int32_t sampleRate = 44100,
                    const RenderPrepared& prepared = {}, int32_t deviceRate = 0);

}  // namespace app
