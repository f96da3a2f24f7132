// The settings store: named, typed values in a user scope and a machine scope.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class SettingsFile;
}

namespace VM::QB {

// Read scopes: the user's values, the machine's, or the user's first and then the machine's.
constexpr int kReadUser = 0;
constexpr int kReadMachine = 1;
constexpr int kReadUserThenMachine = 2;
// Write scopes: 0 the user's values, any other value the machine's.
constexpr int kWriteUser = 0;
constexpr int kWriteMachine = 1;

// The settings interface. Names are zero-terminated (null counts as the empty name). A get
// answers whether the value was found and gives the default otherwise; a missing value is
// never written back. Numbers are 32-bit values (a float by its bits); texts of more than 255
// characters read as missing.
class ISettings {
 public:
  virtual ~ISettings() = default;
  virtual bool getFloat(const char* name, float defaultValue, float& out, int readScope) = 0;
  virtual bool getBool(const char* name, uint32_t defaultValue, uint32_t& out, int readScope) = 0;
  virtual bool getInt(const char* name, int32_t defaultValue, int32_t& out, int readScope) = 0;
  virtual bool getString(const char* name, const char* defaultValue, std::string& out,
                         int readScope) = 0;
  virtual bool setFloat(const char* name, float value, int writeScope) = 0;
  virtual bool setBool(const char* name, uint32_t value, int writeScope) = 0;
  virtual bool setInt(const char* name, int32_t value, int writeScope) = 0;
  virtual bool setString(const char* name, const std::string& value, int writeScope) = 0;
  virtual bool deleteValue(const char* name, int writeScope) = 0;
  // Removes a subkey with everything below it; false when it is missing.
  virtual bool deleteKey(const char* subkey, int writeScope) = 0;
  virtual void flush() = 0;
  // From now on writes are held in memory (reads see them) and written together by the next
  // flush, so that a run of writes replaces the stored files once.
  virtual void holdWrites() {}
  // The one behaviour behind getFloat, getBool and getInt, and behind their setters.
  virtual bool getDword(const char* name, uint32_t defaultValue, uint32_t& out,
                        int readScope) = 0;
  virtual bool setDword(const char* name, uint32_t value, int writeScope) = 0;
  // Whether the value the read would find was written as a text (a number read of it then
  // sees the text's bytes); false when missing.
  virtual bool isStoredAsText(const char* name, int readScope) { return false; }
};

// The store over the settings files of the maker "Vellmark" and an application. Keeps each
// value's type and raw bytes, so a read that ignores the type sees the bytes as stored.
class RegistrySettings : public ISettings {
 public:
  RegistrySettings();
  ~RegistrySettings() override;

  // Opens both scopes for the application (closing them first when open). The store counts
  // as open even when a scope cannot be written: reads then find nothing, writes fail.
  void open(const std::string& applicationName);
  void closeKeys();
  bool isOpen() const { return mOpen; }

  bool getFloat(const char* name, float defaultValue, float& out, int readScope) override;
  bool getBool(const char* name, uint32_t defaultValue, uint32_t& out, int readScope) override;
  bool getInt(const char* name, int32_t defaultValue, int32_t& out, int readScope) override;
  bool getString(const char* name, const char* defaultValue, std::string& out,
                 int readScope) override;
  bool setFloat(const char* name, float value, int writeScope) override;
  bool setBool(const char* name, uint32_t value, int writeScope) override;
  bool setInt(const char* name, int32_t value, int writeScope) override;
  bool setString(const char* name, const std::string& value, int writeScope) override;
  bool deleteValue(const char* name, int writeScope) override;
  bool deleteKey(const char* subkey, int writeScope) override;
  void flush() override;
  void holdWrites() override;
  bool getDword(const char* name, uint32_t defaultValue, uint32_t& out, int readScope) override;
  bool setDword(const char* name, uint32_t value, int writeScope) override;
  bool isStoredAsText(const char* name, int readScope) override;

  // The paths of the scopes' files that were found damaged (each is read as empty). Reads the
  // files when they were not read yet.
  std::vector<std::string> damagedFiles();

  // The file behind a scope (null when closed), e.g. for tests that set up subkeys.
  platform::SettingsFile* userFile() { return mUser.get(); }
  platform::SettingsFile* machineFile() { return mMachine.get(); }

 private:
  platform::SettingsFile* writeFile(int writeScope);
  // The files a read of the scope looks in, in order (null: not looked in).
  std::array<platform::SettingsFile*, 2> readOrder(int readScope) const;

  bool mOpen = false;                             // open was called
  std::unique_ptr<platform::SettingsFile> mUser;      // user scope
  std::unique_ptr<platform::SettingsFile> mMachine;   // machine scope
};

// The one store of the process (null before CreateSettings and after ReleaseSettings).
extern ISettings* gSettings;

// Creates and opens the store for the application; the application code is not used.
// Answers 1.
int CreateSettings(const char* applicationName, const char* applicationCode);
// Flushes and deletes the store; nothing when there is none. Answers 1.
int ReleaseSettings();

}  // namespace VM::QB
