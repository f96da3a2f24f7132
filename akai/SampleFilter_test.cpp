/*
 * Checks the zone filter and the sample-name functions with tables of cases, each row holding
 * inputs and the expected answer. Zone and Group build small keygroups in memory, and each row
 * makes its own filter, so rows do not depend on each other. The trace test instead redirects the
 * debug output into a string, and must put the sink back before that string goes away.
 */
#include "akai/SampleFilter.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/DebugOutput.h"

namespace akai {
namespace {

// All other fields start at zero. snprintf keeps the last byte for the terminator, so a
// 12-character stereo name keeps its side letter only if the field has at least 13 bytes.
ALZone Zone(const char* name, uint8_t low, uint8_t high) {
  ALZone z{};
  std::snprintf(z.sampleName, sizeof z.sampleName, "%s", name);
  z.lowVelocity = low;
  z.highVelocity = high;
  return z;
}

// The zone goes into slot 0 and zoneCount is 1, so index 0 is the only one AcceptsKeyGroupZone can
// accept.
ALKeyGroup Group(uint8_t low, uint8_t high, const ALZone& zone) {
  ALKeyGroup g{};
  g.lowKey = low;
  g.highKey = high;
  g.zones[0] = zone;
  g.zoneCount = 1;
  return g;
}

TEST(SampleFilter, BoundsAreInclusiveAndTestedInOrder) {
  struct Case {
    int minVel, maxVel, minKey, maxKey, nameFilter;
    uint8_t lowVel, highVel, lowKey, highKey;
    int zone;
    bool accepted;
  };
  // Each rejecting row breaks one condition and leaves the others satisfied, so a failure points
  // to a single test. In the row with minVel 128, highVel 255 passes as 128 <= 255; read as a
  // signed byte it would be -1 and fail.
  const std::vector<Case> cases = {
      {0, 127, 0, 127, 0, 0, 127, 0, 127, 0, true},
      {0, 127, 0, 127, 0, 40, 41, 100, 101, 0, true},
      {0, 100, 0, 127, 0, 100, 127, 0, 127, 0, true},    // velocity 100..127 meets maxVel 100
      {0, 99, 0, 127, 0, 100, 127, 0, 127, 0, false},
      {0, 127, 72, 127, 0, 0, 127, 60, 72, 0, true},     // keys 60..72 meet minKey 72
      {0, 127, 73, 127, 0, 0, 127, 60, 72, 0, false},
      {0, 127, 0, 59, 0, 0, 127, 60, 72, 0, false},
      {128, 200, 0, 127, 0, 0, 255, 0, 127, 0, true},    // velocity bytes count unsigned
      {0, 127, 0, 127, 0, 0, 127, 0, 127, 1, false},     // only one zone
      {0, 127, 0, 127, 0, 0, 127, 0, 127, -1, false},
      {0, 127, 0, 127, 7, 0, 127, 0, 127, 0, false},     // an unknown name filter
  };
  for (const Case& c : cases) {
    const TSampleFilter f(c.minVel, c.maxVel, c.minKey, c.maxKey, c.nameFilter);
    const ALKeyGroup g = Group(c.lowKey, c.highKey, Zone("PIANO", c.lowVel, c.highVel));
    EXPECT_EQ(f.AcceptsKeyGroupZone(g, c.zone), c.accepted)
        << c.minVel << " " << c.maxVel << " " << c.minKey << " " << c.maxKey << " " << c.zone;
  }
}

TEST(SampleFilter, NameFiltersByStereoSide) {
  // Three blanks pad "STRINGS" to ten characters, which puts '-' at index 10 and the side letter
  // at index 11. The plain name is too short to have a side, so it counts as mono.
  const char* names[] = {"STRINGS   -L", "STRINGS   -R", "STRINGS"};
  struct Case {
    int filter;
    bool left, right, mono;
  };
  // The value 5 is one past kNameFilterStereo and reaches the default branch, which rejects all
  // three names.
  const std::vector<Case> cases = {
      {kNameFilterAll, true, true, true},      {kNameFilterLeft, true, false, false},
      {kNameFilterRight, false, true, false},  {kNameFilterMono, false, false, true},
      {kNameFilterStereo, true, true, false},  {5, false, false, false},
  };
  for (const Case& c : cases) {
    const TSampleFilter f(0, 127, 0, 127, c.filter);
    // The zone's velocities 0..127 lie within the filter's, so only the name can decide the
    // answer.
    EXPECT_EQ(f.AcceptsZone(Zone(names[0], 0, 127)), c.left) << c.filter;
    EXPECT_EQ(f.AcceptsZone(Zone(names[1], 0, 127)), c.right) << c.filter;
    EXPECT_EQ(f.AcceptsZone(Zone(names[2], 0, 127)), c.mono) << c.filter;
  }
}

TEST(SampleFilter, TheFilterTracesItsBounds) {
  std::string traced;
  // The lambda refers to the local string, so the sink is replaced right after the constructor has
  // traced, before the string is destroyed.
  platform::setDebugOutputSink([&](std::string_view text) { traced += text; });
  // Five different values make swapped bounds show up in the text.
  const TSampleFilter f(1, 2, 3, 4, 5);
  platform::setDebugOutputSink({});
  EXPECT_EQ(traced,
            "\nSample Filter Info:\n minVel     = 1\n maxVel     = 2\n minKey     = 3\n"
            " maxKey     = 4\n nameFilter = 5");
}

TEST(SampleNames, StereoSidesAndPairs) {
  struct Case {
    const char* name;
    int side;
  };
  // "ABCDEFGHI-L" is one character short and has its '-' at index 9. "ABCDEFGHIJ-LX" still counts
  // as left because characters after index 11 are ignored.
  const std::vector<Case> cases = {
      {"ABCDEFGHIJ-L", kStereoLeft}, {"ABCDEFGHIJ-R", kStereoRight}, {"ABCDEFGHIJ-l", kStereoNone},
      {"ABCDEFGHI-L", kStereoNone},  {"ABCDEFGHIJ_L", kStereoNone},  {"ABCDEFGHIJ-LX", kStereoLeft},
      {"BASS-L", kStereoNone},       {"", kStereoNone},
  };
  for (const Case& c : cases) EXPECT_EQ(AkaiStereoSide(c.name), c.side) << c.name;
  EXPECT_TRUE(AkaiIsStereoPair("ABCDEFGHIJ-L", "ABCDEFGHIJ-R"));
  EXPECT_TRUE(AkaiIsStereoPair("ABCDEFGHIJ-L", "ABCDEFGHIJ-L"));  // the sides are not compared
  // The names differ at index 9, the last of the ten characters compared.
  EXPECT_FALSE(AkaiIsStereoPair("ABCDEFGHIJ-L", "ABCDEFGHIK-R"));
  // The first ten characters match here, but the second name has no side, which is enough to
  // refuse the pair.
  EXPECT_FALSE(AkaiIsStereoPair("ABCDEFGHIJ-L", "ABCDEFGHIJ"));
}

TEST(SampleNames, FileNames) {
  struct Case {
    const char* name;
    const char* file;
  };
  const std::vector<Case> cases = {
      {"A B:C", "A_B_C"}, {"*/\\<>|?:", "________"}, {"PIANO-C3.1", "PIANO-C3.1"}, {"", ""}};
  for (const Case& c : cases) {
    // AkaiToFileName writes in place, so each literal is first copied into a writable buffer; the
    // longest case has 10 characters.
    char name[32];
    std::strcpy(name, c.name);
    AkaiToFileName(name);
    EXPECT_STREQ(name, c.file);
  }
}

}  // namespace
}  // namespace akai
