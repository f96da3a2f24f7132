// The length of a MIDI message from its status byte, for every road that splits a byte stream
// or a file's events into messages.
#pragma once

#include <cstdint>

namespace platform {

// The bytes of the message a status byte begins, the status included: 3 or 2 for channel
// messages (2 for program change and channel pressure), 2 or 3 for the system common messages
// with data, 1 for tune request and the real-time messages (0xFF is a reset here; a file's meta
// events are read before this is asked). 0 where no fixed-length message begins: a data byte
// (below 0x80), system exclusive (0xF0, as long as its end byte 0xF7 says) and the undefined
// statuses 0xF4, 0xF5, 0xF9 and 0xFD.
constexpr uint32_t MidiMessageLength(uint8_t status) {
  if (status < 0x80) return 0;
  if (status < 0xF0) return (status & 0xE0) == 0xC0 ? 2 : 3;
  switch (status) {
    case 0xF1: case 0xF3: return 2;
    case 0xF2: return 3;
    case 0xF6: case 0xF8: case 0xFA: case 0xFB: case 0xFC: case 0xFE: case 0xFF: return 1;
    default: return 0;  // 0xF0, 0xF4, 0xF5, 0xF7, 0xF9, 0xFD
  }
}

}  // namespace platform
