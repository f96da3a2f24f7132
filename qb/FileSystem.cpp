// File-system operations on path values, the directory walk with a type filter, and the volume
// list (the mounted file systems).
#include "qb/FileSystem.h"

#include <mutex>
#include <set>

#include "qb/FileTypes.h"

namespace VM::QB {

namespace {

// Turns program paths into native ones and runs file operations on them, walks folders, and keeps
// the list of mounted volumes. Operations on something that exists look it up through
// ExistingNativePath, while new names and rename targets go through NativePath and keep their
// letter case. The walk holds one open listing for each level it is in and moves mLevel and
// mFolder together. The volume functions share one list behind a mutex, and OnVolumeChange does
// nothing until InitVolumes has run.
std::string withoutTrailingSeparator(const std::string& s) {
  if (s.size() > 1 && IsPathSeparator(s.back())) return s.substr(0, s.size() - 1);
  return s;
}

}  // namespace

std::optional<std::string> NativePath(const std::string& programPath) {
  return platform::nativePath(programPath);
}

std::optional<std::string> ExistingNativePath(const std::string& programPath) {
  std::optional<std::string> native = platform::nativePath(programPath);
  if (!native) return std::nullopt;
  return platform::resolveExisting(*native);
}

bool FileExists(const FileName& name) {
  std::optional<std::string> native = ExistingNativePath(name.mPath);
  return native && platform::entryExists(*native);
}

bool CreateEmptyFile(const FileName& name) {
  // Parsing a path leaves a file's type null, so the caller has to set a type first.
  if (name.mKind != FileName::kFile || name.mType == nullptr) return false;
  if (FileExists(name)) return true;
  std::optional<std::string> native = NativePath(name.mPath);
  if (!native) return false;
  if (platform::createFileExclusive(*native)) return true;
  // Another writer may have created it between the test and the creation: it exists then.
  return platform::entryExists(*native);
}

bool RenameFile(const FileName& from, const FileName& to) {
  std::optional<std::string> source = ExistingNativePath(from.mPath);
  std::optional<std::string> target = NativePath(to.mPath);
  if (!source || !target) return false;
  return platform::renameNoReplace(withoutTrailingSeparator(*source), withoutTrailingSeparator(*target));
}

bool RenameFileReplacing(const FileName& from, const FileName& to) {
  std::optional<std::string> source = ExistingNativePath(from.mPath);
  std::optional<std::string> target = NativePath(to.mPath);
  if (!source || !target) return false;
  return platform::renameReplace(withoutTrailingSeparator(*source), withoutTrailingSeparator(*target));
}

bool DeleteFile(const FileName& name) {
  std::optional<std::string> native = ExistingNativePath(name.mPath);
  return native && platform::removeFile(*native);
}

bool FolderExists(const FileName& name) {
  if (name.mPath.empty()) return false;
  // A file name asks about the folder that holds it: C:/Data/x.ens tests C:/Data.
  std::string folder = withoutTrailingSeparator(name.getFolderPath());
  if (folder.empty()) return false;
  std::optional<std::string> native = ExistingNativePath(folder);
  return native && platform::isDirectory(*native);
}

bool CreateFolder(const FileName& name) {
  if (FolderExists(name)) return true;
  std::string folder = withoutTrailingSeparator(name.getFolderPath());
  // Only the last level is made: for a/b/x.wav with a missing, the call fails and leaves nothing
  // behind.
  std::optional<std::string> native = NativePath(folder);
  return native && platform::makeDirectory(*native);
}

// For /a/b/ the closing separator is dropped, the last one left is at index 2, and the first three
// characters, /a/, are the answer. Text without a separator comes back as it is, and "/" gives
// empty text.
std::string ParentFolderPath(const std::string& path) {
  if (path.empty()) return std::string();
  std::string s = path;
  if (IsPathSeparator(s.back())) s.pop_back();
  size_t last = std::string::npos;
  for (size_t i = 0; i < s.size(); ++i) {
    if (IsPathSeparator(s[i])) last = i;
  }
  if (last == std::string::npos) return s;
  return s.substr(0, last + 1);
}

// ---- Directory walk ----

DirectoryIterator::DirectoryIterator(FileTypeHandle filter, const FileName& start, bool recursive)
    : mRecursive(recursive), mFilter(filter), mFolder(start.getFolderPath()) {
  // The listing is opened by the first next(), so startFolderUnreadable() tells nothing before
  // that call.
  mStarted[0] = true;
}

DirectoryIterator::~DirectoryIterator() = default;  // the listings close themselves

bool DirectoryIterator::next(FileName& out, int* level) {
  FileTypeHandle unknown = BuiltinFileType(kTypeUnknown);
  FileTypeHandle directory = BuiltinFileType(kTypeDirectory);
  for (;;) {
    // A FileName keeps its kind and name parts, so without this the setFolder below would join the
    // previous entry's file name to the new folder.
    out.clear();
    platform::DirectoryEntry entry;
    bool found = false;
    if (mStarted[mLevel]) {
      // Cleared before the open, so that a subfolder that cannot be opened counts as empty and is
      // left instead of being tried again.
      mStarted[mLevel] = false;
      std::optional<std::string> native = ExistingNativePath(mFolder);
      if (native && mListings[mLevel].open(*native)) found = mListings[mLevel].next(entry);
      else if (mLevel == 0) mStartUnreadable = true;
    } else {
      found = mListings[mLevel].next(entry);
    }
    if (!found) {
      mListings[mLevel].close();
      if (mLevel == 0) return false;
      --mLevel;
      // The parent's listing is still open and goes on after the folder just finished.
      mFolder = ParentFolderPath(mFolder);
      continue;
    }
    if (level != nullptr) *level = mLevel;
    if (entry.isFolder) {
      std::string own = mFolder;  // appended, not concatenated: GCC 12 reports a false overlap
      own += entry.name;
      own += kPathSeparator;
      // Links to folders are not entered: they can lead back up the tree.
      if (mRecursive && mLevel < kMaxLevels - 1 && !entry.isLink) {
        // The descent is set up before the folder is answered, so the next call starts with its
        // contents. Folders at level 99 are answered but not entered, which keeps mLevel inside
        // the arrays.
        ++mLevel;
        mStarted[mLevel] = true;
        mFolder = own;
      }
      // The filter decides what is answered, not where the walk goes: a WAV filter still reaches
      // files in subfolders.
      if (mFilter == unknown || mFilter == directory) {
        out.setFolder(own);
        return true;
      }
      continue;
    }
    if (mFilter == directory) continue;
    out.setFolder(mFolder);
    out.setFileName(entry.name);
    // Detection runs even with the Unknown filter, since TypedDirectoryIterator compares the type
    // found here.
    out.detectType();
    if (mFilter == unknown || out.mType == mFilter) return true;
  }
}

TypedDirectoryIterator::TypedDirectoryIterator(const FileName& start, bool recursive,
                                               const std::vector<FileTypeHandle>* accepted)
    : DirectoryIterator(BuiltinFileType(kTypeUnknown), start, recursive), mAccepted(accepted) {}

// Hides the base next(), which is not virtual: a call through a DirectoryIterator reference gives
// the unfiltered walk. The list is read during each call and has to outlive the iterator; a null
// list ends with false after the whole walk.
bool TypedDirectoryIterator::next(FileName& out) {
  while (DirectoryIterator::next(out)) {
    if (mAccepted == nullptr) continue;
    for (FileTypeHandle t : *mAccepted) {
      if (out.mType == t) return true;
    }
  }
  return false;
}

// ---- Volume list ----

namespace {

struct VolumeList {
  std::mutex listLock;
  std::vector<Volume> volumes;
  bool started = false;
  std::string mountTable;  // empty: the system's table
};

VolumeList& volumeList() {
  static VolumeList v;
  return v;
}

// The order decides: /dev/sr0 with iso9660 is a CD-ROM before the removable test is asked.
// rfind(text, 0) == 0 means that the device name starts with the text.
int32_t kindOfMount(const platform::MountEntry& m) {
  static const std::set<std::string> network = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs",
                                                "fuse.sshfs", "9p", "afs", "ceph", "glusterfs"};
  static const std::set<std::string> optical = {"iso9660", "udf"};
  if (network.count(m.fsType) != 0) return kVolumeNetwork;
  if (optical.count(m.fsType) != 0) return kVolumeCdRom;
  if (m.device.rfind("/dev/fd", 0) == 0) return kVolumeFloppy;
  if (platform::isRemovableDevice(m.device)) return kVolumeRemovable;
  return kVolumeFixed;
}

bool isVolumeMount(const platform::MountEntry& m) {
  return m.device.rfind("/dev/", 0) == 0 || kindOfMount(m) == kVolumeNetwork;
}

// One spelling for each root, /mnt/nfs and /mnt/nfs/ alike, lets the duplicate test and
// OnVolumeChange compare plain text.
std::string rootOf(const std::string& mountPoint) {
  if (!mountPoint.empty() && mountPoint.back() == '/') return mountPoint;
  return mountPoint + "/";
}

// Reads the table into the list; the caller holds the list lock.
bool refreshLocked(VolumeList& v) {
  v.volumes.clear();
  Volume root;
  root.mRoot = "/";
  root.mKind = kVolumeFixed;
  v.volumes.push_back(root);
  // The root is seeded, so the table's own "/" row is skipped and the first entry stays fixed.
  std::set<std::string> seen = {"/"};
  std::string table = v.mountTable.empty() ? platform::defaultMountTable() : v.mountTable;
  for (const platform::MountEntry& m : platform::readMountTable(table)) {
    if (!isVolumeMount(m) || m.mountPoint.empty() || m.mountPoint[0] != '/') continue;
    std::string r = rootOf(m.mountPoint);
    if (!seen.insert(r).second) continue;
    Volume vol;
    vol.mRoot = r;
    vol.mKind = kindOfMount(m);
    v.volumes.push_back(vol);
  }
  return !v.volumes.empty();
}

}  // namespace

int InitVolumes() {
  VolumeList& v = volumeList();
  std::lock_guard<std::mutex> lock(v.listLock);
  v.started = true;
  refreshLocked(v);
  return 1;
}

void ExitVolumes() {
  VolumeList& v = volumeList();
  std::lock_guard<std::mutex> lock(v.listLock);
  v.volumes.clear();
  v.volumes.shrink_to_fit();
  v.started = false;
}

bool RefreshVolumes() {
  VolumeList& v = volumeList();
  std::lock_guard<std::mutex> lock(v.listLock);
  return refreshLocked(v);
}

void OnVolumeChange(int event, const Volume& entry) {
  VolumeList& v = volumeList();
  std::lock_guard<std::mutex> lock(v.listLock);
  if (!v.started) return;
  if (event == 0) refreshLocked(v);
  std::string root = entry.mRoot.empty() ? std::string() : rootOf(entry.mRoot);
  for (auto it = v.volumes.begin(); it != v.volumes.end(); ++it) {
    bool match = entry.mLetter != 0 ? it->mLetter == entry.mLetter : (!root.empty() && it->mRoot == root);
    if (!match) continue;
    if (event == 1) v.volumes.erase(it);
    // Leaving at once is needed after erase, which invalidates the iterator.
    break;
  }
}

std::vector<Volume> CurrentVolumes() {
  VolumeList& v = volumeList();
  std::lock_guard<std::mutex> lock(v.listLock);
  return v.volumes;
}

void SetMountTablePath(const std::string& path) {
  VolumeList& v = volumeList();
  std::lock_guard<std::mutex> lock(v.listLock);
  // Takes effect at the next read of the table; the current list stays.
  v.mountTable = path;
}

}  // namespace VM::QB
