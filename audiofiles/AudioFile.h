// Audio-file objects: an open WAV or AIFF file with its format, frame count, loop, root key and
// analysis, loaded and saved through a transfer block with the sample converter, and streamed
// block-wise for disk playback and recording (AudioFileStream.cpp).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "audiofiles/AudioBuf.h"
#include "base/TBase.h"
#include "io/TFileName.h"
#include "io/TInOut.h"
#include "xj/dsp/SampleConverter.h"

class IAudioAnalysis;
class TFileChunk;

// String-table messages of the audio-file readers and writers.
inline constexpr unsigned kMessageUnsupportedFormat = 20088;  // "The format of $1 is currently not supported."
inline constexpr unsigned kMessageCorruptFile = 20090;        // "The file $1 seems to be corrupt !"
inline constexpr unsigned kMessageNoSpace = 20095;            // "Not enough space to write file $1 !"
inline constexpr unsigned kMessageNotWave = 20168;            // "$1 is not a valid wavefile !"

// The stream status record: blocks read, blocks written (each only when bytes moved), the file
// frame of the next block to read, and the frames written.
struct TStreamStatus {
  int32_t blocksRead = 0;
  int32_t blocksWritten = 0;
  int32_t readPosition = 0;
  int32_t framesWritten = 0;
};

class IAudioFile : public virtual IAudioBuf {
 public:
  virtual IFileName* GetFileName() = 0;
  virtual int GetFrameCount() const = 0;
  // The frames the header promises; more than GetFrameCount when the file was cut short.
  virtual int GetHeaderFrameCount() const = 0;
  virtual double GetDurationMs() const = 0;
  virtual int GetLoopOn() const = 0;
  virtual int GetLoopAlternating() const = 0;
  virtual int GetLoopParam3() const = 0;
  virtual int GetLoopStart() const = 0;
  virtual int GetLoopLength() const = 0;
  virtual int GetLoopEnd() const = 0;
  virtual int GetRootKey() const = 0;
  virtual IAudioAnalysis* GetAnalysis() const = 0;
  // Gives the file an analysis to store with it (not owned); a file that has one keeps it.
  virtual void AttachAnalysis(IAudioAnalysis* analysis) = 0;
  virtual void WriteHeader() = 0;
  virtual int FinishHeader() = 0;
  // Stream reading: blocks of blockFrames frames from startFrame; answers 1 when the file is
  // short enough to be held whole in the transfer block (in-memory mode).
  virtual int BeginStreamRead(int blockFrames, int startFrame) = 0;
  virtual int RestartStreamRead(int frame) = 0;
  // Hands out the block read by the previous call and reads the next; answers its frames.
  virtual int ReadStreamBlock(IAudioBuf** out) = 0;
  virtual void DecodeStreamBlock(IAudioBuf* block, int frames, int firstFrame) = 0;
  virtual void EncodeStreamBlock(IAudioBuf* block, int frames, int firstFrame) = 0;
  virtual void SetStreamLoop(int loop) = 0;
  // Stream writing: answers the first block to fill; WriteStreamBlock writes the current block
  // (frames <= 0: all of it) and answers the other; EndStreamWrite finishes the header.
  virtual IAudioBuf* BeginStreamWrite(int blockFrames) = 0;
  virtual IAudioBuf* WriteStreamBlock(int frames) = 0;
  virtual int EndStreamWrite() = 0;
  virtual const TStreamStatus* GetStreamStatus() const = 0;
  // After a stream write failed (a full disk): the whole frames that reached the file stay and
  // the stream status counts only them; EndStreamWrite then gives the file a header that
  // matches. Answers the frames kept, -1 when the file cannot tell what it holds.
  virtual int KeepWrittenStreamFrames() = 0;
  // During a stream write to a file written where it is (TFile::OpenGrowing): hands the frames
  // written so far to the system and rewrites the header to count them, so the file is whole up
  // to there if the process dies. Nothing on a device node or a FIFO. False when it fails.
  virtual bool UpdateStreamHeader() = 0;
  // Stream reads that delivered fewer bytes than the file's frame count promised (a file
  // truncated while it streams).
  virtual int GetStreamShortReads() const = 0;
  virtual int GetPosition() = 0;
  virtual void SeekTo(int frame, int channel) = 0;
  // Loads every frame into the destination (at least GetFrameCount frames); answers the frames.
  virtual int Load(IAudioBuf* destination) = 0;
  // Reads into the transfer block from startFrame (-1: the current position); answers the frames.
  virtual int ReadBlock(int startFrame) = 0;
  // Writes frames of the source (-1: all) through the transfer block in the file's format
  // (8, 16, 24 or 32 bits, integer or float).
  virtual void Save(IAudioBuf* source, int frames) = 0;
  virtual void WriteBlock(int startFrame, int frames) = 0;
  virtual void Close() = 0;

  // The file object's own operations that the opening routines call.
  virtual TFile& GetFile() = 0;
  virtual void SetFileName(IFileName* name) = 0;
  // Reads, applies and checks the header; the transfer block gets blockFrames frames.
  virtual void ReadHeader(int blockFrames) = 0;
  virtual void SetFrameCount(int frames) = 0;
  virtual void SetLoopOn(int on) = 0;
  virtual void SetLoopAlternating(int on) = 0;
  virtual void SetLoopParam3(int value) = 0;
  virtual void SetLoopStart(int frame) = 0;
  virtual void SetLoopEnd(int frame) = 0;
  virtual void SetRootKey(int key) = 0;
};

class TAudioFile : public TAudioBuf, public virtual IAudioFile {
 public:
  TAudioFile();
  ~TAudioFile() override;

  IFileName* GetFileName() override { return mpFileName.Get(); }
  int GetFrameCount() const override { return mFrameCount; }
  int GetHeaderFrameCount() const override { return std::max(mFrameCount, mHeaderFrames); }
  double GetDurationMs() const override;
  int GetLoopOn() const override { return mLoopOn; }
  int GetLoopAlternating() const override { return mLoopAlternating; }
  int GetLoopParam3() const override { return mLoopParam3; }
  int GetLoopStart() const override { return mLoopStart; }
  int GetLoopLength() const override { return mLoopEnd - mLoopStart; }
  int GetLoopEnd() const override { return mLoopEnd; }
  int GetRootKey() const override { return mRootKey; }
  IAudioAnalysis* GetAnalysis() const override { return mpAnalysis; }
  void AttachAnalysis(IAudioAnalysis* analysis) override { mpAnalysis = analysis; }
  int BeginStreamRead(int blockFrames, int startFrame) override;
  int RestartStreamRead(int frame) override;
  int ReadStreamBlock(IAudioBuf** out) override;
  void DecodeStreamBlock(IAudioBuf* block, int frames, int firstFrame) override;
  void EncodeStreamBlock(IAudioBuf* block, int frames, int firstFrame) override;
  void SetStreamLoop(int loop) override { mStreamLoop = loop; }
  IAudioBuf* BeginStreamWrite(int blockFrames) override;
  IAudioBuf* WriteStreamBlock(int frames) override;
  int EndStreamWrite() override;
  const TStreamStatus* GetStreamStatus() const override { return &mStreamStatus; }
  int KeepWrittenStreamFrames() override;
  bool UpdateStreamHeader() override;
  int GetStreamShortReads() const override { return mShortReads; }
  int GetPosition() override;
  void SeekTo(int frame, int channel) override;
  int Load(IAudioBuf* destination) override;
  int ReadBlock(int startFrame) override;
  void Save(IAudioBuf* source, int frames) override;
  void WriteBlock(int startFrame, int frames) override;
  void Close() override;

  TFile& GetFile() override { return mFile; }
  void SetFileName(IFileName* name) override;
  void SetFrameCount(int frames) override { mFrameCount = frames; }
  // What the header's sizes promise, kept apart from the frames present.
  void SetHeaderFrameCount(int frames) { mHeaderFrames = frames; }
  void SetLoopOn(int on) override { mLoopOn = on; }
  void SetLoopAlternating(int on) override { mLoopAlternating = on; }
  void SetLoopParam3(int value) override { mLoopParam3 = value; }
  void SetLoopStart(int frame) override { mLoopStart = frame; }
  void SetLoopEnd(int frame) override { mLoopEnd = frame; }
  void SetRootKey(int key) override { mRootKey = key; }

  virtual int64_t GetDataOffset() = 0;
  virtual int CommonChunkFirst() const = 0;
  virtual int ChunksInFileOrder() const = 0;
  virtual void BuildChunkTree() = 0;
  // Writes the header's counts (frames, data and file sizes) for `frames` frames; the file
  // object's own frame count is left as it is.
  virtual void WriteHeaderCounts(int frames) = 0;

  // The file's name as messages show it.
  TStr DisplayName() const;
  // Ownership of an analysis read from the file (the file holds it until then).
  IAudioAnalysis* TakeAnalysis();

 protected:
  // The stream's file position of a frame, computed from the data offset taken at its start.
  void SeekToFrame(int frame);
  void ReleaseStreams();
  void ConvertStreamSamples(IAudioBuf* block, int frames, int firstFrame, bool always);
  EPtr<IAudioBuf> mpStreamRead[2];
  EPtr<IAudioBuf> mpStreamWrite[2];
  EPtr<IAudioBuf> mpWrapBlock;
  void* mpSavedData[2] = {nullptr, nullptr};
  TStreamStatus mStreamStatus;
  int mStreamLoop = 0;
  int mInMemory = 0;
  int mWrapState = 0;
  int mReadIndex = 0;
  int mWriteIndex = 0;
  int mReadBlockFrames = 0;
  int mWriteBlockFrames = 0;
  int mStreamBytes = 0;
  int mLastBlockFrames = 0;
  int mShortReads = 0;
  int64_t mDataOffset = 0;

  TFile mFile;
  EPtr<IFileName> mpFileName;
  IAudioAnalysis* mpAnalysis = nullptr;
  EPtr<IBase> mpOwnedAnalysis;  // an analysis read from the file
  SampleConverter mConverter;
  int mFrameCount = 0;
  int mHeaderFrames = 0;
  int mLoopOn = 0;
  int mLoopAlternating = 0;
  int mLoopParam3 = 1;
  int mLoopStart = 0;
  int mLoopEnd = 0;
  int mRootKey = 60;
};

class TChunkedAudioFile : public TAudioFile {
 public:
  TChunkedAudioFile();
  ~TChunkedAudioFile() override;

  void ReadHeader(int blockFrames) override;
  void WriteHeader() override;
  void AttachAnalysis(IAudioAnalysis* analysis) override;
  void SeekToChunk(TFileChunk* chunk);
  void DeleteChunkTree();
  TFileChunk* GetChunkTree() const { return mpChunkTree; }
  // Keeps an analysis the reader created; it is attached by the "Anal" chunk's apply step.
  void AdoptAnalysis(IAudioAnalysis* analysis);

 protected:
  void SetChunkTree(TFileChunk* root);
  // Checks the root's id and form after the tree was read; throws when it is not this format.
  virtual void CheckRoot(TFileChunk* root) = 0;
  TFileChunk* mpChunkTree = nullptr;
};

class TWAVFile : public TChunkedAudioFile {
 public:
  TWAVFile();
  ~TWAVFile() override;
  int64_t GetDataOffset() override;
  int CommonChunkFirst() const override { return 1; }
  int ChunksInFileOrder() const override { return 0; }
  void BuildChunkTree() override;
  int FinishHeader() override { WriteHeaderCounts(mFrameCount); return 0; }
  void WriteHeaderCounts(int frames) override;

 protected:
  void CheckRoot(TFileChunk* root) override;
};

class TAIFFFile : public TChunkedAudioFile {
 public:
  TAIFFFile();
  ~TAIFFFile() override;
  int64_t GetDataOffset() override;
  int CommonChunkFirst() const override { return 1; }
  int ChunksInFileOrder() const override { return 0; }
  void BuildChunkTree() override;
  int FinishHeader() override { WriteHeaderCounts(mFrameCount); return 0; }
  void WriteHeaderCounts(int frames) override;

 protected:
  void CheckRoot(TFileChunk* root) override;
};

// The audio-file object for the name's file type: WAV (4) or AIFF (5); any other type throws
// "$1 is no WAV, AIFF or SD2 file!".
TAudioFile* OpenAudioFileByType(IFileName* name);
