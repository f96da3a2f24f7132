// The phrase played at block starts.
#include "app/PhraseHooks.h"

#include <algorithm>
#include <cmath>

namespace app {

PhraseHooks::PhraseHooks(EnsemblePlayer& player, const std::vector<MidiNoteEvent>& phrase, int32_t rate, Timing timing)
    : player_(player), timing_(timing) {
  events_.reserve(phrase.size());
  for (const MidiNoteEvent& e : phrase) {
    // kExactFrame rounds to the nearest frame, the other timing cuts the fraction off: a time that
    // comes to 100.7 frames gives 101 or 100.
    const int64_t frame = timing == Timing::kExactFrame ? static_cast<int64_t>(std::llround(e.seconds * rate))
                                                        : static_cast<int64_t>(e.seconds * rate);
    events_.push_back({frame, e.on, e.note, e.velocity});
  }
}

void PhraseHooks::BeginBlock(TAudioEngine& engine, int32_t frames) {
  // Without kExactFrame only events at or before the block's first frame are due. With position_
  // 64 and 64 frames, an event at frame 100 plays at offset 36 in exact timing, otherwise at
  // offset 0 of the block starting at 128.
  const int64_t end = timing_ == Timing::kExactFrame ? position_ + frames : position_ + 1;
  // Stops at the first event not yet due, so the phrase must be sorted by time.
  for (; next_ < events_.size() && events_[next_].frame < end; ++next_) {
    const Event& e = events_[next_];
    const int32_t at = static_cast<int32_t>(std::max<int64_t>(0, e.frame - position_));
    if (e.on) player_.NoteOn(e.note, e.velocity, at);
    else player_.NoteOff(e.note, at);
  }
  position_ += frames;
  ChainedEngineHooks::BeginBlock(engine, frames);
}

}  // namespace app
