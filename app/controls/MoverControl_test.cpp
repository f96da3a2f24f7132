#include "app/controls/MoverControl.h"

#include <gtest/gtest.h>

#include <vector>

#include "pxg/Form.h"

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

// On a form the drag holds the mouse: moves past the handle's edge still reach it, and the
// release or the window taking the mouse away (the value-change id) gives the mouse back.
TEST(MoverControl, ADragOnItsFormKeepsTheMovesPastTheHandlesEdge) {
  VM::PXG::Form form;
  auto* mover = new MoverControl();
  mover->setRect(TRect(10, 0, 18, 100));
  form.addControl(mover);
  form.open();
  Forwarded heard;
  mover->addListener(&heard);
  auto mouse = [&](int id, int32_t x, int32_t action) {
    VM::PXG::MouseEventRecord r{x, 50, 0, 1, action};
    return form.onEvent(id, &r);
  };
  mouse(VM::PXG::kEventMouseButton, 14, 1);
  EXPECT_EQ(form.captureControl(), mover);
  mouse(VM::PXG::kEventMouseMove, 54, 0);  // 40 pixels past the handle
  ASSERT_EQ(heard.moves.size(), 1u);
  mouse(VM::PXG::kEventMouseButton, 54, 2);
  EXPECT_EQ(form.captureControl(), nullptr);
  EXPECT_FALSE(mover->focused());
  mouse(VM::PXG::kEventMouseMove, 60, 0);
  EXPECT_EQ(heard.moves.size(), 1u);

  mouse(VM::PXG::kEventMouseButton, 14, 1);
  ASSERT_EQ(form.captureControl(), mover);
  mover->onEvent(VM::PXG::kEventCaptureLost, nullptr);
  EXPECT_FALSE(mover->focused());
  EXPECT_EQ(form.captureControl(), nullptr);
}

}  // namespace
