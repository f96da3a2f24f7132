// The texts of the main menu's items that follow the state: audio, undo and redo by name, the
// tool windows and the switches.
#include <string>

#include "control/ShellWindows.h"
#include "control/TQuorbel.h"
#include "engine/TModulMem.h"
#include "structure/TEnsemble.h"
#include "structure/commands/CommandHistory.h"

namespace {

// Goes through TStr because the string resources load into that type, while the menu texts are
// handed out as std::string.
std::string ResourceText(unsigned id) {
  TStr text;
  text.LoadResource(id);
  return text.ToStd();
}

}  // namespace

// Without an ensemble the answer is false, and the null test comes first so that the pointer is
// not followed.
bool TQuorbel::CanUndo() const { return mpEnsemble != nullptr && mpEnsemble->CanUndo(); }
bool TQuorbel::CanRedo() const { return mpEnsemble != nullptr && mpEnsemble->CanRedo(); }

// Returns false for an id whose text does not follow the state and then leaves text as it was;
// otherwise text is replaced. The show and hide texts name what a click would do, so a visible
// toolbox reads "Hide Toolbox".
bool TQuorbel::GetMenuItemText(int32_t id, std::string& text) const {
  // The return of true lets a case set its text and finish in one statement.
  auto pick = [&text](bool first, const char* a, const char* b) {
    text = first ? a : b;
    return true;
  };
  switch (id) {
    case 1050:
    case 1051: {
      // "&Undo" / "&Redo", and the name of what it would take back.
      CommandHistory* history = mpEnsemble != nullptr ? GetCommandHistory(mpEnsemble) : nullptr;
      // A missing ensemble or history falls back to the plain "&Undo" or "&Redo" from the
      // resources.
      if (history != nullptr)
        text = (id == 1050 ? history->getUndoMenuText() : history->getRedoMenuText()).ToStd();
      else
        text = ResourceText(id == 1050 ? 20164 : 20166);
      return true;
    }
    case 1200: text = ResourceText(IsAudioRunning() ? 3860 : 3857); return true;
    case 1303: return pick(IsToolboxShown(), "Hide Toolbox", "Show Toolbox");
    case 1258: return pick(IsPlayerBoxShown(), "Hide Playerbox", "Show Playerbox");
    case 1259: return pick(IsRecorderBoxShown(), "Hide Recorderbox", "Show Recorderbox");
    case 1230:
      // Without shell windows the properties count as hidden, so the item offers to show them.
      return pick(mpShellWindows != nullptr && mpShellWindows->IsPropertiesShown(), "Hide Properties", "Show Properties");
    case 1262:
      return pick(mpShellWindows != nullptr && mpShellWindows->IsMapEditorShown(), "Hide Map Editor", "Show Map Editor");
    case 1253: return pick(GetShowHints(), "Hide &Hints", "Show &Hints");
    // No ensemble counts as unprotected.
    case 1234: return pick(mpEnsemble != nullptr && mpEnsemble->IsProtected(), "Set Unprotected", "Set Protected");
    case 1329: return pick(AreVectorKernelsEnabled(), "Optimization Off", "Optimization On");
    default: return false;
  }
}
