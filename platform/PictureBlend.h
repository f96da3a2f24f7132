// The two per-pixel rules of the pictures: a colour drawn over a pixel (weights 256 - a and a)
// and a transparent source pixel copied over one (weights a and 255 - a). Blended results keep
// alpha 0.
#pragma once

#include <cstdint>

namespace VM::WKA {

inline uint32_t BlendColour(uint32_t d, uint32_t c) {
  const uint32_t a = c >> 24;
  if (a == 255) return c;
  if (a == 0) return d;
  const uint32_t w = 256 - a;
  const uint32_t r = (((d >> 16) & 0xFF) * w + ((c >> 16) & 0xFF) * a) >> 8;
  const uint32_t g = (((d >> 8) & 0xFF) * w + ((c >> 8) & 0xFF) * a) >> 8;
  const uint32_t b = ((d & 0xFF) * w + (c & 0xFF) * a) >> 8;
  return (r << 16) | (g << 8) | b;
}

inline uint32_t BlendCopy(uint32_t d, uint32_t s) {
  const uint32_t a = s >> 24;
  if (a == 255) return s;
  if (a == 0) return d;
  const uint32_t w = 255 - a;
  const uint32_t r = (((s >> 16) & 0xFF) * a + ((d >> 16) & 0xFF) * w) >> 8;
  const uint32_t g = (((s >> 8) & 0xFF) * a + ((d >> 8) & 0xFF) * w) >> 8;
  const uint32_t b = ((s & 0xFF) * a + (d & 0xFF) * w) >> 8;
  return (r << 16) | (g << 8) | b;
}

}  // namespace VM::WKA
