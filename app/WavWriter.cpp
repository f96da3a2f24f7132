// WAV file writing of the headless program through the WAV file object.
#include "app/WavWriter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "audiofiles/AudioFile.h"
#include "io/FileErrors.h"
#include "base/MessageError.h"
#include "platform/Files.h"
#include "qb/FileTypes.h"

namespace app {

// Takes interleaved float samples and writes them out block by block through the file object's own
// sample buffer. The target is opened first, then the format, frame count and loop fields are set,
// the header is written, and the blocks follow in rising frame order until the file is closed.
// Trouble shows up in two forms, thrown exceptions and the file's failed state, and the code turns
// both into a false result with a message that names the path.
bool WriteWavFile(const std::string& path, std::span<const float> samples, int32_t channels,
                  int32_t sampleRate, WavSampleFormat format, std::string& error) {
  const bool isFloat = format == WavSampleFormat::kFloat32;
  const int ch = channels < 1 ? 1 : channels;
  // Integer division drops an incomplete last frame: 7 samples in 2 channels give 3 frames. A
  // channel count below 1 is taken as 1, so the division cannot be by zero.
  const int frames = static_cast<int>(samples.size() / static_cast<size_t>(ch));
  constexpr int kBlockFrames = 262144;
  try {
    VM::QB::RegisterBuiltinFileTypes();
    VM::QB::FileName target(path);
    if (target.type() == nullptr) target.setType(VM::QB::BuiltinFileType(VM::QB::kTypeWav));
    TFileName name;
    name.SetFrom(target);
    EPtr<IAudioFile> file(new TWAVFile());
    file->SetFileName(&name);
    file->DisableProgress();
    try {
      file->GetFile().OpenWrite(target);
    } catch (const TMessageError& e) {
      if (e.Id() != kMessageCannotOpenForWriting) throw;
      // errno is copied before the message is built, because later library calls may overwrite it.
      const int code = errno;
      error = "cannot create " + path + ": " + platform::saveRefusalText(path, code);
      return false;
    }
    // A refused write (disk full, a file-size limit) drops the new file: the old one stays.
    auto failed = [&] {
      if (!file->GetFile().failed()) return false;
      const int code = errno;
      file->GetFile().discard();
      error = "cannot write " + path + ": " + platform::errorText(code);
      return true;
    };
    // The block size asked for is at least 1, even with no samples, and at most kBlockFrames. With
    // 300000 frames the loop below writes 262144 and then 37856.
    file->SetFormat(isFloat, 1, isFloat ? 32 : 16, ch, sampleRate, std::max(1, std::min(frames, kBlockFrames)), 0);
    file->SetFrameCount(frames);
    file->SetLoopOn(0);
    file->SetLoopEnd(1);  // no loop: the record holds frame 0 as its last frame
    file->WriteHeader();
    if (failed()) return false;
    for (int at = 0; at < frames;) {
      const int n = std::min(file->GetNumFrames(), frames - at);
      const float* from = samples.data() + static_cast<size_t>(at) * ch;
      if (isFloat) {
        std::memcpy(file->GetSamplePtr(0, 0), from, sizeof(float) * static_cast<size_t>(n) * ch);
      } else {
        int16_t* to = static_cast<int16_t*>(file->GetSamplePtr(0, 0));
        for (int i = 0; i < n * ch; ++i) {
          // NaN becomes silence here, because it fails both comparisons of the clamp and would
          // reach lround, whose result is then unspecified.
          float c = std::isnan(from[i]) ? 0.0f : from[i];
          c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
          // The scale is the same for both signs, so -1.0 gives -32767 and -32768 does not occur.
          // lround takes halves away from zero: -0.5 gives -16383.5 and is stored as -16384.
          to[i] = static_cast<int16_t>(std::lround(c * 32767.0f));
        }
      }
      file->WriteBlock(at, n);
      if (failed()) return false;
      at += n;
    }
    // Closing can fail after the block writes went through, so its result decides success too.
    if (!file->GetFile().Close()) {
      error = "cannot write " + path + ": " + platform::lastErrorText();
      return false;
    }
  } catch (const std::exception& e) {
    error = "cannot write " + path + ": " + e.what();
    return false;
  }
  return true;
}

}  // namespace app
