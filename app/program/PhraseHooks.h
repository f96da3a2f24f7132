// The MIDI-file phrase of the headless program, played into the ensemble at the start of each
// block through the engine's hooks (the file player's road: the block's MIDI queue), so that
// it keeps its frames whatever device runs the blocks.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "app/program/EnsemblePlayer.h"
#include "app/program/MidiFileReader.h"
#include "engine/BlockProcessing.h"

namespace app {

class PhraseHooks final : public ChainedEngineHooks {
 public:
  enum class Timing {
    kBlockStart,  // an event plays at the first block that starts at or after its frame
    kExactFrame,  // an event plays at its frame inside its block
  };

  // The events at rate (frames per second); player must outlive the hooks.
  PhraseHooks(EnsemblePlayer& player, const std::vector<MidiNoteEvent>& phrase, int32_t rate, Timing timing);

  // Before the blocks run: after this many frames (0: none) the blocks are silent and
  // IsPastLimit answers true, so that a run of a fixed length plays exactly that long however
  // fast an unclocked device asks for blocks.
  void SetFrameLimit(uint64_t frames) { limit_ = frames; }
  bool IsPastLimit() const { return pastLimit_.load(std::memory_order_acquire); }

  // Audio thread: the events due in the coming block, then the next hooks.
  void BeginBlock(TAudioEngine& engine, int32_t frames) override;
  // Audio thread: the frames past the limit silenced, then the next hooks.
  void EndBlock(TAudioEngine& engine, float* const* out, int32_t nOut, int32_t frames) override;

  // The next event (for a driver that ends a block where it is due), or size() when none.
  size_t GetNext() const { return next_; }
  int64_t GetFrame(size_t i) const { return events_[i].frame; }
  size_t GetCount() const { return events_.size(); }

 private:
  struct Event {
    int64_t frame;
    bool on;
    int32_t note, velocity;
    bool aftertouch;  // velocity is the note's pressure
  };
  EnsemblePlayer& player_;
  Timing timing_;
  std::vector<Event> events_;
  size_t next_ = 0;        // audio thread
  int64_t position_ = 0;   // frames played, the coming block's included (audio thread)
  uint64_t limit_ = 0;
  std::atomic<bool> pastLimit_{false};
};

}  // namespace app
