// Tests of TStr, the string-table look-up and TMessage.
#include "base/TStr.h"

#include <gtest/gtest.h>

#include <string>

#include "base/TMessage.h"
#include "platform/Resource.h"

namespace {

TEST(TStr, EmptyBlockAndLengthByte) {
  TStr empty;
  EXPECT_EQ(empty.Length(), 0);
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.LengthByte(), 0);
  EXPECT_STREQ(empty.CStr(), "");

  const std::string long300(300, 'x');
  TStr s(long300.c_str());
  EXPECT_EQ(s.Length(), 300);
  EXPECT_EQ(s.LengthByte(), 255);
  // Growing beyond 255 characters leaves the length byte at its cap, so only Length() shows the
  // three added characters.
  s += TStr("abc");
  EXPECT_EQ(s.Length(), 303);
  EXPECT_EQ(s.LengthByte(), 255);
  EXPECT_EQ(s.ToStd(), long300 + "abc");

  TStr shortText("abc");
  EXPECT_EQ(shortText.LengthByte(), 3);
  // At 255 the length byte is both the exact length and the cap; 254 is the largest value that
  // stands for a single length.
  TStr s255(std::string(255, 'y').c_str());
  EXPECT_EQ(s255.LengthByte(), 255);
  TStr s254(std::string(254, 'y').c_str());
  EXPECT_EQ(s254.LengthByte(), 254);
}

TEST(TStr, AssignCopiesBytesAndGuardsBadInput) {
  TStr s("keep");
  // A null buffer wins over the count: the text stays, whereas the null C string further down
  // empties it.
  s.Assign(nullptr, 3);
  EXPECT_EQ(s.ToStd(), "keep");
  s.Assign("a\0b", 3);
  EXPECT_EQ(s.Length(), 3);
  EXPECT_EQ(s.ToStd(), std::string("a\0b", 3));
  s.Assign("xyz", -5);
  EXPECT_TRUE(s.IsEmpty());
  s.Assign(static_cast<const char*>(nullptr));
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_TRUE(TStr(static_cast<const char*>(nullptr)).IsEmpty());
  EXPECT_TRUE(TStr::FromStd(std::string()).IsEmpty());
  EXPECT_EQ(TStr::FromStd(std::string("a\0b", 3)).Length(), 3);

  // The assignment runs first and returns s, from which copy is then constructed, so this line
  // covers both ways of copying.
  TStr copy(s = TStr("copy me"));
  EXPECT_EQ(copy, TStr("copy me"));
  const TStr& self = copy;  // through a reference: an assignment to itself keeps the text
  copy = self;
  EXPECT_EQ(copy.ToStd(), "copy me");
}

TEST(TStr, ComparisonStopsAtZeroByte) {
  TStr a, b;
  a.Assign("ab\0x", 4);
  b.Assign("ab\0y", 4);
  // The strings differ only behind the zero byte at index 2, so the comparison sees "ab" twice.
  // Equal strings can therefore still differ in ToStd().
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(TStr("ab") != TStr("abc"));
  EXPECT_TRUE(TStr("abc") == TStr("abc"));
}

TEST(TStr, FormatIsNeverCut) {
  const std::string big(10000, 'q');
  TStr s;
  s.Format("<%s>", big.c_str());
  // The 10000 characters of the argument plus the two angle brackets.
  EXPECT_EQ(s.Length(), 10002);
  EXPECT_EQ(TStr::Formatted("%d-%s", 42, "x").ToStd(), "42-x");
  EXPECT_TRUE(TStr::Formatted("%s", "").IsEmpty());
}

TEST(TStr, NoteNames) {
  // The negative notes check that octaves are rounded down: -12 is still a C, in octave -3, while
  // -13 is the B just below it, in octave -4.
  const struct {
    int note;
    const char* name;
  } cases[] = {{0, "C-2"},  {60, "C3"},  {127, "G8"}, {-1, "B-3"}, {61, "C#3"},
               {-12, "C-3"}, {69, "A3"}, {11, "B-2"}, {-13, "B-4"}};
  for (const auto& c : cases) {
    EXPECT_EQ(TStr::FromNoteNumber(c.note).ToStd(), c.name) << c.note;
  }
}

TEST(TStr, Mid) {
  const TStr s("Hello");
  // Start 5 equals the length and leaves nothing, while start 4 still yields "o". Start -3 counts
  // as 0 and keeps its full count of 2, so the result is "He".
  const struct {
    int start, count;
    const char* result;
  } cases[] = {{0, 1073741823, "Hello"}, {1, 3, "ell"},      {5, 1, ""},   {9, 2, ""},
               {2, 0, ""},               {2, -4, ""},        {3, 100, "lo"}, {-3, 2, "He"},
               {5, 2147483647, ""},      {4, 2147483647, "o"}, {0, 5, "Hello"}};
  for (const auto& c : cases) {
    EXPECT_EQ(s.Mid(c.start, c.count).ToStd(), c.result) << c.start << "," << c.count;
  }
}

TEST(TStr, FindAndFindChar) {
  const TStr s("abcabc");
  EXPECT_EQ(s.Find(TStr("")), 0);
  EXPECT_EQ(s.Find(TStr("ca")), 2);
  EXPECT_EQ(s.Find(TStr("x")), -1);
  EXPECT_EQ(TStr("").Find(TStr("")), 0);
  EXPECT_EQ(s.FindChar('b', true), 1);
  EXPECT_EQ(s.FindChar('b', false), 4);
  EXPECT_EQ(s.FindChar('z', true), -1);
  EXPECT_EQ(s.FindChar('z', false), -1);
  // A plain strchr would report the terminator at index 6 here.
  EXPECT_EQ(s.FindChar('\0', true), -1);
}

TEST(TStr, CharEdits) {
  TStr s("a b c ");
  s.RemoveChar(' ');
  EXPECT_EQ(s.ToStd(), "abc");
  EXPECT_EQ(s.Length(), 3);
  EXPECT_EQ(s.LengthByte(), 3);

  // Shrinking from 301 characters to 1 must also bring the length byte down from its cap of 255 to
  // 1.
  TStr longText(std::string(300, ' ').append("x").c_str());
  longText.RemoveChar(' ');
  EXPECT_EQ(longText.Length(), 1);
  EXPECT_EQ(longText.LengthByte(), 1);

  TStr path("C:\\a\\b");
  path.ReplaceChar('\\', '/');
  EXPECT_EQ(path.ToStd(), "C:/a/b");
  EXPECT_EQ(path.Length(), 6);

  // '[' directly follows 'Z' in ASCII, so it catches a range that is one too wide; the byte C4 is
  // a letter in Windows-1252 but lies outside A to Z and must stay.
  TStr mixed("AbZ[\xC4]");
  mixed.ToLower();
  EXPECT_EQ(mixed.ToStd(), "abz[\xC4]");
}

TEST(TStr, AppendAndConcat) {
  TStr a("ab");
  a.Append(TStr("cd")).Append(TStr(""));
  EXPECT_EQ(a.ToStd(), "abcd");
  EXPECT_EQ((TStr("x") + TStr("y")).ToStd(), "xy");
  EXPECT_EQ(TStr::Concat(TStr("1"), TStr("2")).ToStd(), "12");
  TStr self("s");
  // Source and target are the same object, so the old characters must be read before their block
  // is deleted.
  self += self;
  EXPECT_EQ(self.ToStd(), "ss");
}

TEST(TStr, ReplaceAll) {
  // The "abab" case shows that inserted text is not searched again: each of the two matches grows
  // to four characters, and the result stops at eight.
  const struct {
    const char *target, *search, *replacement, *result;
  } cases[] = {
      {"a\nb\n", "\n", "\r\n", "a\r\nb\r\n"},
      {"aaa", "aa", "b", "ba"},
      {"xyz", "", "Q", "xyz"},
      {"abc", "d", "e", "abc"},
      {"abab", "ab", "abab", "abababab"},
      {"", "a", "b", ""},
      {"aXbXc", "X", "", "abc"},
  };
  for (const auto& c : cases) {
    TStr t(c.target);
    TStr::ReplaceAll(t, TStr(c.search), TStr(c.replacement));
    EXPECT_EQ(t.ToStd(), c.result) << c.target;
  }
}

// A module of our own, for texts the program's table does not hold.
const std::string kLong(600, 'L');
// The last field of an entry equals the length of its text, for example 21 for id 20003, and has
// to follow when a text is edited.
const platform::StringEntry kTestStrings[] = {
    {5u, "five", 4},
    {20000u, "Caption", 7},
    {20003u, "Not a valid $1 file !", 21},
    {20100u, kLong.c_str(), 600},
    {20101u, "", 0},
};
const platform::ResourceModule kTestModule{nullptr, 0, kTestStrings, 5};

TEST(StringTable, ProgramTableHoldsTheEngineName) {
  // Starting with other contents shows that the look-up replaces them instead of appending.
  std::string out = "junk";
  EXPECT_TRUE(LoadResourceString(out, 20000));
  EXPECT_EQ(out, "Quorbel");
  EXPECT_EQ(TStr(20000).ToStd(), "Quorbel");
  EXPECT_EQ(TStr(20003).ToStd(), "Not a valid $1 file !");
  EXPECT_EQ(TStr(20117).ToStd(), "Ensemble");
}

TEST(StringTable, AbsentAndLongTexts) {
  // While scope lives, look-ups go to the test module: id 20000 gives "Caption" here but "Quorbel"
  // in the program's table.
  platform::ScopedInstanceModule scope(&kTestModule);
  std::string out = "junk";
  EXPECT_FALSE(LoadResourceString(out, 20199));
  EXPECT_EQ(out, "");
  EXPECT_FALSE(LoadResourceString(out, 20101));  // present but empty
  EXPECT_TRUE(LoadResourceString(out, 20100));
  EXPECT_EQ(out, kLong);

  TStr s("old");
  // Unlike the free function, which returns false for this same id, the member returns true, so
  // only the empty contents show that the text is absent.
  EXPECT_TRUE(s.LoadResource(20199));
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_TRUE(s.LoadResource(20100));
  EXPECT_EQ(s.Length(), 600);
  EXPECT_EQ(s.LengthByte(), 255);
  EXPECT_EQ(TStr(5).ToStd(), "five");
  EXPECT_EQ(TStr(20000).ToStd(), "Caption");
}

TEST(TMessage, Expand) {
  const struct {
    const char* text;
    const char *a1, *a2, *a3;
    const char* result;
  } cases[] = {
      {"Not a valid $1 file !", "ens", "", "", "Not a valid ens file !"},
      {"Not a valid $1 file !", "", "", "", "Not a valid  file !"},
      {"$1 and $1", "x", "", "", "x and x"},
      {"$1", "<$2>", "two", "", "<two>"},
      {"$2 $1", "a", "b", "", "b a"},
      {"$1", "$1$1", "", "", "$1$1"},          // an argument holding its own placeholder
      {"$1-$2-$3", "$3", "$1", "$2", "$2-$1-$2"},  // $3 fills what $1 inserted, not $1 again
      {"$$1 $4 $ $0", "v", "", "", "$v $4 $ $0"},
      {"cost $", "v", "", "", "cost $"},
  };
  for (const auto& c : cases) {
    TMessage m;
    m.mText = TStr(c.text);
    m.SetArg(1, TStr(c.a1));
    m.SetArg(2, TStr(c.a2));
    m.SetArg(3, TStr(c.a3));
    EXPECT_EQ(m.Expand().ToStd(), c.result) << c.text;
  }
}

TEST(TMessage, ArgumentsAndStringTable) {
  TMessage m(20003);
  EXPECT_EQ(m.mText.ToStd(), "Not a valid $1 file !");
  // Numbers just outside 1 to 3 on both sides; without the range check they would write before and
  // behind the array of arguments.
  m.SetArg(0, TStr("zero"));
  m.SetArg(4, TStr("four"));
  for (const TStr& arg : m.mArgs) EXPECT_TRUE(arg.IsEmpty());
  m.SetArg(1, TStr("map"));
  EXPECT_EQ(m.Expand().ToStd(), "Not a valid map file !");
  EXPECT_EQ(m.mText.ToStd(), "Not a valid $1 file !");  // Expand leaves the text as it was
}

TEST(TMessage, LiteralText) {
  TMessage m("Cannot open $1 !");
  m.SetArg(1, TStr("a.wav"));
  EXPECT_EQ(m.Expand().ToStd(), "Cannot open a.wav !");
  // Argument 2 was not set and is empty, so the placeholder vanishes but the space before it
  // stays.
  EXPECT_EQ(TMessage(TStr("x $2")).Expand().ToStd(), "x ");
}

TEST(TMessage, NumberArguments) {
  // "%.7G" keeps seven significant digits: 1234567 just fits, while 12345678 has eight, so it is
  // rounded and switches to the exponent form 1.234568E+07.
  const struct {
    float value;
    const char* text;
  } cases[] = {{0.5f, "0.5"}, {1234567.0f, "1234567"}, {12345678.0f, "1.234568E+07"},
               {-2.0f, "-2"}, {0.0f, "0"}};
  for (const auto& c : cases) {
    TMessage m;
    m.SetArgNumber(1, c.value);
    EXPECT_EQ(m.mArgs[0].ToStd(), c.text);
  }
}

}  // namespace
