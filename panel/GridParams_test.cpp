// Grids and axis ranges: level distances and visibility, snapping, the full-span reset and the
// stored forms, damaged ones included.
#include "panel/GridParams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/MessageError.h"
#include "io/TInOut.h"

namespace {

// Copies the bytes instead of converting the number, so an expected record states the exact stored
// word; a plain conversion would turn 0.25f into 0.
int32_t Bits(float f) {
  int32_t u = 0;
  std::memcpy(&u, &f, 4);
  return u;
}

// Runs the record through a memory file and hands back its bytes as 32-bit words, so a test can
// compare the whole stored form, its length included.
std::vector<int32_t> Written(auto& record) {
  MemoryFile out;
  out.openOwned(2, 64, 64);
  record.Write(out);
  std::vector<int32_t> words(out.usedSize() / 4);
  std::memcpy(words.data(), out.data(), words.size() * 4);
  return words;
}

// Reads the words into the record; false when it refused them with 20003.
bool ReadWords(auto& record, std::vector<int32_t> words) {
  MemoryFile in;
  in.openBuffer(1, words.data(), static_cast<unsigned>(words.size() * 4));
  try {
    record.Read(in);
  } catch (const TMessageError& e) {
    // A refusal with another message id still returns false, but the test is marked as failed
    // here.
    EXPECT_EQ(e.Id(), 20003u);
    return false;
  }
  return true;
}

// With the default step of 1 the level distances equal the factors: 1, 10, 100 and 1000 units.
TGridParams Decades() {
  TGridParams g;
  g.mEnabled = 1;
  for (int32_t i = 0; i < 4; ++i) g.mLevelFactor[i] = std::vector<int32_t>{1, 10, 100, 1000}[i];
  return g;
}

// A level's distance in pixels is its distance in units times the pixels per unit, measured
// against the 4 pixel minimum. At 0.5 the levels lie 0.5, 5, 50 and 500 pixels apart, so level 1
// is the finest one left.
TEST(GridParams, FinestVisibleLevelAndDistances) {
  TGridParams g = Decades();
  TAxisRangeParams range;
  range.mPixelsPerUnit = 0.5f;
  EXPECT_FALSE(g.IsLevelVisible(0, range));  // 0.5 px apart
  EXPECT_TRUE(g.IsLevelVisible(1, range));   // 5 px
  EXPECT_EQ(g.FindFinestLevel(range), 1);
  range.mPixelsPerUnit = 0.001f;  // 1000 × 0.001 = 1 px: nothing visible
  EXPECT_EQ(g.FindFinestLevel(range), -1);
  // Equal distances: the lower level wins.
  g.mLevelFactor[2] = 10;
  range.mPixelsPerUnit = 0.5f;
  EXPECT_EQ(g.FindFinestLevel(range), 1);
  // Level 0 alone remains and its lines are 0.5 pixels apart, so none is visible. Level 1 now
  // reports distance 0 although its factor is still in the array.
  g.mLevelCount = 1;
  EXPECT_EQ(g.GetLevelStep(1), 0.0f);
  EXPECT_EQ(g.FindFinestLevel(range), -1);
  g.mEnabled = 0;
  // With four levels back, level 1 would be visible at 5 pixels, so the results below come from
  // the disabled grid alone.
  g.mLevelCount = 4;
  EXPECT_EQ(g.FindFinestLevel(range), -1);
  EXPECT_FALSE(g.IsLevelVisible(1, range));
}

TEST(GridParams, SettersKeepValuesNonNegativeAndMarkChanges) {
  TGridParams g;
  g.SetChanged(false);
  g.SetStep(1.0f);
  EXPECT_EQ(g.mChanged, 0);  // no change, no mark
  g.SetStep(-2.0f);
  EXPECT_EQ(g.GetStep(), 0.0f);
  EXPECT_EQ(g.mChanged, 1);
  g.SetChanged(false);
  g.SetScale(-1.0f);
  g.SetLevelFactor(2, -5);
  EXPECT_EQ(g.mScale, 0.0f);
  EXPECT_EQ(g.mLevelFactor[2], 0);
  g.SetLevelFactor(7, 3);  // no such level
  EXPECT_EQ(g.mChanged, 1);
}

// Snapping down accepts a line the value lies on, snapping up does not: 8 gives 8 and 10. Under
// the origin a value on a line goes one further down, so -2 gives -4 and 0.
TEST(GridParams, SnapsToTheLinesBelowAndAbove) {
  TGridParams g;
  g.mLevelFactor[0] = 2;  // distance 2
  struct Case {
    float value, down, up;
  };
  for (Case c : {Case{7.5f, 6.0f, 8.0f}, Case{8.0f, 8.0f, 10.0f}, Case{-2.0f, -4.0f, 0.0f}, Case{-1.0f, -2.0f, 0.0f},
                 Case{-3.0f, -4.0f, -2.0f},
                 Case{0.0f, 0.0f, 2.0f}}) {
    EXPECT_EQ(g.SnapDown(0, c.value, 1), c.down) << c.value;
    EXPECT_EQ(g.SnapUp(0, c.value, 1), c.up) << c.value;
  }
  g.mOrigin = 0.5f;
  EXPECT_EQ(g.SnapDown(0, 3.0f, 2), 0.5f);  // lines every 4 through 0.5
  EXPECT_EQ(g.SnapUp(0, 3.0f, 2), 4.5f);
  // Without a distance there is no line to find; the result is 0 and not the origin of 0.5.
  g.mLevelFactor[0] = 0;
  EXPECT_EQ(g.SnapDown(0, 3.0f, 1), 0.0f);
  EXPECT_EQ(g.SnapUp(0, 3.0f, -1), 0.0f);
}

// The record holds enabled, step, origin and count, then only as many factors as the count says:
// with three levels the factor 1000 is not written.
TEST(GridParams, StoredFormAndDamage) {
  TGridParams g = Decades();
  g.mStep = 0.25f;
  g.mOrigin = -3.0f;
  g.mLevelCount = 3;
  EXPECT_EQ(Written(g), (std::vector<int32_t>{1, Bits(0.25f), Bits(-3.0f), 3, 1, 10, 100}));
  struct Case {
    const char* name;
    std::vector<int32_t> words;
    bool accepted;
    int32_t count;
    std::vector<int32_t> factors;
    float step;
  };
  // Factors the record does not supply keep their defaults, so three stored levels leave the 8 in
  // place. A negative step is taken as 0.
  const Case cases[] = {
      {"three levels", {1, Bits(0.25f), 0, 3, 5, 6, 7}, true, 3, {5, 6, 7, 8}, 0.25f},
      {"no levels, negative step", {0, Bits(-1.0f), 0, 0}, true, 0, {1, 2, 4, 8}, 0.0f},
      {"six levels: four kept, all read", {1, Bits(1.0f), 0, 6, 1, 2, 3, 4, 5, 6}, true, 4, {1, 2, 3, 4}, 1.0f},
      {"huge count", {1, Bits(1.0f), 0, 0x7FFFFFFF, 1, 2}, false, 0, {}, 0.0f},
      {"cut factors", {1, Bits(1.0f), 0, 3, 1}, false, 0, {}, 0.0f},
      {"cut head", {1, Bits(1.0f)}, false, 0, {}, 0.0f},
  };
  for (const Case& c : cases) {
    TGridParams r;
    // Cleared first, so the mark checked below can only come from Read.
    r.mChanged = 0;
    ASSERT_EQ(ReadWords(r, c.words), c.accepted) << c.name;
    if (!c.accepted) continue;
    EXPECT_EQ(r.mLevelCount, c.count) << c.name;
    EXPECT_EQ(std::vector<int32_t>(r.mLevelFactor, r.mLevelFactor + 4), c.factors) << c.name;
    EXPECT_EQ(r.GetStep(), c.step) << c.name;
    EXPECT_EQ(r.mChanged, 1) << c.name;
  }
  // The six-level record leaves the stream after its last factor.
  std::vector<int32_t> six = {1, Bits(1.0f), 0, 6, 1, 2, 3, 4, 5, 6, 42};
  MemoryFile in;
  in.openBuffer(1, six.data(), static_cast<unsigned>(six.size() * 4));
  TGridParams r;
  r.Read(in);
  int32_t next = 0;
  in.ReadInt32(next);
  EXPECT_EQ(next, 42);
}

TEST(AxisRangeParams, StoredFormKeepsTheDerivedFields) {
  TAxisRangeParams r;
  r.mAuto = 0;
  r.mStoredAnchor = 12.5f;
  r.mAnchorFraction = 0.25f;
  r.mStoredSpan = 640.0f;
  EXPECT_EQ(Written(r), (std::vector<int32_t>{0, 0, Bits(12.5f), Bits(0.25f), 0, Bits(640.0f)}));
  TAxisRangeParams back;
  // Fields outside the stored form get values that differ from the defaults, to show that Read
  // leaves them alone. The stored span of 640 is also kept although it exceeds the maximum of 50.
  back.mPixels = 300;
  back.mPixelsPerUnit = 3.0f;
  back.mSpanMax = 50.0f;
  // The second and fifth words are written as 0 and ignored on reading, whatever they hold.
  ASSERT_TRUE(ReadWords(back, {0, 77, Bits(12.5f), Bits(0.25f), 77, Bits(640.0f)}));
  EXPECT_EQ(back.mAuto, 0);
  EXPECT_EQ(back.mStoredAnchor, 12.5f);
  EXPECT_EQ(back.mAnchorFraction, 0.25f);
  EXPECT_EQ(back.mStoredSpan, 640.0f);
  EXPECT_EQ(back.mPixels, 300);
  EXPECT_EQ(back.mPixelsPerUnit, 3.0f);
  EXPECT_EQ(back.mSpanMax, 50.0f);
  EXPECT_FALSE(ReadWords(back, {0, 0, 0, 0, 0}));
}

// The anchor is the lower bound plus the span times the anchor fraction: 0 + 400 × 0.5 = 200.
TEST(AxisRangeParams, FullSpanResetAndConversions) {
  TAxisRangeParams r;
  r.mAnchorMin = 0.0f;
  r.mAnchorMax = 1000.0f;
  r.mSpanMax = 400.0f;
  r.mAnchorFraction = 0.5f;
  r.ResetToFullSpan();
  EXPECT_EQ(r.mAuto, 0);
  EXPECT_EQ(r.mStoredSpan, 400.0f);
  EXPECT_EQ(r.mStoredAnchor, 200.0f);
  r.mSpanMax = 4000.0f;
  r.ResetToFullSpan();
  EXPECT_EQ(r.mStoredAnchor, 1000.0f);  // held at the upper bound
  // Half of the 4000 span lies on each side of the anchor, so keeping it inside asks for at least
  // 2000 and at most -1000.
  r.mKeepInside = 1;
  r.ResetToFullSpan();
  EXPECT_EQ(r.mStoredAnchor, 2000.0f);  // the lower keep-inside limit wins over the upper
  r.ResetToFullSpan(false);
  EXPECT_EQ(r.mStoredAnchor, 1000.0f);
  // The two conversions undo each other: (110 - 100) × 2 + 50 = 70.
  r.mAnchor = 100.0f;
  r.mPixelsPerUnit = 2.0f;
  r.mAnchorPixel = 50.0f;
  EXPECT_EQ(r.PixelOf(110.0f), 70.0f);
  EXPECT_EQ(r.ValueAt(70.0f), 110.0f);
}

}  // namespace
