// The root controller's MIDI file: loading it into the ensemble's player (also the one beside
// an opened ensemble), and the play, loop and ignore-tempo commands. The loaded and play
// switches are the root controller's; loop and ignore-tempo are the player's own.
#include <string>

#include "base/MessageBox.h"
#include "control/TQuorbel.h"
#include "engine/TAudioEngine.h"
#include "platform/Files.h"
#include "structure/TEnsemble.h"
#include "structure/files/StructureFiles.h"

namespace {

TQuorbelMidiFileRoutines gMidiFile;

// The same path with the MIDI file extension in place of its own.
std::string MidiFileNameOf(const VM::QB::FileName& file) {
  std::string path = file.path();
  const std::string& ext = file.extension();
  if (!ext.empty() && path.size() >= ext.size() && path.compare(path.size() - ext.size(), ext.size(), ext) == 0)
    path.erase(path.size() - ext.size());
  if (!path.empty() && path.back() == '.') path.pop_back();
  return path + ".mid";
}

}  // namespace

void SetMidiFileRoutines(const TQuorbelMidiFileRoutines& routines) { gMidiFile = routines; }

bool TQuorbel::LoadMidiFile(const VM::QB::FileName& file) {
  if (mpEnsemble == nullptr) return false;
  TAudioEngine* engine = GetAudioEngine(mpEnsemble);
  const bool ran = engine != nullptr && engine->IsRunning();
  // No step may be under way while the player's tables are replaced: the switch keeps new
  // steps out, the wait lets the one in flight end.
  ClearMidiFileLoaded();
  if (engine != nullptr && !engine->WaitForBlockEnd()) {
    ShowMessageTextOk("The MIDI file " + file.path() + " cannot be loaded: the audio processing does not respond.");
    return false;
  }
  const bool loaded = gMidiFile.load == nullptr || gMidiFile.load(*mpEnsemble, file.path());
  if (loaded) mMidiFile.loaded.store(1, std::memory_order_seq_cst);
  // The transport's stop and reset end the notes still held (on the audio thread while audio
  // runs) and put the player at 0.
  if (engine != nullptr) {
    engine->Stop();
    engine->SetSongPosition(0.0);
    if (ran) engine->Start(0);
  }
  UpdateToolbox();
  return loaded;
}

void TQuorbel::LoadMidiFileBeside(const VM::QB::FileName& ensembleFile) {
  ClearMidiFileLoaded();
  if (StructureFileKindOf(ensembleFile) != kFileEnsemble) return;
  const std::string midi = MidiFileNameOf(ensembleFile);
  if (midi != ensembleFile.path() && platform::isRegularFile(midi)) LoadMidiFile(VM::QB::FileName(midi));
}

void TQuorbel::ToggleMidiFilePlay() {
  TAudioEngine* engine = GetAudioEngine(mpEnsemble);
  if (IsMidiFilePlaying() == 0) {
    if (engine != nullptr) {
      engine->Stop();
      engine->SetSongPosition(0.0);
      engine->Start(0);
    }
    mMidiFile.playing.store(1, std::memory_order_seq_cst);
    // The player's hook looks again from the next frame, not only from the next block.
    if (engine != nullptr) engine->WakeFrameHooks();
  } else {
    // Off first, so that no step follows the reset: the held notes end through the player's
    // reset (on the audio thread while audio runs); the transport keeps running.
    mMidiFile.playing.store(0, std::memory_order_seq_cst);
    if (engine != nullptr) engine->SetSongPosition(engine->GetSongPosition());
  }
  UpdateToolbox();
}

void TQuorbel::ToggleMidiFileLoop() {
  if (mpEnsemble != nullptr && gMidiFile.setLoop != nullptr) gMidiFile.setLoop(*mpEnsemble, IsMidiFileLoop() != 0 ? 0 : 1);
}

void TQuorbel::ToggleMidiFileIgnoreTempo() {
  if (mpEnsemble != nullptr && gMidiFile.setIgnoreTempo != nullptr)
    gMidiFile.setIgnoreTempo(*mpEnsemble, IsMidiFileIgnoreTempo() != 0 ? 0 : 1);
}

int32_t TQuorbel::IsMidiFileLoop() const {
  return mpEnsemble != nullptr && gMidiFile.getLoop != nullptr && gMidiFile.getLoop(*mpEnsemble) != 0 ? 1 : 0;
}

int32_t TQuorbel::IsMidiFileIgnoreTempo() const {
  return mpEnsemble != nullptr && gMidiFile.getIgnoreTempo != nullptr && gMidiFile.getIgnoreTempo(*mpEnsemble) != 0
             ? 1
             : 0;
}
