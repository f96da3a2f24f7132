// Test views and panels of the panel control tests: a plain view joined with its form control,
// a top-level panel, a nested sub-panel that keeps recorded moves as the instrument views do.
#pragma once

#include <string>
#include <vector>

#include "panel/ControlContainer.h"
#include "panel/DrawContext.h"
#include "panel/PanelControls.h"
#include "pxg/Form.h"
#include "structure/TSModul.h"
#include "structure/commands/ModuleCommands.h"
#include "wka/Menu.h"

namespace panel_test {

// A view that answers every hit mask over its whole rectangle, keeps its own selection and
// records what reached it. It draws a fill in its colour over its rectangle.
class TestView : public QuorbelPXGControlBase {
 public:
  explicit TestView(TSModul* module) : QuorbelPXGControlBase(module) { mSelectable = true; }

  bool HandleCommand(int32_t id, int32_t mode, int32_t* value) override {
    if (id != 7) return false;
    calls.push_back("command " + std::to_string(mode));
    if (mode == 1) *value = commandEnabled ? 1 : 0;
    if (mode == 2) *value = 1;
    return true;
  }
  void Select(bool select, bool clearOthers) override {
    if (clearOthers && GetOwner() != nullptr)
      for (QuorbelPXGControlBase* c : GetOwner()->Children())
        if (c != this) c->Select(false, false);
    selected = select;
  }
  bool IsSelected() override { return selected; }
  bool IsPanelLocked() override { return locked; }
  void Draw(IDrawContext& dc, const TRect& update) override {
    draws.push_back(update);
    const TPoint s = GetSize();
    dc.FillRect(TRect(0, 0, s.mX, s.mY), colour);
  }
  void ShowInProperties() override { ++propertiesShown; }
  bool HitTest(uint32_t mask, const TPoint& p, bool local) override {
    return QuorbelPXGControlBase::HitTest(wholeHits ? HitAll : mask, p, local);
  }
  bool OnDoubleClick(VM::WKA::MouseButtonEvent& e) override {
    calls.push_back("double");
    e.x = 999;  // handlers may change their copy
    return true;
  }
  bool OnMouseDown(VM::WKA::MouseButtonEvent& e) override {
    calls.push_back("down");
    const bool result = QuorbelPXGControlBase::OnMouseDown(e);
    e.y = 999;  // handlers may change their copy
    return result;
  }
  bool OnRightMouseDown(VM::WKA::MouseButtonEvent& e) override {
    calls.push_back("right");
    return QuorbelPXGControlBase::OnRightMouseDown(e);
  }

  bool selected = false, locked = false, commandEnabled = true, wholeHits = true;
  uint32_t colour = 0xFF808080u;
  int propertiesShown = 0;
  std::vector<std::string> calls;
  std::vector<TRect> draws;
};

using TestControl = QuorbelPXGControl<TestView>;

// The top of a panel: drags record and commit the selection's moves; window requests are
// recorded.
class TestPanel : public QuorbelPXGControlContainer {
 public:
  void DragSelectionBy(const TPoint& delta, bool final) override { RecordMove(delta, true, true, nullptr); }
  void EndDrag() override {
    ++ends;
    CommitMove();
  }
  void GetOrigin(TPoint& out) override { out = TPoint(0, 0); }
  void GetSize(TPoint& out) override { out = TPoint(rect.Width(), rect.Height()); }
  void GetContentSize(TPoint& out) override { out = content; }
  void GetRect(TRect& out) override { out = rect; }
  void SetPosition(const TPoint& p) override { rect.MoveTo(p); }
  void SetSize(const TPoint& s) override { rect = TRect(rect.mLeft, rect.mTop, rect.mLeft + s.mX, rect.mTop + s.mY); }
  void SetContentSize(const TPoint& s) override { content = s; }
  void SetRect(const TRect& r) override { rect = r; }
  void Refresh(uint32_t) override {}
  void DetachHost() override {}
  // The user picks `menuChoice` when the menu (or one of its submenus) holds it enabled; else
  // the menu closes with nothing chosen.
  int32_t TrackPopupMenu(VM::WKA::HMenu* menu, int x, int y) override {
    popups.push_back(TPoint(x, y));
    VM::WKA::HMenu holder;
    int position = -1;
    if (menu == nullptr || menuChoice <= 0 || !menu->findItemDeep(menuChoice, holder, position)) return 0;
    return holder.isItemEnabled(position) ? menuChoice : 0;
  }
  void PrepareClick() override { ++clicks; }
  void SetHoverControl(QuorbelPXGControlBase* c) override { hover = c; }
  void ClearHoverControl(QuorbelPXGControlBase* c) override {
    if (hover == c) hover = nullptr;
  }
  void SetRightClickFlag(bool on) override { ++rightClicks; }
  bool AcceptsAreaSelection() override { return true; }

  TRect rect{0, 0, 400, 300};
  TPoint content;
  int clicks = 0, ends = 0, rightClicks = 0;
  QuorbelPXGControlBase* hover = nullptr;
  std::vector<TPoint> popups;
  int32_t menuChoice = 0;
};

// A sub-panel inside a panel: a control of its parent and the container of its own children,
// whose origin is its position. It keeps recorded moves by registering each moved child, as
// the instrument views do; window requests go to the parent.
class TestSubPanel : public TestControl, public QuorbelPXGControlContainer {
 public:
  explicit TestSubPanel(TSModul* module) : TestControl(module) {}
  QuorbelPXGControlContainer* GetContainer() override { return this; }
  void DragSelectionBy(const TPoint& d, bool final) override { GetOwner()->DragSelectionBy(d, final); }
  void EndDrag() override { GetOwner()->EndDrag(); }
  void GetOrigin(TPoint& out) override { out = GetPosition(); }
  void GetSize(TPoint& out) override { out = TestControl::GetSize(); }
  void GetContentSize(TPoint& out) override { out = content; }
  void GetRect(TRect& out) override { out = TestControl::GetRect(); }
  void SetPosition(const TPoint& p) override { TestControl::SetPosition(p); }
  void SetSize(const TPoint& s) override { TestControl::SetSize(s); }
  void SetContentSize(const TPoint& s) override { content = s; }
  void SetRect(const TRect& r) override { TestControl::SetRect(r); }
  void Refresh(uint32_t flags) override { TestControl::Refresh(flags); }
  void DetachHost() override {}
  int32_t TrackPopupMenu(VM::WKA::HMenu* m, int x, int y) override {
    TPoint o;
    GetOrigin(o);
    if (x >= 0 && y >= 0) {
      x += o.mX;
      y += o.mY;
    }
    return GetOwner()->TrackPopupMenu(m, x, y);
  }
  void PrepareClick() override { GetOwner()->PrepareClick(); }
  void SetHoverControl(QuorbelPXGControlBase* c) override { GetOwner()->SetHoverControl(c); }
  void ClearHoverControl(QuorbelPXGControlBase* c) override { GetOwner()->ClearHoverControl(c); }
  void SetRightClickFlag(bool on) override { GetOwner()->SetRightClickFlag(on); }
  void SnapPoint(TPoint& p) override { QuorbelPXGControlContainer::SnapPoint(p); }
  bool AcceptsAreaSelection() override { return true; }
  bool KeepsMoveFor(QuorbelPXGControlBase* c) override {
    GetRecordedMove()->AddModule(c->GetModule(), 0, 1, c->GetRect());
    return true;
  }

  TPoint content;
};

}  // namespace panel_test

#include "pxg/PxgTestSupport.h"

namespace panel_test {

// Glyph widths of the test font: 'a' 37, 'b' 50, 'c' 30, every other code 1 pixel; 2 rows.
inline std::vector<int> TestFontCells() {
  std::vector<int> cells(256, 1);
  cells['a'] = 37;
  cells['b'] = 50;
  cells['c'] = 30;
  return cells;
}

// A font manager over test resources: font `id` for every id given, all with the test strip.
class TestFonts {
 public:
  explicit TestFonts(const std::vector<uint32_t>& ids) {
    using VM::PXG::test::Bytes;
    int width = 0;
    const auto px = VM::PXG::test::StripPixels(TestFontCells(), 2, width);
    res.add("PICTURE", 6010, VM::PXG::test::Tga(width, 3, px));
    Bytes map;
    map.u32(3).u32(static_cast<uint32_t>(ids.size()));
    for (uint32_t id : ids) {
      res.add("FNT", id, Bytes().u32(1).u32(0).u32(1).u32(6010).u32(1).u32(0).u32(1).u32(0).u32(0).u32(0).data);
      map.u32(id).u32(0);
    }
    res.add("FM", 1, map.data);
    res.install();
    pictures.open(0);
    fonts.open(1);
  }
  VM::PXG::test::TestResources res;
  VM::PXG::PictureManager pictures;
  VM::PXG::FontManager fonts{&pictures};
};

// The x of the first column of glyph `code` in row y, or -1.
inline int GlyphStart(const VM::WKA::Picture& p, int code, int y) {
  for (int x = 0; x < p.width(); ++x)
    if (p.pixel(x, y) == VM::PXG::test::GlyphPixel(code, 0, 0)) return x;
  return -1;
}

}  // namespace panel_test
