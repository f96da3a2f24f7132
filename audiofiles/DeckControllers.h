// The controllers of the two decks on the ensemble's side: TRecordDeck, which the ensemble makes
// and updates, and TPlayDeck, which chooses the Player's file from a folder. Each keeps its
// command record and sends it to the engine's deck commands when the ensemble has an engine.
// (Their windows come with the window framework.)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/EngineDecks.h"
#include "qb/FileName.h"
#include "structure/EnsembleServices.h"

class TEnsemble;

class TRecordDeck : public IRecordDeck {
 public:
  explicit TRecordDeck(TEnsemble* owner);

  // Each stores its command in the record and sends it.
  void SetFile(const VM::QB::FileName& file);  // 5: the file and its length
  void Update() override;                       // 7: the status
  void Stop();                                  // 2
  void NewFile();                               // 6
  void Rename(const std::string& name);         // 8
  void Pause();                                 // 1
  void Play();                                  // 3
  void Record();                                // 0
  std::string GetFileNameText() const { return mFile.path(); }

  // The ensemble file stores the file as its full path; a name never given a folder is stored
  // as none.
  TStr GetFileName() const override;
  void SetFileName(const TStr& path) override { SetFile(VM::QB::FileName(path.ToStd())); }

  const DeckCommand& GetStatus() const { return mStatus; }
  const VM::QB::FileName& GetFile() const { return mFile; }

 private:
  void Send(uint32_t command);

  TEnsemble* mpOwner;
  VM::QB::FileName mFile;
  DeckCommand mCommand;
  DeckCommand mStatus;
};

class TPlayDeck {
 public:
  // Starts in the folder of the setting "PlayDeckDirectory".
  explicit TPlayDeck(TEnsemble* owner);

  // The folder whose files the Player offers (the current folder when it does not exist).
  void SetDirectory(const VM::QB::FileName& folder);
  // The AIFF files of the folder, then its WAV files, in the order the listing gives them.
  void ScanDirectory();
  // The file's folder becomes the directory; the file is selected (nothing in an empty folder)
  // and the folder kept in the setting "PlayDeckDirectory".
  void SelectFileIn(const VM::QB::FileName& file);
  // Opens the listed file in the Player (playing on when the Player was active) and keeps its
  // name in the setting "PlayDeckLastFileName"; an index outside the list closes the Player.
  void SelectFile(int32_t index);
  std::string GetFileNameText() const { return mCommand.fileName.path(); }

  void Play();
  void Stop();
  void UpdateStatus();
  const DeckCommand& GetRecord() const { return mCommand; }
  const std::vector<VM::QB::FileName>& GetFiles() const { return mFiles; }
  const VM::QB::FileName& GetDirectory() const { return mDirectory; }

 private:
  void Send(uint32_t command);

  TEnsemble* mpOwner;
  VM::QB::FileName mDirectory;
  DeckCommand mCommand;
  std::vector<VM::QB::FileName> mFiles;
};

// Installs the ensemble's factory of its Recorder controller; the other hooks are kept.
void InstallRecordDeck();
