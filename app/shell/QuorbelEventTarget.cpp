// The root controller's handler of the framework's events.
#include "app/shell/QuorbelEventTarget.h"

#include <string>

#include "app/shell/MainMenu.h"
#include "app/shell/QuorbelMainWindow.h"
#include "control/ShellWindows.h"
#include "control/TQuorbel.h"
#include "qb/FileName.h"
#include "qb/ProgramFileTypes.h"
#include "qb/Settings.h"
#include "structure/TEnsemble.h"
#include "wka/Application.h"
#include "wka/DragDrop.h"
#include "wka/Menu.h"

namespace app {
namespace {

// The menu item whose state the root controller's update answers.
VM::WKA::MenuItemRef* gUpdatedItem = nullptr;

void UpdateMenuItem(std::int32_t id, bool enabled, bool checked) {
  // The root may report a state for any id while it handles the update, so only a report for the
  // item now being asked about is applied. With no update in progress the pointer is null and the
  // call does nothing.
  if (gUpdatedItem == nullptr || gUpdatedItem->id != id) return;
  gUpdatedItem->setEnabled(enabled);
  gUpdatedItem->setChecked(checked);
}

// The text is fetched directly, but the enabled and tick states come back through UpdateMenuItem
// while HandleCommandEvent runs. The item pointer and the routine are therefore set just before
// that call and cleared right after it, so no pointer to the caller's item outlives the update. An
// item that only got a text still counts as answered.
bool UpdateItem(TQuorbel& root, VM::WKA::MenuItemRef& item) {
  std::string text;
  const bool hasText = root.GetMenuItemText(item.id, text);
  if (hasText) item.setText(text.c_str());
  gUpdatedItem = &item;
  SetMenuUpdateRoutine(UpdateMenuItem);
  const bool taken = root.HandleCommandEvent(TQuorbel::kEventMenuUpdate, item.id);
  SetMenuUpdateRoutine(nullptr);
  gUpdatedItem = nullptr;
  return taken || hasText;
}

// Null means either another kind of drag or data that is not a file name list, so callers need one
// test for both.
const VM::WKA::DragDropFileNameData* FilesOf(std::uint32_t kind, const VM::WKA::DragDropData* data) {
  return kind == VM::WKA::kDragTypeFiles ? dynamic_cast<const VM::WKA::DragDropFileNameData*>(data) : nullptr;
}

}  // namespace

bool HandleRootEvent(TQuorbel& root, QuorbelMainWindow* window, int id, void* data) {
  if (id == kEventOpenFile) {
    if (data == nullptr) return false;
    // Works on a copy, so detecting the type leaves the sender's file name as it was.
    VM::QB::FileName file = *static_cast<const VM::QB::FileName*>(data);
    if (file.type() == nullptr) file.detectType();
    if (file.type() != VM::QB::gFileTypeEnsemble) return false;
    root.OpenEnsemble(file);
    return true;
  }
  if (id == VM::WKA::kEventMenuItem && data != nullptr)
    return UpdateItem(root, *static_cast<VM::WKA::MenuItemRef*>(data));
  // A command the root does not take falls through to the file drop handler, which returns false
  // for its id.
  if (id == VM::WKA::kEventCommand && data != nullptr &&
      root.HandleCommandEvent(TQuorbel::kEventExecute, static_cast<VM::WKA::CommandEvent*>(data)->id))
    return true;
  if (id == VM::WKA::kEventMayQuit) {
    // Quitting is always allowed, after every window's place was kept. What the shutdown
    // stores from here on reaches the settings file in one write, when the store is released.
    if (VM::QB::gSettings != nullptr) VM::QB::gSettings->holdWrites();
    // Must follow holdWrites, or the placements would be written to the file separately from the
    // rest.
    KeepWindowPlacements(root, window);
    if (data != nullptr) *static_cast<bool*>(data) = true;
    return true;
  }
  return HandleRootFileDrop(root, window, id, data);
}

bool HandleRootFileDrop(TQuorbel& root, platform::EventTarget* dropTarget, int id, void* data) {
  if (data == nullptr) return false;
  if (id == VM::WKA::kEventDragOver) {
    auto* state = static_cast<VM::WKA::DragState*>(data);
    const auto* files = FilesOf(state->kind, state->data);
    if (files == nullptr || !files->containsType(VM::QB::gFileTypeEnsemble)) return false;
    // Set only once an ensemble file is found; a refused drag leaves the target untouched.
    state->target = dropTarget;
    return true;
  }
  if (id != VM::WKA::kEventDrop) return false;
  const auto* drop = static_cast<const VM::WKA::DropRecord*>(data);
  const auto* files = FilesOf(drop->kind, drop->data);
  size_t position = 0;
  VM::QB::FileName file;
  // The search starts at position 0 and skips other types: a list of notes.txt and demo.ens opens
  // demo.ens.
  if (files == nullptr || !files->nextOfType(VM::QB::gFileTypeEnsemble, position, file)) return false;
  root.OpenEnsemble(file);
  return true;
}

void KeepWindowPlacements(TQuorbel& root, QuorbelMainWindow* window) {
  if (window != nullptr) window->keepPlacement();
  root.KeepToolWindowPlacements();
}

void RefreshRecentMenu(TQuorbel& root) {
  VM::WKA::Application* application = VM::WKA::Application::getInstance();
  if (root.GetMainMenu() == 0 || application == nullptr) return;
  VM::WKA::HMenu bar(root.GetMainMenu());
  // The File menu is found by position, as the bar's first entry, so an empty bar or a plain first
  // item ends the refresh.
  if (bar.getItemCount() == 0 || bar.getItemKind(0) != VM::WKA::kMenuItemSubMenu) return;
  VM::WKA::HMenu file = bar.getSubMenu(0);
  ReplaceRecentEnsembleItems(file, root.GetRecentFiles());
}

}  // namespace app
