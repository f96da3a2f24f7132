// Fuzz target: the WAV and AIFF readers. Any bytes open as a file with a bounded frame count or
// give one of the readers' messages; loading never reads or writes beyond a buffer.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "audiofiles/AudioFile.h"
#include "qb/FileTypes.h"

namespace {

bool ReadAs(const std::string& path, int64_t size) {
  TFileName name;
  name.SetPath(TStr::FromStd(path));
  try {
    EPtr<IAudioFile> file(OpenAudioFileByType(&name));
    file->SetFileName(&name);
    file->GetFile().OpenRead(VM::QB::FileName(path));
    file->ReadHeader(256);
    if (static_cast<int64_t>(file->GetFrameCount()) > size) __builtin_trap();
    EPtr<IAudioBuf> into(CreateAudioBuf(1, 0, 32, file->GetNumChannels(), 44100, file->GetFrameCount(), 0));
    file->DisableProgress();
    file->Load(into.Get());
  } catch (const std::logic_error&) {
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  static const std::string folder = [] {
    VM::QB::RegisterBuiltinFileTypes();
    char pattern[] = "/tmp/quorbel-fuzz-audio-XXXXXX";
    return std::string(mkdtemp(pattern)) + "/";
  }();
  for (const char* name : {"f.wav", "f.aif"}) {
    const std::string path = folder + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    ReadAs(path, static_cast<int64_t>(size));
  }
  return 0;
}
