// Lookup: reads at the edges of the sample, the saturating position, the length event and the
// kernels against a reference reader.
#include "kernels/sample/LookupKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kernels/sample/SampleTestSupport.h"

namespace {

using sample::LookupCells;
using sampletest::FakeSample;
using sampletest::FakeZones;
using sampletest::SamplerRig;

// Runs the Lookup kernels, which turn a position in milliseconds into a read of a sample, with
// truncating, linear and cubic reading. A test fills zones with known frames, builds a LookupRig
// on their map, sets the inputs, calls Tick and reads the output cells. Expected values are
// spelled out on a ramp, where frame k holds the value k, or come from Reference, a separate
// reader that works in double. The remaining tests cover which zone a voice picks and the length
// event sent when voices are set up.
constexpr float kFramesPerMs = 44100.0f * 0.001f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Reference reader: position in double, truncation with saturation, clamp, then the reader of
// the quality (cubic between frames i+1 and i+2).
double Reference(const std::vector<float>& d, int32_t frames, float pos, int quality, float a = 1.0f) {
  // The product is formed in double from the float scale, so a position of 0.5 ms gives about
  // 22.05 frames and no further float rounding moves it across a frame border.
  const double x = static_cast<double>(pos) * static_cast<double>(kFramesPerMs);
  double whole = std::isnan(x) ? 0.0 : std::trunc(x);
  // Saturation comes before the fraction is taken and the clamp to the sample after it. At -0.5
  // frames the whole part is 0 and the fraction -0.5, so a linear read on the ramp gives -0.5
  // instead of 0.
  whole = std::fmin(std::fmax(whole, -2147483648.0), 2147483647.0);
  const float f = static_cast<float>(x - whole);
  // The index stays in 0 to frames - 1, but linear reads d[i + 1] and cubic d[i + 3]. The vector
  // therefore needs one or three entries beyond the frame count.
  const auto i = static_cast<size_t>(std::clamp(whole, 0.0, static_cast<double>(frames - 1)));
  double y = d[i];
  if (quality == 1) y = d[i] + static_cast<double>(f) * (d[i + 1] - static_cast<double>(d[i]));
  if (quality == 2) {
    // The curve passes through y1 at t = 0 and y2 at t = 1, hence the offset of one frame: on the
    // ramp, position 0 gives 1 and half a frame gives 1.5.
    const double y0 = d[i], y1 = d[i + 1], y2 = d[i + 2], y3 = d[i + 3], t = f;
    y = 0.5 * (2 * y1 + (y2 - y0) * t + (2 * y0 - 5 * y1 + 4 * y2 - y3) * t * t + (3 * y1 - y0 - 3 * y2 + y3) * t * t * t);
  }
  return static_cast<float>(a * y);
}

// The sine bends the curve and the small slope keeps its periods apart, so reading a neighbouring
// frame or using another interpolation changes the result.
float Curve(int32_t k) { return std::sin(static_cast<float>(k) * 0.37f) + 0.01f * static_cast<float>(k); }

struct LookupRig : SamplerRig {
  LookupRig(int32_t voices, int32_t quality, TAudioFileMap* map) : SamplerRig(sample::kTypeLookup, voices, quality, map) {}
  // A negative voice sets the position through SetIn; a voice from 0 up writes that one lane,
  // which lets a test give the voices different positions.
  void Read(float pos, int32_t voice = -1) {
    if (voice < 0) SetIn(LookupCells::kInPos, pos);
    else inputs[LookupCells::kInPos][static_cast<size_t>(voice)] = pos;
  }
  float L(int32_t v = 0) const { return Cell(LookupCells::kOutL, v); }
  float R(int32_t v = 0) const { return Cell(LookupCells::kOutR, v); }
};

TEST(Lookup, EdgeReads) {
  FakeZones zones;
  FakeSample& s = zones.Add(100, [](int32_t k) { return static_cast<float>(k); });
  const float frame = 1.0f / kFramesPerMs;  // one frame in ms
  const float lengthMs = s.info.lengthMs;
  // Positions are in milliseconds. The inverting case adds 1e-4 ms, about 0.004 frames, because
  // ten frames converted to milliseconds and back may land just below 10 and truncate to 9. At the
  // full length the position is about 100, and the clamp brings it to frame 99.
  struct Case {
    const char* what;
    int quality;
    float pos;
    float a;
    float expected;
  } cases[] = {
      {"Pos 0 reads frame 0", 0, 0.0f, 1.0f, 0.0f},
      {"linear at Pos 0", 1, 0.0f, 1.0f, 0.0f},
      {"cubic at Pos 0 reads between frames 1 and 2", 2, 0.0f, 1.0f, 1.0f},
      {"cubic half a frame on", 2, 0.5f * frame, 1.0f, static_cast<float>(Reference(s.frames, 100, 0.5f * frame, 2))},
      {"at the length the last frame", 0, lengthMs, 1.0f, 99.0f},
      {"far beyond the last frame", 0, 1000.0f, 1.0f, 99.0f},
      {"linear beyond the end runs on from the last frame", 1, 99.5f * frame, 1.0f,
       static_cast<float>(Reference(s.frames, 100, 99.5f * frame, 1))},
      {"linear at -half a frame extrapolates back", 1, -0.5f * frame, 1.0f,
       static_cast<float>(Reference(s.frames, 100, -0.5f * frame, 1))},
      {"far below 0 reads frame 0", 0, -5.0f, 1.0f, 0.0f},
      {"A 0 silences", 1, 10.5f * frame, 0.0f, 0.0f},
      {"A -1 inverts", 0, 10.0f * frame + 1e-4f, -1.0f, -10.0f},
      {"1e30 saturates to the last frame", 0, 1e30f, 1.0f, 99.0f},
      {"-1e30 saturates to frame 0", 0, -1e30f, 1.0f, 0.0f},
      {"infinity saturates to the last frame", 0, kInf, 1.0f, 99.0f},
      {"NaN reads frame 0", 0, kNaN, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    // A new rig for every case keeps cells written by one case out of the next.
    LookupRig rig(1, c.quality, zones.Map());
    rig.Read(c.pos);
    rig.SetIn(LookupCells::kInA, c.a);
    rig.Tick();
    EXPECT_FLOAT_EQ(rig.L(), c.expected) << c.what;
    // Comparing bits is stricter than comparing values: 0 and -0 would count as different here.
    EXPECT_EQ(std::bit_cast<uint32_t>(rig.L()), std::bit_cast<uint32_t>(rig.R())) << c.what;
  }
  // Interpolating reads at saturated positions stay inside the sample and its margin.
  for (int q : {1, 2})
    for (float pos : {1e30f, -1e30f, kInf, -kInf, kNaN}) {
      LookupRig rig(1, q, zones.Map());
      rig.Read(pos);
      rig.Tick();
      // The expected value is the saturated whole part, not a clamped frame: 1e30 gives the
      // largest int32 although the sample has 100 frames.
      EXPECT_EQ(rig.Int(LookupCells::kPosition), sample::SaturatingInt(static_cast<double>(pos) * kFramesPerMs));
    }
  // The linear extrapolation below frame 0 keeps frame 0 and a negative fraction.
  LookupRig rig(1, 1, zones.Map());
  rig.Read(-0.5f * frame);
  rig.Tick();
  // Truncation goes towards zero, so -0.5 gives 0 where rounding down would give -1.
  EXPECT_EQ(rig.Int(LookupCells::kPosition), 0);
  EXPECT_LT(rig.Cell(LookupCells::kFraction), 0.0f);
  EXPECT_LT(rig.L(), 0.0f);
  // The stored position is the one before the clamp.
  rig.Read(1e30f);
  rig.Tick();
  EXPECT_EQ(rig.Int(LookupCells::kPosition), std::numeric_limits<int32_t>::max());
  // As a float, 2147483647 rounds to 2147483648, so this compares with the nearest value a float
  // position can hold.
  EXPECT_FLOAT_EQ(sample::LookupPosition(sample::Record<true>(rig.mem)), 2147483647.0f);
}

TEST(Lookup, ExactReadOnARamp) {
  FakeZones zones;
  zones.Add(1000, [](int32_t k) { return static_cast<float>(k); });
  LookupRig rig(1, 0, zones.Map());
  int32_t below = 0;
  for (int32_t k = 0; k < 1000; ++k) {
    // 44.100002 is kFramesPerMs to eight digits. The quotient is rounded to float, so multiplying
    // it back can give slightly less than k.
    const float pos = static_cast<float>(k / 44.100002);
    rig.Read(pos);
    rig.Tick();
    const double x = static_cast<double>(pos) * static_cast<double>(kFramesPerMs);
    // When the product falls below k, truncation reads frame k - 1, and that is the right answer
    // here. Frame 0 is not affected, since 0 times the scale is exactly 0.
    const int32_t expected = x < k ? k - 1 : k;
    below += expected != k ? 1 : 0;
    EXPECT_EQ(rig.L(), static_cast<float>(std::max(expected, 0))) << k;
  }
  EXPECT_GT(below, 0);  // the rounding below k happens on this ramp
}

// The map is stereo, yet the zone at key 0 has a single channel. The two-channel zone starts at
// key 1, so a voice that looked up another key or read a second channel would give a different R.
TEST(Lookup, StereoMapWithMonoKeyZeroSampleGivesREqualL) {
  FakeZones zones;
  zones.stereo = true;
  FakeSample& mono = zones.Add(50, Curve);
  mono.keyHigh = 0;
  FakeSample& right = zones.Add(50, [](int32_t k) { return -Curve(k); });
  FakeSample& two = zones.Add(50, [](int32_t k) { return 0.5f * Curve(k); });
  two.keyLow = 1;
  two.info.channels = 2;
  // The second channel borrows the frames of another sample, whose vector must not be resized
  // while a rig reads it. Marking that sample as not present keeps it from being chosen as a zone
  // of its own.
  two.info.data[1] = right.frames.data();
  right.present = false;
  for (int q : {0, 1, 2}) {
    LookupRig rig(1, q, zones.Map());
    ASSERT_NE(rig.KernelOf(), nullptr);
    rig.Read(0.3f);
    rig.Tick();
    EXPECT_FLOAT_EQ(rig.L(), static_cast<float>(Reference(mono.frames, 50, 0.3f, q)));
    EXPECT_EQ(rig.R(), rig.L());
  }
}

// Sweeps all three qualities, mono and stereo, with one and three voices. Positions run from about
// 4 frames before the start to beyond frame 64, so both clamps take part.
TEST(Lookup, KernelsAgainstTheReference) {
  for (bool stereo : {false, true}) {
    FakeZones zones;
    zones.stereo = stereo;
    FakeSample& s = zones.Add(64, Curve);
    FakeSample& right = zones.Add(64, [](int32_t k) { return std::cos(static_cast<float>(k) * 0.21f); });
    right.present = false;
    if (stereo) {
      s.info.channels = 2;
      s.info.data[1] = right.frames.data();
    }
    for (int q : {0, 1, 2})
      for (int32_t voices : {1, 3}) {
        LookupRig rig(voices, q, zones.Map());
        ASSERT_NE(rig.KernelOf(), nullptr);
        rig.SetIn(LookupCells::kInA, 0.75f);
        for (int32_t t = 0; t < 40; ++t) {
          // Voices lie 7 steps of 0.04 ms apart, about 12 frames, so a kernel that mixed up its
          // lanes would miss the reference.
          for (int32_t v = 0; v < voices; ++v) rig.Read(-0.1f + 0.04f * static_cast<float>(t + 7 * v), v);
          rig.Tick();
          for (int32_t v = 0; v < voices; ++v) {
            const float pos = -0.1f + 0.04f * static_cast<float>(t + 7 * v);
            const auto ctx = testing::Message() << "stereo " << stereo << " q " << q << " voices " << voices << " pos " << pos;
            EXPECT_NEAR(rig.L(v), Reference(s.frames, 64, pos, q, 0.75f), 1e-6) << ctx;
            // With a mono sample R is checked against the left frames.
            EXPECT_NEAR(rig.R(v), Reference(stereo ? right.frames : s.frames, 64, pos, q, 0.75f), 1e-6) << ctx;
          }
        }
      }
  }
}

TEST(Lookup, LengthIsSentAtSetUpAndNothingWithoutZone) {
  FakeZones zones;
  FakeSample& s = zones.Add(441, Curve);  // 10 ms
  for (int32_t voices : {1, 2}) {
    LookupRig rig(voices, 1, zones.Map());
    eventtest::Node& dest = rig.f.Add(4, 1);
    AddFanOut(rig.mem, 0, &eventtest::LogRoutine, dest.m());
    eventtest::CallLog().clear();
    // The destination was connected after the rig was built, so the set-up is run again to make
    // the length event reach the log.
    rig.mod->InitSampleVoices(false);
    std::vector<int32_t> voicesReached;
    for (const eventtest::Call& c : eventtest::CallLog()) {
      EXPECT_EQ(c.mem, dest.m());
      EXPECT_EQ(eventtest::FromBits(c.bits), s.info.lengthMs);
      voicesReached.push_back(c.voice);
    }
    // One voice reaches every destination voice; a poly module sends each voice to its own.
    if (voices == 1) EXPECT_EQ(voicesReached, (std::vector<int32_t>{0, 1, 2, 3}));
    else EXPECT_EQ(voicesReached, (std::vector<int32_t>{0, 1}));
    EXPECT_FLOAT_EQ(rig.Cell(LookupCells::kLng), 10.0f);

    // Without a zone at key 0, velocity 1 nothing is sent and the outputs are 0.
    s.present = false;
    // The old log is cleared first, so an empty log proves that the second set-up sent nothing.
    eventtest::CallLog().clear();
    rig.mod->InitSampleVoices(false);
    EXPECT_TRUE(eventtest::CallLog().empty());
    rig.Read(3.0f);
    rig.Tick();
    EXPECT_EQ(rig.L(), 0.0f);
    EXPECT_EQ(rig.R(), 0.0f);
    // A voice without a zone holds a frame count of 1, not 0, so frame count - 1 is still a valid
    // index of 0.
    EXPECT_EQ(rig.Int(sample::LookupCells::kPlayer + sample::player::kFrameCount), 1);
    // The zones are shared by both passes of the loop, so the sample must be present again before
    // the next rig is built.
    s.present = true;
  }
}

// Constant samples make the output name the zone, whatever the position. The first zone starts at
// key 1 and the second at velocity 2; the third covers nothing above key 0 and velocity 1, so 7
// appears just for that pair.
TEST(Lookup, ZoneIsKeyZeroVelocityOne) {
  FakeZones zones;
  FakeSample& high = zones.Add(10, [](int32_t) { return 5.0f; });
  high.keyLow = 1;
  FakeSample& loud = zones.Add(10, [](int32_t) { return 6.0f; });
  loud.velLow = 2;
  FakeSample& match = zones.Add(10, [](int32_t) { return 7.0f; });
  match.keyHigh = 0;
  match.velHigh = 1;
  LookupRig rig(1, 0, zones.Map());
  rig.Tick();
  EXPECT_EQ(rig.L(), 7.0f);
}

}  // namespace
