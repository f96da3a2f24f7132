// An instrument's panel data and its frame on a panel. Every instrument holds view data for
// panel A and panel B; each places a frame (InstrView) hosting the views of the instrument's own
// controls of the panel the frame shows (a stored word, with a collapsed bit). The root module's
// panel data also owns the ensemble's panel window and the window's placement records: four
// screen sets of nine (the current placement and eight stored layouts).
// Command 4096 selects all of a single selected table module's table, else every module of the
// instrument.
#pragma once

#include <array>
#include <cstdint>

#include "panel/CtrlView.h"
#include "panel/CtrlViewData.h"
#include "panel/PanelControls.h"
#include "structure/ui-records/WindowRecords.h"

class EnsemblePanelView;
class InstrView;

// Bit 31 of a frame's panel word: the frame is collapsed.
constexpr int32_t kPanelCollapsedBit = static_cast<int32_t>(0x80000000u);

class InstrViewData : public CtrlViewData {
 public:
  // Keeps panel B's frame on the size of panel A's when both show the same panel, and moves it
  // with panel A's.
  void SetRect(const TRect& r, bool propagate) override;
  void CreateViewsInParent() override;
  void SetOwner(TSModul* module, int32_t panel) override;
  void Read(TInOut& s, int32_t fileVersion) override;
  void Write(TInOut& s) override;
  CtrlView* CreateView() override;
  void CreateChildViews(CtrlViewData* child) override;
  // The children of the panel the frame shows; nothing while collapsed.
  void CreateChildrenViewsIn(QuorbelPXGControlContainer* container, int32_t panel) override;

  // A changed word rebuilds the first frame's children.
  void SetPanelWord(int32_t word);
  void SetInsertPoint(const TPoint& p) {
    if (mInsertPos != p) mInsertPos = p;
  }
  bool IsCollapsed() const { return (mPanel & kPanelCollapsedBit) != 0; }
  const TPoint& GetInsertPoint() const { return mInsertPos; }
  // The fields of a record read into a scratch view data.
  void TakeRecord(const InstrViewData& other);

 private:
  TPoint mInsertPos{8, 4};  // not stored
  int32_t mRectGuard = 0;
};

// One placement record of the panel window.
class PanelProperty : public TWndProperty {
 public:
  PanelProperty() = default;
  ~PanelProperty() override = default;
  PanelProperty& operator=(const PanelProperty& other) {
    TWndProperty::Assign(other);
    mPresent = other.mPresent;
    return *this;
  }

  // Everything, the version read included.
  void CopyRecord(const PanelProperty& other) {
    TWndProperty::CopyAll(other);
    mPresent = other.mPresent;
    mPropertyVersion = other.mPropertyVersion;
  }
  void Setup(int32_t present, int32_t showMode, int32_t x, int32_t y, int32_t left, int32_t top, int32_t right,
             int32_t bottom, int32_t userWord);
  // Version 1, the present word and, when it is non-zero, the placement.
  void Write(TInOut& s) const;
  void Read(TInOut& s);

  int32_t GetPresent() const { return mPresent; }
  void SetPresent(int32_t p) { mPresent = p; }
  int32_t GetPropertyVersion() const { return mPropertyVersion; }

 private:
  int32_t mPropertyVersion = 0;
  int32_t mPresent = 0;
};

class InstrData : public CtrlData<InstrViewData> {
 public:
  static constexpr int kGroups = 4;
  static constexpr int kRecords = 9;
  // Counts read from a file beyond this are refused.
  static constexpr int32_t kMaxStoredCount = 64;

  explicit InstrData(TSModul* module) : CtrlData<InstrViewData>(module) {}
  ~InstrData() override;

  void OpenPanelWindow(int32_t panel, int32_t layout) override;
  void RestorePanelPlacement(int32_t layout, int32_t withSize) override;
  void UpdateTitle() override;
  void HidePanelWindow() override;
  void ShowPanelWindow() override;
  void ResetPanelPlacements() override;
  void StorePanelPlacement(int32_t layout) override;
  // Throws message 20003 on a damaged record and keeps everything as it was.
  void Read(TInOut& s, int32_t fileVersion) override;
  void Write(TInOut& s) override;
  int32_t GetVersion() const override { return 3; }

  void SetInsertPoint(const TPoint& p);
  // The first frame of panel A, then panel B: the one in the panel window's layout.
  InstrView* FindLayoutFrame();
  TPoint GetFrameContentSize();
  TRect GetFrameRect();
  void SetFrameRect(const TRect& r);
  void SetFrameCollapsed(bool collapsed);

  EnsemblePanelView* GetPanelWindow() const { return mpPanelWindow; }
  // The window going away.
  void ForgetPanelWindow() { mpPanelWindow = nullptr; }
  PanelProperty& Placement(int group, int record) { return mPlacements[group][record]; }
  int32_t& LayoutNumber() { return mLayoutNumber; }
  int32_t& LayoutRow() { return mLayoutRow; }
  int32_t GetPictureFrame() const { return mPictureFrame; }

 private:
  int CurrentGroup() const;

  EnsemblePanelView* mpPanelWindow = nullptr;  // not owned: the main window's area owns it
  std::array<std::array<PanelProperty, kRecords>, kGroups> mPlacements;
  int32_t mLayoutNumber = -1;
  int32_t mLayoutRow = -1;
  int32_t mPictureFrame = 0;
};

// The frame of an instrument on a panel.
class InstrView : public QuorbelPXGSubFormControl<CtrlView> {
 public:
  explicit InstrView(TSModul* module);
  ~InstrView() override;

  // As a control. Instrument frames other than the root's are at least 100 wide; the panel
  // window's layout may put the frame into its slot.
  void SetRect(const TRect& r) override;
  void Refresh(uint32_t flags) override;
  void Draw(IDrawContext& dc, const TRect& update) override;
  // Selected and moved by the strip above the content only.
  bool HitTest(uint32_t mask, const TPoint& p, bool pointIsLocal) override;
  bool IntersectsRect(const TRect&) override { return false; }
  bool OnMouseDown(VM::WKA::MouseButtonEvent& e) override;
  bool OnMouseUp(VM::WKA::MouseButtonEvent& e) override;
  // A frame dragged out of its row whose drag ends without a release (the window lost the
  // mouse) goes back into the rows where the pointer was last.
  bool OnFocusLost() override;
  bool OnDoubleClick(VM::WKA::MouseButtonEvent& e) override;
  bool OnRightMouseDown(VM::WKA::MouseButtonEvent& e) override;
  bool OnMouseDrag(VM::WKA::MouseMoveEvent& e) override;
  // The frame's layout pass: colours, then the frame is ready and fits its children.
  void UpdateLayout() override;
  // As the container: nothing until the frame holds all its children (its first layout pass,
  // after the last child came in); a collapsed frame is one pixel high.
  void RelayoutChildren() override;
  bool IsPanelLocked() override;
  // The instrument's controls are placed in the frame itself.
  QuorbelPXGControlContainer* GetChildContainer() override { return this; }
  bool HandleCommand(int32_t id, int32_t mode, int32_t* value) override;
  // As the container of the children.
  void GetContentSize(TPoint& out) override;
  void SetContentSize(const TPoint& s) override;
  void MoveChildrenBy(const TPoint& delta, bool update) override;
  // A rubber band over the frame selects its controls (the frame itself is never caught), and
  // their move is recorded module by module, while the instrument's panel is open for editing.
  bool AcceptsAreaSelection() override { return true; }
  bool IsEditLocked() override;
  bool KeepsMoveFor(QuorbelPXGControlBase* c) override;
  bool getOpaqueRegion(VM::QB::Region& region) override;
  bool isTransparent() const override { return false; }

  void RebuildChildViews(int32_t panelWord);
  // The panel copy and the hide and show commands take the children off and put them back.
  void ShowNestedPanel();
  void HideNestedPanel();
  void RemoveChildViews();
  void AddChildViews();

  InstrViewData* GetInstrViewData() const { return static_cast<InstrViewData*>(mpViewData); }
  bool IsReady() const { return mReady; }
  bool IsRebuilding() const { return mRebuilding; }
  bool InRowLayout() const { return mInRowLayout; }
  bool IsRootFrame() const;

 private:
  EnsemblePanelView* PanelWindow() const;
  bool AutoLayout() const;
  bool InLayoutDrag();
  TPoint WindowPoint(int32_t x, int32_t y);
  // Ends a layout drag of the frame out of its row: inserted into the rows at the window point.
  void DropFrame(const TPoint& at);
  void DeleteChildViews();

  bool mInRowLayout = true;
  TPoint mPressPos;
  TPoint mLastDragPos;  // the pointer during a layout drag, window coordinates
  TPoint mPressOrigin;
  bool mReady = false;
  bool mRebuilding = false;
};
