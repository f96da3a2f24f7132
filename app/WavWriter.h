// WAV file writing of the headless program: interleaved 16-bit or 32-bit float samples through
// the WAV file object.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace app {

enum class WavSampleFormat { kPcm16, kFloat32 };

// Writes a WAV file with the chunks "fmt ", "smpl" (no loop, root key 60) and "data"; samples
// holds frames × channels values, interleaved, channel 0 first. 16-bit samples are clipped to
// full scale and rounded. The file is written beside path and renamed over it when complete; on
// failure returns false, sets error to a message and leaves path as it was.
bool WriteWavFile(const std::string& path, std::span<const float> samples, int32_t channels,
                  int32_t sampleRate, WavSampleFormat format, std::string& error);

}  // namespace app
