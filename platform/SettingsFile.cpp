// Settings files: a line-based text form of keys and typed values, written atomically.
#include "platform/SettingsFile.h"

#include "platform/DebugOutput.h"
#include "platform/Files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr char kFileHeader[] = "; Quorbel settings 1";

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// A path component made of a name that cannot leave its folder.
std::string safeComponent(std::string_view name) {
  std::string s(name);
  for (char& c : s) {
    if (c == '/' || c == '\0') c = '_';
  }
  if (s.empty() || s == "." || s == "..") s = "_" + s;
  return s;
}

// The key path in its stored form: components separated by one '\', none empty.
std::string normalizeKey(std::string_view key) {
  std::string out;
  size_t i = 0;
  while (i < key.size()) {
    while (i < key.size() && key[i] == '\\') ++i;
    const size_t start = i;
    while (i < key.size() && key[i] != '\\') ++i;
    if (i > start) {
      if (!out.empty()) out.push_back('\\');
      out.append(key.substr(start, i - start));
    }
  }
  return out;
}

bool isBelowOrEqual(std::string_view key, std::string_view parent) {
  if (key.size() < parent.size()) return false;
  for (size_t i = 0; i < parent.size(); ++i) {
    if (lowerAscii(key[i]) != lowerAscii(parent[i])) return false;
  }
  return key.size() == parent.size() || key[parent.size()] == '\\';
}

// %XX for the bytes that would break the line form.
void appendEscaped(std::string& out, std::string_view text, std::string_view extra) {
  static const char kHex[] = "0123456789ABCDEF";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || c == '%' || extra.find(ch) != std::string_view::npos) {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(ch);
    }
  }
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lowerAscii(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool unescape(std::string_view text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return false;
    const int hi = hexDigit(text[i + 1]);
    const int lo = hexDigit(text[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return true;
}

std::string homeDirectory() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    return pw->pw_dir;
  }
  return "/tmp";
}

bool makeDirectories(const std::string& dir) {
  if (dir.empty()) return true;
  struct stat st {};
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !makeDirectories(dir.substr(0, slash))) {
    return false;
  }
  return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string parentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Holds an exclusive lock on a folder for as long as it lives.
class FolderLock {
 public:
  explicit FolderLock(const std::string& dir) {
    fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0) {
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing drops the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace

std::string settingsFilePath(SettingsScope scope, std::string_view maker,
                             std::string_view application) {
  std::string base;
  const char* override = std::getenv("QUORBEL_SETTINGS_DIR");
  if (override != nullptr && override[0] != '\0') {
    base = std::string(override) + (scope == SettingsScope::User ? "/user" : "/machine");
  } else if (scope == SettingsScope::Machine) {
    base = "/etc/xdg";
  } else {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    base = (config != nullptr && config[0] == '/') ? std::string(config)
                                                    : homeDirectory() + "/.config";
  }
  return base + "/" + safeComponent(maker) + "/" + safeComponent(application) + "/settings";
}

bool SettingsFile::CaseLess::operator()(std::string_view a, std::string_view b) const {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const char x = lowerAscii(a[i]);
    const char y = lowerAscii(b[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  return a.size() < b.size();
}

SettingsFile::SettingsFile(std::string path, mode_t fileMode)
    : path_(std::move(path)), fileMode_(fileMode) {}

SettingsFile::~SettingsFile() { writeHeld(); }

SettingsFile::Identity SettingsFile::statFile() const {
  Identity id;
  struct stat st {};
  if (::stat(path_.c_str(), &st) != 0) return id;
  id.exists = true;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.size = st.st_size;
  id.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  return id;
}

bool SettingsFile::load(Keys& keys, Identity& identity) {
  keys.clear();
  identity = statFile();
  if (!identity.exists) return true;
  // Without waiting: a FIFO or a device node in its place holds no settings.
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // What cannot be read is never replaced by what this program would write in its place.
    if (!leftAlone_)
      debugOutput("settings: " + path_ + " cannot be read (" + lastErrorText() + "); it is left as it is");
    leftAlone_ = true;
    return true;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return true;
  }
  std::string text;
  bool tooLong = false;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (text.size() + static_cast<size_t>(n) > kMaxFileBytes) {
      tooLong = true;
      break;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  size_t badLine = 0;
  std::vector<std::string> refused;
  if (tooLong || !parse(text, keys, badLine, refused)) {
    keys.clear();
    if (!reported_) {
      reported_ = true;
      debugOutput("settings: " + path_ + " is damaged" +
                  (tooLong ? std::string(" (too long)")
                           : " (line " + std::to_string(badLine) + ")") +
                  "; it is read as empty and kept as " + path_ + ".damaged when next written");
    }
    return false;
  }
  for (const std::string& name : refused)
    if (refusedReported_.insert(name).second)
      debugOutput("settings: " + path_ + ": the value " + name + " is longer than " + std::to_string(kMaxValueBytes) +
                  " bytes; it is left out and not written back");
  return true;
}

bool SettingsFile::parse(const std::string& text, Keys& keys, size_t& badLine, std::vector<std::string>& refused) const {
  refused.clear();
  std::string key;  // current key: the top key until a section line
  std::string name, value;
  size_t pos = 0;
  size_t lineNo = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    pos = end + 1;
    ++lineNo;
    badLine = lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      if (line.back() != ']' || !unescape(line.substr(1, line.size() - 2), name)) return false;
      key = normalizeKey(name);
      keys[key];  // a key may exist without values
      continue;
    }
    const size_t space = line.find(' ');
    const size_t equals = line.find('=');
    if (space == std::string_view::npos || equals == std::string_view::npos || equals < space) {
      return false;
    }
    const std::string_view type = line.substr(0, space);
    if (!unescape(line.substr(space + 1, equals - space - 1), name)) return false;
    const std::string_view raw = line.substr(equals + 1);
    SettingValue v;
    if (type == "sz") {
      // A byte takes at most three characters of the line: a longer one is not even unescaped.
      const bool huge = raw.size() > 3 * kMaxValueBytes;
      if (!huge && !unescape(raw, value)) return false;
      if (huge || value.size() > kMaxValueBytes) {
        refused.push_back(key.empty() ? name : key + "\\" + name);
        continue;
      }
      v.type = SettingType::String;
      v.bytes = value;
      v.bytes.push_back('\0');
    } else if (type == "dword") {
      if (raw.size() != 10 || raw[0] != '0' || lowerAscii(raw[1]) != 'x') return false;
      uint32_t word = 0;
      for (size_t i = 2; i < raw.size(); ++i) {
        const int d = hexDigit(raw[i]);
        if (d < 0) return false;
        word = word * 16 + static_cast<uint32_t>(d);
      }
      v.type = SettingType::Dword;
      for (int i = 0; i < 4; ++i) v.bytes.push_back(static_cast<char>((word >> (8 * i)) & 0xFF));
    } else {
      return false;
    }
    keys[key][name] = std::move(v);
  }
  badLine = 0;
  return true;
}

std::string SettingsFile::serialize(const Keys& keys) const {
  std::string out = std::string(kFileHeader) + "\n";
  for (const auto& [key, values] : keys) {
    if (!key.empty()) {
      out += "\n[";
      appendEscaped(out, key, "[]");
      out += "]\n";
    }
    for (const auto& [name, v] : values) {
      if (v.type == SettingType::Dword) {
        uint32_t word = 0;
        for (size_t i = 0; i < 4 && i < v.bytes.size(); ++i) {
          word |= static_cast<uint32_t>(static_cast<unsigned char>(v.bytes[i])) << (8 * i);
        }
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", word);
        out += "dword ";
        appendEscaped(out, name, "=[");
        out += "=";
        out += hex;
      } else {
        // The stored bytes end in the terminator, which the line form leaves implicit.
        std::string_view text(v.bytes);
        if (!text.empty() && text.back() == '\0') text.remove_suffix(1);
        out += "sz ";
        appendEscaped(out, name, "=[");
        out += "=";
        appendEscaped(out, text, "");
      }
      out += "\n";
    }
  }
  return out;
}

void SettingsFile::refresh() {
  const Identity now = statFile();
  if (loaded_ && now == identity_) return;
  damaged_ = !load(keys_, identity_);
  loaded_ = true;
  // The held changes stay on top of what the file now holds.
  for (const Change& change : held_) change(keys_);
}

bool SettingsFile::writeFile(const std::string& text) {
  // A link is followed to the file it names; a settings file that is no regular file (a device
  // node, a FIFO, a folder) is never replaced nor written, and said so once.
  const std::optional<SaveTarget> target = resolveSaveTarget(path_);
  if (!target || target->kind == SaveTarget::kInPlace) {
    leftAlone_ = true;
    debugOutput("settings: " + path_ +
                (target ? std::string(" is no regular file") : " cannot be written (" + saveRefusalText(path_, errno) + ")") +
                " and is left as it is");
    return false;
  }
  std::string temp = target->path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = fchmod(fd, fileMode_) == 0 && writeAll(fd, text);
  ok = (::close(fd) == 0) && ok;
  if (ok && damaged_) {
    // Keep what could not be read, for the user to look at, before it is replaced.
    const std::string kept = target->path + ".damaged";
    if (renameReplace(target->path, kept)) {
      debugOutput("settings: the damaged file was kept as " + kept);
    }
  }
  if (ok) ok = renameReplace(temp, target->path);
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool SettingsFile::modify(const Change& change) {
  if (leftAlone_) return false;  // no regular file: it was read once and is never written
  if (holding_) {
    refresh();
    if (!change(keys_)) return false;
    held_.push_back(change);
    return true;
  }
  const std::string dir = parentOf(path_);
  if (!makeDirectories(dir)) return false;
  FolderLock lock(dir);
  if (!lock.held()) return false;
  // Read again under the lock so that changes of other processes are kept.
  loaded_ = false;
  refresh();
  Keys changed = keys_;
  if (!change(changed)) return false;
  if (!writeFile(serialize(changed))) return false;
  keys_ = std::move(changed);
  identity_ = statFile();
  damaged_ = false;
  return true;
}

void SettingsFile::holdChanges() { holding_ = true; }

bool SettingsFile::writeHeld() {
  holding_ = false;
  if (held_.empty()) return true;
  const std::vector<Change> held = std::move(held_);
  held_.clear();
  // Replayed on the file as it is now: a change another process made meanwhile may leave one
  // with nothing to do, which does not stop the others.
  const bool ok = modify([&held](Keys& keys) {
    for (const Change& change : held) change(keys);
    return true;
  });
  // A file that is left alone has said so already.
  if (!ok && !leftAlone_) {
    debugOutput("settings: the changes held for " + path_ + " could not be written");
    loaded_ = false;  // reads see the file again, not what could not be stored
  }
  return ok;
}

std::optional<SettingValue> SettingsFile::get(std::string_view key, std::string_view name) {
  refresh();
  const auto k = keys_.find(normalizeKey(key));
  if (k == keys_.end()) return std::nullopt;
  const auto v = k->second.find(name);
  if (v == k->second.end()) return std::nullopt;
  return v->second;
}

bool SettingsFile::set(std::string_view key, std::string_view name, const SettingValue& value) {
  if (value.bytes.size() > kMaxValueBytes + 1) {  // the text and its terminator
    debugOutput("settings: the value " + std::string(name) + " is longer than " + std::to_string(kMaxValueBytes) +
                " bytes and is not stored");
    return false;
  }
  return modify([k = normalizeKey(key), n = std::string(name), value](Keys& keys) {
    Values& values = keys[k];
    // Replace the entry outright, so a name written in another case takes the new case.
    values.erase(n);
    values.emplace(n, value);
    return true;
  });
}

bool SettingsFile::erase(std::string_view key, std::string_view name) {
  const std::string k = normalizeKey(key);
  refresh();
  if (!get(k, name)) return false;
  return modify([k, n = std::string(name)](Keys& keys) {
    const auto it = keys.find(k);
    return it != keys.end() && it->second.erase(n) > 0;
  });
}

bool SettingsFile::hasKey(std::string_view key) {
  refresh();
  const std::string k = normalizeKey(key);
  if (k.empty()) return true;
  for (const auto& entry : keys_) {
    if (isBelowOrEqual(entry.first, k)) return true;
  }
  return false;
}

bool SettingsFile::eraseKey(std::string_view key) {
  const std::string k = normalizeKey(key);
  if (k.empty() || !hasKey(k)) return false;
  return modify([k](Keys& keys) {
    bool any = false;
    for (auto it = keys.begin(); it != keys.end();) {
      if (isBelowOrEqual(it->first, k)) {
        it = keys.erase(it);
        any = true;
      } else {
        ++it;
      }
    }
    return any;
  });
}

bool SettingsFile::flush() {
  if (!writeHeld()) return false;
  // Without waiting: a FIFO in the file's place would block an open for reading until a writer
  // comes. Nothing of this program's is in anything but a regular file.
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return !statFile().exists;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return true;
  }
  const bool ok = fsync(fd) == 0;
  ::close(fd);
  const int dirFd = ::open(parentOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    ::close(dirFd);
  }
  return ok;
}

}  // namespace platform
