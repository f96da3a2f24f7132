// The headless 32-bit picture and its resource loading.
#include "structure/ui-records/IBmp.h"

#include "platform/Resource.h"

namespace {
IBmp::Decoder gDecoder = nullptr;
}

void IBmp::setSize(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) {
    mWidth = mHeight = 0;
    mPixels.clear();
    return;
  }
  mWidth = width;
  mHeight = height;
  mPixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
}

void IBmp::Fill(uint32_t colour) { mPixels.assign(mPixels.size(), colour); }

uint32_t IBmp::GetPixel(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= mWidth || y >= mHeight) return 0;
  return mPixels[static_cast<size_t>(y) * static_cast<size_t>(mWidth) + static_cast<size_t>(x)];
}

void IBmp::SetPixel(int32_t x, int32_t y, uint32_t colour) {
  if (x < 0 || y < 0 || x >= mWidth || y >= mHeight) return;
  mPixels[static_cast<size_t>(y) * static_cast<size_t>(mWidth) + static_cast<size_t>(x)] = colour;
}

std::string_view IBmp::ResourceTypeFor(int32_t id) { return id < 7600 ? "PICTURE" : "TGAX"; }

bool IBmp::LoadResource(int32_t id) {
  const std::string_view type = ResourceTypeFor(id);
  const auto bytes = platform::findResource(platform::instanceModule(), type, static_cast<uint32_t>(id));
  if (!bytes || gDecoder == nullptr) return false;
  int32_t w = 0, h = 0;
  std::vector<uint32_t> pixels;
  if (!gDecoder(*bytes, type, &w, &h, &pixels)) return false;
  if (w <= 0 || h <= 0 || pixels.size() != static_cast<size_t>(w) * static_cast<size_t>(h)) return false;
  mWidth = w;
  mHeight = h;
  mPixels = std::move(pixels);
  return true;
}

void IBmp::SetDecoder(Decoder decoder) { gDecoder = decoder; }
