// Tests of FormatNumber against its table of display texts.
#include "base/FormatNumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Checks the formatter in two ways: a table pins exact texts, many of them at the limits of modes
// 4 and 5, and a sweep over magnitudes checks only what must hold for any value.
TEST(FormatNumber, Table) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    int mode;
    float value;
    const char* text;
  } cases[] = {
      // compact mode
      {4, 12.5f, "12.5"},
      {4, 1234.567f, "1235"},
      {4, 0.0005f, "0"},
      {4, -0.0005f, "0"},
      {4, -10000.0f, "<<"},
      {4, 9999.9f, ">>"},  // the float nearest 9999.9 lies above it
      {4, -9999.9f, "<<"},
      {4, 9999.8f, "1e+04"},
      {4, 0.001f, "0.001"},
      {4, -3.0f, "-3"},
      // default mode
      {5, 0.5f, "0.5"},
      {5, 0.05f, "0.05"},
      {5, 3.0f, "3"},
      {5, 123456.0f, ">>"},
      {5, -123456.0f, "<<"},
      {5, 0.00005f, "0"},
      {5, 0.00012f, "0.0001"},
      {5, 1.23456f, "1.2346"},
      {5, 99999.9f, "1e+05"},  // the float nearest 99999.9 lies below it
      {5, 0.005f, "0.005"},
      {5, -0.25f, "-0.25"},
      {0, 42.0f, "42"},
      // not finite, every mode
      {4, nan, "naN"},
      {4, inf, "naN"},
      {5, -inf, "naN"},
      {1, nan, "naN"},
  };
  for (const auto& c : cases) {
    // The old content shows that every path replaces the text instead of adding to it.
    TStr out("old");
    FormatNumber(out, c.value, c.mode);
    EXPECT_EQ(out.ToStd(), c.text) << "mode " << c.mode << " value " << c.value;
  }
}

TEST(FormatNumber, NeverHoldsABlank) {
  for (int mode : {4, 5}) {
    // Each magnitude range of the formatter spans at least a factor of ten, so steps of 1.37 land
    // several times in each one, from the "0" range up to ">>" and "<<".
    for (double magnitude = 1e-6; magnitude < 1e6; magnitude *= 1.37) {
      for (double sign : {1.0, -1.0}) {
        const float v = static_cast<float>(sign * magnitude);
        TStr out;
        FormatNumber(out, v, mode);
        EXPECT_EQ(out.FindChar(' ', true), -1) << v;
        EXPECT_FALSE(out.IsEmpty()) << v;
      }
    }
  }
}

}  // namespace
