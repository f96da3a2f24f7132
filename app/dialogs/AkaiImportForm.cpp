// The sampler-disc import form.
#include "app/dialogs/AkaiImportForm.h"

#include "app/shell/FormLibrary.h"
#include "control/TQuorbel.h"
#include "pxg/ListControl.h"
#include "pxg/Switch.h"
#include "structure/TSModul.h"
#include "wka/Dialog.h"

namespace app {

namespace {

struct ListLayout {
  uint32_t id;
  int32_t width;
  const char* title;
};
// The position in this table is the list's index everywhere: in mLists, in the switch of
// onControlEvent and in ShowLists. Reordering one alone would send a selection to the wrong level
// of the disc.
constexpr ListLayout kListLayout[AkaiImportForm::kListCount] = {
    {AkaiImportForm::kDrives, 100, "Drive"},     {AkaiImportForm::kPartitions, 50, "Partition"},
    {AkaiImportForm::kVolumes, 90, "Volume"},    {AkaiImportForm::kPrograms, 90, "Program"},
    {AkaiImportForm::kSamples, 90, "Sample"},
};

// Compares the first column and the stored index of every row, so that Show refills a list only
// when its contents differ.
bool SameRows(const VM::PXG::ListControl& list, const std::vector<std::string>& rows) {
  if (list.rowCount() != rows.size()) return false;
  for (size_t i = 0; i < rows.size(); ++i) {
    const VM::PXG::ListRow* row = list.row(static_cast<int32_t>(i));
    if (row->text[0] != rows[i] || row->userData != static_cast<std::intptr_t>(i)) return false;
  }
  return true;
}

// A null list, for a control the form lacks, is passed over.
void Show(VM::PXG::ListControl* list, const std::vector<std::string>& rows, int32_t selected) {
  if (list == nullptr) return;
  if (!SameRows(*list, rows)) {
    list->removeAllRows();
    for (const std::string& text : rows) {
      const int32_t row = list->addRow();
      list->setCellText(row, 0, text.c_str(), nullptr);
      // Each row's value is its index: the drive, partition, volume, program or sample.
      list->setRowData(row, row);
    }
  }
  // The sign is tested before the cast, since -1 as size_t would be a huge number. With three
  // rows, 0 to 2 are selected, while -1 or 3 clears the selection.
  if (selected >= 0 && static_cast<size_t>(selected) < list->rowCount()) {
    // The third argument stays false: a notification would reach onControlEvent, whose Select
    // methods call ShowLists and so come back here.
    list->selectRow(selected, true, false, false);
  } else {
    list->deselectAll(false);
  }
  list->invalidate(0);
}

}  // namespace

// The module must not be null and must have an ensemble, as both are used before the body runs.
AkaiImportForm::AkaiImportForm(TQuorbel* root, TSModul* module, int)
    : akai::AkaiImportPage(*module->mpEnsemble, module), mpRoot(root) {}

AkaiImportForm::~AkaiImportForm() = default;

bool AkaiImportForm::load(uint32_t id) {
  // The base loads first because Bind looks the controls up by id. The drives are rescanned on
  // every load, whatever its result, but binding happens once, so this form is not added as a
  // listener twice.
  const bool loaded = VM::PXG::Form::load(id);
  if (!mBound) Bind();
  RefreshDrives();
  return loaded;
}

void AkaiImportForm::Bind() {
  mBound = true;
  if (VM::PXG::Control* close = getControl(kClose)) {
    close->setEnabled(false);
    close->setShown(false);
  }
  for (uint32_t id : {kVolumeToMap, kCdToMap, kSaveToMap})
    if (VM::PXG::Control* control = getControl(id)) control->setShown(false);
  for (uint32_t id : {kReload, kLoad})
    if (VM::PXG::Control* control = getControl(id)) control->addListener(this);
  for (int i = 0; i < kListCount; ++i) {
    // The cast gives null for a missing control or one of another kind; that list is then left out
    // while the others still work.
    auto* list = dynamic_cast<VM::PXG::ListControl*>(getControl(kListLayout[i].id));
    mLists[i] = list;
    if (list == nullptr) continue;
    list->addListener(this);
    list->columnWidth[0] = kListLayout[i].width;
    list->columnTitle[0] = kListLayout[i].title;
    list->setHeaderHidden(false);
  }
  if (mLists[0] != nullptr) mLists[0]->setDrawTag(0x11);
}

// List events are sorted out first, by id, and then the switches. A list's event other than a
// selection is left unhandled.
bool AkaiImportForm::onControlEvent(uint32_t controlId, int eventId, void* data) {
  for (int i = 0; i < kListCount; ++i) {
    if (controlId != kListLayout[i].id) continue;
    if (eventId != VM::PXG::kListSelected || data == nullptr || mLists[i] == nullptr) return false;
    // A row the list does not hold changes nothing.
    const VM::PXG::ListRow* row = mLists[i]->row(static_cast<const VM::PXG::ListEvent*>(data)->row);
    if (row == nullptr) return true;
    // The value Show stored in the row is its index in the page's list, which is what the Select
    // methods expect.
    const auto n = static_cast<int32_t>(row->userData);
    switch (i) {
      case 0: SelectDrive(n); break;
      case 1: SelectPartition(n); break;
      case 2: SelectVolume(n); break;
      case 3: SelectProgram(n); break;
      default: SelectSample(n); break;
    }
    return true;
  }
  if (controlId != kReload && controlId != kLoad && controlId != kClose) return false;
  // A switch released elsewhere counts as handled but does nothing.
  if (!SwitchReleasedOver(*this, controlId, data)) return true;
  if (controlId == kReload) {
    RefreshDrives();
  } else if (controlId == kLoad) {
    LoadProgram();
  } else if (mpDialog != nullptr) {
    mpDialog->end();
  }
  return true;
}

void AkaiImportForm::RefreshDrives() {
  // The akai:: prefix is needed: without it the name would find this class's own method, which
  // takes no page.
  akai::RefreshDrives(*this);
  ShowLists();
}

void AkaiImportForm::SelectDrive(int32_t n) {
  // A new drive changes the lists below it, so all five are shown again; those with equal rows are
  // not refilled.
  akai::SelectDrive(*this, n);
  ShowLists();
}

void AkaiImportForm::SelectPartition(int32_t n) {
  akai::SelectPartition(*this, n);
  ShowLists();
}

void AkaiImportForm::SelectVolume(int32_t n) {
  akai::SelectVolume(*this, n);
  ShowLists();
}

// The lists are not shown again here: the control has already selected the clicked row, and
// samples are listed by volume, not by program.
void AkaiImportForm::SelectProgram(int32_t n) { akai::SelectProgram(*this, n); }

void AkaiImportForm::SelectSample(int32_t n) { akai::SelectSample(*this, n); }

void AkaiImportForm::LoadProgram() {
  akai::LoadProgram(*this);
  ShowLists();
}

// Being a virtual of the import page, this can also be called by code that knows only the page,
// for example to show a rescan before a message appears.
void AkaiImportForm::ShowLists() {
  Show(mLists[0], lists.drives, lists.driveRow);
  Show(mLists[1], lists.partitions, lists.partitionRow);
  Show(mLists[2], lists.volumes, lists.volumeRow);
  Show(mLists[3], lists.programs, lists.programRow);
  Show(mLists[4], lists.samples, lists.sampleRow);
}

void AkaiImportForm::MapReplaced() {
  // Hands the module over again so that the map editor takes up its new map; without a root there
  // is no editor to tell.
  if (mpRoot != nullptr) mpRoot->SetMapEditorModule(Module());
}

}  // namespace app
