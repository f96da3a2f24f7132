// The base of the views that show module data as a two-dimensional picture on a panel (the XY
// view and the waveform views with their table, sampler and tapedeck kin): a form control that
// hears every tick of its form's timer while it is attached and repaints by areas of the view.
#pragma once

#include <cstdint>

#include "panel/CtrlView.h"
#include "panel/PanelControls.h"
#include "qb/Region.h"

class Base2DView : public QuorbelPXGControl<CtrlView> {
 public:
  // Refresh masks of the areas.
  static constexpr uint32_t kTitleArea = 0x2u, kBodyArea = 0x4u, kFrameArea = 0x10u, kLabelArea = 0x101u;

  explicit Base2DView(TSModul* module);
  ~Base2DView() override;

  // Attached: the form's timer ticks reach the view; detached (or leaving its view data): they
  // stop before the view leaves its container.
  void attach(VM::PXG::Form* form) override;
  void detach() override;
  void DetachFromViewData() override;
  // A timer tick runs OnTimerTick first; every event then goes to the panel control's handlers.
  bool onEvent(int id, void* data) override;
  // Every tick: the module's views refresh their body area.
  virtual void OnTimerTick();

  // Shown when the label has an area.
  virtual bool isVisible() const { return !mLabelRect.IsEmpty(); }
  // The frame area in container coordinates; false, the region untouched, when it is empty.
  virtual bool getCoveredRegion(VM::QB::Region& region);
  // The container's area to repaint for the collected refresh mask: nothing for 0, the whole
  // control for bit 31 or 0x7FFFFFFF, else the label (0x101) and by bits 0x16 the title (2),
  // the body (4), a derived view's own part alone (ExtraAreaFlags) or, for any other
  // combination, the frame.
  bool getUpdateRegion(VM::QB::Region& region, uint32_t flags) override;

  const TRect& GetBodyRect() const { return mBodyRect; }
  const TRect& GetTitleRect() const { return mTitleRect; }
  const TRect& GetFrameRect() const { return mFrameRect; }
  int32_t GetTimerPeriod() const { return mTimerPeriod; }

 protected:
  // The refresh bits of a derived view's own parts, and the area one such part alone adds.
  virtual uint32_t ExtraAreaFlags() const { return 0; }
  virtual void AddExtraArea(VM::QB::Region& region, uint32_t part) {}

  // Filled by the derived views' layout, in view coordinates.
  TRect mBodyRect;   // where the data is drawn
  TRect mTitleRect;  // the title line at the top
  TRect mFrameRect;  // everything the view draws, margin included

 private:
  void StopTicks();

  int32_t mTimerPeriod = 0;  // every form tick reaches the view
};
