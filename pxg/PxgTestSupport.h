// Test helpers of the form library: little-endian byte builders, TGA images, hand-made glyph
// strips, resource tables of a test's own and streams over bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/Picture.h"
#include "platform/Resource.h"
#include "qb/Storage.h"

namespace VM::PXG::test {

struct Bytes {
  std::vector<uint8_t> data;
  Bytes& u8(uint8_t v) {
    data.push_back(v);
    return *this;
  }
  Bytes& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Bytes& str(const std::string& s) {
    u32(static_cast<uint32_t>(s.size()));
    data.insert(data.end(), s.begin(), s.end());
    return *this;
  }
  // A picture-properties record: version 1, alpha, layout, frames, stretch, four borders.
  Bytes& properties(uint8_t alpha, uint32_t layout, uint32_t frames, uint32_t stretch, uint32_t top = 0,
                    uint32_t bottom = 0, uint32_t left = 0, uint32_t right = 0) {
    u32(1).u8(alpha);
    for (uint32_t v : {layout, frames, stretch, top, bottom, left, right}) u32(v);
    return *this;
  }
};

// An uncompressed 32-bit TGA with rows top first.
inline std::vector<uint8_t> Tga(int width, int height, const std::vector<uint32_t>& pixels) {
  std::vector<uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int v : {width, height}) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  }
  out.push_back(32);
  out.push_back(0x28);
  for (uint32_t p : pixels)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(p >> (8 * i)));
  return out;
}

// A proportional strip: marker row with a marker at each cell start, `rows` glyph rows below;
// pixel (i, r) of glyph c is GlyphPixel(c, i, r).
constexpr uint32_t GlyphPixel(int code, int column, int row) {
  return 0xFF000000u | static_cast<uint32_t>(row) << 16 | static_cast<uint32_t>(code) << 8 | static_cast<uint32_t>(column);
}
inline std::vector<uint32_t> StripPixels(const std::vector<int>& cells, int rows, int& width) {
  width = 0;
  for (int c : cells) width += c;
  std::vector<uint32_t> px(static_cast<size_t>(width) * (rows + 1), 0);
  int x = 0;
  for (size_t code = 0; code < cells.size(); ++code) {
    px[x] = 0xFFFF00FFu;
    for (int r = 1; r <= rows; ++r)
      for (int i = 0; i < cells[code]; ++i) px[static_cast<size_t>(r) * width + x + i] = GlyphPixel(static_cast<int>(code), i, r - 1);
    x += cells[code];
  }
  return px;
}

// A picture from its pixels.
inline std::unique_ptr<WKA::Picture> MakePicture(int width, int height, const std::vector<uint32_t>& pixels) {
  auto p = std::make_unique<WKA::Picture>();
  p->setSize(width, height, true);
  for (int i = 0; i < width * height; ++i) p->pixels()[i] = pixels[static_cast<size_t>(i)];
  return p;
}

// A read stream over bytes (kept by the caller).
class ReadStream {
 public:
  explicit ReadStream(const std::vector<uint8_t>& bytes) : mBytes(bytes) {
    mStorage.openBuffer(1, mBytes.empty() ? nullptr : mBytes.data(), static_cast<unsigned>(mBytes.size()));
  }
  QB::BinaryStream& operator*() { return mStream; }

 private:
  std::vector<uint8_t> mBytes;
  QB::MemoryStorage mStorage;
  QB::BinaryStream mStream{&mStorage};
};

// A growing write stream.
class WriteStream {
 public:
  WriteStream() { mStorage.openOwned(3, 0, 256); }
  QB::BinaryStream& operator*() { return mStream; }
  std::vector<uint8_t> bytes() const { return {mStorage.data(), mStorage.data() + mStorage.usedSize()}; }

 private:
  QB::MemoryStorage mStorage;
  QB::BinaryStream mStream{&mStorage};
};

// A resource module of the test's own, installed from install() on while the object lives.
class TestResources {
 public:
  void add(const char* type, uint32_t id, std::vector<uint8_t> bytes) {
    mData.push_back(std::make_unique<std::vector<uint8_t>>(std::move(bytes)));
    mEntries.push_back({type, id, mData.back()->data(), mData.back()->size()});
  }
  void install() {
    std::sort(mEntries.begin(), mEntries.end(), [](const platform::ResourceEntry& a, const platform::ResourceEntry& b) {
      const int c = std::strcmp(a.type, b.type);
      return c < 0 || (c == 0 && a.id < b.id);
    });
    mModule = platform::ResourceModule{mEntries.data(), mEntries.size(), nullptr, 0};
    mScope = std::make_unique<platform::ScopedInstanceModule>(&mModule);
  }

 private:
  std::vector<std::unique_ptr<std::vector<uint8_t>>> mData;
  std::vector<platform::ResourceEntry> mEntries;
  platform::ResourceModule mModule;
  std::unique_ptr<platform::ScopedInstanceModule> mScope;
};

}  // namespace VM::PXG::test
