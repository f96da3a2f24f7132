// The MIDI file player's step and the decks' work inside the block processing.
#include "audiofiles/FilePlaybackHooks.h"

#include "audiofiles/AudioEngineDecks.h"
#include "audiofiles/MFPlayer.h"
#include "engine/TAudioEngine.h"

int32_t FilePlaybackHooks::Frame(TAudioEngine& engine, int32_t frame) {
  // Once per sample tick, whether the transport runs or not: one file tick at most (a player
  // that does not play has no tick to take).
  if (mpPlayer != nullptr && mpPlayer->IsPlaying() &&
      mpPlayer->GetTime() <= static_cast<float>(engine.GetSongPosition()))
    mpPlayer->Step();
  if (mpDecks != nullptr && mpDecks->HasFrameWork()) mpDecks->Frame(frame);
  // A playing file and a recorder waiting for its start or end look at every frame. What starts
  // them later in the block (the transport, a note) wakes the hooks.
  const bool again = (mpPlayer != nullptr && mpPlayer->IsPlaying()) || (mpDecks != nullptr && mpDecks->HasFrameWork());
  const int32_t next = ChainedEngineHooks::Frame(engine, frame);
  return again ? frame + 1 : next;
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
