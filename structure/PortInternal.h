// Helpers shared by the port sources (ports, records, binding, Voice Spreaders); not for callers.
#pragma once

#include <cstdint>

#include "structure/TInstr.h"
#include "structure/TSModul.h"

namespace portdetail {

// The module is monophonic or in a one-voice instrument.
bool IsMonoOrOneVoice(const TSModul* m);
// The Send a Receive listens to, or null.
TSModul* FindSendOfReceive(const TSModul* receive);
// Shows a message of the string table.
void ShowPortMessage(int32_t id);

// Calls fn(receive) for every Receive that selects the Send (at most 400).
template <typename Fn>
void ForEachReceiveOf(const TSModul* send, Fn&& fn) {
  if (send->mpInstr == nullptr) return;
  for (int32_t i = 0; i < 400; ++i) {
    TSModul* r = send->mpInstr->FindReceiveByName(send->mName, i);
    if (r == nullptr) return;
    fn(r);
  }
}

}  // namespace portdetail
