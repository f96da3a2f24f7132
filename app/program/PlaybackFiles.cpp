// The command line's MIDI file, Player file and recording.
#include "app/program/PlaybackFiles.h"

#include <algorithm>
#include <fstream>

#include "audiofiles/AudioEngineDecks.h"
#include "audiofiles/MFPlayer.h"
#include "control/TQuorbel.h"
#include "engine/TAudioEngine.h"
#include "platform/Files.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"

namespace app {
namespace {

// Seconds of a loaded MIDI file at its tempo changes (the engine's tempo before the first).
double FileSeconds(const TMFPlayer& player, double startBpm) {
  if (player.GetDivision() <= 0) return 0.0;
  std::vector<TMFPlayer::Tempo> tempos = player.GetTempos();
  std::stable_sort(tempos.begin(), tempos.end(), [](const auto& a, const auto& b) { return a.tick < b.tick; });
  double seconds = 0.0, bpm = startBpm > 0.0 ? startBpm : 120.0;
  int32_t tick = 0;
  auto advance = [&](int32_t to) {
    if (to > tick) seconds += static_cast<double>(to - tick) / player.GetDivision() * 60.0 / bpm;
    tick = std::max(tick, to);
  };
  for (const TMFPlayer::Tempo& t : tempos) {
    if (t.tick >= player.GetLength()) break;
    advance(t.tick);
    if (t.bpm > 0.0f) bpm = t.bpm;
  }
  advance(player.GetLength());
  return seconds;
}

}  // namespace

std::string AboutFile(const std::string& path, const std::string& text) {
  if (text.empty()) return path;
  const std::string named = path + ": ";
  if (const size_t at = text.find(named); at != std::string::npos) return named + text.substr(at + named.size());
  if (text.rfind(path, 0) == 0) return text;
  return named + text;
}

PlaybackFiles::PlaybackFiles(TEnsemble& ensemble)
    : ensemble_(ensemble), root_(dynamic_cast<TQuorbel*>(ensemble.GetOwner())), playDeck_(dynamic_cast<TPlayDeck*>(ensemble.GetPlayDeck())),
      recordDeck_(dynamic_cast<TRecordDeck*>(ensemble.GetRecordDeck())) {}

void PlaybackFiles::BeforeOpenEnsemble() {
  if (root_ != nullptr) root_->ClearMidiFileLoaded();
}

// A MIDI file that cannot be read shows why and leaves nothing loaded; the ensemble plays as it is.
void PlaybackFiles::AfterOpenEnsemble(const std::string& path) {
  if (root_ != nullptr) root_->LoadMidiFileBeside(VM::QB::FileName(path));
}

// The root controller's load and its play command (1156), as a user gives them.
bool PlaybackFiles::PlayMidiFile(const std::string& path, std::string& error) {
  if (root_ == nullptr) return error = "the ensemble has no root controller to play " + path, false;
  CollectingSink messages;
  platform::ScopedMessageBoxSink scoped(&messages);
  if (!root_->LoadMidiFile(VM::QB::FileName(path)))
    return error = AboutFile(path, messages.text.empty() ? std::string("not a MIDI file") : messages.text), false;
  // Playing already (an earlier run of this process): off first, so that it plays from the start.
  if (root_->IsMidiFilePlaying() != 0) root_->HandleCommandEvent(TQuorbel::kEventExecute, 1156);
  root_->HandleCommandEvent(TQuorbel::kEventExecute, 1156);
  return true;
}

bool PlaybackFiles::OpenPlayerFile(const std::string& path, std::string& error) {
  TAudioEngine* engine = GetAudioEngine(&ensemble_);
  auto* decks = engine != nullptr ? dynamic_cast<AudioEngineDecks*>(engine->GetDecks()) : nullptr;
  if (decks == nullptr || playDeck_ == nullptr) return error = "the engine has no Player", false;
  // Asked before any open: opening a FIFO would wait for a writer.
  if (!platform::entryExists(path)) return error = path + ": cannot open: " + platform::lastErrorText(), false;
  if (!platform::isRegularFile(path)) return error = path + ": is not a file", false;
  if (!std::ifstream(path)) return error = path + ": cannot open: " + platform::lastErrorText(), false;
  CollectingSink messages;
  platform::ScopedMessageBoxSink scoped(&messages);
  playDeck_->SelectFileIn(VM::QB::FileName(path));
  if (!decks->IsPlayerFileOpen())
    return error = path + ": the Player cannot play it" + (messages.text.empty() ? "" : ": " + messages.text), false;
  playerOpen_ = true;
  return true;
}

bool PlaybackFiles::Start(const std::string& recordPath, std::string& error) {
  TAudioEngine* engine = GetAudioEngine(&ensemble_);
  auto* decks = engine != nullptr ? dynamic_cast<AudioEngineDecks*>(engine->GetDecks()) : nullptr;
  // The Player's rate ratio is taken now, at the rate the engine runs.
  if (playerOpen_ && playDeck_ != nullptr) playDeck_->Play();
  if (recordPath.empty()) return true;
  if (decks == nullptr || recordDeck_ == nullptr) return error = "the ensemble has no Recorder", false;
  // Recording starts and stops by hand here: from the first block to the end of the run.
  engine->SetRecorderStartMode(AudioEngineDecks::kStartManual);
  engine->SetRecorderStopMode(AudioEngineDecks::kStopManual);
  CollectingSink messages;
  platform::ScopedMessageBoxSink scoped(&messages);
  recordDeck_->SetFile(VM::QB::FileName(recordPath));
  recordDeck_->Record();
  if (decks->IsRecorderArmed()) recordDeck_->Pause();
  recording_ = decks->IsRecorderWriting();
  if (!recording_)
    return error = recordPath + ": the Recorder cannot record to it" +
                   (messages.text.empty() ? "" : ": " + messages.text),
           false;
  return true;
}

bool PlaybackFiles::Finish() {
  if (!recording_ || recordDeck_ == nullptr) return true;
  TAudioEngine* engine = GetAudioEngine(&ensemble_);
  const auto* decks = engine != nullptr ? dynamic_cast<const AudioEngineDecks*>(engine->GetDecks()) : nullptr;
  const bool whole = decks == nullptr || decks->IsRecorderBusy();
  recordDeck_->Stop();
  recording_ = false;
  return whole;
}

double PlaybackFiles::GetSeconds() const {
  double seconds = playerOpen_ && playDeck_ != nullptr ? static_cast<double>(playDeck_->GetRecord().value3) : 0.0;
  const TMFPlayer* player = ensemble_.GetMidiFilePlayer();
  TAudioEngine* engine = GetAudioEngine(&ensemble_);
  if (player != nullptr && ensemble_.IsMidiFileLoaded() != 0)
    seconds = std::max(seconds, FileSeconds(*player, engine != nullptr ? engine->GetTempo() : 120.0));
  return seconds;
}

}  // namespace app

namespace app {

bool PlaybackFiles::MidiFileHasNotes() const {
  const TMFPlayer* player = ensemble_.GetMidiFilePlayer();
  if (player == nullptr || ensemble_.IsMidiFileLoaded() == 0) return false;
  for (const TMFPlayer::Event& e : player->GetEvents())
    if ((e.status & 0xF0) == 0x90 && e.data2 > 0) return true;
  return false;
}

bool PlaybackFiles::HasAudioIn() const { return HasRootChild(kTypeAudioIn); }

bool PlaybackFiles::HasAudioOut() const { return HasRootChild(kTypeAudioOut); }

bool PlaybackFiles::HasRootChild(int32_t type) const {
  TSModul* root = ensemble_.GetRootModule();
  if (root == nullptr) return false;
  for (int i = 0; i < root->mNumChildren; ++i)
    if (root->mppChild[i]->mType == type) return true;
  return false;
}

}  // namespace app
