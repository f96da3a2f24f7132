// The MIDI file player's step and the decks' work inside the block processing.
#include "audiofiles/FilePlaybackHooks.h"

#include <algorithm>

#include "audiofiles/AudioEngineDecks.h"
#include "audiofiles/MFPlayer.h"
#include "engine/TAudioEngine.h"

int32_t FilePlaybackHooks::Frame(TAudioEngine& engine, int32_t frame) {
  int32_t own = kNoFrameWork;
  // One file tick at most per sample tick, whether the transport runs or not (a player that
  // does not play has no tick to take). The next step is due at the first frame whose song
  // position reaches the player's time: the hooks are asked for that frame, not for each one.
  if (mpPlayer != nullptr && mpPlayer->IsPlaying()) {
    const float due = mpPlayer->GetTime();
    if (due <= static_cast<float>(engine.GetSongPosition())) mpPlayer->Step();
    const int32_t left = engine.GetBlockFrames() - 1 - frame;
    if (left > 0 && mpPlayer->IsPlaying()) {
      const int32_t ahead = engine.FramesUntilSongPosition(mpPlayer->GetTime(), left);
      if (ahead <= left) own = frame + ahead;
    }
  }
  // A recorder waiting for its start or end looks at every frame. What starts the player or
  // the recorder later in the block (the transport, a note) wakes the hooks.
  if (mpDecks != nullptr && mpDecks->HasFrameWork()) {
    mpDecks->Frame(frame);
    if (mpDecks->HasFrameWork()) own = frame + 1;
  }
  return std::min(own, ChainedEngineHooks::Frame(engine, frame));
}

void FilePlaybackHooks::AddDeckInput(TAudioEngine& engine, float* audioInCells, int32_t numCells) {
  if (mpDecks != nullptr) mpDecks->AddDeckInput(audioInCells, numCells);
  ChainedEngineHooks::AddDeckInput(engine, audioInCells, numCells);
}

void FilePlaybackHooks::EndBlock(TAudioEngine& engine, float* const* out, int32_t nOut, int32_t frames) {
  if (mpDecks != nullptr) mpDecks->EndBlock(out, nOut, frames);
  ChainedEngineHooks::EndBlock(engine, out, nOut, frames);
}

bool FilePlaybackHooks::IsDeckPlaying(const TAudioEngine& engine) const {
  return (mpDecks != nullptr && mpDecks->IsDeckPlaying()) || ChainedEngineHooks::IsDeckPlaying(engine);
}

void FilePlaybackHooks::PlayerStart() {
  if (mpPlayer != nullptr) mpPlayer->Start();
  if (mpDecks != nullptr) mpDecks->TransportStarted();
  ChainedEngineHooks::PlayerStart();
}

void FilePlaybackHooks::PlayerStop() {
  if (mpPlayer != nullptr) mpPlayer->Stop();
  if (mpDecks != nullptr) mpDecks->TransportStopped();
  ChainedEngineHooks::PlayerStop();
}

void FilePlaybackHooks::PlayerSetPosition(double clocks) {
  if (mpPlayer != nullptr) {
    mpPlayer->Reset();
    mpPlayer->SetPosition(clocks);
  }
  ChainedEngineHooks::PlayerSetPosition(clocks);
}
