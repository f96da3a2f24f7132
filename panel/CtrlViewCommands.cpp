// The panel views' context menu and commands.
#include <exception>
#include <string>
#include <vector>

#include "base/MessageBox.h"
#include "control/TQuorbel.h"
#include "io/TInOut.h"
#include "panel/ControlContainer.h"
#include "panel/CtrlView.h"
#include "panel/WaveformViewParams.h"
#include "structure/EnsembleServices.h"
#include "structure/ModuleServices.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/commands/CommandHistory.h"
#include "structure/files/StructureFiles.h"
#include "control/PropertyCommands.h"
#include "wka/Menu.h"

namespace {

// Builds a panel view's context menu from the module's type and answers the view commands through
// one handler that also reports their state. ShowContextMenu fills a popup, ApplyMenuStates asks
// HandleCommand about each id in modes 1 and 2, the container tracks the menu, and the chosen id
// returns to HandleCommand in mode 0. Ids alone link menu and handler, so a new item needs an
// answer in HandleCommand or in a derived view's override. Commands on tables, sample maps, tape
// audio and delay buffers are answered disabled here, apart from map editing and import on sample
// modules.
struct Item {
  const char* text;  // null: a separator
  int32_t id;
};

void AddItems(VM::WKA::HMenu& menu, const std::vector<Item>& items) {
  for (const Item& item : items) {
    if (item.text == nullptr) {
      menu.insertSeparator(-1);
    } else {
      menu.insertItem(-1, item.text, item.id, 0, 0);
    }
  }
}

// The name is read while the menu is built, so a module named Cutoff gets the item "Cutoff"
// Properties, quotes included.
void AddProperties(VM::WKA::HMenu& menu, const TSModul& m) {
  std::string text = "\"" + m.mName.ToStd() + "\" Properties";
  menu.insertItem(-1, text.c_str(), CtrlView::kCmdProperties, 0, 0);
}

struct SubMenu {
  const char* title;
  std::vector<Item> items;
};

void AddTableSubMenus(VM::WKA::HMenu& menu) {
  // Text after a tab is the shortcut label shown beside the item; it binds no key here.
  const SubMenu subs[] = {
      {"File", {{"Load Data into Table...", 4052}, {"Save Table Data", 4053}, {"Save Table Data As...", 4055},
                {"Reload Table Data", 4054}}},
      {"Show", {{"Show All", 4038}, {"Show Selection", 4039}, {nullptr, 0}, {"Next Y\t(Page Down)", 4050},
                {"Prev Y\t(Page Up)", 4051}}},
      {"Graph", {{"Pixel", 4046}, {"Line", 4047}, {"Fill", 4060}, {"Fill+Line", 4048}, {"2D", 4049},
                 {"2D Waveform", 4059}}},
      {"View", {{"Show Read Position", 4065}, {"Show Write Position", 4066}, {nullptr, 0},
                {"Show Horizontal Position Line", 4068}, {nullptr, 0}, {"Show Horizontal Scroll Bar", 4062},
                {"Show Vertical Scroll Bar", 4061}}},
      {"Select", {{"Select All\t(Ctrl+A)", 4043}, {"Select X All", 4044}, {"Select Y All", 4045}, {nullptr, 0},
                  {"Snap Selection To Grid", 4034}}},
      {"Process", {{"Mirror X", 4028}, {"Mirror Y", 4029}, {"Rotate/Add/Scale ...", 4031}, {"Trim Selection", 4021},
                   {nullptr, 0}, {"Delete Rows", 4022}, {"Insert Rows", 4023}, {nullptr, 0},
                   {"Quantize Draw Values To Step Size", 4035}, {"Set 2D Draw Value...", 4056}}},
  };
  for (const SubMenu& sub : subs) {
    VM::WKA::HMenu items;
    // A submenu that cannot be created is left out and the others are still added.
    if (!items.create()) continue;
    AddItems(items, sub.items);
    // The menu holds the submenu from here on.
    menu.insertSubMenu(-1, sub.title, items);
  }
}

bool IsTableModule(int32_t type) { return type == 208 || type == 421; }

// Commands that act on tables, sample maps, tapedeck audio and delay buffers.
bool IsDataCommand(int32_t id) {
  // The gaps at 4036, 4037 and 4064 are deliberate: HandleCommand tests this before its switch, so
  // a range that covered them would answer the table modes disabled and never reach their case.
  return (id >= 4001 && id <= 4004) || id == 4012 || (id >= 4020 && id <= 4035) || (id >= 4038 && id <= 4063) ||
         (id >= 4065 && id <= 4068) || id == 4080 || id == 4200;
}

}  // namespace

bool AnswerCommand(int32_t mode, int32_t* value, bool enabled, bool checked) {
  // A run passes through here too: mode 0 leaves value alone, so callers can end the run and the
  // query paths with the same return.
  if (value == nullptr) return true;
  if (mode == 1) *value = enabled ? 1 : 0;
  if (mode == 2) *value = checked ? 1 : 0;
  return true;
}

bool MuteSoloCommand(TSModul& m, TEnsemble* ensemble, int32_t id, int32_t mode, int32_t* value) {
  // Both flags are read before anything runs, as the commands below take the opposite of the
  // current state.
  const bool active = m.mFlags.Test(kFlagByte1, kFlag1Active);
  const bool solo = m.mFlags.Test(kFlagByte3, kFlag3Solo);
  // For 4009 the tick means active, not muted: a muted module answers 0 in mode 2.
  if (mode != 0) return AnswerCommand(mode, value, true, id == 4009 ? active : solo);
  CommandHistory* history = GetCommandHistory(ensemble);
  // False tells the caller that nothing was toggled, so it skips its own follow-up.
  if (history == nullptr) return false;
  // Both commands ask for the engine's rebuild themselves.
  if (id == 4009) history->execute(new SetMuteCmd(&m, !active));
  else history->execute(new SetSoloCmd(&m, !solo));
  return true;
}

// The types are tested in turn and one that matches no branch adds nothing, which ShowContextMenu
// takes as the sign to open no menu.
void BuildViewContextMenu(VM::WKA::HMenu& menu, const TSModul& m) {
  const int32_t type = m.mType;
  if (type == 440 || type == 441) {
    AddItems(menu, {{"Load Audio in Tapedeck...", 4001}, {"Reload Tapedeck Audio", 4002},
                    {"Export Tapedeck Audio...", 4003}, {"Overwrite Tapedeck Audio File", 4004}, {nullptr, 0},
                    {"Copy Data", 4025}, {"Cut Data", 4026}, {"Paste Data", 4027}, {nullptr, 0}});
    AddProperties(menu, m);
  } else if (type == 344) {
    AddItems(menu, {{"Save Delay Buffer...", 4080}, {nullptr, 0}});
    AddProperties(menu, m);
  } else if (IsTableModule(type)) {
    AddItems(menu, {{"Table Draw Mode", 4036}, {"Table Select Mode", 4037}, {"Table Control Mode", 4064}, {nullptr, 0}});
    AddTableSubMenus(menu);
    AddItems(menu, {{nullptr, 0}, {"Table Undo", 4020}, {nullptr, 0}, {"Copy Data", 4025}, {"Cut Data", 4026},
                    {"Paste Data", 4027}, {nullptr, 0}});
    AddProperties(menu, m);
  } else if (type >= 220 && type <= 227) {
    AddItems(menu, {{"Open Map Editor", 4012}, {"Load Audio/Map...", 4001}, {"AKAI Import", 4200}, {nullptr, 0},
                    {"Show Read Position", 4065}, {nullptr, 0}});
    AddProperties(menu, m);
  } else if (type == 20 || type == 22 || type == 23 || type == 24 || type == 25) {
    // These types get no Properties item, and 21 is not among them, so it has no menu.
    AddItems(menu, {{"MIDI Learn", CtrlView::kCmdMidiLearn}});
  }
}

// The point passed in is not used; the menu is placed from mRightClickPoint.
bool CtrlView::BuildContextMenu(const TPoint&) { return ShowContextMenu(); }

// False means no menu could be made for want of a module, a container or a menu handle. An empty
// menu and one closed without a choice both answer true.
bool CtrlView::ShowContextMenu() {
  if (mpModule == nullptr || mpContainer == nullptr) return false;
  VM::WKA::HPopupMenu menu;
  if (!menu.create()) return false;
  BuildViewContextMenu(menu, *mpModule);
  // A module whose views offer no command opens no menu.
  if (menu.getItemCount() == 0) return true;
  // The items show what this view's handler answers.
  ApplyMenuStates(menu);
  // The click point is added to the view's position: a view at (100, 40) clicked at (5, 6) opens
  // its menu at (105, 46) of the container.
  const TPoint at = GetPosition();
  int32_t chosen = 0;
  {
    // The container tracks the menu; the items keep this view's answers.
    const TrackedMenuScope scope(this);
    chosen = mpContainer->TrackPopupMenu(&menu, at.mX + mRightClickPoint.mX, at.mY + mRightClickPoint.mY);
  }
  // Runs after the tracking scope has closed; zero or less means nothing was chosen.
  if (chosen > 0) HandleCommand(chosen, 0, nullptr);
  return true;
}

// Descends into submenus, so the nested table items get their states as well; the entry that opens
// a submenu gets none itself.
void CtrlView::ApplyMenuStates(VM::WKA::HMenu& menu) {
  for (int i = 0; i < menu.getItemCount(); ++i) {
    VM::WKA::HMenu sub = menu.getSubMenu(i);
    if (sub.getHandle() != 0) {
      ApplyMenuStates(sub);
      continue;
    }
    const int32_t id = menu.getItemId(i);
    if (id <= 0) continue;
    int32_t enabled = 0, checked = 0;
    // An id the handler does not know returns false and its item stays as it was created.
    if (HandleCommand(id, 1, &enabled)) menu.enableItem(i, enabled != 0);
    if (HandleCommand(id, 2, &checked)) menu.checkItem(i, checked != 0);
  }
}

bool CtrlView::HandleCommand(int32_t id, int32_t mode, int32_t* value) {
  // Cleared first, so an id that is not handled leaves 0 and not the caller's old value.
  if (value != nullptr) *value = 0;
  TSModul* m = mpModule;
  TEnsemble* ensemble = m != nullptr ? m->mpEnsemble : nullptr;
  TQuorbel* root = GetRootController();
  const bool run = mode == 0;
  // Insert and library ids only run: a query such as 5000 in mode 1 returns false. They come
  // before the null check because the module is merely passed on.
  if (id >= 5000 && id <= 6999) return run && root != nullptr && root->InsertModule(id, m, true);
  if (id >= 8000 && id <= 11999) return run && root != nullptr && root->OpenStructureFromList(id, m);
  if (m == nullptr) return false;
  // This and the import below must stay ahead of IsDataCommand, which holds 4012 and 4200 too and
  // would answer them disabled for sample modules.
  if (id == 4012 && m->IsSampleModule()) {
    if (run && root != nullptr) root->OpenMapEditor(m);
    return AnswerCommand(mode, value, root != nullptr, false);
  }
  if (id == 4200 && m->IsSampleModule()) {
    if (run) m->ImportSamples();
    return AnswerCommand(mode, value, GetSampleImportHook() != nullptr, false);
  }
  if (IsDataCommand(id)) {
    // The views that hold tables, sample maps, tapedeck audio or delay buffers answer these
    // themselves; any other view has nothing to act on.
    return AnswerCommand(mode, value, false, false);
  }
  switch (id) {
    case kCmdProperties:
      if (run) OpenProperties();
      return AnswerCommand(mode, value, true, false);
    case 4005: {
      MemoryFile* clip = ensemble != nullptr ? ensemble->GetMemoryFile() : nullptr;
      const bool full = clip != nullptr && clip->usedSize() > 0;
      // The conditions are tested again for a run, since a command can arrive without its enabled
      // state having been asked for.
      if (run && full && !IsPanelLocked()) {
        try {
          // Rewinds the clipboard file, so the same content can be pasted again.
          clip->seek(0, 0);
          PasteStructure(m, *clip, 0);
          // Reached only when the paste did not throw; a failed paste goes to the message box
          // without an engine update. The ensemble is not null here, as the clip came from it.
          if (IAudioEngine* engine = ensemble->GetEngine()) engine->UpdateAfterChange(m);
        } catch (const std::exception& e) {
          ShowMessageTextOk(std::string(kPasteFailedPrefix) + e.what());
        }
      }
      return AnswerCommand(mode, value, !IsPanelLocked() && full, false);
    }
    case 4006:
    case 4007:
    case 4008:
    case 1550:
    case 1551:
      return AnswerCommand(mode, value, true, false);
    case 4009:
    case 4010:
      // Queries return true as well, so run is tested to keep a menu being opened from updating
      // the toolbox. Solo does not touch the toolbox.
      if (MuteSoloCommand(*m, ensemble, id, mode, value) && run && id == 4009 && root != nullptr) root->UpdateToolbox();
      return true;
    case kCmdMidiLearn:
      // Learn for this control: it is marked (selected) and learn goes on; a learn already on
      // stays on, so a second control's item, or this one after the Settings menu's, adds to it.
      if (run && root != nullptr && ensemble != nullptr) {
        // Select with clearOthers deselects the other modules, so a view already selected skips it
        // and a multiple selection survives.
        if (!IsSelected()) Select(true, true);
        if (ensemble->GetMidiLearn() == 0) root->ToggleMidiLearn();
      }
      return AnswerCommand(mode, value, true, ensemble != nullptr && ensemble->GetMidiLearn() != 0);
    case 4013:
      if (run && root != nullptr) root->ShowSnapshotsFor(m->mpInstr, true);
      return AnswerCommand(mode, value, true, false);
    case 4014:
    case 4015:
      // One case serves both ids: 4014 protects the ensemble and 4015 lifts the protection.
      if (run && ensemble != nullptr) ensemble->SetProtected(id == 4014);
      return AnswerCommand(mode, value, true, false);
    case 4036:
    case 4037:
    case 4064: {
      // Edit modes by id: 4036 is 1, 4037 is 2 and 4064 is 6. The tick compares the same number,
      // so at most one of the three is checked.
      const int32_t wanted = id == 4036 ? 1 : id == 4037 ? 2 : 6;
      TWaveformViewParams* params = FindViewParams<TWaveformViewParams>(m);
      if (run && params != nullptr) params->ChangeEditMode(wanted);
      return AnswerCommand(mode, value, true, params != nullptr && params->GetEditMode() == wanted);
    }
    case kCmdDelete:
      // Only marks the container instead of deleting here, as this call may come from a menu of a
      // view that would go.
      if (run && !IsPanelLocked() && mpContainer != nullptr) mpContainer->SetDeletePending(true);
      return AnswerCommand(mode, value, true, false);
    default:
      return false;
  }
}
