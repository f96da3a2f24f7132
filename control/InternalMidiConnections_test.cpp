// Internal MIDI connections between instruments with the program's control parameters: the
// instrument-connection operation and the conversion of the old send-channel setting.
#include <gtest/gtest.h>

#include "control/ControlInstall.h"
#include "control/TCtrlParam.h"
#include "engine/EngineTestSupport.h"
#include "structure/TConnectionManager.h"

using namespace enginetest;

namespace {

struct InternalMidi : testing::Test {
  InternalMidi() { InstallControlServices(); }
  EngineFixture f;
  TConnectionManager& Tables() { return *f.ensemble->GetConnections(); }
  // An instrument module receiving on channel `receive` and sending on `send` (1..16).
  TSModul* Instrument(int32_t receive, int32_t send) {
    TSModul* m = TSModul::CreateByType(f.root, kTypeInstrument, 0);
    EXPECT_NE(m, nullptr);
    EXPECT_NE(m->mpCtrlParam, nullptr);
    EXPECT_TRUE(f.root->InsertChildModule(m));
    m->mpInstr->SetReceiveChannel(receive);
    m->mpInstr->SetSendChannel(send);
    return m;
  }
  static bool Lists(const TSModul* receiver, const TSModul* sender) {
    const TCtrlIdList* list = receiver->mpCtrlParam->mpIdList;
    if (list == nullptr) return false;
    for (int32_t id : list->mSlots)
      if (id == sender->mpCtrlParam->mCtrlId) return true;
    return false;
  }
};

TEST_F(InternalMidi, ConnectingInstrumentsMakesTheReceiverListenAndTheSenderSend) {
  TSModul* a = Instrument(1, 1);
  TSModul* b = Instrument(1, 1);
  ASSERT_NE(a->mpCtrlParam->mCtrlId, b->mpCtrlParam->mCtrlId);
  EXPECT_TRUE(Tables().ConnectInstruments(a, b));
  EXPECT_TRUE(Lists(b, a));
  EXPECT_EQ(b->mpCtrlParam->mpIdList->mCount, 1);
  EXPECT_EQ(a->mpCtrlParam->mSendsInternal, 1);
  EXPECT_TRUE(Tables().ContainsInstrument(b));
  EXPECT_FALSE(Tables().ContainsInstrument(a));
  // A second connection of the same pair adds nothing.
  EXPECT_TRUE(Tables().ConnectInstruments(a, b));
  EXPECT_EQ(b->mpCtrlParam->mpIdList->mCount, 1);

  // A receiver that lists 16 senders takes no further one.
  for (int32_t k = 1; k < TCtrlIdList::kSlots; ++k) b->mpCtrlParam->mpIdList->mSlots[k] = 1000 + k;
  b->mpCtrlParam->mpIdList->mCount = TCtrlIdList::kSlots;
  TSModul* c = Instrument(1, 1);
  EXPECT_FALSE(Tables().ConnectInstruments(c, b));
  EXPECT_FALSE(Lists(b, c));
  EXPECT_EQ(c->mpCtrlParam->mSendsInternal, 0);
  EXPECT_FALSE(Tables().ConnectInstruments(nullptr, b));
}

TEST_F(InternalMidi, OldSendChannelSettingBecomesInternalConnections) {
  TSModul* sender = Instrument(1, 3);     // sends on channel 3
  TSModul* onThree = Instrument(3, 1);    // receives on channel 3
  TSModul* onFive = Instrument(5, 1);     // receives elsewhere
  TSModul* loop = Instrument(7, 7);       // sends to its own channel
  TSModul* plain = Instrument(3, 3);      // no old setting: sends nothing
  sender->mpInstr->SetLegacyInternalMidi(1);
  loop->mpInstr->SetLegacyInternalMidi(1);

  Tables().ConvertLegacyInternalMidi();

  EXPECT_TRUE(Lists(onThree, sender));
  EXPECT_TRUE(Lists(plain, sender));
  EXPECT_FALSE(Lists(onFive, sender));
  EXPECT_FALSE(Lists(sender, sender));
  EXPECT_TRUE(Lists(loop, loop));
  EXPECT_FALSE(Lists(onThree, plain));
  EXPECT_EQ(sender->mpInstr->GetMidiOutActive(), 0);
  EXPECT_EQ(loop->mpInstr->GetMidiOutActive(), 0);
  EXPECT_EQ(plain->mpInstr->GetMidiOutActive(), 1);
  EXPECT_EQ(sender->mpCtrlParam->mSendsInternal, 1);
  EXPECT_EQ(plain->mpCtrlParam->mSendsInternal, 0);
  EXPECT_TRUE(Tables().ContainsInstrument(loop));
  EXPECT_FALSE(Tables().ContainsInstrument(onFive));
  for (TSModul* m : {sender, onThree, onFive, loop, plain}) EXPECT_EQ(m->mpInstr->GetLegacyInternalMidi(), 0);
}

}  // namespace
