// Tests of the file header and of the check of expected byte sequences.
#include "io/FileHeader.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using Bytes = std::string;

// Checks header writing, header recognition and byte-run comparison against streams held in
// memory. Each test wraps literal bytes in a Reader, runs the function on its file, then looks at
// the flags, the byte order or the next unread byte. Refusals are compared by their text, which
// the refusal helper takes from the exception.
struct Reader {
  explicit Reader(const Bytes& bytes) : data(bytes) {
    file.openBuffer(1, data.data(), static_cast<unsigned>(data.size()));
  }
  // Declared before file so that the bytes handed to openBuffer are destroyed after the stream
  // that reads them.
  Bytes data;
  MemoryFile file;
};

// Catches only std::logic_error and its descendants; an exception of another type passes through
// and fails the test.
std::string refusal(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::logic_error& e) {
    return e.what();
  }
  return "(nothing thrown)";
}

// The two blanks are the ones on either side of $1, which is filled with nothing here.
const char* const kNotValid = "Not a valid  file !";

TEST(FileHeaderTest, WritesThePcHeaderAndReadsItBack) {
  MemoryFile out;
  out.openOwned(2, 0, 16);
  WriteFileHeader(out);
  Bytes bytes(reinterpret_cast<const char*>(out.data()), out.usedSize());
  EXPECT_EQ(bytes, Bytes("\x3A\x01\x01\x00\x00", 5));

  Reader r(bytes);
  // Starts from the opposite order, so the 0 expected below can only come from the header.
  r.file.SetByteOrder(1);
  ReadFileHeader(r.file);
  EXPECT_EQ(r.file.GetByteOrder(), 0);
  EXPECT_EQ(r.file.HasPcHeader(), 1);
  EXPECT_EQ(r.file.IsMac(), 0);
}

TEST(FileHeaderTest, MacHeaderSwapsWhatFollows) {
  Reader r(Bytes("\x3A\x02\x02\x00\x00" "\x00\x00\x00\x2A", 9));
  ReadFileHeader(r.file);
  EXPECT_EQ(r.file.GetByteOrder(), 1);
  EXPECT_EQ(r.file.IsMac(), 1);
  EXPECT_EQ(r.file.HasPcHeader(), 0);
  int32_t v = 0;
  r.file.ReadInt32(v);
  // The bytes 00 00 00 2A give 42 only when read high byte first; unswapped they would give
  // 0x2A000000.
  EXPECT_EQ(v, 42);
}

TEST(FileHeaderTest, AnythingElseIsRefusedWith20003) {
  const Bytes refused[] = {
      Bytes("\x3A\x01\x02\x00\x00", 5),  // a mix of both rows
      Bytes("\x3A\x01\x01", 3),          // shorter than the header
      Bytes(),
      Bytes("RIFF\x00", 5),
  };
  for (const Bytes& b : refused) {
    Reader r(b);
    r.file.SetByteOrder(1);
    // Set beforehand to show that a refusal clears the flag, while the byte order set above
    // survives it.
    r.file.SetPcHeader(1);
    EXPECT_EQ(refusal([&] { ReadFileHeader(r.file); }), kNotValid);
    EXPECT_EQ(r.file.GetByteOrder(), 1);  // unchanged
    EXPECT_EQ(r.file.HasPcHeader(), 0);
    EXPECT_EQ(r.file.IsMac(), 0);
  }
}

TEST(FileHeaderTest, IdentifyComparesAPrefixAndClampsTheCount) {
  Reader two(Bytes("\x3A\x02", 2));
  EXPECT_EQ(IdentifyFileHeader(two.file, 2), kHeaderMac);
  Reader big(Bytes("\x3A\x01\x01\x00\x00\xAA", 6));
  EXPECT_EQ(IdentifyFileHeader(big.file, 50), kHeaderPc);  // compares 5, reads 5
  char next = 0;
  EXPECT_EQ(big.file.ReadRawBytes(&next, 1), 1u);
  EXPECT_EQ(static_cast<unsigned char>(next), 0xAA);
  // Count 0 is clamped to 1, and the single byte 3A fits both rows, so the answer is the PC kind.
  Reader one(Bytes("\x3A", 1));
  EXPECT_EQ(IdentifyFileHeader(one.file, 0), kHeaderPc);
}

TEST(FileHeaderTest, ReadAndCheckBytesRefusesDifferencesAndShortData) {
  Reader open(Bytes("["));
  EXPECT_EQ(refusal([&] { ReadAndCheckBytes(open.file, "]", 1); }), kNotValid);

  // A class-record marker: "[", a 32-bit length, the name, the 32-bit version 1.
  Bytes marker = Bytes("[\x09\x00\x00\x00", 5) + "KEnsemble" + Bytes("\x01\x00\x00\x00", 4);
  ASSERT_EQ(marker.size(), 18u);
  Reader ok(marker + "]");
  EXPECT_EQ(refusal([&] { ReadAndCheckBytes(ok.file, marker.data(), 18); }), "(nothing thrown)");
  // Passes only if the call before consumed exactly the 18 marker bytes and left the stream at the
  // bracket.
  EXPECT_EQ(refusal([&] { ReadAndCheckBytes(ok.file, "]", 1); }), "(nothing thrown)");

  Reader shortData(marker.substr(0, 10));
  EXPECT_EQ(refusal([&] { ReadAndCheckBytes(shortData.file, marker.data(), 18); }), kNotValid);

  // Counts beyond any working buffer are compared in pieces.
  Bytes longMarker(2500, 'm');
  Reader longOk(longMarker);
  EXPECT_EQ(refusal([&] { ReadAndCheckBytes(longOk.file, longMarker.data(), 2500); }),
            "(nothing thrown)");
  Bytes other = longMarker;
  // Index 2100 falls in the third piece, 2000 to 2499, so the difference is found only if the
  // comparison advances through the expected bytes.
  other[2100] = 'x';
  Reader longBad(other + "tail");
  EXPECT_EQ(refusal([&] { ReadAndCheckBytes(longBad.file, longMarker.data(), 2500); }), kNotValid);
  char t = 0;
  longBad.file.ReadRawBytes(&t, 1);
  EXPECT_EQ(t, 't');  // all 2500 bytes were consumed
}

}  // namespace
