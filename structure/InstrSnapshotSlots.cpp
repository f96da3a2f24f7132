// The instrument's answers about its snapshot slots: free slots over the banks, the store-mode
// decision, slot names, the name proposal, the snapshot menu and the legacy identifier table.
#include <algorithm>
#include <memory>
#include <string>

#include "base/MessageBox.h"
#include "base/TMessage.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/TSnapBank.h"

namespace {

constexpr int32_t kBankFull = 129;

int Ask(const char* text, int buttons) { return ShowMessage(TMessage(text), buttons); }

// "9" -> "10", "07" -> "8": the decimal digits plus one, without leading zeros, of any length.
std::string IncrementDigits(std::string digits) {
  // All zeros shrink to a single "0", which becomes "1". Otherwise trailing nines turn to zeros
  // until a digit can be raised: "199" gives "200", while "99" runs out of digits and gets a
  // leading 1, "100".
  const size_t first = digits.find_first_not_of('0');
  digits = first == std::string::npos ? "0" : digits.substr(first);
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return digits;
    }
    digits[i] = '0';
  }
  return "1" + digits;
}

}  // namespace

int32_t TInstr::FirstFreeSlot() const {
  // With no current bank the answer is the value for a full bank, not a negative code.
  return mpCurrentBank != nullptr ? mpCurrentBank->FindFree(0) : kBankFull;
}

// Stops at the first bank number without a bank. -1 means that such a gap was reached, so a bank
// can still be created; -2 means all numbers are taken and every bank is full.
int32_t TInstr::FindBankWithFreeSlot() const {
  int32_t b = 0;
  for (; b < kBanks && mBanks[static_cast<size_t>(b)]; ++b)
    if (mBanks[static_cast<size_t>(b)]->FindFree(0) < TSnapBank::kUserSlots) return b;
  return b == kBanks ? -2 : -1;
}

int32_t TInstr::FindFreeSlotAnyBank() const {
  const int32_t b = FindBankWithFreeSlot();
  return b >= 0 ? mBanks[static_cast<size_t>(b)]->FindFree(0) : b;
}

// Decides where a store goes and records the decision in mStoreMode. A slot at or past kUserSlots
// is the request that leads to a question; slot is changed only if the user agrees to a new or
// next bank.
int32_t TInstr::PrepareStoreSlot(int32_t& slot, bool insert) {
  if (slot >= 0 && slot < TSnapBank::kUserSlots) return mStoreMode = kStoreAsRequested;
  if (slot < 0) return mStoreMode = kStoreCancel;
  const int32_t f = FindFreeSlotAnyBank();
  if (f == -2) {
    Ask("No free snapshot in instrument.", kButtonsOk);
    return mStoreMode = kStoreCancel;
  }
  if (f != -1 && f < 0) return mStoreMode = kStoreCancel;
  const char* question;
  if (insert) {
    question = f == -1 ? "No free snapshot in bank! Shift last snapshot to new Bank?"
                       : "No free snapshot in bank! Shift last snapshot to next Bank?";
  } else {
    question = f == -1 ? "No free snapshot in bank! Create new Bank?" : "No free snapshot in bank! Proceed with next Bank?";
  }
  // Refusing has two meanings: an insert goes on and drops the last snapshot, while a plain store
  // is cancelled.
  if (Ask(question, kButtonsYesNo) != kAnswerYes) return mStoreMode = insert ? kStoreDropLast : kStoreCancel;
  if (f == -1) {
    slot = 0;
    return mStoreMode = kStoreNewBank;
  }
  // This slot belongs to the bank that FindBankWithFreeSlot reports, not to the current one.
  slot = f;
  return mStoreMode = kStoreNextBank;
}

TStr TInstr::GetSnapshotName(int32_t slot) const {
  if (mpCurrentBank == nullptr || slot < 0 || slot >= TSnapBank::kUserSlots) return TStr();
  const size_t s = static_cast<size_t>(slot);
  return mpCurrentBank->mUsed[s] != 0 ? mpCurrentBank->mSnapName[s] : TStr("<empty>");
}

void TInstr::SetLastSnapshot(int32_t slot, const TStr& name) {
  // A recall still waiting is dropped first; otherwise GetLastSnapshotName would replace the name
  // set here with the recalled one.
  mLastRecall.store(-1, std::memory_order_release);
  mLastName = name;
  mLastSlot.store(slot, std::memory_order_release);
}

void TInstr::PublishLastRecall(int32_t bank, int32_t slot) {
  mLastSlot.store(slot, std::memory_order_release);
  // Bank and slot go out as one number, so a reader can't pair the bank of one recall with the
  // slot of another: bank 2, slot 5 gives 517. No string is touched here; the name is looked up
  // later.
  mLastRecall.store(bank * 256 + slot, std::memory_order_release);
}

const TStr& TInstr::GetLastSnapshotName() const {
  // The exchange takes the recall exactly once and leaves -1 behind. 517 splits back into bank 2
  // and slot 5, and later calls return the name kept in mLastName.
  const int32_t code = mLastRecall.exchange(-1, std::memory_order_acq_rel);
  if (code >= 0) {
    // A bank deleted since the recall leaves the name before it.
    const TSnapBank* bank = GetBank(code / 256);
    const int32_t slot = code % 256;
    if (bank != nullptr && slot < TSnapBank::kUserSlots) mLastName = bank->mSnapName[static_cast<size_t>(slot)];
  }
  return mLastName;
}

// "Pad" gives "Pad 1", "Pad 9" gives "Pad 10" and "Pad 07" gives "Pad 8". A name of digits only
// has no prefix, so "123" becomes "124".
TStr TInstr::NextSnapshotName() const {
  const std::string last = GetLastSnapshotName().ToStd();
  if (last.empty()) return TStr("Snap 1");
  const size_t end = last.find_last_not_of("0123456789");
  const size_t digits = end == std::string::npos ? 0 : end + 1;
  if (digits == last.size()) return TStr::FromStd(last + " 1");
  return TStr::FromStd(last.substr(0, digits) + IncrementDigits(last.substr(digits)));
}

void TInstr::StoreSnapshotInBank(int32_t bank, int32_t slot) {
  if (mpModule == nullptr || bank < 0 || bank >= kBanks || slot < 0 || slot >= TSnapBank::kUserSlots) return;
  // The second test matters when neither the current bank nor the requested one exists: two null
  // pointers compare equal, yet the bank has to be created.
  if (GetCurrentBank() != GetBank(bank) || GetCurrentBank() == nullptr) {
    if (GetBank(bank) == nullptr) {
      PutBank(bank, std::make_unique<TSnapBank>(bank, IsRootInstrument()));
      // The module gets its arrays for the new bank before that bank is selected and stored into.
      mpModule->AddBankArrays(bank, false);
    }
    SelectBank(bank, false);
  }
  StoreSnapshot(slot, NextSnapshotName(), false, 0);
}

bool TInstr::FillSnapshotMenu(std::vector<SnapshotMenuItem>& items) const {
  items.clear();
  if (mpCurrentBank == nullptr) return false;
  const int32_t current = GetCurrentSnapshot();
  for (int32_t s = 0; s < TSnapBank::kUserSlots; ++s) {
    if (mpCurrentBank->mUsed[static_cast<size_t>(s)] == 0) continue;
    const char* name = mpCurrentBank->mSnapName[static_cast<size_t>(s)].CStr();
    SnapshotMenuItem item;
    // Numbers shown to the user start at 1, while data keeps the zero-based slot. Slot 4 of bank 1
    // reads "2: 5 - Pad", or "5 - Pad" if the instrument has fewer than two banks.
    item.text = mBankCount < 2 ? TStr::Formatted("%d - %s", static_cast<int>(s + 1), name)
                               : TStr::Formatted("%d: %d - %s", static_cast<int>(mpCurrentBank->mNumber + 1),
                                                 static_cast<int>(s + 1), name);
    item.data = s;
    item.current = s == current;
    items.push_back(std::move(item));
  }
  return !items.empty();
}

void TInstr::AddLegacyCtrlId(int32_t identifier, TSModul* module) {
  // The search is by module, so the first identifier of a module stays and later ones are ignored.
  // Two modules may share an identifier.
  const bool known = std::any_of(mLegacyCtrlIds.begin(), mLegacyCtrlIds.end(),
                                 [&](const auto& entry) { return entry.second == module; });
  if (!known) mLegacyCtrlIds.emplace_back(identifier, module);
}

TStr TInstr::ProposeSnapshotFileName() const {
  const TStr instrument = mpModule != nullptr ? mpModule->mName : TStr();
  const TStr bank = GetCurrentBankName();
  // The space is added only between two names that both exist, as in "Synth Leads"; otherwise the
  // one that is not empty is used alone.
  if (!instrument.IsEmpty() && !bank.IsEmpty()) return instrument + TStr(" ") + bank;
  return instrument.IsEmpty() ? bank : instrument;
}
