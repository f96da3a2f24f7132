// Tests of the typed stream: byte-exact encodings in both byte orders, strings, arrays, the file,
// memory and stream variants, and damaged input.
#include "io/TInOut.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "base/MessageError.h"
#include "io/FileErrors.h"
#include "qb/FileTypes.h"

namespace {

using Bytes = std::string;

// A memory stream holding `bytes` for reading, with the given byte-order and Mac flags.
class Reader {
 public:
  // The stream gets a pointer into data_, the reader's own copy, so `bytes` may be a temporary as
  // in most calls below. The buffer is opened in the constructor body because data_ is declared
  // after file and is filled only after it.
  explicit Reader(const Bytes& bytes, int order = 0, int mac = 0) : data_(bytes) {
    file.openBuffer(1, data_.data(), static_cast<unsigned>(data_.size()));
    file.SetByteOrder(order);
    file.SetMac(mac);
  }
  MemoryFile file;

 private:
  Bytes data_;
};

// Takes the size from usedSize(), so zero bytes inside the encoding are kept and unused buffer
// space is left out.
Bytes written(MemoryFile& f) { return Bytes(reinterpret_cast<const char*>(f.data()), f.usedSize()); }

struct Writer {
  // 256 is no limit on what can be written: the long string test puts 25008 bytes through this
  // same buffer.
  Writer() { file.openOwned(2, 0, 256); }
  MemoryFile file;
  Bytes bytes() { return written(file); }
};

TEST(TInOutTest, PrimitivesArePcOrderAndSwappedWithFlag1) {
  Writer w;
  w.file.WriteInt8(-2).WriteInt16(0x1234).WriteInt32(0x01020304).WriteDouble(1.0);
  w.file.WritePoint(TPoint(5, -1)).WriteRect(TRect(1, 2, 3, 4));
  // The explicit count is needed because the literal holds zero bytes, at which a plain conversion
  // would stop. 39 = 1 + 2 + 4 + 8 for the numbers, 8 for the point and 16 for the rectangle.
  const Bytes pc(
      "\xFE" "\x34\x12" "\x04\x03\x02\x01" "\x00\x00\x00\x00\x00\x00\xF0\x3F"
      "\x05\x00\x00\x00\xFF\xFF\xFF\xFF"
      "\x01\x00\x00\x00\x02\x00\x00\x00\x03\x00\x00\x00\x04\x00\x00\x00",
      39);
  EXPECT_EQ(w.bytes(), pc);

  // Each number is reversed on its own: the point becomes two swapped 4-byte integers, not one
  // reversed block of 8 bytes. The single byte is the same in both orders.
  const Bytes mac(
      "\xFE" "\x12\x34" "\x01\x02\x03\x04" "\x3F\xF0\x00\x00\x00\x00\x00\x00"
      "\x00\x00\x00\x05\xFF\xFF\xFF\xFF"
      "\x00\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00\x03\x00\x00\x00\x04",
      39);
  for (const auto& [bytes, order] : {std::pair{pc, 0}, std::pair{mac, 1}}) {
    SCOPED_TRACE(order);
    Reader r(bytes, order);
    int8_t i8 = 0;
    int16_t i16 = 0;
    int32_t i32 = 0;
    double d = 0;
    TPoint p;
    TRect rect;
    r.file.ReadInt8(i8).ReadInt16(i16).ReadInt32(i32).ReadDouble(d).ReadPoint(p).ReadRect(rect);
    EXPECT_EQ(i8, -2);
    EXPECT_EQ(i16, 0x1234);
    EXPECT_EQ(i32, 0x01020304);
    EXPECT_EQ(d, 1.0);
    EXPECT_EQ(p, TPoint(5, -1));
    EXPECT_EQ(rect, TRect(1, 2, 3, 4));
    // Reading exactly up to the last byte is no error; the error state needs a read that asks for
    // more than is left.
    EXPECT_FALSE(r.file.HasError());
  }

  // Writing with flag 1 gives the swapped bytes back (files are never written so).
  Writer m;
  m.file.SetByteOrder(1);
  m.file.WriteInt8(-2).WriteInt16(0x1234).WriteInt32(0x01020304).WriteDouble(1.0);
  m.file.WritePoint(TPoint(5, -1)).WriteRect(TRect(1, 2, 3, 4));
  EXPECT_EQ(m.bytes(), mac);
}

TEST(TInOutTest, StringsCarryTheirLengthAndNoTerminator) {
  Writer w;
  w.file.WriteString(TStr("")).WriteString(TStr("ABC"));
  // Each string is a 4-byte length followed by its characters, so the empty one is just four zero
  // bytes: 4 + 4 + 3 = 11.
  EXPECT_EQ(w.bytes(), Bytes("\x00\x00\x00\x00\x03\x00\x00\x00" "ABC", 11));

  // Flag 1 turns the length around but not the characters. The integer behind the text shows that
  // exactly 4 + 3 bytes were consumed.
  Reader r(Bytes("\x00\x00\x00\x03" "ABC" "\x00\x00\x00\x05", 11), 1);
  TStr s("old");
  int32_t five = 0;
  r.file.ReadString(s).ReadInt32(five);
  EXPECT_EQ(s, TStr("ABC"));
  EXPECT_EQ(five, 5);

  // The text ends at the first zero byte; the stream moves behind all the stored bytes.
  Reader z(Bytes("\x04\x00\x00\x00" "AB\0C" "\x07\x00\x00\x00", 12));
  int32_t seven = 0;
  // Length 4 consumes A, B, the zero byte and C, so the integer is read from offset 8 although the
  // text is cut to two characters.
  z.file.ReadString(s).ReadInt32(seven);
  EXPECT_EQ(s, TStr("AB"));
  EXPECT_EQ(seven, 7);

  // A negative or zero length gives the empty text and reads nothing more.
  Reader neg(Bytes("\xFF\xFF\xFF\xFF" "\x09\x00\x00\x00", 8));
  int32_t nine = 0;
  // s still holds "AB" here, so the empty result shows that a length of -1 clears the old text.
  neg.file.ReadString(s).ReadInt32(nine);
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(nine, 9);
}

TEST(TInOutTest, LongStringsAreReadWholeAndLeaveTheStreamBehindThem) {
  std::string text(25000, 'q');
  // The marks at position 9999 and at the very end make a lost or misplaced block visible, which a
  // run of equal letters would hide.
  text[9999] = 'x';
  text[24999] = 'z';
  Writer w;
  w.file.WriteString(TStr::FromStd(text)).WriteInt32(42);
  Reader r(w.bytes());
  TStr s;
  int32_t after = 0;
  r.file.ReadString(s).ReadInt32(after);
  EXPECT_EQ(s.Length(), 25000);
  EXPECT_EQ(s.ToStd(), text);
  EXPECT_EQ(after, 42);
}

TEST(TInOutTest, DamagedLengthsEndInTheErrorStateWithoutHugeAllocations) {
  Reader r(Bytes("\xFF\xFF\xFF\x7F" "abc", 7));  // claims 2 GiB, holds 3 bytes
  TStr s;
  r.file.ReadString(s);
  // The bytes that did arrive are kept as the text; the error state alone tells the caller that
  // the string is incomplete.
  EXPECT_EQ(s, TStr("abc"));
  EXPECT_TRUE(r.file.HasError());
  // Starts at a nonzero value so that the 0 below proves that a failed read still overwrites its
  // target.
  int32_t v = 123;
  r.file.ReadInt32(v);
  EXPECT_EQ(v, 0);  // nothing more was there

  Reader shortInt(Bytes("\x01\x02", 2));
  shortInt.file.ReadInt32(v);
  EXPECT_EQ(v, 0x0201);  // the bytes delivered, the rest zero
  EXPECT_TRUE(shortInt.file.HasError());
}

TEST(TInOutTest, MacStringsMapLineEndsAndGermanLetters) {
  // The Mac flag is set while the byte order stays 0, so the two act independently: the length is
  // read in PC order and only the text is mapped. The length counts stored bytes: 10 of them
  // become 12 characters, since each of the two 0x0A bytes turns into "\r\n". The "a" is a
  // separate literal because it would otherwise be taken as a further digit of the escape "\x0A".
  Reader r(Bytes("\x0A\x00\x00\x00\x8A\x0A\x80\x85\x9A\x86\x9F\xA7\x0A" "a", 14), 0, 1);
  TStr s;
  r.file.ReadString(s);
  EXPECT_EQ(s.ToStd(), "\xE4\r\n\xC4\xD6\xF6\xDC\xFC\xDF\r\na");

  // The same two leading bytes without the Mac flag come through unchanged.
  Reader pc(Bytes("\x02\x00\x00\x00\x8A\x0A", 6));
  pc.file.ReadString(s);
  EXPECT_EQ(s.ToStd(), "\x8A\n");
}

TEST(TInOutTest, ArraysInBothOrders) {
  int16_t shorts[2] = {0x0102, 0x0304};
  int32_t ints[2] = {0x01020304, -1};
  float floats[1] = {1.0f};
  double doubles[1] = {2.0};
  Writer m;
  m.file.SetByteOrder(1);
  // The writer has to swap a copy of the elements, since the arrays are compared with their
  // original values afterwards and written again in PC order further down.
  m.file.WriteInt16Array(shorts, 2);
  m.file.WriteInt32Array(ints, 2);
  m.file.WriteFloatArray(floats, 1);
  m.file.WriteDoubleArray(doubles, 1);
  // Raw bytes have no element size and stay in their order under either flag.
  m.file.WriteBytes("\x01\x02", 2);
  EXPECT_EQ(shorts[0], 0x0102);  // the caller's arrays stay as they were
  EXPECT_EQ(ints[0], 0x01020304);
  const Bytes swapped(
      "\x01\x02\x03\x04" "\x01\x02\x03\x04\xFF\xFF\xFF\xFF" "\x3F\x80\x00\x00"
      "\x40\x00\x00\x00\x00\x00\x00\x00" "\x01\x02",
      26);
  EXPECT_EQ(m.bytes(), swapped);

  Reader r(swapped, 1);
  int16_t s2[2] = {};
  int32_t i2[2] = {};
  float f1[1] = {};
  double d1[1] = {};
  char raw[2] = {};
  EXPECT_EQ(r.file.ReadInt16Array(s2, 2), 2);
  EXPECT_EQ(r.file.ReadInt32Array(i2, 2), 2);
  EXPECT_EQ(r.file.ReadFloatArray(f1, 1), 1);
  EXPECT_EQ(r.file.ReadDoubleArray(d1, 1), 1);
  EXPECT_EQ(r.file.ReadBytes(raw, 2), 2u);
  EXPECT_EQ(s2[1], 0x0304);
  EXPECT_EQ(i2[1], -1);
  EXPECT_EQ(f1[0], 1.0f);
  EXPECT_EQ(d1[0], 2.0);
  EXPECT_EQ(Bytes(raw, 2), "\x01\x02");

  Writer pc;
  pc.file.WriteInt16Array(shorts, 2);
  pc.file.WriteInt16Array(shorts, -3);  // a negative count writes nothing
  EXPECT_EQ(pc.bytes(), Bytes("\x02\x01\x04\x03", 4));
}

TEST(TInOutTest, ArrayReadsAnswerWholeValues) {
  unsigned char tri[] = {1, 2, 3, 4, 5, 6, 7};
  Reader r(Bytes(reinterpret_cast<char*>(tri), 7), 1);
  unsigned char out[9] = {};
  // Seven bytes hold two whole 3-byte values, so the answer is 2 and the odd byte does not count.
  // With flag 1 each triple is reversed: 1 2 3 becomes 3 2 1.
  EXPECT_EQ(r.file.ReadInt24Array(out, 3), 2);
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(out[1], 2);
  EXPECT_EQ(out[2], 1);
  EXPECT_EQ(out[3], 6);

  Reader ten(Bytes(10, '\x01'));
  int32_t ints[3] = {};
  // 10 bytes / 4 gives 2 whole integers; the two bytes left over are not reported as a value.
  EXPECT_EQ(ten.file.ReadInt32Array(ints, 3), 2);
  EXPECT_EQ(ten.file.ReadInt32Array(ints, -1), 0);
  Reader some(Bytes(8, '\x01'));
  // 0x7FFFFFFF integers of 4 bytes exceed a 32-bit byte count. The request is refused as a whole:
  // the answer is 0, not the 2 integers the stream could deliver.
  EXPECT_EQ(some.file.ReadInt32Array(ints, 0x7FFFFFFF), 0);  // beyond one transfer: nothing
}

TEST(TInOutTest, RandomAndTruncatedInputNeverCrashes) {
  // The fixed seed repeats the same inputs on every run, so a failing round can be reproduced.
  std::mt19937 rng(777);
  for (int round = 0; round < 400; ++round) {
    // Sizes run from 0 to 47, so empty input is covered too.
    Bytes data(rng() % 48, '\0');
    for (char& c : data) c = static_cast<char>(rng());
    Reader r(data, static_cast<int>(rng() % 2), static_cast<int>(rng() % 2));
    // Ten reads can ask for more than the data holds, so later ones also run on a stream that is
    // already in the error state.
    for (int op = 0; op < 10; ++op) {
      TStr s;
      int32_t i = 0;
      double d = 0;
      int16_t a[4];
      TRect rect;
      switch (rng() % 5) {
        case 0:
          r.file.ReadString(s);
          EXPECT_LE(static_cast<size_t>(s.Length()), data.size());
          break;
        case 1:
          r.file.ReadInt32(i);
          break;
        case 2:
          r.file.ReadDouble(d);
          break;
        case 3:
          EXPECT_LE(r.file.ReadInt16Array(a, 4), 4);
          break;
        default:
          r.file.ReadRect(rect);
          break;
      }
    }
  }
}

// Gives each test an empty temporary folder of its own, which lets a test count the files a save
// leaves behind.
class TFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come before typed(), which looks up a built-in type.
    VM::QB::RegisterBuiltinFileTypes();
    std::string pattern = (std::filesystem::temp_directory_path() / "quorbel-tfile-XXXXXX").string();
    // mkdtemp replaces the six X characters in the string's own buffer, so the folder's real name
    // is in `pattern` only after this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern + "/";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // Opening for writing needs a name with a file type, and the unknown type is enough; a bare name
  // is refused with "Invalid argument". Reading accepts a bare name.
  VM::QB::FileName typed(const std::string& name) {
    VM::QB::FileName n(dir + name);
    n.setType(VM::QB::BuiltinFileType(VM::QB::kTypeUnknown));
    return n;
  }
  // Reads through the standard library rather than TFile, so the bytes on disk are checked
  // independently of the code under test.
  Bytes read(const std::string& name) {
    std::ifstream in(dir + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string dir;
};

TEST_F(TFileTest, OpenFailuresThrowTheirMessages) {
  // One object takes all four failed opens in turn, so a failure must leave it ready for the next
  // attempt.
  TFile f;
  try {
    f.OpenRead(VM::QB::FileName(dir + "missing.ens"));
    // Reached only when the open does not throw; a mere false result would fail the test as well.
    FAIL();
  } catch (const TMessageError& e) {
    EXPECT_EQ(e.Id(), kMessageCannotOpenForReading);
    EXPECT_EQ(std::string(e.what()), "Can not open file for reading !\n" + dir + "missing.ens");
  }
  try {
    f.OpenWrite(VM::QB::FileName(dir + "untyped.ens"));
    FAIL();
  } catch (const TMessageError& e) {
    EXPECT_EQ(e.Id(), kMessageCannotOpenForWriting);
    EXPECT_EQ(std::string(e.what()), "Can not open file for writing !\n" + dir + "untyped.ens: Invalid argument");
  }
  // The file and the system's reason, for both roads of writing.
  for (bool growing : {false, true}) {
    SCOPED_TRACE(growing);
    try {
      const VM::QB::FileName name = typed("no such folder/a.ens");
      growing ? f.OpenGrowing(name) : f.OpenWrite(name);
      FAIL();
    } catch (const TMessageError& e) {
      EXPECT_EQ(std::string(e.what()), "Can not open file for writing !\n" + dir + "no such folder/a.ens: the folder " + dir +
                                           "no such folder does not exist");
    }
  }
}

TEST_F(TFileTest, WritesAndReadsBack) {
  {
    TFile out;
    ASSERT_TRUE(out.OpenWrite(typed("a.ens")));
    out.WriteString(TStr("hello")).WriteInt32(-5);
    EXPECT_EQ(out.GetFileName(), typed("a.ens"));
    EXPECT_TRUE(out.Close());
  }
  // 4 length bytes, 5 characters and 4 bytes for -5, which is 0xFFFFFFFB stored low byte first: 13
  // in all.
  EXPECT_EQ(read("a.ens"), Bytes("\x05\x00\x00\x00" "hello" "\xFB\xFF\xFF\xFF", 13));
  TFile in;
  ASSERT_TRUE(in.OpenRead(VM::QB::FileName(dir + "a.ens")));
  TStr s;
  int32_t v = 0;
  in.ReadString(s).ReadInt32(v);
  EXPECT_EQ(s, TStr("hello"));
  EXPECT_EQ(v, -5);
  // A file is its own storage. The cast selects its IStorage base, the pointer that GetStorage()
  // has to return.
  EXPECT_EQ(in.GetStorage(), static_cast<VM::QB::IStorage*>(&in));
}

TEST_F(TFileTest, AnAbandonedSaveKeepsTheOldFile) {
  {
    TFile out;
    out.OpenWrite(typed("keep.ens"));
    out.WriteString(TStr("old"));
  }  // completed by the destructor
  EXPECT_EQ(read("keep.ens"), Bytes("\x03\x00\x00\x00" "old", 7));
  try {
    TFile out;
    out.OpenWrite(typed("keep.ens"));
    out.WriteString(TStr("half"));
    // Unwinding runs the same destructor that completed the first save. Here it must discard the
    // half-written text instead of putting it in place of the old file.
    throw std::runtime_error("saver failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(read("keep.ens"), Bytes("\x03\x00\x00\x00" "old", 7));
  size_t entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++entries;
  // Only keep.ens may remain: the abandoned save leaves no second file in the folder.
  EXPECT_EQ(entries, 1u);
}

TEST(TInOutStreamTest, ReadsThroughABinaryStreamAndAnswersTheBytesDelivered) {
  unsigned char data[] = {0x03, 0x00, 0x00, 0x00, 'a', 'b', 'c', 0x01};
  VM::QB::MemoryStorage storage;
  storage.openBuffer(1, data, sizeof data);
  VM::QB::BinaryStream binary(&storage);
  TInOutStream s(&binary);
  TStr text;
  s.ReadString(text);
  EXPECT_EQ(text, TStr("abc"));
  char rest[4] = {};
  // The length and text take 7 of the 8 bytes, so a request for 4 delivers 1 and sets the error
  // state.
  EXPECT_EQ(s.ReadRawBytes(rest, 4), 1u);
  EXPECT_TRUE(s.HasError());
  EXPECT_EQ(s.GetStorage(), &storage);

  VM::QB::MemoryStorage out;
  out.openOwned(2, 0, 16);
  VM::QB::BinaryStream outBinary(&out);
  TInOutStream w(&outBinary);
  w.WriteInt32(7);
  // The bytes are checked while both stream objects are still alive, so a write must reach the
  // storage without a close or flush.
  EXPECT_EQ(Bytes(reinterpret_cast<const char*>(out.data()), out.usedSize()), Bytes("\x07\0\0\0", 4));
}

TEST(ByteOrderTest, SwapsActOnlyForFlag1) {
  uint32_t v = 0x01020304;
  // The flag is compared with exactly 1; another nonzero value such as 2 leaves the bytes alone.
  SwapBytes32(&v, 2);
  EXPECT_EQ(v, 0x01020304u);
  SwapBytes32(&v, 1);
  EXPECT_EQ(v, 0x04030201u);
  uint16_t s = 0x0102;
  SwapBytes16(&s, 1);
  EXPECT_EQ(s, 0x0201);
  uint64_t d = 0x0102030405060708ull;
  SwapArray64(&d, 1, 1);
  EXPECT_EQ(d, 0x0807060504030201ull);
}

}  // namespace
