// Panel pictures in records and program pictures from resources, both read by the picture's
// own TGA reader.
#include "structure/ui-records/PanelPicture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/MessageError.h"
#include "io/FileHeader.h"
#include "io/MemStreamTestSupport.h"
#include "platform/Resource.h"
#include "structure/ui-records/IBmp.h"

namespace {

// A record of version 349 holding one picture with the TGA bytes given.
void WriteRecordWithImage(MemStream& m, const std::vector<uint8_t>& tga) {
  m.i32(1);
  m.str("c:\\pics\\knob.tga");
  m.i32(1);  // data follow
  m.i32(1);  // record version
  m.str("knob");
  m.i32(1);  // properties: version, transparent, orientation, frames, flags, four borders
  const uint8_t transparent = 1;
  m.raw(&transparent, 1);
  for (int32_t v : {2, 3, 2, 0, 0, 4, 5}) m.i32(v);
  m.raw(tga.data(), static_cast<unsigned>(tga.size()));
}

std::vector<uint8_t> Tga(uint8_t type, uint8_t depth, std::vector<uint8_t> data) {
  const uint8_t head[18] = {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, depth, 0x20};
  data.insert(data.begin(), head, head + sizeof head);
  return data;
}

TEST(PanelPictureRecord, PropertiesAndAnyReadableDepthAreRead) {
  MemStream m;
  WriteRecordWithImage(m, Tga(2, 24, {1, 2, 3, 4, 5, 6}));
  auto pic = ReadPictureRef(m.in(), 349);
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->shortName, TStr("knob"));
  EXPECT_TRUE(pic->image.transparent());  // from the record, not detected
  EXPECT_EQ(pic->image.orientation(), 2u);
  EXPECT_EQ(pic->image.frameCount(), 3u);
  EXPECT_EQ(pic->image.borderFlags(), 2u);
  EXPECT_EQ(pic->image.leftBorder(), 4);
  EXPECT_EQ(pic->image.rightBorder(), 5);
  EXPECT_EQ(pic->image.pixel(1, 0), 0xFF060504u);
  EXPECT_EQ(m.position(), m.size());

  MemStream again;  // written back: the same bytes, the image as 32 bits
  WritePictureRef(again.out(), pic.get());
  auto back = ReadPictureRef(again.in(), 349);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->image.pixel(1, 0), 0xFF060504u);
  EXPECT_EQ(back->image.frameCount(), 3u);
}

TEST(PanelPictureRecord, DamagedImagesAreRefusedWithTheMessage) {
  const std::vector<uint8_t> damaged[] = {
      Tga(10, 32, std::vector<uint8_t>(8, 0)),  // run-length encoded
      Tga(2, 8, std::vector<uint8_t>(8, 0)),    // unsupported depth
      Tga(2, 32, std::vector<uint8_t>(7, 0)),   // pixels cut short
      std::vector<uint8_t>(10, 0),              // header cut short
  };
  for (const auto& tga : damaged) {
    MemStream m;
    WriteRecordWithImage(m, tga);
    try {
      ReadPictureRef(m.in(), 349);
      ADD_FAILURE() << "not refused";
    } catch (const TMessageError& e) {
      EXPECT_EQ(e.Id(), kMessageNotValidFile);
    }
  }
}

TEST(IBmpResources, PicturesLoadFromTheResourcesAndDamagedOnesChangeNothing) {
  static const std::vector<uint8_t> good = Tga(2, 32, {1, 2, 3, 0xFF, 4, 5, 6, 0x80});
  static const std::vector<uint8_t> bad = Tga(2, 32, {1, 2, 3});
  const platform::ResourceEntry entries[] = {
      {"PICTURE", 7u, good.data(), good.size()},
      {"PICTURE", 8u, bad.data(), bad.size()},
      {"TGAX", 7600u, good.data(), good.size()},
  };
  const platform::ResourceModule module{entries, 3, nullptr, 0};
  platform::ScopedInstanceModule scope(&module);
  IBmp pic;
  ASSERT_TRUE(pic.LoadResource(7));
  EXPECT_EQ(pic.GetWidth(), 2);
  EXPECT_EQ(pic.GetHeight(), 1);
  EXPECT_EQ(pic.pixel(1, 0), 0x80060504u);
  EXPECT_FALSE(pic.transparent());  // loaded without detection
  EXPECT_FALSE(pic.LoadResource(8));
  EXPECT_FALSE(pic.LoadResource(9));
  EXPECT_EQ(pic.pixel(1, 0), 0x80060504u);
  IBmp high;
  EXPECT_TRUE(high.LoadResource(7600));
  EXPECT_FALSE(high.LoadResource(7601));
}

}  // namespace
