// The main window's placement records and settings.
#include "control/MainWindowPlacement.h"

#include <algorithm>

#include "qb/SettingFunctions.h"

// Each setting falls back on its own: with no stored position but the size "800 600", a record at
// (50, 60) keeps that position and takes 800 x 600. Only the size is limited to the screen; the
// position is taken as read.
void LoadMainWindowPlacement(TWndProperty& record, int32_t screenWidth, int32_t screenHeight) {
  const TRect rect = record.GetRect();
  const int32_t mode = ReadSettingNumber(TStr("MainWindowShowMode"), record.GetShowMode());
  const TPoint pos = ReadSettingPoint(TStr("MainWindowPos"), TPoint{record.GetPos().mX, record.GetPos().mY});
  const TPoint size = ReadSettingPoint(TStr("MainWindowSize"), TPoint{rect.Width(), rect.Height()});
  const int32_t width = std::min(size.mX, screenWidth), height = std::min(size.mY, screenHeight);
  record.Setup(mode, TPoint{pos.mX, pos.mY}, TRect{0, 0, width, height}, -1);
  record.SetValid(true);
}

// Stores width and height, not the rectangle's corners, which fits the load, where the rectangle
// is rebuilt from (0, 0).
void SaveMainWindowPlacement(const TWndProperty& record) {
  const TRect rect = record.GetRect();
  WriteSettingInt(TStr("MainWindowShowMode"), record.GetShowMode());
  WriteSettingPoint(TStr("MainWindowPos"), TPoint{record.GetPos().mX, record.GetPos().mY});
  WriteSettingPoint(TStr("MainWindowSize"), TPoint{rect.Width(), rect.Height()});
}

MainWindowPlacement PlanMainWindowPlacement(const TWndProperty& record) {
  MainWindowPlacement plan;
  // A fresh plan already says kLeave, so this return and any show mode matched below by neither
  // branch leave the window alone.
  if (!record.IsValid()) return plan;
  if (record.GetShowMode() == kShowMaximised) {
    plan.action = MainWindowPlacement::Action::kMaximise;
  } else if (record.GetShowMode() == kShowNormal) {
    plan.action = MainWindowPlacement::Action::kMove;
    plan.position = record.GetPos();
    plan.clientWidth = kMainClientWidth;
    plan.clientHeight = kMainClientHeight;
  }
  return plan;
}

void StoreMainWindowPlacement(TWndProperty& record, TPoint outerPosition, int32_t clientWidth,
                              int32_t clientHeight, bool normal, bool maximised) {
  record.SetPos(outerPosition);
  record.SetRect(TRect{0, 0, clientWidth, clientHeight});
  // normal is asked first and wins if both flags are set. With neither set the mode is 2, which
  // PlanMainWindowPlacement later answers with kLeave.
  record.SetShowMode(normal ? kShowNormal : maximised ? kShowMaximised : kShowMinimised);
  record.SetValid(true);
}
