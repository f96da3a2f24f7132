// The send list of a Receive terminal.
#include "structure/ReceiveSendList.h"

#include <algorithm>

#include "structure/TInstr.h"
#include "structure/TSModul.h"

bool TReceiveSendList::HasSend(const TStr& name) const {
  return std::any_of(mEntries.begin(), mEntries.end(), [&](const Entry& e) { return e.name == name; });
}

bool TReceiveSendList::InsertSend(int32_t index, int32_t kind, const TStr& name) {
  // Refusing a listed name here is what keeps names unique; index equal to the size is allowed and
  // appends.
  if (index < 0 || index > size() || HasSend(name)) return false;
  mEntries.insert(mEntries.begin() + index, Entry{kind, name, true});
  return true;
}

void TReceiveSendList::RemoveSendAt(int32_t index) {
  if (index >= 0 && index < size()) mEntries.erase(mEntries.begin() + index);
}

void TReceiveSendList::SetEnabledAt(int32_t index, bool enabled) {
  if (index >= 0 && index < size()) mEntries[static_cast<size_t>(index)].enabled = enabled;
}

int32_t TReceiveSendList::CountEnabledSends() const {
  return static_cast<int32_t>(
      std::count_if(mEntries.begin(), mEntries.end(), [](const Entry& e) { return e.kind == 1 && e.enabled; }));
}

TStr TReceiveSendList::GetEnabledSend(int32_t n) const {
  // n counts down only on offered, enabled entries, because the tests before it short-circuit.
  // With kinds 1, 0, 1, all enabled, and n = 1, the first entry lowers n to 0, the second is
  // skipped and the third is returned.
  for (const Entry& e : mEntries)
    if (e.kind == 1 && e.enabled && n-- == 0) return e.name;
  return TStr();
}

void UpdateEnabledSends(TSModul* receive) {
  if (receive == nullptr) return;
  TReceiveSendList& list = receive->mSendList;
  const TInstr* instr = receive->mpInstr;
  bool changed = false;
  for (int32_t i = 0; i < list.size(); ++i) {
    const bool was = list.at(i).enabled;
    // Without an instrument no Send is found, and an entry without a Send counts as usable.
    const TSModul* send = instr != nullptr ? instr->FindSendByName(list.at(i).name) : nullptr;
    const bool enabled = !(send != nullptr && send->IsAudio() && receive->IsEvent());
    list.SetEnabledAt(i, enabled);
    changed = changed || enabled != was;
  }
  // Refreshed once after the loop, however many marks changed, and not at all when none did.
  if (changed) receive->UpdateViews(0x7FFFFFFFu);
}
