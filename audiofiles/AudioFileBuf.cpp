/*
 * Holds the samples, loop, root key and analysis of one audio file in a buffer that several map
 * entries share through a registry. An entry gets its buffer by name, found or newly created;
 * loading fills it from the primary file or the alternate copy, and the analysis is computed on
 * demand. Status and data source are kept apart: the status tells how the last attempt went, the
 * source whether there are samples. Removing the last user deletes the buffer, so its pointer must
 * not be used after that.
 */
#include "audiofiles/AudioFileBuf.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "audiofiles/AudioFile.h"
#include "audiofiles/AudioFileMap.h"
#include "audiofiles/AudioFileMapEntry.h"
#include "audiofiles/AudioFileUtils.h"
#include "base/MessageBox.h"
#include "platform/Files.h"
#include "platform/Launch.h"
#include "qb/FileSystem.h"
#include "qb/FileTypes.h"
#include "qb/Settings.h"
#include "qb/TextCompare.h"
#include "structure/ModuleFlags.h"
#include "structure/TSModul.h"

namespace {

// A path that is not empty still counts as empty when it has neither a name part nor an extension.
bool IsEmptyName(const VM::QB::FileName& name) {
  return name.kind() == VM::QB::FileName::kUndecided || name.path().empty() ||
         (name.name().empty() && name.extension().empty());
}

bool Exists(const VM::QB::FileName& name) { return !name.path().empty() && VM::QB::FileExists(name); }

// Exists as written, letter case included.
bool ExistsExactly(const VM::QB::FileName& name) {
  const std::optional<std::string> native = VM::QB::NativePath(name.path());
  return native && platform::entryExists(*native);
}

bool IsType(const VM::QB::FileName& name, int type) {
  // Registration comes before the lookup, which needs the built-in types. Types are compared by
  // identity, and a name without a type matches none.
  VM::QB::RegisterBuiltinFileTypes();
  return name.type() != nullptr && name.type() == VM::QB::BuiltinFileType(type);
}

std::string SettingText(const char* key) {
  std::string value;
  // Without a settings store the text stays empty, which callers treat as not set.
  if (VM::QB::gSettings != nullptr) VM::QB::gSettings->getString(key, "", value, VM::QB::kReadUserThenMachine);
  return value;
}

// The first user's map stands for all users when preferences are read or stored. A buffer without
// users, as in AnalyseFileToFile, has no map.
TAudioFileMap* MapOf(const std::vector<TAudioFileMapEntry*>& users) {
  return users.empty() || users.front() == nullptr ? nullptr : users.front()->GetMap();
}

// True when the module lies inside the structure (found among its parents); a null structure
// holds every module. The walk is bounded, so a damaged tree cannot loop.
bool InStructure(const TSModul* module, const TSModul* structure) {
  if (structure == nullptr) return true;
  int32_t depth = 0;
  // The walk starts at the parent, so a module does not lie inside itself.
  for (const TSModul* m = module->mpParent; m != nullptr && depth <= TSModul::kMaxWalkDepth; m = m->mpParent, ++depth) {
    if (m == structure) return true;
  }
  return false;
}

}  // namespace

// The new buffer has a format but no data: mDataSource stays kSourceNone, so Find passes over it
// until it is filled. Registering it is left to FindOrCreate.
TAudioFileBuf::TAudioFileBuf(TAudioFileMapEntry* user, const VM::QB::FileName& name, SampleRegistry* registry)
    : mpRegistry(registry), mFileName(name), mpBuf(CreateAudioBuf()) {
  mpBuf->SetFormat(1, 0, 32, 2, 44100, 100, 4);
  mpBuf->Clear();
  AddUser(user);
}

TAudioFileBuf::~TAudioFileBuf() {
  // An analysis made by CreateAnalysis was given mpBuf and this object, so it is released while
  // both are still whole.
  mpAnalysis.Reset();
  // Only the editor copy this program created is removed; it carries a name no user chose.
  if (!IsEmptyName(mAltFileName) && Exists(mAltFileName)) platform::removeFile(mAltFileName.path());
  mUsers.clear();
}

TAudioFileBuf* TAudioFileBuf::Find(const VM::QB::FileName& name, SampleRegistry* registry) {
  // A missing name matches nothing, so each entry without a file name gets a buffer of its own.
  if (registry == nullptr || IsEmptyName(name)) return nullptr;
  TAudioFileBuf* loose = nullptr;
  for (ISampleDataEntry* e : *registry) {
    auto* buf = dynamic_cast<TAudioFileBuf*>(e);
    // Buffers without data are no match: a second entry naming a file that could not be loaded
    // gets a separate buffer.
    if (buf == nullptr || !buf->HasData()) continue;
    if (buf->mFileName.path() == name.path()) return buf;
    // The first loose match is only remembered, because an exact one may follow. With /s/kick.wav
    // and /s/Kick.wav registered in that order, asking for /s/Kick.wav returns the second.
    if (loose == nullptr && VM::QB::CompareStringsNoCase(buf->mFileName.path(), name.path()) == 0) loose = buf;
  }
  // Two names that differ in case are two files; the loose match stands in only for a name
  // that names no file as written (a structure made on a case-blind system).
  return loose != nullptr && !ExistsExactly(name) ? loose : nullptr;
}

TAudioFileBuf* TAudioFileBuf::FindOrCreate(TAudioFileMapEntry* user, const VM::QB::FileName& name,
                                           SampleRegistry* registry) {
  if (TAudioFileBuf* found = Find(name, registry)) {
    found->AddUser(user);
    return found;
  }
  auto* buf = new TAudioFileBuf(user, name, registry);
  // A registered buffer has at least one user and goes when the last one leaves. A buffer made
  // without a user stays out of the list, and its caller must delete it.
  if (user != nullptr && registry != nullptr) registry->push_back(buf);
  return buf;
}

TAudioFileBuf* TAudioFileBuf::GetOrCreateInstance(TAudioFileMapEntry* user, const VM::QB::FileName& name,
                                                  SampleRegistry* registry) {
  return FindOrCreate(user, name, registry);
}

TAudioFileBuf* TAudioFileBuf::GetOrCreateInstanceWithFileLoading(TAudioFileMapEntry* user,
                                                                 const VM::QB::FileName& name,
                                                                 SampleRegistry* registry, bool analysisWanted) {
  TAudioFileBuf* buf = FindOrCreate(user, name, registry);
  try {
    if (buf->mStatus == kBufNotFound || buf->mStatus == kBufNotLoaded) {
      try {
        buf->Load();
      } catch (const std::exception&) {
        // The status says why nothing was loaded.
      }
    }
    // Unlike a failed load, an exception from the analysis is passed on to the caller, after the
    // user has been taken off again.
    if (analysisWanted && buf->HasData() && !buf->HasAnalysis()) buf->CreateAnalysis(false);
  } catch (...) {
    // This undoes the AddUser in FindOrCreate. If the user was the only one, the buffer is deleted
    // here, so buf must not be touched afterwards.
    buf->RemoveUser(user);
    throw;
  }
  return buf;
}

// Keeps 0 <= start <= end, so the loop length is never negative: -5 to -1 becomes 0 to 0, and 100
// to 40 becomes 100 to 100. The end is not compared with the number of frames.
void TAudioFileBuf::ClampLoop() {
  if (mLoopStart < 0) mLoopStart = 0;
  if (mLoopEnd < mLoopStart) mLoopEnd = mLoopStart;
}

void TAudioFileBuf::Load() {
  // The primary is also chosen when it is missing and there is no alternate, so that the first
  // branch reports it as not found.
  const bool usePrimary = Exists(mFileName) || IsEmptyName(mAltFileName);
  EPtr<IAudioFile> file;
  try {
    if (usePrimary) {
      if (!Exists(mFileName)) {
        mStatus = kBufNotFound;
        mDataSource = kSourceNone;
      } else {
        file = OpenAudioFileForReading(mFileName, 0x40000);
        mStatus = kBufLoaded;
        mDataSource = kSourcePrimaryFile;
      }
    } else {
      // The status stays kBufNotFound even when the alternate is opened, since it speaks of the
      // primary file. HasData() goes by the data source and still answers true.
      mStatus = kBufNotFound;
      if (!Exists(mAltFileName)) {
        mDataSource = kSourceNone;
      } else {
        file = OpenAudioFileForReading(mAltFileName, 0x40000);
        mDataSource = kSourceAlternateFile;
      }
    }
  } catch (const std::exception&) {
    mStatus = kBufCorrupt;
    mDataSource = kSourceNone;
  }
  // Nothing has been written to mpBuf yet, so samples from an earlier load are still in it when
  // this throws. Reload relies on that.
  if (mDataSource == kSourceNone || !file) {
    mDataSource = kSourceNone;
    ThrowError("Couldn't load Audio Data from file!");
  }
  try {
    mpBuf->Allocate(10);
    mpBuf->SetSampleRate(file->GetSampleRate());
    mpBuf->SetNumChannels(file->GetNumChannels());
    // Rate and channel count are set before the full allocation, because the room a frame needs
    // depends on the number of channels.
    mpBuf->Allocate(file->GetFrameCount());
    AttachSub(file.Get(), 0, 100);
    file->Load(mpBuf.Get());
    file->Finish();
    mpBuf->FillMargins();
  } catch (const std::exception&) {
    // Any standard exception while reading is recorded as out of memory, whatever its cause. Load
    // does not throw in this case, so callers must check HasData().
    mDataSource = kSourceNone;
    mStatus = kBufOutOfMemory;
  }
  mLoopOn = file->GetLoopOn();
  mLoopAlternating = file->GetLoopAlternating();
  mLoopParam3 = file->GetLoopParam3();
  mLoopStart = file->GetLoopStart();
  mLoopEnd = file->GetLoopEnd();
  mRootKey = file->GetRootKey();
  ClampLoop();
  mFileBits = file->GetBitsPerSample();
  mFileIsFloat = file->IsFloat();
  // The file type is judged by the name that was really read, which may be the alternate.
  const VM::QB::FileName& from = mDataSource == kSourceAlternateFile ? mAltFileName : mFileName;
  mFileIsWavOrAiff = IsType(from, VM::QB::kTypeWav) || IsType(from, VM::QB::kTypeAiff);
  // The old analysis belongs to the old samples and is dropped first. One stored in the file is
  // taken over from the reader, so it need not be computed again.
  mpAnalysis.Reset();
  if (auto* loaded = dynamic_cast<TAudioFile*>(file.Get())) mpAnalysis.Reset(loaded->TakeAnalysis());
  if (IsEmptyName(mAltFileName)) mStatus = mStatus == kBufOutOfMemory ? mStatus : kBufLoaded;
  EndProgress();
}

void TAudioFileBuf::SaveToFile(const VM::QB::FileName& name) {
  if (IsType(name, VM::QB::kTypeSd2)) {
    TAudioFileMap* map = MapOf(mUsers);
    // The mark is kept in the map, so the warning appears once per map. A buffer without a map
    // warns each time.
    if (map == nullptr || map->GetAnalysisFormatWarned() == 0) {
      if (map != nullptr) map->SetAnalysisFormatWarned(1);
      ShowMessageText(
          "Saving calculated Analysis data into SDII Files isn't possible. Please try to use AIFF or WAVE files "
          "next time if you want to store the Analysis data.",
          kButtonsOk);
    }
    return;
  }
  const int32_t header[7] = {mpBuf->GetNumFrames(), mLoopOn, mLoopAlternating, mLoopParam3,
                             mLoopStart, mLoopEnd, mRootKey};
  // The file's own sample format, so data read and written again keeps every sample.
  const AudioFileFormat format = SaveFormatFor(name, mFileBits, mFileIsFloat);
  EPtr<IAudioFile> file = OpenAudioFileForWriting(name, format.isFloat, 1, format.bits, mpBuf->GetNumChannels(),
                                                  mpBuf->GetSampleRate(), header, mpAnalysis.Get());
  // CreateAnalysis switches progress off around its save, and the writer has to follow.
  if (IsProgressSuppressed()) file->DisableProgress();
  file->Save(mpBuf.Get(), mpBuf->GetNumFrames());
  file->Close();
  // Until ClearAllWrittenMarks runs, writeToStream now stores just the file name and a length of 0
  // for this buffer.
  mWritten = 1;
}

void TAudioFileBuf::SaveAs(const VM::QB::FileName& name) {
  SaveToFile(name);
  // The name changes only after SaveToFile has returned, so a save that throws leaves the buffer
  // with its old name.
  mFileName = name;
  mStatus = kBufLoaded;
  // Worked out again from the old width and float mark, the same input SaveToFile used, before
  // both are overwritten. Afterwards they describe the new file.
  const AudioFileFormat format = SaveFormatFor(name, mFileBits, mFileIsFloat);
  mFileBits = format.bits;
  mFileIsFloat = format.isFloat;
  mFileIsWavOrAiff = IsType(name, VM::QB::kTypeWav) || IsType(name, VM::QB::kTypeAiff);
}

void TAudioFileBuf::SaveToOwnFile() { SaveToFile(mFileName); }

IAudioAnalysis* TAudioFileBuf::GetAnalysis() {
  if (!mpAnalysis) CreateAnalysis(false);
  return mpAnalysis.Get();
}

bool TAudioFileBuf::FileCanCarryAnalysis() const {
  // The source must be the primary file because SaveToOwnFile writes to mFileName: data from a
  // stream or the alternate copy would replace a file they were not read from. A 24-bit WAV file
  // fails on its width.
  return mDataSource == kSourcePrimaryFile && mFileIsWavOrAiff && mFileBits == 16;
}

// The analysis is in memory before saving is considered, so it remains available when saving is
// declined, not possible or fails. The map's preference is 0 for undecided, 1 for save and 2 for
// do not save.
int32_t TAudioFileBuf::CreateAnalysis(bool silent) {
  mpAnalysis.Reset();
  mpAnalysis.Reset(CreateAudioAnalysis(mpBuf.Get(), this));
  TAudioFileMap* map = MapOf(mUsers);
  int32_t pref = map != nullptr ? map->GetSaveAnalysisPref() : 0;
  // Saving rewrites the file at 16 bits: only a 16-bit WAV or AIFF file keeps all it had.
  // Other files keep the analysis in memory (and in an embedded copy of the data).
  if (mStatus != kBufLoaded || !FileCanCarryAnalysis()) return 0;
  bool save = false;
  if (pref == 0 && !silent) {
    const int answer = ShowMessageText(
        "Your sound has been analysed. Analysis data can be saved into AIFF or WAV files by overwriting the "
        "soundfile to avoid waiting times when re-loading the file.\n\nWARNING: Header data written by other "
        "programs may be discarded when saving soundfiles. Make sure you have backups of important soundfiles "
        "before saving them.\n\nWould you like to save the analysis data into the file now?",
        kButtonsYesNo);
    // The answer is stored in the map, so its other files are not asked about again. Without a map
    // it holds for this call only.
    pref = answer == kAnswerYes ? 1 : 2;
    if (map != nullptr) map->SetSaveAnalysisPref(pref);
    save = pref == 1;
  } else {
    // Reached when the preference is decided or the call is silent. A silent call with preference
    // 0 saves without asking; preference 2 never saves.
    save = pref == 0 || pref == 1;
  }
  if (!save) return 0;
  DisableProgress();
  try {
    SaveToOwnFile();
  } catch (const std::exception& e) {
    // Progress has to be switched on again on this path as well as after a successful save.
    EnableProgress();
    if (!silent) {
      ShowMessageText("FATAL ERROR! Couldn't save analysis data to Audiofile " + mFileName.path() + "!\n" +
                          "The Audiofile might be damaged now!\n" + e.what(),
                      kButtonsOk);
    }
    return 1;
  }
  EnableProgress();
  return 0;
}

void TAudioFileBuf::SetLoop(int32_t start, int32_t length) {
  // A length of 10 leaves the loop off and 11 turns it on. The length is tested before clamping:
  // start -20 with length 50 gives a loop that is on and runs from 0 to 30.
  mLoopOn = length > 10 ? 1 : 0;
  mLoopAlternating = 0;
  mLoopParam3 = 0;
  mLoopStart = start;
  mLoopEnd = start + length;
  ClampLoop();
}

// The order matters: playback is suspended and voices are released before the samples move, then
// the entries adapt to the new data, and only then are voices set up and playback resumed.
void TAudioFileBuf::Reload() {
  // A copy: the users' updates may not change who uses the buffer, but a copy keeps the walk
  // safe if they do.
  const std::vector<TAudioFileMapEntry*> users = mUsers;
  std::vector<TAudioFileMap*> maps;  // each playing map once
  for (TAudioFileMapEntry* u : users) {
    TAudioFileMap* map = u->GetMap();
    // Several entries can belong to one map. Listing it once pairs each suspend with a single
    // resume.
    if (map != nullptr && map->GetOwner() != nullptr && std::find(maps.begin(), maps.end(), map) == maps.end())
      maps.push_back(map);
  }
  for (TAudioFileMap* map : maps) map->GetOwner()->SuspendSamplePlayback();
  // Loading reallocates the sample data: no voice may read it in a block still under way.
  for (TAudioFileMap* map : maps) map->ReleaseVoicesOf();
  // Load discards the analysis, so whether there was one must be noted beforehand.
  const bool hadAnalysis = HasAnalysis();
  const int32_t oldSource = mDataSource;
  try {
    Load();
    if (hadAnalysis && !HasAnalysis()) CreateAnalysis(false);
  } catch (const std::exception& e) {
    // The failure is shown and not passed on, so the suspended modules are resumed below in this
    // case too.
    ShowMessageTextOk(std::string("Reloading failed!\n") + e.what());
    // When the file is missing, Load clears the source but leaves the old samples in mpBuf.
    // Restoring the source lets them be used again, while the status still says not found.
    if (mStatus == kBufNotFound) mDataSource = oldSource;
  }
  for (TAudioFileMapEntry* u : users) u->Update();
  for (TAudioFileMap* map : maps) {
    map->GetOwner()->InitSampleVoices(true);
    map->GetOwner()->ResumeSamplePlayback();
  }
}

void TAudioFileBuf::NotifyUsers() {
  // A copy is walked because an update that adds or removes a user would invalidate iterators into
  // mUsers.
  const std::vector<TAudioFileMapEntry*> users = mUsers;
  for (TAudioFileMapEntry* u : users) u->Update();
}

void TAudioFileBuf::AddUser(TAudioFileMapEntry* user) {
  // Null is refused here, so loops over mUsers call through each pointer unchecked. The same user
  // may be added twice.
  if (user != nullptr) mUsers.push_back(user);
}

void TAudioFileBuf::RemoveUser(TAudioFileMapEntry* user) {
  if (user == nullptr) return;
  mUsers.erase(std::remove(mUsers.begin(), mUsers.end(), user), mUsers.end());
  // The test looks at the list, not at whether the user was found: on a buffer without users, any
  // non-null user leads to deletion.
  if (!mUsers.empty()) return;
  if (mpRegistry != nullptr) {
    auto it = std::find(mpRegistry->begin(), mpRegistry->end(), static_cast<ISampleDataEntry*>(this));
    // The entry leaves the registry before the delete, so the list keeps no dangling pointer. The
    // buffer must have been made with new.
    if (it != mpRegistry->end()) mpRegistry->erase(it);
  }
  delete this;
}

// Prefers the primary file, then a copy made earlier, and writes a new copy only when neither
// exists.
std::string TAudioFileBuf::GetEditablePath() {
  if (Exists(mFileName)) return mFileName.path();
  if (!IsEmptyName(mAltFileName) && Exists(mAltFileName)) return mAltFileName.path();
  std::string folder = SettingText(kSettingTempFolder);
  if (folder.empty()) folder = "/tmp";
  if (folder.back() != '/') folder += '/';
  const std::string base = mFileName.name().empty() ? std::string("sample") : mFileName.name();
  // A name created here, exclusively: a user's file is never overwritten or later deleted.
  for (int n = 0; n < 1000; ++n) {
    // A file named kick gives /tmp/kick-edit-0.wav when no folder is set, then -edit-1 if that
    // name is taken.
    const std::string candidate = folder + base + "-edit-" + std::to_string(n) + ".wav";
    if (!platform::createFileExclusive(candidate)) continue;
    VM::QB::FileName alt(candidate);
    alt.setType(VM::QB::BuiltinFileType(VM::QB::kTypeWav));
    // Set before saving and cleared again on failure, so that Load and the destructor do not take
    // the removed file for a copy.
    mAltFileName = alt;
    try {
      SaveToFile(mAltFileName);
    } catch (...) {
      platform::removeFile(candidate);
      mAltFileName = VM::QB::FileName();
      throw;
    }
    return candidate;
  }
  // Reached when none of the thousand names could be created, because they are taken or the folder
  // cannot be written to.
  ThrowError("No temporary file could be made for the sample editor!");
}

bool TAudioFileBuf::OpenInSampleEditor() {
  const std::string app = SettingText(kSettingSampleEditor);
  // Tested before the path is requested, so no copy is written when no editor is set.
  if (app.empty()) return false;
  const std::string path = GetEditablePath();
  return platform::launchProgram(app, {path});
}

void TAudioFileBuf::AnalyseFileToFile(const VM::QB::FileName& source, const VM::QB::FileName& destination) {
  SampleRegistry privateRegistry;
  // Without a user the buffer is not registered and has no map, so the unique_ptr is its sole
  // owner.
  std::unique_ptr<TAudioFileBuf> buf(new TAudioFileBuf(nullptr, source, &privateRegistry));
  buf->Load();
  // Renamed only after loading, which must still read the source.
  buf->SetFileName(destination);
  if (!buf->HasAnalysis()) {
    // CreateAnalysis is bypassed because it could ask the user and save into the buffer's own
    // file, which by now is the destination.
    buf->mpAnalysis.Reset(CreateAudioAnalysis(buf->mpBuf.Get(), buf.get()));
  }
  buf->SaveToFile(destination);
}

bool TAudioFileBuf::IsAvailableAfterSave(TSModul* structure) const {
  if (!HasData()) return true;
  bool first = true;
  for (TAudioFileMapEntry* u : mUsers) {
    TAudioFileMap* map = u->GetMap();
    TSModul* owner = map != nullptr ? map->GetOwner() : nullptr;
    if (owner == nullptr || !InStructure(owner, structure)) continue;
    if (owner->mFlags.Test(kFlagByte2, kFlag2BackupSoundfiles)) return true;
    if (mDataSource == kSourceMapFile && map->mModified == 0) return true;
    // The file is the same for all users, so it is looked up once, for the first module that
    // counts.
    if (first && Exists(mFileName)) return true;
    // This also records that a module of the structure uses the data. If no later user qualifies,
    // the final answer is then false; without any such module it stays true.
    first = false;
  }
  // Data that no module of the structure uses are not part of this save.
  return first;
}

// Marks every using module inside the structure, after which IsAvailableAfterSave answers true for
// that structure.
void TAudioFileBuf::SetBackupMark(TSModul* structure) {
  if (!HasData()) return;
  for (TAudioFileMapEntry* u : mUsers) {
    TAudioFileMap* map = u->GetMap();
    TSModul* owner = map != nullptr ? map->GetOwner() : nullptr;
    if (owner != nullptr && InStructure(owner, structure)) owner->mFlags.Set(kFlagByte2, kFlag2BackupSoundfiles, true);
  }
}
