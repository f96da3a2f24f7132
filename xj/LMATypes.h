// The driver layer's shared vocabulary: result codes, device kinds and driver types, the MIDI
// event record and the block record a streaming device hands to its per-block callback.
#pragma once

#include <cstddef>
#include <cstdint>

namespace VM::XJ {

// Results of the driver-layer functions and device operations; 0 is success.
constexpr int32_t kLMAErrAlreadyOpen = -9364;   // the layer exists already
constexpr int32_t kLMAErrNotAvailable = -9365;  // nothing available
constexpr int32_t kLMAErrDevice = -9366;        // unknown device id, no MIDI device, a port that does not switch
constexpr int32_t kLMAErrFailed = -9367;        // no handler for the name; a device operation that failed
constexpr int32_t kLMAErrParam = -9368;         // wrong size or argument, or the wrong device state

// Device kinds (the "DeviceDescription" kind field).
constexpr uint32_t kLMAKindAudio = 0;
constexpr uint32_t kLMAKindMidi = 1;

// Driver types (the "DeviceDescription" type field). Append only.
constexpr uint32_t kDriverTypeAlsa = 9;    // ALSA PCM
constexpr uint32_t kDriverTypeJack = 10;   // a JACK client
constexpr uint32_t kDriverTypeFile = 11;   // the file device

// Record kinds of MidiEventRecord::kind.
constexpr uint32_t kMidiRecordSysEx = 0;   // system-exclusive (notification only)
constexpr uint32_t kMidiRecordShort = 2;   // short message (ring records)

// One MIDI event: a ring entry, the argument of SendMidi and of the notification callback.
// 64 bytes; a system-exclusive record keeps a native pointer in the first 8 data bytes.
struct MidiEventRecord {
  uint32_t length = 0;       // data bytes (3 for every short message from the ports)
  uint32_t port = 0;         // input port number that received it, or the output port of SendMidi
  uint8_t data[16] = {};     // a short message in wire order, or the system-exclusive pointer
  uint64_t time = 0;         // microseconds
  uint32_t zero1 = 0;        // written as 0
  uint8_t reserved[20] = {};
  uint32_t zero2 = 0;        // written as 0
  uint32_t kind = 0;         // kMidiRecordShort or kMidiRecordSysEx
};
static_assert(sizeof(MidiEventRecord) == 64);
static_assert(offsetof(MidiEventRecord, time) == 24 && offsetof(MidiEventRecord, kind) == 60);

// The bytes of a system-exclusive record (valid only during the notification).
inline const uint8_t* SysExBytes(const MidiEventRecord& record) {
  const uint8_t* p = nullptr;
  __builtin_memcpy(&p, record.data, sizeof p);
  return p;
}

class MidiRing;

// What a streaming audio device hands to its per-block callback. Buffers are non-interleaved
// floats, one per active port of its direction, in port order.
struct AudioBlock {
  uint32_t frames = 0;              // frames of the block
  uint32_t sampleRate = 0;          // the device's rate in Hz
  uint32_t inFrames = 0;            // input half: frames
  uint32_t inCount = 0;             //   number of input buffers
  float* const* inBuffers = nullptr;
  const uint32_t* inPorts = nullptr;  // the input port of each buffer
  uint32_t outFrames = 0;           // output half: frames
  uint32_t outCount = 0;            //   number of output buffers
  float* const* outBuffers = nullptr;
  const uint32_t* outPorts = nullptr;  // the output port of each buffer
  MidiRing* ring = nullptr;         // the MIDI input ring, or null when the device has none
};

// The per-block callback: (block, 0, user word A, user word B). Runs on the device's thread.
using LMAIOProc = void (*)(AudioBlock* block, uintptr_t zero, uintptr_t userA, uintptr_t userB);
// The notification callback for MIDI messages: (record, 0, user word A, user word B).
using LMANotifyProc = void (*)(const MidiEventRecord* record, uintptr_t zero, uintptr_t userA, uintptr_t userB);

}  // namespace VM::XJ
