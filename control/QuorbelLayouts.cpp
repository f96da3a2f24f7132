// The root controller's stored window layouts: per screen set, layout 0 is kept in the ensemble
// file and layouts 1 to 8 are the numbered ones. What the records say reaches the current records,
// the main window's tool pane, the toolbox and the structure views.
#include <utility>

#include "control/MainWindowAreas.h"
#include "control/ShellWindows.h"
#include "control/TQuorbel.h"
#include "qb/SettingFunctions.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/commands/ViewHooks.h"

namespace {

bool IsLayoutNumber(int32_t n) { return n >= 0 && n < TEnsemble::kLayouts; }

// The ensemble's root module when it is an instrument.
TSModul* RootInstrument(const TEnsemble* ensemble) {
  TSModul* root = ensemble != nullptr ? ensemble->GetRootModule() : nullptr;
  return root != nullptr && root->mType == kTypeInstrument ? root : nullptr;
}

}  // namespace

bool TQuorbel::RestoreWindowSettings() const { return GetRestoreWindowSettings(); }

void TQuorbel::StoreToolWindowLayout(int32_t n) {
  // The tool windows keep their state in the current records; with stored layouts applied these
  // go into layout n (n = -1 keeps only the current records).
  if (IsBatchMode() || mpEnsemble == nullptr) return;
  // The Player's and the Recorder's boxes that exist keep their state in their current records.
  if (mpShellWindows != nullptr) {
    mpShellWindows->StoreDeckBox(IShellWindows::kPlayerBox, mpEnsemble->CurrentPlayerBox());
    mpShellWindows->StoreDeckBox(IShellWindows::kRecorderBox, mpEnsemble->CurrentRecorderBox());
  }
  // The properties window and the snapshot window that exist write where they are.
  if (mpShellWindows != nullptr) mpShellWindows->KeepPlacements(*mpEnsemble);
  StoreSnapshotWindowPlacement();
  if (!IsLayoutNumber(n) || !RestoreWindowSettings()) return;
  TEnsemble::LayoutSet& set = mpEnsemble->GetLayoutSet(mpEnsemble->GetCurrentLayoutSet());
  set.browser[n] = mpEnsemble->CurrentBrowser();
  set.snapshot[n] = mpEnsemble->CurrentSnapshotWindow();
  set.playerBox[n] = mpEnsemble->CurrentPlayerBox();
  set.recorderBox[n] = mpEnsemble->CurrentRecorderBox();
  set.ctrlBox[n] = mpEnsemble->CurrentCtrlBox();
  set.modPrpWnd[n] = mpEnsemble->CurrentModPrpWnd();
}

void TQuorbel::StoreStructureViewLayout(int32_t n) {
  if (IsBatchMode() || !IsLayoutNumber(n)) return;
  if (TSModul* root = RootInstrument(mpEnsemble)) {
    GetStructureViewHooks().StoreViewLayout(root, n);
    root->StoreRootPanelLayout(n);
  }
}

void TQuorbel::ApplyToolWindowLayout(int32_t n) {
  if (mpEnsemble == nullptr || !IsLayoutNumber(n)) return;
  TEnsemble::LayoutSet& set = mpEnsemble->GetLayoutSet(mpEnsemble->GetCurrentLayoutSet());
  const bool restore = RestoreWindowSettings();
  // A record that is not valid is not applied.
  if (restore) {
    if (set.browser[n].IsValid()) {
      mpEnsemble->CurrentBrowser() = set.browser[n];
      if (mpShellWindows != nullptr) mpShellWindows->ApplyBrowserLayout(mpEnsemble->CurrentBrowser(), n > 0);
    }
    if (set.snapshot[n].IsValid()) {
      mpEnsemble->CurrentSnapshotWindow() = set.snapshot[n];
      RecallSnapshotWindowPlacement();
    }
  }
  // Both tool forms hidden in the layout: the pane that shows them closes.
  if (set.browser[n].IsValid() && set.snapshot[n].IsValid() && set.browser[n].mVisible == 0 &&
      set.snapshot[n].mVisible == 0 && mpMainWindowAreas != nullptr)
    mpMainWindowAreas->showToolPane(false);
  if (restore) {
    const std::pair<TToolWndProperty*, const TToolWndProperty*> floating[] = {
        {&mpEnsemble->CurrentPlayerBox(), &set.playerBox[n]},
        {&mpEnsemble->CurrentRecorderBox(), &set.recorderBox[n]},
        {&mpEnsemble->CurrentCtrlBox(), &set.ctrlBox[n]},
        {&mpEnsemble->CurrentModPrpWnd(), &set.modPrpWnd[n]}};
    for (const auto& [current, stored] : floating)
      if (stored->IsValid()) *current = *stored;
    if (mpShellWindows != nullptr) {
      if (set.playerBox[n].IsValid()) mpShellWindows->ApplyDeckBox(IShellWindows::kPlayerBox, set.playerBox[n]);
      if (set.recorderBox[n].IsValid()) mpShellWindows->ApplyDeckBox(IShellWindows::kRecorderBox, set.recorderBox[n]);
      if (set.modPrpWnd[n].IsValid()) mpShellWindows->ApplyPropertiesPlacement(set.modPrpWnd[n]);
    }
  }
}

void TQuorbel::RecallWindowLayout(int32_t n, int32_t flag) {
  if (!IsLayoutNumber(n)) return;
  ApplyToolWindowLayout(n);
  if (n == 0) ShowToolbox(true);
  if (TSModul* root = RootInstrument(mpEnsemble)) {
    GetStructureViewHooks().RecallViewLayout(root, n, flag);
    root->RecallLayout(n, flag);
  }
}
