// Tests of the relative-controller rule and the panel soft takeover.
#include "control/MidiRemote.h"

#include <gtest/gtest.h>

#include "control/TCtrlParam.h"
#include "structure/TSModul.h"

namespace {

using namespace midisrc;

float Data(int d) { return static_cast<float>(d) * TCtrlParam::kMidiUnit; }

TEST(MidiRemote, RelativeEncoderStepsFromTheCurrentValue) {
  TSModul fader(nullptr, nullptr, 0);
  fader.mType = 20;
  TCtrlParam p(&fader);
  p.mPos = Data(40);
  struct Step {
    int code, value;
  };
  // 65, 65, 63 move by +1, +1, -1; 70 by +12; 64 is taken as it stands; the ends hold.
  const Step steps[] = {{65, 41}, {65, 42}, {63, 41}, {70, 53}, {62, 50}, {67, 55}, {61, 50},
                        {66, 53}, {64, 64}, {127, 127}, {65, 127}, {0, 0}, {63, 0}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.code);
    p.mPos = IncrementalPosition(p, Data(s.code));
    EXPECT_EQ(p.mPos, Data(s.value));
  }
}

TEST(MidiRemote, PanelSoftTakeoverTakesValuesThatCrossThePosition) {
  struct Case {
    float c, l, p;
    bool take;
  };
  const Case cases[] = {
      {0.5f, 0.2f, 0.3f, false},    // still below the control
      {0.5f, 0.3f, 0.6f, true},     // passes it upwards
      {0.5f, 0.8f, 0.7f, false},    // still above
      {0.5f, 0.7f, 0.4f, true},     // passes it downwards
      {0.5f, 0.503f, 0.6f, true},   // within the band counts as coming from below
      {0.5f, 0.497f, 0.4f, true},   // and from above
      {0.5f, 0.5f, 0.5f, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PanelSoftTakeover(c.c, c.l, c.p), c.take) << c.c << " " << c.l << " " << c.p;
}

}  // namespace
