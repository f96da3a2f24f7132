// The popup menu: a control on the top layer that, on demand, lists its items over the forms of a
// window (usually from the window's overlay form), highlights the row under the mouse, scrolls a
// list that does not fit, and reports the item the user clicks before it closes. At most one
// menu is open in the program at a time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pxg/Control.h"
#include "pxg/Font.h"

namespace VM::PXG {

// Sent to the menu's listeners, with the control's id, once the menu closed: PopupMenuClosed.
constexpr int kEventMenuClosed = 100101;
// Sent to the listeners when an item is chosen (kEventSwitch's id): PopupMenuChoice.
constexpr int kEventMenuChoice = 100001;

class PopupMenu;

struct PopupMenuItem {
  std::string text;
  std::string secondText;  // what a button menu shows for the item
  int32_t userValue = -1;
  bool separator = false;
  int32_t checkState = 0;  // 0 not checkable, 1 checked, 2 checkable and not checked
};

// The record of a choice: a zero word, the mouse event, the chosen index and the menu.
struct PopupMenuChoice {
  int32_t zero;
  void* event;
  int32_t index;
  PopupMenu* menu;
};

// The record of a closing: what closed it (1000 a press, 100001 a received value change) and
// that event's record.
struct PopupMenuClosed {
  int32_t eventId;
  void* event;
};

class PopupMenu : public Control {
 public:
  PopupMenu();
  ~PopupMenu() override;

  // The look of menus constructed later: font id, background, highlight, shadow and mark colours
  // and whether highlighted rows use the font's selected glyphs.
  static void setDefaults(uint32_t fontId, uint32_t background, uint32_t highlight, uint32_t shadow, uint32_t mark,
                          bool selectedStyle);
  // The one open menu of the program, and the menu under the mouse (null when none).
  static PopupMenu* openMenu();
  static PopupMenu* menuUnderMouse();
  // Closes the open menu, whichever it is.
  static void closeAll();
  // Escape typed in any window: closes the open menu as a button menu's own Escape does (no
  // closing is reported); false when no menu is open.
  static bool closeByKey();

  bool onEvent(int id, void* data) override;
  void attach(Form* form) override;
  void detach() override;
  void draw(WKA::Picture& picture) override;
  // Common record, then version 1, the count and the items (separators and texts with values).
  bool read(QB::BinaryStream& stream) override;
  bool write(QB::BinaryStream& stream) override;
  virtual TRect getHomeRect() const { return mHomeRect; }
  virtual void getContentSize(int32_t& width, int32_t& height) const;
  virtual bool isPopupMenu() const { return true; }

  // Items; index operations answer false for an index outside the items.
  int addItem(const char* text, const char* secondText, int32_t userValue);
  int addSeparator();
  int newItem();
  bool makeSeparator(int index);
  bool setItemText(int index, const char* text, const char* secondText);
  bool setItemData(int index, int32_t value);
  bool setItemCheckState(int index, int32_t state);
  void clear();
  int itemCount() const { return static_cast<int>(mItems.size()); }
  // Null outside the items.
  const PopupMenuItem* item(int index) const;

  // The first item with the value becomes current; false (and no current item) when none has it.
  bool selectByValue(int32_t value);
  void clearCurrent() { mCurrentIndex = -1; }
  void setCurrentIndex(int32_t index) { mCurrentIndex = index; }

  void setFontId(uint32_t id);
  void setSelectedStyle(bool on) { mSelectedStyle = on; }
  // This menu's background, highlight, shadow and mark colours.
  void setColours(uint32_t background, uint32_t highlight, uint32_t shadow, uint32_t mark) {
    mBackgroundColour = background;
    mHighlightColour = highlight;
    mShadowColour = shadow;
    mMarkColour = mark;
  }
  uint32_t shadowColour() const { return mShadowColour; }

  // Shows the menu at (x, y) of the form (null: its own), handed to the window's overlay form
  // when asked, taking the form's mouse capture when asked.
  void open(int32_t x, int32_t y, Form* form, bool toOverlay, bool capture);
  void close(bool forgetOpenMenu);

  int32_t rowHeight() const;
  int itemIndexAt(int32_t x, int32_t y) const;
  void setScroll(int32_t x, int32_t y);
  // The layout of open for a position in a form of the size given.
  void layout(int32_t x, int32_t y, const TPoint& formSize);

  void setOpenMode(uint32_t mode) { mOpenMode = mode; }
  void setFixedWidth(int32_t width) { mFixedWidth = width; }
  void setMaxHeight(int32_t height) { mMaxHeight = height; }
  void setHighlightedIndex(int32_t index) { mHighlightedIndex = index; }

  uint32_t openMode() const { return mOpenMode; }
  bool isOpen() const { return mIsOpen; }
  bool inOverlay() const { return mInOverlay; }
  int32_t currentIndex() const { return mCurrentIndex; }
  int32_t highlightedIndex() const { return mHighlightedIndex; }
  int32_t chosenIndex() const { return mChosenIndex; }
  bool choiceMade() const { return mChoiceMade; }
  bool scrollbarVisible() const { return mScrollbarVisible; }
  bool dragging() const { return mDragging; }
  int32_t scrollX() const { return mScrollX; }
  int32_t scrollY() const { return mScrollY; }
  const TRect& menuRect() const { return mMenuRect; }
  const TRect& itemArea() const { return mItemArea; }
  const TRect& scrollTrack() const { return mTrack; }
  // The thumb as drawn now (inside the track, inset by 2).
  TRect thumbRect() const;
  uint32_t fontId() const { return mFont.id(); }
  Font* font() const { return mFont.resource(); }
  bool selectedStyle() const { return mSelectedStyle; }
  uint32_t backgroundColour() const { return mBackgroundColour; }
  uint32_t highlightColour() const { return mHighlightColour; }
  uint32_t markColour() const { return mMarkColour; }

 protected:
  // Makes the menu the program's open menu (a presenter's deepest menu).
  static void setOpenMenu(PopupMenu* menu);
  // The union of the menu's rectangle and its home rectangle, invalidated in its form.
  void invalidateMenu();
  // Picks the item at the point (on the menu under the mouse); true when one was chosen.
  bool chooseAt(int32_t x, int32_t y, void* event);
  // Whether any item has a check state: the text starts right of the check column then.
  int32_t checkColumn() const;
  bool onPress(MouseEventRecord& record);
  bool onMove(const MouseEventRecord& record);
  bool onWheel(const MouseWheelRecord& record);

  std::vector<std::unique_ptr<PopupMenuItem>> mItems;
  int32_t mRowSpacing = 2;
  int32_t mMargin = 4;
  int32_t mCheckWidth = 3;
  int32_t mShadowSize = 1;
  int32_t mFixedWidth = -1;
  int32_t mMaxHeight = -1;
  int32_t mScrollbarWidth = 12;
  int32_t mScrollX = 0;
  int32_t mScrollY = 0;
  bool mScrollbarVisible = false;
  bool mDragging = false;
  int32_t mDragY = 0;
  int32_t mDragScrollX = 0;
  int32_t mDragScrollY = 0;
  int32_t mCurrentIndex = -1;
  int32_t mHighlightedIndex = -1;
  int32_t mChosenIndex = -1;
  bool mChoiceMade = false;
  uint32_t mOpenMode = 1;  // bit 0: a right press opens it, bit 1: a left press does
  bool mIsOpen = false;
  bool mInOverlay = false;
  class FormManager* mOverlayManager = nullptr;  // the manager holding it while in the overlay
  Form* mHomeForm = nullptr;  // the form holding it when it went to the overlay; it returns there
  TRect mMenuRect;
  TRect mItemArea;
  TRect mTrack;
  TRect mHomeRect;
  uint32_t mBackgroundColour;
  uint32_t mHighlightColour;
  uint32_t mShadowColour;
  uint32_t mMarkColour;
  FontRef mFont;
  bool mSelectedStyle;
};

}  // namespace VM::PXG
