// The root controller's shell operations: the floating tool windows, the recent ensembles, the
// numbered window layouts, the main view area's size and the snapshot commands of the panel
// views.
#include <cstdio>

#include "control/MainWindowAreas.h"
#include "control/ShellWindows.h"
#include "control/TQuorbel.h"
#include "qb/SettingFunctions.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"

namespace {

// Stays null until a maker is set, so users of the getter have to expect null.
TQuorbelShellWindowsMaker gShellMaker = nullptr;

// The stored names count from 1 while the list counts from 0: index 0 becomes "Recent Ensemble 1".
// The buffer has room for any int, as 16 characters of text, up to 11 of number and the final zero
// make 28.
TStr RecentSettingName(size_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "Recent Ensemble %d", static_cast<int>(index + 1));
  return TStr(name);
}

}  // namespace

void SetShellWindowsMaker(TQuorbelShellWindowsMaker maker) { gShellMaker = maker; }
TQuorbelShellWindowsMaker GetShellWindowsMaker() { return gShellMaker; }

// Takes ownership of the new windows; null just removes the present ones. The old tool windows are
// closed first, while their object still exists, because the assignment destroys it.
void TQuorbel::SetShellWindows(std::unique_ptr<IShellWindows> windows) {
  if (mpShellWindows != nullptr) mpShellWindows->CloseToolWindows();
  mpShellWindows = std::move(windows);
}

// The target is a plain pointer and keeps no module alive, so it must be dropped here and in both
// windows before the modules go away.
void TQuorbel::ReleaseToolWindowTargets() {
  mpPropertiesTarget = nullptr;
  if (mpShellWindows != nullptr) {
    mpShellWindows->SetPropertiesObject(nullptr);
    mpShellWindows->SetMapEditorModule(nullptr);
  }
}

// Null stands for the root module. The target is stored even when there are no windows, so a later
// toggle can use it, and the window gets its object before it is shown.
void TQuorbel::ShowProperties(TSModul* module) {
  if (module == nullptr && mpEnsemble != nullptr) module = mpEnsemble->GetRootModule();
  mpPropertiesTarget = module;
  if (mpShellWindows == nullptr) return;
  mpShellWindows->SetPropertiesObject(module);
  mpShellWindows->ShowProperties(true);
}

// Hiding keeps the target, so the next toggle opens the window on the same module, or on the root
// module if none was set.
void TQuorbel::ToggleProperties() {
  if (mpShellWindows == nullptr) return;
  if (mpShellWindows->IsPropertiesShown())
    mpShellWindows->ShowProperties(false);
  else
    ShowProperties(mpPropertiesTarget);
}

void TQuorbel::OpenRecentEnsemble(int32_t n) {
  // n counts from 0: with five entries 4 opens the last one, and 5 or -1 does nothing. The test
  // for negative values comes before the conversion to an unsigned type.
  if (n < 0 || static_cast<size_t>(n) >= mRecentFiles.size()) return;
  VM::QB::FileName file(mRecentFiles[static_cast<size_t>(n)]);
  file.detectType();
  OpenEnsemble(file);
}

// Writes each of the kMaxRecentFiles names, the unused ones as empty strings. Otherwise entries of
// an older, longer list would stay in the settings and come back on loading.
void TQuorbel::SaveRecentEnsembles() const {
  for (size_t i = 0; i < kMaxRecentFiles; ++i)
    WriteSettingString(RecentSettingName(i), TStr::FromStd(i < mRecentFiles.size() ? mRecentFiles[i] : std::string()));
}

void TQuorbel::LoadRecentEnsembles() {
  mRecentFiles.clear();
  for (size_t i = 0; i < kMaxRecentFiles; ++i) {
    // A missing setting reads as empty, just like one cleared by the save, and either ends the
    // list.
    const std::string path = ReadSettingString(RecentSettingName(i), TStr("")).ToStd();
    // The list is stored without gaps; a repeated entry is kept once.
    if (path.empty()) break;
    // A repeated path is skipped but does not end the loop: a, b, a, c loads as a, b, c, with the
    // first place kept.
    bool known = false;
    for (const std::string& kept : mRecentFiles) known = known || kept == path;
    if (!known) mRecentFiles.push_back(path);
  }
}

// Leaves a maximised window alone, unlike ResizeMainArea, which sizes the area in either state.
void TQuorbel::FitMainAreaToView() {
  if (mpMainWindowAreas != nullptr && !mpMainWindowAreas->isMaximised()) mpMainWindowAreas->sizeMainArea(1);
}

void TQuorbel::ResizeMainArea() {
  if (mpMainWindowAreas != nullptr) mpMainWindowAreas->sizeMainArea(1);
}

// Opens the editor on the current properties target; OpenMapEditor turns anything but a sample
// module into none.
void TQuorbel::ToggleMapEditor() {
  if (mpShellWindows == nullptr) return;
  if (mpShellWindows->IsMapEditorShown())
    mpShellWindows->ShowMapEditor(false);
  else
    OpenMapEditor(mpPropertiesTarget);
}

// A module that is not a sample module still opens the editor, but with no module in it. The
// window is shown first and then told its module.
void TQuorbel::OpenMapEditor(TSModul* module) {
  if (module != nullptr && !module->IsSampleModule()) module = nullptr;
  if (mpShellWindows == nullptr) return;
  mpShellWindows->ShowMapEditor(true);
  mpShellWindows->SetMapEditorModule(module);
}

// Both parts are stored under the same number, so that one recall finds them together.
void TQuorbel::StoreWindowLayout(int32_t n) {
  StoreStructureViewLayout(n);
  StoreToolWindowLayout(n);
}

void TQuorbel::StoreNewSnapshot() {
  TInstr* instr = GetCurrentInstr();
  // A negative current snapshot means there is none, and then nothing is stored.
  if (instr == nullptr || instr->GetCurrentSnapshot() < 0) return;
  // With slots 0, 1 and 3 filled and "Lead 3" as the last name, this stores "Lead 4" in slot 2.
  // When the bank is full, StoreSnapshot asks whether to create a new one.
  instr->StoreSnapshot(instr->FirstFreeSlot(), instr->NextSnapshotName(), true, 1);
}

void TQuorbel::ToggleSnapshotCompare() {
  TInstr* instr = GetCurrentInstr();
  if (instr == nullptr) return;
  // Passes the opposite of the present state: true while mCompare is 0, false otherwise.
  instr->CompareSnapshot(instr->mCompare == 0);
}

// ---- the Player's and the Recorder's boxes

bool TQuorbel::IsPlayerBoxShown() const {
  return mpShellWindows != nullptr && mpShellWindows->IsDeckBoxShown(IShellWindows::kPlayerBox);
}

bool TQuorbel::IsRecorderBoxShown() const {
  return mpShellWindows != nullptr && mpShellWindows->IsDeckBoxShown(IShellWindows::kRecorderBox);
}

void TQuorbel::TogglePlayerBox() {
  // The new state is derived from what the window reports and not from a copy kept here, so a box
  // closed by other means does not upset the toggle.
  if (mpShellWindows != nullptr) mpShellWindows->ShowDeckBox(IShellWindows::kPlayerBox, !IsPlayerBoxShown());
}

void TQuorbel::ToggleRecorderBox() {
  if (mpShellWindows != nullptr) mpShellWindows->ShowDeckBox(IShellWindows::kRecorderBox, !IsRecorderBoxShown());
}

void TQuorbel::ShowBrowser(bool front) {
  if (mpShellWindows != nullptr) mpShellWindows->ShowBrowser(front);
}

// Both pointers are tested here, so callers may notify without windows or with a null module.
void TQuorbel::NotifySelected(TSModul* module) {
  if (mpShellWindows != nullptr && module != nullptr) mpShellWindows->BrowserSelectModule(module);
}

void TQuorbel::NotifyDeselected(TSModul* module) {
  if (mpShellWindows != nullptr && module != nullptr) mpShellWindows->BrowserDeselectModule(module);
}

void TQuorbel::NotifyInPortChanged(TInPort* port) {
  if (mpShellWindows != nullptr && port != nullptr) mpShellWindows->BrowserInPortRenamed(port);
}

void TQuorbel::NotifyOutPortChanged(TOutPort* port) {
  if (mpShellWindows != nullptr && port != nullptr) mpShellWindows->BrowserOutPortRenamed(port);
}

void TQuorbel::RefreshBrowserStructure() {
  if (mpShellWindows != nullptr) mpShellWindows->BrowserStructureChanged();
}

void TQuorbel::RefreshFolderBrowsers() {
  if (mpShellWindows != nullptr) mpShellWindows->RefreshFolderBrowsers();
}
