// The browser's snapshot listings: an instrument's "Snapshots" item opens to its banks, a bank
// lists its used slots, and a snapshot file on a folder page lists the names stored in it.
#include <algorithm>
#include <cstdio>
#include <exception>

#include "app/browser/BrowserForm.h"
#include "control/SnapshotFile.h"
#include "io/TInOut.h"
#include "pxg/ListControl.h"
#include "qb/FileSystem.h"
#include "structure/TInstr.h"
#include "structure/TSnapBank.h"

namespace app {

using VM::PXG::TreeItem;

namespace {

// Bank and snapshot rows share frame 10; frame 11 marks just the bank the instrument has current.
constexpr int32_t kBankIcon = 10, kCurrentBankIcon = 11, kSnapshotRowIcon = 10;

// Pads to three characters so the numbers line up on the right: 5 gives "  5" and 12 gives " 12".
std::string Number(int32_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "%3d", static_cast<int>(n));
  return text;
}

bool HasUsedSlot(const TSnapBank& bank) {
  for (int32_t i = 0; i < TSnapBank::kUserSlots; ++i)
    if (bank.mUsed[static_cast<size_t>(i)] != 0) return true;
  return false;
}

}  // namespace

// Opens a "Snapshots" item into one child for each bank that has a used slot. The item's data is
// the BrowserBankPair that expandModule stored. Its instrument turns null once onModulesLeaving
// has let it go, and the item then opens to nothing.
void BrowserForm::expandSnapshotFolder(TreeItem* item) {
  const BrowserItem* folder = BrowserTreeControl::ItemOf(item);
  if (mTree == nullptr || folder == nullptr || folder->data() == nullptr) return;
  TInstr* instr = static_cast<const BrowserBankPair*>(folder->data())->instrument;
  if (instr == nullptr) return;
  for (int32_t b = 0; b < TInstr::kBanks; ++b) {
    const TSnapBank* bank = instr->GetBank(b);
    if (bank == nullptr || !HasUsedSlot(*bank)) continue;
    // The pair is built inside a raw byte block that moves into the record. Bytes are released
    // without a destructor call, so BrowserBankPair has to stay a plain value type.
    auto block = std::make_unique<std::byte[]>(sizeof(BrowserBankPair));
    new (block.get()) BrowserBankPair{b, instr};
    BrowserItem* record = nullptr;
    TreeItem* node = mTree->AddBrowserNode(item, bank->mName.ToStd(), &record);
    record->SetBlock(kKindBank, std::move(block));
    node->closedFrame = node->openFrame = bank == instr->GetCurrentBank() ? kCurrentBankIcon : kBankIcon;
  }
}

// With current set, the bank is looked up at listing time and pair.bank is ignored, so the rows
// follow the instrument's present choice.
void BrowserForm::listSnapshotBank(const BrowserBankPair& pair, bool current) {
  if (mList == nullptr || pair.instrument == nullptr) return;
  setListColumns({{"#", mWidths.mIdName[0]}, {"Name", mWidths.mIdName[1]}});
  mList->setSelectionMode(1);
  const TSnapBank* bank = current ? pair.instrument->GetCurrentBank() : pair.instrument->GetBank(pair.bank);
  if (bank == nullptr) return;
  for (int32_t i = 0; i < TSnapBank::kUserSlots; ++i) {
    if (bank->mUsed[static_cast<size_t>(i)] == 0) continue;
    const int32_t row = mList->addRow();
    mList->setCellText(row, 2, bank->mSnapName[static_cast<size_t>(i)].ToStd().c_str(), nullptr);
    // The number is the slot's, not the row's: with slots 0 and 4 used, the two rows read 1 and 5.
    mList->setCellText(row, 1, Number(i + 1).c_str(), nullptr);
    mList->setRowIcon(row, kSnapshotRowIcon);
  }
}

void BrowserForm::listSnapshotFile(const BrowserItem* record) {
  if (mList == nullptr) return;
  setListColumns({{"#", mWidths.mIdName[0]}, {"Name", mWidths.mIdName[1]}});
  // A null record gives an empty path, which ReadSnapshotNames refuses, so it ends in the
  // invalid-file row.
  const std::string path = record != nullptr ? GetItemPath(record) : std::string();
  if (!ReadSnapshotNames(path)) {
    // In the name column: the icon column leaves no room for text.
    mList->setSelectionMode(0);
    mList->setCellText(mList->addRow(), 2, "Invalid snapshot file!", nullptr);
    return;
  }
  // A file that reads well but holds no names is valid and gets its own message.
  if (mSnapshotCount < 1) {
    mList->setSelectionMode(0);
    mList->setCellText(mList->addRow(), 2, "No snapshots.", nullptr);
    return;
  }
  mList->setSelectionMode(2);
  for (int32_t i = 0; i < mSnapshotCount; ++i) {
    const int32_t row = mList->addRow();
    mList->setCellText(row, 1, Number(i + 1).c_str(), nullptr);
    mList->setCellText(row, 2, mSnapshotNames[static_cast<size_t>(i)].c_str(), nullptr);
    mList->setRowIcon(row, kSnapshotRowIcon);
  }
}

// Fills mSnapshotNames and mSnapshotCount for listSnapshotFile. On false both keep their earlier
// contents, so they may be used only after true.
bool BrowserForm::ReadSnapshotNames(const std::string& fileName) {
  if (fileName.empty()) return false;
  const VM::QB::FileName name(fileName);
  // A folder of that name is no file (the name with a separator names it as a folder).
  if (!VM::QB::FileExists(name) || VM::QB::FolderExists(VM::QB::FileName(fileName + VM::QB::kPathSeparator)))
    return false;
  std::vector<TStr> names;
  try {
    TFile file;
    file.OpenRead(name);
    names = ReadSnapshotFileNames(file, kMaxSnapshotNames, true);
    file.Close();
  } catch (const std::exception&) {
    // Any failure to read is an invalid file; nothing was taken.
    return false;
  }
  // The count is capped at kMaxSnapshotNames, whatever number of names came back. Entries past
  // mSnapshotCount may still hold names from an earlier file.
  mSnapshotCount = static_cast<int32_t>(std::min<size_t>(names.size(), kMaxSnapshotNames));
  for (int32_t i = 0; i < mSnapshotCount; ++i)
    mSnapshotNames[static_cast<size_t>(i)] = names[static_cast<size_t>(i)].ToStd();
  return true;
}

}  // namespace app
