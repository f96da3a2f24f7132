// A panel picture as the instrument record stores it: the picture-reference record with its
// pixels in a headless 32-bit picture.
// STAND-IN for the shared pictures of the panel views (no registry of shared pictures: a
// reference by file name alone finds nothing and reads as no picture).
#pragma once

#include <cstdint>
#include <memory>

#include "base/TStr.h"
#include "structure/ui-records/IBmp.h"

class TInOut;

struct PanelPicture {
  TStr fileName;              // file the picture came from (the shared picture's key)
  TStr shortName;             // name shown to the user
  IBmp image;                 // the pixels with their properties (frames, borders, transparency)
};

// Largest picture a record of the old form may carry (pixels); a bigger one is refused as a
// damaged record.
constexpr int64_t kMaxPanelPicturePixels = 16 * 1024 * 1024;

// Reads a picture reference of a record of the given version (presence word above 331, old
// form up to 331). Answers the picture or null; throws message 20003 for a damaged record.
std::unique_ptr<PanelPicture> ReadPictureRef(TInOut& stream, int32_t recordVersion);
// Writes presence 0 for null, else presence 1 and the picture record with its data.
void WritePictureRef(TInOut& stream, const PanelPicture* picture);
