// Tests of routine-id resolution: dispatch order, table ranges and the do-nothing fallback.
#include "engine/EventRoutines.h"

#include <gtest/gtest.h>

#include "structure/TSModul.h"

namespace {

void PerVoice(TModulMem*, int32_t, uint32_t) {}
void Single(TModulMem*, int32_t, uint32_t) {}
void Sample(TModulMem*, int32_t, uint32_t) {}

EventRoutine SampleFor100(int32_t id) { return id == 100 ? &Sample : nullptr; }

}  // namespace

TEST(EventRoutines, TablesAndDispatchOrder) {
  // Type 170 has no definition: its ids go to the engine's tables.
  TSModul module(nullptr, nullptr, 0);
  module.mType = 170;

  EXPECT_EQ(ResolveEventRoutine(&module, 4, 35), &DoNothing);
  ASSERT_TRUE(RegisterPerVoiceEventRoutine(35, &PerVoice));
  EXPECT_EQ(ResolveEventRoutine(&module, 4, 35), &PerVoice);
  // One voice asks only the single-voice table, which is final.
  EXPECT_EQ(ResolveEventRoutine(&module, 1, 35), &DoNothing);
  ASSERT_TRUE(RegisterSingleVoiceEventRoutine(35, &Single));
  EXPECT_EQ(ResolveEventRoutine(&module, 1, 35), &Single);
  EXPECT_EQ(GetSingleVoiceEventRoutine(35), &Single);

  // The high range of the tables.
  ASSERT_TRUE(RegisterPerVoiceEventRoutine(10329, &PerVoice));
  EXPECT_EQ(GetPerVoiceEventRoutine(10329), &PerVoice);

  // The sample-module resolvers come before the tables.
  SetSampleModuleEventResolvers(&SampleFor100, &SampleFor100);
  ASSERT_TRUE(RegisterPerVoiceEventRoutine(100, &PerVoice));
  EXPECT_EQ(ResolveEventRoutine(&module, 4, 100), &Sample);
  EXPECT_EQ(ResolveEventRoutine(&module, 1, 100), &Sample);
  EXPECT_EQ(ResolveEventRoutine(&module, 4, 35), &PerVoice);
  SetSampleModuleEventResolvers(nullptr, nullptr);
  EXPECT_EQ(ResolveEventRoutine(&module, 4, 100), &PerVoice);
}

TEST(EventRoutines, IdsOutsideTheTablesDoNothing) {
  for (int32_t id : {0, -1, 375, 9999, 10330, 20000}) {
    EXPECT_FALSE(RegisterPerVoiceEventRoutine(id, &PerVoice)) << id;
    EXPECT_FALSE(RegisterSingleVoiceEventRoutine(id, &Single)) << id;
    EXPECT_EQ(GetPerVoiceEventRoutine(id), &DoNothing) << id;
    EXPECT_EQ(ResolveEventRoutine(nullptr, 4, id), &DoNothing) << id;
    EXPECT_EQ(ResolveEventRoutine(nullptr, 1, id), &DoNothing) << id;
  }
  EXPECT_FALSE(RegisterPerVoiceEventRoutine(5, nullptr));
  EXPECT_EQ(GetPerVoiceEventRoutine(5), &DoNothing);
}
