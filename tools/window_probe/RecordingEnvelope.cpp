// recording_envelope: how fast the envelope of a 16-bit stereo recording moves from a frame on,
// for the display tests that check that a control fades the sound without a click.
//
//   recording_envelope FILE.wav AT
//     The envelope is the loudest sample (of either channel) of each block of 128 frames, which
//     holds a whole cycle of any note above 345 Hz at 44100 Hz. Standard output:
//     "level DB", the envelope's highest value in the tenth of a second before frame AT, in dB of
//     full scale; "jump J", the largest change between neighbouring blocks from there to the end,
//     per frame, as a share of that level; "end E", the envelope's highest value in the last tenth
//     of a second as a share of that level.
//
// Exit status 0; 1 when the file holds too little from AT on; 2 for bad arguments.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "tools/window_probe/RecordedWav.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: recording_envelope FILE.wav AT\n";
    return 2;
  }
  constexpr size_t kBlock = 128;
  const std::vector<int16_t> samples = window_probe::WavSamples16(argv[1]);
  const uint32_t rate = window_probe::WavRate(argv[1]);
  const size_t frames = samples.size() / 2, at = std::strtoul(argv[2], nullptr, 10);
  const size_t tenth = rate / 10;
  if (rate == 0 || at < tenth || at + 2 * tenth > frames) {
    std::cerr << "recording_envelope: " << argv[1] << " holds too little around frame " << at << "\n";
    return 1;
  }
  std::vector<double> envelope;
  for (size_t b = at - tenth; b + kBlock <= frames; b += kBlock) {
    int loudest = 0;
    for (size_t i = 2 * b; i < 2 * (b + kBlock); ++i) loudest = std::max(loudest, std::abs(static_cast<int>(samples[i])));
    envelope.push_back(loudest / 32768.0);
  }
  const size_t before = tenth / kBlock, last = std::max<size_t>(1, tenth / kBlock);
  const double level = *std::max_element(envelope.begin(), envelope.begin() + static_cast<std::ptrdiff_t>(before));
  double jump = 0.0;
  for (size_t k = 1; k < envelope.size(); ++k) jump = std::max(jump, std::fabs(envelope[k] - envelope[k - 1]) / kBlock);
  const double end = *std::max_element(envelope.end() - static_cast<std::ptrdiff_t>(last), envelope.end());
  std::cout << "level " << (level > 0.0 ? 20.0 * std::log10(level) : -200.0) << "\njump "
            << (level > 0.0 ? jump / level : 0.0) << "\nend " << (level > 0.0 ? end / level : 0.0) << "\n";
  return 0;
}
