// Tests of module memory: layouts per voice count and width, pointer cells, fan-out, exchange.
#include "engine/ModuleMemoryTestSupport.h"
#include "engine/TModulMem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "structure/ModuleServices.h"
#include "structure/Port.h"
#include "structure/ModuleDefinition.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"

namespace {

// The integer form lets the tests take alignment remainders and byte distances, which typed
// pointers do not give directly.
uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

using memtest::MemDeleter;
using MemPtr = std::unique_ptr<TModulMem, MemDeleter>;

// The null heap means the record's blocks come from the global heap. The check is an EXPECT
// because gtest's ASSERT macros need a function returning void; after a failed layout the caller
// still gets the record, without arrays.
MemPtr MakeMem(int32_t voices, const CellCounts& counts, int32_t width) {
  MemPtr m(CreateMemoryRecord(nullptr, voices));
  EXPECT_TRUE(AllocValueArrays(m.get(), counts, width));
  return m;
}

// The bodies are empty because the tests use these two only as distinct addresses, the handler
// half of a fan-out pair.
void Routine1(TModulMem*, int32_t, uint32_t) {}
void Routine2(TModulMem*, int32_t, uint32_t) {}

// ---------------------------------------------------------------- layouts

struct LayoutCase {
  int32_t voices;
  int32_t width;
  int32_t vectors;  // mNumVectors
  // For many voices this is vectors x width x 4 bytes. With 5 voices at width 4 there are 2
  // vectors, so 8 floats or 32 bytes; at width 1 there are 5 floats or 20 bytes. One voice has
  // plain floats 4 bytes apart.
  int32_t stride;   // bytes between cell arrays (S)
};

TEST(ModuleMemoryLayout, OffsetsAndAlignmentPerVoiceCountAndWidth) {
  // The voice counts lie on both sides of a full register: 3 leaves a spare lane at width 4, 4
  // fills one vector exactly, and 5 and 9 each spill a single voice into a further vector. One
  // voice must give the same flat layout at both widths.
  const std::vector<LayoutCase> cases = {
      {1, 1, 0, 4},  {1, 4, 0, 4},  {3, 1, 3, 12}, {3, 4, 1, 16}, {4, 1, 4, 16},
      {4, 4, 1, 16}, {5, 1, 5, 20}, {5, 4, 2, 32}, {9, 1, 9, 36}, {9, 4, 3, 48},
  };
  CellCounts counts;
  counts.numIn = 3;
  counts.numOut = 5;
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.voices << " voices, width " << c.width);
    MemPtr m = MakeMem(c.voices, counts, c.width);
    EXPECT_EQ(m->mNumVoices, c.voices);
    EXPECT_EQ(m->mNumVectors, c.vectors);
    EXPECT_EQ(m->CellStride(), c.stride);
    EXPECT_EQ(m->mNumOut, 5);
    // The block alignment holds at either width, so it is checked before the layouts part ways.
    EXPECT_EQ(Addr(m->mpCellBlock) % kCellBlockAlignment, 0u);
    // The addresses are compared, not the contents: a fresh link must point at the shared zero
    // block itself, so that a kernel can read it without a null test.
    for (int32_t i = 0; i < m->mNumIn; ++i) EXPECT_EQ(m->mppIn[i], kZeroArray);
    if (c.voices == 1) {
      // Flat: cell k is float k of the block.
      EXPECT_EQ(m->mpOut, m->mpCellBlock);
      EXPECT_EQ(&m->Cell(3), static_cast<float*>(m->mpCellBlock) + 3);
      // This also holds for the case of one voice at width 4: only a polyphonic memory gets the
      // four copies of the rate factor.
      EXPECT_EQ(m->mpRateFactor4, nullptr);
      // The checks below use CellArray, which reads mpOut as a table of pointers. On a flat memory
      // it would take float bits for addresses.
      continue;
    }
    const uintptr_t base = Addr(m->CellArray(0));
    EXPECT_EQ(base, Addr(m->mpCellBlock));
    for (int32_t k = 0; k < 5; ++k) {
      EXPECT_EQ(Addr(m->CellArray(k)) - base, static_cast<uintptr_t>(k * c.stride));
      // At width 4 the stride is a multiple of 16, so the block's alignment carries over to every
      // array. At width 1 it need not: with 3 voices cell 1 starts 12 bytes in.
      if (c.width == 4) {
        EXPECT_EQ(Addr(m->CellArray(k)) % 16, 0u);
      }
      // Every lane, spare lanes included, starts at 0.
      for (int32_t v = 0; v < c.vectors * c.width; ++v) EXPECT_EQ(m->CellArray(k)[v], 0.0f);
    }
    if (c.width == 4) {
      // Null has to be ruled out first, because a null address would pass the remainder check
      // below.
      ASSERT_NE(m->mpRateFactor4, nullptr);
      EXPECT_EQ(Addr(m->mpRateFactor4) % 16, 0u);
    } else {
      EXPECT_EQ(m->mpRateFactor4, nullptr);
    }
  }
}

TEST(ModuleMemoryLayout, VoiceCountIsBoundedByTheZeroBlock) {
  // Counts outside 1..1024 are clamped, not refused: 5000 becomes 1024 here, and 0 becomes 1
  // further down.
  MemPtr big(CreateMemoryRecord(nullptr, 5000));
  EXPECT_EQ(big->mNumVoices, kMaxModuleVoices);
  CellCounts counts;
  counts.numOut = 1;
  ASSERT_TRUE(AllocValueArrays(big.get(), counts, 4));
  // Kernels read whole vectors, so the rounded-up lane count must fit the zero block as well as
  // the voice count: 1024 voices make 256 vectors, which is 1024 floats.
  EXPECT_LE(big->mNumVectors * 4, kZeroArraySize);
  MemPtr none(CreateMemoryRecord(nullptr, 0));
  EXPECT_EQ(none->mNumVoices, 1);
}

TEST(ModuleMemoryLayout, CellAccessBeyondTheCountsIsHarmless) {
  CellCounts counts;
  counts.numOut = 2;
  // One voice takes the flat path, while five voices at width 4 have two vectors, that is lanes 0
  // to 7.
  for (int32_t voices : {1, 5}) {
    MemPtr m = MakeMem(voices, counts, 4);
    // With two cells, index 2 is the first one past the end.
    m->SetCellValue(2, 0, 9.0f);
    m->SetCellValue(-1, 0, 9.0f);
    m->SetCellValue(1, 8, 9.0f);  // beyond the lanes of two vectors
    // This write comes after the stray ones and sets voice 0 of cell 1, so the value read back
    // below is 3.5 whatever the write to voice 8 did on the one-voice memory.
    m->SetOutputCell(1, 3.5f);
    EXPECT_EQ(m->GetCellValue(2), 0.0f);
    // One voice has one value whatever the voice; many voices read nothing past the lanes.
    EXPECT_EQ(m->GetCellValue(1, 99), voices == 1 ? 3.5f : 0.0f);
    EXPECT_EQ(m->GetCellValue(1, 0), 3.5f);
    // Cell 0 is never written, so any other value here would be a stray write that landed in it.
    EXPECT_EQ(m->GetCellValue(0, 0), 0.0f);
  }
}

TEST(ModuleMemoryLayout, PointerCellsLiveInTheSideTable) {
  // The cells are deliberately not adjacent, so that a table indexed by cell can be told from a
  // packed one.
  const int32_t ptrCells[] = {1, 3};
  CellCounts counts;
  counts.numOut = 4;
  counts.pointerCells = ptrCells;
  counts.numPointerCells = 2;
  MemPtr m = MakeMem(5, counts, 4);  // 2 vectors, S = 32
  ASSERT_NE(m->mppPtr, nullptr);
  EXPECT_EQ(m->PtrCell(0), nullptr);
  ASSERT_NE(m->PtrCell(1), nullptr);
  // Each array holds 8 lanes of 8-byte pointers, 64 bytes or 2S. Cells 1 and 3 are two arrays
  // apart, so 128 bytes; a packed table would put them only 64 apart.
  EXPECT_EQ(Addr(m->mppPtr[3]) - Addr(m->mppPtr[1]), 2u * 2 * 32);  // array k at k x 2S
  EXPECT_EQ(Addr(m->mppPtr[1]) % 16, 0u);
  int dummy = 0;
  *m->PtrCell(3, 7) = &dummy;
  // Lane 7 is a spare lane, as the voices are 0 to 4; pointer cells cover the spare lanes just as
  // the value cells do.
  EXPECT_EQ(*m->PtrCell(3, 7), &dummy);
  // Lane 8 is the first past two vectors of four, and the answer is null instead of a slot outside
  // the array.
  EXPECT_EQ(m->PtrCell(3, 8), nullptr);
  EXPECT_EQ(m->CellArray(3)[7], 0.0f);  // the 32-bit slot stays 0
  MemPtr one = MakeMem(1, counts, 1);
  *one->PtrCell(1) = &dummy;
  // With one voice the table entry is itself the slot, whereas with many voices it points at an
  // array of slots.
  EXPECT_EQ(one->mppPtr[1], &dummy);
  EXPECT_EQ(one->PtrCell(1, 1), nullptr);
}

TEST(ModuleMemoryLayout, VectorWidthSwitch) {
  EXPECT_EQ(GetVectorWidth(), 1);
  SetVectorKernelsEnabled(true);
  EXPECT_EQ(GetVectorWidth(), 4);
  // The switch is global to the program, so the test has to leave it off: the first expectation
  // above, and other code that relies on the default, would otherwise see width 4.
  SetVectorKernelsEnabled(false);
  EXPECT_EQ(GetVectorWidth(), 1);
}

// ---------------------------------------------------------------- fan-out

std::vector<std::pair<EventRoutine, TModulMem*>> Pairs(const TModulMem* m, int32_t k) {
  // Handlers and destinations lie in two parallel arrays. Joining them by index lets one
  // comparison check order, length and pairing together.
  std::vector<std::pair<EventRoutine, TModulMem*>> out;
  for (int32_t i = 0; i < m->mpNumDest[k]; ++i) out.emplace_back(m->mppHandler[k][i], m->mppDest[k][i]);
  return out;
}

TEST(FanOut, OrderKeptDuplicatesRefusedGapsClosed) {
  CellCounts counts;
  counts.numFanOut = 2;
  MemPtr m = MakeMem(1, counts, 1);
  TModulMem* d[4];
  MemPtr targets[4];
  for (int i = 0; i < 4; ++i) {
    // The targets get no arrays, since a fan-out list holds only their addresses.
    targets[i].reset(CreateMemoryRecord(nullptr, 1));
    d[i] = targets[i].get();
  }
  ASSERT_TRUE(AddFanOut(m.get(), 0, Routine1, d[0]));
  ASSERT_TRUE(AddFanOut(m.get(), 0, Routine2, d[1]));
  ASSERT_TRUE(AddFanOut(m.get(), 0, Routine1, d[2]));
  // A duplicate still answers true: the result says that the pair is in the list, not that it was
  // added.
  ASSERT_TRUE(AddFanOut(m.get(), 0, Routine1, d[0]));  // same pair: kept once
  ASSERT_TRUE(AddFanOut(m.get(), 1, Routine1, d[2]));
  EXPECT_FALSE(AddFanOut(m.get(), 2, Routine1, d[3]));  // no such output
  EXPECT_FALSE(AddFanOut(m.get(), -1, Routine1, d[3]));
  using P = std::vector<std::pair<EventRoutine, TModulMem*>>;
  EXPECT_EQ(Pairs(m.get(), 0), (P{{Routine1, d[0]}, {Routine2, d[1]}, {Routine1, d[2]}}));
  // Both halves of the pair must match. The entries (Routine2, d[1]) and (Routine1, d[2]) stay and
  // move up one place.
  EXPECT_EQ(RemoveFanOut(m.get(), Routine1, d[0]), 1);
  EXPECT_EQ(Pairs(m.get(), 0), (P{{Routine2, d[1]}, {Routine1, d[2]}}));
  // The handler is ignored here and the count runs over all outputs: one pair goes from output 0
  // and one from output 1.
  EXPECT_EQ(RemoveFanOutTarget(m.get(), d[2]), 2);  // from both outputs
  EXPECT_EQ(Pairs(m.get(), 0), (P{{Routine2, d[1]}}));
  EXPECT_EQ(m->mpNumDest[1], 0);
  EXPECT_EQ(RemoveFanOut(m.get(), Routine1, d[3]), 0);
}

TEST(FanOut, EveryListGrowsByFortyAndKeepsItsOrder) {
  CellCounts counts;
  counts.numFanOut = 2;
  MemPtr m = MakeMem(1, counts, 1);
  std::vector<MemPtr> targets;
  // Ninety pairs force two growths, at the 41st and the 81st addition, taking the capacity from 40
  // over 80 to 120.
  for (int i = 0; i < 90; ++i) targets.emplace_back(CreateMemoryRecord(nullptr, 1));
  // Output 1 gets its pair before output 0 fills up. All lists share one capacity, so this short
  // list is moved along with the full one and must survive both moves.
  ASSERT_TRUE(AddFanOut(m.get(), 1, Routine2, targets[0].get()));
  for (int i = 0; i < 90; ++i) ASSERT_TRUE(AddFanOut(m.get(), 0, Routine1, targets[i].get()));
  EXPECT_EQ(m->mFanOutCap, 120);
  ASSERT_EQ(m->mpNumDest[0], 90);
  for (int i = 0; i < 90; ++i) EXPECT_EQ(m->mppDest[0][i], targets[i].get()) << i;
  EXPECT_EQ(m->mpNumDest[1], 1);
  EXPECT_EQ(m->mppDest[1][0], targets[0].get());
  ASSERT_TRUE(GrowFanOutLists(m.get()));  // growth on request keeps every list as it was
  EXPECT_EQ(m->mFanOutCap, 160);
  EXPECT_EQ(m->mppDest[0][89], targets[89].get());
  EXPECT_EQ(m->mppDest[1][0], targets[0].get());
  // Removal from the middle of a grown list.
  for (int i = 10; i < 20; ++i) RemoveFanOutTarget(m.get(), targets[i].get());
  // Ten of the 90 pairs are gone, and the pair that stood at index 20 has moved down to index 10.
  ASSERT_EQ(m->mpNumDest[0], 80);
  EXPECT_EQ(m->mppDest[0][10], targets[20].get());
  // The removed targets were 10 to 19, so the pair of output 1, aimed at target 0, is untouched.
  EXPECT_EQ(m->mpNumDest[1], 1);
}

// ---------------------------------------------------------------- exchange

TEST(Exchange, CarriesCommonCellsAndKeepsTheRecord) {
  CellCounts small;
  small.numIn = 1;
  small.numOut = 3;
  CellCounts large = small;
  // The fourth cell exists only in the new layout and so has no source to be carried from.
  large.numOut = 4;
  struct Case {
    int32_t from, to, type;
    bool carried;
  };
  // Type 300 is carried between many and many, one and many, and many and one voice. Types 155,
  // 340 and 222 are excluded from the carry-over, so their cells must come out as 0.
  for (const Case& c : std::vector<Case>{{3, 5, 300, true}, {1, 4, 300, true}, {4, 1, 300, true},
                                         {3, 5, 155, false}, {3, 5, 340, false}, {5, 3, 222, false}}) {
    SCOPED_TRACE(testing::Message() << c.from << "->" << c.to << " type " << c.type);
    MemPtr s = MakeMem(c.from, small, 4);
    s->mNoiseState = kNoiseSeed;
    for (int32_t k = 0; k < 3; ++k)
      for (int32_t v = 0; v < c.from; ++v) s->SetCellValue(k, v, 10.0f * k + v + 1);
    MemPtr p = MakeMem(c.to, large, 4);
    TModulMem* stable = s.get();
    // Only cells are asked for, but the voice count differs in every case, which makes the
    // exchange swap links and fan-out lists too.
    ApplyExchange(s.get(), p.get(), c.type, ExchangeParts{false, true, false});
    EXPECT_EQ(s.get(), stable);
    EXPECT_EQ(s->mNumVoices, c.to);
    EXPECT_EQ(s->mNumOut, 4);
    EXPECT_EQ(s->mNoiseState, kNoiseSeed);
    EXPECT_EQ(p->mNumVoices, c.from);  // the payload holds the old layout now
    // Two multi-voice layouts share the smaller number of voices, so 3 to 5 carries three. Between
    // one voice and many only voice 0 is carried.
    const int32_t voices = c.from > 1 && c.to > 1 ? std::min(c.from, c.to) : 1;
    for (int32_t k = 0; k < 3; ++k) {
      for (int32_t v = 0; v < voices; ++v) {
        EXPECT_EQ(s->GetCellValue(k, v), c.carried ? 10.0f * k + v + 1 : 0.0f) << k << "/" << v;
      }
      // Lanes without a source voice stay 0, spare lanes included: going from 3 to 5 voices at
      // width 4 gives 8 lanes, of which 3 to 7 are checked here.
      for (int32_t v = voices; v < s->Lanes(); ++v) EXPECT_EQ(s->GetCellValue(k, v), 0.0f);
    }
    EXPECT_EQ(s->GetCellValue(3, 0), 0.0f);
  }
}

TEST(Exchange, SelectionCellsOfResizedSwitchBlocksStartAtZero) {
  struct Case {
    int32_t type;
    std::vector<int32_t> selection;  // cells that stay 0 when the size changes
  };
  // Type 162 has no selection cells and acts as the control: all its common cells are carried even
  // when the size changes.
  for (const Case& c : std::vector<Case>{{154, {1, 2}}, {160, {1}}, {161, {0}}, {162, {}}}) {
    // Going from 18 to 4 cells resizes the block and clears the selection; going from 4 to 4 keeps
    // the size and carries everything.
    for (int32_t from : {18, 4}) {
      SCOPED_TRACE(testing::Message() << "type " << c.type << " from " << from << " cells");
      CellCounts old;
      old.numOut = from;
      CellCounts now;
      now.numOut = 4;
      MemPtr s = MakeMem(1, old, 1);
      // No cell holds 0, so a cleared cell can be told from a carried one. Cell 1 holds 16, an
      // index that a block of 4 cells could not satisfy.
      for (int32_t k = 0; k < from; ++k) s->SetCellValue(k, 0, 15.0f + k);
      MemPtr p = MakeMem(1, now, 1);
      ApplyExchange(s.get(), p.get(), c.type, ExchangeParts{false, true, false});
      for (int32_t k = 0; k < 4; ++k) {
        // For type 154 coming from 18 cells, cells 1 and 2 read 0, while cells 0 and 3 keep 15 and
        // 18.
        const bool cleared = from != 4 && std::find(c.selection.begin(), c.selection.end(), k) != c.selection.end();
        EXPECT_EQ(s->GetCellValue(k, 0), cleared ? 0.0f : 15.0f + k) << "cell " << k;
      }
    }
  }
}

TEST(Exchange, FanOutSwappedOnlyWhenAsked) {
  CellCounts a;
  a.numFanOut = 1;
  CellCounts b;
  b.numFanOut = 3;
  MemPtr s = MakeMem(1, a, 1);
  MemPtr p = MakeMem(1, b, 1);
  MemPtr t(CreateMemoryRecord(nullptr, 1));
  AddFanOut(s.get(), 0, Routine1, t.get());
  // With nothing asked for and the same voice layout on both sides, the fan-out lists stay where
  // they are.
  ApplyExchange(s.get(), p.get(), 40, ExchangeParts{});
  EXPECT_EQ(s->mNumFanOut, 1);
  ApplyExchange(s.get(), p.get(), 40, ExchangeParts{false, false, true});
  EXPECT_EQ(s->mNumFanOut, 3);
  EXPECT_EQ(p->mNumFanOut, 1);
  EXPECT_EQ(p->mpNumDest[0], 1);  // the old tables go with the payload, for deferred release
}

// ---------------------------------------------------------------- module set-ups

class ModuleMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallModuleMemoryService(); }
  void TearDown() override { SetModuleMemoryService(nullptr); }

  // Gives a free-standing module a memory of `voices` voices with the given arrays.
  static TModulMem* Build(TSModul* m, int32_t voices, const CellCounts& counts, int32_t width) {
    // The record is linked with the module in both directions by hand, so the test picks the voice
    // count instead of ModuleMemoryVoices. No MemPtr holds it: the module has it from here on.
    TModulMem* mem = CreateMemoryRecord(nullptr, voices);
    mem->mpMod = m;
    m->mpMem = mem;
    EXPECT_TRUE(AllocValueArrays(mem, counts, width));
    return mem;
  }
};

TEST_F(ModuleMemoryTest, InitVoiceStateSeedsGeneratorsAndSpread) {
  CellCounts counts;
  counts.numOut = 2;
  for (int32_t t : {204, 205, 206, 170}) {
    TSModul m(nullptr, nullptr, 1);
    m.mType = t;
    Build(&m, 1, counts, 1);
    m.InitVoiceState();
    // The three generator types receive the seed; type 170 is the counterexample, whose state word
    // stays 0.
    EXPECT_EQ(m.mpMem->mNoiseState, t == 170 ? 0u : 0xAFAA5505u) << t;
  }
  TSModul spread(nullptr, nullptr, 1);
  spread.mType = kTypeSpread;
  Build(&spread, 5, counts, 4);
  spread.InitVoiceState();
  // Cell 1 of each voice holds that voice's own number, so the five voices read 0 to 4.
  for (int32_t j = 0; j < 5; ++j) EXPECT_EQ(spread.mpMem->GetCellValue(1, j), static_cast<float>(j));
  EXPECT_EQ(spread.mpMem->GetCellValue(1, 5), 0.0f);  // spare lanes untouched
  EXPECT_EQ(spread.mpMem->GetCellValue(0, 3), 0.0f);
}

TEST_F(ModuleMemoryTest, RateFactorVectorCopiedOnlyWhenNotZero) {
  CellCounts counts;
  counts.numOut = 1;
  MemPtr m = MakeMem(5, counts, 4);
  GetModuleMemoryService().SetRateFactor(m.get(), 0.25f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(m->mpRateFactor4[i], 0.25f);
  // A zero factor reaches mRateFactor but not the vector copies, which keep the last nonzero
  // value.
  GetModuleMemoryService().SetRateFactor(m.get(), 0.0f);
  EXPECT_EQ(m->mRateFactor, 0.0f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(m->mpRateFactor4[i], 0.25f);
}

TEST_F(ModuleMemoryTest, RemoveEventDestinationOverASubtree) {
  CellCounts counts;
  counts.numFanOut = 1;
  auto root = std::make_unique<TSModul>(nullptr, nullptr, 1);
  root->mType = 4;
  TSModul* kids[3];
  // The loop variable is a reference to the pointer, so each new module is stored in the array.
  // Root takes the modules over on insertion, which is why they are held as raw pointers.
  for (auto*& k : kids) {
    k = new TSModul(nullptr, root.get(), 1);
    k->mType = 40;
    ASSERT_TRUE(root->InsertChildModule(k));
    Build(k, 1, counts, 1);
  }
  TSModul* target = kids[2];
  AddFanOut(kids[0]->mpMem, 0, Routine1, target->mpMem);
  AddFanOut(kids[0]->mpMem, 0, Routine2, target->mpMem);
  AddFanOut(kids[1]->mpMem, 0, Routine1, target->mpMem);
  // The call on root covers its children: one Routine1 pair goes from each of the first two
  // modules, and the Routine2 pair to the same target stays.
  EXPECT_EQ(root->RemoveEventDestination(Routine1, target->mpMem), 2);
  EXPECT_EQ(kids[0]->mpMem->mpNumDest[0], 1);
  EXPECT_EQ(kids[0]->mpMem->mppHandler[0][0], Routine2);
  // Only the Routine2 pair is left by now, and it is removed because the handler does not matter
  // to this call.
  EXPECT_EQ(root->RemoveDestinationMemory(target->mpMem), 1);
  // Deleting without an ensemble frees the memories at once (ASan checks nothing leaks).
  root->DeleteChild(kids[0], 1, 0);
  EXPECT_EQ(root->mNumChildren, 2);
}

TEST_F(ModuleMemoryTest, ModuleVoicesFollowMonoMarks) {
  TSModul m(nullptr, nullptr, 1);
  m.mType = 300;
  // The count normally comes from the instrument, so without one it falls back to 1.
  EXPECT_EQ(ModuleMemoryVoices(&m), 1);  // no instrument: one voice
  m.mFlags.Set(kFlagByte3, kFlag3Monophonic, true);
  EXPECT_EQ(ModuleMemoryVoices(&m), 1);
  TSModul none(nullptr, nullptr, 1);
  none.mType = 3;  // no descriptor
  EXPECT_EQ(CreateModuleMemory(&none), nullptr);
  TModulMem* mem = CreateModuleMemory(&m);
  ASSERT_NE(mem, nullptr);
  EXPECT_EQ(m.mpMem, mem);
  EXPECT_EQ(mem->mpMod, &m);
  // The capacity is set when the record is created, before any arrays are laid out.
  EXPECT_EQ(mem->mFanOutCap, kFanOutGrowth);
}

}  // namespace

namespace {

// ---------------------------------------------------------------- inside an ensemble

class EnsembleMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallModuleMemoryService();
    ensemble = std::make_unique<TEnsemble>(nullptr);
  }
  void TearDown() override {
    // The ensemble goes first, while the services that its modules may call on destruction are
    // still installed.
    ensemble.reset();
    SetModuleMemoryService(nullptr);
    // InstallModuleMemoryService also installs the definitions' access to memory counts, so both
    // have to be cleared.
    SetModuleMemoryCounts(nullptr);
  }
  // A module of the type below parent, inserted, with memory laid out for its counts.
  TSModul* AddModule(TSModul* parent, int32_t type) {
    TSModul* m = TSModul::CreateByType(parent, type, 1);
    EXPECT_NE(m, nullptr);
    EXPECT_TRUE(parent->InsertChildModule(m));
    TModulMem* mem = CreateModuleMemory(m);
    EXPECT_NE(mem, nullptr);
    // CreateModuleMemory only fills in the counts; the arrays come from this second step, here at
    // scalar width.
    EXPECT_TRUE(AllocValueArraysForCounts(mem, 1));
    return m;
  }
  std::unique_ptr<TEnsemble> ensemble;
};

TEST_F(EnsembleMemoryTest, IdsComeFromTheEnsembleAndMemoryGoesToTheReleaseList) {
  TSModul* root = ensemble->GetRootModule();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->mId, 0);
  TSModul* macro = AddModule(root, kTypeMacro);
  TSModul* osc = AddModule(macro, 170);
  TSModul* noise = AddModule(macro, kTypeNoise);
  EXPECT_GT(macro->mId, root->mId);
  EXPECT_GT(osc->mId, macro->mId);
  EXPECT_GT(noise->mId, osc->mId);
  // The pointer is kept because the module itself is deleted below, while its memory record lives
  // on in the release list.
  TModulMem* oscMem = osc->mpMem;
  osc->UpdateRateFactor();
  // The comparison is exact, so the expected value is likewise divided in double and narrowed to
  // float at the end.
  EXPECT_EQ(oscMem->mRateFactor, static_cast<float>(2.0 / ensemble->GetSampleRate()));
  const size_t before = ensemble->CountModuleMemoryReleases();
  root->DeleteChild(macro, 1, 0);
  EXPECT_EQ(root->mNumChildren, 0);
  // Deleting the macro releases its own memory and those of the two modules inside it, three in
  // all.
  EXPECT_EQ(ensemble->CountModuleMemoryReleases(), before + 3);
  // Released memory has no owner, so the fan-out skips it until the engine frees it.
  EXPECT_EQ(oscMem->mpMod, nullptr);
  // From here on oscMem must not be read any more, as the waiting records are freed.
  ensemble->ReleaseModuleMemoryReleases();
  EXPECT_EQ(ensemble->CountModuleMemoryReleases(), 0u);
}

TEST_F(EnsembleMemoryTest, UnsetSampleRateBecomes44100) {
  TSModul* osc = AddModule(ensemble->GetRootModule(), 300);
  ensemble->SetSampleRate(0);
  osc->UpdateRateFactor();
  EXPECT_EQ(ensemble->GetSampleRate(), 44100);
  // The float constant is widened to double before the division, and the expected value repeats
  // that: a double literal would start from slightly different bits and might not compare equal.
  EXPECT_EQ(osc->mpMem->mRateFactor, static_cast<float>(static_cast<double>(6.283f) / 44100.0));
}

TEST_F(EnsembleMemoryTest, InsertedSubtreeRegistersWithItsInstrument) {
  TSModul* root = ensemble->GetRootModule();
  ASSERT_NE(root->mpInstr, nullptr);
  TSModul* inst = TSModul::CreateByType(root, kTypeInstrument, 1);
  ASSERT_NE(inst, nullptr);
  ASSERT_NE(inst->mpInstr, nullptr);
  // An instrument module has its own instrument object as soon as it is created, even before it is
  // inserted under root.
  EXPECT_NE(inst->mpInstr, root->mpInstr);
  TSModul* send = TSModul::CreateByType(inst, kTypeSend, 1);
  send->mName = "Bus";
  ASSERT_TRUE(inst->InsertChildModule(send));
  EXPECT_EQ(inst->mpInstr->FindSendByName(TStr("Bus")), nullptr);  // not in the tree yet
  ASSERT_TRUE(root->InsertChildModule(inst));
  EXPECT_EQ(send->mpInstr, inst->mpInstr);
  EXPECT_EQ(inst->mpInstr->FindSendByName(TStr("Bus")), send);
  // Detaching takes the Send out of the instrument's name lookup but leaves the modules alive, so
  // the same subtree can be inserted again.
  ASSERT_TRUE(root->DetachChild(inst));
  EXPECT_EQ(inst->mpInstr->FindSendByName(TStr("Bus")), nullptr);
  ASSERT_TRUE(root->InsertChildModule(inst));
  root->DeleteChild(inst, 1, 0);
  EXPECT_EQ(ensemble->CountOwnerObjectReleases(), 1u);  // the instrument object, deferred
}

}  // namespace

namespace {

TEST_F(EnsembleMemoryTest, SinkWalksThroughSendsAndReceivesEnd) {
  TSModul* root = ensemble->GetRootModule();
  auto add = [&](int32_t type, const char* name) {
    TSModul* m = TSModul::CreateByType(root, type, 1);
    m->mName = name;
    // A Receive finds its Send by name, so both Receives refer to the one Send called Loop.
    if (type == kTypeReceive) m->mReceiveSendName = "Loop";
    EXPECT_TRUE(root->InsertChildModule(m));
    return m;
  };
  TSModul* send = add(kTypeSend, "Loop");
  TSModul* back = add(kTypeReceive, "R1");
  TSModul* other = add(kTypeReceive, "R2");
  ASSERT_GT(send->mNumInPorts, 0);
  ASSERT_GT(back->mNumOutPorts, 0);
  ASSERT_GT(other->mNumOutPorts, 0);
  // A Receive of the Send feeds the Send again: the walk must end and find no sink.
  back->mppOutPort[0]->mState = send->mppInPort[0]->mState;
  ASSERT_EQ(send->mppInPort[0]->Connect(back->mppOutPort[0]), 0);
  // The walk goes from the Send to R1, whose output feeds the Send again, and to R2, which is not
  // connected yet.
  EXPECT_FALSE(send->mppInPort[0]->ReachesSink());
  EXPECT_FALSE(back->ReachesSink());
  // With an Audio Out behind the other Receive, the same walk finds it.
  TSModul* out = add(kTypeAudioOut, "Out");
  ASSERT_GT(out->mNumInPorts, 0);
  other->mppOutPort[0]->mState = out->mppInPort[0]->mState;
  ASSERT_EQ(out->mppInPort[0]->Connect(other->mppOutPort[0]), 0);
  // The path now runs from R1 into the Send, on to R2 and from there into the Audio Out.
  EXPECT_TRUE(back->ReachesSink());
}

TEST_F(EnsembleMemoryTest, FindMultiVoiceInstrumentInDepthFirstOrder) {
  TSModul* root = ensemble->GetRootModule();
  auto inst = [&](TSModul* parent, int32_t voices, bool reduce) {
    TSModul* m = TSModul::CreateByType(parent, kTypeInstrument, 1);
    EXPECT_TRUE(parent->InsertChildModule(m));
    m->mpInstr->SetVoiceCounts(voices, -1, -1);
    m->SetAutoVoiceReduction(reduce);
    return m;
  };
  // In depth-first order the tree reads a, a1, a2, a3, b with 4, 1, 8, 2 and 6 voices. Only a, a3
  // and b have several voices and allow reduction.
  TSModul* a = inst(root, 4, true);
  TSModul* a1 = inst(a, 1, true);   // one voice: not a candidate
  TSModul* a2 = inst(a, 8, false);  // reduction not allowed
  TSModul* a3 = inst(a, 2, true);
  TSModul* b = inst(root, 6, true);
  ASSERT_EQ(a->GetInstrumentVoices(), 4);
  EXPECT_EQ(a1->GetInstrumentVoices(), 1);
  EXPECT_EQ(root->FindMultiVoiceInstrument(nullptr), a);
  EXPECT_EQ(root->FindMultiVoiceInstrument(a), a3);
  // The start module need not be a candidate itself; the search goes on from its place in the
  // order.
  EXPECT_EQ(root->FindMultiVoiceInstrument(a1), a3);
  EXPECT_EQ(root->FindMultiVoiceInstrument(a2), a3);
  EXPECT_EQ(root->FindMultiVoiceInstrument(a3), b);
  EXPECT_EQ(root->FindMultiVoiceInstrument(b), nullptr);
}

}  // namespace

namespace {

// An engine that records the requests a module sends it.
struct RecordingEngine : IAudioEngine {
  std::vector<std::pair<TSModul*, int32_t>> updates;
  std::vector<TSModul*> afterChange;
  int32_t controlRate = 400;
  int32_t GetControlRate() const override { return controlRate; }
  void UpdateModule(TSModul* module, int32_t flag) override { updates.emplace_back(module, flag); }
  void UpdateAfterChange(TSModul* module) override { afterChange.push_back(module); }
};
// Borrowed pointer to the engine that the hook made for the current ensemble; it is cleared once
// that ensemble is gone.
RecordingEngine* gRecordingEngine = nullptr;

class EngineRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallModuleMemoryService();
    // The current hooks are copied and only createEngine is replaced, so the others keep working.
    EnsembleHooks hooks = GetEnsembleHooks();
    hooks.createEngine = [](TEnsemble*) -> IAudioEngine* {
      gRecordingEngine = new RecordingEngine();
      return gRecordingEngine;
    };
    // The hooks must be in place before the ensemble is built, since its engine is made during
    // construction. The call returns the previous set, which TearDown puts back.
    saved = SetEnsembleHooks(hooks);
    ensemble = std::make_unique<TEnsemble>(nullptr);
  }
  void TearDown() override {
    ensemble.reset();
    gRecordingEngine = nullptr;
    SetEnsembleHooks(saved);
    SetModuleMemoryService(nullptr);
    SetModuleMemoryCounts(nullptr);
  }
  EnsembleHooks saved;
  std::unique_ptr<TEnsemble> ensemble;
};

TEST_F(EngineRequestTest, ModeAndMuteChangesUpdateTheEngineEntry) {
  ASSERT_NE(gRecordingEngine, nullptr);
  TSModul* root = ensemble->GetRootModule();
  TSModul* sel = TSModul::CreateByType(root, 154, 1);
  ASSERT_TRUE(root->InsertChildModule(sel));
  sel->SetModeBits(1, false);  // the definitions' own calls: no request
  sel->SetWrapBit(1, false);
  // Inserting the module has not sent an update request either, so the count below starts from
  // nothing.
  EXPECT_TRUE(gRecordingEngine->updates.empty());
  sel->SetModeBits(2, true);
  sel->SetWrapBit(0, true);
  sel->SetMuted(true);
  // One request each for the mode, the wrap bit and the mute change.
  ASSERT_EQ(gRecordingEngine->updates.size(), 3u);
  for (const auto& u : gRecordingEngine->updates) {
    EXPECT_EQ(u.first, sel);
    EXPECT_EQ(u.second, 1);
  }
}

TEST_F(EngineRequestTest, ControlRateFactorsFollowTheEngine) {
  TSModul* root = ensemble->GetRootModule();
  TSModul* hold = TSModul::CreateByType(root, 420, 1);
  ASSERT_TRUE(root->InsertChildModule(hold));
  ASSERT_NE(CreateModuleMemory(hold), nullptr);
  ASSERT_TRUE(AllocValueArraysForCounts(hold->mpMem, 1));
  gRecordingEngine->controlRate = 1000;
  // Called on root, the change reaches the memory of its child module: 1 / 1000 gives 0.001.
  root->OnControlRateChangedAll();
  EXPECT_EQ(hold->mpMem->mRateFactor, 0.001f);
  gRecordingEngine->controlRate = 0;  // not positive: 400
  root->OnControlRateChangedAll();
  // The fallback rate of 400 gives 0.0025, so a control rate of 0 never leads to a division by
  // zero.
  EXPECT_EQ(hold->mpMem->mRateFactor, static_cast<float>(1.0 / 400.0));
}

}  // namespace
