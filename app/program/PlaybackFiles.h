// What a run plays from and records to files besides the ensemble: a MIDI file on the
// transport, a WAV or AIFF file into Audio In through the Player, the output through the
// Recorder.
#pragma once

#include <string>
#include <vector>

#include "audiofiles/DeckControllers.h"
#include "engine/EngineDecks.h"
#include "platform/MessageBox.h"

class TEnsemble;
class TQuorbel;

namespace app {

// A message of the program about a file: "PATH: reason". A text that names the file already
// ("Error while reading midi file PATH: the file does not exist") keeps the part after it.
std::string AboutFile(const std::string& path, const std::string& text);

// Collects the message boxes shown while it is installed, for a command-line error text, or to
// be shown after all. A question (a box of more than one button) is asked at once through the
// live sink when one is given, so that the user answers it, not the default button; it is
// collected for the text but not shown again.
class CollectingSink : public platform::MessageBoxSink {
 public:
  platform::MessageAnswer show(const platform::MessageBoxRequest& request) override {
    if (!text.empty()) text += "; ";
    text += request.text;
    if (asksLive && request.buttons != platform::MessageButtons::Ok) {
      platform::StderrMessageBoxSink stderrSink;
      return (live != nullptr ? live : &stderrSink)->show(request);
    }
    requests.push_back(request);
    return platform::defaultAnswer(request);
  }
  // Shows the collected messages through the sink installed now.
  void ShowCollected() const {
    for (const platform::MessageBoxRequest& request : requests) platform::showMessageBox(request);
  }
  std::string text;
  std::vector<platform::MessageBoxRequest> requests;
  bool asksLive = false;                     // questions go to `live` at once
  platform::MessageBoxSink* live = nullptr;  // null: the standard-error sink
};

class PlaybackFiles {
 public:
  // The ensemble of the root controller whose MIDI file commands play the MIDI file.
  explicit PlaybackFiles(TEnsemble& ensemble);
  PlaybackFiles(const PlaybackFiles&) = delete;
  PlaybackFiles& operator=(const PlaybackFiles&) = delete;

  // Opening an ensemble file: the MIDI file of the same name beside it is loaded (not played).
  void BeforeOpenEnsemble();
  void AfterOpenEnsemble(const std::string& path);

  // Before audio runs. Each answers false with error set.
  // Loads the MIDI file and switches its playing on (the transport starts from 0).
  bool PlayMidiFile(const std::string& path, std::string& error);
  // Opens the file in the Player.
  bool OpenPlayerFile(const std::string& path, std::string& error);
  // After the engine took the device's rate, before audio runs: the Player plays its file from
  // the start, and the Recorder, given a file, writes from the first block on.
  bool Start(const std::string& recordPath, std::string& error);
  // After audio stopped: the recording is finished. False when it had stopped on its own before
  // (a full disk), which its message said.
  bool Finish();

  // How long the MIDI file and the Player's file play, in seconds (0 without them).
  double GetSeconds() const;
  // Whether the loaded MIDI file starts a note (a note on of a velocity above 0).
  bool MidiFileHasNotes() const;
  // Whether the ensemble has an Audio In, where the Player's file sounds.
  bool HasAudioIn() const;
  // Whether the ensemble has an Audio Out, without which it plays silence.
  bool HasAudioOut() const;

 private:
  bool HasRootChild(int32_t type) const;
  TEnsemble& ensemble_;
  TQuorbel* root_;  // the ensemble's owner (null: no MIDI file plays)
  TPlayDeck* playDeck_ = nullptr;      // the ensemble's
  TRecordDeck* recordDeck_ = nullptr;  // the ensemble's
  bool playerOpen_ = false;
  bool recording_ = false;
};

}  // namespace app
