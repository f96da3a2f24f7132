// Tapedeck 1-Ch and 2-Ch: set-up, handlers and kernels over the deck's voice-state record.
#include "audiofiles/TapedeckKernels.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "audiofiles/AudioBuf.h"
#include "audiofiles/AudioFile.h"
#include "audiofiles/AudioFileUtils.h"
#include "audiofiles/HDStreaming.h"
#include "audiofiles/MultiChannelBuffer.h"
#include "audiofiles/RecordBuffer.h"
#include "audiofiles/ModuleBuffers.h"
#include "engine/FanOut.h"
#include "engine/TAudioEngine.h"
#include "engine/TModulMem.h"
#include "kernels/sample/SampleSelection.h"
#include "qb/FileSystem.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"

namespace tapedeck {

namespace {

using C = Cells;

constexpr int32_t kTypeMono = 440;
constexpr int32_t kTypeStereo = 441;
// The cells of the record that hold pointers. TapedeckInitVoice fills these same cells, and both
// module types register them, so a new pointer cell has to be added here as well.
constexpr std::array<int32_t, 5> kPointerCells = {C::kOwnerMem, C::kTape, C::kBlock, C::kRecordBlock, C::kStream};

// Lower bound of the block size in BlockSizeOf, and also the size used when no engine is found,
// because 0 frames is clamped up to it.
constexpr int32_t kMinBlockSize = 102;

constexpr int32_t kRoutineRec = 119;
constexpr int32_t kRoutinePlay = 120;
constexpr int32_t kRoutineLoop = 121;
constexpr int32_t kRoutinePause = 238;
constexpr int32_t kRoutinePos = 239;
constexpr int32_t kRoutineSpeed = 247;

// The handlers, the set-up functions and the position readers test this before they build a
// Record, and leave the memory alone when it fails.
bool Usable(TModulMem* mem) { return Record::Usable(mem, C::kFields, C::kOwnerMem); }

// Events other than Pse are dropped while the memory has no owner or its ensemble recalls.
bool Dropped(const TModulMem* mem) {
  const TSModul* owner = mem->mpMod;
  return owner == nullptr || (owner->mpEnsemble != nullptr && owner->mpEnsemble->GetRecallDepth() != 0);
}

float Value(uint32_t bits) { return std::bit_cast<float>(bits); }

IRecordBuffer* TapeOf(const Record& r) { return r.Ptr<IRecordBuffer>(C::kTape); }
IAudioBuf* BufOf(const Record& r) {
  IRecordBuffer* tape = TapeOf(r);
  return tape != nullptr ? tape->GetAudioBuf() : nullptr;
}

// Stores the value in its output cell and sends it on event output k.
void Send(const Record& r, int32_t k, float value) {
  // The cell index doubles as the output number. The cell is written even when no owner memory is
  // set; then just the event is left out.
  r.F(k) = value;
  if (auto* owner = r.Ptr<TModulMem>(C::kOwnerMem)) events::SendEventBits(owner, k, 0, std::bit_cast<uint32_t>(value));
}

// A flag cell's event state: sends `value` when the flag changes to `on`.
void SendOnChange(const Record& r, int32_t flag, int32_t k, bool on) {
  // The flag cell keeps the last state sent, so the kernel can call this on every frame and an
  // event goes out on a change alone: from off, the calls on, on, off send 1, nothing, 0.
  if ((r.I(flag) != 0) == on) return;
  r.SetI(flag, on ? 1 : 0);
  Send(r, k, on ? 1.0f : 0.0f);
}

double Clip(double x) {
  if (x > kClip) return kClip;
  if (x < -kClip) return -kClip;
  return x;
}

// A position taken from an event: NaN and negative positions become 0.
double Sanitized(double frames) { return frames >= 0.0 ? frames : 0.0; }

THDStreaming* StreamOf(const Record& r) { return r.Ptr<THDStreaming>(C::kStream); }
bool DiskMode(const Record& r) { return r.I(C::kMode) == kModeDisk; }
// The disk stream of a deck in disk mode; none in memory mode.
THDStreaming* DiskStreamOf(const Record& r) { return DiskMode(r) ? StreamOf(r) : nullptr; }

// `compared` is the length held against the one sent; the truncated length is what is sent.
void SendLengthIfChanged(const Record& r, double compared, int32_t ms) {
  // With 1500 sent before and a file of 1500.4 ms, the exact form finds a difference and sends
  // 1500 again, while the truncated form compares 1500 with 1500 and stays silent.
  if (compared == static_cast<double>(r.I(C::kSentLength))) return;
  r.SetI(C::kSentLength, ms);
  Send(r, C::kLng, static_cast<float>(ms));
}

// exact: the set-up's form, which compares the file's duration before it is truncated.
void LengthUpdate(const Record& r, bool exact) {
  if (DiskMode(r)) {
    THDStreaming* stream = StreamOf(r);
    const IAudioFile* file = stream != nullptr ? stream->GetAudioFile() : nullptr;
    if (file == nullptr) return;
    const double ms = file->GetDurationMs();
    const int32_t whole = sample::SaturatingInt(ms);
    SendLengthIfChanged(r, exact ? ms : whole, whole);
    return;
  }
  IRecordBuffer* tape = TapeOf(r);
  IAudioBuf* buf = BufOf(r);
  if (tape == nullptr || buf == nullptr || buf->GetSampleRate() <= 0) return;
  const double ms = static_cast<double>(tape->GetRecordedFrames()) * 1000.0 / buf->GetSampleRate();
  const int32_t whole = sample::SaturatingInt(ms);
  SendLengthIfChanged(r, whole, whole);
}

// Tape frames to move per kernel call. The ratio is tape rate over ensemble rate: a 22050 Hz tape
// in a 44100 Hz ensemble at speed 2 gives 0.5 * 2 = 1. Call this after any change of either
// factor, or playback goes on at the old step.
void UpdateStep(const Record& r) { r.F(C::kStep) = r.F(C::kRateRatio) * r.F(C::kSpeed); }

void StartRecording(const Record& r, int32_t channels) {
  if (r.I(C::kState) == kRecording) return;
  IRecordBuffer* tape = TapeOf(r);
  const auto rate = static_cast<int32_t>(r.F(C::kEnsembleRate));
  if (THDStreaming* stream = DiskStreamOf(r)) stream->StartPreparedRecording(16, channels, rate, false);
  // The views read the tape's rate on the GUI thread: it is written only when it changes.
  IAudioBuf* taped = tape != nullptr ? tape->GetAudioBuf() : nullptr;
  if (tape != nullptr && (taped == nullptr || taped->GetSampleRate() != rate)) tape->SetSampleRate(rate);
  if (auto* block = r.Ptr<TMultiChannelBuffer>(C::kRecordBlock)) block->mSampleRate = rate;
  if (tape != nullptr && !tape->IsDiskMode()) {
    r.SetI(C::kMode, kModeMemory);
    // The buffer is fetched again after SetSampleRate, so the ratio comes from the rate the tape
    // reports now and not from the one before the recording.
    IAudioBuf* buf = tape->GetAudioBuf();
    if (buf != nullptr && r.F(C::kEnsembleRate) > 0.0f)
      r.F(C::kRateRatio) = static_cast<float>(buf->GetSampleRate() / static_cast<double>(r.F(C::kEnsembleRate)));
    UpdateStep(r);
  }
  r.SetI(C::kDiskFrames, 0);
  r.SetI(C::kWriteIndex, 0);
  r.SetI(C::kState, kRecording);
}

// Clips the first `frames` frames of the record block and hands them to the stream.
void HandOverBlock(const Record& r, THDStreaming* stream, int32_t frames) {
  auto* block = r.Ptr<TMultiChannelBuffer>(C::kRecordBlock);
  if (block == nullptr || frames <= 0) return;
  // Frames and channels are both cut to what the block holds, so neither the clipping nor the
  // transfer goes past its arrays. Clipping changes the block in place.
  frames = std::min(frames, block->mNumFrames);
  ClipMultiChannelBuffer(block->mppData, std::min(r.I(C::kChannels), block->mNumChannels), frames);
  stream->TransferBlock(frames, block->mppData, 0);
}

void StopRecording(const Record& r) {
  // Set even when nothing was being recorded. The kernel then checks the length on its next call
  // that is neither paused nor recording.
  r.SetI(C::kRefresh, 1);
  if (r.I(C::kState) != kRecording) return;
  r.SetI(C::kState, kStopped);
  THDStreaming* stream = DiskStreamOf(r);
  if (stream != nullptr) {
    // The last block, partly filled, is clipped like every full one before it goes to disk.
    HandOverBlock(r, stream, r.I(C::kWriteIndex));
    stream->StopRecording(false);
    // The write index counts just the unfinished block, so it is added to the frames already
    // handed over: 1024 on disk and an index of 100 make a length of 1124. An index of 0 hands
    // over nothing and adds nothing.
    r.SetI(C::kDiskFrames, r.I(C::kDiskFrames) + r.I(C::kWriteIndex));
    r.SetI(C::kLength, r.I(C::kDiskFrames));
  } else {
    r.SetI(C::kLength, r.I(C::kWriteIndex));
  }
  if (IRecordBuffer* tape = TapeOf(r)) {
    tape->SetRecordedFrames(r.I(C::kLength));
    if (stream == nullptr) tape->MarkModified();
  }
}

// Memory mode: the play position moved into the recording, or false when the deck stops.
bool WrapPosition(const Record& r, double* pos, int32_t len) {
  // The negated comparison also catches NaN, which would fail a plain test for below zero.
  if (!(*pos >= 0.0)) *pos = 0.0;
  if (*pos < len + 1.0) return true;
  if (r.I(C::kLoop) == 0 || len <= 0) return false;
  // A position several lengths past the end comes back into the recording at once.
  *pos = 1.0 + std::fmod(*pos - 1.0, static_cast<double>(len));
  return true;
}

template <bool Stereo>
void RecordingStep(const Record& r, float inL, float inR) {
  auto* block = r.Ptr<TMultiChannelBuffer>(C::kRecordBlock);
  const double rate = block != nullptr && block->mSampleRate > 0 ? block->mSampleRate : r.F(C::kEnsembleRate);
  const int32_t w = r.I(C::kWriteIndex);
  THDStreaming* stream = DiskStreamOf(r);
  // In disk mode the write index starts again with each block, so the handed-over frames are added
  // to get the position in the whole recording.
  const int32_t recorded = stream != nullptr ? r.I(C::kDiskFrames) + w : w;
  r.F(C::kPosOut) = rate > 0.0 ? static_cast<float>(recorded * 1000.0 / rate) : 0.0f;
  if (DiskMode(r) && (stream == nullptr || stream->GetState() != THDStreaming::kRecording)) return;  // waits for the stream
  // In disk mode this is reached once the stream is recording, so the Rec event can come some
  // calls after the Rec handler set the state.
  SendOnChange(r, C::kRecOn, C::kRec, true);
  SendOnChange(r, C::kPlayOn, C::kPlay, false);
  if (stream != nullptr) {
    const int32_t size = std::min(r.I(C::kBlockSize), block != nullptr ? block->mNumFrames : 0);
    if (block == nullptr || w >= size) {
      StopRecording(r);
      return;
    }
    // Samples enter the block unclipped, as HandOverBlock clips them together; memory mode below
    // has no such step and clips each sample as it is stored.
    if constexpr (Stereo) block->mppData[1][w] = inR;
    block->mppData[0][w] = inL;
    r.SetI(C::kWriteIndex, w + 1);
    if (w + 1 >= size) {
      // At size 512 the frame written at index 511 completes the block: 512 frames are handed over
      // and counted, and the next sample goes to index 0.
      HandOverBlock(r, stream, size);
      r.SetI(C::kDiskFrames, r.I(C::kDiskFrames) + size);
      r.SetI(C::kWriteIndex, 0);
    }
    return;
  }
  IAudioBuf* buf = BufOf(r);
  if (buf == nullptr || w >= buf->GetNumFrames()) {
    StopRecording(r);
    return;
  }
  if constexpr (Stereo) buf->SetSample(w, static_cast<float>(Clip(inR)), 1);
  buf->SetSample(w, static_cast<float>(Clip(inL)), 0);
  r.SetI(C::kWriteIndex, w + 1);
  // Stops on the frame that fills the tape. The index is advanced first because StopRecording
  // takes the recorded length from it.
  if (w + 1 >= r.I(C::kCapacity)) StopRecording(r);
}

// The Pos output of a playback at the play position, in ms of the recording.
void SetPlayedPos(const Record& r, double pos) {
  // Ensemble rate times ratio gives back the tape's own rate: 44100 * 0.5 = 22050, so position
  // 11025 shows as 500 ms.
  const double framesPerSecond = static_cast<double>(r.F(C::kEnsembleRate)) * r.F(C::kRateRatio);
  r.F(C::kPosOut) = framesPerSecond > 0.0 ? static_cast<float>(pos * 1000.0 / framesPerSecond) : 0.0f;
}

// The deck stops and goes back to the Pos position.
void StopPlaying(const Record& r) {
  // The Play output is not switched off here. kPlayOn stays set until the kernel next runs in the
  // stopped state, which sends the 0.
  r.SetI(C::kState, kStopped);
  SetPlayPosition(r, r.F(C::kPosFrames));
}

template <bool Stereo>
void DiskPlaybackStep(const Record& r, THDStreaming* stream) {
  if (stream->GetState() != THDStreaming::kPlaying) {
    // Before the playback began the deck waits for the stream, monitoring; a stream that stops
    // after it began (a failed read it has reset) ends the playback as the failed read would.
    if (r.I(C::kPlayOn) != 0) StopPlaying(r);
    return;
  }
  SendOnChange(r, C::kRecOn, C::kRec, false);
  // First frame of a playback: the frame count and rate are taken now that the stream is playing,
  // and the step is recomputed before the position is advanced with it.
  if (r.I(C::kPlayOn) == 0) {
    SendOnChange(r, C::kPlayOn, C::kPlay, true);
    r.SetI(C::kCapacity, stream->GetFrameCount());
    if (r.F(C::kEnsembleRate) > 0.0f)
      r.F(C::kRateRatio) = static_cast<float>(stream->GetSampleRate() / static_cast<double>(r.F(C::kEnsembleRate)));
    UpdateStep(r);
  }
  const double prev = PlayPosition(r);
  double pos = prev;
  float outL = 0.0f, outR = 0.0f;
  bool ok = stream->ReadBlock(&outL, &pos, 0) != 0;
  // The call stands before the && so the right channel is read even when the left one failed;
  // either failure ends the playback.
  if constexpr (Stereo) ok = stream->ReadBlock(&outR, &pos, 1) != 0 && ok;
  if (!ok) {
    StopPlaying(r);
    stream->StopPlayback(false);
    return;
  }
  r.F(C::kOutL) = outL;
  if constexpr (Stereo) r.F(C::kOutR) = outR;
  // ReadBlock may move the position. A jump back of more than two frames counts as a loop wrap,
  // such as from 1000.5 to 0.5; smaller corrections send nothing.
  if (prev > pos + 2.0) Send(r, C::kWrp, 1.0f);
  SetPlayedPos(r, pos);
  SetPlayPosition(r, pos + r.F(C::kStep));
}

template <bool Stereo>
void PlaybackStep(const Record& r) {
  if (DiskMode(r)) {
    if (THDStreaming* stream = StreamOf(r)) DiskPlaybackStep<Stereo>(r, stream);
    return;
  }
  SendOnChange(r, C::kRecOn, C::kRec, false);
  SendOnChange(r, C::kPlayOn, C::kPlay, true);
  IAudioBuf* buf = BufOf(r);
  // The tape may have been replaced by a shorter one since the set-up.
  const int32_t len = buf != nullptr ? std::min(r.I(C::kLength), buf->GetNumFrames()) : 0;
  double pos = PlayPosition(r);
  if (buf == nullptr || !WrapPosition(r, &pos, len)) {
    StopPlaying(r);
    return;
  }
  // WrapPosition has made the position non-negative, so the cast rounds down and f lies in [0, 1).
  // Position 10.25 gives frame 10 plus a quarter of the way to frame 11.
  const auto i = static_cast<int32_t>(pos);
  const double f = pos - i;
  const double l0 = buf->GetSampleWrapped(i, 0), l1 = buf->GetSample(i + 1, 0);
  r.F(C::kOutL) = static_cast<float>(l0 + (l1 - l0) * f);
  if constexpr (Stereo) {
    const double r0 = buf->GetSampleWrapped(i, 1), r1 = buf->GetSample(i + 1, 1);
    r.F(C::kOutR) = static_cast<float>(r0 + (r1 - r0) * f);
  }
  SetPlayedPos(r, pos);
  SetPlayPosition(r, pos + r.F(C::kStep));
}

// Handles one frame per call. The order matters: pending stream jobs hold everything, pause comes
// before any recording or playing, and the length is sent outside recordings. The state is read
// once, so a stop made inside a step shows its effects on the next call.
template <bool Stereo>
void Kernel(TModulMem* mem) {
  const Record r(mem);
  // While the stream has jobs to run the deck stands: outputs held, nothing recorded.
  if (const THDStreaming* stream = DiskStreamOf(r); stream != nullptr && stream->HasPendingJobs()) return;
  const int32_t state = r.I(C::kState);
  if (state == kStopped) {
    SendOnChange(r, C::kRecOn, C::kRec, false);
    SendOnChange(r, C::kPlayOn, C::kPlay, false);
    r.F(C::kPosOut) = 0.0f;
    r.SetI(C::kDiskFrames, 0);
  }
  const float inL = r.InFloat(C::kInL);
  const float inR = Stereo ? r.InFloat(C::kInR) : 0.0f;
  if (r.I(C::kPause) != 0) {
    SendOnChange(r, C::kPseOn, C::kPse, true);
    // A paused playback is silent, while a paused recording or a stopped deck still passes its
    // input. Positions and indices stay as they are, so the deck resumes where it stood.
    const bool playing = state == kPlaying;
    r.F(C::kOutL) = playing ? 0.0f : inL;
    r.F(C::kOutR) = playing ? 0.0f : inR;
    return;
  }
  SendOnChange(r, C::kPseOn, C::kPse, false);
  // The input goes out first and a playback that delivers a frame overwrites it, so a deck that
  // records, is stopped or waits for its stream lets the input through.
  r.F(C::kOutL) = inL;
  r.F(C::kOutR) = inR;
  if (state == kRecording) {
    RecordingStep<Stereo>(r, inL, inR);
    return;
  }
  if (r.I(C::kRefresh) != 0) {
    r.SetI(C::kRefresh, 0);
    LengthUpdate(r, false);
  }
  if (state == kPlaying) PlaybackStep<Stereo>(r);
}

// The ensemble's rate of the module, as the deck keeps it.
float EnsembleRateOf(const TSModul* m) {
  // The fallback keeps the result above zero, which TapedeckInitVoice relies on when it divides by
  // it.
  const int32_t rate = m != nullptr && m->mpEnsemble != nullptr ? m->mpEnsemble->GetSampleRate() : 0;
  return static_cast<float>(rate > 0 ? rate : 44100);
}

// The engine's audio block at set-up, the size of the blocks a disk recording hands over.
int32_t BlockSizeOf(const TSModul* m) {
  TAudioEngine* engine = nullptr;
  if (m->mpEnsemble != nullptr) engine = dynamic_cast<TAudioEngine*>(m->mpEnsemble->GetEngine());
  const int32_t frames = engine != nullptr ? engine->GetBlockFrames() : 0;
  return std::clamp(frames, kMinBlockSize, kTapedeckBlockFrames);
}

}  // namespace

double PlayPosition(const Record& r) {
  // The position is a double spread over two neighbouring 32-bit cells; SetPlayPosition splits it
  // in the same order, and the two must change together. A single float holds every whole frame
  // just up to 16777216, about 380 seconds at 44100 Hz.
  const std::array<uint32_t, 2> cells = {static_cast<uint32_t>(r.I(C::kPlayPos)), static_cast<uint32_t>(r.I(C::kPlayPos + 1))};
  return std::bit_cast<double>(cells);
}

void SetPlayPosition(const Record& r, double x) {
  const auto cells = std::bit_cast<std::array<uint32_t, 2>>(x);
  r.SetI(C::kPlayPos, static_cast<int32_t>(cells[0]));
  r.SetI(C::kPlayPos + 1, static_cast<int32_t>(cells[1]));
}

float TapedeckReadPosition(TModulMem* mem) {
  if (!Usable(mem)) return -1.0f;
  const Record r(mem);
  if (TapeOf(r) == nullptr) return -1.0f;
  return static_cast<float>(PlayPosition(r));
}

float TapedeckWritePosition(TModulMem* mem) {
  if (!Usable(mem)) return -1.0f;
  const Record r(mem);
  // In disk mode the write index is a place in the current block, not on the tape, so no position
  // is reported.
  if (r.I(C::kState) != kRecording || DiskMode(r)) return -1.0f;
  return static_cast<float>(r.I(C::kWriteIndex));
}

void TapedeckInitVoice(TModulMem* mem, TSModul* module) {
  if (!Usable(mem) || module == nullptr) return;
  const Record r(mem);
  r.P(C::kOwnerMem) = mem;
  r.SetI(C::kVoice, 0);
  const float speed = r.F(C::kSpeed);
  // A speed already in the record survives a new set-up if it lies above 0 and up to 10;
  // otherwise, NaN included, it becomes 1.
  if (!(speed > 0.0f && speed <= 10.0f)) r.F(C::kSpeed) = 1.0f;
  r.SetI(C::kChannels, module->mType == kTypeMono ? 1 : 2);
  r.P(C::kTape) = module->mpRecordBuffer;
  r.P(C::kBlock) = module->mpChannelBuffer[0];
  r.P(C::kRecordBlock) = module->mpChannelBuffer[1];
  r.P(C::kStream) = module->mpStream;
  const float rate = EnsembleRateOf(module);
  r.F(C::kEnsembleRate) = rate;
  r.SetI(C::kBlockSize, BlockSizeOf(module));
  IRecordBuffer* tape = module->mpRecordBuffer;
  IAudioBuf* buf = tape != nullptr ? tape->GetAudioBuf() : nullptr;
  THDStreaming* stream = module->mpStream;
  if (tape != nullptr && tape->IsDiskMode()) {
    r.SetI(C::kMode, kModeDisk);
    r.F(C::kRateRatio) = stream != nullptr ? static_cast<float>(stream->GetSampleRate() / rate) : 44100.0f / rate;
    if (stream != nullptr) {
      // The jobs queued later, also from the audio thread, only refer to the name.
      const VM::QB::FileName& name = tape->GetFileName();
      stream->PrepareFileName(TStr::FromStd(name.path()));
      // The deck's file is opened and cued; Play starts it.
      if (stream->GetState() == THDStreaming::kIdle && tape->HasFileName() && VM::QB::FileExists(name)) {
        stream->SetStartPosition(sample::SaturatingInt(r.F(C::kPosFrames)));
        stream->StartPreparedPlayback(r.I(C::kChannels), r.I(C::kLoop), true);
      }
    }
  } else {
    r.SetI(C::kMode, kModeMemory);
    r.F(C::kRateRatio) = buf != nullptr ? static_cast<float>(buf->GetSampleRate() / static_cast<double>(rate)) : 1.0f;
    r.SetI(C::kCapacity, buf != nullptr ? buf->GetNumFrames() : 0);
    r.SetI(C::kLength, tape != nullptr ? tape->GetRecordedFrames() : 0);
  }
  UpdateStep(r);
  r.SetI(C::kRefresh, 1);
  LengthUpdate(r, true);
}

void TapedeckUpdateMode(TModulMem* mem, TSModul* module) {
  if (!Usable(mem) || module == nullptr) return;
  const Record r(mem);
  r.P(C::kTape) = module->mpRecordBuffer;
  r.SetI(C::kMode, module->mpRecordBuffer != nullptr && module->mpRecordBuffer->IsDiskMode() ? kModeDisk : kModeMemory);
  // The set-up derives tape and mode again and renews what depends on them: ratio, step, capacity
  // and length.
  TapedeckInitVoice(mem, module);
}

void TapedeckReset(TModulMem* mem, TSModul* module) {
  if (!Usable(mem) || module == nullptr) return;
  const Record r(mem);
  // Comes before the indices are cleared, because a running recording still needs them to hand
  // over its last block and to store its length.
  StopRecording(r);
  if (THDStreaming* stream = DiskStreamOf(r)) stream->Reset(false);
  r.SetI(C::kState, kStopped);
  r.SetI(C::kDiskFrames, 0);
  r.SetI(C::kWriteIndex, 0);
  r.F(C::kPosIn) = 0.0f;
  SetPlayPosition(r, 0.0);
}

void TapedeckSpeedHandlerMono(TModulMem* mem, int32_t, uint32_t bits) {
  if (!Usable(mem) || Dropped(mem)) return;
  const Record r(mem);
  const float x = Value(bits);
  r.F(C::kSpeed) = x > 0.0f ? x : 0.0f;  // negative and NaN speeds stand still
  UpdateStep(r);
}

void TapedeckPositionHandlerMono(TModulMem* mem, int32_t, uint32_t bits) {
  if (!Usable(mem) || Dropped(mem)) return;
  const Record r(mem);
  const float x = Value(bits);
  r.F(C::kPosIn) = x;
  // From ms to tape frames: 500 ms at 44100 Hz with ratio 0.5 is 11025. The result is also kept in
  // kPosFrames, where Play starts and to which a stop returns.
  const double frames = Sanitized(static_cast<double>(x) * r.F(C::kEnsembleRate) * r.F(C::kRateRatio) * 0.001);
  r.F(C::kPosFrames) = static_cast<float>(frames);
  if (THDStreaming* stream = DiskStreamOf(r)) stream->SetStartPosition(sample::SaturatingInt(frames));
  else SetPlayPosition(r, frames);
}

void TapedeckPauseHandlerMono(TModulMem* mem, int32_t, uint32_t bits) {
  if (!Usable(mem)) return;
  // Sets the flag alone; the kernel sends the Pse event and holds the deck, whose state is left
  // unchanged.
  Record(mem).SetI(C::kPause, Value(bits) > 0.0f ? 1 : 0);
}

void TapedeckLoopHandlerMono(TModulMem* mem, int32_t, uint32_t bits) {
  if (!Usable(mem) || Dropped(mem)) return;
  const Record r(mem);
  const bool loop = Value(bits) > 0.0f;
  r.SetI(C::kLoop, loop ? 1 : 0);
  // Goes to the stream in memory mode too, unlike the other handlers' calls that need disk mode.
  if (THDStreaming* stream = StreamOf(r)) stream->SetLoop(loop);
}

void TapedeckPlayHandlerMono(TModulMem* mem, int32_t, uint32_t bits) {
  if (!Usable(mem) || Dropped(mem)) return;
  const Record r(mem);
  const int32_t state = r.I(C::kState);
  if (state == kRecording) return;
  THDStreaming* stream = DiskStreamOf(r);
  if (!(Value(bits) > 0.0f)) {
    StopPlaying(r);
    if (stream != nullptr) stream->StopPlayback(false);
    return;
  }
  // A repeated Play is ignored in disk mode, but in memory mode it starts again from the Pos
  // position.
  if (state == kPlaying && DiskMode(r)) return;
  r.SetI(C::kRefresh, 1);
  SetPlayPosition(r, r.F(C::kPosFrames));
  if (DiskMode(r)) {
    if (stream == nullptr) return;
    const bool loop = r.I(C::kLoop) != 0;
    const int32_t streamState = stream->GetState();
    if (streamState == THDStreaming::kRecording) return;
    // An idle stream has to be started here; one that is already past idle is left as it is. The
    // deck counts as playing from now on, and DiskPlaybackStep waits until the stream does too.
    if (streamState == THDStreaming::kIdle) stream->StartPreparedPlayback(r.I(C::kChannels), r.I(C::kLoop), false);
    stream->EnableBlockOverlap(loop);
    r.SetI(C::kState, kPlaying);
    return;
  }
  IRecordBuffer* tape = TapeOf(r);
  // A deck without content keeps its state, so no Play event follows.
  if (tape != nullptr && tape->HasContent()) r.SetI(C::kState, kPlaying);
}

void TapedeckRecHandlerMono(TModulMem* mem, int32_t, uint32_t bits) {
  if (!Usable(mem) || Dropped(mem)) return;
  const Record r(mem);
  if (Value(bits) > 0.0f) {
    if (r.I(C::kState) == kRecording) return;
    r.SetI(C::kState, kStopped);
    // The stream is reset before StartRecording gives it the new job, which ends a playback that
    // was cued or running. The Play output goes to 0 later, in RecordingStep.
    if (THDStreaming* stream = StreamOf(r)) stream->Reset(false);
    IAudioBuf* buf = BufOf(r);
    StartRecording(r, buf != nullptr ? buf->GetNumChannels() : r.I(C::kChannels));
  } else if (r.I(C::kState) == kRecording) {
    // Ends the recording first, so that the last block and the stop reach the stream before the
    // playback request.
    StopRecording(r);
    // The new file is opened for a later Play.
    if (THDStreaming* stream = DiskStreamOf(r)) stream->StartPreparedPlayback(r.I(C::kChannels), r.I(C::kLoop), false);
  }
}

void TapedeckKernel1Ch(TModulMem* mem) { Kernel<false>(mem); }
void TapedeckKernel2Ch(TModulMem* mem) { Kernel<true>(mem); }

void InstallTapedeckKernels() {
  for (int32_t type : {kTypeMono, kTypeStereo})
    RegisterPointerCells(type, kPointerCells.data(), static_cast<int32_t>(kPointerCells.size()));
  // The kernels differ by channel count, while the handlers below serve both types and read the
  // count from the record where they need it.
  sample::RegisterFixedMonoSampleKernel(kTypeMono, &TapedeckKernel1Ch);
  sample::RegisterFixedMonoSampleKernel(kTypeStereo, &TapedeckKernel2Ch);
  sample::RegisterSampleEventRoutine(kRoutineRec, nullptr, &TapedeckRecHandlerMono);
  sample::RegisterSampleEventRoutine(kRoutinePlay, nullptr, &TapedeckPlayHandlerMono);
  sample::RegisterSampleEventRoutine(kRoutineLoop, nullptr, &TapedeckLoopHandlerMono);
  sample::RegisterSampleEventRoutine(kRoutinePause, nullptr, &TapedeckPauseHandlerMono);
  sample::RegisterSampleEventRoutine(kRoutinePos, nullptr, &TapedeckPositionHandlerMono);
  sample::RegisterSampleEventRoutine(kRoutineSpeed, nullptr, &TapedeckSpeedHandlerMono);
}

}  // namespace tapedeck
