// MIDI input of the block processing: the events a device hands over for one block, each with
// its frame offset, and the engine hooks that dispatch them to the ensemble at their frames.
//
// Use (the file renderer, a JACK client):
//
//   EngineMidiInput midi;                 // outlives the engine's use of it
//   engine->SetHooks(&midi);              // midi.SetNext(&others) keeps other hooks running
//   for every block:
//     midi.Add(frame, port, status, data1, data2);   // 0 <= frame, in any order
//     engine->ProcessBlock(in, out, nIn, nOut, frames);
//
// During ProcessBlock the events due at frame i (frame <= i) are handed to
// TEnsemble::DispatchMidi (port, (status & 0x70) >> 4, status & 0x0F, data1, data2) before the
// control tick of frame i, in frame order and, within a frame, in the order they were added. An
// event whose frame lies beyond the block is kept: it is due at (frame - block frames) of the
// next block, so its time is kept across blocks. Blocks that run without the hooks (the load
// measurement's) count as passed time: their events are due at the start of the next block.
// Nothing is allocated and nothing locks.
//
// Threads: Add runs on the thread that calls ProcessBlock, between blocks (a JACK process
// callback reads its port's events and then processes the block); the queue is not meant to be
// filled from another thread while a block runs.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "engine/BlockProcessing.h"

class TEnsemble;

// One short MIDI message of a block.
struct BlockMidiEvent {
  int32_t frame = 0;   // offset from the block start, at the engine's rate
  int32_t port = 0;    // input port id of the device (0: computer keyboard, file player)
  uint8_t status = 0;  // 0x80 .. 0xFF
  uint8_t data1 = 0;
  uint8_t data2 = 0;
};

// The fixed-capacity, frame-ordered event queue of the block processing.
class BlockMidiQueue {
 public:
  static constexpr int32_t kCapacity = 1024;

  enum class AddResult {
    kAdded,
    kFull,         // the queue holds kCapacity events: the event is refused and counted
    kNotAStatus,   // status below 0x80 (running status must be resolved by the device)
  };

  // Inserts the event behind every queued event of the same or an earlier frame. A negative
  // frame counts as 0 (due at once).
  AddResult Add(int32_t frame, int32_t port, uint8_t status, uint8_t data1, uint8_t data2);
  // Events still to dispatch (kept ones included).
  int32_t GetCount() const { return mCount; }
  const BlockMidiEvent& GetEvent(int32_t i) const { return mEvents[static_cast<size_t>(i)]; }
  // Events refused because the queue was full, since construction (any thread may read it).
  uint64_t GetRefusedCount() const { return mRefused.load(std::memory_order_relaxed); }
  // Drops every queued event (a device reset, the transport jumping).
  void Clear();

  // Block processing. BeginBlock starts reading at the first event; TakeDue answers the next
  // event due at frame (frame <= the given one) or null; EndBlock removes the events taken and
  // moves the kept ones by the block's frames. An event left behind a frame that was not
  // processed is due at frame 0 of the next block.
  void BeginBlock();
  const BlockMidiEvent* TakeDue(int32_t frame) {
    if (mRead >= mCount || mEvents[static_cast<size_t>(mRead)].frame > frame) return nullptr;
    return &mEvents[static_cast<size_t>(mRead++)];
  }
  void EndBlock(int32_t frames);
  // The frame of the next event still waiting to be taken (kNoFrameWork: none).
  int32_t NextFrame() const { return mRead < mCount ? mEvents[static_cast<size_t>(mRead)].frame : kNoFrameWork; }

 private:
  std::array<BlockMidiEvent, kCapacity> mEvents{};
  int32_t mCount = 0;
  int32_t mRead = 0;  // events before it were taken in the current block
  std::atomic<uint64_t> mRefused{0};
};

// Engine hooks that feed a BlockMidiQueue to the ensemble of the engine. Every other hook, and
// the frame hook after the MIDI events, go to the next hooks (none by default).
class EngineMidiInput : public ChainedEngineHooks {
 public:
  EngineMidiInput() = default;
  explicit EngineMidiInput(IEngineHooks* next) { SetNext(next); }

  // Device side (see the top of this file).
  BlockMidiQueue::AddResult Add(int32_t frame, int32_t port, uint8_t status, uint8_t data1, uint8_t data2) {
    return mQueue.Add(frame, port, status, data1, data2);
  }
  BlockMidiQueue& GetQueue() { return mQueue; }
  const BlockMidiQueue& GetQueue() const { return mQueue; }

  void BeginBlock(TAudioEngine& engine, int32_t frames) override;
  int32_t Frame(TAudioEngine& engine, int32_t frame) override;
  void EndBlock(TAudioEngine& engine, float* const* out, int32_t nOut, int32_t frames) override;

 private:
  BlockMidiQueue mQueue;
  uint64_t mLastEnd = 0;       // the engine's sample count at the end of the last block seen
  bool mHaveLastEnd = false;
};
