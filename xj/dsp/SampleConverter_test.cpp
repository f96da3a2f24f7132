// Tests of the sample converter: the selection of both forms, single-sample conversions, the
// layouts, the exhaustive int16 round trip and the processor state around every kernel.
#include "xj/dsp/SampleConverter.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr ChannelLayout kM = ChannelLayout::kMono;
constexpr ChannelLayout kS = ChannelLayout::kSeparate;
constexpr ChannelLayout kI = ChannelLayout::kInterleaved;
constexpr ChannelLayout kLayouts[3] = {kM, kS, kI};
constexpr const char* kLayoutNames = "MSI";

// A side of a selection: channel count and interleaved flag for a layout.
int32_t Channels(ChannelLayout l) { return l == kM ? 1 : 2; }
bool Interleaved(ChannelLayout l) { return l == kI; }

// The table of kernel ids by format pair and layout pair (MM MS MI SM SS SI IM IS II), with the
// bits and float flags that name each format; 0 where the table has no kernel.
struct FormatSide {
  int32_t bits;
  bool isFloat;
};
constexpr FormatSide kInt8 = {8, false}, kInt16 = {16, false}, kInt24 = {24, false}, kInt32 = {32, false},
                     kFloat = {32, true};
struct TableRow {
  FormatSide source, target;
  int ids[9];
};
const TableRow kTable[] = {
    {kInt8, kInt8, {93, 99, 96, 95, 101, 98, 94, 100, 97}},
    {kInt8, kInt16, {84, 90, 87, 86, 92, 89, 85, 91, 88}},
    {kInt8, kFloat, {1, 7, 4, 3, 9, 6, 2, 8, 5}},
    {kInt16, kInt16, {102, 108, 105, 104, 110, 107, 103, 109, 106}},
    {kInt16, kFloat, {19, 25, 22, 21, 27, 24, 20, 26, 23}},
    {kInt24, kInt16, {120, 122, 121, 126, 128, 127, 123, 125, 124}},
    {kInt24, kInt24, {129, 0, 0, 0, 137, 0, 0, 0, 133}},
    {kInt24, kFloat, {37, 38, 0, 39, 40, 0, 41, 42, 0}},
    {kFloat, kInt16, {62, 64, 63, 68, 70, 69, 65, 67, 66}},
    {kFloat, kInt24, {80, 81, 0, 82, 0, 0, 0, 0, 0}},
    {kFloat, kFloat, {138, 144, 141, 140, 146, 143, 139, 145, 142}},
    {kInt32, kFloat, {43, 0, 0, 0, 0, 0, 0, 0, 0}},
    {kFloat, kInt32, {83, 0, 0, 0, 0, 0, 0, 0, 0}},
};

// A kernel the selections never install, set first so that "installs kernel 0" is told apart
// from "changes nothing".
constexpr int kMarker = 19;

TEST(SampleConverterSelect, EightArgumentFormInstallsEveryCellOfTheTable) {
  for (const TableRow& row : kTable) {
    for (int cell = 0; cell < 9; ++cell) {
      const ChannelLayout sl = kLayouts[cell / 3], dl = kLayouts[cell % 3];
      // The eight-argument form offers no int8 -> int8.
      const int want = row.source.bits == 8 && row.target.bits == 8 ? 0 : row.ids[cell];
      SampleConverter c;
      c.setKernel(want == kMarker ? 20 : kMarker);
      c.select(Channels(sl), Interleaved(sl), row.source.isFloat, row.source.bits, Channels(dl), Interleaved(dl),
               row.target.isFloat, row.target.bits);
      EXPECT_EQ(c.getKernel(), GetSampleKernel(want))
          << row.source.bits << "->" << row.target.bits << " " << kLayoutNames[cell / 3] << kLayoutNames[cell % 3];
      EXPECT_EQ(SampleConverter(Channels(sl), Interleaved(sl), row.source.isFloat, row.source.bits, Channels(dl),
                                Interleaved(dl), row.target.isFloat, row.target.bits)
                    .getKernel(),
                GetSampleKernel(want));
    }
  }
}

TEST(SampleConverterSelect, SixArgumentFormTakes32BitsAsFloatAndKeepsInt8ToInt8) {
  for (const TableRow& row : kTable) {
    if (!row.source.isFloat && row.source.bits == 32) continue;  // no int32 rows in this form
    if (!row.target.isFloat && row.target.bits == 32) continue;
    for (int cell = 0; cell < 9; ++cell) {
      const ChannelLayout sl = kLayouts[cell / 3], dl = kLayouts[cell % 3];
      SampleConverter c;
      c.setKernel(row.ids[cell] == kMarker ? 20 : kMarker);
      c.select(Channels(sl), Interleaved(sl), row.source.bits, Channels(dl), Interleaved(dl), row.target.bits);
      EXPECT_EQ(c.getKernel(), GetSampleKernel(row.ids[cell]))
          << row.source.bits << "->" << row.target.bits << " " << kLayoutNames[cell / 3] << kLayoutNames[cell % 3];
    }
  }
}

TEST(SampleConverterSelect, FlagsChannelCountsAndUnsupportedPairs) {
  struct Case {
    const char* what;
    int32_t sc;
    bool si, sf;
    int32_t sb, dc;
    bool di, df;
    int32_t db;
    int want;
  };
  const Case cases[] = {
      {"int16 -> 32 bits is float whatever the flag", 1, false, false, 16, 1, false, false, 32, 19},
      {"int24 -> 32 bits is float whatever the flag", 1, false, false, 24, 2, false, false, 32, 38},
      {"int32 -> 32 bits is float whatever the flag", 1, false, false, 32, 1, false, false, 32, 43},
      {"float -> 32 bits with the flag clear is int32", 1, false, true, 32, 1, false, false, 32, 83},
      {"int8 -> 32 bits with the flag clear is int32: no row", 1, false, false, 8, 1, false, false, 32, 0},
      {"one channel is mono whatever the flag", 1, true, false, 16, 1, true, true, 32, 19},
      {"five channels interleaved are an interleaved pair", 5, true, false, 16, 5, false, true, 32, 26},
      {"int24 interleaved -> int24 separate has no kernel", 2, true, false, 24, 2, false, false, 24, 0},
      {"int16 -> int8 has no row", 1, false, false, 16, 1, false, false, 8, 0},
      {"float -> int8 has no row", 1, false, true, 32, 1, false, false, 8, 0},
      {"int16 -> int24 has no row", 1, false, false, 16, 1, false, false, 24, 0},
      {"12 bits", 1, false, false, 12, 1, false, true, 32, 0},
      {"0 bits", 1, false, false, 16, 1, false, true, 0, 0},
      {"64 bits", 1, false, true, 64, 1, false, true, 32, 0},
  };
  for (const Case& k : cases) {
    SampleConverter c;
    c.setKernel(kMarker);
    c.select(k.sc, k.si, k.sf, k.sb, k.dc, k.di, k.df, k.db);
    EXPECT_EQ(c.getKernel(), GetSampleKernel(k.want)) << k.what;
  }
  SampleConverter six;
  six.select(1, false, 16, 1, false, 12);
  EXPECT_EQ(six.getKernel(), GetSampleKernel(0));
  six.select(1, false, 24, 2, true, 24);  // int24 -> int24 MI: a gap of the table
  EXPECT_EQ(six.getKernel(), GetSampleKernel(0));
}

TEST(SampleConverterSelect, SetKernelOutsideTheIdsChangesNothing) {
  SampleConverter c;
  EXPECT_EQ(c.getKernel(), GetSampleKernel(0));
  c.setKernel(62);
  for (int id : {147, 1000, -1, std::numeric_limits<int32_t>::min()}) {
    c.setKernel(id);
    EXPECT_EQ(c.getKernel(), GetSampleKernel(62)) << id;
    EXPECT_EQ(GetSampleKernel(id), nullptr) << id;
  }
  c.setKernel(146);
  EXPECT_EQ(c.getKernel(), GetSampleKernel(146));
  EXPECT_EQ(GetSampleKernel(106), GetSampleKernel(138));  // both copy four bytes per frame
}

// Runs one kernel over `frames` frames from bytes laid out as the layout says (separate: the
// left buffer's bytes, then the right one's) and answers the target's bytes the same way.
Bytes RunKernel(int id, ChannelLayout sl, ChannelLayout dl, int sourceBytes, int targetBytes, const Bytes& source,
          int frames, int32_t sourceOffset = 0, int32_t targetOffset = 0, uint8_t fill = 0xAA) {
  const size_t perSource = sl == kS ? source.size() / 2 : source.size();
  Bytes s0(source.begin(), source.begin() + static_cast<long>(perSource));
  Bytes s1(source.begin() + static_cast<long>(sl == kS ? perSource : 0), source.end());
  const size_t targetLen = static_cast<size_t>((frames + targetOffset) * targetBytes * (dl == kI ? 2 : 1));
  Bytes d0(targetLen, fill), d1(targetLen, fill);
  const void* src[2] = {s0.data(), s1.data()};
  void* dst[2] = {d0.data(), d1.data()};
  GetSampleKernel(id)(src, sourceOffset, dst, targetOffset, frames);
  if (dl == kS) d0.insert(d0.end(), d1.begin(), d1.end());
  return d0;
}

Bytes I16(std::initializer_list<int16_t> v) {
  Bytes b;
  for (int16_t x : v) b.insert(b.end(), {static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8)});
  return b;
}
Bytes I32(std::initializer_list<int32_t> v) {
  Bytes b;
  for (int32_t x : v)
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(x) >> (8 * k)));
  return b;
}
Bytes F32(std::initializer_list<float> v) {
  Bytes b(v.size() * 4);
  std::memcpy(b.data(), std::data(v), b.size());
  return b;
}
Bytes I8(std::initializer_list<int8_t> v) {
  Bytes b;
  for (int8_t x : v) b.push_back(static_cast<uint8_t>(x));
  return b;
}

std::string Hex(const Bytes& b) {
  std::string s;
  char t[4];
  for (uint8_t x : b) {
    std::snprintf(t, sizeof t, "%02X ", x);
    s += t;
  }
  return s;
}

TEST(SampleConverterKernels, SingleFramesGiveTheGoldenValues) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    int id;
    ChannelLayout sl, dl;
    int sb, db;
    Bytes source, want;
  };
  const Case cases[] = {
      {"int16 -32768 -> -1.0", 19, kM, kM, 2, 4, I16({-32768}), F32({-1.0f})},
      {"int16 16384 -> 0.5", 19, kM, kM, 2, 4, I16({16384}), F32({0.5f})},
      {"float 1.0 -> 32767", 62, kM, kM, 4, 2, F32({1.0f}), I16({32767})},
      {"float 0.99999 -> 32766 (toward zero)", 62, kM, kM, 4, 2, F32({0.99999f}), I16({32766})},
      {"float -0.99999 -> -32766 (toward zero)", 62, kM, kM, 4, 2, F32({-0.99999f}), I16({-32766})},
      {"float 1.5 wraps negative", 62, kM, kM, 4, 2, F32({1.5f}), I16({-16386})},
      {"float NaN -> low bits of 0x80000000", 62, kM, kM, 4, 2, F32({nan}), I16({0})},
      {"float -inf -> low bits of 0x80000000", 62, kM, kM, 4, 2, F32({-inf}), I16({0})},
      {"float -1.0 -> int24 01 00 80", 80, kM, kM, 4, 3, F32({-1.0f}), Bytes{0x01, 0x00, 0x80}},
      {"float 0.5 -> int24 FF FF 3F", 80, kM, kM, 4, 3, F32({0.5f}), Bytes{0xFF, 0xFF, 0x3F}},
      {"float 1e30 -> int24 of 0x80000000", 80, kM, kM, 4, 3, F32({1e30f}), Bytes{0x00, 0x00, 0x80}},
      {"float 1.0 -> int32 2^31 - 256", 83, kM, kM, 4, 4, F32({1.0f}), I32({2147483392})},
      {"float -1.0 -> int32", 83, kM, kM, 4, 4, F32({-1.0f}), I32({-2147483392})},
      {"float 2.0 -> int32 overflow value", 83, kM, kM, 4, 4, F32({2.0f}), I32({std::numeric_limits<int32_t>::min()})},
      {"float NaN -> int32 overflow value", 83, kM, kM, 4, 4, F32({nan}), I32({std::numeric_limits<int32_t>::min()})},
      {"int8 -> int16 x 256", 84, kM, kM, 1, 2, I8({-128}), I16({-32768})},
      {"int8 127 -> int16", 84, kM, kM, 1, 2, I8({127}), I16({32512})},
      {"int8 -128 -> -1.0", 1, kM, kM, 1, 4, I8({-128}), F32({-1.0f})},
      {"int8 64 -> 0.5", 1, kM, kM, 1, 4, I8({64}), F32({0.5f})},
      {"int24 00 00 80 -> -1.0", 37, kM, kM, 3, 4, Bytes{0x00, 0x00, 0x80}, F32({-1.0f})},
      {"int24 00 00 40 -> 0.5", 37, kM, kM, 3, 4, Bytes{0x00, 0x00, 0x40}, F32({0.5f})},
      {"int24 FF FF 7F -> just under 1.0", 37, kM, kM, 3, 4, Bytes{0xFF, 0xFF, 0x7F}, F32({8388607.0f / 8388608.0f})},
      {"int24 -> int16 drops the low byte", 120, kM, kM, 3, 2, Bytes{0x12, 0x34, 0x86}, I16({-31180})},
      {"int32 minimum -> -1.0", 43, kM, kM, 4, 4, I32({std::numeric_limits<int32_t>::min()}), F32({-1.0f})},
      {"int32 0x40000000 -> 0.5", 43, kM, kM, 4, 4, I32({0x40000000}), F32({0.5f})},
      {"int32 maximum -> rounds to 1.0", 43, kM, kM, 4, 4, I32({0x7FFFFFFF}), F32({1.0f})},
      {"int24 MM copies", 129, kM, kM, 3, 3, Bytes{0x01, 0x02, 0x83}, Bytes{0x01, 0x02, 0x83}},
      {"float MM copies a NaN's bits", 138, kM, kM, 4, 4, Bytes{0x01, 0x00, 0xC0, 0x7F}, Bytes{0x01, 0x00, 0xC0, 0x7F}},
      // Down-mixes.
      {"int16 (-3, 0) -> -1", 104, kS, kM, 2, 2, I16({-3, 0}), I16({-1})},
      {"int16 (3, 0) -> 1", 103, kI, kM, 2, 2, I16({3, 0}), I16({1})},
      {"int16 (1, 1) -> 1", 104, kS, kM, 2, 2, I16({1, 1}), I16({1})},
      {"int24 halves (1, 1) -> 0", 126, kS, kM, 3, 2, Bytes{0xFF, 0x01, 0x00, 0x00, 0x01, 0x00}, I16({0})},
      {"int24 halves (-3, -3) -> -2", 123, kI, kM, 3, 2, Bytes{0x00, 0xFD, 0xFF, 0x00, 0xFD, 0xFF}, I16({-2})},
      {"int8 (-3, 0) -> -1", 95, kS, kM, 1, 1, I8({-3, 0}), I8({-1})},
      {"int8 (127, 127) -> 127", 94, kI, kM, 1, 1, I8({127, 127}), I8({127})},
      {"int8 -> int16 (1, 0) -> 128", 86, kS, kM, 1, 2, I8({1, 0}), I16({128})},
      {"int8 -> float (-128, 0) -> -0.5", 2, kI, kM, 1, 4, I8({-128, 0}), F32({-0.5f})},
      {"int16 -> float (-32768, 0) -> -0.5", 21, kS, kM, 2, 4, I16({-32768, 0}), F32({-0.5f})},
      {"int24 -> float (-8388607, -8388608)", 39, kS, kM, 3, 4, Bytes{0x01, 0x00, 0x80, 0x00, 0x00, 0x80},
       F32({-16777215.0f / 16777216.0f})},
      {"float (1.0, 0.5) -> 0.75", 140, kS, kM, 4, 4, F32({1.0f, 0.5f}), F32({0.75f})},
      {"float (3e38, 3e38) -> 3e38, no overflow", 139, kI, kM, 4, 4, F32({3e38f, 3e38f}), F32({3e38f})},
      {"float -> int16 converts both sides first", 68, kS, kM, 4, 2, F32({1.5f, 0.0f}), I16({-8193})},
      {"float -> int16 (0.99999, 0.99999) -> 32766", 65, kI, kM, 4, 2, F32({0.99999f, 0.99999f}), I16({32766})},
      {"float -> int24 halves the sum first", 82, kS, kM, 4, 3, F32({1.0f, 0.0f}), Bytes{0xFF, 0xFF, 0x3F}},
      {"float -> int24 (1.5, 0.5) stays in range", 82, kS, kM, 4, 3, F32({1.5f, 0.5f}), Bytes{0xFF, 0xFF, 0x7F}},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(Hex(RunKernel(k.id, k.sl, k.dl, k.sb, k.db, k.source, 1)), Hex(k.want)) << k.what;
  }
}

TEST(SampleConverterKernels, LayoutsPlaceEverySampleAtItsOffsets) {
  // Three frames of int16 from source frame 1 to target frame 2: left n, right -n per frame.
  const int16_t l[4] = {9, 1024, 2048, 4096}, r[4] = {9, -1024, -2048, -4096};
  for (int cell = 0; cell < 9; ++cell) {
    const ChannelLayout sl = kLayouts[cell / 3], dl = kLayouts[cell % 3];
    Bytes source;
    if (sl == kM) source = I16({l[0], l[1], l[2], l[3]});
    if (sl == kS) source = I16({l[0], l[1], l[2], l[3], r[0], r[1], r[2], r[3]});
    if (sl == kI) source = I16({l[0], r[0], l[1], r[1], l[2], r[2], l[3], r[3]});
    const int id = SampleKernelId(SampleFormat::kInt16, sl, SampleFormat::kFloat, dl);
    const Bytes out = RunKernel(id, sl, dl, 2, 4, source, 3, 1, 2, 0);
    std::vector<float> f(out.size() / 4);
    std::memcpy(f.data(), out.data(), out.size());
    std::vector<float> wantL(5, 0.0f), wantR(5, 0.0f);
    for (int i = 0; i < 3; ++i) {
      const float a = l[i + 1] / 32768.0f, b = (sl == kM ? l[i + 1] : r[i + 1]) / 32768.0f;
      wantL[static_cast<size_t>(i + 2)] = dl == kM ? (a + b) * 0.5f : a;
      wantR[static_cast<size_t>(i + 2)] = b;
    }
    std::vector<float> want;
    if (dl == kM) want = wantL;
    if (dl == kS) {
      want = wantL;
      want.insert(want.end(), wantR.begin(), wantR.end());
    }
    if (dl == kI)
      for (size_t i = 0; i < 5; ++i) want.insert(want.end(), {wantL[i], wantR[i]});
    EXPECT_EQ(f, want) << kLayoutNames[cell / 3] << kLayoutNames[cell % 3];
  }
}

TEST(SampleConverterKernels, SameFormatCopiesKeepOddSizedSamplesAndOffsets) {
  // int24: MM, SS and II copies from frame 1 to frame 2, two frames.
  const Bytes mono = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(Hex(RunKernel(129, kM, kM, 3, 3, mono, 2, 1, 2, 0)), Hex({0, 0, 0, 0, 0, 0, 4, 5, 6, 7, 8, 9}));
  const Bytes inter = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  EXPECT_EQ(Hex(RunKernel(133, kI, kI, 3, 3, inter, 2, 1, 0, 0)), Hex({7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}));
  const Bytes sep = {1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16};
  EXPECT_EQ(Hex(RunKernel(137, kS, kS, 3, 3, sep, 1, 1, 0, 0)), Hex({4, 5, 6, 14, 15, 16}));
}

TEST(SampleConverterKernels, KernelZeroAndNoFramesLeaveTheTargetUntouched) {
  SampleConverter c;
  c.select(2, true, 24, 2, false, 24);  // no kernel: 0
  Bytes l(12, 0x5A), r(12, 0x5A);
  const Bytes src(24, 0x11);
  const void* s[1] = {src.data()};
  void* d[2] = {l.data(), r.data()};
  c.convert(s, 0, d, 0, 4);
  EXPECT_EQ(l, Bytes(12, 0x5A));
  EXPECT_EQ(r, Bytes(12, 0x5A));
  for (int id = 0; id < kSampleKernelCount; ++id) {
    GetSampleKernel(id)(s, 0, d, 0, 0);
    GetSampleKernel(id)(s, 0, d, 0, -3);
  }
  EXPECT_EQ(l, Bytes(12, 0x5A));
  EXPECT_EQ(r, Bytes(12, 0x5A));
}

// Every int16 value through int16 -> float -> int16 for each of the nine layout pairs (int16 in
// layout a -> float in layout b -> int16 in layout a). The float side takes 1/32768 and gives
// back x 32767 toward zero, so each value comes back one step nearer zero; 0 stays. Stereo
// frames carry v and ~v unless the float side is mono, where both channels carry v.
TEST(SampleConverterKernels, Int16RoundTripOfEveryValueInAllNineLayouts) {
  constexpr int kFrames = 65536;
  auto expected = [](int v) { return v > 0 ? v - 1 : v < 0 ? v + 1 : 0; };
  for (int cell = 0; cell < 9; ++cell) {
    const ChannelLayout a = kLayouts[cell / 3], b = kLayouts[cell % 3];
    std::vector<int16_t> left(kFrames), right(kFrames);
    for (int i = 0; i < kFrames; ++i) {
      left[static_cast<size_t>(i)] = static_cast<int16_t>(i - 32768);
      right[static_cast<size_t>(i)] = b == kM ? left[static_cast<size_t>(i)] : static_cast<int16_t>(~(i - 32768));
    }
    std::vector<int16_t> inter(2 * kFrames);
    for (int i = 0; i < kFrames; ++i) {
      inter[static_cast<size_t>(2 * i)] = left[static_cast<size_t>(i)];
      inter[static_cast<size_t>(2 * i + 1)] = right[static_cast<size_t>(i)];
    }
    std::vector<float> f0(2 * kFrames), f1(kFrames);
    const void* src[2] = {a == kI ? static_cast<const void*>(inter.data()) : left.data(), right.data()};
    void* mid[2] = {f0.data(), f1.data()};
    const void* midIn[2] = {f0.data(), f1.data()};
    std::vector<int16_t> back0(2 * kFrames), back1(kFrames);
    void* dst[2] = {back0.data(), back1.data()};
    GetSampleKernel(SampleKernelId(SampleFormat::kInt16, a, SampleFormat::kFloat, b))(src, 0, mid, 0, kFrames);
    GetSampleKernel(SampleKernelId(SampleFormat::kFloat, b, SampleFormat::kInt16, a))(midIn, 0, dst, 0, kFrames);
    int wrong = 0;
    for (int i = 0; i < kFrames && wrong < 5; ++i) {
      const size_t k = static_cast<size_t>(i);
      const int gotL = a == kI ? back0[2 * k] : back0[k];
      const int gotR = a == kI ? back0[2 * k + 1] : a == kS ? back1[k] : right[k];
      const int wantR = a == kM ? right[k] : expected(right[k]);
      if (gotL != expected(left[k]) || gotR != wantR) {
        ++wrong;
        ADD_FAILURE() << kLayoutNames[cell / 3] << kLayoutNames[cell % 3] << " value " << left[k] << "/" << right[k]
                      << " came back as " << gotL << "/" << gotR;
      }
    }
  }
}

// The truncating conversions never touch the rounding control or flush-to-zero; NaN, the
// infinities and huge values go through every kernel without undefined behaviour.
TEST(SampleConverterKernels, EveryKernelKeepsTheCallersRoundingModeAndFlushToZero) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const float nasty[8] = {nan, inf, -inf, 1e30f, -1e30f, 1.5f, -0.7f, 1e-40f};
  std::vector<float> s0(nasty, nasty + 8), s1(nasty, nasty + 8);
  std::vector<float> d0(16), d1(16);
  const void* src[2] = {s0.data(), s1.data()};
  void* dst[2] = {d0.data(), d1.data()};
  const unsigned saved = _mm_getcsr();
  // Rounding toward +inf with flush-to-zero, then toward -inf without it. The exception flags
  // (bits 0 to 5) are sticky status, not state a kernel sets up.
  for (const unsigned mode : {0x4000u | 0x8000u, 0x2000u}) {
    const unsigned csr = (saved & ~0xE000u) | mode;
    for (int id = 0; id < kSampleKernelCount; ++id) {
      _mm_setcsr(csr);
      GetSampleKernel(id)(src, 0, dst, 0, 4);
      const unsigned after = _mm_getcsr();
      _mm_setcsr(saved);
      EXPECT_EQ(after & ~0x3Fu, csr & ~0x3Fu) << "kernel " << id;
    }
  }
}

// The file writer's kernels undo the reading kernels exactly: every int8 and int16 value and
// int24 values across the range come back unchanged, in every layout, also with the rounding
// mode set toward zero.
TEST(SampleConverterFileKernels, IntegerSamplesReadAndWrittenKeepEveryBit) {
  struct Case {
    SampleFormat format;
    int bytes;
    int64_t first, last, step;
  } cases[] = {{SampleFormat::kInt8, 1, -128, 127, 1},
               {SampleFormat::kInt16, 2, -32768, 32767, 1},
               {SampleFormat::kInt24, 3, -8388608, 8388607, 257}};
  const unsigned saved = _mm_getcsr();
  _mm_setcsr((saved & ~0x6000u) | 0x6000u);
  for (const Case& c : cases) {
    std::vector<int64_t> values;
    for (int64_t v = c.first; v <= c.last; v += c.step) values.push_back(v);
    values.push_back(c.last);
    const size_t n = values.size();
    for (int cell = 0; cell < 9; ++cell) {
      const ChannelLayout file = kLayouts[cell / 3], mem = kLayouts[cell % 3];
      if (file == kS) continue;  // audio files are mono or interleaved
      SCOPED_TRACE(std::to_string(c.bytes) + " bytes " + kLayoutNames[cell / 3] + kLayoutNames[cell % 3]);
      // Stereo frames carry v and the value mirrored around the range; a mono memory side
      // would mix them, so a stereo file goes to stereo memory only. A mono file in stereo
      // memory holds the sample twice and mixes back to it.
      if (file == kI && mem == kM) continue;
      const size_t samples = file == kI ? 2 * n : n;
      Bytes in(samples * c.bytes), out(samples * c.bytes, 0xAA);
      for (size_t i = 0; i < samples; ++i) {
        const int64_t v = file == kI && i % 2 == 1 ? c.first + c.last - values[i / 2] : values[i / (file == kI ? 2 : 1)];
        for (int b = 0; b < c.bytes; ++b) in[i * c.bytes + b] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * b));
      }
      std::vector<float> f0(2 * n), f1(n);
      const void* src[2] = {in.data(), nullptr};
      void* mid[2] = {f0.data(), f1.data()};
      const void* midIn[2] = {f0.data(), f1.data()};
      void* dst[2] = {out.data(), nullptr};
      SampleConverter read, write;
      read.select(file == kM ? 1 : 2, true, false, c.bytes * 8, mem == kM ? 1 : 2, mem == kI, true, 32);
      write.selectForFile(mem == kM ? 1 : 2, mem == kI, true, 32, file == kM ? 1 : 2, true, false, c.bytes * 8);
      // Pairs without a kernel of their own go through a mono run of floats when files load.
      if (read.getKernel() == GetSampleKernel(0)) continue;
      read.convert(src, 0, mid, 0, static_cast<int32_t>(n));
      write.convert(midIn, 0, dst, 0, static_cast<int32_t>(n));
      EXPECT_EQ(out, in);
    }
  }
  _mm_setcsr(saved);
}

// Full scale and beyond clip instead of wrapping; NaN writes 0; halves round away from zero.
TEST(SampleConverterFileKernels, OutOfRangeValuesClipAndHalvesRoundAway) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float in[7] = {1.0f, -1.0f, 1.5f, -7.0f, nan, 2.5f / 32768, -2.5f / 32768};
  std::vector<int16_t> out(7);
  const void* src[2] = {in, nullptr};
  void* dst[2] = {out.data(), nullptr};
  SampleConverter c;
  c.selectForFile(1, false, true, 32, 1, false, false, 16);
  c.convert(src, 0, dst, 0, 7);
  EXPECT_EQ(out, (std::vector<int16_t>{32767, -32768, 32767, -32768, 0, 3, -3}));
  // A float target keeps the plain copy, an integer source the table's kernels.
  c.selectForFile(2, false, true, 32, 2, true, true, 32);
  EXPECT_EQ(c.getKernel(), GetSampleKernel(143));
  c.selectForFile(2, true, false, 16, 2, true, false, 16);
  EXPECT_EQ(c.getKernel(), GetSampleKernel(106));
  // A float source to int24 keeps the value in bytes 1 to 3 of the word.
  const float half = 0.5f;
  uint8_t packed[3] = {};
  const void* one[2] = {&half, nullptr};
  void* to[2] = {packed, nullptr};
  c.selectForFile(1, false, true, 32, 1, true, false, 24);
  c.convert(one, 0, to, 0, 1);
  EXPECT_EQ(packed[0], 0x00);
  EXPECT_EQ(packed[1], 0x00);
  EXPECT_EQ(packed[2], 0x40);
}

}  // namespace
