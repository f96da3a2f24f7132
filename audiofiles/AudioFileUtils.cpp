// Audio-file helpers: open for reading (loop normalised), open for writing, short empty file,
// 16-bit clipping.
#include "audiofiles/AudioFileUtils.h"

#include <cmath>
#include <vector>

#include "base/MessageError.h"
#include "io/FileErrors.h"
#include "qb/FileSystem.h"
#include "qb/FileTypes.h"
#include "qb/UnitLimit.h"

namespace {
// Opens audio-file objects for reading and writing through a replaceable factory held in gFactory,
// and adds a few format and clipping helpers. Create gets the object from the factory and names
// it; the opening functions then open its file and read or write the header. Both writing entries
// share OpenForWriting and differ in how the file is opened and which values they pass. A factory
// has to be installed first, or opening throws.
IAudioFileFactory* gFactory = nullptr;

// `failure` is the message id thrown when there is no factory or it gives no object; what the
// factory itself throws passes through.
EPtr<IAudioFile> Create(const VM::QB::FileName& path, unsigned failure) {
  if (gFactory == nullptr) throw TMessageError(failure);
  EPtr<IAudioFile> file = gFactory->OpenByType(path);
  if (!file) throw TMessageError(failure);
  TFileName name;
  name.SetFrom(path);
  file->SetFileName(&name);
  return file;
}

// The WAV and AIFF objects by the name's type.
class TAudioFileFactory : public IAudioFileFactory {
 public:
  EPtr<IAudioFile> OpenByType(const VM::QB::FileName& path) override {
    TFileName name;
    name.SetFrom(path);
    return EPtr<IAudioFile>(OpenAudioFileByType(&name));
  }
};
}  // namespace

void InstallAudioFileFactory() {
  // Static because gFactory keeps a bare pointer to it; installing again sets the same object.
  static TAudioFileFactory factory;
  SetAudioFileFactory(&factory);
}

bool IAudioFileFactory::FileExists(const VM::QB::FileName& name) { return VM::QB::FileExists(name); }

// Takes no ownership, so the factory must outlive its use here. The returned pointer lets a caller
// put the former one back.
IAudioFileFactory* SetAudioFileFactory(IAudioFileFactory* factory) {
  IAudioFileFactory* previous = gFactory;
  gFactory = factory;
  return previous;
}

EPtr<IAudioFile> OpenAudioFileForReading(const VM::QB::FileName& path, int32_t headerFlag) {
  // Held by an owning pointer from the start, so a throw below releases the object.
  EPtr<IAudioFile> file = Create(path, kMessageCannotOpenForReading);
  file->GetFile().OpenRead(path);
  file->ReadHeader(headerFlag);
  const int32_t frames = file->GetFrameCount();
  // The start is settled first because the end is checked against it. With 1000 frames, -5..2000
  // becomes 0..1000, 1001..500 becomes 0..500 and 300..200 becomes 300..1000.
  if (file->GetLoopStart() < 0 || file->GetLoopStart() > frames) file->SetLoopStart(0);
  const int32_t start = file->GetLoopStart();
  if (file->GetLoopEnd() < start || file->GetLoopEnd() > frames) file->SetLoopEnd(frames);
  return file;
}

namespace {

EPtr<IAudioFile> OpenForWriting(const VM::QB::FileName& path, bool growing, int32_t kind, int32_t second, int32_t bits,
                                int32_t channels, int32_t rate, const int32_t (&header)[7], IAudioAnalysis* analysis) {
  EPtr<IAudioFile> file = Create(path, kMessageCannotOpenForWriting);
  if (growing) file->GetFile().OpenGrowing(path);
  else file->GetFile().OpenWrite(path);
  file->SetFormat(kind, second, bits, channels, rate, 262144, 0);
  file->SetFrameCount(header[0]);
  file->SetLoopOn(header[1]);
  file->SetLoopAlternating(header[2]);
  file->SetLoopParam3(header[3]);
  file->SetLoopStart(header[4]);
  file->SetLoopEnd(header[5]);
  file->SetRootKey(header[6]);
  if (analysis != nullptr) file->AttachAnalysis(analysis);
  // Comes last, once the format, loop, root key and analysis that belong to the header are set.
  file->WriteHeader();
  return file;
}

}  // namespace

EPtr<IAudioFile> OpenAudioFileForWriting(const VM::QB::FileName& path, int32_t kind, int32_t second, int32_t bits,
                                         int32_t channels, int32_t rate, const int32_t (&header)[7],
                                         IAudioAnalysis* analysis) {
  return OpenForWriting(path, false, kind, second, bits, channels, rate, header, analysis);
}

EPtr<IAudioFile> OpenAudioFileForRecording(const VM::QB::FileName& path, int32_t bits, int32_t channels, int32_t rate) {
  const int32_t header[7] = {0, 0, 0, 1, 0, 0, 60};
  return OpenForWriting(path, true, 0, 1, bits, channels, rate, header, nullptr);
}

AudioFileFormat SaveFormatFor(const VM::QB::FileName& name, int32_t bits, int32_t isFloat) {
  TFileName typed;
  typed.SetFrom(name);
  // The empty result means 16-bit integers: 32-bit float data gives {32, 1} under a WAV name but
  // {16, 0} under an AIFF one.
  if (bits < 1 || bits > 32 || (isFloat != 0 && typed.GetType() != kFileWav)) return {};
  return {bits, isFloat != 0 ? 1 : 0};
}

VM::QB::FileName WithAudioFileType(const VM::QB::FileName& name) {
  const VM::QB::FileTypeHandle unknown = VM::QB::BuiltinFileType(VM::QB::kTypeUnknown);
  if (name.type() != nullptr && name.type() != unknown) return name;
  VM::QB::FileName typed = name;
  // The extension includes its dot, so it needs at least two characters to name a type, and the
  // lookup gets it without the dot.
  VM::QB::FileTypeHandle type =
      name.extension().size() > 1 ? VM::QB::FindUniqueFileTypeByExtension(name.extension().substr(1)) : nullptr;
  if (type == nullptr || type == unknown) type = VM::QB::BuiltinFileType(VM::QB::kTypeWav);
  typed.setType(type);
  return typed;
}

int32_t CreateEmptyAudioFile(const VM::QB::FileName& path, int32_t channels) {
  // An existing file is left as it is, and the answer is 0 just as after a successful write.
  if (gFactory == nullptr || gFactory->FileExists(path)) return 0;
  constexpr int32_t kFrames = 1024;
  const int32_t n = channels < 1 ? 1 : (channels > 2 ? 2 : channels);
  EPtr<IAudioBuf> silence(CreateAudioBuf(0, 1, 16, n, 44100, kFrames, 0));  // zeroed
  // The loop ends at 1023, the index of the last frame, with looping off.
  const int32_t header[7] = {1024, 0, 0, 1, 0, 1023, 60};
  EPtr<IAudioFile> file = OpenAudioFileForWriting(path, 0, 1, 16, n, 44100, header, nullptr);
  if (!file) return 0;
  file->DisableProgress();
  try {
    file->Save(silence.Get(), kFrames);
  } catch (const TMessageError&) {
    return -1;  // the save dropped its file
  }
  // A failed close counts as a failed write.
  return file->GetFile().Close() ? 0 : -1;
}

void ClipMultiChannelBuffer(float* const* buffer, int32_t channels, int32_t frames) {
  if (buffer == nullptr) return;
  // Works in place and skips null channels. At a scale of 32768, 1.0 would give 32768, one above
  // the 16-bit maximum, so it is lowered to 32767 / 32768.
  for (int32_t c = 0; c < channels; ++c) {
    float* block = buffer[c];
    if (block == nullptr) continue;
    for (int32_t i = 0; i < frames; ++i) block[i] = VM::QB::ClipToLimit(block[i], kClip16);
  }
}
