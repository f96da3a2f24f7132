// The Scope (26): a trace of its input captured into its delay buffer when a trigger arrives,
// and the value of each view column read from that trace, positioned and scaled by the four
// event inputs. One voice only: its record is a row of single cells.
//
// The kernel writes the trace and the markers on the audio thread while the handlers run on the
// sending thread and the read-out on the GUI thread; every shared field is accessed atomically
// and nothing is locked. A trace sample is published by the marker that passes it.
#pragma once

#include <cstdint>

#include "engine/TModulMem.h"
#include "kernels/sample/DelayLine.h"
#include "kernels/sample/SampleRecord.h"

class TSModul;

namespace sample::scope {

constexpr int32_t kTypeScope = 26;

// Fields of the record (pointer fields live in the side table).
enum Field : int32_t {
  kBuffer = 0,          // the module's delay buffer
  kTraceStart = 1,      // first sample of the trace
  kTraceEnd = 2,        // just behind the trace's last sample
  kPerMs = 3,           // samples per millisecond
  kDisplayLimit = 4,    // a capture past it makes the trace ready
  kReadyMarker = 5,     // how far the current trace is captured once ready; null before
  kPublishedMarker = 6, // the ready marker of the previous trace, or null
  kWrite = 7,           // next sample to capture; null while no capture runs
  kOwner = 8,           // the module's memory
  kTimePos = 9,         // TP in samples
  kTimeScale = 10,      // TS in samples
  kYPos = 11,           // YP
  kRecipYScale = 12,    // 1 / YS, or 0 for YS 0
};
constexpr int32_t kFields = 13;

// Routine ids of the event inputs Trg, TP, TS, YP and YS.
constexpr int32_t kRoutineTrg = 139;
constexpr int32_t kRoutineTimePos = 140;
constexpr int32_t kRoutineTimeScale = 141;
constexpr int32_t kRoutineYPos = 142;
constexpr int32_t kRoutineYScale = 143;

// A column that shows nothing.
constexpr float kNoValue = 3.4028235e38f;

// Set-up: binds the record to the trace `span` of `buffer` (an empty span binds it to a dummy
// cell), makes it idle and shows nothing. TP, TS, YP and YS keep their values; the display
// limit is the trace end until the next TP or TS.
void ScopeInit(TModulMem* mem, TSModul* module, void* buffer, delayline::VoiceSpan span);

// Captures In while a capture runs. Audio thread, once per tick.
void ScopeKernel(TModulMem* mem);

// Trg (a value above 0 starts a new trace once the running capture has passed the display
// limit and the view has drawn), TP and TS (ms), YP and YS.
void ScopeTrgHandler(TModulMem* mem, int32_t voice, uint32_t bits);
void ScopeTimePosHandler(TModulMem* mem, int32_t voice, uint32_t bits);
void ScopeTimeScaleHandler(TModulMem* mem, int32_t voice, uint32_t bits);
void ScopeYPosHandler(TModulMem* mem, int32_t voice, uint32_t bits);
void ScopeYScaleHandler(TModulMem* mem, int32_t voice, uint32_t bits);

// The value of column x for a width factor f (1 / columns): the trace sample under the column,
// or with more than one sample per column their minimum or maximum, whichever lies farther from
// *last, the value the previous column chose (updated). kNoValue for a column outside the
// captured trace. GUI thread.
float ScopeColumnReadout(const TModulMem* mem, float x, float f, float* last);

// The Y position the view draws the trace around.
float ScopeYPosition(const TModulMem* mem);

// The Scope's graph routine: one point per column through the buffer view filler.
void ScopeGraph(TModulMem* mem, float* curve, int32_t width, int32_t height);

// Fills the Scope's slots of the kernel, handler and graph tables and its pointer cells. At
// start-up.
void RegisterScopeFamily();

}  // namespace sample::scope
