// WAV file writing: interleaved 16-bit or 32-bit float PCM in a RIFF/WAVE file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace app {

enum class WavSampleFormat { kPcm16, kFloat32 };

// The bytes of a WAV file: "RIFF"/"WAVE" with the chunks "fmt ", "smpl" (no loop, root key 60)
// and "data". samples holds frames × channels values, interleaved, channel 0 first. 16-bit
// samples are clipped to full scale and rounded.
std::vector<uint8_t> BuildWav(std::span<const float> samples, int32_t channels, int32_t sampleRate,
                              WavSampleFormat format);

// Writes the bytes of BuildWav to path through a temporary file in the same folder, renamed over
// path when complete. On failure returns false, sets error to a message and leaves path as it was.
bool WriteWavFile(const std::string& path, std::span<const float> samples, int32_t channels,
                  int32_t sampleRate, WavSampleFormat format, std::string& error);

}  // namespace app
