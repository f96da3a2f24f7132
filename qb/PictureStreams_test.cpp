// Pictures read from files and memory storages through the picture stream.
#include "qb/PictureStreams.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Picture.h"
#include "qb/FileTypes.h"
#include "qb/TempFolderTestSupport.h"

namespace VM::QB {
namespace {

// Checks StoragePictureStream through real pictures: a TGA written to a file and read back, then a
// record in memory and a stream without a storage. The writer closes the file before the second
// FileStream opens it, and the byte count written must equal what the reader finds remaining.
TEST(StoragePictureStream, PicturesRoundTripThroughAFileAndSizesAreBounded) {
  RegisterBuiltinFileTypes();
  testing::TempFolder dir;
  VM::WKA::Picture p;
  ASSERT_TRUE(p.setSize(3, 2, true));
  for (int i = 0; i < 6; ++i) p.pixels()[i] = 0x10203040u * uint32_t(i + 1);
  const std::string path = dir.write("pic.tga", "");
  {
    FileStream out;
    FileName name(path);
    name.setType(BuiltinFileType(kTypeUnknown));
    ASSERT_TRUE(out.open(name, 2));
    StoragePictureStream s(out);
    // An 18-byte TGA header plus 3 * 2 pixels of 4 bytes.
    EXPECT_EQ(p.writeTGA(s), 18u + 24u);
    ASSERT_TRUE(out.close());
  }
  FileStream in;
  ASSERT_TRUE(in.open(FileName(path), 1));
  StoragePictureStream s(in);
  EXPECT_EQ(s.remaining(), 42u);
  EXPECT_FALSE(s.seek(43));  // behind the end
  ASSERT_TRUE(s.seek(0));
  VM::WKA::Picture q;
  ASSERT_TRUE(q.readTGA(s, true));
  EXPECT_EQ(q.pixel(2, 1), p.pixel(2, 1));
  EXPECT_EQ(s.remaining(), 0u);
  EXPECT_FALSE(q.readTGA(s, true));  // nothing left: refused, picture kept
  EXPECT_EQ(q.width(), 3);
}

TEST(StoragePictureStream, MemoryStoragesAndSwappedOrder) {
  // The orientation and frame count expected below are the 2 at offset 8 and the 5 at offset 12;
  // the bytes after that are zero.
  uint8_t record[33] = {1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 5};
  MemoryStorage m;
  m.openBuffer(1, record, sizeof record);
  StoragePictureStream s(&m, true);  // values stored byte-swapped
  EXPECT_EQ(s.remaining(), 33u);
  VM::WKA::Picture p;
  ASSERT_TRUE(p.read(s));
  EXPECT_TRUE(p.transparent());
  EXPECT_EQ(p.orientation(), 2u);
  EXPECT_EQ(p.frameCount(), 5u);
  StoragePictureStream none(nullptr, false);
  EXPECT_EQ(none.remaining(), 0u);
  EXPECT_FALSE(p.read(none));
}

}  // namespace
}  // namespace VM::QB
