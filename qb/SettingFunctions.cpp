// Setting functions of the program over VM::QB::gSettings.
#include "qb/SettingFunctions.h"

#include "qb/Settings.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// One "%i" conversion: optional blanks, sign, and a decimal, hexadecimal or octal number.
bool parseInt(const char*& p, int& out) {
  // Base 0 lets the prefix choose: "0x10" is 16 and "010" is 8. errno is cleared first because
  // strtol sets it only on failure. p and out change only on success.
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(p, &end, 0);
  if (end == p || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  out = static_cast<int>(v);
  p = end;
  return true;
}

}  // namespace

// The second number is read from where the first ended, so "12 -5" gives 12 and -5, while "12,5"
// fails at the comma. Text after the second number is ignored, and out is untouched on failure.
bool ParseSettingPoint(const char* text, TPoint& out) {
  if (text == nullptr || text[0] == '\0') return false;
  int x = 0;
  int y = 0;
  const char* p = text;
  if (!parseInt(p, x) || !parseInt(p, y)) return false;
  out = TPoint(x, y);
  return true;
}

int32_t ReadSettingInt(TStr name, int32_t defaultValue) {
  int32_t value = defaultValue;
  if (VM::QB::gSettings != nullptr) {
    VM::QB::gSettings->getInt(name.CStr(), defaultValue, value, VM::QB::kReadUserThenMachine);
  }
  return value;
}

// A value stored as text yields the default instead of being passed to getInt.
int32_t ReadSettingNumber(TStr name, int32_t defaultValue) {
  if (VM::QB::gSettings != nullptr && VM::QB::gSettings->isStoredAsText(name.CStr(), VM::QB::kReadUserThenMachine))
    return defaultValue;
  return ReadSettingInt(name, defaultValue);
}

TStr ReadSettingString(TStr name, TStr defaultValue) {
  if (VM::QB::gSettings == nullptr) return defaultValue;
  std::string text;
  VM::QB::gSettings->getString(name.CStr(), defaultValue.CStr(), text,
                               VM::QB::kReadUserThenMachine);
  return TStr(text.c_str());
}

// Text that does not hold two numbers gives defaultValue.
TPoint ReadSettingPoint(TStr name, TPoint defaultValue) {
  const TStr text = ReadSettingString(name, TStr(""));
  TPoint point;
  return ParseSettingPoint(text.CStr(), point) ? point : defaultValue;
}

void WriteSettingInt(TStr name, int32_t value) {
  if (VM::QB::gSettings != nullptr) {
    VM::QB::gSettings->setInt(name.CStr(), value, VM::QB::kWriteUser);
  }
}

void WriteSettingString(TStr name, TStr value) {
  if (VM::QB::gSettings != nullptr) {
    VM::QB::gSettings->setString(name.CStr(), value.ToStd(), VM::QB::kWriteUser);
  }
}

void WriteSettingPoint(TStr name, TPoint value) {
  // The longest text is two numbers of 11 characters, a space and the terminator, 24 bytes in all.
  // Plain decimal without leading zeros reads back unchanged through ParseSettingPoint.
  char text[32];
  std::snprintf(text, sizeof text, "%i %i", value.mX, value.mY);
  WriteSettingString(name, TStr(text));
}
