// The floating tool windows beside the main window.
#include "app/shell/ToolWindows.h"

#include "app/shell/OneWindowFormManager.h"
#include "app/dialogs/WaveLoopControl.h"

#include "structure/TEnsemble.h"

#include "app/dialogs/BatchProcDlg.h"
#include "audiofiles/AudioFileMap.h"
#include "audiofiles/AudioFileMapEntry.h"
#include "control/TQuorbel.h"
#include "structure/TSModul.h"
#include "wka/DragDrop.h"

namespace app {
namespace {

// The position of an id here is also its index in mButtons, so both must keep the same order and
// length. Id 9 sits at index 3.
constexpr uint32_t kPageIds[] = {1, 2, 3, 9};
constexpr uint32_t kFunctionButton = 1, kInfoButton = 2, kUnusedButton = 3, kSendReceiveButton = 9;

// A plain pointer that owns nothing. MakeShellToolWindows copies it into the object it makes, so
// setting another owner afterwards doesn't reach managers that exist already.
VM::PXG::ManagerContainer* gToolWindowOwner = nullptr;

// Turns a control id into an index of mButtons: 9 gives 3, while an id outside the list, such as
// 4, gives -1, which button() turns into null.
int PageIndex(uint32_t id) {
  for (int i = 0; i < 4; ++i)
    if (kPageIds[i] == id) return i;
  return -1;
}

// Creates the tool window of a manager the first time (left, top given; the client takes the
// content size) and shows or hides it.
void ShowToolWindow(std::unique_ptr<ToolWindow>& window, VM::PXG::FormManager* manager,
                    VM::PXG::ManagerContainer* owner, int32_t left, int32_t top, const char* title, bool show) {
  // Once a window with a handle exists, left, top and title are ignored and only its visibility
  // changes, so a place the user moved it to survives hiding and showing. A window object without
  // a handle falls through and is replaced.
  if (window != nullptr && window->getWindowHandle() != 0) {
    // The qualified name calls this base class's show directly, without virtual dispatch.
    window->VM::WKA::Window::show(show);
    if (show) window->bringToTop();
    return;
  }
  // The pointer is set before create runs and stays set if create fails. A non-null pointer
  // therefore doesn't prove that there is a window, which is why callers test the handle as well.
  window = std::make_unique<ToolWindow>(owner, manager, false);
  VM::WKA::WindowParams params;
  params.flags = VM::WKA::WindowParams::kPosition | VM::WKA::WindowParams::kParent;
  params.left = left;
  params.top = top;
  params.parent = owner != nullptr ? owner->getWindow() : nullptr;
  // Without an owner window the parent flag is taken back, so the flags don't announce a parent
  // that is null.
  if (params.parent == nullptr) params.flags &= ~VM::WKA::WindowParams::kParent;
  params.setTitle(title);
  // The window is created even when show is false; it then stays hidden until a later call takes
  // the short path above.
  if (window->create(params) && show) {
    window->VM::WKA::Window::show(true);
    window->bringToTop();
  }
}

bool ToolWindowShown(const std::unique_ptr<ToolWindow>& window) {
  return window != nullptr && window->getWindowHandle() != 0 && window->isVisible();
}

}  // namespace

// ---- the head form

VM::PXG::SwitchControl* PropertiesSelectForm::button(uint32_t id) const {
  const int i = PageIndex(id);
  return i < 0 ? nullptr : mButtons[i];
}

void PropertiesSelectForm::open() {
  // Read before the base class opens the form, because afterwards a first opening could not be
  // told from a repeated one. Looking the controls up again on a repeat would add this listener
  // twice.
  const bool wasOpen = isOpen();
  PropertiesForm::open();
  if (!wasOpen) {
    // The casts give null for a control that is absent or of another type, so every later use of
    // mTitle and mButtons has to check for null.
    mTitle = dynamic_cast<VM::PXG::LabelControl*>(getControl(kTitleId));
    for (int i = 0; i < 4; ++i) {
      mButtons[i] = dynamic_cast<VM::PXG::SwitchControl*>(getControl(kPageIds[i]));
      if (mButtons[i] != nullptr) mButtons[i]->addListener(this);
    }
    if (getControl(kRemovedId) != nullptr) deleteControl(kRemovedId);
  }
  // Agrees with BuildForms, which makes the info page the one shown at first.
  SelectPageButton(kInfoButton, true);
}

bool PropertiesSelectForm::onControlEvent(uint32_t controlId, int eventId, void* data) {
  if (eventId != VM::PXG::kEventSwitch) return false;
  // The old button must go off before the next call overwrites mCurrentPage. With page 2 current
  // and an event from 9, button 2 is set to 0, button 9 to 1, and mCurrentPage becomes 9. An event
  // from the current button just sets it to 1 again, so a click can't leave it switched off.
  if (controlId != mCurrentPage) SelectPageButton(mCurrentPage, false);
  SelectPageButton(controlId, true);
  return true;
}

// Only switching on moves mCurrentPage. Switching off leaves it as it was, so a caller that turns
// the current button off has to turn another one on.
void PropertiesSelectForm::SelectPageButton(uint32_t id, bool on) {
  VM::PXG::SwitchControl* b = button(id);
  if (b == nullptr) return;
  b->setValue(on ? 1 : 0);
  if (on) mCurrentPage = id;
}

void PropertiesSelectForm::SetObject(TSModul* module) {
  if (mTitle == nullptr) return;
  mTitle->setTextString(module != nullptr ? module->GetTypeName().ToStd() + " - Properties" : "Properties");
}

// ---- the properties window

PropertiesWindowManager::~PropertiesWindowManager() { Close(); }

// The forms may exist before the window, since SetObject can build them first; BuildForms then
// returns at once.
void PropertiesWindowManager::Show(bool show) {
  if (mWindow == nullptr) BuildForms();
  ShowToolWindow(mWindow, this, mOwnerContainer, kLeft, kTop, "Properties", show);
}

// The head form has to come first: its buttons, its resource provider and its width are all used
// to set up the forms below it.
void PropertiesWindowManager::BuildForms() {
  if (mBuilt) return;
  if (mOwnerContainer != nullptr) mSelectForm.setResourceProvider(mOwnerContainer->getResourceProvider());
  loadAndAddFormBelow(&mSelectForm, kSelectForm, true);
  // The manager listens beside the head form, which registered itself in open(). The head updates
  // the buttons, the manager swaps the page.
  for (uint32_t id : {kFunctionButton, kInfoButton})
    if (auto* b = mSelectForm.button(id)) b->addListener(this);
  // Button 9 takes over the place of button 3, which is hidden and disabled.
  if (auto* unused = mSelectForm.button(kUnusedButton)) {
    unused->setShown(false);
    unused->setEnabled(false);
    if (auto* send = mSelectForm.button(kSendReceiveButton)) {
      send->setRect(unused->rect());
      send->addListener(this);
    }
  }
  // Recorded after button 9 has moved, so slot 2 holds the former place of button 3. SetObject
  // later deals these three slots out again.
  const uint32_t slots[] = {kFunctionButton, kInfoButton, kSendReceiveButton};
  for (int i = 0; i < 3; ++i)
    if (auto* b = mSelectForm.button(slots[i])) mButtonRects[i] = b->rect();
  // The label page above the stack of the function page, the info page (shown first) and the
  // send/receive page; all are the head's width.
  VM::PXG::ResourceProvider* provider = mSelectForm.resourceProvider();
  mLabelForm.setResourceProvider(provider);
  loadAndAddFormBelow(&mLabelForm, PropertiesLabelForm::kFormId, true);
  mPages = std::make_unique<VM::PXG::StackedForm>();
  mPages->setResourceProvider(provider);
  mPages->setSize(TPoint(mSelectForm.getSize().mX, kPageHeight));
  // From here on the stack deletes the pages added to it; the raw page pointers in this class only
  // refer to them.
  mPages->setOwnsForms(true);
  mPages->open();
  addFormBelow(mPages.get(), true);
  mFunctionForm = new PropertiesFunctionForm(mRoot);
  mFunctionForm->setResourceProvider(provider);
  mFunctionForm->setSize(TPoint(mSelectForm.getSize().mX, kPageHeight));
  mPages->addFormBelow(mFunctionForm, false);
  mFunctionForm->open();
  mInfoForm = new PropertiesInfoForm();
  mInfoForm->setResourceProvider(provider);
  mPages->loadAndAddFormBelow(mInfoForm, PropertiesInfoForm::kFormId, true);
  mSendReceiveForm = new PropertiesSendReceiveForm(mRoot);
  mSendReceiveForm->setResourceProvider(provider);
  mSendReceiveForm->setSize(TPoint(mSelectForm.getSize().mX, kPageHeight));
  mPages->addFormBelow(mSendReceiveForm, false);
  mSendReceiveForm->open();
  // Must name the page the stack really shows, because ShowPage does nothing when asked for the
  // page recorded here.
  mCurrentPage = mInfoForm;
  mBuilt = true;
}

void PropertiesWindowManager::ShowPage(VM::PXG::Form* page) {
  if (page == nullptr || page == mCurrentPage || mPages == nullptr) return;
  mPages->showForm(page, true);
  mCurrentPage = page;
}

bool PropertiesWindowManager::onControlEvent(uint32_t controlId, int eventId, void* data) {
  if (eventId != VM::PXG::kEventSwitch) return false;
  if (controlId == kFunctionButton) ShowPage(mFunctionForm);
  if (controlId == kInfoButton) ShowPage(mInfoForm);
  if (controlId == kSendReceiveButton) ShowPage(mSendReceiveForm);
  // The head form selects the button itself.
  return false;
}

void PropertiesWindowManager::SetObject(TSModul* module) {
  // The root controller hands the object over before it shows the window the first time.
  if (!mBuilt && module != nullptr) BuildForms();
  if (mBuilt && module != nullptr) {
    // Only an instrument or a root module has the function page; for other modules the remaining
    // buttons move up one slot.
    const bool withFunction = module->mType == kTypeInstrument || module->IsRootModule();
    VM::PXG::SwitchControl* function = mSelectForm.button(kFunctionButton);
    VM::PXG::SwitchControl* info = mSelectForm.button(kInfoButton);
    VM::PXG::SwitchControl* send = mSelectForm.button(kSendReceiveButton);
    if (function != nullptr) {
      function->setShown(withFunction);
      function->setEnabled(withFunction);
    }
    // For an instrument, info gets slot 1 and send/receive slot 2. For a Fader they get slots 0
    // and 1, so no gap is left where the function button was.
    if (info != nullptr) info->setRect(mButtonRects[withFunction ? 1 : 0]);
    if (send != nullptr) send->setRect(mButtonRects[withFunction ? 2 : 1]);
    // Without its button the function page is not the one shown.
    if (!withFunction && mCurrentPage == mFunctionForm) {
      // The head's selected button and the stack's page are recorded separately, so both are moved
      // here, the old button first.
      mSelectForm.SelectPageButton(kFunctionButton, false);
      mSelectForm.SelectPageButton(kInfoButton, true);
      ShowPage(mInfoForm);
    }
  }
  mSelectForm.SetObject(module);
  // A local whose address is good only until this method returns.
  PropertiesObject object{module, 0};
  // The casts give the list one element type. The page pointers are null until BuildForms has run,
  // which happens when null is set before the first show.
  for (VM::PXG::Form* form : {static_cast<VM::PXG::Form*>(mFunctionForm), static_cast<VM::PXG::Form*>(&mLabelForm),
                              static_cast<VM::PXG::Form*>(mInfoForm), static_cast<VM::PXG::Form*>(mSendReceiveForm)})
    if (form != nullptr) form->setObject(&object);
  // The stack keeps its pages' last target for a null one; without an object none is kept.
  if (module == nullptr && mFunctionForm != nullptr) mFunctionForm->forgetTarget();
  if (module == nullptr && mSendReceiveForm != nullptr) mSendReceiveForm->forgetTarget();
}

// The window goes first, while its forms still exist. The forms leave the manager before the stack
// is deleted, so the manager isn't left pointing at it, and deleting the stack deletes the three
// pages. With mBuilt false a second call ends early, and a later Show builds everything anew.
void PropertiesWindowManager::Close() {
  mWindow.reset();
  if (!mBuilt) return;
  removeAllForms();
  mPages.reset();
  mFunctionForm = nullptr;
  mInfoForm = nullptr;
  mSendReceiveForm = nullptr;
  mCurrentPage = nullptr;
  mBuilt = false;
}

bool PropertiesWindowManager::IsShown() { return ToolWindowShown(mWindow); }

// ---- the sample-map editor

MapEditorManager::~MapEditorManager() { Close(); }

// The order here is the order in which the panels are stacked from top to bottom; the last one is
// the panel ShowPage2 switches.
MapEditorPanel* MapEditorManager::panel(int i) {
  MapEditorPanel* panels[kPanels] = {&mHeader, &mMatrix, &mSamplePage, &mWave};
  return i >= 0 && i < kPanels ? panels[i] : nullptr;
}

void MapEditorManager::BuildForms() {
  if (mBuilt) return;
  for (int i = 0; i < kPanels; ++i) {
    MapEditorPanel* p = panel(i);
    if (mOwnerContainer != nullptr) p->setResourceProvider(mOwnerContainer->getResourceProvider());
    // Panels 0 to 2 are added as shown; panel 3 follows mPage2Shown, which may have been set
    // before the forms were built.
    loadAndAddFormBelow(p, p->formId(), i < kPanels - 1 || mPage2Shown);
    // Binds a panel only if the manager really holds it after loading.
    if (contains(p)) p->Bind();
  }
  mBuilt = true;
  // The module may have been set before the panels were loaded, so it is handed to them again now.
  SetModule(mModule);
}

void MapEditorManager::Show(bool show) {
  if (mWindow == nullptr) BuildForms();
  ShowToolWindow(mWindow, this, mOwnerContainer, kLeft, kTop, "Sample Map Editor", show);
  // Audio files dropped on the matrix become new samples of the map.
  if (mWindow != nullptr && mWindow->getWindowHandle() != 0) mWindow->acceptDrop(static_cast<int>(VM::WKA::kDragTypeFiles));
}

// A module of another kind returns before anything changes, so the editor keeps its present
// module. Null passes and clears it.
void MapEditorManager::SetModule(TSModul* module) {
  if (module != nullptr && !module->IsSampleModule()) return;
  mModule = module;
  for (int i = 0; i < kPanels; ++i) panel(i)->HandleObject(kMapEditorSetModule, module);
  // Read back only after the panels have handled the module, since the header panel supplies the
  // editor's entry.
  mSample = mHeader.entry();
}

// Changes only what the editor displays; SelectSample also updates the selection in the map.
void MapEditorManager::SetSample(void* entry) {
  for (int i = 0; i < kPanels; ++i) panel(i)->HandleObject(kMapEditorSetEntry, entry);
  mSample = mHeader.entry();
}

void MapEditorManager::ResetLoopDisplay() {
  if (auto* wave = dynamic_cast<WaveLoopControl*>(mWave.getControl(MapWavePanel::kWave))) wave->resetView();
}

void MapEditorManager::ShowPage2(bool show) {
  mPage2Shown = show;
  if (mBuilt) showForm(&mWave, show);
}

// The panels are members and outlive the window, so those still open are closed here, ready to be
// loaded again. mModule is kept, and the next BuildForms restores it.
void MapEditorManager::Close() {
  mWindow.reset();
  if (mBuilt) removeAllForms();
  for (int i = 0; i < kPanels; ++i)
    if (panel(i)->isOpen()) panel(i)->close();
  mBuilt = false;
}

bool MapEditorManager::IsShown() { return ToolWindowShown(mWindow); }

// ---- placements kept in the ensemble's records

void ShellToolWindows::KeepPlacements(TEnsemble& ensemble) {
  // The browser's record is stored even when the properties window was never made; in that case
  // the properties record is left untouched.
  if (browser != nullptr) browser->storePlacement(ensemble.CurrentBrowser());
  ToolWindow* window = properties.window();
  if (window == nullptr || window->getWindowHandle() == 0) return;
  VM::WKA::Point at;
  window->getPosition(at, false);
  TToolWndProperty& record = ensemble.CurrentModPrpWnd();
  record.SetVisible(properties.IsShown() ? 1 : 0);
  record.SetPos(TPoint(at.mX, at.mY));
  // ApplyPropertiesPlacement skips a record that isn't marked valid.
  record.SetValid(true);
}

void ShellToolWindows::ApplyPropertiesPlacement(const TToolWndProperty& record) {
  ToolWindow* window = properties.window();
  if (!record.IsValid() || window == nullptr || window->getWindowHandle() == 0) return;
  const TPoint at = record.GetPos();
  // Moved before it is shown, so it doesn't appear at the old place first. The false matches the
  // one in KeepPlacements, so a stored position is read and set in the same terms.
  window->setPosition(VM::WKA::Point(at.mX, at.mY), false);
  properties.Show(record.GetVisible() != 0);
}

bool ShellToolWindows::Exists(PaneWindow window) {
  if (window == PaneWindow::kBrowser) return browser != nullptr;
  // A value other than the browser or the Player box is taken as the Recorder box. A hidden box
  // still counts as existing as long as it has a handle.
  DeckWindow* deck = decks.box(window == PaneWindow::kPlayerBox ? kPlayerBox : kRecorderBox).window();
  return deck != nullptr && deck->getWindowHandle() != 0;
}

// ---- shared with the deck boxes

void ShowPopupToolWindow(std::unique_ptr<ToolWindow>& window, VM::PXG::FormManager* manager,
                         VM::PXG::ManagerContainer* owner, int32_t left, int32_t top, const char* title, bool show) {
  ShowToolWindow(window, manager, owner, left, top, title, show);
}

bool IsPopupToolWindowShown(const std::unique_ptr<ToolWindow>& window) { return ToolWindowShown(window); }

void MapEditorManager::SelectSample(void* entry) {
  auto* e = static_cast<TAudioFileMapEntry*>(entry);
  // Null leaves both the selection and the editor's entry as they are.
  if (e == nullptr) return;
  if (TAudioFileMap* map = e->GetMap()) {
    // Has to come before the entry is marked, or it would clear that mark too. An entry without a
    // map skips this block but still becomes the editor's entry.
    map->DeselectAll();
    e->mSelected = 1;
    map->mCurrentIndex = e->mIndex;
  }
  // Last, so that the panels meet a map whose selection and current index are already up to date.
  SetSample(entry);
}

void* MapEditorManager::CurrentEntry() const {
  if (mModule == nullptr || mModule->mpSampleMap == nullptr) return nullptr;
  // Looked up from the map's index at each call, so it can differ from mSample when the index was
  // changed elsewhere.
  return mModule->mpSampleMap->GetEntry(mModule->mpSampleMap->mCurrentIndex);
}

void* MapEditorManager::LastPlayedEntry() const {
  if (mModule == nullptr || mModule->mpSampleMap == nullptr) return nullptr;
  // The acquire load makes the writes before a matching release store visible to the reader of
  // this entry.
  return mModule->mpSampleMap->mpLastPlayedEntry.load(std::memory_order_acquire);
}

// ---- the browser

void ShellToolWindows::CreateBrowser() {
  if (browser == nullptr) browser = std::make_unique<BrowserForm>(&mBatchRoot);
}

void ShellToolWindows::ApplyBrowserLayout(const BrowserProperty& record, bool showOrHide) {
  if (browser == nullptr) return;
  // The placement is applied only to a browser that is already shown. With showOrHide false
  // nothing further happens; otherwise mVisible decides between showing it and hiding the tool
  // pane that holds it.
  if (browser->isShown()) browser->applyPlacement(record);
  if (!showOrHide) return;
  if (record.mVisible != 0) {
    browser->show(true);
  } else if (browser->isShown()) {
    if (auto* manager = dynamic_cast<OneWindowFormManager*>(mBatchRoot.GetMainWindowAreas())) manager->showToolPane(false);
  }
}

void ShellToolWindows::CloseBrowser() {
  if (browser == nullptr) return;
  browser->closeBrowser();
  if (auto* manager = dynamic_cast<OneWindowFormManager*>(mBatchRoot.GetMainWindowAreas());
      manager != nullptr && manager->toolPane().contains(browser.get())) {
    if (browser->isShown()) manager->showToolPane(false);
    // The pane must let go of the form before the reset below deletes it, or it would keep a
    // dangling pointer.
    manager->toolPane().removeForm(browser.get());
  }
  browser.reset();
}

// ---- the root controller's maker

void SetToolWindowOwner(VM::PXG::ManagerContainer* owner) { gToolWindowOwner = owner; }

void ShellToolWindows::RunBatchDialog() { RunBatchProcessing(mBatchRoot); }

std::unique_ptr<IShellWindows> MakeShellToolWindows(TQuorbel& root) {
  return std::make_unique<ShellToolWindows>(root, gToolWindowOwner);
}

VM::PXG::ManagerContainer* GetToolWindowOwner() { return gToolWindowOwner; }

void ShowManagerToolWindow(std::unique_ptr<ToolWindow>& window, VM::PXG::FormManager* manager,
                           VM::PXG::ManagerContainer* owner, int32_t left, int32_t top, const char* title, bool show) {
  ShowToolWindow(window, manager, owner, left, top, title, show);
}

bool IsToolWindowShown(const std::unique_ptr<ToolWindow>& window) { return ToolWindowShown(window); }

}  // namespace app
