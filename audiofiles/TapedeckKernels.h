// Tapedeck 1-Ch (440) and 2-Ch (441): the deck's voice-state record, its set-up, mode change
// and reset, the six control-event handlers and the two one-voice kernels that monitor, record
// and play back the tape, in memory or through the deck's disk stream. The handlers may run on
// the audio thread: they only queue the stream's jobs (without a lock or an allocation), and the
// kernel stands still while jobs are pending.
#pragma once

#include <cstdint>

#include "kernels/sample/SampleRecord.h"

class TSModul;
struct TModulMem;

namespace tapedeck {

struct Cells {
  static constexpr int32_t kRec = 0;  // f32: values last sent on the event outputs 0 to 4
  static constexpr int32_t kPlay = 1;
  static constexpr int32_t kWrp = 2;
  static constexpr int32_t kPse = 3;
  static constexpr int32_t kLng = 4;
  static constexpr int32_t kOwnerMem = 8;       // ptr: the module's TModulMem
  static constexpr int32_t kVoice = 9;          // i32
  static constexpr int32_t kOutL = 10;          // f32
  static constexpr int32_t kOutR = 11;          // f32 (0 in type 440)
  static constexpr int32_t kChannels = 14;      // i32
  static constexpr int32_t kTape = 15;          // ptr: IRecordBuffer
  static constexpr int32_t kBlock = 16;         // ptr: first block buffer
  static constexpr int32_t kRecordBlock = 17;   // ptr: record block buffer
  static constexpr int32_t kStream = 18;        // ptr: THDStreaming
  static constexpr int32_t kWriteIndex = 19;    // i32
  static constexpr int32_t kDiskFrames = 20;    // i32: frames written to disk
  static constexpr int32_t kCapacity = 21;      // i32
  static constexpr int32_t kLength = 22;        // i32: recorded frames
  static constexpr int32_t kRateRatio = 23;     // f32: tape rate / ensemble rate
  static constexpr int32_t kEnsembleRate = 24;  // f32
  static constexpr int32_t kSpeed = 25;         // f32
  static constexpr int32_t kMode = 34;          // i32: 0 disk, 1 memory
  static constexpr int32_t kState = 35;         // i32: kInitial, kStopped, kRecording, kPlaying
  static constexpr int32_t kPause = 36;         // i32
  static constexpr int32_t kPosIn = 37;         // f32, ms
  static constexpr int32_t kPosFrames = 38;     // f32, frames at the tape's rate
  static constexpr int32_t kRecOn = 43;         // i32
  static constexpr int32_t kPlayOn = 47;        // i32
  static constexpr int32_t kPseOn = 48;         // i32
  static constexpr int32_t kSentLength = 49;    // i32, ms
  static constexpr int32_t kRefresh = 50;       // i32
  static constexpr int32_t kPlayPos = 52;       // f64 in cells 52 and 53
  static constexpr int32_t kStep = 54;          // f32: tape frames per output sample
  static constexpr int32_t kBlockSize = 55;     // i32
  static constexpr int32_t kLoop = 60;          // i32
  static constexpr int32_t kPosOut = 61;        // f32, ms
  static constexpr int32_t kFields = 64;
  // Input links.
  static constexpr int32_t kInL = 0;
  static constexpr int32_t kInR = 1;
};

constexpr int32_t kInitial = 0;
constexpr int32_t kStopped = 2;
constexpr int32_t kRecording = 3;
constexpr int32_t kPlaying = 4;

constexpr int32_t kModeDisk = 0;
constexpr int32_t kModeMemory = 1;

// Recorded samples stay inside the 16-bit range.
constexpr double kClip = 32767.0 / 32768.0;

using Record = sample::Record<true>;

double PlayPosition(const Record& r);
void SetPlayPosition(const Record& r, double x);

// What the panel views show: the play position in tape frames (-1 without a tape),
// and the frames recorded so far while the deck records in memory (-1 otherwise).
float TapedeckReadPosition(TModulMem* mem);
float TapedeckWritePosition(TModulMem* mem);

void TapedeckInitVoice(TModulMem* mem, TSModul* module);
void TapedeckUpdateMode(TModulMem* mem, TSModul* module);
void TapedeckReset(TModulMem* mem, TSModul* module);

void TapedeckRecHandlerMono(TModulMem* mem, int32_t voice, uint32_t bits);
void TapedeckPlayHandlerMono(TModulMem* mem, int32_t voice, uint32_t bits);
void TapedeckLoopHandlerMono(TModulMem* mem, int32_t voice, uint32_t bits);
void TapedeckPauseHandlerMono(TModulMem* mem, int32_t voice, uint32_t bits);
void TapedeckPositionHandlerMono(TModulMem* mem, int32_t voice, uint32_t bits);
void TapedeckSpeedHandlerMono(TModulMem* mem, int32_t voice, uint32_t bits);

void TapedeckKernel1Ch(TModulMem* mem);
void TapedeckKernel2Ch(TModulMem* mem);

// Registers the record's pointer cells, the kernels and the handlers. At start-up.
void InstallTapedeckKernels();

}  // namespace tapedeck
