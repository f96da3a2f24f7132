// The panel views of lamps: an on/off or graduated lamp between an on and an off colour ("Lmp",
// and "Lvl" against a range in decibels) and the RGB lamp whose three inputs give the colour.
// A lamp polls its module at every tick of its form's timer and repaints only when the shown
// colour or value changed. The lamp's view data are the base of the meter's.
#pragma once

#include <cstdint>

#include "panel/CtrlView.h"
#include "panel/CtrlViewData.h"
#include "panel/PanelControls.h"

// Module types of the lamps.
constexpr int32_t kTypeLampModule = 27;
constexpr int32_t kTypeLevelLampModule = 28;
constexpr int32_t kTypeRgbLampModule = 29;

// Flag bits of the lamps.
constexpr uint32_t kLampFrameMask = 0x38u;
constexpr uint32_t kLampFrameBevel = 0x08u;
constexpr uint32_t kLampSchemeMask = 0x70000u;
constexpr uint32_t kLampSchemeInstrument = 0x40000u;

// Linear amplitude of a level in decibels through the shared level table (index
// x * 19.931568 + 1200, interpolated; 0 below the table, the top entry above it).
float LampLevelToAmplitude(float decibels);
// Each channel times factor, truncated; alpha kept.
uint32_t ScaleColour(uint32_t colour, float factor);
// The lamp's mix of on and off colour for the value v, and the value its box shows: graduated,
// the place of v between from and to (clamped, the box showing the nearer end); on/off, 1 for
// from < v <= to and 0 otherwise.
float LampMix(float v, float from, float to, bool graduated, float* shown);
// Each channel on * mix + off * (1 - mix), truncated; opaque.
uint32_t MixLampColour(uint32_t on, uint32_t off, float mix);
// An RGB lamp's channel for the input value c: 0 below from, 255 above to, else proportional.
int32_t LampChannelFromValue(float c, float from, float to);

class LampViewBaseData : public CtrlViewData {
 public:
  LampViewBaseData();
  // 0, 2 or 4 for the sizes of the lamp table (the segment table for meters), else 6.
  int32_t GetSizeClass() override;
  void SetSizeClass(int32_t sizeClass) override;
  // Records below version 5 of lamps (not meters) get the hidden value box.
  void Read(TInOut& s, int32_t fileVersion) override;
  int32_t GetVersion() const override { return 5; }

 protected:
  bool IsMeter() const;
};

class LampRGBViewData : public LampViewBaseData {
 public:
  LampRGBViewData();
  CtrlView* CreateView() override;
};

class LampBiViewData : public LampViewBaseData {
 public:
  LampBiViewData();
  // The base record, then the on and off colours (read from version 4 on).
  void Read(TInOut& s, int32_t fileVersion) override;
  void Write(TInOut& s) override;
  CtrlView* CreateView() override;
  // A change of the scheme bits applies the scheme's colours.
  void OnFlagsChanged(uint32_t mask) override;
  // Scheme 0x40000: the on colour is the instrument's colour word 9, the off colour a fifth of it.
  void UpdateSchemeColours();
  void SetColours(uint32_t on, uint32_t off) {
    mOnColour = on;
    mOffColour = off;
  }
  uint32_t GetOnColour() const { return mOnColour; }
  uint32_t GetOffColour() const { return mOffColour; }

 protected:
  void ApplyScheme();

  uint32_t mOnColour = 0;
  uint32_t mOffColour = 0;
  uint32_t mAppliedScheme = 0;  // the scheme bits whose colours were last applied
};

class LampViewBase : public CtrlView {
 public:
  explicit LampViewBase(TSModul* module);
  ~LampViewBase() override;

  void Draw(IDrawContext& dc, const TRect& update) override;
  void UpdateValue() override { UpdateLampColour(); }
  // Recomputes the lamp colour and the shown value from the module; whether a repaint is needed.
  virtual bool UpdateLampColour() { return false; }

  uint32_t GetLampColour() const { return *mpLampColour; }
  float GetShownValue() const { return mValue; }
  float GetFrom() const { return mFrom; }
  float GetTo() const { return mTo; }
  // The lamp rule: transparent only with the label hidden and exactly one of value box and
  // control area shown.
  bool HasTransparentParts() const;
  // The shown value box and control area, in form coordinates.
  void AddOpaqueParts(VM::QB::Region& region);
  // A timer tick: a changed lamp repaints its value area.
  void OnTick();

 protected:
  void LayoutBounds() override;

  uint32_t* mpLampColour;
  uint32_t* mpBevelLight;
  uint32_t* mpBevelDark;
  float mFrom = 0.0f;
  float mTo = 1.0f;
  float mValue = 0.0f;
};

// The form-control part shared by lamps and meters: the timer at attach, ticks and transparency.
template <class View>
class LampControl : public QuorbelPXGControl<View> {
 public:
  explicit LampControl(TSModul* module) : QuorbelPXGControl<View>(module) { this->setLayer(4); }
  void attach(VM::PXG::Form* form) override {
    VM::PXG::Control::attach(form);
    this->startTimer(0, 0);
  }
  void detach() override {
    this->stopTimer(0);
    VM::PXG::Control::detach();
  }
  bool onEvent(int id, void* data) override {
    if (id == VM::PXG::kEventTimerTick) View::OnTick();
    return QuorbelPXGControlBase::OnEvent(id, data);
  }
  bool isTransparent() const override { return View::HasTransparentParts(); }
  bool getOpaqueRegion(VM::QB::Region& region) override {
    region.clear();
    View::AddOpaqueParts(region);
    return true;
  }
};

class LampBiViewBase : public LampViewBase {
 public:
  using LampViewBase::LampViewBase;
  void UpdateLayout() override;
  bool UpdateLampColour() override;

 private:
  int32_t mOn[3] = {0, 0, 0};
  int32_t mOff[3] = {0, 0, 0};
};

class LampRGBViewBase : public LampViewBase {
 public:
  using LampViewBase::LampViewBase;
  bool UpdateLampColour() override;
};

using LampBiView = LampControl<LampBiViewBase>;
using LampRGBView = LampControl<LampRGBViewBase>;
