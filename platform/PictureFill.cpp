// The fill workers of the pictures: a plain one and one with SSE2 that blends four pixels per
// step in 16-bit lanes. Both give the pixels of the colour rule.
#include <algorithm>

#include "platform/Picture.h"
#include "platform/PictureBlend.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace VM::WKA {

namespace {

void RunPlain(uint32_t* p, int64_t n, uint32_t c) {
  if ((c >> 24) == 255) {
    std::fill_n(p, n, c);
    return;
  }
  for (int64_t i = 0; i < n; ++i) p[i] = BlendColour(p[i], c);
}

// Rows that follow each other without a gap (one row, or rows as wide as the picture) are one run.
template <class Run>
void FillRows(uint32_t* first, int64_t stride, int32_t width, int32_t height, uint32_t colour, Run run) {
  if (width <= 0 || height <= 0 || (colour >> 24) == 0) return;
  if (height == 1 || width == stride) {
    run(first, static_cast<int64_t>(width) * height, colour);
    return;
  }
  for (int32_t y = 0; y < height; ++y) run(first + y * stride, width, colour);
}

#if defined(__SSE2__)
// Areas narrower than this take the scalar formula.
constexpr int64_t kVectorRun = 32;

void RunSse2(uint32_t* p, int64_t n, uint32_t c) {
  if (n < kVectorRun) {
    RunPlain(p, n, c);
    return;
  }
  const uint32_t a = c >> 24;
  int64_t i = 0;
  // Up to the first 16-byte boundary, one pixel at a time (pixels are 4-byte aligned).
  while (i < n && (reinterpret_cast<uintptr_t>(p + i) & 15) != 0) {
    p[i] = BlendColour(p[i], c);
    ++i;
  }
  const int64_t body = i + ((n - i) & ~int64_t{3});
  if (a == 255) {
    const __m128i v = _mm_set1_epi32(static_cast<int>(c));
    for (; i < body; i += 4) _mm_store_si128(reinterpret_cast<__m128i*>(p + i), v);
  } else {
    const short w = static_cast<short>(256 - a);
    // Lanes per pixel: blue, green, red, alpha; the alpha lane gets weight 0 and adds 0.
    const __m128i weights = _mm_set_epi16(0, w, w, w, 0, w, w, w);
    const short cr = static_cast<short>(((c >> 16) & 0xFF) * a);
    const short cg = static_cast<short>(((c >> 8) & 0xFF) * a);
    const short cb = static_cast<short>((c & 0xFF) * a);
    const __m128i add = _mm_set_epi16(0, cr, cg, cb, 0, cr, cg, cb);
    const __m128i zero = _mm_setzero_si128();
    for (; i < body; i += 4) {
      __m128i* q = reinterpret_cast<__m128i*>(p + i);
      const __m128i d = _mm_load_si128(q);
      __m128i lo = _mm_unpacklo_epi8(d, zero);
      __m128i hi = _mm_unpackhi_epi8(d, zero);
      lo = _mm_srli_epi16(_mm_adds_epu16(_mm_mullo_epi16(lo, weights), add), 8);
      hi = _mm_srli_epi16(_mm_adds_epu16(_mm_mullo_epi16(hi, weights), add), 8);
      _mm_store_si128(q, _mm_packus_epi16(lo, hi));
    }
  }
  for (; i < n; ++i) p[i] = BlendColour(p[i], c);
}
#endif

}  // namespace

void FillPixelsPlain(uint32_t* first, int64_t stride, int32_t width, int32_t height, uint32_t colour) {
  FillRows(first, stride, width, height, colour, RunPlain);
}

void FillPixelsSse2(uint32_t* first, int64_t stride, int32_t width, int32_t height, uint32_t colour) {
#if defined(__SSE2__)
  FillRows(first, stride, width, height, colour, RunSse2);
#else
  FillRows(first, stride, width, height, colour, RunPlain);
#endif
}

}  // namespace VM::WKA
