// The general library's path value: full path split into drive, directory, name and extension.
#include "qb/FileName.h"

#include "qb/FileSystem.h"
#include "qb/FileTypes.h"

namespace VM::QB {

namespace {

bool isDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool isBareDrive(const std::string& s) { return s.size() == 2 && isDriveLetter(s[0]) && s[1] == ':'; }

std::string cut(const std::string& s) {
  return s.size() > FileName::kMaxPartLength ? s.substr(0, FileName::kMaxPartLength) : s;
}

// Splits a path without UNC root: an optional drive, then directory, name and extension.
void splitPlain(const std::string& s, bool allowDrive, std::string& drive, std::string& directory,
                std::string& name, std::string& extension) {
  size_t start = 0;
  if (allowDrive && s.size() >= 2 && s[1] == ':') {
    drive = s.substr(0, 2);
    start = 2;
  }
  size_t lastSep = std::string::npos;
  for (size_t i = start; i < s.size(); ++i) {
    if (IsPathSeparator(s[i])) lastSep = i;
  }
  size_t nameStart = start;
  if (lastSep != std::string::npos) {
    // The directory is not cut: Linux paths may hold far longer folders than 255 characters, and a
    // cut folder would be composed into a wrong path by the next setter.
    directory = s.substr(start, lastSep + 1 - start);
    nameStart = lastSep + 1;
  }
  size_t dot = s.rfind('.');
  // Only the last dot counts, and only behind the last separator: "archive.tar.gz" gives
  // "archive.tar" and ".gz", while the dot in "v1.2/readme" is part of the folder.
  if (dot != std::string::npos && dot >= nameStart) {
    name = cut(s.substr(nameStart, dot - nameStart));
    extension = cut(s.substr(dot));
  } else {
    name = cut(s.substr(nameStart));
  }
}

}  // namespace

std::string NormalizeSeparators(const std::string& s, int32_t kind) {
  std::string out = s;
  for (char& c : out) {
    if (c == '\\') c = kPathSeparator;
  }
  // An empty folder stays empty; a lone separator would turn it into the root directory.
  if (!out.empty() && kind == FileName::kFolder && out.back() != kPathSeparator) {
    out.push_back(kPathSeparator);
  }
  return out;
}

// For "//server/share/a.txt" the scan stops at index 8 behind the server and at 14 behind the
// share, so the root is "//server/share" and 14 is returned. Without a share the root reaches to
// the end of the path; without two leading separators it is empty and the answer is 0.
size_t SplitUncRoot(const std::string& path, std::string& root) {
  root.clear();
  if (path.size() < 2 || !IsPathSeparator(path[0]) || !IsPathSeparator(path[1])) return 0;
  size_t i = 2;
  while (i < path.size() && !IsPathSeparator(path[i])) ++i;  // server
  if (i < path.size()) {
    ++i;
    while (i < path.size() && !IsPathSeparator(path[i])) ++i;  // share
  }
  root = path.substr(0, i);
  return i;
}

FileName::FileName() = default;

FileName::FileName(const std::string& path) : mPath(path) { parse(true); }

FileName::FileName(const char* path) : mPath(path != nullptr ? path : "") { parse(true); }

// The parts are split again from the path instead of copied. Type and kind must be set first, as
// parse reads the kind and replaces the type of folders and volumes.
FileName::FileName(const FileName& other) : mPath(other.mPath), mType(other.mType), mKind(other.mKind) {
  parse(true);
}

FileName& FileName::operator=(const FileName& other) {
  if (this != &other) {
    mPath = other.mPath;
    mType = other.mType;
    mKind = other.mKind;
    parse(true);
  }
  return *this;
}

void FileName::clear() {
  mPath.clear();
  mDrive.clear();
  mDirectory.clear();
  mName.clear();
  mExtension.clear();
  mType = nullptr;
  mKind = kUndecided;
}

bool FileName::setPath(const std::string& path) {
  // A kind set earlier stays for a path that is neither empty nor too long, since parse decides
  // only an undecided one: on a folder object "a/b" becomes "a/b/".
  mPath = path;
  return parse(true);
}

bool FileName::setPathChecked(const std::string& path) {
  mPath = path;
  return parse(false);
}

bool FileName::setType(FileTypeHandle type) {
  bool changed = type != mType;
  mType = type;
  return changed;
}

std::string FileName::getFolderPath() const { return mDrive + mDirectory; }

void FileName::setFolder(const std::string& folder) {
  // The added separator keeps folder and name apart: "a/b" with name "c" and extension ".txt"
  // gives "a/b/c.txt".
  mPath = NormalizeSeparators(folder, kFolder) + mName + mExtension;
  if (mKind == kUndecided) mKind = kFolder;
  parse(true);
}

void FileName::setDrive(const std::string& drive) {
  mPath = drive + mDirectory + mName + mExtension;
  if (mKind == kUndecided) mKind = kVolume;
  parse(true);
}

void FileName::setDirectory(const std::string& directory) {
  mPath = mDrive + NormalizeSeparators(directory, kFolder) + mName + mExtension;
  // A volume that gains a directory becomes a folder here, because parse would leave the kind as
  // volume and set the volume type.
  if (mKind == kUndecided || mKind == kVolume) mKind = kFolder;
  parse(true);
}

void FileName::setFileName(const std::string& fileName) {
  mPath = mDrive + mDirectory + fileName;
  // parse gave folders and volumes a built-in type and does not touch the type of a file, so the
  // old one would stay on the new file.
  if (mKind == kFolder || mKind == kVolume) mType = nullptr;
  mKind = kFile;
  parse(true);
}

void FileName::setBaseName(const std::string& base) {
  mPath = mDrive + mDirectory + base + mExtension;
  if (mKind == kFolder || mKind == kVolume) mType = nullptr;
  mKind = kFile;
  parse(true);
}

void FileName::setExtension(const std::string& ext, bool hasDot) {
  mPath = mDrive + mDirectory + mName + (hasDot ? "" : ".") + ext;
  parse(true);
}

bool FileName::setExtensionFromType() {
  // Has to be read before setExtension, which splits the path again and overwrites mExtension.
  bool hadNone = mExtension.size() <= 1;  // empty, or only the dot
  const char* ext = FirstExtensionOf(mType);
  setExtension(ext != nullptr ? ext : "", false);
  return hadNone;
}

// Feed each answer back as the next pos. In "/a/bc/" walking backwards from -1 gives "bc" with 2,
// then "a" with 0, then -1; walking forwards from 0 gives "a" with 2, "bc" with 5, then -1. out is
// written only with a folder name, except that a volume yields its drive together with -1.
int FileName::getFolderPart(int pos, std::string& out, bool fromEnd) const {
  if (mKind == kUndecided) return -1;
  if (mKind == kVolume) {
    out = mDrive;
    return -1;
  }
  const std::string& d = mDirectory;
  const int length = static_cast<int>(d.size());
  if (length < 2) return -1;
  if (fromEnd) {
    // A pos outside the directory starts at its last character, so -1 begins a backward walk.
    int start = (pos >= 0 && pos < length - 1) ? pos : length - 1;
    if (start <= 0) return -1;
    int last = -1;
    for (int i = start; i >= 1; --i) {
      if (IsPathSeparator(d[i])) {
        last = i;
        break;
      }
    }
    if (last < 1) return -1;
    int before = -1;
    for (int i = last - 1; i >= 0; --i) {
      if (IsPathSeparator(d[i])) {
        before = i;
        break;
      }
    }
    if (before < 0) return -1;
    out = d.substr(before + 1, last - before - 1);
    return before;
  }
  if (pos < 0 || pos >= length - 1) return -1;
  int first = -1;
  for (int i = pos; i < length; ++i) {
    if (IsPathSeparator(d[i])) {
      first = i;
      break;
    }
  }
  if (first < 0) return -1;
  int second = -1;
  for (int i = first + 1; i < length; ++i) {
    if (IsPathSeparator(d[i])) {
      second = i;
      break;
    }
  }
  if (second < 0) return -1;
  out = d.substr(first + 1, second - first - 1);
  return second;
}

bool FileName::detectType() {
  if (mKind != kFile || !FileExists(*this)) return false;
  if (mExtension.size() <= 1) return false;
  FileTypeHandle found = FindUniqueFileTypeByExtension(mExtension.substr(1));
  if (found == nullptr) return false;
  return setType(found);
}

bool FileName::parse(bool skipCheck) {
  mDrive.clear();
  mDirectory.clear();
  mName.clear();
  mExtension.clear();
  if (mPath.empty()) {
    mKind = kUndecided;
    return true;
  }
  if (mPath.size() >= kMaxPathLength) {
    // Too long to be a path of any file system we serve: refused, the object is left empty.
    mPath.clear();
    mKind = kUndecided;
    return false;
  }
  // A bare drive must not gain a separator: with kind folder "C:" would become "C:/" and thus name
  // the root directory.
  if (mKind != kVolume && !isBareDrive(mPath)) mPath = NormalizeSeparators(mPath, mKind);

  if (mPath.size() >= 2 && IsPathSeparator(mPath[0]) && IsPathSeparator(mPath[1])) {
    std::string root;
    size_t rootEnd = SplitUncRoot(mPath, root);
    mDrive = root;
    // A path that is only a root leaves directory and name empty, and so ends up as a volume if
    // the kind is undecided.
    if (rootEnd < mPath.size()) {
      splitPlain(mPath.substr(rootEnd), false, mDrive, mDirectory, mName, mExtension);
      mDrive = root;
    }
  } else {
    splitPlain(mPath, true, mDrive, mDirectory, mName, mExtension);
  }

  // A name such as ".profile" was split as extension only; it counts as a name without extension.
  if (mName.empty() && !mExtension.empty()) {
    mName = mExtension;
    mExtension.clear();
  }
  if (mKind == kUndecided) {
    if (!mName.empty()) {
      mKind = kFile;
    } else if (!mDirectory.empty()) {
      mKind = kFolder;
    } else if (!mDrive.empty()) {
      mKind = kVolume;
    }
  }
  if (mKind == kFolder) {
    mType = BuiltinFileType(1);
  } else if (mKind == kVolume) {
    mType = BuiltinFileType(2);
  }
  if (skipCheck) return true;
  // Passing needs a directory: "report.txt" alone fails, "/report.txt" passes. An empty path has
  // returned true before this check.
  if ((mKind == kFile || mKind == kFolder) && mDirectory.empty()) return false;
  if (mKind == kFile && mName.empty()) return false;
  if (mKind != kFile && !mExtension.empty()) return false;
  return true;
}

}  // namespace VM::QB
