// The send list of a Receive terminal: the Sends of its instrument it offers, each with whether
// it is offered for selection and whether it is usable at the Receive's rate.
#pragma once

#include <cstdint>
#include <vector>

#include "base/TStr.h"

class TSModul;

class TReceiveSendList {
 public:
  struct Entry {
    int32_t kind = 1;     // 1 offered as an entry, 0 listed only
    TStr name;            // the Send's name; unique within the list
    bool enabled = true;  // usable: false for an audio-rate Send feeding an event-rate Receive
  };

  int32_t size() const { return static_cast<int32_t>(mEntries.size()); }
  const Entry& at(int32_t index) const { return mEntries[static_cast<size_t>(index)]; }
  bool HasSend(const TStr& name) const;
  // Inserts {kind, name, enabled} before index (index == size appends); nothing when the name
  // is listed already or index is beyond the size. True when it inserted.
  bool InsertSend(int32_t index, int32_t kind, const TStr& name);
  // Out of range: nothing.
  void RemoveSendAt(int32_t index);
  void SetEnabledAt(int32_t index, bool enabled);
  // The usable offered entries: their number and the name of the n-th (empty past the end).
  int32_t CountEnabledSends() const;
  TStr GetEnabledSend(int32_t n) const;
  void Clear() { mEntries.clear(); }

 private:
  std::vector<Entry> mEntries;
};

// Re-checks which Sends of the Receive's list are usable: a listed Send of its instrument that
// runs at audio rate is not usable by an event-rate Receive; a name no Send has stays usable.
// The Receive's views are refreshed when a mark changed.
void UpdateEnabledSends(TSModul* receive);
