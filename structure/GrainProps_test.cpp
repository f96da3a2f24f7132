// Grain properties: the shape tables and the stored record.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/MessageError.h"
#include "io/TInOut.h"
#include "structure/GrainProps.h"

namespace {

// Checks the shape tables against a separately computed curve and the stored record byte by byte.
// Written and ReadInto wrap the stream calls in memory files, so the record tests can compare
// plain strings. Those tests use bare records without tables, which works because storing and
// loading touch only the settings.
struct PropsDeleter {
  void operator()(TGrainProps* g) const { DeleteGrainProps(g); }
};
using PropsPtr = std::unique_ptr<TGrainProps, PropsDeleter>;

TEST(GrainProps, ShapeTablesFollowTheSharpness) {
  for (int32_t s : {-50, 0, 50}) {
    PropsPtr g(CreateGrainProps(nullptr));
    g->attackSharpness = s;
    // Opposite signs make each pass test two different curves, so swapped tables would show up at
    // -50 and 50.
    g->decaySharpness = -s;
    FillGrainShapeTables(*g);
    const double p = std::pow(1.3, -s), q = std::pow(1.3, s);
    for (int32_t i = 0; i < kGrainShapeSize - 1; i += 13) {
      const double x = i * 0.0002442002442002442;
      const double a = s == 0 ? x : (std::pow(p, x) - 1.0) / (p - 1.0);
      const double d = s == 0 ? x : (std::pow(q, x) - 1.0) / (q - 1.0);
      // Exact equality holds only while this formula and its constant match GrainShapeValue
      // operation for operation.
      ASSERT_EQ(g->attackTable[i], static_cast<float>(a)) << s << " " << i;
      ASSERT_EQ(g->decayTable[kGrainShapeSize - 1 - i], static_cast<float>(d)) << s << " " << i;
    }
    EXPECT_EQ(g->attackTable[0], 0.0f);
    EXPECT_EQ(g->attackTable[kGrainShapeSize - 1], 1.0f);
    EXPECT_EQ(g->decayTable[0], 1.0f);
    EXPECT_EQ(g->decayTable[kGrainShapeSize - 1], 0.0f);
  }
  // A record created anew has the defaults and the tables of sharpness 0.
  PropsPtr g(CreateGrainProps(nullptr));
  // Moves a setting and the attack table away from the defaults, so that the reset has something
  // to undo.
  g->attackSharpness = 40;
  g->maxGrains = 7;
  FillGrainShapeTables(*g);
  float* table = g->attackTable;
  ResetGrainProps(*g);
  // The reset must refill the existing table, not allocate another.
  EXPECT_EQ(g->attackTable, table);
  EXPECT_EQ(g->maxGrains, 32);
  EXPECT_EQ(g->gainCorrection, 1);
  EXPECT_EQ(g->attackTable[2048], static_cast<float>(2048 * 0.0002442002442002442));
}

// The 64 passed on opening leaves room for the 32 bytes of a full record.
std::string Written(const TGrainProps& g) {
  MemoryFile f;
  f.openOwned(2, 0, 64);
  WriteGrainProps(f, g);
  return std::string(reinterpret_cast<const char*>(f.data()), f.usedSize());
}

// Reads the bytes into a record with the defaults; false when it was refused with 20003.
bool ReadInto(std::string bytes, TGrainProps& g, int32_t version) {
  // The string was taken by value, so the file works on a private, writable copy that outlives it.
  MemoryFile f;
  f.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
  try {
    ReadGrainProps(f, g, version);
  } catch (const TMessageError& e) {
    EXPECT_EQ(e.Id(), 20003u);
    return false;
  }
  return true;
}

TEST(GrainProps, TheRecordRoundTripsItsFiveValuesAndThreeFlags) {
  // All eight values differ from the defaults, so a field that is skipped on reading cannot go
  // unnoticed.
  TGrainProps g;
  g.attackSharpness = -12;
  g.decaySharpness = 50;
  g.maxGrains = 129;
  g.gainCorrection = 0;
  g.pitchJitterStatic = 1;
  g.lengthRelDistance = 1;
  g.relativeJitter = 1;
  g.positionJitterRel = 1;
  const std::string bytes = Written(g);
  ASSERT_EQ(bytes.size(), 32u);
  TGrainProps back;
  ASSERT_TRUE(ReadInto(bytes, back, 349));
  EXPECT_EQ(Written(back), bytes);
  // Before version 313 the record holds the five values alone; the flags stay 0.
  TGrainProps old;
  // Five int32 make 20 bytes, and 312 is the last version without the flags; reading further would
  // run past the end and be refused.
  ASSERT_TRUE(ReadInto(bytes.substr(0, 20), old, 312));
  EXPECT_EQ(old.maxGrains, 129);
  EXPECT_EQ(old.pitchJitterStatic, 1);
  EXPECT_EQ(old.lengthRelDistance + old.relativeJitter + old.positionJitterRel, 0);
}

TEST(GrainProps, ADamagedRecordIsRefusedAndChangesNothing) {
  TGrainProps g;
  g.maxGrains = 5;
  const std::string good = Written(g);
  // Overwrites one int32 of a good record, counted from 0: field 2, the maximum of grains, starts
  // at byte 8.
  auto with = [&good](int field, int32_t v) {
    std::string b = good;
    b.replace(static_cast<size_t>(field) * 4, 4, reinterpret_cast<const char*>(&v), 4);
    return b;
  };
  // Two truncated records come first, one missing its last flag and one ending inside the first
  // value. The rest go just past a limit, such as 51 for a sharpness or 192 for the grains, or put
  // something other than 0 or 1 into a flag.
  const std::vector<std::string> damaged = {
      good.substr(0, 28), good.substr(0, 3), with(0, 51), with(1, -51), with(1, INT32_MIN),
      with(2, -1), with(2, 192), with(3, 2), with(4, -1), with(7, 5),
  };
  for (const std::string& b : damaged) {
    TGrainProps d;
    EXPECT_FALSE(ReadInto(b, d, 349));
    // The good record holds 5 grains against the default 32, so values copied before a later field
    // is refused would show here.
    EXPECT_EQ(Written(d), Written(TGrainProps()));
  }
}

}  // namespace
