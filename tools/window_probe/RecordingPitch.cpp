// recording_pitch: the pitch at the start and at the end of the sound of a 16-bit stereo WAV file
// the program recorded, for the display tests that change a sine's pitch on the panel.
//
//   recording_pitch FILE.wav SECONDS
//     Standard output: "rate R" (the file's), "start HZ" (the left channel's pitch over SECONDS
//     from a twentieth of a second after its sound begins) and "end HZ" (over SECONDS up to a
//     twentieth of a second before its sound ends), from its rising zero crossings; "first S",
//     the second at which its sound begins.
//   recording_pitch FILE.wav SECONDS FROM TO
//     Also "between HZ", the left channel's pitch from frame FROM to frame TO.
//
// Exit status 0; 1 when the file cannot be read or holds too little sound; 2 for bad arguments.
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "tools/window_probe/RecordedWav.h"

int main(int argc, char** argv) {
  const double seconds = argc == 3 || argc == 5 ? std::atof(argv[2]) : 0.0;
  if ((argc != 3 && argc != 5) || !(seconds > 0.0)) {
    std::cerr << "usage: recording_pitch FILE.wav SECONDS [FROM TO]\n";
    return 2;
  }
  const std::vector<int16_t> samples = window_probe::WavSamples16(argv[1]);
  const uint32_t rate = window_probe::WavRate(argv[1]);
  const size_t frames = samples.size() / 2;
  const size_t span = static_cast<size_t>(seconds * rate), margin = rate / 20;
  // Sound: above a hundredth of full scale.
  const size_t first = window_probe::FirstSounding(samples, 0, frames, 327);
  const size_t last = window_probe::LastSounding(samples, first, frames, 327);
  if (rate == 0 || first >= frames || last < first + 2 * (span + margin)) {
    std::cerr << "recording_pitch: " << argv[1] << " holds less than " << 2 * seconds << " s of sound\n";
    return 1;
  }
  std::cout << "rate " << rate << "\nstart "
            << window_probe::CrossingRate(samples, first + margin, first + margin + span, rate) << "\nend "
            << window_probe::CrossingRate(samples, last - margin - span, last - margin, rate) << "\nfirst "
            << static_cast<double>(first) / rate << "\n";
  if (argc == 5) {
    const size_t from = std::strtoul(argv[3], nullptr, 10), to = std::min<size_t>(std::strtoul(argv[4], nullptr, 10), frames);
    std::cout << "between " << (from < to ? window_probe::CrossingRate(samples, from, to, rate) : 0.0) << "\n";
  }
  return 0;
}
