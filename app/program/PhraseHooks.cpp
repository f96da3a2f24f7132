// The phrase played at block starts.
#include "app/program/PhraseHooks.h"

#include <algorithm>

namespace app {

PhraseHooks::PhraseHooks(EnsemblePlayer& player, const std::vector<MidiNoteEvent>& phrase, int32_t rate, Timing timing)
    : player_(player), timing_(timing) {
  events_.reserve(phrase.size());
  // Truncated as the file render has always done, so a live run and a render agree.
  for (const MidiNoteEvent& e : phrase)
    events_.push_back({static_cast<int64_t>(e.seconds * rate), e.on, e.note, e.velocity,
                       e.kind == MidiNoteEvent::Kind::kPolyAftertouch});
}

void PhraseHooks::BeginBlock(TAudioEngine& engine, int32_t frames) {
  const int64_t end = timing_ == Timing::kExactFrame ? position_ + frames : position_ + 1;
  for (; next_ < events_.size() && events_[next_].frame < end; ++next_) {
    const Event& e = events_[next_];
    const int32_t at = static_cast<int32_t>(std::max<int64_t>(0, e.frame - position_));
    if (e.aftertouch) player_.PolyAftertouch(e.note, e.velocity, at);
    else if (e.on) player_.NoteOn(e.note, e.velocity, at);
    else player_.NoteOff(e.note, at);
  }
  position_ += frames;
  ChainedEngineHooks::BeginBlock(engine, frames);
}

}  // namespace app

namespace app {

void PhraseHooks::EndBlock(TAudioEngine& engine, float* const* out, int32_t nOut, int32_t frames) {
  // Silenced before the next hooks see the block, so that a recording holds what was played.
  const auto end = static_cast<uint64_t>(position_);
  if (limit_ != 0 && end > limit_) {
    const uint64_t start = end - static_cast<uint64_t>(frames);
    const auto from = static_cast<int32_t>(start >= limit_ ? 0 : limit_ - start);
    for (int32_t c = 0; c < nOut; ++c)
      if (out[c] != nullptr) std::fill(out[c] + from, out[c] + frames, 0.0f);
    pastLimit_.store(true, std::memory_order_release);
  }
  ChainedEngineHooks::EndBlock(engine, out, nOut, frames);
}

}  // namespace app
