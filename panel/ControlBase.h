// The base of every control shown on a panel: it ties the control to its module, to the form
// control that puts it on a form and to the container holding it; routes geometry through the
// container; turns framework events into handlers in control coordinates; selects on clicks;
// drags the selection on the 4-pixel grid; and paints through a drawing context.
//
// Coordinates: container coordinates are those of the form control's rectangle; control
// coordinates are container coordinates minus the control's top-left corner.
#pragma once

#include <cstdint>

#include "base/TStr.h"
#include "panel/DrawContext.h"
#include "base/TShared.h"
#include "platform/TPoint.h"
#include "pxg/Control.h"
#include "qb/Region.h"
#include "wka/Menu.h"
#include "wka/WindowEvents.h"

class TSModul;
class QuorbelPXGControlContainer;

// Event ids the panel controls handle.
constexpr int kEventMenuCommand = 1200;  // data: MenuCommandData
constexpr int kEventMenuUpdate = 1201;   // data: MenuUpdateData
constexpr int kEventKeyDown = 1100, kEventKeyUp = 1101, kEventChar = 1102;
constexpr int kEventDragSourceDrop = 1302, kEventDragLeave = 1303, kEventDragEnd = 1304;
constexpr int kEventPanelFocusLost = 100001;

struct MenuCommandData {
  int32_t command;
};
struct MenuUpdateData {
  int32_t command;
  VM::WKA::HMenu* menu;  // the menu holding the item
};

// Hit-test masks: only the low 31 bits count.
constexpr uint32_t HitSelect = 0x10000, HitContextClick = 0x20000, HitMove = 0x40000, HitAll = 0x7FFFFFFF;

// What a selection holds; the panel views add their counts: 0 and 1 the views on unlocked
// panels, 2 the views of faders, buttons, lists, switches and XY fields.
struct SelectionStats {
  int32_t counts[3] = {0, 0, 0};
};

class QuorbelCmdHandler {
 public:
  virtual ~QuorbelCmdHandler() = default;
  // Mode 0 executes, mode 1 writes 1 (enabled) or 0 into value, mode 2 writes whether the item
  // is checked; true when the id is handled.
  virtual bool HandleCommand(int32_t id, int32_t mode, int32_t* value) = 0;
  // Menu commands (1200) and menu updates (1201) through HandleCommand; while a handler's own
  // menu is tracked (TrackedMenuScope), the updates are that handler's answers.
  virtual bool OnEvent(int id, void* data);
};

// A handler's own menu being tracked by its container: the container (which answers for its own
// module) passes the menu's item updates to the handler.
class TrackedMenuScope {
 public:
  explicit TrackedMenuScope(QuorbelCmdHandler* client);
  ~TrackedMenuScope();
  TrackedMenuScope(const TrackedMenuScope&) = delete;
  TrackedMenuScope& operator=(const TrackedMenuScope&) = delete;

 private:
  QuorbelCmdHandler* mPrevious;
};

class QuorbelPXGControlBase : public TShared, public QuorbelCmdHandler {
 public:
  explicit QuorbelPXGControlBase(TSModul* module);
  // Leaves its container, should it still be in one.
  ~QuorbelPXGControlBase() override;

  virtual VM::PXG::Control* GetPXGControl() = 0;
  // The control's own nested container; null.
  virtual QuorbelPXGControlContainer* GetContainer() { return nullptr; }
  virtual void SetPosition(const TPoint& topLeft);
  virtual void SetSize(const TPoint& size);
  virtual void SetRect(const TRect& r);
  virtual bool IsMovable() { return true; }
  virtual bool HasContextMenu() { return false; }
  virtual int32_t GetAutomationId() { return -1; }
  virtual void VisitAutomated() {}
  virtual void Refresh(uint32_t flags) {}
  virtual void OnGeometryChanged(bool update) {}
  virtual void Select(bool select, bool clearOthers) = 0;
  virtual bool IsSelected() = 0;
  virtual bool IsExcludedFromCount() { return false; }
  virtual bool IsPanelLocked() = 0;
  // update in control coordinates.
  virtual void Draw(IDrawContext& dc, const TRect& update) = 0;
  virtual void ShowInProperties() = 0;
  virtual bool GetName(TStr& out, bool full) { return false; }
  virtual bool HitTest(uint32_t mask, const TPoint& p, bool pointIsLocal);
  virtual bool IntersectsRect(const TRect& r);
  virtual bool BuildContextMenu(const TPoint& p) { return false; }
  virtual void CountSelection(SelectionStats& stats) {}
  virtual void SnapPoint(TPoint& p);
  virtual bool OnMouseDown(VM::WKA::MouseButtonEvent& e);
  virtual bool OnMouseUp(VM::WKA::MouseButtonEvent& e);
  virtual bool OnDoubleClick(VM::WKA::MouseButtonEvent& e) { return false; }
  virtual bool OnRightMouseDown(VM::WKA::MouseButtonEvent& e);
  virtual bool OnMouseDrag(VM::WKA::MouseMoveEvent& e);
  virtual bool OnKey(void* data) { return false; }
  virtual bool OnKeyUp(void* data) { return false; }
  virtual bool OnChar(void* data) { return false; }
  virtual bool CanAcceptDrop(void* data) { return false; }
  virtual bool Drop(void* data) { return false; }
  virtual bool OnDragSourceDrop(void* data) { return false; }
  virtual bool OnDragLeave(void* data) { return false; }
  virtual bool OnDragEnd(void* data) { return false; }
  virtual bool OnFocusLost();
  virtual void DetachFromViewData() {}
  virtual void SetContainer(QuorbelPXGControlContainer* container) { mpContainer = container; }

  bool OnEvent(int id, void* data) override;

  TPoint GetPosition();
  TPoint GetSize();
  TRect GetRect();
  // Leaves the container, or deletes the control when it is in none.
  void Destroy();
  // Paints every rectangle of the region (container coordinates) through Draw, each with the
  // clip limited to it; origin and clip are as before afterwards. Always true.
  bool Paint(VM::WKA::Picture& picture, const VM::QB::Region& region);

  TSModul* GetModule() const { return mpModule; }
  QuorbelPXGControlContainer* GetOwner() const { return mpContainer; }
  bool IsSubForm() const { return mSubForm; }
  bool IsSelectable() const { return mSelectable; }
  void SetSelectable(bool on) { mSelectable = on; }
  bool IsDragging() const { return mDragging; }
  const TPoint& GetRightClickPoint() const { return mRightClickPoint; }

 protected:
  TSModul* mpModule;                              // not owned
  bool mSubForm = false;                          // set by the sub-form control
  bool mSelectable = false;                       // set by the panel views
  TPoint mRightClickPoint;                        // control coordinates of the last right press
  QuorbelPXGControlContainer* mpContainer = nullptr;  // not owned
  bool mDragging = false;
  TPoint mDragPoint;                              // last snapped pointer, container coordinates

 private:
  // The pointer in container coordinates, snapped and reported; moves the selection when it
  // left the drag point.
  void DragTo(const TPoint& local, bool final);
};
