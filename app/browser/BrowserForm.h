// The browser: a form of the main window's tool pane (form 95) showing, in a tree above a list,
// the file system (disks and the home folder, favourite folders, the instruments folder, the
// macros folder) or the loaded ensemble. Selecting a tree item lists its contents below; each
// page keeps a history of visited places with back, forward and up. Favourites are shared by all
// browsers and kept in the settings with a change counter (the magic) so that each browser
// notices a change made elsewhere. The Structure page shows the ensemble's instruments with their
// sample modules and snapshot banks, the Wiring page its top-level modules with the ports each
// output or input could be wired to; both follow the root controller's notifications.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/controls/BrowserTreeControl.h"
#include "pxg/Control.h"
#include "pxg/Form.h"
#include "qb/FileName.h"
#include "structure/ui-records/WindowRecords.h"

class TQuorbel;
class TSModul;
class TInPort;
class TOutPort;
class TInstr;

namespace VM::PXG {
class ButtonMenuControl;
class ListControl;
class SwitchControl;
}  // namespace VM::PXG

namespace app {

class BrowserForm;
class OneWindowFormManager;

// One favourite folder: its path (ending with the separator) and menu label (no comma), the
// history of its page and the browser that navigated it last (null until then).
struct BrowserFavorite {
  std::string path;
  std::string label;
  BrowserHistory history;
  BrowserForm* owner = nullptr;
};

// A disk root: its name (the mount path, ending with the separator, or the home folder's path)
// and its kind flags: 1 fixed, 2 CD, 8 removable, 0x10 network, 0x40 the home folder.
struct BrowserDiskRoot {
  std::string name;
  int32_t flags = 0;
};

// A group record (item kind 4): a group (kind 2) with children, or an entry (kind 0) with a
// name and a value.
struct BrowserGroup {
  static constexpr int32_t kEntry = 0, kGroup = 2;
  int32_t kind = kGroup;
  std::string name;
  std::intptr_t value = 0;
  std::vector<std::unique_ptr<BrowserGroup>> children;
};

// The records all browsers share, made at start-up and freed at exit.
struct BrowserShared {
  std::vector<BrowserForm*> openBrowsers;
  std::vector<BrowserDiskRoot> diskRoots;
  // Owned one by one so that each favourite's history stays where it is when others go.
  std::vector<std::unique_ptr<BrowserFavorite>> favorites;
  // The browser that navigated each page last (null: none).
  BrowserForm* disksOwner = nullptr;
  BrowserForm* instrumentsOwner = nullptr;
  BrowserForm* macrosOwner = nullptr;
  int32_t grabOffset = -1;  // the splitter drag's offset, -1 while none
};

// Null outside InitBrowserModule .. ExitBrowserModule.
BrowserShared* GetBrowserShared();
// Makes the shared records with the disk roots: the volumes by mount path, then the home folder.
void InitBrowserModule();
void ExitBrowserModule();
// The disk roots of the volume list and $HOME (a folder path, with its separator).
std::vector<BrowserDiskRoot> ReadDiskRoots();

// A snapshot bank item's record (kinds 2 and 3): the bank's slot (0 to 15) and its instrument.
// Kind 3 lists the instrument's current bank whatever the slot says.
struct BrowserBankPair {
  int32_t bank = -1;
  TInstr* instrument = nullptr;
};

// Whether a module type's descriptor gives audio inputs (input links) or audio outputs (more
// outputs than event outputs).
bool HasDescriptorInputs(const TSModul& module);
bool HasDescriptorOutputs(const TSModul& module);
// Whether the Wiring page lists a port: an adaptive port unless it carries events now, any
// other port when it is an audio port.
bool IsListedInput(const TInPort& port);
bool IsListedOutput(const TOutPort& port);

// The list icon of a file name's type (-1 for a type without one); extensions match without
// regard to case.
int32_t FileTypeIcon(const std::string& fileName);
// The folder path of an item's record: the objects from the root item down, each folder with
// its separator (a root that ends in one gets no second); a file item's own name gets none.
std::string GetItemPath(const BrowserItem* record);
// Refreshes the folder page of every open browser the tool pane shows; a nested call returns.
void RefreshFolderBrowsers();

class BrowserForm : public VM::PXG::Form, public VM::PXG::ControlListener {
 public:
  static constexpr uint32_t kFormId = 95;
  // Control ids.
  static constexpr uint32_t kTree = 1, kList = 2, kFavoritesMenu = 3, kClosePane = 6, kStructureSwitch = 7,
                            kTreeFrame = 4, kListFrame = 5, kModulesSwitch = 8, kInstrumentsSwitch = 10, kMacrosSwitch = 11, kWiringSwitch = 12,
                            kBack = 13, kForward = 14, kUp = 17, kMover = 18, kMover2 = 19;
  // Pages (the ids of the controls that select them).
  static constexpr int32_t kPageDisks = 3, kPageStructure = 7, kPageInstruments = 10, kPageMacros = 11,
                           kPageWiring = 12;
  // Item kinds.
  static constexpr int32_t kKindModule = 1, kKindBank = 2, kKindSnapshots = 3, kKindPort = 5;
  static constexpr int32_t kKindGroup = 4, kKindFolder = 7, kKindHome = 8, kKindFixedDisk = 9,
                           kKindRemovableDisk = 10, kKindNetworkDisk = 11, kKindCdDisk = 12, kKindSnapshotFile = 14,
                           kKindSampleMapFile = 15;
  // Sub-kinds of a port entry (kind 5).
  static constexpr int32_t kPortModule = 1, kPortInputsOnly = 2, kPortOutputsOnly = 3, kPortInput = 4,
                           kPortOutput = 5;
  // Names a snapshot file listing shows at most.
  static constexpr int32_t kMaxSnapshotNames = 127;
  // The splitter keeps this much room above (below the tree's top) and below it.
  static constexpr int32_t kSplitMargin = 40;
  // Where the instruments page reads its folder.
  static constexpr const char* kInstrumentsFolderSetting = "InstrumentsFolder";

  // Joins the open browsers, loads the favourites (remembering their magic) and seeds each
  // page's history with its stored current path.
  explicit BrowserForm(TQuorbel* root);
  ~BrowserForm() override;
  BrowserForm(const BrowserForm&) = delete;
  BrowserForm& operator=(const BrowserForm&) = delete;

  // ---- the root controller's operations (GUI thread)
  // The first call adds the form to the main window's tool pane and applies the ensemble's
  // placement record; with activate the pane shows the browser (without, only when the pane
  // shows nothing else) and a folder page is shown again.
  void show(bool activate);
  // The root controller's close: sets closing; an open form runs onHide and closes; the
  // tool-window slot goes. (Form::close is the framework's own hook, below.)
  void closeBrowser();
  // The form closes (taken out of the pane, or loaded again): an open form runs onHide first.
  void close() override;
  void setClosing() { mClosing = 1; }
  bool isShown() const;
  void saveWindowSettings();
  void storePlacement(BrowserProperty& record);
  void applyPlacement(const BrowserProperty& record);
  void onHide();
  void open() override;
  bool onControlEvent(uint32_t controlId, int eventId, void* data) override;
  void resizeControls(const TPoint& oldSize) override;

  // ---- pages and history
  bool switchPage(int32_t page, bool fromUser);
  void showItemContents(VM::PXG::TreeItem* item);
  bool expandItem(VM::PXG::TreeItem* item);
  void clearPage();
  void restoreSelection();
  void updateNavigationButtons();
  void updateUpButton();
  void markPageOwner();
  void showDisksPage();
  void showStructurePage();
  void showWiringPage();
  void showInstrumentsPage();
  void showMacrosPage();
  void showFolderPage();

  // ---- favourites
  void SaveBrowserFavorites();
  bool reloadFavorites();
  void rebuildFavoritesMenu(bool canAdd, const std::string* removeLabel);
  bool onFavoritesMenuEvent(int eventId);
  void addFavorite();
  void removeFavorite();
  void showFavorite();
  void saveCurrentPaths();

  // ---- folder pages
  void addDiskItems();
  void addDiskItem(const BrowserDiskRoot& entry);
  void addInstrumentsFolder();
  void addMacrosFolder();
  bool addFolderItems(const std::string& path, VM::PXG::TreeItem* parent, int32_t kind, bool atRoot);
  void listFolder(const std::string& path);
  void refreshFolderPage();

  // ---- the Structure and Wiring pages
  void fillStructureRoot();
  void expandModule(TSModul* module, VM::PXG::TreeItem* item);
  void addStructureChildren(TSModul* module, VM::PXG::TreeItem* parent);
  void fillWiringTree();
  bool expandModulePorts(const BrowserPortEntry& pair, VM::PXG::TreeItem* item);
  void listModule(TSModul* module);
  void listInstrument(TSModul* module);
  void listSampleMap(TSModul* module);
  void listTapedeck(TSModul* module);
  void listPort(const BrowserPortEntry& pair);
  void listInputsForOutput(TOutPort* output);
  void listOutputsForInput(TInPort* input);
  // The root controller's notifications.
  void onStructureChanged();
  void selectModule(TSModul* module);
  void deselectModule(TSModul* module);
  void onModuleRenamed(TSModul* module);
  void onInPortRenamed(TInPort* port);
  void onOutPortRenamed(TOutPort* port);
  // A subtree leaves the structure: items and rows that stand for something in it keep their
  // text but lose their object until the page is built again.
  void onModulesLeaving(TSModul* subtree);

  // ---- snapshot listings
  void expandSnapshotFolder(VM::PXG::TreeItem* item);
  void listSnapshotBank(const BrowserBankPair& pair, bool current);
  void listSnapshotFile(const BrowserItem* record);
  // Reads the names of a snapshot file into the browser; false (names and count as they were)
  // for a name that is no file, a file that cannot be read, another format or a damaged file.
  bool ReadSnapshotNames(const std::string& fileName);
  int32_t snapshotCount() const { return mSnapshotCount; }
  const std::string& snapshotName(int32_t i) const { return mSnapshotNames[static_cast<size_t>(i)]; }

  // ---- group items (kind 4)
  void expandGroup(VM::PXG::TreeItem* item);
  void listGroup(const BrowserGroup& group);

  // ---- state
  int32_t page() const { return mPage; }
  int32_t favoriteIndex() const { return mFavoriteIndex; }
  int32_t favoritesMagic() const { return mFavoritesMagic; }
  int32_t separatorIndex() const { return mSeparatorIndex; }
  int32_t addIndex() const { return mAddIndex; }
  int32_t removeIndex() const { return mRemoveIndex; }
  bool closing() const { return mClosing != 0; }
  bool hasSlot() const { return mSlot != nullptr; }
  BrowserTreeControl* tree() const { return mTree; }
  VM::PXG::ListControl* list() const { return mList; }
  VM::PXG::ButtonMenuControl* favoritesMenu() const { return mFavoritesMenu; }
  VM::PXG::Control* mover() const { return mMover; }
  VM::PXG::Control* button(uint32_t id) const;
  VM::PXG::SwitchControl* pageSwitch(uint32_t id) const;
  VM::PXG::TreeItem* listedItem() const { return mListedItem; }
  BrowserHistory* activeHistory() const { return mActiveHistory; }
  BrowserHistory& history(int index) { return mHistories[index]; }
  std::vector<VM::QB::FileTypeHandle>& folderTypes() { return mFolderTypes; }
  std::vector<VM::QB::FileTypeHandle>& listTypes() { return mListTypes; }
  const BrowserProperty& columnWidths() const { return mWidths; }

  // A favourite's page history goes: a browser showing it keeps a history of its own instead.
  static void ForgetHistory(BrowserHistory* history);

 private:
  // The tool-window slot: the root controller and the form.
  struct ToolSlot {
    TQuorbel* root;
    BrowserForm* form;
  };
  OneWindowFormManager* windowManager() const;
  // Reloads the favourites when the stored magic differs from the remembered one, or always.
  bool loadFavorites(bool always);
  void bindControls();
  void layoutControls();
  // The splitter's top moved to top (clamped), then the form laid out again.
  void moveSplitter(int32_t top);
  bool onSplitterEvent(uint32_t controlId, int eventId, void* data);
  bool onTreeEvent(int eventId, void* data);
  void onHistoryStep(bool forward);
  void onUp();
  void showPage(int32_t page, BrowserHistory* history, VM::PXG::SwitchControl* pageSwitch);
  VM::PXG::TreeItem* selectedItem() const;
  VM::PXG::TreeItem* firstRootItem() const;
  bool isRootItem(const VM::PXG::TreeItem* item) const;
  // Selects the item, lists it, adds it to the active history and marks the page's owner.
  void visit(VM::PXG::TreeItem* item);
  // The favourite on show (page 3 with index n), or null.
  BrowserFavorite* shownFavorite() const;
  // The tree path on the disks page of a folder path, through the disk root that holds it.
  std::string DiskTreePath(const std::string& folder) const;
  // The list's columns: 0 untitled as wide as the icon area, then the titled ones with their
  // widths; the others absent. No column is editable.
  void setListColumns(std::initializer_list<std::pair<const char*, int32_t>> columns);
  void hideListColumns();
  // Rebuilds the Structure or Wiring page keeping the open items and the selection.
  void rebuildEnsemblePage(bool structure);
  bool isWiringShown(const TSModul* module) const;
  TSModul* rootModule() const;

  TQuorbel* mRoot;
  std::unique_ptr<ToolSlot> mSlot;
  uint8_t mClosing = 0;
  BrowserTreeControl* mTree = nullptr;
  VM::PXG::ListControl* mList = nullptr;
  VM::PXG::Control* mMover = nullptr;
  VM::PXG::Control* mMover2 = nullptr;
  VM::PXG::ButtonMenuControl* mFavoritesMenu = nullptr;
  VM::PXG::SwitchControl* mStructureSwitch = nullptr;
  VM::PXG::SwitchControl* mWiringSwitch = nullptr;
  VM::PXG::SwitchControl* mInstrumentsSwitch = nullptr;
  VM::PXG::SwitchControl* mMacrosSwitch = nullptr;
  VM::PXG::Control* mUpButton = nullptr;
  VM::PXG::Control* mBackButton = nullptr;
  VM::PXG::Control* mForwardButton = nullptr;
  VM::PXG::TreeItem* mStructureRoot = nullptr;
  std::vector<VM::QB::FileTypeHandle> mFolderTypes;
  std::vector<VM::QB::FileTypeHandle> mListTypes;
  // Instruments, Audio In and Audio Out: the types with icons on the Wiring page.
  std::map<int32_t, bool> mShownModuleTypes{{9, true}, {500, true}, {501, true}};
  int32_t mFavoritesMagic = 0;
  // The widths of the list columns of each listing, kept in the placement record's fields.
  BrowserProperty mWidths;
  int32_t mPage = kPageDisks;
  uint8_t mUpdating = 0;
  uint8_t mResetHistory = 0;
  VM::PXG::TreeItem* mListedItem = nullptr;
  // Wire listings sort by module, ascending; the list's own header sort leaves these alone.
  int32_t mSortColumn = 2;
  int32_t mSortDirection = 1;
  std::array<std::string, kMaxSnapshotNames> mSnapshotNames;
  int32_t mSnapshotCount = 0;
  int32_t mFavoriteIndex = 0;
  int32_t mSeparatorIndex = -1;
  int32_t mAddIndex = -1;
  int32_t mRemoveIndex = -1;
  BrowserHistory* mActiveHistory = nullptr;
  // Disks, a spare one no page selects, Structure, Wiring, Instruments, Macros.
  BrowserHistory mHistories[6];
  bool mBound = false;
};

// History slots.
enum BrowserHistorySlot : int { kHistoryDisks = 0, kHistorySpare = 1, kHistoryStructure = 2, kHistoryWiring = 3,
                                kHistoryInstruments = 4, kHistoryMacros = 5 };

}  // namespace app
