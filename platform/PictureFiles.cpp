// TGA and BMP data for the pictures. Every size and offset is checked before memory is taken,
// the pixels are read into a new block, and the picture changes only when the whole image was
// read; damaged, unsupported or short data answer false.
#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/Picture.h"

namespace VM::WKA {

static_assert(std::endian::native == std::endian::little, "pixels are stored blue, green, red, alpha");

namespace {

uint16_t U16(const uint8_t* p, bool swap) {
  const auto v = static_cast<uint16_t>(p[0] | (p[1] << 8));
  return swap ? static_cast<uint16_t>((v >> 8) | (v << 8)) : v;
}

uint32_t U32(const uint8_t* p, bool swap) {
  const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  return swap ? __builtin_bswap32(v) : v;
}

bool ReadExact(PictureStream& s, void* out, uint64_t n) { return s.read(out, static_cast<size_t>(n)) == n; }

// Reads and drops n bytes.
bool Skip(PictureStream& s, uint64_t n) {
  uint8_t scrap[512];
  while (n > 0) {
    const uint64_t chunk = std::min<uint64_t>(n, sizeof scrap);
    if (!ReadExact(s, scrap, chunk)) return false;
    n -= chunk;
  }
  return true;
}

bool SideOk(int64_t v) { return v > 0 && v <= kMaxPictureSide; }

// Expands `count` groups of three bytes (blue, green, red) at `bytes` into opaque pixels from
// `out` on; the bytes may lie in the same memory behind the pixels.
void Expand24(uint32_t* out, const uint8_t* bytes, int64_t count) {
  for (int64_t i = 0; i < count; ++i) {
    const uint8_t* b = bytes + 3 * i;
    out[i] = 0xFF000000u | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
  }
}

}  // namespace

bool Picture::readTGA(PictureStream& stream, bool detectAlpha) {
  uint8_t h[18];
  if (!ReadExact(stream, h, sizeof h)) return false;
  const bool swap = stream.swapped();
  const uint8_t idLength = h[0], mapType = h[1], imageType = h[2], mapEntryBits = h[7];
  const uint16_t mapLength = U16(h + 5, swap);
  const int32_t width = U16(h + 12, swap), height = U16(h + 14, swap);
  const uint8_t depth = h[16], descriptor = h[17];
  if (imageType != 2 || mapType > 1) return false;  // uncompressed true colour only
  if (depth != 16 && depth != 24 && depth != 32) return false;
  if (!SideOk(width) || !SideOk(height)) return false;
  // The identification field and a colour map the image does not use come before the pixels.
  const uint64_t mapBytes = mapType == 1 ? uint64_t(mapLength) * ((mapEntryBits + 7u) / 8u) : 0;
  if (stream.remaining() < idLength + mapBytes || !Skip(stream, idLength + mapBytes)) return false;
  const int64_t count = int64_t(width) * height;
  const uint64_t dataBytes = uint64_t(count) * (depth / 8u);
  if (stream.remaining() < dataBytes) return false;
  Block block = allocateBlock(uint64_t(count) * 4);
  if (!block) return false;
  uint32_t* px = block.get();
  auto* bytes = reinterpret_cast<uint8_t*>(px);
  bool anyTransparent = false;
  // The packed data are read into the tail of the block and expanded forwards in place.
  uint8_t* tail = bytes + (uint64_t(count) * 4 - dataBytes);
  if (!ReadExact(stream, tail, dataBytes)) return false;
  if (depth == 24) {
    Expand24(px, tail, count);
  } else if (depth == 16) {
    for (int64_t i = 0; i < count; ++i) {
      const uint32_t v = U16(tail + 2 * i, swap);
      if (v == 0) {
        px[i] = 0;
        anyTransparent = true;
      } else {
        px[i] = 0xFF000000u | (v & 0x1Fu) << 3 | (v & 0x3E0u) << 6 | (v & 0x7C00u) << 9;
      }
    }
  } else {
    for (int64_t i = 0; i < count; ++i) {
      if (swap) px[i] = __builtin_bswap32(px[i]);
      if ((px[i] >> 24) != 255) anyTransparent = true;
    }
  }
  adoptBlock(std::move(block), width, height);
  if (detectAlpha) setTransparent(anyTransparent);
  if ((descriptor & 0x20) == 0) flipVertical();  // stored bottom row first
  return true;
}

bool Picture::readBMP(PictureStream& stream) {
  uint8_t h[54];
  if (!ReadExact(stream, h, sizeof h)) return false;
  if (h[0] != 'B' || h[1] != 'M') return false;
  const bool swap = stream.swapped();
  const uint32_t offset = U32(h + 10, swap);
  const uint32_t headerSize = U32(h + 14, swap);
  const int64_t width = static_cast<int32_t>(U32(h + 18, swap));
  const int64_t storedHeight = static_cast<int32_t>(U32(h + 22, swap));
  const uint16_t bits = U16(h + 28, swap);
  const uint32_t compression = U32(h + 30, swap);
  if (headerSize != 40 || compression != 0 || (bits != 24 && bits != 32)) return false;
  const bool topDown = storedHeight < 0;
  const int64_t height = topDown ? -storedHeight : storedHeight;
  if (!SideOk(width) || !SideOk(height)) return false;
  const int64_t padding = bits == 24 ? width % 4 : 0;
  const uint64_t rowBytes = uint64_t(width) * (bits / 8u);
  if (!stream.seek(offset)) return false;
  if (stream.remaining() < (rowBytes + padding) * uint64_t(height)) return false;
  Block block = allocateBlock(uint64_t(width) * height * 4);
  if (!block) return false;
  for (int64_t y = 0; y < height; ++y) {
    uint32_t* row = block.get() + y * width;
    auto* bytes = reinterpret_cast<uint8_t*>(row);
    uint8_t* tail = bytes + (uint64_t(width) * 4 - rowBytes);
    if (!ReadExact(stream, tail, rowBytes) || !Skip(stream, padding)) return false;
    if (bits == 24) {
      Expand24(row, tail, width);
    } else if (swap) {
      for (int64_t x = 0; x < width; ++x) row[x] = __builtin_bswap32(row[x]);
    }
  }
  adoptBlock(std::move(block), static_cast<int32_t>(width), static_cast<int32_t>(height));
  if (!topDown) flipVertical();  // stored bottom row first
  return true;
}

uint64_t Picture::writeTGA(PictureStream& stream) const {
  uint8_t h[18] = {};
  h[2] = 2;
  h[12] = static_cast<uint8_t>(mWidth & 0xFF);
  h[13] = static_cast<uint8_t>((mWidth >> 8) & 0xFF);
  h[14] = static_cast<uint8_t>(mHeight & 0xFF);
  h[15] = static_cast<uint8_t>((mHeight >> 8) & 0xFF);
  h[16] = 32;
  uint64_t written = stream.write(h, sizeof h);
  // Descriptor 0: rows go out bottom row first.
  for (int32_t y = mHeight - 1; y >= 0; --y)
    written += stream.write(mPixels + int64_t(y) * mWidth, size_t(mWidth) * 4);
  return written;
}

}  // namespace VM::WKA
