// The engine hooks of the ensemble's file playback: the MIDI file player steps and follows the
// transport, and the decks add their samples to Audio In and record the output. Chained behind
// the MIDI input and in front of the hooks that follow.
#pragma once

#include "engine/BlockProcessing.h"

class AudioEngineDecks;
class TMFPlayer;

class FilePlaybackHooks : public ChainedEngineHooks {
 public:
  // The ensemble's MIDI file player and the engine's decks (each may be null). Not while a
  // block runs.
  void Attach(TMFPlayer* player, AudioEngineDecks* decks) {
    mpPlayer = player;
    mpDecks = decks;
  }

  int32_t Frame(TAudioEngine& engine, int32_t frame) override;
  void AddDeckInput(TAudioEngine& engine, float* audioInCells, int32_t numCells) override;
  void EndBlock(TAudioEngine& engine, float* const* out, int32_t nOut, int32_t frames) override;
  bool IsDeckPlaying(const TAudioEngine& engine) const override;
  void PlayerStart() override;
  void PlayerStop() override;
  void PlayerSetPosition(double clocks) override;

 private:
  TMFPlayer* mpPlayer = nullptr;
  AudioEngineDecks* mpDecks = nullptr;
};
