// The tree view: named items one per row, indented by depth, each with a frame of an icon strip
// (or a "+") in front of its name; items expand and collapse, are selected singly or several at
// once, dragged out and dropped on. The hierarchy hangs from an embedded root item.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pxg/Font.h"
#include "pxg/ScrollablePaneControl.h"

namespace VM::PXG {

class TreeItem {
 public:
  TreeItem(std::string name, std::intptr_t userData, int32_t level)
      : name(std::move(name)), userData(userData), level(level) {}

  std::string name;
  std::intptr_t userData = 0;
  int32_t level = 0;
  int32_t closedFrame = -1;  // -1: a "+" sign
  int32_t openFrame = -1;
  std::vector<std::unique_ptr<TreeItem>> children;  // in display order
  bool expanded = false;
  bool selected = false;
  bool marked = false;
};

// What the tree sends with its notifications.
struct TreeEvent {
  int32_t eventId;
  void* input;
  int32_t x;
  int32_t y;
  TreeItem* item;
};

constexpr int kTreeMouseButton = 100101;
constexpr int kTreeDragStart = 100102;
constexpr int kTreeDragOver = 100103;
constexpr int kTreeDrop = 100104;
constexpr int kTreeSelected = 100105;
constexpr int kTreeDeselected = 100106;
constexpr int kTreeExpanded = 100107;
constexpr int kTreeCollapsed = 100108;

class TreeControl : public ScrollablePaneControl {
 public:
  TreeControl();
  ~TreeControl() override;
  static const char* typeName() { return "Tree View"; }
  static Control* create() { return new TreeControl(); }
  static void registerClass();

  bool onEvent(int id, void* data) override;
  void attach(Form* form) override;
  void detach() override;
  void draw(WKA::Picture& picture) override;
  // Common record, then the class record of version 4 (1 to 3 read too; others fail).
  bool read(QB::BinaryStream& stream) override;
  bool write(QB::BinaryStream& stream) override;
  void getContentSize(int32_t& width, int32_t& height) override;
  int32_t getWheelStep() override { return rowHeight(); }

  // A new item under parent: unsorted at the end (after null), the front (after == parent) or
  // behind after; sorted by name without regard to case.
  TreeItem* addItem(TreeItem* parent, const std::string& name, std::intptr_t userData, bool sorted,
                    TreeItem* after);
  void deleteChildren(TreeItem* item);
  // Clears every selection without notification and selects the item.
  void selectItem(TreeItem* item);
  TreeItem* getSelectedItem();
  void collectSelected(std::vector<TreeItem*>& out, TreeItem* start);
  void collectExpanded(std::vector<TreeItem*>& out, TreeItem* start);
  // Centres the item's row vertically; true when it is visible.
  bool scrollToItem(TreeItem* item, bool expandPath);
  TreeItem* itemAt(const TPoint& point, bool* onExpander);

  TreeItem* root() { return &mRoot; }
  TreeItem* dropItem() const { return mDropItem; }
  int32_t autoScrollStep() const { return mAutoScrollStep; }
  bool dragArmed() const { return mDragArmed; }
  void setFont(uint32_t fontId);
  void setFontResource(Font* font) { mFont.setResource(font, nullptr); }
  void setIconPicture(WKA::Picture* picture) { mIconPicture = picture; }
  void setMultipleSelection(bool on) { mMultipleSelection = on; }
  void setShowRoot(bool on) { mShowRoot = on; }
  void setExpandAll(bool on) { mExpandAll = on; }
  void setDragEnabled(bool on) { mDragEnabled = on; }
  void setAcceptsDrops(bool on) { mAcceptsDrops = on; }
  int32_t rowHeight() const;
  // The picture box: a frame of the icon strip, 10 x 10 without one.
  int32_t boxWidth() const;
  int32_t boxHeight() const;
  // The visible items in row order.
  std::vector<TreeItem*> visibleItems();

 protected:
  bool isExpanded(const TreeItem& item) const { return mExpandAll || item.expanded; }
  int32_t nameWidth(const TreeItem& item) const;
  void collectVisible(TreeItem& item, std::vector<TreeItem*>& out);
  bool onButton(const MouseEventRecord& record);
  void clearSelection(TreeItem& item, bool notify);
  void notify(int id, int32_t eventId, void* input, int32_t x, int32_t y, TreeItem* item);
  void setDropItem(TreeItem* item);

  FontRef mFont;
  uint32_t mIconPictureId = 0;
  WKA::Picture* mIconPicture = nullptr;
  int32_t mRowGap = 1;
  int32_t mTextGap = 3;
  int32_t mIndent = 4;
  int32_t mExpanderInset = 0;
  uint32_t mSelectedColour = 0x80FFFFFFu;
  uint32_t mMarkedColour = 0x80800000u;
  bool mExtraFlag = false;
  int32_t mAutoScrollStep = 0;
  TreeItem mRoot{"<root>", 0, 0};
  bool mExpandAll = false;
  bool mMultipleSelection = false;
  bool mShowRoot = true;
  bool mDragEnabled = false;
  bool mAcceptsDrops = false;
  bool mDragArmed = false;
  TreeItem* mDropItem = nullptr;
};

}  // namespace VM::PXG
