// The floating tool windows beside the main window: the properties window (a head form with the
// title and page buttons over a stack of property pages) and the sample-map editor. Each is a
// form manager that owns its forms and, once shown, a popup tool window.
#pragma once

#include <cstdint>
#include <memory>

#include "app/dialogs/DeckBoxes.h"
#include "app/dialogs/MapEditorPanels.h"
#include "app/browser/BrowserForm.h"
#include "app/properties/PropertiesForm.h"
#include "app/properties/PropertiesPages.h"
#include "app/properties/SendReceivePages.h"
#include "control/ShellWindows.h"
#include "pxg/Controls.h"
#include "pxg/Form.h"
#include "pxg/FormManager.h"
#include "pxg/StackedForm.h"
#include "pxg/Switch.h"
#include "pxg/Window.h"
#include "wka/Window.h"

class TQuorbel;
class TSModul;

namespace app {

using ToolWindow = VM::PXG::Window<VM::WKA::PopupWindow>;

// The properties window's head: the title label (7) and the page buttons 1, 2, 3 and 9.
class PropertiesSelectForm : public PropertiesForm {
 public:
  static constexpr uint32_t kTitleId = 7, kRemovedId = 6;
  explicit PropertiesSelectForm(TQuorbel* root) : mRoot(root) {}

  // The first opening finds the controls, listens to the buttons and deletes control 6; every
  // opening then selects page button 2.
  void open() override;
  // A button's value change selects it and deselects the current one; consumed.
  bool onControlEvent(uint32_t controlId, int eventId, void* data) override;
  // Sets button 1, 2, 3 or 9 to on; an "on" button becomes the current page.
  void SelectPageButton(uint32_t id, bool on);
  // The title: "<type name> - Properties", or "Properties" without an object.
  void SetObject(TSModul* module);

  VM::PXG::SwitchControl* button(uint32_t id) const;
  VM::PXG::LabelControl* title() const { return mTitle; }
  uint32_t currentPage() const { return mCurrentPage; }

 private:
  TQuorbel* mRoot;
  uint32_t mCurrentPage = 0;
  VM::PXG::LabelControl* mTitle = nullptr;
  VM::PXG::SwitchControl* mButtons[4] = {};  // 1, 2, 3, 9
};

class PropertiesWindowManager : public VM::PXG::FormManager, public VM::PXG::ControlListener {
 public:
  static constexpr uint32_t kSelectForm = 4;
  static constexpr int32_t kPageHeight = 420;
  static constexpr int32_t kLeft = 500, kTop = 300;
  // The owner's window is the parent and its resources are the forms'.
  PropertiesWindowManager(TQuorbel* root, VM::PXG::ManagerContainer* owner)
      : mRoot(root), mOwnerContainer(owner), mSelectForm(root) {}
  ~PropertiesWindowManager() override;

  // Shows or hides the window (brought to the front when shown); the first call creates it with
  // the forms built, whatever show says.
  void Show(bool show);
  // The object of every form; an instrument or the ensemble's root module gets the function
  // page's button first.
  void SetObject(TSModul* module);
  // Once: the head form 4, the label form and the page stack with the function, info (shown) and
  // send/receive pages.
  void BuildForms();
  // Deletes the window (safe to repeat) and removes the forms.
  void Close();
  bool IsShown();
  // Page buttons: 1 the function page, 2 the info page, 9 the send/receive page.
  bool onControlEvent(uint32_t controlId, int eventId, void* data) override;

  PropertiesSelectForm& selectForm() { return mSelectForm; }
  PropertiesLabelForm& labelPage() { return mLabelForm; }
  VM::PXG::StackedForm& pages() { return *mPages; }
  VM::PXG::Form* currentPage() const { return mCurrentPage; }
  PropertiesFunctionForm* functionPage() const { return mFunctionForm; }
  PropertiesInfoForm* infoPage() const { return mInfoForm; }
  PropertiesSendReceiveForm* sendReceivePage() const { return mSendReceiveForm; }
  ToolWindow* window() const { return mWindow.get(); }
  const TRect& buttonSlot(int i) const { return mButtonRects[i]; }
  bool built() const { return mBuilt; }

 private:
  void ShowPage(VM::PXG::Form* page);

  bool mBuilt = false;
  TQuorbel* mRoot;
  VM::PXG::ManagerContainer* mOwnerContainer;
  std::unique_ptr<ToolWindow> mWindow;
  PropertiesSelectForm mSelectForm;
  PropertiesLabelForm mLabelForm;
  std::unique_ptr<VM::PXG::StackedForm> mPages;
  // Owned by mPages.
  PropertiesFunctionForm* mFunctionForm = nullptr;
  PropertiesInfoForm* mInfoForm = nullptr;
  PropertiesSendReceiveForm* mSendReceiveForm = nullptr;
  TRect mButtonRects[3];
  VM::PXG::Form* mCurrentPage = nullptr;
};

class MapEditorManager : public VM::PXG::FormManager {
 public:
  // Placed so that its four panels fit on a screen 800 pixels high.
  static constexpr int32_t kLeft = 540, kTop = 200;
  static constexpr int kPanels = 4;
  MapEditorManager(TQuorbel* root, VM::PXG::ManagerContainer* owner)
      : mRoot(root), mOwnerContainer(owner), mHeader(this), mMatrix(this), mSamplePage(this), mWave(this) {}
  ~MapEditorManager() override;

  void Show(bool show);
  // A sample module (types 220 to 227) or null becomes the module, with its map's current entry
  // as the editor's entry; any other module is ignored. Every panel shows them.
  void SetModule(TSModul* module);
  TSModul* module() const { return mModule; }
  // The editor's entry (an entry of the module's map, or null), handed to every panel.
  void SetSample(void* entry);
  // The entry becomes the only selected one of its map and the map's current entry, then the
  // editor's entry.
  void SelectSample(void* entry);
  // The current entry of the module's map, or null.
  void* CurrentEntry() const;
  // The entry the module's voices started last, or null.
  void* LastPlayedEntry() const;
  void* sample() const { return mSample; }
  void Close();
  // Shows or hides the fourth panel.
  void ShowPage2(bool show);
  bool IsPage2Shown() const { return mPage2Shown; }
  // The header panel's follow flag (read and set) and its forward flag (read only).
  bool GetFollowSelection() const { return mHeader.follow(); }
  void SetFollowSelection(bool on) { mHeader.SetFollow(on); }
  bool GetForwardSample() const { return mHeader.forward(); }
  bool IsShown();
  ToolWindow* window() const { return mWindow.get(); }
  bool built() const { return mBuilt; }

  // The waveform panel: its loop display redrawn, or reframed for the entry.
  void LoopMoved() { mWave.LoopMoved(); }
  void ResetLoopDisplay();

  MapHeaderPanel& header() { return mHeader; }
  MapMatrixPanel& matrix() { return mMatrix; }
  MapSamplePanel& samplePage() { return mSamplePage; }
  MapWavePanel& wave() { return mWave; }

 private:
  void BuildForms();
  MapEditorPanel* panel(int i);

  bool mBuilt = false;
  // The waveform panel shows the current entry's sample and loop from the start.
  bool mPage2Shown = true;
  TSModul* mModule = nullptr;
  TQuorbel* mRoot;
  VM::PXG::ManagerContainer* mOwnerContainer;
  std::unique_ptr<ToolWindow> mWindow;
  MapHeaderPanel mHeader;
  MapMatrixPanel mMatrix;
  MapSamplePanel mSamplePage;
  MapWavePanel mWave;
  void* mSample = nullptr;
};

// The tool windows of the window run, as the root controller reaches them.
class ShellToolWindows : public IShellWindows {
 public:
  ShellToolWindows(TQuorbel& root, VM::PXG::ManagerContainer* owner)
      : properties(&root, owner), mapEditor(&root, owner), decks(&root, owner), mBatchRoot(root) {}
  // The batch processing dialog over the main window.
  void RunBatchDialog() override;
  void ShowProperties(bool show) override { properties.Show(show); }
  bool IsPropertiesShown() override { return properties.IsShown(); }
  void SetPropertiesObject(TSModul* module) override { properties.SetObject(module); }
  void ShowMapEditor(bool show) override { mapEditor.Show(show); }
  bool IsMapEditorShown() override { return mapEditor.IsShown(); }
  void SetMapEditorModule(TSModul* module) override { mapEditor.SetModule(module); }
  // The Player's and the Recorder's boxes close before the properties window and the editor.
  TSModul* GetMapEditorModule() override { return mapEditor.module(); }
  bool GetMapEditorFollow() override { return mapEditor.GetFollowSelection(); }
  bool GetMapEditorForward() override { return mapEditor.GetForwardSample(); }
  void SelectMapEditorSample(void* entry) override { mapEditor.SelectSample(entry); }
  void* GetMapEditorCurrentEntry() override { return mapEditor.CurrentEntry(); }
  void* GetMapEditorPlayedEntry() override { return mapEditor.LastPlayedEntry(); }
  void CloseToolWindows() override {
    CloseBrowser();
    decks.Close();
    properties.Close();
    mapEditor.Close();
  }
  // The properties window's state into the ensemble's "ModPrpWnd" record.
  void KeepPlacements(TEnsemble& ensemble) override;
  // A valid "ModPrpWnd" record applied to the properties window that exists: its place and
  // whether it shows.
  void ApplyPropertiesPlacement(const TToolWndProperty& record) override;
  // A deck box exists once it was shown; the browser once it was created.
  bool Exists(PaneWindow window) override;
  // ---- the browser (a form of the main window's tool pane)
  void CreateBrowser() override;
  void ShowBrowser(bool activate) override {
    if (browser != nullptr) browser->show(activate);
  }
  bool IsBrowserShown() override { return browser != nullptr && browser->isShown(); }
  void ApplyBrowserLayout(const BrowserProperty& record, bool showOrHide) override;
  void SetBrowserClosing() override {
    if (browser != nullptr) browser->setClosing();
  }
  // Closes it, takes it out of the tool pane and deletes it.
  void CloseBrowser() override;
  void RefreshFolderBrowsers() override { app::RefreshFolderBrowsers(); }
  void BrowserStructureChanged() override {
    if (BrowserForm* b = shownBrowser()) b->onStructureChanged();
  }
  void BrowserSelectModule(TSModul* module) override {
    if (BrowserForm* b = shownBrowser()) b->selectModule(module);
  }
  void BrowserDeselectModule(TSModul* module) override {
    if (BrowserForm* b = shownBrowser()) b->deselectModule(module);
  }
  void BrowserModuleRenamed(TSModul* module) override {
    if (BrowserForm* b = shownBrowser()) b->onModuleRenamed(module);
  }
  void BrowserInPortRenamed(TInPort* port) override {
    if (BrowserForm* b = shownBrowser()) b->onInPortRenamed(port);
  }
  void BrowserOutPortRenamed(TOutPort* port) override {
    if (BrowserForm* b = shownBrowser()) b->onOutPortRenamed(port);
  }
  void BrowserModulesLeaving(TSModul* subtree) override {
    if (browser != nullptr) browser->onModulesLeaving(subtree);
  }
  BrowserForm* shownBrowser() const { return browser != nullptr && browser->isShown() ? browser.get() : nullptr; }
  // ---- the Player's and the Recorder's boxes
  void ShowDeckBox(DeckBox box, bool show) override { decks.box(box).Show(show); }
  bool IsDeckBoxShown(DeckBox box) override { return decks.box(box).IsShown(); }
  void StoreDeckBox(DeckBox box, TToolWndProperty& record) override { decks.box(box).StoreState(record); }
  void ApplyDeckBox(DeckBox box, const TToolWndProperty& record) override { decks.box(box).ApplyState(record); }

  PropertiesWindowManager properties;
  MapEditorManager mapEditor;
  DeckBoxes decks;
  std::unique_ptr<BrowserForm> browser;

 private:
  TQuorbel& mBatchRoot;
};

// The maker the window run installs (SetShellWindowsMaker) after it named the main window, the
// tool windows' owner (null: none).
void SetToolWindowOwner(VM::PXG::ManagerContainer* owner);
std::unique_ptr<IShellWindows> MakeShellToolWindows(TQuorbel& root);

// The further tool windows' share of the above: the owner the window run named (null: none),
// and a manager's popup window made on first use at (left, top) and shown or hidden.
VM::PXG::ManagerContainer* GetToolWindowOwner();
void ShowManagerToolWindow(std::unique_ptr<ToolWindow>& window, VM::PXG::FormManager* manager,
                           VM::PXG::ManagerContainer* owner, int32_t left, int32_t top, const char* title, bool show);
bool IsToolWindowShown(const std::unique_ptr<ToolWindow>& window);

}  // namespace app
