// The main window's placement: the ensemble's main-window record against the settings
// "MainWindowShowMode", "MainWindowPos" and "MainWindowSize", and what the record asks of the
// window. Geometry only: the window applies and measures.
#pragma once

#include <cstdint>

#include "structure/ui-records/WindowRecords.h"

// The record's show modes.
inline constexpr int32_t kShowNormal = 0, kShowMaximised = 1, kShowMinimised = 2;
// The client size a normal main window is given; the stored size is kept in the record only.
inline constexpr int32_t kMainClientWidth = 744, kMainClientHeight = 512;

// Before the window is shown: the stored settings, with the record's show mode, position and
// size as defaults, set up the record (rectangle (0, 0, width, height), last word -1, valid); the
// size is cut to the screen's.
void LoadMainWindowPlacement(TWndProperty& record, int32_t screenWidth, int32_t screenHeight);
// Writes the record's show mode, position and size to the settings.
void SaveMainWindowPlacement(const TWndProperty& record);

// What a record asks of the window.
struct MainWindowPlacement {
  enum class Action { kLeave, kMaximise, kMove } action = Action::kLeave;
  TPoint position;             // outer position (kMove)
  int32_t clientWidth = 0;       // client size (kMove)
  int32_t clientHeight = 0;
};
// Mode 1 maximises, mode 0 moves to the stored position at the fixed client size, any other
// mode (and a record that is not valid) leaves the window as created.
MainWindowPlacement PlanMainWindowPlacement(const TWndProperty& record);
// The window's state into the record: outer position, (0, 0, client width, client height), show
// mode 0 normal, 1 maximised, 2 otherwise; valid.
void StoreMainWindowPlacement(TWndProperty& record, TPoint outerPosition, int32_t clientWidth,
                              int32_t clientHeight, bool normal, bool maximised);
