// Tests of the stored side of control parameters: the sub-record and its lists, old records,
// damaged records, the module-record hook inside whole structure files, snapshot bank arrays
// with their commands, connection ids and the OSC sends of event handlers.
#include "control/CtrlParamStorage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "io/TInOut.h"
#include "qb/FileTypes.h"
#include "qb/TempFolderTestSupport.h"
#include "control/ControlInstall.h"
#include "control/CtrlStoreServices.h"
#include "control/TCtrlParam.h"
#include "structure/ModuleAccessors.h"
#include "structure/ModuleServices.h"
#include "structure/Port.h"
#include "structure/PortTypes.h"
#include "structure/TConnectionManager.h"
#include "structure/TInstr.h"
#include "structure/TSnapBank.h"
#include "structure/commands/CommandTestSupport.h"
#include "structure/commands/ModuleCommands.h"
#include "structure/commands/PortBlocks.h"
#include "structure/files/ModuleRecord.h"
#include "structure/files/StructureBuilder.h"
#include "structure/files/StructureFiles.h"

namespace {

using Bytes = std::vector<uint8_t>;
using commands_test::EnsembleFixture;

const float kInf = std::numeric_limits<float>::infinity();

Bytes BytesOf(const MemoryFile& s) { return Bytes(s.data(), s.data() + s.usedSize()); }

Bytes RecordOf(const TCtrlParam& p) {
  MemoryFile s;
  s.openOwned(3, 1024, 1024);
  s << p;
  return BytesOf(s);
}

void ReadRecordInto(TCtrlParam& p, Bytes bytes) {
  MemoryFile s;
  s.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
  s >> p;
}

// Little-endian record bytes written by hand, for old and damaged records.
struct Writer {
  Bytes b;
  Writer& I(int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    return *this;
  }
  Writer& F(float f) {
    int32_t v;
    std::memcpy(&v, &f, 4);
    return I(v);
  }
  Writer& D(double d) {
    uint64_t v;
    std::memcpy(&v, &d, 8);
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Writer& S(const std::string& s) {
    I(static_cast<int32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
};

// The structure's view of a control parameter: its ids, and its deletion with the module.
class ParamService : public ICtrlParamService {
 public:
  int32_t GetConnectionId(const TCtrlParam* p) const override { return p != nullptr ? p->mCtrlId : -1; }
  int32_t GetAutomationId(const TCtrlParam* p) const override { return p->mAutomationId; }
  void SetAutomationId(TCtrlParam* p, int32_t id) override { p->mAutomationId = id; }
  void DeleteCtrlParam(TCtrlParam* p) override { delete p; }
};

// Records the OSC messages and answers the automation word and random amount it is given.
class StoreServices : public ICtrlStoreServices {
 public:
  int32_t automationWord = 2;
  int32_t randomAmount = 0;
  bool oscRunning = false;
  std::vector<std::string> sent;
  int32_t GetAutomationWord(const TInstr*) const override { return automationWord; }
  int32_t GetRandomAmount(const TInstr*) const override { return randomAmount; }
  bool IsOscRunning() const override { return oscRunning; }
  void SendOscFloats(int32_t port, const TStr& target, const TStr& address, float a, float b, float c) override {
    sent.push_back(std::to_string(port) + " " + target.ToStd() + " " + address.ToStd() + " " + std::to_string(a) +
                   " " + std::to_string(b) + " " + std::to_string(c));
  }
  void SendOscTime(int32_t port, const TStr& target, const TStr& address, double seconds, const float* values,
                   int32_t count) override {
    std::string text = std::to_string(port) + " " + target.ToStd() + " " + address.ToStd() + " t" + std::to_string(seconds);
    for (int32_t i = 0; i < count; ++i) text += " " + std::to_string(values[i]);
    sent.push_back(text);
  }
};

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCtrlParamService(&params_);
    SetCtrlStoreServices(&services);
    RegisterControlRecordHooks();
    fixture = std::make_unique<EnsembleFixture>();
  }
  void TearDown() override {
    fixture.reset();
    SetModuleRecordHook(kSectionCtrlParams, nullptr);
    SetStructureBuildHooks(nullptr);
    SetCtrlStoreServices(nullptr);
    SetCtrlParamService(nullptr);
  }

  TEnsemble* E() { return fixture->ensemble.get(); }
  TSModul* Root() { return fixture->Root(); }
  TInstr* Instr() { return Root()->mpInstr; }
  TConnectionManager& Connections() { return *E()->GetConnections(); }

  // A module of the type below parent with the parameters its type owns.
  // The parameters exist before the module is inserted, as with a module made by its type, so
  // the instrument registers them (automation ids) as it does for modules read from a file.
  TSModul* AddCtrl(TSModul* parent, int32_t type) {
    TSModul* m = parent->CreateChild(type, 1, nullptr);
    if (m == nullptr) return nullptr;
    if (m->mpCtrlParam == nullptr) m->mpCtrlParam = new TCtrlParam(m);
    if (TSModul::TypeHasSecondCtrlParam(type) && m->mpCtrlParam2 == nullptr) m->mpCtrlParam2 = new TCtrlParam(m);
    if (parent->InsertChild(m) < 0) {
      delete m;
      return nullptr;
    }
    return m;
  }

  // The program's control services (the connection tables read the ids through them), with the
  // fixture's parameter service kept.
  void UseProgramServices() {
    InstallControlServices();
    SetCtrlParamService(&params_);
  }

  // Marks a slot of an instrument bank used (creating the bank).
  void UseSlot(int32_t bank, int32_t slot) {
    TSnapBank* b = Instr()->EnsureBank(bank);
    ASSERT_NE(b, nullptr);
    b->mUsed[static_cast<size_t>(slot)] = 1;
  }

  Bytes WriteEnsemble(TEnsemble* e) {
    MemoryFile s;
    s.openOwned(3, 4096, 4096);
    WriteEnsembleStructure(e, s);
    return BytesOf(s);
  }
  void ReadEnsemble(TEnsemble* e, Bytes bytes) {
    MemoryFile s;
    s.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
    ReadEnsembleStructure(e, s);
  }

  ParamService params_;
  StoreServices services;
  std::unique_ptr<EnsembleFixture> fixture;
};

void GiveIds(TCtrlParam& p, std::initializer_list<int32_t> ids) {
  p.mpIdList = new TCtrlIdList();
  for (int32_t id : ids) p.mpIdList->mSlots[p.mpIdList->mCount++] = id;
}

void GiveOscTargets(TCtrlParam& p, std::initializer_list<const char*> targets) {
  p.mpOscTargets = new TOscTargetList();
  p.mpOscTargets->mEnabled = 1;
  for (const char* t : targets) p.mpOscTargets->mTargets.emplace_back(t);
  p.mpOscTargets->mSources.emplace_back("/fader/in", 2);
}

// ---------------------------------------------------------------- whole structures

// A structure whose controls carry snapshot values in several banks, connection ids and OSC
// targets is written, read into another ensemble and written again: the same bytes, and the
// values, ids, lists and registrations are there.
TEST_F(StoreTest, StructureWithControlsRoundTripsByteForByte) {
  UseSlot(0, 0);
  UseSlot(0, 3);
  UseSlot(2, 1);
  UseSlot(5, 127);
  TSModul* fader = AddCtrl(Root(), kCtrlFader);
  TSModul* xy = AddCtrl(Root(), kCtrlXY);
  TSModul* snap = AddCtrl(Root(), kCtrlSnapValue);
  TSModul* constant = AddCtrl(Root(), 100);
  ASSERT_TRUE(fader && xy && snap && constant);
  TCtrlParam& f = *fader->mpCtrlParam;
  f.mpBankValues[0] = 0.25f;
  f.mpBankValues[3] = 0.75f;
  f.AllocBankValues(2, false);
  f.mppBank[2][1] = 0.5f;
  f.AllocBankValues(5, false);
  f.mppBank[5][127] = 1.0f;
  f.mPos = 0.4f;
  f.mSendsInternal = 1;
  f.mAutomationAux = 3;  // the id is the one the instrument gave
  GiveOscTargets(f, {"Desk", "Tablet"});
  GiveIds(*xy->mpCtrlParam, {f.mCtrlId});
  GiveIds(*xy->mpCtrlParam2, {f.mCtrlId, snap->mpCtrlParam->mCtrlId});
  xy->mpCtrlParam2->mFrom = -2.0f;
  snap->mpCtrlParam->mpBankValues[0] = -3.5f;  // Snap Values may be negative
  constant->mpCtrlParam->mExtraWord = 99;

  const Bytes first = WriteEnsemble(E());
  EnsembleFixture other;
  ASSERT_NO_THROW(ReadEnsemble(other.ensemble.get(), first));
  // The read inputs carry the transient "binding must be computed again" mark, which the port
  // records store as they stand; it is not part of what this test compares.
  other.Root()->Walk([](TSModul* m) {
    for (int32_t i = 0; i < m->mNumInPorts; ++i) m->mppInPort[i]->mFlags &= ~kInNeedsUpdate;
    return true;
  });
  const Bytes second = WriteEnsemble(other.ensemble.get());
  ASSERT_EQ(second.size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) {
    if (second[i] != first[i]) {
      std::string d;
      for (size_t k = i - 60; k < i + 40; ++k) d += std::to_string(first[k]) + "/" + std::to_string(second[k]) + " ";
      ADD_FAILURE() << "byte " << i << ": " << d;
      break;
    }
  }

  TSModul* root = other.Root();
  ASSERT_EQ(root->mNumChildren, 4);
  const TCtrlParam& rf = *root->mppChild[0]->mpCtrlParam;
  const TCtrlParam& rxy2 = *root->mppChild[1]->mpCtrlParam2;
  const TCtrlParam& rs = *root->mppChild[2]->mpCtrlParam;
  EXPECT_EQ(rf.CountBanks(), 3);
  EXPECT_EQ(rf.GetSnapValue(0, 3), 0.75f);
  EXPECT_EQ(rf.GetSnapValue(2, 1), 0.5f);
  EXPECT_EQ(rf.GetSnapValue(5, 127), 1.0f);
  EXPECT_EQ(rf.GetSnapValue(2, 0), -1.0f);
  EXPECT_EQ(rf.mpBankValues, rf.mppBank[0]);
  EXPECT_EQ(rf.mCtrlId, f.mCtrlId);
  EXPECT_GT(f.mAutomationId, 0);
  EXPECT_EQ(rf.mAutomationId, f.mAutomationId);
  EXPECT_EQ(rf.mAutomationAux, 3);
  ASSERT_NE(rf.mpOscTargets, nullptr);
  EXPECT_EQ(rf.mpOscTargets->mTargets.size(), 2u);
  EXPECT_EQ(rf.mpOscTargets->mTargets[1].ToStd(), "Tablet");
  ASSERT_EQ(rf.mpOscTargets->mSources.size(), 1u);
  EXPECT_EQ(rf.mpOscTargets->mSources[0].second, 2);
  ASSERT_NE(rxy2.mpIdList, nullptr);
  EXPECT_EQ(rxy2.mpIdList->mCount, 2);
  EXPECT_EQ(rxy2.mpIdList->mSlots[1], snap->mpCtrlParam->mCtrlId);
  EXPECT_EQ(rxy2.mFrom, -2.0f);
  EXPECT_EQ(rs.GetSnapValue(0, 0), -3.5f);
  EXPECT_EQ(rs.GetSnapValue(0, 1), kInf);
  // The receiver with id lists entered the connection tables of its ensemble.
  EXPECT_TRUE(other.ensemble->GetConnections()->ContainsModule(root->mppChild[1]));
}

// A record that fails in a later module throws the whole tree away: the module registered with
// the connection tables while it was read leaves them again, and the target keeps its structure.
TEST_F(StoreTest, DamagedStructureLeavesNoRegistrationBehind) {
  TSModul* receiver = AddCtrl(Root(), kCtrlFader);
  TSModul* later = AddCtrl(Root(), kCtrlFader);
  GiveIds(*receiver->mpCtrlParam, {later->mpCtrlParam->mCtrlId});
  later->mpCtrlParam->mCtrlId = 0x5A5A1234;  // finds the later module's sub-record in the file
  Bytes bytes = WriteEnsemble(E());

  const int32_t marker = 0x5A5A1234;
  size_t at = 0;
  for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
    if (std::memcmp(&bytes[i], &marker, 4) == 0) at = i;
  }
  ASSERT_GT(at, 4u);
  // Version, id, internal flag, default, no-snapshot, soft takeover, id-list flag: then the bank
  // count, which now claims 17 banks.
  const size_t bankCount = at - 4 + 7 * 4;
  const int32_t tooMany = 17;
  std::memcpy(&bytes[bankCount], &tooMany, 4);

  EnsembleFixture other;
  TSModul* kept = other.Add(other.Root(), kCtrlFader);
  ASSERT_NE(kept, nullptr);
  EXPECT_THROW(ReadEnsemble(other.ensemble.get(), bytes), std::logic_error);
  EXPECT_EQ(other.ensemble->GetConnections()->GetModuleCount(), 0);
  ASSERT_EQ(other.Root()->mNumChildren, 1);
  EXPECT_EQ(other.Root()->mppChild[0], kept);
}

// A module must carry the parameters of its type: none for a type without one, two for XY.
TEST_F(StoreTest, ParameterCountMustMatchTheType) {
  TSModul* xy = AddCtrl(Root(), kCtrlXY);
  Bytes bytes = WriteEnsemble(E());
  // The XY writes "2" before its sub-records; make it "1".
  const int32_t two = 2, version = kCtrlParamRecordVersion, id = xy->mpCtrlParam->mCtrlId;
  size_t at = 0;
  for (size_t i = 0; i + 12 <= bytes.size(); ++i) {
    if (std::memcmp(&bytes[i], &two, 4) == 0 && std::memcmp(&bytes[i + 4], &version, 4) == 0 &&
        std::memcmp(&bytes[i + 8], &id, 4) == 0)
      at = i;
  }
  ASSERT_GT(at, 0u);
  const int32_t one = 1;
  std::memcpy(&bytes[at], &one, 4);
  EnsembleFixture other;
  EXPECT_THROW(ReadEnsemble(other.ensemble.get(), bytes), std::logic_error);
  EXPECT_EQ(other.Root()->mNumChildren, 0);
}

// A module without the parameter its type owns would gain one when saved again (a load and a
// save would change the file): the record is refused, and the target keeps its structure. Only
// the ensemble root's own record holds none (every round trip here has one).
TEST_F(StoreTest, ModuleWithoutItsParameterIsRefused) {
  for (int32_t type : {static_cast<int32_t>(kCtrlFader), static_cast<int32_t>(kTypeInstrument)}) {
    EnsembleFixture source;
    // A module made without its parameter (as a test tree can make one).
    TSModul* bare = source.Root()->CreateChild(type, 1, nullptr);
    ASSERT_NE(bare, nullptr);
    delete bare->mpCtrlParam;
    bare->mpCtrlParam = nullptr;
    ASSERT_EQ(source.Root()->InsertChild(bare), 0);
    const Bytes bytes = WriteEnsemble(source.ensemble.get());
    EnsembleFixture other;
    TSModul* kept = AddCtrl(other.Root(), kCtrlFader);
    EXPECT_THROW(ReadEnsemble(other.ensemble.get(), bytes), std::logic_error) << type;
    ASSERT_EQ(other.Root()->mNumChildren, 1) << type;
    EXPECT_EQ(other.Root()->mppChild[0], kept);
  }
}

// The control ids of every control below a module.
std::vector<int32_t> CtrlIds(TSModul* top) {
  std::vector<int32_t> ids;
  top->Walk([&ids](TSModul* m) {
    for (TCtrlParam* p : {m->mpCtrlParam, m->mpCtrlParam2})
      if (p != nullptr) ids.push_back(p->mCtrlId);
    return true;
  });
  return ids;
}

bool AllDifferent(std::vector<int32_t> ids) {
  std::sort(ids.begin(), ids.end());
  return std::adjacent_find(ids.begin(), ids.end()) == ids.end();
}

// An instrument file opened twice: each copy's controls get ids of their own, past every id in
// the ensemble, and the connection inside each copy names that copy's sender.
TEST_F(StoreTest, InstrumentFileOpenedTwiceSharesNoControlId) {
  UseProgramServices();
  VM::QB::RegisterBuiltinFileTypes();
  VM::QB::testing::TempFolder folder;
  TSModul* ins = AddCtrl(Root(), kTypeInstrument);
  ASSERT_NE(ins, nullptr);
  TSModul* sender = AddCtrl(ins, kCtrlFader);
  TSModul* receiver = AddCtrl(ins, kCtrlFader);
  ASSERT_TRUE(sender && receiver);
  GiveIds(*receiver->mpCtrlParam, {sender->mpCtrlParam->mCtrlId});
  const std::string path = folder / "synth.ism";
  ASSERT_TRUE(SaveToFile(ins, VM::QB::FileName(path)));

  TSModul* first = LoadChildFromFile(Root(), VM::QB::FileName(path), 1);
  TSModul* second = LoadChildFromFile(Root(), VM::QB::FileName(path), 1);
  ASSERT_TRUE(first && second);
  const std::vector<int32_t> ids = CtrlIds(Root());
  EXPECT_EQ(ids.size(), 9u);
  EXPECT_TRUE(AllDifferent(ids)) << ::testing::PrintToString(ids);
  for (TSModul* copy : {first, second}) {
    const TCtrlParam& s = *copy->mppChild[0]->mpCtrlParam;
    const TCtrlParam& r = *copy->mppChild[1]->mpCtrlParam;
    ASSERT_NE(r.mpIdList, nullptr);
    EXPECT_EQ(r.mpIdList->mSlots[0], s.mCtrlId);
  }
  // A control made afterwards takes an id no control holds.
  TSModul* later = AddCtrl(Root(), kCtrlFader);
  ASSERT_NE(later, nullptr);
  EXPECT_TRUE(AllDifferent(CtrlIds(Root())));
}

// After an ensemble is read, new controls take ids past the highest one read, even when the
// file's ids have gaps (controls deleted before it was saved).
TEST_F(StoreTest, ControlsMadeAfterAnEnsembleLoadGetIdsOfTheirOwn) {
  UseProgramServices();
  for (int i = 0; i < 4; ++i) ASSERT_NE(AddCtrl(Root(), kCtrlFader), nullptr);
  for (int i = 0; i < 3; ++i) Root()->DeleteChild(Root()->mppChild[0], 1, 0);
  ASSERT_EQ(CtrlIds(Root()).size(), 1u);
  const Bytes bytes = WriteEnsemble(E());
  EnsembleFixture other;
  ASSERT_NO_THROW(ReadEnsemble(other.ensemble.get(), bytes));
  for (int i = 0; i < 4; ++i) ASSERT_NE(AddCtrl(other.Root(), kCtrlFader), nullptr);
  EXPECT_TRUE(AllDifferent(CtrlIds(other.Root())));
}

// Creating a panel control hands out the instrument's next automation id; undoing the creation
// takes the counter back, so the structure is as it was; redo gives the same id again.
TEST_F(StoreTest, UndoOfAPanelControlCreationRestoresTheAutomationCounter) {
  ASSERT_NE(AddCtrl(Root(), kCtrlFader), nullptr);
  const int32_t before = Instr()->GetLastAutomationId();
  const Bytes initial = WriteEnsemble(E());
  TSModul* m = Root()->CreateChild(kCtrlFader, 1, nullptr);
  ASSERT_NE(m, nullptr);
  if (m->mpCtrlParam == nullptr) m->mpCtrlParam = new TCtrlParam(m);
  m->mpParent = Root();
  CommandHistory& history = fixture->History();
  history.execute(new ModulCreateCommand(m));
  EXPECT_EQ(Instr()->GetLastAutomationId(), before + 1);
  EXPECT_EQ(m->mpCtrlParam->mAutomationId, before + 1);
  const Bytes created = WriteEnsemble(E());
  history.undo();
  EXPECT_EQ(Instr()->GetLastAutomationId(), before);
  EXPECT_EQ(WriteEnsemble(E()), initial);
  history.redo();
  EXPECT_EQ(Instr()->GetLastAutomationId(), before + 1);
  EXPECT_EQ(WriteEnsemble(E()), created);
}

// ---------------------------------------------------------------- single records

TEST_F(StoreTest, RecordRestoresEveryStoredField) {
  TSModul* m = AddCtrl(Root(), kCtrlFader);
  TCtrlParam& p = *m->mpCtrlParam;
  p.mSendsInternal = 1;
  p.mDefaultPos = 0.125f;
  p.mNoSnapshot = 1;
  p.mSoftTakeover = 1;
  p.mPos = 0.625f;
  p.mMidiNumber = 74;
  p.mStepSize = 0.01;
  p.mMidiLow = 3;
  p.mSteps = 100;
  p.mFrom = -1.0f;
  p.mTo = 2.0f;
  p.mAutomationId = 12;
  p.mNotAutomatable = 1;
  p.mNoMidiOutCC = 1;
  p.mExtraWord = -5;
  p.mNoRandomize = 1;
  p.mSwitchLike = 1;
  p.mAutomationAux = 44;
  const Bytes bytes = RecordOf(p);

  TSModul* n = AddCtrl(Root(), kCtrlFader);
  TCtrlParam& q = *n->mpCtrlParam;
  ReadRecordInto(q, bytes);
  EXPECT_EQ(RecordOf(q), bytes);
  EXPECT_EQ(q.mCtrlId, p.mCtrlId);
  EXPECT_EQ(q.mDefaultPos, 0.125f);
  EXPECT_EQ(q.mPos, 0.625f);
  EXPECT_EQ(q.mStepSize, 0.01);
  EXPECT_EQ(q.mSteps, 100);
  EXPECT_EQ(q.mFrom, -1.0f);
  EXPECT_EQ(q.mTo, 2.0f);
  EXPECT_EQ(q.mAutomationId, 12);
  EXPECT_EQ(q.mExtraWord, -5);
  EXPECT_EQ(q.mSwitchLike, 1);
  EXPECT_EQ(q.mAutomationAux, 44);
  EXPECT_EQ(q.mpIdList, nullptr);
  EXPECT_EQ(q.mpOscTargets, nullptr);
}

// The automation id and its auxiliary word are stored only when the instrument's automation
// word is 2; otherwise the record holds -1 and 0.
TEST_F(StoreTest, AutomationIdIsStoredOnlyWithAutomationWordTwo) {
  for (int32_t word : {2, 0, 1}) {
    SCOPED_TRACE(word);
    services.automationWord = word;
    TSModul* m = AddCtrl(Root(), kCtrlFader);
    m->mpCtrlParam->mAutomationId = 9;
    m->mpCtrlParam->mAutomationAux = 4;
    TSModul* n = AddCtrl(Root(), kCtrlFader);
    ReadRecordInto(*n->mpCtrlParam, RecordOf(*m->mpCtrlParam));
    EXPECT_EQ(n->mpCtrlParam->mAutomationId, word == 2 ? 9 : -1);
    EXPECT_EQ(n->mpCtrlParam->mAutomationAux, word == 2 ? 4 : 0);
  }
}

// A control without snapshot value writes no snapshot block: its record is the fixed fields only.
TEST_F(StoreTest, ControlWithoutSnapshotValueWritesNoSnapshotBlock) {
  TSModul* constant = AddCtrl(Root(), 100);
  TSModul* fader = AddCtrl(Root(), kCtrlFader);
  // 21 int32 fields and one double; the Fader adds the bank count, bank 0 with 0 slots and the
  // current bank.
  EXPECT_EQ(RecordOf(*constant->mpCtrlParam).size(), 21u * 4 + 8);
  EXPECT_EQ(RecordOf(*fader->mpCtrlParam).size(), 21u * 4 + 8 + 4 * 4);
}

// Writes the fields of an old record version by hand; the snapshot block goes in between.
Bytes OldRecord(int32_t version, int32_t id, std::function<void(Writer&)> snapshot, int32_t legacyStep = 5) {
  Writer w;
  w.I(version).I(id).I(1);
  if (version < 6) {
    w.I(63500);
  } else {
    w.F(0.5f);
  }
  w.I(0).I(1).I(0);
  if (snapshot) snapshot(w);
  if (version >= 3) {
    if (version < 6) {
      w.I(legacyStep);
    } else {
      w.F(0.75f);
    }
    w.I(21).D(0.05).I(2).I(50);
  }
  if (version >= 4) w.F(-1.0f).F(1.5f);
  if (version >= 5) w.I(6).I(1).I(1);
  if (version >= 8) w.I(77);
  if (version >= 9) w.I(1).I(0);
  if (version >= 10) w.I(1);
  if (version >= 11) w.I(8);
  return w.b;
}

// Records of versions 1 to 11 (and higher ones, read as 11) give the fields their version has;
// the others keep the record's values.
TEST_F(StoreTest, OldRecordVersionsReadTheFieldsTheyHave) {
  struct Case {
    int32_t version;
    float defaultPos;
    int32_t midiNumber;  // 0: not stored
    float from;          // 0: not stored
    int32_t automationId;
    int32_t extraWord;
    int32_t noRandomize;
    int32_t switchLike;
    int32_t aux;
  };
  const Case cases[] = {
      {1, 0.5f, 0, 0.0f, -1, 0, 0, 0, -1},  {3, 0.5f, 21, 0.0f, -1, 0, 0, 0, -1},
      {4, 0.5f, 21, -1.0f, -1, 0, 0, 0, -1}, {5, 0.5f, 21, -1.0f, 6, 0, 0, 0, -1},
      {6, 0.5f, 21, -1.0f, 6, 0, 0, 0, -1},  {8, 0.5f, 21, -1.0f, 6, 77, 0, 0, -1},
      {9, 0.5f, 21, -1.0f, 6, 77, 1, 0, -1}, {10, 0.5f, 21, -1.0f, 6, 77, 1, 1, -1},
      {11, 0.5f, 21, -1.0f, 6, 77, 1, 1, 8}, {12, 0.5f, 21, -1.0f, 6, 77, 1, 1, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    TSModul* m = AddCtrl(Root(), 100);
    TCtrlParam& p = *m->mpCtrlParam;
    ReadRecordInto(p, OldRecord(c.version, 40, nullptr));
    EXPECT_EQ(p.mCtrlId, 40);
    EXPECT_EQ(p.mSendsInternal, 1);
    EXPECT_FLOAT_EQ(p.mDefaultPos, c.defaultPos);  // 63500 / 127000 before version 6
    EXPECT_EQ(p.mSoftTakeover, 1);
    EXPECT_EQ(p.mMidiNumber, c.midiNumber);
    EXPECT_EQ(p.mSteps, c.midiNumber != 0 ? 50 : 127);
    EXPECT_EQ(p.mLegacyStep, c.version >= 3 && c.version < 6 ? 5 : -1);
    EXPECT_EQ(p.mPos, c.version >= 6 ? 0.75f : 0.0f);
    EXPECT_EQ(p.mFrom, c.from);
    EXPECT_EQ(p.mTo, c.from != 0.0f ? 1.5f : 1.0f);
    EXPECT_EQ(p.mAutomationId, c.automationId);
    EXPECT_EQ(p.mExtraWord, c.extraWord);
    EXPECT_EQ(p.mNoRandomize, c.noRandomize);
    EXPECT_EQ(p.mSwitchLike, c.switchLike);
    EXPECT_EQ(p.mAutomationAux, c.aux);
  }
}

TEST_F(StoreTest, OldSnapshotValuesAreConvertedFromIntegers) {
  // Version 5: a count and integers into the current array, the rest of the user slots 0.
  TSModul* fader = AddCtrl(Root(), kCtrlFader);
  TCtrlParam& f = *fader->mpCtrlParam;
  // Values are converted as they are read, with the steps the record has then (127).
  const float half = f.StepToPosition(64);
  ReadRecordInto(f, OldRecord(5, 1, [](Writer& w) { w.I(2).I(63500).I(127000); }));
  EXPECT_EQ(f.mpBankValues[0], half);
  EXPECT_EQ(f.mpBankValues[1], 1.0f);
  EXPECT_EQ(f.mpBankValues[2], 0.0f);
  EXPECT_EQ(f.mpBankValues[127], 0.0f);
  EXPECT_EQ(f.mpBankValues[128], -1.0f);

  // Version 6: the bank block with integers. 1000 of a Switch with three inputs is step 2.
  TSModul* sw = AddCtrl(Root(), kCtrlSwitch);
  ASSERT_NE(sw, nullptr);
  while (sw->mNumInPorts < 3) InsertPortRange(sw, sw->mNumInPorts, 1, sw->mNumOutPorts, 0);
  ASSERT_EQ(sw->mNumInPorts, 3);
  TCtrlParam& s = *sw->mpCtrlParam;
  ReadRecordInto(s, OldRecord(6, 2, [](Writer& w) { w.I(1).I(1).I(3).I(1000).I(0).I(2000).I(1); }));
  EXPECT_EQ(s.CountBanks(), 1);  // bank 1 listed and selected, bank 0 dropped
  EXPECT_EQ(s.mpBankValues, s.mppBank[1]);
  EXPECT_EQ(s.PositionToStep(s.GetSnapValue(1, 0)), 2);
  EXPECT_EQ(s.PositionToStep(s.GetSnapValue(1, 1)), 1);
  EXPECT_EQ(s.PositionToStep(s.GetSnapValue(1, 2)), 3);
}

// Multi Text records of module record versions up to 331 carry a block that is read and
// dropped; the fields after it are read in place.
TEST_F(StoreTest, OldMultiTextBlockIsDropped) {
  for (int32_t version : {5, 6}) {
    SCOPED_TRACE(version);
    TSModul* m = AddCtrl(Root(), kCtrlMultiText);
    m->mRecordVersion = 331;
    auto block = [version](Writer& w) {
      if (version < 6) {
        w.I(3).I(7).I(7).I(7);
      } else {
        w.I(2).I(9).I(1).I(9).I(9).I(0).I(9);
      }
    };
    ReadRecordInto(*m->mpCtrlParam, OldRecord(version, 3, block));
    EXPECT_EQ(m->mpCtrlParam->mMidiNumber, 21);
    EXPECT_EQ(m->mpCtrlParam->mAutomationId, 6);
  }
}

// A negative stored id takes the ensemble's id counter without moving it.
TEST_F(StoreTest, NegativeIdTakesTheCounter) {
  TSModul* m = AddCtrl(Root(), 100);
  const int32_t counter = Connections().GetNextConnectionId();
  ReadRecordInto(*m->mpCtrlParam, OldRecord(11, -1, nullptr));
  EXPECT_EQ(m->mpCtrlParam->mCtrlId, counter);
  EXPECT_EQ(Connections().GetNextConnectionId(), counter);
}

// Steps of old records become positions after loading: Switches count from 1 (with one input
// 0 and 1 change places), a toggle Button at 64 flips, others land on their step.
TEST_F(StoreTest, LegacyStepsBecomePositions) {
  TSModul* fader = AddCtrl(Root(), kCtrlFader);
  ReadRecordInto(*fader->mpCtrlParam, OldRecord(5, 1, [](Writer& w) { w.I(0); }, 64));
  fader->mpCtrlParam->ConvertLegacyStep();
  EXPECT_EQ(fader->mpCtrlParam->mPos, fader->mpCtrlParam->StepToPosition(64));
  EXPECT_EQ(fader->mpCtrlParam->mLegacyStep, -1);

  TSModul* sw = AddCtrl(Root(), kCtrlSwitch);
  std::vector<PortWire> wires;
  while (sw->mNumInPorts > 1) RemovePortRange(sw, sw->mNumInPorts - 1, 1, sw->mNumOutPorts, 0, wires);
  ASSERT_EQ(sw->mNumInPorts, 1);
  ReadRecordInto(*sw->mpCtrlParam, OldRecord(5, 2, [](Writer& w) { w.I(0); }, 0));
  sw->mpCtrlParam->ConvertLegacyStep();
  EXPECT_EQ(sw->mpCtrlParam->PositionToStep(sw->mpCtrlParam->mPos), 1);
  sw->mpCtrlParam->ConvertLegacyStep();  // converted once
  EXPECT_EQ(sw->mpCtrlParam->PositionToStep(sw->mpCtrlParam->mPos), 1);

  TSModul* button = AddCtrl(Root(), kCtrlButton);
  button->mButtonMode = 3;
  ReadRecordInto(*button->mpCtrlParam, OldRecord(5, 3, [](Writer& w) { w.I(0); }, 64));
  button->mpCtrlParam->ConvertLegacyStep();
  EXPECT_EQ(button->mpCtrlParam->mPos, 0.5f);
}

// The builder's passes over read modules reach the parameters through the installed hooks.
TEST_F(StoreTest, BuilderPassesConvertStepsAndReportSwitchSteps) {
  TSModul* fader = AddCtrl(Root(), kCtrlFader);
  ReadRecordInto(*fader->mpCtrlParam, OldRecord(5, 1, [](Writer& w) { w.I(0); }, 25));
  fader->mpCtrlParam->mStepSize = 0.3;
  GetStructureBuildHooks().PrepareControlParameters(*fader);
  EXPECT_EQ(fader->mpCtrlParam->mLegacyStep, -1);
  EXPECT_EQ(fader->mpCtrlParam->PositionToStep(fader->mpCtrlParam->mPos), 25);
  EXPECT_NE(fader->mpCtrlParam->mStepSize, 0.3);

  TSModul* sw = AddCtrl(Root(), kCtrlSwitch);
  while (sw->mNumInPorts < 3) InsertPortRange(sw, sw->mNumInPorts, 1, sw->mNumOutPorts, 0);
  sw->mpCtrlParam->mPos = sw->mpCtrlParam->StepToPosition(2);
  EXPECT_EQ(GetStructureBuildHooks().GetSwitchStep(*sw), 2);
  EXPECT_EQ(GetStructureBuildHooks().GetSwitchStep(*fader), -1);
}

// ---------------------------------------------------------------- damaged records

// Parts of a valid record of a Fader with an id list, three banks and an OSC list; one of them
// is changed per case.
struct RecordParts {
  int32_t version = 11;
  int32_t idListFlag = 1;
  int32_t idListVersion = 1;
  int32_t idCount = 2;
  int32_t bankCount = 3;
  int32_t secondBank = 4;
  int32_t slots = 2;
  int32_t currentBank = 4;
  int32_t oscFlag = 1;
  int32_t oscVersion = 2;
  int32_t targets = 2;
  int32_t sources = 1;
  int32_t arity = 3;
};

Bytes BuildRecord(const RecordParts& r) {
  Writer w;
  w.I(r.version).I(5).I(0).F(0.5f).I(0).I(0).I(r.idListFlag);
  if (r.idListFlag == 1) {
    w.I(r.idListVersion).I(r.idCount);
    for (int i = 0; i < 16; ++i) w.I(i < 2 ? 10 + i : -1);
  }
  w.I(r.bankCount);
  for (int32_t bank : {0, r.secondBank, 7}) {
    w.I(bank).I(r.slots);
    for (int32_t i = 0; i < r.slots; ++i) w.F(0.25f);
  }
  w.I(r.currentBank);
  w.F(0.5f).I(1).D(1.0 / 127).I(0).I(127).F(0.0f).F(1.0f).I(-1).I(0).I(0).I(0).I(0).I(r.oscFlag);
  if (r.oscFlag == 1) {
    w.I(r.oscVersion).I(1).I(r.targets);
    for (int32_t i = 0; i < r.targets; ++i) w.S("T");
    w.I(r.sources);
    for (int32_t i = 0; i < r.sources; ++i) w.S("/a").I(r.arity);
  }
  w.I(0).I(0);
  return w.b;
}

TEST_F(StoreTest, DamagedRecordsAreRefusedAndChangeNothing) {
  struct Case {
    const char* what;
    std::function<void(RecordParts&)> change;
  };
  const Case cases[] = {
      {"version 0", [](RecordParts& r) { r.version = 0; }},
      {"id list version", [](RecordParts& r) { r.idListVersion = 2; }},
      {"id count 17", [](RecordParts& r) { r.idCount = 17; }},
      {"id count -1", [](RecordParts& r) { r.idCount = -1; }},
      {"17 banks", [](RecordParts& r) { r.bankCount = 17; }},
      {"negative bank count", [](RecordParts& r) { r.bankCount = -1; }},
      {"bank 16", [](RecordParts& r) { r.secondBank = 16; }},
      {"bank -1", [](RecordParts& r) { r.secondBank = -1; }},
      {"129 slots", [](RecordParts& r) { r.slots = 129; }},
      {"current bank 16", [](RecordParts& r) { r.currentBank = 16; }},
      {"OSC list version 3", [](RecordParts& r) { r.oscVersion = 3; }},
      {"17 OSC targets", [](RecordParts& r) { r.targets = 17; }},
      {"9 OSC sources", [](RecordParts& r) { r.sources = 9; }},
      {"arity 0", [](RecordParts& r) { r.arity = 0; }},
      {"arity 65", [](RecordParts& r) { r.arity = 65; }},
  };
  TSModul* m = AddCtrl(Root(), kCtrlFader);
  TCtrlParam& p = *m->mpCtrlParam;
  p.mpBankValues[0] = 0.125f;
  const Bytes before = RecordOf(p);
  float* const bank0 = p.mppBank[0];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordParts parts;
    c.change(parts);
    EXPECT_THROW(ReadRecordInto(p, BuildRecord(parts)), std::logic_error);
    EXPECT_EQ(RecordOf(p), before);
    EXPECT_EQ(p.mppBank[0], bank0);
    EXPECT_EQ(p.mpIdList, nullptr);
  }
  EXPECT_FALSE(Connections().ContainsModule(m));

  // The valid record reads; cut short anywhere it is refused.
  const Bytes valid = BuildRecord(RecordParts{});
  for (size_t n = 0; n < valid.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_THROW(ReadRecordInto(p, Bytes(valid.begin(), valid.begin() + static_cast<long>(n))), std::logic_error);
    ASSERT_EQ(RecordOf(p), before);
  }
  ASSERT_NO_THROW(ReadRecordInto(p, valid));
  EXPECT_EQ(p.CountBanks(), 3);
  EXPECT_EQ(p.mpBankValues, p.mppBank[4]);
  EXPECT_EQ(p.mpIdList->mCount, 2);
  EXPECT_TRUE(Connections().ContainsModule(m));
}

// The id list keeps its ids at the front whatever the stored slots and count said.
TEST(CtrlIdListRecord, ReadingCompactsTheIds) {
  Writer w;
  w.I(1).I(3);
  for (int i = 0; i < 16; ++i) w.I(i == 2 ? 4 : i == 9 ? 8 : i == 15 ? 0 : -1);
  MemoryFile s;
  s.openBuffer(1, w.b.data(), static_cast<unsigned>(w.b.size()));
  TCtrlIdList list;
  ReadCtrlIdList(s, list);
  EXPECT_EQ(list.mCount, 3);
  EXPECT_EQ(list.mSlots[0], 4);
  EXPECT_EQ(list.mSlots[1], 8);
  EXPECT_EQ(list.mSlots[2], 0);
  EXPECT_EQ(list.mSlots[3], -1);
}

// Version 1 OSC lists hold only target names.
TEST(OscListRecord, VersionOneHoldsTargetsOnly) {
  Writer w;
  w.I(1).I(2).S("A").S("B");
  MemoryFile s;
  s.openBuffer(1, w.b.data(), static_cast<unsigned>(w.b.size()));
  TOscTargetList list;
  ReadOscTargetList(s, list);
  EXPECT_FALSE(s.HasError());
  ASSERT_EQ(list.mTargets.size(), 2u);
  EXPECT_EQ(list.mTargets[1].ToStd(), "B");
  EXPECT_EQ(list.mEnabled, 0);
  EXPECT_TRUE(list.mSources.empty());
}

// ---------------------------------------------------------------- snapshot values

TEST_F(StoreTest, SnapshotReadsGiveMarkersAndDefaults) {
  TSModul* fader = AddCtrl(Root(), kCtrlFader);
  TSModul* snap = AddCtrl(Root(), kCtrlSnapValue);
  const TCtrlParam& f = *fader->mpCtrlParam;
  const TCtrlParam& s = *snap->mpCtrlParam;
  EXPECT_EQ(f.GetSnapValue(0, 5), -1.0f);
  EXPECT_EQ(s.GetSnapValue(0, 5), kInf);
  EXPECT_EQ(f.GetSnapValue(3, 5), -1.0f);  // no array for bank 3
  EXPECT_EQ(f.GetSnapValue(0, 129), f.mDefaultPos);
  EXPECT_EQ(f.GetSnapValue(0, -1), f.mDefaultPos);
  EXPECT_EQ(f.GetSnapValue(0, 128), -1.0f);
  EXPECT_EQ(f.Interpolate(-1.0f, 0.5f, 0.5f), -1.0f);
  EXPECT_EQ(s.Interpolate(0.5f, kInf, 0.5f), kInf);
  EXPECT_EQ(s.Interpolate(-1.0f, 1.0f, 0.25f), -0.5f);
}

// Bank arrays made, deleted and selected as commands come back with undo and go again with redo.
TEST_F(StoreTest, BankArrayCommandsUndoAndRedo) {
  TSModul* fader = AddCtrl(Root(), kCtrlFader);
  TCtrlParam& f = *fader->mpCtrlParam;
  CommandHistory& history = fixture->History();
  f.AllocBankValues(1, false);
  f.mppBank[1][3] = 0.25f;

  f.DeleteBankValues(1);
  EXPECT_EQ(f.CountBanks(), 1);
  history.undo();
  EXPECT_EQ(f.GetSnapValue(1, 3), 0.25f);
  history.redo();
  EXPECT_EQ(f.mppBank[1], nullptr);
  history.undo();

  f.AllocBankValues(1, true);  // a fresh array replaces the values
  EXPECT_EQ(f.GetSnapValue(1, 3), -1.0f);
  history.undo();
  EXPECT_EQ(f.GetSnapValue(1, 3), 0.25f);

  f.SelectBank(2, true);  // made first, then selected
  EXPECT_NE(f.mppBank[2], nullptr);
  EXPECT_EQ(f.mpBankValues, f.mppBank[2]);
  history.undo();
  EXPECT_EQ(f.mpBankValues, f.mppBank[0]);
  history.redo();
  EXPECT_EQ(f.mpBankValues, f.mppBank[2]);

  // Deleting the current bank's array leaves no current array; undo restores it.
  f.DeleteBankValues(2);
  EXPECT_EQ(f.mpBankValues, nullptr);
  history.undo();
  EXPECT_EQ(f.mpBankValues, f.mppBank[2]);
}

TEST_F(StoreTest, CopiesAllCurrentValues) {
  TSModul* a = AddCtrl(Root(), kCtrlFader);
  TSModul* b = AddCtrl(Root(), kCtrlFader);
  for (int i = 0; i < TCtrlParam::kBankSlots; ++i) a->mpCtrlParam->mpBankValues[i] = static_cast<float>(i) / 200.0f;
  b->mpCtrlParam->CopySnapValues(*a->mpCtrlParam);
  EXPECT_EQ(b->mpCtrlParam->mpBankValues[129], 129.0f / 200.0f);
  EXPECT_EQ(b->mpCtrlParam->mpBankValues[0], 0.0f);
}

// The randomised position between the morph ends: two-state controls jump, the others move by
// the position; an unset end gives the marker.
TEST_F(StoreTest, RandomizedPositionFollowsTheMorphEnds) {
  TSModul* fader = AddCtrl(Root(), kCtrlFader);
  TSModul* button = AddCtrl(Root(), kCtrlButton);
  TCtrlParam& f = *fader->mpCtrlParam;
  f.mpBankValues[1] = 0.2f;
  f.mpBankValues[2] = 0.6f;
  f.mPos = 0.5f;
  Instr()->SetMorphRef(0, 1);
  Instr()->SetMorphRef(1, 2);
  services.randomAmount = 0;
  EXPECT_FLOAT_EQ(f.GetRandomizedPosition(), 0.4f);
  button->mpCtrlParam->mpBankValues[1] = 0.0f;
  button->mpCtrlParam->mpBankValues[2] = 0.5f;
  button->mpCtrlParam->mPos = 0.0f;
  EXPECT_EQ(button->mpCtrlParam->GetRandomizedPosition(), 0.0f);  // no amount: stays
  services.randomAmount = 100;
  int jumps = 0;
  for (int i = 0; i < 200; ++i) jumps += button->mpCtrlParam->GetRandomizedPosition() == 0.5f ? 1 : 0;
  EXPECT_GT(jumps, 50);
  EXPECT_LT(jumps, 150);
  services.randomAmount = 0;
  Instr()->SetMorphRef(1, 256 + 2);  // bank 1 has no array: the default position
  EXPECT_FLOAT_EQ(f.GetRandomizedPosition(), 0.2f + 0.5f * (0.5f - 0.2f) * 1.0f);
  f.mpBankValues[1] = -1.0f;
  EXPECT_EQ(f.GetRandomizedPosition(), -1.0f);
}

TEST_F(StoreTest, RequantizeAllFitsTheStepSizeAndKeepsMarkers) {
  TSModul* fader = AddCtrl(Root(), kCtrlFader);
  TCtrlParam& f = *fader->mpCtrlParam;
  UseSlot(0, 0);
  UseSlot(0, 1);
  f.mStepSize = 0.3;
  f.mpBankValues[0] = 0.5f;
  f.mRequantized = 1;
  f.RequantizeAll();
  EXPECT_DOUBLE_EQ(f.mStepSize, 1.0 / 3.0);
  EXPECT_EQ(f.mpBankValues[1], -1.0f);
  EXPECT_EQ(f.mRequantized, 0);
  EXPECT_EQ(f.PositionToValue(f.mpBankValues[0]), f.PositionToValue(0.5f));
}

// ---------------------------------------------------------------- connection ids

TEST_F(StoreTest, RemovingIdsKeepsTheRestAtTheFront) {
  TSModul* m = AddCtrl(Root(), kCtrlFader);
  TCtrlParam& p = *m->mpCtrlParam;
  EXPECT_TRUE(p.RemoveConnectionId(3));  // no list
  GiveIds(p, {5, 7, 5, 9});
  EXPECT_FALSE(p.RemoveConnectionId(5));
  EXPECT_EQ(p.mpIdList->mCount, 2);
  EXPECT_EQ(p.mpIdList->mSlots[0], 7);
  EXPECT_EQ(p.mpIdList->mSlots[1], 9);
  EXPECT_EQ(p.mpIdList->mSlots[2], -1);
  EXPECT_FALSE(p.RemoveConnectionId(9));
  EXPECT_TRUE(p.RemoveConnectionId(7));
  EXPECT_EQ(p.mpIdList->mCount, 0);
  for (int32_t slot : p.mpIdList->mSlots) EXPECT_EQ(slot, -1);
}

TEST_F(StoreTest, ConnectionListsNameTheRoles) {
  TSModul* fader = AddCtrl(Root(), kCtrlFader);
  TSModul* xy = AddCtrl(Root(), kCtrlXY);
  TSModul* receiver = AddCtrl(Root(), kCtrlFader);
  TCtrlParam& f = *fader->mpCtrlParam;
  GiveIds(*receiver->mpCtrlParam, {f.mCtrlId, xy->mpCtrlParam->mCtrlId, xy->mpCtrlParam2->mCtrlId});
  Connections().AddConnection(receiver);

  std::vector<TCtrlConnectionEntry> sources;
  receiver->mpCtrlParam->ListSources(sources);
  ASSERT_EQ(sources.size(), 3u);
  EXPECT_EQ(sources[0].mpSource, &f);
  EXPECT_EQ(sources[0].mLabel.ToStd(), "From");
  EXPECT_EQ(sources[1].mLabel.ToStd(), "X From");
  EXPECT_EQ(sources[2].mpSource, xy->mpCtrlParam2);
  EXPECT_EQ(sources[2].mLabel.ToStd(), "Y From");
  EXPECT_EQ(sources[2].mpTarget, receiver->mpCtrlParam);

  std::vector<TCtrlConnectionEntry> targets;
  xy->mpCtrlParam2->ListTargets(targets);
  EXPECT_TRUE(targets.empty());  // sends nothing internally
  xy->mpCtrlParam2->mSendsInternal = 1;
  EXPECT_TRUE(xy->mpCtrlParam2->IsConnectionSource());
  xy->mpCtrlParam2->ListTargets(targets);
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0].mLabel.ToStd(), "Y To");
  EXPECT_EQ(targets[0].mpTarget, receiver->mpCtrlParam);

  // Replacing the sender's id in the receivers' lists.
  xy->mpCtrlParam2->ReplaceControlId(500, false);
  EXPECT_EQ(receiver->mpCtrlParam->mpIdList->mSlots[2], 500);
}

// Pasted ids move past the target's counter by one offset, so the connections among the pasted
// controls still hold.
TEST_F(StoreTest, RebasedIdsKeepConnectionsAmongPastedControls) {
  AddCtrl(Root(), kCtrlFader);
  AddCtrl(Root(), kCtrlFader);
  TSModul* a = AddCtrl(Root(), kCtrlFader);
  TSModul* b = AddCtrl(Root(), kCtrlFader);
  a->mpCtrlParam->mCtrlId = 0;
  b->mpCtrlParam->mCtrlId = 1;
  GiveIds(*b->mpCtrlParam, {0});
  Connections().SetNextConnectionId(10);
  Connections().SetCounterWord(0);
  a->mpCtrlParam->RebaseControlId();
  b->mpCtrlParam->RebaseControlId();
  const int32_t controls = Root()->CountControlsBelow();
  EXPECT_EQ(a->mpCtrlParam->mCtrlId, 10 + controls);
  EXPECT_EQ(b->mpCtrlParam->mCtrlId, 11 + controls);
  EXPECT_EQ(b->mpCtrlParam->mpIdList->mSlots[0], a->mpCtrlParam->mCtrlId);
}

// ---------------------------------------------------------------- OSC sends

TEST_F(StoreTest, OscSendsGoToEveryTargetWhileOscRuns) {
  TSModul* m = AddCtrl(Root(), kCtrlFader);
  m->mName = "Cutoff";
  TCtrlParam& p = *m->mpCtrlParam;
  services.oscRunning = true;
  p.SendOscPair(3, 64, 0.5f);
  EXPECT_TRUE(services.sent.empty());  // no targets
  GiveOscTargets(p, {"Desk", "Tablet"});
  services.oscRunning = false;
  p.SendOscPair(3, 64, 0.5f);
  EXPECT_TRUE(services.sent.empty());  // OSC not running
  services.oscRunning = true;
  p.SendOscPair(3, 64, 0.5f);
  const float values[] = {1.0f, 2.5f};
  p.SendOscTime(values, 2);
  ASSERT_EQ(services.sent.size(), 4u);
  EXPECT_EQ(services.sent[0], "0 Desk Cutoff 3.000000 64.000000 0.500000");
  EXPECT_EQ(services.sent[1], "0 Tablet Cutoff 3.000000 64.000000 0.500000");
  EXPECT_EQ(services.sent[3], "0 Tablet Cutoff t0.000000 1.000000 2.500000");
}

}  // namespace

namespace {

// The event handlers reach the OSC senders and the position words through the installed words.
TEST_F(StoreTest, EventHandlersReachTheParameterThroughItsWords) {
  UseProgramServices();
  TSModul* m = AddCtrl(Root(), kCtrlFader);
  m->mName = "Cutoff";
  TCtrlParam& p = *m->mpCtrlParam;
  GiveOscTargets(p, {"Desk"});
  services.oscRunning = true;
  ICtrlParamWords& words = GetCtrlParamWords();
  words.RelayMidiToOsc(&p, 3, 7, 0.5f);
  const float values[] = {0.25f, -1.0f, 2.0f};
  words.SendOscValues(&p, values, 3);
  ASSERT_EQ(services.sent.size(), 2u);
  EXPECT_EQ(services.sent[0], "0 Desk Cutoff 3.000000 7.000000 0.500000");
  EXPECT_EQ(services.sent[1], "0 Desk Cutoff t0.000000 0.250000 -1.000000 2.000000");
  p.mMidiNumber = 74;
  p.mNoMidiOutCC = 1;
  EXPECT_EQ(words.GetMidiNumber(&p), 74);
  EXPECT_TRUE(words.GetNoMidiOutCC(&p));
  EXPECT_FALSE(words.GetSendsInternal(&p));
  // Positions: stored quietly, and quantised to the steps.
  p.mSteps = 4;
  words.StorePosition(&p, 0.3f);
  EXPECT_EQ(p.mPos, 0.3f);
  EXPECT_EQ(words.GetPosition(&p), 0.3f);
  EXPECT_EQ(words.QuantisePosition(&p, 0.3f), p.StepToPosition(1));
}

}  // namespace
