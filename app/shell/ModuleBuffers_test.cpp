// The sample memory the program gives delay modules and tape decks: made with the module or
// its voice memory, and following the ensemble's sample rate.
#include <gtest/gtest.h>

#include "app/shell/Startup.h"
#include "audiofiles/DelayBuffer.h"
#include "audiofiles/MultiChannelBuffer.h"
#include "audiofiles/RecordBuffer.h"
#include "engine/EngineStructureTestSupport.h"
#include "engine/EngineTestSupport.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"

namespace {

TEST(ProgramModuleBuffers, DelaysAndTapeDecksGetTheirMemoryAndFollowTheSampleRate) {
  app::InstallProgramServices();
  enginetest::EngineFixture f;
  TSModul* ins = enginetest::AddInstrument(f.root, 2);
  TSModul* grain = enginetest::AddAudio(ins, 343);
  TSModul* deck = TSModul::CreateByType(ins, 441, 1);
  ASSERT_NE(deck, nullptr);
  ASSERT_GE(ins->InsertChild(deck), 0);
  grain->mLength = 1000.0f;
  f.engine->UpdateAfterChange(f.root);
  ASSERT_NE(grain->mpDelayBuffer, nullptr);
  EXPECT_EQ(grain->mpDelayBuffer->GetNumVoices(), TDelayBuffer::RoundVoices(2));
  EXPECT_EQ(grain->mpDelayBuffer->GetLength(), 44100);
  ASSERT_NE(deck->mpRecordBuffer, nullptr);
  EXPECT_EQ(deck->mpRecordBuffer->GetLengthMs(), 20000);

  f.ensemble->SetSampleRate(48000, true);
  EXPECT_EQ(grain->mpDelayBuffer->GetLength(), 48000);
  EXPECT_EQ(deck->mpChannelBuffer[0]->mSampleRate, 48000);
  // The tape keeps the rate it was recorded at.
  EXPECT_EQ(deck->mpRecordBuffer->GetAudioBuf()->GetSampleRate(), 44100);
}

}  // namespace
