// recording_levels: the loudest 10 ms of a recording the program made, between two frames and
// after the second, for the display tests that check what a stretch of the recording holds.
//
//   recording_levels FILE.wav FROM TO
//     prints "frames N", "between DB" (the loudest 10 ms from frame FROM to frame TO) and
//     "after DB" (the loudest 10 ms from frame TO to the end); -200 dB for silence or no frames;
//     then "brightness B", the RMS of the left channel's sample-to-sample steps over its RMS from
//     FROM to TO (0 for silence): the more of the sound lies high up in the spectrum, the larger
//
// Exit status 0; 1 when the file holds no 16-bit stereo data; 2 for bad arguments.
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>

#include "tools/window_probe/RecordedWav.h"

namespace {

// The loudest RMS level of the 10 ms windows from frame `from` to frame `to`.
double Loudest(const std::vector<int16_t>& samples, size_t from, size_t to, size_t window) {
  double loudest = -200.0;
  for (size_t at = from; at < to; at += window) loudest = std::max(loudest, window_probe::Level(samples, at, std::min(at + window, to)));
  return loudest;
}

// The left channel's RMS of steps over its RMS, frames `from` to `to`; 0 for silence.
double Brightness(const std::vector<int16_t>& samples, size_t from, size_t to) {
  double level = 0.0, steps = 0.0;
  for (size_t f = from + 1; f < to; ++f) {
    const double s = samples[2 * f], d = s - samples[2 * f - 2];
    level += s * s;
    steps += d * d;
  }
  return level > 0.0 ? std::sqrt(steps / level) : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: recording_levels FILE.wav FROM TO\n";
    return 2;
  }
  const std::vector<int16_t> samples = window_probe::WavSamples16(argv[1]);
  const uint32_t rate = window_probe::WavRate(argv[1]);
  if (samples.empty() || rate == 0) {
    std::cerr << "recording_levels: " << argv[1] << " holds no 16-bit data\n";
    return 1;
  }
  const size_t frames = samples.size() / 2;
  const size_t from = std::min<size_t>(std::strtoull(argv[2], nullptr, 10), frames);
  const size_t to = std::max(from, std::min<size_t>(std::strtoull(argv[3], nullptr, 10), frames));
  const size_t window = std::max<size_t>(rate / 100, 1);
  std::cout << "frames " << frames << "\n"
            << "between " << Loudest(samples, from, to, window) << "\n"
            << "after " << Loudest(samples, to, frames, window) << "\n"
            << "brightness " << Brightness(samples, from, to) << "\n";
  return 0;
}
