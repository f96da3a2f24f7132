// The main window's area sizes and the splash window's place.
#include "app/shell/MainAreaLayout.h"

#include <algorithm>

namespace app {

// Works out sizes from the numbers in MainAreaInput alone and keeps no state. SizeMainArea picks a
// wanted size by mode, raises it to the minimums, MinAreaWidth among them, and then cuts it to the
// available space. With a need of 414 and a 208 wide pane that minimum is 206.
int32_t MinAreaWidth(const MainAreaInput& in) {
  return std::max(in.minWindowWidth - (in.toolPaneShown ? in.toolPaneWidth : 0), kMainAreaMinWidth);
}

MainAreaSize SizeMainArea(const MainAreaInput& in) {
  int32_t minHeight = kMainAreaMinHeight;
  int32_t availableWidth = in.availableWidth, availableHeight = in.availableHeight;
  if (in.topBarShown) availableHeight -= in.topBarHeight;
  if (in.toolPaneShown) {
    availableWidth -= in.toolPaneWidth;
    minHeight = kMainAreaMinHeightWithToolPane;
  }
  availableWidth = std::max(availableWidth, kMainAreaMinWidth);
  availableHeight = std::max(availableHeight, minHeight);

  MainAreaSize out;
  out.rememberedWidth = in.rememberedWidth;
  out.rememberedHeight = in.rememberedHeight;
  int32_t width = 0, height = 0;
  if (in.mode == 1 || in.mode == 3) {
    if (in.maximised) {
      width = availableWidth;
      height = availableHeight;
    } else if (!in.hasView) {
      width = 300;
      height = 200;
    } else {
      width = in.viewWidth;
      height = in.viewHeight;
    }
    // Stored before the minimums and cuts below, so a later layout starts from the wanted size.
    out.rememberedWidth = width;
    out.rememberedHeight = height;
  } else {
    // Each dimension falls back to the current size on its own.
    width = in.rememberedWidth < 1 ? in.areaWidth : in.rememberedWidth;
    height = in.rememberedHeight < 1 ? in.areaHeight : in.rememberedHeight;
  }

  width = std::max({width, kMainAreaMinWidth, MinAreaWidth(in)});
  bool grewHeight = false;
  if (!in.maximised && width > availableWidth) {
    width = availableWidth;
    if (in.hasView) {
      height += in.scrollBarThickness;
      grewHeight = true;
    }
  }
  height = std::max(height, minHeight);
  if (!in.maximised && height > availableHeight) {
    height = availableHeight;
    // Without the flag, a view too large both ways would grow for a scroll bar it already has. The
    // cap turns 995 + 16 into 1000.
    if (!grewHeight && in.hasView) width = std::min(width + in.scrollBarThickness, availableWidth);
  }
  out.width = width;
  out.height = height;
  return out;
}

SplashPlace CentreSplash(int32_t workWidth, int32_t workHeight, int32_t width, int32_t height) {
  return SplashPlace{(workWidth - width) / 2, (workHeight - height) / 2};
}

}  // namespace app
