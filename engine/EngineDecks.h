// The Player and Recorder decks as the engine holds them: the command record a deck hands to
// the engine, and the deck state and streams (made by the audio-file code, which the engine
// cannot see) behind one interface.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "qb/FileName.h"

class TAudioEngine;

// The command and status record of a deck (each deck keeps one). What the values and flags
// mean depends on the deck and the command.
struct DeckCommand {
  uint32_t command = 0;
  float value1 = 0.0f;
  float value2 = 0.0f;
  float value3 = 0.0f;
  int32_t value4 = 0;
  uint8_t flag0 = 0;
  uint8_t flag1 = 0;
  uint8_t flag2 = 0;
  uint8_t flag3 = 0;
  uint8_t flag4 = 0;
  uint8_t flag5 = 0;
  VM::QB::FileName fileName;
  std::string newName;
};

// The commands of the two records.
enum PlayerCommandId : uint32_t {
  kPlayerPlay = 1,
  kPlayerPause = 2,
  kPlayerLoop = 3,
  kPlayerStop = 4,
  kPlayerChooseFile = 5,
  kPlayerUpdateStatus = 6,
  kPlayerClose = 7,
};
enum RecorderCommandId : uint32_t {
  kRecorderRecord = 0,
  kRecorderPauseGo = 1,
  kRecorderStop = 2,
  kRecorderPlayBack = 3,
  kRecorderFileLength = 5,
  kRecorderNewFile = 6,
  kRecorderUpdateStatus = 7,
  kRecorderRename = 8,
};

class IEngineDecks {
 public:
  virtual ~IEngineDecks() = default;
  // GUI thread.
  virtual void PlayerCommand(DeckCommand& record) = 0;
  virtual void RecorderCommand(DeckCommand& record) = 0;
  // The deck's loop flag and its stream's.
  virtual void SetPlayerLoop(bool loop) = 0;
  virtual void SetRecorderLoop(bool loop) = 0;
  virtual bool GetPlayerLoop() const = 0;
  virtual bool GetRecorderLoop() const = 0;
  // Audio thread: a note on or off in the Recorder's Note On and Note Off modes.
  virtual void StartRecordingOnNote() = 0;
  virtual void StopRecordingOnNote() = 0;
};

// Makes the decks of a new engine (installed by the audio-file code; none: no decks).
using EngineDecksFactory = std::unique_ptr<IEngineDecks> (*)(TAudioEngine& engine);
void SetEngineDecksFactory(EngineDecksFactory factory);
EngineDecksFactory GetEngineDecksFactory();
