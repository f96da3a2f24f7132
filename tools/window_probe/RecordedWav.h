// Readings of the 16-bit stereo WAV files the program records during the display tests: the
// samples of the data chunk, a level in dB and the pitch of a sine from its zero crossings.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace window_probe {

// The samples of a 16-bit WAV file's data chunk (the RIFF chunks walked, each length bounded by
// the file), channels interleaved; none without one.
inline std::vector<int16_t> WavSamples16(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto u32 = [&b](size_t at) {
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(k)]);
    return v;
  };
  std::vector<int16_t> s;
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return s;
  for (size_t at = 12; at + 8 <= b.size();) {
    const size_t length = std::min<size_t>(u32(at + 4), b.size() - at - 8);
    if (b.compare(at, 4, "data") == 0) {
      for (size_t i = at + 8; i + 1 < at + 8 + length; i += 2)
        s.push_back(static_cast<int16_t>(static_cast<uint8_t>(b[i]) | (static_cast<uint8_t>(b[i + 1]) << 8)));
      return s;
    }
    at += 8 + length + (length & 1);
  }
  return s;
}

// The sample rate of a WAV file's format chunk; 0 without one.
inline uint32_t WavRate(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto u32 = [&b](size_t at) {
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(k)]);
    return v;
  };
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return 0;
  for (size_t at = 12; at + 8 <= b.size();) {
    const size_t length = std::min<size_t>(u32(at + 4), b.size() - at - 8);
    if (b.compare(at, 4, "fmt ") == 0) return length >= 8 ? u32(at + 12) : 0;
    at += 8 + length + (length & 1);
  }
  return 0;
}

// The RMS of the interleaved stereo frames FROM to TO in dB of full scale; -200 for silence.
inline double Level(const std::vector<int16_t>& samples, size_t from, size_t to) {
  double sum = 0.0;
  for (size_t i = 2 * from; i < 2 * to; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  const double rms = to > from ? std::sqrt(sum / static_cast<double>(2 * (to - from))) / 32768.0 : 0.0;
  return rms > 0.0 ? 20.0 * std::log10(rms) : -200.0;
}

// The first frame FROM on (and the last one before TO) of the left channel above `floor`; TO when
// none is.
inline size_t FirstSounding(const std::vector<int16_t>& samples, size_t from, size_t to, int floor) {
  for (size_t f = from; f < to; ++f)
    if (std::abs(samples[2 * f]) > floor) return f;
  return to;
}
inline size_t LastSounding(const std::vector<int16_t>& samples, size_t from, size_t to, int floor) {
  for (size_t f = to; f > from; --f)
    if (std::abs(samples[2 * f - 2]) > floor) return f - 1;
  return to;
}

// The pitch in Hz of the left channel's frames FROM to TO at the rate: rising zero crossings per
// second, from the median time between neighbouring crossings (each placed between its two
// samples), so a cycle the server gave up in the recording does not count; 0 without three
// crossings.
inline double CrossingRate(const std::vector<int16_t>& samples, size_t from, size_t to, uint32_t rate) {
  std::vector<double> crossings;
  for (size_t f = from + 1; f < to; ++f) {
    const double a = samples[2 * f - 2], b = samples[2 * f];
    if (a < 0.0 && b >= 0.0) crossings.push_back(static_cast<double>(f - 1) + a / (a - b));
  }
  if (crossings.size() < 3 || rate == 0) return 0.0;
  std::vector<double> periods;
  for (size_t k = 1; k < crossings.size(); ++k) periods.push_back(crossings[k] - crossings[k - 1]);
  std::nth_element(periods.begin(), periods.begin() + static_cast<std::ptrdiff_t>(periods.size() / 2), periods.end());
  const double period = periods[periods.size() / 2];
  return period > 0.0 ? rate / period : 0.0;
}

}  // namespace window_probe
