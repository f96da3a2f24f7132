// The controllers of the two decks on the ensemble's side: TRecordDeck, which the ensemble makes
// and updates, and TPlayDeck, which chooses the Player's file from a folder. Each keeps its
// command record and sends it to the engine's deck commands when the ensemble has an engine.
// Their windows (made above this library) are reached through IDeckWindow.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/EngineDecks.h"
#include "qb/FileName.h"
#include "structure/EnsembleServices.h"

class TEnsemble;

// A deck's window as its controller refreshes it; the flags name what is shown again.
class IDeckWindow {
 public:
  // kTransport: the transport switches and the time; kFiles: the Player's file list, the
  // Recorder's folder, name and length; kFileLine: the Player's file button and length.
  enum : uint32_t { kTransport = 1, kFiles = 2, kFileLine = 4 };
  virtual ~IDeckWindow() = default;
  virtual void Refresh(uint32_t flags) = 0;
  virtual bool IsWindowVisible() const = 0;
};

// The file dialog the decks show (open, or save when `save`): starts at `file` and answers the
// chosen file in it; false when cancelled. Installed by the program; none: always cancelled.
using DeckFileChooser = bool (*)(const char* title, bool save, VM::QB::FileName& file);
void SetDeckFileChooser(DeckFileChooser chooser);
DeckFileChooser GetDeckFileChooser();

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
  // The loop flag of the Recorder's playback.
  void SetLoop(bool loop);
  // Only while the Recorder neither records nor plays back: the save dialog from the current
  // file (or the audio work folder); an existing file must open for reading and writing, else
  // a message ends the choice; the chosen file goes to SetFile.
  void ChooseFile();
  std::string GetFileNameText() const { return mFile.path(); }
  // The window refreshed after each command (null: none); not owned.
  void SetWindow(IDeckWindow* window) { mpWindow = window; }
  IDeckWindow* GetWindow() const { return mpWindow; }

  // The ensemble file stores the file as its full path; a name never given a folder is stored
  // as none.
  TStr GetFileName() const override;
  void SetFileName(const TStr& path) override { SetFile(VM::QB::FileName(path.ToStd())); }

  const DeckCommand& GetStatus() const { return mStatus; }
  const VM::QB::FileName& GetFile() const { return mFile; }

 private:
  void Send(uint32_t command);
  void Status();

  TEnsemble* mpOwner;
  VM::QB::FileName mFile;
  DeckCommand mCommand;
  DeckCommand mStatus;
  IDeckWindow* mpWindow = nullptr;
};

class TPlayDeck : public IPlayDeck {
 public:
  // Starts in the folder of the setting "PlayDeckDirectory", else in the audio work folder.
  explicit TPlayDeck(TEnsemble* owner);

  // The folder whose files the Player offers: none is the current folder; one that does not
  // exist gives the audio work folder (the current folder when that does not exist either).
  void SetDirectory(const VM::QB::FileName& folder);
  // The AIFF files of the folder, then its WAV files, in the order the listing gives them.
  void ScanDirectory();
  // The file's folder becomes the directory; the file is selected (nothing in an empty folder)
  // and the folder kept in the setting "PlayDeckDirectory".
  void SelectFileIn(const VM::QB::FileName& file);
  void SelectFileIn(const TStr& path) override { SelectFileIn(VM::QB::FileName(path.ToStd())); }
  // Opens the listed file in the Player (playing on when the Player was active) and keeps its
  // name in the setting "PlayDeckLastFileName"; an index outside the list closes the Player.
  void SelectFile(int32_t index);
  std::string GetFileNameText() const { return mCommand.fileName.path(); }
  TStr GetPlayFileName() const override { return TStr::FromStd(GetFileNameText()); }

  // The transport: each sends its command, then the status, and refreshes the window.
  void Play();
  void Stop();
  void Pause();
  // The loop flag (command 3 with flag2).
  void SetLoop(bool loop);
  // The status (command 6); the window's transport and time refreshed when it is visible.
  void UpdateStatus();
  void SetWindow(IDeckWindow* window) { mpWindow = window; }
  IDeckWindow* GetWindow() const { return mpWindow; }
  const DeckCommand& GetRecord() const { return mCommand; }
  const std::vector<VM::QB::FileName>& GetFiles() const { return mFiles; }
  const VM::QB::FileName& GetDirectory() const { return mDirectory; }

 private:
  void Send(uint32_t command);
  void Transport(uint32_t command);

  TEnsemble* mpOwner;
  VM::QB::FileName mDirectory;
  DeckCommand mCommand;
  std::vector<VM::QB::FileName> mFiles;
  IDeckWindow* mpWindow = nullptr;
};

// Installs the ensemble's factories of its Recorder's and its Player's controllers; the other
// hooks are kept.
void InstallRecordDeck();
