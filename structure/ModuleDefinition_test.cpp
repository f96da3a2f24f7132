// Tests of the definition registry, the default operations of the base classes and the
// port-group occupancy checks.
#include "structure/ModuleDefinition.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "structure/ModuleDefinitionTestSupport.h"

namespace {

using deftest::FakeMem;
using deftest::MakeModule;
using deftest::ScopedFakeMemoryCounts;

// Pins both the set and the sequence of the registry. Looking each id up again shows that the
// table by id and the list by position lead to the same definition, since GetTypeId must return
// the id that was asked for.
TEST(ModuleDefinitionRegistry, HoldsTheDefinitionsInRegistryOrder) {
  const int32_t expected[] = {110, 111, 417, 112, 117, 118, 119, 120, 520, 113, 464, 122, 123,
                              114, 115, 116, 121, 124, 125, 126, 127, 128, 129, 130, 131, 132,
                              133, 134, 450, 451, 5,   6,   12,  11,  14,  13,  156, 157, 159,
                              158, 154, 160, 161, 155, 162, 163, 24,  4,   9,   502, 340, 342};
  ASSERT_EQ(CountModuleDefinitions(), 52);
  for (int32_t i = 0; i < 52; ++i) {
    EXPECT_EQ(ModuleDefinitionTypeAt(i), expected[i]) << i;
    ModuleDefinition* def = GetModuleDefinition(expected[i]);
    ASSERT_NE(def, nullptr) << expected[i];
    EXPECT_EQ(def->GetTypeId(), expected[i]);
  }
  EXPECT_EQ(ModuleDefinitionTypeAt(52), -1);
  EXPECT_EQ(ModuleDefinitionTypeAt(-1), -1);
}

TEST(ModuleDefinitionRegistry, OtherIdsHaveNoDefinition) {
  // The list mixes ids on both sides of the range 4..520 with ids inside it, such as 20 and 100,
  // that simply have no definition.
  for (int32_t id : {-1, 0, 3, 20, 21, 100, 521, 523, 524, 100000}) EXPECT_EQ(GetModuleDefinition(id), nullptr) << id;
  int32_t defined = 0;
  // The sweep starts below zero and ends past 520, so an id that wrongly resolves anywhere near
  // the range would raise the count above the 52 registry members.
  for (int32_t id = -5; id < 600; ++id)
    if (GetModuleDefinition(id) != nullptr) ++defined;
  EXPECT_EQ(defined, 52);
}

TEST(ModuleDefinitionRegistry, GrowingClassesDeriveFromGIOP) {
  const std::set<int32_t> growing = {154, 155, 156, 157, 158, 159, 160, 161, 162, 163, 24,
                                     4,   9,   13,  14,  110, 111, 417, 502};
  int32_t count = 0;
  for (int32_t i = 0; i < CountModuleDefinitions(); ++i) {
    const int32_t type = ModuleDefinitionTypeAt(i);
    // The cast yields null for a definition that derives from ModuleDefinition alone, so the test
    // compares the real class and not the answers of HasGrowingInPorts or HasGrowingOutPorts.
    // Other tests here rely on the result when they static_cast types 110, 156 and 159 to the
    // growing base.
    const bool isGiop = dynamic_cast<GIOPModuleDefinition*>(GetModuleDefinition(type)) != nullptr;
    EXPECT_EQ(isGiop, growing.count(type) == 1) << type;
    if (isGiop) ++count;
  }
  // The nineteen types listed derive from the growing base; the other 33 do not.
  EXPECT_EQ(count, 19);
}

TEST(ModuleDefinitionRegistry, EveryPortDefinitionPointsIntoItsTypesTables) {
  for (int32_t i = 0; i < CountModuleDefinitions(); ++i) {
    const int32_t type = ModuleDefinitionTypeAt(i);
    ModuleDefinition* def = GetModuleDefinition(type);
    const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(type);
    ASSERT_NE(d, nullptr) << type;
    for (int32_t k = 0; k < def->GetFixedInCount(); ++k) {
      const InPortEntry* e = def->GetInPortDefinition(k)->GetPortEntry();
      // The entry has to lie inside the type's own descriptor table. A null entry or one taken
      // from another type's table would fail the range.
      EXPECT_TRUE(e >= d->inPorts->entries && e < d->inPorts->entries + kMaxPortTableEntries) << type;
    }
    for (int32_t k = 0; k < def->GetFixedOutCount(); ++k) {
      const OutPortEntry* e = def->GetOutPortDefinition(k)->GetPortEntry();
      EXPECT_TRUE(e >= d->outPorts->entries && e < d->outPorts->entries + kMaxPortTableEntries) << type;
    }
  }
}

// ---- base-class algorithms on definitions of our own ----

// Output kinds audio, event, event, event; one fixed input and a growing input group of two.
class TestGrowingDef : public GIOPModuleDefinition {
 public:
  // The definitions hold pointers into this object's own entry arrays, so a test can edit an entry
  // after construction and the definition answers with the new value. Copying is deleted in the
  // base class, which keeps those pointers from ending up in a second object.
  TestGrowingDef() : GIOPModuleDefinition(159) {
    for (int32_t k = 0; k < 4; ++k) {
      mOutEntries[k].kind = k == 0 ? kMonoAudio : kPolyEvent;
      mFixedOut.Add(OPDefinition(&mOutEntries[k], kPlain));
    }
    mInEntries[0].routineId = 500;
    mInEntries[1].routineId = 600;
    mInEntries[1].kind = kPolyAudio;
    mInEntries[2].routineId = 700;
    mInEntries[2].kind = kPolyEvent;
    mFixedIn.Add(IPDefinition(&mInEntries[0], kPlain));
    mGrowingIn.Add(IPDefinition(&mInEntries[1], kPlain));
    mGrowingIn.Add(IPDefinition(&mInEntries[2], kPlain));
    // Must follow the Add calls for the fixed ports, because the growing starts are taken from the
    // fixed counts: one fixed input gives start 1. Called earlier, it would leave the start at 0
    // and shift every growing index.
    UpdateGrowingStarts();
  }
  InPortEntry mInEntries[3] = {};
  OutPortEntry mOutEntries[4] = {};
};

TEST(ModuleDefinitionBase, GrowingDefinitionsRepeatTheGroup) {
  TestGrowingDef def;
  EXPECT_EQ(def.GetGrowingInStart(), 1);
  EXPECT_EQ(def.GetInPortDefinition(0)->GetPortEntry(), &def.mInEntries[0]);
  EXPECT_EQ(def.GetInPortDefinition(1)->GetPortEntry(), &def.mInEntries[1]);
  EXPECT_EQ(def.GetInPortDefinition(2)->GetPortEntry(), &def.mInEntries[2]);
  // Past the start the group repeats by remainder: index 4 gives (4 - 1) % 2 = 1, the second
  // member, and index 5 gives (5 - 1) % 2 = 0, the first member again.
  EXPECT_EQ(def.GetInPortDefinition(4)->GetPortEntry(), &def.mInEntries[2]);
  EXPECT_EQ(def.GetInPortDefinition(5)->GetPortEntry(), &def.mInEntries[1]);
  EXPECT_EQ(def.GetInPortDefinition(-1), nullptr);
  // Routine id: the entry's plus index minus the growing start, for fixed and growing ports.
  EXPECT_EQ(def.GetInPortRoutineId(0), 499);
  // With start 1, input 0 gives 500 + 0 - 1 = 499, input 1 gives 600 + 1 - 1 = 600 and input 4
  // gives 700 + 4 - 1 = 703. The offset is the port index, not the group number, so neighbouring
  // groups differ by the group size.
  EXPECT_EQ(def.GetInPortRoutineId(1), 600);
  EXPECT_EQ(def.GetInPortRoutineId(3), 602);
  EXPECT_EQ(def.GetInPortRoutineId(4), 703);
  EXPECT_EQ(def.GetInPortRoutineId(6), 705);
  // No growing outputs: asking past the fixed outputs is a caller error answered with null.
  EXPECT_EQ(def.GetOutPortDefinition(4), nullptr);
}

TEST(ModuleDefinitionBase, GroupLimitsFollowFromStartAndSize) {
  TestGrowingDef def;
  // A side holds at most 40 ports: (40 - 1) / 2 leaves 19 whole groups and one port over. An
  // output side without a growing block has a limit of 0, yet that 0 does not pull down the limit
  // for the module as a whole.
  EXPECT_EQ(def.GetMaxInPortGroups(nullptr), 19);
  EXPECT_EQ(def.GetMaxOutPortGroups(nullptr), 0);
  EXPECT_EQ(def.GetMaxPortGroups(nullptr), 19);
  EXPECT_EQ(def.InPortGroupsHeld(0), 0);
  EXPECT_EQ(def.InPortGroupsHeld(1), 1);  // the fixed port alone counts as the first group
  EXPECT_EQ(def.InPortGroupsHeld(3), 1);
  // Two groups come from (5 - 1) / 2.
  EXPECT_EQ(def.InPortGroupsHeld(5), 2);
  EXPECT_EQ(def.OutPortGroupsHeld(7), 0);  // empty growing block
  ModuleShape shape;
  // (37 - 1) / 2 = 18 groups, one below the limit of 19. With 39 inputs the limit is reached and
  // one more group would need port 41.
  shape.numIn = 37;  // 18 groups
  EXPECT_TRUE(def.CanAddInPortGroupFor(shape, 0));
  shape.numIn = 39;  // 19 groups
  EXPECT_FALSE(def.CanAddInPortGroupFor(shape, 0));
  EXPECT_FALSE(def.CanAddOutPortGroupFor(shape, 0));
  shape.minPortGroups = 4;
  // The module's own minimum wins when it is larger than the definition's, which is 1 here. A
  // minimum of 0 therefore still gives 1.
  EXPECT_EQ(def.GetMinPortGroupsFor(shape), 4);
  shape.minPortGroups = 0;
  EXPECT_EQ(def.GetMinPortGroupsFor(shape), 1);
}

TEST(ModuleDefinitionBase, AudioKindGroupTestsLookAtTheGroupsDefinitions) {
  TestGrowingDef def;
  ModuleShape shape;
  // Three inputs are one group, far from the limit of 19, so a refusal below can only come from
  // the kind asked for.
  shape.numIn = 3;
  shape.eventMode = true;
  // The plain group holds an audio entry (kind 1): it can take audio.
  EXPECT_TRUE(def.CanAddInPortGroupFor(shape, 1));
  // Both group members are now event entries, and being plain they cannot switch, so a request for
  // audio is refused. Kind 0 asks nothing of the entries and depends on the limit alone.
  def.mInEntries[1].kind = kPolyEvent;
  EXPECT_FALSE(def.CanAddInPortGroupFor(shape, 1));
  EXPECT_TRUE(def.CanAddInPortGroupFor(shape, 0));
}

TEST(ModuleDefinitionBase, FanOutIndexCountsEventOutputs) {
  TestGrowingDef def;
  // The index is the number of event outputs before the port, so output 3 has outputs 1 and 2
  // before it and gets 2. An audio output and an index outside the block both give -1.
  EXPECT_EQ(def.GetFanOutIndex(0), -1);
  EXPECT_EQ(def.GetFanOutIndex(1), 0);
  EXPECT_EQ(def.GetFanOutIndex(3), 2);
  EXPECT_EQ(def.GetFanOutIndex(-1), -1);
  ModuleShape audio;
  audio.audio = true;
  audio.numOut = 4;
  EXPECT_EQ(def.WantedFanOutCount(audio), 3);
  ModuleShape event = audio;
  event.audio = false;
  event.numOut = 6;  // two outputs beyond the fixed ones count as event outputs
  // Three event entries among the four fixed outputs, plus outputs 4 and 5, make 5.
  EXPECT_EQ(def.WantedFanOutCount(event), 5);
}

TEST(ModuleDefinitionBase, ModeChangeRefreshesForModeFieldAndWrapOnly) {
  ModuleDefinition* def = GetModuleDefinition(154);
  // The module may be null because the answer depends on the second argument only.
  EXPECT_TRUE(def->NeedsRefreshOnModeChange(nullptr, 0));
  EXPECT_TRUE(def->NeedsRefreshOnModeChange(nullptr, 1));
  EXPECT_FALSE(def->NeedsRefreshOnModeChange(nullptr, 2));
}

// ---- operations on modules ----

TEST(ModuleDefinitionPorts, SetInPortModeTogglesOnlyAcrossModes) {
  std::unique_ptr<TSModul> m(MakeModule(114, 2, 1, kSignalEvent));
  ModuleDefinition* def = GetModuleDefinition(114);
  m->mppInPort[1]->mState = kPolyEvent;
  // Flags start at zero so that the two outcomes can be told apart: a call that changes nothing
  // must leave them zero, while a real switch must set kInNeedsUpdate.
  m->mppInPort[1]->mFlags = 0;
  EXPECT_FALSE(def->SetInPortMode(m.get(), false, 1));  // already event
  EXPECT_EQ(m->mppInPort[1]->mState, kPolyEvent);
  EXPECT_EQ(m->mppInPort[1]->mFlags, 0u);
  EXPECT_TRUE(def->SetInPortMode(m.get(), true, 1));
  EXPECT_EQ(m->mppInPort[1]->mState, kPolyAudio);
  EXPECT_EQ(m->mppInPort[1]->mRoutineId, 1);  // its input-link index
  EXPECT_NE(m->mppInPort[1]->mFlags & kInNeedsUpdate, 0u);
  EXPECT_TRUE(def->SetInPortMode(m.get(), false, 1));
  EXPECT_EQ(m->mppInPort[1]->mState, kPolyEvent);
  // The routine id field has two meanings: for an audio input it holds the input-link index, for
  // an event input the event routine's id. Each switch must rewrite it, or the port would keep a
  // number of the other kind.
  EXPECT_EQ(m->mppInPort[1]->mRoutineId, 16);
  // Switching keeps the voice width: mono audio becomes mono event, just as poly became poly
  // above.
  m->mppInPort[0]->mState = kMonoAudio;
  EXPECT_TRUE(def->SetInPortMode(m.get(), false, 0));
  EXPECT_EQ(m->mppInPort[0]->mState, kMonoEvent);
  EXPECT_FALSE(def->SetInPortMode(m.get(), true, 7));  // no such input
}

TEST(ModuleDefinitionPorts, SetSignalModeSwitchesOnlyPortsThatFollowTheModule) {
  // Stereo Pan: every port follows the module.
  std::unique_ptr<TSModul> pan(MakeModule(159, 2, 2, kSignalAudio));
  // The ports are put in event state although the module is in audio mode, which gives
  // SetSignalMode something to switch. The second call below finds every port already in audio and
  // returns false.
  for (int32_t i = 0; i < 2; ++i) pan->mppInPort[i]->mState = kPolyEvent;
  for (int32_t i = 0; i < 2; ++i) pan->mppOutPort[i]->mState = kPolyEvent;
  EXPECT_TRUE(GetModuleDefinition(159)->SetSignalMode(pan.get(), true));
  for (int32_t i = 0; i < 2; ++i) EXPECT_EQ(pan->mppInPort[i]->mState, kPolyAudio);
  for (int32_t i = 0; i < 2; ++i) EXPECT_EQ(pan->mppOutPort[i]->mState, kPolyAudio);
  EXPECT_EQ(pan->mppOutPort[1]->mValueCell, 1);
  EXPECT_FALSE(GetModuleDefinition(159)->SetSignalMode(pan.get(), true));

  // Merge: plain ports never switch.
  std::unique_ptr<TSModul> merge(MakeModule(417, 3, 1, kSignalAudio));
  const int32_t before = merge->mppInPort[0]->mState;
  // The requested mode is the opposite of the input's present state (2 and above are event
  // states), so a port that could switch would do so here.
  EXPECT_FALSE(GetModuleDefinition(417)->SetSignalMode(merge.get(), before >= 2));
  EXPECT_EQ(merge->mppInPort[0]->mState, before);

  // Single Delay: Dly follows its source, not the module.
  std::unique_ptr<TSModul> delay(MakeModule(340, 2, 1, kSignalAudio));
  delay->mppInPort[0]->mState = kPolyEvent;
  delay->mppInPort[1]->mState = kPolyEvent;
  delay->mppOutPort[0]->mState = kPolyEvent;
  EXPECT_TRUE(GetModuleDefinition(340)->SetSignalMode(delay.get(), true));
  EXPECT_EQ(delay->mppInPort[0]->mState, kPolyEvent);
  EXPECT_EQ(delay->mppInPort[1]->mState, kPolyAudio);
  // The input gets link 0 although it is the module's second input: the id is a link index, not
  // the port's position.
  EXPECT_EQ(delay->mppInPort[1]->mRoutineId, 0);
  EXPECT_EQ(delay->mppOutPort[0]->mValueCell, 4);
}

TEST(ModuleDefinitionPorts, OutputTurningAudioDropsItsFanOutList) {
  // Declared before the module and the memory, so it is destroyed last and the fake interface
  // stays installed for their whole lifetime.
  ScopedFakeMemoryCounts fake;
  std::unique_ptr<TSModul> m(MakeModule(125, 2, 4, kSignalEvent));  // Compare/Equal
  FakeMem mem;
  mem.owner = m.get();
  // Needed for the drop to happen at all: DropFanOutTargets is called only for an index below this
  // count, which is 0 by default.
  mem.fanOut = 4;
  m->mpMem = deftest::AsMem(&mem);
  for (int32_t i = 0; i < 4; ++i) m->mppOutPort[i]->mState = kPolyEvent;
  ModuleDefinition* def = GetModuleDefinition(125);
  // Taken from the definition's entries and not from the port states, so it names the same list
  // before and after the switch.
  const int32_t eventEntries = def->GetFanOutIndex(2);
  EXPECT_TRUE(def->SetOutPortMode(m.get(), true, 2));
  EXPECT_EQ(m->mppOutPort[2]->mState, kPolyAudio);
  EXPECT_EQ(mem.dropped, eventEntries);
  // Turning an output to event drops nothing.
  mem.dropped = -1;
  EXPECT_TRUE(def->SetOutPortMode(m.get(), false, 2));
  EXPECT_EQ(mem.dropped, -1);
  // The memory is declared after the module and destroyed first, so the pointer is cleared to keep
  // the module from holding the address of a dead object.
  m->mpMem = nullptr;
}

TEST(ModuleDefinitionPorts, OutputWithAudioEntryHasNoFanOutListToDrop) {
  ScopedFakeMemoryCounts fake;
  std::unique_ptr<TSModul> m(MakeModule(156, 2, 1, kSignalAudio));  // Mixer: its Out entry is audio
  FakeMem mem;
  mem.owner = m.get();
  mem.fanOut = 1;
  m->mpMem = deftest::AsMem(&mem);
  // The port is in event state and the memory has one list, so the switch does take place. Still
  // nothing is dropped, because the fan-out index follows the audio entry and is -1.
  m->mppOutPort[0]->mState = kPolyEvent;
  EXPECT_TRUE(GetModuleDefinition(156)->SetOutPortMode(m.get(), true, 0));
  EXPECT_EQ(mem.dropped, -1);
  m->mpMem = nullptr;
}

TEST(ModuleDefinitionMemory, SetMemoryCountsAndOutOfDateTests) {
  ScopedFakeMemoryCounts fake;
  // Divide switched from event to audio: 0 links / 3 cells become 2 / 1.
  std::unique_ptr<TSModul> m(MakeModule(114, 2, 1, kSignalEvent));
  ModuleDefinition* def = GetModuleDefinition(114);
  FakeMem mem;
  mem.owner = m.get();
  m->mpMem = deftest::AsMem(&mem);
  def->SetMemoryCounts(deftest::AsMem(&mem));
  EXPECT_EQ(mem.links, 0);
  EXPECT_EQ(mem.cells, 3);
  EXPECT_FALSE(def->InputLinkCountChanged(m.get()));
  EXPECT_FALSE(def->ValueCellCountChanged(m.get()));
  // Only the signal mode changes, the ports keep their states. The tests compare the counts stored
  // in the memory with those wanted for the module as it is now, so both report a difference until
  // SetMemoryCounts runs again.
  m->mSignalMode = kSignalAudio;
  EXPECT_TRUE(def->InputLinkCountChanged(m.get()));
  EXPECT_TRUE(def->ValueCellCountChanged(m.get()));
  def->SetMemoryCounts(deftest::AsMem(&mem));
  EXPECT_EQ(mem.links, 2);
  EXPECT_EQ(mem.cells, 1);
  EXPECT_FALSE(def->InputLinkCountChanged(m.get()));
  EXPECT_FALSE(def->ValueCellCountChanged(m.get()));
  // A memory without owner is left alone.
  FakeMem orphan;
  orphan.cells = 9;
  // The counts depend on the owner's shape, which is reached through GetOwner. Without an owner
  // there is nothing to derive them from.
  def->SetMemoryCounts(deftest::AsMem(&orphan));
  EXPECT_EQ(orphan.cells, 9);
  // A count the definition leaves unchanged is never out of date (Sine keeps its cells).
  std::unique_ptr<TSModul> sine(MakeModule(129, 1, 1, kSignalEvent));
  FakeMem sineMem;
  sineMem.owner = sine.get();
  sineMem.cells = 77;
  sine->mpMem = deftest::AsMem(&sineMem);
  GetModuleDefinition(129)->SetMemoryCounts(deftest::AsMem(&sineMem));
  EXPECT_EQ(sineMem.cells, 77);
  EXPECT_EQ(sineMem.links, 0);
  EXPECT_FALSE(GetModuleDefinition(129)->ValueCellCountChanged(sine.get()));
  m->mpMem = nullptr;
  sine->mpMem = nullptr;
}

TEST(ModuleDefinitionMemory, TerminalsAndStructuresAreNeverOutOfDate) {
  ScopedFakeMemoryCounts fake;
  for (int32_t type : {4, 9, 5, 6, 11, 12, 24}) {
    std::unique_ptr<TSModul> m(MakeModule(type, 1, 1, kSignalAudio));
    FakeMem mem;
    mem.owner = m.get();
    // With 99 in every count, a comparison with any real wanted count would report a difference. A
    // false answer thus means that the type has no wanted count, not that the numbers happened to
    // match.
    mem.links = 99;
    mem.cells = 99;
    mem.fanOut = 99;
    m->mpMem = deftest::AsMem(&mem);
    ModuleDefinition* def = GetModuleDefinition(type);
    EXPECT_FALSE(def->FanOutCountChanged(m.get())) << type;
    EXPECT_FALSE(def->InputLinkCountChanged(m.get())) << type;
    EXPECT_FALSE(def->ValueCellCountChanged(m.get())) << type;
    def->SetMemoryCounts(deftest::AsMem(&mem));
    EXPECT_EQ(mem.links, 99) << type;
    EXPECT_EQ(mem.cells, 99) << type;
    m->mpMem = nullptr;
  }
}

TEST(ModuleDefinitionMemory, MixerGrownToThreeChannelsIsOutOfDateUntilRebuilt) {
  ScopedFakeMemoryCounts fake;
  std::unique_ptr<TSModul> m(MakeModule(156, 2, 1, kSignalAudio));
  auto* def = static_cast<GIOPModuleDefinition*>(GetModuleDefinition(156));
  FakeMem mem;
  mem.owner = m.get();
  m->mpMem = deftest::AsMem(&mem);
  def->SetMemoryCounts(deftest::AsMem(&mem));
  // One link per channel and one cell more than there are channels: one channel gives 1 and 2,
  // three channels give 3 and 4 further down.
  EXPECT_EQ(mem.links, 1);
  EXPECT_EQ(mem.cells, 2);
  m.reset();
  std::unique_ptr<TSModul> grown(MakeModule(156, 6, 1, kSignalAudio));
  grown->mpMem = deftest::AsMem(&mem);
  // The same memory is handed to the larger module and still holds the counts of the one-channel
  // mixer, the state after a module has grown and before its memory is rebuilt.
  mem.owner = grown.get();
  EXPECT_TRUE(def->InputLinkCountChanged(grown.get()));
  EXPECT_TRUE(def->ValueCellCountChanged(grown.get()));
  // MakeModule copies the ids and cells of the catalogue entries, which do not tell the channels
  // apart, so they are assigned here for each port.
  for (int32_t i = 0; i < 6; ++i) def->AssignInPortRoutineId(grown.get(), i);
  def->AssignOutPortCell(grown.get(), 0);
  // Inputs come in pairs, and i / 2 is the channel. Even inputs are event inputs with routine id
  // 10256 + channel, odd ones are audio inputs with the channel as link index: input 4 gets 10258
  // and input 5 gets 2.
  const int32_t ids[] = {10256, 0, 10257, 1, 10258, 2};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(grown->mppInPort[i]->mRoutineId, ids[i]) << i;
  // Cell 3 is the last of the four cells 0..3 that SetMemoryCounts asks for below, so the stored
  // index and the count have to change together.
  EXPECT_EQ(grown->mppOutPort[0]->mValueCell, 3);
  def->SetMemoryCounts(deftest::AsMem(&mem));
  EXPECT_EQ(mem.links, 3);
  EXPECT_EQ(mem.cells, 4);
  EXPECT_FALSE(def->ValueCellCountChanged(grown.get()));
  grown->mpMem = nullptr;
}

// ---- port-group occupancy ----

TEST(PortGroupOccupancy, MixerGroupIsUsedWhenAnyOfItsInputsHasASource) {
  std::unique_ptr<TSModul> m(MakeModule(156, 6, 1, kSignalAudio));
  auto* def = static_cast<GIOPModuleDefinition*>(GetModuleDefinition(156));
  EXPECT_TRUE(def->IsInPortGroupFree(m.get(), 1));
  // Index 0 is a real source; an input without one holds -1. Input 3 belongs to group 1, which
  // covers inputs 2 and 3, so groups 0 and 2 stay free.
  m->mppInPort[3]->mSourceModuleIndex = 0;
  EXPECT_FALSE(def->IsInPortGroupFree(m.get(), 1));
  EXPECT_TRUE(def->IsInPortGroupFree(m.get(), 0));
  EXPECT_TRUE(def->IsInPortGroupFree(m.get(), 2));
  // Six inputs are groups 0 to 2; group 3 would begin at input 6.
  EXPECT_FALSE(def->IsInPortGroupFree(m.get(), 3));   // beyond the module's ports
  EXPECT_FALSE(def->IsInPortGroupFree(m.get(), -1));
  EXPECT_TRUE(def->IsOutPortGroupFree(m.get(), 5));   // no growing outputs: every group free
  m->mppInPort[3]->mSourceModuleIndex = -1;
}

TEST(PortGroupOccupancy, StereoPanChannelWithWiredOutputIsNotFree) {
  std::unique_ptr<TSModul> m(MakeModule(159, 3, 4, kSignalAudio));
  auto* def = static_cast<GIOPModuleDefinition*>(GetModuleDefinition(159));
  EXPECT_TRUE(def->IsPortGroupFree(m.get(), 0));
  m->mppOutPort[0]->mNumConnections = 1;
  EXPECT_TRUE(def->IsInPortGroupFree(m.get(), 0));
  // A group is free only when both of its sides are, so the wired output alone makes channel 0
  // used although its input has no source.
  EXPECT_FALSE(def->IsPortGroupFree(m.get(), 0));
  EXPECT_TRUE(def->IsPortGroupFree(m.get(), 1));
  // Each channel has two outputs, so output 3 is the second one of group 1.
  m->mppOutPort[3]->mNumConnections = 2;
  EXPECT_FALSE(def->IsOutPortGroupFree(m.get(), 1));
  m->mppOutPort[0]->mNumConnections = 0;
  m->mppOutPort[3]->mNumConnections = 0;
}

}  // namespace

namespace {

TEST(ModuleDefinitionGroups, ModuleOperationsReadTheModulesPortsAndMinimum) {
  auto* adder = static_cast<GIOPModuleDefinition*>(GetModuleDefinition(110));
  std::unique_ptr<TSModul> full(MakeModule(110, 40, 1, kSignalAudio));
  // 39 inputs leave room for exactly one more, which is enough for the adder's group of one input;
  // 40 is the limit per side.
  std::unique_ptr<TSModul> room(MakeModule(110, 39, 1, kSignalAudio));
  EXPECT_FALSE(adder->CanAddInPortGroup(full.get(), 0));
  EXPECT_TRUE(adder->CanAddInPortGroup(room.get(), 1));
  EXPECT_FALSE(adder->CanAddOutPortGroup(room.get(), 0));  // the output side does not grow
  // A missing module is answered with a refusal.
  EXPECT_FALSE(adder->CanAddInPortGroup(nullptr, 0));
  // The adder's definition sets a minimum of 2. The module's own value takes over only when it is
  // larger, as 5 is below.
  EXPECT_EQ(adder->GetMinPortGroups(room.get()), 2);
  room->mMinPortGroups = 5;
  EXPECT_EQ(adder->GetMinPortGroups(room.get()), 5);
}

}  // namespace
