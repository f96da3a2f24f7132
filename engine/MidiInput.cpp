// MIDI input of the block processing: the frame-ordered queue and its dispatch per frame.
#include "engine/MidiInput.h"

#include <algorithm>
#include <cstdint>

#include "engine/TAudioEngine.h"
#include "structure/TEnsemble.h"

BlockMidiQueue::AddResult BlockMidiQueue::Add(int32_t frame, int32_t port, uint8_t status, uint8_t data1,
                                              uint8_t data2) {
  if (status < 0x80) return AddResult::kNotAStatus;
  if (mCount >= kCapacity) {
    mRefused.fetch_add(1, std::memory_order_relaxed);
    return AddResult::kFull;
  }
  frame = std::max(frame, 0);
  // Behind every event of the same or an earlier frame, and never before an event already taken
  // in the running block.
  int32_t pos = mCount;
  while (pos > mRead && mEvents[static_cast<size_t>(pos - 1)].frame > frame) --pos;
  std::move_backward(mEvents.begin() + pos, mEvents.begin() + mCount, mEvents.begin() + mCount + 1);
  mEvents[static_cast<size_t>(pos)] = BlockMidiEvent{frame, port, status, data1, data2};
  ++mCount;
  return AddResult::kAdded;
}

void BlockMidiQueue::Clear() {
  mCount = 0;
  mRead = 0;
}

void BlockMidiQueue::BeginBlock() { mRead = 0; }

void BlockMidiQueue::EndBlock(int32_t frames) {
  frames = std::max(frames, 0);
  const int32_t kept = mCount - mRead;
  for (int32_t i = 0; i < kept; ++i) {
    BlockMidiEvent e = mEvents[static_cast<size_t>(mRead + i)];
    e.frame = e.frame > frames ? e.frame - frames : 0;
    mEvents[static_cast<size_t>(i)] = e;
  }
  mCount = kept;
  mRead = 0;
}

void EngineMidiInput::BeginBlock(TAudioEngine& engine, int32_t frames) {
  mQueue.BeginBlock();
  // Samples processed since the last block we saw passed without dispatching.
  const uint64_t now = engine.GetRunningCounter();
  if (mHaveLastEnd && now > mLastEnd) {
    const uint64_t skipped = std::min<uint64_t>(now - mLastEnd, static_cast<uint64_t>(INT32_MAX));
    mQueue.EndBlock(static_cast<int32_t>(skipped));
    mQueue.BeginBlock();
  }
  ChainedEngineHooks::BeginBlock(engine, frames);
}

int32_t EngineMidiInput::Frame(TAudioEngine& engine, int32_t frame) {
  TEnsemble* ensemble = engine.GetEnsemble();
  while (const BlockMidiEvent* e = mQueue.TakeDue(frame)) {
    if (ensemble == nullptr) continue;
    ensemble->DispatchMidi(e->port, (e->status & 0x70) >> 4, e->status & 0x0F, e->data1, e->data2);
  }
  // Every event due by this frame is taken: the next one lies after it.
  return std::min(mQueue.NextFrame(), ChainedEngineHooks::Frame(engine, frame));
}

void EngineMidiInput::EndBlock(TAudioEngine& engine, float* const* out, int32_t nOut, int32_t frames) {
  mQueue.EndBlock(frames);
  mLastEnd = engine.GetRunningCounter();
  mHaveLastEnd = true;
  ChainedEngineHooks::EndBlock(engine, out, nOut, frames);
}
