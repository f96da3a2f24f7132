// Reading and writing the picture-reference record of panel pictures.
#include "structure/ui-records/PanelPicture.h"

#include "base/MessageBox.h"
#include "io/FileHeader.h"
#include "io/TInOut.h"
#include "qb/PictureStreams.h"

namespace {

int32_t ReadWord(TInOut& s) {
  int32_t v = 0;
  s.ReadInt32(v);
  return v;
}

bool SizeOk(int64_t w, int64_t h) {
  return w > 0 && h > 0 && w <= VM::WKA::kMaxPictureSide && h <= VM::WKA::kMaxPictureSide && w * h <= kMaxPanelPicturePixels;
}

// The picture part of the record (properties and TGA image) goes through the picture's own
// reading and writing, over the record stream's storage.
VM::QB::StoragePictureStream PictureStreamOf(TInOut& s) {
  return VM::QB::StoragePictureStream(s.GetStorage(), s.GetByteOrder() == 1);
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
    if (!pic->image.setSize(w, h, true)) ThrowMessageId(kMessageNotValidFile);
    uint32_t* pixels = pic->image.pixels();
    for (int64_t i = 0; i < int64_t(w) * h; ++i) pixels[i] = static_cast<uint32_t>(ReadWord(s));
    if (s.HasError()) ThrowMessageId(kMessageNotValidFile);
    pic->shortName = pic->fileName;
    return pic;
  }
  if (ReadWord(s) <= 0) return nullptr;  // data written earlier: no registry to find it in
  ReadWord(s);                           // record version
  s.ReadString(pic->shortName);
  auto stream = PictureStreamOf(s);
  if (!pic->image.read(stream) || !pic->image.readTGA(stream, false)) ThrowMessageId(kMessageNotValidFile);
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
  auto stream = PictureStreamOf(s);
  pic->image.write(stream);
  pic->image.writeTGA(stream);
}
