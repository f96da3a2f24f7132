// A macro's panel data and its frame on a panel. Every macro holds view data for panel A and
// panel B; each places a frame (MacroView) inside the frame of its instrument or enclosing macro,
// hosting the views of the macro's own controls of that panel. The frame is drawn in one of
// three styles with the macro's name as its label and, in play mode, over an optional background
// picture kept in the macro's panel data. Macro frames are moved like ordinary controls and are
// grabbed by their border only, so clicks inside reach the controls they hold.
//
// The hosted form keeps the panel sub-form's own background mode: the frame view draws the
// background, the picture of the panel data included, which registers the macro as its client.
#pragma once

#include <cstdint>

#include "panel/CtrlView.h"
#include "panel/CtrlViewData.h"
#include "panel/PanelControls.h"

class IBmp;

// Frame styles of the flags' style field (kViewStyleMask).
constexpr uint32_t kMacroEngraved = 0, kMacroNoFrame = 0x10000u, kMacroTitleBar = 0x20000u;

// The content margins a frame style leaves around the macro's controls.
struct MacroMargins {
  int32_t left, top, right, bottom;
};
MacroMargins MacroContentMargins(uint32_t flags);

class MacroViewData : public CtrlViewData {
 public:
  CtrlView* CreateView() override;
  // In the frames of both views of this panel.
  void CreateChildViews(CtrlViewData* child) override;
  uint32_t GetStyle() const { return mFlags & kViewStyleMask; }
  // The fields of a record read into a scratch view data.
  void TakeRecord(const MacroViewData& other);
};

class MacroData : public CtrlData<MacroViewData> {
 public:
  explicit MacroData(TSModul* module) : CtrlData<MacroViewData>(module) {}
  ~MacroData() override;

  // The module becomes a client of the new picture and leaves the old one's; both panels'
  // frames refresh in every case.
  void SetPicture(IBmp* picture);
  void SetPictureFrame(int32_t frame);
  void SetPictureHidesFrame(bool hides);
  // Version 2: the two view-data records, the picture reference, its frame and whether it hides
  // the frame lines. Throws 20003 on a damaged record and keeps everything as it was.
  void Read(TInOut& s, int32_t fileVersion) override;
  void Write(TInOut& s) override;
  int32_t GetVersion() const override { return 2; }
  // Copies the children's panel data between the panels and rebuilds the macro's frames.
  void CopyPanel(int32_t from, int32_t to, bool asCommands, bool nested);

  IBmp* GetPicture() const { return mpPicture; }
  int32_t GetPictureFrame() const { return mPictureFrame; }
  bool PictureHidesFrame() const { return mPictureHidesFrame; }

 private:
  IBmp* mpPicture = nullptr;  // shared; the module is one of its clients
  int32_t mPictureFrame = 0;
  bool mPictureHidesFrame = true;
};

// The frame of a macro on a panel.
class MacroView : public QuorbelPXGSubFormControl<CtrlView> {
 public:
  explicit MacroView(TSModul* module);
  ~MacroView() override;

  void Refresh(uint32_t flags) override;
  void Draw(IDrawContext& dc, const TRect& update) override;
  // The select, context and move zones answer on the border ring only (never in the no-frame
  // styles); the other zones as the base.
  bool HitTest(uint32_t mask, const TPoint& p, bool pointIsLocal) override;
  bool IntersectsRect(const TRect& r) override;
  bool OnDoubleClick(VM::WKA::MouseButtonEvent& e) override;
  // Margins of the style, colours, the container's fit around the children, then the label.
  // The first pass, after the last child came in, makes the frame ready.
  void UpdateLayout() override;
  // As the container: nothing until the frame is ready (it fits all its children at once).
  void RelayoutChildren() override;
  QuorbelPXGControlContainer* GetChildContainer() override { return this; }

  // As the container of the children.
  void MoveChildrenBy(const TPoint& delta, bool update) override;
  // A moved child joins the pending move command, so the move undoes in one step.
  bool KeepsMoveFor(QuorbelPXGControlBase* c) override;
  // Moves the children by d inside the frame and the frame by -d, so nothing moves on the panel:
  // the fit to the children taken back (a recorded move's undo and redo).
  void ShiftContent(const TPoint& d);

  // On the form.
  bool isTransparent() const override;
  bool getOpaqueRegion(VM::QB::Region& region) override;
  bool getUpdateRegion(VM::QB::Region& region, uint32_t flags) override;

  // The panel copy takes the children off and puts them back.
  void ShowNestedPanel() { AddChildViews(); }
  void HideNestedPanel() { RemoveChildViews(); }
  void RemoveChildViews();
  void AddChildViews();

  uint32_t Style() const { return ViewFlags() & kViewStyleMask; }
  MacroData* GetMacroData() const;

 protected:
  void LayoutLabel() override;

 private:
  // Whether the background picture is drawn now: play mode with a picture.
  IBmp* ShownPicture() const;
  void DeleteChildViews();

  bool mReady = false;
};
