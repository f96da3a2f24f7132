// POSIX files and folders: path mapping at the OS boundary, single-file operations, listings, mounts.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// ---- Paths at the OS boundary ----
// Program paths accept "\" and "/" and may carry a drive ("C:") or a UNC root ("//server/share")
// from files made on Windows. Such roots reach the file system only through a mapping set here;
// an unmapped root gives no native path (the file counts as not found).

// Maps a drive ("C:", any case) or a UNC root ("\\server\share" or "//server/share") to a native
// folder. An empty native folder removes the mapping.
void setRootMapping(std::string_view root, std::string_view nativeFolder);
void clearRootMappings();

// The native path of a program path: separators become "/", a mapped root is replaced by its
// folder, and a text that is not valid UTF-8 (a Windows-1252 name from a Windows-made file) is
// converted to UTF-8. None when the path is empty or its root is not mapped.
std::optional<std::string> nativePath(std::string_view programPath);

// True when the bytes are well-formed UTF-8 (plain ASCII included).
bool isValidUtf8(std::string_view text);
// The UTF-8 form of a Windows-1252 text.
std::string windows1252ToUtf8(std::string_view text);
// The Windows-1252 bytes of a UTF-8 text, one per character; a character the code page lacks,
// and every byte of a malformed sequence, gives nothing.
std::string utf8ToWindows1252(std::string_view text);

// The native path of an existing entry: the path itself when it exists, else the one entry of the
// same folder whose name equals the last part without regard to (ASCII) letter case, else the
// path unchanged.
std::string resolveExisting(const std::string& native);

// ---- Queries ----
bool entryExists(const std::string& native);     // anything at the path (stat, following links)
bool isDirectory(const std::string& native);     // a folder (following links)
bool isRegularFile(const std::string& native);   // a plain file (following links)
// True when both paths exist and name one file (same device and inode, so links and other
// spellings of the path count as the same).
bool isSameEntry(const std::string& a, const std::string& b);
bool isWritable(const std::string& native);      // a write bit is set and access(W_OK) succeeds
bool isSymlink(const std::string& native);       // the entry itself is a symbolic link

// ---- Operations (each answers success; errno stays set on failure) ----
FILE* openFile(const std::string& native, const char* mode);
// Opens an existing regular file for reading ("rb") or updating ("r+b") without waiting: a
// folder, a FIFO (whose open would wait for a writer), a device node or a socket is refused with
// errno EINVAL.
FILE* openRegularFile(const std::string& native, const char* mode);
// Creates an empty file; fails when anything already exists there (O_CREAT | O_EXCL).
bool createFileExclusive(const std::string& native);
// The one road that renames an entry (every move of a file in the program goes through these two).
// Renames without ever replacing an existing target.
bool renameNoReplace(const std::string& from, const std::string& to);
// Renames over the target atomically (used to commit a finished save). A symbolic link at the
// target is followed: the file it names is replaced and the link stays. A target that exists and
// is no regular file (a folder, a device node, a FIFO, a socket) is never replaced: false with
// errno EISDIR for a folder, EEXIST for the others.
bool renameReplace(const std::string& from, const std::string& to);
bool removeFile(const std::string& native);
// A second name `to` (which must not exist) for the regular file `from`: a hard link, or where
// the file system has none a complete copy, flushed to the disc. `from` stays as it is.
bool linkOrCopyFile(const std::string& from, const std::string& to);
// Flushes the folder holding `native` (its entries: a rename or a new name in it) to the disc.
void flushFolderOf(const std::string& native);
bool makeDirectory(const std::string& native);  // one level, mode 0777 before the umask
// Creates an empty uniquely named file "<folder>/<prefix>XXXXXX"; answers its native path.
std::optional<std::string> makeTempFile(const std::string& folder, const std::string& prefix);

// Where a save to a native path puts its bytes.
struct SaveTarget {
  enum Kind {
    kNew,      // nothing there yet: a new file is made
    kRegular,  // an existing regular file, replaced when the save is complete
    kInPlace,  // an existing device node or FIFO: written in place, never replaced
  };
  Kind kind = kNew;
  std::string path;       // the path written: a symbolic link followed to the file it names
  unsigned mode = 0;      // permission bits of an existing file
};
// Resolves a save's target. None, with errno set, when nothing can be saved there: a folder
// (EISDIR), a missing folder (ENOENT) or a path that passes through a file (ENOTDIR), a loop of
// links (ELOOP), a socket (ENXIO), or an existing file without write permission (EACCES).
std::optional<SaveTarget> resolveSaveTarget(const std::string& target);
// Why a save to the target was refused, from its errno, phrased for the user ("it is a folder",
// "the folder /a/b does not exist").
std::string saveRefusalText(const std::string& target, int code);

// The name of a save's temporary file: this prefix, the target's name and six random characters.
inline constexpr const char* kUnfinishedSavePrefix = "Unfinished save of ";

// A save in progress: a temporary file beside a regular target, renamed over it when complete.
// A device node or a FIFO is never replaced: the bytes go to an unnamed temporary file, copied
// into the target itself when the save is complete, so every writer may seek as in a file and a
// failed save writes nothing there.
struct PendingWrite {
  FILE* file = nullptr;   // open for binary writing (and reading)
  std::string tempPath;   // native path of the temporary file; empty when it has no name
  std::string target;     // native path that the temporary file replaces on commit
  bool inPlace = false;   // the target is a device node or a FIFO, written where it is
  bool direct = false;    // written under the target's own name from the start (beginDirectWrite)
};
// Opens the save to `target` (resolveSaveTarget; none when it refuses). The temporary file gets
// the permission bits of an existing target, or 0666 less the umask.
std::optional<PendingWrite> beginPendingWrite(const std::string& target);
// Opens a write that goes to the target's own name from its first byte, for a file that grows
// while it is written (a recording): killed halfway, the file is there with what reached it.
// A new or regular target is created or emptied where it is (a link followed); a device node or
// a FIFO, which cannot seek, takes the road of beginPendingWrite. None (errno set) as there.
std::optional<PendingWrite> beginDirectWrite(const std::string& target);
// Closes the file and renames it over the target, or copies its bytes into a device node or a
// FIFO (opening a FIFO waits for its reader); false (and the temporary file removed) when
// closing, renaming or copying fails. `keep` false discards the temporary file instead. A direct
// write is flushed to the disc and closed where it is, whatever `keep` says.
bool finishPendingWrite(PendingWrite& pending, bool keep);

// The text of errno (strerror), or of the given code.
std::string errorText(int code);
std::string lastErrorText();

// Native path of the running executable (/proc/self/exe), empty when unknown.
std::string executablePath();

// ---- Folder listing ----
struct DirectoryEntry {
  std::string name;       // entry name (never "." or "..")
  bool isFolder = false;  // a folder, or a symbolic link to one
  bool isLink = false;    // the entry is a symbolic link
};

// One open folder listing (opendir/readdir); entries in the order the file system gives them.
class DirectoryListing {
 public:
  DirectoryListing() = default;
  ~DirectoryListing();
  DirectoryListing(const DirectoryListing&) = delete;
  DirectoryListing& operator=(const DirectoryListing&) = delete;
  bool open(const std::string& nativeFolder);  // false when the folder cannot be read
  bool next(DirectoryEntry& out);              // false at the end; skips "." and ".."
  void close();
  bool isOpen() const { return dir_ != nullptr; }

 private:
  void* dir_ = nullptr;  // DIR*
  std::string folder_;   // native folder, ending with "/"
};

// ---- Mounted volumes ----
struct MountEntry {
  std::string device;      // first field of the mount table
  std::string mountPoint;  // second field, octal escapes decoded
  std::string fsType;      // third field
};

// Reads a mount table in the format of /proc/self/mounts; empty when it cannot be read.
std::vector<MountEntry> readMountTable(const std::string& path);
// The mount table read by default.
const char* defaultMountTable();
// True when the block device of a mount reports itself removable in sysfs.
bool isRemovableDevice(const std::string& device);

// Watches a mount table for mounts and unmounts: the kernel marks its file with POLLPRI after
// each change.
class MountTableWatch {
 public:
  explicit MountTableWatch(const std::string& path = defaultMountTable());
  ~MountTableWatch();
  MountTableWatch(const MountTableWatch&) = delete;
  MountTableWatch& operator=(const MountTableWatch&) = delete;
  bool watching() const { return fd_ >= 0; }
  // True once after the table changed; never waits.
  bool changed();

 private:
  int fd_ = -1;
};

}  // namespace platform
