/*
 * Keeps a list of borrowed slot pointers and calls them back when a change is reported. Storing a
 * boolean comes before the walk over the list, so callbacks already read the new value.
 */
#include "base/TShared.h"

#include <algorithm>
#include <vector>

void TShared::AddListener(TSlot* slot, bool notifyNow) {
  if (slot == nullptr) return;
  mSlots.push_back(slot);
  if (notifyNow) UpdateListener(slot);
}

void TShared::RemoveListener(TSlot* slot) { mSlots.remove(slot); }

void TShared::UpdateListeners(const void* source) {
  const std::vector<TSlot*> copy(mSlots.begin(), mSlots.end());
  for (std::size_t i = 0; i < copy.size(); ++i) {
    TSlot* slot = copy[i];
    // A callback may have unlinked this slot (and its owner deleted it) since the copy was made.
    if (std::find(mSlots.begin(), mSlots.end(), slot) == mSlots.end()) continue;
    if (slot->GetOwner() == source) continue;
    UpdateListener(slot);
  }
}

void TShared::UpdateListener(TSlot* slot) {
  // A callback may notify this object's listeners again; restoring the outer slot instead of null
  // keeps the current slot right for the rest of the outer callback.
  TSlot* const outer = mCurrent;
  mCurrent = slot;
  slot->Invoke();
  mCurrent = outer;
}

void AddListenerQuiet(TShared* shared, TSlot* slot) {
  if (shared != nullptr) shared->AddListener(slot, false);
}

void TSharedBoolean::SetValue(bool value, const void* source) {
  mValue = value ? 1 : 0;
  UpdateListeners(source);
}
