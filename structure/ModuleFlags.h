// Bits of the four module flag bytes that the module record stores, and their accessors.
#pragma once

#include <cstdint>

// Index of each flag byte in TSModul::mFlags.
enum ModuleFlagByte : int32_t {
  kFlagByte1 = 0,  // activity, mute, remote control
  kFlagByte2 = 1,  // mode field, wrap, sample and panel options
  kFlagByte3 = 2,  // incremental, remote to MIDI, voice reduction, solo, polyphony
  kFlagByte4 = 3,  // not processed, event mark, device output
  kNumFlagBytes = 4,
};

// Byte 1.
constexpr uint8_t kFlag1Active = 0x01;        // cleared by the user's mute (SetPortsActive)
constexpr uint8_t kFlag1Muted = 0x08;         // module mute: no events, inputs read the zero block
constexpr uint8_t kFlag1Inactive = 0x10;      // outputs reach no consumer
constexpr uint8_t kFlag1Remote = 0x20;        // remote control on
constexpr uint8_t kFlag1RemoteTypeMask = 0xC0;  // remote type: 0 controller, 1 poly aftertouch, 2 note
constexpr int kFlag1RemoteTypeShift = 6;

// Byte 2.
constexpr uint8_t kFlag2ModeMask = 0x03;      // interpolation quality / law / curve / crossfade mode
constexpr uint8_t kFlag2Wrap = 0x04;          // wrap of Selector, Distributor and the many-way routers
constexpr uint8_t kFlag2BackupSoundfiles = 0x20;  // embed sample data in structure files
constexpr uint8_t kFlag2OscillatorMode = 0x40;    // oscillator-mode option of the sample-map window
constexpr uint8_t kFlag2PanelToMidi = 0x80;   // Panel to MIDI

// Byte 3.
constexpr uint8_t kFlag3Incremental = 0x01;   // incremental remote control
constexpr uint8_t kFlag3RemoteToMidi = 0x02;  // Remote to MIDI
constexpr uint8_t kFlag3VoiceReduction = 0x04;  // automatic voice reduction allowed (instruments)
constexpr uint8_t kFlag3Solo = 0x08;          // solo
constexpr uint8_t kFlag3Monophonic = 0x10;    // mono switch: memory forced to one voice
constexpr uint8_t kFlag3SecondPoly = 0x20;    // second polyphony bit

// Byte 4.
constexpr uint8_t kFlag4NotProcessed = 0x01;  // left out of the binding passes
constexpr uint8_t kFlag4EventMark = 0x02;     // event mark
constexpr uint8_t kFlag4DeviceOutput = 0x04;  // Audio Out that reads the ensemble's device outputs

// Interpolation quality value meaning "sample data pending": the kernels read nothing.
constexpr int32_t kQualityPending = 3;

// The four flag bytes, as the module record stores them. Bits not named above are kept as read.
struct ModuleFlags {
  uint8_t bytes[kNumFlagBytes] = {0, 0, 0, 0};  // bytes 1..4 at indexes 0..3

  bool Test(ModuleFlagByte b, uint8_t mask) const { return (bytes[b] & mask) != 0; }
  void Set(ModuleFlagByte b, uint8_t mask, bool on) {
    bytes[b] = on ? static_cast<uint8_t>(bytes[b] | mask) : static_cast<uint8_t>(bytes[b] & ~mask);
  }
  // A multi-bit field: mask gives its bits, shift its lowest bit.
  int32_t Field(ModuleFlagByte b, uint8_t mask, int shift) const { return (bytes[b] & mask) >> shift; }
  void SetField(ModuleFlagByte b, uint8_t mask, int shift, int32_t value) {
    bytes[b] = static_cast<uint8_t>((bytes[b] & ~mask) | ((value << shift) & mask));
  }
};
