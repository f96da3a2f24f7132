// The sizing rules of the main window's areas: the main view area beside the tool pane and below
// the top bar, and the splash window's place. Geometry only; the windows measure and apply.
#pragma once

#include <cstdint>

namespace app {

// What the main view area's size is worked out from.
struct MainAreaInput {
  int32_t mode = 0;               // 0 or 2: the remembered size; 1: the view's content size;
                                  // 3: its visible size
  int32_t availableWidth = 0;     // the client size of a maximised main window
  int32_t availableHeight = 0;
  bool maximised = false;
  bool topBarShown = false;
  int32_t topBarHeight = 0;
  bool toolPaneShown = false;
  int32_t toolPaneWidth = 0;
  bool hasView = false;           // the area shows a view
  int32_t viewWidth = 0;          // its content size (mode 1) or visible size (mode 3)
  int32_t viewHeight = 0;
  int32_t scrollBarThickness = 0; // of the view
  int32_t rememberedWidth = -1;   // the size the area should have (below 1: none)
  int32_t rememberedHeight = -1;
  int32_t areaWidth = 0;          // the area's current size
  int32_t areaHeight = 0;
  int32_t minWindowWidth = 0;     // the client width the menu bar and the top bar need
};

struct MainAreaSize {
  int32_t width = 0;
  int32_t height = 0;
  int32_t rememberedWidth = -1;   // the remembered size afterwards
  int32_t rememberedHeight = -1;
};

inline constexpr int32_t kMainAreaMinWidth = 100;
inline constexpr int32_t kMainAreaMinHeight = 75;
inline constexpr int32_t kMainAreaMinHeightWithToolPane = 200;

// The main view area's new size: at least 100 wide and 75 high (200 beside the tool pane), and
// wide enough that the window shows its whole menu bar and top bar; in a window that is not
// maximised cut to the available size, the other dimension growing by the view's scroll-bar
// thickness for the scroll bar the cut brings.
MainAreaSize SizeMainArea(const MainAreaInput& in);
// The narrowest main view area beside the tool pane (when shown) that keeps the window as wide as
// its menu bar and top bar need.
int32_t MinAreaWidth(const MainAreaInput& in);

struct SplashPlace {
  int32_t x = 0;
  int32_t y = 0;
};
// The splash window's top-left: centred on the work area (its origin not added).
SplashPlace CentreSplash(int32_t workWidth, int32_t workHeight, int32_t width, int32_t height);

}  // namespace app
