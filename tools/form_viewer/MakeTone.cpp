// make_tone: writes a test sample, a sine tone as a 16-bit WAV file at 44100 Hz, for the form
// tools' tests of the waveform display. The second channel (with 2 channels) is the tone at half
// level, so the two rows of a stereo display differ.
//
//   make_tone OUT.wav FRAMES HZ CHANNELS
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "app/program/WavWriter.h"
#include "tools/form_viewer/ScriptedInput.h"

int main(int argc, char** argv) {
  long long frames = 0, hz = 0, channels = 0;
  if (argc != 5 || !tools::ParseInt(argv[2], 1, 10000000, frames) || !tools::ParseInt(argv[3], 1, 22050, hz) ||
      !tools::ParseInt(argv[4], 1, 2, channels)) {
    std::cerr << "usage: make_tone OUT.wav FRAMES(1-10000000) HZ(1-22050) CHANNELS(1-2)\n";
    return 2;
  }
  const double pi = std::acos(-1.0);
  std::vector<float> samples(static_cast<size_t>(frames * channels));
  for (long long i = 0; i < frames; ++i) {
    const float v = static_cast<float>(0.8 * std::sin(2.0 * pi * static_cast<double>(hz) * static_cast<double>(i) / 44100.0));
    samples[static_cast<size_t>(i * channels)] = v;
    if (channels == 2) samples[static_cast<size_t>(i * channels + 1)] = v * 0.5f;
  }
  std::string error;
  if (!app::WriteWavFile(argv[1], samples, static_cast<int32_t>(channels), 44100, app::WavSampleFormat::kPcm16, error)) {
    std::cerr << "make_tone: " << error << "\n";
    return 1;
  }
  return 0;
}
