// Small shared names of ports and wires: flag bits, limits, message ids and the event-routine shape.
#pragma once

#include <cstdint>

#include "structure/EngineTypes.h"

class TSModul;
class TInPort;
class TOutPort;
class Wire;
struct TModulMem;

// Input flags.
constexpr uint32_t kInMuted = 0x01;           // muted
constexpr uint32_t kInNameIsEntry = 0x02;     // name equals the port entry's label (not stored)
constexpr uint32_t kInDescIsEntry = 0x04;     // description equals the entry's (not stored)
constexpr uint32_t kInPolyBlocked = 0x08;     // a polyphonic source cannot reach this input
constexpr uint32_t kInDeviceBlocked = 0x10;   // Audio Out input without a device channel
constexpr uint32_t kInSwitchedOff = 0x20;     // the owning Switch does not select this input
constexpr uint32_t kInNeedsUpdate = 0x40;     // binding or event routine must be computed again
constexpr uint32_t kInResolving = 0x80;       // cleared before the event routine is resolved again
constexpr uint32_t kInTransient = 0x100;      // transient; cleared at construction and after reading
constexpr uint32_t kInBlockedMask = kInMuted | kInPolyBlocked | kInDeviceBlocked;

// Output flags.
constexpr uint32_t kOutMuted = 0x01;
constexpr uint32_t kOutNameIsEntry = 0x02;
constexpr uint32_t kOutDescIsEntry = 0x04;
constexpr uint32_t kOutBlocked = 0x08;

// Limits of the structure model.
constexpr int32_t kMaxWiresPerOutput = 40;    // connections of one output
constexpr int32_t kMaxCollectedTargets = 400; // inputs a walk through terminals collects
constexpr int32_t kMaxPathSteps = 40;         // steps a path search follows

// Message ids shown by the port operations.
constexpr int32_t kMsgTooManyWires = 20015;   // "Too many wires connnected to one output !"
constexpr int32_t kMsgTooManyPorts = 20038;   // "Too many ports."

// Port states (the catalogue's kinds): bit 1 event, bit 0 polyphonic.
inline bool IsEventState(int32_t state) { return (state & 2) != 0; }
inline bool IsPolyState(int32_t state) { return (state & 1) != 0; }

// Module type ids the port code tests.
namespace PortTypeIds {
constexpr int32_t kMacro = 4;
constexpr int32_t kIn = 5;
constexpr int32_t kOut = 6;
constexpr int32_t kInstrument = 9;
constexpr int32_t kSend = 11;
constexpr int32_t kReceive = 12;
constexpr int32_t kSwitch = 24;
constexpr int32_t kXY = 25;
constexpr int32_t kMultiPicture = 33;
constexpr int32_t kGate = 52;
constexpr int32_t kSelPolyAT = 60;
constexpr int32_t kSongPosition = 64;
constexpr int32_t kSelector = 154;
constexpr int32_t kDistributor = 155;
constexpr int32_t kCrossfade = 158;
constexpr int32_t kSamplerLoop = 222;
constexpr int32_t kMerge = 417;
constexpr int32_t kAudioOut = 501;
constexpr int32_t kVoiceSpreader = 520;
}  // namespace PortTypeIds
