// The browser form: its controls, pages, history, control events, placement and show and close.
#include "app/browser/BrowserForm.h"

#include <algorithm>
#include <utility>

#include "app/shell/OneWindowFormManager.h"
#include "app/controls/MoverControl.h"
#include "control/TQuorbel.h"
#include "pxg/ButtonMenu.h"
#include "pxg/ListControl.h"
#include "pxg/PopupMenu.h"
#include "pxg/Switch.h"
#include "qb/ProgramFileTypes.h"
#include "qb/SettingFunctions.h"
#include "structure/TEnsemble.h"

namespace app {

using VM::PXG::TreeItem;

namespace {

// The pointer lives in a function-local static and is returned by reference, so the module's start
// and exit can replace it here while other code gets a copy from GetBrowserShared.
BrowserShared*& SharedSlot() {
  static BrowserShared* shared = nullptr;
  return shared;
}

// Gives null both for an id the form does not have and for a control of another type, so what
// bindControls stores must be tested before use.
template <class C>
C* Bound(VM::PXG::Form& form, uint32_t id) {
  return dynamic_cast<C*>(form.getControl(id));
}

// A switch the form does not have counts as off, so page code can ask without testing the pointer
// first.
bool SwitchOn(const VM::PXG::SwitchControl* s) { return s != nullptr && s->value() != 0; }

// Compares on and off rather than raw values: a switch holding any nonzero value already counts as
// on and is not written again.
void SetSwitch(VM::PXG::SwitchControl* s, bool on) {
  if (s != nullptr && (s->value() != 0) != on) s->setValue(on ? 1 : 0);
}

void Enable(VM::PXG::Control* c, bool on) {
  if (c != nullptr && c->enabled() != on) c->setEnabled(on);
}

}  // namespace

BrowserShared* GetBrowserShared() { return SharedSlot(); }

void InitBrowserModule() {
  // A second call keeps the existing records, because open browsers, owners and active histories
  // may point into them.
  if (SharedSlot() != nullptr) return;
  SharedSlot() = new BrowserShared();
  SharedSlot()->diskRoots = ReadDiskRoots();
}

void ExitBrowserModule() {
  // The slot is cleared after the delete, so later callers find null and return early, and the
  // module can be initialised again.
  delete SharedSlot();
  SharedSlot() = nullptr;
}

// ---- life

BrowserForm::BrowserForm(TQuorbel* root) : mRoot(root) {
  mFolderTypes = {VM::QB::gFileTypeFolder, VM::QB::gFileTypeSnapshot, VM::QB::gFileTypeSampleMap};
  mListTypes = {VM::QB::gFileTypeEnsemble, VM::QB::gFileTypeInstrument, VM::QB::gFileTypeMacro,
                VM::QB::gFileTypeSnapshot,  VM::QB::gFileTypeWav,        VM::QB::gFileTypeAiff,
                VM::QB::gFileTypeSd2,       VM::QB::gFileTypeSampleMap,  VM::QB::gFileTypeMidi,
                VM::QB::gFileTypeTable,     VM::QB::gFileTypeTga,        VM::QB::gFileTypeBitmap,
                VM::QB::gFileTypeText};
  // A type the start-up did not register is no type.
  for (auto* types : {&mFolderTypes, &mListTypes})
    types->erase(std::remove(types->begin(), types->end(), nullptr), types->end());
  // Provisional widths for 208 - 12 = 196; applyPlacement replaces them once the real width of the
  // form is known.
  mWidths.SetDefaultColumns(208 - 12, false);
  mActiveHistory = &mHistories[kHistoryDisks];
  if (BrowserShared* shared = GetBrowserShared()) shared->openBrowsers.push_back(this);
  // The favourites are loaded at once: a browser that remembered no magic would otherwise never
  // load favourites stored under magic 0.
  // A later browser takes the favourites the first one loaded, with their histories.
  BrowserShared* shared = GetBrowserShared();
  // This browser has already joined the list above, so a size over 1 means that another one is
  // open. Then only the stored magic is remembered, because loading again would replace records
  // the other browser may be using.
  if (shared != nullptr && shared->openBrowsers.size() > 1)
    mFavoritesMagic = ReadSettingInt(TStr("Browser Favorites Magic"), 0);
  else
    loadFavorites(true);
  // Each page reopens where it was left.
  auto seed = [](BrowserHistory& history, const char* key) {
    // The setting keeps the steps of a path apart with newlines, which become the tree's separator
    // before the path joins the history. A missing or empty setting leaves the history empty, and
    // the page then opens at its first item.
    std::string path = ReadSettingString(TStr(key), TStr("")).ToStd();
    if (path.empty() || !history.entries.empty()) return;
    std::replace(path.begin(), path.end(), '\n', BrowserTreeControl::kPathSeparator);
    BrowserTreeControl::AppendHistoryPath(history, path);
  };
  seed(mHistories[kHistoryDisks], "Browser Current Files Path");
  seed(mHistories[kHistoryInstruments], "Browser Current Intruments Path");
  seed(mHistories[kHistoryMacros], "Browser Current Macros Path");
}

BrowserForm::~BrowserForm() {
  if (BrowserShared* shared = GetBrowserShared()) {
    // The shared records outlive the form, so each pointer to it has to go: the list entry, the
    // page owners and the favourites' owners. One left behind would dangle, and ForgetHistory
    // walks that list.
    auto& open = shared->openBrowsers;
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
    for (BrowserForm** owner : {&shared->disksOwner, &shared->instrumentsOwner, &shared->macrosOwner})
      if (*owner == this) *owner = nullptr;
    for (auto& favorite : shared->favorites)
      if (favorite->owner == this) favorite->owner = nullptr;
  }
  // The tree's items go with the tree, which the form deletes with its controls.
  mListedItem = nullptr;
}

// An active history may point into a favourite's own record. Browsers using it are moved to their
// spare history, so that navigation does not reach into a favourite that is being dropped.
void BrowserForm::ForgetHistory(BrowserHistory* history) {
  BrowserShared* shared = GetBrowserShared();
  if (shared == nullptr || history == nullptr) return;
  for (BrowserForm* b : shared->openBrowsers)
    if (b->mActiveHistory == history) b->mActiveHistory = &b->mHistories[kHistorySpare];
}

// Looked up on each call and null without a root controller or when the window areas are of
// another type, so callers test the result each time.
OneWindowFormManager* BrowserForm::windowManager() const {
  return mRoot != nullptr ? dynamic_cast<OneWindowFormManager*>(mRoot->GetMainWindowAreas()) : nullptr;
}

VM::PXG::Control* BrowserForm::button(uint32_t id) const { return getControl(id); }

VM::PXG::SwitchControl* BrowserForm::pageSwitch(uint32_t id) const {
  return dynamic_cast<VM::PXG::SwitchControl*>(getControl(id));
}

void BrowserForm::bindControls() {
  // Both open and show call this. While the tree does not exist yet nothing is marked as bound, so
  // a later call tries again; once bound, further calls return here and the listener is not added
  // twice.
  if (mBound || getControl(kTree) == nullptr) return;
  mBound = true;
  mTree = Bound<BrowserTreeControl>(*this, kTree);
  mList = Bound<VM::PXG::ListControl>(*this, kList);
  mMover = getControl(kMover);
  mMover2 = getControl(kMover2);
  mFavoritesMenu = Bound<VM::PXG::ButtonMenuControl>(*this, kFavoritesMenu);
  mStructureSwitch = pageSwitch(kStructureSwitch);
  mWiringSwitch = pageSwitch(kWiringSwitch);
  mInstrumentsSwitch = pageSwitch(kInstrumentsSwitch);
  mMacrosSwitch = pageSwitch(kMacrosSwitch);
  mUpButton = getControl(kUp);
  mBackButton = getControl(kBack);
  mForwardButton = getControl(kForward);
  // The tree shows its top-level items, not the root that holds them.
  if (mTree != nullptr) {
    mTree->setShowRoot(false);
    mTree->root()->expanded = true;
  }
  for (uint32_t id : {kTree, kList, kFavoritesMenu, kClosePane, kStructureSwitch, kInstrumentsSwitch, kMacrosSwitch,
                      kWiringSwitch, kBack, kForward, kUp, kMover, kMover2})
    if (VM::PXG::Control* c = getControl(id)) c->addListener(this);
  // The page takes the height of the pane it stands in: the tree and the list share it, each
  // keeping its margin beside the splitter.
  if (mTree != nullptr && mMover != nullptr)
    setResizable(true, TPoint(getSize().mX, mTree->rect().mTop + 2 * kSplitMargin + mMover->rect().Height() + 5));
  // Entry 0 stands for the disks themselves: showDisksPage reads the menu's value and takes 1 and
  // up as favourites.
  if (mFavoritesMenu != nullptr) {
    rebuildFavoritesMenu(false, nullptr);
    mFavoritesMenu->selectItem(0);
  }
}

void BrowserForm::open() {
  Form::open();
  bindControls();
}

// ---- show and close

void BrowserForm::show(bool activate) {
  OneWindowFormManager* manager = windowManager();
  // The missing slot marks the first show. It is made before applyPlacement is called, since that
  // returns at once without a slot.
  if (mSlot == nullptr) {
    mSlot = std::make_unique<ToolSlot>(ToolSlot{mRoot, this});
    if (manager != nullptr && !manager->toolPane().contains(this))
      manager->loadAndAddFormBelow(this, kFormId, false);
    // Returns at once if loading the form into the pane has already opened and bound it.
    bindControls();
    if (mRoot != nullptr && mRoot->GetEnsemble() != nullptr) applyPlacement(mRoot->GetEnsemble()->CurrentBrowser());
    else switchPage(kPageDisks, false);
    updateNavigationButtons();
    // A pane that shows nothing else shows the browser.
    if (!activate && manager != nullptr && !manager->isSnapshotPaneShown()) manager->showBrowserPane();
  }
  if (!activate) return;
  if (manager != nullptr) manager->showBrowserPane();
  const BrowserItem* record = BrowserTreeControl::ItemOf(selectedItem());
  // Kinds 7 to 12 are the folder, home and disk items, and the range test relies on those
  // constants staying consecutive. Such a page is built again from the file system; a selected
  // module, port or snapshot file leaves its page as it is.
  if (record != nullptr && record->kind() >= kKindFolder && record->kind() <= kKindCdDisk) showFolderPage();
}

void BrowserForm::closeBrowser() {
  // Set before onHide, which then leaves the placement record and window settings alone but still
  // saves the current paths and clears the page.
  mClosing = 1;
  if (isOpen()) onHide();
  mSlot.reset();
  // The qualified call goes past this class's own close, which could otherwise run onHide a second
  // time.
  Form::close();
}

// Keeps the slot, unlike closeBrowser, so a later show does not go through the first-time setup
// again. onHide has to come before the base close because clearPage does nothing once the form is
// no longer open.
void BrowserForm::close() {
  if (isOpen()) onHide();
  Form::close();
}

bool BrowserForm::isShown() const {
  OneWindowFormManager* manager = windowManager();
  return manager != nullptr && manager->isBrowserPaneShown() && manager->toolPane().contains(const_cast<BrowserForm*>(this));
}

void BrowserForm::onHide() {
  if (mClosing == 0 && mRoot != nullptr && mRoot->GetEnsemble() != nullptr) {
    storePlacement(mRoot->GetEnsemble()->CurrentBrowser());
    saveWindowSettings();
  }
  // Saving comes before clearPage, which drops the tree's items, the listed rows and the lit page
  // switch.
  saveCurrentPaths();
  clearPage();
}

void BrowserForm::saveWindowSettings() {
  if (mRoot != nullptr && mRoot->GetEnsemble() != nullptr) mRoot->GetEnsemble()->CurrentBrowser().SaveSettings(TStr(""));
}

void BrowserForm::storePlacement(BrowserProperty& record) {
  // Without a slot the browser was never set up by show, so the record keeps what it had instead
  // of taking unplaced sizes.
  if (mSlot == nullptr) return;
  record.mCurrentSwitch = mPage;
  record.mVisible = isShown() ? 1 : 0;
  const TPoint size = getSize();
  record.mFormSizeX = size.mX;
  record.mFormSizeY = size.mY;
  // A top of -1 stands for no splitter position, and applyPlacement then leaves the splitter where
  // it is.
  record.mMover = mMover != nullptr ? mMover->rect().mTop : -1;
  record.mNameColumn = mWidths.mNameColumn;
  std::copy(std::begin(mWidths.mNameSamples), std::end(mWidths.mNameSamples), record.mNameSamples);
  std::copy(std::begin(mWidths.mIdName), std::end(mWidths.mIdName), record.mIdName);
  std::copy(std::begin(mWidths.mTypeName), std::end(mWidths.mTypeName), record.mTypeName);
  std::copy(std::begin(mWidths.mNameMap), std::end(mWidths.mNameMap), record.mNameMap);
  std::copy(std::begin(mWidths.mTypePort), std::end(mWidths.mTypePort), record.mTypePort);
  record.SetValid(true);
}

void BrowserForm::applyPlacement(const BrowserProperty& record) {
  if (mSlot == nullptr) return;
  const int32_t iconArea = mList != nullptr ? mList->getIconAreaWidth() : 0;
  const int32_t bar = mList != nullptr ? mList->getBarSpace() : 0;
  // The width left for the titled columns. A form 300 wide with an icon area of 20 and a bar of 15
  // leaves 300 - 12 - 20 - 15 = 253.
  const int32_t w = getSize().mX - 12 - iconArea - bar;
  // A record that was never stored gives the defaults (and no split).
  BrowserProperty stored;
  stored.SetDefaultColumns(w, false);
  // The splitter and the column widths come back from a valid record. The stored form size is not
  // applied here.
  if (record.IsValid()) {
    stored.mMover = record.mMover;
    stored.mNameColumn = record.mNameColumn;
    std::copy(std::begin(record.mNameSamples), std::end(record.mNameSamples), stored.mNameSamples);
    std::copy(std::begin(record.mIdName), std::end(record.mIdName), stored.mIdName);
    std::copy(std::begin(record.mTypeName), std::end(record.mTypeName), stored.mTypeName);
    std::copy(std::begin(record.mNameMap), std::end(record.mNameMap), stored.mNameMap);
    std::copy(std::begin(record.mTypePort), std::end(record.mTypePort), stored.mTypePort);
  }
  // The stored top may come from a taller form; moveSplitter clamps it to the present height.
  if (stored.mMover != -1 && mMover != nullptr) moveSplitter(stored.mMover);
  // Has to be in place before the page switch below, because filling the list reads the column
  // widths from here.
  mWidths = stored;
  // Passed as not coming from the user, so a stored page whose switch is already on is shown again
  // instead of toggling to the disks page.
  switchPage(record.IsValid() ? record.mCurrentSwitch : kPageDisks, false);
}

// ---- layout

void BrowserForm::layoutControls() {
  if (mTree == nullptr || mList == nullptr || mMover == nullptr) return;
  const TPoint size = getSize();
  const int32_t width = size.mX - 12;
  // A form made shorter than the splitter's place (a short window) moves the splitter up, so
  // that the list keeps its margin below it; the tree keeps its own above it first.
  TRect split = mMover->rect();
  const int32_t splitHeight = split.Height();
  const int32_t highest = mTree->rect().mTop + kSplitMargin;
  // The limit under the tree's top is applied last and wins when there is no room for both
  // margins. With the tree's top at 30 and a splitter 5 high, the lowest top allowed is 70. In a
  // form 200 high a splitter at 180 moves to 200 - 40 - 5 = 155; in a form 100 high that limit
  // would be 55, so 70 is used.
  const int32_t top = std::max(highest, std::min(split.mTop, size.mY - kSplitMargin - splitHeight));
  if (top != split.mTop) {
    split = TRect(split.mLeft, top, split.mRight, top + splitHeight);
    mMover->setRect(split);
    if (mMover2 != nullptr) {
      const TRect r2 = mMover2->rect();
      mMover2->setRect(TRect(r2.mLeft, top, r2.mRight, top + splitHeight));
    }
  }
  TRect tree = mTree->rect();
  tree.mRight = tree.mLeft + width;
  tree.mBottom = split.mTop;
  if (!(tree == mTree->rect())) mTree->setRect(tree);
  TRect list = mList->rect();
  const TRect& lower = mMover2 != nullptr ? mMover2->rect() : split;
  // The list starts at the bottom of the second splitter half, so both halves must have the same
  // top by now or the tree and the list would not meet at the splitter.
  list.mTop = lower.mBottom;
  list.mRight = list.mLeft + width;
  list.mBottom = size.mY - 5;
  if (!(list == mList->rect())) mList->setRect(list);
  // The frames behind the tree and the list stand one pixel out from them on every side.
  for (const auto& [frameId, inner] : {std::pair{kTreeFrame, tree}, std::pair{kListFrame, list}}) {
    VM::PXG::Control* frame = getControl(frameId);
    const TRect around(inner.mLeft - 1, inner.mTop - 1, inner.mRight + 1, inner.mBottom + 1);
    if (frame != nullptr && !(around == frame->rect())) frame->setRect(around);
  }
  // The splitter's halves share the width.
  const int32_t half = tree.mLeft + width / 2;
  // With a tree left of 6 and a width of 288, the middle is 150: the first half spans 6 to 150 and
  // the second 150 to 294.
  TRect left(tree.mLeft, split.mTop, half, split.mBottom);
  if (!(left == mMover->rect())) mMover->setRect(left);
  if (mMover2 != nullptr) {
    TRect right(half, split.mTop, tree.mLeft + width, split.mBottom);
    if (!(right == mMover2->rect())) mMover2->setRect(right);
  }
}

// The base class places the controls first; layoutControls then has the last word on the tree, the
// list, their frames and the splitter, so the order matters.
void BrowserForm::resizeControls(const TPoint& oldSize) {
  Form::resizeControls(oldSize);
  layoutControls();
}

void BrowserForm::moveSplitter(int32_t top) {
  if (mMover == nullptr || mTree == nullptr) return;
  const TRect r = mMover->rect();
  const int32_t height = r.mBottom - r.mTop;
  top = std::min(top, getSize().mY - kSplitMargin - height);
  // Applied after the lower limit, as in layoutControls, so that the tree keeps its margin when
  // the form is too short for both.
  top = std::max(top, mTree->rect().mTop + kSplitMargin);
  if (top == r.mTop) return;
  // Both halves move before layoutControls runs, because it reads the tree's bottom from the first
  // half and the list's top from the second.
  mMover->setRect(TRect(r.mLeft, top, r.mRight, top + height));
  if (mMover2 != nullptr) {
    const TRect r2 = mMover2->rect();
    mMover2->setRect(TRect(r2.mLeft, top, r2.mRight, top + height));
  }
  layoutControls();
  invalidateAll(0);
}

bool BrowserForm::onSplitterEvent(uint32_t controlId, int eventId, void* data) {
  BrowserShared* shared = GetBrowserShared();
  if (shared == nullptr || mMover == nullptr) return false;
  // The first half is the reference for all splitter arithmetic. If the second half reports an
  // event while standing at another height, the first is brought level with it before the drag is
  // worked out.
  if (controlId == kMover2 && mMover2 != nullptr && mMover2->rect().mTop != mMover->rect().mTop) {
    const TRect r = mMover->rect();
    mMover->setRect(TRect(r.mLeft, mMover2->rect().mTop, r.mRight, mMover2->rect().mTop + r.Height()));
  }
  if (eventId == VM::PXG::kEventSwitch && data != nullptr) {
    // A press: the left button, not a double click, starts a drag.
    const auto* report = static_cast<const VM::PXG::SwitchReport*>(data);
    const auto* mouse = report->eventId == VM::PXG::kEventMouseButton
                            ? static_cast<const VM::PXG::MouseEventRecord*>(report->eventRecord)
                            : nullptr;
    if (mouse == nullptr) return false;
    // The offset is the pointer's distance from the splitter's top, so the splitter does not jump
    // to the pointer. A press at y 130 on a splitter at 120 stores 10, and a move to y 150 then
    // asks for a top of 140. Any other button report stores -1, which ends the drag.
    if (mouse->action == 1 && mouse->button == 1)
      shared->grabOffset = mouse->y - mMover->rect().mTop;
    else
      shared->grabOffset = -1;
    return true;
  }
  if (eventId == VM::PXG::kEventValuePair && data != nullptr) {
    const auto* forwarded = static_cast<const ForwardedInputEvent*>(data);
    if (forwarded->eventId != VM::PXG::kEventMouseMove || forwarded->data == nullptr) return false;
    // A move without a drag is reported as handled but changes nothing.
    if (shared->grabOffset < 0) return true;
    const auto* point = static_cast<const VM::PXG::MousePointRecord*>(forwarded->data);
    moveSplitter(point->y - shared->grabOffset);
    return true;
  }
  return false;
}

// ---- pages

bool BrowserForm::switchPage(int32_t page, bool fromUser) {
  // A user's press on the switch of a page that is already lit leads back to the disks page, so
  // each page switch works as a toggle. Calls from the program show the page whatever its switch
  // says.
  auto pageOrDisks = [&](VM::PXG::SwitchControl* s, void (BrowserForm::*showIt)()) {
    if (fromUser && SwitchOn(s))
      showDisksPage();
    else
      (this->*showIt)();
    return true;
  };
  // Page numbers are the ids of the controls that select them, which lets onControlEvent pass an
  // id straight in. The close button comes the same way although it is no page; an id without a
  // case returns false.
  switch (page) {
    case -1:
    case kPageDisks: showDisksPage(); return true;
    case kPageStructure: return pageOrDisks(mStructureSwitch, &BrowserForm::showStructurePage);
    case kPageInstruments: return pageOrDisks(mInstrumentsSwitch, &BrowserForm::showInstrumentsPage);
    case kPageMacros: return pageOrDisks(mMacrosSwitch, &BrowserForm::showMacrosPage);
    case kPageWiring: return pageOrDisks(mWiringSwitch, &BrowserForm::showWiringPage);
    case static_cast<int32_t>(kClosePane):
      if (OneWindowFormManager* manager = windowManager(); manager != nullptr && manager->isToolPaneShown())
        manager->showToolPane(false);
      return true;
    default: return false;
  }
}

void BrowserForm::clearPage() {
  if (!isOpen()) return;
  if (mList != nullptr) mList->removeAllRows();
  // Forgotten before the tree is cleared, since the tree owns the item and the pointer would be
  // left dangling.
  mListedItem = nullptr;
  if (mTree != nullptr) {
    mTree->Clear();
    mTree->root()->expanded = true;
  }
  // Each page lights its switch in showPage after this has put out the previous one, so the search
  // stops at the first lit switch. The Structure root item went with the tree's items, so its
  // pointer goes as well.
  for (VM::PXG::SwitchControl* s : {mStructureSwitch, mWiringSwitch, mInstrumentsSwitch, mMacrosSwitch}) {
    if (!SwitchOn(s)) continue;
    SetSwitch(s, false);
    if (s == mStructureSwitch) mStructureRoot = nullptr;
    break;
  }
}

void BrowserForm::showPage(int32_t page, BrowserHistory* history, VM::PXG::SwitchControl* pageSwitch) {
  // Set before restoreSelection, which finds the place to reopen in the active history and adds to
  // it when there is none.
  mActiveHistory = history;
  SetSwitch(pageSwitch, true);
  // Set while a favourites menu event is handled: a page chosen there opens at the first entry of
  // its history instead of the place it was left at.
  if (mResetHistory != 0 && !history->entries.empty()) history->current = history->entries.begin();
  restoreSelection();
  invalidateAll(0);
}

void BrowserForm::showDisksPage() {
  mPage = kPageDisks;
  clearPage();
  const int32_t value = mFavoritesMenu != nullptr ? static_cast<int32_t>(mFavoritesMenu->value()) : 0;
  // A negative menu value counts as 0, the disks.
  mFavoriteIndex = std::max(value, 0);
  BrowserHistory* history = &mHistories[kHistoryDisks];
  if (mFavoriteIndex == 0) {
    addDiskItems();
  } else {
    showFavorite();
    BrowserFavorite* favorite = shownFavorite();
    // If the index has no favourite behind it, the spare history is used, so that places visited
    // there do not mix with the history of the disks.
    history = favorite != nullptr ? &favorite->history : &mHistories[kHistorySpare];
  }
  showPage(kPageDisks, history, nullptr);
}

void BrowserForm::showStructurePage() {
  mPage = kPageStructure;
  clearPage();
  if (mTree != nullptr) {
    // The tree owns this item; the pointer is good until clearPage empties the tree.
    mStructureRoot = mTree->addItem(mTree->root(), "Structure", 0, false, nullptr);
    fillStructureRoot();
  }
  showPage(mPage, &mHistories[kHistoryStructure], mStructureSwitch);
}

void BrowserForm::showWiringPage() {
  mPage = kPageWiring;
  clearPage();
  fillWiringTree();
  showPage(mPage, &mHistories[kHistoryWiring], mWiringSwitch);
}

void BrowserForm::showInstrumentsPage() {
  mPage = kPageInstruments;
  clearPage();
  addInstrumentsFolder();
  showPage(mPage, &mHistories[kHistoryInstruments], mInstrumentsSwitch);
}

void BrowserForm::showMacrosPage() {
  mPage = kPageMacros;
  clearPage();
  addMacrosFolder();
  showPage(mPage, &mHistories[kHistoryMacros], mMacrosSwitch);
}

// Rebuilds the folder page whose switch is lit. The disks page has no switch and is the fallback,
// so calling this from the Structure or Wiring page would leave that page; show tests the kind of
// the selected item first.
void BrowserForm::showFolderPage() {
  if (SwitchOn(mInstrumentsSwitch))
    showInstrumentsPage();
  else if (SwitchOn(mMacrosSwitch))
    showMacrosPage();
  else
    showDisksPage();
}

BrowserFavorite* BrowserForm::shownFavorite() const {
  BrowserShared* shared = GetBrowserShared();
  // Favourite indexes start at 1 because menu entry 0 is the disks: index 1 is the first element
  // of the vector, and an index past the end gives null.
  if (shared == nullptr || mPage != kPageDisks || mFavoriteIndex < 1 ||
      mFavoriteIndex > static_cast<int32_t>(shared->favorites.size()))
    return nullptr;
  return shared->favorites[static_cast<size_t>(mFavoriteIndex - 1)].get();
}

// ---- items

TreeItem* BrowserForm::selectedItem() const { return mTree != nullptr ? mTree->getSelectedItem() : nullptr; }

TreeItem* BrowserForm::firstRootItem() const {
  return mTree != nullptr && !mTree->root()->children.empty() ? mTree->root()->children.front().get() : nullptr;
}

bool BrowserForm::isRootItem(const TreeItem* item) const {
  const BrowserItem* record = BrowserTreeControl::ItemOf(item);
  return record != nullptr && mTree != nullptr && record->parentNode() == mTree->root();
}

void BrowserForm::restoreSelection() {
  if (mTree == nullptr || mActiveHistory == nullptr) return;
  // The earlier value is kept and put back at the end, so a call nested in another guarded step
  // does not lift that step's guard. While it is set, onTreeEvent does not treat the selection
  // made here as a visit and adds nothing to the history.
  const uint8_t updating = mUpdating;
  mUpdating = 1;
  BrowserHistory& history = *mActiveHistory;
  TreeItem* node = nullptr;
  // A stored path may no longer exist, for example after a folder was deleted. Then the first
  // top-level item is selected instead and becomes a history entry; with an empty tree nothing is
  // selected.
  if (!history.entries.empty() && history.current != history.entries.end() &&
      mTree->FindNodeByPath(node, BrowserTreeControl::kPathSeparator, *history.current, false) && node != nullptr) {
    mTree->selectItem(node);
    mTree->scrollToItem(node, false);
    showItemContents(node);
  } else if (TreeItem* first = firstRootItem()) {
    mTree->selectItem(first);
    showItemContents(first);
    mTree->AddToHistory(history, first);
  }
  mUpdating = updating;
  updateNavigationButtons();
}

void BrowserForm::showItemContents(TreeItem* item) {
  // Recorded even when there is no list to fill, because onTreeEvent compares against it to tell a
  // new place from the current one.
  mListedItem = item;
  if (mList == nullptr) return;
  mList->removeAllRows();
  const BrowserItem* record = BrowserTreeControl::ItemOf(item);
  if (record == nullptr) return;
  // The kind alone decides what the record's data pointer is cast to: kind 4 a BrowserGroup, kind
  // 1 a TSModul, kinds 2 and 3 a BrowserBankPair. Code that creates items must set the two
  // together, or these casts read the wrong type.
  const int32_t kind = record->kind();
  if (kind >= kKindFolder && kind <= kKindCdDisk)
    listFolder(GetItemPath(record));
  else if (kind == kKindGroup && record->data() != nullptr)
    listGroup(*static_cast<const BrowserGroup*>(record->data()));
  else if (kind == kKindModule && record->data() != nullptr)
    listModule(static_cast<TSModul*>(record->data()));
  else if ((kind == kKindBank || kind == kKindSnapshots) && record->data() != nullptr)
    listSnapshotBank(*static_cast<const BrowserBankPair*>(record->data()), kind == kKindSnapshots);
  else if (kind == kKindPort && record->portEntry() != nullptr)
    listPort(*record->portEntry());
  else if (kind == kKindSnapshotFile)
    listSnapshotFile(record);
  mList->invalidate(0);
}

// Adds the children of an item when it is opened. True means the kind was dealt with, even if no
// child was added; only for a port does the answer come from the helper. Banks and files have
// nothing to open and return false.
bool BrowserForm::expandItem(TreeItem* item) {
  const BrowserItem* record = BrowserTreeControl::ItemOf(item);
  if (record == nullptr) return false;
  const int32_t kind = record->kind();
  if (kind >= kKindFolder && kind <= kKindCdDisk) {
    addFolderItems(GetItemPath(record), item, kind, false);
    return true;
  }
  if (kind == kKindGroup) {
    expandGroup(item);
    return true;
  }
  if (kind == kKindModule) {
    expandModule(static_cast<TSModul*>(record->data()), item);
    return true;
  }
  if (kind == kKindSnapshots) {
    expandSnapshotFolder(item);
    return true;
  }
  if (kind == kKindPort && record->portEntry() != nullptr) return expandModulePorts(*record->portEntry(), item);
  return false;
}

void BrowserForm::expandGroup(TreeItem* item) {
  const BrowserItem* record = BrowserTreeControl::ItemOf(item);
  if (record == nullptr || record->data() == nullptr || mTree == nullptr) return;
  const auto* group = static_cast<const BrowserGroup*>(record->data());
  for (const auto& child : group->children) {
    if (child->kind != BrowserGroup::kGroup) continue;
    BrowserItem* fresh = nullptr;
    TreeItem* node = mTree->AddBrowserNode(item, child->name, &fresh);
    // The tree item refers to the group record without owning it, so the record must live as long
    // as the item does.
    fresh->SetReference(kKindGroup, child.get());
    // Frame 19 marks a child that holds further groups, 18 one that holds only entries or nothing.
    // Entries themselves do not appear in the tree; listGroup shows them.
    const bool nested = std::any_of(child->children.begin(), child->children.end(),
                                    [](const auto& c) { return c->kind == BrowserGroup::kGroup; });
    node->closedFrame = node->openFrame = nested ? 19 : 18;
  }
}

void BrowserForm::listGroup(const BrowserGroup& group) {
  mList->columnWidth[0] = -1;
  mList->columnTitle[1] = "Module";
  mList->columnWidth[1] = mWidths.mNameColumn;
  // Every column is set on each listing, since the list still carries the widths of whatever it
  // showed before.
  for (int c = 2; c < VM::PXG::kListColumns; ++c) mList->columnWidth[c] = -1;
  mList->setSelectionMode(2);
  for (const auto& child : group.children) {
    if (child->kind != BrowserGroup::kEntry) continue;
    const int32_t row = mList->addRow();
    mList->setCellText(row, 1, child->name.c_str(), nullptr);
    mList->setRowData(row, child->value);
  }
}

// ---- navigation

void BrowserForm::updateNavigationButtons() {
  const BrowserHistory* h = mActiveHistory;
  Enable(mBackButton, h != nullptr && !BrowserTreeControl::IsHistoryAtFirst(*h));
  Enable(mForwardButton, h != nullptr && !BrowserTreeControl::IsHistoryAtLast(*h));
  updateUpButton();
}

void BrowserForm::updateUpButton() {
  TreeItem* selected = selectedItem();
  // The same choice as in onUp, the selection or else the first top-level item, so that the button
  // and the step it triggers agree.
  TreeItem* item = selected != nullptr ? selected : firstRootItem();
  bool on = false;
  if (item != nullptr) {
    const BrowserItem* record = BrowserTreeControl::ItemOf(item);
    const int32_t kind = record != nullptr ? record->kind() : 0;
    // Below the top level there is a parent to go to. At the top level a folder or the home item
    // can still lead up, through the disks page, while a disk such as kind 9 cannot. The home item
    // counts only when it is really selected, not as the fallback.
    on = !isRootItem(item) || kind == kKindFolder || (kind == kKindHome && selected != nullptr);
  }
  Enable(mUpButton, on);
}

// Tells the page by the address of the active history. The Structure, Wiring and spare histories
// match nothing here, so those pages have no owner.
void BrowserForm::markPageOwner() {
  BrowserShared* shared = GetBrowserShared();
  if (shared == nullptr) return;
  if (mActiveHistory == &mHistories[kHistoryDisks])
    shared->disksOwner = this;
  else if (mActiveHistory == &mHistories[kHistoryInstruments])
    shared->instrumentsOwner = this;
  else if (mActiveHistory == &mHistories[kHistoryMacros])
    shared->macrosOwner = this;
  else if (BrowserFavorite* favorite = shownFavorite(); favorite != nullptr && mActiveHistory == &favorite->history)
    favorite->owner = this;
}

// The tree must exist; onTreeEvent has checked it. Listing the item also records it as the listed
// one, which keeps a repeated event for the same item from adding a second history entry.
void BrowserForm::visit(TreeItem* item) {
  mTree->selectItem(item);
  showItemContents(item);
  if (mActiveHistory != nullptr) mTree->AddToHistory(*mActiveHistory, item);
  markPageOwner();
}

bool BrowserForm::onTreeEvent(int eventId, void* data) {
  if (data == nullptr || mTree == nullptr) return false;
  TreeItem* item = static_cast<VM::PXG::TreeEvent*>(data)->item;
  if (eventId != VM::PXG::kTreeSelected && eventId != VM::PXG::kTreeExpanded && eventId != VM::PXG::kTreeCollapsed)
    return false;
  if (BrowserTreeControl::ItemOf(item) == nullptr) return false;
  if (eventId == VM::PXG::kTreeSelected) {
    if (mUpdating == 0 && item != mListedItem) {
      visit(item);
      updateNavigationButtons();
    }
    return true;
  }
  if (eventId == VM::PXG::kTreeCollapsed) mTree->CollapseNode(item);
  // Opening or closing an item other than the listed one also makes it the current place, with its
  // own listing and history entry.
  const bool wasListed = item == mListedItem;
  if (mUpdating == 0 && !wasListed) {
    visit(item);
    updateNavigationButtons();
  }
  if (eventId == VM::PXG::kTreeCollapsed) return true;
  // An item opened twice adds its children once.
  if (!item->children.empty()) return true;
  return expandItem(item);
}

void BrowserForm::onHistoryStep(bool forward) {
  if (mTree == nullptr || mActiveHistory == nullptr) return;
  const uint8_t updating = mUpdating;
  mUpdating = 1;
  TreeItem* node = nullptr;
  // The step moves within the history, and nothing is added to it here: a new entry for each step
  // would break the way back and forward.
  const bool found = forward ? mTree->GoForward(*mActiveHistory, node) : mTree->GoBack(*mActiveHistory, node);
  if (found && node != nullptr) {
    mTree->selectItem(node);
    showItemContents(node);
    markPageOwner();
  }
  mUpdating = updating;
  updateNavigationButtons();
}

// Example, with a slash as separator and the roots "/" and "/Volumes/Data/": the folder
// "/Volumes/Data/Songs/Old/" loses its last slash, both roots match, and the longer one holds it.
// The result is "/Volumes/Data/", "Songs" and "Old" joined by the tree's separator. Without a
// matching root the result is empty.
std::string BrowserForm::DiskTreePath(const std::string& folder) const {
  BrowserShared* shared = GetBrowserShared();
  std::string path = folder;
  while (path.size() > 1 && path.back() == VM::QB::kPathSeparator) path.pop_back();
  if (shared == nullptr) return std::string();
  // The disk root that holds the folder: the longest mount path in front of it.
  const BrowserDiskRoot* holder = nullptr;
  for (const BrowserDiskRoot& root : shared->diskRoots) {
    // The home item is passed over: the caller wants the place of the folder under a real disk,
    // from where it can go further up.
    if (root.flags == 0x40 || root.name.empty()) continue;
    std::string mount = root.name;
    if (mount.back() != VM::QB::kPathSeparator) mount += VM::QB::kPathSeparator;
    // The added separator lets a folder that is itself the mount point match, and the one ending
    // the mount keeps "/Volumes/Data2" from matching "/Volumes/Data/".
    const std::string probe = path + VM::QB::kPathSeparator;
    if (probe.compare(0, mount.size(), mount) != 0) continue;
    if (holder == nullptr || root.name.size() > holder->name.size()) holder = &root;
  }
  if (holder == nullptr) return std::string();
  std::string mount = holder->name;
  if (mount.back() != VM::QB::kPathSeparator) mount += VM::QB::kPathSeparator;
  std::string tree = holder->name;
  // For the mount point itself the trimmed path is one character shorter than the mount, and
  // substr would throw; the rest is then empty and the tree path is the root alone.
  std::string rest = path.size() >= mount.size() ? path.substr(mount.size()) : std::string();
  size_t start = 0;
  while (start < rest.size()) {
    size_t cut = rest.find(VM::QB::kPathSeparator, start);
    if (cut == std::string::npos) cut = rest.size();
    // Two separators in a row enclose an empty step, which is skipped.
    if (cut > start) {
      tree += BrowserTreeControl::kPathSeparator;
      tree += rest.substr(start, cut - start);
    }
    start = cut + 1;
  }
  return tree;
}

void BrowserForm::onUp() {
  if (mTree == nullptr) return;
  TreeItem* item = selectedItem();
  if (item == nullptr) item = firstRootItem();
  if (item == nullptr) return;
  const BrowserItem* record = BrowserTreeControl::ItemOf(item);
  const int32_t kind = record != nullptr ? record->kind() : 0;
  // On the disks page proper a top-level folder has nowhere to lead. On a favourite, instruments
  // or macros page, the top folder still has a parent on disk, which the code below reaches by way
  // of the disks page.
  const bool disksItself = mPage == kPageDisks && mFavoriteIndex == 0;
  bool folderStep = false;
  if (isRootItem(item) && (kind == kKindHome || (kind == kKindFolder && !disksItself))) {
    // Worked out before the page switch, because clearing the page deletes the item and the record
    // this is read from.
    const std::string treePath = DiskTreePath(GetItemPath(record));
    // The menu goes to entry 0 first, since showDisksPage reads the menu to decide between the
    // disks and a favourite.
    if (mFavoritesMenu != nullptr) mFavoritesMenu->selectItem(0);
    switchPage(kPageDisks, true);
    const uint8_t updating = mUpdating;
    mUpdating = 1;
    TreeItem* found = nullptr;
    if (!treePath.empty() && mTree->FindNodeByPath(found, BrowserTreeControl::kPathSeparator, treePath, false) &&
        found != nullptr) {
      mTree->selectItem(found);
      showItemContents(found);
    }
    mUpdating = updating;
    folderStep = true;
  }
  const uint8_t updating = mUpdating;
  mUpdating = 1;
  // Read again rather than taken from above: after a page switch the old item is gone, and the
  // selection is now the same folder under its disk.
  TreeItem* selected = selectedItem();
  TreeItem* parent = selected != nullptr ? mTree->GetNodeParent(selected) : nullptr;
  // The parent of a top-level item is the hidden root, which must not be selected, so there the
  // step ends without a change.
  if (parent != nullptr && !mTree->IsRootNode(parent)) {
    // After the switch to the disks page the parent keeps its children open: it shows the folder
    // just left, and a closed item with children would add them twice when opened again.
    if (!folderStep) {
      mTree->CollapseNode(parent);
      parent->expanded = false;
    }
    // The guard keeps the tree event from making this a visit, so history, owner and listing are
    // brought up to date by hand. The navigation buttons are left to onControlEvent, which
    // refreshes them after this returns.
    mTree->selectItem(parent);
    if (mActiveHistory != nullptr) mTree->AddToHistory(*mActiveHistory, parent);
    markPageOwner();
    showItemContents(parent);
    mTree->scrollToItem(parent, false);
  }
  mUpdating = updating;
}

bool BrowserForm::onControlEvent(uint32_t controlId, int eventId, void* data) {
  switch (controlId) {
    case kTree: return onTreeEvent(eventId, data);
    case kList: return false;
    case kFavoritesMenu: {
      // Holds just for the duration of this event, so that pages shown for other reasons reopen
      // where they were left.
      mResetHistory = 1;
      const bool handled = onFavoritesMenuEvent(eventId);
      mResetHistory = 0;
      return handled;
    }
    case kBack:
    case kForward:
      if (eventId != VM::PXG::kEventSwitch) return false;
      onHistoryStep(controlId == kForward);
      return true;
    case kUp:
      if (eventId != VM::PXG::kEventSwitch) return false;
      onUp();
      updateNavigationButtons();
      return true;
    case kMover:
    case kMover2: return onSplitterEvent(controlId, eventId, data);
    case kModulesSwitch: return false;
    default:
      if (eventId != VM::PXG::kEventSwitch) return false;
      // The remaining controls are the page switches and the close button, whose ids switchPage
      // takes as page numbers.
      return switchPage(static_cast<int32_t>(controlId), true);
  }
}

}  // namespace app
