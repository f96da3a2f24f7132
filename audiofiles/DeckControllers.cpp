// The Recorder's and the Player's controllers.
#include "audiofiles/DeckControllers.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "audiofiles/AudioEngineDecks.h"
#include "audiofiles/RecordBuffer.h"
#include "base/MessageBox.h"
#include "engine/TAudioEngine.h"
#include "platform/Files.h"
#include "qb/FileTypes.h"
#include "qb/SettingFunctions.h"
#include "structure/TEnsemble.h"

namespace {

// Passes the commands of the Recorder and Player decks to the audio engine and brings the
// resulting file and status back for their windows. Each controller fills a command record, hands
// it to the engine and then refreshes its window if it has one. The recorder polls its status
// through a second record, so polling leaves the last command's record alone; the player uses one
// record for commands, status and the chosen file. Without an engine nothing is sent, yet records
// and windows are still updated.
std::string Lower(std::string s) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char above 127 can be.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

DeckFileChooser gChooser = nullptr;

// Gives null both without an engine and when the engine's decks are of another class, so callers
// must check the result.
AudioEngineDecks* DecksOf(TEnsemble* ensemble) {
  TAudioEngine* engine = GetAudioEngine(ensemble);
  return engine != nullptr ? dynamic_cast<AudioEngineDecks*>(engine->GetDecks()) : nullptr;
}

// Whether an existing file can be opened for reading and writing; the file is not changed.
bool OpensForReadWrite(const std::string& path) {
  if (!platform::isRegularFile(path) || !platform::isWritable(path)) return false;
  // The mode "r+b" neither creates nor truncates a file, which a "w" mode would do.
  FILE* file = platform::openFile(path, "r+b");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

}  // namespace

void SetDeckFileChooser(DeckFileChooser chooser) { gChooser = chooser; }
DeckFileChooser GetDeckFileChooser() { return gChooser; }

// ---- Recorder ----

TRecordDeck::TRecordDeck(TEnsemble* owner) : mpOwner(owner) {
  // This name has no folder, which is how GetFileName recognises that no file was chosen yet and
  // answers an empty string.
  mFile.setFileName("untitled Audiofile");
  mFile.setType(VM::QB::BuiltinFileType(VM::QB::kTypeWav));
  mFile.setExtensionFromType();
  mStatus.flag5 = 1;
}

TStr TRecordDeck::GetFileName() const {
  return mFile.getFolderPath().empty() ? TStr() : TStr::FromStd(GetFileNameText());
}

// Sends from mFile, so callers change mFile or mCommand.newName first. The order matters: the
// engine's file is taken back before the length is asked for, and Status comes last because it
// copies the length out of mCommand.
void TRecordDeck::Send(uint32_t command) {
  mCommand.command = command;
  mCommand.fileName = mFile;
  TAudioEngine* engine = GetAudioEngine(mpOwner);
  if (engine != nullptr) engine->RecorderCommand(mCommand);
  // Commands that name a file give the record's file back.
  if (command == kRecorderNewFile || command == kRecorderRename || command == kRecorderFileLength) mFile = mCommand.fileName;
  // A file that was renamed, replaced or finished shows its length again.
  if ((command == kRecorderNewFile || command == kRecorderRename || command == kRecorderStop) && engine != nullptr) {
    // Reuses the same record, so mCommand ends up holding the length command and its result rather
    // than the command that was passed in.
    mCommand.command = kRecorderFileLength;
    mCommand.fileName = mFile;
    engine->RecorderCommand(mCommand);
  }
  Status();
  if (mpWindow != nullptr) mpWindow->Refresh(IDeckWindow::kTransport | IDeckWindow::kFiles);
}

// Works on mStatus alone and overwrites its value2 after the engine has answered, so the length
// from mCommand wins.
void TRecordDeck::Status() {
  mStatus.command = kRecorderUpdateStatus;
  // Asked on every timer tick: the name is split anew only when it changed.
  if (mStatus.fileName.path() != mFile.path() || mStatus.fileName.type() != mFile.type() ||
      mStatus.fileName.kind() != mFile.kind())
    mStatus.fileName = mFile;
  if (TAudioEngine* engine = GetAudioEngine(mpOwner)) engine->RecorderCommand(mStatus);
  // The length shown is the one the last file-length command found.
  mStatus.value2 = mCommand.value2;
}

void TRecordDeck::SetFile(const VM::QB::FileName& file) {
  mFile = file;
  Send(kRecorderFileLength);
}

// The status is polled even while the window is hidden, so GetStatus stays current; only the
// drawing is skipped.
void TRecordDeck::Update() {
  Status();
  if (mpWindow != nullptr && mpWindow->IsWindowVisible()) mpWindow->Refresh(IDeckWindow::kTransport);
}

void TRecordDeck::Stop() { Send(kRecorderStop); }
void TRecordDeck::NewFile() { Send(kRecorderNewFile); }
void TRecordDeck::Pause() { Send(kRecorderPauseGo); }
void TRecordDeck::Play() { Send(kRecorderPlayBack); }
void TRecordDeck::Record() { Send(kRecorderRecord); }

// Goes straight to the engine's decks, not through Send. The flag isn't kept here, so without an
// engine or decks the call has no effect but the refresh.
void TRecordDeck::SetLoop(bool loop) {
  if (TAudioEngine* engine = GetAudioEngine(mpOwner))
    if (IEngineDecks* decks = engine->GetDecks()) decks->SetRecorderLoop(loop);
  if (mpWindow != nullptr) mpWindow->Refresh(IDeckWindow::kTransport);
}

void TRecordDeck::ChooseFile() {
  if (AudioEngineDecks* decks = DecksOf(mpOwner); decks != nullptr && (decks->IsRecorderBusy() || decks->IsRecorderPlaying()))
    return;
  // The dialog edits a copy, so cancelling leaves mFile as it was.
  VM::QB::FileName file = mFile;
  if (file.getFolderPath().empty() || !platform::isDirectory(file.getFolderPath())) {
    // Starting from an empty name drops the old file name as well as its missing folder.
    file = VM::QB::FileName();
    file.setFolder(AudioWorkFolder().getFolderPath());
  }
  if (gChooser == nullptr || !gChooser("Create Audio File to record to...", true, file)) return;
  const std::string path = file.path();
  // A path that doesn't exist yet passes untested. An existing directory is refused, since
  // OpensForReadWrite accepts regular files only.
  if (platform::entryExists(path) && !OpensForReadWrite(path)) {
    ShowMessageTextOk("The file " + path +
                      " cannot be set up for recording: a File with the same name already exists and cannot be deleted.\n");
    return;
  }
  SetFile(file);
}

void TRecordDeck::Rename(const std::string& name) {
  // Send doesn't touch newName, so the value set here reaches the engine with the rename command.
  mCommand.newName = name.empty() ? "untitled Audiofile" : name;
  Send(kRecorderRename);
}

void InstallRecordDeck() {
  EnsembleHooks hooks = GetEnsembleHooks();
  hooks.createRecordDeck = [](TEnsemble* ensemble) -> IRecordDeck* { return new TRecordDeck(ensemble); };
  hooks.createPlayDeck = [](TEnsemble* ensemble) -> IPlayDeck* { return new TPlayDeck(ensemble); };
  SetEnsembleHooks(hooks);
}

// ---- Player ----

TPlayDeck::TPlayDeck(TEnsemble* owner) : mpOwner(owner) {
  const std::string stored = ReadSettingString(TStr("PlayDeckDirectory"), TStr()).ToStd();
  // Only the folder is set here; the file list stays empty until ScanDirectory or SelectFileIn
  // runs.
  SetDirectory(VM::QB::FileName(stored.empty() ? AudioWorkFolder().getFolderPath() : stored));
}

// Fields set by earlier calls, such as fileName and flag2, stay in the record and go out with each
// later command.
void TPlayDeck::Send(uint32_t command) {
  mCommand.command = command;
  if (TAudioEngine* engine = GetAudioEngine(mpOwner)) engine->PlayerCommand(mCommand);
}

void TPlayDeck::SetDirectory(const VM::QB::FileName& folder) {
  std::error_code ec;
  const std::string path = folder.path();
  // No folder is the current one (the folder of a relative file name).
  const std::string work = AudioWorkFolder().getFolderPath();
  // With a work folder "/audio" that exists, a missing "/gone" gives "/audio", but an empty path
  // gives the current folder. The error_code overloads keep a failed lookup from throwing.
  const std::string used = path.empty() || !std::filesystem::is_directory(path, ec)
                               ? (!path.empty() && !work.empty() && std::filesystem::is_directory(work, ec)
                                      ? work
                                      : std::filesystem::current_path(ec).string())
                               : path;
  mDirectory = VM::QB::FileName();
  mDirectory.setFolder(used);
}

void TPlayDeck::ScanDirectory() {
  mFiles.clear();
  std::vector<VM::QB::FileName> aiff, wav;
  std::error_code ec;
  // A folder that can't be opened gives an end iterator through ec, and so an empty list.
  for (const auto& entry : std::filesystem::directory_iterator(mDirectory.path(), ec)) {
    if (!entry.is_regular_file(ec)) continue;
    // Lower case makes "TAKE.WAV" match ".wav".
    const std::string extension = Lower(entry.path().extension().string());
    if (extension == ".aif" || extension == ".aiff") aiff.emplace_back(entry.path().string());
    else if (extension == ".wav") wav.emplace_back(entry.path().string());
  }
  // A folder listing a.wav and then b.aif gives b.aif index 0 and a.wav index 1. A new scan can
  // move files, so an index is valid only for the current list.
  mFiles = std::move(aiff);
  mFiles.insert(mFiles.end(), wav.begin(), wav.end());
  if (mpWindow != nullptr) mpWindow->Refresh(IDeckWindow::kFiles);
}

// The folder must be set and scanned before the search, because the index refers to the new
// mFiles.
void TPlayDeck::SelectFileIn(const VM::QB::FileName& file) {
  SetDirectory(VM::QB::FileName(file.getFolderPath()));
  ScanDirectory();
  int32_t index = -1;
  // Name and extension are compared without regard to case, and the first match ends the search.
  const std::string name = Lower(file.name() + file.extension());
  for (size_t i = 0; i < mFiles.size() && index < 0; ++i)
    if (Lower(mFiles[i].name() + mFiles[i].extension()) == name) index = static_cast<int32_t>(i);
  // An unmatched name leaves -1, which makes SelectFile close the player.
  SelectFile(index);
  // Stores the folder really in use, which may be the fallback SetDirectory picked.
  WriteSettingString(TStr("PlayDeckDirectory"), TStr::FromStd(mDirectory.path()));
}

void TPlayDeck::SelectFile(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(mFiles.size())) {
    mCommand.fileName = VM::QB::FileName();
    Send(kPlayerClose);
  } else {
    // Read before the choose command goes out, because that command uses the same record and
    // playback must resume only if it was active before.
    const bool active = mCommand.flag0 != 0;
    mCommand.fileName = mFiles[static_cast<size_t>(index)];
    WriteSettingString(TStr("PlayDeckLastFileName"),
                       TStr::FromStd(mCommand.fileName.name() + mCommand.fileName.extension()));
    Send(kPlayerChooseFile);
    if (active) Send(kPlayerPlay);
  }
  // Asked on both paths, so the refreshed window shows the state after the close or the new
  // choice.
  Send(kPlayerUpdateStatus);
  if (mpWindow != nullptr) mpWindow->Refresh(IDeckWindow::kTransport | IDeckWindow::kFileLine);
}

void TPlayDeck::Transport(uint32_t command) {
  Send(command);
  Send(kPlayerUpdateStatus);
  if (mpWindow != nullptr) mpWindow->Refresh(IDeckWindow::kTransport);
}

void TPlayDeck::Play() { Transport(kPlayerPlay); }
void TPlayDeck::Stop() { Transport(kPlayerStop); }
void TPlayDeck::Pause() { Transport(kPlayerPause); }

void TPlayDeck::SetLoop(bool loop) {
  // Must be set before Transport sends the record.
  mCommand.flag2 = loop ? 1 : 0;
  Transport(kPlayerLoop);
}

void TPlayDeck::UpdateStatus() {
  Send(kPlayerUpdateStatus);
  if (mpWindow != nullptr && mpWindow->IsWindowVisible()) mpWindow->Refresh(IDeckWindow::kTransport);
}
