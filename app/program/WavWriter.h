// WAV file writing of the headless program: interleaved 16-bit or 32-bit float samples through
// the WAV file object, whole or as they come.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace app {

enum class WavSampleFormat { kPcm16, kFloat32 };

// A WAV file written as its frames come, with the chunks "fmt ", "smpl" (no loop, root key 60)
// and "data" ("fact" too for float samples). The header is written for the frame count given to
// Open, so a device node or FIFO is written straight through; the file is written beside its
// path and renamed over it by Finish. Unfinished or failed, the new file is dropped and the path
// stays as it was. 16-bit samples are clipped to full scale and rounded. Memory does not grow
// with the length.
class WavFileWriter {
 public:
  WavFileWriter();
  ~WavFileWriter();
  WavFileWriter(const WavFileWriter&) = delete;
  WavFileWriter& operator=(const WavFileWriter&) = delete;

  // False (error set) when the file cannot be created or would pass the 2 GB a WAV file's sizes
  // can hold.
  bool Open(const std::string& path, int32_t channels, int32_t sampleRate, WavSampleFormat format, int64_t frames,
            std::string& error);
  // Whole frames, interleaved, channel 0 first; no more than Open's count in all.
  bool Write(std::span<const float> samples, std::string& error);
  // After the last frame: the header holds the frames written and the file takes the path.
  bool Finish(std::string& error);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Writes samples (frames × channels values, interleaved) as one WAV file through WavFileWriter.
bool WriteWavFile(const std::string& path, std::span<const float> samples, int32_t channels,
                  int32_t sampleRate, WavSampleFormat format, std::string& error);

}  // namespace app
