// Tests of the file and memory storages and of the binary stream.
#include "qb/Storage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "qb/FileTypes.h"
#include "qb/TempFolderTestSupport.h"

namespace VM::QB {
namespace {

// Drives MemoryStorage and FileStorage directly, then BinaryStream over a memory block and
// FileStream over a file, checking counts, positions and states after each step. Mode 1 reads, 2
// writes and 3 does both. A transfer that falls short moves what it can and leaves the storage in
// kError, where further transfers give 0 until a seek from the start or the end succeeds. The file
// tests share a fixture that registers the file types before a typed name is made, and a folder
// that lives for one test.
std::string bytesOf(const MemoryStorage& m) {
  return std::string(reinterpret_cast<const char*>(m.data()), m.usedSize());
}

TEST(MemoryStorageTest, CallersBlockIsNeverOverrun) {
  unsigned char block[12] = {};
  // The storage is told of 10 bytes out of 12, so the last two are guards that show a write past
  // the given size.
  block[10] = 0xEE;
  block[11] = 0xEE;
  MemoryStorage m;
  ASSERT_TRUE(m.openBuffer(3, block, 10));
  const char data[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  EXPECT_EQ(m.write(data, 12), 10u);
  EXPECT_EQ(m.state(), IStorage::kError);
  EXPECT_EQ(block[9], 10);
  EXPECT_EQ(block[10], 0xEE);
  EXPECT_EQ(m.write(data, 1), 0u);  // nothing acts in the error state
}

TEST(MemoryStorageTest, OwnedBlockGrowsByTheStep) {
  MemoryStorage m;
  // An initial size of 0 still gives a block at once, one step of 64 bytes.
  ASSERT_TRUE(m.openOwned(2, 0, 64));
  EXPECT_EQ(m.capacity(), 64u);
  std::string data(70, 'x');
  EXPECT_EQ(m.write(data.data(), 70), 70u);
  // Growth goes to the end of the write plus one step: 70 + 64 = 134, not 64 + 64 = 128.
  EXPECT_EQ(m.capacity(), 134u);
  EXPECT_EQ(m.state(), IStorage::kOk);
  EXPECT_EQ(m.tell(), 70);
  EXPECT_EQ(m.data()[133], 0);  // grown blocks are zero-filled

  MemoryStorage fixed;
  // A step of 0 forbids growth, so of 6 bytes only the 4 that fit are taken.
  ASSERT_TRUE(fixed.openOwned(2, 4, 0));
  EXPECT_EQ(fixed.write(data.data(), 6), 4u);
  EXPECT_EQ(fixed.state(), IStorage::kError);

  // A growth that would pass 4 GiB is refused instead of wrapping around.
  MemoryStorage huge;
  // The write needs 32 bytes, and 32 + 0xFFFFFFF0 is 0x100000010, which would wrap to 16 in 32
  // bits. The old block must stay usable, so the first 16 bytes are still stored.
  ASSERT_TRUE(huge.openOwned(2, 16, 0xFFFFFFF0u));
  EXPECT_EQ(huge.write(data.data(), 32), 16u);
  EXPECT_EQ(huge.state(), IStorage::kError);
  EXPECT_EQ(huge.capacity(), 16u);
}

TEST(MemoryStorageTest, ReadsSeeksAndStates) {
  char block[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
  MemoryStorage m;
  m.openBuffer(1, block, 8);
  char out[10] = {};
  EXPECT_EQ(m.read(out, 8), 8u);
  // Taking exactly the last byte is a full success with its own state; kError needs a request for
  // more than is left.
  EXPECT_EQ(m.state(), IStorage::kAtEnd);
  m.seek(0, 2);  // exactly the capacity is out of range
  EXPECT_EQ(m.state(), IStorage::kError);
  // A refused seek leaves the position where it was.
  EXPECT_EQ(m.tell(), 8);
  m.seek(1, 1);  // relative seeks do nothing in the error state
  EXPECT_EQ(m.tell(), 8);
  m.seek(-3, 2);  // from the end: clears the error
  EXPECT_EQ(m.state(), IStorage::kOk);
  // 8 - 3 = 5, so three bytes are left and the following request for 5 comes back short.
  EXPECT_EQ(m.tell(), 5);
  EXPECT_EQ(m.read(out, 5), 3u);
  EXPECT_EQ(std::string(out, 3), "fgh");
  EXPECT_EQ(m.state(), IStorage::kError);
  m.seek(-1, 0);
  EXPECT_EQ(m.state(), IStorage::kError);
  m.close();
  EXPECT_EQ(m.tell(), -1);
  EXPECT_FALSE(m.isOpen());
}

// What a reader can still get, the bound of counts read from a file.
TEST(MemoryStorageTest, RemainingBytes) {
  char block[8] = {};
  MemoryStorage m;
  // The value -1 tells a closed storage from an open one with nothing left, which gives 0.
  EXPECT_EQ(m.remaining(), -1) << "closed";
  m.openBuffer(1, block, 8);
  EXPECT_EQ(m.remaining(), 8);
  char out[8];
  m.read(out, 3);
  EXPECT_EQ(m.remaining(), 5);
  // Asks for 8 with 5 left; the short read puts the storage in error, yet the remaining count must
  // still be right.
  m.read(out, 8);
  EXPECT_EQ(m.remaining(), 0);
}

class FileStorageTest : public ::testing::Test {
 protected:
  // Runs before each test, so registering the types again in the same process has to be harmless.
  void SetUp() override { RegisterBuiltinFileTypes(); }
  // Gives the name a type, without which write mode refuses to open; the unknown type is enough.
  FileName typed(const std::string& path) {
    FileName n(path);
    n.setType(BuiltinFileType(kTypeUnknown));
    return n;
  }
  // Counts the direct entries only, without going into subfolders. The save test uses it to notice
  // a temporary file left behind.
  size_t entriesIn(const std::string& folder) {
    size_t n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder)) ++n;
    return n;
  }
  testing::TempFolder dir;
};

TEST_F(FileStorageTest, WriteModeNeedsATypedFileName) {
  FileStorage f;
  // The path ends with "/", so this name has a type but no file part, and the type alone must not
  // be enough.
  FileName folder(dir.path());
  folder.setType(BuiltinFileType(kTypeUnknown));
  EXPECT_FALSE(f.open(folder, 2));
  EXPECT_FALSE(f.isOpen());
  EXPECT_FALSE(f.open(FileName(dir / "untyped.bin"), 2));
  EXPECT_FALSE(f.isOpen());
  EXPECT_FALSE(f.open(FileName(dir / "x"), 7));
  EXPECT_FALSE(f.open(FileName(dir / "missing.bin"), 1));
  // A failed open leaves the storage in kError rather than kClosed, so the caller can see that
  // something went wrong.
  EXPECT_EQ(f.state(), IStorage::kError);
}

TEST_F(FileStorageTest, RemainingBytes) {
  const std::string path = dir.write("ten.bin", "0123456789");
  FileStorage f;
  EXPECT_EQ(f.remaining(), -1) << "closed";
  ASSERT_TRUE(f.open(FileName(path), 1));
  EXPECT_EQ(f.remaining(), 10);
  char out[4];
  f.read(out, 4);
  EXPECT_EQ(f.remaining(), 6);
  // A file may be positioned exactly at its end, unlike a MemoryStorage, where the same seek is an
  // error.
  f.seek(0, 2);
  EXPECT_EQ(f.remaining(), 0);
}

TEST_F(FileStorageTest, SaveReplacesTheFileOnlyWhenComplete) {
  std::string target = dir.write("song.ens", "old contents");
  ::chmod(target.c_str(), 0640);
  {
    FileStorage f;
    // The new contents are collected apart from the target and take its place in close, so a
    // reader never meets a half-written file.
    ASSERT_TRUE(f.open(typed(target), 2));
    EXPECT_EQ(f.write("new", 3), 3u);
    EXPECT_EQ(testing::TempFolder::read(target), "old contents");  // untouched while writing
    EXPECT_TRUE(f.close());
  }
  EXPECT_EQ(testing::TempFolder::read(target), "new");
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The replacement takes over the permissions of the old file; 0640 was set beforehand so that a
  // default mode would show up.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(entriesIn(dir.path()), 1u);  // no temporary file left

  {
    FileStorage f;
    ASSERT_TRUE(f.open(typed(target), 2));
    f.write("partial", 7);
    // Drops the seven bytes written so far instead of installing them; the target keeps "new" and
    // the folder its single entry.
    f.discard();
  }
  EXPECT_EQ(testing::TempFolder::read(target), "new");
  EXPECT_EQ(entriesIn(dir.path()), 1u);

  ::chmod(target.c_str(), 0444);
  FileStorage readOnly;
  // Replacing a file needs write permission for its folder only, so open has to look at the
  // target's own permission to respect a read-only file.
  EXPECT_FALSE(readOnly.open(typed(target), 2));
  EXPECT_EQ(testing::TempFolder::read(target), "new");

  FileStorage noFolder;
  // Parent folders are not created on the way.
  EXPECT_FALSE(noFolder.open(typed(dir / "missing/x.ens"), 2));
}

TEST_F(FileStorageTest, ReadStatesAndSeeks) {
  std::string path = dir.write("data.bin", "0123456789");
  FileStorage f;
  ASSERT_TRUE(f.open(FileName(path), 1));
  char out[16] = {};
  EXPECT_EQ(f.read(out, 4), 4u);
  EXPECT_EQ(f.state(), IStorage::kOk);
  EXPECT_EQ(f.tell(), 4);
  f.seek(-2, 2);
  // 10 - 2 = 8, so the next read of 4 gets the last 2 bytes and sets the error.
  EXPECT_EQ(f.tell(), 8);
  EXPECT_EQ(f.read(out, 4), 2u);
  EXPECT_EQ(f.state(), IStorage::kError);
  EXPECT_EQ(f.read(out, 1), 0u);
  f.seek(0, 0);  // clears the error
  EXPECT_EQ(f.state(), IStorage::kOk);
  EXPECT_EQ(f.read(out, 10), 10u);
  EXPECT_TRUE(f.close());
  // With nothing open any more, a second close answers false.
  EXPECT_FALSE(f.close());

  ASSERT_TRUE(f.open(FileName(path), 1));
  EXPECT_EQ(f.write("x", 1), 0u);  // opened for reading only
  EXPECT_EQ(f.state(), IStorage::kError);
  EXPECT_FALSE(f.close());        // close reports the failed transfer

  FileStorage closed;
  // Calls on a storage that was never opened do nothing and answer -1 or 0.
  closed.seek(0, 0);
  EXPECT_EQ(closed.tell(), -1);
  EXPECT_EQ(closed.read(out, 1), 0u);
  EXPECT_EQ(closed.write(out, 1), 0u);
}

TEST_F(FileStorageTest, TellBeyondTheIntRangeIsAnError) {
  // One row: the file length to set, then the position and the state expected after seeking to the
  // end.
  struct Case {
    off_t size;
    int tell;
    int state;
  };
  const Case cases[] = {
      {0, 0, IStorage::kOk},
      {off_t{INT_MAX}, INT_MAX, IStorage::kOk},
      {off_t{INT_MAX} + 1, -1, IStorage::kError},
      {(off_t{1} << 32) + 5, -1, IStorage::kError},
  };
  const std::string path = dir.write("big.bin", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<long long>(c.size));
    // A sparse file: the size costs no disk space.
    ASSERT_EQ(::truncate(path.c_str(), c.size), 0);
    FileStorage f;
    ASSERT_TRUE(f.open(FileName(path), 1));
    f.seek(0, 2);
    // The position is an int, so INT_MAX is the last one it can tell. Cut to 32 bits, 2^32 + 5
    // would look like a believable 5, hence the -1 and the error.
    EXPECT_EQ(f.tell(), c.tell);
    EXPECT_EQ(f.state(), c.state);
    f.seek(0, 0);  // a position in range again clears the error
    EXPECT_EQ(f.tell(), 0);
    EXPECT_EQ(f.state(), IStorage::kOk);
  }
}

TEST_F(FileStorageTest, ReadWriteModeCreatesTheFile) {
  FileStorage f;
  FileName name = typed(dir / "rw.bin");
  ASSERT_TRUE(f.open(name, 3));
  EXPECT_EQ(f.write("abc", 3), 3u);
  // Writing and reading share one position, now 3; without going back the read would start at the
  // end and find nothing.
  f.seek(0, 0);
  char out[3] = {};
  EXPECT_EQ(f.read(out, 3), 3u);
  EXPECT_EQ(std::string(out, 3), "abc");
  EXPECT_EQ(f.fileName(), name);
  EXPECT_TRUE(f.close());
  EXPECT_EQ(testing::TempFolder::read(dir / "rw.bin"), "abc");
}

// Reading and updating take regular files only, and refuse the others at once: a FIFO without a
// writer, a folder and a device node.
TEST_F(FileStorageTest, ReadsOnlyRegularFiles) {
  // An ordinary blocking open of a FIFO for reading waits for a writer, so a lost check would hang
  // this test rather than fail it.
  ASSERT_EQ(::mkfifo((dir / "fifo.bin").c_str(), 0600), 0);
  dir.mkdir("sub");
  for (const std::string& path : {dir / "fifo.bin", dir / "sub", std::string("/dev/null")}) {
    for (const int mode : {1, 3}) {
      SCOPED_TRACE(path + " mode " + std::to_string(mode));
      FileStorage f;
      EXPECT_FALSE(f.open(typed(path), mode));
      EXPECT_EQ(f.state(), IStorage::kError);
    }
  }
  dir.write("plain.bin", "xyz");
  FileStorage f;
  ASSERT_TRUE(f.open(typed(dir / "plain.bin"), 1));
  char out[3] = {};
  EXPECT_EQ(f.read(out, 3), 3u);
  EXPECT_EQ(std::string(out, 3), "xyz");
}

TEST(BinaryStreamTest, EncodesInBothByteOrders) {
  MemoryStorage m;
  // No byte order is set on the stream below, so the first half also pins down the default, low
  // byte first.
  m.openOwned(2, 0, 64);
  BinaryStream s(&m);
  s.writeUInt8(0xAB);
  s.writeBool(true);
  s.writeUInt16(0x1234);
  s.writeUInt32(0x01020304);
  s.writeString("ABC");
  s.writeString("");
  // From here on the high byte comes first, in string lengths as well as in numbers.
  s.setByteOrder(2);
  s.writeUInt16(0x1234);
  s.writeUInt32(0x01020304);
  s.writeString("Z");
  // Strings are a four-byte length and the characters, with no terminator. The explicit 30 (19 +
  // 11 bytes) keeps the zeros inside the text, and "ABC" stands apart because its letters would
  // otherwise be read as further hex digits of the escape before it.
  const std::string expected(
      "\xAB\x01\x34\x12\x04\x03\x02\x01\x03\x00\x00\x00" "ABC" "\x00\x00\x00\x00"
      "\x12\x34\x01\x02\x03\x04\x00\x00\x00\x01Z",
      30);
  EXPECT_EQ(bytesOf(m), expected);

  MemoryStorage in;
  // The cast is needed because the storage takes a writable block; mode 1 only reads from it.
  in.openBuffer(1, const_cast<char*>(expected.data()), static_cast<unsigned>(expected.size()));
  BinaryStream r(&in);
  EXPECT_EQ(r.readUInt8(), 0xAB);
  EXPECT_EQ(r.readInt8(), 1);
  EXPECT_EQ(r.readUInt16(), 0x1234);
  EXPECT_EQ(r.readInt32(), 0x01020304);
  std::string text;
  r.readString(text);
  EXPECT_EQ(text, "ABC");
  r.readString(text);
  EXPECT_EQ(text, "");
  // 0 selects the same high-byte-first order as the 2 used for writing.
  r.setByteOrder(0);
  EXPECT_EQ(r.readUInt16(), 0x1234);
  EXPECT_EQ(r.readUInt32(), 0x01020304u);
  r.readString(text);
  EXPECT_EQ(text, "Z");
  // Ending exactly at the end shows that every read took as many bytes as its write had put there.
  EXPECT_EQ(in.state(), IStorage::kAtEnd);
}

TEST(BinaryStreamTest, FloatsAndShortStrings) {
  // 0x3F800000 is 1.0f. Then come two short strings, each with a one-byte length: 0 and 2.
  unsigned char bigEndianOne[] = {0x3F, 0x80, 0x00, 0x00, 0x00, 0x02, 'h', 'i'};
  MemoryStorage m;
  m.openBuffer(1, bigEndianOne, sizeof bigEndianOne);
  BinaryStream s(&m);
  s.setByteOrder(0);
  EXPECT_EQ(s.readFloat(), 1.0f);
  // The caller owns the returned array and frees it with delete[], for an empty text too.
  char* empty = s.readShortString();
  EXPECT_STREQ(empty, "");
  delete[] empty;
  char* hi = s.readShortString();
  EXPECT_STREQ(hi, "hi");
  delete[] hi;
}

TEST(BinaryStreamTest, DamagedLengthsNeverAllocateBeyondTheData) {
  unsigned char allOnes[] = {0xFF, 0xFF, 0xFF, 0xFF, 'x'};
  MemoryStorage m;
  m.openBuffer(1, allOnes, sizeof allOnes);
  BinaryStream s(&m);
  std::string out;
  // The largest possible length is refused by an exception instead of being cut to the data.
  EXPECT_THROW(s.readString(out), std::length_error);

  unsigned char big[] = {0x00, 0xCA, 0x9A, 0x3B, 'a', 'b', 'c'};  // claims 1e9 characters
  // Opening again replaces the block and clears the state; the stream goes on working because it
  // refers to the storage, not to the block.
  m.openBuffer(1, big, sizeof big);
  s.readString(out);
  // The bytes give 0x3B9ACA00 characters, but only three are left, so the text is cut to those and
  // the storage reports the error.
  EXPECT_EQ(out, "abc");
  EXPECT_EQ(m.state(), IStorage::kError);

  unsigned char shortLen[] = {0x05, 'a'};
  m.openBuffer(1, shortLen, sizeof shortLen);
  char* text = s.readShortString();
  // The length says 5 and one character follows; the result is still terminated after what was
  // read.
  EXPECT_STREQ(text, "a");
  delete[] text;
  EXPECT_EQ(s.readUInt32(), 0u);  // a read past the end gives zero, not garbage
}

TEST(BinaryStreamTest, RandomAndTruncatedInputNeverCrashes) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(12345);
  for (int round = 0; round < 500; ++round) {
    // 0 to 39 bytes, so an empty block is among the inputs.
    std::vector<unsigned char> data(rng() % 40);
    for (auto& b : data) b = static_cast<unsigned char>(rng());
    MemoryStorage m;
    m.openBuffer(1, data.data(), static_cast<unsigned>(data.size()));
    BinaryStream s(&m);
    s.setByteOrder(1 + static_cast<int>(rng() % 2));
    for (int op = 0; op < 12; ++op) {
      std::string text;
      switch (rng() % 5) {
        case 0:
          s.readUInt32();
          break;
        case 1:
          // An exception for an impossible length is an accepted outcome; the size limit below
          // must hold after it too.
          try {
            s.readString(text);
          } catch (const std::length_error&) {
          }
          EXPECT_LE(text.size(), data.size());
          break;
        case 2:
          delete[] s.readShortString();
          break;
        case 3:
          s.readFloat();
          break;
        default:
          s.readUInt16();
          break;
      }
    }
    // Running out of data may end in an error, but must never close the storage, not even one over
    // an empty block.
    EXPECT_NE(m.state(), IStorage::kClosed);
  }
}

TEST_F(FileStorageTest, FileStreamRoundTrip) {
  FileName name = typed(dir / "stream.bin");
  FileStream out;
  ASSERT_TRUE(out.open(name, 2));
  out.writeString("hello");
  out.writeUInt32(7);
  // Must come before the second open, since the target gets its contents only when the writer
  // closes.
  EXPECT_TRUE(out.close());
  FileStream in;
  ASSERT_TRUE(in.open(name, 1));
  std::string text;
  in.readString(text);
  EXPECT_EQ(text, "hello");
  EXPECT_EQ(in.readUInt32(), 7u);
  // All 13 bytes (4 + 5 + 4) are used up, yet a file stays kOk here where a MemoryStorage would
  // report kAtEnd.
  EXPECT_EQ(in.file().state(), IStorage::kOk);
}

}  // namespace
}  // namespace VM::QB
