// The sequencer client where none can be opened: every operation fails cleanly.
#include "platform/AlsaSeq.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(AlsaSequencer, AnUnknownSequencerFailsToOpenAndEveryOperationThenFails) {
  AlsaSequencer seq;
  EXPECT_LT(seq.Open("qb_no_such_sequencer", "quorbel_test"), 0);
  EXPECT_FALSE(seq.IsOpen());
  EXPECT_TRUE(seq.ListPorts(true).empty());
  EXPECT_TRUE(seq.ListPorts(false).empty());
  EXPECT_FALSE(seq.PortExists({20, 0}));
  EXPECT_LT(seq.ConnectFrom({20, 0}), 0);
  EXPECT_LT(seq.DisconnectFrom({20, 0}), 0);
  const uint8_t note[3] = {0x90, 0x3C, 0x40};
  EXPECT_LT(seq.Send({20, 0}, note, 3), 0);
  EXPECT_TRUE(seq.GetPollFds().empty());
  AlsaSeqInput in;
  EXPECT_LT(seq.Read(in), 0);
  seq.Close();  // closing what never opened is harmless
}

}  // namespace
}  // namespace platform
