// The scrollable view window the panel views derive from: a scrollable form over a container of
// panel views. It selects its views by click and rubber band, records a drag of the selection as
// one undo step, keeps its content just large enough for its views (8 pixels inside every edge),
// draws the line of a wire dragged over it, shows the name of the view under a resting mouse as
// a hint, saves and restores its scroll position and size, and is shown in the main window's
// view area.
//
// The rubber band and the wire line are drawn with the inverting pen straight onto the window's
// surface, so drawing a figure twice restores what was there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "panel/ControlContainer.h"
#include "platform/TPoint.h"
#include "pxg/ScrollableForm.h"
#include "wka/DragDrop.h"

class IMainWindowAreas;
class TSModul;
class TStr;
class TWndProperty;

namespace VM::PXG {
class FormManager;
class TextEditControl;
}

// The drag data of a wire: the anchor point (content coordinates of the container of the view
// that started the drag) comes first.
class WireDragData : public VM::WKA::DragDropData {
 public:
  TPoint anchor;
};

// The drag type of wires ("Quorbel::Wire"): the program registers it at start-up and gives it
// here (0, matching no drag, until then).
VM::WKA::DragType WireDragType();
void SetWireDragType(VM::WKA::DragType type);

class WindowView : public QuorbelPXGControlContainer, public QuorbelCmdHandler, public VM::PXG::ScrollableForm {
 public:
  static constexpr uint32_t kHintControlId = 102234;
  static constexpr uint32_t kHintPictureId = 152;
  static constexpr int32_t kHintFontId = 4;
  static constexpr int32_t kHintTicks = 12;
  static constexpr int32_t kMargin = 8;
  static constexpr int32_t kDeleteCommand = 1553;
  static constexpr int32_t kCutDataCommand = 1550, kCopyDataCommand = 1551, kPasteDataCommand = 1552;

  explicit WindowView(TSModul* owner);
  ~WindowView() override;

  // ---- the container
  // The view's form control gets the next control id and joins the form first.
  void AddControl(QuorbelPXGControlBase* c, bool update) override;
  void RemoveControl(QuorbelPXGControlBase* c, bool update) override;
  void VisitAutomatedChildren() override {}
  void DragSelectionBy(const TPoint& delta, bool final) override;
  // One finished drag becomes the undo step "Move Module"; a failure rolls the step back.
  void EndDrag() override;
  void GetOrigin(TPoint& out) override { out = TPoint(0, 0); }
  void GetSize(TPoint& out) override;
  void GetContentSize(TPoint& out) override;
  void GetRect(TRect& out) override;
  void SetPosition(const TPoint&) override {}
  void SetSize(const TPoint& s) override;
  void SetContentSize(const TPoint&) override {}
  void SetRect(const TRect& r) override { SetContentRect(r); }
  void Refresh(uint32_t flags) override;
  void DetachHost() override {}
  int32_t TrackPopupMenu(VM::WKA::HMenu* menu, int x, int y) override;
  // Ends a keyboard grab, so a text field being edited finishes.
  void PrepareClick() override;
  void SetHoverControl(QuorbelPXGControlBase* c) override;
  void ClearHoverControl(QuorbelPXGControlBase* c) override;
  void SetRightClickFlag(bool on) override { mBackgroundMenu = on; }
  bool AcceptsAreaSelection() override { return true; }
  bool IsEditLocked() override { return false; }
  // Only marks the layout: the fit runs later, never under a pressed button.
  void RelayoutChildren() override;
  bool KeepsMoveFor(QuorbelPXGControlBase*) override { return false; }

  // Shifts every movable view so all lie at least the margins inside the content, moving the
  // scroll origin along (nothing moves on screen), and sizes the content around them.
  virtual void FitToContents();
  virtual bool OnRightButtonDown(const VM::PXG::MouseEventRecord& e) = 0;
  virtual bool OnLeftButtonDown(const VM::PXG::MouseEventRecord&) { return false; }
  virtual bool OnLeftDoubleClick(const VM::PXG::MouseEventRecord&) { return false; }
  virtual bool OnBackgroundMenu(const TPoint&) { return false; }
  virtual bool OnSelectionMenu(const TPoint&) { return false; }
  virtual void OnEndUpdate() {}
  // The root controller's show-hints flag.
  virtual bool HintsEnabled();

  // ---- commands: only mode 0 runs ids 5000..6999 (module insertion) and 8000..11999 (the
  // structure-file lists); everything else answers false.
  bool HandleCommand(int32_t id, int32_t mode, int32_t* result) override;

  // ---- the form
  bool onEvent(int id, void* data) override;
  void setSize(const TPoint& size) override { SetSize(size); }
  void invalidateAll(uint32_t flags) override { Refresh(flags); }

  // ---- the main window
  void AddToMainWindow();
  void RemoveFromMainWindow();
  void BeginUpdate();
  void EndUpdate();
  void SavePlacement(TWndProperty& record);
  void RestorePlacement(const TWndProperty& record, bool withSize);
  void EnableAutoFit();
  void SetTitle(const TStr& title);
  const std::string& Title() const { return mTitle; }

  // ---- drawing and hints
  void UpdateRubberBand(const TPoint& p);
  void EndRubberBand();
  void DrawWireLine(const TPoint& p);
  void SetContentRect(const TRect& r);
  void ShowHint(const std::string& text);
  void ShowHintAt(const TPoint& p);
  void PlaceHint(const TPoint* p, bool mayShrink);
  void RefreshHint();
  void HideHint();

  TSModul* Owner() const { return mOwner; }
  bool RubberBandShown() const { return mRubberBand; }
  TRect RubberRect() const;
  bool WireLineShown() const { return mWireLineShown; }
  bool LayoutDirty() const { return mLayoutDirty; }
  int32_t HintDelay() const { return mHintDelay; }
  VM::PXG::TextEditControl* HintWindow() const { return mHintWindow; }
  QuorbelPXGControlBase* HintSource() const { return mHintSource; }
  int32_t UpdateDepth() const { return mUpdateDepth; }

 private:
  bool RouteMouseButton(const VM::PXG::MouseEventRecord& e);
  bool OnMouseMove(const VM::PXG::MouseEventRecord& e);
  bool OnKeyDown(const void* data);
  bool OnWireDragOver(VM::WKA::DragState* state);
  // The band's frame and the wire line shown inverted over the window's picture by its form
  // manager (never drawn into the picture, so nothing repainting under them leaves a trace).
  TPoint ContentToWindow(const TPoint& p);
  void ShowBand();
  void ShowWireLine();
  void HideWireLine();
  VM::PXG::FormManager* HintManager();
  IMainWindowAreas* MainWindow();
  TPoint ContentPoint(int32_t x, int32_t y) const;

  bool mBackgroundMenu = false;
  int32_t mUpdateDepth = 0;
  TSModul* mOwner;                                   // not owned
  QuorbelPXGControlBase* mHintSource = nullptr;      // not owned
  VM::PXG::TextEditControl* mHintWindow = nullptr;   // owned
  VM::PXG::FormManager* mHintShownBy = nullptr;      // the manager whose overlay shows the hint
  int32_t mHintDelay = -1;
  int32_t mHintRefresh = -1;
  TPoint mHintPoint;
  std::vector<TSModul*> mStartSelection;
  uint32_t mNextControlId = 1;
  bool mRubberBand = false;
  TPoint mRubberStart, mRubberEnd;
  bool mWireLineShown = false;
  TPoint mWireStart, mWireEnd;
  bool mLayoutDirty = false;
  std::string mTitle;
};
