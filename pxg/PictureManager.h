// The shared pictures of a resource set: the picture map ("PM", id = the set) lists each
// picture's stored properties; a picture is loaded from its "PICTURE" resource on first use.
#pragma once

#include "platform/Picture.h"
#include "pxg/ResourceManager.h"

namespace VM::PXG {

namespace DETAIL {

// An entry of the picture map with the picture's properties. An id the map does not list starts
// with default properties, pending until the first load completes its uses-alpha flag.
class PictureEntry : public ResourceEntry<WKA::Picture>, public WKA::PictureProperties {
 public:
  // Stores the picture and gives it every property of the entry.
  void setResource(WKA::Picture* picture) override;
  // The 33-byte properties record; reading one ends the pending state.
  bool readRecord(QB::BinaryStream& stream) override;
  bool writeRecord(QB::BinaryStream& stream) override;

  // Each setter stores the value and passes it on to the loaded picture.
  void setTransparent(bool transparent) override;
  void setFramesSideBySide(bool sideBySide) override;
  void setOrientation(uint32_t orientation) override;
  void setFrameCount(uint32_t count) override;
  void setTopBottomBorders(bool on) override;
  void setLeftRightBorders(bool on) override;
  int32_t setTopBorder(int32_t pixels) override;
  void setBottomBorder(int32_t pixels) override;
  void setLeftBorder(int32_t pixels) override;
  void setRightBorder(int32_t pixels) override;

  bool pendingProperties = true;  // defaults that the first loaded picture still completes
};

}  // namespace DETAIL

class PictureManager : public DETAIL::ResourceManager<WKA::Picture, DETAIL::PictureEntry> {
 public:
  ~PictureManager() override = default;
  // Loads "PICTURE" id as TGA; for an entry with pending properties its uses-alpha flag comes
  // from the pixels. Null when the resource is missing or not a TGA picture.
  WKA::Picture* createResource(DETAIL::PictureEntry& entry, uint32_t id, uint32_t flag) override;
  const char* mapResourceType() const override { return "PM"; }
};

// A reference to a picture of a picture manager.
using PictureRef = DETAIL::ResourceRef<WKA::Picture, PictureManager>;

}  // namespace VM::PXG
