// File-system operations on path values, the directory walk with a type filter, and the volume
// list (the mounted file systems).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "qb/FileName.h"

namespace VM::QB {

// ---- The OS boundary ----
// The native path of a program path (drives and UNC roots through the platform's root map);
// none when it has no native counterpart.
std::optional<std::string> NativePath(const std::string& programPath);
// The native path of an existing entry: as written, else the entry of the same folder whose
// name differs only in letter case; none when the path has no native counterpart.
std::optional<std::string> ExistingNativePath(const std::string& programPath);

// ---- Single-file operations (failure answers false; nothing is thrown or shown) ----
bool FileExists(const FileName& name);
// For a name of kind file with a file type: true when the file exists, else creates it empty
// (never truncating a file that appeared meanwhile).
bool CreateEmptyFile(const FileName& name);
// Renames; never replaces an existing target.
bool RenameFile(const FileName& from, const FileName& to);
// Renames over an existing target in one step, so that a failure keeps both files.
bool RenameFileReplacing(const FileName& from, const FileName& to);
bool DeleteFile(const FileName& name);
bool FolderExists(const FileName& name);
// Creates the last level of the name's folder part; true when it exists already.
bool CreateFolder(const FileName& name);
// One trailing separator dropped, then the text up to and including the last separator.
std::string ParentFolderPath(const std::string& path);

// ---- Directory walk ----
class DirectoryIterator {
 public:
  static constexpr int kMaxLevels = 100;

  // Walks the start name's folder. With the "Unknown" filter every entry is answered, with
  // "Directory" only folders, with another type only files detected as that type.
  DirectoryIterator(FileTypeHandle filter, const FileName& start, bool recursive);
  virtual ~DirectoryIterator();
  DirectoryIterator(const DirectoryIterator&) = delete;
  DirectoryIterator& operator=(const DirectoryIterator&) = delete;

  // The next entry; false at the end. `level` receives the level of the entry (0 = the start
  // folder). Symbolic links to folders are answered but not entered.
  bool next(FileName& out, int* level = nullptr);
  // True once the walk found that the start folder cannot be read (missing, or no permission).
  bool startFolderUnreadable() const { return mStartUnreadable; }

 protected:
  bool mRecursive;                                // descend into subfolders
  FileTypeHandle mFilter;                         // type filter
  int mLevel = 0;                                 // current level
  platform::DirectoryListing mListings[kMaxLevels];  // one open listing per level
  bool mStarted[kMaxLevels] = {};                 // set while the level's listing has not begun
  std::string mFolder;                            // current folder, ending with the separator
  bool mStartUnreadable = false;                  // the start folder's listing did not open
};

// A walk of every entry that answers only the types of a list (owned by the caller).
class TypedDirectoryIterator : public DirectoryIterator {
 public:
  TypedDirectoryIterator(const FileName& start, bool recursive,
                         const std::vector<FileTypeHandle>* accepted);
  bool next(FileName& out);

 private:
  const std::vector<FileTypeHandle>* mAccepted;  // accepted types
};

// ---- Volume list ----
// Drive kinds.
enum VolumeKind : int32_t {
  kVolumeUnknown = 0,
  kVolumeFixed = 1,
  kVolumeCdRom = 2,
  kVolumeFloppy = 4,
  kVolumeRemovable = 8,
  kVolumeNetwork = 16,
};

struct Volume {
  std::string mRoot;    // root path of the volume, ending with the separator
  int32_t mKind = 0;    // a VolumeKind
  int32_t mLetter = 0;  // drive letter (upper case), 0 where the system has none
};

// Starts the list (reads the mount table once); answers 1.
int InitVolumes();
void ExitVolumes();
// Reads the mount table again; true when at least one volume was found. The root "/" is always
// the first entry; then the mounts of block devices and network file systems.
bool RefreshVolumes();
// event 0: a volume arrived (the list is read again), 1: removed (its entry leaves the list).
// The entry is found by its letter when it has one, else by its root.
void OnVolumeChange(int event, const Volume& entry);
// A copy of the current list.
std::vector<Volume> CurrentVolumes();
// The mount table file read by RefreshVolumes (tests point it at a file of their own); an empty
// text restores the system's table.
void SetMountTablePath(const std::string& path);

}  // namespace VM::QB
