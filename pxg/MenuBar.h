// A window's menu bar drawn by the form library: a band one menu row + 4 pixels high at the top
// of the window's surface with the titles of the bar's menus in the popup menus' look; a press
// on a title opens its menu below it through the menu presenter.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "pxg/MenuPresenter.h"

namespace VM::PXG {

class MenuBar {
 public:
  // The titles of the bar, measured in the popup menus' font from the provider (null: the
  // application's); without a font titles are 12 pixels wide a character.
  MenuBar(const WKA::HMenu& bar, ResourceProvider* provider);
  ~MenuBar();
  MenuBar(const MenuBar&) = delete;
  MenuBar& operator=(const MenuBar&) = delete;

  // One menu row + 4.
  int32_t bandHeight() const { return mRowHeight + 4; }
  int titleCount() const { return static_cast<int>(mTitles.size()); }
  // The width the titles take, the last one's right edge.
  int32_t titlesWidth() const { return mTitles.empty() ? 0 : mTitles.back().rect.mRight; }
  const TRect& titleRect(int title) const { return mTitles[static_cast<size_t>(title)].rect; }
  const std::string& titleText(int title) const { return mTitles[static_cast<size_t>(title)].text; }
  // The title at a point of the band, -1 when none.
  int titleAt(int32_t x, int32_t y) const;
  // The band over the picture's top rows, the open title highlighted.
  void draw(WKA::Picture& picture, int32_t width) const;
  // Opens the title's menu below it for the window (whose client area's top-left on the screen is
  // `origin`): the window hears kMsgInitMenuPopup with the menu first, then the presenter shows
  // it; the pointer moving onto another title switches to that one. A chosen command reaches the
  // window as kMsgCommand. Answers the command, 0 when none.
  std::int32_t track(int title, std::uint32_t window, TPoint origin);
  int openTitle() const { return mOpen; }
  void setOpenTitle(int title) { mOpen = title; }
  // Called whenever the open title changes (to draw the band again).
  std::function<void()> onOpenChanged;

 private:
  struct Title {
    std::string text;
    WKA::HMenu menu;
    TRect rect;
  };
  std::vector<Title> mTitles;
  ResourceProvider* mProvider;
  FontRef mFont;
  int32_t mRowHeight = 12;
  uint32_t mBackground, mHighlight, mMark;
  bool mSelectedStyle;
  int mOpen = -1;
};

}  // namespace VM::PXG
