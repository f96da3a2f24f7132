// Tests of the level-table conversions and of the registration of the control-input handlers.
#include "kernels/events/ParamConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/EventRoutines.h"
#include "kernels/events/ParamConversionTestSupport.h"
#include "engine/SharedTables.h"

using namespace events;

namespace {

using Conversions = paramtest::HandlerTest;

// The exact rows are those where the lookup returns a table entry or the caller's value without
// interpolating. 0 dB belongs to them because it lands on position 1200, whose entry is 2^0 = 1.
struct Case {
  const char* what;
  double (*convert)(double);
  double x;
  double expected;
  double relTolerance;  // 0: exact
};

TEST_F(Conversions, TableOfValues) {
  const double top = SharedPitchTable.values[2400];
  // The out-of-range rows follow from p = a * x + b. Pitch 210 gives 5 * 210 + 1381.88 = 2431.88,
  // past 2399.5, so the top entry; time 181 gives -9.96578 * 181 + 1797.95, about -5.86, so 0.
  const Case cases[] = {
      {"pitch 69", &PitchToHz, 69, 440.0, 1e-4},
      {"pitch 0", &PitchToHz, 0, 8.1758, 1e-4},
      {"pitch 81", &PitchToHz, 81, 880.0, 1e-4},
      {"pitch below table", &PitchToHz, -300, 0.0, 0},
      {"pitch past table", &PitchToHz, 210, top, 0},
      {"pitch +inf", &PitchToHz, INFINITY, top, 0},
      {"pitch -inf", &PitchToHz, -INFINITY, 0.0, 0},
      {"pitch NaN", &PitchToHz, NAN, 0.0, 0},
      {"allpass pitch 35", &AllpassPitchToHz, 35, 440.0, 1e-4},
      {"0 dB", &DecibelToGain, 0, 1.0, 0},
      {"20 dB", &DecibelToGain, 20, 10.0, 1e-3},
      {"-6.0206 dB", &DecibelToGain, -6.0206, 0.5, 1e-3},
      {"-121 dB", &DecibelToGain, -121, 0.0, 0},
      {"time 60", &TimeToRate, 60, 1.0, 1e-3},
      {"time 0", &TimeToRate, 0, 1000.0, 1e-3},
      {"time 20", &TimeToRate, 20, 100.0, 1e-3},
      {"time 181", &TimeToRate, 181, 0.0, 0},
      {"seconds 60", &TimeToSeconds, 60, 1.0, 1e-3},
      {"seconds 0", &TimeToSeconds, 0, 0.001, 1e-3},
      {"seconds -61", &TimeToSeconds, -61, 0.0, 0},
  };
  for (const Case& c : cases) {
    const double got = c.convert(c.x);
    if (c.relTolerance == 0) {
      EXPECT_EQ(got, c.expected) << c.what;
    } else {
      // The bound scales with the expected value, so a row with a tolerance needs a positive
      // expectation.
      EXPECT_NEAR(got, c.expected, c.expected * c.relTolerance) << c.what;
    }
  }
  // The table formula puts the top entry at 2^((2400 - 1200) / 60) = 2^20 = 1048576; the bound
  // admits 1048576 to 1048578.
  EXPECT_NEAR(top, 1048577.0, 1.0);
}

TEST_F(Conversions, RoundsToNearestEntryTiesToEvenAndExtendsTheSlopeBackwards) {
  const float* e = SharedPitchTable.values;
  const float* d = SharedPitchTable.slopes;
  // 1200.5 rounds to the even 1200, 1201.5 to the even 1202 (slope of 1202 taken backwards).
  EXPECT_DOUBLE_EQ(LevelTableLookup(1200.5, 0.0), double(e[1200]) + 0.5 * double(d[1200]));
  // The offset from entry 1202 is -0.5, so the slope term is subtracted.
  EXPECT_DOUBLE_EQ(LevelTableLookup(1201.5, 0.0), double(e[1202]) - 0.5 * double(d[1202]));
  EXPECT_DOUBLE_EQ(LevelTableLookup(1201.25, 0.0), double(e[1201]) + 0.25 * double(d[1201]));
  // Edges: -0.5 still rounds to entry 0, below it the caller's value; 2399.5 rounds to 2400.
  EXPECT_DOUBLE_EQ(LevelTableLookup(-0.5, 7.0), double(e[0]) - 0.5 * double(d[0]));
  // A fallback of 7 rather than 0 shows that the result is the caller's argument and not a small
  // table value.
  EXPECT_EQ(LevelTableLookup(-0.6, 7.0), 7.0);
  EXPECT_EQ(LevelTableLookup(2399.5, 0.0), double(e[2400]));
  // 2399.4 has no exact double, and a slope of about 12000 per entry near the top magnifies that
  // error, hence an absolute bound instead of the few-ulp comparison above.
  EXPECT_NEAR(LevelTableLookup(2399.4, 0.0), double(e[2399]) + 0.4 * double(d[2399]), 1e-6);
}

// An id without a registered handler yields DoNothing, so this catches an id dropped from one of
// the Register functions.
TEST_F(Conversions, EveryHandlerIdIsInBothTables) {
  const int32_t ids[] = {9,   14,  15,  16,  18,  19,  20,  21,  22,  23,  24,  25,  26,  27,  28,  29,
                         30,  31,  32,  33,  34,  35,  36,  37,  38,  39,  40,  53,  54,  55,  56,  57,
                         58,  59,  63,  64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,
                         77,  78,  79,  80,  81,  82,  83,  206, 208, 209, 210, 211, 219, 220, 222, 223,
                         226, 227, 228, 229, 230, 232, 233, 234, 353, 354, 357, 358, 359, 360, 361, 374};
  for (int32_t id : ids) {
    EXPECT_NE(GetPerVoiceEventRoutine(id), &DoNothing) << id;
    EXPECT_NE(GetSingleVoiceEventRoutine(id), &DoNothing) << id;
    // The two forms read mpOut differently, as an array of per-voice arrays or as one flat row, so
    // a single function in both tables would misread one of the layouts.
    EXPECT_NE(GetPerVoiceEventRoutine(id), GetSingleVoiceEventRoutine(id)) << id;
  }
}

}  // namespace
