// What a panel shows of one control module: the view data of panel A or panel B (hidden mark,
// size class and style flags, place and size, the views showing it), the panel data holding one
// view data per panel, and the fader's view data.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/TPoint.h"
#include "structure/ICtrlData.h"
#include "structure/TSModul.h"

class CtrlView;
class QuorbelPXGControlContainer;

// The module types of faders and knobs.
constexpr int32_t kTypeFaderModule = 20;
constexpr int32_t kTypeKnobModule = 21;

// Flag bits of a view data.
constexpr uint32_t kViewHidden = 1u << 0;
constexpr uint32_t kViewSizeClassMask = 0x6u;
// The view mode the panel data set (2 or 4) lies in the same two bits.
constexpr uint32_t kViewModeMask = kViewSizeClassMask;
// The refresh flags a view-mode change redraws with.
constexpr uint32_t kRefreshViewMode = 6u;
constexpr uint32_t kViewLabelHidden = 1u << 7;
constexpr uint32_t kViewValueBoxHidden = 1u << 8;
constexpr uint32_t kViewControlHidden = 1u << 9;
constexpr uint32_t kViewStyleMask = 0x70000u;
// Refresh flags handed to views.
constexpr uint32_t kRefreshLayout = 0x80000000u;
constexpr uint32_t kRefreshValue = 2u;
constexpr uint32_t kRefreshAll = 0x7FFFFFFFu;
// The first structure-file version whose module records carry view-data records.
constexpr int32_t kFirstViewDataFileVersion = 313;

class CtrlViewData {
 public:
  CtrlViewData() = default;
  virtual ~CtrlViewData();
  CtrlViewData(const CtrlViewData&) = delete;
  CtrlViewData& operator=(const CtrlViewData&) = delete;

  virtual void SetSize(int32_t width, int32_t height);
  // 6: no preset sizes.
  virtual int32_t GetSizeClass() { return 6; }
  virtual void SetSizeClass(int32_t sizeClass) {}
  virtual void SetRect(const TRect& r, bool moveViews);
  virtual void SetPosition(const TPoint& p, bool moveViews);
  // Views in every frame of the parent that shows this panel.
  virtual void CreateViewsInParent();
  virtual void DestroyViews();
  virtual void SetOwner(TSModul* module, int32_t panel);
  // Nothing is read from files older than version 313. Throws message 20003 on damaged data.
  virtual void Read(TInOut& s, int32_t fileVersion);
  virtual void Write(TInOut& s);
  virtual CtrlView* CreateView() = 0;
  // The sub-panel view data place a child's views; nothing here.
  virtual void CreateChildViews(CtrlViewData* child) {}
  virtual void CreateChildrenViewsIn(QuorbelPXGControlContainer* container, int32_t panel);
  virtual void OnFlagsChanged(uint32_t mask);
  virtual int32_t GetVersion() const { return 2; }

  void SetFlags(uint32_t flags);
  void SetVisible(bool visible);
  // The two view-mode bits set to mode (2 or 4), or both cleared; the views are redrawn when
  // the bits change.
  void SetViewMode(uint32_t mode);
  void ClearViewMode();
  // Makes a view in the container (only when visible).
  void CreateViews(QuorbelPXGControlContainer* container, int32_t panel);
  void RefreshViews(uint32_t flags);
  void RaiseViews();
  template <class Fn>
  void ForEachView(Fn&& fn) {
    if (mpView1 != nullptr) fn(*mpView1);
    if (mpView2 != nullptr) fn(*mpView2);
  }
  // Reads the source's record into this one; without takePosition the left and top stay.
  void CopyFrom(CtrlViewData& source, bool takePosition);

  // A view made for this view data takes the first free slot; a view going away leaves it.
  void AttachView(CtrlView* view);
  void DetachView(CtrlView* view);

  bool IsVisible() const { return (mFlags & kViewHidden) == 0; }
  TSModul* GetModule() const { return mpModule; }
  int32_t GetPanel() const { return mPanel; }
  uint32_t GetFlags() const { return mFlags; }
  int32_t GetStoredVersion() const { return mStoredVersion; }
  const TRect& GetRect() const { return mRect; }
  TPoint GetSize() const { return mSize; }
  CtrlView* GetFirstView() const { return mpView1; }
  CtrlView* GetSecondView() const { return mpView2; }

 protected:
  TSModul* mpModule = nullptr;  // owner, not owned
  int32_t mPanel = 0;           // 1 panel A, 2 panel B
  uint32_t mFlags = 0;
  int32_t mStoredVersion = 0;   // version of the record read, 0 when never read
  int32_t mCopyDepth = 0;       // running CopyFrom calls
  TRect mRect;                  // place on the panel
  CtrlView* mpView1 = nullptr;  // not owned: the views unlink themselves
  CtrlView* mpView2 = nullptr;
  TPoint mSize;                 // the control area, as the view kind reads it
};

// One view data per panel (A first, then B).
template <class X>
class CtrlData : public ICtrlData {
 public:
  explicit CtrlData(TSModul* module) : ICtrlData(module) {
    mPanelA.SetOwner(module, 1);
    mPanelB.SetOwner(module, 2);
  }
  ~CtrlData() override { DestroyAllViews(); }

  X* GetViewData(int32_t panel) override { return panel == 2 ? &mPanelB : &mPanelA; }
  const X* GetViewData(int32_t panel) const override { return panel == 2 ? &mPanelB : &mPanelA; }
  void CreateAllViews() override {
    mPanelA.CreateViewsInParent();
    mPanelB.CreateViewsInParent();
  }
  void DestroyAllViews() override {
    mPanelA.DestroyViews();
    mPanelB.DestroyViews();
  }
  void RefreshViews(uint32_t flags) override {
    mPanelA.RefreshViews(flags);
    mPanelB.RefreshViews(flags);
  }
  bool IsShownOn(int32_t panel) const override { return GetViewData(panel)->IsVisible(); }
  void SetViewMode(int32_t panelMask, uint32_t mode) override {
    if ((panelMask & 1) != 0) mPanelA.SetViewMode(mode);
    if ((panelMask & 2) != 0) mPanelB.SetViewMode(mode);
  }
  template <class Fn>
  void ForEachView(Fn&& fn) {
    mPanelA.ForEachView(fn);
    mPanelB.ForEachView(fn);
  }
  void Read(TInOut& s, int32_t fileVersion) override;
  void Write(TInOut& s) override;
  int32_t GetVersion() const override { return 1; }
  int32_t GetStoredVersion() const { return mStoredVersion; }

 protected:
  X mPanelA;
  X mPanelB;
  int32_t mStoredVersion = 0;  // control-data version read, 0 until read
};

// The record's frame around the view data: version and count (from version 313 on).
// Answers the number of view-data records that follow; throws 20003 on a count the two view data
// cannot hold.
int32_t ReadCtrlDataHeader(TInOut& s, int32_t fileVersion, int32_t& storedVersion);
void WriteCtrlDataHeader(TInOut& s, int32_t version);
// A count of entries that follow, each at least bytesEach long: throws 20003 when it is negative,
// above limit or more than the stream's bytes left can hold, before anything is allocated.
int32_t ReadEntryCount(TInOut& s, int32_t bytesEach, int32_t limit);

template <class X>
void CtrlData<X>::Read(TInOut& s, int32_t fileVersion) {
  const int32_t count = ReadCtrlDataHeader(s, fileVersion, mStoredVersion);
  if (count >= 1) mPanelA.Read(s, fileVersion);
  if (count >= 2) mPanelB.Read(s, fileVersion);
}

template <class X>
void CtrlData<X>::Write(TInOut& s) {
  WriteCtrlDataHeader(s, GetVersion());
  mPanelA.Write(s);
  mPanelB.Write(s);
}

// The view data of faders and knobs: widths of the form 6k + 1; a Fader module always has the
// fader style, a knob style 0.
class FaderViewData : public CtrlViewData {
 public:
  static constexpr uint32_t kFaderStyle = 0x10000u;
  FaderViewData() { FaderViewData::SetSize(91, 0); }
  void SetSize(int32_t width, int32_t height) override;
  void SetOwner(TSModul* module, int32_t panel) override;
  CtrlView* CreateView() override;
  bool IsFader() const { return (mFlags & kViewStyleMask) == kFaderStyle; }
};

// Over the children of a module that are not instruments and have panel data:
// copies each child's view data of one panel to the other, places included (undoably as commands
// whose surrounding panel copy rebuilds the views), macros walked
// through; moves each child's view data of a panel by delta.
void CopyChildrenPanel(TSModul* module, int32_t from, int32_t to, bool asCommands);
void MoveChildren(TSModul* module, int32_t panel, const TPoint& delta);
// The bounding box of the module's siblings on the panel, moved to the origin of the group.
TRect GetSiblingsBounds(TSModul* module, int32_t panel);

// The view data of a module's panel, or null without panel data.
CtrlViewData* ViewDataOf(TSModul* module, int32_t panel);
