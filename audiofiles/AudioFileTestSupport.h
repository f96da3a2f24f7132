// Test helpers of the audio-file code: byte-built fixtures, and writing and opening files
// through the audio-file objects.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audiofiles/AudioAnalysis.h"
#include "audiofiles/AudioFile.h"
#include "audiofiles/WavSamplesTestSupport.h"
#include "audiofiles/FileChunk.h"
#include "io/TFileName.h"
#include "qb/FileTypes.h"
#include "xj/dsp/SampleConverter.h"

namespace audiofiles_test {

// What the file writer's conversion makes of a float in a 16-bit file.
inline int16_t To16(float x) {
  SampleConverter c;
  c.selectForFile(1, false, true, 32, 1, false, false, 16);
  int16_t out = 0;
  const void* from[2] = {&x, nullptr};
  void* to[2] = {&out, nullptr};
  c.convert(from, 0, to, 0, 1);
  return out;
}

// A file built byte by byte, little- or big-endian.
struct Bytes {
  std::string b;
  bool big = false;
  Bytes& id(const char* s) {
    b.append(s, 4);
    return *this;
  }
  Bytes& u8(uint32_t v) {
    b.push_back(static_cast<char>(v));
    return *this;
  }
  Bytes& u16(uint32_t v) {
    if (big) return u8(v >> 8).u8(v);
    return u8(v).u8(v >> 8);
  }
  Bytes& u32(uint32_t v) {
    if (big) return u16(v >> 16).u16(v & 0xFFFF);
    return u16(v & 0xFFFF).u16(v >> 16);
  }
  Bytes& raw(const std::string& s) {
    b += s;
    return *this;
  }
  Bytes& zeros(size_t n) {
    b.append(n, '\0');
    return *this;
  }
  // Patches the 32-bit value at an offset.
  void at32(size_t at, uint32_t v) {
    Bytes t;
    t.big = big;
    t.u32(v);
    b.replace(at, 4, t.b);
  }
};

// A canonical WAV file: "fmt " (tag, channels, rate, bits), optional extra chunks, "data".
inline Bytes Wav(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const std::string& data,
                 const std::string& extra = "") {
  Bytes f;
  const uint32_t bps = (bits + 7) / 8;
  f.id("RIFF").u32(0).id("WAVE");
  f.id("fmt ").u32(16).u16(tag).u16(channels).u32(rate).u32(rate * channels * bps).u16(channels * bps).u16(bits);
  f.raw(extra);
  f.id("data").u32(static_cast<uint32_t>(data.size())).raw(data);
  if (data.size() & 1) f.u8(0);
  f.at32(4, static_cast<uint32_t>(f.b.size() - 8));
  return f;
}

// A canonical AIFF file: "COMM" with an 80-bit rate, "SSND" with offset 0.
inline Bytes Aiff(int16_t channels, uint32_t frames, int16_t bits, double rate, const std::string& data,
                  const std::string& extra = "") {
  Bytes f;
  f.big = true;
  uint8_t ext[10];
  DoubleToExtended(rate, ext);
  f.id("FORM").u32(0).id("AIFF");
  f.id("COMM").u32(18).u16(static_cast<uint16_t>(channels)).u32(frames).u16(static_cast<uint16_t>(bits));
  f.raw(std::string(reinterpret_cast<const char*>(ext), 10));
  f.raw(extra);
  f.id("SSND").u32(static_cast<uint32_t>(data.size() + 8)).u32(0).u32(0).raw(data);
  if (data.size() & 1) f.u8(0);
  f.at32(4, static_cast<uint32_t>(f.b.size() - 8));
  return f;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The sample data of a WAV ("data") or AIFF ("SSND", after its offset and block size) file's
// bytes, found by walking the top-level chunks; empty when there is none.
inline std::string SampleDataBytes(const std::string& file) {
  if (file.size() < 12) return {};
  const bool big = file.compare(0, 4, "FORM") == 0;
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const uint32_t b = static_cast<uint8_t>(file[at + static_cast<size_t>(i)]);
      v |= big ? b << (8 * (3 - i)) : b << (8 * i);
    }
    return v;
  };
  for (size_t at = 12; at + 8 <= file.size();) {
    const std::string id = file.substr(at, 4);
    const size_t size = u32(at + 4), body = at + 8;
    if (body + size > file.size()) return {};
    if (id == "data") return file.substr(body, size);
    if (id == "SSND") return size < 8 ? std::string() : file.substr(body + 8 + u32(body), size - 8 - u32(body));
    at = body + size + (size & 1);
  }
  return {};
}

inline VM::QB::FileName Typed(const std::string& path) {
  VM::QB::RegisterBuiltinFileTypes();
  VM::QB::FileName n(path);
  if (n.type() == nullptr) n.setType(VM::QB::BuiltinFileType(VM::QB::kTypeWav));
  return n;
}

// Opens a file for reading and reads its header with a transfer block of blockFrames frames.
inline EPtr<IAudioFile> Open(const std::string& path, int blockFrames = 262144) {
  TFileName name;
  name.SetPath(TStr::FromStd(path));
  EPtr<IAudioFile> file(OpenAudioFileByType(&name));
  file->SetFileName(&name);
  file->GetFile().OpenRead(Typed(path));
  file->ReadHeader(blockFrames);
  return file;
}

struct WriteLayout {
  int bits = 16, isFloat = 0, loopOn = 0, alternating = 0, loopStart = 0, loopEnd = 0, rootKey = 60;
  IAudioAnalysis* analysis = nullptr;
};

// Writes the source's frames as a new file in the calling order of the opening routines.
inline void Write(const std::string& path, IAudioBuf& source, const WriteLayout& layout = {}) {
  TFileName name;
  name.SetPath(TStr::FromStd(path));
  EPtr<IAudioFile> file(OpenAudioFileByType(&name));
  file->SetFileName(&name);
  file->GetFile().OpenWrite(Typed(path));
  file->SetFormat(layout.isFloat, 1, layout.bits, source.GetNumChannels(), source.GetSampleRate(), 262144, 0);
  file->SetFrameCount(source.GetNumFrames());
  file->SetLoopOn(layout.loopOn);
  file->SetLoopAlternating(layout.alternating);
  file->SetLoopStart(layout.loopStart);
  file->SetLoopEnd(layout.loopEnd);
  file->SetRootKey(layout.rootKey);
  if (layout.analysis != nullptr) file->AttachAnalysis(layout.analysis);
  file->WriteHeader();
  file->Save(&source, -1);
  file->Close();
}

}  // namespace audiofiles_test
