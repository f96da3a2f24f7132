// WAV file writing: RIFF header, format, sample-loop and data chunks.
#include "app/WavWriter.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <optional>

#include "platform/Files.h"
#include "xj/dsp/SampleConverter.h"

namespace app {
namespace {

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void PutId(std::vector<uint8_t>& b, const char* id) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(id[i]));
}

}  // namespace

std::vector<uint8_t> BuildWav(std::span<const float> samples, int32_t channels, int32_t sampleRate,
                              WavSampleFormat format) {
  const bool isFloat = format == WavSampleFormat::kFloat32;
  const uint32_t bytesPerSample = isFloat ? 4 : 2;
  const uint32_t ch = static_cast<uint32_t>(channels < 1 ? 1 : channels);
  const uint32_t frames = static_cast<uint32_t>(samples.size() / ch);
  const uint32_t dataSize = frames * ch * bytesPerSample;
  std::vector<uint8_t> b;
  b.reserve(dataSize + 128);
  PutId(b, "RIFF");
  Put32(b, 0);  // total size, set below
  PutId(b, "WAVE");
  PutId(b, "fmt ");
  Put32(b, 16);
  Put16(b, isFloat ? 3 : 1);
  Put16(b, ch);
  Put32(b, static_cast<uint32_t>(sampleRate));
  Put32(b, static_cast<uint32_t>(sampleRate) * ch * bytesPerSample);
  Put16(b, ch * bytesPerSample);
  Put16(b, bytesPerSample * 8);
  PutId(b, "smpl");
  Put32(b, 60);
  for (uint32_t v : {0u, 0u, 0u, 60u, 0u, 0u, 0u, 1u, 0u}) Put32(b, v);
  for (uint32_t v : {0u, 255u, 0u, 0u, 0u, 0u}) Put32(b, v);  // one loop record, looping off
  PutId(b, "data");
  Put32(b, dataSize);
  if (isFloat) {
    // The file's samples are the engine's floats: every sample as one mono frame, unchanged.
    const size_t at = b.size();
    b.resize(at + dataSize);
    SampleConverter copy;
    copy.select(1, false, 32, 1, false, 32);
    const void* from[1] = {samples.data()};
    void* to[1] = {b.data() + at};
    copy.convert(from, 0, to, 0, static_cast<int32_t>(frames * ch));
  } else {
    for (uint32_t i = 0; i < frames * ch; ++i) {
      float c = std::isnan(samples[i]) ? 0.0f : samples[i];
      c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
      const int32_t v = static_cast<int32_t>(std::lround(c * 32767.0f));
      Put16(b, static_cast<uint32_t>(v) & 0xFFFF);
    }
  }
  const uint32_t total = static_cast<uint32_t>(b.size() - 8);
  for (int k = 0; k < 4; ++k) b[4 + k] = static_cast<uint8_t>(total >> (8 * k));
  return b;
}

bool WriteWavFile(const std::string& path, std::span<const float> samples, int32_t channels,
                  int32_t sampleRate, WavSampleFormat format, std::string& error) {
  const std::vector<uint8_t> bytes = BuildWav(samples, channels, sampleRate, format);
  // Written beside the target and renamed over it when complete: a failed write (disk full, a
  // file-size limit) leaves the old file as it was.
  std::optional<platform::PendingWrite> pending = platform::beginPendingWrite(path);
  if (!pending) return error = "cannot create " + path + ": " + platform::lastErrorText(), false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), pending->file) == bytes.size();
  const int writeError = errno;
  if (!platform::finishPendingWrite(*pending, written)) {
    error = "cannot write " + path + ": " + platform::errorText(written ? errno : writeError);
    return false;
  }
  return true;
}

}  // namespace app
