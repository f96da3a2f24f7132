#include "app/controls/MoverControl.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Forwarded : VM::PXG::ControlListener {
  std::vector<int> moves;  // the input event ids forwarded
  bool onControlEvent(uint32_t, int eventId, void* data) override {
    if (eventId == VM::PXG::kEventValuePair) moves.push_back(static_cast<ForwardedInputEvent*>(data)->eventId);
    return false;
  }
};

bool Button(MoverControl& m, int32_t button, int32_t action) {
  VM::PXG::MouseEventRecord r{5, 5, 0, button, action};
  return m.onEvent(VM::PXG::kEventMouseButton, &r);
}
bool Move(MoverControl& m) {
  VM::PXG::MousePointRecord r{6, 7, 0};
  return m.onEvent(VM::PXG::kEventMouseMove, &r);
}

TEST(MoverControl, ForwardsMovesOnlyWhileAButtonIsHeld) {
  MoverControl mover;
  mover.setRect(TRect(0, 0, 10, 10));
  Forwarded heard;
  mover.addListener(&heard);
  Move(mover);  // no press yet
  EXPECT_TRUE(heard.moves.empty());
  for (int32_t button : {1, 2}) {
    Button(mover, button, 1);
    EXPECT_TRUE(mover.focused());
    Button(mover, button, 1);  // a second press changes nothing
    EXPECT_TRUE(Move(mover));
    Button(mover, button == 1 ? 2 : 1, 2);  // any button ends it
    EXPECT_FALSE(mover.focused());
    Move(mover);
  }
  EXPECT_EQ(heard.moves, (std::vector<int>{VM::PXG::kEventMouseMove, VM::PXG::kEventMouseMove}));
}

TEST(MoverControl, ValueChangeEndsTheDragWithoutReachingTheSwitch) {
  MoverControl mover;
  Forwarded heard;
  mover.addListener(&heard);
  Button(mover, 1, 1);
  ASSERT_TRUE(mover.focused());
  EXPECT_TRUE(mover.onEvent(VM::PXG::kEventSwitch, nullptr));
  EXPECT_FALSE(mover.focused());
  Move(mover);
  EXPECT_TRUE(heard.moves.empty());
}

}  // namespace
