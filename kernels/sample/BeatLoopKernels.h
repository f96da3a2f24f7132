// Vizu Reze (226): a sample map played as 16th-note slices that follow a clock of 96 ticks per
// bar at C. The record (the re-synthesis record with fields of its own), the voice and zone
// set-ups, the loop window, the slice engine, the handlers 135 to 138 and the 12 kernels (map
// kind x quality x voice form, one body).
#pragma once

#include <array>
#include <cstdint>

#include "kernels/sample/ResynthKernels.h"

class TSModul;
struct TModulMem;

namespace sample {

struct BeatLoopVoiceState : ResynthVoiceState {
  static constexpr int32_t kLen = 0;             // f32: event output 0, length in ms
  static constexpr int32_t kL16 = 1;             // f32: event output 1, length in 16th notes
  static constexpr int32_t kP16 = 2;             // f32: event output 2, position in the loop
  static constexpr int32_t kCt16 = 3;            // f32: event output 3, 16ths since the restart
  static constexpr int32_t kFramesPer16th = 104;
  static constexpr int32_t kNum16ths = 105;      // i32
  static constexpr int32_t kPos16 = 106;         // i32
  static constexpr int32_t kTickSamples = 107;   // i32: samples between the last two clock ticks
  static constexpr int32_t kTickCount = 108;     // i32: ticks since the restart; 0 restarts
  static constexpr int32_t kFadeTarget = 109;
  static constexpr int32_t kSamplesSinceTick = 110;  // i32
  static constexpr int32_t kNotifyPending = 111;     // i32
  static constexpr int32_t kFields = 112;
};

constexpr std::array<RecordField, BeatLoopVoiceState::kFields> DescribeBeatLoopRecord() {
  using C = BeatLoopVoiceState;
  std::array<RecordField, C::kFields> f = DescribeResynthFields<C::kFields>();
  for (int32_t k : {C::kNum16ths, C::kPos16, C::kTickSamples, C::kTickCount, C::kSamplesSinceTick, C::kNotifyPending})
    f[static_cast<size_t>(k)].kind = FieldKind::kI32;
  return f;
}
constexpr std::array<RecordField, BeatLoopVoiceState::kFields> kBeatLoopRecord = DescribeBeatLoopRecord();
constexpr std::array<int32_t, CountPointerFields(kBeatLoopRecord)> kBeatLoopPointerCells =
    PointerFieldsOf<BeatLoopVoiceState::kFields, CountPointerFields(kBeatLoopRecord)>(kBeatLoopRecord);

constexpr int32_t kTypeVizuReze = 226;
constexpr int32_t kRoutineBeatLoopClock = 135;
constexpr int32_t kRoutineBeatLoopReset = 136;
constexpr int32_t kRoutineBeatLoopClockPosition = 137;
constexpr int32_t kRoutineBeatLoopRun = 138;

template <bool One>
void BeatLoopInitVoice(const Record<One>& r, TSModul* module);
template <bool One>
void BeatLoopSetUpZone(const Record<One>& r, TAudioFileMapEntry* entry);
// The loop window in 16th notes from LS and LL, its frames in the player's loop points, and
// the position folded into it.
template <bool One>
void BeatLoopWindow(const Record<One>& r);
template <bool One>
void BeatLoopStartSlice(const Record<One>& r);

template <bool One>
void BeatLoopClockEvent(TModulMem* mem, int32_t voice, uint32_t bits);
template <bool One>
void BeatLoopResetEvent(TModulMem* mem, int32_t voice, uint32_t bits);
template <bool One>
void BeatLoopClockPositionEvent(TModulMem* mem, int32_t voice, uint32_t bits);
template <bool One>
void BeatLoopRunEvent(TModulMem* mem, int32_t voice, uint32_t bits);

template <bool Stereo, int Quality, bool One>
void BeatLoopKernel(TModulMem* mem);

// Fills the Vizu Reze slots and registers its record's pointer cells.
void RegisterBeatLoopFamily();

}  // namespace sample
