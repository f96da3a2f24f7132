// Tests of the shared lookup tables against their stated values.
#include "engine/SharedTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "engine/TAudioEngine.h"
#include "structure/EnsembleServices.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"

namespace {

// Checks the tables against formulas and fixed values, then follows the pitch table out to the
// engine as the master tune factor. The tables are global, so the fixture builds them before each
// of its tests and frees them afterwards; a test may free them early, and TearDown then simply
// calls FreeSharedTables again. The lifecycle test stands outside the fixture and does its own
// building and freeing.
class SharedTablesTest : public ::testing::Test {
 protected:
  void SetUp() override { InitSharedTables(); }
  void TearDown() override { FreeSharedTables(); }
};

TEST_F(SharedTablesTest, SineTableKeyEntries) {
  const float* v = SharedSineTable.values;
  const float* s = SharedSineTable.slopes;
  EXPECT_EQ(v[0], 0.0f);
  EXPECT_NEAR(v[64], 1.0f, 1e-7);
  EXPECT_NEAR(v[128], 0.0f, 1e-6);
  EXPECT_NEAR(v[192], -1.0f, 1e-7);
  EXPECT_NEAR(v[256], 0.0f, 1e-6);
  // The wrap entry has the slope of entry 0, so interpolation at index 256 goes on as the start of
  // the next period.
  EXPECT_EQ(s[256], s[0]);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(s[i], v[i + 1] - v[i]) << i;
}

TEST_F(SharedTablesTest, PitchTableDoublesEverySixtySteps) {
  const float* v = SharedPitchTable.values;
  EXPECT_EQ(v[kPitchTableCentre], 1.0f);  // exactly
  // Sixty steps make one doubling: (1260 - 1200) / 60 is 1, which gives 2, and entry 1140 gives
  // 2^-1.
  EXPECT_FLOAT_EQ(v[1260], 2.0f);
  EXPECT_FLOAT_EQ(v[1140], 0.5f);
  // The exponent step is the float nearest 1/60, so the ends are 2^(+-20) within 1e-6.
  EXPECT_NEAR(v[0] / std::ldexp(1.0f, -20), 1.0, 1e-6);
  EXPECT_NEAR(v[2400] / std::ldexp(1.0f, 20), 1.0, 1e-6);
  // The last slope, at 2399, reaches up to entry 2400, which has no slope of its own.
  for (int i = 0; i < kPitchSlopeSize; ++i) ASSERT_EQ(SharedPitchTable.slopes[i], v[i + 1] - v[i]) << i;
}

TEST_F(SharedTablesTest, ZeroBlockIsAlignedAndZero) {
  ASSERT_NE(SharedZeroBlock, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(SharedZeroBlock) % kZeroBlockAlignment, 0u);
  for (int i = 0; i < kZeroBlockFloats; ++i) ASSERT_EQ(SharedZeroBlock[i], 0.0f) << i;
}

TEST_F(SharedTablesTest, CurveTablesHoldTheirValues) {
  const float* a = SharedCurveTableA;
  const float* b = SharedCurveTableB;
  struct Cell { int r, c; float a, b; };
  const Cell cells[] = {
      {0, 1, 0.28179f, 1.71821f}, {3, 8, 1.00275f, 0.99642f}, {5, 5, 0.99094f, 0.89479f},
      {9, 2, 0.6f, 0.21803f},     {10, 10, 1.0f, 1.0f},       {10, 0, 0.0f, 0.0f},
      {1, 0, 0.0f, 1.91498f},     {8, 9, 1.22458f, 0.77138f},
  };
  for (const Cell& c : cells) {
    EXPECT_EQ(a[c.r * kCurveColumns + c.c], c.a) << c.r << "," << c.c;
    EXPECT_EQ(b[c.r * kCurveColumns + c.c], c.b) << c.r << "," << c.c;
  }
  const double pi = 3.14159265358979;
  // Column 10 is left out because both tables hold 1 there in row 10, whereas the sine formula
  // would give 2.
  for (int c = 0; c <= 9; ++c) {
    EXPECT_NEAR(a[10 * kCurveColumns + c], 2.0 * std::sin(c * pi / 20.0), 1e-5) << c;
    EXPECT_NEAR(b[c], 2.0f - a[c], 1e-5) << c;
  }
}

TEST(SharedTablesLifecycle, SecondInitKeepsTablesAndFreeClearsPointers) {
  InitSharedTables();
  const float* sine = SharedSineTable.values;
  InitSharedTables();
  EXPECT_EQ(SharedSineTable.values, sine);
  FreeSharedTables();
  EXPECT_FALSE(SharedTablesReady());
  EXPECT_EQ(SharedPitchTable.values, nullptr);
  EXPECT_EQ(SharedCurveTableA, nullptr);
}

// The master tune reaches the engine as the pitch table's factor, through the hook the engine
// installs.
TEST_F(SharedTablesTest, MasterTuneFactorFromThePitchTable) {
  struct Engine : IAudioEngine {
    float tune = 0, factor = -1;
    float GetMasterTune() const override { return tune; }
    void SetMasterTuneValue(float t) override { tune = t; }
    void SetMasterFactor(float f) override { factor = f; }
  };
  // Static, so that the hook's lambda can set it without a capture.
  static Engine* engine = nullptr;
  const EnsembleHooks old = GetEnsembleHooks();
  InstallAudioEngine();
  EnsembleHooks hooks = GetEnsembleHooks();
  ASSERT_NE(hooks.masterTuneFactor, nullptr);
  hooks.createEngine = [](TEnsemble*) -> IAudioEngine* { return engine = new Engine; };
  SetEnsembleHooks(hooks);
  {
    TEnsemble ensemble(nullptr);
    TInstr in(nullptr, &ensemble);
    in.SetMasterTune(0.0f);
    EXPECT_EQ(engine->factor, 1.0f);
    in.SetMasterTune(1000.0f);
    // At roughly ten entries per semitone, 1000 semitones lies far past index 2400 and takes the
    // last entry.
    EXPECT_EQ(engine->factor, SharedPitchTable.values[2400]);
    in.SetMasterTune(-1000.0f);
    // Below the table the factor is 0, not the first entry's 2^-20.
    EXPECT_EQ(engine->factor, 0.0f);
    in.SetMasterTune(6.0f);  // index 1259.79: 2^(p-1200)/60 within interpolation error
    EXPECT_NEAR(engine->factor, std::pow(2.0f, 6.0f * 9.965784f / 60.0f), 1e-3);
    in.SetMasterTune(NAN);  // ignored
    EXPECT_EQ(in.GetMasterTune(), 6.0f);
    const float before = engine->factor;
    FreeSharedTables();  // without the table the factor is left as it was
    in.SetMasterTune(1.0f);
    EXPECT_EQ(engine->factor, before);
    EXPECT_EQ(in.GetMasterTune(), 1.0f);
  }
  // The ensemble is gone by here, so it has lived wholly under the test's hooks.
  SetEnsembleHooks(old);
}

}  // namespace
