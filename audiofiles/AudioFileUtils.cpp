// Audio-file helpers: open for reading (loop normalised), open for writing, short empty file,
// 16-bit clipping.
#include "audiofiles/AudioFileUtils.h"

#include <cmath>
#include <vector>

#include "base/MessageError.h"
#include "io/FileErrors.h"
#include "qb/FileSystem.h"

namespace {
IAudioFileFactory* gFactory = nullptr;

// The object for the path; throws TMessageError `failure` (the open-for-reading or -writing
// id) when there is no factory or it gives no object.
std::unique_ptr<IAudioFile> Create(const VM::QB::FileName& path, unsigned failure) {
  if (gFactory == nullptr) throw TMessageError(failure);
  std::unique_ptr<IAudioFile> file = gFactory->OpenByType(path);
  if (!file) throw TMessageError(failure);
  file->SetFileName(path);
  return file;
}
}  // namespace

bool IAudioFileFactory::FileExists(const VM::QB::FileName& name) { return VM::QB::FileExists(name); }

IAudioFileFactory* SetAudioFileFactory(IAudioFileFactory* factory) {
  IAudioFileFactory* previous = gFactory;
  gFactory = factory;
  return previous;
}

std::unique_ptr<IAudioFile> OpenAudioFileForReading(const VM::QB::FileName& path, int32_t headerFlag) {
  // Held by an owning pointer from the start, so a throw below releases the object.
  std::unique_ptr<IAudioFile> file = Create(path, kMessageCannotOpenForReading);
  file->OpenRead(path);
  file->ReadHeader(headerFlag);
  const int32_t frames = file->GetFrameCount();
  if (file->GetLoopStart() < 0 || file->GetLoopStart() > frames) file->SetHeaderField(5, 0);
  const int32_t start = file->GetLoopStart();
  if (file->GetLoopEnd() < start || file->GetLoopEnd() > frames) file->SetHeaderField(6, frames);
  return file;
}

std::unique_ptr<IAudioFile> OpenAudioFileForWriting(const VM::QB::FileName& path, int32_t kind, int32_t second,
                                                    int32_t bits, int32_t channels, int32_t rate,
                                                    const int32_t (&header)[7], intptr_t attachment) {
  std::unique_ptr<IAudioFile> file = Create(path, kMessageCannotOpenForWriting);
  file->OpenWrite(path);
  file->SetBufferFormat(kind, second, bits, channels, rate, 262144, 0);
  for (int32_t i = 0; i < 7; ++i) file->SetHeaderField(i + 1, header[i]);
  if (attachment != 0) file->Attach(attachment);
  file->BeginWriting();
  return file;
}

int32_t CreateEmptyAudioFile(const VM::QB::FileName& path, int32_t channels) {
  if (gFactory == nullptr || gFactory->FileExists(path)) return 0;
  constexpr int32_t kFrames = 1024;
  const int32_t n = channels < 1 ? 1 : channels;
  std::vector<float> silence(kFrames, 0.0f);
  std::vector<const float*> blocks(static_cast<size_t>(n), silence.data());
  const int32_t header[7] = {1024, 0, 0, 1, 0, 1023, 60};
  std::unique_ptr<IAudioFile> file = OpenAudioFileForWriting(path, 0, 1, 16, n, 44100, header, 0);
  if (file) {
    file->DisableProgress();
    file->SaveFrames(blocks.data(), n, kFrames, kFrames);
  }
  return 0;
}

void ClipMultiChannelBuffer(float* const* buffer, int32_t channels, int32_t frames) {
  if (buffer == nullptr) return;
  for (int32_t c = 0; c < channels; ++c) {
    float* block = buffer[c];
    if (block == nullptr) continue;
    for (int32_t i = 0; i < frames; ++i) {
      float& x = block[i];
      if (std::isnan(x)) x = 0.0f;  // a NaN would pass both tests and break the 16-bit conversion
      else if (x > kClip16) x = kClip16;
      else if (x < -kClip16) x = -kClip16;
    }
  }
}
