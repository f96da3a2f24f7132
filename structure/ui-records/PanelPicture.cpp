// Reading and writing the picture-reference record of panel pictures.
#include "structure/ui-records/PanelPicture.h"

#include <vector>

#include "base/MessageBox.h"
#include "io/FileHeader.h"
#include "io/TInOut.h"

namespace {

int32_t ReadWord(TInOut& s) {
  int32_t v = 0;
  s.ReadInt32(v);
  return v;
}

bool SizeOk(int64_t w, int64_t h) { return w > 0 && h > 0 && w * h <= kMaxPanelPicturePixels; }

uint16_t Le16(const uint8_t* p, bool swap) {
  return swap ? static_cast<uint16_t>((p[0] << 8) | p[1]) : static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void ReadTga(TInOut& s, IBmp& image) {
  uint8_t head[18] = {};
  if (s.ReadRaw(head, sizeof head) != sizeof head) ThrowMessageId(kMessageNotValidFile);
  const bool swap = s.GetByteOrder() == 1;
  const int32_t w = Le16(head + 12, swap);
  const int32_t h = Le16(head + 14, swap);
  if (head[2] != 2 || head[16] != 32 || !SizeOk(w, h)) ThrowMessageId(kMessageNotValidFile);
  image.setSize(w, h);
  std::vector<uint8_t> row(static_cast<size_t>(w) * 4);
  for (int32_t y = h - 1; y >= 0; --y) {  // bottom row first
    if (s.ReadRaw(row.data(), static_cast<unsigned>(row.size())) != row.size()) ThrowMessageId(kMessageNotValidFile);
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = &row[static_cast<size_t>(x) * 4];
      image.SetPixel(x, y, (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0]);
    }
  }
}

void WriteTga(TInOut& s, const IBmp& image) {
  const int32_t w = image.GetWidth(), h = image.GetHeight();
  uint8_t head[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                      static_cast<uint8_t>(w & 0xFF), static_cast<uint8_t>((w >> 8) & 0xFF),
                      static_cast<uint8_t>(h & 0xFF), static_cast<uint8_t>((h >> 8) & 0xFF), 32, 0};
  s.WriteRawBytes(head, sizeof head);
  std::vector<uint8_t> row(static_cast<size_t>(w) * 4);
  for (int32_t y = h - 1; y >= 0; --y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t c = image.GetPixel(x, y);
      uint8_t* p = &row[static_cast<size_t>(x) * 4];
      p[0] = c & 0xFF;
      p[1] = (c >> 8) & 0xFF;
      p[2] = (c >> 16) & 0xFF;
      p[3] = (c >> 24) & 0xFF;
    }
    s.WriteRawBytes(row.data(), static_cast<unsigned>(row.size()));
  }
}

}  // namespace

std::unique_ptr<PanelPicture> ReadPictureRef(TInOut& s, int32_t recordVersion) {
  if (recordVersion > 331 && ReadWord(s) == 0) return nullptr;
  auto pic = std::make_unique<PanelPicture>();
  s.ReadString(pic->fileName);
  if (recordVersion <= 331) {
    const int32_t w = ReadWord(s), h = ReadWord(s);
    if (w == 0 || h == 0) return nullptr;  // a reference by name: no registry to find it in
    if (!SizeOk(w, h)) ThrowMessageId(kMessageNotValidFile);
    pic->image.setSize(w, h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) pic->image.SetPixel(x, y, static_cast<uint32_t>(ReadWord(s)));
    if (s.HasError()) ThrowMessageId(kMessageNotValidFile);
    pic->shortName = pic->fileName;
    return pic;
  }
  if (ReadWord(s) <= 0) return nullptr;  // data written earlier: no registry to find it in
  ReadWord(s);                           // record version
  s.ReadString(pic->shortName);
  ReadWord(s);                           // properties version
  int8_t transparent = 0;
  s.ReadInt8(transparent);
  pic->transparent = transparent != 0 ? 1 : 0;
  pic->frameLayout = ReadWord(s);
  pic->frameCount = ReadWord(s);
  pic->stretch = ReadWord(s);
  for (int32_t& m : pic->margins) m = ReadWord(s);
  ReadTga(s, pic->image);
  return pic;
}

void WritePictureRef(TInOut& s, const PanelPicture* pic) {
  if (pic == nullptr || pic->image.GetWidth() <= 0) {
    s.WriteInt32(0);
    return;
  }
  s.WriteInt32(1);
  s.WriteString(pic->fileName);
  s.WriteInt32(1);  // data follow
  s.WriteInt32(1);  // record version
  s.WriteString(pic->shortName);
  s.WriteInt32(1);  // properties version
  s.WriteInt8(static_cast<int8_t>(pic->transparent));
  s.WriteInt32(pic->frameLayout);
  s.WriteInt32(pic->frameCount);
  s.WriteInt32(pic->stretch);
  for (int32_t m : pic->margins) s.WriteInt32(m);
  WriteTga(s, pic->image);
}
