// The browser's ensemble pages: the Structure page (instruments with their sample modules and a
// "Snapshots" item each, listing sub-instruments, a sample map's samples or a tapedeck's
// recording), the Wiring page (the top-level modules with their audio ports, listing what a port
// could be wired to), and the root controller's notifications that keep both current.
#include <algorithm>
#include <cstdio>
#include <string>

#include "app/browser/BrowserForm.h"
#include "audiofiles/AudioFileBuf.h"
#include "audiofiles/AudioFileMap.h"
#include "audiofiles/AudioFileMapEntry.h"
#include "audiofiles/RecordBuffer.h"
#include "control/TQuorbel.h"
#include "pxg/ListControl.h"
#include "pxg/Switch.h"
#include "structure/ModuleDefinition.h"
#include "structure/Port.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/TSnapBank.h"
#include "structure/catalogue/ModuleTypeCatalogue.h"

namespace app {

using VM::PXG::TreeItem;

namespace {

constexpr int32_t kRootIcon = 7, kInstrumentIcon = 8, kSampleIcon = 12, kMapIcon = 13, kSnapshotsIcon = 20,
                  kAudioInIcon = 21, kAudioOutIcon = 22, kInputIcon = 23, kOutputIcon = 24;

// A switch that does not exist counts as off.
bool SwitchOn(const VM::PXG::SwitchControl* s) { return s != nullptr && s->value() != 0; }

// The format must take exactly one int. Longer results are cut to the buffer, 31 characters and
// the terminator.
std::string Formatted(const char* format, int32_t value) {
  char text[32];
  std::snprintf(text, sizeof text, format, static_cast<int>(value));
  return text;
}

bool IsTapedeck(const TSModul& m) { return m.IsTapedeck(); }

// A module holds samples when its tapedeck recording holds data, or its sample map any sample.
bool HoldsSamples(const TSModul& m) {
  // A tapedeck is judged by its recording alone; its sample map is not looked at.
  if (IsTapedeck(m)) return m.mpRecordBuffer != nullptr && m.mpRecordBuffer->HasContent();
  return m.IsSampleModule() && m.mpSampleMap != nullptr && !m.mpSampleMap->IsEmpty();
}

bool BankHasSnapshots(const TSnapBank* bank) {
  // Null counts as empty, so HasStoredSnapshots can pass on whatever GetBank returns.
  if (bank == nullptr) return false;
  for (int32_t i = 0; i < TSnapBank::kUserSlots; ++i)
    if (bank->mUsed[static_cast<size_t>(i)] != 0) return true;
  return false;
}

// Decides whether an instrument gets a "Snapshots" item. It asks the same question of the banks as
// expandSnapshotFolder does, so the item is not offered when there is no bank to put under it.
bool HasStoredSnapshots(const TInstr* instr) {
  if (instr == nullptr) return false;
  for (int32_t b = 0; b < TInstr::kBanks; ++b)
    if (BankHasSnapshots(instr->GetBank(b))) return true;
  return false;
}

// A label made only of digits and points (and not empty) lines up on the right.
bool IsNumericLabel(const std::string& label) {
  // "12" and "3.5" pass; "1a", "-1" and " 3" do not.
  return !label.empty() && label.find_first_not_of("0123456789.") == std::string::npos;
}

std::string FileNameOf(const VM::QB::FileName& file) { return file.name() + file.extension(); }

// Turns a pointer into the number kept as row or item data. Rows are found again by comparing this
// number and are cast back by onModulesLeaving, so a pointer must go in as the same type it is
// later read as.
std::intptr_t AsData(const void* p) { return reinterpret_cast<std::intptr_t>(p); }

// An adaptive port is listed unless it is forced to event. Other ports are listed only while their
// state is mono or poly audio.
template <class Port>
bool ListedPort(const Port& port, bool adaptive) {
  if (adaptive) return !port.IsForcedEvent();
  return port.mState == kMonoAudio || port.mState == kPolyAudio;
}

}  // namespace

// ---- the rules

bool HasDescriptorInputs(const TSModul& module) {
  const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(module.mType);
  return d != nullptr && d->inputLinkCount > 0;
}

bool HasDescriptorOutputs(const TSModul& module) {
  const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(module.mType);
  // True when at least one output is left beyond the event outputs: 3 outputs with 2 event ones
  // pass, 2 with 2 do not.
  return d != nullptr && d->outPorts != nullptr && d->outPorts->count > d->eventOutputCount;
}

bool IsListedInput(const TInPort& port) {
  const IPDefinition* def = port.GetDefinition();
  // A port without a definition is treated as not adaptive, so its state decides.
  return ListedPort(port, def != nullptr && def->IsAdaptive());
}

bool IsListedOutput(const TOutPort& port) {
  const OPDefinition* def = port.GetDefinition();
  return ListedPort(port, def != nullptr && def->IsAdaptive());
}

// ---- helpers

TSModul* BrowserForm::rootModule() const {
  // Null when the root controller, its ensemble or the ensemble's root module is absent; callers
  // have to test the result.
  TEnsemble* ensemble = mRoot != nullptr ? mRoot->GetEnsemble() : nullptr;
  return ensemble != nullptr ? ensemble->GetRootModule() : nullptr;
}

bool BrowserForm::isWiringShown(const TSModul* module) const {
  if (module == nullptr) return false;
  // A type with no entry in mShownModuleTypes is hidden. The lookup uses find because indexing
  // would add an entry, which a const method cannot do.
  const auto it = mShownModuleTypes.find(module->mType);
  return it != mShownModuleTypes.end() && it->second;
}

// Clears the setup of the previous listing, then fills columns from 1 upwards; column 0 is kept
// for the icon. Two pairs therefore occupy columns 1 and 2, and the rest stay hidden at width -1.
// There must be fewer pairs than kListColumns. Edit modes are reset too, so a listing that wants
// an editable column sets it after this call.
void BrowserForm::setListColumns(std::initializer_list<std::pair<const char*, int32_t>> columns) {
  if (mList == nullptr) return;
  for (int c = 0; c < VM::PXG::kListColumns; ++c) {
    mList->columnWidth[c] = -1;
    mList->columnTitle[c].clear();
    mList->columnEditMode[c] = 0;
  }
  mList->columnWidth[0] = mList->getIconAreaWidth();
  int c = 1;
  for (const auto& [title, width] : columns) {
    mList->columnTitle[c] = title;
    mList->columnWidth[c] = width;
    ++c;
  }
}

void BrowserForm::hideListColumns() {
  if (mList == nullptr) return;
  for (int c = 0; c < VM::PXG::kListColumns; ++c) mList->columnWidth[c] = -1;
}

// ---- the Structure page

void BrowserForm::fillStructureRoot() {
  if (mTree == nullptr || mStructureRoot == nullptr) return;
  mStructureRoot->closedFrame = mStructureRoot->openFrame = kRootIcon;
  TSModul* root = rootModule();
  if (root == nullptr) return;
  mStructureRoot->name = root->mName.ToStd();
  BrowserItem* record = BrowserTreeControl::ItemOf(mStructureRoot);
  // rebuildEnsemblePage adds the item with data 0, so its record is made here. If the item already
  // has one, that record is reused and pointed at the present root.
  if (record == nullptr) {
    record = new BrowserItem(mTree->root());
    mStructureRoot->userData = AsData(record);
  }
  record->SetReference(kKindModule, root);
  expandModule(root, mStructureRoot);
  // Its children are there at once: the root shows them.
  mStructureRoot->expanded = true;
}

// Adds one level below the item. A child instrument gets its own children when this runs for its
// item. An instrument shows its "Snapshots" item ahead of its modules, a macro shows its modules,
// and other types add nothing.
void BrowserForm::expandModule(TSModul* module, TreeItem* item) {
  if (module == nullptr || mTree == nullptr) return;
  if (module->mType == kTypeInstrument) {
    TInstr* instr = module->mpInstr;
    // A null instrument yields false here, which is why instr is used below without a test of its
    // own.
    if (HasStoredSnapshots(instr)) {
      auto block = std::make_unique<std::byte[]>(sizeof(BrowserBankPair));
      // The pair notes the bank that is current now. expandSnapshotFolder reads just the
      // instrument from it and asks again for the current bank.
      auto* pair = new (block.get()) BrowserBankPair{instr->GetCurrentBankNumber(), instr};
      (void)pair;
      BrowserItem* record = nullptr;
      TreeItem* node = mTree->AddBrowserNode(item, "Snapshots", &record);
      record->SetBlock(kKindSnapshots, std::move(block));
      node->closedFrame = node->openFrame = kSnapshotsIcon;
    }
    addStructureChildren(module, item);
  } else if (module->mType == kTypeMacro) {
    addStructureChildren(module, item);
  }
}

// Adds the instruments and sample holders among the module's children and leaves out other
// modules. For a macro it calls itself with the same parent item, so nested macros collapse into
// one level: an instrument two macros deep appears directly under the parent.
void BrowserForm::addStructureChildren(TSModul* module, TreeItem* parent) {
  if (module == nullptr || mTree == nullptr) return;
  for (int32_t i = 0; i < module->mNumChildren; ++i) {
    TSModul* child = module->mppChild[i];
    if (child == nullptr) continue;
    int32_t icon = -1;
    if (child->mType == kTypeInstrument) {
      icon = kInstrumentIcon;
    } else if (child->mType == kTypeMacro) {
      // Macros do not show: their contents join the parent's level.
      addStructureChildren(child, parent);
      continue;
    } else if (HoldsSamples(*child)) {
      // HoldsSamples has already shown that a module which is no tapedeck has a map. A tapedeck or
      // a map with one entry gets the sample icon, a map with two or more the map icon.
      icon = IsTapedeck(*child) || child->mpSampleMap->GetNumEntries() < 2 ? kSampleIcon : kMapIcon;
    } else {
      continue;
    }
    BrowserItem* record = nullptr;
    TreeItem* node = mTree->AddBrowserNode(parent, child->mName.ToStd(), &record);
    record->SetReference(kKindModule, child);
    node->closedFrame = node->openFrame = icon;
  }
}

// Sample holders list their samples. All other modules go to listInstrument, which hides the
// columns if it finds no instruments.
void BrowserForm::listModule(TSModul* module) {
  if (module == nullptr) return;
  if (HoldsSamples(*module)) {
    if (IsTapedeck(*module))
      listTapedeck(module);
    else
      listSampleMap(module);
    return;
  }
  listInstrument(module);
}

// Adds the rows first and sets the columns after, because the row count decides whether there is
// anything to show. The list has to be empty on entry, or rows left in it would count as
// instruments.
void BrowserForm::listInstrument(TSModul* module) {
  if (mList == nullptr) return;
  // The instruments below the module, macros looked into.
  auto addRows = [&](auto& self, const TSModul* parent) -> void {
    for (int32_t i = 0; i < parent->mNumChildren; ++i) {
      const TSModul* child = parent->mppChild[i];
      if (child == nullptr) continue;
      if (child->mType == kTypeMacro) {
        self(self, child);
        continue;
      }
      if (child->mType != kTypeInstrument) continue;
      const int32_t row = mList->addRow();
      mList->setCellText(row, 1, child->mName.ToStd().c_str(), nullptr);
      // selectModule, deselectModule and onModuleRenamed find the row again by this module
      // pointer.
      mList->setRowData(row, AsData(child));
      mList->setRowIcon(row, kInstrumentIcon);
      // The row takes over the module's own selection state, so a fresh listing agrees with what
      // is selected in the ensemble.
      if (child->mSelected != 0) mList->selectRow(row, true, false, false);
    }
  };
  addRows(addRows, module);
  if (mList->rowCount() == 0) {
    hideListColumns();
    return;
  }
  setListColumns({{"Name", mWidths.mNameColumn}});
  mList->setSelectionMode(2);
  // This has to follow setListColumns, which sets the edit modes back to 0.
  mList->columnEditMode[1] = 1;
}

// Gives one row to each map entry, with the entry's lowest and highest key under "left" and
// "right".
void BrowserForm::listSampleMap(TSModul* module) {
  if (mList == nullptr || module->mpSampleMap == nullptr) return;
  setListColumns({{"Name", mWidths.mNameMap[0]}, {"left", mWidths.mNameMap[1]}, {"right", mWidths.mNameMap[2]}});
  mList->setSelectionMode(0);
  const TAudioFileMap& map = *module->mpSampleMap;
  for (int32_t i = 0; i < map.GetNumEntries(); ++i) {
    const TAudioFileMapEntry* entry = map.GetEntry(i);
    if (entry == nullptr) continue;
    const int32_t row = mList->addRow();
    // An entry without a buffer still gets its row and key range, with the name left blank.
    const std::string name = entry->mpBuffer != nullptr ? FileNameOf(entry->mpBuffer->GetFileName()) : std::string();
    mList->setCellText(row, 1, name.c_str(), nullptr);
    mList->setCellText(row, 2, Formatted("%3d", entry->mKeyLow).c_str(), nullptr);
    mList->setCellText(row, 3, Formatted("%3d", entry->mKeyHigh).c_str(), nullptr);
    mList->setRowIcon(row, kSampleIcon);
  }
}

// A tapedeck has a single recording, so there is one row: the file's name and the number of
// recorded frames.
void BrowserForm::listTapedeck(TSModul* module) {
  if (mList == nullptr || module->mpRecordBuffer == nullptr) return;
  setListColumns({{"Name", mWidths.mNameSamples[0]}, {"Samples", mWidths.mNameSamples[1]}});
  mList->setSelectionMode(0);
  const int32_t row = mList->addRow();
  mList->setCellText(row, 1, FileNameOf(module->mpRecordBuffer->GetFileName()).c_str(), nullptr);
  mList->setCellText(row, 2, Formatted("%8d", module->mpRecordBuffer->GetRecordedFrames()).c_str(), nullptr);
  mList->setRowIcon(row, kSampleIcon);
}

// ---- the Wiring page

void BrowserForm::fillWiringTree() {
  TSModul* root = rootModule();
  if (mTree == nullptr || root == nullptr) return;
  for (int32_t i = 0; i < root->mNumChildren; ++i) {
    TSModul* child = root->mppChild[i];
    // This also drops null children, for which isWiringShown is false.
    if (!isWiringShown(child)) continue;
    auto* record = new BrowserItem(mTree->root());
    record->SetPortEntry(kPortModule, child);
    TreeItem* node = mTree->addItem(mTree->root(), child->mName.ToStd(), AsData(record), true, nullptr);
    const int32_t icon = child->mType == kTypeAudioIn      ? kAudioInIcon
                         : child->mType == kTypeAudioOut   ? kAudioOutIcon
                         : child->mType == kTypeInstrument ? kInstrumentIcon
                                                           : -1;
    node->closedFrame = node->openFrame = icon;
  }
}

// Adds port items below a module item. It returns false when the entry is not a module kind or its
// module has been let go, and true otherwise, even if no port qualified.
bool BrowserForm::expandModulePorts(const BrowserPortEntry& pair, TreeItem* item) {
  if (mTree == nullptr || pair.data == nullptr) return false;
  // The data is a TSModul only for these three kinds. For the port kinds the cast below would read
  // a port as a module.
  if (pair.kind != kPortModule && pair.kind != kPortInputsOnly && pair.kind != kPortOutputsOnly) return false;
  auto* module = static_cast<TSModul*>(pair.data);
  auto addInputs = [&] {
    for (int32_t i = 0; i < module->mNumInPorts; ++i) {
      TInPort* port = module->mppInPort[i];
      // The choice of a side below does not list all of its ports; each one still has to pass its
      // own test.
      if (port == nullptr || !IsListedInput(*port)) continue;
      BrowserItem* record = nullptr;
      TreeItem* node = mTree->AddBrowserNode(item, port->mName.ToStd(), &record);
      record->SetPortEntry(kPortInput, port);
      node->closedFrame = node->openFrame = kInputIcon;
    }
  };
  auto addOutputs = [&] {
    for (int32_t i = 0; i < module->mNumOutPorts; ++i) {
      TOutPort* port = module->mppOutPort[i];
      if (port == nullptr || !IsListedOutput(*port)) continue;
      BrowserItem* record = nullptr;
      TreeItem* node = mTree->AddBrowserNode(item, port->mName.ToStd(), &record);
      record->SetPortEntry(kPortOutput, port);
      node->closedFrame = node->openFrame = kOutputIcon;
    }
  };
  // A module shows its inputs when its type reads audio or one of its inputs is an adaptive one
  // carrying audio now; the outputs likewise.
  auto anyAdaptiveAudio = [](auto** ports, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      if (ports[i] == nullptr) continue;
      const auto* def = ports[i]->GetDefinition();
      if (def != nullptr && def->IsAdaptive() && !ports[i]->IsForcedEvent()) return true;
    }
    return false;
  };
  // For the plain module kind a side has to qualify before its ports are tried. The inputs-only
  // and outputs-only kinds skip that and rely on the test of each port.
  if (pair.kind == kPortModule) {
    if (HasDescriptorInputs(*module) || anyAdaptiveAudio(module->mppInPort, module->mNumInPorts)) addInputs();
    if (HasDescriptorOutputs(*module) || anyAdaptiveAudio(module->mppOutPort, module->mNumOutPorts)) addOutputs();
  } else if (pair.kind == kPortInputsOnly) {
    addInputs();
  } else {
    addOutputs();
  }
  return true;
}

// Selecting an output lists inputs, and selecting an input lists outputs. A module entry, or a
// port whose data onModulesLeaving has set to null, leaves the list without columns.
void BrowserForm::listPort(const BrowserPortEntry& pair) {
  if (pair.kind == kPortOutput && pair.data != nullptr)
    listInputsForOutput(static_cast<TOutPort*>(pair.data));
  else if (pair.kind == kPortInput && pair.data != nullptr)
    listOutputsForInput(static_cast<TInPort*>(pair.data));
  else
    hideListColumns();
}

namespace {

// The rows of one wire listing: for every shown top-level module but the port's own, its listed
// ports of the other side, numeric labels lined up on the right.
template <class Port, class Listed, class Wired>
void AddWireRows(VM::PXG::ListControl& list, TSModul* root, const TSModul* own, const BrowserForm& form,
                 Port** (*portsOf)(TSModul*), int32_t (*countOf)(const TSModul*), Listed listed, Wired wired,
                 int32_t icon, bool (BrowserForm::*shown)(const TSModul*) const) {
  for (int32_t i = 0; i < root->mNumChildren; ++i) {
    TSModul* module = root->mppChild[i];
    // A port is not offered the ports of its own module.
    if (module == nullptr || module == own || !(form.*shown)(module)) continue;
    Port** ports = portsOf(module);
    const int32_t count = countOf(module);
    // The first pass finds the longest numeric label among the module's listed ports and the
    // second pads to it. Labels "1", "10" and "Out" give width 2, so "1" becomes " 1" while "Out"
    // stays as it is. The width is worked out afresh for each module.
    size_t width = 0;
    for (int32_t p = 0; p < count; ++p)
      if (ports[p] != nullptr && listed(*ports[p]) && IsNumericLabel(ports[p]->mName.ToStd()))
        width = std::max(width, ports[p]->mName.ToStd().size());
    const std::string name = module->mName.ToStd();
    for (int32_t p = 0; p < count; ++p) {
      Port* port = ports[p];
      if (port == nullptr || !listed(*port)) continue;
      std::string label = port->mName.ToStd();
      if (IsNumericLabel(label) && label.size() < width) label.insert(0, width - label.size(), ' ');
      const int32_t row = list.addRow();
      list.setCellText(row, 2, name.c_str(), nullptr);
      list.setCellText(row, 3, label.c_str(), nullptr);
      // The number is the port's place among all ports of the module, counted from 1. If the ports
      // at 0 and 2 are listed and 1 is not, the rows read 1 and 3.
      list.setCellText(row, 4, Formatted("%2d", p + 1).c_str(), nullptr);
      if (wired(port)) list.setCellText(row, 1, "  X", nullptr);
      list.setRowIcon(row, icon);
      // onModuleRenamed and RelabelRow look rows up by this port pointer, and onModulesLeaving
      // reads the port's owner through it.
      list.setRowData(row, AsData(port));
    }
  }
}

// These four let AddWireRows reach either side's ports without knowing which side it lists.
TInPort** InputsOf(TSModul* m) { return m->mppInPort; }
int32_t InputCount(const TSModul* m) { return m->mNumInPorts; }
TOutPort** OutputsOf(TSModul* m) { return m->mppOutPort; }
int32_t OutputCount(const TSModul* m) { return m->mNumOutPorts; }

}  // namespace

// Lists the inputs this output could feed. Without a root module the headings still appear, above
// an empty list.
void BrowserForm::listInputsForOutput(TOutPort* output) {
  TSModul* root = rootModule();
  if (mList == nullptr || output == nullptr) return;
  setListColumns({{"Wire", mWidths.mTypePort[0]},
                  {"Module", mWidths.mTypePort[1]},
                  {"Input", mWidths.mTypePort[2]},
                  {" #", mWidths.mTypePort[3]}});
  mList->setSelectionMode(0);
  if (root != nullptr) {
    auto wired = [output](const TInPort* input) {
      // An output can feed several inputs, so its whole connection list is searched for a match.
      for (int32_t w = 0; w < output->mNumConnections; ++w)
        if (output->mppInput[w] == input) return true;
      return false;
    };
    AddWireRows<TInPort>(
        *mList, root, output->mpOwner, *this, &InputsOf, &InputCount, [](const TInPort& p) { return IsListedInput(p); },
        wired, kInputIcon, &BrowserForm::isWiringShown);
  }
  // Sorting comes last, when the rows are in. Column and direction are members shared with
  // listOutputsForInput, so both listings use the same order.
  mList->columnSortDirection[mSortColumn] = mSortDirection;
  mList->sortByColumn(mSortColumn);
}

// The mirror of listInputsForOutput: the rows are outputs and the port's own side is the input.
void BrowserForm::listOutputsForInput(TInPort* input) {
  TSModul* root = rootModule();
  if (mList == nullptr || input == nullptr) return;
  setListColumns({{"Wire", mWidths.mTypePort[0]},
                  {"Module", mWidths.mTypePort[1]},
                  {"Output", mWidths.mTypePort[2]},
                  {" #", mWidths.mTypePort[3]}});
  mList->setSelectionMode(0);
  if (root != nullptr) {
    // An input has one source, so a single comparison is enough and at most one row is marked.
    auto wired = [input](const TOutPort* output) { return input->mpSource == output; };
    AddWireRows<TOutPort>(
        *mList, root, input->mpOwner, *this, &OutputsOf, &OutputCount,
        [](const TOutPort& p) { return IsListedOutput(p); }, wired, kOutputIcon, &BrowserForm::isWiringShown);
  }
  mList->columnSortDirection[mSortColumn] = mSortDirection;
  mList->sortByColumn(mSortColumn);
}

// ---- the notifications

void BrowserForm::rebuildEnsemblePage(bool structure) {
  if (mTree == nullptr) return;
  // The old value is kept and put back, not simply cleared, so a rebuild within a larger update
  // leaves that update's flag set.
  const uint8_t updating = mUpdating;
  mUpdating = 1;
  mTree->SaveExpandedPaths();
  clearPage();
  if (structure) {
    mStructureRoot = mTree->addItem(mTree->root(), "Structure", 0, false, nullptr);
    fillStructureRoot();
  } else {
    fillWiringTree();
  }
  mTree->RestoreExpandedPaths();
  // selectModule adds its steps to the history chosen here.
  mActiveHistory = &mHistories[structure ? kHistoryStructure : kHistoryWiring];
  // onStructureChanged reads these switches to tell which page to rebuild, so the switch has to
  // agree with the page just built.
  if (VM::PXG::SwitchControl* s = structure ? mStructureSwitch : mWiringSwitch) s->setValue(1);
  restoreSelection();
  invalidateAll(0);
  mUpdating = updating;
}

// Rebuilds just the page being shown, asking the Structure switch first. With both switches off
// nothing is done.
void BrowserForm::onStructureChanged() {
  if (SwitchOn(mStructureSwitch))
    rebuildEnsemblePage(true);
  else if (SwitchOn(mWiringSwitch))
    rebuildEnsemblePage(false);
}

// Follows a selection made elsewhere: it shows the parent's item, then selects the module's row in
// the parent's listing. Modules without a parent, such as the root, are ignored.
void BrowserForm::selectModule(TSModul* module) {
  if (module == nullptr || module->mpParent == nullptr || !SwitchOn(mStructureSwitch) || mTree == nullptr) return;
  TreeItem* node = nullptr;
  // If the parent's item is already selected it is neither listed again nor added to the history a
  // second time. If no item is found, the row is still looked for in the present list.
  if (mTree->FindNodeOfObject(mTree->root(), node, module->mpParent) && node != nullptr &&
      node != mTree->getSelectedItem()) {
    const uint8_t updating = mUpdating;
    mUpdating = 1;
    mTree->selectItem(node);
    // The list has to be filled before the search for the module's row below, as that row belongs
    // to the parent's listing.
    showItemContents(node);
    if (mActiveHistory != nullptr) mTree->AddToHistory(*mActiveHistory, node);
    mUpdating = updating;
    updateNavigationButtons();
  }
  if (mList == nullptr) return;
  const int32_t row = mList->findRowByData(AsData(module));
  if (row >= 0) {
    mList->selectRow(row, true, false, false);
    mList->invalidate(0);
  }
}

// Takes back the row selection only; the selected tree item and the history stay as they are.
void BrowserForm::deselectModule(TSModul* module) {
  if (module == nullptr || !SwitchOn(mStructureSwitch) || mList == nullptr) return;
  const int32_t row = mList->findRowByData(AsData(module));
  if (row >= 0) {
    mList->selectRow(row, false, false, false);
    mList->invalidate(0);
  }
}

// Renames in place, without a rebuild. The tree comes first; what the list needs then depends on
// the selected item, since a module is a row of its own on one page and a cell beside its ports on
// the other.
void BrowserForm::onModuleRenamed(TSModul* module) {
  if (module == nullptr || mTree == nullptr || mList == nullptr) return;
  if (!SwitchOn(mStructureSwitch) && !SwitchOn(mWiringSwitch)) return;
  mTree->RenameModuleNode(module);
  const BrowserItem* selected = BrowserTreeControl::ItemOf(mTree->getSelectedItem());
  if (selected == nullptr) return;
  const std::string name = module->mName.ToStd();
  if (selected->kind() == kKindModule) {
    // The row is found by pointer, so the old name is not needed. A module that is not listed
    // gives a negative row and is skipped.
    const int32_t row = mList->findRowByData(AsData(module));
    if (row >= 0) mList->setCellText(row, 1, name.c_str(), nullptr);
  } else if (const BrowserPortEntry* port = selected->portEntry();
             port != nullptr && isWiringShown(module) && (port->kind == kPortInput || port->kind == kPortOutput)) {
    // The rows of the other side's ports of that module carry its name.
    auto rename = [&](auto** ports, int32_t count) {
      for (int32_t i = 0; i < count; ++i) {
        const int32_t row = ports[i] != nullptr ? mList->findRowByData(AsData(ports[i])) : -1;
        if (row >= 0) mList->setCellText(row, 2, name.c_str(), nullptr);
      }
    };
    // The rows are of the side opposite to the selection: with an input selected they are outputs,
    // so the module's outputs are looked up.
    if (port->kind == kPortInput)
      rename(module->mppOutPort, module->mNumOutPorts);
    else
      rename(module->mppInPort, module->mNumInPorts);
  }
  mList->invalidate(0);
}

namespace {

// A port's wire-listing row (the selected item a port of the other side) takes its new label.
template <class Port>
void RelabelRow(VM::PXG::ListControl& list, const BrowserItem* selected, const Port* port, int32_t otherSide,
                bool shown) {
  if (selected == nullptr || !shown) return;
  const BrowserPortEntry* entry = selected->portEntry();
  // A renamed input can be in the rows only while an output is selected, and the reverse. With any
  // other selection the list is left alone.
  if (entry == nullptr || entry->kind != otherSide) return;
  const int32_t row = list.findRowByData(AsData(port));
  if (row >= 0) list.setCellText(row, 3, port->mName.ToStd().c_str(), nullptr);
  list.invalidate(0);
}

}  // namespace

void BrowserForm::onInPortRenamed(TInPort* port) {
  if (port == nullptr || mTree == nullptr || mList == nullptr || !SwitchOn(mWiringSwitch)) return;
  mTree->RenameInputPortNode(port);
  // The kind passed is the one that must be selected, opposite to the renamed port.
  RelabelRow(*mList, BrowserTreeControl::ItemOf(mTree->getSelectedItem()), port, kPortOutput,
             isWiringShown(port->mpOwner));
}

void BrowserForm::onOutPortRenamed(TOutPort* port) {
  if (port == nullptr || mTree == nullptr || mList == nullptr || !SwitchOn(mWiringSwitch)) return;
  mTree->RenameOutputPortNode(port);
  RelabelRow(*mList, BrowserTreeControl::ItemOf(mTree->getSelectedItem()), port, kPortInput,
             isWiringShown(port->mpOwner));
}

namespace {

// Climbs from m through its parents; m itself counts as part of the subtree and null gives false.
// The step limit ends the climb even if the parent links form a loop.
bool InSubtree(const TSModul* m, const TSModul* subtree) {
  for (int32_t steps = 0; m != nullptr && steps <= TSModul::kMaxWalkDepth; m = m->mpParent, ++steps)
    if (m == subtree) return true;
  return false;
}

// The module a port entry stands for, or whose port it is.
const TSModul* OwnerOf(const BrowserPortEntry& entry) {
  // Null data means the entry has been let go. The kind then tells which type the pointer has;
  // what is no port is taken as a module.
  if (entry.data == nullptr) return nullptr;
  if (entry.kind == BrowserForm::kPortInput) return static_cast<const TInPort*>(entry.data)->mpOwner;
  if (entry.kind == BrowserForm::kPortOutput) return static_cast<const TOutPort*>(entry.data)->mpOwner;
  return static_cast<const TSModul*>(entry.data);
}

}  // namespace

// Drops the browser's references into a subtree that is about to go. Rows and items stay in place
// with null data, which the listing and expanding methods test for. It must run while the modules,
// their ports and parent links still exist, because it reads mpOwner and mpParent to decide what
// belongs to the subtree.
void BrowserForm::onModulesLeaving(TSModul* subtree) {
  if (subtree == nullptr || mTree == nullptr) return;
  // What the list's rows stand for follows from the listed item.
  const BrowserItem* listed = BrowserTreeControl::ItemOf(mListedItem);
  const int32_t listedKind = listed != nullptr ? listed->kind() : 0;
  const BrowserPortEntry* listedPort = listed != nullptr ? listed->portEntry() : nullptr;
  if (mList != nullptr) {
    for (size_t r = 0; r < mList->rowCount(); ++r) {
      VM::PXG::ListRow* row = mList->row(static_cast<int32_t>(r));
      if (row->userData == 0) continue;
      const TSModul* owner = nullptr;
      // A row's number does not say what it points to. Under a module item it is a module, under
      // an output it is an input, and under an input an output; a wrong choice here would read an
      // owner through the wrong type.
      if (listedKind == kKindModule)
        owner = reinterpret_cast<const TSModul*>(row->userData);
      else if (listedPort != nullptr && listedPort->kind == kPortOutput)
        owner = reinterpret_cast<const TInPort*>(row->userData)->mpOwner;
      else if (listedPort != nullptr && listedPort->kind == kPortInput)
        owner = reinterpret_cast<const TOutPort*>(row->userData)->mpOwner;
      if (InSubtree(owner, subtree)) row->userData = 0;
    }
  }
  auto letGo = [&](auto& self, TreeItem* node) -> void {
    // Children come before the test for a record, because an item without one can have children
    // that have theirs.
    for (auto& child : node->children) self(self, child.get());
    BrowserItem* record = BrowserTreeControl::ItemOf(node);
    if (record == nullptr) return;
    if (record->kind() == kKindModule && InSubtree(static_cast<const TSModul*>(record->data()), subtree)) {
      record->SetReference(kKindModule, nullptr);
    } else if (const BrowserPortEntry* entry = record->portEntry();
               entry != nullptr && InSubtree(OwnerOf(*entry), subtree)) {
      // The kind is kept and only the pointer is dropped, so the item remains a port or module
      // entry and listPort still handles it.
      record->SetPortEntry(entry->kind, nullptr);
    } else if ((record->kind() == kKindBank || record->kind() == kKindSnapshots) && record->data() != nullptr) {
      auto* pair = static_cast<BrowserBankPair*>(record->data());
      // The pair is changed inside its block. The "Snapshots" item and each bank item hold pairs
      // of their own, so each is cleared when the walk reaches it; expandSnapshotFolder and
      // listSnapshotBank then stop at the null instrument.
      if (pair->instrument != nullptr && InSubtree(pair->instrument->GetModule(), subtree)) pair->instrument = nullptr;
    }
  };
  letGo(letGo, mTree->root());
}

}  // namespace app
