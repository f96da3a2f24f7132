// The chunk tree of WAV and AIFF files: every chunk is an id, a 32-bit size and a body; "RIFF"
// and "FORM" hold a form type and children. Reading bounds every size by its parent and the
// file; a damaged tree throws TMessageError 20090 with the file's name.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/TBase.h"
#include "base/TStr.h"
#include "io/TInOut.h"

class TChunkedAudioFile;
class IAudioAnalysis;

class TFileChunk {
 public:
  TFileChunk() = default;
  virtual ~TFileChunk();
  TFileChunk(const TFileChunk&) = delete;
  TFileChunk& operator=(const TFileChunk&) = delete;

  virtual TFile& ReadBody(TFile& file) { return file; }
  virtual TFile& WriteBody(TFile& file) { return file; }
  virtual void ApplyTo(TChunkedAudioFile& audioFile) {}
  virtual bool IsContainer() const { return false; }
  virtual TStr GetId() const = 0;
  virtual bool IsBigEndian() const { return mpParent != nullptr && mpParent->IsBigEndian(); }
  TFileChunk* FindChild(const TStr& id) const;
  void AddChild(TFileChunk* chunk);
  void RemoveChild(TFileChunk* chunk);

  // Size + the children with their headers (and the pad byte of an odd-sized child).
  int64_t GetTotalSize() const;
  int64_t GetBodyOffset() const;
  int32_t GetSize() const { return mSize; }
  void SetSize(int32_t size) { mSize = size; }
  TFileChunk* GetParent() const { return mpParent; }
  const std::vector<std::unique_ptr<TFileChunk>>& Children() const { return mChildren; }

  // Reads an id and creates its chunk; below the root a container id is a foreign chunk.
  static TFileChunk* CreateFileChunk(TFile& file, const TFileChunk* parent);
  TFile& ReadTree(TFile& file, int depth);
  static TFileChunk* ReadChunk(TFile& file);
  TFile& WriteTree(TFile& file);
  void ApplyTree(TChunkedAudioFile& audioFile);

  static constexpr int kMaxDepth = 2;         // the root and one level of children
  static constexpr int kMaxChildren = 4096;   // children of one container

 protected:
  // Throws the corrupt-file message naming the file.
  [[noreturn]] static void Corrupt(TFile& file);
  // The bytes of the body that remain from the current position.
  int64_t BodyLeft(TFile& file) const;

  int32_t mSize = 0;
  int64_t mDeclaredSize = 0;  // a read leaf's size field, before rounding, within the file
  int64_t mSizeField = 0;     // a read leaf's size field as the file gives it
  int64_t mBodyStart = 0;  // where the body began when it was read
  TFileChunk* mpParent = nullptr;
  std::vector<std::unique_ptr<TFileChunk>> mChildren;
};

// A chunk whose body stays in the file: reading and writing move past it.
class TLargeFileChunk : public TFileChunk {
 public:
  TFile& ReadBody(TFile& file) override;
  TFile& WriteBody(TFile& file) override;
};

// A chunk of an id the program does not know; held as "unkw" with the size read.
class TUnknownFileChunk : public TLargeFileChunk {
 public:
  TStr GetId() const override { return "unkw"; }
};

// A root: its body is the four-character form type, held as read.
class TFormTypeChunk : public TFileChunk {
 public:
  explicit TFormTypeChunk(const char (&formType)[5]);
  TFile& ReadBody(TFile& file) override;
  TFile& WriteBody(TFile& file) override;
  bool IsContainer() const override { return true; }
  char mFormType[4];
};

// ---- WAV ----

class TRIFFChunk : public TFormTypeChunk {
 public:
  TRIFFChunk() : TFormTypeChunk("WAVE") {}
  void ApplyTo(TChunkedAudioFile& audioFile) override;
  TStr GetId() const override { return "RIFF"; }
  bool IsBigEndian() const override { return false; }
};

class TWAVFormatChunk : public TFileChunk {
 public:
  TWAVFormatChunk() = default;
  explicit TWAVFormatChunk(const TChunkedAudioFile& audioFile);
  TFile& ReadBody(TFile& file) override;
  TFile& WriteBody(TFile& file) override;
  void ApplyTo(TChunkedAudioFile& audioFile) override;
  TStr GetId() const override { return "fmt "; }
  uint16_t mFormatTag = 1, mChannels = 0;
  uint32_t mSampleRate = 0, mBytesPerSecond = 0;
  uint16_t mBlockAlign = 0, mBitsPerSample = 0;
  uint16_t mSubFormat = 0;  // the first two bytes of the extensible form's sub-format
};

// "fact" of a float file as written: the frame count, which readers expect of a non-PCM file.
// A read "fact" is held as a foreign chunk.
class TWAVFactChunk : public TFileChunk {
 public:
  explicit TWAVFactChunk(int32_t frames) : mFrames(static_cast<uint32_t>(frames)) { mSize = 4; }
  TFile& WriteBody(TFile& file) override;
  TStr GetId() const override { return "fact"; }
  uint32_t mFrames;
};

class TWAVDataChunk : public TLargeFileChunk {
 public:
  TWAVDataChunk() = default;
  explicit TWAVDataChunk(int32_t size) { mSize = size; }
  void ApplyTo(TChunkedAudioFile& audioFile) override;
  TStr GetId() const override { return "data"; }
};

class TWAVSampleChunk : public TFileChunk {
 public:
  struct Loop {
    uint32_t cuePoint = 0, type = 0, start = 0, end = 0, fraction = 0, playCount = 0;
  };
  TWAVSampleChunk() = default;
  explicit TWAVSampleChunk(const TChunkedAudioFile& audioFile);
  TFile& ReadBody(TFile& file) override;
  TFile& WriteBody(TFile& file) override;
  void ApplyTo(TChunkedAudioFile& audioFile) override;
  TStr GetId() const override { return "smpl"; }
  uint32_t mHeader[9] = {};  // manufacturer ... sampler data size
  std::vector<Loop> mLoops;
  std::vector<uint8_t> mSamplerData;
};

// ---- AIFF ----

class TAIFFFormChunk : public TFormTypeChunk {
 public:
  TAIFFFormChunk() : TFormTypeChunk("AIFF") {}
  void ApplyTo(TChunkedAudioFile& audioFile) override;
  TStr GetId() const override { return "FORM"; }
  bool IsBigEndian() const override { return true; }
};

class TAIFFCommonChunk : public TFileChunk {
 public:
  TAIFFCommonChunk() = default;
  explicit TAIFFCommonChunk(const TChunkedAudioFile& audioFile);
  TFile& ReadBody(TFile& file) override;
  TFile& WriteBody(TFile& file) override;
  void ApplyTo(TChunkedAudioFile& audioFile) override;
  TStr GetId() const override { return "COMM"; }
  int GetFixedSize() const { return 18; }
  int16_t mChannels = 0;
  uint32_t mFrames = 0;
  int16_t mBitsPerSample = 0;
  uint8_t mRate[10] = {};
  char mCompression[4] = {'N', 'O', 'N', 'E'};  // read from "AIFC" files only
};

class TAIFFMarkerChunk : public TFileChunk {
 public:
  struct Marker {
    uint16_t id = 0;
    uint32_t position = 0;
    std::string name;
  };
  TAIFFMarkerChunk() = default;
  TAIFFMarkerChunk(int32_t loopStart, int32_t loopEnd);
  TFile& ReadBody(TFile& file) override;
  TFile& WriteBody(TFile& file) override;
  TStr GetId() const override { return "MARK"; }
  void UpdateSize();
  int64_t FindMarkerPosition(int id) const;
  std::vector<Marker> mMarkers;
};

class TAIFFInstrumentChunk : public TFileChunk {
 public:
  TAIFFInstrumentChunk() = default;
  explicit TAIFFInstrumentChunk(const TChunkedAudioFile& audioFile);
  TFile& ReadBody(TFile& file) override;
  TFile& WriteBody(TFile& file) override;
  void ApplyTo(TChunkedAudioFile& audioFile) override;
  TStr GetId() const override { return "INST"; }
  int8_t mNotes[6] = {};  // base note, detune, low and high note, low and high velocity
  int16_t mGain = 0;
  int16_t mSustain[3] = {};  // play mode, begin and end marker id
  int16_t mRelease[3] = {};
};

class TAIFFDataChunk : public TFileChunk {
 public:
  TAIFFDataChunk() = default;
  explicit TAIFFDataChunk(int32_t size) { mSize = size; }
  TFile& ReadBody(TFile& file) override;
  TFile& WriteBody(TFile& file) override;
  void ApplyTo(TChunkedAudioFile& audioFile) override;
  TStr GetId() const override { return "SSND"; }
  uint32_t GetOffset() const { return mOffset; }
  uint32_t GetBlockSize() const { return mBlockSize; }
  uint32_t mOffset = 0, mBlockSize = 0;
};

// ---- Analysis ----

class TAnalysisChunk : public TFileChunk {
 public:
  TAnalysisChunk();
  explicit TAnalysisChunk(IAudioAnalysis* analysis);
  ~TAnalysisChunk() override;
  TFile& ReadBody(TFile& file) override;
  TFile& WriteBody(TFile& file) override;
  void ApplyTo(TChunkedAudioFile& audioFile) override;
  TStr GetId() const override { return "Anal"; }
  IAudioAnalysis* mpAnalysis = nullptr;  // the analysis written or read
 private:
  IAudioAnalysis* mpOwned = nullptr;  // one this chunk read, until the file takes it over
};

// 80-bit IEEE extended values, big-endian, as AIFF keeps its sample rate.
double ExtendedToDouble(const uint8_t (&bytes)[10]);
void DoubleToExtended(double value, uint8_t (&bytes)[10]);
