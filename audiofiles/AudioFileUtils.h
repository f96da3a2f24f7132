// Audio-file helpers shared by the buffers, tape decks and streaming: opening a file for
// reading or writing, creating a short empty file, and clipping a block to 16-bit range.
#pragma once

#include <cstdint>
#include <memory>

#include "audiofiles/AudioFile.h"
#include "qb/FileName.h"

// Where audio-file objects come from (InstallAudioFileFactory at start-up). Without a factory,
// or when it gives no object, opening throws TMessageError kMessageCannotOpenForReading or
// kMessageCannotOpenForWriting (io/FileErrors.h).
class IAudioFileFactory {
 public:
  virtual ~IAudioFileFactory() = default;
  // The object for the file type of the name; throws "$1 is no WAV, AIFF or SD2 file!".
  virtual EPtr<IAudioFile> OpenByType(const VM::QB::FileName& name) = 0;
  virtual bool FileExists(const VM::QB::FileName& name);
};
IAudioFileFactory* SetAudioFileFactory(IAudioFileFactory* factory);  // returns the previous one
// Installs the factory of the WAV and AIFF file objects.
void InstallAudioFileFactory();

// Opens and checks the file; the loop is brought inside 0..frame count.
EPtr<IAudioFile> OpenAudioFileForReading(const VM::QB::FileName& path, int32_t headerFlag);
// Opens a new file with the format and the seven header values and writes its header.
// The header values: frame count, loop on, alternating, third loop value, loop start, loop end,
// root key.
EPtr<IAudioFile> OpenAudioFileForWriting(const VM::QB::FileName& path, int32_t kind, int32_t second, int32_t bits,
                                         int32_t channels, int32_t rate, const int32_t (&header)[7],
                                         IAudioAnalysis* analysis);
// Opens a recording's file as OpenAudioFileForWriting does, but under its own name from the
// start (TFile::OpenGrowing) and with a header that counts no frames yet: the stream writer
// counts them in as it writes (IAudioFile::UpdateStreamHeader).
EPtr<IAudioFile> OpenAudioFileForRecording(const VM::QB::FileName& path, int32_t bits, int32_t channels, int32_t rate);
// The sample format a file of the name is written in, from the format of the data's own file:
// its bits and float flag where the name's file type holds them (floats only in WAV files),
// 16-bit integers otherwise (also for bits outside 1..32, as for data of no file).
struct AudioFileFormat {
  int32_t bits = 16, isFloat = 0;
};
AudioFileFormat SaveFormatFor(const VM::QB::FileName& name, int32_t bits, int32_t isFloat);

// The name with the file type of its extension when it carries none; a name without a known
// extension gets the WAVE type.
VM::QB::FileName WithAudioFileType(const VM::QB::FileName& name);

// Writes a silent 16-bit file of 1024 frames at 44100 Hz unless a file exists at the path.
// Answers 0, or -1 when writing the file failed (no file is left then).
int32_t CreateEmptyAudioFile(const VM::QB::FileName& path, int32_t channels);

// The largest 16-bit sample as a float (32767 / 32768).
constexpr float kClip16 = 0.999969482421875f;
// Clips every sample of the first `channels` blocks to +-kClip16; a NaN or an infinity becomes 0
// (the output clip's rule, qb/UnitLimit.h), so no recording holds one.
void ClipMultiChannelBuffer(float* const* buffer, int32_t channels, int32_t frames);
