// The key table, its lookups, the key-name registry and the shortcut text.
#include "wka/KeyCodes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace VM::WKA {
namespace {

// Translates virtual keys and scan codes into framework key codes and builds the shortcut text of
// menu items. Two arrays of 256 entries serve the lookups; they are filled once, by StartKeyCodes
// or the first lookup, and stay filled. The names live in a separate registry that StartKeyCodes
// fills and EndKeyCodes empties, so AppendShortcutText needs the stage to be running for its
// modifier and key names, while the lookups do not.
struct KeyEntry {
  int code;
  int virtualKey;  // -1: none
  int scanCode;    // -1: none
};

// The keys besides the digits, letters, keypad digits and function keys, which follow rules.
constexpr KeyEntry kKeys[] = {
    {1, 27, 1},     {2, 192, 41},   {3, 189, 12},   {4, 187, 13},   {5, 8, 14},     {6, 9, 15},
    {7, 219, 26},   {8, 221, 27},   {9, -1, -1},    {10, 186, 39},  {11, 222, 40},  {12, 220, 43},
    {13, 13, 28},   {14, -1, -1},   {15, 188, 51},  {16, 190, 52},  {17, 191, 53},  {18, -1, -1},
    {19, 32, 57},   {20, 45, 82},   {21, 46, 83},   {22, 36, 71},   {23, 35, 79},   {24, 33, 73},
    {25, 34, 81},   {128, 144, 197}, {129, 38, 72}, {130, 40, 80},  {131, 37, 75},  {132, 39, 77},
    {154, 111, 181}, {155, 106, 183}, {156, 109, 202}, {157, 107, 206}, {171, 122, 87}, {172, 123, 88},
};
// Set-1 scan codes of the letters A to Z and of the keypad digits 0 to 9 (plus 128).
constexpr int kLetterScans[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                  49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
// Indexed by digit, so the order is not ascending: digit 0 has 210, which is 82 plus 128.
constexpr int kKeypadScans[10] = {210, 207, 208, 209, 203, 204, 205, 199, 200, 201};

int gByVirtualKey[256];
int gByScanCode[256];
std::once_flag gTableFilled;
std::map<std::uint32_t, std::string> gNames;

// Every slot is set to -1 first, since a zero left in place would pass for a code. Digit 0 breaks
// the row's rule with scan code 11, while 1 to 9 have 2 to 10. Function keys follow the rule only
// up to F10 (code 170, virtual key 121, scan code 68); F11 and F12 are entries of kKeys.
void FillTable() {
  for (int i = 0; i < 256; ++i) gByVirtualKey[i] = gByScanCode[i] = -1;
  auto put = [](int code, int vk, int scan) {
    if (vk >= 0) gByVirtualKey[vk] = code;
    if (scan >= 0) gByScanCode[scan] = code;
  };
  for (const KeyEntry& k : kKeys) put(k.code, k.virtualKey, k.scanCode);
  for (int d = 0; d <= 9; ++d) {
    put(48 + d, 48 + d, d == 0 ? 11 : d + 1);
    put(144 + d, 96 + d, kKeypadScans[d]);
  }
  for (int l = 0; l < 26; ++l) put(65 + l, 65 + l, kLetterScans[l]);
  for (int f = 1; f <= 10; ++f) put(160 + f, 111 + f, 58 + f);
}

constexpr std::pair<std::uint32_t, const char*> kNames[] = {
    {1, "Esc"},     {5, "BkSp"},     {6, "Tab"},     {9, "CapsLock"}, {13, "Enter"},   {14, "Shift"},
    {18, "Ctrl"},   {19, "Space"},   {20, "Ins"},    {21, "Del"},     {22, "Home"},    {23, "End"},
    {24, "PgUp"},   {25, "PgDn"},    {128, "NumLock"}, {129, "Up"},   {130, "Down"},   {131, "Left"},
    {132, "Right"}, {kKeypadBit, "Num"}, {kShiftBit, "Shift"}, {kCtrlBit, "Ctrl"}, {kAltBit, "Alt"},
};

// The text of a key in a shortcut; false for a key that has none.
bool KeyText(int key, std::string& out) {
  // The formatted texts are short, such as "F12" or "Num4", and are copied to out at the end; the
  // switch cases set out themselves and return early.
  char buffer[16];
  if (key >= 161 && key <= 172) {
    std::snprintf(buffer, sizeof buffer, "F%d", key - 160);
  } else if (key >= 48 && key <= 57) {
    std::snprintf(buffer, sizeof buffer, "%d", key - 48);
  } else if (key >= 65 && key <= 90) {
    std::snprintf(buffer, sizeof buffer, "%c", key);
  } else if (key >= 144 && key <= 153) {
    std::snprintf(buffer, sizeof buffer, "%s%d", KeyName(kKeypadBit).c_str(), key - 144);
  } else if (key >= 154 && key <= 157) {
    std::snprintf(buffer, sizeof buffer, "%s%c", KeyName(kKeypadBit).c_str(), "/*-+"[key - 154]);
  } else {
    switch (key) {
      case 2: out = "~"; return true;
      case 3: out = "-"; return true;
      case 4: out = "="; return true;
      case 7: out = "["; return true;
      case 8: out = "]"; return true;
      case 10: out = ";"; return true;
      case 11: out = "'"; return true;
      case 12: out = "\\"; return true;
      case 15: out = ","; return true;
      case 16: out = "."; return true;
      case 17: out = "/"; return true;
      // These texts come from the registry. Codes 9, 14, 18 and 128 have names too but are not
      // listed, so they are refused as shortcut keys.
      case 1: case 5: case 6: case 13: case 19: case 20: case 21: case 22: case 23: case 24: case 25:
      case 129: case 130: case 131: case 132:
        out = KeyName(static_cast<std::uint32_t>(key));
        return true;
      default: return false;
    }
  }
  out = buffer;
  return true;
}

}  // namespace

int VirtualKeyToKeyCode(int virtualKey) {
  std::call_once(gTableFilled, FillTable);
  return virtualKey >= 0 && virtualKey < 256 ? gByVirtualKey[virtualKey] : -1;
}

int ScanCodeToKeyCode(int scanCode) {
  std::call_once(gTableFilled, FillTable);
  return scanCode >= 0 && scanCode < 256 ? gByScanCode[scanCode] : -1;
}

std::string KeyName(std::uint32_t value) {
  // Uses find because operator[] would add an empty entry for each unknown value.
  auto it = gNames.find(value);
  return it != gNames.end() ? it->second : std::string();
}

// The caller provides kShortcutTextRoom bytes at end. A shortcut of 0 does not even write a
// terminator, so the text before end must already be terminated.
bool AppendShortcutText(char* end, std::uint32_t shortcut) {
  if (shortcut == 0) return true;
  const int key = static_cast<int>(shortcut & 0xFFFFu);
  // The mask covers all upper bits except the three modifiers, so the keypad bit is refused too:
  // keypad keys are recognised by their own codes, 148 giving "Num4".
  if (key == 0 || (shortcut & 0x8FFF0000u) != 0) return false;
  std::string keyText;
  if (!KeyText(key, keyText)) return false;
  std::string text = "\t";
  for (std::uint32_t bit : {kCtrlBit, kAltBit, kShiftBit}) {
    if ((shortcut & bit) != 0) text += KeyName(bit) + "+";
  }
  text += keyText;
  // At most 94 characters are copied, leaving one byte for the terminator.
  const std::size_t length = std::min<std::size_t>(text.size(), kShortcutTextRoom - 1);
  std::memcpy(end, text.data(), length);
  end[length] = '\0';
  return true;
}

bool StartKeyCodes() {
  std::call_once(gTableFilled, FillTable);
  // Assignment by key makes a repeated start leave the same registry.
  for (const auto& [value, name] : kNames) gNames[value] = name;
  return true;
}

void EndKeyCodes() { gNames.clear(); }

}  // namespace VM::WKA
