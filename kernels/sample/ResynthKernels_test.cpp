// Resynth and Pitch Former voices driven through the installed selectors and handlers: the chunk
// and grain engines against a model, the readers of every member, the traversal speed, the gate,
// the zone gain and pan law, and inputs far outside their ranges.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "engine/ZeroBlock.h"
#include "kernels/sample/AnalysisMarks.h"
#include "kernels/sample/ResynthKernels.h"
#include "kernels/sample/SampleTestSupport.h"

namespace {

using sampletest::FakeSample;
using sampletest::FakeZones;
using sampletest::SamplerRig;
using namespace sample;
using C = ResynthVoiceState;

// Bases inside the voice record, to which a field offset is added. The two grain cursors take
// player offsets as well as cursor offsets, since AdvanceGrain keeps their position, fraction and
// increment in the player's fields.
constexpr int32_t kP = C::kPlayer;
constexpr int32_t kCur = C::kCurrent;
constexpr int32_t kPrev = C::kPrevious;
// Each frame holds its own index, so a value read from this sample tells which position the reader
// was at.
float Ramp(int32_t k) { return static_cast<float>(k); }

// The accessors read the cells of ResynthVoiceState for voice v, 0 when left out. Those with a
// base read the current grain unless kPrev is passed.
struct ResynthRig : SamplerRig {
  // Every optional input unconnected but P, which plays key 60.
  ResynthRig(int32_t type, int32_t voices, int32_t quality, TAudioFileMap* map)
      : SamplerRig(type, voices, quality, map) {
    for (int32_t k : {C::kInSel, C::kInLS, C::kInLL, C::kInSp, C::kInGr, C::kInSm}) Unlink(k);
    Link(C::kInP, 60.0f);
    mod->InitSampleVoices(false);
  }
  // An input on ZeroLink counts as unconnected, which differs from a linked 0. With Sp unconnected
  // the Resynth's traversal follows P, with Sp linked at 0 it stands still.
  void Unlink(int32_t k) { mem->mppIn[k] = ZeroLink(); }
  // Points the input back at the rig's own cell before the value is written, so this also
  // reconnects an input that Unlink took away. SetIn alone leaves the connection as it is.
  void Link(int32_t k, float x) {
    mem->mppIn[k] = inputs[static_cast<size_t>(k)].data();
    SetIn(k, x);
  }
  bool Pitch() const { return mod->mType == kTypePitchFormer; }
  // The two types answer to different routine ids, so the id must follow the module type for the
  // event to reach the right handler.
  void Gate(float g, int32_t v = 0) { Event(Pitch() ? kRoutinePitchFormerGate : kRoutineResynthGate, g, v); }
  int32_t Counter(int32_t v = 0) const { return Int(C::kCounter, v); }
  int32_t SegStart(int32_t base = kCur, int32_t v = 0) const { return Int(base + cursor::kSegmentStart, v); }
  int32_t SegLength(int32_t base = kCur, int32_t v = 0) const { return Int(base + cursor::kSegmentLength, v); }
  int32_t GrainPos(int32_t base = kCur, int32_t v = 0) const { return Int(base + player::kPosition, v); }
  float GrainInc(int32_t base = kCur, int32_t v = 0) const { return Cell(base + player::kIncrement, v); }
  int32_t Pos(int32_t v = 0) const { return Int(kP + player::kPosition, v); }
  int32_t Dir(int32_t v = 0) const { return Int(kP + player::kDirection, v); }
  float L(int32_t v = 0) const { return Cell(C::kOutL, v); }
  float R(int32_t v = 0) const { return Cell(C::kOutR, v); }
  // One tick; true when a chunk or grain started in it.
  bool Step() {
    // The counter has to be read before the tick. The kernel starts a chunk when it finds 0 and
    // counts down in the same tick, so a chunk of 100 samples already shows 99 afterwards and the
    // 0 is gone.
    const bool start = Counter() == 0;
    Tick();
    return start;
  }
};

// The analysis table of marks at every multiple of `period` (the pulse train's periods) with
// blocks of `hop` frames: entry f is the mark whose successor is the first mark in a later block.
std::vector<int32_t> PeriodMarks(int32_t n, int32_t hop, int32_t period) {
  std::vector<int32_t> t;
  // One entry per block, the last one possibly partial, plus a closing entry. For 2000 frames and
  // blocks of 220 that is 10 + 1 = 11 entries.
  const int32_t count = (n + hop - 1) / hop + 1;
  for (int32_t f = 0; f + 1 < count; ++f) {
    // Finds the last mark that lies in block f or earlier. With period 441 and hop 220, mark 441
    // is in block 2, so entries 0 and 1 are 0 and entries 2 and 3 are 441. The 64-bit comparison
    // comes first, so the 32-bit product is only formed when it is below n.
    int32_t k = 0;
    while (static_cast<int64_t>(k + 1) * period < n && (k + 1) * period / hop <= f) ++k;
    t.push_back(k * period);
  }
  // The closing entry is the frame count, which is what a position at or past the end looks up.
  t.push_back(n);
  return t;
}

// One pulse every 441 frames, which is 100 Hz at 44.1 frames per ms. The table lives in the
// caller's vector, which must outlast every use of the sample.
FakeSample& Pulses(FakeZones& zones, std::vector<int32_t>& marks, int32_t n = 44100) {
  FakeSample& s = zones.Add(n, [](int32_t k) { return k % 441 == 0 ? 1.0f : 0.0f; });
  marks = PeriodMarks(n, 220, 441);
  // The sample keeps a pointer into the vector, so the vector must not be resized after this. The
  // block size given here has to equal the hop the table was built with, or positions look up the
  // wrong entries.
  s.info.marks = {marks.data(), static_cast<int32_t>(marks.size()), 220};
  return s;
}

TEST(ResynthShared, ZoneGainAndPanLaw) {
  // No rig is built in this test, so the level table that ZoneGain reads has to be set up here.
  InitSharedTables();
  // The last two rows are the ends of the range. 121 dB would be a factor of about 1.12 million
  // but stops at 1048576, which is 2^20, and -121 dB gives exactly 0, hence the tolerance of 0.
  struct {
    float db;
    double gain, tolerance;
  } const gains[] = {{6.0206f, 2.0, 1e-4}, {-120.0f, 1e-6, 1e-9}, {0.0f, 1.0, 1e-6},
                     {121.0f, 1048576.0, 1.0}, {-121.0f, 0.0, 0.0}};
  for (const auto& g : gains) EXPECT_NEAR(ZoneGain(g.db), g.gain, g.tolerance) << g.db;
  // In the centre p is 0.5, so both sides get 1 - 0.25 = 0.75. Pans beyond -1 and 1 act like the
  // ends, and NaN clamps to the low end, which is hard left.
  struct {
    double pan, l, r;
  } const pans[] = {{0.0, 0.75, 0.75}, {-1.0, 1.0, 0.0}, {1.0, 0.0, 1.0}, {-5.0, 1.0, 0.0},
                    {5.0, 0.0, 1.0}, {std::nan(""), 1.0, 0.0}};
  for (const auto& p : pans) {
    float l = 0, r = 0;
    // An amplitude other than 1 shows that both gains scale with it.
    PanGains(p.pan, 2.0, &l, &r);
    EXPECT_FLOAT_EQ(l, 2.0 * p.l) << p.pan;
    EXPECT_FLOAT_EQ(r, 2.0 * p.r) << p.pan;
  }
}

TEST(AnalysisMarks, MarkOfAPositionAndMarkAlignedChunks) {
  // The table is 0, 0, 441, 441, 882, 882, 1323, 1323, 1764, 1764, 2000.
  const std::vector<int32_t> m = PeriodMarks(2000, 220, 441);
  const MarkTable t{m.data(), static_cast<int32_t>(m.size()), 220};
  ASSERT_EQ(m.back(), 2000);
  // The look-up goes by block and not by the nearest mark below. Position 440 is in block 440 /
  // 220 = 2, whose entry is 441, so the mark can lie after the position.
  struct {
    int32_t p, mark;
  } const positions[] = {{-5, 0}, {0, 0}, {300, 0}, {440, 441}, {900, 882}, {1999, 1764}, {2000, 2000}, {9999, 2000}};
  for (const auto& c : positions) {
    int32_t p = c.p;
    MarkOfPosition(t, p);
    EXPECT_EQ(p, c.mark) << c.p;
  }
  // The length that comes back is the distance between two marks: 882 - 441 = 441 in the first two
  // rows and 2000 - 441 = 1559 in the third.
  struct {
    int32_t p;
    float g;
    int32_t start;
    float length;
  } const chunks[] = {{500, 441.0f, 441, 441.0f},   // both ends on their marks
                      {500, 10.0f, 441, 441.0f},    // one mark: the end moves to the next
                      {500, 1e30f, 441, 1559.0f},   // an end past the sample: the last entry
                      {2000, 10.0f, 2000, 5.0f}};   // nothing follows: 5
  for (const auto& c : chunks) {
    int32_t p = c.p;
    float g = c.g;
    MarkAlignedChunk(t, p, g);
    EXPECT_EQ(p, c.start) << c.p << " " << c.g;
    EXPECT_EQ(g, c.length) << c.p << " " << c.g;
  }
  // An empty table sends position 700 to 0 instead of leaving it where it was.
  int32_t p = 700;
  MarkOfPosition(MarkTable{}, p);
  EXPECT_EQ(p, 0) << "no table";
}

TEST(PitchFormerGrains, OneGrainEveryPeriodAtTheMarkOfTheTraversal) {
  for (float fs : {0.0f, 12.0f}) {
    FakeZones zones;
    std::vector<int32_t> marks;
    FakeSample& s = Pulses(zones, marks);
    ResynthRig rig(kTypePitchFormer, 1, 0, zones.Map());
    rig.SetIn(C::kInFS, fs);
    rig.Link(C::kInP, 69.0f);
    // Read before the gate because the Pitch Former starts its first grain in the gate handler,
    // and a failed look-up there must count too.
    const int64_t missing = MissingMarks();
    rig.Gate(1.0f);
    const double t = rig.mem->mRateFactor;
    // The grain distance in output samples. It is derived from the player's own frequency field,
    // so that the model uses the same value as the engine; 44100 / 440 is about 100.227.
    const double q = 1.0 / (static_cast<double>(rig.Cell(kP + player::kPitchFreq)) * t);
    ASSERT_NEAR(q, 100.22812, 2e-3);
    EXPECT_NEAR(rig.GrainInc(), (fs == 0.0f ? 1.0 : 2.0) * 44100.0 * t, 1e-6) << "formant shift only";
    // The model: the carry gives the grain distances, the traversal moves q frames a grain.
    const MarkTable table = s.info.marks;
    // Both remainders are floats and the sums are formed in double, because the counters are
    // compared exactly and a different rounding could move a grain by one sample.
    float carry = 0.0f, frac = 0.0f;
    int32_t pos = 0, ticks = 0, last = 0;
    std::vector<int32_t> gaps;
    for (int32_t grain = 0; grain < 40; ++grain) {
      int32_t mark = pos;
      MarkOfPosition(table, mark);
      ASSERT_EQ(rig.SegStart(), mark) << "grain " << grain;
      // Only whole samples can be counted, so the rest is carried on. With q = 100.228 the sums
      // end in .228, .456, .684 and .912, and the fifth reaches 101.14, which gives the distances
      // 100, 100, 100, 100, 101 expected below.
      const double sum = static_cast<double>(carry) + q;
      const int32_t n = static_cast<int32_t>(sum);
      carry = static_cast<float>(sum - n);
      // The gate's grain before any tick; the others in the tick that also counted down once.
      ASSERT_EQ(rig.Counter(), grain == 0 ? n : n - 1) << grain;
      // P is 69 and Sp is unconnected, yet the traversal advances at the sample's own speed: q
      // output samples move it by about q frames. In the Resynth an unconnected Sp makes it follow
      // P.
      frac = static_cast<float>(static_cast<double>(frac) + q * (44100.0 * t));
      pos += static_cast<int32_t>(frac);
      frac -= std::trunc(frac);
      // The grain read rate does not follow P.
      ASSERT_NEAR(rig.GrainInc(), (fs == 0.0f ? 1.0 : 2.0) * 44100.0 * t, 1e-6);
      bool started = false;
      while (!started) {
        started = rig.Step();
        ++ticks;
      }
      // ticks was already raised past the tick that started the grain, so ticks - 1 is that tick's
      // index. The first gap counts from the gate, whose grain started before tick 0.
      gaps.push_back(ticks - 1 - last);
      last = ticks - 1;
    }
    const std::vector<int32_t> first(gaps.begin(), gaps.begin() + 5);
    EXPECT_EQ(first, (std::vector<int32_t>{100, 100, 100, 100, 101})) << fs;
    EXPECT_EQ(MissingMarks(), missing);
  }
}

TEST(PitchFormerGrains, EdgeCases) {
  struct Case {
    const char* what;
    float p;
    bool spZero;
    int32_t period;  // output samples between grain starts (-1: not checked)
    bool oneMark;    // every grain starts at the same mark
  } const cases[] = {
      {"Sp 0: one mark", 69.0f, true, -1, true},
      {"below 0.1 Hz: 20000", -100.0f, false, 20000, false},
      {"q below 5: 5", 200.0f, false, 5, false},
  };
  for (const Case& c : cases) {
    FakeZones zones;
    std::vector<int32_t> marks;
    Pulses(zones, marks, 100000);
    ResynthRig rig(kTypePitchFormer, 1, 1, zones.Map());
    rig.Link(C::kInP, c.p);
    // The zone is selected by Sel, because otherwise P would select it and pitches such as -100
    // and 200 lie far outside the keys.
    rig.Link(C::kInSel, 60.0f);
    rig.SetIn(C::kInSt, 30.0f);  // frame 1323, between marks 1323 and 1764
    if (c.spZero) rig.Link(C::kInSp, 0.0f);
    rig.Gate(1.0f);
    std::vector<int32_t> starts{rig.SegStart()}, ticks{0};
    // The limit leaves room for the slowest case: starts at 0, 20000 and 40000 are the three
    // required below. The sample of 100000 frames is long enough that the traversal does not reach
    // its end in that time.
    for (int32_t t = 0; t < 45000 && starts.size() < 8; ++t)
      if (rig.Step()) {
        starts.push_back(rig.SegStart());
        ticks.push_back(t);
      }
    ASSERT_GE(starts.size(), 3u) << c.what;
    for (size_t k = 1; k < starts.size(); ++k) {
      if (c.period > 0) {
        EXPECT_EQ(ticks[k] - ticks[k - 1], c.period) << c.what;
      }
      if (c.oneMark) {
        EXPECT_EQ(starts[k], 1323) << c.what;
      }
    }
  }
}

// The Resynth's chunks (quality q reading a ramp, so that every read is its position) and its
// mix against a model of the engine and the kernel.
TEST(ResynthChunks, CountersCarriesStartsAndCrossfadesFollowTheModel) {
  for (int32_t q : {0, 1, 2})
    for (bool stereo : {false, true}) {
      FakeZones zones;
      FakeSample& s = zones.Add(30000, Ramp);
      // The right channel is the left one negated, so a stereo map shows up as a change of sign.
      // It has four frames more than the sample, for readers that look past the position.
      std::vector<float> right(30004);
      for (size_t k = 0; k < right.size(); ++k) right[k] = -s.frames[k];
      s.info.channels = 2;
      // The sample holds a bare pointer to this vector, which is therefore declared before the rig
      // and outlives it.
      s.info.data[1] = right.data();
      s.info.gainDb = 6.0206f;
      zones.stereo = stereo;
      ResynthRig rig(kTypeResynth, 1, q, zones.Map());
      rig.Link(C::kInGr, 3.0f);
      rig.Link(C::kInSm, 0.5f);
      rig.SetIn(C::kInPan, 0.5f);
      rig.SetIn(C::kInSO, 1.0f);  // 44.1 frames on
      rig.Link(C::kInP, 62.0f);
      rig.Gate(1.0f);
      const double t = rig.mem->mRateFactor;
      const double ratio = PitchToRatio(2.0f);
      const double inc = rig.Cell(kP + player::kIncrement);
      const double zone = ZoneGain(6.0206f);
      float gl = 0, gr = 0;
      PanGains(0.5, 1.0, &gl, &gr);
      // Model state: the traversal, the two grains (start, float position, gain factor).
      float carry = 0.0f, frac = 0.0f, fade = 0.0f, fadeInc = 0.0f, held = 0.0f;
      int32_t pos = 0, counter = 0;
      // The default gain of 1 stands for the grain set up by the gate, which carries no zone gain.
      // The first chunk thus fades from a factor of 1 to the zone's factor of 2.
      struct Grain {
        int32_t start = 0;
        float fp = 0.0f;
        double gain = 1.0;
      } cur, prev;
      const float grainInc = rig.GrainInc();
      int32_t chunks = 0, chunkPos = 0;
      for (int32_t tick = 0; tick < 3000; ++tick) {
        held = DecayHeld(held);
        const bool modelStart = counter == 0;
        if (modelStart) {
          ++chunks;
          // The distance covered during a chunk is applied only when the next one starts, so the
          // traversal moves in steps from chunk to chunk.
          pos += static_cast<int32_t>(frac);
          frac -= std::trunc(frac);
          prev = cur;
          chunkPos = pos;
          const float g = static_cast<float>(3.0 * static_cast<double>(rig.Cell(kP + player::kFramesPerMs)));
          cur = {static_cast<int32_t>(pos + 44.1), frac, zone};
          // A chunk is 3 ms or 132.3 frames of material, which at a ratio of 1.1225 lasts about
          // 117.87 output samples. The first chunk counts 117, the carry of 0.87 brings the next
          // sum to 118.73, and that chunk counts 118.
          const double sum = static_cast<double>(carry) + g / (44100.0 * t * ratio);
          counter = static_cast<int32_t>(sum);
          carry = static_cast<float>(sum - counter);
          frac = static_cast<float>(static_cast<double>(frac) + counter * std::fabs(inc));
          // Sm is 0.5, so the fade covers half of the chunk: 117 samples give an increment of 1 /
          // 58.5.
          fadeInc = static_cast<float>(1.0 / (counter * 0.5));
          fade = 0.0f;
        }
        const bool start = rig.Step();
        ASSERT_EQ(start, modelStart) << tick;
        --counter;
        ASSERT_EQ(rig.Counter(), counter) << tick;
        if (start) {
          ASSERT_EQ(rig.SegStart(), cur.start) << "chunk " << chunks;
          ASSERT_EQ(rig.SegStart(kPrev), prev.start) << "chunk " << chunks;
          ASSERT_EQ(rig.Cell(C::kCarry), carry);
        }
        // The fade moves before the mix, so the first sample of a chunk already contains a little
        // of the new grain. Once the fade is above 1 the previous grain is neither read nor moved.
        fade += fadeInc;
        // On the ramp the three readers differ visibly: quality 0 drops the fraction, quality 1
        // adds it, and quality 2 reads one frame further on as well.
        auto read = [q](const Grain& g) {
          const int32_t i = static_cast<int32_t>(g.fp);
          const double f = g.fp - static_cast<float>(i);
          return g.start + i + (q == 0 ? 0.0 : f) + (q == 2 ? 1.0 : 0.0);
        };
        const double a = read(cur), b = read(prev);
        const double side = stereo ? -1.0 : 1.0;
        double l = held, r = held;
        if (fade <= 1.0f) {
          l += cur.gain * gl * fade * a + prev.gain * gl * (1.0 - fade) * b;
          r += cur.gain * gr * fade * a * side + prev.gain * gr * (1.0 - fade) * b * side;
          prev.fp += grainInc;
        } else {
          l += cur.gain * gl * a;
          r += cur.gain * gr * a * side;
        }
        cur.fp += grainInc;
        // The ramp reaches values in the thousands, so the tolerance is relative, with a small
        // absolute part for values near 0.
        ASSERT_NEAR(rig.L(), l, 2e-3 * std::fabs(l) + 1e-3) << "q " << q << " tick " << tick;
        ASSERT_NEAR(rig.R(), r, 2e-3 * std::fabs(r) + 1e-3) << "q " << q << " tick " << tick;
      }
      EXPECT_GT(chunks, 20);
      // Pos reports the traversal at the last chunk start, without the 44.1 frames that SO adds to
      // the grain.
      EXPECT_FLOAT_EQ(rig.Cell(C::kPos), static_cast<float>(chunkPos / static_cast<double>(44.1f)));
    }
}

// Ticks from the gate until the traversal stops at the end of the sample.
int32_t TraversalTicks(ResynthRig& rig, int32_t limit) {
  rig.Gate(1.0f);
  for (int32_t t = 0; t < limit; ++t) {
    rig.Tick();
    // Direction 0 marks a stopped traversal. When that does not happen within the limit the result
    // is -1, which fails the caller's comparison.
    if (rig.Dir() == 0) return t;
  }
  return -1;
}

TEST(ResynthTraversal, SpeedApartFromPitch) {
  // With Sp connected the duration depends on Sp alone: keys 48, 60, 67 and 72 all take 44100
  // ticks at Sp 1. With Sp unconnected, key 72 reads at twice the speed and takes 22050.
  struct Case {
    float p;
    float sp;  // NaN: Sp unconnected
    double ticks;
  } const cases[] = {
      {60.0f, 1.0f, 44100}, {72.0f, 1.0f, 44100}, {48.0f, 1.0f, 44100}, {67.0f, 1.0f, 44100},
      {72.0f, NAN, 22050},  {60.0f, NAN, 44100},  {60.0f, 0.5f, 88200}, {55.0f, 2.0f, 22050},
  };
  for (const Case& c : cases) {
    FakeZones zones;
    zones.Add(44100, Ramp);
    ResynthRig rig(kTypeResynth, 1, 1, zones.Map());
    rig.Link(C::kInP, c.p);
    // The traversal stops only at a chunk start, so short chunks keep the measurement fine. 2 ms
    // are 88.2 frames, which last 176.4 output samples at key 48, within the tolerance of 200.
    rig.Link(C::kInGr, 2.0f);
    if (!std::isnan(c.sp)) rig.Link(C::kInSp, c.sp);
    rig.Gate(1.0f);
    // A chunk of 2 ms of material is at most 180 output samples here.
    EXPECT_NEAR(TraversalTicks(rig, 200000), c.ticks, 200) << c.p << " " << c.sp;
  }
}

TEST(ResynthTraversal, FreezeReverseAndOffset) {
  {
    // Sp 0: every chunk restarts at the same position, plus SO.
    FakeZones zones;
    zones.Add(44100, Ramp);
    ResynthRig rig(kTypeResynth, 1, 0, zones.Map());
    rig.Link(C::kInSp, 0.0f);
    rig.SetIn(C::kInSt, 100.0f);
    rig.SetIn(C::kInSO, 10.0f);
    rig.Gate(1.0f);
    int32_t chunks = 0;
    for (int32_t t = 0; t < 5000; ++t)
      if (rig.Step()) {
        ++chunks;
        ASSERT_EQ(rig.SegStart(), 4410 + 441);
      }
    EXPECT_GT(chunks, 10);
  }
  {
    // A reverse entry: the traversal runs backward, every grain reads forward.
    FakeZones zones;
    FakeSample& s = zones.Add(44100, Ramp);
    s.info.reverse = 1;
    ResynthRig rig(kTypeResynth, 1, 0, zones.Map());
    rig.Link(C::kInGr, 2.0f);
    rig.Gate(1.0f);
    EXPECT_EQ(rig.Pos(), 44099) << "St 0 starts a reverse entry at its end";
    int32_t last = INT_MAX, chunks = 0;
    int32_t t = 0;
    // The direction is checked again after the step, so the chunk in which the traversal stops is
    // left out of the comparisons.
    for (; t < 60000 && rig.Dir() != 0; ++t)
      if (rig.Step() && rig.Dir() != 0) {
        ++chunks;
        ASSERT_LT(rig.SegStart(), last);
        ASSERT_GT(rig.GrainInc(), 0.0f);
        last = rig.SegStart();
      }
    // 44100 frames in chunks of 88.2 make about 500 chunks.
    EXPECT_GT(chunks, 400);
    EXPECT_NEAR(t, 44100, 200);
  }
  {
    // SO pushing the start past the end: the grain starts at the last frame.
    FakeZones zones;
    zones.Add(1000, Ramp);
    ResynthRig rig(kTypeResynth, 1, 0, zones.Map());
    // 100 ms are 4410 frames, far beyond the 1000 of the sample. The start is held at frame 999,
    // which leaves a segment of one frame.
    rig.SetIn(C::kInSO, 100.0f);
    rig.Gate(1.0f);
    rig.Tick();
    EXPECT_EQ(rig.SegStart(), 999);
    EXPECT_EQ(rig.SegLength(), 1);
  }
}

TEST(ResynthChunks, CrossfadeLengthFollowsSmooth) {
  // Sm is the share of the chunk that crossfades, limited to 1, so 5 acts like 1. An unconnected
  // Sm means a tenth, while a linked 0 means no crossfade at all.
  struct {
    float sm;
    bool connected;
    double share;  // of the chunk that crossfades
  } const cases[] = {{0.0f, true, 0.0}, {1.0f, true, 1.0}, {5.0f, true, 1.0}, {0.25f, true, 0.25}, {0.0f, false, 0.1}};
  for (const auto& c : cases) {
    FakeZones zones;
    zones.Add(44100, [](int32_t) { return 1.0f; });
    ResynthRig rig(kTypeResynth, 1, 0, zones.Map());
    if (c.connected) rig.Link(C::kInSm, c.sm);
    rig.Link(C::kInGr, 10.0f);
    rig.Gate(1.0f);
    rig.Tick();  // the first chunk
    // The tick that started the chunk has already counted down once, so 1 is added to get the full
    // length.
    const int32_t length = rig.Counter() + 1;
    // The starting tick is counted here and the rest in the loop, which ends with the tick that
    // starts the next chunk without counting it. For Sm 0.25 and 441 samples about 110 ticks are
    // expected.
    int32_t fading = rig.Cell(C::kFadePos) <= 1.0f ? 1 : 0;
    while (!rig.Step()) fading += rig.Cell(C::kFadePos) <= 1.0f ? 1 : 0;
    EXPECT_NEAR(fading, c.share * length, 1.0) << c.sm << " " << c.connected;
  }
}

TEST(ResynthChunks, AnEmptyLoopFreezesTheChunkStartUntilTheRelease) {
  FakeZones zones;
  FakeSample& s = zones.Add(44100, Ramp);
  // Without a loop in release, the release drops the loop bounds and lets the traversal leave the
  // frozen frame.
  s.info.loopInRelease = 0;
  ResynthRig rig(kTypeResynth, 1, 0, zones.Map());
  rig.Link(C::kInLS, 10.0f);
  rig.Link(C::kInLL, 0.0f);
  rig.Link(C::kInGr, 2.0f);
  rig.Gate(1.0f);
  // Starts are collected only after 1000 ticks, when the traversal has long reached the loop at 10
  // ms, frame 441.
  std::vector<int32_t> held;
  for (int32_t t = 0; t < 4000; ++t)
    if (rig.Step() && t > 1000) held.push_back(rig.SegStart());
  ASSERT_GT(held.size(), 10u);
  for (int32_t start : held) EXPECT_EQ(start, 441);
  rig.Gate(0.0f);
  int32_t last = 0;
  for (int32_t t = 0; t < 4000; ++t)
    if (rig.Step()) last = rig.SegStart();
  EXPECT_GT(last, 3000) << "released, the traversal moves on";
}

TEST(ResynthKernels, RetriggerStartsFromTheLastOutputAndPansEachChannel) {
  FakeZones zones;
  // The frames stay between 0.5 and about 0.6, so the new grains add a positive amount and the
  // last check can tell them from the held value alone.
  zones.Add(44100, [](int32_t k) { return 0.5f + 0.001f * static_cast<float>(k % 100); });
  zones.stereo = true;
  ResynthRig rig(kTypeResynth, 1, 1, zones.Map());
  rig.SetIn(C::kInPan, 0.5f);
  float gl = 0, gr = 0;
  PanGains(0.5, 1.0, &gl, &gr);
  rig.Gate(1.0f);
  for (int32_t t = 0; t < 3000; ++t) {
    rig.Tick();
    // The sample has one channel although the map is stereo, so both outputs read the same data
    // and their ratio is that of the pan gains.
    ASSERT_NEAR(rig.R() * gl, rig.L() * gr, 1e-5) << "one channel, its own pan gain on each output";
  }
  const float l = rig.L(), r = rig.R();
  // A second gate while the voice sounds stores the last output as the held value. It then decays
  // under the new grains, so the output does not jump.
  rig.Gate(1.0f);
  EXPECT_EQ(rig.Cell(kP + player::kHeldL), l);
  EXPECT_EQ(rig.Cell(kP + player::kHeldR), r);
  rig.Tick();
  EXPECT_FLOAT_EQ(rig.Cell(kP + player::kHeldL), DecayHeld(l));
  EXPECT_GT(rig.L(), l) << "the held value plus the new grains";
}

TEST(ResynthChunks, AnalysisFlagAlignsEveryChunkOnAMark) {
  for (bool flag : {false, true}) {
    FakeZones zones;
    std::vector<int32_t> marks;
    FakeSample& s = Pulses(zones, marks);
    s.info.phaseAlign = flag ? 1 : 0;
    ResynthRig rig(kTypeResynth, 1, 0, zones.Map());
    // 3 ms are 132.3 frames, less than the 441 between marks, so without alignment most chunks
    // start off a mark.
    rig.Link(C::kInGr, 3.0f);
    rig.Gate(1.0f);
    int32_t chunks = 0, onMarks = 0;
    for (int32_t t = 0; t < 20000; ++t)
      if (rig.Step()) {
        ++chunks;
        onMarks += rig.SegStart() % 441 == 0 ? 1 : 0;
      }
    if (flag) EXPECT_EQ(onMarks, chunks);
    else EXPECT_LT(onMarks, chunks / 2);
  }
  // Without an analysis the chunk starts unaligned and the miss is counted.
  FakeZones zones;
  FakeSample& s = zones.Add(10000, Ramp);
  s.info.phaseAlign = 1;
  ResynthRig rig(kTypeResynth, 1, 0, zones.Map());
  rig.SetIn(C::kInSt, 10.0f);
  rig.Gate(1.0f);
  // Read after the gate: a Resynth chunk starts in the tick and not in the gate handler, so the
  // miss is counted there.
  const int64_t before = MissingMarks();
  rig.Tick();
  EXPECT_EQ(rig.SegStart(), 441);
  EXPECT_EQ(MissingMarks(), before + 1);
}

TEST(ResynthGate, StartPositionsReleaseAndSelection) {
  FakeZones zones;
  FakeSample& s = zones.Add(4410, Ramp);
  s.info.loopOn = 1;
  s.info.loopStart = 100;
  s.info.loopEnd = 1000;
  s.info.loopInRelease = 0;
  s.keyHigh = 10;
  FakeSample& other = zones.Add(8820, Ramp);
  other.keyLow = 11;
  for (int32_t type : {kTypeResynth, kTypePitchFormer}) {
    ResynthRig rig(type, 1, 0, zones.Map());
    // Sel and P unconnected: the zone of key 0, pitch 60.
    rig.Unlink(C::kInP);
    rig.SetIn(C::kInSt, 50.0f);  // frame 2205, past the loop end: the loop start
    rig.Gate(1.0f);
    if (type == kTypeResynth) {
      EXPECT_EQ(rig.Pos(), 100);
    }
    EXPECT_EQ(rig.Cell(C::kSelKey), 0.0f);
    EXPECT_EQ(rig.Cell(kP + player::kPitch), 60.0f);
    EXPECT_EQ(zones.current, FakeZones::EntryOf(s));
    // 4410 frames at 44.1 per ms are the 100 ms sent on Lng.
    EXPECT_EQ(rig.Cell(C::kLng), 100.0f);
    // Release without loop in release: the bounds become the whole sample.
    rig.Gate(0.0f);
    EXPECT_EQ(rig.Int(kP + player::kLoopStart), 0);
    // The loop end is the last frame inside the loop, so the whole sample of 4410 frames ends at
    // 4409.
    EXPECT_EQ(rig.Int(kP + player::kLoopEnd), 4409);
    // Sel picks the zone; the velocity is 127 x gate.
    rig.Link(C::kInSel, 20.0f);
    rig.Gate(0.5f);
    EXPECT_EQ(rig.Cell(C::kSelVelocity), 63.5f);
    EXPECT_EQ(zones.current, FakeZones::EntryOf(other));
  }
  // St 0 on a reverse entry starts at the loop end; a release with loop in release keeps the loop.
  FakeZones rev;
  FakeSample& r = rev.Add(4410, Ramp);
  r.info.reverse = 1;
  r.info.loopOn = 1;
  r.info.loopStart = 100;
  r.info.loopEnd = 1000;
  ResynthRig rig(kTypeResynth, 1, 0, rev.Map());
  rig.Gate(1.0f);
  EXPECT_EQ(rig.Pos(), 1000);
  rig.Gate(0.0f);
  EXPECT_EQ(rig.Int(kP + player::kLoopStart), 100);
  EXPECT_EQ(rig.Int(kP + player::kLoopEnd), 1000);
}

TEST(ResynthGate, ALoopInReleaseZoneSoundsWithoutAGate) {
  for (int32_t type : {kTypeResynth, kTypePitchFormer}) {
    FakeZones zones;
    FakeSample& s = zones.Add(4410, [](int32_t) { return 0.5f; });
    s.info.loopOn = 1;
    s.info.loopStart = 0;
    s.info.loopEnd = 4000;
    ResynthRig rig(type, 1, 0, zones.Map());
    // A counter of 0 makes the next tick start a chunk or grain, although no gate was sent. A
    // stopped voice would hold a negative one.
    EXPECT_EQ(rig.Counter(), 0);
    for (int32_t t = 0; t < 2000; ++t) rig.Tick();
    EXPECT_GT(rig.L(), 0.1f) << type;
  }
}

TEST(ResynthGate, TheFirstChunkFadesFromAGrainWithoutZoneGain) {
  FakeZones zones;
  FakeSample& s = zones.Add(44100, [](int32_t) { return 1.0f; });
  s.info.gainDb = 6.0206f;
  ResynthRig rig(kTypeResynth, 1, 0, zones.Map());
  rig.Gate(1.0f);
  // Only the centre pan gain of 0.75. The grain becomes the previous one unchanged in the first
  // tick, and the new current grain gets 0.75 x 2 = 1.5.
  EXPECT_FLOAT_EQ(rig.Cell(kCur + cursor::kGainL), 0.75f);
  rig.Tick();
  EXPECT_NEAR(rig.Cell(kPrev + cursor::kGainL), 0.75f, 1e-6);
  EXPECT_NEAR(rig.Cell(kCur + cursor::kGainL), 1.5f, 1e-4);
  for (int32_t t = 0; t < 200; ++t) rig.Tick();
  EXPECT_NEAR(rig.L(), 1.5f, 1e-3);
}

// The template arguments of a kernel next to its one-voice and many-voice forms, so the test can
// set up a rig that should select exactly these two functions.
struct Member {
  bool pitch, stereo;
  int32_t quality;
  Kernel one, many;
};
template <bool P, bool S, int Q>
Member MemberOf() {
  return {P, S, Q, &ResynthKernel<P, S, Q, true>, &ResynthKernel<P, S, Q, false>};
}

TEST(ResynthKernels, EveryMemberIsSelectedAndBothVoiceFormsAgree) {
  // 2 types x 2 map kinds x 3 qualities are 12 rows, and with two voice forms each that covers 24
  // kernels.
  const Member members[] = {
      MemberOf<false, false, 0>(), MemberOf<false, false, 1>(), MemberOf<false, false, 2>(),
      MemberOf<false, true, 0>(),  MemberOf<false, true, 1>(),  MemberOf<false, true, 2>(),
      MemberOf<true, false, 0>(),  MemberOf<true, false, 1>(),  MemberOf<true, false, 2>(),
      MemberOf<true, true, 0>(),   MemberOf<true, true, 1>(),   MemberOf<true, true, 2>(),
  };
  for (const Member& k : members)
    for (bool stereoSample : {false, true}) {
      FakeZones zones;
      FakeSample& s = zones.Add(6000, [](int32_t j) { return static_cast<float>(std::sin(j * 0.05)); });
      std::vector<float> right(6004);
      for (size_t j = 0; j < right.size(); ++j) right[j] = 0.25f * s.frames[j];
      // The map kind and the channels of the sample vary separately. The right output differs from
      // the left only when both are stereo, where it is a quarter of it.
      if (stereoSample) {
        s.info.channels = 2;
        s.info.data[1] = right.data();
      }
      zones.stereo = k.stereo;
      const int32_t type = k.pitch ? kTypePitchFormer : kTypeResynth;
      ResynthRig one(type, 1, k.quality, zones.Map());
      ResynthRig many(type, 3, k.quality, zones.Map());
      EXPECT_EQ(one.KernelOf(), k.one);
      EXPECT_EQ(many.KernelOf(), k.many);
      for (ResynthRig* r : {&one, &many}) {
        r->Link(C::kInP, 57.0f);
        r->SetIn(C::kInA, 0.5f);
      }
      one.Gate(0.9f);
      // Voice 2 of 3 plays, so a kernel that mixes up its voice offsets shows either a wrong value
      // there or sound in voice 0.
      many.Gate(0.9f, 2);
      for (int32_t t = 0; t < 3000; ++t) {
        one.Tick();
        many.Tick();
        ASSERT_NEAR(one.L(), many.L(2), 1e-5) << k.pitch << k.stereo << k.quality << " t " << t;
        ASSERT_NEAR(one.R(), many.R(2), 1e-5);
        if (k.stereo && stereoSample) ASSERT_NEAR(one.R(), 0.25f * one.L(), 1e-4);
        else ASSERT_EQ(one.R(), one.L()) << "equal pan gains";
        ASSERT_NEAR(many.L(0), 0.0f, 1e-9) << "the other voices stay silent";
      }
    }
}

TEST(ResynthKernels, AGrainAtTheSampleEndHoldsItsLastFrame) {
  FakeZones zones;
  zones.Add(300, Ramp);
  ResynthRig rig(kTypeResynth, 1, 0, zones.Map());
  rig.Link(C::kInSp, 0.0f);
  // 50 ms last 2205 output samples, so all 1500 ticks fall into the first chunk and the grain runs
  // past its end. The segment from frame 220 has 80 frames, and the position stays at 79, which is
  // frame 299.
  rig.Link(C::kInGr, 50.0f);
  rig.SetIn(C::kInSt, 5.0f);  // frame 220.5, 80 frames before the end
  rig.Gate(1.0f);
  for (int32_t t = 0; t < 1500; ++t) rig.Tick();
  EXPECT_EQ(rig.GrainPos() + rig.SegStart(), 299);
  EXPECT_EQ(rig.GrainInc(), 0.0f);
  EXPECT_NEAR(rig.L(), 0.75f * 299.0f, 1e-2);
}

TEST(ResynthBadInput, NoEntryRecallAndDegenerateChunks) {
  {
    FakeZones zones;
    for (int32_t type : {kTypeResynth, kTypePitchFormer}) {
      ResynthRig rig(type, 1, 2, zones.Map());
      rig.Gate(1.0f);
      for (int32_t t = 0; t < 100; ++t) rig.Tick();
      EXPECT_LT(rig.Counter(), 0) << type;
      EXPECT_NEAR(rig.L(), 0.0f, 1e-9);
    }
  }
  {
    FakeZones zones;
    zones.Add(1000, Ramp);
    for (int32_t type : {kTypeResynth, kTypePitchFormer}) {
      ResynthRig rig(type, 1, 0, zones.Map());
      // A gate sent while a bulk update is raised has no effect, so the traversal stays stopped.
      // The same gate after the update starts it.
      rig.f.ensemble->RaiseBulkUpdate();
      rig.Gate(1.0f);
      EXPECT_EQ(rig.Dir(), 0) << "dropped during a recall";
      rig.f.ensemble->LowerBulkUpdate();
      rig.Gate(1.0f);
      EXPECT_EQ(rig.Dir(), 1);
    }
  }
  {
    // A chunk of less than one output sample: counter 0, an infinite crossfade increment that
    // skips the crossfade, then the chunks end while the grain plays on.
    FakeZones zones;
    zones.Add(44100, [](int32_t) { return 1.0f; });
    ResynthRig rig(kTypeResynth, 1, 1, zones.Map());
    rig.Link(C::kInP, 127.0f);
    rig.Link(C::kInGr, 0.0f);
    rig.Gate(1.0f);
    rig.Tick();
    EXPECT_EQ(rig.Cell(C::kFadeInc), std::numeric_limits<float>::infinity());
    // The counter was set to 0 and counted down in the same tick. A chunk starts only at exactly
    // 0, so at -1 no further chunk follows.
    EXPECT_EQ(rig.Counter(), -1);
    for (int32_t t = 0; t < 50; ++t) {
      rig.Tick();
      ASSERT_TRUE(std::isfinite(rig.L()));
    }
    EXPECT_NEAR(rig.L(), 0.75f, 1e-3);
    EXPECT_LT(rig.Counter(), 0);
  }
  {
    // A pitch below the table: the chunk length is infinite and saturates; the grain plays on.
    FakeZones zones;
    zones.Add(44100, [](int32_t) { return 1.0f; });
    ResynthRig rig(kTypeResynth, 1, 1, zones.Map());
    rig.Link(C::kInP, -1000.0f);
    rig.Link(C::kInSel, 60.0f);
    rig.Gate(1.0f);
    rig.Tick();
    // The infinite length saturates at INT_MAX, less the one count of this tick. The carry must
    // come out as 0, since an infinite or NaN remainder would spoil later chunk lengths.
    EXPECT_EQ(rig.Counter(), INT_MAX - 1);
    for (int32_t t = 0; t < 50; ++t) rig.Tick();
    EXPECT_TRUE(std::isfinite(rig.L()));
    EXPECT_EQ(rig.Cell(C::kCarry), 0.0f);
  }
  {
    // A NaN grain length ends the chunks as a chunk of less than one sample does.
    FakeZones zones;
    zones.Add(44100, [](int32_t) { return 1.0f; });
    ResynthRig rig(kTypeResynth, 1, 1, zones.Map());
    rig.Link(C::kInGr, std::numeric_limits<float>::quiet_NaN());
    rig.Gate(1.0f);
    for (int32_t t = 0; t < 50; ++t) rig.Tick();
    EXPECT_LT(rig.Counter(), 0);
    EXPECT_TRUE(std::isfinite(rig.L()));
  }
}

// Every grain segment lies inside the sample whatever the inputs, in every member.
TEST(ResynthBadInput, UnboundedInputsKeepEverySegmentInsideTheSample) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  // Besides NaN and the infinities, 3e9 is finite but above the largest int32, so conversions to
  // frame numbers have to saturate.
  const float values[] = {nan, inf, -inf, 1e30f, -1e30f, 0.0f, 3e9f};
  const int32_t slots[] = {C::kInGr, C::kInSO, C::kInSm, C::kInSp, C::kInSt, C::kInLS, C::kInLL, C::kInP, C::kInFS};
  for (int32_t type : {kTypeResynth, kTypePitchFormer})
    for (int32_t quality : {0, 2})
      for (int32_t slot : slots)
        for (float x : values) {
          if (slot == C::kInFS && type == kTypeResynth) continue;
          FakeZones zones;
          std::vector<int32_t> marks;
          FakeSample& s = Pulses(zones, marks, 2000);
          s.info.phaseAlign = 1;
          s.info.loopOn = 1;
          s.info.loopStart = 500;
          s.info.loopEnd = 1500;
          zones.stereo = quality == 2;
          ResynthRig rig(type, 1, quality, zones.Map());
          rig.Link(slot, x);
          rig.Gate(1.0f);
          const int32_t n = 2000;
          for (int32_t t = 0; t < 1200; ++t) {
            // The release comes halfway, so the bounds are checked both with the gate held and
            // after it.
            if (t == 600) rig.Gate(0.0f);
            rig.Tick();
            for (int32_t base : {kCur, kPrev}) {
              const int32_t start = rig.SegStart(base), length = rig.SegLength(base);
              ASSERT_GE(start, 0) << type << " slot " << slot << " x " << x << " t " << t;
              ASSERT_LT(start, n) << type << " slot " << slot << " x " << x;
              ASSERT_LE(start + length, n) << type << " slot " << slot << " x " << x;
              // Every read lies inside the sample (and its margin for the readers' neighbours).
              ASSERT_GE(rig.GrainPos(base), 0);
              ASSERT_LT(start + rig.GrainPos(base), n) << type << " slot " << slot << " x " << x;
            }
            ASSERT_GE(rig.Pos(), 0);
            // The traversal may rest at n itself, one past the last frame, while the grain
            // positions above must stay below n because they are read from.
            ASSERT_LE(rig.Pos(), n);
            if (slot != C::kInSm) {
              ASSERT_TRUE(std::isfinite(rig.L())) << type << " slot " << slot << " x " << x;
            }
          }
        }
}

TEST(ResynthReadOuts, PositionAndLoopMarkers) {
  FakeZones zones;
  FakeSample& s = zones.Add(1000, Ramp);
  s.info.loopOn = 1;
  s.info.loopStart = 100;
  s.info.loopEnd = 900;
  ResynthRig rig(kTypeResynth, 2, 0, zones.Map());
  rig.SetIn(C::kInSt, 10.0f);
  // Only voice 1 of 2 is started, so the read-outs must use the voice of the record and not the
  // first one.
  rig.Gate(1.0f, 1);
  for (int32_t t = 0; t < 30; ++t) rig.Tick();
  const Record<false> r(rig.mem, 1);
  EXPECT_EQ(ResynthPosition(r), static_cast<float>(rig.SegStart(kCur, 1) + rig.GrainPos(kCur, 1)));
  // St is 10 ms or frame 441, inside the loop from 100 to 900. The position view adds the grain's
  // own progress and therefore lies beyond it.
  EXPECT_GT(ResynthPosition(r), 441.0f);
  float ls = 0, le = 0;
  PlayerOf<C>(r).GetLoopMarkers(&ls, &le);
  EXPECT_EQ(ls, 100.0f);
  EXPECT_EQ(le, 900.0f);
  // A fresh record: frame count 0.
  std::vector<float> cells(C::kFields, 0.0f);
  TModulMem fresh{};
  fresh.mpOut = cells.data();
  fresh.mNumVoices = 1;
  EXPECT_EQ(ResynthPosition(Record<true>(&fresh)), -1.0f);
  PlayerOf<C>(Record<true>(&fresh)).GetLoopMarkers(&ls, &le);
  EXPECT_EQ(ls, -1.0f);
  EXPECT_EQ(le, -1.0f);
}

}  // namespace
