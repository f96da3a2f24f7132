// Routine ids of the control family's event inputs that the catalogue's port tables name. The
// cell layouts of kernels/bodies/ControlCells.h, which name the cells their handlers write, take
// these ids from here, so each number lives in one place.
#pragma once

#include <cstdint>

namespace routines {

// kernels::WordStoreCells
constexpr int32_t kWordStoreSnapValue = 363;
constexpr int32_t kWordStoreWordBase = 364;  // + k, k = 1 .. 9

// kernels::OscSendCells
constexpr int32_t kOscSendFirstInput = kWordStoreWordBase;  // Word(0), then sends every word

// kernels::StartStopCells
constexpr int32_t kStartStopGate = 347;
constexpr int32_t kStartStopReset = 348;

// kernels::SongPositionCells
constexpr int32_t kSongPositionTrigger = 350;

// kernels::MidiOutModules
constexpr int32_t kMidiOutNoteGate = 125;
constexpr int32_t kMidiOutPolyPressure = 346;
constexpr int32_t kMidiOutController = 123;
constexpr int32_t kMidiOutSelectedPolyPressure = 124;
constexpr int32_t kMidiOutPitchBend = 126;
constexpr int32_t kMidiOutProgramChange = 127;
constexpr int32_t kMidiOutChannelPressure = 128;
constexpr int32_t kMidiOutClock = 349;

// kernels::InstrumentSettingInputs
constexpr int32_t kInstrumentSettingTune = 159;
constexpr int32_t kInstrumentSettingSpread = 160;
constexpr int32_t kInstrumentSettingShift = 161;
constexpr int32_t kInstrumentSettingUpperNote = 162;
constexpr int32_t kInstrumentSettingLowerNote = 163;
constexpr int32_t kInstrumentSettingReceiveChannel = 245;
constexpr int32_t kInstrumentSettingSendChannel = 246;
constexpr int32_t kInstrumentSettingMasterTune = 118;
constexpr int32_t kInstrumentSettingMasterLevel = 334;
constexpr int32_t kInstrumentSettingRandomSeed = 221;

}  // namespace routines
