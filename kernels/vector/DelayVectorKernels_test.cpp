// The Single Delay, Grain Delay and Lookup vector kernels: their selection, golden cases, the
// voice classes against each other, one tick against the scalar kernels from the same state,
// and a state fuzz that must keep every access inside the buffers (sanitizer runs).
#include "kernels/vector/DelayVectorKernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "engine/EngineStructureTestSupport.h"
#include "engine/EngineTestSupport.h"
#include "engine/SharedTables.h"
#include "engine/TModulMem.h"
#include "engine/ZeroBlock.h"
#include "kernels/sample/DelayLine.h"
#include "kernels/sample/GrainDelay.h"
#include "kernels/sample/LookupKernels.h"
#include "kernels/sample/SampleSelection.h"
#include "kernels/sample/SampleTestSupport.h"
#include "kernels/vector/VectorTestSupport.h"
#include "structure/definitions/KernelTables.h"

namespace {

namespace dl = sample::delayline;
namespace gd = sample::graindelay;
using G = gd::GrainDelayCells;
using LC = sample::LookupCells;
using kernels::testing::FlushToZero;

constexpr float kPerMs = 44.1000023f;
constexpr int32_t kMargin = 3;

// A many-voice memory of a type laid out four lanes wide, with its pointer cells, input arrays
// (null for an unwired input, which reads the zero block) and one voice buffer a lane with
// margins; the whole state can be kept and put back.
class Rig {
 public:
  Rig(int32_t type, int32_t voices, int32_t numIn, int32_t numOut, std::vector<bool> wired = {}) {
    InitSharedTables();
    sample::InstallSampleKernels();
    int32_t n = 0;
    const int32_t* cells = GetPointerCells(type, &n);
    pointers_.assign(cells, cells + n);
    mem_ = CreateMemoryRecord(nullptr, voices);
    CellCounts c;
    c.numIn = numIn;
    c.numOut = numOut;
    c.pointerCells = cells;
    c.numPointerCells = n;
    EXPECT_TRUE(AllocValueArrays(mem_, c, kVectorLanes));
    mem_->mRateFactor = kPerMs;
    inputs_.assign(static_cast<size_t>(numIn), std::vector<float>(kMaxModuleVoices, 0.0f));
    for (int32_t k = 0; k < numIn; ++k)
      mem_->mppIn[k] = k < static_cast<int32_t>(wired.size()) && !wired[static_cast<size_t>(k)]
                           ? const_cast<float*>(kZeroArray)
                           : inputs_[static_cast<size_t>(k)].data();
  }
  ~Rig() { FreeModulMem(mem_); }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  TModulMem* mem() const { return mem_; }
  int32_t Lanes() const { return mem_->Lanes(); }
  float* In(int32_t k) { return inputs_[static_cast<size_t>(k)].data(); }
  float Cell(int32_t k, int32_t lane) const { return mem_->CellArray(k)[lane]; }
  int32_t IntCell(int32_t k, int32_t lane) const { return std::bit_cast<int32_t>(Cell(k, lane)); }
  void SetCell(int32_t k, int32_t lane, float v) { mem_->CellArray(k)[lane] = v; }
  void SetIntCell(int32_t k, int32_t lane, int32_t v) { SetCell(k, lane, std::bit_cast<float>(v)); }
  // A voice buffer of `frames` frames for every lane; its span without the margins.
  dl::VoiceSpan Buffer(int32_t lane, int32_t frames, std::mt19937& rng) {
    if (buffers_.size() < static_cast<size_t>(Lanes())) buffers_.resize(static_cast<size_t>(Lanes()));
    std::vector<float>& b = buffers_[static_cast<size_t>(lane)];
    b.assign(static_cast<size_t>(frames + 2 * kMargin), 0.0f);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (float& x : b) x = u(rng);
    if (frames == 0) return {};
    return {b.data() + kMargin, b.data() + kMargin + frames};
  }

  struct State {
    std::vector<float> cells;
    std::vector<void*> pointers;
    std::vector<std::vector<float>> buffers;
  };
  State Keep() const {
    State s;
    for (int32_t k = 0; k < mem_->mNumOut; ++k)
      for (int32_t l = 0; l < Lanes(); ++l) s.cells.push_back(Cell(k, l));
    for (int32_t k : pointers_)
      for (int32_t l = 0; l < Lanes(); ++l) s.pointers.push_back(*mem_->PtrCell(k, l));
    s.buffers = buffers_;
    return s;
  }
  void Restore(const State& s) {
    size_t i = 0;
    for (int32_t k = 0; k < mem_->mNumOut; ++k)
      for (int32_t l = 0; l < Lanes(); ++l) SetCell(k, l, s.cells[i++]);
    i = 0;
    for (int32_t k : pointers_)
      for (int32_t l = 0; l < Lanes(); ++l) *mem_->PtrCell(k, l) = s.pointers[i++];
    for (size_t b = 0; b < buffers_.size(); ++b) buffers_[b] = s.buffers[b];
  }
  const std::vector<std::vector<float>>& Buffers() const { return buffers_; }

 private:
  TModulMem* mem_ = nullptr;
  std::vector<int32_t> pointers_;
  std::vector<std::vector<float>> inputs_;
  std::vector<std::vector<float>> buffers_;
};

// ---------------------------------------------------------------- selection

TEST(DelayVectorSelection, ByTypeQualityRateDlyKindAndMap) {
  enginetest::EngineFixture f;
  TSModul* ins = enginetest::AddInstrument(f.root, 3);
  struct Case {
    int32_t type;
    bool audio;
    bool dlyAudio;
    int32_t quality;
    bool kernel;
  };
  const Case cases[] = {
      {340, true, true, 0, true},   {340, true, true, 1, true},   {340, true, true, 2, false},
      {340, true, true, 3, false},  {340, true, false, 0, false}, {340, false, false, 0, false},
      {343, true, false, 0, true},  {343, true, false, 2, true},  {343, true, false, 3, false},
      {227, true, false, 0, true},  {227, true, false, 2, true},  {227, true, false, 3, false},
      {342, true, false, 0, false}, {220, true, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " audio " << c.audio << " Dly audio " << c.dlyAudio << " q "
                                    << c.quality);
    TSModul* m = enginetest::AddModule(ins, c.type, c.audio);
    if (c.dlyAudio) {
      ASSERT_TRUE(m->GetDefinition()->SetInPortMode(m, true, 0));
    }
    m->SetModeBits(c.quality, false);
    for (auto select : {&kernels::vector::SelectSseTemplateKernel2to4, &kernels::vector::SelectSseTemplateKernel5to8,
                        &kernels::vector::SelectSseTemplateKernelAny, &kernels::vector::SelectSseDirectDelayKernel})
      EXPECT_EQ(select(m) != nullptr, c.kernel);
  }
  // A Lookup without a map takes the two-channel kernel; the classes hand out different forms.
  TSModul* lookup = enginetest::AddModule(ins, 227, true);
  lookup->mpSampleMap = nullptr;
  const Kernel one = kernels::vector::SelectSseTemplateKernel2to4(lookup);
  const Kernel two = kernels::vector::SelectSseTemplateKernel5to8(lookup);
  const Kernel any = kernels::vector::SelectSseTemplateKernelAny(lookup);
  EXPECT_NE(one, two);
  EXPECT_NE(two, any);
  EXPECT_NE(one, any);
}

// ---------------------------------------------------------------- Single Delay

// A Single Delay of `voices` voices, every lane with a ring of `frames` frames (0: none) and the
// write position at `write`.
void SetUpSingleDelay(Rig& rig, int32_t frames, int32_t quality, std::mt19937& rng, int32_t write = 0) {
  for (int32_t l = 0; l < rig.Lanes(); ++l) {
    dl::InitDelayLineVoice(rig.mem(), l, nullptr, rig.Buffer(l, frames, rng), quality);
    if (frames > 0) *rig.mem()->PtrCell(dl::kWrite, l) = static_cast<float*>(*rig.mem()->PtrCell(dl::kBegin, l)) + write % frames;
  }
}

Kernel SingleDelayVector(int32_t q) {
  enginetest::EngineFixture f;
  TSModul* ins = enginetest::AddInstrument(f.root, 12);
  TSModul* m = enginetest::AddModule(ins, 340, true);
  EXPECT_TRUE(m->GetDefinition()->SetInPortMode(m, true, 0));
  m->SetModeBits(q, false);
  return kernels::vector::SelectSseTemplateKernelAny(m);
}

TEST(DelayVectorSingleDelay, GoldenCases) {
  FlushToZero ftz;
  std::mt19937 rng(1);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float dlyTimesPerMs;  // the delay in samples
    int32_t q;
    int32_t back;   // the sample read, ticks back (0: this tick's input)
    int32_t older;  // linear: the second sample, ticks back (-1: none)
    float t;
  };
  const int32_t L = 64;
  const Case cases[] = {
      {0.0f, 0, 0, -1, 0.0f},    {3.25f, 0, 3, -1, 0.0f},   {3.25f, 1, 3, 4, 0.25f},  {64.0f, 0, L - 1, -1, 0.0f},
      {1e30f, 0, L - 1, -1, 0.0f}, {1e30f, 1, L - 1, L - 1, 0.0f}, {-5.0f, 0, 0, -1, 0.0f}, {-5.0f, 1, 0, 0, 0.0f},
      {-1e30f, 1, 0, 0, 0.0f},   {nan, 0, 0, -1, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dlyTimesPerMs << " q " << c.q);
    Rig rig(340, 4, 2, dl::kSingleDelayFields);
    SetUpSingleDelay(rig, L, c.q, rng, 10);
    for (int32_t l = 0; l < 4; ++l) {
      rig.In(0)[l] = 0.5f + static_cast<float>(l);
      rig.In(1)[l] = c.dlyTimesPerMs / kPerMs;
    }
    const std::vector<float> before = rig.Buffers()[1];
    SingleDelayVector(c.q)(rig.mem());
    // Lane 1: its ring before the tick, the input now at the write position (frame 10).
    auto sample = [&](int32_t back) {
      return back == 0 ? rig.In(0)[1] : before[static_cast<size_t>(kMargin + ((10 - back) % L + L) % L)];
    };
    float want = sample(c.back);
    if (c.older >= 0) want = want + c.t * (sample(c.older) - want);
    if (std::isnan(c.dlyTimesPerMs)) continue;
    EXPECT_EQ(rig.Cell(dl::kOut, 1), want);
    EXPECT_EQ(static_cast<float*>(*rig.mem()->PtrCell(dl::kWrite, 1)), static_cast<float*>(*rig.mem()->PtrCell(dl::kBegin, 1)) + 11);
  }
  // NaN when linear: the input's place is read with a NaN fraction.
  Rig rig(340, 4, 2, dl::kSingleDelayFields);
  SetUpSingleDelay(rig, L, 1, rng);
  for (int32_t l = 0; l < 4; ++l) rig.In(1)[l] = nan;
  SingleDelayVector(1)(rig.mem());
  EXPECT_TRUE(std::isnan(rig.Cell(dl::kOut, 0)));
}

// A lane without a ring passes its input through; the other lanes of its vector run.
TEST(DelayVectorSingleDelay, LaneWithoutRingPassesItsInput) {
  FlushToZero ftz;
  std::mt19937 rng(2);
  Rig rig(340, 4, 2, dl::kSingleDelayFields);
  for (int32_t l = 0; l < 4; ++l) {
    dl::InitDelayLineVoice(rig.mem(), l, nullptr, rig.Buffer(l, l == 1 ? 0 : 32, rng), 0);
    rig.In(0)[l] = 1.0f + static_cast<float>(l);
    rig.In(1)[l] = 0.0f;
  }
  SingleDelayVector(0)(rig.mem());
  for (int32_t l = 0; l < 4; ++l) EXPECT_EQ(rig.Cell(dl::kOut, l), 1.0f + static_cast<float>(l)) << l;
}

// ---------------------------------------------------------------- Lookup

// Lookup lanes reading `frames` frames of two channels; the data pointers at the frames.
void SetUpLookup(Rig& rig, int32_t frames, std::mt19937& rng, std::vector<std::vector<float>>& data) {
  data.assign(static_cast<size_t>(2 * rig.Lanes()), {});
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (int32_t l = 0; l < rig.Lanes(); ++l) {
    for (int32_t ch = 0; ch < 2; ++ch) {
      std::vector<float>& d = data[static_cast<size_t>(2 * l + ch)];
      d.resize(static_cast<size_t>(frames + 4));
      for (float& x : d) x = u(rng);
      *rig.mem()->PtrCell(ch == 0 ? LC::kData0 : LC::kData1, l) = d.data();
    }
    rig.SetIntCell(LC::kPlayer + sample::player::kFrameCount, l, frames);
    rig.SetCell(LC::kPlayer + sample::player::kFramesPerMs, l, 44.1f);
  }
}

TEST(DelayVectorLookup, GoldenCases) {
  FlushToZero ftz;
  std::mt19937 rng(3);
  enginetest::EngineFixture f;
  TSModul* ins = enginetest::AddInstrument(f.root, 4);
  TSModul* m = enginetest::AddModule(ins, 227, true);
  m->mpSampleMap = nullptr;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int32_t q : {0, 1, 2}) {
    m->SetModeBits(q, false);
    const Kernel k = kernels::vector::SelectSseTemplateKernel2to4(m);
    Rig rig(227, 4, 2, LC::kFields);
    std::vector<std::vector<float>> data;
    SetUpLookup(rig, 100, rng, data);
    const float pos[4] = {0.0f, 1e9f, nan, 50.0f / 44.1f};
    for (int32_t l = 0; l < 4; ++l) {
      rig.In(LC::kInA)[l] = 2.0f;
      rig.In(LC::kInPos)[l] = pos[l];
    }
    k(rig.mem());
    SCOPED_TRACE(q);
    // Pos 0: frame 0 (frame 1 when cubic); past the end: the last frame, index count - 1.
    EXPECT_EQ(rig.Cell(LC::kOutL, 0), 2.0f * data[0][q == 2 ? 1 : 0]);
    EXPECT_EQ(rig.Cell(LC::kOutR, 0), 2.0f * data[1][q == 2 ? 1 : 0]);
    EXPECT_EQ(rig.IntCell(LC::kPosition, 1), 99);
    if (q == 0) {
      EXPECT_EQ(rig.Cell(LC::kOutL, 1), 2.0f * data[2][99]);
    }
    // NaN: index 0, the output NaN when interpolated.
    EXPECT_EQ(rig.IntCell(LC::kPosition, 2), 0);
    EXPECT_EQ(std::isnan(rig.Cell(LC::kOutL, 2)), q != 0);
    EXPECT_EQ(rig.IntCell(LC::kPosition, 3), 50);
  }
}

// A map of one-channel samples takes the one-channel kernels: R repeats L, channel 1 unread.
TEST(DelayVectorLookup, OneChannelMapReadsChannelZeroOnBothSides) {
  FlushToZero ftz;
  std::mt19937 rng(6);
  sampletest::FakeZones zones;
  enginetest::EngineFixture f;
  TSModul* ins = enginetest::AddInstrument(f.root, 4);
  TSModul* m = enginetest::AddModule(ins, 227, true);
  m->mpSampleMap = zones.Map();
  for (int32_t q : {0, 1, 2}) {
    SCOPED_TRACE(q);
    m->SetModeBits(q, false);
    zones.stereo = true;
    const Kernel two = kernels::vector::SelectSseTemplateKernel2to4(m);
    zones.stereo = false;
    const Kernel one = kernels::vector::SelectSseTemplateKernel2to4(m);
    ASSERT_NE(one, nullptr);
    EXPECT_NE(one, two);
    Rig rig(227, 4, 2, LC::kFields);
    std::vector<std::vector<float>> data;
    SetUpLookup(rig, 50, rng, data);
    for (int32_t l = 0; l < 4; ++l) {
      rig.In(LC::kInA)[l] = 1.0f;
      rig.In(LC::kInPos)[l] = 0.3f * static_cast<float>(l);
    }
    one(rig.mem());
    const std::vector<float> left = {rig.Cell(LC::kOutL, 0), rig.Cell(LC::kOutL, 1), rig.Cell(LC::kOutL, 2), rig.Cell(LC::kOutL, 3)};
    for (int32_t l = 0; l < 4; ++l) EXPECT_EQ(rig.Cell(LC::kOutR, l), left[static_cast<size_t>(l)]);
    two(rig.mem());
    for (int32_t l = 0; l < 4; ++l) EXPECT_EQ(rig.Cell(LC::kOutL, l), left[static_cast<size_t>(l)]);
    EXPECT_NE(rig.Cell(LC::kOutR, 3), left[3]);
  }
  m->mpSampleMap = nullptr;
}

// ---------------------------------------------------------------- Grain Delay

void SetUpGrain(Rig& rig, int32_t frames, std::mt19937& rng) {
  for (int32_t l = 0; l < rig.Lanes(); ++l) gd::InitGrainDelayVoice(rig.mem(), l, nullptr, rig.Buffer(l, frames, rng));
}

Kernel GrainVector(int32_t q, int32_t voices = 4) {
  enginetest::EngineFixture f;
  TSModul* ins = enginetest::AddInstrument(f.root, voices);
  TSModul* m = enginetest::AddModule(ins, 343, true);
  m->SetModeBits(q, false);
  return kernels::vector::SelectSseTemplateKernelAny(m);
}

TEST(DelayVectorGrainDelay, GrainStarts) {
  FlushToZero ftz;
  std::mt19937 rng(4);
  struct Case {
    const char* name;
    float p, dly;
    std::optional<float> gr, sm, pan;
    float step, reported, gl, gr_;
    int32_t backFromW;  // the start position, samples before W
  };
  const int32_t frames = 4411;  // m = 4410
  const Case cases[] = {
      {"defaults", 0.0f, 0.0f, {}, {}, {}, 1.0f, 0.0f, 0.75f, 0.75f, 1},
      {"octave", 12.0f, 0.0f, {}, {}, 0.0f, 2.0f, 0.0f, 0.75f, 0.75f, 2 * 882},
      {"frozen", -241.0f, 0.0f, {}, {}, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1},
      {"2.9 ms", 0.0f, 2.9f, {}, {}, 1.0f, 1.0f, 2.0f, 0.0f, 1.0f, 88},
      {"beyond", 0.0f, 1e30f, {}, {}, {}, 1.0f, 99.0f, 0.75f, 0.75f, 4409},
      {"negative", 0.0f, -3.0f, {}, {}, {}, 1.0f, 0.0f, 0.75f, 0.75f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(343, 4, 7, G::kFields, {true, true, true, c.gr.has_value(), c.sm.has_value(), c.pan.has_value(), false});
    SetUpGrain(rig, frames, rng);
    for (int32_t l = 0; l < 4; ++l) {
      rig.In(G::kInP)[l] = c.p;
      rig.In(G::kInDly)[l] = c.dly;
      rig.In(G::kInPan)[l] = c.pan.value_or(0.0f);
    }
    const int32_t w = rig.IntCell(G::kW, 0);
    GrainVector(0)(rig.mem());
    EXPECT_EQ(rig.Cell(G::kCurrent + gd::reader::kStep, 0), c.step);
    EXPECT_EQ(rig.Cell(G::kDly, 0), c.reported);
    EXPECT_EQ(rig.Cell(G::kCurrent + gd::reader::kGainL, 0), c.gl);
    EXPECT_EQ(rig.Cell(G::kCurrent + gd::reader::kGainR, 0), c.gr_);
    EXPECT_EQ(rig.Cell(G::kPeriod, 0), 5.0f);
    if (!c.gr.has_value()) {
      EXPECT_EQ(rig.Cell(G::kIncrement, 0), 5.0f / (20.0f * kPerMs));  // 20 ms grains
    }
    EXPECT_EQ(rig.IntCell(G::kW, 0), w + 1);
    // The position after the start and the first advance.
    if (c.step != 2.0f) {
      EXPECT_EQ(rig.IntCell(G::kCurrent + gd::reader::kPosition, 0), w - c.backFromW + static_cast<int32_t>(c.step)) ;
    }
  }
  // Gr 0 gives grains of 10 samples.
  Rig rig(343, 4, 7, G::kFields);
  SetUpGrain(rig, frames, rng);
  GrainVector(0)(rig.mem());
  EXPECT_EQ(rig.Cell(G::kIncrement, 0), 1000.0f / 10.0f);  // Sm 0 wired: period 1000
}

// A lane without a ring outputs 0 and sends nothing; grain starts send one event per lane below
// the voice count.
TEST(DelayVectorGrainDelay, EventsAndLanesWithoutRing) {
  FlushToZero ftz;
  std::mt19937 rng(5);
  Rig rig(343, 3, 7, G::kFields, {true, true, true, false, false, false, false});
  // The memory has no fan-out table: give it one with a recorder.
  static std::vector<std::pair<int32_t, float>> sent;
  sent.clear();
  TSModul owner(nullptr, nullptr, 0), destOwner(nullptr, nullptr, 0);
  TModulMem* dest = CreateMemoryRecord(nullptr, 4);
  dest->mpMod = &destOwner;
  rig.mem()->mpMod = &owner;
  CellCounts c;
  c.numIn = 7;
  c.numOut = G::kFields;
  c.numFanOut = 1;
  int32_t n = 0;
  c.pointerCells = GetPointerCells(343, &n);
  c.numPointerCells = n;
  ASSERT_TRUE(AllocValueArrays(rig.mem(), c, kVectorLanes));
  for (int32_t k = 0; k < 7; ++k) rig.mem()->mppIn[k] = const_cast<float*>(kZeroArray);
  ASSERT_TRUE(AddFanOut(rig.mem(), 0, [](TModulMem*, int32_t v, uint32_t bits) { sent.emplace_back(v, std::bit_cast<float>(bits)); }, dest));
  for (int32_t l = 0; l < 4; ++l) gd::InitGrainDelayVoice(rig.mem(), l, nullptr, rig.Buffer(l, l == 1 ? 0 : 500, rng));
  GrainVector(1, 3)(rig.mem());
  EXPECT_EQ(sent, (std::vector<std::pair<int32_t, float>>{{0, 0.0f}, {2, 0.0f}}));
  EXPECT_EQ(rig.Cell(G::kL, 1), 0.0f);
  EXPECT_EQ(rig.Cell(G::kR, 1), 0.0f);
  FreeModulMem(dest);
}

// ---------------------------------------------------------------- classes and scalar kernels

// The random state of a type's lanes: ring or sample lengths, positions, counters near the
// limits, inputs from the ordinary to NaN and huge.
float RandomInput(std::mt19937& rng, float typical) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float odd[] = {nan, 1e30f, -1e30f, 0.0f, -typical, 3.0e9f, 2147483520.0f};
  std::uniform_int_distribution<int> pick(0, 9);
  const int k = pick(rng);
  if (k < 7 && pick(rng) < 2) return odd[k];
  return std::uniform_real_distribution<float>(-0.2f * typical, typical)(rng);
}

struct KernelCase {
  int32_t type;
  int32_t quality;
  bool stereo;
};

// Lays out a rig of the type with random state; the lengths drawn from `lengths`.
void RandomState(Rig& rig, const KernelCase& s, std::mt19937& rng, std::vector<std::vector<float>>& data, bool odd) {
  std::uniform_int_distribution<int32_t> len(0, 300);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  if (s.type == 340) {
    for (int32_t l = 0; l < rig.Lanes(); ++l) {
      const int32_t frames = odd && l % 3 == 1 ? 0 : 1 + len(rng);
      dl::InitDelayLineVoice(rig.mem(), l, nullptr, rig.Buffer(l, frames, rng), s.quality);
      if (frames > 0)
        *rig.mem()->PtrCell(dl::kWrite, l) = static_cast<float*>(*rig.mem()->PtrCell(dl::kBegin, l)) + len(rng) % frames;
      rig.In(0)[l] = u(rng);
      rig.In(1)[l] = odd ? RandomInput(rng, 8.0f) : std::uniform_real_distribution<float>(0.0f, 8.0f)(rng);
    }
  } else if (s.type == 227) {
    SetUpLookup(rig, 1 + len(rng), rng, data);
    for (int32_t l = 0; l < rig.Lanes(); ++l) {
      rig.In(LC::kInA)[l] = u(rng);
      rig.In(LC::kInPos)[l] = odd ? RandomInput(rng, 8.0f) : std::uniform_real_distribution<float>(-0.5f, 8.0f)(rng);
    }
  } else {
    for (int32_t l = 0; l < rig.Lanes(); ++l) {
      const int32_t frames = odd && l % 3 == 1 ? len(rng) % 2 : 2 + len(rng);
      gd::InitGrainDelayVoice(rig.mem(), l, nullptr, rig.Buffer(l, frames, rng));
      const int32_t m = rig.IntCell(G::kRing, l);
      if (m < 1) continue;
      std::uniform_int_distribution<int32_t> wd(m, odd ? gd::kRebaseAt + 10 : 100000);
      const int32_t w = odd && l % 2 == 0 ? gd::kRebaseAt - 1 : wd(rng);
      rig.SetIntCell(G::kW, l, w);
      for (int32_t b : {G::kCurrent, G::kPrevious}) {
        rig.SetIntCell(b + gd::reader::kPosition, l, std::uniform_int_distribution<int32_t>(0, w)(rng));
        rig.SetCell(b + gd::reader::kFraction, l, u(rng) * 0.99f);
        rig.SetCell(b + gd::reader::kStep, l, odd ? RandomInput(rng, 3.0f) : u(rng) * 2.0f);
        rig.SetCell(b + gd::reader::kGainL, l, u(rng));
        rig.SetCell(b + gd::reader::kGainR, l, u(rng));
      }
      // A grain start in about half the lanes, a cross-fade in some others.
      rig.SetCell(G::kPeriod, l, 5.0f);
      rig.SetCell(G::kIncrement, l, 0.01f);
      rig.SetCell(G::kPhase, l, std::uniform_real_distribution<float>(0.0f, 5.0f)(rng) + (l % 2 == 0 ? 5.0f : 0.0f));
      for (int32_t k = 0; k < 7; ++k) rig.In(k)[l] = odd ? RandomInput(rng, 20.0f) : u(rng) * 10.0f;
      rig.In(G::kInIn)[l] = u(rng);
    }
  }
}

Kernel Select(const KernelCase& s, int32_t voices, Kernel (*select)(TSModul*)) {
  enginetest::EngineFixture f;
  TSModul* ins = enginetest::AddInstrument(f.root, voices);
  TSModul* m = enginetest::AddModule(ins, s.type, true);
  if (s.type == 340) {
    EXPECT_TRUE(m->GetDefinition()->SetInPortMode(m, true, 0));
  }
  if (s.type == 227 && !s.stereo) return nullptr;  // the one-channel form needs a map; see the caller
  m->SetModeBits(s.quality, false);
  return select(m);
}

// The one-channel Lookup kernels come from a module with a map of one channel; the test reaches
// them through the two-channel kernel's sibling: L of the two-channel form equals the
// one-channel L, R being channel 0's again.
const KernelCase kSetups[] = {{340, 0, false}, {340, 1, false}, {343, 0, false}, {343, 1, false},
                         {343, 2, false}, {227, 0, true},  {227, 1, true},  {227, 2, true}};

int32_t NumOut(int32_t type) { return type == 340 ? dl::kSingleDelayFields : type == 227 ? LC::kFields : G::kFields; }
int32_t NumIn(int32_t type) { return type == 340 ? 2 : type == 227 ? 2 : 7; }

// 3, 6 and 12 voices: the one-vector, two-vector and loop forms, and the direct kernel, give the
// same state bit for bit.
TEST(DelayVectorClasses, EveryFormAgreesBitForBit) {
  FlushToZero ftz;
  for (const KernelCase& s : kSetups)
    for (int32_t voices : {3, 6, 12})
      for (bool odd : {false, true}) {
        SCOPED_TRACE(testing::Message() << s.type << " q " << s.quality << " voices " << voices << " odd " << odd);
        std::mt19937 rng(static_cast<unsigned>(voices * 31 + s.quality + (odd ? 7 : 0)));
        Rig rig(s.type, voices, NumIn(s.type), NumOut(s.type));
        std::vector<std::vector<float>> data;
        RandomState(rig, s, rng, data, odd);
        const Rig::State start = rig.Keep();
        const Kernel classKernel = Select(s, voices, voices <= 4   ? &kernels::vector::SelectSseTemplateKernel2to4
                                                     : voices <= 8 ? &kernels::vector::SelectSseTemplateKernel5to8
                                                                   : &kernels::vector::SelectSseTemplateKernelAny);
        const Kernel direct = Select(s, voices, &kernels::vector::SelectSseDirectDelayKernel);
        ASSERT_NE(classKernel, nullptr);
        ASSERT_NE(direct, nullptr);
        for (int tick = 0; tick < 3; ++tick) classKernel(rig.mem());
        const Rig::State a = rig.Keep();
        rig.Restore(start);
        for (int tick = 0; tick < 3; ++tick) direct(rig.mem());
        const Rig::State b = rig.Keep();
        ASSERT_EQ(a.cells.size(), b.cells.size());
        for (size_t i = 0; i < a.cells.size(); ++i)
          ASSERT_TRUE(kernels::testing::SameBits(a.cells[i], b.cells[i])) << "cell word " << i;
        EXPECT_EQ(a.pointers, b.pointers);
        EXPECT_EQ(a.buffers, b.buffers);
      }
}

Kernel ScalarKernel(const KernelCase& s) {
  if (s.type == 340) return *KernelTables::SingleDelayAudioKernel(false, s.quality, KernelTables::kManyVoices);
  if (s.type == 227) {
    if (s.quality == 0) return &sample::LookupKernel<true, 0, false>;
    if (s.quality == 1) return &sample::LookupKernel<true, 1, false>;
    return &sample::LookupKernel<true, 2, false>;
  }
  if (s.quality == 0) return &gd::GrainDelayKernel<0, false>;
  if (s.quality == 1) return &gd::GrainDelayKernel<1, false>;
  return &gd::GrainDelayKernel<2, false>;
}

// One tick of the vector kernel against the scalar kernel from the same state: the outputs agree
// within the rounding of single against double precision (and the scalar's 1e-12), the
// positions and counters exactly.
TEST(DelayVectorScalar, OneTickAgreesWithTheScalarKernels) {
  FlushToZero ftz;
  for (const KernelCase& s : kSetups)
    for (int seed = 0; seed < 20; ++seed) {
      SCOPED_TRACE(testing::Message() << s.type << " q " << s.quality << " seed " << seed);
      std::mt19937 rng(static_cast<unsigned>(seed));
      Rig rig(s.type, 8, NumIn(s.type), NumOut(s.type));
      std::vector<std::vector<float>> data;
      RandomState(rig, s, rng, data, false);
      const Rig::State start = rig.Keep();
      ScalarKernel(s)(rig.mem());
      const Rig::State scalar = rig.Keep();
      rig.Restore(start);
      Select(s, 8, &kernels::vector::SelectSseTemplateKernel5to8)(rig.mem());
      const int32_t lanes = rig.Lanes();
      auto cell = [&](const Rig::State& st, int32_t k, int32_t l) { return st.cells[static_cast<size_t>(k * lanes + l)]; };
      auto word = [&](const Rig::State& st, int32_t k, int32_t l) { return std::bit_cast<int32_t>(cell(st, k, l)); };
      const std::vector<int32_t> outs = s.type == 340 ? std::vector<int32_t>{dl::kOut}
                                        : s.type == 227 ? std::vector<int32_t>{LC::kOutL, LC::kOutR}
                                                        : std::vector<int32_t>{G::kL, G::kR};
      for (int32_t l = 0; l < 8; ++l) {
        for (int32_t k : outs) {
          const float want = cell(scalar, k, l), got = cell(rig.Keep(), k, l);
          // The read position is formed in single precision: its rounding at a few hundred frames
          // moves the fraction by some 1e-5.
          ASSERT_NEAR(got, want, 2e-4f * (1.0f + std::fabs(want))) << "lane " << l << " cell " << k;
        }
        if (s.type == 343) {
          EXPECT_EQ(word(rig.Keep(), G::kW, l), word(scalar, G::kW, l));
          EXPECT_EQ(word(rig.Keep(), G::kCurrent + gd::reader::kPosition, l), word(scalar, G::kCurrent + gd::reader::kPosition, l));
          EXPECT_EQ(cell(rig.Keep(), G::kDly, l), cell(scalar, G::kDly, l));
        }
        if (s.type == 227) {
          const int32_t frames = word(start, LC::kPlayer + sample::player::kFrameCount, l);
          EXPECT_EQ(word(rig.Keep(), LC::kPosition, l), std::clamp(word(scalar, LC::kPosition, l), 0, frames - 1));
        }
      }
      if (s.type != 227) {
        EXPECT_EQ(rig.Buffers(), scalar.buffers);
      }
    }
}

// Random lengths, positions, counters near the limits and inputs from NaN to huge: every access
// stays inside the buffers (the sanitizer run checks it), positions inside [0, W].
TEST(DelayVectorFuzz, StateFuzzStaysInsideTheBuffers) {
  FlushToZero ftz;
  for (const KernelCase& s : kSetups)
    for (int seed = 0; seed < 30; ++seed) {
      SCOPED_TRACE(testing::Message() << s.type << " q " << s.quality << " seed " << seed);
      std::mt19937 rng(static_cast<unsigned>(1000 + seed));
      Rig rig(s.type, 12, NumIn(s.type), NumOut(s.type));
      std::vector<std::vector<float>> data;
      RandomState(rig, s, rng, data, true);
      const Kernel k = Select(s, 12, &kernels::vector::SelectSseTemplateKernelAny);
      for (int tick = 0; tick < 50; ++tick) k(rig.mem());
      for (int32_t l = 0; l < rig.Lanes(); ++l) {
        if (s.type == 343) {
          const int32_t w = rig.IntCell(G::kW, l);
          for (int32_t b : {G::kCurrent}) {
            EXPECT_GE(rig.IntCell(b + gd::reader::kPosition, l), 0);
            EXPECT_LE(rig.IntCell(b + gd::reader::kPosition, l), w);
          }
          EXPECT_LT(w, gd::kRebaseAt);
        }
        if (s.type == 340 && rig.IntCell(dl::kLength, l) > 0) {
          const float* w = static_cast<float*>(*rig.mem()->PtrCell(dl::kWrite, l));
          const float* begin = static_cast<float*>(*rig.mem()->PtrCell(dl::kBegin, l));
          EXPECT_GE(w, begin);
          EXPECT_LT(w, begin + rig.IntCell(dl::kLength, l));
        }
      }
    }
}

}  // namespace
