// The button menu: its items from a list, the events that open its menu and take a choice as
// value and caption, the refused indexes, and its records of both versions.
#include "pxg/ButtonMenu.h"

#include <gtest/gtest.h>

#include <memory>

#include "pxg/FormManager.h"
#include "pxg/Library.h"
#include "pxg/PxgTestSupport.h"

namespace VM::PXG {
namespace {
using test::Bytes;

// Runs a button menu alone and on a form under a FormManager, then compares its state, reports and
// bytes with values written out by hand. In the fixture tests mouse records enter at the manager,
// the button opens its menu, and the shared listener turns what it hears into strings. The open
// menu is reached through static PopupMenu functions, so it has to be closed before the next case
// or test starts.
class TestButtonMenu : public ButtonMenuControl {
 public:
  explicit TestButtonMenu(int32_t mode = 0) { mMode = mode; }
  bool pressedState() const { return mPressed; }
};

struct ButtonListener : ControlListener {
  bool onControlEvent(uint32_t, int eventId, void* data) override {
    if (eventId == kEventSwitch) heard.push_back("value " + std::to_string(static_cast<const SwitchReport*>(data)->value));
    // Noted as "opening" because it is heard while the menu is up: the separator case expects it
    // with its menu still open at the end.
    if (eventId == kEventMenuClosed) heard.push_back("opening");
    return true;
  }
  std::vector<std::string> heard;
};

std::string Joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += p + "; ";
  return out;
}

TEST(ButtonMenuItems, ListPiecesBecomeItemsAndSeparators) {
  ButtonMenuControl b;
  b.setItems("Off,-,Low,High");
  ASSERT_EQ(b.menu().itemCount(), 4);
  EXPECT_FALSE(b.menu().item(0)->separator);
  EXPECT_TRUE(b.menu().item(1)->separator);
  // The separator gets -1 and uses up no number, so Low is 1 although it stands at index 2.
  const int32_t values[] = {0, -1, 1, 2};
  const char* texts[] = {"Off", "", "Low", "High"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(b.menu().item(i)->userValue, values[i]) << i;
    EXPECT_EQ(b.menu().item(i)->text, texts[i]) << i;
  }
  b.setItems("");
  EXPECT_EQ(b.menu().itemCount(), 0);
  // An empty string means no items, but an empty piece between commas is one and is counted, so B
  // gets 2.
  b.setItems("A,,B");
  EXPECT_EQ(b.menu().itemCount(), 3);
  EXPECT_EQ(b.menu().item(2)->userValue, 2);
}

TEST(ButtonMenuItems, SelectItemTakesAnUnknownIndexAsNone) {
  ButtonMenuControl b;
  b.setItems("A,B,C");
  b.selectItem(1);
  EXPECT_EQ(b.menu().currentIndex(), 1);
  EXPECT_EQ(b.look().text(), "B");
  // 3 is the first index past the three items; the current index of -1 shows up in the unsigned
  // value as 0xFFFFFFFF.
  for (int32_t index : {7, 3, -5}) {
    b.selectItem(index);
    EXPECT_EQ(b.menu().currentIndex(), -1) << index;
    EXPECT_EQ(b.value(), 0xFFFFFFFFu) << index;
    EXPECT_EQ(b.look().text(), "B") << index;  // no current item: the caption stays
  }
  b.setShowSelection(false);
  b.selectItem(2);
  EXPECT_EQ(b.look().text(), "B");
  b.setShowSelection(true);
  EXPECT_EQ(b.look().text(), "C");
}

// A manager with one form holding the button at (10, 10, 60, 26) with "Off,-,Low,High"; its menu
// opens at the button's corner with rows from y 14 (Off), 26, 38 (Low) and 50 (High).
class ButtonMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QB::InitRegions());
    manager = std::make_unique<FormManager>();
    form = new Form();
    form->setSize({320, 200});
    // The manager deletes the form, so the raw pointer in form is dead once the manager is reset.
    manager->setOwnsForms(true);
    manager->addFormBelow(form, true);
    form->open();
  }
  void TearDown() override {
    PopupMenu::closeAll();
    manager.reset();
    QB::ExitRegions();
  }
  TestButtonMenu* place(int32_t mode) {
    auto* b = new TestButtonMenu(mode);
    b->setId(12);
    b->setRect({10, 10, 60, 26});
    b->setItems("Off,-,Low,High");
    b->menu().setFixedWidth(80);
    b->setText("Pick");
    b->addListener(&listener);
    form->addControl(b);
    return b;
  }
  // Action 1 is a press and 2 a release; moves leave it 0. Points such as (20, 40) lie below the
  // button and are meant for the open menu.
  bool mouse(int id, int32_t x, int32_t y, int32_t action = 0) {
    MouseEventRecord r{x, y, 0, 1, action};
    return manager->onEvent(id, &r);
  }
  std::unique_ptr<FormManager> manager;
  Form* form = nullptr;
  ButtonListener listener;
};

TEST_F(ButtonMenuTest, EventsOpenTheMenuAndTakeTheChoice) {
  enum Kind { kPress, kRelease, kMove, kEscape, kValueChanged };
  struct Step {
    Kind kind;
    int32_t x, y;
  };
  struct Case {
    const char* name;
    int32_t mode;
    int32_t menuWidth;
    bool showSelection;
    std::vector<Step> steps;
    // The state expected after the last step. A value of 0 stands both for Off and for no choice,
    // so only heard tells a click on Off ("value 0") from a press outside.
    bool open;
    // This is the item's index with the separator counted: Low reports 2 here while its userValue
    // is 1.
    uint32_t value;
    std::string caption;
    std::string heard;
    bool pressed;
  } cases[] = {
      {"click, move, click Low", 0, 80, true, {{kPress, 20, 15}, {kRelease, 20, 15}, {kMove, 20, 40}, {kPress, 20, 40}},
       false, 2, "Low", "opening; value 2; ", false},
      {"press, drag and release on High", 1, 80, true, {{kPress, 20, 15}, {kMove, 20, 52}, {kRelease, 20, 52}}, false,
       3, "High", "opening; value 3; ", true},
      {"a move on the button beside the menu ends the press", 0, 30, true,
       {{kPress, 20, 15}, {kMove, 50, 15}, {kMove, 20, 40}, {kPress, 20, 40}}, false, 2, "Low", "opening; value 2; ",
       false},
      {"without showSelection the caption stays", 0, 80, false,
       {{kPress, 20, 15}, {kRelease, 20, 15}, {kMove, 20, 16}, {kPress, 20, 16}}, false, 0, "Pick",
       "opening; value 0; ", false},
      {"a press outside closes without a value", 0, 80, true,
       {{kPress, 20, 15}, {kRelease, 20, 15}, {kPress, 200, 150}}, false, 0, "Pick", "opening; ", false},
      {"a value change to the menu closes it and releases the button", 0, 80, true,
       {{kPress, 20, 15}, {kValueChanged, 0, 0}}, false, 0, "Pick", "opening; ", false},
      {"a separator keeps it open", 0, 80, true,
       {{kPress, 20, 15}, {kRelease, 20, 15}, {kMove, 20, 30}, {kPress, 20, 30}}, true, 0, "Pick", "opening; ", false},
      {"Escape closes it", 0, 80, true, {{kPress, 20, 15}, {kEscape, 0, 0}}, false, 0, "Pick", "opening; ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    listener.heard.clear();
    TestButtonMenu* b = place(c.mode);
    // At 80 the menu reaches from x 10 to 90 and covers the button; at 30 it ends at 40, so (50,
    // 15) still hits the button beside it.
    b->menu().setFixedWidth(c.menuWidth);
    b->setShowSelection(c.showSelection);
    for (const Step& s : c.steps) {
      if (s.kind == kPress) mouse(kEventMouseButton, s.x, s.y, 1);
      if (s.kind == kRelease) mouse(kEventMouseButton, s.x, s.y, 2);
      if (s.kind == kMove) mouse(kEventMouseMove, s.x, s.y);
      if (s.kind == kValueChanged) {
        uint32_t scratch[8] = {};
        EXPECT_TRUE(b->menu().sendEvent(kEventMenuChoice, scratch));
      }
      if (s.kind == kEscape) {
        int32_t key[3] = {1, 1, 1};
        EXPECT_TRUE(manager->onEvent(kEventKeyDown, key));
      }
      // s refers into the vector, so its address picks out the first step; a later press may close
      // the menu and must not be checked for opening it.
      if (s.kind == kPress && &s == &c.steps.front()) {
        EXPECT_TRUE(b->menu().isOpen());
        EXPECT_TRUE(b->menu().inOverlay());
        EXPECT_EQ(b->menu().id(), 12u);
      }
    }
    EXPECT_EQ(b->menu().isOpen(), c.open);
    EXPECT_EQ(b->value(), c.value);
    EXPECT_EQ(b->look().text(), c.caption);
    EXPECT_EQ(Joined(listener.heard), c.heard);
    EXPECT_EQ(b->pressedState(), c.pressed);
    if (!c.open) {
      EXPECT_EQ(manager->captureForm(), nullptr);
    }
    // The separator case leaves its menu open, so it is closed before the button that owns it is
    // deleted; the next case can then use id 12 again.
    PopupMenu::closeAll();
    form->deleteControl(12);
  }
}

TEST_F(ButtonMenuTest, DetachClosesTheMenuAndStopsListening) {
  TestButtonMenu* b = place(0);
  EXPECT_TRUE(b->listening());
  mouse(kEventMouseButton, 20, 15, 1);
  ASSERT_TRUE(b->menu().isOpen());
  // Unlike deleteControl, this takes the button off the form without destroying it, so the test
  // may still ask b and has to delete it.
  form->removeControl(12);
  EXPECT_FALSE(b->menu().isOpen());
  EXPECT_FALSE(b->listening());
  EXPECT_EQ(PopupMenu::openMenu(), nullptr);
  delete b;
}

// A window going with its button's menu open: the manager closes the menu before its forms go.
TEST_F(ButtonMenuTest, TheManagerGoingWithTheMenuOpenClosesIt) {
  TestButtonMenu* b = place(0);
  mouse(kEventMouseButton, 20, 15, 1);
  ASSERT_TRUE(b->menu().isOpen());
  // This destroys the form and button too, so b is dead from here and only the static openMenu()
  // can be asked.
  manager.reset();
  EXPECT_EQ(PopupMenu::openMenu(), nullptr);
}

// The switch record as the switch writes it for a fresh button at (1, 2, 3, 4).
Bytes SwitchRecordOf(ButtonMenuControl& b) {
  SwitchControl plain;
  plain.setRect(b.rect());
  plain.setToggles(false);
  test::WriteStream out;
  EXPECT_TRUE(plain.SwitchControl::write(*out));
  Bytes bytes;
  bytes.data = out.bytes();
  return bytes;
}

Bytes MenuRecord(const std::vector<std::pair<std::string, int32_t>>& items) {
  Bytes b;
  b.u32(6).u32(0).u32(0).u32(0).u32(0).u8(1).u32(0).u32(7).u32(1).u32(static_cast<uint32_t>(items.size()));
  // A separator is the single byte 1 with no text or value, so the number paired with "-" is
  // ignored; other items are byte 0, text and value.
  for (const auto& [text, value] : items) {
    if (text == "-")
      b.u8(1);
    else
      b.u8(0).str(text).u32(static_cast<uint32_t>(value));
  }
  return b;
}

TEST(ButtonMenuRecord, VersionTwoIsWrittenAndBothVersionsRead) {
  ASSERT_TRUE(QB::InitRegions());
  {
    ButtonMenuControl b;
    b.setRect({1, 2, 3, 4});
    b.setItems("Off,-,Low");
    b.setShowSelection(false);
    test::WriteStream out;
    ASSERT_TRUE(b.write(*out));
    Bytes expected = SwitchRecordOf(b);
    expected.u32(2).u8(0);
    const Bytes menu = MenuRecord({{"Off", 0}, {"-", 0}, {"Low", 1}});
    expected.data.insert(expected.data.end(), menu.data.begin(), menu.data.end());
    EXPECT_EQ(out.bytes(), expected.data);

    ButtonMenuControl back;
    test::ReadStream in(expected.data);
    ASSERT_TRUE(back.read(*in));
    EXPECT_FALSE(back.showSelection());
    EXPECT_EQ(back.menu().itemCount(), 3);

    // Version 1: the menu follows the version word and showSelection stays on.
    Bytes v1 = SwitchRecordOf(b);
    v1.u32(1);
    // setItems would number these 0 and 1, so 5 and 6 show that the values come from the record.
    const Bytes items = MenuRecord({{"A", 5}, {"B", 6}});
    v1.data.insert(v1.data.end(), items.data.begin(), items.data.end());
    ButtonMenuControl old;
    test::ReadStream oldIn(v1.data);
    ASSERT_TRUE(old.read(*oldIn));
    EXPECT_TRUE(old.showSelection());
    ASSERT_EQ(old.menu().itemCount(), 2);
    EXPECT_EQ(old.menu().item(1)->userValue, 6);

    // A menu cut short fails the read.
    Bytes cut = v1;
    // The last four bytes are B's value; dropping three leaves one, so the item count is whole and
    // the failure falls in the last item.
    cut.data.resize(cut.data.size() - 3);
    ButtonMenuControl shortRead;
    test::ReadStream cutIn(cut.data);
    EXPECT_FALSE(shortRead.read(*cutIn));
  }
  QB::ExitRegions();
}

TEST(ButtonMenuRegistration, TheTypeIsMadeByName) {
  ButtonMenuControl::registerClass();
  std::unique_ptr<Control> c(CreateControlByName("ButtonMenu"));
  ASSERT_NE(dynamic_cast<ButtonMenuControl*>(c.get()), nullptr);
  EXPECT_EQ(c->typeName(), "ButtonMenu");
  // The registry is shared, so it is emptied for the tests that follow.
  ClearControlTypes();
}

}  // namespace
}  // namespace VM::PXG
