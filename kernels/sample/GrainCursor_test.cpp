// The grain cursor: its zone, segment and data pointers.
#include <gtest/gtest.h>

#include <array>

#include "kernels/sample/GrainCursor.h"
#include "kernels/sample/SampleTestSupport.h"

namespace {

using namespace sample;
using sampletest::FakeZones;

// A record of one cursor at field 0 and its three grain fields, as its description lays it out.
constexpr int32_t kCells = cursor::kFields + 3;
constexpr std::array<RecordField, kCells> Describe() {
  std::array<RecordField, kCells> f{};
  for (int32_t k = 0; k < kCells; ++k) f[static_cast<size_t>(k)] = {k, k < cursor::kFields ? cursor::Kind(k) : FieldKind::kF32};
  return f;
}
constexpr auto kRecord = Describe();
constexpr auto kPointers = PointerFieldsOf<kCells, CountPointerFields(kRecord)>(kRecord);

struct CursorRig {
  eventtest::EventFixture f;
  std::unique_ptr<TSModul> mod;
  TModulMem* mem;
  CursorRig(TAudioFileMap* map, int32_t voices) : mod(new TSModul(f.ensemble.get(), nullptr, 0)) {
    mod->mType = 225;
    mod->mpSampleMap = map;
    mem = CreateMemoryRecord(nullptr, voices);
    CellCounts counts;
    counts.numOut = kCells;
    counts.pointerCells = kPointers.data();
    counts.numPointerCells = static_cast<int32_t>(kPointers.size());
    AllocValueArrays(mem, counts, 1);
  }
  ~CursorRig() {
    mod->mpSampleMap = nullptr;
    FreeModulMem(mem);
  }
};

TEST(GrainCursor, ZonesSegmentsAndSilence) {
  ASSERT_TRUE(sampletest::kSampleKernelsInstalled);
  EXPECT_EQ(kPointers.size(), 5u);  // map, entry, module, data L, data R
  FakeZones zones;
  auto& s = zones.Add(100, [](int32_t k) { return static_cast<float>(k); });
  s.keyLow = 10;
  for (int32_t voices : {1, 3}) {
    CursorRig rig(zones.Map(), voices);
    const int32_t v = voices - 1;
    auto check = [&](auto one) {
      constexpr bool kOne = decltype(one)::value;
      const Record<kOne> r(rig.mem, v);
      const GrainCursor<kOne> c(r, 0);
      // Key 0 has no zone: silence and a segment of one frame.
      r.SetI(cursor::kSegmentLength, 7);
      c.Attach(rig.mod.get());
      EXPECT_EQ(r.template Ptr<const float>(cursor::kDataL), Silence<kOne>());
      EXPECT_EQ(r.template Ptr<const float>(cursor::kDataR), Silence<kOne>());
      EXPECT_EQ(r.I(cursor::kSegmentLength), 1);
      // A segment past the end of the sample becomes the whole sample.
      r.F(cursor::kKey) = 20.0f;
      c.Attach(rig.mod.get());
      r.SetI(cursor::kSegmentStart, 90);
      r.SetI(cursor::kSegmentLength, 20);
      c.SetZone(c.Player().Entry());
      EXPECT_EQ(r.I(cursor::kSegmentStart), 0);
      EXPECT_EQ(r.I(cursor::kSegmentLength), 100);
      EXPECT_EQ(r.template Ptr<const float>(cursor::kDataL), s.frames.data());
      // A segment inside it keeps its start; the data begin there, both channels the first.
      r.SetI(cursor::kSegmentStart, 30);
      r.SetI(cursor::kSegmentLength, 20);
      c.SetZone(c.Player().Entry());
      EXPECT_EQ(r.template Ptr<const float>(cursor::kDataL), s.frames.data() + 30);
      EXPECT_EQ(r.template Ptr<const float>(cursor::kDataR), s.frames.data() + 30);
      // Restart: the grain fields and the cursor start over, the zone is looked up again.
      r.SetI(cursor::kFields, 9);
      r.SetI(cursor::kFields + 1, 5);
      r.SetI(cursor::kFields + 2, 3);
      c.Restart(rig.mod.get());
      EXPECT_EQ(r.I(cursor::kFields), 0);
      EXPECT_EQ(r.I(cursor::kFields + 1), 1);
      EXPECT_EQ(r.I(cursor::kFields + 2), 0);
      EXPECT_EQ(r.I(cursor::kSegmentStart), 0);
      EXPECT_EQ(r.I(cursor::kSegmentLength), 1);
      EXPECT_EQ(r.template Ptr<const float>(cursor::kDataL), s.frames.data());
    };
    if (voices == 1) check(std::true_type{});
    else check(std::false_type{});
  }
}

}  // namespace
