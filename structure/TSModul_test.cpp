// Tests of the module tree: flag bytes, tree operations, queries, damaged-walk bounds, rate factors.
#include "structure/TSModul.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "structure/ModuleServices.h"
#include "structure/ModuleDefinition.h"
#include "structure/Port.h"
#include "structure/catalogue/ModuleTypeCatalogue.h"

namespace {

// A free-standing module of a type (no ensemble); the test owns it.
std::unique_ptr<TSModul> Make(int32_t type, TSModul* parent = nullptr) {
  // The parent is stored as a pointer only. The module does not enter the parent's child list, so
  // the returned pointer is its sole owner.
  auto m = std::make_unique<TSModul>(nullptr, parent, 1);
  m->mType = type;
  return m;
}

// A child of `parent` inserted into it; owned by the parent.
TSModul* Child(TSModul* parent, int32_t type, const char* name = "") {
  // Constructing with a parent does not insert the module, so insertion is a separate step. EXPECT
  // is used because ASSERT returns without a value, which cannot compile in a function that
  // returns a pointer. After a failed insertion m is still returned, with no owner.
  auto* m = new TSModul(nullptr, parent, 1);
  m->mType = type;
  m->mName = name;
  EXPECT_TRUE(parent->InsertChildModule(m));
  return m;
}

// Comparing bit patterns makes a float test exact: a difference in the last bit fails, and so does
// 0.0 against -0.0, which == would accept.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

// ---------------------------------------------------------------- flag bytes

struct FlagCase {
  const char* what;
  int32_t type;
  std::function<void(TSModul&)> act;
  int byte;      // 0..3 for bytes 1..4
  uint8_t mask;  // bits the action sets
};

TEST(TSModulFlags, EachSetterWritesOnlyItsBits) {
  // Masks follow from the value written. The remote type sits in the top two bits of the first
  // byte, so 1 gives 0x40 and 2 gives 0x80. The mode keeps its low two bits: 5 is binary 101,
  // which leaves 01. Mode, law and quality all land in the low bits of the second byte.
  const std::vector<FlagCase> cases = {
      {"mute", 40, [](TSModul& m) { m.SetMuted(true); }, 0, 0x08},
      {"remote on (Fader)", 20, [](TSModul& m) { m.SetRemote(true); }, 0, 0x20},
      {"remote type note", 20, [](TSModul& m) { m.SetRemoteType(2); }, 0, 0x80},
      {"remote type poly AT", 20, [](TSModul& m) { m.SetRemoteType(1); }, 0, 0x40},
      {"mode 3", 154, [](TSModul& m) { m.SetModeBits(3, false); }, 1, 0x03},
      {"mode 5 keeps two bits", 154, [](TSModul& m) { m.SetModeBits(5, false); }, 1, 0x01},
      {"law alias", 158, [](TSModul& m) { m.SetLaw(2, false); }, 1, 0x02},
      {"wrap", 154, [](TSModul& m) { m.SetWrapBit(1, false); }, 1, 0x04},
      {"panel to MIDI", 20, [](TSModul& m) { m.SetPanelToMidi(true); }, 1, 0x80},
      {"incremental", 20, [](TSModul& m) { m.SetIncremental(true); }, 2, 0x01},
      {"remote to MIDI", 20, [](TSModul& m) { m.SetRemoteToMidi(true); }, 2, 0x02},
      {"voice reduction", 9, [](TSModul& m) { m.SetAutoVoiceReduction(true); }, 2, 0x04},
      {"quality 2", 220, [](TSModul& m) { m.SetQuality(2); }, 1, 0x02},
  };
  for (const FlagCase& c : cases) {
    auto m = Make(c.type);
    ModuleFlags before = m->mFlags;
    c.act(*m);
    for (int b = 0; b < kNumFlagBytes; ++b) {
      // Building on the bytes as they were before the action keeps the test independent of a
      // type's default flags.
      const uint8_t expect = b == c.byte ? static_cast<uint8_t>(before.bytes[b] | c.mask) : before.bytes[b];
      EXPECT_EQ(m->mFlags.bytes[b], expect) << c.what << " byte " << (b + 1);
    }
  }
}

TEST(TSModulFlags, ClearingKeepsReservedBitsAsRead) {
  auto m = Make(20);
  // Starting from all ones turns a wrongly cleared bit into a failure. Worked out, the first byte
  // ends as 0xD7, the second as 0xF8 and the third as 0xFE, while the fourth is not touched by
  // these calls.
  for (uint8_t& b : m->mFlags.bytes) b = 0xFF;
  m->SetMuted(false);
  m->SetRemote(false);
  m->SetWrapBit(0, false);
  m->SetModeBits(0, false);
  m->SetIncremental(false);
  EXPECT_EQ(m->mFlags.bytes[0], 0xFF & ~0x08 & ~0x20);
  EXPECT_EQ(m->mFlags.bytes[1], 0xFF & ~0x04 & ~0x03);
  EXPECT_EQ(m->mFlags.bytes[2], 0xFF & ~0x01);
  EXPECT_EQ(m->mFlags.bytes[3], 0xFF);
}

TEST(TSModulFlags, EngineMuteMarkIsSeparateFromStoredMute) {
  auto m = Make(40);
  m->SetEngineMuted(true);
  EXPECT_TRUE(m->IsMutedForEngine());
  EXPECT_FALSE(m->IsMuted());
  EXPECT_EQ(m->mFlags.bytes[0] & kFlag1Muted, 0);
  m->SetMuted(true);
  // The engine mark goes while the stored mute stays on, and the engine still sees the module as
  // muted: either of the two is enough for IsMutedForEngine.
  m->SetEngineMuted(false);
  EXPECT_TRUE(m->IsMuted());
  EXPECT_TRUE(m->IsMutedForEngine());
}

TEST(TSModulFlags, RemoteOnlyForRemoteTypesAndTypeRangeChecked) {
  for (int32_t t : {12, 20, 22, 23, 24, 25, 33}) {
    auto m = Make(t);
    EXPECT_TRUE(m->SetRemote(true)) << t;
    EXPECT_TRUE(m->IsRemote()) << t;
  }
  for (int32_t t : {9, 21, 36, 100, 300}) {
    auto m = Make(t);
    EXPECT_FALSE(m->SetRemote(true)) << t;
    EXPECT_FALSE(m->IsRemote()) << t;
  }
  // Value 3 would fit in the two-bit field, so masking alone would let it through; the setter has
  // to check the range and keep the earlier 2.
  auto m = Make(20);
  m->SetRemoteType(2);
  m->SetRemoteType(3);  // out of range: unchanged
  m->SetRemoteType(-1);
  EXPECT_EQ(m->GetRemoteType(), 2);
}

TEST(TSModulFlags, SuspendKeepsTheRealQualityUntilResume) {
  auto m = Make(222);
  m->SetQuality(2);
  m->SuspendSamplePlayback();
  EXPECT_EQ(m->GetQuality(), kQualityPending);
  EXPECT_EQ(m->mWaitingForSamples, 1);
  m->SuspendSamplePlayback();  // a second suspend must not save "pending" as the quality
  EXPECT_EQ(m->mStoredQuality, 2);
  m->ResumeSamplePlayback();
  EXPECT_EQ(m->GetQuality(), 2);
  EXPECT_EQ(m->mWaitingForSamples, 0);
}

TEST(TSModulFlags, MonoSwitchOnlyWhereTheCatalogueAllowsIt) {
  const ModuleTypeDescriptor* d = nullptr;
  int32_t allowed = 0, refused = 0;
  // Picks the first type of each kind from the catalogue instead of fixing ids, so the test holds
  // as long as both kinds exist. Zero means not found yet, and the scan stops once both are set.
  for (int32_t t = kFirstModuleTypeId; t <= kLastModuleTypeId && (allowed == 0 || refused == 0); ++t) {
    d = GetModuleTypeDescriptor(t);
    if (d == nullptr) continue;
    if (d->mayBecomeMonophonic != 0 && allowed == 0) allowed = t;
    if (d->mayBecomeMonophonic == 0 && refused == 0) refused = t;
  }
  ASSERT_NE(allowed, 0);
  ASSERT_NE(refused, 0);
  auto a = Make(allowed);
  a->DoMonoSwitch();
  EXPECT_EQ(a->mFlags.bytes[2], kFlag3Monophonic);
  auto r = Make(refused);
  r->DoMonoSwitch();
  EXPECT_FALSE(r->IsMonophonic());
}

// ---------------------------------------------------------------- tree

class TreeTest : public ::testing::Test {
 protected:
  // root(9) { macro(4) "M" { a(300) "A", b(20) "B" }, c(25) "C", inst(9 as plain type) }
  void SetUp() override {
    // Child order matters to the tests below: the root holds M then C, and M holds A then B. So do
    // the types, since the lookups and control counts rely on them.
    root = Make(4);
    root->mName = "Root";
    macro = Child(root.get(), 4, "M");
    a = Child(macro, 300, "A");
    b = Child(macro, 20, "B");
    c = Child(root.get(), 25, "C");
  }
  std::unique_ptr<TSModul> root;
  TSModul* macro = nullptr;
  TSModul* a = nullptr;
  TSModul* b = nullptr;
  TSModul* c = nullptr;
};

TEST_F(TreeTest, WalkIsPreOrderAndStops) {
  std::vector<TSModul*> seen;
  root->Walk([&](TSModul* m) {
    seen.push_back(m);
    return true;
  });
  EXPECT_EQ(seen, (std::vector<TSModul*>{root.get(), macro, a, b, c}));
  seen.clear();
  EXPECT_FALSE(root->Walk([&](TSModul* m) {
    seen.push_back(m);
    // Stopping at A leaves B and C unvisited, yet A itself is counted: root, M and A make 3. The
    // false also comes back as the result of Walk.
    return m != a;
  }));
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(root->CountSubtree(), 5);
}

TEST_F(TreeTest, InsertRefusesCyclesDuplicatesAndFullMacros) {
  EXPECT_FALSE(a->InsertChildModule(root.get()));  // an ancestor
  EXPECT_FALSE(macro->InsertChildModule(macro));   // itself
  EXPECT_FALSE(root->InsertChildModule(a));        // already a child of another module
  EXPECT_FALSE(macro->InsertChildModule(a));       // already there
  EXPECT_FALSE(root->InsertChildModule(nullptr));
  EXPECT_EQ(macro->mNumChildren, 2);
  auto full = Make(4);
  for (int32_t i = 0; i < kMaxChildren; ++i) Child(full.get(), 40);
  // A refused module stays with the caller, so extra is deleted by hand although it was built with
  // full as its parent.
  auto* extra = new TSModul(nullptr, full.get(), 1);
  EXPECT_FALSE(full->InsertChildModule(extra));
  delete extra;
  EXPECT_EQ(full->mNumChildren, kMaxChildren);
}

TEST_F(TreeTest, DetachKeepsTheObjectAndAllowsReinsertion) {
  ASSERT_TRUE(root->DetachChild(macro));
  EXPECT_EQ(root->IndexOfChild(macro), -1);
  EXPECT_EQ(root->CountSubtree(), 2);
  EXPECT_FALSE(root->DetachChild(macro));
  // C has type 25 rather than 4 and still accepts a child. The root then counts itself, C, M, A
  // and B.
  ASSERT_TRUE(c->InsertChildModule(macro));  // moved below another parent
  EXPECT_EQ(macro->mpParent, c);
  EXPECT_EQ(root->CountSubtree(), 5);
}

// Traced by position: d at 0 gives d, M, C; e at 99 is clamped to the end, giving d, M, C, e; f at
// -3 is clamped to 0, giving f, d, M, C, e.
TEST_F(TreeTest, InsertAtAnIndexIsClamped) {
  TSModul* d = new TSModul(nullptr, root.get(), 1);
  ASSERT_TRUE(root->InsertChildModuleAt(d, 0));
  TSModul* e = new TSModul(nullptr, root.get(), 1);
  ASSERT_TRUE(root->InsertChildModuleAt(e, 99));
  TSModul* f = new TSModul(nullptr, root.get(), 1);
  ASSERT_TRUE(root->InsertChildModuleAt(f, -3));
  ASSERT_EQ(root->mNumChildren, 5);
  EXPECT_EQ(root->mppChild[0], f);
  EXPECT_EQ(root->mppChild[1], d);
  EXPECT_EQ(root->mppChild[2], macro);
  EXPECT_EQ(root->mppChild[4], e);
}

TEST_F(TreeTest, DeleteChildRemovesTheWholeSubtree) {
  root->DeleteChild(macro, 1, 0);
  EXPECT_EQ(root->mNumChildren, 1);
  EXPECT_EQ(root->mppChild[0], c);
  // The fixture's macro, a and b must not be read through after the first call; macro is passed
  // here just as a value to look up.
  root->DeleteChild(macro, 1, 0);  // no longer a child: nothing happens
  EXPECT_EQ(root->mNumChildren, 1);
}

TEST_F(TreeTest, FindByTypeAndCtrlId) {
  EXPECT_EQ(root->FindByType(300), a);
  // The root and M both have type 4; the search begins with the module itself, so the root is
  // found before M.
  EXPECT_EQ(root->FindByType(4), root.get());
  EXPECT_EQ(macro->FindByType(25), nullptr);

  // Control parameters are opaque to the structure: ids come from the installed service.
  struct FakeCtrl : ICtrlParamService {
    std::map<const TCtrlParam*, int32_t> ids;
    int32_t GetConnectionId(const TCtrlParam* p) const override {
      auto it = ids.find(p);
      return it != ids.end() ? it->second : -1;
    }
  } fake;
  // These ints only lend distinct addresses as map keys; nothing may read them as a TCtrlParam.
  int32_t tokens[3];
  auto* p1 = reinterpret_cast<TCtrlParam*>(&tokens[0]);
  auto* p2 = reinterpret_cast<TCtrlParam*>(&tokens[1]);
  auto* p3 = reinterpret_cast<TCtrlParam*>(&tokens[2]);
  fake.ids = {{p1, 7}, {p2, 8}, {p3, 9}};
  SetCtrlParamService(&fake);
  b->mpCtrlParam = p1;
  c->mpCtrlParam = p2;
  c->mpCtrlParam2 = p3;
  EXPECT_EQ(root->FindByCtrlId(7), b);
  EXPECT_EQ(root->FindByCtrlId(9), c);  // the second parameter counts too
  EXPECT_EQ(macro->FindByCtrlId(8), nullptr);
  EXPECT_EQ(root->FindByCtrlId(-5), nullptr);
  // The fixture destroys the tree after this body ends, when tokens and fake are already gone. The
  // modules must not still hold these pointers then, and the service must no longer refer to fake.
  b->mpCtrlParam = c->mpCtrlParam = c->mpCtrlParam2 = nullptr;
  SetCtrlParamService(nullptr);
}

TEST_F(TreeTest, CollectNamesFromTargetUpToStart) {
  std::vector<TStr> names;
  ASSERT_TRUE(root->CollectNames(names, b));
  ASSERT_EQ(names.size(), 3u);
  EXPECT_TRUE(names[0] == TStr("B"));
  EXPECT_TRUE(names[1] == TStr("M"));
  EXPECT_TRUE(names[2] == TStr("Root"));
  names.clear();
  // C hangs from the root, not from M. A failed search has to leave names empty, without a partial
  // path.
  EXPECT_FALSE(macro->CollectNames(names, c));  // not below the start
  EXPECT_TRUE(names.empty());
}

TEST_F(TreeTest, SelectionQueries) {
  int32_t i1, i2;
  auto* instrA = reinterpret_cast<TInstr*>(&i1);
  auto* instrB = reinterpret_cast<TInstr*>(&i2);
  root->Walk([&](TSModul* m) {
    m->mpInstr = instrA;
    return true;
  });
  EXPECT_EQ(root->GetSingleSelected(), nullptr);
  EXPECT_EQ(root->GetSelectionInstrument(), instrA);  // none selected: the module's own
  a->Select();
  EXPECT_EQ(root->GetSingleSelected(), a);
  c->Select();
  // A and C are both selected, so there is no single module, but they still share instrA and the
  // instrument remains unambiguous.
  EXPECT_EQ(root->GetSingleSelected(), nullptr);
  EXPECT_EQ(root->GetSelectionInstrument(), instrA);
  c->mpInstr = instrB;
  EXPECT_EQ(root->GetSelectionInstrument(), nullptr);  // spans two instruments
  root->DeselectAll();
  EXPECT_EQ(a->mSelected + c->mSelected, 0);
  // The tree outlives i1 and i2, so the pointers to them are cleared before the body returns.
  root->Walk([](TSModul* m) {
    m->mpInstr = nullptr;
    return true;
  });
}

TEST_F(TreeTest, CountsControlsBelowWithTwoForXY) {
  // Fader B (1) and XY C (2); the Macro and the filter carry none.
  EXPECT_EQ(root->CountControlsBelow(), 3);
  EXPECT_EQ(macro->CountControlsBelow(), 1);
}

TEST_F(TreeTest, SoloIsExclusiveAndNeverOnTheRoot) {
  root->SetSolo(true);
  EXPECT_FALSE(root->IsSolo());
  // A sits in M and C directly under the root, so the next call shows that solo is exclusive over
  // the whole tree and not just among siblings.
  a->SetSolo(true);
  c->SetSolo(true);
  EXPECT_FALSE(a->IsSolo());
  EXPECT_TRUE(c->IsSolo());
  b->SetSolo(false);  // clears the whole structure
  EXPECT_FALSE(c->IsSolo());
}

TEST_F(TreeTest, LoopGuardReachesTheWholeSubtreeAndNewChildrenInheritIt) {
  // Modules start with event loops disabled, as lone shows below, so passing false is a real
  // change that has to arrive at each module.
  root->SetEventLoopsDisabled(false);
  root->Walk([](TSModul* m) {
    EXPECT_EQ(m->mEventLoopsDisabled, 0);
    return true;
  });
  TSModul* d = Child(macro, 40);
  EXPECT_EQ(d->mEventLoopsDisabled, 0);
  auto lone = Make(40);
  EXPECT_EQ(lone->mEventLoopsDisabled, 1);
}

TEST(TSModulDamage, WalksOfADamagedTreeEnd) {
  auto root = Make(4);
  TSModul* m = Child(root.get(), 4);
  TSModul* n = Child(m, 4);
  // Damage: n lists its own parent m as a child, and m's parent pointer is n (a cycle
  // through the parent chain).
  Child(n, 40);                        // gives n room for more entries
  // Written straight into the array because InsertChildModule refuses an ancestor.
  n->mppChild[n->mNumChildren++] = m;
  m->mpParent = n;
  int32_t visits = 0;
  m->Walk([&](TSModul*) {
    ++visits;
    return true;
  });
  // n lists m and m names n as its parent, so the link looks consistent from both sides and a
  // parent check alone cannot end the walk. Going round the cycle, m and the leaf share one depth
  // and n has the next to itself. At most two modules therefore fall on each of kMaxWalkDepth + 1
  // levels.
  EXPECT_LE(visits, 2 * (TSModul::kMaxWalkDepth + 1));
  EXPECT_EQ(root->CountSubtree(), 1);  // m's parent is no longer root: skipped
  // Repair so the destructor deletes each module once.
  --n->mNumChildren;
  m->mpParent = root.get();
}

TEST(TSModulCreate, EveryCatalogueTypeBuildsWithinThePortLimits) {
  auto parent = Make(4);
  int32_t built = 0;
  // The range starts at 0 and runs one past the last id, so that ids without a descriptor come up
  // too; CreateByType must return null for them.
  for (int32_t t = 0; t <= kLastModuleTypeId + 1; ++t) {
    std::unique_ptr<TSModul> m(TSModul::CreateByType(parent.get(), t, 1));
    const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(t);
    if (d == nullptr) {
      EXPECT_EQ(m, nullptr) << t;
      continue;
    }
    ASSERT_NE(m, nullptr) << t;
    ++built;
    EXPECT_EQ(m->mType, t);
    EXPECT_EQ(m->mpParent, parent.get());
    EXPECT_EQ(parent->IndexOfChild(m.get()), -1);  // created, not inserted
    EXPECT_LE(m->mNumInPorts, 40) << t;
    EXPECT_LE(m->mNumOutPorts, 40) << t;
    for (int32_t i = 0; i < m->mNumInPorts; ++i) EXPECT_EQ(m->mppInPort[i]->GetOwner(), m.get());
    // Comparing two booleans checks both directions: types 225 and 344 must have grain properties,
    // and no other type may.
    EXPECT_EQ(m->mpGrainProps != nullptr, t == 225 || t == 344) << t;
    EXPECT_EQ(m->mRecordVersion, kCurrentModuleRecordVersion);
  }
  // Adding or removing a catalogue type means changing this number. It also keeps the loop from
  // passing when the lookups find nothing.
  EXPECT_EQ(built, 256);  // every type of the catalogue
}

TEST(TSModulCreate, GrowingGroupInputsTakeTheRoutineIdOfTheirIndex) {
  auto parent = Make(4);
  std::unique_ptr<TSModul> adder(TSModul::CreateByType(parent.get(), 110, 1));
  ASSERT_NE(adder, nullptr);
  ASSERT_GE(adder->mNumInPorts, 2);
  ModuleDefinition* def = adder->GetDefinition();
  ASSERT_NE(def, nullptr);
  for (int32_t i = 0; i < adder->mNumInPorts; ++i) {
    EXPECT_EQ(adder->mppInPort[i]->mRoutineId, def->GetInPortRoutineId(i)) << i;
  }
  // A definition that gave the same id for each index would pass the loop above, so two inputs are
  // compared directly. This is why at least two are asserted.
  EXPECT_NE(adder->mppInPort[0]->mRoutineId, adder->mppInPort[1]->mRoutineId);
}

// ---------------------------------------------------------------- sinks and activity

// Adds an input and an output to a module (ports are owned by it).
void AddPorts(TSModul* m, int32_t ins, int32_t outs) {
  // Overwrites the port arrays instead of extending them, so call it once, on a module without
  // ports. A count of 0 works, since new[] accepts a length of zero.
  m->mppInPort = new TInPort*[ins];
  for (int32_t i = 0; i < ins; ++i) m->mppInPort[i] = new TInPort(m);
  m->mNumInPorts = ins;
  m->mppOutPort = new TOutPort*[outs];
  for (int32_t i = 0; i < outs; ++i) m->mppOutPort[i] = new TOutPort(m);
  m->mNumOutPorts = outs;
}

TEST(TSModulSinks, CyclesOfWiresEnd) {
  auto root = Make(4);
  TSModul* x = Child(root.get(), 110);
  TSModul* y = Child(root.get(), 110);
  AddPorts(x, 1, 1);
  AddPorts(y, 1, 1);
  // Connect is called on the input and takes the output that feeds it; 0 means success. Here y
  // feeds x, and the next line closes the ring with x feeding y.
  ASSERT_EQ(x->mppInPort[0]->Connect(y->mppOutPort[0]), 0);
  ASSERT_EQ(y->mppInPort[0]->Connect(x->mppOutPort[0]), 0);
  EXPECT_FALSE(x->ReachesSink());
  x->SetInactive(true);
  y->SetInactive(true);
  // With true, Activate requires a reachable sink, which this ring lacks, so x stays inactive. The
  // next test wakes the same kind of ring with false.
  EXPECT_FALSE(x->Activate(true));
  EXPECT_TRUE(x->IsInactive());
  // A sink on the loop is found, and marks from the earlier search do not hide it.
  TSModul* out = Child(root.get(), kTypeAudioOut);
  AddPorts(out, 1, 0);
  ASSERT_EQ(out->mppInPort[0]->Connect(y->mppOutPort[0]), 0);
  // The path runs from x to y to out, so y reaches the sink directly and x through y.
  EXPECT_TRUE(x->ReachesSink());
  EXPECT_TRUE(y->ReachesSink());
}

TEST(TSModulSinks, ActivateClearsInactiveAlongAFeedingCycle) {
  auto root = Make(4);
  TSModul* x = Child(root.get(), 110);
  TSModul* y = Child(root.get(), 110);
  AddPorts(x, 1, 1);
  AddPorts(y, 1, 1);
  ASSERT_EQ(x->mppInPort[0]->Connect(y->mppOutPort[0]), 0);
  ASSERT_EQ(y->mppInPort[0]->Connect(x->mppOutPort[0]), 0);
  x->SetInactive(true);
  y->SetInactive(true);
  EXPECT_TRUE(x->Activate(false));  // y feeds x; y's feeder x is already active again
  EXPECT_FALSE(x->IsInactive());
  EXPECT_FALSE(y->IsInactive());
  TSModul* z = Child(root.get(), 110);
  z->SetInactive(true);
  z->SetMuted(true);
  EXPECT_FALSE(z->Activate(false));  // muted: stays inactive
  EXPECT_TRUE(z->IsInactive());
}

TEST(TSModulSinks, TerminalMuteReachesTheParentPortAndEnds) {
  auto root = Make(4);
  TSModul* macro = Child(root.get(), kTypeMacro);
  AddPorts(macro, 1, 1);
  TSModul* in = Child(macro, kTypeIn);
  // Index 0 ties a terminal to port 0 of the macro: an input port for In, an output port for Out.
  // Inside the macro the directions flip, so In carries one output and Out one input.
  in->mTerminalIndex = 0;
  AddPorts(in, 0, 1);
  TSModul* out = Child(macro, kTypeOut);
  out->mTerminalIndex = 0;
  AddPorts(out, 1, 0);
  in->SetMuted(true);
  EXPECT_TRUE(in->IsMuted());
  EXPECT_TRUE(macro->mppInPort[0]->IsMuted());
  out->SetMuted(true);
  EXPECT_TRUE(macro->mppOutPort[0]->IsMuted());
  in->SetMuted(false);
  EXPECT_FALSE(in->IsMuted());
  EXPECT_FALSE(macro->mppInPort[0]->IsMuted());
  // A Macro mutes its terminals; its inputs must be bound again.
  macro->SetMuted(true);
  // The In terminal was unmuted just before, so its mute here comes from the macro; the Out
  // terminal is still muted from its own call.
  EXPECT_TRUE(in->IsMuted());
  EXPECT_TRUE(out->IsMuted());
  EXPECT_NE(macro->mppInPort[0]->mFlags & kInNeedsUpdate, 0u);
}

TEST(TSModulSinks, SinkKinds) {
  auto out = Make(kTypeAudioOut);
  EXPECT_TRUE(out->IsSink());
  auto dev = Make(110);
  EXPECT_FALSE(dev->IsSink());
  // Type 110 is no sink by itself; the device output mark makes it one, so IsSink depends on more
  // than the type.
  dev->SetDeviceOutput(true);
  EXPECT_TRUE(dev->IsSink());
}

// ---------------------------------------------------------------- rate factors

struct RateCase {
  int32_t type;
  double expect;  // computed in double, then rounded to float
};

TEST(RateFactor, TableByType) {
  const double r = 44100.0;
  const double c = 400.0;
  // Keep 0.001f and 0.001 distinct in the rows. At 44100 the double constant gives about
  // 44.0999985 after rounding to float, while the float constant gives about 44.1000023, one step
  // higher, and the comparison is by bits.
  const std::vector<RateCase> cases = {
      {170, 2 / r},   {174, 2 / r},   {178, 2 / r},   {182, 2 / r},   {187, 2 / r},  {195, 2 / r},
      {205, 2 / r},   {241, 2 / r},   {303, 2 / r},   {305, 2 / r},   {307, 2 / r},  {309, 2 / r},
      {314, 2 / r},   {448, 2 / r},   {175, 4 / r},   {177, 4 / r},   {179, 4 / r},  {181, 4 / r},
      {196, 4 / r},   {197, 4 / r},   {198, 5 / r},   {199, 5 / r},   {200, 6 / r},  {201, 6 / r},
      {202, 8 / r},   {203, 8 / r},   {183, 256 / r}, {186, 256 / r}, {321, 1000 / r}, {419, 1000 / r},
      {26, r * 0.001f}, {320, r * 0.001}, {340, r * 0.001f}, {344, r * 0.001f}, {452, r * 0.001},
      {28, std::pow(0.75, 25 / r)}, {31, std::pow(0.75, 25 / r)},
      {260, 2 / c},   {261, 1 / c},   {420, 1 / c},   {453, 1 / c},
      {204, 1 / r},   {262, 1 / r},   {373, 1 / r},   {302, 1 / r},  {9, 1 / r},
  };
  for (const RateCase& k : cases) {
    // The expected value is rounded to float once, at the end; rounding an intermediate step could
    // change the last bit.
    EXPECT_EQ(Bits(ComputeRateFactor(k.type, 44100, 400)), Bits(static_cast<float>(k.expect))) << k.type;
  }
  // The ids from 300 to 319 left out here have other factors in the table above: 302 uses 1 / r,
  // while 303, 305, 307, 309 and 314 use 2 / r.
  for (int32_t t : {300, 301, 304, 306, 308, 310, 311, 312, 313, 315, 316, 317, 318, 319}) {
    EXPECT_EQ(Bits(ComputeRateFactor(t, 44100, 400)), Bits(static_cast<float>(6.283f / r))) << t;
  }
}

TEST(RateFactor, ExactBitPatterns) {
  // The filter constant is the float 6.283 (bits 40C90E56), not 2 pi.
  EXPECT_EQ(Bits(6.283f), 0x40C90E56u);
  // 6.283 and 2 pi differ by about 3 parts in 100,000, far more than float rounding can hide.
  EXPECT_NE(Bits(ComputeRateFactor(300, 44100, 400)),
            Bits(static_cast<float>(2.0 * 3.14159265358979323846 / 44100.0)));
  // Golden bit patterns at 44100 Hz and control rate 400.
  EXPECT_EQ(Bits(ComputeRateFactor(300, 44100, 400)), Bits(static_cast<float>(6.283f / 44100.0)));
  // Literal patterns do not depend on the test's own arithmetic, unlike the table, which repeats
  // the formulas.
  EXPECT_EQ(Bits(ComputeRateFactor(170, 44100, 400)), 0x383E37C6u);  // 2 / 44100
  EXPECT_EQ(Bits(ComputeRateFactor(999, 48000, 400)), 0x37AEC33Eu);  // 1 / 48000
  // Type 260 follows the control rate: 2 / 400 is 0.005, and the 44100 plays no part.
  EXPECT_EQ(Bits(ComputeRateFactor(260, 44100, 400)), 0x3BA3D70Au);  // 2 / 400
}

}  // namespace
