// The program's file-name object: a folder, a base name and a code of the program's own file
// kinds, with the single-file operations and the file-name record of sample maps and embedded
// audio data.
#include "io/TFileName.h"

#include <new>
#include <optional>

#include "base/MessageBox.h"
#include "base/MessageError.h"
#include "io/FileErrors.h"
#include "platform/Files.h"
#include "platform/Launch.h"
#include "qb/Diagnostics.h"
#include "qb/FileSystem.h"
#include "qb/FileTypes.h"

namespace {

// The extensions of each code, the one a name is written with first; every road that types a
// file by its extension reads this table.
struct Extensions {
  // Never null: codes without an extension hold an empty string, which callers may dereference.
  const char* first;
  const char* other;  // a second spelling that names the same type, or null
};
// Indexed by FileNameType, so a row must stay at its code's position. Code 5, for example, holds
// "aif" and "aiff".
const Extensions kExtensions[kFileNameTypeCount] = {
    {"", nullptr},    {"ens", nullptr}, {"ism", nullptr}, {"mdl", nullptr}, {"wav", nullptr}, {"aif", "aiff"},
    {"sd2", nullptr}, {"map", nullptr}, {"mid", nullptr}, {"ssf", nullptr}, {"vtf", nullptr}, {"tga", nullptr},
    {"txt", nullptr}, {"dll", nullptr}, {"exe", nullptr}, {"", nullptr},    {"", nullptr},    {"", nullptr},
};

// Codes whose extension is recognised when a name is split (not 0, not sd2, not 15 to 17).
bool isRecognised(int code) { return code >= 1 && code <= 14 && code != kFileSd2; }

// Copied by value into the lists below, so it has to be defined before them.
const FileDialogFilter kAllFiles = {"All Files (*.*)", "*.*"};

const FileDialogFilter kFilters1[] = {{"Ensembles (*.ens)", "*.ens"}, kAllFiles};
const FileDialogFilter kFilters2[] = {{"Instruments (*.ism)", "*.ism"}, kAllFiles};
const FileDialogFilter kFilters3[] = {{"Macros (*.mdl)", "*.mdl"}, kAllFiles};
const FileDialogFilter kFilters4[] = {{"WAV Files (*.wav)", "*.wav"}, kAllFiles};
const FileDialogFilter kFilters5[] = {{"AIFF Files (*.aif)", "*.aif;*.aiff"}, kAllFiles};
const FileDialogFilter kFilters6[] = {{"SoundDesigner 2 (*.sd2)", "*.sd2"}, kAllFiles};
const FileDialogFilter kFilters7[] = {{"Map Files (*.map)", "*.map"}, kAllFiles};
const FileDialogFilter kFilters8[] = {{"Standard Midi Files (*.mid)", "*.mid"}, kAllFiles};
const FileDialogFilter kFilters9[] = {{"Snapshot Files (*.ssf)", "*.ssf"}};
const FileDialogFilter kFilters10[] = {{"Table Files (*.vtf)", "*.vtf"}};
const FileDialogFilter kFilters11[] = {{"TGA Files (*.tga)", "*.tga"}};
const FileDialogFilter kFilters12[] = {{"TXT Files (Space Separated Numerical Data) (*.txt)", "*.txt"}};
const FileDialogFilter kFilters13[] = {{"Program Files (*.exe)", "*.exe"}, kAllFiles};
// Lists 13 and 14 offer "*.exe" and ensembles first, while the extension table has "dll" and "exe"
// at these codes; FileDialogDefaultExtension follows the lists.
const FileDialogFilter kFilters14[] = {{"Ensembles (*.ens)", "*.ens"},
                                       {"Structure Files (*.ens)(*.ism)(*.mdl)", "*.ens;*.ism;*.mdl"},
                                       {"Instruments (*.ism)", "*.ism"},
                                       {"Macros (*.mdl)", "*.mdl"},
                                       kAllFiles};
// Codes 15 to 17 exist for dialogs: their first filter joins the patterns of several kinds, and
// the single kinds follow.
const FileDialogFilter kFilters15[] = {{"Audiofiles (*.wav)(*.aif)", "*.wav;*.aif;*.aiff"},
                                       {"WAV Files (*.wav)", "*.wav"},
                                       {"AIFF Files (*.aif)", "*.aif;*.aiff"},
                                       kAllFiles};
const FileDialogFilter kFilters16[] = {{"Samplefiles (*.map)(*.wav)(*.aif)", "*.map;*.wav;*.aif;*.aiff"},
                                       {"Map Files (*.map)", "*.map"},
                                       {"WAV Files (*.wav)", "*.wav"},
                                       {"AIFF Files (*.aif)", "*.aif;*.aiff"},
                                       kAllFiles};
const FileDialogFilter kFilters17[] = {
    {"Table- and Samplefiles (*.vtf)(*.wav)(*.aif)(*.txt)", "*.vtf;*.wav;*.aif;*.aiff;*.txt"},
    {"Table Files (*.vtf)", "*.vtf"},
    {"WAV Files (*.wav)", "*.wav"},
    {"AIFF Files (*.aif)", "*.aif;*.aiff"},
    {"TXT Files (*.txt)", "*.txt"},
    kAllFiles};

// The lists differ in length, so each pointer travels with its count.
struct FilterSet {
  const FileDialogFilter* filters;
  int count;
};

// Takes the list by reference to keep its length in the type; a filter added to a list is then
// counted without another edit.
template <size_t N>
constexpr FilterSet set(const FileDialogFilter (&f)[N]) {
  return {f, static_cast<int>(N)};
}

// Indexed by code like kExtensions; code 0 has no list, which shows as a null pointer with count
// 0.
const FilterSet kFilterSets[kFileNameTypeCount] = {
    {nullptr, 0},    set(kFilters1),  set(kFilters2),  set(kFilters3),  set(kFilters4),
    set(kFilters5),  set(kFilters6),  set(kFilters7),  set(kFilters8),  set(kFilters9),
    set(kFilters10), set(kFilters11), set(kFilters12), set(kFilters13), set(kFilters14),
    set(kFilters15), set(kFilters16), set(kFilters17),
};

// Changes A to Z alone and does not depend on the locale; other bytes, such as those of accented
// letters, stay as they are.
std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

bool codeHasExtension(int code, const std::string& lowered) {
  // An empty extension is refused here, since it would otherwise equal the empty entries of codes
  // 0 and 15 to 17.
  if (code < 0 || code >= kFileNameTypeCount || lowered.empty()) return false;
  const Extensions& e = kExtensions[code];
  return lowered == e.first || (e.other != nullptr && lowered == e.other);
}

// Goes through the codes in order and returns the first match. "AIFF" gives 5; "sd2" gives 0,
// because isRecognised leaves that code out.
int recognisedCode(const std::string& extension) {
  std::string e = lower(extension);
  for (int code = 1; code < kFileNameTypeCount; ++code) {
    if (isRecognised(code) && codeHasExtension(code, e)) return code;
  }
  return 0;
}

// The lower-cased text after the last "." of a path's last part; empty without one.
std::string extensionOf(const std::string& path) {
  const size_t dot = path.rfind('.');
  // A dot followed by a separator belongs to a folder name, so "/a.b/c" has no extension.
  if (dot == std::string::npos || path.find_first_of("/\\", dot) != std::string::npos) return {};
  return lower(path.substr(dot + 1));
}

std::string unifySeparators(std::string s) {
  for (char& c : s) {
    if (c == '\\') c = VM::QB::kPathSeparator;
  }
  return s;
}

// Removes one separator at most: "C:/Temp//" becomes "C:/Temp/", and "/" becomes empty.
std::string withoutOneTrailingSeparator(std::string s) {
  if (!s.empty() && VM::QB::IsPathSeparator(s.back())) s.pop_back();
  return s;
}

// Made by ProgramFolder and destroyed by ReleaseProgramFolder; null means not made yet or
// released.
IFileName* gProgramFolder = nullptr;

}  // namespace

const char* FileNameTypeExtension(int code) {
  return code >= 0 && code < kFileNameTypeCount ? kExtensions[code].first : "";
}

int FileNameTypeOfExtension(const std::string& extension) { return recognisedCode(extension); }

bool FileNameTypeHasExtension(int code, const std::string& extension) {
  return codeHasExtension(code, lower(extension));
}

const FileDialogFilter* FileDialogFilters(int code, int& count) {
  if (code < 0 || code >= kFileNameTypeCount) {
    count = 0;
    return nullptr;
  }
  // A caller's loop over count also holds for code 0, where the pointer is null and the count 0.
  count = kFilterSets[code].count;
  return kFilterSets[code].filters;
}

const char* FileDialogDefaultExtension(int code) {
  // The program and structure-file sets get the extension of what they offer first.
  if (code == kFileLibrary) return "exe";
  if (code == kFileProgram) return "ens";
  return FileNameTypeExtension(code);
}

// ---- Free functions ----

void SplitExtension(TStr path, TStr& base, int& type) {
  type = 0;
  // The answer for every early return below: the whole path as base, with type 0.
  base = path;
  std::string p = path.ToStd();
  // The last dot counts, so "b.tar.gz" is judged by "gz". In "/a.wav/b" the text after the dot is
  // "wav/b", which matches no extension, so the path stays whole.
  size_t dot = p.rfind('.');
  if (dot == std::string::npos) return;
  int code = recognisedCode(p.substr(dot + 1));
  if (code == 0) return;
  type = code;
  base = TStr::FromStd(p.substr(0, dot));
}

// "C:\Data\x.ens" is first cut to "C:\Data\x" with type 1; the last separator, at index 7, then
// gives the folder "C:\Data" and the name "x". Separators are left as they came; SetPath passes
// the folder through SetFolder, which unifies them.
void SplitFileName(TStr path, TStr& folder, TStr& name, int& type) {
  folder = TStr();
  name = TStr();
  TStr baseText;
  SplitExtension(path, baseText, type);
  std::string base = baseText.ToStd();
  size_t back = base.rfind('\\');
  size_t fwd = base.rfind('/');
  // npos is the largest size_t, so a plain max would pick the separator that is absent; it is
  // taken only when both kinds occur.
  size_t sep = back == std::string::npos ? fwd : (fwd == std::string::npos ? back : std::max(back, fwd));
  if (sep != std::string::npos) {
    // A path ending in a separator goes to the other branch even without a type, so "C:\Data\"
    // gives the folder "C:\Data" and an empty name.
    if (type == 0 && sep + 1 != base.size()) {
      folder = TStr::FromStd(base);  // without a recognised extension the path is a folder
    } else {
      folder = TStr::FromStd(base.substr(0, sep));
      name = TStr::FromStd(base.substr(sep + 1));
    }
    return;
  }
  // A drive prefix without a separator still counts as the folder: "C:x.wav" gives "C:" and "x".
  if (base.size() >= 2 && base[1] == ':') {
    folder = TStr::FromStd(base.substr(0, 2));
    name = TStr::FromStd(base.substr(2));
  } else {
    // Without separator or drive the text is a name, even when no extension was recognised.
    name = TStr::FromStd(base);
  }
}

IFileName* NewFileName() { return new (std::nothrow) TFileName(); }

IFileName* CastToFileName(IBase* object) { return dynamic_cast<IFileName*>(object); }

IFileName* ProgramFolder() {
  if (gProgramFolder == nullptr) {
    // When this fails the pointer stays null, so the caller gets null and the next call tries
    // again.
    gProgramFolder = NewFileName();
    if (gProgramFolder != nullptr) {
      // The executable has no extension here, so its folder is what precedes its name.
      VM::QB::FileName exe(platform::executablePath());
      gProgramFolder->SetFolder(TStr::FromStd(exe.getFolderPath()));
    }
  }
  return gProgramFolder;
}

void ReleaseProgramFolder() {
  if (gProgramFolder != nullptr) {
    static_cast<IBase*>(gProgramFolder)->Destroy();
    // Cleared so that a second release does nothing and a later ProgramFolder makes a new object;
    // pointers handed out earlier must not be used any more.
    gProgramFolder = nullptr;
  }
}

// Goes through a TFileName so that a path value and a name object give the same record for the
// same file.
TInOut& WriteFileNameRecord(TInOut& stream, const VM::QB::FileName& path) {
  TFileName name;
  name.SetFrom(path);
  return name.Write(stream);
}

// ---- IFileName ----

bool IFileName::GetReadFileByName(TStr title, const VM::QB::FileName& path, int code, void* owner) {
  // The wrapper lives until this call returns, so an override of GetReadFile must not keep the
  // pointer.
  TFileName wrapper;
  wrapper.SetFrom(path);
  return GetReadFile(title, &wrapper, code, owner);
}

bool IFileName::GetFileByName(TStr title, const VM::QB::FileName& path, int code, void* owner) {
  TFileName wrapper;
  wrapper.SetFrom(path);
  return GetReadFile(title, &wrapper, code, owner);
}

// ---- TFileName ----

bool TFileName::Reserved1(TStr, int, int) { return false; }

void TFileName::SetFrom(const VM::QB::FileName& path) {
  SetFolder(TStr::FromStd(path.getFolderPath()));
  if (path.mKind == VM::QB::FileName::kFile) {
    SetName(TStr::FromStd(path.mName));
    // The path value keeps the dot in its extension and the table has none. The empty case is
    // tested first because substr(1) on an empty string throws.
    std::string ext = path.mExtension.empty() ? std::string() : path.mExtension.substr(1);
    SetTypeFromExtension(TStr::FromStd(ext));
  } else {
    SetName(TStr());
    SetType(0);
  }
}

VM::QB::FileName TFileName::GetAsFileName() const {
  VM::QB::FileName result;
  CopyTo(result);
  return result;
}

void TFileName::CopyTo(VM::QB::FileName& out) const {
  // A name without a folder is not passed on: the target is cleared, whatever it held before.
  if (mFolder.IsEmpty()) {
    out.clear();
    return;
  }
  out.setFolder(mFolder.ToStd() + VM::QB::kPathSeparator);
  TStr name = GetName(true);
  // With no name the value is left as the folder set above.
  if (!name.IsEmpty()) out.setFileName(name.ToStd());
  // Looked up by the first spelling, so a name spelled "aiff" also finds its type through "aif".
  if (mType != 0) out.setType(VM::QB::FindFileTypeByExtension(FileNameTypeExtension(mType)));
}

void TFileName::SetFolder(TStr folder) {
  // For example, "C:\Temp\" becomes "C:/Temp". GetPath adds its own separator and relies on none
  // being left here.
  mFolder = TStr::FromStd(withoutOneTrailingSeparator(unifySeparators(folder.ToStd())));
}

void TFileName::CreateFolder() {
  std::optional<std::string> native = VM::QB::NativePath(mFolder.ToStd());
  // A folder that has no native path is passed over in silence.
  if (native) platform::makeDirectory(*native);
}

TStr TFileName::GetName(bool withExtension) const {
  // An empty name stays empty even with a type set; otherwise a folder would compose to something
  // like ".wav".
  if (!withExtension || mName.IsEmpty()) return mName;
  // The spelling the name was given ("aiff"), while it names this type; else the first one.
  const std::string found = mExtension.ToStd();
  const char* ext = codeHasExtension(mType, found) ? found.c_str() : FileNameTypeExtension(mType);
  if (*ext == '\0') return mName;
  return mName + TStr(".") + TStr(ext);
}

TStr TFileName::GetPath() const {
  TStr name = GetName(true);
  if (!mFolder.IsEmpty() && !mName.IsEmpty()) return mFolder + TStr("/") + name;
  // At least one of the two is empty here, so joining them needs no separator.
  return mFolder + name;
}

// The folder goes through a local so that SetFolder can normalise it; name and type are written
// straight into the fields.
void TFileName::SetPath(TStr path) {
  TStr folder;
  SplitFileName(path, folder, mName, mType);
  // SplitFileName reports just the code, so the spelling is taken from the path again: "take.AIFF"
  // has type 5 and keeps "aiff".
  mExtension = mType != 0 ? TStr::FromStd(extensionOf(path.ToStd())) : TStr();
  SetFolder(folder);
}

void TFileName::CopyFolder(IFileName* other) {
  if (other != nullptr) mFolder = other->GetFolder();
}

bool TFileName::GetExtra(int& a, int& b) const {
  // The references are left untouched when nothing is set; the second word alone does not count.
  if (mExtra1 == 0) return false;
  a = mExtra1;
  b = mExtra2;
  return true;
}

bool TFileName::GetReadFile(TStr, IFileName*, int, void*) {
  VM::QB::MessageBox("TFileName::GetReadFile is obsolete! use TQuorbel::getOpenFileName() instead!",
                     VM::QB::kButtonsOk, VM::QB::kAnswerNone);
  return false;
}

bool TFileName::GetWriteFile(TStr, IFileName*, int, void*) {
  VM::QB::MessageBox("TFileName::GetWriteFile is obsolete! use TQuorbel::getSaveFileName() instead!",
                     VM::QB::kButtonsOk, VM::QB::kAnswerNone);
  return false;
}

bool TFileName::GetSaveFile(TStr title, IFileName* other, int code, void*) {
  platform::SaveFileRequest request;
  request.title = title.ToStd();
  request.initialFolder =
      other != nullptr && mFolder.IsEmpty() ? other->GetFolder().ToStd() : mFolder.ToStd();
  if (mType == 0 && other != nullptr) {
    // The other's type is borrowed while the proposed name is composed, so "piano" is offered as
    // "piano.ism". It is put back to 0 before the dialog opens, which keeps a cancelled dialog
    // from changing this object.
    mType = other->GetType();
    request.initialName = GetName(true).ToStd();
    mType = 0;
  } else {
    request.initialName = GetName(true).ToStd();
  }
  int count = 0;
  const FileDialogFilter* filters = FileDialogFilters(code, count);
  for (int i = 0; i < count; ++i) request.filters.emplace_back(filters[i].description, filters[i].pattern);
  request.filterIndex = 1;
  request.defaultExtension = FileDialogDefaultExtension(code);
  std::optional<platform::FileChoice> chosen = platform::chooseSaveFile(request);
  // Returns before any field is written; an empty path counts as cancelled.
  if (!chosen || chosen->path.empty()) return false;
  SetPath(TStr::FromStd(chosen->path));
  // Hands the chosen folder back, so a later call with the same object can start from it.
  if (other != nullptr) other->SetFolder(mFolder);
  return true;
}

// With an empty name GetPath is the folder itself, so this then asks whether the folder exists;
// IsFolderAccessible relies on that.
bool TFileName::Exists() const { return VM::QB::FileExists(VM::QB::FileName(GetPath().ToStd())); }

bool TFileName::IsFolderAccessible() const {
  std::string folder = withoutOneTrailingSeparator(mFolder.ToStd());
  if (folder.size() >= 2 && VM::QB::IsPathSeparator(folder[0]) && VM::QB::IsPathSeparator(folder[1])) {
    // A network folder: reachable when a file can be made in it.
    std::optional<std::string> native = VM::QB::NativePath(folder);
    if (!native) return false;
    std::optional<std::string> probe = platform::makeTempFile(*native, "X");
    if (!probe) return false;
    TFileName temp;
    // The probe's full path goes in as the name: with no folder and type 0, GetPath returns it
    // unchanged for Delete.
    temp.SetName(TStr::FromStd(*probe));
    try {
      temp.Delete();
    } catch (const TMessageError& e) {
      // The folder was reachable all the same; only the probe file stays behind.
      VM::QB::DebugPrintf("TFileName: probe file %s not deleted: %s\n", probe->c_str(), e.what());
    }
    return true;
  }
  TFileName temp;
  temp.SetFolder(TStr::FromStd(folder));
  return temp.Exists();
}

void TFileName::Delete() {
  // A file that is already gone is not an error.
  if (!Exists()) return;
  if (!VM::QB::DeleteFile(VM::QB::FileName(GetPath().ToStd()))) throw TMessageError(kMessageDeleteRefused, TStr::FromStd(LastErrorText()));
}

void TFileName::Rename(IFileName* newName) {
  // Kept before SetName changes what GetPath returns; RenameFile needs the old path afterwards.
  const TStr oldPath = GetPath();
  const TStr oldFolder = mFolder;
  const TStr oldName = mName;
  const int oldType = mType;
  if (!Exists()) throw TMessageError(kMessageFileMissing);
  std::optional<std::string> native = VM::QB::ExistingNativePath(oldPath.ToStd());
  if (!native || !platform::isWritable(*native)) throw TMessageError(kMessageFileReadOnly);
  // The last check before a field changes, so the throws up to here need no restoring.
  if (newName == nullptr) throw TMessageError(kMessageRenameFailed);
  // Takes the base name alone; folder and type stay. Renaming "old.wav" with "new.ens" gives
  // "new.wav".
  SetName(newName->GetName(false));
  if (!VM::QB::RenameFile(VM::QB::FileName(oldPath.ToStd()), VM::QB::FileName(GetPath().ToStd()))) {
    mFolder = oldFolder;
    mName = oldName;
    mType = oldType;
    throw TMessageError(kMessageRenameFailed);
  }
}

void TFileName::Execute(TStr arguments) {
  std::optional<std::string> native = VM::QB::ExistingNativePath(GetPath().ToStd());
  // A program that is not found is passed over without an error.
  if (!native) return;
  platform::launchProgram(*native, platform::splitCommandLine(arguments.ToStd()));
}

TInOut& TFileName::Read(TInOut& stream) {
  TStr folder;
  stream.ReadString(folder);
  SetFolder(folder);
  TStr name;
  stream.ReadString(name);
  // The name string is split by its extension alone, not by folders, as the folder has its own
  // string in the record.
  SplitExtension(name, mName, mType);
  mExtension = mType != 0 ? TStr::FromStd(extensionOf(name.ToStd())) : TStr();
  int32_t type = 0;
  stream.ReadInt32(type);
  // The stored code counts only when the name's own extension gave none, as with "loop.sd2" and
  // code 6. The range keeps out the dialog codes 15 to 17 and damaged values.
  if (mType == 0 && type >= 1 && type <= 14) mType = type;
  return stream;
}

// The order must match Read. "/s/kick.wav" takes 22 bytes: 4 + 2 for the folder, 4 + 8 for the
// name and 4 for the type.
TInOut& TFileName::Write(TInOut& stream) const {
  stream.WriteString(GetFolder());
  stream.WriteString(GetName(true));
  stream.WriteInt32(mType);
  return stream;
}

IFileName* TFileName::Assign(IFileName* other) {
  // The cast selects the IBase overload; without it this function would call itself without end.
  Assign(static_cast<const IBase*>(other));
  return this;
}

void TFileName::Assign(const IBase* other) {
  const TFileName* o = dynamic_cast<const TFileName*>(other);
  // Null, an object of another class and this object itself all leave the fields as they are.
  if (o == nullptr || o == this) return;
  mFolder = o->mFolder;
  mName = o->mName;
  mType = o->mType;
  mExtension = o->mExtension;
}

bool TFileName::IsEqual(const IBase* other) const {
  const TFileName* o = dynamic_cast<const TFileName*>(other);
  if (o == nullptr) return false;
  // The names with their extensions, so that "take.aif" and "take.aiff" differ.
  return lower(mFolder.ToStd()) == lower(o->mFolder.ToStd()) &&
         lower(GetName(true).ToStd()) == lower(o->GetName(true).ToStd()) && GetType() == o->GetType();
}

void TFileName::SetTypeFromExtension(TStr extension) {
  mType = recognisedCode(extension.ToStd());
  // The spelling is kept only along with a recognised type, so that GetName can write "aiff" back.
  mExtension = mType != 0 ? TStr::FromStd(lower(extension.ToStd())) : TStr();
}
