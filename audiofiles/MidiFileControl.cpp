// The MIDI file switches and commands of the root controller.
#include "audiofiles/MidiFileControl.h"

#include "base/MessageBox.h"
#include "engine/TAudioEngine.h"
#include "platform/Files.h"
#include "qb/FileName.h"
#include "qb/FileTypes.h"
#include "structure/TEnsemble.h"

MidiFileControl::MidiFileControl(TEnsemble* ensemble) : mpEnsemble(ensemble) {
  // The player keeps the address of mSwitches, which is why the object cannot be copied and the
  // destructor takes the pointer back.
  if (TMFPlayer* p = GetPlayer()) p->SetSwitches(&mSwitches);
}

// Shuts down in a fixed order: both switches go off so that no new step begins, the wait lets the
// block under way finish, and only then does the player lose its pointer to mSwitches, which dies
// with this object.
MidiFileControl::~MidiFileControl() {
  mSwitches.playing.store(0, std::memory_order_seq_cst);
  mSwitches.loaded.store(0, std::memory_order_seq_cst);
  TAudioEngine* engine = GetAudioEngine(mpEnsemble);
  if (engine != nullptr) engine->WaitForBlockEnd();
  if (TMFPlayer* p = GetPlayer()) p->SetSwitches(nullptr);
}

TMFPlayer* MidiFileControl::GetPlayer() const {
  return mpEnsemble != nullptr ? mpEnsemble->GetMidiFilePlayer() : nullptr;
}

bool MidiFileControl::LoadMidiFile(const std::string& path) {
  TMFPlayer* player = GetPlayer();
  if (player == nullptr) return false;
  TAudioEngine* engine = GetAudioEngine(mpEnsemble);
  // Remembered before the Stop below, so that a transport that stood still is not started by
  // loading a file.
  const bool ran = engine != nullptr && engine->IsRunning();
  // No step may be under way while the tables are replaced: the switch keeps new steps out,
  // the wait lets the one in flight end.
  mSwitches.loaded.store(0, std::memory_order_seq_cst);
  // Giving up here leaves the player's tables untouched but the loaded switch clear, so the
  // previous file stays silent as well.
  if (engine != nullptr && !engine->WaitForBlockEnd()) {
    ShowMessageTextOk("The MIDI file " + path + " cannot be loaded: the audio processing does not respond.");
    return false;
  }
  const bool loaded = player->LoadFile(path);
  // Set only once the new tables are complete. After a failed load the switch stays clear, yet the
  // transport is still put back to 0 below.
  if (loaded) mSwitches.loaded.store(1, std::memory_order_seq_cst);
  // The transport's reset sends the note offs of notes still held (on the audio thread while
  // audio runs) and puts the player at 0.
  if (engine != nullptr) {
    engine->Stop();
    engine->SetSongPosition(0.0);
    if (ran) engine->Start(0);
  }
  return loaded;
}

// Only the loaded switch is cleared. The play switch keeps its state, so a file loaded afterwards
// plays without a new play command.
void MidiFileControl::BeforeOpenEnsemble() { mSwitches.loaded.store(0, std::memory_order_seq_cst); }

void MidiFileControl::AfterOpenEnsemble(const std::string& ensemblePath) {
  VM::QB::FileName midi(ensemblePath);
  midi.setType(VM::QB::BuiltinFileType(VM::QB::kTypeMidi));
  midi.setExtensionFromType();
  const std::string path = midi.path();
  // The comparison with ensemblePath keeps the ensemble's own file from being loaded as MIDI when
  // the type change leaves the path as it was.
  if (!path.empty() && path != ensemblePath && platform::isRegularFile(path)) LoadMidiFile(path);
}

void MidiFileControl::ToggleMidiFilePlay() {
  TAudioEngine* engine = GetAudioEngine(mpEnsemble);
  if (IsMidiFilePlaying() == 0) {
    if (engine != nullptr) {
      engine->Stop();
      engine->SetSongPosition(0.0);
      engine->Start(0);
    }
    // The switch follows the transport's restart, so the song position has already been put back
    // to 0 when the player is let in.
    mSwitches.playing.store(1, std::memory_order_seq_cst);
    return;
  }
  // Off: the held notes end through the player's reset; the transport keeps running.
  if (engine != nullptr) engine->SetSongPosition(engine->GetSongPosition());
  mSwitches.playing.store(0, std::memory_order_seq_cst);
}

void MidiFileControl::ToggleMidiFileLoop() {
  if (TMFPlayer* p = GetPlayer()) p->SetLoop(p->GetLoop() != 0 ? 0 : 1);
}

void MidiFileControl::ToggleMidiFileIgnoreTempo() {
  if (TMFPlayer* p = GetPlayer()) p->SetIgnoreTempo(p->GetIgnoreTempo() != 0 ? 0 : 1);
}

int32_t MidiFileControl::IsMidiFileLoop() const {
  const TMFPlayer* p = GetPlayer();
  return p != nullptr && p->GetLoop() != 0 ? 1 : 0;
}

int32_t MidiFileControl::IsMidiFileIgnoreTempo() const {
  const TMFPlayer* p = GetPlayer();
  return p != nullptr && p->GetIgnoreTempo() != 0 ? 1 : 0;
}

bool MidiFileControl::IsMidiFileCommand(int32_t command) {
  return command == kCommandPlay || command == kCommandLoop || command == kCommandIgnoreTempo;
}

// A command that is not one of the three gets the default state, disabled and unchecked, and
// HandleCommand relies on this to turn it away. The check mark does not depend on a loaded file:
// loop can be checked while disabled.
MidiFileControl::CommandState MidiFileControl::GetCommandState(int32_t command) const {
  CommandState s;
  if (!IsMidiFileCommand(command)) return s;
  s.enabled = IsMidiFileLoaded() != 0;
  if (command == kCommandPlay) s.checked = IsMidiFilePlaying() != 0;
  else if (command == kCommandLoop) s.checked = IsMidiFileLoop() != 0;
  else s.checked = IsMidiFileIgnoreTempo() != 0;
  return s;
}

bool MidiFileControl::HandleCommand(int32_t command) {
  // False covers both a foreign command and one of the three while no file is loaded. Past this
  // line the last else can only mean ignore-tempo.
  if (!GetCommandState(command).enabled) return false;
  if (command == kCommandPlay) ToggleMidiFilePlay();
  else if (command == kCommandLoop) ToggleMidiFileLoop();
  else ToggleMidiFileIgnoreTempo();
  return true;
}
