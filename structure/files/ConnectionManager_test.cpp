// Tests of the internal-connection tables with stand-in control parameters.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "platform/MessageBox.h"
#include "structure/ModuleServices.h"
#include "structure/TConnectionManager.h"
#include "structure/files/StructureFilesTestSupport.h"

namespace {

using namespace commands_test;

// A control parameter as the tables see it.
struct FakeParam {
  int32_t id = -1;
  bool hasList = false;
  // The constructor fills the slots with -1, since the zeros from the braces would read as
  // connection id 0.
  std::array<int32_t, 16> slots{};
  int32_t count = 0;
  float position[2] = {-1.0f, -1.0f};
  int32_t setCount = 0;
  FakeParam() { slots.fill(-1); }
  // Appends at slot count, at most 16 times. Build the list before any removal, because
  // RemoveConnectionId lowers count without closing the gap.
  void Receive(int32_t from) {
    hasList = true;
    slots[static_cast<size_t>(count++)] = from;
  }
};
// The TCtrlParam pointers in these tests are really FakeParam addresses, so they may only be
// passed back through the two interfaces and never dereferenced as a TCtrlParam.
FakeParam* F(const TCtrlParam* p) { return reinterpret_cast<FakeParam*>(const_cast<TCtrlParam*>(p)); }

// One object serves both interfaces, so a test can set up ids and read back deliveries in the same
// place.
struct FakeParams : IConnectionParams, ICtrlParamService {
  int32_t GetConnectionId(const TCtrlParam* p) const override { return p != nullptr ? F(p)->id : -1; }
  void SetConnectionId(TCtrlParam* p, int32_t id) override { F(p)->id = id; }
  bool HasReceiveList(const TCtrlParam* p) const override { return F(p)->hasList; }
  int32_t GetReceiveCount(const TCtrlParam* p) const override { return F(p)->count; }
  int32_t GetReceiveId(const TCtrlParam* p, int32_t k) const override { return F(p)->slots[static_cast<size_t>(k)]; }
  void ReplaceReceiveId(TCtrlParam* p, int32_t o, int32_t n) override {
    for (auto& s : F(p)->slots)
      if (s == o) s = n;
  }
  // Clears each slot that holds the id, so a list of 5, 5 drops from count 2 to 0 in one call. The
  // list itself stays until DeleteReceiveList.
  void RemoveConnectionId(TCtrlParam* p, int32_t id) override {
    FakeParam* f = F(p);
    for (auto& s : f->slots)
      if (s == id) {
        s = -1;
        --f->count;
      }
  }
  void DeleteReceiveList(TCtrlParam* p) override { F(p)->hasList = false; }
  // Counting the calls lets a test tell a value set twice from one set once, and a skipped
  // receiver from one given its old value.
  void SetPosition(TCtrlParam* p, float v, int32_t axis) override {
    F(p)->position[axis] = v;
    ++F(p)->setCount;
  }
  bool IsInternalMidiSendOn(const TSModul*) const override { return true; }
  void ReceiveInternalMidi(TSModul* instrument, int32_t kind, int32_t number, float value) override {
    // Recorded before forwarding, so the vector shows nested deliveries in the order they began.
    // The limit of 1000 turns an endless chain into a failed comparison instead of a stack
    // overflow.
    received.push_back(instrument);
    // An instrument whose MIDI output plays what it receives sends it on at once.
    if (forwardTo != nullptr && received.size() < 1000) forwardTo->DeliverInternalMidi(instrument, kind, number, value);
  }
  std::vector<TSModul*> received;
  TConnectionManager* forwardTo = nullptr;
};

class ConnectionTest : public files_test::FilesTest {
 public:
  void SetUp() override {
    SetConnectionParams(&fake);
    SetCtrlParamService(&fake);
  }
  // The parameters are locals of the test body and are gone by now, so every module must drop its
  // pointer before the ensemble is torn down. The services are unset because the fake dies with
  // the fixture.
  void TearDown() override {
    Root()->Walk([](TSModul* m) {
      m->mpCtrlParam = nullptr;
      return true;
    });
    SetConnectionParams(nullptr);
    SetCtrlParamService(nullptr);
  }
  // The parameter must outlive its use by the module. The module is not entered in the connection
  // tables; tests do that themselves.
  TSModul* WithParam(TSModul* parent, int32_t type, FakeParam& p) {
    TSModul* m = Add(parent, type);
    m->mpCtrlParam = reinterpret_cast<TCtrlParam*>(&p);
    return m;
  }
  TConnectionManager& Cm() { return *ensemble->GetConnections(); }
  FakeParams fake;
};

TEST_F(ConnectionTest, ModuleTableHoldsTwoHundredFiftySix) {
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scoped(&sink);
  // These modules have no parent, so the vector owns them.
  std::vector<std::unique_ptr<TSModul>> modules;
  for (int i = 0; i < 257; ++i) {
    modules.push_back(std::unique_ptr<TSModul>(TSModul::CreateByType(nullptr, kInvert, 0)));
    Cm().AddConnection(modules.back().get());
  }
  EXPECT_EQ(Cm().GetModuleCount(), 256);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text, "Too many internal connections (max. 256)");
  // Removal closes the gap: modules[2] moves up to index 1, and the freed place takes the module
  // that was refused before.
  Cm().RemoveConnection(modules[1].get());
  EXPECT_EQ(Cm().GetModuleAt(0), modules[0].get());
  EXPECT_EQ(Cm().GetModuleAt(1), modules[2].get());
  Cm().AddConnection(modules[256].get());
  EXPECT_EQ(Cm().GetModuleCount(), 256);
  EXPECT_TRUE(Cm().ContainsModule(modules[256].get()));
  EXPECT_FALSE(Cm().ContainsModule(nullptr));
  // Empties the table before the vector frees the modules it points to. modules[1] is already out,
  // and removing it again changes nothing.
  for (auto& m : modules) Cm().RemoveConnection(m.get());
  EXPECT_EQ(Cm().GetModuleCount(), 0);
}

TEST_F(ConnectionTest, MorphListRejectsAThirtyThirdEntry) {
  std::vector<std::unique_ptr<TSModul>> modules;
  for (int i = 0; i < 33; ++i) {
    modules.push_back(std::unique_ptr<TSModul>(TSModul::CreateByType(nullptr, kInvert, 0)));
    // The first 32 calls answer true, the one with i = 32 false.
    EXPECT_EQ(Cm().AddMorphing(modules.back().get()), i < 32);
  }
  EXPECT_TRUE(Cm().AddMorphing(modules[0].get()));  // already there: nothing added
  EXPECT_EQ(Cm().GetMorphCount(), 32);
  Cm().RemoveMorphing(modules[0].get());
  EXPECT_EQ(Cm().GetMorph(0), modules[1].get());
  EXPECT_FALSE(Cm().IsMorphListLocked());
  Cm().Clear();
  EXPECT_EQ(Cm().GetMorphCount(), 0);
}

TEST_F(ConnectionTest, ValuesReachReceiversButNotTheSender) {
  FakeParam s, r, self;
  s.id = 5;
  r.id = 6;
  r.Receive(5);
  r.Receive(5);
  self.id = 7;
  self.Receive(7);
  TSModul* sm = WithParam(Root(), kInvert, s);
  TSModul* rm = WithParam(Root(), kInvert, r);
  TSModul* selfm = WithParam(Root(), kInvert, self);
  Cm().AddConnection(rm);
  Cm().AddConnection(selfm);
  // The sender is not in the table itself; only receivers need to be. The value 1.5 arrives as
  // 1.0, the upper limit.
  Cm().DeliverValue(sm, sm->mpCtrlParam, 1.5f);
  EXPECT_EQ(r.position[0], 1.0f);
  EXPECT_EQ(r.setCount, 2);  // listed twice, set twice
  // This module lists its own id 7 and is in the table, yet a sender is skipped when its own value
  // goes out.
  Cm().DeliverValue(selfm, selfm->mpCtrlParam, 0.5f);
  EXPECT_EQ(self.setCount, 0);
}

TEST_F(ConnectionTest, PrepareAfterLoadSetsNextIdAndPurgesStaleIds) {
  FakeParam a, b, c;
  a.id = 41;
  b.id = 3;
  b.Receive(99);  // no sender carries 99
  c.id = 4;
  c.Receive(41);
  c.Receive(98);
  WithParam(Root(), kInvert, a);
  TSModul* bm = WithParam(Root(), kInvert, b);
  TSModul* macro = Add(Root(), kMacro);
  TSModul* cm = WithParam(macro, kInvert, c);
  Cm().AddConnection(bm);
  Cm().AddConnection(cm);
  Cm().SetCounterWord(7);
  Cm().PrepareAfterLoad();
  // The highest id in use is 41, so the next one is 42.
  EXPECT_EQ(Cm().GetNextConnectionId(), 42);
  EXPECT_EQ(Cm().GetCounterWord(), 0);
  EXPECT_FALSE(b.hasList);  // emptied and deleted
  EXPECT_FALSE(Cm().ContainsModule(bm));
  EXPECT_TRUE(c.hasList);
  // Of 41 and 98 only 41 has a sender. The receiver sits inside a macro, so the purge reaches
  // nested modules too.
  EXPECT_EQ(c.count, 1);
  EXPECT_TRUE(Cm().ContainsModule(cm));

  // 41 was the last id in the list, so the list is deleted and the module leaves the table.
  Cm().RemoveIdEverywhere(Root(), 41, false);
  EXPECT_FALSE(c.hasList);
  EXPECT_FALSE(Cm().ContainsModule(cm));
}

TEST_F(ConnectionTest, RenumberingKeepsReceiversListening) {
  FakeParam a, r;
  a.id = 10;
  r.id = 11;
  r.Receive(10);
  WithParam(Root(), kInvert, a);
  TSModul* rm = WithParam(Root(), kInvert, r);
  Cm().AddConnection(rm);
  Cm().SetNextConnectionId(100);
  Cm().RenumberIds(Root());
  // The counter is raised before each id is given out: from 100, the first module gets 101 and the
  // second 102. The receive slot follows its sender from 10 to 101.
  EXPECT_EQ(a.id, 101);
  EXPECT_EQ(r.id, 102);
  EXPECT_EQ(r.slots[0], 101);
}

TEST_F(ConnectionTest, InstrumentReceivesItsOwnInternalMidi) {
  FakeParam p, q;
  p.id = 1;
  q.id = 2;
  q.Receive(1);
  TSModul* a = WithParam(Root(), kTypeInstrument, p);
  TSModul* b = WithParam(Root(), kTypeInstrument, q);
  Cm().AddConnection(a);
  Cm().AddConnection(b);
  EXPECT_EQ(Cm().GetInstrumentCount(), 2);
  // Unlike a control value, a note also reaches its sender, although a does not list its own id.
  Cm().DeliverInternalMidi(a, 0, 60, 100);
  ASSERT_EQ(fake.received.size(), 2u);
  EXPECT_EQ(fake.received[0], a);
  EXPECT_EQ(fake.received[1], b);
  std::vector<TSModul*> all;
  Cm().CollectInstruments(Root(), all);
  EXPECT_EQ(all.size(), 3u);  // the root, a and b
}

TEST_F(ConnectionTest, MutualReceiversThatSendOnWhatTheyReceiveStop) {
  FakeParam p, q;
  p.id = 1;
  p.Receive(2);
  q.id = 2;
  q.Receive(1);
  TSModul* a = WithParam(Root(), kTypeInstrument, p);
  TSModul* b = WithParam(Root(), kTypeInstrument, q);
  Cm().AddConnection(a);
  Cm().AddConnection(b);
  fake.forwardTo = &Cm();
  // a plays its own note (its forward goes nowhere: a is sending already) and sends it to b; b
  // sends it back to a and to itself, and there the chain ends.
  Cm().DeliverInternalMidi(a, 1, 60, 100);
  // b's own delivery runs inside a's and goes through the table in order, a before b, which gives
  // the second pair.
  EXPECT_EQ(fake.received, (std::vector<TSModul*>{a, b, a, b}));
  // The chain is per delivery: the next message, from b, travels its own way.
  fake.received.clear();
  Cm().DeliverInternalMidi(b, 1, 61, 100);
  // a comes first in the table and sends on at once, to itself and to b. Only then does b's own
  // delivery reach b, giving the last entry.
  EXPECT_EQ(fake.received, (std::vector<TSModul*>{a, a, b, b}));
}

}  // namespace
