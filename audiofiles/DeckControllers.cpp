// The Recorder's and the Player's controllers.
#include "audiofiles/DeckControllers.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "engine/TAudioEngine.h"
#include "qb/FileTypes.h"
#include "qb/SettingFunctions.h"
#include "structure/TEnsemble.h"

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

// ---- Recorder ----

TRecordDeck::TRecordDeck(TEnsemble* owner) : mpOwner(owner) {
  mFile.setFileName("untitled Audiofile");
  mFile.setType(VM::QB::BuiltinFileType(VM::QB::kTypeWav));
  mFile.setExtensionFromType();
  mStatus.flag5 = 1;
}

TStr TRecordDeck::GetFileName() const {
  return mFile.getFolderPath().empty() ? TStr() : TStr::FromStd(GetFileNameText());
}

void TRecordDeck::Send(uint32_t command) {
  mCommand.command = command;
  mCommand.fileName = mFile;
  if (TAudioEngine* engine = GetAudioEngine(mpOwner)) engine->RecorderCommand(mCommand);
  // Commands that name a file give the record's file back.
  if (command == kRecorderNewFile || command == kRecorderRename || command == kRecorderFileLength) mFile = mCommand.fileName;
}

void TRecordDeck::SetFile(const VM::QB::FileName& file) {
  mFile = file;
  Send(kRecorderFileLength);
}

void TRecordDeck::Update() {
  mStatus.command = kRecorderUpdateStatus;
  mStatus.fileName = mFile;
  if (TAudioEngine* engine = GetAudioEngine(mpOwner)) engine->RecorderCommand(mStatus);
}

void TRecordDeck::Stop() { Send(kRecorderStop); }
void TRecordDeck::NewFile() { Send(kRecorderNewFile); }
void TRecordDeck::Pause() { Send(kRecorderPauseGo); }
void TRecordDeck::Play() { Send(kRecorderPlayBack); }
void TRecordDeck::Record() { Send(kRecorderRecord); }

void TRecordDeck::Rename(const std::string& name) {
  mCommand.newName = name.empty() ? "untitled Audiofile" : name;
  Send(kRecorderRename);
}

void InstallRecordDeck() {
  EnsembleHooks hooks = GetEnsembleHooks();
  hooks.createRecordDeck = [](TEnsemble* ensemble) -> IRecordDeck* { return new TRecordDeck(ensemble); };
  SetEnsembleHooks(hooks);
}

// ---- Player ----

TPlayDeck::TPlayDeck(TEnsemble* owner) : mpOwner(owner) {
  SetDirectory(VM::QB::FileName(ReadSettingString(TStr("PlayDeckDirectory"), TStr()).ToStd()));
}

void TPlayDeck::Send(uint32_t command) {
  mCommand.command = command;
  if (TAudioEngine* engine = GetAudioEngine(mpOwner)) engine->PlayerCommand(mCommand);
}

void TPlayDeck::SetDirectory(const VM::QB::FileName& folder) {
  std::error_code ec;
  const std::string path = folder.path();
  const std::string used = !path.empty() && std::filesystem::is_directory(path, ec)
                               ? path
                               : std::filesystem::current_path(ec).string();
  mDirectory = VM::QB::FileName();
  mDirectory.setFolder(used);
}

void TPlayDeck::ScanDirectory() {
  mFiles.clear();
  std::vector<VM::QB::FileName> aiff, wav;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(mDirectory.path(), ec)) {
    if (!entry.is_regular_file(ec)) continue;
    const std::string extension = Lower(entry.path().extension().string());
    if (extension == ".aif" || extension == ".aiff") aiff.emplace_back(entry.path().string());
    else if (extension == ".wav") wav.emplace_back(entry.path().string());
  }
  mFiles = std::move(aiff);
  mFiles.insert(mFiles.end(), wav.begin(), wav.end());
}

void TPlayDeck::SelectFileIn(const VM::QB::FileName& file) {
  SetDirectory(VM::QB::FileName(file.getFolderPath()));
  ScanDirectory();
  int32_t index = -1;
  const std::string name = Lower(file.name() + file.extension());
  for (size_t i = 0; i < mFiles.size() && index < 0; ++i)
    if (Lower(mFiles[i].name() + mFiles[i].extension()) == name) index = static_cast<int32_t>(i);
  SelectFile(index);
  WriteSettingString(TStr("PlayDeckDirectory"), TStr::FromStd(mDirectory.path()));
}

void TPlayDeck::SelectFile(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(mFiles.size())) {
    mCommand.fileName = VM::QB::FileName();
    Send(kPlayerClose);
    return;
  }
  const bool active = mCommand.flag0 != 0;
  mCommand.fileName = mFiles[static_cast<size_t>(index)];
  WriteSettingString(TStr("PlayDeckLastFileName"), TStr::FromStd(mCommand.fileName.name() + mCommand.fileName.extension()));
  Send(kPlayerChooseFile);
  if (active) Send(kPlayerPlay);
}

void TPlayDeck::Play() { Send(kPlayerPlay); }
void TPlayDeck::Stop() { Send(kPlayerStop); }
void TPlayDeck::UpdateStatus() { Send(kPlayerUpdateStatus); }
