// TGA and BMP data: what they read as, the round trip, and the refusal of damaged files.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "platform/Picture.h"

namespace VM::WKA {
namespace {

using Bytes = std::vector<uint8_t>;

// Stores the low byte first and drops whatever lies above bit 15, so 0x12345 becomes 45 23.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
// The low half goes first, which gives little-endian order: 0x01020304 is stored as 04 03 02 01.
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// Builds a TGA image from its fields: 18 header bytes, idLength filler bytes, then data unchanged.
// The stated size is not compared with data, so a test can claim dimensions whose pixels are
// absent.
struct Tga {
  uint8_t type = 2, depth = 32, descriptor = 0x20, idLength = 0;
  uint16_t width = 2, height = 2;
  Bytes data;  // pixel bytes as stored
  Bytes make() const {
    Bytes b = {idLength, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16(b, width);
    Put16(b, height);
    b.push_back(depth);
    b.push_back(descriptor);
    for (int i = 0; i < idLength; ++i) b.push_back(0xEE);
    b.insert(b.end(), data.begin(), data.end());
    return b;
  }
};

// Builds a BMP image with 14 + 40 header bytes. Fields are written as given, so headerSize changes
// the stated number but not the bytes laid out.
struct Bmp {
  int32_t width = 3, height = 2;
  uint16_t bits = 24;
  uint32_t compression = 0, offset = 54, headerSize = 40;
  Bytes data;  // bytes from the offset on
  Bytes make() const {
    Bytes b = {'B', 'M'};
    Put32(b, uint32_t(offset + data.size()));
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, headerSize);
    Put32(b, uint32_t(width));
    Put32(b, uint32_t(height));
    Put16(b, 1);
    Put16(b, bits);
    Put32(b, compression);
    for (int i = 0; i < 5; ++i) Put32(b, 0);
    // Fills the gap between the 54 header bytes and the pixels; an offset of 70 adds 16 bytes of
    // 0xDD. An offset below 54 would cut the header instead.
    b.resize(offset, 0xDD);
    b.insert(b.end(), data.begin(), data.end());
    return b;
  }
};

// The stream only refers to b, so each call starts at byte 0 and b has to live until the read
// returns.
bool ReadTga(Picture& p, const Bytes& b, bool detect = false) {
  BytePictureStream s(b);
  return p.readTGA(s, detect);
}
bool ReadBmp(Picture& p, const Bytes& b) {
  BytePictureStream s(b);
  return p.readBMP(s);
}

// A picture whose state a refused read must leave as it is.
void Sentinel(Picture& p) {
  // The size comes first because setSize puts origin and clip back to their defaults.
  p.setSize(3, 1, true);
  p.pixels()[0] = 0x11111111u;
  p.pixels()[1] = 0x22222222u;
  p.pixels()[2] = 0x33333333u;
  p.setOrigin(TPoint(1, 1));
  p.setClipRect(TRect(0, 0, 1, 1));
}
void ExpectSentinel(const Picture& p, const char* what) {
  EXPECT_EQ(p.width(), 3) << what;
  EXPECT_EQ(p.height(), 1) << what;
  EXPECT_EQ(p.pixel(1, 0), 0x22222222u) << what;
  EXPECT_EQ(p.origin(), TPoint(1, 1)) << what;
  EXPECT_TRUE(p.clipOn()) << what;
  EXPECT_FALSE(p.transparent()) << what;
}

TEST(PictureTga, DepthsReadAsTheirPixels) {
  Tga t16;
  t16.depth = 16;
  // Five-bit channels move up by 3 bits, so 31 reads as 248 (0xF8). 0x8000 and 0x7FFF both come
  // out opaque whatever their bit 15, while 0x0000 gets alpha 0, and that is what detection finds.
  t16.data = {0x00, 0x00, 0x00, 0x80, 0xFF, 0x7F, 0x1F, 0x00};  // 0x0000, 0x8000, 0x7FFF, 0x001F
  Picture p;
  ASSERT_TRUE(ReadTga(p, t16.make(), true));
  EXPECT_EQ(p.pixel(0, 0), 0x00000000u);
  EXPECT_EQ(p.pixel(1, 0), 0xFF000000u);
  EXPECT_EQ(p.pixel(0, 1), 0xFFF8F8F8u);
  EXPECT_EQ(p.pixel(1, 1), 0xFF0000F8u);
  EXPECT_TRUE(p.transparent());

  Tga t24;
  t24.depth = 24;
  t24.width = 1;
  // TGA rows have no padding: the second row starts at byte 3. Bytes are blue, green, red, and the
  // alpha read is 255, so detection clears the transparent state left by the 16-bit picture.
  t24.data = {1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(ReadTga(p, t24.make(), true));
  EXPECT_EQ(p.pixel(0, 0), 0xFF030201u);
  EXPECT_EQ(p.pixel(0, 1), 0xFF060504u);
  EXPECT_FALSE(p.transparent());

  Tga t32;  // bottom row first (descriptor bit 5 clear), with an identification field
  t32.descriptor = 0;
  t32.idLength = 5;
  t32.width = 1;
  t32.data = {1, 2, 3, 0x80, 4, 5, 6, 0xFF};
  ASSERT_TRUE(ReadTga(p, t32.make(), false));
  EXPECT_EQ(p.pixel(0, 0), 0xFF060504u);
  EXPECT_EQ(p.pixel(0, 1), 0x80030201u);
  EXPECT_FALSE(p.transparent());  // not detected
  EXPECT_FALSE(p.clipOn());
}

TEST(PictureTga, WrittenPicturesReadBackWithAlpha) {
  Picture p;
  ASSERT_TRUE(p.setSize(5, 3, true));
  // The multiples run up to 0x0F1E2D3C without a carry between bytes, so the 15 pixels differ and
  // their alphas are 1 to 15. Detection must therefore find the picture transparent after the
  // round trip.
  for (int i = 0; i < 15; ++i) p.pixels()[i] = 0x01020304u * uint32_t(i + 1);
  Bytes bytes;
  BytePictureStream out(&bytes);
  EXPECT_EQ(p.writeTGA(out), 18u + 4 * 15);
  ASSERT_EQ(bytes.size(), 18u + 4 * 15);
  EXPECT_EQ(bytes[2], 2);
  EXPECT_EQ(bytes[16], 32);
  EXPECT_EQ(bytes[17], 0);
  uint32_t first = 0;
  std::memcpy(&first, &bytes[18], 4);
  EXPECT_EQ(first, p.pixel(0, 2));  // bottom row first
  Picture q;
  ASSERT_TRUE(ReadTga(q, bytes, true));
  ASSERT_EQ(q.width(), 5);
  ASSERT_EQ(q.height(), 3);
  EXPECT_EQ(std::memcmp(p.pixels(), q.pixels(), 60), 0);
  EXPECT_TRUE(q.transparent());
}

TEST(PictureTga, DamagedOrUnsupportedFilesAreRefusedAndChangeNothing) {
  const Bytes good = Tga{}.make();
  // The default Tga holds no pixel bytes, so the cuts run from 0 to 17, all inside the header.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    Picture p;
    Sentinel(p);
    EXPECT_FALSE(ReadTga(p, Bytes(good.begin(), good.begin() + cut), true)) << cut;
    ExpectSentinel(p, "truncated");
  }
  auto refused = [](Tga t, const char* what) {
    // 64 bytes are more than a 2 x 2 picture needs even at 64 bits (32 bytes), so in the type and
    // depth loops the refusal comes from the header field and not from missing pixels.
    t.data.assign(64, 0);
    Picture p;
    Sentinel(p);
    EXPECT_FALSE(ReadTga(p, t.make())) << what << " " << int(t.type) << " " << int(t.depth);
    ExpectSentinel(p, what);
  };
  for (int type = 0; type < 256; ++type) {
    Tga t;
    t.type = uint8_t(type);
    if (type != 2) refused(t, "type");
  }
  for (int depth = 0; depth <= 64; ++depth) {
    Tga t;
    t.depth = uint8_t(depth);
    if (depth != 16 && depth != 24 && depth != 32) refused(t, "depth");
  }
  // At 32 bits 16384 x 16384 would take 1 GiB, against 64 bytes present.
  struct Size {
    uint16_t w, h;
  } sizes[] = {{0, 2}, {2, 0}, {16385, 1}, {1, 16385}, {65535, 65535}, {16384, 16384}};
  for (const Size& s : sizes) {  // none of them has its data: refused before memory is taken
    Tga t;
    t.width = s.w;
    t.height = s.h;
    refused(t, "size");
  }
}

TEST(PictureBmp, RowsArePaddedAndStoredBottomUp) {
  for (int width : {3, 4, 5, 6, 7, 8}) {
    Bmp b;
    b.width = width;
    b.height = 2;
    for (int y = 0; y < 2; ++y) {  // bottom row first
      for (int x = 0; x < width; ++x) b.data.insert(b.data.end(), {uint8_t(x), uint8_t(y), 0x40});
      // A row of 3 x width bytes is padded to a multiple of 4, which takes width % 4 bytes: width
      // 5 gives 15 + 1 and width 7 gives 21 + 3. A reader that miscounts would show 0x99 in a
      // pixel or shift the next row.
      for (int i = 0; i < width % 4; ++i) b.data.push_back(0x99);
    }
    Picture p;
    ASSERT_TRUE(ReadBmp(p, b.make())) << width;
    for (int x = 0; x < width; ++x) {
      // Blue carries the column and green the stored row, so stored row 0 has to appear as picture
      // row 1.
      EXPECT_EQ(p.pixel(x, 1), 0xFF400000u | uint32_t(x)) << width;
      EXPECT_EQ(p.pixel(x, 0), 0xFF400100u | uint32_t(x)) << width;
    }
  }
  Bmp top;  // a negative height: rows stored top first, read without the flip
  top.height = -2;
  top.width = 1;
  top.data = {1, 2, 3, 0, 4, 5, 6, 0};
  Picture p;
  ASSERT_TRUE(ReadBmp(p, top.make()));
  EXPECT_EQ(p.height(), 2);
  EXPECT_EQ(p.pixel(0, 0), 0xFF030201u);
  EXPECT_EQ(p.pixel(0, 1), 0xFF060504u);

  Bmp b32;  // 32 bits, read from the stated offset with alpha as stored
  b32.bits = 32;
  b32.width = 1;
  b32.offset = 70;
  // Four bytes per pixel leave nothing to pad. The first four belong to the bottom row and so land
  // at (0, 1).
  b32.data = {1, 2, 3, 0x80, 4, 5, 6, 0x7F};
  ASSERT_TRUE(ReadBmp(p, b32.make()));
  EXPECT_EQ(p.pixel(0, 0), 0x7F060504u);
  EXPECT_EQ(p.pixel(0, 1), 0x80030201u);
}

TEST(PictureBmp, DamagedOrUnsupportedFilesAreRefusedAndChangeNothing) {
  Bmp valid;
  // Two rows of 9 pixel bytes and 3 padding bytes give a file of 78 bytes. The cuts go up to 77,
  // so a file lacking just its last padding byte is refused too.
  valid.data.assign(2 * (9 + 3), 0x10);
  const Bytes good = valid.make();
  for (size_t cut = 0; cut < good.size(); ++cut) {
    Picture p;
    Sentinel(p);
    EXPECT_FALSE(ReadBmp(p, Bytes(good.begin(), good.begin() + cut))) << cut;
    ExpectSentinel(p, "truncated");
  }
  auto refused = [](const Bmp& b, const char* what) {
    Picture p;
    Sentinel(p);
    EXPECT_FALSE(ReadBmp(p, b.make())) << what;
    ExpectSentinel(p, what);
  };
  for (int bits = 0; bits <= 64; ++bits) {
    if (bits == 24 || bits == 32) continue;
    Bmp b = valid;
    b.bits = uint16_t(bits);
    refused(b, "bit count");
  }
  for (uint32_t compression : {1u, 2u, 3u}) {
    Bmp b = valid;
    b.compression = compression;
    refused(b, "compression");
  }
  Bmp header = valid;
  header.headerSize = 108;
  refused(header, "header size");
  Bytes signature = good;
  signature[1] = 'A';
  Picture p;
  Sentinel(p);
  EXPECT_FALSE(ReadBmp(p, signature));
  ExpectSentinel(p, "signature");
  // INT_MIN has no positive counterpart in 32 bits, and -16385 stands for 16385 rows stored top
  // first. A height of 16384 would need 196608 bytes of rows where 24 are present.
  for (int64_t h : {int64_t(INT_MIN), int64_t(INT_MAX), int64_t(0), int64_t(-16385), int64_t(16384)}) {
    Bmp b = valid;
    b.height = int32_t(h);
    refused(b, "height");
  }
  // Unlike the height, a negative width has no meaning of its own and is refused.
  for (int32_t w : {0, -3, 16385, 65535, INT_MAX}) {
    Bmp b = valid;
    b.width = w;
    refused(b, "width");
  }
  Bmp far = valid;  // an offset behind the end of the data
  // make() pads the file up to this offset, so it is exactly 1000000 bytes long and the pixels
  // would start at its very end.
  far.offset = 1000000;
  far.data.clear();
  refused(far, "offset");
}

}  // namespace
}  // namespace VM::WKA
