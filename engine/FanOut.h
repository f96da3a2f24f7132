// Event fan-out: passes an output value on to every destination input, with the loop guard.
//
// Every event handler that has outputs ends with one of these fan-outs, every kernel or
// control-rate routine that sends events goes through SendEventBits, and the control values'
// sends and the values sent again after a rebuild go through FanOutEventAllVoices and
// SendCellValues. They are inline so the
// sender carries the whole sequence itself; the tables are read afresh for every destination
// because a destination's routine may change them (or this module's output) through a cycle.
//
// Guard: when the sending module's mEventLoopsDisabled is set, or the root controller disables
// event loops for every module, each destination is marked busy around its call; a destination
// already busy in this thread's lane (tEventLane: the audio thread's blocks and the GUI thread
// mark apart) is not entered, and it is recorded once (until the next rebuild clears the marks)
// as the ensemble's event-loop module, which the ensemble's timer reports.
//
// Depth: every call made through a fan-out counts one level on the calling thread. A chain
// deeper than kMaxEventDepth (an unguarded cycle, or an absurdly long chain) is cut at the
// destination that would exceed it, which is reported in the same way; nothing can overflow the
// stack. The count is per thread, so events raised on the GUI and the audio thread at the same
// time do not disturb each other's count.
//
// Runs on whichever thread raises the event; takes no lock and allocates nothing.
#pragma once

#include <bit>
#include <cstdint>

#include "engine/TModulMem.h"
#include "structure/EngineTypes.h"
#include "structure/TSModul.h"

namespace events {

// Deepest nesting of fan-out calls on one thread.
constexpr int32_t kMaxEventDepth = 512;

// Nesting of fan-out calls on this thread (0 outside any fan-out).
inline thread_local int32_t tEventDepth = 0;

// Whether the root controller that owns the sender's ensemble sends every module's events
// through the guarded fan-out (false without ensemble or root controller).
bool AreEventLoopsDisabledGlobally(const TSModul* sender);

// Records a module at which the fan-out cut a chain: written into its ensemble's event-loop
// module unless it was recorded since the last rebuild; then it is marked recorded.
void RecordEventLoop(TSModul* module);

// Whether a fan-out from this sender is guarded (decided once per fan-out). The root
// controller is asked only when the sender's own flag is clear.
inline bool IsGuardedSender(const TSModul* sender) {
  return sender->mEventLoopsDisabled != 0 || AreEventLoopsDisabledGlobally(sender);
}

inline uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }
inline float FloatOf(uint32_t bits) { return std::bit_cast<float>(bits); }

namespace detail {

// Runs `calls` for destination module d under the rules of the guard and the depth bound.
template <class Calls>
inline void EnterDestination(TSModul* d, bool guarded, Calls&& calls) {
  if (guarded) {
    uint8_t& busy = d->mEventBusy[tEventLane];
    if (busy != 0) {
      RecordEventLoop(d);
      return;
    }
    if (d->IsMutedForEngine()) return;
    if (tEventDepth >= kMaxEventDepth) {
      RecordEventLoop(d);
      return;
    }
    busy = 1;
    ++tEventDepth;
    calls();
    --tEventDepth;
    busy = 0;
    return;
  }
  if (d->IsMutedForEngine()) return;
  if (tEventDepth >= kMaxEventDepth) {
    RecordEventLoop(d);
    return;
  }
  ++tEventDepth;
  calls();
  --tEventDepth;
}

// The walk every fan-out shares: for each connected destination of output k, in order (the
// destination count read afresh at every step), `calls(dest, handler)` runs inside the
// destination's busy mark and depth count; `handler(to, voice, bits)` reads the destination's routine
// afresh at each call.
template <class Calls>
inline void ForEachDestination(TModulMem* mem, int32_t k, Calls&& calls) {
  TSModul* owner = mem->mpMod;
  if (owner == nullptr || k < 0 || k >= mem->mNumFanOut) return;
  const bool guarded = IsGuardedSender(owner);
  for (int32_t i = 0; i < mem->mpNumDest[k]; ++i) {
    TModulMem* dest = mem->mppDest[k][i];
    TSModul* d = dest != nullptr ? dest->mpMod : nullptr;
    if (d == nullptr) continue;
    EnterDestination(d, guarded, [&] {
      calls(dest, [&](TModulMem* to, int32_t voice, auto bits) { mem->mppHandler[k][i](to, voice, bits); });
    });
  }
}

}  // namespace detail

// Per-voice fan-out of output k: each destination's routine is called once, with the voice the
// sending routine received. `value()` gives the value bits at the moment of each call.
template <class Value>
inline void FanOutEvent(TModulMem* mem, int32_t k, int32_t voice, Value&& value) {
  detail::ForEachDestination(mem, k, [&](TModulMem* dest, auto handler) { handler(dest, voice, value()); });
}

// Single-voice fan-out of output k: each destination's routine is called for every voice of
// the destination, 0 upwards (its voice count and routine read afresh at every call), all
// inside one busy mark. `value()` as above.
template <class Value>
inline void FanOutEventAllVoices(TModulMem* mem, int32_t k, Value&& value) {
  detail::ForEachDestination(mem, k, [&](TModulMem* dest, auto handler) {
    for (int32_t j = 0; j < dest->mNumVoices; ++j) handler(dest, j, value());
  });
}

// Voice-by-voice fan-out of output k: each destination's routine is called for the voices that
// the sender and the destination both have, 0 upwards (both voice counts read afresh at every
// call), all inside one busy mark. `value(v)` gives voice v's bits at the moment of each call.
template <class Value>
inline void FanOutEventEachVoice(TModulMem* mem, int32_t k, Value&& value) {
  detail::ForEachDestination(mem, k, [&](TModulMem* dest, auto handler) {
    for (int32_t j = 0; j < mem->mNumVoices && j < dest->mNumVoices; ++j) handler(dest, j, value(j));
  });
}

// Sends fixed value bits on output k for a sender's voice, as the sender's layout asks: a
// one-voice memory sends to every voice of each destination, a memory of several voices to the
// same voice. The road of the events that kernels and control-rate routines send.
inline void SendEventBits(TModulMem* mem, int32_t k, int32_t voice, uint32_t bits) {
  if (mem->mpNumDest == nullptr) return;
  if (mem->mNumVoices <= 1) FanOutEventAllVoices(mem, k, [bits] { return bits; });
  else FanOutEvent(mem, k, voice, [bits] { return bits; });
}

// Sends on output k what value cell `cell` holds, as the sender's layout asks: a one-voice
// memory sends its value to every voice of each destination, a memory of several voices sends
// each voice's own value to the same voice of each destination. The cell is read at every
// call. The road of the values sent again after a rebuild or a change of range or instrument.
inline void SendCellValues(TModulMem* mem, int32_t k, int32_t cell) {
  if (mem->mpNumDest == nullptr || cell < 0 || cell >= mem->mNumOut) return;
  if (mem->mNumVoices <= 1) FanOutEventAllVoices(mem, k, [mem, cell] { return Bits(mem->GetCellValue(cell, 0)); });
  else FanOutEventEachVoice(mem, k, [mem, cell](int32_t v) { return Bits(mem->GetCellValue(cell, v)); });
}

}  // namespace events
