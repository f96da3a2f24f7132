// The drawn menu bar of a window.
#include "pxg/MenuBar.h"

#include "pxg/Library.h"
#include "platform/WindowBackend.h"
#include "wka/Window.h"

namespace VM::PXG {
namespace {
// Turns the submenu entries of a window's menu into a row of titles, paints them and runs the
// popups below them. The constructor measures the titles once; hit testing, painting and popup
// placement all read the stored rectangles. The presenter methods at the end build a new bar on
// each call, so nothing laid out earlier is reused.
constexpr int32_t kTitlePadding = 8;   // left and right of each title's text
constexpr int32_t kNoFontCharWidth = 12;
}  // namespace

MenuBar::MenuBar(const WKA::HMenu& bar, ResourceProvider* provider) : mProvider(provider) {
  if (mProvider == nullptr && InstalledMenuPresenter() != nullptr) mProvider = InstalledMenuPresenter()->provider();
  const PopupMenu look;  // the popup menus' defaults
  mBackground = look.backgroundColour();
  mHighlight = look.highlightColour();
  mMark = look.markColour();
  mSelectedStyle = look.selectedStyle();
  FontManager* fonts = mProvider != nullptr ? mProvider->fontManager() : nullptr;
  mFont.setId(look.fontId(), fonts, 0);
  mRowHeight = look.rowHeight();
  if (const Font* f = mFont.resource()) mRowHeight = f->height() + 2;
  int32_t x = 0;
  // A negative item count is treated as an empty menu.
  for (int position = 0; position < std::max(bar.getItemCount(), 0); ++position) {
    // Entries without a submenu get no title, so a title index can differ from the menu position:
    // with a plain item at 0 and a submenu at 1, that submenu is title 0.
    if (bar.getItemKind(position) != WKA::kMenuItemSubMenu) continue;
    std::string text;
    bar.getItemText(position, text);
    Title title{MenuItemLabel(text), bar.getSubMenu(position), {}};
    const Font* f = mFont.resource();
    // Without a font, a four-byte title is 12 * 4 + 2 * 8 = 64 wide, and the next one starts at x
    // = 64.
    const int32_t w = (f != nullptr ? f->textWidth(title.text.c_str(), -1)
                                    : kNoFontCharWidth * static_cast<int32_t>(title.text.size())) +
                      2 * kTitlePadding;
    title.rect = TRect(x, 0, x + w, bandHeight());
    x += w;
    mTitles.push_back(std::move(title));
  }
}

MenuBar::~MenuBar() {
  if (mProvider != nullptr) mFont.release(mProvider->fontManager());
}

int MenuBar::titleAt(int32_t x, int32_t y) const {
  for (size_t i = 0; i < mTitles.size(); ++i) {
    const TRect& r = mTitles[i].rect;
    // Right and bottom edges are excluded, so x = 64 on the border of two titles belongs to the
    // second alone.
    if (x >= r.mLeft && x < r.mRight && y >= r.mTop && y < r.mBottom) return static_cast<int>(i);
  }
  return -1;
}

void MenuBar::draw(WKA::Picture& picture, int32_t width) const {
  picture.fillRect(0, 0, width, bandHeight(), 0xFF000000u | mBackground);
  const Font* f = mFont.resource();
  for (size_t i = 0; i < mTitles.size(); ++i) {
    const Title& t = mTitles[i];
    const bool open = static_cast<int>(i) == mOpen;
    if (open) picture.fillRect(t.rect.mLeft, t.rect.mTop, t.rect.Width(), t.rect.Height(), mHighlight);
    if (f == nullptr) continue;
    const int32_t y = (bandHeight() - f->height()) / 2;
    const int32_t w = t.rect.Width() - 2 * kTitlePadding;
    if (open && mSelectedStyle)
      f->drawSelectedText(picture, t.rect.mLeft + kTitlePadding, y, 0, 0, w, f->height(), t.text.c_str(), false);
    else
      f->drawText(picture, t.rect.mLeft + kTitlePadding, y, 0, 0, w, f->height(), t.text.c_str(), false);
  }
  // Drawn last so that the highlight of an open title doesn't cover the line.
  picture.drawHLine(0, bandHeight() - 1, width, mMark);
}

// Each pass shows one title's popup. An answer of 0 moves on to the title left in switchTo, or
// ends the loop if that is still -1; any other answer ends it at once.
std::int32_t MenuBar::track(int title, std::uint32_t window, TPoint origin) {
  FormMenuPresenter* presenter = InstalledMenuPresenter();
  std::int32_t answer = 0;
  FormMenuPresenter::BarTracking bar;
  bar.window = window;
  bar.titleAt = [this](int32_t x, int32_t y) { return titleAt(x, y); };
  bar.titleCount = titleCount();
  while (presenter != nullptr && title >= 0 && title < titleCount()) {
    mOpen = title;
    if (onOpenChanged) onOpenChanged();
    const Title& t = mTitles[static_cast<size_t>(title)];
    // Sent before the popup is shown, so the window can still update the items.
    if (window != 0) WKA::WindowProc(window, WKA::kMsgInitMenuPopup, t.menu.getHandle());
    bar.current = title;
    bar.switchTo = -1;
    presenter->setBarTracking(&bar);
    answer = presenter->trackPopupMenu(t.menu, window, TPoint(origin.mX + t.rect.mLeft, origin.mY + t.rect.mBottom));
    // The record is a local of this method, so the presenter must not keep its address.
    presenter->setBarTracking(nullptr);
    title = answer == 0 ? bar.switchTo : -1;
  }
  // The highlight is cleared before the command goes out, as its handler may run for long.
  mOpen = -1;
  if (onOpenChanged) onOpenChanged();
  if (answer > 0 && window != 0) WKA::WindowProc(window, WKA::kMsgCommand, answer);
  return answer;
}

}  // namespace VM::PXG

namespace VM::PXG {

int FormMenuPresenter::menuBarHeight(const WKA::HMenu& bar) { return MenuBar(bar, provider()).bandHeight(); }

void FormMenuPresenter::drawMenuBar(const WKA::HMenu& bar, std::uint32_t window, WKA::Picture& surface) {
  MenuBar drawn(bar, provider());
  // A window painting while one of its bar's menus is open keeps that title highlighted.
  if (mBar != nullptr && mBar->window == window) drawn.setOpenTitle(mBar->current);
  drawn.draw(surface, surface.width());
  platform::windowBackend().present(window, TRect(0, 0, surface.width(), drawn.bandHeight()));
}

void FormMenuPresenter::pressMenuBar(const WKA::HMenu& bar, std::uint32_t window, TPoint at) {
  const int title = MenuBar(bar, provider()).titleAt(at.mX, at.mY);
  if (title >= 0) openMenuBarTitle(bar, window, title);
}

void FormMenuPresenter::openMenuBarTitle(const WKA::HMenu& bar, std::uint32_t window, int title) {
  MenuBar drawn(bar, provider());
  if (title < 0 || title >= drawn.titleCount()) return;
  platform::WindowBackend& backend = platform::windowBackend();
  // Capturing the local bar by reference works because track() returns before the bar is
  // destroyed.
  drawn.onOpenChanged = [&drawn, &backend, window] {
    if (WKA::Picture* surface = backend.surface(window)) {
      drawn.draw(*surface, surface->width());
      backend.present(window, TRect(0, 0, surface->width(), drawn.bandHeight()));
    }
  };
  // The band's top-left on the screen.
  const TRect outer = backend.outerRect(window);
  const platform::FrameInsets in = backend.insets(window);
  // With the outer corner at (100, 50) and insets of 4 and 24, the origin is (104, 74).
  drawn.track(title, window, TPoint(outer.mLeft + in.left, outer.mTop + in.top));
}

}  // namespace VM::PXG
