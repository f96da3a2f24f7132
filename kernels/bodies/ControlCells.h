// The named cell layouts of the control family: the modules whose event inputs set a panel
// control's value or position, a setting of the instrument or of the whole ensemble, store the
// event in a state word, or send it out as MIDI or OSC. The handlers write these cells, the
// kernels (Snap Value, Geiger, the Router's control word) read them.
#pragma once

#include <cstdint>

#include "structure/catalogue/ControlRoutines.h"

namespace kernels {

// Modules that keep their inputs in state words 0 .. 9: Snap Value (464) word 1, Geiger's Rnd
// word 4, the Router's Ctl word 1, OSC Send (13) one word per input. The stores move the
// event's bits unchanged and send nothing.
struct WordStoreCells {
  static constexpr int32_t kWords = 10;
  static constexpr int32_t Word(int32_t k) { return k; }
  // Word(1), the same handler as 365
  static constexpr int32_t kRoutineSnapValue = routines::kWordStoreSnapValue;
  // + k, k = 1 .. 9: stores Word(k)
  static constexpr int32_t kRoutineWordBase = routines::kWordStoreWordBase;
  static constexpr int32_t kFirstStoredWord = 1;
  static constexpr int32_t kLastStoredWord = 9;
  static constexpr int32_t kRoutineGeigerWord = 368;  // Word(4), the same handler as Geiger Rnd
};

// OSC Send (13): the inputs' values in words 0 .. n - 1; input 0 (routine 364) stores Word(0)
// and sends all of them, the further inputs store with the word stores above.
struct OscSendCells {
  static constexpr int32_t Word(int32_t input) { return input; }
  static constexpr int32_t kRoutineFirstInput = routines::kOscSendFirstInput;
};

// Start/Stop (87): one state word, the reset flag (1.0 after Rst: the next gate sends start).
struct StartStopCells {
  static constexpr int32_t kResetFlag = 0;
  static constexpr int32_t kRoutineGate = routines::kStartStopGate;  // stop, start or continue
  static constexpr int32_t kRoutineReset = routines::kStartStopReset;  // raises kResetFlag
};

// Song Position (89): the position in 1/96 notes comes through input link 0.
struct SongPositionCells {
  static constexpr int32_t kPositionInput = 0;
  static constexpr int32_t kRoutineTrigger = routines::kSongPositionTrigger;
};

// The MIDI-out modules without cells of their own: Note (80), Poly AT (84), Controller (82),
// SelPolyAT (85), Pitchbend (81), Prog. Ch. (86), Chan. AT (83) and Clock (88). Their range and
// numbers come from the module's control parameter; Note and Poly AT read the pitch "P" through
// input link 0.
struct MidiOutModules {
  static constexpr int32_t kPitchInput = 0;
  static constexpr int32_t kNoteGate = routines::kMidiOutNoteGate;
  static constexpr int32_t kPolyPressure = routines::kMidiOutPolyPressure;
  static constexpr int32_t kController = routines::kMidiOutController;
  static constexpr int32_t kSelectedPolyPressure = routines::kMidiOutSelectedPolyPressure;
  static constexpr int32_t kPitchBend = routines::kMidiOutPitchBend;
  static constexpr int32_t kProgramChange = routines::kMidiOutProgramChange;
  static constexpr int32_t kChannelPressure = routines::kMidiOutChannelPressure;
  static constexpr int32_t kClock = routines::kMidiOutClock;
};

// Inputs that act on the module's panel control (no cells): value or position through the
// value path, or a quiet position.
struct ControlSetterInputs {
  static constexpr int32_t kSwitchPosition = 236;  // 127 from 1.0 on, else 0; flags 31
  static constexpr int32_t kWholePosition = 235;   // trunc(v) from 1.0 on, else 0; flags 31
  static constexpr int32_t kStepsPosition = 237;   // steps x v, no force
  static constexpr int32_t kQuietPosition = 240;   // position without sending
  static constexpr int32_t kDispatchAll = 31;      // all five delivery flags of the value path
};

// Inputs that act on the instrument the module belongs to, or on the ensemble (no cells).
struct InstrumentSettingInputs {
  static constexpr int32_t kTune = routines::kInstrumentSettingTune;  // Tuning Tun
  static constexpr int32_t kSpread = routines::kInstrumentSettingSpread;  // Tuning Spr
  static constexpr int32_t kShift = routines::kInstrumentSettingShift;  // Tuning Shft
  static constexpr int32_t kUpperNote = routines::kInstrumentSettingUpperNote;  // Note Range Upr
  static constexpr int32_t kLowerNote = routines::kInstrumentSettingLowerNote;  // Note Range Lwr
  // Midi Channel ICh
  static constexpr int32_t kReceiveChannel = routines::kInstrumentSettingReceiveChannel;
  // Midi Channel OCh
  static constexpr int32_t kSendChannel = routines::kInstrumentSettingSendChannel;
  static constexpr int32_t kMasterTune = routines::kInstrumentSettingMasterTune;  // Master Tun
  static constexpr int32_t kMasterLevel = routines::kInstrumentSettingMasterLevel;  // Master Lvl
  static constexpr int32_t kFirstRebuildSetting = 158;   // then a rebuild
  static constexpr int32_t kSecondRebuildSetting = 167;  // then a rebuild
  static constexpr int32_t kRandomSeed = routines::kInstrumentSettingRandomSeed;  // Set Random
  static constexpr uint32_t kSeedMask = 0x5AA55AA5u;
};

// Snapshot (461): one voice; value inputs Snp (link 0) and Bnk (link 1); twelve state words, one
// per output in slot order, each written just before its own send.
struct SnapshotCells {
  static constexpr int32_t kSnapshotInput = 0;
  static constexpr int32_t kBankInput = 1;
  static constexpr int32_t kSnapshot = 0;
  static constexpr int32_t kBank = 1;
  static constexpr int32_t kRecall = 2;
  static constexpr int32_t kStore = 3;
  static constexpr int32_t kSourceA = 4;
  static constexpr int32_t kSourceB = 5;
  static constexpr int32_t kMorph = 6;
  static constexpr int32_t kSwitch = 7;
  static constexpr int32_t kMorphTime = 8;
  static constexpr int32_t kRandom = 9;
  static constexpr int32_t kAmount = 10;
  static constexpr int32_t kMerge = 11;
  static constexpr int32_t kWords = 12;
  static constexpr int32_t kRoutineRecall = 241;
  static constexpr int32_t kRoutineStore = 242;
  static constexpr int32_t kRoutineSourceA = 250;
  static constexpr int32_t kRoutineSourceB = 251;
  static constexpr int32_t kRoutineMorph = 252;
  static constexpr int32_t kRoutineMorphTime = 253;
  static constexpr int32_t kRoutineRandom = 255;
  static constexpr int32_t kRoutineAmount = 256;
  static constexpr int32_t kRoutineMerge = 257;
  static constexpr int32_t kRoutineSwitch = 258;
};

}  // namespace kernels
