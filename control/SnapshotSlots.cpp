// Snapshot slot editing: insert, append, copy, delete, compress, clear and rename slots, and
// clone a bank; every edit runs as commands in the ensemble's history.
#include <algorithm>

#include "control/SnapshotCommands.h"
#include "control/SnapshotWalks.h"
#include "control/Snapshots.h"
#include "control/TCtrlParam.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/TSnapBank.h"

using namespace snapwalk;

namespace {

constexpr uint32_t kViewValueChanged = 2;

// Bounded by all slots of a bank. The children's tables are used for user slots alone, which is
// why copying and deleting test IsUserSlot as well.
bool ValidSlot(int32_t slot) { return slot >= 0 && slot < TSnapBank::kSlots; }

// A control made after a bank was created gets its array for that bank first (undoably).
void EnsureBankArray(TInstr& instr, TCtrlParam* p, int32_t bank) {
  // A null parameter, a bank out of range or an array already present changes nothing, so callers
  // can call this without checks.
  if (p == nullptr || p->mppBank == nullptr || bank < 0 || bank >= TCtrlParam::kBanks || p->mppBank[bank] != nullptr)
    return;
  if (bank == BankNumber(instr))
    p->SelectBank(bank, true);
  else
    p->AllocBankValues(bank, true);
}

// A missing bank and a slot out of range count as free.
bool IsUsed(const TInstr& instr, int32_t bank, int32_t slot) {
  const TSnapBank* b = instr.GetBank(bank);
  return b != nullptr && ValidSlot(slot) && b->mUsed[static_cast<size_t>(slot)] != 0;
}

// Creates a bank undoably; "No free bank in instrument." when all 16 are taken.
int32_t CreateBankOrTell(TInstr& instr) {
  const int32_t n = instr.CreateBank(true);
  // The user has been told by the time a negative number comes back, so callers just stop.
  if (n < 0) Ask("No free bank in instrument.", kButtonsOk);
  return n;
}

}  // namespace

// Finds the first free slot e from s on, moves the slots between up by one and stores at s. With
// slots 0 to 9 used and s = 3, e is 10: 9 goes to 10, then 8 to 9, down to 3 to 4, and slot 3
// takes the new snapshot. Returns the stored slot, or -1 when nothing was inserted.
int32_t InsertSnapshotInMode(TInstr& instr, int32_t s, const TStr& name, int32_t mode) {
  TSnapBank* bank = instr.GetCurrentBank();
  if (mode == TInstr::kStoreCancel || bank == nullptr || !IsUserSlot(s)) return -1;
  // The copies, deletions and the store below run as separate commands; the group makes them one
  // undo step.
  GroupScope group(instr.GetEnsemble(), "Insert Snapshot");
  int32_t e = bank->FindFree(s);
  const int32_t b = bank->mNumber;
  int32_t n = instr.FindBankWithFreeSlot();
  const int32_t past = TSnapBank::kUserSlots;  // "slot 128": the last slot goes to bank n
  switch (mode) {
    case TInstr::kStoreAsRequested:
      // A full bank nobody was asked about (a child inserting for its parent): the last slot
      // goes to another bank when one has room, else it is dropped (undoably).
      if (e >= past) e = n >= 0 ? past : past - 1;
      break;
    case TInstr::kStoreNewBank:
      // Replaces the bank found above, so the last slot goes to the new bank even if another one
      // had room.
      n = CreateBankOrTell(instr);
      if (n < 0) return -1;
      // A full bank gives a free slot beyond the range. Capped at 128, the loop begins with the
      // pass that sends slot 127 to bank n.
      e = std::min(e, past);
      break;
    case TInstr::kStoreNextBank:
      e = std::min(e, past);
      break;
    case TInstr::kStoreDropLast:
      // Starting at 127, the loop first copies 126 over the last slot, whose old content is given
      // up.
      e = past - 1;
      break;
    default:
      return -1;
  }
  // Runs downwards, so a slot is copied on before the one below it is written over it. Upwards,
  // slot s would be repeated through the whole range.
  for (int32_t i = e; i > s; --i) {
    if (i >= past) {
      const TSnapBank* next = instr.GetBank(n);
      // Without a bank n the value lies past the range and the copy is skipped; slot 127 is then
      // overwritten by the next pass.
      const int32_t free = next != nullptr ? next->FindFree(0) : past + 1;
      if (free < past) instr.CopySnapshot(b, past - 1, n, free);
    } else {
      instr.CopySnapshot(b, i - 1, b, i);
      // Leaves the source free, so after the last pass slot s is empty for the store.
      instr.DeleteSnapshot(b, i - 1);
    }
  }
  // Child mode 2 makes children that store by parent insert as well, so their slots shift like
  // these; an append passes 1.
  const int32_t stored = instr.StoreSnapshot(s, name, true, 2);
  // The answer given to the full-bank question holds for one store only.
  instr.mStoreMode = TInstr::kStoreAsRequested;
  return stored;
}

int32_t SnapshotOperations::InsertSnapshot(TInstr& instr, int32_t slot, const TStr& name) {
  // A refused insert's -1 comes out as 0.
  return std::max(InsertSnapshotInMode(instr, slot, name, instr.mStoreMode), 0);
}

int32_t SnapshotOperations::AppendSnapshot(TInstr& instr, int32_t s, const TStr& name) {
  const int32_t mode = instr.mStoreMode;
  // Returns before the group opens, so a cancelled append records nothing.
  if (mode == TInstr::kStoreCancel) return 0;
  GroupScope group(instr.GetEnsemble(), "Append Snapshot");
  int32_t slot = s;
  if (mode == TInstr::kStoreNewBank) {
    const int32_t n = CreateBankOrTell(instr);
    if (n < 0) return 0;
    // StoreSnapshot takes a slot but no bank, so the target bank must be selected first.
    SelectBank(instr, n, true);
    slot = 0;
  } else if (mode == TInstr::kStoreNextBank) {
    const int32_t n = instr.FindBankWithFreeSlot();
    if (n < 0) return 0;
    SelectBank(instr, n, true);
    // Searched in the bank just selected: with 0, 1 and 3 used there, the store goes to 2.
    slot = instr.FirstFreeSlot();
  } else if (mode != TInstr::kStoreAsRequested) {
    return 0;
  }
  const int32_t stored = instr.StoreSnapshot(slot, name, true, 1);
  instr.mStoreMode = TInstr::kStoreAsRequested;
  return std::max(stored, 0);
}

void SnapshotOperations::CopySnapshot(TInstr& instr, int32_t sb, int32_t ss, int32_t tb, int32_t ts) {
  if (instr.GetBank(sb) == nullptr || instr.GetBank(tb) == nullptr || !ValidSlot(ss) || !ValidSlot(ts)) return;
  GroupScope group(instr.GetEnsemble(), "Copy Instrument Snap");
  // Freeing the target first also clears what the children recall for it. Otherwise an old entry
  // would survive when the source slot has none.
  if (IsUsed(instr, tb, ts)) DeleteSnapshot(instr, tb, ts);
  ForEachOwnModule(instr.GetModule(), [&](TSModul* m) {
    if (!m->HasSnapValue() || m->mpCtrlParam == nullptr) return;
    EnsureBankArray(instr, m->mpCtrlParam, tb);
    // An XY holds two values, and the one copy command covers both, so both need an array in the
    // target bank.
    if (m->mType == kCtrlXY) EnsureBankArray(instr, m->mpCtrlParam2, tb);
    Execute(instr, new CopySnapCommand(m->mpCtrlParam, sb, ss, tb, ts));
  });
  // What the children recall for the source slot, they recall for the target slot too. Their
  // tables are numbered by this instrument's banks, so only the direct children take part.
  if (IsUserSlot(ss) && IsUserSlot(ts)) {
    ForEachChildInstrument(instr.GetModule(), [&](TInstr& child) {
      // A child that neither stores nor recalls with its parent keeps its table as it is.
      if (child.GetStoreByParent() == 0 && child.GetRecallByParent() == 0) return;
      const int32_t* map = child.GetParentMap(sb);
      const int32_t code = map != nullptr ? map[ss] : -1;
      // The entry is bank * 256 + slot: 263 splits into 263 >> 8 = 1 and 263 & 0xFF = 7. A
      // negative entry means no recall.
      if (code >= 0) Execute(child, new ParentRecallsCommand(&child, tb, code >> 8, ts, code & 0xFF));
    });
  }
  Execute(instr, new CopyInstrSnapCommand(&instr, sb, ss, tb, ts));
}

void SnapshotOperations::DeleteSnapshot(TInstr& instr, int32_t bank, int32_t slot) {
  // Deleting a free slot or one in a missing bank adds no undo step.
  if (!IsUsed(instr, bank, slot)) return;
  GroupScope group(instr.GetEnsemble(), "Delete Snapshots");
  Execute(instr, new DeleteSnapCommand(&instr, bank, slot));
  if (IsUserSlot(slot)) {
    ForEachChildInstrument(instr.GetModule(), [&](TInstr& child) {
      const int32_t* map = child.GetParentMap(bank);
      // Entries that are already empty get no command.
      if (map != nullptr && map[slot] >= 0) Execute(child, new DeleteParentRecallsCommand(&child, bank, slot));
    });
  }
  ForEachOwnModule(instr.GetModule(), [&](TSModul* m) {
    if (IsStored(m)) Execute(instr, new DeleteModSnapCommand(m->mpCtrlParam, bank, slot));
    if (m->mType == kCtrlSnapshot) m->UpdateViews(kViewValueChanged);
  });
}

bool SnapshotOperations::CompressSnapshots(TInstr& instr) {
  const TSnapBank* bank = instr.GetCurrentBank();
  if (bank == nullptr) return false;
  GroupScope group(instr.GetEnsemble(), "Compress SnapShots");
  const int32_t b = bank->mNumber;
  bool moved = false;
  // j is the last slot filled so far and never passes i. With 0, 4 and 9 used, 0 stays, 4 goes to
  // 1 and 9 to 2; since the slots between j and i are free, no copy lands on a used one.
  int32_t j = -1;
  for (int32_t i = 0; i < TSnapBank::kUserSlots; ++i) {
    if (bank->mUsed[static_cast<size_t>(i)] == 0) continue;
    if (++j == i) continue;
    CopySnapshot(instr, b, i, b, j);
    DeleteSnapshot(instr, b, i);
    moved = true;
  }
  return moved;
}

void SnapshotOperations::InitSnapshots(TInstr& instr) {
  const TSnapBank* bank = instr.GetCurrentBank();
  if (bank == nullptr) return;
  GroupScope group(instr.GetEnsemble(), "Init Snapshots");
  // Goes through DeleteSnapshot, so the children's entries for these slots are cleared too.
  for (int32_t i = 0; i < TSnapBank::kUserSlots; ++i)
    if (bank->mUsed[static_cast<size_t>(i)] != 0) DeleteSnapshot(instr, bank->mNumber, i);
}

bool SnapshotOperations::RenameSnapshot(TInstr& instr, int32_t slot, const TStr& name) {
  const TSnapBank* bank = instr.GetCurrentBank();
  if (bank == nullptr || !IsUserSlot(slot)) return false;
  // An unchanged name records no step but still counts as success.
  if (!(bank->mSnapName[static_cast<size_t>(slot)] == name)) Execute(instr, new RenameSnapCommand(&instr, slot, name));
  return true;
}

void SnapshotOperations::CloneBank(TInstr& instr) {
  const TSnapBank* bank = instr.GetCurrentBank();
  if (bank == nullptr) return;
  GroupScope group(instr.GetEnsemble(), "Clone Bank");
  const int32_t n = CreateBankOrTell(instr);
  if (n < 0) return;
  const int32_t c = bank->mNumber;
  for (int32_t i = 0; i < TSnapBank::kUserSlots; ++i)
    if (bank->mUsed[static_cast<size_t>(i)] != 0) CopySnapshot(instr, c, i, n, i);
  // Selected after the copying, inside the group, so one undo takes back the selection, the copies
  // and the new bank.
  SelectBank(instr, n, true);
}
