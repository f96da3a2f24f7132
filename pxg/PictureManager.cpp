// Picture entries and the loading of pictures from the resources.
#include "pxg/PictureManager.h"

#include "qb/PictureStreams.h"

namespace VM::PXG {

namespace DETAIL {

// Keeps a picture's properties in its map entry and copies them to the loaded picture.
// createResource() decodes a "PICTURE" resource, setResource() gives the new picture the entry's
// values, and later setters write the entry first and the picture only if one is loaded. The entry
// therefore holds the lasting values, and a picture that is loaded again starts from them.
void PictureEntry::setResource(WKA::Picture* picture) {
  ResourceEntry::setResource(picture);
  // The base call above has already stored the null; there is just no picture to copy the
  // properties to.
  if (picture == nullptr) return;
  picture->setTransparent(transparent());
  picture->setOrientation(orientation());
  picture->setFrameCount(frameCount());
  // Bit 0 switches the top and bottom borders, bit 1 the left and right ones, so flags of 3 turn
  // on both pairs.
  picture->setTopBottomBorders((borderFlags() & 1u) != 0);
  picture->setLeftRightBorders((borderFlags() & 2u) != 0);
  picture->setTopBorder(topBorder());
  picture->setBottomBorder(bottomBorder());
  picture->setLeftBorder(leftBorder());
  picture->setRightBorder(rightBorder());
}

bool PictureEntry::readRecord(QB::BinaryStream& stream) {
  // Cleared before the read, so a record that fails halfway also ends the pending state.
  pendingProperties = false;
  QB::StoragePictureStream in(stream);
  return WKA::PictureProperties::read(in) && StreamGood(stream);
}

bool PictureEntry::writeRecord(QB::BinaryStream& stream) {
  QB::StoragePictureStream out(stream);
  return WKA::PictureProperties::write(out) && StreamGood(stream);
}

void PictureEntry::setTransparent(bool transparent) {
  PictureProperties::setTransparent(transparent);
  if (resource() != nullptr) resource()->setTransparent(transparent);
}
// Side by side shows up in the orientation (the test gets 2 for true), so setResource() carries it
// over with orientation().
void PictureEntry::setFramesSideBySide(bool sideBySide) {
  PictureProperties::setFramesSideBySide(sideBySide);
  if (resource() != nullptr) resource()->setFramesSideBySide(sideBySide);
}
void PictureEntry::setOrientation(uint32_t orientation) {
  PictureProperties::setOrientation(orientation);
  if (resource() != nullptr) resource()->setOrientation(orientation);
}
void PictureEntry::setFrameCount(uint32_t count) {
  PictureProperties::setFrameCount(count);
  if (resource() != nullptr) resource()->setFrameCount(count);
}
void PictureEntry::setTopBottomBorders(bool on) {
  PictureProperties::setTopBottomBorders(on);
  if (resource() != nullptr) resource()->setTopBottomBorders(on);
}
void PictureEntry::setLeftRightBorders(bool on) {
  PictureProperties::setLeftRightBorders(on);
  if (resource() != nullptr) resource()->setLeftRightBorders(on);
}
int32_t PictureEntry::setTopBorder(int32_t pixels) {
  PictureProperties::setTopBorder(pixels);
  if (resource() != nullptr) resource()->setTopBorder(pixels);
  return pixels;
}
void PictureEntry::setBottomBorder(int32_t pixels) {
  PictureProperties::setBottomBorder(pixels);
  if (resource() != nullptr) resource()->setBottomBorder(pixels);
}
void PictureEntry::setLeftBorder(int32_t pixels) {
  PictureProperties::setLeftBorder(pixels);
  if (resource() != nullptr) resource()->setLeftBorder(pixels);
}
void PictureEntry::setRightBorder(int32_t pixels) {
  PictureProperties::setRightBorder(pixels);
  if (resource() != nullptr) resource()->setRightBorder(pixels);
}

}  // namespace DETAIL

WKA::Picture* PictureManager::createResource(DETAIL::PictureEntry& entry, uint32_t id, uint32_t flag) {
  auto picture = std::make_unique<WKA::Picture>();
  std::unique_ptr<WKA::ResourceStream> stream(WKA::Module::openResource(id, "PICTURE", 1));
  if (!stream) return nullptr;
  QB::StoragePictureStream in(*stream);
  // A failed load returns before the pending state is cleared, so the next attempt still takes the
  // flag from the pixels. The unique_ptr frees the unfinished picture.
  if (!picture->readTGA(in, entry.pendingProperties)) return nullptr;
  if (entry.pendingProperties) {
    // The base setter: the picture is not the entry's yet.
    entry.PictureProperties::setTransparent(picture->transparent());
    entry.pendingProperties = false;
  }
  // From here the caller owns the picture.
  return picture.release();
}

}  // namespace VM::PXG
