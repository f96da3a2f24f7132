// A file of named, typed settings values, organised in keys like a registry hive.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The type of a stored value; the numbers are those of the registry types they stand for.
enum class SettingType : uint8_t { String = 1, Dword = 4 };

struct SettingValue {
  SettingType type = SettingType::String;  // how the value was written
  std::string bytes;  // raw bytes: a string with its terminating zero, a dword as 4 bytes (LE)
};

// Which of the two settings files: the user's own, or the machine-wide one.
enum class SettingsScope { User, Machine };

// Where a scope's file for maker and application lives: $XDG_CONFIG_HOME (default ~/.config)
// for the user, /etc/xdg for the machine, each followed by <maker>/<application>/settings.
// When QUORBEL_SETTINGS_DIR is set, the user file lives under <dir>/user and the machine file
// under <dir>/machine instead. Separators and dot names in maker or application are replaced
// by '_', so neither can lead out of the settings folder.
std::string settingsFilePath(SettingsScope scope, std::string_view maker,
                             std::string_view application);

// One settings file. Keys are paths of names separated by '\' ("" is the top key); key and
// value names compare without regard to ASCII case and keep the case they were written with.
// The file is read when first needed and read again when it changed on disk. Every change is
// written at once: under a lock on the folder the file is read again, changed, written to a
// temporary file and renamed over the old one, so other processes' changes are kept and a
// crash never leaves half a file. A file that cannot be parsed is reported once (trace) and
// read as empty; before it is first replaced it is kept beside as "<file>.damaged".
// After holdChanges, changes are kept in memory (reads see them) until flush or the object's
// end writes them all in one replacement of the file.
// Not thread-safe: one thread uses an object.
class SettingsFile {
 public:
  // fileMode: permission bits for a newly created file.
  explicit SettingsFile(std::string path, mode_t fileMode = 0600);
  // Writes the held changes.
  ~SettingsFile();
  SettingsFile(const SettingsFile&) = delete;
  SettingsFile& operator=(const SettingsFile&) = delete;

  const std::string& path() const { return path_; }

  // The value of name in key, or nothing when missing.
  std::optional<SettingValue> get(std::string_view key, std::string_view name);
  // Writes a value (creating the key); false when the file cannot be written.
  bool set(std::string_view key, std::string_view name, const SettingValue& value);
  // Removes a value; false when it is missing or the file cannot be written.
  bool erase(std::string_view key, std::string_view name);
  // True when the key, or a key below it, exists.
  bool hasKey(std::string_view key);
  // Removes a key with all keys below it; false when it is missing or the file cannot be
  // written. The top key cannot be removed (false).
  bool eraseKey(std::string_view key);
  // From now on changes are held in memory, and answer true, until the next flush.
  void holdChanges();
  // Writes the held changes (ending the hold) and forces the file to the disc; true when there
  // is nothing to write or force or it worked.
  bool flush();

  // True when the file on disc was found damaged (and is being read as empty).
  bool damaged() const { return damaged_; }

  // Largest file that is read; a longer file counts as damaged.
  static constexpr size_t kMaxFileBytes = 16u << 20;
  // Largest value (its bytes) that is read or stored: a longer one in the file is left out with
  // a message, so it is not written back; set refuses one.
  static constexpr size_t kMaxValueBytes = 64u << 10;

 private:
  struct CaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  using Values = std::map<std::string, SettingValue, CaseLess>;
  using Keys = std::map<std::string, Values, CaseLess>;
  using Change = std::function<bool(Keys&)>;
  struct Identity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modifiedNs = 0;
    bool operator==(const Identity&) const = default;
  };

  void refresh();
  bool load(Keys& keys, Identity& identity);
  // `refused` gets the names (key\\name) of the values longer than kMaxValueBytes, left out.
  bool parse(const std::string& text, Keys& keys, size_t& badLine, std::vector<std::string>& refused) const;
  std::string serialize(const Keys& keys) const;
  bool modify(const Change& change);
  bool writeHeld();
  bool writeFile(const std::string& text);
  Identity statFile() const;

  std::string path_;        // the settings file
  mode_t fileMode_;         // permission bits of a new file
  bool loaded_ = false;     // keys_ reflects the file as of identity_
  bool damaged_ = false;    // the file on disc could not be parsed
  bool reported_ = false;   // the damage was traced
  bool leftAlone_ = false;  // the file is no regular file or cannot be read: it is never written
  std::set<std::string> refusedReported_;  // the long values already said
  Identity identity_;       // the file as last read or written
  Keys keys_;               // key path -> values (with the held changes applied)
  bool holding_ = false;    // changes are held, not written
  std::vector<Change> held_;  // the held changes, in order
};

}  // namespace platform
