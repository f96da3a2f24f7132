// The routine-id tables after start-up registration: every id of the one-voice table has its
// handler or DoNothing as the resolver's id table gives it, the one-voice-only ids stay empty in
// the many-voice table, and the ids that share a handler get the same one.
#include <gtest/gtest.h>

#include <set>

#include "engine/EventRoutines.h"
#include "kernels/events/EventHandlers.h"
#include "kernels/events/ParamConversionTestSupport.h"

namespace {

// Single ids with a one-voice handler, by the group that specifies them.
const std::set<int32_t> kHandled = {
    // arithmetic, functions and ordering
    9, 14, 15, 16, 100, 101, 102, 103, 206, 208, 209, 210, 211, 353, 354, 355, 356, 357, 358, 359, 360, 361,
    // oscillator and filter parameters
    18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 53, 54, 55, 56,
    57, 58, 219, 222, 223, 232, 233, 234, 374,
    // envelopes
    63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 226, 227, 228, 229, 230,
    // event shaping and routing
    84, 85, 86, 87, 88, 89, 90, 95, 105, 106, 107, 108, 109, 224,
    // instrument settings, panel values and word stores
    59, 118, 159, 160, 161, 162, 163, 220, 235, 236, 245, 246, 334, 363, 365, 366, 367, 368, 369, 370, 371, 372,
    373,
    // counting and timing; tables; logic; voice routing
    41, 42, 91, 92, 93, 94, 104, 117, 145, 146, 147, 149, 150, 151, 152, 110, 111, 112, 113, 114, 115, 116, 212,
    213, 351, 352, 96, 97, 98, 99, 122, 207, 225, 231, 362,
    // MIDI out; control setters; subtract, multiply-add, step filter, OSC send; Saturator 2
    123, 124, 125, 126, 127, 128, 346, 347, 348, 349, 350, 158, 167, 221, 237, 240, 329, 330, 331, 332, 333, 344,
    345, 364, 335, 336, 337, 338,
    // the rebuild with a value
    166,
    // the Snapshot module
    241, 242, 250, 251, 252, 253, 255, 256, 257, 258,
};
// Ids whose modules always run with one voice or act on the instrument as a whole.
const std::set<int32_t> kOneVoiceOnly = {118, 123, 124, 126, 127, 128, 159, 160, 161, 162, 163, 221, 235, 236,
                                         237, 240, 241, 242, 245, 246, 250, 251, 252, 253, 255, 256, 257, 258,
                                         334, 347, 348, 349, 350, 363, 364, 365, 366, 367, 368, 369, 370, 371,
                                         372, 373};

TEST(RoutineTable, EveryIdHasItsOneVoiceHandlerOrNothing) {
  events::RegisterEventHandlers();
  EXPECT_EQ(kHandled.size(), 195u);
  EXPECT_EQ(kOneVoiceOnly.size(), 44u);
  int32_t handled = 0;
  for (int32_t id = 0; id <= 374; ++id) {
    const bool has = ResolveMonoEventRoutine(id) != &DoNothing;
    EXPECT_EQ(has, kHandled.count(id) != 0) << "id " << id;
    handled += has ? 1 : 0;
  }
  for (int32_t id = 10000; id <= 10329; ++id) {
    EXPECT_NE(ResolveMonoEventRoutine(id), &DoNothing) << "id " << id;
    ++handled;
  }
  EXPECT_EQ(handled, 525);
  for (int32_t id : {-1, -5000, 375, 9000, 9999, 10330, 20000})
    EXPECT_EQ(ResolveMonoEventRoutine(id), &DoNothing) << "id " << id;
}

TEST(RoutineTable, OneVoiceOnlyIdsAreEmptyForManyVoices) {
  events::RegisterEventHandlers();
  for (int32_t id : kOneVoiceOnly) {
    EXPECT_EQ(GetPerVoiceEventRoutine(id), &DoNothing) << "id " << id;
    EXPECT_EQ(ResolveEventRoutine(nullptr, 4, id), &DoNothing) << "id " << id;
  }
  // The same handler in both tables (166, the rebuild with a value, has a member per table
  // that acts alike).
  for (int32_t id : {150, 158, 167}) {
    EXPECT_NE(GetPerVoiceEventRoutine(id), &DoNothing) << "id " << id;
    EXPECT_EQ(GetPerVoiceEventRoutine(id), ResolveMonoEventRoutine(id)) << "id " << id;
  }
  EXPECT_NE(GetPerVoiceEventRoutine(166), &DoNothing);
}

TEST(RoutineTable, SharedHandlers) {
  events::RegisterEventHandlers();
  EXPECT_EQ(ResolveMonoEventRoutine(95), ResolveMonoEventRoutine(106));
  EXPECT_EQ(ResolveMonoEventRoutine(109), ResolveMonoEventRoutine(106));
  EXPECT_EQ(ResolveMonoEventRoutine(363), ResolveMonoEventRoutine(365));
  EXPECT_EQ(ResolveMonoEventRoutine(368), ResolveMonoEventRoutine(220));
  // The word stores are distinct from one another.
  std::set<EventRoutine> stores;
  for (int32_t id = 365; id <= 373; ++id) stores.insert(ResolveMonoEventRoutine(id));
  EXPECT_EQ(stores.size(), 9u);
}

// The one-voice members of the subtraction, multiply-add and step filter: the results the
// handlers' table gives, sent on to every voice of the destination.
struct OneVoice : paramtest::HandlerTest {
  static void SetUpTestSuite() { events::RegisterEventHandlers(); }
  paramtest::TypedModule& Wired(int32_t type, int32_t cells) {
    auto& f = Make(type, cells, 1, 1);
    AddFanOut(f.m(), 0, &paramtest::Record, Make(1, 1, 2).m());
    return f;
  }
  // The values sent, once per destination voice.
  std::vector<float> Sent() {
    std::vector<float> out;
    for (size_t i = 0; i < paramtest::Log().size(); i += 2) {
      EXPECT_EQ(paramtest::Log()[i].value, paramtest::Log()[i + 1].value);
      out.push_back(paramtest::Log()[i].value);
    }
    paramtest::Log().clear();
    return out;
  }
};

TEST_F(OneVoice, SubtractMultiplyAddAndStepFilter) {
  auto& sub = Wired(115, 3);
  sub.Send(329, 1.0f);
  sub.Send(330, 0.25f);
  EXPECT_EQ(Sent(), (std::vector<float>{1.0f, 0.75f}));
  auto& mul = Wired(116, 4);
  mul.Send(331, 2.0f);
  mul.Send(332, 3.0f);
  mul.Send(333, 1.0f);
  EXPECT_EQ(Sent(), (std::vector<float>{0.0f, 6.0f, 7.0f}));
  auto& stp = Wired(418, 2);
  stp.Send(344, 0.5f);
  stp.Send(344, 0.5f);
  stp.Send(344, 0.6f);
  EXPECT_EQ(Sent(), (std::vector<float>{0.5f, 0.6f}));
  stp.Send(345, -0.1f);  // as 0.1
  stp.Send(344, 0.65f);
  stp.Send(344, 0.7f);   // not above 0.6 + 0.1
  stp.Send(344, 0.71f);
  EXPECT_EQ(Sent(), (std::vector<float>{0.71f}));
}

}  // namespace
