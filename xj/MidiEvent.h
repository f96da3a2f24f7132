// The MIDI event record through which the bridge hands MIDI to the program and takes it back
// for output. The layout is the one the ensemble's MIDI dispatch reads (status at byte 8, port
// at byte 12).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace VM::XJ {

constexpr uint32_t kMidiEventSize = 40;
constexpr uint32_t kMidiEventShort = 1;  // kind: a short message
constexpr uint32_t kMidiEventSysEx = 2;  // kind: a system-exclusive message

struct MidiEvent {
  uint32_t size = 0;         // 40 for events of getNextMidiEvent
  uint32_t length = 0;       // 4 for short messages; the byte count of a system-exclusive one
  uint8_t data[4] = {};      // status, data 1, data 2, 0
  uint32_t port = 0;         // input port (received) or output port (sent)
  uint32_t time = 0;         // milliseconds
  uint32_t kind = 0;         // kMidiEventShort or kMidiEventSysEx
  uint32_t frame = 0;        // offset in the current block at the instrument's rate
  uint32_t reserved[3] = {}; // zero; a system-exclusive event keeps its byte pointer in 1 and 2

  // A system-exclusive event's bytes: 64 bits do not fit the data word, so the pointer lives
  // in the two 8-byte aligned reserved words.
  void SetSysExBytes(const uint8_t* bytes) { std::memcpy(&reserved[1], &bytes, sizeof bytes); }
  const uint8_t* GetSysExBytes() const {
    const uint8_t* p = nullptr;
    std::memcpy(&p, &reserved[1], sizeof p);
    return p;
  }
};
static_assert(sizeof(MidiEvent) == 40);
static_assert(offsetof(MidiEvent, data) == 8 && offsetof(MidiEvent, port) == 12 && offsetof(MidiEvent, reserved) == 28);
static_assert(offsetof(MidiEvent, reserved) + sizeof(uint32_t) == 32);

}  // namespace VM::XJ
