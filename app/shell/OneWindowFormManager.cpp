// The main window's form manager: top bar, tool pane and main view area.
#include "app/shell/OneWindowFormManager.h"

#include <algorithm>

#include "app/shell/MainAreaLayout.h"
#include "control/TQuorbel.h"
#include "pxg/MenuBar.h"
#include "wka/GraphicsContext.h"
#include "wka/Window.h"

namespace app {

using VM::PXG::Form;
using VM::PXG::ScrollableForm;

namespace {

// Starting sizes only. The pane's width of 208 is carried through relayout, while its height there
// follows the main view area.
const TPoint kToolPaneSize(208, 400);
const TPoint kMainAreaSize(600, 400);
constexpr uint32_t kMainAreaFillMode = 1;
// The smallest main view area a resize of the window leaves.
constexpr int32_t kMinResizedArea = 10;

// The thickness of the view's scroll bars: the width of its vertical track.
int32_t ScrollBarThickness(const ScrollableForm& view) {
  return view.element(VM::PXG::DETAIL::ScrollablePane::kVerticalTrack).rect.Width();
}

}  // namespace

// ---- the areas

OneWindowFormManagerBase::OneWindowFormManagerBase() = default;
OneWindowFormManagerBase::~OneWindowFormManagerBase() = default;

Form* OneWindowFormManagerBase::topBar() const {
  // mTopBar is set when the bar is claimed, before the window holds the form, so the pointer
  // counts only once holdsTopBar confirms it. Callers get null until then and must check for it.
  return mTopBar != nullptr && holdsTopBar(mTopBar) ? mTopBar : nullptr;
}

Form* OneWindowFormManagerBase::paneForm(Form* form) const {
  return form != nullptr && mToolPane.contains(form) ? form : nullptr;
}

// True means the tool pane has taken the form and the caller must not add it again. The top bar is
// only remembered here and answers false, so the ordinary loading still adds it to the window.
bool OneWindowFormManagerBase::claimForm(Form* form, uint32_t formId, bool show) {
  if (form == nullptr) return false;
  if (IsTopBarFormId(formId)) {
    mTopBar = form;
    return false;
  }
  if (formId != kBrowserFormId && formId != kSnapshotFormId) return false;
  (formId == kBrowserFormId ? mBrowserForm : mSnapshotForm) = form;
  mToolPane.loadAndAddFormBelow(form, formId, show);
  // Asks the pane instead of assuming success: a form it did not take answers false and is loaded
  // into the window like any other.
  return mToolPane.contains(form);
}

void OneWindowFormManagerBase::showToolPane(bool show) {
  if (show == isToolPaneShown()) return;
  // The pane is switched before sizeMainArea runs, because the sizing reads whether the pane is
  // shown.
  showFormInWindow(&mToolPane, show);
  if (show)
    repaintWindow();
  else
    sizeMainArea(1);
}

void OneWindowFormManagerBase::showPane(Form* form) {
  Form* page = paneForm(form);
  if (page == nullptr) return;
  // The pane shows one page: the other one is hidden.
  if (!page->active() || mToolPane.currentPage() != page) mToolPane.showForm(page, true);
  // The page is chosen first, so a hidden pane opens with the right page already in it.
  if (!isToolPaneShown()) showToolPane(true);
}

bool OneWindowFormManagerBase::paneShows(Form* form) const {
  Form* page = paneForm(form);
  return isToolPaneShown() && page != nullptr && mToolPane.currentPage() == page && page->active();
}

void OneWindowFormManagerBase::showTopBar(bool show) {
  Form* bar = topBar();
  if (bar == nullptr || bar->active() == show) return;
  showFormInWindow(bar, show);
  repaintWindow();
}

// ---- views

ScrollableForm* OneWindowFormManagerBase::currentView() const {
  // Null when the area has no page or the page is not scrollable; sizeMainArea then sizes without
  // a view.
  return dynamic_cast<ScrollableForm*>(mMainArea.currentPage());
}

void OneWindowFormManagerBase::addView(ScrollableForm* view) {
  if (view == nullptr) return;
  view->resize(mMainArea.getSize());
  // The view does not enter mViews here. Until showView is called for it, removeView cannot fall
  // back to it.
  mMainArea.addFormBelow(view, true);
}

void OneWindowFormManagerBase::showView(ScrollableForm* view) {
  if (view == nullptr || !mMainArea.contains(view)) return;
  // mViews is kept in order of last showing, without duplicates: with A, B, C in the list, showing
  // C erases it and puts it in front, giving C, A, B.
  mViews.erase(std::remove(mViews.begin(), mViews.end(), view), mViews.end());
  mViews.insert(mViews.begin(), view);
  mMainArea.showForm(view, true);
}

void OneWindowFormManagerBase::removeView(ScrollableForm* view) {
  if (view == nullptr) return;
  mViews.erase(std::remove(mViews.begin(), mViews.end(), view), mViews.end());
  mMainArea.removeForm(view);
  // The front is now the view shown last among those left: from C, A, B, removing C brings back A.
  // Removing a view further down shows the front one again.
  if (!mViews.empty()) showView(mViews.front());
}

void OneWindowFormManagerBase::dropViews() {
  mViews.clear();
  mMainArea.removeAllForms();
}

// ---- layout

void OneWindowFormManagerBase::sizeMainArea(int32_t mode) {
  // Collects the window's state for SizeMainArea, which does the arithmetic, then applies its
  // answer. The remembered size goes in and comes back out, so it carries over from one call to
  // the next.
  MainAreaInput in;
  in.mode = mode;
  const TPoint available = availableSize();
  in.availableWidth = available.mX;
  in.availableHeight = available.mY;
  in.maximised = isMaximised();
  if (Form* bar = topBar(); bar != nullptr && bar->active()) {
    in.topBarShown = true;
    in.topBarHeight = bar->getSize().mY;
  }
  in.toolPaneShown = isToolPaneShown();
  in.toolPaneWidth = mToolPane.getSize().mX;
  if (ScrollableForm* view = currentView()) {
    in.hasView = true;
    // Mode 3 measures the view as it stands; the other modes measure its content.
    const TPoint size = mode == 3 ? view->getSize() : view->getContentSize();
    in.viewWidth = size.mX;
    in.viewHeight = size.mY;
    in.scrollBarThickness = ScrollBarThickness(*view);
  }
  in.rememberedWidth = mRemembered.mX;
  in.rememberedHeight = mRemembered.mY;
  const TPoint area = mMainArea.getSize();
  in.areaWidth = area.mX;
  in.areaHeight = area.mY;
  in.minWindowWidth = minimumWindowWidth();
  const MainAreaSize out = SizeMainArea(in);
  mRemembered = TPoint(out.rememberedWidth, out.rememberedHeight);
  sizeForm(&mMainArea, out.width, out.height);
}

void OneWindowFormManagerBase::relayout(Form* form) {
  const bool resizable = isMainAreaResizable();
  // While maximised the remembered size is what the window had before.
  if (!isMaximised() && !resizable) mSaved = mRemembered;
  // Must follow the saving above, which needs the remembered size from before this change. When
  // the main area itself was resized, its new size is remembered, but while it is resizable the
  // saved size is put back instead.
  if (form == &mMainArea) mRemembered = resizable ? mSaved : mMainArea.getSize();
  sizeMainArea(0);

  // Read after sizeMainArea, since the bar's width and the pane's height depend on the result.
  // With a 208 wide pane, a 600 x 400 area and a bar 30 high, the bar becomes 808 x 30, the pane
  // sits at (0, 30) and the area at (208, 30).
  const TPoint area = mMainArea.getSize();
  const int32_t paneWidth = isToolPaneShown() ? mToolPane.getSize().mX : 0;
  int32_t row = 0;
  if (Form* bar = topBar(); bar != nullptr && bar->active()) {
    const int32_t height = bar->getSize().mY;
    placeForm(bar, TPoint(0, 0));
    sizeForm(bar, paneWidth + area.mX, height);
    row = height;
  }
  if (isToolPaneShown()) {
    placeForm(&mToolPane, TPoint(0, row));
    sizeForm(&mToolPane, paneWidth, area.mY);
  }
  placeForm(&mMainArea, TPoint(paneWidth, row));
}

// ---- the form manager

OneWindowFormManager::OneWindowFormManager(TQuorbel* root) : mRoot(root) {
  if (mRoot != nullptr) mRoot->SetMainWindowAreas(this);
}

OneWindowFormManager::~OneWindowFormManager() {
  // The comparison keeps a manager that has since been replaced from clearing its successor's
  // registration.
  if (mRoot != nullptr && mRoot->GetMainWindowAreas() == this) mRoot->SetMainWindowAreas(nullptr);
  // The areas are members: they leave the window, and the views go, while the manager is whole.
  removeAllForms();
  mTopBar = nullptr;
  dropViews();
}

OneWindowFormManager* OneWindowFormManager::attach(VM::PXG::ManagerContainer& window, TQuorbel* root,
                                                  const TRect& client) {
  auto* manager = new OneWindowFormManager(root);
  window.setFormManager(manager, true);
  // Comes after setFormManager because the layout asks the window for its size and state.
  manager->initForms();
  // The client rectangle sizes the main view area alone, not the bar or the pane; an empty one
  // keeps the size the layout chose.
  if (!client.IsEmpty()) manager->sizeForm(&manager->mMainArea, client.Width(), client.Height());
  return manager;
}

void OneWindowFormManager::initForms() {
  if (mInitialised) return;
  mToolPane.setSize(kToolPaneSize);
  addFormBelow(&mToolPane, false);
  mMainArea.setSize(kMainAreaSize);
  mMainArea.setBackgroundFillMode(kMainAreaFillMode);
  mMainArea.setOwnsForms(true);
  addFormBelow(&mMainArea, true);
  // Set before layoutChanged: until then arrangeForms uses the base arrangement, so adding the two
  // areas above does not run relayout half set up.
  mInitialised = true;
  layoutChanged(nullptr);
}

size_t OneWindowFormManager::loadAndAddFormBelow(Form* form, uint32_t formId, bool show) {
  if (claimForm(form, formId, show)) return formCount();
  return FormManager::loadAndAddFormBelow(form, formId, show);
}

void OneWindowFormManager::arrangeForms(Form* form) {
  if (!mInitialised) {
    FormManager::arrangeForms(form);
    return;
  }
  relayout(form);
  for (size_t i = 0; i < mCount; ++i) mEntries[i].form->invalidateAll(0);
}

void OneWindowFormManager::onFormDestroyed(Form* form) {
  // Forgets the bar before the base handling, so topBar never looks up a destroyed form.
  if (form != nullptr && form == mTopBar) mTopBar = nullptr;
  FormManager::onFormDestroyed(form);
}

bool OneWindowFormManager::onEvent(int id, void* data) {
  // Order matters: forms and views go first, then audio is suspended, then the root shuts down.
  // Clearing mRoot keeps the destructor from touching it again, and the event still goes on to the
  // base class.
  if (id == VM::WKA::kEventDestroyed) {
    removeAllForms();
    mTopBar = nullptr;
    // The views show the ensemble's modules: they go before the ensemble does.
    dropViews();
    mInitialised = false;
    if (mRoot != nullptr) {
      if (mRoot->HasEnsemble()) mRoot->SuspendAudio();
      mRoot->Shutdown();
      if (mRoot->GetMainWindowAreas() == this) mRoot->SetMainWindowAreas(nullptr);
      mRoot = nullptr;
    }
  }
  if (FormManager::onEvent(id, data)) return true;
  if (id == VM::WKA::kEventResized && mFitWindow && mInitialised) {
    VM::WKA::WindowBase* window = getWindow();
    if (window == nullptr) return true;
    VM::WKA::Size client;
    window->getSize(client, true);
    const TPoint content = getContentSize();
    if (client.width != content.mX || client.height != content.mY) {
      // The user resized the window: the main view area takes the difference.
      // Never narrower than the menu bar and the toolbox need: the window springs back.
      MainAreaInput narrowest;
      narrowest.minWindowWidth = minimumWindowWidth();
      narrowest.toolPaneShown = isToolPaneShown();
      narrowest.toolPaneWidth = mToolPane.getSize().mX;
      const TPoint area = mMainArea.getSize();
      // The area changes by the client's difference from the content: area 600, content 808 and
      // client 900 give 692. A client of 100 would give -108, so the lower limits apply.
      sizeForm(&mMainArea, std::max({kMinResizedArea, MinAreaWidth(narrowest), area.mX + client.width - content.mX}),
               std::max(kMinResizedArea, area.mY + client.height - content.mY));
      repaintWindow();
    }
    mWasMaximised = isMaximised();
    return true;
  }
  // Commands 1200 to 1299 reached the current view with the forms' own handling above (the shown
  // area hands every such event to its page): a view that did not take one hears it only once.
  return false;
}

// A maximised window offers its present client area. One not yet created offers the largest client
// size, or the work area when that size is unknown.
TPoint OneWindowFormManager::availableSize() {
  VM::WKA::WindowBase* window = getWindow();
  const bool created = window != nullptr && window->getWindowHandle() != 0;
  VM::WKA::Size client;
  if (created) window->getSize(client, true);
  if (created && isMaximised()) return TPoint(client.width, client.height);
  TRect work;
  VM::WKA::GetWorkArea(work);
  if (!created) {
    const TPoint largest = VM::WKA::GetMaxClientSize();
    return largest.mX > 0 ? largest : TPoint(work.Width(), work.Height());
  }
  // The work area less this window's frame, caption and menu bar.
  VM::WKA::Size outer;
  window->getSize(outer, false);
  // Outer less client size is what the frame takes: a work area of 1920 x 1040, outer 816 x 639
  // and client 800 x 580 leave 1904 x 981.
  return TPoint(work.Width() - (outer.width - client.width), work.Height() - (outer.height - client.height));
}

int32_t OneWindowFormManager::minimumWindowWidth() {
  int32_t width = 0;
  // The menu bar's titles, as the bar draws them.
  VM::WKA::WindowBase* window = getWindow();
  if (auto* full = window != nullptr ? dynamic_cast<VM::WKA::FullWindowImpl*>(window->impl) : nullptr;
      full != nullptr && full->menu.getHandle() != 0 && full->barHeight() > 0)
    width = VM::PXG::MenuBar(full->menu, nullptr).titlesWidth();
  // The top bar's controls, up to the right edge of the last one.
  if (Form* bar = topBar(); bar != nullptr && bar->active())
    for (const VM::PXG::Control* c : bar->controls()) width = std::max(width, c->rect().mRight);
  // The wider need wins: titles of 300 and a last control ending at 520 give 520. Without a menu
  // bar or a shown top bar it is 0.
  return width;
}

bool OneWindowFormManager::isMaximised() {
  VM::WKA::WindowBase* window = getWindow();
  return window != nullptr && window->impl != nullptr && window->impl->isMaximized();
}

void OneWindowFormManager::sizeForm(Form* form, int32_t width, int32_t height) {
  setFormSize(form, width, height);
}

void OneWindowFormManager::repaintWindow() {
  for (size_t i = 0; i < mCount; ++i) mEntries[i].form->invalidateAll(0);
  if (VM::WKA::WindowBase* window = getWindow()) window->invalidate();
}

}  // namespace app
