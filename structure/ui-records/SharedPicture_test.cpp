// Shared pictures in records and files, tinted pictures, picture files, and program pictures
// from resources.
#include "structure/ui-records/SharedPicture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/MessageError.h"
#include "io/FileHeader.h"
#include "io/MemStreamTestSupport.h"
#include "platform/MessageBox.h"
#include "platform/Resource.h"
#include "qb/FileTypes.h"
#include "qb/TempFolderTestSupport.h"
#include "structure/ui-records/IBmp.h"

namespace {

// Every test leaves both registries empty.
class SharedPictureTest : public ::testing::Test {
 protected:
  // The counts are checked before ExitSharedPictures, because that call empties both registries
  // and would hide a picture left behind.
  void TearDown() override {
    EXPECT_EQ(SharedPictureCount(), 0u);
    EXPECT_EQ(TintedPictureCount(), 0u);
    ExitSharedPictures();
  }
};

// Distinct client identities.
const int kModuleA = 0, kModuleB = 0, kModuleC = 0;
// A client is told apart by its address, so three separate ints serve although each holds 0.
PictureClient A = &kModuleA, B = &kModuleB, C = &kModuleC;

// A record of version 349 holding one picture with the TGA bytes given.
void WriteRecordWithImage(MemStream& m, const std::vector<uint8_t>& tga, const char* name = "c:\\pics\\knob.tga") {
  // Presence word. ReadPictureRef expects it at versions 332 and 349 but not at 331, so this
  // helper suits the newer form.
  m.i32(1);
  m.str(name);
  m.i32(1);  // data follow
  m.i32(1);  // record version
  m.str("knob");
  m.i32(1);  // properties: version, transparent, orientation, frames, flags, four borders
  const uint8_t transparent = 1;
  m.raw(&transparent, 1);
  // After the transparent byte come orientation 2, frames 3, flags 2 and borders 0, 0, 4 and 5;
  // the last two are read back as left and right.
  for (int32_t v : {2, 3, 2, 0, 0, 4, 5}) m.i32(v);
  m.raw(tga.data(), static_cast<unsigned>(tga.size()));
}

// Puts an 18-byte TGA header in front of the pixel bytes. Width and height fill just their low
// bytes, so neither may exceed 255. The data length is not compared with the size, which lets
// tests build pictures that are cut short. Descriptor 0x20 means top row first, 0 bottom row
// first.
std::vector<uint8_t> Tga(uint8_t type, uint8_t depth, std::vector<uint8_t> data, uint8_t descriptor = 0x20, int w = 2, int h = 1) {
  const uint8_t head[18] = {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(w), 0, uint8_t(h), 0, depth, descriptor};
  data.insert(data.begin(), head, head + sizeof head);
  return data;
}

// A shared picture of w x h pixels, pixel i = base + i.
IBmp* MakeShared(const char* name, int w, int h, uint32_t base) {
  auto image = std::make_unique<IBmp>();
  image->setSize(w, h, true);
  for (int i = 0; i < w * h; ++i) image->pixels()[i] = base + static_cast<uint32_t>(i);
  // Nothing here keeps the TSharedPicture; the registry lists it until its last client is released
  // or ExitSharedPictures runs. A test therefore adds a client and releases through the returned
  // IBmp.
  return (new TSharedPicture(std::move(image), name))->GetPicture();
}

std::vector<uint8_t> Bytes(MemStream& m) { return m.bytes(); }

TEST_F(SharedPictureTest, PropertiesAndAnyReadableDepthAreRead) {
  MemStream m;
  WriteRecordWithImage(m, Tga(2, 24, {1, 2, 3, 4, 5, 6}));
  IBmp* pic = ReadPictureRef(m.in(), 349, A);
  ASSERT_NE(pic, nullptr);
  TSharedPicture* shared = FindSharedPicture(pic);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->GetShortName(), TStr("knob"));  // the stored one, not the derived one
  EXPECT_EQ(GetSharedPictureFileName(pic), TStr("c:\\pics\\knob.tga"));
  EXPECT_TRUE(pic->transparent());  // from the record, not detected
  EXPECT_EQ(pic->orientation(), 2u);
  EXPECT_EQ(pic->frameCount(), 3u);
  EXPECT_EQ(pic->borderFlags(), 2u);
  EXPECT_EQ(pic->leftBorder(), 4);
  EXPECT_EQ(pic->rightBorder(), 5);
  // The second pixel's bytes 4, 5, 6 are blue, green and red, and 24-bit data gets alpha 0xFF.
  EXPECT_EQ(pic->pixel(1, 0), 0xFF060504u);
  // The record must be used up exactly, since in a file the next field would start here.
  EXPECT_EQ(m.position(), m.size());
  ReleasePictureRef(pic, A);
}

// Three modules on one picture: the file carries the image once and the name twice; read back,
// one picture with three clients. A second save carries the image again.
TEST_F(SharedPictureTest, OneImagePerFileAndOnePicturePerName) {
  IBmp* pic = MakeShared("a/b/knob.tga", 2, 1, 0xFF000010u);
  for (PictureClient c : {A, B, C}) AddPictureClient(pic, c);
  auto save = [&] {
    MemStream m;
    // Without this reset the second save would hold names with flag 0 and no image, and would
    // differ from the first.
    ClearPictureWrittenFlags();
    for (int i = 0; i < 3; ++i) WritePictureRef(m.out(), pic);
    return Bytes(m);
  };
  const std::vector<uint8_t> first = save();
  EXPECT_EQ(save(), first);

  MemStream expected;  // byte for byte: presence, name, flag 1 and the image; then twice name, 0
  expected.i32(1);
  expected.str("a/b/knob.tga");
  expected.i32(1);
  expected.i32(1);
  expected.str("knob");
  expected.i32(1);
  const uint8_t opaque = 0;
  expected.raw(&opaque, 1);
  // MakeShared sets none of these, so the picture's defaults are written: orientation 1, then
  // zeros for frames, flags and borders.
  for (int32_t v : {1, 0, 0, 0, 0, 0, 0}) expected.i32(v);
  // The writer makes 32-bit TGA with descriptor 0. Pixel 0xFF000010 becomes the bytes 10 00 00 FF,
  // blue first and alpha last.
  const std::vector<uint8_t> image = Tga(2, 32, {0x10, 0, 0, 0xFF, 0x11, 0, 0, 0xFF}, 0);
  expected.raw(image.data(), static_cast<unsigned>(image.size()));
  for (int i = 0; i < 2; ++i) {
    expected.i32(1);
    expected.str("a/b/knob.tga");
    expected.i32(0);
  }
  EXPECT_EQ(first, Bytes(expected));

  // All clients go before the read, so the picture read back must come from the stream and not
  // from the registry.
  for (PictureClient c : {A, B, C}) ReleasePictureRef(pic, c);
  EXPECT_EQ(SharedPictureCount(), 0u);

  MemStream back;
  back.raw(first.data(), static_cast<unsigned>(first.size()));
  TInOut& in = back.in();
  IBmp* read[3];
  const PictureClient clients[3] = {A, B, C};
  // The first record carries the image and registers the picture; the other two carry flag 0 and
  // find it by name, so the order of reads matters.
  for (int i = 0; i < 3; ++i) read[i] = ReadPictureRef(in, 349, clients[i]);
  EXPECT_EQ(back.position(), back.size());
  ASSERT_NE(read[0], nullptr);
  EXPECT_EQ(read[1], read[0]);
  EXPECT_EQ(read[2], read[0]);
  EXPECT_EQ(SharedPictureCount(), 1u);
  EXPECT_EQ(FindSharedPicture(read[0])->ClientCount(), 3u);
  EXPECT_EQ(read[0]->pixel(1, 0), 0xFF000011u);
  for (PictureClient c : {A, B, C}) ReleasePictureRef(read[0], c);
}

TEST_F(SharedPictureTest, RecordVersionsDecideThePresenceWordAndTheForm) {
  // Version 331: no presence word, the old form with words top row first.
  MemStream old;
  // Old form: name, width 2, height 1, then one word per pixel with alpha in the top byte, and no
  // image flag.
  old.str("old.tga");
  old.i32(2);
  old.i32(1);
  old.i32(static_cast<int32_t>(0x80112233u));
  old.i32(static_cast<int32_t>(0xFF445566u));
  IBmp* pic = ReadPictureRef(old.in(), 331, A);
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(old.position(), old.size());
  EXPECT_EQ(pic->pixel(0, 0), 0x80112233u);
  EXPECT_EQ(pic->pixel(1, 0), 0xFF445566u);
  EXPECT_EQ(FindSharedPicture(pic)->GetShortName(), TStr("old"));

  // Width 0 (old form) and data flag 0 or below (new form) look the name up.
  MemStream byName;
  byName.str("old.tga");
  byName.i32(0);
  byName.i32(5);
  EXPECT_EQ(ReadPictureRef(byName.in(), 331, B), pic);
  for (int32_t flag : {0, -3}) {
    MemStream ref;
    ref.i32(1);
    ref.str("old.tga");
    ref.i32(flag);
    EXPECT_EQ(ReadPictureRef(ref.in(), 332, C), pic);
    EXPECT_EQ(ref.position(), ref.size());
  }
  // A and B hold one reference each and C two, one from each pass of the loop. A repeated client
  // is counted again, so C is released twice below.
  EXPECT_EQ(FindSharedPicture(pic)->ClientCount(), 4u);
  MemStream unknown;
  unknown.i32(1);
  unknown.str("nowhere.tga");
  unknown.i32(0);
  // An unregistered name with no image to load gives null and leaves no client to release.
  EXPECT_EQ(ReadPictureRef(unknown.in(), 332, A), nullptr);
  MemStream none;  // presence 0 at version 332
  none.i32(0);
  EXPECT_EQ(ReadPictureRef(none.in(), 332, A), nullptr);
  EXPECT_EQ(none.position(), none.size());
  for (PictureClient c : {A, B, C, C}) ReleasePictureRef(pic, c);
}

TEST_F(SharedPictureTest, WritingNothingOrAnUnsharedOrEmptyPictureGivesPresenceZero) {
  // Has a pixel but no TSharedPicture behind it, so there is no name to write.
  IBmp loose;
  loose.setSize(1, 1, true);
  // The opposite case: shared and named, but without a size.
  IBmp* empty = (new TSharedPicture(std::make_unique<IBmp>(), "empty.tga"))->GetPicture();
  AddPictureClient(empty, A);
  // The casts give the braced list one element type, which the range-for needs to deduce it.
  for (const IBmp* p : {static_cast<const IBmp*>(nullptr), static_cast<const IBmp*>(&loose), static_cast<const IBmp*>(empty)}) {
    MemStream m;
    WritePictureRef(m.out(), p);
    MemStream zero;
    zero.i32(0);
    EXPECT_EQ(Bytes(m), Bytes(zero));
  }
  ReleasePictureRef(empty, A);
}

TEST(SharedPictureNames, ShortNames) {
  const struct {
    const char* file;
    const char* shortName;
  } cases[] = {
      {"C:\\pics\\knob.big.tga", "knob.big"}, {"a/b/c.tga", "c"}, {"", "?"},
      {"d:knob.tga", "knob"},                 {"x\\y/z.tga", "y/z"}, {"plain", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(TSharedPicture::DeriveShortName(c.file), TStr(c.shortName)) << c.file;
}

TEST_F(SharedPictureTest, ClientsKeepThePictureUntilTheLastRelease) {
  IBmp* pic = MakeShared("x.tga", 1, 1, 0);
  AddPictureClient(pic, A);
  // Adding A again makes a second entry, so two releases are needed before the picture goes.
  AddPictureClient(pic, A);
  SetSharedPictureShortName(pic, "");
  EXPECT_EQ(FindSharedPicture(pic)->GetShortName(), TStr("?"));
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scope(&sink);
  ReleasePictureRef(pic, B);  // not a client: reported, nothing removed
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text, "ERROR: client not found from the client list!\n");
  ReleasePictureRef(pic, A);
  EXPECT_EQ(SharedPictureCount(), 1u);
  EXPECT_EQ(FindSharedPictureByName("x.tga"), FindSharedPicture(pic));
  EXPECT_EQ(FindSharedPictureByName(""), nullptr);
  ReleasePictureRef(pic, A);
  EXPECT_EQ(SharedPictureCount(), 0u);
  ReleasePictureRef(nullptr, A);  // nothing
}

TEST_F(SharedPictureTest, DamagedRecordsAreRefusedAndRegisterNothing) {
  const std::vector<uint8_t> damaged[] = {
      Tga(10, 32, std::vector<uint8_t>(8, 0)),  // run-length encoded
      Tga(2, 8, std::vector<uint8_t>(8, 0)),    // unsupported depth
      Tga(2, 32, std::vector<uint8_t>(7, 0)),   // pixels cut short
      std::vector<uint8_t>(10, 0),              // header cut short
  };
  // Streams 0 to 3 use the new form at version 349, 4 and 5 the old one at 331; the loop below
  // picks the version by index.
  std::vector<MemStream> streams(6);
  for (size_t i = 0; i < 4; ++i) WriteRecordWithImage(streams[i], damaged[i]);
  // Old form: more pixels than the limit, and more than the record holds.
  streams[4].str("big.tga");
  streams[4].i32(16384);
  streams[4].i32(16384);
  streams[5].str("short.tga");
  // 100 by 100 asks for 10000 pixel words, but one follows.
  streams[5].i32(100);
  streams[5].i32(100);
  streams[5].i32(1);
  for (size_t i = 0; i < streams.size(); ++i) {
    try {
      ReadPictureRef(streams[i].in(), i < 4 ? 349 : 331, A);
      // Reached when nothing was thrown. ADD_FAILURE does not stop the loop, so the remaining
      // cases still run.
      ADD_FAILURE() << "case " << i << " not refused";
    } catch (const TMessageError& e) {
      EXPECT_EQ(e.Id(), kMessageNotValidFile);
    }
    EXPECT_EQ(SharedPictureCount(), 0u) << "case " << i;
  }
}

// Cut and damaged records are read or refused, never more, and leave no stray picture.
TEST_F(SharedPictureTest, CutAndDamagedReferencesNeverCrash) {
  IBmp* pic = MakeShared("f.tga", 3, 2, 0xFF000000u);
  AddPictureClient(pic, A);
  MemStream good;
  // Makes the saved record carry the image, so that the damage can reach pixel data as well as the
  // name.
  ClearPictureWrittenFlags();
  WritePictureRef(good.out(), pic);
  ReleasePictureRef(pic, A);
  const std::vector<uint8_t> bytes = Bytes(good);
  // The fixed seed damages the same bytes on each run, so a failing round can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> data = bytes;
    // The first rounds cut the record to that many bytes, starting with an empty stream; the later
    // ones keep the length and overwrite three randomly chosen bytes.
    if (round < static_cast<int>(bytes.size())) {
      data.resize(static_cast<size_t>(round));
    } else {
      for (int k = 0; k < 3; ++k) data[random() % data.size()] = static_cast<uint8_t>(random());
    }
    MemStream m;
    if (!data.empty()) m.raw(data.data(), static_cast<unsigned>(data.size()));
    // At 331 the same bytes are taken as the old form, so the presence word falls where the name
    // should be.
    for (int32_t version : {331, 349}) {
      try {
        // A damaged record may still be readable. What loads is released at once, or the count
        // below would not be zero.
        if (IBmp* p = ReadPictureRef(m.in(), version, A)) ReleasePictureRef(p, A);
      } catch (const TMessageError&) {
      }
      EXPECT_EQ(SharedPictureCount(), 0u) << "round " << round;
    }
  }
}

TEST_F(SharedPictureTest, TintedPicturesAreSharedRetintedAndDropped) {
  // Resource 91: one pixel, red 16, green 255, blue 128.
  static const std::vector<uint8_t> tga = Tga(2, 32, {128, 255, 16, 0xFF}, 0x20, 1, 1);
  const platform::ResourceEntry entries[] = {{"PICTURE", 91u, tga.data(), tga.size()}};
  const platform::ResourceModule module{entries, 1, nullptr, 0};
  platform::ScopedInstanceModule scope(&module);

  IBmp* a = GetTintedPicture(91, A, 0x00102030u, 0xFF0000FFu);
  ASSERT_NE(a, nullptr);
  // Green weights the first colour, blue the second, red is added; alpha of the colours ignored.
  const uint32_t r = std::min(255u, 16u + (255u * 0x10 + 128u * 0x00) / 255u);
  // Worked through: red is 16 + 16 = 32, green 16 + 32 = 48, and blue 16 + (12240 + 32640) / 255 =
  // 192, so the pixel is 0xFF2030C0. Sums above 255 are held at 255.
  const uint32_t g = std::min(255u, 16u + (255u * 0x20 + 128u * 0x00) / 255u);
  const uint32_t b = std::min(255u, 16u + (255u * 0x30 + 128u * 0xFF) / 255u);
  EXPECT_EQ(a->pixel(0, 0), 0xFF000000u | r << 16 | g << 8 | b);
  EXPECT_EQ(GetTintedPicture(91, B, 0x00102030u, 0xFF0000FFu), a);  // the same colours share
  EXPECT_EQ(TintedPictureCount(), 1u);

  // B asks for new colours while A keeps the old ones, so B moves to a second picture and leaves
  // the first to A alone.
  IBmp* other = GetTintedPicture(91, B, 0xFF000000u, 0xFF000000u);  // A still uses the first
  EXPECT_NE(other, a);
  EXPECT_EQ(TintedPictureCount(), 2u);
  // Black for both colours leaves just the added red, 16 in each channel.
  EXPECT_EQ(other->pixel(0, 0), 0xFF101010u);
  EXPECT_EQ(GetTintedPicture(91, B, 0xFFFFFFFFu, 0xFF000000u), other);  // sole user: in place
  EXPECT_EQ(other->pixel(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(TintedPictureCount(), 2u);

  // B left the first picture when it changed colours, so dropping A removes that one and B's
  // remains.
  ReleaseTintedPictures(A);
  EXPECT_EQ(TintedPictureCount(), 1u);
  ReleaseTintedPictures(B);
}

// Uses no fixture, because the point is to leave both registries filled and have
// ExitSharedPictures empty them.
TEST(SharedPictureExit, ExitDestroysWhatIsStillListed) {
  static const std::vector<uint8_t> tga = Tga(2, 32, {0, 0, 0, 0xFF}, 0x20, 1, 1);
  const platform::ResourceEntry entries[] = {{"PICTURE", 5u, tga.data(), tga.size()}};
  const platform::ResourceModule module{entries, 1, nullptr, 0};
  platform::ScopedInstanceModule scope(&module);
  AddPictureClient(MakeShared("left.tga", 4, 4, 0), A);
  GetTintedPicture(5, A, 0, 0);
  ExitSharedPictures();
  EXPECT_EQ(SharedPictureCount(), 0u);
  EXPECT_EQ(TintedPictureCount(), 0u);
}

// ---- Picture files ----

std::string Le16(int v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }
// The 64-bit parameter takes both an unsigned offset and a negative height: Le32(-2) gives FE FF
// FF FF.
std::string Le32(int64_t v) { return Le16(int(v & 0xFFFF)) + Le16(int((v >> 16) & 0xFFFF)); }

// A BMP file: 40-byte header, pixel data at `offset` (the gap filled with 0xEE).
std::string Bmp(int w, int h, int bits, const std::string& rows, uint32_t offset = 54, uint32_t compression = 0) {
  std::string s = "BM" + Le32(0) + Le16(0) + Le16(0) + Le32(offset) + Le32(40) + Le32(w) + Le32(h) + Le16(1) +
                  Le16(bits) + Le32(compression) + std::string(20, '\0');
  // The headers take 14 + 40 = 54 bytes. A smaller offset would wrap this unsigned subtraction to
  // a huge length.
  s += std::string(offset - s.size(), '\xEE');
  return s + rows;
}

// Gives each test a temporary folder of its own and keeps the registry checks inherited from
// SharedPictureTest.
class PictureFileTest : public SharedPictureTest {
 protected:
  void SetUp() override { VM::QB::RegisterBuiltinFileTypes(); }
  VM::QB::testing::TempFolder dir;
};

TEST_F(PictureFileTest, BmpRowsArePaddedToFourBytesAndReadBottomUp) {
  // Widths 5 to 8 cover every padding length: rows of 15, 18, 21 and 24 bytes need 1, 2, 3 and 0
  // more.
  for (int w = 5; w <= 8; ++w) {
    std::string rows;
    for (int y = 0; y < 2; ++y) {  // stored bottom row first; pixel (x, row y) = (x, y, 9)
      for (int x = 0; x < w; ++x) rows += std::string{char(9), char(y), char(x)};
      // A row has 3w bytes, and w % 4 more make it a multiple of four because 3w + w is 4w.
      rows += std::string(static_cast<size_t>(w % 4), '\x77');
    }
    // Offset 60 puts six filler bytes after the header, so the pixels are right only when the
    // offset field is followed.
    const std::string path = dir.write("w" + std::to_string(w) + ".bmp", Bmp(w, 2, 24, rows, 60));
    std::unique_ptr<IBmp> pic = LoadPictureFileByName(TStr::FromStd(path));
    ASSERT_NE(pic, nullptr) << w;
    ASSERT_EQ(pic->width(), w);
    for (int x = 0; x < w; ++x) {
      // Stored row 0 is the bottom one, so it appears at y 1. For x 3 its bytes 9, 0, 3 give
      // 0xFF030009.
      EXPECT_EQ(pic->pixel(x, 1), 0xFF000009u | uint32_t(x) << 16) << w << " " << x;
      EXPECT_EQ(pic->pixel(x, 0), 0xFF000109u | uint32_t(x) << 16) << w << " " << x;
    }
  }
  // 32 bits: the data offset is used, alpha kept; a top-down file reads upright.
  const std::string px = std::string{1, 2, 3, 4} + std::string{5, 6, 7, 8};
  auto deep = LoadPictureFileByName(TStr::FromStd(dir.write("d.bmp", Bmp(1, 2, 32, px, 70))));
  ASSERT_NE(deep, nullptr);
  // Bottom-up order puts the second stored pixel, 5 6 7 8, on top; its last byte is the alpha.
  EXPECT_EQ(deep->pixel(0, 0), 0x08070605u);
  auto down = LoadPictureFileByName(TStr::FromStd(dir.write("t.bmp", Bmp(1, -2, 32, px))));
  ASSERT_NE(down, nullptr);
  EXPECT_EQ(down->pixel(0, 0), 0x04030201u);
}

TEST_F(PictureFileTest, TgaDepthsAndRowOrder) {
  // The first two cases hold the same bytes, and the descriptor decides which row is on top. In
  // the 16-bit case the word 0x7C1F has five-bit red 31, green 0 and blue 31; each is shifted left
  // by three, giving 0xF8 rather than 0xFF. The zero word reads as wholly transparent.
  const struct {
    uint8_t depth, descriptor;
    std::vector<uint8_t> data;
    uint32_t top, bottom;
  } cases[] = {
      {32, 0x20, {1, 2, 3, 0x40, 4, 5, 6, 0x80}, 0x40030201u, 0x80060504u},
      {32, 0x00, {1, 2, 3, 0x40, 4, 5, 6, 0x80}, 0x80060504u, 0x40030201u},
      {24, 0x20, {1, 2, 3, 4, 5, 6}, 0xFF030201u, 0xFF060504u},
      {16, 0x20, {0, 0, 0x1F, 0x7C}, 0x00000000u, 0xFFF800F8u},
  };
  int i = 0;
  for (const auto& c : cases) {
    const std::vector<uint8_t> bytes = Tga(2, c.depth, c.data, c.descriptor, 1, 2);
    const std::string path = dir.write("p" + std::to_string(i++) + ".tga", std::string(bytes.begin(), bytes.end()));
    auto pic = LoadPictureFileByName(TStr::FromStd(path));
    ASSERT_NE(pic, nullptr) << i;
    EXPECT_EQ(pic->pixel(0, 0), c.top) << i;
    EXPECT_EQ(pic->pixel(0, 1), c.bottom) << i;
    EXPECT_FALSE(pic->transparent());  // read without detection
  }
}

TEST_F(PictureFileTest, RefusedFilesShowTheirMessageAndRegisterNothing) {
  const std::vector<uint8_t> tga = Tga(2, 32, {1, 2, 3, 4, 5, 6, 7, 8});
  // Enough for 2 by 2 pixels at 24 bits: two rows of 6 bytes padded to 8. The 4 by 4 case needs 48
  // and so is cut short.
  const std::string bmpRows(16, '\0');
  // Starts with the closing bracket because the table supplies the text before it, where {} marks
  // the place of the path.
  const std::string tgaMessage = ">.\nFile format must be uncompressed 32-bit (24-bit colour + alpha channel).";
  const std::string bmpMessage = ">.\nFile format must be uncompressed 24 bit.";
  const struct {
    std::string name, bytes, message;
  } cases[] = {
      {"missing.tga", "", "Cannot open <{}> for reading."},
      {"tga-data.png", std::string(tga.begin(), tga.end()), ""},  // read as TGA whatever its name
      {"bmp-data.png", Bmp(2, 2, 24, bmpRows), "Error reading TGA file <{}" + tgaMessage},
      {"eight.bmp", Bmp(2, 2, 8, bmpRows), "Error reading BMP file <{}" + bmpMessage},
      {"sixteen.bmp", Bmp(2, 2, 16, bmpRows), "Error reading BMP file <{}" + bmpMessage},
      {"packed.bmp", Bmp(2, 2, 24, bmpRows, 54, 1), "Error reading BMP file <{}" + bmpMessage},
      {"short.bmp", Bmp(4, 4, 24, bmpRows), "Error reading BMP file <{}" + bmpMessage},
      {"short.tga", std::string(tga.begin(), tga.end() - 1), "Error reading TGA file <{}" + tgaMessage},
  };
  for (const auto& c : cases) {
    const std::string path = dir / c.name;
    // The case without bytes is not written to disk, so opening it fails.
    if (!c.bytes.empty()) dir.write(c.name, c.bytes);
    platform::RecordingMessageBoxSink sink;
    platform::ScopedMessageBoxSink scope(&sink);
    IBmp* pic = GetSharedPictureFromFile(TStr::FromStd(path), A);
    if (c.message.empty()) {
      EXPECT_NE(pic, nullptr) << c.name;
      EXPECT_TRUE(sink.shown.empty()) << c.name;
      ReleasePictureRef(pic, A);
      continue;
    }
    EXPECT_EQ(pic, nullptr) << c.name;
    ASSERT_EQ(sink.shown.size(), 1u) << c.name;
    std::string expected = c.message;
    // Each message that reaches this line contains {}; without it find would return npos and
    // replace would throw.
    expected.replace(expected.find("{}"), 2, path);
    EXPECT_EQ(sink.shown[0].text, expected);
    EXPECT_EQ(SharedPictureCount(), 0u) << c.name;
  }
}

TEST_F(PictureFileTest, AFileIsLoadedOncePerName) {
  const std::vector<uint8_t> tga = Tga(2, 32, {1, 2, 3, 4, 5, 6, 7, 8});
  const TStr path = TStr::FromStd(dir.write("k.tga", std::string(tga.begin(), tga.end())));
  IBmp* first = GetSharedPictureFromFile(path, A);
  ASSERT_NE(first, nullptr);
  std::filesystem::remove(path.ToStd());  // the second look-up does not read the file
  EXPECT_EQ(GetSharedPictureFromFile(path, B), first);
  EXPECT_EQ(FindSharedPicture(first)->GetShortName(), TStr("k"));
  // An empty path gives null and adds no client, so the two releases below match the two
  // successful calls.
  EXPECT_EQ(GetSharedPictureFromFile("", A), nullptr);
  ReleasePictureRef(first, A);
  ReleasePictureRef(first, B);
}

TEST(IBmpResources, PicturesLoadFromTheResourcesAndDamagedOnesChangeNothing) {
  static const std::vector<uint8_t> good = Tga(2, 32, {1, 2, 3, 0xFF, 4, 5, 6, 0x80});
  // Two 32-bit pixels need 8 bytes; 3 are given.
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
  // Resource 8 is cut short and 9 does not exist. After both failures the picture must still hold
  // the pixels of resource 7.
  EXPECT_FALSE(pic.LoadResource(8));
  EXPECT_FALSE(pic.LoadResource(9));
  EXPECT_EQ(pic.pixel(1, 0), 0x80060504u);
  IBmp high;
  // This id is listed under TGAX and not under PICTURE, so the load must look there too.
  EXPECT_TRUE(high.LoadResource(7600));
  EXPECT_FALSE(high.LoadResource(7601));
}

}  // namespace
