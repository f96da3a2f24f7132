// The main window's menu bar.
#include "app/shell/MainMenu.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "control/TQuorbel.h"
#include "wka/KeyCodes.h"

namespace app {
namespace {

// Builds the main window's menu bar and later changes parts of it in place. BuildMainMenu fills
// the submenus and hangs them into the bar; the other routines find their items again by command
// number, not by kept handles. ReplaceRecentEnsembleItems knows the recent files by their number
// range at the head of the File menu, and RelabelSampleRateItems counts from the first rate item.
// The numbers and the order of the File menu therefore have to stay in step between building and
// updating.
constexpr int32_t kFirstRateItem = 1159;
// Texts shown until RelabelSampleRateItems writes real rates over them. The position gives the
// command: "Factor 1/1" at index 5 is 1164.
constexpr const char* kRateItems[] = {"Factor 1/4", "Factor 1/3", "Factor 1/2", "Factor 2/3",
                                      "Factor 3/4", "Factor 1/1", "Factor 4/3", "Factor 3/2",
                                      "Factor 2/1", "Factor 3/1", "Factor 4/1"};

// The layout submenus' items "Layout 1" to "Layout 8", from command first on.
void AddLayoutItems(VM::WKA::HMenu& menu, int32_t first) {
  // Eight is a limit of the numbering: the store items take 1313 to 1320 and the recall items 1321
  // to 1328. A ninth store item would share 1321 with the first recall item, a ninth recall item
  // 1329 with "Optimization On".
  for (int32_t n = 1; n <= 8; ++n) {
    char text[16];
    std::snprintf(text, sizeof text, "Layout %d", static_cast<int>(n));
    menu.insertItem(-1, text, first + n - 1, 0, 0);
  }
}

void AddToolWindowItems(VM::WKA::HMenu& view) {
  using VM::WKA::HMenu;
  // Opens with a separator, so the caller puts its own items in first.
  view.insertSeparator(-1);
  view.insertItem(-1, "Show Properties", 1230, 0, 0);
  view.insertItem(-1, "Browser", 1260, 0, 0);
  view.insertItem(-1, "Snapshots", 1261, 0, 0);
  view.insertItem(-1, "Map Editor", 1262, 0, 0);
  // The Player's and the Recorder's boxes; their texts follow whether they are shown.
  view.insertItem(-1, "Show Playerbox", 1258, 0, 0);
  view.insertItem(-1, "Show Recorderbox", 1259, 0, 0);
  view.insertItem(-1, "Fit Window to View", 1252, 0, 0);
  HMenu store, recall;
  store.create();
  recall.create();
  AddLayoutItems(store, 1313);
  AddLayoutItems(recall, 1321);
  view.insertSubMenu(-1, "Store Layout", store);
  view.insertSubMenu(-1, "Recall Layout", recall);
}

}  // namespace

constexpr int32_t kFirstRecentItem = 1021;

// The recent items at position `at` on, then their separator; nothing without any.
void InsertRecentEnsembleItems(VM::WKA::HMenu& file, const std::vector<std::string>& recent, int at) {
  // Returning here also leaves out the separator, which would otherwise lead the menu with nothing
  // above it.
  if (recent.empty()) return;
  // Entries past the limit are dropped, which keeps the commands inside the range that
  // ReplaceRecentEnsembleItems looks for.
  const size_t count = std::min(recent.size(), TQuorbel::kMaxRecentFiles);
  for (size_t i = 0; i < count; ++i) {
    // The text counts from 1 and the command from 0: the third entry reads "3 <path>" and has
    // command 1023.
    std::string text = std::to_string(i + 1) + " " + recent[i];
    // A negative position appends. Otherwise the position rises with i; inserting each item at the
    // same place would turn the list round.
    file.insertItem(at < 0 ? -1 : at + static_cast<int>(i), text.c_str(), kFirstRecentItem + static_cast<int32_t>(i),
                    0, 0);
  }
  file.insertSeparator(at < 0 ? -1 : at + static_cast<int>(count));
}

void AddRecentEnsembleItems(VM::WKA::HMenu& file, const std::vector<std::string>& recent) {
  InsertRecentEnsembleItems(file, recent, -1);
}

void ReplaceRecentEnsembleItems(VM::WKA::HMenu& file, const std::vector<std::string>& recent) {
  // The recent items lead the menu, followed by their separator.
  int removed = 0;
  // The count is tested first, so an empty menu is not asked for item 0. The loop ends at the
  // first item outside the range, such as "Batch Processing..." with 1006.
  while (file.getItemCount() > 0 && file.getItemId(0) >= kFirstRecentItem &&
         file.getItemId(0) < kFirstRecentItem + static_cast<int32_t>(TQuorbel::kMaxRecentFiles) &&
         file.getItemKind(0) == VM::WKA::kMenuItemCommand) {
    // Item 0 each time, as the remaining items move up.
    file.deleteItem(0);
    ++removed;
  }
  // The separator goes only if recent items stood before it; a menu that had none keeps its first
  // item.
  if (removed > 0 && file.getItemCount() > 0 && file.getItemKind(0) == VM::WKA::kMenuItemSeparator) file.deleteItem(0);
  InsertRecentEnsembleItems(file, recent, 0);
}

bool BuildMainMenu(VM::WKA::HMenu& menu, const std::vector<std::string>& recent) {
  using VM::WKA::HMenu;
  const uint32_t ctrl = VM::WKA::kCtrlBit;
  HMenu file, edit, settings, rates, system, view, help;
  // Each submenu is created before the first item goes in.
  for (HMenu* m : {&file, &edit, &settings, &rates, &system, &view, &help}) m->create();
  // ---- the recent ensembles, the tool windows and the window layouts
  AddRecentEnsembleItems(file, recent);
  // ---- batch processing
  file.insertItem(-1, "&Batch Processing...", 1006, 0, 0);
  file.insertItem(-1, "E&xit", 30002, 0, 0);
  // ---- undo and redo, their texts naming what they take back
  edit.insertItem(-1, "&Undo", 1050, 0, ctrl | 'Z');
  edit.insertItem(-1, "&Redo", 1051, 0, ctrl | 'Y');
  // --
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(kRateItems)); ++i)
    rates.insertItem(-1, kRateItems[i], kFirstRateItem + i, 0, 0);
  settings.insertSubMenu(-1, "&Sample Rate", rates);
  settings.insertSeparator(-1);
  settings.insertItem(-1, "MIDI Learn", 1228, 0, ctrl | 'T');
  // Protection and the kernel choice; their texts follow the state when the menu opens.
  settings.insertItem(-1, "Set Protected", 1234, 0, 0);
  settings.insertItem(-1, "Optimization On", 1329, 0, 0);
  // The work-folders dialog.
  settings.insertSeparator(-1);
  settings.insertItem(-1, "Folders...", 1264, 0, 0);
  // The OSC settings window.
  settings.insertItem(-1, "OSC Settings...", 1263, 0, 0);
  system.insertItem(-1, "Stop &Audio", 1200, 0, 0);
  system.insertSeparator(-1);
  system.insertItem(-1, "Audio + MIDI &Settings...", 1203, 0, 0);
  view.insertItem(-1, "Show &Hints", 1253, 0, ctrl | 'I');
  AddToolWindowItems(view);
  view.insertSeparator(-1);
  view.insertItem(-1, "Show Toolbox", 1303, 0, 0);
  help.insertItem(-1, "&About", 30003, 0, 0);
  menu.insertSubMenu(-1, "&File", file);
  menu.insertSubMenu(-1, "&Edit", edit);
  menu.insertSubMenu(-1, "Se&ttings", settings);
  menu.insertSubMenu(-1, "&System", system);
  menu.insertSubMenu(-1, "&View", view);
  menu.insertSubMenu(-1, "&?", help);
  return true;
}

void RelabelSampleRateItems(VM::WKA::HMenu menu, const std::vector<int32_t>& rates) {
  // The shorter list sets the end: three rates change 1159 to 1161, and the other items keep their
  // texts.
  for (size_t i = 0; i < rates.size() && i < std::size(kRateItems); ++i) {
    char text[32];
    std::snprintf(text, sizeof text, "%d Hz", rates[i]);
    // The menu passed in may be the whole bar, as from RelabelRootSampleRateMenu, with the rate
    // items down in a submenu of Settings; the command number finds them there.
    menu.modifyItemDeep(kFirstRateItem + static_cast<int32_t>(i), text);
  }
}

void RelabelRootSampleRateMenu(TQuorbel& root) {
  // 0 means the root has no main menu, so there is nothing to relabel.
  if (root.GetMainMenu() == 0) return;
  RelabelSampleRateItems(VM::WKA::HMenu(root.GetMainMenu()), root.GetRateSettings());
}

}  // namespace app
