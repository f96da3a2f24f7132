// Tests of the module accessors kept with the structure model.
#include <gtest/gtest.h>

#include "structure/ModuleAccessors.h"
#include "structure/ModuleDefinition.h"
#include "structure/ModuleServices.h"
#include "structure/PortTestSupport.h"
#include "structure/TEnsemble.h"

using namespace porttest;

namespace {

// A memory service whose memories answer value = 10 * voice + input.
class FakeMemoryService : public IModuleMemoryService {
 public:
  // Tests change these two counts between calls to move the limits that GetInputValue meets.
  int32_t voices = 1;
  int32_t links = 2;
  int32_t GetNumVoices(const TModulMem*) const override { return voices; }
  float GetInputValue(const TModulMem*, int32_t voice, int32_t input) const override {
    // The upper limit for input is checked here in the service; TSModul::GetInputValue itself only
    // rejects a negative input.
    return input < links ? static_cast<float>(10 * voice + input) : 0.0f;
  }
};

TModulMem* FakeMem() {
  // One static byte gives a non-null address to pass around; the fake service never looks behind
  // it.
  static char cell;
  return reinterpret_cast<TModulMem*>(&cell);
}

}  // namespace

TEST(ModuleAccessors, PolyphonyModeBits) {
  struct Case {
    int mode;
    bool mono;
    bool second;
  };
  // Even modes are monophonic, and modes 2 and 3 set the second flag, so the four cases cover each
  // pairing of the two bits.
  for (const Case& c : {Case{0, true, false}, Case{1, false, false}, Case{2, true, true},
                        Case{3, false, true}}) {
    // A new module for each case keeps bits of the previous mode from hiding a missing write.
    TSModul m(nullptr, nullptr, 0);
    m.SetPolyphonyMode(c.mode);
    EXPECT_EQ(m.IsMonophonic(), c.mono) << c.mode;
    EXPECT_EQ(m.mFlags.Test(kFlagByte3, kFlag3SecondPoly), c.second) << c.mode;
  }
  TSModul m(nullptr, nullptr, 0);
  // Mode 2 sets both bits, so if the unknown modes 4 and -1 cleared either one, the checks below
  // would notice.
  m.SetPolyphonyMode(2);
  m.SetPolyphonyMode(4);
  m.SetPolyphonyMode(-1);
  EXPECT_TRUE(m.IsMonophonic());
  EXPECT_TRUE(m.mFlags.Test(kFlagByte3, kFlag3SecondPoly));
}

TEST(ModuleAccessors, InputValues) {
  FakeMemoryService service;
  SetModuleMemoryService(&service);
  TSModul m(nullptr, nullptr, 0);
  EXPECT_EQ(m.GetInputValue(0, 0), 0.0f);  // no memory
  m.mpMem = FakeMem();
  service.voices = 1;
  EXPECT_EQ(m.GetInputValue(0, 1), 1.0f);
  // Voice 3 is replaced by voice 0 when the memory has one voice: 10 * 0 + 1 = 1, not 31.
  EXPECT_EQ(m.GetInputValue(3, 1), 1.0f);  // one voice: the same value for every voice
  service.voices = 4;
  // Now voice 3 exists and is passed through: 10 * 3 + 1 = 31.
  EXPECT_EQ(m.GetInputValue(3, 1), 31.0f);
  EXPECT_EQ(m.GetCurrentInputValue(1), 1.0f);
  // Four voices are numbered 0 to 3. The fake would answer 41 for voice 4, so the 0 comes from the
  // accessor's own check.
  EXPECT_EQ(m.GetInputValue(4, 1), 0.0f);   // voice out of range
  EXPECT_EQ(m.GetInputValue(-1, 1), 0.0f);
  EXPECT_EQ(m.GetInputValue(0, -1), 0.0f);  // input out of range
  service.links = 0;
  EXPECT_EQ(m.GetInputValue(0, 0), 0.0f);   // no input links
  m.mpMem = nullptr;
  // service is local to this test, so the global must let go of it before it is destroyed.
  SetModuleMemoryService(nullptr);
}

TEST(ModuleAccessors, TypeTestsAndIdentity) {
  TEnsemble ensemble(nullptr);
  ASSERT_NE(ensemble.GetRootModule(), nullptr);
  EXPECT_TRUE(ensemble.GetRootModule()->IsRootModule());
  TSModul m(&ensemble, nullptr, 0);
  // Belonging to an ensemble is not enough; the module must be the very object that the ensemble
  // returns as its root.
  EXPECT_FALSE(m.IsRootModule());
  m.mType = kTypeVoiceSpreader;
  EXPECT_TRUE(m.IsVoiceSpreader());
  m.mSignalMode = kSignalAudio;
  EXPECT_TRUE(m.IsAudio());
  EXPECT_FALSE(m.IsEventMode());
  m.mSignalMode = kSignalEvent;
  EXPECT_TRUE(m.IsEventMode());
  m.mId = 10005;
  // The index is the id less the snapshot base, here 10005 - 10000 = 5.
  EXPECT_EQ(m.GetSnapshotIndex(), 5);
  m.mType = 170;
  EXPECT_EQ(m.GetTypeDescriptor(), GetModuleTypeDescriptor(170));
  // A type need not have a definition object, so callers of GetDefinition have to expect null.
  EXPECT_EQ(m.GetDefinition(), nullptr);
  m.mType = 110;
  EXPECT_EQ(m.GetDefinition(), GetModuleDefinition(110));
  EmptyHook();
}

TEST(ModuleAccessors, MonoSwitchSkipsVoiceSpreaders) {
  TSModul spreader(nullptr, nullptr, 0);
  spreader.mType = kTypeVoiceSpreader;
  spreader.ApplyMonoSwitch();
  // ApplyMonoSwitch returns before DoMonoSwitch for this type, so the module keeps its polyphonic
  // state.
  EXPECT_FALSE(spreader.IsMonophonic());
  TSModul saw(nullptr, nullptr, 0);
  saw.mType = 170;  // the catalogue lets it become monophonic
  saw.ApplyMonoSwitch();
  EXPECT_TRUE(saw.IsMonophonic());
}

TEST(ModuleAccessors, CreateAndInsertChild) {
  auto root = MakeRoot();
  TSModul* child = root->CreateChild(170, 0, nullptr);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->mType, 170);
  // The 0 means success and is not a position; the position comes from IndexOfChild and is 0 here
  // because this is the first child.
  EXPECT_EQ(root->InsertChild(child), 0);
  EXPECT_EQ(root->IndexOfChild(child), 0);
  EXPECT_EQ(root->CreateChild(3, 0, nullptr), nullptr);  // no such type
  // A refused insertion gives -1, and the structure item is not updated.
  EXPECT_EQ(root->InsertChild(nullptr), -1);
}
