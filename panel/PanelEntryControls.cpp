/*
 * Adapts the form controls for use inside panel views, adding selection of the owner, tinted
 * frames and a drag that picks an entry. Events go first to the base control and then, for a left
 * press or double click, to SelectOwnerOnClick; the spin also runs its own drag from press to
 * release. SetLook fetches a picture through TintedFrame and leaves the control as it was when
 * there is none. The owner view is only borrowed, and the event and drawing code copes with a null
 * owner.
 */
#include "panel/PanelEntryControls.h"

#include <algorithm>

#include "control/TCtrlParam.h"
#include "panel/CtrlView.h"
#include "pxg/Background.h"
#include "pxg/Caption.h"
#include "structure/TSModul.h"
#include "structure/ui-records/IBmp.h"
#include "structure/ui-records/SharedPicture.h"

namespace panel_entry {

namespace {
// The client of tinted pictures of controls whose owner has no instrument.
const int kLooseControls = 0;

bool IsLeftPressOrDoubleClick(int id, const void* data) {
  // The id is tested before the cast because the layout of the data depends on it: a mouse move,
  // for instance, carries a MousePointRecord instead.
  if (id != VM::PXG::kEventMouseButton || data == nullptr) return false;
  const auto* m = static_cast<const VM::PXG::MouseEventRecord*>(data);
  return m->button == 1 && (m->action == 1 || m->action == 3);
}
}  // namespace

bool SelectOwnerOnClick(CtrlView* owner, int id, void* data) {
  if (owner == nullptr || !IsLeftPressOrDoubleClick(id, data)) return false;
  const auto* m = static_cast<const VM::PXG::MouseEventRecord*>(data);
  // The state has to be read before Select changes it. A plain click on a selected owner then
  // passes false as the second argument, which keeps a selection of several modules together.
  const bool selected = owner->IsSelected();
  if ((m->modifiers & kControlKey) != 0) {
    owner->Select(!selected, false);
  } else {
    owner->Select(true, !selected);
  }
  owner->ShowInProperties();
  return true;
}

int32_t SpinEntryForDrag(int32_t pressStep, int32_t steps, int32_t entries, int32_t dy) {
  if (steps < 1 || entries < 1) return -1;
  const double n = steps, e = entries;
  // Adding 0.5 before the cast rounds a positive value to the nearest whole number. With 100
  // steps, 4 entries and a press at entry 1, the start is 25. Moving up 12 pixels gives 37 * 4 /
  // 100 = 1.48, still entry 1, while 13 pixels give 1.52 and so entry 2.
  const auto start = static_cast<int64_t>(pressStep * n / e + 0.5);
  // The sum is taken in 64 bits, so a large dy cannot overflow before the clamp.
  const int64_t p = std::clamp<int64_t>(start + dy, 0, steps);
  const auto v = static_cast<int64_t>(static_cast<double>(p) * e / n + 0.5);
  return static_cast<int32_t>(std::clamp<int64_t>(v, 0, entries));
}

IBmp* TintedFrame(CtrlView* owner, int32_t resourceId, uint32_t first, uint32_t second) {
  TSModul* m = owner != nullptr ? owner->GetModule() : nullptr;
  // The client is only an identity for the picture request. Controls of one instrument pass the
  // same pointer, and controls without a module or an instrument all pass the address of
  // kLooseControls.
  PictureClient client = m != nullptr && m->mpInstr != nullptr ? static_cast<PictureClient>(m->mpInstr)
                                                                : static_cast<PictureClient>(&kLooseControls);
  IBmp* picture = GetTintedPicture(resourceId, client, first, second);
  if (picture != nullptr) picture->setTransparent(true);
  return picture;
}

}  // namespace panel_entry

using panel_entry::kFont;

namespace {
// A missing colour counts as opaque black, so SetLook accepts null for either pointer.
uint32_t Read(const uint32_t* c) { return c != nullptr ? *c : 0xFF000000u; }
}  // namespace

// ---- menu

QuorbelPanelMenu::QuorbelPanelMenu(CtrlView* owner, uint32_t id) : mpOwner(owner) {
  setId(id);
  setFont(kFont);
  setTextHAlign(VM::PXG::Caption::kLeft);
  setTextVAlign(VM::PXG::Caption::kMiddle);
  mMenu.setFontId(kFont);
  mMenu.setColours(0xD04C4C4Cu, 0xC0FFFFFFu, 0xC0000000u, 0xC0FFFFFFu);
  mMenu.setSelectedStyle(true);
}

QuorbelPanelMenu::~QuorbelPanelMenu() = default;

bool QuorbelPanelMenu::onEvent(int id, void* data) {
  const bool handled = ButtonMenuControl::onEvent(id, data);
  // The selection call stands first because || stops at the first true operand: with handled in
  // front, a click the base control had used would no longer select the owner.
  return panel_entry::SelectOwnerOnClick(mpOwner, id, data) || handled;
}

void QuorbelPanelMenu::SetLook(const uint32_t* first, const uint32_t* second) {
  IBmp* picture = panel_entry::TintedFrame(mpOwner, panel_entry::kMenuPicture, Read(first), Read(second));
  if (picture == nullptr) return;
  picture->setFrameCount(2);
  picture->setFramesSideBySide(false);
  picture->setLeftRightBorders(true);
  // The picture's borders and the control's insets below use the same 4 and 16. Change them
  // together, or the text runs into the parts of the frame that are not stretched.
  picture->setLeftBorder(4);
  picture->setRightBorder(16);
  setFillMode(VM::PXG::Background::kFittedPicture);
  setLeftInset(4);
  setRightInset(16);
  setBackgroundResource(picture, nullptr);
}

// ---- spin

QuorbelPanelSpin::QuorbelPanelSpin(CtrlView* owner, uint32_t id) : mpOwner(owner) {
  setId(id);
  setFont(kFont);
  look().setHorizontalAlignment(VM::PXG::Caption::kLeft);
  look().setVerticalAlignment(VM::PXG::Caption::kMiddle);
}

QuorbelPanelSpin::~QuorbelPanelSpin() = default;

void QuorbelPanelSpin::EndDrag() {
  // The flag is cleared before the mouse is released, so a capture-lost event raised by the
  // release finds the drag already over.
  mDragging = false;
  if (hasCapture()) releaseMouse();
}

bool QuorbelPanelSpin::onEvent(int id, void* data) {
  // The capture is already gone here, so the flag alone is cleared and nothing is released. The
  // base control does not see this event.
  if (id == VM::PXG::kEventCaptureLost) {
    mDragging = false;
    return true;
  }
  const bool handled = LabelControl::onEvent(id, data);
  if (id == VM::PXG::kEventMouseButton && data != nullptr) {
    auto* m = static_cast<VM::PXG::MouseEventRecord*>(data);
    if (m->button == 1 && (m->action == 1 || m->action == 3)) {
      // The answer is not needed, since this branch has already made the same test on the button
      // and action.
      panel_entry::SelectOwnerOnClick(mpOwner, id, data);
      TSModul* module = mpOwner != nullptr ? mpOwner->GetModule() : nullptr;
      // The step and the height at the press stay fixed for the whole drag. Each move is worked
      // out from them and not from the move before, so rounding errors do not add up.
      mPressStep = module != nullptr ? module->GetCtrlStep() : 0;
      mPressY = m->y;
      mDragging = true;
      captureMouse();
      return true;
    }
    if (mDragging) {
      EndDrag();
      return true;
    }
    return handled;
  }
  if (id == VM::PXG::kEventMouseMove && mDragging && data != nullptr) {
    auto* m = static_cast<VM::PXG::MousePointRecord*>(data);
    TSModul* module = mpOwner != nullptr ? mpOwner->GetModule() : nullptr;
    // Without a module or its parameter there is nothing to choose from; the move still counts as
    // handled because the drag goes on.
    if (module == nullptr || module->mpCtrlParam == nullptr) return true;
    // Screen y grows downwards, so the difference is taken from the press: pressed at 200 and now
    // at 187 gives 13 steps up.
    const int32_t entry = panel_entry::SpinEntryForDrag(mPressStep, module->GetCtrlNumSteps(),
                                                        module->mpCtrlParam->GetEntryCount(), mPressY - m->y);
    if (entry < 0) return true;
    // The report lives on the stack and is valid only during the notification, so a listener must
    // copy what it wants to keep. The spin does not set the module's value itself.
    VM::PXG::SwitchReport report{VM::PXG::kEventMouseMove, data, static_cast<uint32_t>(entry)};
    notifyListeners(VM::PXG::kEventSwitch, &report, false);
    return true;
  }
  return handled;
}

void QuorbelPanelSpin::SetLook(const uint32_t* first, const uint32_t* second) {
  IBmp* picture = panel_entry::TintedFrame(mpOwner, panel_entry::kSpinPicture, Read(first), Read(second));
  if (picture == nullptr) return;
  picture->setLeftRightBorders(true);
  picture->setLeftBorder(4);
  setFillMode(VM::PXG::Background::kFittedPicture);
  setLeftInset(4);
  setBackgroundResource(picture, nullptr);
}

// ---- button

QuorbelPanelButton::QuorbelPanelButton(CtrlView* owner, uint32_t id, int32_t pictureId)
    : mpOwner(owner), mPictureId(pictureId) {
  setId(id);
  setFont(kFont);
  setLeftButtonOnly(true);
}

QuorbelPanelButton::~QuorbelPanelButton() = default;

bool QuorbelPanelButton::onEvent(int id, void* data) {
  const bool handled = SwitchControl::onEvent(id, data);
  // As in the menu, the selection runs even when the base control has handled the event.
  return panel_entry::SelectOwnerOnClick(mpOwner, id, data) || handled;
}

void QuorbelPanelButton::SetLook(const uint32_t* first, const uint32_t* second) {
  IBmp* picture = panel_entry::TintedFrame(mpOwner, mPictureId, Read(first), Read(second));
  if (picture == nullptr) return;
  picture->setFrameCount(2);
  picture->setFramesSideBySide(false);
  setFillMode(VM::PXG::Background::kPicture);
  setBackgroundResource(picture, nullptr);
}

// ---- list

QuorbelPanelList::QuorbelPanelList(CtrlView* owner, uint32_t id) : mpOwner(owner) {
  setId(id);
  setHeaderFont(kFont);
  setCellFont(kFont);
  setHeaderHidden(true);
  setSortable(false);
  columnTitle[0] = "Item";
  columnWidth[0] = 10;
  mSelectedColour = 0xC0FFFFFFu;
  mMarkedColour = 0xC0FFFFFFu;
  // The light highlight lies behind the row's text, which its font draws dark on it.
  setHighlightBehindText(true);
  mLightColour = 0;  // the background and frame are the panel's (draw)
}

QuorbelPanelList::~QuorbelPanelList() = default;

bool QuorbelPanelList::onEvent(int id, void* data) {
  const bool handled = ListControl::onEvent(id, data);
  return panel_entry::SelectOwnerOnClick(mpOwner, id, data) || handled;
}

void QuorbelPanelList::FitColumn() {
  // The layout is brought up to date first, because the pane's width is read from it on the next
  // line. A pane narrower than 3 gives a column of 0, not a negative width.
  updateLayout();
  columnWidth[0] = std::max(pane().Width() - 3, 0);
  invalidate(0);
}

void QuorbelPanelList::SelectEntry(int32_t row) {
  // The negative test must come before the cast, which would turn -1 into a huge unsigned number.
  if (row < 0 || static_cast<size_t>(row) >= rowCount()) return;
  deselectAll(false);
  selectRow(row, true, false, false);
  scrollToRow(row, 0, false);
}

void QuorbelPanelList::draw(VM::WKA::Picture& picture) {
  // The entries' font is light: the list is a dark text panel (the text panel colours of the
  // instrument) in a raised frame of the panel's light and dark shades.
  const uint32_t kBlack = 0xFF000000u;
  const uint32_t background = mpOwner != nullptr ? mpOwner->Colour(3, 0) : kBlack;
  const uint32_t light = mpOwner != nullptr ? mpOwner->Colour(1, 1) : kBlack;
  const uint32_t dark = mpOwner != nullptr ? mpOwner->Colour(1, 3) : kBlack;
  const uint32_t inner = mpOwner != nullptr ? mpOwner->Colour(3, 1) : kBlack;
  const int32_t left = mRect.mLeft, top = mRect.mTop;
  picture.fillRect(left, top, mRect.Width(), mRect.Height(), background);
  // The frame is measured as at least 3 x 3, so the shortest inner line, w - 2 or h - 2, is still
  // 1 long even for an empty rectangle.
  const int32_t w = std::max(mRect.Width(), 3), h = std::max(mRect.Height(), 3);
  const int32_t right = left + w, bottom = top + h;
  picture.drawHLine(left, top, w - 1, light);
  picture.drawVLine(left, top + 1, h - 1, light);
  picture.drawHLine(left + 1, bottom - 1, w - 1, dark);
  picture.drawVLine(right - 1, top + 1, h, dark);
  picture.drawHLine(left + 1, top + 1, w - 2, inner);
  picture.drawVLine(left + 1, top + 1, h - 2, inner);
  picture.drawVLine(right - 2, top + 1, h - 2, inner);
  picture.drawHLine(left + 1, bottom - 2, w - 2, inner);
  // The base control draws last, or the background fill would cover the rows.
  ListControl::draw(picture);
}

// ---- text field

QuorbelPanelTextEdit::QuorbelPanelTextEdit(CtrlView* owner, uint32_t id) : mpOwner(owner) {
  setId(id);
  setFont(static_cast<int32_t>(kFont));
  setMultiLine(false);
  setHorizontalAlignment(static_cast<int32_t>(VM::PXG::Caption::kLeft));
  // The view draws the field's frame and a display's text never scrolls: its text has the whole
  // rectangle, with no pane border and no room kept for scroll bars.
  mBorder = 0;
  mBarWidth = 0;
}

QuorbelPanelTextEdit::~QuorbelPanelTextEdit() = default;

bool QuorbelPanelTextEdit::onEvent(int id, void* data) {
  const bool handled = TextEditControl::onEvent(id, data);
  return panel_entry::SelectOwnerOnClick(mpOwner, id, data) || handled;
}
