// What the root controller reaches of the program's floating tool windows: the properties window
// and the sample-map editor. The window run (above this library) installs a maker with
// SetShellWindowsMaker; the root controller makes them at its start-up and closes them at
// shutdown. Without a maker (headless runs, the batch root, the plugin) there are none and every
// window operation of the root controller does nothing.
#pragma once

#include <memory>

class TEnsemble;
class TQuorbel;
class TSModul;
class TInPort;
class TOutPort;
class TToolWndProperty;
class BrowserProperty;

class IShellWindows {
 public:
  virtual ~IShellWindows() = default;
  // The properties window: shown or hidden (the first call creates it), the object it shows.
  virtual void ShowProperties(bool show) = 0;
  virtual bool IsPropertiesShown() = 0;
  virtual void SetPropertiesObject(TSModul* module) = 0;
  // The sample-map editor: shown or hidden (the first call creates it), its sample module.
  virtual void ShowMapEditor(bool show) = 0;
  virtual bool IsMapEditorShown() = 0;
  virtual void SetMapEditorModule(TSModul* module) = 0;
  virtual TSModul* GetMapEditorModule() { return nullptr; }
  // Whether the editor follows the selected entry.
  virtual bool GetMapEditorFollow() { return false; }
  // Whether the editor takes changed entries from the root controller (while it shows a module).
  virtual bool GetMapEditorForward() { return false; }
  // An entry of a sample map (a TAudioFileMapEntry): the only selected one of its map, the map's
  // current entry, and the editor's entry. Null does nothing.
  virtual void SelectMapEditorSample(void* entry) {}
  // The current entry of the map of the editor's module (null when none).
  virtual void* GetMapEditorCurrentEntry() { return nullptr; }
  // The entry the editor's module played last (null when none).
  virtual void* GetMapEditorPlayedEntry() { return nullptr; }
  // Closes both windows; safe to run again.
  virtual void CloseToolWindows() = 0;
  // The windows that exist write whether they are shown and where into the ensemble's current
  // tool-window records (valid from then on).
  virtual void KeepPlacements(TEnsemble& ensemble) {}
  // A valid record of the properties window applied to it when it exists (place and shown).
  virtual void ApplyPropertiesPlacement(const TToolWndProperty& record) {}
  // Whether the browser or a deck box exists (its settings are kept at quit). The snapshot
  // window is the root controller's own.
  enum class PaneWindow { kBrowser, kPlayerBox, kRecorderBox };
  virtual bool Exists(PaneWindow window) { return false; }

  // The Player's box (kPlayerBox) and the Recorder's (kRecorderBox): shown or hidden (the first
  // show creates it), whether it is shown, its state stored into a record when it exists, and
  // a valid record applied to it when it exists.
  enum DeckBox : int { kPlayerBox = 0, kRecorderBox = 1 };
  virtual void ShowDeckBox(DeckBox box, bool show) {}
  virtual bool IsDeckBoxShown(DeckBox box) { return false; }
  virtual void StoreDeckBox(DeckBox box, TToolWndProperty& record) {}
  virtual void ApplyDeckBox(DeckBox box, const TToolWndProperty& record) {}
  // The batch processing dialog, modal over the main window (command 1006).
  virtual void RunBatchDialog() {}

  // The browser of the main window's tool pane: made once at start-up; shown (activate brings
  // its pane to the front), whether the pane shows it, marked as closing before the program
  // quits, and closed and deleted (safe to repeat). Without one each does nothing.
  virtual void CreateBrowser() {}
  virtual void ShowBrowser(bool activate) {}
  // A stored layout's browser record: the browser takes its placement and, with `showOrHide`,
  // is shown or hidden as the record says.
  virtual void ApplyBrowserLayout(const BrowserProperty& record, bool showOrHide) {}
  virtual bool IsBrowserShown() { return false; }
  virtual void SetBrowserClosing() {}
  virtual void CloseBrowser() {}
  // Every open browser's Instruments or Macros page is read again.
  virtual void RefreshFolderBrowsers() {}
  // The browser's notifications, each only while the tool pane shows it: the structure changed
  // (the Structure or Wiring page on show is built again), a module was selected or deselected,
  // a module or a port got a new name.
  virtual void BrowserStructureChanged() {}
  virtual void BrowserSelectModule(TSModul* module) {}
  virtual void BrowserDeselectModule(TSModul* module) {}
  virtual void BrowserModuleRenamed(TSModul* module) {}
  virtual void BrowserInPortRenamed(TInPort* port) {}
  virtual void BrowserOutPortRenamed(TOutPort* port) {}
  // A subtree leaves the structure: the browser, shown or not, lets go of what lies in it.
  virtual void BrowserModulesLeaving(TSModul* subtree) {}
};

using TQuorbelShellWindowsMaker = std::unique_ptr<IShellWindows> (*)(TQuorbel& root);
// Null: the root controller makes no tool windows.
void SetShellWindowsMaker(TQuorbelShellWindowsMaker maker);
TQuorbelShellWindowsMaker GetShellWindowsMaker();
