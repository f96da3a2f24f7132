// The conversion kernels: one template over (source format, target format, conversion rule,
// source layout, target layout), instanced for every cell of the selection table, and the table
// from kernel id to function.
//
// The table's float-to-integer conversions truncate with the SSE conversion, which ignores the
// rounding control and never writes MXCSR, so the caller's rounding mode is untouched; an
// out-of-range value, NaN or infinity gives its overflow result 0x80000000 (no undefined cast).
// Products are formed in double, where they are exact, so one rounding follows as in an
// extended-precision unit. The file writer's exact kernels (outside the table) round in plain
// arithmetic, also independent of the rounding mode.
#include "xj/dsp/SampleConverter.h"

#include <emmintrin.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

namespace {

constexpr ChannelLayout kM = ChannelLayout::kMono;
constexpr ChannelLayout kS = ChannelLayout::kSeparate;
constexpr ChannelLayout kI = ChannelLayout::kInterleaved;

// Formats: bytes per sample, the value a sample is loaded as, and how a value is stored. A
// plain format holds a T; integer values are stored as their low bits.
template <class T, class V, SampleFormat F>
struct Plain {
  static constexpr SampleFormat kFormat = F;
  static constexpr ptrdiff_t kBytes = sizeof(T);
  using Value = V;
  static Value Load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
  }
  static void Store(uint8_t* p, Value v) {
    const T s = static_cast<T>(v);
    std::memcpy(p, &s, sizeof(T));
  }
};
using Int8 = Plain<int8_t, int32_t, SampleFormat::kInt8>;
using Int16 = Plain<int16_t, int32_t, SampleFormat::kInt16>;
using Int32 = Plain<int32_t, int32_t, SampleFormat::kInt32>;
using Float = Plain<float, float, SampleFormat::kFloat>;
// Loaded as a 32-bit word with the three bytes in its upper 24 bits and a zero low byte;
// stored as bytes 1 to 3 of the word, low byte first.
struct Int24 {
  static constexpr SampleFormat kFormat = SampleFormat::kInt24;
  static constexpr ptrdiff_t kBytes = 3;
  using Value = int32_t;
  static Value Load(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t{p[0]} << 8 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 24);
  }
  static void Store(uint8_t* p, Value v) {
    const uint32_t w = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(w >> 8);
    p[1] = static_cast<uint8_t>(w >> 16);
    p[2] = static_cast<uint8_t>(w >> 24);
  }
};

// Rounds toward zero to 32 bits; 0x80000000 beyond the range, for NaN and for infinities.
inline int32_t Truncate(double x) { return _mm_cvttsd_si32(_mm_set_sd(x)); }

// Rules: One converts a sample, Mix down-mixes a stereo frame to one target sample.
template <class F>
struct Same {
  static typename F::Value One(typename F::Value v) { return v; }
  // Integers: (l + r) / 2 in 32 bits, rounded toward zero.
  static typename F::Value Mix(typename F::Value l, typename F::Value r) {
    if constexpr (std::is_same_v<F, Float>) return static_cast<float>((double{l} + double{r}) * 0.5);
    else return (l + r) / 2;
  }
};
struct Int8ToInt16 {
  static int32_t One(int32_t v) { return v * 256; }
  static int32_t Mix(int32_t l, int32_t r) { return (One(l) + One(r)) / 2; }
};
// The upper two bytes of the packed sample; the down-mix halves each side before the sum.
struct Int24ToInt16 {
  static int32_t One(int32_t word) { return word >> 16; }
  static int32_t Mix(int32_t l, int32_t r) { return One(l) / 2 + One(r) / 2; }
};
template <class F>
struct IntToFloat {
  // int8 x 1/128, int16 x 1/32768, int24 (in the upper bytes of a word) and int32 x 2^-31.
  static constexpr double kScale = std::is_same_v<F, Int8> ? 1.0 / 128 : std::is_same_v<F, Int16> ? 1.0 / 32768
                                                                                                   : 1.0 / 2147483648.0;
  static float One(int32_t v) { return static_cast<float>(v * kScale); }
  static float Mix(int32_t l, int32_t r) { return static_cast<float>((l * kScale + r * kScale) * 0.5); }
};
// x 32767, rounded toward zero; the store keeps the low 16 bits, so beyond full scale it wraps.
// The down-mix converts both sides to int16 first.
struct FloatToInt16 {
  static int32_t One(float x) { return Truncate(double{x} * 32767.0); }
  static int32_t Mix(float l, float r) { return (static_cast<int16_t>(One(l)) + static_cast<int16_t>(One(r))) / 2; }
};
// x (2^31 - 256), rounded toward zero; int24 keeps bytes 1 to 3. The down-mix halves the sum
// before the conversion.
struct FloatToWord {
  static int32_t One(float x) { return Truncate(double{x} * 2147483392.0); }
  static int32_t Mix(float l, float r) { return Truncate((double{l} + double{r}) * 0.5 * 2147483392.0); }
};

// The inverse of IntToFloat for writing audio files: x 2^(n-1), rounded to the nearest integer
// (halves away from zero, whatever the rounding mode) and clipped to the format's range; NaN
// gives 0. A sample read from an integer file comes back as the integer it was. int24 is
// produced in the upper bytes of a word, as its store expects.
template <class F>
struct FloatToIntExact {
  static constexpr int kBits = std::is_same_v<F, Int8> ? 8 : std::is_same_v<F, Int16> ? 16
                               : std::is_same_v<F, Int24>                              ? 24
                                                                                       : 32;
  static constexpr double kScale = static_cast<double>(int64_t{1} << (kBits - 1));
  static int32_t One(float x) { return Round(double{x} * kScale); }
  static int32_t Mix(float l, float r) { return Round((double{l} + double{r}) * 0.5 * kScale); }
  static int32_t Round(double y) {
    if (y != y) return 0;
    y = y < -kScale ? -kScale : y > kScale - 1.0 ? kScale - 1.0 : y;
    const int64_t v = static_cast<int64_t>(y < 0.0 ? y - 0.5 : y + 0.5);
    return kBits == 24 ? static_cast<int32_t>(static_cast<uint32_t>(v) << 8) : static_cast<int32_t>(v);
  }
};

// Converts frame by frame in frame order.
template <class S, class D, class R, ChannelLayout SL, ChannelLayout DL>
void Convert(const void* const* source, int32_t sourceOffset, void* const* target, int32_t targetOffset,
             int32_t frames) {
  if (frames <= 0) return;
  constexpr ptrdiff_t kSourceStep = SL == kI ? 2 * S::kBytes : S::kBytes;
  constexpr ptrdiff_t kTargetStep = DL == kI ? 2 * D::kBytes : D::kBytes;
  const uint8_t* left = static_cast<const uint8_t*>(source[0]) + ptrdiff_t{sourceOffset} * kSourceStep;
  uint8_t* out = static_cast<uint8_t*>(target[0]) + ptrdiff_t{targetOffset} * kTargetStep;
  if constexpr (SL == kM) {
    uint8_t* out2 = DL == kS ? static_cast<uint8_t*>(target[1]) + ptrdiff_t{targetOffset} * kTargetStep : out + D::kBytes;
    for (int32_t i = 0; i < frames; ++i, left += kSourceStep, out += kTargetStep, out2 += kTargetStep) {
      const typename D::Value v = R::One(S::Load(left));
      D::Store(out, v);
      if constexpr (DL != kM) D::Store(out2, v);
    }
  } else {
    const uint8_t* right =
        SL == kS ? static_cast<const uint8_t*>(source[1]) + ptrdiff_t{sourceOffset} * kSourceStep : left + S::kBytes;
    if constexpr (DL == kM) {
      for (int32_t i = 0; i < frames; ++i, left += kSourceStep, right += kSourceStep, out += kTargetStep)
        D::Store(out, R::Mix(S::Load(left), S::Load(right)));
    } else {
      uint8_t* out2 = DL == kS ? static_cast<uint8_t*>(target[1]) + ptrdiff_t{targetOffset} * kTargetStep : out + D::kBytes;
      for (int32_t i = 0; i < frames; ++i, left += kSourceStep, right += kSourceStep, out += kTargetStep,
                   out2 += kTargetStep) {
        D::Store(out, R::One(S::Load(left)));
        D::Store(out2, R::One(S::Load(right)));
      }
    }
  }
}

// Same format and layout: the bytes of each buffer are copied unchanged. Kernels 106 (int16
// interleaved) and 138 (float mono) are one instance: both copy four bytes per frame.
template <ptrdiff_t kFrameBytes, int kBuffers>
void Copy(const void* const* source, int32_t sourceOffset, void* const* target, int32_t targetOffset,
          int32_t frames) {
  if (frames <= 0) return;
  for (int b = 0; b < kBuffers; ++b)
    std::memmove(static_cast<uint8_t*>(target[b]) + ptrdiff_t{targetOffset} * kFrameBytes,
                 static_cast<const uint8_t*>(source[b]) + ptrdiff_t{sourceOffset} * kFrameBytes,
                 static_cast<size_t>(frames) * kFrameBytes);
}

void Nothing(const void* const*, int32_t, void* const*, int32_t, int32_t) {}

// The selection table: one row per format pair, the ids of the layout pairs in the order MM,
// MS, MI, SM, SS, SI, IM, IS, II; 0 marks a pair without a kernel.
template <class S, class D, class R, int... kIds>
struct Row {
  static_assert(sizeof...(kIds) == 9);
  using Source = S;
  using Target = D;
  using Rule = R;
  static constexpr std::array<int16_t, 9> kIdList = {kIds...};
};
using Rows = std::tuple<
    Row<Int8, Int8, Same<Int8>, 93, 99, 96, 95, 101, 98, 94, 100, 97>,
    Row<Int8, Int16, Int8ToInt16, 84, 90, 87, 86, 92, 89, 85, 91, 88>,
    Row<Int8, Float, IntToFloat<Int8>, 1, 7, 4, 3, 9, 6, 2, 8, 5>,
    Row<Int16, Int16, Same<Int16>, 102, 108, 105, 104, 110, 107, 103, 109, 106>,
    Row<Int16, Float, IntToFloat<Int16>, 19, 25, 22, 21, 27, 24, 20, 26, 23>,
    Row<Int24, Int16, Int24ToInt16, 120, 122, 121, 126, 128, 127, 123, 125, 124>,
    Row<Int24, Int24, Same<Int24>, 129, 0, 0, 0, 137, 0, 0, 0, 133>,
    Row<Int24, Float, IntToFloat<Int24>, 37, 38, 0, 39, 40, 0, 41, 42, 0>,
    Row<Float, Int16, FloatToInt16, 62, 64, 63, 68, 70, 69, 65, 67, 66>,
    Row<Float, Int24, FloatToWord, 80, 81, 0, 82, 0, 0, 0, 0, 0>,
    Row<Float, Float, Same<Float>, 138, 144, 141, 140, 146, 143, 139, 145, 142>,
    Row<Int32, Float, IntToFloat<Int32>, 43, 0, 0, 0, 0, 0, 0, 0, 0>,
    Row<Float, Int32, FloatToWord, 83, 0, 0, 0, 0, 0, 0, 0, 0>>;

constexpr ChannelLayout kCellLayouts[9][2] = {{kM, kM}, {kM, kS}, {kM, kI}, {kS, kM}, {kS, kS},
                                              {kS, kI}, {kI, kM}, {kI, kS}, {kI, kI}};

using KernelTable = std::array<SampleKernel, kSampleKernelCount>;

template <class R, size_t kCell>
constexpr void PutCell(KernelTable& table) {
  constexpr int kId = R::kIdList[kCell];
  constexpr ChannelLayout kSL = kCellLayouts[kCell][0], kDL = kCellLayouts[kCell][1];
  using S = typename R::Source;
  using D = typename R::Target;
  if constexpr (kId == 0) {
    return;
  } else if constexpr (std::is_same_v<S, D> && kSL == kDL) {
    table[kId] = &Copy<(kSL == kI ? 2 : 1) * S::kBytes, kSL == kS ? 2 : 1>;
  } else {
    table[kId] = &Convert<S, D, typename R::Rule, kSL, kDL>;
  }
}

template <class R, size_t... kCells>
constexpr void PutRow(KernelTable& table, std::index_sequence<kCells...>) {
  (PutCell<R, kCells>(table), ...);
}

// Ids outside the selection table convert nothing.
template <class... R>
constexpr KernelTable MakeKernelTable(std::tuple<R...>*) {
  KernelTable table{};
  for (SampleKernel& k : table) k = &Nothing;
  (PutRow<R>(table, std::make_index_sequence<9>{}), ...);
  return table;
}
constexpr KernelTable kKernels = MakeKernelTable(static_cast<Rows*>(nullptr));

struct RowIds {
  SampleFormat source, target;
  std::array<int16_t, 9> ids;
};
template <class... R>
constexpr std::array<RowIds, sizeof...(R)> MakeRowIds(std::tuple<R...>*) {
  return {RowIds{R::Source::kFormat, R::Target::kFormat, R::kIdList}...};
}
constexpr auto kRowIds = MakeRowIds(static_cast<Rows*>(nullptr));

// The exact float-to-integer kernels, indexed [target format][source layout][target layout];
// kInt8, kInt16, kInt24 and kInt32 targets.
template <class D, size_t... kCells>
constexpr std::array<SampleKernel, 9> ExactRow(std::index_sequence<kCells...>) {
  return {&Convert<Float, D, FloatToIntExact<D>, kCellLayouts[kCells][0], kCellLayouts[kCells][1]>...};
}
constexpr std::array<std::array<SampleKernel, 9>, 4> kExactKernels = {
    ExactRow<Int8>(std::make_index_sequence<9>{}), ExactRow<Int16>(std::make_index_sequence<9>{}),
    ExactRow<Int24>(std::make_index_sequence<9>{}), ExactRow<Int32>(std::make_index_sequence<9>{})};

}  // namespace

SampleKernel GetExactFloatToIntKernel(SampleFormat target, ChannelLayout sourceLayout, ChannelLayout targetLayout) {
  const size_t row = static_cast<size_t>(target);
  const size_t cell = static_cast<size_t>(sourceLayout) * 3 + static_cast<size_t>(targetLayout);
  if (row >= kExactKernels.size() || cell >= 9) return nullptr;
  return kExactKernels[row][cell];
}

SampleKernel GetSampleKernel(int32_t id) {
  return id >= 0 && id < kSampleKernelCount ? kKernels[static_cast<size_t>(id)] : nullptr;
}

int32_t SampleKernelId(SampleFormat source, ChannelLayout sourceLayout, SampleFormat target,
                       ChannelLayout targetLayout) {
  const size_t cell = static_cast<size_t>(sourceLayout) * 3 + static_cast<size_t>(targetLayout);
  if (cell >= 9) return 0;
  for (const RowIds& row : kRowIds)
    if (row.source == source && row.target == target) return row.ids[cell];
  return 0;
}
