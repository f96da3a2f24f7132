// The popup menu: items, layout, drawing, mouse handling and its record.
#include "pxg/PopupMenu.h"

#include <algorithm>

#include "pxg/Form.h"
#include "pxg/FormManager.h"
#include "pxg/Streams.h"

namespace VM::PXG {
namespace {

// Runs a popup menu that lays itself out at a given point, draws its rows and reports the chosen
// one. open() can move the menu from its form into the manager's overlay and close() brings it
// back, so the two have to stay mirror images. Mouse moves set the highlighted row and
// gMenuUnderMouse, which choosing and the wheel then work on. The open menu and the menu under the
// mouse are program-wide pointers shared by the menus. A choice closes the menu first and tells
// the listeners afterwards.
constexpr int32_t kPress = 1, kRelease = 2;
constexpr uint32_t kCtrlFlag = 0x20000000u;
constexpr int32_t kWheelUnit = 120;
// A thumb lower than this is grabbed within this height around its centre.
constexpr int32_t kThumbGrabHeight = 16;

// Copied into a menu by its constructor, so setDefaults() changes the menus created afterwards and
// leaves existing ones as they are.
struct Defaults {
  uint32_t fontId = 1;
  uint32_t background = 0xFFB0B0B0u;
  uint32_t highlight = 0xFFFFFFFFu;
  uint32_t shadow = 0xFF0F0F0Fu;
  uint32_t mark = 0xFFF0F0F0u;
  bool selectedStyle = false;
};
Defaults gDefaults;

// The program-wide menu pointers (GUI thread only).
PopupMenu* gOpenMenu = nullptr;
// Neither pointer owns its menu. This one is set by onMove() and cleared by close(), and the
// destructor clears both if they still name the dying menu.
PopupMenu* gMenuUnderMouse = nullptr;

// The right and bottom edges lie outside, so rectangles that touch do not both claim a pixel.
bool Inside(const TRect& r, int32_t x, int32_t y) { return x >= r.mLeft && x < r.mRight && y >= r.mTop && y < r.mBottom; }
bool Empty(const TRect& r) { return r.mLeft >= r.mRight || r.mTop >= r.mBottom; }

// The manager at the top of the form's containers, or null.
FormManager* ManagerOf(Form* form) {
  if (form == nullptr) return nullptr;
  FormContainer* container = form->container();
  while (container != nullptr && container->parent() != nullptr) container = container->parent();
  // Null as well when the form has no container or the topmost one is not a FormManager; open()
  // then stays in the form.
  return dynamic_cast<FormManager*>(container);
}

}  // namespace

PopupMenu::PopupMenu()
    : mBackgroundColour(gDefaults.background),
      mHighlightColour(gDefaults.highlight),
      mShadowColour(gDefaults.shadow),
      mMarkColour(gDefaults.mark),
      mSelectedStyle(gDefaults.selectedStyle) {
  mLayer = 7;
  // There is no manager yet, so only the id is stored; attach() resolves it to a font.
  mFont.setId(gDefaults.fontId, nullptr, 0);
}

PopupMenu::~PopupMenu() {
  // An open menu leaves the overlay that holds it.
  if (mInOverlay) close(true);
  // close() above ran only for a menu in the overlay. One that was open inside its own form still
  // has to be forgotten here.
  if (gOpenMenu == this) gOpenMenu = nullptr;
  if (gMenuUnderMouse == this) gMenuUnderMouse = nullptr;
}

void PopupMenu::setDefaults(uint32_t fontId, uint32_t background, uint32_t highlight, uint32_t shadow, uint32_t mark,
                            bool selectedStyle) {
  gDefaults = Defaults{fontId, background, highlight, shadow, mark, selectedStyle};
}

PopupMenu* PopupMenu::openMenu() { return gOpenMenu; }
void PopupMenu::setOpenMenu(PopupMenu* menu) { gOpenMenu = menu; }
PopupMenu* PopupMenu::menuUnderMouse() { return gMenuUnderMouse; }

// ---- items

int PopupMenu::addItem(const char* text, const char* secondText, int32_t userValue) {
  auto item = std::make_unique<PopupMenuItem>();
  item->text = text != nullptr ? text : "";
  // Without a second text the first one is used for both.
  item->secondText = secondText != nullptr ? secondText : item->text;
  item->userValue = userValue;
  mItems.push_back(std::move(item));
  return itemCount() - 1;
}

int PopupMenu::addSeparator() {
  auto item = std::make_unique<PopupMenuItem>();
  item->separator = true;
  mItems.push_back(std::move(item));
  return itemCount() - 1;
}

int PopupMenu::newItem() {
  mItems.push_back(std::make_unique<PopupMenuItem>());
  return itemCount() - 1;
}

const PopupMenuItem* PopupMenu::item(int index) const {
  // The range is tested before the cast, which would turn -1 into a huge index. The setters below
  // call item() for this same test.
  return index >= 0 && index < itemCount() ? mItems[static_cast<size_t>(index)].get() : nullptr;
}

bool PopupMenu::makeSeparator(int index) {
  if (item(index) == nullptr) return false;
  PopupMenuItem& it = *mItems[static_cast<size_t>(index)];
  // draw() shows a line only for a separator without text. A separator that is given text later is
  // drawn as text, but chooseAt() still refuses it.
  it.text.clear();
  it.separator = true;
  return true;
}

bool PopupMenu::setItemText(int index, const char* text, const char* secondText) {
  if (item(index) == nullptr) return false;
  PopupMenuItem& it = *mItems[static_cast<size_t>(index)];
  it.text = text != nullptr ? text : "";
  it.secondText = secondText != nullptr ? secondText : it.text;
  return true;
}

bool PopupMenu::setItemData(int index, int32_t value) {
  if (item(index) == nullptr) return false;
  mItems[static_cast<size_t>(index)]->userValue = value;
  return true;
}

// State 1 draws the mark and 2 leaves it out; choosing the item swaps the two. State 0 is not
// changed by a choice and reserves no column.
bool PopupMenu::setItemCheckState(int index, int32_t state) {
  if (item(index) == nullptr) return false;
  mItems[static_cast<size_t>(index)]->checkState = state;
  return true;
}

void PopupMenu::clear() {
  mItems.clear();
  // Both are indices into mItems and would point at rows that no longer exist.
  mCurrentIndex = -1;
  mHighlightedIndex = -1;
}

bool PopupMenu::selectByValue(int32_t value) {
  // The old selection is dropped before the search, so a value that is not found leaves nothing
  // selected. With duplicate values the first item wins.
  mCurrentIndex = -1;
  for (int i = 0; i < itemCount(); ++i) {
    if (mItems[static_cast<size_t>(i)]->userValue == value) {
      mCurrentIndex = i;
      return true;
    }
  }
  return false;
}

// ---- look

void PopupMenu::setFontId(uint32_t id) {
  if (id == mFont.id()) return;
  // A menu without a container passes a null manager: the id is stored and attach() resolves it.
  FontManager* manager = mContainer != nullptr ? mContainer->getFontManager() : nullptr;
  mFont.setId(id, manager, mContainer != nullptr ? mContainer->resourceFlag() : 0);
}

void PopupMenu::attach(Form* form) {
  // Moving into the overlay keeps the font of the form the menu came from.
  if (mHomeForm == nullptr && form != nullptr) mFont.resolve(form->getFontManager(), form->resourceFlag());
  Control::attach(form);
  // Whatever mRect is now becomes the rectangle that close() puts back. open() therefore moves the
  // menu to the overlay before it sets the menu's rectangle, and close() restores the home
  // rectangle before it adds the menu to its form.
  mHomeRect = mRect;
}

void PopupMenu::detach() {
  // A set mHomeForm means that the menu is only moving to the overlay and keeps its font. The
  // release comes before the base call, while mContainer still names the form.
  if (mHomeForm == nullptr && mContainer != nullptr) mFont.release(mContainer->getFontManager());
  Control::detach();
}

// ---- geometry

int32_t PopupMenu::rowHeight() const {
  const Font* f = mFont.resource();
  return f != nullptr ? f->height() + mRowSpacing : mRowSpacing + 10;
}

int32_t PopupMenu::checkColumn() const {
  // One item with a check state, marked or not, indents all rows, so their texts stay aligned.
  for (const auto& it : mItems)
    if (it->checkState != 0) return mCheckWidth + 5;
  return 0;
}

void PopupMenu::getContentSize(int32_t& width, int32_t& height) const {
  const Font* f = mFont.resource();
  width = 0;
  // Without a font no text can be measured and the width is just the check column. The second
  // texts do not count.
  if (f != nullptr)
    for (const auto& it : mItems) width = std::max(width, f->textWidth(it->text.c_str(), -1));
  width += checkColumn();
  height = rowHeight() * itemCount();
}

// Sizes the menu around its content, then moves it into the form. Content of 100 by 200 with
// margin 4 and shadow 2 gives 110 by 210. A maximum height of 120 cuts that to 120 and adds a
// scrollbar; the item area is then 120 - 4 - 4 - 2 = 110 high.
void PopupMenu::layout(int32_t x, int32_t y, const TPoint& formSize) {
  int32_t cw = 0, ch = 0;
  getContentSize(cw, ch);
  int32_t w = cw + 2 * mMargin + mShadowSize;
  int32_t h = ch + 2 * mMargin + mShadowSize;
  bool scrollbar = false;
  if (mMaxHeight != -1 && h > mMaxHeight) {
    h = mMaxHeight;
    scrollbar = true;
  }
  if (formSize.mY < h) {
    h = formSize.mY;
    scrollbar = true;
  }
  if (scrollbar) w += mScrollbarWidth + mMargin;
  mScrollbarVisible = scrollbar;
  // A fixed width replaces the computed one, scrollbar room included. -1 means not fixed, as it
  // means no limit for mMaxHeight.
  if (mFixedWidth != -1) w = mFixedWidth;
  w = std::min(w, formSize.mX);

  TRect r(x, y, x + w, y + h);
  auto shift = [&r](int32_t dx, int32_t dy) { r = TRect(r.mLeft + dx, r.mTop + dy, r.mRight + dx, r.mBottom + dy); };
  // The size already fits the form, so the menu is moved and not cut: 110 wide at x 150 in a form
  // of 200 shifts by -60 and covers 90 to 200.
  if (r.mRight > formSize.mX) shift(formSize.mX - r.mRight, 0);
  if (r.mLeft < 0) shift(-r.mLeft, 0);
  if (r.mBottom > formSize.mY) shift(0, formSize.mY - r.mBottom);
  if (r.mTop < 0) shift(0, -r.mTop);
  mMenuRect = r;
  mItemArea = TRect(r.mLeft + mMargin, r.mTop + mMargin, r.mRight - mMargin, r.mBottom - mMargin - mShadowSize);
  if (scrollbar) mItemArea.mRight -= mScrollbarWidth + mMargin;
  mTrack = TRect(mItemArea.mRight + mMargin, mItemArea.mTop, mItemArea.mRight + mMargin + mScrollbarWidth,
                 mItemArea.mBottom);
  mScrollX = 0;
  mScrollY = 0;
}

// Offsets are zero or negative. With 200 of content in an area of 110, y runs from -90 at the end
// to 0 at the top. Content that fits gives a minimum of 0 and cannot scroll.
void PopupMenu::setScroll(int32_t x, int32_t y) {
  int32_t cw = 0, ch = 0;
  getContentSize(cw, ch);
  const int32_t minY = std::min(0, mItemArea.Height() - ch);
  const int32_t minX = std::min(0, mItemArea.Width() - cw);
  mScrollY = std::clamp(y, minY, 0);
  mScrollX = std::clamp(x, minX, 0);
}

int PopupMenu::itemIndexAt(int32_t x, int32_t y) const {
  // Also keeps points just above the area out of the division below, which rounds towards zero and
  // would report row 0 for them.
  if (!Inside(mItemArea, x, y)) return -1;
  // The offset is negative, so subtracting it moves down the list: 15 pixels into the area,
  // scrolled by -30 with rows of 20, gives 45 / 20 = row 2.
  const int32_t index = (y - mScrollY - mItemArea.mTop) / rowHeight();
  return index >= 0 && index < itemCount() ? index : -1;
}

TRect PopupMenu::thumbRect() const {
  const TRect inner(mTrack.mLeft + 2, mTrack.mTop + 2, mTrack.mRight - 2, mTrack.mBottom - 2);
  const int32_t innerH = inner.Height();
  const int32_t areaH = mItemArea.Height();
  int32_t cw = 0, ch = 0;
  getContentSize(cw, ch);
  // The thumb has the same share of the track as the track has of the content: 106 * 106 / 200 =
  // 56. The product is taken in 64 bits so that large heights do not overflow.
  int32_t thumb = ch > 0 ? static_cast<int32_t>(static_cast<int64_t>(innerH) * innerH / ch) : innerH;
  thumb = std::max(thumb, 4);
  // Applied after the minimum of 4, so in a very low menu the limit of the track wins.
  thumb = std::min(thumb, areaH - 4);
  // In floating point: the scrolled share is below 1 until the end of the list.
  const int32_t range = ch - areaH;
  // The scrolled share is spread over the free part of the track. With range 90, track 106 and
  // thumb 56, an offset of -45 puts the thumb 25 down and -90 puts it 50 down, flush with the end.
  const int32_t top = inner.mTop + (range > 0 ? static_cast<int32_t>(static_cast<double>(-mScrollY) / range *
                                                                      (innerH - thumb))
                                              : 0);
  return TRect(inner.mLeft, top, inner.mRight, top + thumb);
}

// ---- showing

void PopupMenu::invalidateMenu() {
  // Covers the menu and its home rectangle together, since opening and closing change what is seen
  // in both. Before the first layout the menu rectangle can be empty and only the home one counts.
  TRect area = mMenuRect;
  if (Empty(area))
    area = mHomeRect;
  else if (!Empty(mHomeRect))
    area = TRect(std::min(area.mLeft, mHomeRect.mLeft), std::min(area.mTop, mHomeRect.mTop),
                 std::max(area.mRight, mHomeRect.mRight), std::max(area.mBottom, mHomeRect.mBottom));
  if (mContainer != nullptr && !Empty(area)) mContainer->invalidateRect(area);
  // Below the overlay the window's forms show again where the menu was.
  if (mInOverlay && mOverlayManager != nullptr && !Empty(area)) {
    for (size_t i = 0; i < mOverlayManager->formCount(); ++i) {
      Form* form = mOverlayManager->getForm(i);
      const FormContainer::Entry* entry = mOverlayManager->entryOf(form);
      if (entry == nullptr) continue;
      // From the overlay's coordinates to the form's own: with the form at 100, a left edge of 120
      // becomes 20.
      form->invalidateRect(TRect(area.mLeft - entry->rect.mLeft, area.mTop - entry->rect.mTop,
                                 area.mRight - entry->rect.mLeft, area.mBottom - entry->rect.mTop));
    }
  }
}

void PopupMenu::open(int32_t x, int32_t y, Form* form, bool toOverlay, bool capture) {
  if (form == nullptr) {
    form = mContainer;
    toOverlay = false;
  }
  Form* layoutForm = form;
  FormManager* manager = toOverlay ? ManagerOf(form) : nullptr;
  // A menu that is in the overlay already is only laid out again there, with x and y taken as they
  // are.
  if (manager != nullptr && !mInOverlay) {
    TPoint p(x, y);
    form->pointToWindow(p);
    x = p.mX;
    y = p.mY;
    // Out of its own form's list for as long as it is in the overlay.
    Form* home = mContainer;
    if (home != nullptr && std::find(home->controls().begin(), home->controls().end(), this) != home->controls().end()) {
      // Set before removeControl(), because detach() reads it to tell a move from a real removal
      // and keep the font.
      mHomeForm = home;
      home->removeControl(mId);
    }
    manager->openOverlay(this);
    mInOverlay = true;
    mOverlayManager = manager;
    layoutForm = &manager->overlay();
  } else if (mInOverlay) {
    layoutForm = &mOverlayManager->overlay();
  }
  if (layoutForm != nullptr) layout(x, y, layoutForm->getSize());
  // The control's rectangle has to follow the menu: onEvent() tests a mouse release against mRect.
  setRect(mMenuRect);
  mIsOpen = true;
  mHighlightedIndex = mCurrentIndex;
  // While another menu is the open one, this menu is laid out and marked open but takes neither
  // the capture nor the shared pointer.
  if (gOpenMenu != nullptr && gOpenMenu != this) return;
  gOpenMenu = this;
  if (capture) captureMouse();
  invalidateMenu();
}

void PopupMenu::close(bool forgetOpenMenu) {
  mIsOpen = false;
  mDragging = false;
  if (hasCapture()) releaseMouse();
  // Must come before the overlay fields are cleared; without them invalidateMenu() would not
  // redraw the forms beneath.
  invalidateMenu();
  if (mInOverlay) {
    FormManager* manager = mOverlayManager;
    // Both fields are reset before the manager is called, so a call back into close() from there
    // would not leave the overlay twice.
    mInOverlay = false;
    mOverlayManager = nullptr;
    if (manager != nullptr) manager->closeOverlay();
    if (Form* home = mHomeForm) {
      // Back in the form it belongs to, at its own rectangle.
      setRect(mHomeRect);
      home->addControl(this);
      mHomeForm = nullptr;
    }
  }
  if (forgetOpenMenu && gOpenMenu == this) gOpenMenu = nullptr;
  gMenuUnderMouse = nullptr;
}

void PopupMenu::closeAll() {
  // A local copy, because close(true) clears gOpenMenu.
  PopupMenu* menu = gOpenMenu;
  if (menu == nullptr) return;
  if (menu->hasCapture()) menu->releaseMouse();
  menu->close(true);
  gOpenMenu = nullptr;
  gMenuUnderMouse = nullptr;
}

// True only when an open menu was closed, which tells the caller that the key had an effect.
bool PopupMenu::closeByKey() {
  PopupMenu* menu = gOpenMenu;
  if (menu == nullptr || !menu->mIsOpen) return false;
  closeAll();
  return true;
}

// ---- drawing

void PopupMenu::draw(WKA::Picture& picture) {
  if (!mIsOpen) return;
  Control::draw(picture);
  const TRect& r = mMenuRect;
  const int32_t s = mShadowSize;
  const int32_t bodyBottom = r.mBottom - s;
  for (int32_t y = r.mTop; y < bodyBottom; ++y) {
    int32_t left = r.mLeft, right = r.mRight - s;
    // The first and last lines are a pixel shorter at each end, which rounds the corners.
    if (y == r.mTop || y == bodyBottom - 1) {
      ++left;
      --right;
    }
    // Beside the item area only the margins are filled; the rows paint their own background
    // further down.
    if (y >= mItemArea.mTop && y < mItemArea.mBottom) {
      picture.drawHLine(left, y, mItemArea.mLeft - left, mBackgroundColour);
      picture.drawHLine(mItemArea.mRight, y, right - mItemArea.mRight, mBackgroundColour);
    } else {
      picture.drawHLine(left, y, right - left, mBackgroundColour);
    }
  }
  for (int32_t y = r.mTop + s; y < bodyBottom; ++y)
    picture.drawHLine(r.mRight - s, y, y == r.mTop + s ? s - 1 : s, mShadowColour);
  // The shadow is shifted right and down by s. In a menu from 0 to 100 with s = 3 its lines cover
  // 3 to 99, and the last one 4 to 98 for the rounded corners.
  for (int32_t y = bodyBottom; y < r.mBottom; ++y) {
    if (y == r.mBottom - 1)
      picture.drawHLine(r.mLeft + s + 1, y, r.mRight - r.mLeft - s - 2, mShadowColour);
    else
      picture.drawHLine(r.mLeft + s, y, r.mRight - r.mLeft - s, mShadowColour);
  }

  if (mScrollbarVisible) {
    const TRect& t = mTrack;
    picture.drawHLine(t.mLeft + 1, t.mTop, t.Width() - 2, mMarkColour);
    picture.drawHLine(t.mLeft + 1, t.mBottom - 1, t.Width() - 2, mMarkColour);
    picture.drawVLine(t.mLeft, t.mTop + 1, t.Height() - 2, mMarkColour);
    picture.drawVLine(t.mRight - 1, t.mTop + 1, t.Height() - 2, mMarkColour);
    const TRect thumb = thumbRect();
    picture.fillRect(thumb.mLeft, thumb.mTop, thumb.Width(), thumb.Height(), mMarkColour);
  }

  // The rows, clipped to the item area within the clip that was set.
  const bool clipWasOn = picture.clipOn();
  const TRect oldClip = picture.clipRect();
  const TPoint oldOrigin = picture.origin();
  TRect clip = mItemArea;
  // The inner maximum keeps right and bottom from falling below left and top: when the two areas
  // do not meet, the clip is empty and not inverted.
  if (clipWasOn)
    clip = TRect(std::max(clip.mLeft, oldClip.mLeft), std::max(clip.mTop, oldClip.mTop),
                 std::max(std::max(clip.mLeft, oldClip.mLeft), std::min(clip.mRight, oldClip.mRight)),
                 std::max(std::max(clip.mTop, oldClip.mTop), std::min(clip.mBottom, oldClip.mBottom)));
  picture.setClipRect(clip);
  const Font* f = mFont.resource();
  const int32_t rowH = rowHeight();
  const int32_t fontH = f != nullptr ? f->height() : 0;
  const int32_t textX = mItemArea.mLeft + checkColumn();
  const int32_t areaW = mItemArea.Width();
  for (int i = 0; i < itemCount(); ++i) {
    const int32_t y = mItemArea.mTop + mScrollY + i * rowH;
    // Rows run downwards, so the first one below the area ends the loop. Rows that are partly
    // visible are drawn and left to the clip.
    if (y >= mItemArea.mBottom) break;
    if (y + rowH <= mItemArea.mTop) continue;
    const PopupMenuItem& it = *mItems[static_cast<size_t>(i)];
    const bool highlighted = i == mHighlightedIndex;
    picture.fillRect(mItemArea.mLeft, y, areaW, rowH, highlighted ? mHighlightColour : mBackgroundColour);
    if (it.separator && it.text.empty()) {
      picture.drawHLine(mItemArea.mLeft, y + rowH / 2, areaW, mMarkColour);
      continue;
    }
    if (f != nullptr) {
      if (highlighted && mSelectedStyle)
        f->drawSelectedText(picture, textX, y, 0, 0, areaW, fontH, it.text.c_str(), false);
      else
        f->drawText(picture, textX, y, 0, 0, areaW, fontH, it.text.c_str(), false);
    }
    // Five vertical lines of 1, 3, 5, 3 and 1 pixels form a small diamond; the longest reaches
    // from yc - 2 to yc + 2.
    if (it.checkState == 1) {
      const int32_t yc = y + static_cast<int32_t>(rowH * 0.5);
      static constexpr int32_t kLengths[5] = {1, 3, 5, 3, 1};
      for (int32_t k = 0; k < 5; ++k)
        picture.drawVLine(mItemArea.mLeft + k, yc - kLengths[k] / 2, kLengths[k], mMarkColour);
    }
  }
  picture.setOrigin(oldOrigin);
  if (clipWasOn)
    picture.setClipRect(oldClip);
  else
    picture.resetClip();
}

// ---- events

bool PopupMenu::chooseAt(int32_t x, int32_t y, void* event) {
  mChoiceMade = false;
  // The choice goes to the menu that the last move found, which need not be this one. If no move
  // has set it since the last close, nothing is chosen.
  PopupMenu* menu = gMenuUnderMouse;
  if (menu == nullptr) return false;
  const int index = menu->itemIndexAt(x, y);
  const PopupMenuItem* chosen = menu->item(index);
  // Margins, the space below the rows and separators choose nothing, and the menu stays open.
  if (chosen == nullptr || chosen->separator) return false;
  menu->mCurrentIndex = index;
  menu->mChosenIndex = index;
  menu->mChoiceMade = true;
  PopupMenuItem& it = *menu->mItems[static_cast<size_t>(index)];
  if (it.checkState == 1)
    it.checkState = 2;
  else if (it.checkState == 2)
    it.checkState = 1;
  menu->invalidateMenu();
  // Closed before the listeners hear of it, so a listener can open another menu. closeAll() clears
  // gMenuUnderMouse, hence the local pointer.
  closeAll();
  PopupMenuChoice choice{0, event, index, menu};
  // The choice is reported before the closing. A listener must not destroy the menu here, as the
  // second notice is sent from it too.
  menu->notifyListeners(kEventMenuChoice, &choice, false);
  PopupMenuClosed closed{kEventMouseButton, event};
  menu->notifyListeners(kEventMenuClosed, &closed, false);
  return true;
}

bool PopupMenu::onPress(MouseEventRecord& record) {
  if (!mIsOpen) {
    // Bit 2 of mOpenMode lets button 1 open the menu; bit 1 does the same for button 2 in
    // onEvent().
    if ((mOpenMode & 2) == 0) return false;
    open(record.x, record.y, mContainer, true, true);
    return true;
  }
  if (mScrollbarVisible) {
    TRect grab = thumbRect();
    // Widens only the area that can be grabbed, not the drawn thumb: one from 40 to 46 has its
    // centre at 43 and is grabbed from 35 to 51.
    if (grab.Height() < kThumbGrabHeight) {
      const int32_t centre = (grab.mTop + grab.mBottom) / 2;
      grab.mTop = centre - kThumbGrabHeight / 2;
      grab.mBottom = grab.mTop + kThumbGrabHeight;
    }
    if (Inside(grab, record.x, record.y)) {
      mDragging = true;
      // The start of the drag is kept, and onMove() works from it each time, so rounding does not
      // add up over many moves.
      mDragY = record.y;
      mDragScrollX = mScrollX;
      mDragScrollY = mScrollY;
      return true;
    }
  }
  if (Inside(mMenuRect, record.x, record.y)) {
    // The result is dropped on purpose of the return below: a press inside the menu counts as
    // handled even when it hits no item.
    chooseAt(record.x, record.y, &record);
    return true;
  }
  invalidateMenu();
  closeAll();
  PopupMenuClosed closed{kEventMouseButton, &record};
  notifyListeners(kEventMenuClosed, &closed, false);
  return true;
}

bool PopupMenu::onMove(const MouseEventRecord& record) {
  PopupMenu* open = gOpenMenu;
  // This holds during a drag too: moves outside the menu are ignored and the list stays where it
  // was.
  if (open == nullptr || !open->mIsOpen || !Inside(open->mMenuRect, record.x, record.y)) return false;
  if (mDragging) {
    int32_t cw = 0, ch = 0;
    getContentSize(cw, ch);
    const int32_t areaH = mItemArea.Height();
    if (areaH > 0 && ch > 0) {
      // The pointer's travel over the ratio of the visible part to the whole, in floating point.
      const double ratio = static_cast<double>(areaH) / ch;
      // With an area of 100 and content of 200 the ratio is 0.5, so moving the pointer 10 down
      // scrolls the list by 20. The clamp stops it at both ends.
      const int32_t y = mDragScrollY + static_cast<int32_t>((mDragY - record.y) / ratio);
      mScrollY = std::clamp(y, std::min(0, -(ch - areaH)), 0);
    }
    mScrollX = mDragScrollX;
    invalidateMenu();
    return true;
  }
  gMenuUnderMouse = open;
  const int row = open->itemIndexAt(record.x, record.y);
  // Redraws only when the row changes. Over the margin or the scrollbar the row is -1, which
  // removes the highlight.
  if (row != open->mHighlightedIndex) {
    open->mHighlightedIndex = row;
    open->invalidateMenu();
  }
  return true;
}

bool PopupMenu::onWheel(const MouseWheelRecord& record) {
  PopupMenu* menu = gMenuUnderMouse != nullptr ? gMenuUnderMouse : this;
  if (!menu->mIsOpen) return false;
  // The cast restores the sign of a 16-bit delta: 65416 becomes -120. A plain notch of 120 moves
  // the list by one row, and positive values move it towards the top.
  const int32_t delta = static_cast<int16_t>(record.delta);
  const int32_t step = (record.modifiers & kCtrlFlag) != 0 ? delta * menu->mItemArea.Width() / kWheelUnit
                                                            : delta * menu->rowHeight() / kWheelUnit;
  menu->setScroll(menu->mScrollX, menu->mScrollY + step);
  menu->invalidateMenu();
  return true;
}

bool PopupMenu::onEvent(int id, void* data) {
  switch (id) {
    case kEventMouseButton: {
      auto* record = static_cast<MouseEventRecord*>(data);
      if (record == nullptr) return false;
      if (record->action == kPress) {
        if (record->button == 1) return onPress(*record);
        if (record->button == 2 && !mIsOpen && (mOpenMode & 1) != 0) {
          open(record->x, record->y, mContainer, true, true);
          return true;
        }
        return false;
      }
      if (record->action == kRelease) {
        // The release that ends a drag chooses nothing, even over a row.
        if (mDragging) {
          mDragging = false;
          return true;
        }
        // Lets the user press, move to a row and release there. If the press itself has chosen,
        // gMenuUnderMouse was cleared with the closing and this release finds no menu unless a
        // move has set it again.
        return Inside(mRect, record->x, record->y) && chooseAt(record->x, record->y, record);
      }
      return false;
    }
    case kEventMouseMove:
      return data != nullptr && onMove(*static_cast<const MouseEventRecord*>(data));
    case kEventMouseWheel:
      return data != nullptr && onWheel(*static_cast<const MouseWheelRecord*>(data));
    case kEventMenuChoice: {
      // A value change (or the capture taken away) closes the open menu.
      if (!mIsOpen) return false;
      invalidateMenu();
      closeAll();
      PopupMenuClosed closed{kEventMenuChoice, data};
      notifyListeners(kEventMenuClosed, &closed, false);
      return true;
    }
    default:
      return Control::onEvent(id, data);
  }
}

// ---- record

bool PopupMenu::read(QB::BinaryStream& stream) {
  if (!Control::read(stream)) return false;
  stream.readUInt32();  // version
  const uint32_t count = stream.readUInt32();
  if (!StreamGood(stream)) return false;
  // Only after the header was read: a failure before this keeps the old items, while a later one
  // leaves those read so far.
  clear();
  // One by one: a count of a damaged record reserves nothing and ends with the stream.
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t separator = stream.readUInt8();
    if (!StreamGood(stream)) return false;
    if (separator != 0) {
      addSeparator();
      continue;
    }
    std::string text;
    if (!ReadString(stream, text)) return false;
    const int32_t value = stream.readInt32();
    if (!StreamGood(stream)) return false;
    // The record holds no second text, so addItem() reuses the first one.
    addItem(text.c_str(), nullptr, value);
  }
  return true;
}

bool PopupMenu::write(QB::BinaryStream& stream) {
  if (!Control::write(stream)) return false;
  stream.writeUInt32(1);
  stream.writeUInt32(static_cast<uint32_t>(mItems.size()));
  for (const auto& it : mItems) {
    // A separator is its flag byte alone, matching read(), which goes on to the next item after
    // it.
    if (it->separator) {
      stream.writeUInt8(1);
      continue;
    }
    stream.writeUInt8(0);
    stream.writeString(it->text);
    // Written as the same 32 bits, so a negative value such as -1 comes back unchanged through
    // readInt32().
    stream.writeUInt32(static_cast<uint32_t>(it->userValue));
  }
  return StreamGood(stream);
}

}  // namespace VM::PXG
