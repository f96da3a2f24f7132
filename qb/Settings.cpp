// The settings store over the platform's settings files.
#include "qb/Settings.h"

#include "platform/SettingsFile.h"

#include <array>
#include <cstring>

namespace VM::QB {
namespace {

constexpr char kMaker[] = "Vellmark";
// Bytes a stored text may take with its terminator; longer texts read as missing.
constexpr size_t kMaxStringBytes = 256;

// Lets callers pass null for a value name or a subkey; the settings file then gets the empty name.
const char* nameOf(const char* name) { return name != nullptr ? name : ""; }

}  // namespace

ISettings* gSettings = nullptr;

RegistrySettings::RegistrySettings() = default;

RegistrySettings::~RegistrySettings() {
  if (mOpen) closeKeys();
}

// Builds both file objects anew, so pointers taken earlier from userFile or machineFile end with
// the old ones, and holdWrites has to be called again for the new ones.
void RegistrySettings::open(const std::string& applicationName) {
  if (mOpen) closeKeys();
  mUser = std::make_unique<platform::SettingsFile>(
      platform::settingsFilePath(platform::SettingsScope::User, kMaker, applicationName), 0600);
  mMachine = std::make_unique<platform::SettingsFile>(
      platform::settingsFilePath(platform::SettingsScope::Machine, kMaker, applicationName),
      0644);
  mOpen = true;
}

void RegistrySettings::closeKeys() {
  mUser.reset();
  mMachine.reset();
  mOpen = false;
}

// Gives null before open and after closeKeys. The setters and delete methods test for that and
// answer false.
platform::SettingsFile* RegistrySettings::writeFile(int writeScope) {
  return writeScope == kWriteUser ? mUser.get() : mMachine.get();
}

// The user's file takes the first slot, which is what lets its values override the machine's. An
// unknown scope leaves both slots null, so a read finds nothing and gives the default.
std::array<platform::SettingsFile*, 2> RegistrySettings::readOrder(int readScope) const {
  return {(readScope == kReadUser || readScope == kReadUserThenMachine) ? mUser.get() : nullptr,
          (readScope == kReadMachine || readScope == kReadUserThenMachine) ? mMachine.get() : nullptr};
}

// Takes the first usable value in the order of readOrder and does not look at the stored type.
// Values shorter than four bytes are filled up with zeros, so an empty one counts as found and
// gives 0.
bool RegistrySettings::getDword(const char* name, uint32_t defaultValue, uint32_t& out,
                                int readScope) {
  for (platform::SettingsFile* file : readOrder(readScope)) {
    if (file == nullptr) continue;
    const auto value = file->get("", nameOf(name));
    // An oversized value in the user's file does not end the search: a value of the same name in
    // the machine's file can still answer.
    if (!value || value->bytes.size() > 4) continue;  // longer values count as missing
    uint32_t word = 0;
    for (size_t i = 0; i < value->bytes.size(); ++i) {
      // The first byte is the lowest, as setDword writes it: 00 01 00 00 gives 1 << 8 = 256. The
      // cast through unsigned char keeps bytes from 0x80 up from being sign-extended over the
      // higher bits.
      word |= static_cast<uint32_t>(static_cast<unsigned char>(value->bytes[i])) << (8 * i);
    }
    out = word;
    return true;
  }
  out = defaultValue;
  return false;
}

bool RegistrySettings::isStoredAsText(const char* name, int readScope) {
  for (platform::SettingsFile* file : readOrder(readScope)) {
    if (file == nullptr) continue;
    if (const auto value = file->get("", nameOf(name))) return value->type == platform::SettingType::String;
  }
  return false;
}

bool RegistrySettings::getFloat(const char* name, float defaultValue, float& out,
                                int readScope) {
  uint32_t bits = 0;
  std::memcpy(&bits, &defaultValue, 4);
  // The variable serves as default and as result at once, which works because getDword takes the
  // default by value. A missing name therefore gives back defaultValue bit for bit.
  const bool found = getDword(name, bits, bits, readScope);
  std::memcpy(&out, &bits, 4);
  return found;
}

bool RegistrySettings::getBool(const char* name, uint32_t defaultValue, uint32_t& out,
                               int readScope) {
  return getDword(name, defaultValue, out, readScope);
}

bool RegistrySettings::getInt(const char* name, int32_t defaultValue, int32_t& out,
                              int readScope) {
  uint32_t word = static_cast<uint32_t>(defaultValue);
  const bool found = getDword(name, word, word, readScope);
  out = static_cast<int32_t>(word);
  return found;
}

// Ignores the stored type as getDword does: a number kept as 35 00 00 00 ends at its first zero
// byte and reads as the text "5".
bool RegistrySettings::getString(const char* name, const char* defaultValue, std::string& out,
                                 int readScope) {
  for (platform::SettingsFile* file : readOrder(readScope)) {
    if (file == nullptr) continue;
    const auto value = file->get("", nameOf(name));
    // The limit counts the stored terminator: 255 characters take 256 bytes and pass, 256
    // characters take 257 and are skipped in favour of the next file.
    if (!value || value->bytes.size() > kMaxStringBytes) continue;
    const std::string& b = value->bytes;
    const size_t zero = b.find('\0');
    out.assign(b, 0, zero == std::string::npos ? b.size() : zero);
    // Takes effect for 256 stored bytes without a zero among them, which are cut to 255
    // characters.
    if (out.size() > kMaxStringBytes - 1) out.resize(kMaxStringBytes - 1);
    return true;
  }
  out = defaultValue != nullptr ? defaultValue : "";
  return false;
}

bool RegistrySettings::setDword(const char* name, uint32_t value, int writeScope) {
  platform::SettingsFile* file = writeFile(writeScope);
  if (file == nullptr) return false;
  // The string needs its four bytes before the loop, which assigns them by index.
  platform::SettingValue v{platform::SettingType::Dword, std::string(4, '\0')};
  for (int i = 0; i < 4; ++i) v.bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return file->set("", nameOf(name), v);
}

bool RegistrySettings::setFloat(const char* name, float value, int writeScope) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, 4);
  return setDword(name, bits, writeScope);
}

bool RegistrySettings::setBool(const char* name, uint32_t value, int writeScope) {
  return setDword(name, value, writeScope);
}

bool RegistrySettings::setInt(const char* name, int32_t value, int writeScope) {
  return setDword(name, static_cast<uint32_t>(value), writeScope);
}

// Stores the terminator with the text, so an empty text is one zero byte and is still found on
// reading. A zero inside the value is stored too, but getString stops at it.
bool RegistrySettings::setString(const char* name, const std::string& value, int writeScope) {
  platform::SettingsFile* file = writeFile(writeScope);
  if (file == nullptr) return false;
  platform::SettingValue v{platform::SettingType::String, value};
  v.bytes.push_back('\0');
  return file->set("", nameOf(name), v);
}

bool RegistrySettings::deleteValue(const char* name, int writeScope) {
  platform::SettingsFile* file = writeFile(writeScope);
  return file != nullptr && file->erase("", nameOf(name));
}

bool RegistrySettings::deleteKey(const char* subkey, int writeScope) {
  platform::SettingsFile* file = writeFile(writeScope);
  return file != nullptr && file->eraseKey(nameOf(subkey));
}

std::vector<std::string> RegistrySettings::damagedFiles() {
  std::vector<std::string> out;
  for (platform::SettingsFile* file : {mUser.get(), mMachine.get()}) {
    if (file == nullptr) continue;
    file->hasKey("");  // reads the file when it was not read yet
    if (file->damaged()) out.push_back(file->path());
  }
  return out;
}

void RegistrySettings::holdWrites() {
  if (mUser) mUser->holdChanges();
  if (mMachine) mMachine->holdChanges();
}

void RegistrySettings::flush() {
  if (mUser) mUser->flush();
  if (mMachine) mMachine->flush();
}

int CreateSettings(const char* applicationName, const char* /*applicationCode*/) {
  // Pointers to the previous store are invalid from here on; callers must take gSettings again.
  delete gSettings;  // one store per process
  // Held by its own type until it is open, since open is not part of ISettings.
  auto* store = new RegistrySettings();
  store->open(applicationName != nullptr ? applicationName : "");
  gSettings = store;
  return 1;
}

int ReleaseSettings() {
  if (gSettings != nullptr) {
    // Has to come before the delete, because the destructor makes no flush call of its own.
    gSettings->flush();
    delete gSettings;
    gSettings = nullptr;
  }
  return 1;
}

}  // namespace VM::QB
