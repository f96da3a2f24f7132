// The multi-column list: rows of text cells under an optional header of column titles, up to two
// icons at the left of each row, a user value per row, selection in three modes, sorting by a
// title click, column resizing, a rubber band, row drags, drops, and in-place editing of a cell
// through an embedded text field.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/WindowBackend.h"
#include "pxg/ControlLook.h"
#include "pxg/ScrollablePaneControl.h"

namespace VM::PXG {

constexpr int kListColumns = 24;

struct ListRow {
  std::array<std::string, kListColumns> text;
  std::array<std::string, kListColumns> sortKey;  // used by sorting instead of the text when set
  std::intptr_t userData = 0;
  bool selected = false;
  bool marked = false;         // second highlight, set by the owner
  int32_t selectionOrder = 0;  // 1 + the highest order among the selected rows when selected
  int32_t iconFrame1 = -1;
  int32_t iconFrame2 = -1;
};

// What the list sends with every notification.
struct ListEvent {
  int32_t eventId;
  void* input;
  int32_t row;
  int32_t column;
  uint8_t onHeader;
  uint8_t onIcon;
};

constexpr int kListMouseButton = 100101;
constexpr int kListDragStart = 100102;
constexpr int kListDragOver = 100103;
constexpr int kListDrop = 100104;
constexpr int kListSelected = 100105;
constexpr int kListDeselected = 100106;
constexpr int kListClickOnSelection = 100107;
constexpr int kListEditClosed = 100108;
constexpr int kListEditCommitted = 100109;
constexpr int kListColumnResized = 100110;
constexpr int kListSorted = 100111;

// Where a point lies in the list.
struct ListHit {
  int32_t row = -1;
  int32_t column = -1;
  bool onIcon = false;
  bool onHeader = false;
};

class ListControl : public ScrollablePaneControl, public ControlListener {
 public:
  ListControl();
  ~ListControl() override;
  static const char* typeName() { return "List"; }
  static Control* create() { return new ListControl(); }
  static void registerClass();

  bool onEvent(int id, void* data) override;
  void attach(Form* form) override;
  void detach() override;
  void draw(WKA::Picture& picture) override;
  // Common record, then the class record of version 9 (1 to 8 read too; others fail).
  bool read(QB::BinaryStream& stream) override;
  bool write(QB::BinaryStream& stream) override;
  void getContentSize(int32_t& width, int32_t& height) override;
  int32_t getWheelStep() override { return rowHeight(); }

  virtual int32_t getColumnsWidth();
  // The width `columns` present columns may share so that the rows fit beside a shown vertical
  // bar and need no horizontal one: the rectangle less the border on both sides, the bar's space
  // and every column's gap (at least 0).
  int32_t getWidthBesideBar(int32_t columns) const;
  virtual int32_t getIconHeight();
  virtual int32_t getIconAreaWidth();
  virtual void drawRow(WKA::Picture& picture, int32_t x, int32_t y, int32_t row, const TRect& clip);
  virtual void drawCell(WKA::Picture& picture, int32_t row, int32_t column, const TRect& rect, const char* text,
                        bool highlighted);

  // The editor's commits arrive here.
  bool onControlEvent(uint32_t controlId, int eventId, void* data) override;

  int32_t addRow();
  void removeAllRows();
  // Null text or key empties them; false for a row or column out of range.
  bool setCellText(int32_t row, int32_t column, const char* text, const char* sortKey);
  bool setRowData(int32_t row, std::intptr_t value);
  bool setRowIcon(int32_t row, int32_t frame);
  int32_t findRowByData(std::intptr_t value) const;
  // Selection mode 1 only: the first selected row, else -1.
  int32_t getSelectedRow() const;
  void getSelectedRows(std::vector<ListRow*>& out) const;
  void selectRow(int32_t row, bool select, bool notify, bool onIcon);
  void deselectAll(bool notify);
  // A stable sort by the column's keys (where both rows have one) or texts, in its direction.
  void sortByColumn(int32_t column);
  bool scrollToRow(int32_t row, int32_t column, bool center);
  void setHeaderFont(uint32_t fontId);
  void setCellFont(uint32_t fontId);
  WKA::Picture* getIconPicture() const { return mIconPicture1; }
  bool beginCellEdit(int32_t row, int32_t column);
  void commitCellEdit();
  void endCellEdit(bool notify, int32_t eventId, void* input);

  // Geometry, in control coordinates.
  int32_t rowHeight();
  int32_t bodyTop();
  TRect getCellRect(int32_t row, int32_t column);
  int32_t headerColumnAt(const TPoint& point);
  int32_t dividerAt(const TPoint& point);
  ListHit hitTest(const TPoint& point);
  // The text as drawn in `space` pixels with `font`: itself, or its longest fitting prefix
  // followed by "~" (at least "~"). Texts of 1024 characters or more are fitted from their first
  // 1023. The answer points into `buffer` or at the text.
  static const char* FitText(const Font* font, const std::string& text, int32_t space, char (&buffer)[1024]);

  size_t rowCount() const { return mRows.size(); }
  ListRow* row(int32_t index) const {
    return index >= 0 && static_cast<size_t>(index) < mRows.size() ? mRows[static_cast<size_t>(index)].get() : nullptr;
  }
  int32_t currentRow() const { return mCurrentRow; }
  int32_t editRow() const { return mEditRow; }
  int32_t editColumn() const { return mEditColumn; }
  int32_t dropRow() const { return mDropRow; }
  int32_t autoScrollStep() const { return mAutoScrollStep; }
  int32_t cursorState() const { return mCursorState; }
  int32_t resizeColumn() const { return mResizeColumn; }
  bool dragArmed() const { return mDragArmed; }
  bool rubberBandActive() const { return mRubberBand; }
  Control* editor() const { return mEditor; }
  int32_t selectionMode() const { return mSelectionMode; }
  void setSelectionMode(int32_t mode) { mSelectionMode = mode; }
  void setDragEnabled(bool on) { mDragEnabled = on; }
  void setAcceptsDrops(bool on) { mAcceptsDrops = on; }
  void setSortable(bool on) { mSortable = on; }
  void setHeaderHidden(bool on) { mHeaderHidden = on; }
  void setGridLines(bool on) { mGridLines = on; }
  void setHighlightBehindText(bool on) { mHighlightBehindText = on; }
  void setIconPictures(WKA::Picture* first, WKA::Picture* second) {
    mIconPicture1 = first;
    mIconPicture2 = second;
  }
  ControlLook& headerLook() { return mHeaderLook; }
  ControlLook& cellLook() { return mCellLook; }

  // The columns, set by the owner directly; a negative width means the column is absent.
  int32_t columnWidth[kListColumns];
  int32_t columnMinimumWidth[kListColumns];
  int32_t columnSortDirection[kListColumns];
  std::string columnTitle[kListColumns];
  int32_t columnEditMode[kListColumns];

 protected:
  void notify(int id, int32_t eventId, void* input, int32_t row, int32_t column, bool onHeader, bool onIcon);
  bool onButton(const MouseEventRecord& record);
  bool onMove(const MouseEventRecord& record);
  bool onDragEvent(int id, void* data);
  bool finishMouseOperation();
  void setCursorState(int32_t state);
  void drawHeader(WKA::Picture& picture, const TRect& clip);
  void moveRubberBand(int32_t dx, int32_t dy);
  // Scrolls through the pane's clamp; the rubber band follows the applied change.
  void applyScroll(int32_t x, int32_t y);
  void keepVisible(const TPoint& point);
  void updateRubberBandSelection(bool shift);
  bool headerShown() const { return !mHeaderHidden; }

  ControlLook mHeaderLook;
  ControlLook mCellLook;
  int32_t mSelectionMode = 1;
  bool mGridLines = false;
  bool mHighlightBehindText = false;
  bool mSortable = true;
  bool mHeaderHidden = false;
  bool mDragEnabled = false;
  bool mAcceptsDrops = false;
  int32_t mRowGap = 2;
  int32_t mColumnGap = 3;
  int32_t mIconGap = 1;
  uint32_t mIconPicture1Id = 0;
  WKA::Picture* mIconPicture1 = nullptr;
  WKA::Picture* mIconPicture2 = nullptr;
  uint32_t mIconPicture2Id = 0;
  uint32_t mMarkedColour = 0x80000080u;
  uint32_t mSelectedColour = 0x80FFFFFFu;
  uint32_t mRubberBandColour = 0xC0000000u;
  uint32_t mGridColour = 0xFF808080u;
  std::vector<std::unique_ptr<ListRow>> mRows;
  int32_t mCursorState = 0;  // 0 none, 1 arrow, 2 horizontal resize, 4 cross
  const platform::NativeCursor* mCursors[4] = {};  // arrow, horizontal resize, hand, cross
  int32_t mEditRow = -1;
  int32_t mEditColumn = -1;
  int32_t mCurrentRow = -1;
  int32_t mDropRow = -1;
  int32_t mResizeColumn = -1;
  int32_t mResizeStartWidth = 0;
  int32_t mAutoScrollStep = 0;
  bool mDragArmed = false;
  bool mRubberBand = false;
  TPoint mResizeStart;
  TPoint mBandStart;
  TPoint mBandEnd;
  Control* mEditor = nullptr;  // owned by the form
};

}  // namespace VM::PXG
