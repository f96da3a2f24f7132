// Audio-file helpers shared by the buffers, tape decks and streaming: opening a file for
// reading or writing, creating a short empty file, and clipping a block to 16-bit range.
#pragma once

#include <cstdint>
#include <memory>

#include "qb/FileName.h"

// An audio-file object of the audio-file code (WAV or AIFF). Operations throw the errors of the
// file stream (TMessageError with the io/FileErrors.h ids) and of the header check.
class IAudioFile {
 public:
  virtual ~IAudioFile() = default;
  virtual void SetFileName(const VM::QB::FileName& name) = 0;
  virtual void OpenRead(const VM::QB::FileName& path) = 0;   // kMessageCannotOpenForReading
  virtual void OpenWrite(const VM::QB::FileName& path) = 0;  // kMessageCannotOpenForWriting
  virtual void ReadHeader(int32_t headerFlag) = 0;
  // Header fields 1..7: 1 the frame count, 5 and 6 the loop start and end.
  virtual void SetHeaderField(int32_t field, int32_t value) = 0;
  virtual int32_t GetFrameCount() const = 0;
  virtual int32_t GetLoopStart() const = 0;
  virtual int32_t GetLoopEnd() const = 0;
  virtual void SetBufferFormat(int32_t kind, int32_t second, int32_t bits, int32_t channels, int32_t rate,
                               int32_t frames, int32_t last) = 0;
  virtual void Attach(intptr_t attachment) = 0;
  virtual void BeginWriting() = 0;
  virtual void DisableProgress() = 0;
  // Writes frames of the channel blocks in pieces of pieceSize frames.
  virtual void SaveFrames(const float* const* channels, int32_t channelCount, int32_t frames, int32_t pieceSize) = 0;
};

// Where audio-file objects come from (installed by the audio-file code; tests install a
// stand-in). Without a factory, or when it gives no object, opening throws TMessageError
// kMessageCannotOpenForReading or kMessageCannotOpenForWriting.
class IAudioFileFactory {
 public:
  virtual ~IAudioFileFactory() = default;
  // The object for the file type of the name; throws "$1 is no WAV, AIFF or SD2 file!".
  virtual std::unique_ptr<IAudioFile> OpenByType(const VM::QB::FileName& name) = 0;
  virtual bool FileExists(const VM::QB::FileName& name);
};
IAudioFileFactory* SetAudioFileFactory(IAudioFileFactory* factory);  // returns the previous one

// Opens and checks the file; the loop is brought inside 0..frame count.
std::unique_ptr<IAudioFile> OpenAudioFileForReading(const VM::QB::FileName& path, int32_t headerFlag);
// Opens a new file with the format and the seven header values and writes its header.
std::unique_ptr<IAudioFile> OpenAudioFileForWriting(const VM::QB::FileName& path, int32_t kind, int32_t second,
                                                    int32_t bits, int32_t channels, int32_t rate,
                                                    const int32_t (&header)[7], intptr_t attachment);
// Writes a silent 16-bit file of 1024 frames at 44100 Hz unless a file exists at the path.
// Always answers 0.
int32_t CreateEmptyAudioFile(const VM::QB::FileName& path, int32_t channels);

// The largest 16-bit sample as a float (32767 / 32768).
constexpr float kClip16 = 0.999969482421875f;
// Clips every sample of the first `channels` blocks to +-kClip16; NaN becomes 0.
void ClipMultiChannelBuffer(float* const* buffer, int32_t channels, int32_t frames);
