// The ensemble's panel window, shown in the main window's view area: the frames of the
// instruments on a dark background, the panel commands (deleting controls, protection, mute,
// solo, MIDI learn, opening an instrument file, cut, copy and paste of the selected views' table
// and sample data: Ctrl+X, Ctrl+C, Ctrl+V) and the automatic row layout of the frames.
#pragma once

#include <cstdint>

#include "panel/PanelRowLayout.h"
#include "panel/WindowView.h"

class InstrData;
class InstrView;

class PanelViewBase : public WindowView {
 public:
  static constexpr uint32_t kBackground = 0xFF282D32u;

  explicit PanelViewBase(TSModul* owner);
  ~PanelViewBase() override;

  bool OnRightButtonDown(const VM::PXG::MouseEventRecord& e) override;
  bool OnLeftButtonDown(const VM::PXG::MouseEventRecord& e) override;
  virtual bool OnBackgroundRightPress(const TPoint& p);
  virtual bool OnBackgroundPress(const TPoint& p);
  virtual void ToggleProtect();
  bool HandleCommand(int32_t id, int32_t mode, int32_t* value) override;
  // A deletion asked for while an event was handled runs after it.
  bool onEvent(int id, void* data) override;
  // Stores the placement into the root's record 0; the root's panel data forgets the window.
  void close() override;

  // One undo step "Delete Controls" over the selected views' modules; false on none.
  bool DeleteControls();
  void MakeInstrumentCurrent();
  // The open dialog for instrument files; the chosen file is read into the window's module and
  // its instrument becomes the current one.
  void OpenInstrument();
  // The root module's panel data, or null once it went.
  InstrData* RootData();
  void ForgetPanelData() { mDataGone = true; }

 protected:
  // The point in content coordinates, on the grid.
  TPoint GridPoint(const TPoint& p);
  TSModul* InstrumentModule();

  bool mDataGone = false;
};

class EnsemblePanelView : public PanelViewBase, private IPanelFrames {
 public:
  explicit EnsemblePanelView(TSModul* root);
  ~EnsemblePanelView() override;

  // Frames join and leave the rows as they are added and removed.
  void AddControl(QuorbelPXGControlBase* c, bool update) override;
  void RemoveControl(QuorbelPXGControlBase* c, bool update) override;
  bool OnBackgroundRightPress(const TPoint& p) override;
  bool OnBackgroundPress(const TPoint& p) override;
  void OnEndUpdate() override;
  bool HandleCommand(int32_t id, int32_t mode, int32_t* value) override;

  void SetDropPoint(const TPoint& p) { mRows.SetDropPoint(p); }
  std::pair<int32_t, int32_t> FindDropSlot(const TPoint& p) { return mRows.FindDropSlot(p); }
  int32_t InsertFrame(InstrView* frame, bool useDropPoint);
  void RemoveFrame(InstrView* frame);
  void Layout();
  void PlaceFrame(InstrView* frame, TRect& r);
  // The content is computed once the frames are there.
  void SetReady();

  const PanelRowLayout& Rows() const { return mRows; }
  InstrView* RootFrame() const { return mpRootFrame; }

 private:
  bool AutoLayout() override;
  int32_t& PlaceNumber(TSModul* m) override;
  int32_t& PlaceRow(TSModul* m) override;
  TPoint FrameContentSize(TSModul* m) override;
  TRect FrameRect(TSModul* m) override;
  void SetFrameRect(TSModul* m, const TRect& r) override;
  void SetFrameCollapsed(TSModul* m, bool collapsed) override;
  void TakeFrameRect(TSModul* m, const TRect& r) override;
  bool InUpdate() override;
  bool HasRootFrame() override { return mpRootFrame != nullptr; }
  int32_t RootFrameHeight() override;
  void SetRootFrameRect(const TRect& r) override;
  void SetLayoutContentSize(const TPoint& size) override;

  PanelRowLayout mRows{*this};
  InstrView* mpRootFrame = nullptr;  // not owned
  int32_t mScratchPlace = -1;        // the place of a module without instrument data
};
