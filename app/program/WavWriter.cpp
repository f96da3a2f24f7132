// WAV file writing of the headless program through the WAV file object.
#include "app/program/WavWriter.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "audiofiles/AudioFile.h"
#include "io/FileErrors.h"
#include "base/MessageError.h"
#include "platform/Files.h"
#include "qb/FileTypes.h"

namespace app {
namespace {

// The frames the file object holds between two writes.
constexpr int kBlockFrames = 65536;
// Room for the chunks before and after the sample data within the 32-bit sizes.
constexpr int64_t kHeaderRoom = 4096;

}  // namespace

// The frames counted by written but not by filled have gone to the file, and written never passes
// frames. After a failure the state stays with open false, so later Write and Finish calls are
// refused.
struct WavFileWriter::State {
  std::string path;
  EPtr<IAudioFile> file;
  TFileName name;
  bool isFloat = false;
  int channels = 1;
  int64_t frames = 0;   // the count the header was written with
  int64_t written = 0;  // frames handed to the file
  int filled = 0;       // frames in the file object's block, still to be written
  bool open = false;

  // A refused write (disk full, a file-size limit) drops the new file: the old one stays.
  bool Failed(std::string& error) {
    if (!file->GetFile().failed()) return false;
    // Read before Drop, whose file calls may change errno.
    const int code = errno;
    Drop();
    error = path + ": cannot be written: " + platform::errorText(code);
    return true;
  }
  void Drop() {
    // A second Drop does nothing, such as the destructor's after a failed write.
    if (!open) return;
    open = false;
    file->GetFile().discard();
  }
  // Writes the block's frames at their place.
  bool Flush(std::string& error) {
    if (filled == 0) return true;
    // The block starts where the frames before it end: with 70001 frames the full block goes to
    // frame 0 and the last one, of 4465 frames, to frame 65536.
    file->WriteBlock(static_cast<int>(written - filled), filled);
    filled = 0;
    return !Failed(error);
  }
};

WavFileWriter::WavFileWriter() = default;

WavFileWriter::~WavFileWriter() {
  if (state_) state_->Drop();
}

bool WavFileWriter::Open(const std::string& path, int32_t channels, int32_t sampleRate, WavSampleFormat format,
                         int64_t frames, std::string& error) {
  state_ = std::make_unique<State>();
  State& s = *state_;
  s.path = path;
  s.isFloat = format == WavSampleFormat::kFloat32;
  s.channels = channels < 1 ? 1 : channels;
  s.frames = std::max<int64_t>(0, frames);
  const int bytes = s.isFloat ? 4 : 2;
  // Also keeps the frame count within int for the casts below. For 16-bit stereo, at 4 bytes a
  // frame, the most that passes is 536869887 frames.
  if (s.frames * s.channels * bytes > INT32_MAX - kHeaderRoom) {
    error = path + ": cannot be written: the sound needs more than the 2 GB a WAV file holds";
    return false;
  }
  try {
    VM::QB::RegisterBuiltinFileTypes();
    VM::QB::FileName target(path);
    if (target.type() == nullptr) target.setType(VM::QB::BuiltinFileType(VM::QB::kTypeWav));
    s.name.SetFrom(target);
    s.file = EPtr<IAudioFile>(new TWAVFile());
    s.file->SetFileName(&s.name);
    s.file->DisableProgress();
    try {
      s.file->GetFile().OpenWrite(target);
    } catch (const TMessageError& e) {
      // Only a refused opening gets the creation message; other message errors leave this handler
      // for the outer try.
      if (e.Id() != kMessageCannotOpenForWriting) throw;
      const int code = errno;
      error = path + ": cannot be created: " + platform::saveRefusalText(path, code);
      return false;
    }
    s.open = true;
    // At least 1, so a file of no frames still gets a block; 100 frames get a block of 100, and
    // 70001 get 65536.
    const int block = static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(s.frames, kBlockFrames)));
    s.file->SetFormat(s.isFloat, 1, bytes * 8, s.channels, sampleRate, block, 0);
    s.file->SetFrameCount(static_cast<int>(s.frames));
    s.file->SetLoopOn(0);
    s.file->SetLoopEnd(1);  // no loop: the record holds frame 0 as its last frame
    s.file->WriteHeader();
    if (s.Failed(error)) return false;
  } catch (const std::exception& e) {
    s.Drop();
    error = path + ": cannot be written: " + e.what();
    return false;
  }
  return true;
}

bool WavFileWriter::Write(std::span<const float> samples, std::string& error) {
  if (!state_ || !state_->open) return error = "the WAV file is not open", false;
  State& s = *state_;
  const int ch = s.channels;
  int64_t frames = static_cast<int64_t>(samples.size()) / ch;
  if (s.written + frames > s.frames) {
    s.Drop();
    return error = s.path + ": more frames than its header holds", false;
  }
  try {
    const float* from = samples.data();
    while (frames > 0) {
      const int capacity = s.file->GetNumFrames();
      // Fills what is left of the block: with 65000 of 65536 frames held, 4097 new ones are split
      // into 536 and 3561.
      const int n = static_cast<int>(std::min<int64_t>(frames, capacity - s.filled));
      const size_t at = static_cast<size_t>(s.filled) * ch;
      if (s.isFloat) {
        std::memcpy(static_cast<float*>(s.file->GetSamplePtr(0, 0)) + at, from, sizeof(float) * n * ch);
      } else {
        int16_t* to = static_cast<int16_t*>(s.file->GetSamplePtr(0, 0)) + at;
        for (int i = 0; i < n * ch; ++i) {
          // NaN would pass both comparisons below unclipped, and lround has no defined result for
          // it, so it becomes silence.
          float c = std::isnan(from[i]) ? 0.0f : from[i];
          c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
          // Halves round away from zero: -0.5 gives -16383.5 and so -16384. Full scale is 32767 on
          // both sides, so -32768 is not produced.
          to[i] = static_cast<int16_t>(std::lround(c * 32767.0f));
        }
      }
      from += static_cast<size_t>(n) * ch;
      frames -= n;
      s.filled += n;
      s.written += n;
      // Flushing as soon as the block is full keeps room for at least one frame on the next pass,
      // so the loop moves on.
      if (s.filled == capacity && !s.Flush(error)) return false;
    }
  } catch (const std::exception& e) {
    s.Drop();
    return error = s.path + ": cannot be written: " + e.what(), false;
  }
  return true;
}

bool WavFileWriter::Finish(std::string& error) {
  if (!state_ || !state_->open) return error = "the WAV file is not open", false;
  State& s = *state_;
  try {
    // Write flushes full blocks only, so a partly filled last block is still waiting here.
    if (!s.Flush(error)) return false;
    // Fewer frames than announced: the sizes are written again (a file that can seek).
    if (s.written != s.frames) {
      s.file->SetFrameCount(static_cast<int>(s.written));
      s.file->FinishHeader();
      if (s.Failed(error)) return false;
    }
    // Cleared before Close, so no later Drop discards a file that Close has dealt with.
    s.open = false;
    if (!s.file->GetFile().Close()) {
      error = s.path + ": cannot be written: " + platform::lastErrorText();
      return false;
    }
  } catch (const std::exception& e) {
    s.Drop();
    error = s.path + ": cannot be written: " + e.what();
    return false;
  }
  return true;
}

bool WriteWavFile(const std::string& path, std::span<const float> samples, int32_t channels,
                  int32_t sampleRate, WavSampleFormat format, std::string& error) {
  const int32_t ch = channels < 1 ? 1 : channels;
  WavFileWriter writer;
  // A step that fails skips the rest, and the writer's destructor drops an unfinished file on
  // return.
  return writer.Open(path, ch, sampleRate, format, static_cast<int64_t>(samples.size() / static_cast<size_t>(ch)),
                     error) &&
         writer.Write(samples.first(samples.size() / ch * ch), error) && writer.Finish(error);
}

}  // namespace app
