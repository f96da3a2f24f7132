// The form library's presenter of the framework's menus.
#include "pxg/MenuPresenter.h"

#include <algorithm>
#include <functional>

#include "platform/EventSource.h"
#include "platform/WindowBackend.h"
#include "pxg/App.h"
#include "pxg/Form.h"
#include "pxg/Window.h"
#include "wka/Application.h"
#include "wka/GraphicsContext.h"
#include "wka/KeyCodes.h"
#include "wka/Window.h"
#include "wka/WindowEvents.h"

namespace VM::PXG {
namespace {

constexpr int kKeyEscape = 1, kKeyReturn = 13, kKeyUp = 129, kKeyDown = 130, kKeyLeft = 131, kKeyRight = 132;
constexpr int32_t kShortcutGap = 16;
constexpr const char* kSubMenuMark = ">";

FormMenuPresenter* gInstalled = nullptr;
WKA::MenuPresenter* gPrevious = nullptr;

}  // namespace

std::string MenuItemLabel(const std::string& text) {
  std::string out;
  const size_t end = std::min(text.find('\t'), text.size());
  for (size_t i = 0; i < end; ++i) {
    if (text[i] == '&') {
      if (i + 1 < end && text[i + 1] == '&') {
        out.push_back('&');
        ++i;
      }
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string MenuItemShortcut(const std::string& text) {
  const size_t tab = text.find('\t');
  return tab == std::string::npos ? std::string() : text.substr(tab + 1);
}

// ---- the menu control of a menu window

void MenuListControl::fill(const WKA::HMenu& menu) {
  clear();
  mRows.clear();
  const int count = std::max(menu.getItemCount(), 0);
  for (int position = 0; position < count; ++position) {
    Row row;
    row.kind = menu.getItemKind(position);
    if (row.kind == WKA::kMenuItemSeparator) {
      addSeparator();
      mRows.push_back(row);
      continue;
    }
    std::string text;
    menu.getItemText(position, text);
    row.id = menu.getItemId(position);
    row.greyed = !menu.isItemEnabled(position);
    row.shortcut = row.kind == WKA::kMenuItemCommand ? MenuItemShortcut(text) : std::string();
    const int index = addItem(MenuItemLabel(text).c_str(), nullptr, position);
    if (menu.isItemChecked(position)) setItemCheckState(index, 1);
    mRows.push_back(row);
  }
}

const MenuListControl::Row* MenuListControl::row(int index) const {
  return index >= 0 && static_cast<size_t>(index) < mRows.size() ? &mRows[static_cast<size_t>(index)] : nullptr;
}

bool MenuListControl::selectable(int index) const {
  const Row* r = row(index);
  return r != nullptr && r->kind != WKA::kMenuItemSeparator && !r->greyed;
}

int32_t MenuListControl::textWidth(const std::string& text) const {
  const Font* f = font();
  return f != nullptr && !text.empty() ? f->textWidth(text.c_str(), -1) : 0;
}

void MenuListControl::getContentSize(int32_t& width, int32_t& height) const {
  PopupMenu::getContentSize(width, height);
  int32_t shortcut = 0;
  bool submenu = false;
  for (const Row& r : mRows) {
    shortcut = std::max(shortcut, textWidth(r.shortcut));
    submenu = submenu || r.kind == WKA::kMenuItemSubMenu;
  }
  if (shortcut > 0) width += kShortcutGap + shortcut;
  if (submenu) width += kShortcutGap + textWidth(kSubMenuMark);
}

void MenuListControl::draw(WKA::Picture& picture) {
  PopupMenu::draw(picture);
  if (!isOpen()) return;
  const bool clipWasOn = picture.clipOn();
  const TRect oldClip = picture.clipRect();
  const TRect& area = itemArea();
  TRect clip = area;
  if (clipWasOn) {
    clip = TRect(std::max(area.mLeft, oldClip.mLeft), std::max(area.mTop, oldClip.mTop),
                 std::min(area.mRight, oldClip.mRight), std::min(area.mBottom, oldClip.mBottom));
    if (clip.mRight < clip.mLeft) clip.mRight = clip.mLeft;
    if (clip.mBottom < clip.mTop) clip.mBottom = clip.mTop;
  }
  picture.setClipRect(clip);
  const Font* f = font();
  const int32_t rowH = rowHeight();
  const int32_t fontH = f != nullptr ? f->height() : 0;
  const int32_t markW = textWidth(kSubMenuMark);
  for (size_t i = 0; i < mRows.size(); ++i) {
    const Row& r = mRows[i];
    const int32_t y = area.mTop + scrollY() + static_cast<int32_t>(i) * rowH;
    if (y >= area.mBottom || y + rowH <= area.mTop || r.kind == WKA::kMenuItemSeparator) continue;
    if (f != nullptr) {
      const bool selected = static_cast<int32_t>(i) == highlightedIndex() && selectedStyle();
      auto text = [&](const std::string& s, int32_t x) {
        const int32_t w = textWidth(s);
        if (selected)
          f->drawSelectedText(picture, x, y, 0, 0, w, fontH, s.c_str(), false);
        else
          f->drawText(picture, x, y, 0, 0, w, fontH, s.c_str(), false);
      };
      if (!r.shortcut.empty()) text(r.shortcut, area.mRight - textWidth(r.shortcut));
      if (r.kind == WKA::kMenuItemSubMenu) text(kSubMenuMark, area.mRight - markW);
    }
    // A greyed row shows through a half-transparent row of the background.
    if (r.greyed) picture.fillRect(area.mLeft, y, area.Width(), rowH, (backgroundColour() & 0x00FFFFFFu) | 0x80000000u);
  }
  if (clipWasOn)
    picture.setClipRect(oldClip);
  else
    picture.resetClip();
}

// ---- the window of one menu

// The menu's form shows in a form window of the popup kind; the level keeps the form, which the
// window's manager only shows.
struct FormMenuPresenter::Level {
  WKA::HMenu menu;
  std::unique_ptr<Window<WKA::PopupWindow>> window;
  std::unique_ptr<Form> form;
  MenuListControl* list = nullptr;  // owned by the form
  TRect screen;
  int parentRow = -1;
};

FormMenuPresenter::FormMenuPresenter() = default;

FormMenuPresenter::~FormMenuPresenter() { closeLevelsAbove(0); }

ResourceProvider* FormMenuPresenter::provider() const {
  if (mProvider != nullptr) return mProvider;
  auto* app = dynamic_cast<App*>(WKA::Application::getInstance());
  return app != nullptr ? &app->resourceProvider() : nullptr;
}

std::uint32_t FormMenuPresenter::levelWindow(size_t index) const {
  return index < mLevels.size() ? mLevels[index]->window->getWindowHandle() : 0;
}

MenuListControl* FormMenuPresenter::levelList(size_t index) const {
  return index < mLevels.size() ? mLevels[index]->list : nullptr;
}

FormMenuPresenter::Level* FormMenuPresenter::levelOfWindow(std::uint32_t handle, size_t* index) {
  for (size_t i = 0; i < mLevels.size(); ++i) {
    if (handle != 0 && mLevels[i]->window->getWindowHandle() == handle) {
      if (index != nullptr) *index = i;
      return mLevels[i].get();
    }
  }
  return nullptr;
}

bool FormMenuPresenter::openLevel(const WKA::HMenu& menu, TPoint at, int parentRow) {
  const TRect work = platform::windowBackend().workArea();
  auto level = std::make_unique<Level>();
  Level* parent = mLevels.empty() ? nullptr : mLevels.back().get();
  level->menu = menu;
  level->parentRow = parentRow;
  level->form = std::make_unique<Form>();
  Form& form = *level->form;
  form.setResourceProvider(provider());
  form.setSize({work.Width(), work.Height()});
  form.open();
  level->list = new MenuListControl();
  MenuListControl& list = *level->list;
  form.addControl(&list);
  form.setBackgroundFillMode(Background::kColour);
  form.setBackgroundColour(0xFF000000u | list.backgroundColour());
  list.fill(menu);
  list.layout(0, 0, {work.Width(), work.Height()});
  const int32_t w = list.menuRect().Width(), h = list.menuRect().Height();
  int32_t x = at.mX, y = at.mY;
  if (x + w > work.mRight) x = parent != nullptr ? parent->screen.mLeft - w : work.mRight - w;
  x = std::max(std::min(x, work.mRight - w), work.mLeft);
  y = std::max(std::min(y, work.mBottom - h), work.mTop);
  form.setSize({w, h});
  list.open(0, 0, &form, false, false);
  list.setHighlightedIndex(-1);
  list.makeOpenMenu();
  level->screen = TRect(x, y, x + w, y + h);

  level->window = std::make_unique<Window<WKA::PopupWindow>>();
  level->window->setResourceProvider(provider());
  level->window->formManager()->setOwnsForms(false);
  level->window->formManager()->addFormBelow(&form, true);
  WKA::WindowParams params;
  params.flags = WKA::WindowParams::kSize | WKA::WindowParams::kPosition | WKA::WindowParams::kBackground;
  params.options = 0x100;
  params.left = x;
  params.top = y;
  params.right = x + w;
  params.bottom = y + h;
  if (!level->window->create(params)) return false;
  level->window->show(true);
  level->list->invalidate(0);
  mLevels.push_back(std::move(level));
  return true;
}

void FormMenuPresenter::closeLevelsAbove(size_t keep) {
  while (mLevels.size() > keep) {
    std::unique_ptr<Level> level = std::move(mLevels.back());
    mLevels.pop_back();
    level->list->close(true);
    level->window.reset();
    level->form.reset();
  }
  if (!mLevels.empty()) mLevels.back()->list->makeOpenMenu();
}

void FormMenuPresenter::openSubMenu(size_t levelIndex, int row) {
  if (levelIndex + 1 < mLevels.size() && mLevels[levelIndex + 1]->parentRow == row) return;
  closeLevelsAbove(levelIndex + 1);
  Level& parent = *mLevels[levelIndex];
  const WKA::HMenu sub = parent.menu.getSubMenu(row);
  if (!sub.exists()) return;
  const MenuListControl& list = *parent.list;
  // Beside the row: the submenu's first row level with it.
  const int32_t rowTop = list.itemArea().mTop + list.scrollY() + row * list.rowHeight();
  const TPoint at(parent.screen.mRight, parent.screen.mTop + rowTop - (list.itemArea().mTop - list.menuRect().mTop));
  if (!openLevel(sub, at, row)) {
    mDone = true;
    mAnswer = 0;
  }
}

void FormMenuPresenter::moveHighlight(Level& level, int step) {
  MenuListControl& list = *level.list;
  const int count = list.itemCount();
  if (count == 0) return;
  int row = list.highlightedIndex();
  for (int tries = 0; tries < count; ++tries) {
    row = row < 0 ? (step > 0 ? 0 : count - 1) : (row + step + count) % count;
    const MenuListControl::Row* r = list.row(row);
    if (r != nullptr && r->kind != WKA::kMenuItemSeparator) break;
  }
  list.setHighlightedIndex(row);
  // The row in view.
  const int32_t rowH = list.rowHeight(), areaH = list.itemArea().Height();
  const int32_t top = row * rowH + list.scrollY();
  if (top < 0) list.setScroll(0, -row * rowH);
  if (top + rowH > areaH) list.setScroll(0, areaH - (row + 1) * rowH);
  level.list->invalidate(0);
}

void FormMenuPresenter::choose(size_t levelIndex, int row) {
  const MenuListControl::Row* r = mLevels[levelIndex]->list->row(row);
  if (r == nullptr || r->kind != WKA::kMenuItemCommand || r->greyed) return;
  mAnswer = r->id;
  mDone = true;
}

void FormMenuPresenter::onMouse(const platform::SystemMessage& m) {
  size_t index = 0;
  Level* level = levelOfWindow(m.id, &index);
  const platform::InputRecord& in = m.input;
  // The open menu holds the pointer: a click beyond its window (on another program's window)
  // comes to it, and counts as a click outside the menus.
  if (level != nullptr && (in.x < 0 || in.y < 0 || in.x >= level->screen.Width() || in.y >= level->screen.Height())) {
    level = nullptr;
  }
  if (level == nullptr && mBar != nullptr && m.id == mBar->window && mBar->titleAt) {
    // On the bar: another title switches to its menu; a press on the open one's title closes it,
    // while the release of the press that opened it keeps it open.
    const int title = mBar->titleAt(in.x, in.y);
    const bool press = m.code == WKA::kMsgMouseButton &&
                       (in.action == WKA::kMousePress || in.action == WKA::kMouseDoubleClick);
    if (title >= 0 && (title != mBar->current || press)) {
      if (title != mBar->current) mBar->switchTo = title;
      mDone = true;
      mAnswer = 0;
      return;
    }
  }
  if (m.code == WKA::kMsgMouseButton) {
    const bool press = in.action == WKA::kMousePress || in.action == WKA::kMouseDoubleClick;
    if (level == nullptr) {
      // A press outside the menus cancels them.
      if (press) {
        mDone = true;
        mAnswer = 0;
      }
      return;
    }
    const int row = level->list->itemIndexAt(in.x, in.y);
    if (!level->list->selectable(row)) return;
    if (level->list->row(row)->kind == WKA::kMenuItemSubMenu) {
      if (press) openSubMenu(index, row);
      return;
    }
    // A command is chosen as the button comes up over it, while its menu's window is still
    // there to take the release: a release the window system hands to a window already gone
    // leaves the button down, and the next press in another window would be lost.
    if (press) {
      mPressed = true;
      if (row != level->list->highlightedIndex()) {
        level->list->setHighlightedIndex(row);
        level->list->invalidate(0);
      }
      return;
    }
    if (mPressed || mMoved) choose(index, row);
    return;
  }
  if (level == nullptr) {
    mPointerWindow = 0;
    return;
  }
  MenuListControl& list = *level->list;
  if (m.code == WKA::kMsgMouseWheel) {
    list.setScroll(list.scrollX(), list.scrollY() + static_cast<int16_t>(in.delta) * list.rowHeight() / WKA::GetWheelDelta());
    level->list->invalidate(0);
    return;
  }
  mMoved = true;
  const int row = list.itemIndexAt(in.x, in.y);
  // The highlight follows the pointer onto another row; a motion within the row it was over
  // already leaves the highlight where the keys put it (in this menu or a submenu).
  if (m.id == mPointerWindow && row == mPointerRow) return;
  mPointerWindow = m.id;
  mPointerRow = row;
  if (row == list.highlightedIndex()) return;
  list.setHighlightedIndex(row);
  level->list->invalidate(0);
  if (list.selectable(row) && list.row(row)->kind == WKA::kMenuItemSubMenu)
    openSubMenu(index, row);
  else if (row >= 0)
    closeLevelsAbove(index + 1);
}

void FormMenuPresenter::onKey(int code) {
  if (mLevels.empty()) return;
  const size_t deepest = mLevels.size() - 1;
  Level& level = *mLevels[deepest];
  MenuListControl& list = *level.list;
  const int row = list.highlightedIndex();
  switch (code) {
    case kKeyEscape:
      mDone = true;
      mAnswer = 0;
      break;
    case kKeyUp:
      moveHighlight(level, -1);
      break;
    case kKeyDown:
      moveHighlight(level, 1);
      break;
    case kKeyLeft:
      if (deepest > 0)
        closeLevelsAbove(deepest);
      else
        switchBarTitle(-1);
      break;
    case kKeyReturn:
    case kKeyRight:
      if (!list.selectable(row) || list.row(row)->kind != WKA::kMenuItemSubMenu) {
        // Right on a command (or on no row) goes on to the bar's next menu.
        if (code == kKeyRight) switchBarTitle(1);
        if (!list.selectable(row)) break;
      }
      if (list.row(row)->kind == WKA::kMenuItemSubMenu) {
        openSubMenu(deepest, row);
        if (mLevels.size() > deepest + 1) moveHighlight(*mLevels.back(), 1);
      } else if (code == kKeyReturn) {
        choose(deepest, row);
      }
      break;
    default:
      break;
  }
}

void FormMenuPresenter::switchBarTitle(int step) {
  if (mBar == nullptr || mBar->titleCount < 2 || mBar->current < 0) return;
  mBar->switchTo = (mBar->current + step + mBar->titleCount) % mBar->titleCount;
  mDone = true;
  mAnswer = 0;
}

std::int32_t FormMenuPresenter::trackPopupMenu(const WKA::HMenu& menu, std::uint32_t ownerWindow, TPoint at) {
  if (!mLevels.empty()) return 0;  // one tracking at a time
  PopupMenu::closeAll();
  mDone = false;
  mAnswer = 0;
  mMoved = false;
  mPressed = false;
  mPointerWindow = 0;
  mPointerRow = -1;
  if (!openLevel(menu, at, -1)) {
    closeLevelsAbove(0);
    return 0;
  }
  // The menu takes the mouse from its owner: a drag there ends and a hint goes, as when another
  // window takes the capture.
  if (WKA::WindowImpl* owner = ownerWindow != 0 ? WKA::FindWindowImpl(ownerWindow) : nullptr) {
    owner->releaseCapture();
    WKA::WindowProc(ownerWindow, WKA::kMsgCaptureLost, 0);
  }
  platform::EventSource& source = platform::eventSource();
  bool ownerLeft = false;
  while (!mDone) {
    platform::SystemMessage m;
    if (!source.getMessage(m)) {
      source.postQuit(0);  // for the loop outside
      break;
    }
    if (m.kind == platform::SystemMessage::kWindow) {
      const int code = m.code;
      if (code == WKA::kMsgMouseButton || code == WKA::kMsgMouseMove || code == WKA::kMsgMouseWheel) {
        onMouse(m);
        continue;
      }
      if (code == WKA::kMsgKeyDown) {
        const int key = WKA::VirtualKeyToKeyCode(m.input.virtualKey);
        if (key >= 0) onKey(key & 0xFFFF);
        continue;
      }
      if (code == WKA::kMsgKeyUp || code == WKA::kMsgChar) continue;
      // The owner loses the focus to the menu's own window as it shows: the menus are cancelled
      // only when another window takes the focus after the owner lost it, or the program does.
      if (code == WKA::kMsgActivate && ownerWindow != 0) {
        if (m.value == 0 && m.id == ownerWindow) {
          ownerLeft = true;
        } else if (m.value != 0 && m.id != ownerWindow && levelOfWindow(m.id, nullptr) == nullptr && ownerLeft) {
          mDone = true;
          mAnswer = 0;
        } else if (m.value != 0 && m.id == ownerWindow) {
          ownerLeft = false;
        }
      }
      // The program loses the user to another program; the focus going to nobody (a window
      // manager's focus following the pointer onto the menu) keeps the menus.
      if (code == WKA::kMsgActivateApp && m.value == 0 && platform::windowBackend().focusWithAnotherProgram()) {
        mDone = true;
        mAnswer = 0;
      }
    }
    WKA::DispatchSystemMessage(m);
  }
  closeLevelsAbove(0);
  return mAnswer;
}

bool FormMenuPresenter::cancelTracking() {
  if (mLevels.empty()) return false;
  mDone = true;
  mAnswer = 0;
  if (mBar != nullptr) mBar->switchTo = -1;
  return true;
}

void InstallMenuPresenter() {
  if (gInstalled != nullptr) return;
  gInstalled = new FormMenuPresenter();
  gPrevious = WKA::SetMenuPresenter(gInstalled);
}

void RemoveMenuPresenter() {
  if (gInstalled == nullptr) return;
  // Only the library's own presenter is taken out again.
  WKA::MenuPresenter* current = WKA::SetMenuPresenter(gPrevious);
  if (current != gInstalled) WKA::SetMenuPresenter(current);
  delete gInstalled;
  gInstalled = nullptr;
  gPrevious = nullptr;
}

FormMenuPresenter* InstalledMenuPresenter() { return gInstalled; }

}  // namespace VM::PXG
