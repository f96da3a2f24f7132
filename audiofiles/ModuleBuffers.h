// The sample memory that delay-type modules and tape decks own: delay buffers, tapes, the tape
// decks' block buffers and disk streams, and the tape deck's part of the module record.
#pragma once

#include <cstdint>

class TSModul;

// Frames per block buffer of a tape deck.
constexpr int32_t kTapedeckBlockFrames = 12288;
// Length of the tape a new tape deck gets.
constexpr int32_t kNewTapeLengthMs = 20000;

// Installs the module buffer service, the delay-buffer factories of the delay definitions and
// the tape decks' record part. At start-up.
void InstallModuleBuffers();

// Installs the tape decks' record part (TapedeckRecord.cpp); part of InstallModuleBuffers.
void InstallTapedeckRecords();

// The module's delay length setting in whole milliseconds (toward zero); a negative or
// non-finite setting gives 0, one past int32 the largest int32.
int32_t DelayLengthSetting(const TSModul& module);
