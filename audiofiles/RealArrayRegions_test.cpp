// Region operations of the shared tables, as a table of cases over small tables.
#include "audiofiles/RealArray.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "audiofiles/AudioBuf.h"
#include "structure/TEnsemble.h"

namespace {

using Values = std::vector<float>;

// One row of the table: a table of the given size is filled from before, op runs on it, and the
// returned code, the new size and the contents are compared. Values lie row after row, so {1, 2,
// 3, 4} at 2 × 2 is 1, 2 over 3, 4, and adding 10 to column 1 of both rows gives 1, 12, 3, 14.
struct RegionCase {
  const char* name;
  int32_t width, height;
  Values before;
  // Returns 0 when the operation is accepted and 1 when it is refused. A refused case expects size
  // and values as before, but an unchanged table can also go with 0, as when all rows are to be
  // deleted.
  std::function<int32_t(TRealArray&)> op;
  int32_t result;
  int32_t widthAfter, heightAfter;
  Values after;
};

TEST(RealArrayRegions, Cases) {
  // As an extent it pushes start + extent past int32 unless the start is 0: 1 + kBig no longer
  // fits in 32 bits. ShiftRegion must refuse that, while the audio copy must clip it to the table.
  constexpr int32_t kBig = std::numeric_limits<int32_t>::max();
  const Values abcd{1, 2, 3, 4};
  // Three frames of two float channels: 1, 2, 3 and -1, -2, -3 (in halves).
  EPtr<IAudioBuf> audio(CreateAudioBuf(1, 0, 32, 2, 44100, 3, 0));
  // Halves are exact in a float, so the results can be compared for equality.
  for (int f = 0; f < 3; ++f) {
    audio->SetSample(f, 0.5f * static_cast<float>(f + 1), 0);
    audio->SetSample(f, -0.5f * static_cast<float>(f + 1), 1);
  }
  const IAudioBuf* buf = audio.Get();
  // A zero extent differs by operation: the audio copy takes it as "up to the edge", while MirrorX
  // with width 0 changes nothing.
  const std::vector<RegionCase> cases{
      {"shift +1", 4, 1, abcd, [](TRealArray& t) { return t.ShiftRegion(0, 4, 1, 0, 1, 0); }, 0, 4, 1, {4, 1, 2, 3}},
      {"shift -1", 4, 1, abcd, [](TRealArray& t) { return t.ShiftRegion(0, 4, -1, 0, 1, 0); }, 0, 4, 1, {2, 3, 4, 1}},
      {"shift past int32 refused", 4, 1, abcd, [&](TRealArray& t) { return t.ShiftRegion(1, kBig, 1, 0, 1, 0); }, 1, 4, 1, abcd},
      {"scale ramp", 5, 1, {1, 1, 1, 1, 1}, [](TRealArray& t) { return t.ScaleRegion(0, 1, 0, 5, 0, 1); }, 0, 5, 1,
       {0, 0.25f, 0.5f, 0.75f, 1}},
      {"add", 2, 2, abcd, [](TRealArray& t) { return t.AddToRegion(10, 1, 1, 0, 2); }, 0, 2, 2, {1, 12, 3, 14}},
      {"fill past the edge refused", 2, 2, abcd, [](TRealArray& t) { return t.FillRegion(0, 1, 2, 0, 1); }, 1, 2, 2, abcd},
      {"delete first row", 1, 4, abcd, [](TRealArray& t) { return t.DeleteRows(0, 1); }, 0, 1, 3, {2, 3, 4}},
      {"delete every row keeps the table", 1, 4, abcd, [](TRealArray& t) { return t.DeleteRows(0, 4); }, 0, 1, 4, abcd},
      {"insert a row", 1, 3, {1, 2, 3}, [](TRealArray& t) { return t.InsertRows(1, 1); }, 0, 1, 4, {1, 0, 2, 3}},
      {"insert outside refused", 1, 3, {1, 2, 3}, [](TRealArray& t) { return t.InsertRows(3, 1); }, 1, 1, 3, {1, 2, 3}},
      {"mirror odd width", 3, 1, {1, 2, 3}, [](TRealArray& t) { return t.MirrorX(0, 3, 0, 1); }, 0, 3, 1, {3, 2, 1}},
      {"mirror width 0", 3, 1, {1, 2, 3}, [](TRealArray& t) { return t.MirrorX(0, 0, 0, 1); }, 0, 3, 1, {1, 2, 3}},
      {"mirror rows", 1, 3, {1, 2, 3}, [](TRealArray& t) { return t.MirrorY(0, 1, 0, kBig); }, 0, 1, 3, {3, 2, 1}},
      {"trim", 2, 2, abcd, [](TRealArray& t) { return t.TrimToRegion(1, 5, 0, 2); }, 0, 1, 2, {2, 4}},
      {"draw line 2 to 0", 3, 1, {9, 9, 9}, [](TRealArray& t) { t.DrawLine(2, 1, 0, 0, 0, 0); return 0; }, 0, 3, 1,
       {0, 0.5f, 1}},
      {"draw line at NaN", 3, 1, {9, 9, 9},
       [](TRealArray& t) { t.DrawLine(std::numeric_limits<float>::quiet_NaN(), 1, 0, 0, 0, 0); return 0; }, 0, 3, 1, {9, 9, 9}},
      {"audio frames to columns, channels to rows", 4, 3, Values(12, 0.0f),
       [buf](TRealArray& t) { return t.CopyRegionFromAudioBuf(*buf, 1, 0, 1, 0); }, 0, 4, 3,
       {0, 0, 0, 0, 0, 0.5f, 1, 1.5f, 0, -0.5f, -1, -1.5f}},
      {"audio clipped to region and channels", 4, 1, Values(4, 0.0f),
       [buf](TRealArray& t) { return t.CopyRegionFromAudioBuf(*buf, 0, 2, 0, 5); }, 0, 4, 1, {0.5f, 1, 0, 0}},
      {"audio past int32 clipped", 4, 1, Values(4, 0.0f),
       [&](TRealArray& t) { return t.CopyRegionFromAudioBuf(*buf, 2, kBig, 0, kBig); }, 0, 4, 1, {0, 0, 0.5f, 1}},
      {"audio outside refused", 2, 2, abcd, [buf](TRealArray& t) { return t.CopyRegionFromAudioBuf(*buf, 2, 1, 0, 1); },
       1, 2, 2, abcd},
  };
  TEnsemble ensemble(nullptr);
  for (const RegionCase& c : cases) {
    // A new table for each case keeps a trim or row deletion from reaching the next one.
    TRealArray t(&ensemble);
    ASSERT_EQ(t.Resize(c.width, c.height), 0) << c.name;
    // The copy relies on before holding no more than width × height values.
    std::copy(c.before.begin(), c.before.end(), t.mpData);
    EXPECT_EQ(c.op(t), c.result) << c.name;
    // The sizes are asserted before the contents, because the last check reads after.size() floats
    // from mpData and would run past a table that came out smaller.
    ASSERT_EQ(t.mWidth, c.widthAfter) << c.name;
    ASSERT_EQ(t.mHeight, c.heightAfter) << c.name;
    EXPECT_EQ(Values(t.mpData, t.mpData + c.after.size()), c.after) << c.name;
  }
}

TEST(RealArrayRegions, CopiesClipToBothTables) {
  TEnsemble ensemble(nullptr);
  TRealArray source(&ensemble), t(&ensemble);
  source.Resize(2, 1);
  source.At(0, 0) = 5;
  source.At(1, 0) = 6;
  t.Resize(4, 1);
  // Both source columns land in columns 1 and 2, and column 3 keeps its 0 because the source has
  // ended.
  EXPECT_EQ(t.CopyRegionFrom(source, 1, 0, 0, 1), 0);  // w 0: to the edge, limited by the source
  EXPECT_EQ(Values(t.mpData, t.mpData + 4), (Values{0, 5, 6, 0}));
  // Column 4 is one past the last column of a table 4 wide, so nothing can be copied.
  EXPECT_EQ(t.CopyRegionFrom(source, 4, 1, 0, 1), 1);
  // The caller owns the new table. Its column 1 is column 2 of t, hence the 6.
  std::unique_ptr<TRealArray> copy(t.CreateRegionCopy(1, 2, 0, 1));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->mWidth, 2);
  EXPECT_EQ(copy->At(1, 0), 6.0f);
  // Here width 0 gives no table, unlike in CopyRegionFrom.
  EXPECT_EQ(t.CreateRegionCopy(0, 0, 0, 1), nullptr);
}

}  // namespace
