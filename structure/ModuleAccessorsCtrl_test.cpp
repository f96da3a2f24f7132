// Tests of the accessors that reach control parameters, snapshots and automation.
#include <gtest/gtest.h>

#include "structure/ModuleAccessors.h"
#include "structure/PortTestSupport.h"
#include "structure/TConnectionManager.h"
#include "structure/TEnsemble.h"
#include "structure/TSnapBank.h"

using namespace porttest;

namespace {

// Holds one set of words for all parameters and ignores the pointer it is given, so a write meant
// for the wrong parameter would show up in the same fields.
class FakeWords : public ICtrlParamWords {
 public:
  // Starts at a non-zero number so that a forwarded read differs from the 0 that a module without
  // a parameter answers.
  int32_t value = 7;
  int32_t aux = 0;
  bool flag = false;
  int32_t GetValueWord(const TCtrlParam*) const override { return value; }
  void SetValueWord(TCtrlParam*, int32_t v) override { value = v; }
  void SetAuxWord(TCtrlParam*, int32_t v) override { aux = v; }
  int32_t GetLimit(const TCtrlParam*) const override { return 99; }
  int32_t GetModeWord(const TCtrlParam*) const override { return 2; }
  bool GetFlag(const TCtrlParam*) const override { return flag; }
  void SetFlag(TCtrlParam*, bool on) override { flag = on; }
};

TCtrlParam* FakeParam() {
  // The address of a static byte serves as a non-null handle. It must never be dereferenced as a
  // parameter, which holds here because FakeWords does not touch the pointer.
  static char p;
  return reinterpret_cast<TCtrlParam*>(&p);
}

}  // namespace

TEST(ModuleAccessorsCtrl, SnapshotNames) {
  auto root = MakeRoot();
  TSModul* m = Add(root.get(), kPlainPoly);
  TStr name;
  EXPECT_EQ(m->GetSnapshotName(name, 3).ToStd(), "<empty>");  // no bank yet
  TSnapBank* bank = root->mpInstr->EnsureBank(0);
  ASSERT_NE(bank, nullptr);
  // Names are read from the current bank, so creating bank 0 is not enough; it has to be selected
  // as well.
  ASSERT_TRUE(root->mpInstr->SelectCurrentBank(0));
  // Both the mark and the name are needed: without the mark slot 3 would still read "<empty>".
  bank->mUsed[3] = 1;
  bank->mSnapName[3] = "Lead";
  EXPECT_EQ(m->GetSnapshotName(name, 3).ToStd(), "Lead");
  EXPECT_EQ(name.ToStd(), "Lead");
  EXPECT_EQ(m->GetSnapshotName(name, 4).ToStd(), "<empty>");
  // 128 is the first index past the user slots 0 to 127, and gives the empty text rather than
  // "<empty>".
  EXPECT_EQ(m->GetSnapshotName(name, 128).ToStd(), "");
  EXPECT_EQ(m->GetSnapshotName(name, -1).ToStd(), "");
}

TEST(ModuleAccessorsCtrl, ControlWordsAndFlags) {
  FakeWords words;
  SetCtrlParamWords(&words);
  TSModul m(nullptr, nullptr, 0);
  // Without control parameters: getters answer 0 / false, setters change nothing.
  EXPECT_EQ(m.GetCtrlValueWord(), 0);
  EXPECT_EQ(m.GetCtrlLimit(), 0);
  EXPECT_EQ(m.GetCtrlMode(), 0);
  EXPECT_FALSE(m.GetCtrlFlag());
  m.SetCtrlValueWord(5);
  // With no parameter the 5 never reached the service, which still holds its starting 7.
  EXPECT_EQ(words.value, 7);
  m.mpCtrlParam = FakeParam();
  EXPECT_EQ(m.GetCtrlValueWord(), 7);
  m.SetCtrlValueWord(5);
  EXPECT_EQ(words.value, 5);
  EXPECT_EQ(m.SetCtrlAuxWord(12), 12);
  EXPECT_EQ(words.aux, 12);
  EXPECT_EQ(m.GetCtrlLimit(), 99);
  EXPECT_EQ(m.GetCtrlMode(), 2);
  m.SetCtrlFlag(true);
  EXPECT_TRUE(m.GetCtrlFlag());
  // A first but no second control parameter.
  EXPECT_FALSE(m.GetCtrl2Flag());
  EXPECT_EQ(m.GetCtrl2ValueWord(), 0);
  m.SetCtrl2Flag(false);
  // The flag was set through the first parameter. Had the call above been forwarded despite the
  // null second parameter, the shared flag would now be false.
  EXPECT_TRUE(words.flag);
  // Cleared before m goes out of scope, so that its destructor does not meet the fake handle.
  m.mpCtrlParam = nullptr;
  // words is a local object; without this the global pointer would outlive it and dangle in later
  // tests.
  SetCtrlParamWords(nullptr);
}

TEST(ModuleAccessorsCtrl, LearnModesAreThoseOfTheConnectionTables) {
  TEnsemble ensemble(nullptr);
  TSModul* root = ensemble.GetRootModule();
  TSModul* m = Add(root, kPlainPoly);
  TConnectionManager& tables = *ensemble.GetConnections();
  EXPECT_FALSE(m->IsSenderLearnMode());
  EXPECT_FALSE(m->IsReceiverLearnMode());
  m->SetSenderLearnMode(true);
  EXPECT_EQ(tables.GetSenderLearnMode(), 1);
  EXPECT_TRUE(root->IsSenderLearnMode());  // one pair of modes for the whole ensemble
  EXPECT_FALSE(m->IsReceiverLearnMode());
  m->SetReceiverLearnMode(true);
  m->SetSenderLearnMode(false);
  EXPECT_EQ(tables.GetReceiverLearnMode(), 1);
  EXPECT_EQ(tables.GetSenderLearnMode(), 0);
  EXPECT_TRUE(m->IsReceiverLearnMode());
  // Switched off directly in the tables, which shows that the module reads the mode there and
  // holds no copy.
  tables.SetReceiverLearnMode(0);
  EXPECT_FALSE(m->IsReceiverLearnMode());

  // A module outside an ensemble has no modes.
  TSModul loose(nullptr, nullptr, 0);
  // There are no tables to write to, so the call is a no-op and the read below stays false.
  loose.SetSenderLearnMode(true);
  EXPECT_FALSE(loose.IsSenderLearnMode());
}
