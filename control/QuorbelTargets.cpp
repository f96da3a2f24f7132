// The root controller's current object and the tool windows that follow it: the properties
// window, the sample-map editor and the snapshot window.
#include "control/ShellWindows.h"
#include "control/SnapshotWindow.h"
#include "control/TQuorbel.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"

namespace {

// The module is only compared by address, never read. Once found is set it stays set, and the
// visitor returns false from then on to end the walk.
bool InSubtree(const TSModul* module, TSModul* subtree) {
  if (module == nullptr || subtree == nullptr) return false;
  bool found = false;
  subtree->Walk([&](TSModul* m) {
    found = found || m == module;
    return !found;
  });
  return found;
}

}  // namespace

void TQuorbel::SetPropertiesTarget(TSModul* object, bool show) {
  if (object == nullptr) return;
  // The target is remembered even with no window to show it, since RefreshProperties and
  // OnModulesLeaving work from it.
  mpPropertiesTarget = object;
  if (mpShellWindows == nullptr) return;
  // This comes before the return below, so an open map editor follows a sample module even while
  // the properties window stays hidden.
  if (object->IsSampleModule() && mpShellWindows->IsMapEditorShown()) mpShellWindows->SetMapEditorModule(object);
  if (!show && !mpShellWindows->IsPropertiesShown()) return;
  mpShellWindows->SetPropertiesObject(object);
  if (show) mpShellWindows->ShowProperties(true);
}

void TQuorbel::HidePropertiesFor(TSModul* object) {
  if (mpShellWindows == nullptr || object == nullptr || object != mpPropertiesTarget) return;
  if (mpShellWindows->IsPropertiesShown()) mpShellWindows->ShowProperties(false);
}

void TQuorbel::RefreshProperties(TSModul* module) {
  if (mpShellWindows == nullptr || mpPropertiesTarget == nullptr) return;
  // A null module means any change, and refreshes whatever the target is; a module other than the
  // target is ignored.
  if (module != nullptr && module != mpPropertiesTarget) return;
  if (mpShellWindows->IsPropertiesShown()) mpShellWindows->SetPropertiesObject(mpPropertiesTarget);
}

void TQuorbel::SetMapEditorModule(TSModul* module) {
  if (mpShellWindows != nullptr && mpShellWindows->IsMapEditorShown()) mpShellWindows->SetMapEditorModule(module);
}

void TQuorbel::SetMapEditorSample(void* entry) {
  // An editor without a module takes no entry: the entry's map is left as it is.
  if (mpShellWindows != nullptr && mpShellWindows->IsMapEditorShown() && mpShellWindows->GetMapEditorForward())
    mpShellWindows->SelectMapEditorSample(entry);
}

// The entry gets through only if the editor follows, is shown and takes forwarded entries; the
// last two are tested in SetMapEditorSample.
void TQuorbel::UpdateMapEditorSample(void* entry) {
  if (mpShellWindows != nullptr && mpShellWindows->GetMapEditorFollow()) SetMapEditorSample(entry);
}

void TQuorbel::DeliverMapEditorNotice() {
  if (mpShellWindows == nullptr || !mpShellWindows->IsMapEditorShown()) return;
  TSModul* module = mpShellWindows->GetMapEditorModule();
  // The exchange reads and clears the flag in one step, so a notice raised after it stays pending
  // for the next call, and several raised before it are delivered as one. A hidden editor returns
  // earlier and leaves the flag set.
  if (module == nullptr || !module->mMapEditorPending.exchange(false, std::memory_order_acq_rel)) return;
  UpdateMapEditorSample(mpShellWindows->GetMapEditorPlayedEntry());
}

void TQuorbel::OnModulesLeaving(TSModul* subtree) {
  if (subtree == nullptr) return;
  if (InSubtree(mpPropertiesTarget, subtree)) {
    // Hiding must come before the target is cleared, because HidePropertiesFor acts only on the
    // current target.
    HidePropertiesFor(mpPropertiesTarget);
    mpPropertiesTarget = nullptr;
    if (mpShellWindows != nullptr) mpShellWindows->SetPropertiesObject(nullptr);
  }
  if (mpShellWindows != nullptr && InSubtree(mpShellWindows->GetMapEditorModule(), subtree))
    mpShellWindows->SetMapEditorModule(nullptr);
  if (mpShellWindows != nullptr) mpShellWindows->BrowserModulesLeaving(subtree);
  // The visitor returns true throughout, so instruments nested inside the leaving subtree are
  // reported as well as outer ones.
  subtree->Walk([this](TSModul* m) {
    if (m->mType == kTypeInstrument) OnInstrumentRemoved(m);
    return true;
  });
}

void TQuorbel::OnInstrumentRemoved(TSModul* module) {
  ISnapshotWindow* window = mpSnapshotForm.get();
  if (window == nullptr || module == nullptr || !window->IsShown()) return;
  // A window without an instrument and a module without one would compare equal, so the null case
  // is ruled out separately.
  if (window->GetInstrument() != module->mpInstr || module->mpInstr == nullptr) return;
  TSModul* root = mpEnsemble != nullptr ? mpEnsemble->GetRootModule() : nullptr;
  // The window falls back to the root's instrument, or to none when the root itself is the module
  // being removed.
  window->SetInstrument(root != nullptr && root != module ? root->mpInstr : nullptr);
}

void TQuorbel::OnModuleRenamed(TSModul* module) {
  if (module == nullptr) return;
  if (module->mType == kTypeInstrument && mpSnapshotForm != nullptr && mpSnapshotForm->IsShown())
    mpSnapshotForm->Refresh();
  if (mpShellWindows != nullptr) mpShellWindows->BrowserModuleRenamed(module);
}

// ---- the snapshot window

void TQuorbel::RefreshSnapshotsAfterLoad(TInstr* instrument) {
  // The instrument is set whether or not the window is shown, and even without an ensemble; only
  // the view updates below need one.
  if (mpSnapshotForm != nullptr) mpSnapshotForm->SetInstrument(instrument);
  if (mpEnsemble == nullptr || mpEnsemble->GetRootModule() == nullptr) return;
  mpEnsemble->GetRootModule()->Walk([](TSModul* m) {
    if (m->mType == kTypeInstrument) m->UpdateViews(256);
    return true;
  });
}
