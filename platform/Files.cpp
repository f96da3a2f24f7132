// POSIX files and folders: path mapping at the OS boundary, single-file operations, listings, mounts.
#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

namespace platform {

namespace {

// Guards gRoots. It is held just for the map access itself; nativePath copies the folder out
// before it builds the result.
std::mutex gRootMutex;
std::map<std::string, std::string> gRoots;  // lower-case root with "/" separators -> native folder

std::string unifySeparators(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

// Changes ASCII letters alone, without the locale, so the bytes of multi-byte UTF-8 characters
// pass through untouched.
std::string lowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Length of the root of a "/"-separated path: a UNC root "//server/share", a drive "C:", or 0.
size_t rootLength(const std::string& s) {
  // For "//server/share/dir" the server ends at 8 and the share at 14, so the root is
  // "//server/share". With no separator after the server or the share, the whole string is the
  // root.
  if (s.size() >= 2 && s[0] == '/' && s[1] == '/') {
    size_t serverEnd = s.find('/', 2);
    if (serverEnd == std::string::npos) return s.size();
    size_t shareEnd = s.find('/', serverEnd + 1);
    return shareEnd == std::string::npos ? s.size() : shareEnd;
  }
  // "C:name" without a separator has the root "C:" too, so nativePath treats it like "C:/name".
  if (s.size() >= 2 && s[1] == ':' &&
      ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'))) {
    return 2;
  }
  return 0;
}

std::string joinNative(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// Splits a path into its folder and last name, ignoring trailing slashes: "a/b/" gives "a" and
// "b", "b" gives "." and "b", "/b" gives "/" and "b". For "/" the last name is empty, which
// callers must expect.
void splitLast(const std::string& native, std::string& folder, std::string& last) {
  std::string trimmed = native;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  size_t slash = trimmed.rfind('/');
  if (slash == std::string::npos) {
    folder.assign(1, '.');  // assign(1, c): GCC 12 at -O3 warns falsely on assigning a literal
    last = trimmed;
  } else {
    folder = slash == 0 ? std::string(1, '/') : trimmed.substr(0, slash);
    last = trimmed.substr(slash + 1);
  }
}

bool isOctal(char c) { return c >= '0' && c <= '7'; }

// Decodes the octal escapes (\040 and the like) of a mount-table field.
std::string decodeMountField(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // The bound makes sure three characters follow the backslash. For \040 the sum is 0 * 64 + 4 *
    // 8 + 0 = 32, a space. A backslash without three octal digits is copied as it stands.
    if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) &&
        isOctal(field[i + 2]) && isOctal(field[i + 3])) {
      out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                      (field[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(field[i]);
    }
  }
  return out;
}


// Windows-1252 code points of the bytes 0x80 to 0x9F (0 where the code page has none).
const uint16_t k1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Has no four-byte form, so code points must stay below 0x10000; the callers pass a byte or a
// 16-bit table entry. U+20AC becomes E2 82 AC.
void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

bool isValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t extra = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      // Reached by a continuation byte with no lead, by C0 and C1, which could only begin overlong
      // forms, and by F5 to FF, which would lie beyond U+10FFFF.
      return false;
    }
    // i + extra is the index of the sequence's last byte, so a sequence cut off by the end of the
    // text is invalid and the loop below stays in range.
    if (i + extra >= s.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Rejects values that would fit a shorter form (E0 80 80 decodes to 0), the UTF-16 surrogates,
    // and values above U+10FFFF. Two-byte forms need no check, as a lead of C2 already gives at
    // least 0x80.
    if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

std::string windows1252ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out.push_back(ch);
    } else if (c < 0xA0) {
      uint16_t cp = k1252High[c - 0x80];
      // A byte without a character in the code page keeps its own value as a control code (0x81
      // becomes U+0081), so no input byte is lost and the result is valid UTF-8.
      appendUtf8(out, cp != 0 ? cp : c);
    } else {
      appendUtf8(out, c);
    }
  }
  return out;
}

// Characters that the code page lacks are left out without a mark, so the result can be shorter
// than the text and two different names can become equal.
std::string utf8ToWindows1252(std::string_view s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t length = c < 0x80                 ? 1
                          : c >= 0xC2 && c <= 0xDF ? 2
                          : c >= 0xE0 && c <= 0xEF ? 3
                          : c >= 0xF0 && c <= 0xF4 ? 4
                                                   : 0;
    if (length == 0 || i + length > s.size() || !isValidUtf8(s.substr(i, length))) {
      ++i;  // a malformed byte: skipped alone, so the next sequence is read on its own
      continue;
    }
    // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four.
    uint32_t cp = length == 1 ? c : c & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += length;
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out.push_back(static_cast<char>(cp));
      continue;
    }
    for (int b = 0; b < 32; ++b) {
      if (k1252High[b] != 0 && k1252High[b] == cp) {
        out.push_back(static_cast<char>(0x80 + b));
        break;
      }
    }
  }
  return out;
}

void setRootMapping(std::string_view root, std::string_view nativeFolder) {
  // The key must be formed just as nativePath forms its lookup key: "C:\" and "c:" both become
  // "c:". Stopping at two characters keeps a bare "//" whole.
  std::string key = lowerAscii(unifySeparators(root));
  while (key.size() > 2 && key.back() == '/') key.pop_back();
  std::lock_guard<std::mutex> lock(gRootMutex);
  // An empty folder removes the mapping, after which nativePath answers nothing for that root.
  if (nativeFolder.empty()) {
    gRoots.erase(key);
  } else {
    gRoots[key] = std::string(nativeFolder);
  }
}

void clearRootMappings() {
  std::lock_guard<std::mutex> lock(gRootMutex);
  gRoots.clear();
}

std::optional<std::string> nativePath(std::string_view programPath) {
  if (programPath.empty()) return std::nullopt;
  // Names made here or listed from the file system are UTF-8 already; a name that is not valid
  // UTF-8 comes from a Windows-made file and is Windows-1252.
  std::string s = unifySeparators(isValidUtf8(programPath) ? std::string(programPath)
                                                           : windows1252ToUtf8(programPath));
  size_t root = rootLength(s);
  // A path without a root, relative or starting with a single "/", needs no mapping and only has
  // its separators changed.
  if (root == 0) return s;
  std::string key = lowerAscii(s.substr(0, root));
  std::string folder;
  {
    std::lock_guard<std::mutex> lock(gRootMutex);
    auto it = gRoots.find(key);
    // A drive or share that was never mapped has no native place, so the caller gets no path
    // rather than a guess.
    if (it == gRoots.end()) return std::nullopt;
    folder = it->second;
  }
  std::string rest = s.substr(root);
  while (!rest.empty() && rest.front() == '/') rest.erase(rest.begin());
  // A bare root such as "C:" or "C:\" gives the mapped folder with a slash at its end, so it reads
  // as a folder.
  if (rest.empty()) return folder.empty() || folder.back() == '/' ? folder : folder + "/";
  return joinNative(folder, rest);
}

// Finds an entry whose last name differs only in letter case. The folder part must exist as
// spelled. With no match the path comes back unchanged, so it can still name something to be
// created.
std::string resolveExisting(const std::string& native) {
  if (native.empty() || entryExists(native)) return native;
  std::string folder, last;
  splitLast(native, folder, last);
  if (last.empty() || last == "." || last == "..") return native;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return native;
  std::string found;
  while (dirent* entry = readdir(dir)) {
    // Where several names differ only in case, the first one in directory order wins.
    if (strcasecmp(entry->d_name, last.c_str()) == 0) {
      found = entry->d_name;
      break;
    }
  }
  closedir(dir);
  if (found.empty()) return native;
  // For a bare name the "." came from splitLast, not from the caller, so it is left off again;
  // "./name" keeps its folder.
  std::string result = folder == "." && native.find('/') == std::string::npos
                           ? found
                           : joinNative(folder, found);
  // splitLast dropped the trailing slash, so it is put back to keep the caller's form.
  if (native.back() == '/') result += '/';
  return result;
}

// stat follows symbolic links, so a link whose target is missing counts as no entry.
bool entryExists(const std::string& native) {
  struct stat st;
  return !native.empty() && ::stat(native.c_str(), &st) == 0;
}

bool isDirectory(const std::string& native) {
  struct stat st;
  return !native.empty() && ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const std::string& native) {
  struct stat st;
  return !native.empty() && ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Compares device and inode, so two spellings, hard links or a symbolic link and its target count
// as the same entry. Both must exist.
bool isSameEntry(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return !a.empty() && !b.empty() && ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool isWritable(const std::string& native) {
  // A file without any write permission bit counts as read-only even for a privileged user.
  struct stat st;
  if (native.empty() || ::stat(native.c_str(), &st) != 0) return false;
  return (st.st_mode & 0222) != 0 && ::access(native.c_str(), W_OK) == 0;
}

bool isSymlink(const std::string& native) {
  struct stat st;
  // A trailing slash would make lstat look through the link at the folder behind it, so it is
  // removed first.
  std::string p = native;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return !p.empty() && ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

FILE* openFile(const std::string& native, const char* mode) {
  if (native.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  return std::fopen(native.c_str(), mode);
}

FILE* openRegularFile(const std::string& native, const char* mode) {
  if (native.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  // Only "rb" and "r+b" are accepted; neither creates nor truncates, so a refused open leaves the
  // file as it was.
  const bool update = std::strcmp(mode, "r+b") == 0;
  if (!update && std::strcmp(mode, "rb") != 0) {
    errno = EINVAL;
    return nullptr;
  }
  // O_NONBLOCK lets the open of a FIFO return at once; fstat then says what was opened.
  const int fd = ::open(native.c_str(), (update ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st {};
  // The check is made on the open descriptor, so it concerns the very file that will be read, even
  // if the name is changed meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return nullptr;
  }
  // O_NONBLOCK was needed for the open alone and is cleared before the stream takes over the
  // descriptor. From then on fclose closes both.
  const int flags = ::fcntl(fd, F_GETFL);
  FILE* file = flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ? nullptr : ::fdopen(fd, mode);
  if (file == nullptr) {
    // close may overwrite errno, so the reason for the failure is kept across it.
    const int saved = errno;
    ::close(fd);
    errno = saved;
  }
  return file;
}

bool createFileExclusive(const std::string& native) {
  if (native.empty()) {
    errno = ENOENT;
    return false;
  }
  // O_EXCL makes the test and the creation one step: of two callers only one succeeds, and an
  // existing entry, even a dangling link, fails with EEXIST.
  int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  return ::close(fd) == 0;
}

namespace {

// Follows the symbolic links at path to the entry they finally name, which need not exist
// (a relative link counts from the link's folder). False with errno ELOOP on a loop of links.
bool followLinks(std::string& path) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    // A name that lstat cannot read ends the walk successfully, since a save may be about to
    // create it; later calls on the path report other errors.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    // readlink adds no terminator and cuts silently, so a completely filled buffer may hold a
    // shortened name and is refused.
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) {
      if (n >= 0) errno = ENAMETOOLONG;
      return false;
    }
    const std::string link(buffer.data(), static_cast<size_t>(n));
    if (link[0] == '/') {
      path = link;
    } else {
      std::string folder, last;
      splitLast(path, folder, last);
      // A link "/a/b" holding "../c" leads to "/a/../c", which the next round examines in turn.
      path = joinNative(folder, link);
    }
  }
  errno = ELOOP;
  return false;
}

// The one place where entries are renamed.
bool moveEntry(const std::string& from, const std::string& to, bool replace) {
  if (from.empty() || to.empty()) {
    errno = ENOENT;
    return false;
  }
  if (replace) {
    // Only a regular file is ever replaced: a link leads to the file it names, and a folder, a
    // device node or a FIFO keeps its place.
    std::string target = to;
    if (!followLinks(target)) return false;
    struct stat st;
    if (::lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      errno = S_ISDIR(st.st_mode) ? EISDIR : EEXIST;
      return false;
    }
    // rename swaps the name in one step, so others see either the old file or the new one. Both
    // paths must be on the same file system.
    return ::rename(from.c_str(), target.c_str()) == 0;
  }
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Only these two codes mean that the flag is not supported; others, such as EEXIST, are the real
  // answer and end the move.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // The file system cannot rename without replacing: link the new name (fails when it exists),
  // then drop the old one. Folders cannot be linked; they need the existence check.
  if (::link(from.c_str(), to.c_str()) == 0) {
    // Between link and unlink the file has both names. If the old one cannot be dropped, the new
    // one is taken back so that a failed move leaves a single name.
    if (::unlink(from.c_str()) == 0) return true;
    int saved = errno;
    ::unlink(to.c_str());
    errno = saved;
    return false;
  }
  if (errno == EEXIST) return false;
  struct stat st;
  // lstat does not follow links, so a dangling link at the new name counts as taken.
  if (::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

bool renameNoReplace(const std::string& from, const std::string& to) { return moveEntry(from, to, false); }

bool renameReplace(const std::string& from, const std::string& to) { return moveEntry(from, to, true); }

bool removeFile(const std::string& native) {
  if (native.empty()) {
    errno = ENOENT;
    return false;
  }
  return ::unlink(native.c_str()) == 0;
}

// A hard link costs no copying, but both names then share one file, and a later write in place
// through either shows in both. The bytes are copied only where linking is refused, for example
// across file systems.
bool linkOrCopyFile(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) == 0) return true;
  // With the new name taken or the source missing a copy could not succeed either.
  if (errno == EEXIST || errno == ENOENT) return false;
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return false;
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    errno = EINVAL;
    return false;
  }
  // O_EXCL guarantees that the file is made by this call, which is what allows the unlink on
  // failure below. The source's permission bits are still reduced by the umask.
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
  if (out < 0) {
    const int saved = errno;
    ::close(in);
    errno = saved;
    return false;
  }
  bool ok = true;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    // write may accept less than asked: with n = 65536 and a first write of 4096, the next one
    // starts at offset 4096.
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) ok = false;
      else done += w;
    }
    if (!ok) break;
  }
  int saved = errno;
  // Forces the data out before success is reported, so that a late write error still turns into a
  // failure and the partial copy is removed.
  if (ok && ::fsync(out) != 0) {
    ok = false;
    saved = errno;
  }
  if (::close(out) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  ::close(in);
  if (!ok) ::unlink(to.c_str());
  errno = saved;
  return ok;
}

// Syncs the folder that holds the entry, because a new or renamed name lives in the folder's data
// and not in the file's. Failures are ignored, and errno may change, so callers save it first
// where it matters.
void flushFolderOf(const std::string& native) {
  std::string folder, last;
  splitLast(native, folder, last);
  const int fd = ::open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool makeDirectory(const std::string& native) {
  if (native.empty()) {
    errno = ENOENT;
    return false;
  }
  return ::mkdir(native.c_str(), 0777) == 0;
}

std::optional<std::string> makeTempFile(const std::string& folder, const std::string& prefix) {
  std::string pattern = joinNative(folder.empty() ? "." : folder, prefix + "XXXXXX");
  // mkostemp writes the chosen name over the six X characters, so it needs a writable, terminated
  // copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  ::close(fd);
  // The empty file stays on disk, which holds the name reserved; removing it is up to the caller.
  return std::string(buffer.data());
}

// Decides how a save must write its target, before anything is changed. Links are followed first,
// so the path in the result is the entry that is really written. On refusal errno holds the
// reason, in the codes that saveRefusalText explains.
std::optional<SaveTarget> resolveSaveTarget(const std::string& target) {
  if (target.empty() || target.back() == '/') {
    errno = target.empty() ? ENOENT : EISDIR;
    return std::nullopt;
  }
  SaveTarget out;
  out.path = target;
  if (!followLinks(out.path)) return std::nullopt;
  struct stat st;
  if (::stat(out.path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      return std::nullopt;
    }
    if (S_ISSOCK(st.st_mode)) {
      errno = ENXIO;
      return std::nullopt;
    }
    if (!isWritable(out.path)) {
      errno = EACCES;
      return std::nullopt;
    }
    // What is neither regular file, folder nor socket, such as a device node or a FIFO, is written
    // in place, since replacing it by rename would turn it into a plain file.
    out.kind = S_ISREG(st.st_mode) ? SaveTarget::kRegular : SaveTarget::kInPlace;
    // Drops the file-type bits: 0100644 becomes 0644, which beginPendingWrite gives to the
    // replacement.
    out.mode = st.st_mode & 07777;
    return out;
  }
  // Only ENOENT means a new file; after another error, such as a folder that may not be searched,
  // the target may well exist.
  if (errno != ENOENT) return std::nullopt;
  // Nothing there yet: its folder must exist.
  std::string folder, last;
  splitLast(out.path, folder, last);
  if (::stat(folder.c_str(), &st) != 0) return std::nullopt;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return std::nullopt;
  }
  out.kind = SaveTarget::kNew;
  return out;
}

std::string saveRefusalText(const std::string& target, int code) {
  std::string folder, last;
  splitLast(target, folder, last);
  switch (code) {
    case EISDIR:
      return "it is a folder";
    // resolveSaveTarget gives this code for a non-empty target whose folder is missing, so the
    // text names the folder and not the file.
    case ENOENT:
      return "the folder " + folder + " does not exist";
    case ENOTDIR:
      return "a part of its path is no folder";
    case EACCES:
    case EPERM:
      return "no permission to write it";
    case ENXIO:
      return "it is no file that can be written";
    default:
      return errorText(code);
  }
}

// Starts a save that leaves the old target untouched until finishPendingWrite. The bytes go to a
// temporary file in the target's own folder, because the final rename works only within one file
// system. The caller writes to the returned stream and must pass the result to finishPendingWrite.
std::optional<PendingWrite> beginPendingWrite(const std::string& target) {
  std::optional<SaveTarget> resolved = resolveSaveTarget(target);
  if (!resolved) return std::nullopt;
  PendingWrite pending;
  pending.target = resolved->path;
  if (resolved->kind == SaveTarget::kInPlace) {
    // A device node or a FIFO keeps its place: the bytes wait in an unnamed file until the save
    // is complete.
    FILE* file = std::tmpfile();
    if (file == nullptr) return std::nullopt;
    pending.file = file;
    pending.inPlace = true;
    return pending;
  }
  std::string folder, last;
  splitLast(resolved->path, folder, last);
  // A save killed halfway leaves this file beside the target, under a name that says what it is.
  std::string pattern = joinNative(folder, kUnfinishedSavePrefix + last + ".XXXXXX");
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  mode_t mode = static_cast<mode_t>(resolved->mode);
  if (resolved->kind == SaveTarget::kNew) {
    // umask can be read only by setting it, so it is put back at once. With a mask of 022 a new
    // file gets 0666 & ~022 = 0644; mkostemp alone would leave it at 0600.
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd, mode);
  FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    // Without a stream nobody would finish this save, so both the descriptor and the temporary
    // file are removed here, with the first error kept.
    int saved = errno;
    ::close(fd);
    ::unlink(buffer.data());
    errno = saved;
    return std::nullopt;
  }
  pending.file = file;
  pending.tempPath = buffer.data();
  return pending;
}

// Writes straight into the target instead of a file beside it. The old contents are gone as soon
// as this returns, so a save abandoned later cannot bring them back.
std::optional<PendingWrite> beginDirectWrite(const std::string& target) {
  std::optional<SaveTarget> resolved = resolveSaveTarget(target);
  if (!resolved) return std::nullopt;
  if (resolved->kind == SaveTarget::kInPlace) return beginPendingWrite(target);
  const int fd = ::open(resolved->path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return std::nullopt;
  // fdopen does not truncate, whatever its mode says; O_TRUNC above has done that.
  FILE* file = ::fdopen(fd, "w+b");
  if (file == nullptr) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return std::nullopt;
  }
  PendingWrite pending;
  pending.file = file;
  pending.target = resolved->path;
  pending.direct = true;
  if (resolved->kind == SaveTarget::kNew) flushFolderOf(resolved->path);
  return pending;
}

namespace {

// Copies a finished save's bytes from the start of `from` into the device node or FIFO `target`.
bool copyInto(int from, const std::string& target) {
  // The descriptor shares its position with the stream that wrote the file and stands at the end.
  // The caller must have flushed that stream, since this reads past its buffer.
  if (::lseek(from, 0, SEEK_SET) != 0) return false;
  const int to = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (to < 0) return false;
  std::vector<char> buffer(1 << 16);
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t w = ::write(to, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) ok = false;
      else done += w;
    }
    if (!ok) break;
  }
  const int saved = errno;
  // A close error counts only when the copy had succeeded; otherwise errno keeps the earlier
  // cause.
  if (::close(to) != 0 && ok) return false;
  errno = saved;
  return ok;
}

}  // namespace

// Ends a save begun by beginPendingWrite or beginDirectWrite and closes its stream in each case.
// True means that the bytes were written and kept; with keep false the answer is false even when
// nothing failed. A second call finds no stream and returns false.
bool finishPendingWrite(PendingWrite& pending, bool keep) {
  if (pending.file == nullptr) return false;
  // A direct save has already changed its target, so keep decides only the answer here.
  if (pending.direct) {
    bool ok = std::fflush(pending.file) == 0 && ::fsync(::fileno(pending.file)) == 0;
    int saved = errno;
    if (std::fclose(pending.file) != 0) {
      if (ok) saved = errno;
      ok = false;
    }
    pending.file = nullptr;
    errno = saved;
    return ok && keep;
  }
  bool ok = std::fflush(pending.file) == 0;
  // The data must reach the disk before the rename; otherwise a crash could leave the target's
  // name on a file with missing contents.
  if (ok && keep && !pending.inPlace) ok = ::fsync(::fileno(pending.file)) == 0;
  // This is the first moment a device node or FIFO receives bytes, so a save dropped earlier sends
  // it nothing.
  if (ok && keep && pending.inPlace) ok = copyInto(::fileno(pending.file), pending.target);
  int saved = errno;
  if (std::fclose(pending.file) != 0) {
    // errno of the close is taken only when it is the first failure.
    if (ok) saved = errno;
    ok = false;
  }
  pending.file = nullptr;
  if (pending.inPlace) {
    errno = saved;
    return ok && keep;
  }
  // Runs after the close, so a write error reported only by fclose still leaves the old target in
  // place.
  if (ok && keep) ok = renameReplace(pending.tempPath, pending.target);
  if (!ok) saved = errno;
  if (ok && keep) flushFolderOf(pending.target);
  // After a failure or a dropped save the temporary file goes; after a successful rename its name
  // no longer exists.
  if (!ok || !keep) ::unlink(pending.tempPath.c_str());
  pending.tempPath.clear();
  errno = saved;
  return ok && keep;
}

std::string errorText(int code) {
  char buffer[256];
  // This is the GNU form, which returns the text and may leave the buffer unused, so the returned
  // pointer is what counts.
  const char* text = ::strerror_r(code, buffer, sizeof buffer);
  return text != nullptr ? std::string(text) : std::string();
}

std::string lastErrorText() { return errorText(errno); }

std::string executablePath() {
  std::vector<char> buffer(PATH_MAX + 1);
  for (int attempt = 0; attempt < 4; ++attempt) {
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::string();
    // A filled buffer may hold a cut path, so it is doubled and read again, up to four tries; then
    // the answer is empty.
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
  return std::string();
}

DirectoryListing::~DirectoryListing() { close(); }

bool DirectoryListing::open(const std::string& nativeFolder) {
  // Lets one object list several folders in turn without leaking the previous handle.
  close();
  if (nativeFolder.empty()) return false;
  DIR* dir = ::opendir(nativeFolder.c_str());
  if (dir == nullptr) return false;
  dir_ = dir;
  folder_ = nativeFolder.back() == '/' ? nativeFolder : nativeFolder + "/";
  return true;
}

// Skips "." and ".." and entries that cannot be examined, and returns false at the end or when
// nothing is open. Entries come in directory order, not sorted.
bool DirectoryListing::next(DirectoryEntry& out) {
  if (dir_ == nullptr) return false;
  while (dirent* entry = ::readdir(static_cast<DIR*>(dir_))) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    std::string path = folder_ + entry->d_name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;  // vanished meanwhile
    out.name = entry->d_name;
    out.isLink = S_ISLNK(st.st_mode);
    if (out.isLink) {
      struct stat target;
      if (::stat(path.c_str(), &target) != 0) continue;  // a dangling link names nothing
      // A link to a folder has both flags set, so a caller that descends into folders can use
      // isLink to avoid going round in circles.
      out.isFolder = S_ISDIR(target.st_mode);
    } else {
      out.isFolder = S_ISDIR(st.st_mode);
    }
    return true;
  }
  return false;
}

void DirectoryListing::close() {
  if (dir_ != nullptr) {
    ::closedir(static_cast<DIR*>(dir_));
    dir_ = nullptr;
  }
}

std::vector<MountEntry> readMountTable(const std::string& path) {
  std::vector<MountEntry> result;
  std::ifstream in(path);
  if (!in) return result;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    MountEntry entry;
    std::string device, point, type;
    // Fields after the third are ignored and shorter lines skipped. Splitting comes before
    // decoding, because "/media/My\040Disk" decoded first would break into two fields.
    if (!(fields >> device >> point >> type)) continue;
    entry.device = decodeMountField(device);
    entry.mountPoint = decodeMountField(point);
    entry.fsType = type;
    result.push_back(std::move(entry));
  }
  return result;
}

const char* defaultMountTable() { return "/proc/self/mounts"; }

MountTableWatch::MountTableWatch(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}

MountTableWatch::~MountTableWatch() {
  if (fd_ >= 0) ::close(fd_);
}

bool MountTableWatch::changed() {
  if (fd_ < 0) return false;
  // The kernel marks a changed mount table with POLLPRI and POLLERR. The timeout of 0 makes this a
  // check that never waits.
  pollfd p{fd_, POLLPRI, 0};
  if (::poll(&p, 1, 0) <= 0 || (p.revents & (POLLPRI | POLLERR)) == 0) return false;
  // The mark stays until the file is read again from its start.
  char buffer[4096];
  ::lseek(fd_, 0, SEEK_SET);
  while (::read(fd_, buffer, sizeof buffer) > 0) {
  }
  return true;
}

bool isRemovableDevice(const std::string& device) {
  if (device.rfind("/dev/", 0) != 0) return false;
  std::string name = device.substr(5);
  // Names in subfolders, such as those under /dev/mapper, are not looked up and count as not
  // removable.
  if (name.empty() || name.find('/') != std::string::npos) return false;
  // A partition (sdb1) reports through its disk (sdb).
  std::ifstream direct("/sys/class/block/" + name + "/removable");
  int value = 0;
  if (direct >> value) return value != 0;
  // The entry in /sys/class/block is a symbolic link into the device tree, so ".." leads from the
  // partition's real folder to its disk.
  std::ifstream parent("/sys/class/block/" + name + "/../removable");
  if (parent >> value) return value != 0;
  return false;
}

}  // namespace platform
