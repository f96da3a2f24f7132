// Tests of the key table, its lookups, the key names and the shortcut texts.
#include "wka/KeyCodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace VM::WKA {
namespace {

// Checks the lookups, the name registry and the shortcut texts through the public functions. Each
// test runs between StartKeyCodes and EndKeyCodes, because the shortcut texts take their names
// from the registry.
class KeyCodes : public ::testing::Test {
 protected:
  void SetUp() override { StartKeyCodes(); }
  void TearDown() override { EndKeyCodes(); }
};

// Appends to "Save" as a menu item would. The buffer is filled with 'x' so that a missing
// terminator shows up as extra characters, and a refused shortcut leaves the zero after "Save" in
// place.
std::string Shortcut(std::uint32_t value, bool* ok = nullptr) {
  char buffer[200];
  std::memset(buffer, 'x', sizeof buffer);
  std::strcpy(buffer, "Save");
  const bool result = AppendShortcutText(buffer + 4, value);
  if (ok != nullptr) *ok = result;
  return buffer;
}

TEST_F(KeyCodes, ShortcutTextsPutTheModifiersInTheOrderCtrlAltShift) {
  struct Case {
    std::uint32_t value;
    const char* text;
  };
  // The low 16 bits are the key: 0x400000A4 is Alt with code 164, and 164 - 160 gives F4.
  const Case cases[] = {
      {0x30000053, "Save\tCtrl+Shift+S"},
      {0x400000A4, "Save\tAlt+F4"},
      {0x70000041, "Save\tCtrl+Alt+Shift+A"},
      {0x50000030, "Save\tAlt+Shift+0"},
      {148, "Save\tNum4"},
      {149, "Save\tNum5"},
      {157, "Save\tNum+"},
      {154, "Save\tNum/"},
      {2, "Save\t~"},
      {12, "Save\t\\"},
      {11, "Save\t'"},
      {1, "Save\tEsc"},
      {21, "Save\tDel"},
      {132, "Save\tRight"},
      {172, "Save\tF12"},
      {0, "Save"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    bool ok = false;
    EXPECT_EQ(Shortcut(c.value, &ok), c.text);
    EXPECT_TRUE(ok);
  }
}

TEST_F(KeyCodes, ShortcutsWithoutAKeyTextOrWithOtherBitsAreRefused) {
  // Covers a modifier without a key, bits outside the modifiers, named keys without a shortcut
  // text (9, 14, 18, 128), and codes just outside a range, such as 160 and 173 around F1 to F12.
  for (std::uint32_t value : {0x20000000u, 0x00800053u, 0x80000053u, 0x01000053u, 9u, 14u, 18u, 26u, 128u,
                              133u, 158u, 160u, 173u, 0xFFFFu}) {
    SCOPED_TRACE(value);
    // Starts as true so that only a real refusal can make it false.
    bool ok = true;
    EXPECT_EQ(Shortcut(value, &ok), "Save");
    EXPECT_FALSE(ok);
  }
}

TEST_F(KeyCodes, LookupsGiveTheTableAndMinusOneElsewhere) {
  struct Case {
    int virtualKey, scanCode, code;
  };
  const Case cases[] = {
      {27, 1, 1},     {192, 41, 2},   {13, 28, 13},    {48, 11, 48},   {49, 2, 49},   {65, 30, 65},
      {81, 16, 81},   {90, 44, 90},   {77, 50, 77},    {144, 197, 128}, {38, 72, 129}, {96, 210, 144},
      {101, 204, 149}, {105, 201, 153}, {111, 181, 154}, {107, 206, 157}, {112, 59, 161}, {121, 68, 170},
      {122, 87, 171}, {123, 88, 172}, {45, 82, 20},   {34, 81, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(VirtualKeyToKeyCode(c.virtualKey), c.code);
    EXPECT_EQ(ScanCodeToKeyCode(c.scanCode), c.code);
  }
  // Caps lock and shift have no code; nor do values outside the tables.
  for (int vk : {20, 16, 17, 18, 0, 255, -1, 256, 100000}) EXPECT_EQ(VirtualKeyToKeyCode(vk), -1) << vk;
  // 156 lies inside the array but has no entry, while -5 and 300 exercise the range check.
  for (int scan : {58, 42, 0, 156, -5, 300}) EXPECT_EQ(ScanCodeToKeyCode(scan), -1) << scan;
}

TEST_F(KeyCodes, TheNameRegistryLivesFromStartToEnd) {
  EXPECT_EQ(KeyName(9), "CapsLock");
  EXPECT_EQ(KeyName(kKeypadBit), "Num");
  EXPECT_EQ(KeyName(kCtrlBit), "Ctrl");
  EXPECT_EQ(KeyName(65), "");
  // Ending early shows that the names go; the restart refills them, and TearDown then ends the
  // stage once more.
  EndKeyCodes();
  EXPECT_EQ(KeyName(9), "");
  StartKeyCodes();
  EXPECT_EQ(KeyName(128), "NumLock");
}

}  // namespace
}  // namespace VM::WKA
