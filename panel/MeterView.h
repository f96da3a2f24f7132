// The meter view: a bar of segments lit from the bottom (or the left) by the module's value,
// "Mtr" against its range, "Lvl" by the measured level against a range in decibels, whose upper
// third shows a warning colour and whose last segment is red. Like the lamps it polls its module
// at every tick of its form's timer and repaints only when the lit count or the shown value
// changed.
#pragma once

#include <cstdint>
#include <vector>

#include "panel/LampView.h"

constexpr int32_t kTypeMeterModule = 30;
constexpr int32_t kTypeLevelMeterModule = 31;
constexpr uint32_t kMeterHorizontal = 0x40u;

class MeterViewData : public LampBiViewData {
 public:
  // A record may give no more segments than this.
  static constexpr int32_t kMaxSegments = 4096;
  MeterViewData();
  // The lamp record, then the segment count (from version 3 on). Throws 20003 on a count
  // outside 0..4096.
  void Read(TInOut& s, int32_t fileVersion) override;
  void Write(TInOut& s) override;
  CtrlView* CreateView() override;
  int32_t GetVersion() const override { return 4; }
  int32_t GetNumSegments() const { return mNumSegments; }
  void SetNumSegments(int32_t n) {
    mNumSegments = n;
    RefreshViews(kRefreshLayout);
  }

 private:
  int32_t mNumSegments = 50;
};

class MeterViewBase : public LampViewBase {
 public:
  static constexpr uint32_t kRedFill = 0xFFFF3C3Cu, kRedEdge = 0xFFBF2D2Du, kRedOff = 0xFF330C0Cu;
  static constexpr uint32_t kOrangeFill = 0xFFFABE3Cu, kOrangeEdge = 0xFFBB8E2Du, kOrangeOff = 0xFF32260Cu;

  explicit MeterViewBase(TSModul* module);

  void Draw(IDrawContext& dc, const TRect& update) override;
  void UpdateLayout() override;
  void UpdateValue() override {}
  // A timer tick: reads the value, counts the lit segments and repaints what changed.
  void OnTick();

  int32_t GetLit() const { return mLit; }
  int32_t GetNumSegments() const { return mNumSegments; }
  float GetShownValue() const { return mShownValue; }
  const std::vector<float>& GetThresholds() const { return mThresholds; }
  // The lit and unlit fill colours of segment i.
  uint32_t SegmentLitFill(int32_t i) const { return *mSegLitFill[i]; }
  uint32_t SegmentOffFill(int32_t i) const { return *mSegOffFill[i]; }

 protected:
  void LayoutControl() override;
  void LayoutBounds() override;

 private:
  bool IsLevel() const;

  std::vector<float> mThresholds;
  int32_t mNumSegments = 0;
  int32_t mOriginX = 0, mOriginY = 0;
  int32_t mSegWidth = 0, mSegHeight = 0;
  int32_t mLastLit = 0;
  int32_t mLit = 0;
  uint32_t mOnFill = 0xFF000000u, mOnEdge = 0xFF000000u, mOffFill = 0xFF000000u, mOffEdge = 0xFF000000u;
  uint32_t mRedFill = kRedFill, mRedEdge = kRedEdge, mRedOff = kRedOff;
  uint32_t mOrangeFill = kOrangeFill, mOrangeEdge = kOrangeEdge, mOrangeOff = kOrangeOff;
  std::vector<const uint32_t*> mSegLitFill, mSegLitEdge, mSegOffFill, mSegOffEdge;
  float mShownValue = 0.0f;
  std::vector<float> mHistory;
  int32_t mHistoryWrite = 0;
  float mPeakValue = 0.0f;
  int32_t mHistoryLength = 1;
  int32_t mRedrawDivider = 1;
  int32_t mTickCount = 0;
};

using MeterView = LampControl<MeterViewBase>;
