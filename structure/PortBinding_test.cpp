// Tests of input binding (links, event routines, fan-out) and Voice Spreaders on small trees.
#include "structure/PortBinding.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "platform/MessageBox.h"
#include "structure/Port.h"
#include "structure/PortTestSupport.h"
#include "structure/TEnsemble.h"

using namespace porttest;

namespace {

// A module memory as the binding sees it.
struct FakeMem {
  TSModul* owner = nullptr;
  int voices = 1;
  std::vector<const float*> links;
  std::vector<float> cells;                     // one voice
  std::vector<std::vector<float>> voiceCells;   // several voices: one array per cell
  int capacity = 40;
  std::vector<std::vector<std::pair<EventRoutine, TModulMem*>>> fanOut;
};

TModulMem* AsMem(FakeMem* f) { return reinterpret_cast<TModulMem*>(f); }
FakeMem* F(const TModulMem* m) { return reinterpret_cast<FakeMem*>(const_cast<TModulMem*>(m)); }

struct Call {
  TModulMem* mem;
  int32_t voice;
  uint32_t bits;
};
std::vector<Call> gCalls;
void Recording(TModulMem* mem, int32_t voice, uint32_t bits) { gCalls.push_back({mem, voice, bits}); }
void Other(TModulMem*, int32_t, uint32_t) {}

class FakeHost : public IPortBindingHost {
 public:
  float zero[1024] = {};
  float song = 0.0f;
  std::vector<std::pair<int32_t, int32_t>> channelCalls;  // (channel, flag)
  int refreshes = 0;

  TModulMem* GetBuildMemory(TSModul* m) override { return m->mpMem; }
  TSModul* GetOwner(const TModulMem* mem) override { return F(mem)->owner; }
  int32_t GetNumVoices(const TModulMem* mem) override { return F(mem)->voices; }
  int32_t GetNumInputLinks(const TModulMem* mem) override { return static_cast<int32_t>(F(mem)->links.size()); }
  const float* GetInputLink(const TModulMem* mem, int32_t i) override { return F(mem)->links.at(i); }
  void SetInputLink(TModulMem* mem, int32_t i, const float* link) override { F(mem)->links.at(i) = link; }
  int32_t GetNumValueCells(const TModulMem* mem) override {
    FakeMem* f = F(mem);
    return static_cast<int32_t>(f->voices == 1 ? f->cells.size() : f->voiceCells.size());
  }
  const float* GetCellLink(TModulMem* mem, int32_t c) override {
    FakeMem* f = F(mem);
    if (c < 0 || c >= GetNumValueCells(mem)) return nullptr;
    return f->voices == 1 ? &f->cells[c] : f->voiceCells[c].data();
  }
  const float* GetZeroCell() override { return zero; }
  const float* GetSongPositionValue(TSModul*) override { return &song; }
  EventRoutine ResolveEventRoutine(TSModul*, int32_t, int32_t) override { return &Recording; }
  int32_t GetNumFanOut(const TModulMem* mem) override { return static_cast<int32_t>(F(mem)->fanOut.size()); }
  int32_t GetFanOutCapacity(const TModulMem* mem) override { return F(mem)->capacity; }
  int32_t GetFanOutSize(const TModulMem* mem, int32_t l) override {
    return static_cast<int32_t>(F(mem)->fanOut.at(l).size());
  }
  bool HasFanOutPair(const TModulMem* mem, int32_t l, EventRoutine r, const TModulMem* t) override {
    for (auto& p : F(mem)->fanOut.at(l))
      if (p.first == r && p.second == t) return true;
    return false;
  }
  void GrowFanOut(TModulMem* mem, int32_t extra) override { F(mem)->capacity += extra; }
  void AppendFanOutPair(TModulMem* mem, int32_t l, EventRoutine r, TModulMem* t) override {
    F(mem)->fanOut.at(l).push_back({r, t});
  }
  void RemoveFanOutTarget(TModulMem* mem, int32_t l, const TModulMem* t) override {
    auto& v = F(mem)->fanOut.at(l);
    std::erase_if(v, [&](auto& p) { return p.second == t; });
  }
  void RemoveFanOutTargetAll(TModulMem* mem, const TModulMem* t) override {
    for (int32_t l = 0; l < GetNumFanOut(mem); ++l) RemoveFanOutTarget(mem, l, t);
  }
  void RemoveFanOutPairAll(TModulMem* mem, EventRoutine r, const TModulMem* t) override {
    for (auto& v : F(mem)->fanOut) std::erase_if(v, [&](auto& p) { return p.first == r && p.second == t; });
  }
  void RefreshModuleEntry(TSModul*) override { ++refreshes; }
  void SetAudioChannelActive(TSModul*, int32_t channel, int32_t flag) override {
    channelCalls.push_back({channel, flag});
  }
};

// The Voice Spreader the input reads, or null.
TSModul* SpreaderOfInput(TInPort* in) {
  TOutPort* s = in->GetSource();
  return s != nullptr && s->GetOwner()->IsVoiceSpreader() ? s->GetOwner() : nullptr;
}

// Gives a Voice Spreader made by the creation operation its catalogue ports when it has none.
bool InsertWithPorts(TSModul* parent, TSModul* spreader, TOutPort*) {
  if (spreader->mNumInPorts == 0 && spreader->mNumOutPorts == 0) BuildCatalogPorts(spreader);
  return parent->InsertChild(spreader) >= 0;
}

class Binding : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPortBindingHost(&host);
    SetSpreaderInsertHook(&InsertWithPorts);
    gCalls.clear();
  }
  void TearDown() override {
    SetPortBindingHost(nullptr);
    SetSpreaderInsertHook(nullptr);
  }
  // Attaches a memory with the voice count, input links, value cells and fan-out lists.
  FakeMem* Attach(TSModul* m, int voices, int links, int cells, int fanOut = 0) {
    mems.emplace_back(std::make_unique<FakeMem>());
    FakeMem* f = mems.back().get();
    f->owner = m;
    f->voices = voices;
    f->links.assign(static_cast<size_t>(links), host.zero);
    if (voices == 1) {
      f->cells.assign(static_cast<size_t>(cells), 0.0f);
    } else {
      f->voiceCells.assign(static_cast<size_t>(cells), std::vector<float>(static_cast<size_t>(voices), 0.0f));
    }
    f->fanOut.resize(static_cast<size_t>(fanOut));
    m->mpMem = AsMem(f);
    return f;
  }

  FakeHost host;
  std::vector<std::unique_ptr<FakeMem>> mems;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Audio inputs.

struct LinkCase {
  const char* what;
  int srcType;
  int sv;        // source voices
  int srcState;  // state of the source output
  int dstType;
  int dv;        // destination voices
  int expect;    // 0 zero cell, 1 source cell (or per-voice array), 2 link stays, 3 song position
};

class AudioLinks : public Binding, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(AudioLinks, Table) {
  const LinkCase& c = GetParam();
  auto root = MakeRoot();
  TSModul* src = Add(root.get(), c.srcType);
  SetPorts(src, 0, 1);
  Out(src, 0)->mState = c.srcState;
  Out(src, 0)->mValueCell = 1;
  FakeMem* smem = Attach(src, c.sv, 0, 3);
  TSModul* dst = Add(root.get(), c.dstType);
  SetPorts(dst, 1, 1);
  FakeMem* dmem = Attach(dst, c.dv, 1, 1);
  TInPort* in = In(dst, 0);
  in->mState = kMonoAudio;
  in->mRoutineId = 0;
  in->mFlags |= kInNeedsUpdate;
  in->mpRealSource = Out(src, 0);
  in->mpRealSourceMem = AsMem(smem);
  const float sentinel = 0.0f;
  dmem->links[0] = &sentinel;

  in->BindAudioInput();
  const float* want = nullptr;
  switch (c.expect) {
    case 0: want = host.zero; break;
    case 1: want = host.GetCellLink(AsMem(smem), 1); break;
    case 2: want = &sentinel; break;
    default: want = &host.song; break;
  }
  EXPECT_EQ(dmem->links[0], want) << c.what;
  EXPECT_EQ(in->mFlags & kInNeedsUpdate, 0u) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, AudioLinks,
    ::testing::Values(
        LinkCase{"mono to mono", 170, 1, kMonoAudio, 170, 1, 1},
        LinkCase{"poly to poly", 170, 4, kPolyAudio, 170, 4, 1},
        LinkCase{"poly to one voice", 170, 4, kPolyAudio, 170, 1, 2},
        LinkCase{"one voice into many", 170, 1, kMonoAudio, 170, 4, 2},
        LinkCase{"one voice into a Voice Spreader", 170, 1, kMonoAudio, 520, 4, 1},
        LinkCase{"one voice into 450", 170, 1, kMonoAudio, 450, 4, 1},
        LinkCase{"one-voice XY into many", 25, 1, kMonoEvent, 170, 4, 1},
        LinkCase{"many-voice mono Multi Picture into many", 33, 4, kMonoAudio, 170, 4, 1},
        LinkCase{"many-voice mono plain source", 170, 4, kMonoAudio, 170, 4, 2},
        LinkCase{"many-voice 450 into one voice", 450, 4, kMonoAudio, 170, 1, 1},
        LinkCase{"many-voice 450 into many", 450, 4, kMonoAudio, 170, 4, 2},
        LinkCase{"song position audio output", 64, 1, kMonoAudio, 170, 1, 3},
        LinkCase{"song position event output", 64, 1, kMonoEvent, 170, 1, 1},
        LinkCase{"song position into many", 64, 1, kMonoAudio, 170, 4, 2}));

TEST_F(Binding, AudioInputEarlyReturnsAndRanges) {
  auto root = MakeRoot();
  TSModul* src = Add(root.get(), 170);
  FakeMem* smem = Attach(src, 1, 0, 3);
  TSModul* dst = Add(root.get(), 170);
  FakeMem* dmem = Attach(dst, 1, 1, 1);
  TInPort* in = In(dst, 1);  // "A", audio, link 0
  in->mState = kMonoAudio;
  in->mpRealSource = Out(src, 0);
  in->mpRealSourceMem = AsMem(smem);
  const float bound = 1.0f;

  // Without 0x40 a bound link is left alone.
  dmem->links[0] = &bound;
  in->mFlags = 0;
  in->BindAudioInput();
  EXPECT_EQ(dmem->links[0], &bound);

  // A blocked input reads the zero cell and stays marked.
  in->mFlags = kInNeedsUpdate | kInMuted;
  in->BindAudioInput();
  EXPECT_EQ(dmem->links[0], host.zero);
  EXPECT_NE(in->mFlags & kInNeedsUpdate, 0u);

  // A source memory without value cells: the zero cell.
  in->mFlags = kInNeedsUpdate;
  dmem->links[0] = &bound;
  smem->cells.clear();
  in->BindAudioInput();
  EXPECT_EQ(dmem->links[0], host.zero);

  // A value cell outside the source's cells (a damaged file) reads the zero cell.
  smem->cells.assign(3, 0.0f);
  Out(src, 0)->mValueCell = 99;
  dmem->links[0] = &bound;
  in->BindAudioInput();
  EXPECT_EQ(dmem->links[0], host.zero);

  // A routine id outside the links writes nothing.
  in->mRoutineId = 1;
  dmem->links[0] = &bound;
  in->mFlags = kInNeedsUpdate;
  in->BindAudioInput();
  EXPECT_EQ(dmem->links[0], &bound);
  in->mRoutineId = -1;
  in->BindAudioInput();
  EXPECT_EQ(dmem->links[0], &bound);

  // No real source: the zero cell.
  in->mRoutineId = 0;
  in->mpRealSource = nullptr;
  in->BindAudioInput();
  EXPECT_EQ(dmem->links[0], host.zero);
}

TEST_F(Binding, AudioOutInputTellsTheBridge) {
  auto root = MakeRoot();
  TSModul* src = Add(root.get(), 170);
  Attach(src, 1, 0, 3);
  TSModul* out = Add(root.get(), kTypeAudioOut);
  Attach(out, 1, 16, 0);
  ASSERT_EQ(In(out, 3)->Connect(Out(src, 0)), 0);
  In(out, 3)->mState = kMonoAudio;
  In(out, 3)->CacheRealSource();
  In(out, 3)->BindAudioInput();
  ASSERT_EQ(host.channelCalls.size(), 1u);
  EXPECT_EQ(host.channelCalls[0], std::make_pair(3, 0));
  In(out, 3)->Disconnect(Out(src, 0));
  ASSERT_EQ(host.channelCalls.size(), 2u);
  EXPECT_EQ(host.channelCalls[1], std::make_pair(3, 1));
}

TEST_F(Binding, DeviceInputReadsTheDeviceOutputs) {
  TEnsemble ensemble(nullptr);
  auto root = MakeRoot();
  TSModul* a = Add(root.get(), 170);
  FakeMem* amem = Attach(a, 1, 0, 3);
  TSModul* b = Add(root.get(), 170);
  FakeMem* bmem = Attach(b, 1, 0, 3);
  TSModul* out = Add(root.get(), kTypeAudioOut);
  out->mpEnsemble = &ensemble;
  FakeMem* omem = Attach(out, 1, 3, 0);
  for (int i = 0; i < 3; ++i) In(out, i)->mRoutineId = i;
  ensemble.SetListeningLink(Out(a, 0), nullptr);
  In(out, 0)->BindDeviceInput();
  In(out, 1)->BindDeviceInput();  // no second device output: the first
  In(out, 2)->BindDeviceInput();
  EXPECT_EQ(omem->links[0], &amem->cells[2]);
  EXPECT_EQ(omem->links[1], &amem->cells[2]);
  EXPECT_EQ(omem->links[2], host.zero);
  ensemble.SetListeningLink(Out(a, 0), Out(b, 0));
  In(out, 1)->BindDeviceInput();
  EXPECT_EQ(omem->links[1], &bmem->cells[2]);
  ensemble.SetListeningLink(nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Event inputs.

TEST_F(Binding, UnconnectedEventInputsGetZeroUnlessExempt) {
  auto root = MakeRoot();
  TSModul* m = Add(root.get(), 170);
  FakeMem* mem = Attach(m, 4, 1, 4);
  TInPort* in = In(m, 0);
  in->mRoutineId = 150;
  in->ResolveEventRoutine();
  EXPECT_TRUE(gCalls.empty());
  EXPECT_EQ(in->mpEventRoutine, nullptr);

  in->mRoutineId = 10000;
  in->ResolveEventRoutine();
  ASSERT_EQ(gCalls.size(), 4u);
  for (int v = 0; v < 4; ++v) {
    EXPECT_EQ(gCalls[v].mem, AsMem(mem));
    EXPECT_EQ(gCalls[v].voice, v);
    EXPECT_EQ(gCalls[v].bits, 0u);
  }

  // A blocked input's module also sees 0, and keeps no routine.
  gCalls.clear();
  in->mRoutineId = 147;
  in->mFlags |= kInMuted;
  in->ResolveEventRoutine();
  EXPECT_EQ(gCalls.size(), 4u);
  EXPECT_EQ(in->mpEventRoutine, nullptr);

  // An audio input has no event routine.
  in->mState = kPolyAudio;
  in->mpEventRoutine = &Other;
  in->ResolveEventRoutine();
  EXPECT_EQ(in->mpEventRoutine, nullptr);
}

TEST_F(Binding, ConnectedEventInputRegistersWithItsSourceOnce) {
  auto root = MakeRoot();
  TSModul* src = Add(root.get(), kConstant);
  FakeMem* smem = Attach(src, 1, 0, 1, 1);
  TSModul* dst = Add(root.get(), 170);
  FakeMem* dmem = Attach(dst, 1, 1, 4);
  ASSERT_EQ(In(dst, 0)->Connect(Out(src, 0)), 0);
  TInPort* in = In(dst, 0);
  in->mFlags |= kInNeedsUpdate;
  in->CacheRealSource();
  ASSERT_EQ(in->mpRealSource, Out(src, 0));
  EXPECT_EQ(in->mpRealSourceMem, AsMem(smem));
  in->RefreshEventRoutine();
  EXPECT_EQ(in->mFlags & kInNeedsUpdate, 0u);
  EXPECT_EQ(in->mpEventRoutine, &Recording);
  EXPECT_TRUE(gCalls.empty());
  ASSERT_EQ(smem->fanOut[0].size(), 1u);
  EXPECT_EQ(smem->fanOut[0][0].second, AsMem(dmem));
  // Without 0x40 nothing is done again; the same pair is never added twice.
  in->RefreshEventRoutine();
  EXPECT_FALSE(Out(src, 0)->AddEventTarget(&Recording, AsMem(dmem)));
  EXPECT_EQ(smem->fanOut[0].size(), 1u);

  // Removal from the source's fan-out, and the unlink.
  in->RemoveFromSourceFanOut();
  EXPECT_TRUE(smem->fanOut[0].empty());
  ASSERT_TRUE(Out(src, 0)->AddEventTarget(&Recording, AsMem(dmem)));
  in->UnlinkSource();
  EXPECT_TRUE(smem->fanOut[0].empty());
  EXPECT_EQ(in->mpRealSource, nullptr);
  EXPECT_EQ(in->mpEventRoutine, nullptr);
}

TEST_F(Binding, FanOutListsGrowByFortyAndRefuseBadIndexes) {
  auto root = MakeRoot();
  TSModul* src = Add(root.get(), kConstant);
  FakeMem* smem = Attach(src, 1, 0, 1, 1);
  std::vector<FakeMem> targets(41);
  for (int i = 0; i < 41; ++i) EXPECT_TRUE(Out(src, 0)->AddEventTarget(&Recording, AsMem(&targets[i])));
  EXPECT_EQ(smem->capacity, 80);
  EXPECT_EQ(smem->fanOut[0].size(), 41u);
  EXPECT_FALSE(Out(src, 0)->AddEventTarget(nullptr, AsMem(&targets[0])));
  EXPECT_FALSE(Out(src, 0)->AddEventTarget(&Other, nullptr));
  // A value cell that names no fan-out list (types without a definition) is refused.
  Out(src, 0)->mValueCell = 1;
  EXPECT_FALSE(Out(src, 0)->AddEventTarget(&Other, AsMem(&targets[0])));
  Out(src, 0)->mValueCell = -1;
  EXPECT_FALSE(Out(src, 0)->AddEventTarget(&Other, AsMem(&targets[0])));
}

// ---------------------------------------------------------------------------------------------
// Voice Spreaders.

class Spreaders : public Binding {
 protected:
  void SetUp() override {
    Binding::SetUp();
    root = MakeRoot();
    instr = AddInstrument(root.get(), 4);
    src = Add(instr, kConstant);
    Attach(src, 1, 0, 1, 1);
    saw1 = Add(instr, kPlainPoly);
    Attach(saw1, 4, 1, 4);
    saw2 = Add(instr, kPlainPoly);
    Attach(saw2, 4, 1, 4);
  }
  TSModul* SpreaderOf(TInPort* in) {
    return in->GetSource() != nullptr && in->GetSource()->GetOwner()->IsVoiceSpreader()
               ? in->GetSource()->GetOwner()
               : nullptr;
  }

  std::unique_ptr<TSModul> root;
  TSModul* instr = nullptr;
  TSModul* src = nullptr;
  TSModul* saw1 = nullptr;
  TSModul* saw2 = nullptr;
};

TEST_F(Spreaders, InsertedSharedAndHandedBack) {
  ASSERT_EQ(In(saw1, 0)->Connect(Out(src, 0)), 0);
  Out(src, 0)->UpdateVoiceSpreaders();
  TSModul* sp = SpreaderOf(In(saw1, 0));
  ASSERT_NE(sp, nullptr);
  EXPECT_EQ(sp->mpParent, instr);
  EXPECT_EQ(In(sp, 0)->GetSource(), Out(src, 0));
  EXPECT_EQ(Out(src, 0)->GetNumConnections(), 1);
  EXPECT_EQ(In(saw1, 0)->mpWire->mpOutput, Out(src, 0));  // the wire names the real output
  EXPECT_FALSE(sp->IsInactive());
  const int children = instr->mNumChildren;

  // A second polyphonic target at the same point shares the spreader.
  ASSERT_EQ(In(saw2, 0)->Connect(Out(src, 0)), 0);
  Out(src, 0)->UpdateVoiceSpreaders();
  EXPECT_EQ(SpreaderOf(In(saw2, 0)), sp);
  EXPECT_EQ(instr->mNumChildren, children);
  EXPECT_EQ(Out(sp, 0)->GetNumConnections(), 2);

  // Running the pass again changes nothing.
  Out(src, 0)->UpdateVoiceSpreaders();
  EXPECT_EQ(instr->mNumChildren, children);

  // The source becomes polyphonic: the targets move back and the spreader is made inactive.
  Out(src, 0)->mState = kPolyEvent;
  Out(src, 0)->UpdateVoiceSpreaders();
  EXPECT_EQ(In(saw1, 0)->GetSource(), Out(src, 0));
  EXPECT_EQ(In(saw2, 0)->GetSource(), Out(src, 0));
  EXPECT_EQ(In(sp, 0)->GetSource(), nullptr);
  EXPECT_EQ(Out(sp, 0)->GetNumConnections(), 0);
  EXPECT_TRUE(sp->IsInactive());
  EXPECT_EQ(instr->mNumChildren, children);  // it stays in the structure
}

TEST_F(Spreaders, RemovedWhenNoTargetNeedsOne) {
  ASSERT_EQ(In(saw1, 0)->Connect(Out(src, 0)), 0);
  Out(src, 0)->UpdateVoiceSpreaders();
  TSModul* sp = SpreaderOf(In(saw1, 0));
  ASSERT_NE(sp, nullptr);
  // The instrument drops to one voice: its targets read the source directly again.
  instr->mpInstr->SetVoiceCounts(1, 1, 1);
  Out(src, 0)->UpdateVoiceSpreaders();
  EXPECT_EQ(In(saw1, 0)->GetSource(), Out(src, 0));
  EXPECT_EQ(Out(sp, 0)->GetNumConnections(), 0);
  EXPECT_TRUE(sp->IsInactive());
}

TEST_F(Spreaders, MonophonicTargetsAndUnfedSpreaders) {
  // A monophonic target needs no spreader.
  saw1->SetPolyphonyMode(0);
  ASSERT_TRUE(saw1->IsMonophonic());
  ASSERT_EQ(In(saw1, 0)->Connect(Out(src, 0)), 0);
  Out(src, 0)->UpdateVoiceSpreaders();
  EXPECT_EQ(In(saw1, 0)->GetSource(), Out(src, 0));

  // A spreader whose input lost its source drops its wires when its own pass runs.
  ASSERT_EQ(In(saw2, 0)->Connect(Out(src, 0)), 0);
  Out(src, 0)->UpdateVoiceSpreaders();
  TSModul* sp = SpreaderOf(In(saw2, 0));
  ASSERT_NE(sp, nullptr);
  In(sp, 0)->Disconnect(Out(src, 0));
  Out(sp, 0)->UpdateVoiceSpreaders();
  EXPECT_EQ(In(saw2, 0)->GetSource(), nullptr);
  EXPECT_TRUE(sp->IsInactive());
}

TEST_F(Spreaders, NoSpreaderForAnInactiveTargetOrWithoutParent) {
  saw1->SetInactive(true);
  EXPECT_EQ(Out(src, 0)->InsertVoiceSpreader(In(saw1, 0)), nullptr);
  TSModul* lone = Add(nullptr, kConstant);
  std::unique_ptr<TSModul> owner(lone);
  EXPECT_EQ(Out(lone, 0)->InsertVoiceSpreader(In(saw2, 0)), nullptr);
}

TEST_F(Binding, SpreaderGoesInsideThePolyInstrument) {
  // A one-voice source outside feeds, through the instrument's input and In terminal, two
  // polyphonic inputs inside: one spreader between the In terminal and its targets.
  auto root = MakeRoot();
  TSModul* src = Add(root.get(), kConstant);
  Attach(src, 1, 0, 1, 1);
  TSModul* instr = AddInstrument(root.get(), 4, 1, 0);
  TSModul* inTerm = AddTerminal(instr, kTypeIn, 0);
  TSModul* saw1 = Add(instr, kPlainPoly);
  Attach(saw1, 4, 1, 4);
  TSModul* saw2 = Add(instr, kPlainPoly);
  Attach(saw2, 4, 1, 4);
  ASSERT_EQ(In(instr, 0)->Connect(Out(src, 0)), 0);
  ASSERT_EQ(In(saw1, 0)->Connect(Out(inTerm, 0)), 0);
  ASSERT_EQ(In(saw2, 0)->Connect(Out(inTerm, 0)), 0);

  TInPort* found = nullptr;
  TOutPort* at = nullptr;
  Out(src, 0)->FindSpreaderPoint(found, at, In(saw1, 0));
  EXPECT_EQ(found, In(saw1, 0));
  EXPECT_EQ(at, Out(inTerm, 0));

  const int before = instr->mNumChildren;
  Out(src, 0)->UpdateVoiceSpreaders();
  ASSERT_EQ(instr->mNumChildren, before + 1);
  TSModul* sp = instr->mppChild[before];
  ASSERT_TRUE(sp->IsVoiceSpreader());
  EXPECT_EQ(In(sp, 0)->GetSource(), Out(inTerm, 0));
  EXPECT_EQ(In(saw1, 0)->GetSource(), Out(sp, 0));
  EXPECT_EQ(In(saw2, 0)->GetSource(), Out(sp, 0));
  EXPECT_EQ(In(instr, 0)->GetSource(), Out(src, 0));
  // The real source of the spreader's targets is still the outside source.
  EXPECT_EQ(In(sp, 0)->FindRealSource(true), Out(src, 0));
}

TEST(SpreaderPlacement, NextToTheOutputOrRightOfTheModule) {
  SpreaderPlacement p = PlaceSpreaderNextTo(100, 50, true, 40, 12);
  EXPECT_EQ(p.x, 156);
  EXPECT_EQ(p.y, 62);
  p = PlaceSpreaderNextTo(100, 50, false, 40, 12);
  EXPECT_EQ(p.x, 136);
  EXPECT_EQ(p.y, 50);
}

namespace {

// What the engine's structure pass does with spreaders: every output of every module that has
// memory and is not inactive (Switch and Receive excepted); new modules get memory first.
void SpreaderPass(TSModul* root, const std::function<void(TSModul*)>& giveMemory) {
  std::vector<TSModul*> modules;
  root->Walk([&](TSModul* m) {
    modules.push_back(m);
    return true;
  });
  for (TSModul* m : modules)
    if (m->mpMem == nullptr) giveMemory(m);
  for (TSModul* m : modules) {
    if (m->IsInactive() || m->mType == kSwitchType || m->mType == kTypeReceive) continue;
    for (int i = 0; i < m->mNumOutPorts; ++i) m->mppOutPort[i]->UpdateVoiceSpreaders();
  }
}

int CountSpreaders(const TSModul* parent) {
  int n = 0;
  for (int i = 0; i < parent->mNumChildren; ++i) n += parent->mppChild[i]->IsVoiceSpreader() ? 1 : 0;
  return n;
}

}  // namespace

TEST_F(Binding, RepeatedPassesSettleOnOneSpreader) {
  // A one-voice audio source reaches, through a polyphonic instrument input and its In
  // terminal (both in a polyphonic state), a polyphonic audio input. Terminals have memory here.
  auto root = MakeRoot();
  TSModul* src = Add(root.get(), kPlainPoly);
  TSModul* instr = AddInstrument(root.get(), 4, 1, 0, kPolyAudio);
  TSModul* inTerm = AddTerminal(instr, kTypeIn, 0);
  Out(inTerm, 0)->mState = kPolyAudio;
  TSModul* saw = Add(instr, kPlainPoly);
  ASSERT_EQ(In(instr, 0)->Connect(Out(src, 0)), 0);
  ASSERT_EQ(In(saw, 1)->Connect(Out(inTerm, 0)), 0);
  auto giveMemory = [&](TSModul* m) { Attach(m, m->GetInstrumentVoices(), 2, 4, 1); };

  for (int pass = 0; pass < 5; ++pass) SpreaderPass(root.get(), giveMemory);
  ASSERT_EQ(CountSpreaders(instr), 1);
  TSModul* sp = SpreaderOfInput(In(saw, 1));
  ASSERT_NE(sp, nullptr);
  EXPECT_FALSE(sp->IsInactive());
  EXPECT_EQ(In(sp, 0)->GetSource(), Out(inTerm, 0));

  // With the instrument's input muted nothing reaches the target: the spreader is handed back
  // once, and no pass inserts another.
  In(instr, 0)->Mute();
  for (int pass = 0; pass < 5; ++pass) SpreaderPass(root.get(), giveMemory);
  EXPECT_EQ(CountSpreaders(instr), 1);
  EXPECT_EQ(In(saw, 1)->GetSource(), Out(inTerm, 0));
  EXPECT_TRUE(sp->IsInactive());
}
