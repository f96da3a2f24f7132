// Reading and writing positions of a table (Audio Table, Event Table): the one road that the
// event handlers, the audio-rate kernels, the table's own reads and the views' position markers
// take, so that a position reads the same cell everywhere. All arithmetic is single precision.
//
// Interpolation modes (the table parameters' index mode, as stored in files): the constants
// kTableInterpolate... of structure/TableAccess.h; bit 0 interpolates along X (columns), bit 1
// along Y (rows); an axis whose bit is clear is stepped (whole cells).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "structure/TableAccess.h"

namespace kernels {

// Whether an interpolation mode interpolates along X (columns) or along Y (rows).
constexpr bool InterpolatesX(int32_t mode) { return mode == kTableInterpolateX || mode == kTableInterpolateXY; }
constexpr bool InterpolatesY(int32_t mode) { return mode == kTableInterpolateY || mode == kTableInterpolateXY; }

namespace tableaxis {

// A whole number (trunc of a position) reduced into 0 .. n - 1; the remainder is exact in
// double precision, so no position is too large. NaN and infinities give 0.
inline int32_t Reduce(double whole, int32_t n) {
  // Positions inside the table or one table below it, the usual case, need no division.
  if (whole >= 0.0 && whole < n) return static_cast<int32_t>(whole);
  if (whole < 0.0 && whole >= -n) return static_cast<int32_t>(whole + n);
  if (!std::isfinite(whole)) return 0;
  double r = std::fmod(whole, static_cast<double>(n));
  if (r < 0.0) r += n;
  return static_cast<int32_t>(r);
}

struct Axis {
  int32_t index = 0;
  int32_t next = 0;  // the neighbour an interpolation blends towards
  float fraction = 0.0f;
};

inline Axis WrapInterpolated(float p, int32_t n) {
  Axis a;
  if (!std::isfinite(p)) {
    a.next = Reduce(1.0, n);
    return a;
  }
  const float i = std::trunc(p);
  if (p < 0.0f) {
    // (i mod n) + (n - 1): one below, so that the fraction runs up from the lower neighbour.
    a.index = Reduce(static_cast<double>(i) - 1.0, n);
    a.fraction = (p + 1.0f) - i;
  } else {
    a.index = Reduce(i, n);
    a.fraction = p - i;
  }
  a.next = a.index + 1 == n ? 0 : a.index + 1;
  return a;
}

inline int32_t WrapStepped(float p, int32_t n) {
  if (!std::isfinite(p)) return 0;
  return p < 0.0f ? Reduce(std::trunc(p - 1.0f), n) : Reduce(std::trunc(p), n);
}

inline Axis ClampInterpolated(float p, int32_t n) {
  const int32_t last = n - 1;
  const float lastF = static_cast<float>(last);
  float pc = p;
  if (!(p >= 0.0f)) pc = 0.0f;  // negative or NaN
  if (pc > lastF) pc = lastF;
  Axis a;
  a.index = static_cast<int32_t>(std::min(static_cast<double>(pc), static_cast<double>(last)));
  a.fraction = pc - static_cast<float>(a.index);
  a.next = std::min(a.index + 1, last);
  return a;
}

inline int32_t ClampStepped(float p, int32_t n) {
  const int32_t last = n - 1;
  if (!(p >= 0.0f)) return 0;  // negative or NaN
  if (p > static_cast<float>(last)) return last;
  return static_cast<int32_t>(std::min(static_cast<double>(p), static_cast<double>(last)));
}

inline Axis AxisOf(float p, int32_t n, bool interpolated, bool wrap) {
  if (interpolated) return wrap ? WrapInterpolated(p, n) : ClampInterpolated(p, n);
  Axis a;
  a.index = wrap ? WrapStepped(p, n) : ClampStepped(p, n);
  a.next = a.index;
  return a;
}

}  // namespace tableaxis

// A position on an axis of n cells mapped into the table as a read by that mode sees it:
// clamped to [0, n - 1] or wrapped into [0, n), and truncated unless interpolated. NaN and
// infinite positions give 0.
inline float NormalizeTablePosition(float p, int32_t n, bool interpolated, bool wrap) {
  if (n < 1 || !std::isfinite(p)) return 0.0f;
  const tableaxis::Axis a = tableaxis::AxisOf(p, n, interpolated, wrap);
  const float v = static_cast<float>(a.index) + a.fraction;
  // A wrapped position just below 0 can round up to n itself, which is position 0 again.
  return wrap && v >= static_cast<float>(n) ? 0.0f : v;
}

// The table's value at position (x, y), in cells (after the position scales), by interpolation
// mode and range mode (wrap around, or clamp to the edges). Every index stays inside the table;
// a NaN or infinite position reads as position 0 when wrapping. `t` must hold values and sizes
// of at least 1.
inline float ReadTableValue(const TableFields& t, float x, float y, int32_t interpolation, bool wrap) {
  const tableaxis::Axis ax = tableaxis::AxisOf(x, t.dx, InterpolatesX(interpolation), wrap);
  const tableaxis::Axis ay = tableaxis::AxisOf(y, t.dy, InterpolatesY(interpolation), wrap);
  const auto T = [&t](int32_t c, int32_t r) { return t.values[c + static_cast<int64_t>(r) * t.dx]; };
  const float a = T(ax.index, ay.index);
  switch (interpolation) {
    case kTableInterpolateX:
      return ax.fraction != 0.0f ? a + (T(ax.next, ay.index) - a) * ax.fraction : a;
    case kTableInterpolateY:
      return ay.fraction != 0.0f ? a + (T(ax.index, ay.next) - a) * ay.fraction : a;
    case kTableInterpolateXY: {
      float top = a;
      if (ax.fraction > 0.0f) top = top + (T(ax.next, ay.index) - top) * ax.fraction;
      if (ay.fraction == 0.0f) return top;
      float bottom = T(ax.index, ay.next);
      if (ax.fraction > 0.0f) bottom = bottom + (T(ax.next, ay.next) - bottom) * ax.fraction;
      return top + (bottom - top) * ay.fraction;
    }
    default:
      return a;
  }
}

// The cell (column + row × DX) that a write at (x, y) stores into, by range mode.
inline int64_t TableWriteCell(const TableFields& t, float x, float y, bool wrap) {
  const auto index = [wrap](float p, int32_t n) -> int32_t {
    if (!wrap) return tableaxis::ClampStepped(p, n);
    if (!std::isfinite(p)) return 0;
    // The floor of p, apart from fractional parts below 10^-12.
    return p < 0.0f ? tableaxis::Reduce(std::trunc(static_cast<double>(p) - 0.999999999999), n)
                    : tableaxis::Reduce(std::trunc(p), n);
  };
  return index(x, t.dx) + static_cast<int64_t>(index(y, t.dy)) * t.dx;
}

// A value written into the table: limited to its value range (a NaN becomes the maximum).
inline float LimitTableValue(const TableFields& t, float v) {
  if (std::isnan(v)) return t.maximum;
  if (v < t.minimum) return t.minimum;
  if (v > t.maximum) return t.maximum;
  return v;
}

}  // namespace kernels
