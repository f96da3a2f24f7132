// Tests of the instrument object: voice allocation, notes and pedals, aftertouch, random
// numbers, settings, colours and registries.
#include "structure/TInstr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "structure/ui-records/IBmp.h"
#include "structure/InstrTestSupport.h"
#include "structure/TEnsemble.h"
#include "structure/TSnapBank.h"

namespace {

// Tests look at the instrument in two ways: through its getters, and through the calls that
// RecordingHandler leaves in RecordedCalls() once it has been added as a source. Make builds the
// instrument, VoicesOf tells which voices a note holds, and ExpectRing checks the voice order
// after changes to it.
class InstrTest : public ::testing::Test {
 protected:
  // The list of recorded calls lives outside the fixture, so calls left by an earlier test would
  // spoil the counts of the next one.
  void SetUp() override { RecordedCalls().clear(); }
  // An instrument with n voices and the given unison counts.
  std::unique_ptr<TInstr> Make(int voices, int maxU = 1, int minU = 1, int mode = 0) {
    auto instr = std::make_unique<TInstr>(nullptr, nullptr);
    instr->SetVoiceCounts(voices, maxU, minU);
    instr->SetVoiceAssignMode(mode);
    return instr;
  }
  // Compares the exact note, so a released voice is not listed: its stored value has turned
  // negative, such as -360 for note 60. The result is in voice index order, not in the order of
  // allocation.
  std::vector<int> VoicesOf(const TInstr& in, int note) {
    std::vector<int> v;
    for (int i = 0; i < in.GetVoiceCount(); ++i)
      if (in.GetVoiceNote(i) == note) v.push_back(i);
    return v;
  }
  // Checks the ring: one cycle through every voice, prev and next consistent.
  void ExpectRing(const TInstr& in) {
    // The set catches a ring that has split. With four voices, a loop of only two would still be
    // back at the head after four steps with prev and next in agreement, but the set would hold
    // two voices instead of four.
    std::set<int> seen;
    int v = in.GetHead();
    for (int k = 0; k < in.GetVoiceCount(); ++k) {
      EXPECT_EQ(in.GetPrevVoice(in.GetNextVoice(v)), v);
      seen.insert(v);
      v = in.GetNextVoice(v);
    }
    EXPECT_EQ(v, in.GetHead());
    EXPECT_EQ(static_cast<int>(seen.size()), in.GetVoiceCount());
  }
  FakeAccess access_;
};

TEST_F(InstrTest, DefaultsOfANewInstrument) {
  TInstr in(nullptr, nullptr);
  EXPECT_EQ(in.GetVoiceCount(), 1);
  EXPECT_EQ(in.GetLowerNote(), 0);
  EXPECT_EQ(in.GetUpperNote(), 127);
  EXPECT_EQ(in.GetSustainController(), 64);
  EXPECT_EQ(in.GetHoldController(), 66);
  EXPECT_EQ(in.GetMorphController(), -1);
  EXPECT_FLOAT_EQ(in.GetUnisonSpread(), 0.05f);
  // The order of these two calls matters: the first hands out 10000 and moves the counter on, so
  // the second gets 10001.
  EXPECT_EQ(in.TakeModuleNumber(true), 10000);
  EXPECT_EQ(in.TakeModuleNumber(false), 10001);
  EXPECT_EQ(in.GetRecordVersion(), 13);
  EXPECT_EQ(in.GetBankCount(), 1);
  ASSERT_NE(in.GetCurrentBank(), nullptr);
  EXPECT_EQ(in.GetCurrentBankName(), TStr("Bank 1"));
  EXPECT_EQ(in.GetLastUsedSnapshot(), -1);
  EXPECT_EQ(in.CountUsedSnapshots(), 0);
  // -300 marks a voice that has not played. A released voice reads -300 minus its note, so later
  // tests expect -360 after note 60.
  EXPECT_EQ(in.GetVoiceNote(0), -300);
}

TEST_F(InstrTest, AfterResetVoicesAreTakenInIndexOrder) {
  auto in = Make(4);
  in->NoteOn(60, 1.0f);
  in->NoteOn(61, 1.0f);
  in->NoteOn(62, 1.0f);
  EXPECT_EQ(VoicesOf(*in, 60), std::vector<int>{0});
  EXPECT_EQ(VoicesOf(*in, 61), std::vector<int>{1});
  EXPECT_EQ(VoicesOf(*in, 62), std::vector<int>{2});
  EXPECT_EQ(in->GetNewestVoice(), 2);
  // Voice 3 was the only one still free, so note 70 landing on voice 0 shows that the reset frees
  // all voices and starts again in index order.
  in->ResetVoices(false);
  in->NoteOn(70, 1.0f);
  EXPECT_EQ(VoicesOf(*in, 70), std::vector<int>{0});
  ExpectRing(*in);
}

TEST_F(InstrTest, UnisonIndexesCountDownFromTheMaximum) {
  auto in = Make(8, 3, 1);
  in->NoteOn(60, 1.0f);
  const auto v = VoicesOf(*in, 60);
  ASSERT_EQ(v.size(), 3u);
  // The first voice of a note gets index 0 and the further ones count down from the maximum less
  // one. With a maximum of 3 that gives 0, 2, 1.
  EXPECT_EQ(in->GetVoiceUnison(0), 0);
  EXPECT_EQ(in->GetVoiceUnison(1), 2);
  EXPECT_EQ(in->GetVoiceUnison(2), 1);
  ExpectRing(*in);
}

TEST_F(InstrTest, FullInstrumentStealsOldestVoiceOfLargestUnisonIndex) {
  auto in = Make(4, 2, 1);
  in->NoteOn(60, 1.0f);  // voices 0 (index 0), 1 (index 1)
  in->NoteOn(61, 1.0f);  // voices 2 (index 0), 3 (index 1)
  in->NoteOn(62, 1.0f);
  // Voices 1 and 3 carry index 1; voice 1 is the older one. The second unison voice takes the
  // remaining index-1 voice 3.
  EXPECT_EQ(VoicesOf(*in, 62), (std::vector<int>{1, 3}));
  // Both older notes lose only their index-1 voice and keep the one with index 0, so neither note
  // disappears entirely.
  EXPECT_EQ(VoicesOf(*in, 60), std::vector<int>{0});
  EXPECT_EQ(VoicesOf(*in, 61), std::vector<int>{2});
  ExpectRing(*in);
}

TEST_F(InstrTest, StealingForAFurtherUnisonVoiceNeedsALargeEnoughIndex) {
  // A minimum of 1 makes the second unison voice optional, so a note may end up with fewer voices
  // than the maximum.
  auto in = Make(2, 2, 1);
  in->NoteOn(60, 1.0f);  // voices 0 and 1
  in->NoteOn(61, 1.0f);  // steals voice 1; voice 0 has index 0 < 1, so no second voice
  EXPECT_EQ(VoicesOf(*in, 61), std::vector<int>{1});
  EXPECT_EQ(VoicesOf(*in, 60), std::vector<int>{0});
  ExpectRing(*in);
}

TEST_F(InstrTest, MinimumUnisonStealsRegardlessOfIndex) {
  // With a minimum of 2 the second voice is compulsory. Note 61 therefore takes both voices, even
  // the one with index 0, and nothing is left of note 60.
  auto in = Make(2, 2, 2);
  in->NoteOn(60, 1.0f);
  in->NoteOn(61, 1.0f);
  EXPECT_EQ(VoicesOf(*in, 61).size(), 2u);
  ExpectRing(*in);
}

TEST_F(InstrTest, NoteOffReleasesEveryUnisonVoiceAndTheyAreReusedOldestFirst) {
  // Two notes of three voices each fill all six voices exactly, so no voice is free when note 60
  // is released.
  auto in = Make(6, 3, 1);
  ASSERT_TRUE(in->AddSource(TInstr::kNoteOffSources, nullptr, RecordingHandler));
  in->NoteOn(60, 1.0f);
  in->NoteOn(62, 1.0f);  // voices 3, 4, 5
  in->NoteOff(60, -0.5f);
  for (int v = 0; v < 3; ++v) EXPECT_EQ(in->GetVoiceNote(v), -360) << v;
  // The source is called once for each released voice, hence three calls for one NoteOff, each
  // with the release value passed in.
  ASSERT_EQ(RecordedCalls().size(), 3u);
  for (const auto& c : RecordedCalls()) EXPECT_FLOAT_EQ(c.value, -0.5f);
  ExpectRing(*in);
  // No voice was free before the release, so the freed voices form the free segment in the
  // order they were freed; the next note takes the one freed first.
  in->NoteOn(64, 1.0f);
  // Note 64 may take up to three voices, so only the lowest index among them is checked here.
  EXPECT_EQ(VoicesOf(*in, 64).front(), 0);
  ExpectRing(*in);
}

TEST_F(InstrTest, AssignModes) {
  {  // bit 1: the most recently freed voice
    auto in = Make(4, 1, 1, TInstr::kAssignLastFreed);
    in->NoteOn(60, 1.0f);  // after a reset the last free voice is 3
    in->NoteOn(61, 1.0f);
    EXPECT_EQ(VoicesOf(*in, 60), std::vector<int>{3});
    EXPECT_EQ(VoicesOf(*in, 61), std::vector<int>{2});
    // Voice 3 becomes the last freed one again, so it is taken before voices 0 and 1, which have
    // been free since the start.
    in->NoteOff(60, 0.0f);
    in->NoteOn(62, 1.0f);
    EXPECT_EQ(VoicesOf(*in, 62), std::vector<int>{3});
    ExpectRing(*in);
  }
  {  // bit 2: the released voice nearest in pitch
    auto in = Make(3, 1, 1, TInstr::kAssignNearestNote);
    in->NoteOn(40, 1.0f);
    in->NoteOn(80, 1.0f);
    in->NoteOff(40, 0.0f);
    in->NoteOff(80, 0.0f);
    // Note 78 is 2 away from the released 80 but 38 away from the released 40, so voice 1 wins. It
    // also wins over voice 2, which is free but has never played.
    in->NoteOn(78, 1.0f);
    EXPECT_EQ(in->GetVoiceNote(1), 78);  // voice 1 held note 80
    ExpectRing(*in);
  }
  {  // bit 0: the same note on the same unison index is reused, even with free voices
    auto in = Make(4, 1, 1, TInstr::kAssignReuseSameNote);
    in->NoteOn(60, 1.0f);
    in->NoteOn(61, 1.0f);
    // Voices 2 and 3 have not been used yet when note 60 comes back, but it returns to voice 0,
    // where it played before.
    in->NoteOff(60, 0.0f);
    in->NoteOn(60, 1.0f);
    EXPECT_EQ(VoicesOf(*in, 60), std::vector<int>{0});
    ExpectRing(*in);
  }
}

TEST_F(InstrTest, SustainKeepsReleasedNotesUntilThePedalGoesUp) {
  auto in = Make(4);
  ASSERT_TRUE(in->AddSource(TInstr::kNoteOffSources, nullptr, RecordingHandler));
  in->NoteOn(60, 1.0f);
  in->SustainOn();
  // While the pedal is down, NoteOff only marks the voice as sustained: the note number stays and
  // no note-off source is called.
  in->NoteOff(60, -0.3f);
  EXPECT_EQ(in->GetVoiceNote(0), 60);
  EXPECT_TRUE(in->IsVoiceSustained(0));
  EXPECT_TRUE(RecordedCalls().empty());
  in->SustainOff();
  EXPECT_EQ(in->GetVoiceNote(0), -360);
  ASSERT_EQ(RecordedCalls().size(), 1u);
  // The release at pedal up carries 0, not the -0.3 given to the earlier NoteOff.
  EXPECT_FLOAT_EQ(RecordedCalls()[0].value, 0.0f);
  ExpectRing(*in);
}

TEST_F(InstrTest, HoldReleasesAtHoldOff) {
  auto in = Make(4);
  in->NoteOn(60, 1.0f);
  // The note is already playing when the hold pedal goes down, and its key is released only
  // afterwards.
  in->HoldOn();
  in->NoteOff(60, -0.3f);
  EXPECT_EQ(in->GetVoiceNote(0), 60);
  EXPECT_TRUE(in->IsVoiceHeld(0));
  in->HoldOff();
  EXPECT_EQ(in->GetVoiceNote(0), -360);
  // The held mark must go together with the note, or the voice would still look held after its
  // release.
  EXPECT_FALSE(in->IsVoiceHeld(0));
}

TEST_F(InstrTest, VoiceKeptByBothPedalsEndsWhenBothAreUp) {
  // Runs both orders of lifting the pedals. In each, the first pedal up must leave the note alone
  // and the second must release it.
  for (bool sustainFirst : {true, false}) {
    auto in = Make(4);
    in->NoteOn(60, 1.0f);
    in->SustainOn();
    in->HoldOn();
    in->NoteOff(60, 0.0f);
    if (sustainFirst) in->SustainOff(); else in->HoldOff();
    EXPECT_EQ(in->GetVoiceNote(0), 60) << sustainFirst;  // the other pedal still keeps it
    if (sustainFirst) in->HoldOff(); else in->SustainOff();
    EXPECT_EQ(in->GetVoiceNote(0), -360) << sustainFirst;
    ExpectRing(*in);
  }
}

// The voice order read forward from the head.
std::vector<int> OrderFromHead(const TInstr& in) {
  // Walks a fixed number of steps instead of waiting for the head to return, so a damaged ring
  // cannot make this loop endless.
  std::vector<int> order;
  int v = in.GetHead();
  for (int k = 0; k < in.GetVoiceCount(); ++k, v = in.GetNextVoice(v)) order.push_back(v);
  return order;
}

TEST_F(InstrTest, TouchVoicePutsTheVoiceAfterTheLastTouchedOne) {
  struct Case {
    const char* name;
    int notesOn;                 // notes played on a fresh 4-voice instrument first
    // The voice passed to TouchVoice.
    int touch;
    std::vector<int> order;      // from the head afterwards
    int lastTouched;
  };
  // In the first case voice 1 leaves its place in 0-1-2-3 and goes behind voice 3, giving 0, 2, 3,
  // 1. In the third, voice 2 goes in front of head 0 and the list starts with it: 2, 0, 1, 3.
  const Case cases[] = {
      // Reset order 0-1-2-3, last touched 3.
      {"after the last touched", 0, 1, {0, 2, 3, 1}, 1},
      {"the last touched again", 0, 3, {0, 1, 2, 3}, 3},
      // Every voice busy: none touched, so the voice goes before the head and becomes it.
      {"none touched", 4, 2, {2, 0, 1, 3}, 2},
      {"none touched, the head itself", 4, 0, {0, 1, 2, 3}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto in = Make(4);
    for (int n = 0; n < c.notesOn; ++n) in->NoteOn(60 + n, 1.0f);
    // Confirms the starting point of the case: -1 means that no touched voice is left because all
    // four are busy, while a fresh instrument has voice 3, the last in reset order.
    ASSERT_EQ(in->GetLastTouched(), c.notesOn == 4 ? -1 : 3);
    in->TouchVoice(c.touch);
    EXPECT_EQ(OrderFromHead(*in), c.order);
    EXPECT_EQ(in->GetLastTouched(), c.lastTouched);
    ExpectRing(*in);
  }
}

TEST_F(InstrTest, MoveVoiceAfterKeepsTheRingAndIgnoresItself) {
  auto in = Make(5);
  // The second argument is the voice that moves. Voice 0 goes behind voice 3, so the ring becomes
  // 1-2-3-0-4, which read from head 0 is 0, 4, 1, 2, 3.
  in->MoveVoiceAfter(3, 0);
  EXPECT_EQ(OrderFromHead(*in), (std::vector<int>{0, 4, 1, 2, 3}));  // head stays voice 0
  // Moving a voice behind itself, or naming one outside 0 to 4, must leave the order exactly as it
  // was.
  in->MoveVoiceAfter(2, 2);
  in->MoveVoiceAfter(7, 1);  // no such voice
  EXPECT_EQ(OrderFromHead(*in), (std::vector<int>{0, 4, 1, 2, 3}));
  ExpectRing(*in);
}

TEST_F(InstrTest, NoteOffOfAnUnplayedNoteStillReleasesSelectedGates) {
  // The routines are installed for more than this one instrument, so the previous set is kept and
  // put back at the end for the tests that follow.
  const MidiSourceRoutines saved = GetMidiSourceRoutines();
  MidiSourceRoutines routines;
  // A source counts as a selected gate when its handler is the routine installed here. That is
  // what sets the second source below apart from the first.
  routines.selectedGate = RecordingHandler;
  InstallMidiSourceRoutines(routines);
  auto in = Make(4);
  FakeMem selected, other;
  // This handler records a call with -1 in its fields and no memory, so its entry can be told
  // apart from those of RecordingHandler.
  ASSERT_TRUE(in->AddSource(TInstr::kNoteOffSources, AsMem(&other), [](TModulMem*, int32_t, float, int32_t, int32_t) {
    RecordedCalls().push_back(SourceCall{nullptr, -1, 0.0f, -1, -1});
  }));
  ASSERT_TRUE(in->AddSource(TInstr::kNoteOffSources, AsMem(&selected), RecordingHandler));
  in->NoteOn(60, 1.0f);
  // No voice plays note 70, so the ordinary source stays silent. The selected gate is called once,
  // with 0 in place of the release value -0.5.
  in->NoteOff(70, -0.5f);
  ASSERT_EQ(RecordedCalls().size(), 1u);
  EXPECT_EQ(RecordedCalls()[0].mem, AsMem(&selected));
  EXPECT_EQ(RecordedCalls()[0].note, 70);
  EXPECT_EQ(RecordedCalls()[0].value, 0.0f);
  // A played note: both sources for its voice first, then the selected gate once more.
  RecordedCalls().clear();
  in->NoteOff(60, -0.5f);
  // One voice and two sources give the marker entry, then the selected gate with -0.5. The extra
  // call with 0 comes last, so index 1 and index 2 are both the selected gate.
  ASSERT_EQ(RecordedCalls().size(), 3u);
  EXPECT_EQ(RecordedCalls()[1].value, -0.5f);
  EXPECT_EQ(RecordedCalls()[2].value, 0.0f);
  EXPECT_EQ(RecordedCalls()[2].note, 60);
  InstallMidiSourceRoutines(saved);
}

TEST_F(InstrTest, NoteOnCallsSourcesWithVoiceAndUnisonIndex) {
  auto in = Make(4, 2, 1);
  FakeMem mem;
  ASSERT_TRUE(in->AddSource(TInstr::kNoteOnSources, AsMem(&mem), RecordingHandler));
  in->NoteOn(64, 0.5f);
  // A maximum unison of 2 with free voices means two voices, and the source is called once for
  // each, with index 0 and then 1.
  ASSERT_EQ(RecordedCalls().size(), 2u);
  EXPECT_EQ(RecordedCalls()[0].voice, 0);
  EXPECT_EQ(RecordedCalls()[0].unison, 0);
  EXPECT_EQ(RecordedCalls()[1].voice, 1);
  EXPECT_EQ(RecordedCalls()[1].unison, 1);
  for (const auto& c : RecordedCalls()) {
    EXPECT_EQ(c.note, 64);
    EXPECT_FLOAT_EQ(c.value, 0.5f);
  }
}

TEST_F(InstrTest, PolyAftertouchReachesVoicesOfTheNoteOrOnce) {
  auto in = Make(4, 2, 1);
  // Three kinds of source are compared: the module made with 59 is called for each voice of the
  // note, the one made with 100 just once, and a memory without a module not at all. That makes 2
  // + 1 + 0 = 3 calls.
  FakeModule polyAt(59);
  FakeModule other(100);
  other.internalSend = true;
  FakeMem memPoly{&polyAt}, memOther{&other}, memOrphan{nullptr};
  ASSERT_TRUE(in->AddSource(TInstr::kPolyAtSources, AsMem(&memPoly), RecordingHandler));
  ASSERT_TRUE(in->AddSource(TInstr::kPolyAtSources, AsMem(&memOther), RecordingHandler));
  ASSERT_TRUE(in->AddSource(TInstr::kPolyAtSources, AsMem(&memOrphan), RecordingHandler));
  in->NoteOn(60, 1.0f);  // voices 0, 1
  in->NoteOn(62, 1.0f);  // voices 2, 3
  in->NoteOff(60, 0.0f);  // released voices still take aftertouch of their note
  in->PolyAftertouch(60, 0.25f);
  ASSERT_EQ(RecordedCalls().size(), 3u);
  EXPECT_EQ(RecordedCalls()[0].voice, 0);
  EXPECT_EQ(RecordedCalls()[1].voice, 1);
  EXPECT_EQ(RecordedCalls()[1].unison, 1);
  EXPECT_EQ(RecordedCalls()[2].mem, AsMem(&memOther));
  // The single call names voice 0 and unison index 0 as fixed values; it is not tied to the voices
  // that hold the note.
  EXPECT_EQ(RecordedCalls()[2].voice, 0);
  EXPECT_EQ(RecordedCalls()[2].unison, 0);
  // With internalSend set, the aftertouch value is also sent on by the module, once and not per
  // voice.
  EXPECT_EQ(other.internalSends, std::vector<float>{0.25f});
}

TEST_F(InstrTest, SourceTablesHoldAtMost128Entries) {
  TInstr in(nullptr, nullptr);
  for (int i = 0; i < 128; ++i) ASSERT_TRUE(in.AddSource(TInstr::kControllerSources, nullptr, RecordingHandler));
  // The 129th entry is refused, as is a table number of 8. Neither attempt changes the count of
  // the full table.
  EXPECT_FALSE(in.AddSource(TInstr::kControllerSources, nullptr, RecordingHandler));
  EXPECT_FALSE(in.AddSource(8, nullptr, RecordingHandler));
  EXPECT_EQ(in.GetSourceCount(TInstr::kControllerSources), 128);
}

// The result uses only the low 16 bits of the state. 0x2A82 is 10882, which gives about 0.166, and
// the largest value, 65535, stays just under 1. In both steps here the new state is the old one
// shifted right by one bit with the top bit set.
TEST_F(InstrTest, RandomGeneratorSequence) {
  TInstr in(nullptr, nullptr);
  // States 0xD7D52A82 then 0xEBEA9541 from the seed 0xAFAA5505.
  EXPECT_FLOAT_EQ(in.NextRandom(), 0x2A82 * 0.000030518f * 0.5f);
  EXPECT_FLOAT_EQ(in.NextRandom(), 0x9541 * 0.000030518f * 0.5f);
}

TEST_F(InstrTest, VoiceCountsAreClamped) {
  TInstr in(nullptr, nullptr);
  // The voice count is cut to 1024. The minimum of 20 may not exceed the maximum, so it comes down
  // to 9.
  in.SetVoiceCounts(5000, 9, 20);
  EXPECT_EQ(in.GetVoiceCount(), 1024);
  EXPECT_EQ(in.GetMaxUnison(), 9);
  EXPECT_EQ(in.GetMinUnison(), 9);
  // A maximum of -1 ends up as the voice count, here 4.
  in.SetVoiceCounts(4, -1, -1);
  EXPECT_EQ(in.GetMaxUnison(), 4);
  // Zero is raised to 1 for both, so an instrument keeps at least one voice and one unison voice.
  in.SetVoiceCounts(0, 0, 0);
  EXPECT_EQ(in.GetVoiceCount(), 1);
  EXPECT_EQ(in.GetMaxUnison(), 1);
}

TEST_F(InstrTest, MidiOutPortAnswer) {
  TInstr in(nullptr, nullptr);
  struct Case { int32_t port, all, expected; };
  // A set second value gives -1 whatever the port is. Otherwise the port comes back as it is,
  // except that -1 becomes -2, which keeps it distinct from the first answer.
  for (const Case& c : {Case{5, 1, -1}, Case{-1, 1, -1}, Case{3, 0, 3}, Case{0, 0, 0}, Case{-1, 0, -2}}) {
    in.SetMidiOutPort(c.port, c.all);
    EXPECT_EQ(in.GetMidiOutPort(), c.expected) << c.port << "," << c.all;
  }
}

TEST_F(InstrTest, SnapshotCountsOfTheCurrentBank) {
  TInstr in(nullptr, nullptr);
  TSnapBank* bank = in.GetCurrentBank();
  bank->mUsed[3] = 1;
  bank->mUsed[90] = 1;
  bank->mUsed[128] = 1;  // scratch slot: not counted
  // The last used snapshot is the highest marked slot below the scratch slot, not the one marked
  // last; a bank without marks gives -1.
  EXPECT_EQ(in.GetLastUsedSnapshot(), 90);
  EXPECT_EQ(in.CountUsedSnapshots(), 2);
}

// ---- Colours ----

uint32_t Grey(int v) { return 0xFF000000u | (uint32_t(v) << 16) | (uint32_t(v) << 8) | uint32_t(v); }

TEST_F(InstrTest, DerivedColoursFromBlackAndWhite) {
  TInstr in(nullptr, nullptr);
  in.SetColour(0, Grey(0));
  in.DerivePanelColours();
  EXPECT_EQ(in.GetColour(1), Grey(153));
  EXPECT_EQ(in.GetColour(4), Grey(79));
  EXPECT_EQ(in.GetColour(24), Grey(255));
  // Black dots on black: the tile shows none.
  const IBmp* tile = in.GetBackgroundTile();
  // The width is asserted first because the pixel loops below count on a tile of 64 pixels.
  ASSERT_EQ(tile->GetWidth(), 64);
  EXPECT_EQ(tile->pixel(0, 0), tile->pixel(1, 1));

  in.SetColour(0, Grey(255));
  in.DerivePanelColours();
  EXPECT_EQ(in.GetColour(2), Grey(211));
  EXPECT_EQ(in.GetColour(3), Grey(127));
  EXPECT_EQ(in.GetColour(4), Grey(155));
  // The tile pointer was fetched before the colour changed, so these pixels show that deriving the
  // colours redraws the same tile in place.
  EXPECT_EQ(tile->pixel(1, 1), Grey(255));
  EXPECT_EQ(tile->pixel(4, 8), Grey(191));
  int dots = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) dots += tile->pixel(x, y) == Grey(191);
  // 256 dots among 64 * 64 = 4096 pixels is one pixel in sixteen.
  EXPECT_EQ(dots, 256);

  in.SetColour(9, Grey(124));
  in.DerivePanelColours();
  // Cell 20 takes the colour of cell 9 unchanged.
  EXPECT_EQ(in.GetColour(20), Grey(124));
  EXPECT_EQ(in.GetColour(7), Grey(50));
  EXPECT_EQ(in.GetColour(13), 0xFF000000u | (215u << 16) | (20u << 8) | 40u);
}

TEST_F(InstrTest, NewCellsStartOpaqueBlackExceptTwoGreysAndTheWaveformColours) {
  TInstr in(nullptr, nullptr);
  EXPECT_EQ(in.GetColour(27), 0xFF303030u);
  EXPECT_EQ(in.GetColour(31), 0xFF303030u);
  EXPECT_EQ(in.GetColour(30), 0xFF000000u);
  // A waveform view's trace (25) over its fill (26) over its background (27): each opaque and
  // each far brighter than the one below it.
  auto luma = [](uint32_t c) { return 0.3 * (c >> 16 & 0xFF) + 0.59 * (c >> 8 & 0xFF) + 0.11 * (c & 0xFF); };
  for (int cell : {25, 26}) EXPECT_EQ(in.GetColour(cell) >> 24, 0xFFu) << cell;
  // Cell 27 has 0x30 in each channel, a brightness of 48. Cell 26 must therefore lie above 88 and
  // cell 25 above 128.
  EXPECT_GT(luma(in.GetColour(26)) - luma(in.GetColour(27)), 40.0);
  EXPECT_GT(luma(in.GetColour(25)) - luma(in.GetColour(26)), 40.0);
}

TEST(IBmpTest, ResourceTypeByPictureId) {
  // The two ids sit on either side of the switch from one resource type to the other.
  EXPECT_EQ(IBmp::ResourceTypeFor(7599), "PICTURE");
  EXPECT_EQ(IBmp::ResourceTypeFor(7600), "TGAX");
  IBmp pic;
  pic.setSize(2, 2, true);
  // In a picture two pixels wide, element 3 is column 1 of row 1, since 1 * 2 + 1 = 3. That is the
  // pixel read back after the failed load.
  pic.pixels()[3] = 7;
  EXPECT_FALSE(pic.LoadResource(424242));  // missing: unchanged
  EXPECT_EQ(pic.pixel(1, 1), 7u);
}

// ---- Registries ----

TEST_F(InstrTest, SendNamesAreMadeUnique) {
  TInstr in(nullptr, nullptr);
  FakeModule a(11, "X"), b(11, "X"), c(11, "X");
  FakeModule e1(11), e2(11);
  // The order of registration decides the names: the first "X" keeps its name and later ones get a
  // number. A send without a name starts from "New Send" and is then numbered the same way.
  for (FakeModule* m : {&a, &b, &c, &e1, &e2}) in.RegisterSend(AsModule(m));
  EXPECT_EQ(a.name, TStr("X"));
  EXPECT_EQ(b.name, TStr("X 1"));
  EXPECT_EQ(c.name, TStr("X 2"));
  EXPECT_EQ(e1.name, TStr("New Send"));
  EXPECT_EQ(e2.name, TStr("New Send 1"));
  EXPECT_EQ(a.sendId, 1);
  // Ids are handed out in order of registration, starting at 1, so the fifth send has 5.
  EXPECT_EQ(e2.sendId, 5);
  EXPECT_EQ(in.CountSends(false), 5);
  EXPECT_EQ(in.GetSendAt(2), AsModule(&c));
  // Positions start at 0, so 5 is one past the last send and gives null.
  EXPECT_EQ(in.GetSendAt(5), nullptr);
  in.RegisterSend(AsModule(&a));  // twice: nothing
  EXPECT_EQ(in.CountSends(false), 5);
}

TEST_F(InstrTest, SendLookupsByName) {
  TInstr in(nullptr, nullptr);
  FakeModule none(11, "None"), x(11, "Bus");
  x.audio = true;
  in.RegisterSend(AsModule(&none));
  in.RegisterSend(AsModule(&x));
  EXPECT_TRUE(in.IsSendRegistered(AsModule(&none)));
  // A send may bear the name "None" and be registered, but a lookup by that name still finds
  // nothing.
  EXPECT_EQ(in.FindSendByName("None"), nullptr);
  EXPECT_EQ(in.FindSendByName("Bus"), AsModule(&x));
  // Passing true counts audio sends only, and of the two sends only "Bus" is one.
  EXPECT_EQ(in.CountSends(true), 1);
  in.UnregisterSend(AsModule(&x));
  EXPECT_EQ(in.FindSendByName("Bus"), nullptr);
}

TEST_F(InstrTest, PastedSendWithATakenIdGetsANewOne) {
  TInstr in(nullptr, nullptr);
  FakeModule a(11, "A"), copy(11, "B");
  // Both modules arrive with an id already set, as a copy does. The first to register keeps 7 and
  // the second has to change.
  a.sendId = 7;
  copy.sendId = 7;
  in.RegisterSend(AsModule(&a));
  in.RegisterSend(AsModule(&copy));
  EXPECT_NE(copy.sendId, 7);
  EXPECT_TRUE(in.IsSendRegistered(AsModule(&copy)));
  in.UnregisterSend(AsModule(&copy));
  EXPECT_TRUE(in.IsSendRegistered(AsModule(&a)));  // the other send stays
}

TEST_F(InstrTest, ReceivesAndTheirSendList) {
  TInstr in(nullptr, nullptr);
  FakeModule s1(11, "One"), s2(11, "Two");
  FakeModule r1(12), r2(12);
  r2.receiveSendName = "Two";
  in.RegisterSend(AsModule(&s1));
  in.RegisterSend(AsModule(&s2));
  in.RegisterReceive(AsModule(&r1));
  in.RegisterReceive(AsModule(&r2));
  // A receive without a send name is set to "Off" when it registers.
  EXPECT_EQ(r1.receiveSendName, TStr("Off"));
  EXPECT_EQ(in.FindReceiveByName("Two", 0), AsModule(&r2));
  // Only r2 listens to "Two", so 0 finds it and 1 finds nothing.
  EXPECT_EQ(in.FindReceiveByName("Two", 1), nullptr);
  in.FillReceiveSendList(AsModule(&r1), 0);
  // Each entry pairs the name of a send with its position in the send list.
  EXPECT_EQ(r1.sendList, (std::vector<std::string>{"One#0", "Two#1"}));
  // With the state word at 1, filling the list adds nothing, although both sends are still
  // registered.
  in.SetStateWord(1);
  in.FillReceiveSendList(AsModule(&r2), 0);
  EXPECT_TRUE(r2.sendList.empty());
  in.UnregisterReceive(AsModule(&r1));
  EXPECT_EQ(in.GetReceiveAt(0), AsModule(&r2));
}

TEST_F(InstrTest, AutomationIdsAreAssignedAndSwapOnAClash) {
  TInstr in(nullptr, nullptr);
  FakeModule fader(20), xy(25);
  // This switches on the second parameter of the XY module, so it takes two ids, 2 and 3, after
  // the fader's 1.
  xy.ctrl[1] = true;
  in.RegisterAutomation(AsModule(&fader));
  in.RegisterAutomation(AsModule(&xy));
  EXPECT_EQ(fader.automationId[0], 1);
  EXPECT_EQ(xy.automationId[0], 2);
  EXPECT_EQ(xy.automationId[1], 3);
  EXPECT_EQ(in.GetLastAutomationId(), 3);
  // Swap: fader takes 3, the XY's second parameter takes 1; keys keep naming their parameter.
  in.ChangeAutomationId(AsModule(&fader), 3, false);
  EXPECT_EQ(fader.automationId[0], 3);
  EXPECT_EQ(xy.automationId[1], 1);
  // The map is held by reference, so the checks further down see each later change without
  // fetching it again.
  const auto& map = in.AutomationMap();
  EXPECT_EQ(map.at(3).module, AsModule(&fader));
  EXPECT_EQ(map.at(1).module, AsModule(&xy));
  EXPECT_EQ(map.at(1).which, 1);
  // The key and the id inside the entry must agree after a swap, or a lookup by id would lead to
  // the wrong parameter.
  for (const auto& [key, entry] : map) EXPECT_EQ(key, entry.id);
  // Free id: moves.
  in.ChangeAutomationId(AsModule(&fader), 40, false);
  EXPECT_EQ(fader.automationId[0], 40);
  EXPECT_EQ(map.count(3), 0u);
  EXPECT_EQ(in.GetLastAutomationId(), 40);
  EXPECT_TRUE(in.SetMaxAutomationIds(40));
  EXPECT_FALSE(in.SetMaxAutomationIds(41));
  in.UnregisterAutomation(AsModule(&xy));
  // The XY module had two entries, ids 1 and 2 by now. Both must go, which leaves only the fader's
  // entry at 40.
  EXPECT_EQ(map.size(), 1u);
}

TEST_F(InstrTest, PanelControlListGrowsPast1000) {
  TInstr in(nullptr, nullptr);
  // The vector gets its full size at once because the instrument stores pointers to its elements,
  // and growing it later could move them.
  std::vector<FakeModule> mods(1500);
  for (auto& m : mods) in.AddPanelControl(AsModule(&m));
  EXPECT_EQ(in.GetPanelControlCount(), 1500);
  EXPECT_EQ(in.GetPanelControl(1200), AsModule(&mods[1200]));
  in.RemovePanelControl(AsModule(&mods[0]));
  // Removal closes the gap and keeps the order, so the second control moves up to position 0.
  EXPECT_EQ(in.GetPanelControl(0), AsModule(&mods[1]));
  EXPECT_EQ(in.GetPanelControlCount(), 1499);
}

}  // namespace
