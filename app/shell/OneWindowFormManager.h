// The main window's form manager: three areas inside the one window of the program — a top bar
// (the toolbox), a tool pane on the left showing the browser or the snapshot window, and the main
// view area showing one panel view at a time. It sizes them, fits the window to them, passes
// commands to the current view and shuts the root controller down when the window goes.
#pragma once

#include <cstdint>
#include <vector>

#include "control/MainWindowAreas.h"
#include "pxg/FormManager.h"
#include "pxg/ManagerContainer.h"
#include "pxg/ScrollableForm.h"
#include "pxg/StackedForm.h"

class TQuorbel;

namespace app {

// The areas and the views, with the sizing rules; the window side (sizes, places, the window's
// state) comes from the form manager that derives from it.
class OneWindowFormManagerBase : public IMainWindowAreas {
 public:
  // The form ids the tool pane takes, and those that become the top bar.
  static constexpr uint32_t kBrowserFormId = 95;
  static constexpr uint32_t kSnapshotFormId = 96;
  static bool IsTopBarFormId(uint32_t id) { return id == 1 || id == 127 || id == 154 || id == 158; }

  OneWindowFormManagerBase();
  ~OneWindowFormManagerBase() override;
  OneWindowFormManagerBase(const OneWindowFormManagerBase&) = delete;
  OneWindowFormManagerBase& operator=(const OneWindowFormManagerBase&) = delete;

  // ---- the window side
  virtual TPoint contentSize() = 0;
  // The client size of the maximised window: the window's own when maximised, otherwise the
  // largest one the work area allows it.
  virtual TPoint availableSize() = 0;
  // The client width the window's menu bar and the top bar's controls need (0: no need).
  virtual int32_t minimumWindowWidth() { return 0; }
  bool isMaximised() override = 0;
  virtual bool isMainAreaResizable() { return mMainArea.resizable(); }
  // Size, place and show forms of the window, and repaint all of it.
  virtual void sizeForm(VM::PXG::Form* form, int32_t width, int32_t height) = 0;
  virtual void placeForm(VM::PXG::Form* form, const TPoint& at) = 0;
  virtual void showFormInWindow(VM::PXG::Form* form, bool show) = 0;
  virtual void repaintWindow() = 0;
  // Takes the toolbox as the top bar (answers false: the window adds it as usual) and the
  // browser and snapshot forms into the tool pane (true when the pane holds it); other ids false.
  virtual bool claimForm(VM::PXG::Form* form, uint32_t formId, bool show);

  // ---- the tool pane and the top bar
  void showToolPane(bool show) override;
  bool isToolPaneShown() const override { return mToolPane.active(); }
  void showBrowserPane() { showPane(mBrowserForm); }
  void showSnapshotPane() { showPane(mSnapshotForm); }
  bool isBrowserPaneShown() const { return paneShows(mBrowserForm); }
  bool isSnapshotPaneShown() const { return paneShows(mSnapshotForm); }
  void showTopBar(bool show) override;
  bool isTopBarShown() const { return topBar() != nullptr && mTopBar->active(); }

  // ---- views, most recently shown first
  // Sizes the view to the area, then adds it shown (the area owns it from then on).
  void addView(VM::PXG::ScrollableForm* view) override;
  // Puts the view first and shows it in the area.
  void showView(VM::PXG::ScrollableForm* view) override;
  // Takes the view out of the area, which deletes it, and shows the view shown before it.
  void removeView(VM::PXG::ScrollableForm* view) override;
  const std::vector<VM::PXG::ScrollableForm*>& views() const { return mViews; }
  // The view the area shows, or null.
  VM::PXG::ScrollableForm* currentView() const;

  // ---- layout
  void sizeMainArea(int32_t mode) override;
  // The areas laid out again after the form changed (null: nothing in particular).
  void relayout(VM::PXG::Form* form);

  VM::PXG::Form* topBar() const;
  VM::PXG::StackedForm& toolPane() { return mToolPane; }
  VM::PXG::StackedForm& mainArea() { return mMainArea; }
  TPoint rememberedSize() const { return mRemembered; }

 protected:
  // Every view leaves the list and the area, which deletes it.
  void dropViews();
  void showPane(VM::PXG::Form* form);
  bool paneShows(VM::PXG::Form* form) const;
  // The form while the tool pane still holds it.
  VM::PXG::Form* paneForm(VM::PXG::Form* form) const;
  virtual bool holdsTopBar(const VM::PXG::Form* form) const = 0;

  VM::PXG::Form* mTopBar = nullptr;  // the toolbox, shown across the top
  VM::PXG::StackedForm mToolPane;
  VM::PXG::Form* mBrowserForm = nullptr;
  VM::PXG::Form* mSnapshotForm = nullptr;
  VM::PXG::StackedForm mMainArea;
  TPoint mRemembered{-1, -1};
  TPoint mSaved{-1, -1};
  std::vector<VM::PXG::ScrollableForm*> mViews;
};

class OneWindowFormManager : public VM::PXG::FormManager, public OneWindowFormManagerBase {
 public:
  // The root controller (not owned) hears of the areas through SetMainWindowAreas.
  explicit OneWindowFormManager(TQuorbel* root);
  ~OneWindowFormManager() override;

  // Makes a manager the window's own (owned by it), initialises it and gives the main view area
  // the client rectangle's size (none when it is empty); a window created afterwards without a
  // size takes that content size. Resizes of the window then resize the area.
  static OneWindowFormManager* attach(VM::PXG::ManagerContainer& window, TQuorbel* root, const TRect& client);

  // Once: the tool pane (208 x 400) hidden and the main view area (600 x 400) shown, then the
  // first layout.
  void initForms();
  bool initialised() const { return mInitialised; }
  bool wasMaximised() const { return mWasMaximised; }

  // Offers the form to claimForm first; only an unclaimed form is loaded and added below.
  size_t loadAndAddFormBelow(VM::PXG::Form* form, uint32_t formId, bool show) override;
  // Once initialised the areas are laid out by relayout instead of stacked.
  void arrangeForms(VM::PXG::Form* form) override;
  // The window's destruction shuts the root controller down; a resize by the user resizes the
  // main view area; commands 1200 to 1299 go to the current view (once) and answer its answer.
  bool onEvent(int id, void* data) override;
  void onFormDestroyed(VM::PXG::Form* form) override;

  TPoint contentSize() override { return getContentSize(); }
  TPoint availableSize() override;
  int32_t minimumWindowWidth() override;
  bool isMaximised() override;
  void sizeForm(VM::PXG::Form* form, int32_t width, int32_t height) override;
  void placeForm(VM::PXG::Form* form, const TPoint& at) override { moveForm(form, at); }
  void showFormInWindow(VM::PXG::Form* form, bool show) override { showForm(form, show); }
  void repaintWindow() override;

 protected:
  bool holdsTopBar(const VM::PXG::Form* form) const override { return contains(form); }

 private:
  bool mInitialised = false;
  bool mWasMaximised = true;
  TQuorbel* mRoot;
};

}  // namespace app
