// The framework's key codes: the key table that ties each code to a virtual key and a scan code,
// its two lookups, the names of keys and modifiers, and the shortcut text of menu items.
//
// A key code value holds the framework code in bits 0-15, kKeypadBit for a key of the numeric
// keypad (key events only) and the modifier bits; a shortcut value is the same without the
// keypad bit.
#pragma once

#include <cstdint>
#include <string>

namespace VM::WKA {

constexpr std::uint32_t kKeypadBit = 0x00800000;
constexpr std::uint32_t kShiftBit = 0x10000000;
constexpr std::uint32_t kCtrlBit = 0x20000000;
constexpr std::uint32_t kAltBit = 0x40000000;

// Framework codes of the keys the program names.
namespace KeyCode {
constexpr int kEscape = 1, kBackspace = 5, kTab = 6, kEnter = 13, kSpace = 19, kInsert = 20,
              kDelete = 21, kHome = 22, kEnd = 23, kPageUp = 24, kPageDown = 25, kNumLock = 128,
              kUp = 129, kDown = 130, kLeft = 131, kRight = 132, kNum0 = 144, kF1 = 161;
}  // namespace KeyCode

// Room of a shortcut text, the terminating zero included.
constexpr int kShortcutTextRoom = 95;

// The framework code of a virtual key or of a scan code (plus 128 on the keypad); -1 where the
// table has none (and for anything outside 0..255).
int VirtualKeyToKeyCode(int virtualKey);
int ScanCodeToKeyCode(int scanCode);
// The registered name of a code or modifier bit; "" for any other value.
std::string KeyName(std::uint32_t value);
// Writes a tab, the modifiers (always Ctrl, Alt, Shift) and the key's text at end, in at most
// kShortcutTextRoom characters with the terminating zero (longer text is cut). A shortcut of 0
// adds nothing; a value with no key, with a bit besides the modifiers or with a key that has no
// text is refused (false, nothing written).
bool AppendShortcutText(char* end, std::uint32_t shortcut);

// Start and end of the framework's key-code stage: the table is filled once, then the name
// registry; the end empties the registry.
bool StartKeyCodes();
void EndKeyCodes();

}  // namespace VM::WKA
