// The property map: the name hash, head insertion, doubling at three quarters, removal.
#include "xj/LMAPropertyMap.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace VM::XJ {
namespace {

int32_t Answer(void* object, void*, uint32_t*) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(object)); }
LMAPropertyHandler H(intptr_t v) { return {reinterpret_cast<void*>(v), Answer}; }
int32_t Call(const LMAPropertyHandler* h) { return h->operation(h->object, nullptr, nullptr); }

TEST(LMAPropertyMap, HashOfSignedCharactersShiftedByPositionModFour) {
  // 'A' ^ 'B'<<1 ^ 'C'<<2 ^ 'D'<<3 ^ 'E'<<0
  const uint32_t expected = (0x41 ^ (0x42 << 1) ^ (0x43 << 2) ^ (0x44 << 3) ^ 0x45) & 31;
  EXPECT_EQ(LMAPropertyMap::Hash("ABCDE", 31), expected);
  // A byte above 0x7F is negative: its sign bits reach the high bits before the mask.
  EXPECT_EQ(LMAPropertyMap::Hash("\xFF", 0xFFFFFFFF), 0xFFFFFFFFu);
  EXPECT_EQ(LMAPropertyMap::Hash("", 31), 0u);
}

TEST(LMAPropertyMap, LookupInsertionOrderGrowthAndRemoval) {
  LMAPropertyMap map;
  EXPECT_FALSE(map.Insert(nullptr, H(1)));
  EXPECT_EQ(map.Find(nullptr), nullptr);
  ASSERT_TRUE(map.Insert("SampleRate", H(1)));
  ASSERT_TRUE(map.Insert("SampleRate", H(2)));  // the later one is found first
  const std::string copy = "SampleRate";
  EXPECT_EQ(Call(map.Find(copy.c_str())), 2);
  EXPECT_TRUE(map.Remove("SampleRate"));
  EXPECT_EQ(Call(map.Find("SampleRate")), 1);
  EXPECT_TRUE(map.Remove("SampleRate"));
  EXPECT_EQ(map.Find("SampleRate"), nullptr);
  EXPECT_FALSE(map.Remove("SampleRate"));
  EXPECT_EQ(map.GetCount(), 0u);

  // 32 buckets hold 23 entries; the 24th (75 % of 32) doubles them, and so on.
  for (int i = 0; i < 23; ++i) map.Insert(("p" + std::to_string(i)).c_str(), H(i));
  EXPECT_EQ(map.GetBucketCount(), 32u);
  map.Insert("p23", H(23));
  EXPECT_EQ(map.GetBucketCount(), 64u);
  for (int i = 24; i < 200; ++i) map.Insert(("p" + std::to_string(i)).c_str(), H(i));
  EXPECT_EQ(map.GetBucketCount(), 512u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(Call(map.Find(("p" + std::to_string(i)).c_str())), i);
  std::set<std::string> seen;
  map.ForEach([&](const std::string& name, const LMAPropertyHandler&) { seen.insert(name); });
  EXPECT_EQ(seen.size(), 200u);
}

}  // namespace
}  // namespace VM::XJ
