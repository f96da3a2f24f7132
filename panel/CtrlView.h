// The base of every panel view: a control shown for one view data of a control module. It knows
// its view data, asks the panel lock for play or edit mode, selects its module, lays out its
// label, control area and value box, draws the label and value box, hands value steps to the
// module's value path and takes dropped files by module type.
//
// Stubs (answer "nothing" until their subsystem lands):
// - the double click on a sample player opens no sample-map editor and OpenProperties does
//   nothing: the windows come with the main window;
// - dropped files are taken by the views of sample players, tables and tapedecks
//   (TakeDroppedFile), which come with those views; the base takes none;
// - the sampler, tapedeck and table views answer their data commands themselves (the sampler
//   view "Load Audio/Map..." 4001, the tapedeck views the tape's file commands 4001 to 4004, the
//   table views the table commands with the table file commands 4024 and 4052 to 4055, the
//   Cloud Delay's graph view "Save Delay Buffer..." 4080, the sampler and tapedeck views Show
//   All, the read and write position lines, Copy, Cut, Paste and Trim); the base answers the
//   data commands disabled for views without the object they need; the table modes 4036, 4037
//   and 4064 act on the waveform view parameters.
#pragma once

#include <array>
#include <cstdint>

#include "panel/ControlBase.h"
#include "qb/FileTypes.h"
#include "qb/Region.h"

class CtrlViewData;
class TEnsemble;

class CtrlView : public QuorbelPXGControlBase {
 public:
  // Look flags.
  static constexpr uint32_t kLookNoValueBox = 1u << 0;
  static constexpr uint32_t kLookFreeAlign = 1u << 1;
  // Colour groups of mColours: sizes 7, 15, 2, 3, 1.
  static constexpr int kColourCount = 28;
  static constexpr int32_t kCmdProperties = 4000;
  static constexpr int32_t kCmdMidiLearn = 4011;
  static constexpr int32_t kCmdDelete = 1553;

  explicit CtrlView(TSModul* module);
  // Leaves its container and its view data.
  ~CtrlView() override;

  void SetViewData(CtrlViewData* data) { mpViewData = data; }
  CtrlViewData* GetViewData() const { return mpViewData; }
  // The container for the views of the module's children (sub-panel views); null here.
  virtual QuorbelPXGControlContainer* GetChildContainer() { return nullptr; }
  // The layout pass: colours, control area, value box, bounds, label, then the size.
  virtual void UpdateLayout();
  virtual void OnAddedToContainer() {}
  // Deletes the view (it unlinks itself from its view data and container).
  void DestroyView() { delete this; }
  // Moves the control to the front of its container.
  void BringToFront() {}

  // Bit 0 or 31 lays out again, else bit 1 updates the value; nothing inside a layout pass.
  void Refresh(uint32_t flags) override;
  void DetachFromViewData() override;
  // Play mode: the instrument's panel lock, the ensemble's for the root panel.
  bool IsPanelLocked() override;
  // Exclusive: every module of the ensemble is deselected first.
  void Select(bool select, bool clearOthers) override;
  bool IsSelected() override;
  void ShowInProperties() override {}
  bool GetName(TStr& out, bool full) override;
  // Selected views only. On a locked panel Up and Right raise the value by one step, Down and
  // Left lower it, Page Up and Page Down by ten, Home goes to the top, End to the first step;
  // the key stays unconsumed so every selected view takes it. In edit mode the arrows move the
  // selection by 4 pixels (40 with Ctrl).
  bool OnKey(void* data) override;
  // A moved or resized view keeps its place in its view data.
  void OnGeometryChanged(bool update) override;
  // Zones: 0x1 label, 0x14 control area, 0x12 value box; the select, context and move zones
  // cover all three; 0x7FFFFFFF the whole rectangle.
  bool HitTest(uint32_t mask, const TPoint& p, bool pointIsLocal) override;
  bool OnDoubleClick(VM::WKA::MouseButtonEvent& e) override;
  // Area selection takes the views lying wholly inside a valid rectangle.
  bool IntersectsRect(const TRect& r) override;
  // Counts 0 and 1 for a view whose instrument's panel is unlocked, count 2 for the value
  // controls (fader, button, list, switch, XY).
  void CountSelection(SelectionStats& stats) override;
  int32_t GetAutomationId() override { return GetAutomationIndex(); }
  // The view commands: mode 0 runs, 1 answers enabled, 2 checked; false for ids not handled.
  bool HandleCommand(int32_t id, int32_t mode, int32_t* value) override;
  // The context menu for the module's type at the right press; the chosen item runs.
  bool BuildContextMenu(const TPoint& p) override;
  bool ShowContextMenu();
  // A file list holding a file the module type takes.
  bool CanAcceptDrop(void* data) override;
  bool Drop(void* data) override;

  // The host's parameter index of the module's control, or -1.
  int32_t GetAutomationIndex();
  // Region (container coordinates) of what the refresh flags change: false for nothing.
  bool GetUpdateRegion(VM::QB::Region& region, uint32_t flags);
  virtual void UpdateValue() {}
  virtual void OpenProperties() {}

  const TRect& GetLabelRect() const { return mLabelRect; }
  const TRect& GetControlRect() const { return mControlRect; }
  const TRect& GetValueRect() const { return mValueRect; }
  const TRect& GetBoundsRect() const { return mBoundsRect; }
  // Colour `word` of group 1..5, read through the instrument's cell.
  const uint32_t& Colour(int group, int word) const;
  // The size class of the view data's flags (0, 2, 4 or 6) as the view lays it out.
  virtual int32_t SizeClass() const;
  uint32_t ViewFlags() const;

  // What a drop does with one file: the case it was taken as, or kDropRefused.
  enum DropKind { kDropRefused, kDropSampleMapIntoPlayer, kDropIntoLookup, kDropAudioIntoPlayer,
                  kDropAudioIntoTapedeck, kDropAudioIntoTable, kDropTableFile };
  // Which case a file of the type is for the module type (kDropRefused when it takes none).
  static DropKind ClassifyDrop(int32_t moduleType, VM::QB::FileTypeHandle fileType);

 protected:
  virtual void LayoutControl();
  virtual void LayoutValue();
  virtual void LayoutBounds();
  virtual void LayoutLabel();
  virtual void UpdateChildControls() {}
  virtual void ApplyLayoutSize();
  // Takes one dropped file; answers whether the walk stops there. Throws what the loader throws.
  virtual bool TakeDroppedFile(DropKind kind, const VM::QB::FileName& file) { return false; }

  // The module's value path: the step with the rebuild flag, not forced.
  void SendStep(int32_t step);
  void DrawLabel(IDrawContext& dc, const TRect& clip);
  void DrawValueBox(IDrawContext& dc, const TRect& clip, float value);

  CtrlViewData* mpViewData = nullptr;  // not owned
  std::array<const uint32_t*, kColourCount> mColours{};  // the instrument's cells, not owned
  uint32_t mLookFlags = 0;
  bool mSideBySide = false;
  int32_t mAnchor = 0;
  int32_t mSmallControlDrop = 2;
  int32_t mSmallValueGap = 1;
  int32_t mLayoutDepth = 0;
  TRect mLabelRect, mControlRect, mValueRect, mBoundsRect;
  bool mClickActsOnDoubleClick = false;

  // Each item enabled and checked as HandleCommand answers.
  void ApplyMenuStates(VM::WKA::HMenu& menu);
  // Points mColours at the instrument's colour cells.
  void CopyColours();

 private:
  // Centres `moved` against the control on the anchor line: d = half of `edge` - a; d > 0
  // moves the control by d, else `moved` by the rounded amount; vertical when side by side.
  void CentreAgainstControl(TRect& moved, int32_t a);
};

// The context menu's items for the module's type: none for macros, instruments and most types.
void BuildViewContextMenu(VM::WKA::HMenu& menu, const TSModul& module);

// A view command's answer: mode 1 writes whether it is enabled, mode 2 whether it is checked
// (into value when given); true, the command being handled.
bool AnswerCommand(int32_t mode, int32_t* value, bool enabled, bool checked);
// Mute (4009) and solo (4010) of a module: mode 0 toggles the flag through the ensemble's history
// and answers whether a command ran; modes 1 and 2 answer enabled and the flag.
bool MuteSoloCommand(TSModul& m, TEnsemble* ensemble, int32_t id, int32_t mode, int32_t* value);

// Adds the area (view coordinates) moved to `at` to the region; nothing for an empty area.
void AddMovedArea(VM::QB::Region& region, const TRect& area, const TPoint& at);

// The entry an input value picks among `count` (the text of a Multi Text module, the frame of a
// Multi Picture): truncated toward zero, limited to 0..count - 1 (-1 for none); 0 for a value
// that is not a number.
int32_t IndexOfInputValue(float value, int32_t count);

// Layout amounts rounded up to the next multiple of 4; a negative amount becomes the move
// 4 * floor(|d| / 4) the other way.
int32_t RoundLayoutAmount(int32_t d);
