// Multiplex 16 (246): a step sequencer in an event handler. Every Pos event picks one of the
// sixteen value inputs and sends the step, the bar and the picked value; there is no kernel.
#pragma once

#include <array>
#include <cstdint>

#include "kernels/sample/SampleRecord.h"

class TSModul;
struct TModulMem;

namespace sample {

struct MultiplexCells {
  static constexpr int32_t kStp = 0;       // f32: last step sent
  static constexpr int32_t kBar = 1;       // f32: last bar sent
  static constexpr int32_t kOut = 2;       // f32: last value sent
  static constexpr int32_t kOwnerMem = 8;  // ptr: the module's TModulMem
  static constexpr int32_t kVoice = 9;     // i32
  static constexpr int32_t kFields = 10;
  // Input links: Len, then the values 0 to 15.
  static constexpr int32_t kInLen = 0;
  static constexpr int32_t kInFirstValue = 1;
  static constexpr int32_t kSteps = 16;
  // Event outputs.
  static constexpr int32_t kEvStp = 0;
  static constexpr int32_t kEvBar = 1;
  static constexpr int32_t kEvOut = 2;
};

constexpr std::array<int32_t, 1> kMultiplexPointerCells = {MultiplexCells::kOwnerMem};

constexpr int32_t kTypeMultiplex = 246;
constexpr int32_t kRoutineMultiplexPos = 144;

template <bool One>
void MultiplexInitVoice(const Record<One>& r, TSModul* module);

template <bool One>
void MultiplexPosHandler(TModulMem* mem, int32_t voice, uint32_t bits);

// Fills the Multiplex 16 slots and registers its record's pointer cell.
void RegisterMultiplexFamily();

}  // namespace sample
