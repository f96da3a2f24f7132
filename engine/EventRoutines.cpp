// Routine-id resolution with its dispatch order, the two handler tables and DoNothing.
#include "engine/EventRoutines.h"

#include <array>

#include "structure/ModuleDefinition.h"
#include "structure/TSModul.h"

namespace {

// The tables cover ids 0 to 374 and 10000 to 10329.
constexpr int32_t kLowCount = 375;
constexpr int32_t kHighFirst = 10000;
constexpr int32_t kHighCount = 330;

// One handler table; unfilled slots are null and answer DoNothing.
struct RoutineTable {
  std::array<EventRoutine, kLowCount> low{};
  // Index 0 holds id 10000 and index 329 holds id 10329.
  std::array<EventRoutine, kHighCount> high{};

  // Maps an id to its slot by range, so reads and writes share one bounds check. Id 10005 lands in
  // high[5]; id 0 fails the first test, which leaves low[0] unused.
  EventRoutine* Slot(int32_t id) {
    if (id > 0 && id < kLowCount) return &low[static_cast<size_t>(id)];
    if (id >= kHighFirst && id < kHighFirst + kHighCount) return &high[static_cast<size_t>(id - kHighFirst)];
    return nullptr;  // id 0, negative ids, 375 to 9999 and above 10329
  }
  EventRoutine Get(int32_t id) {
    EventRoutine* s = Slot(id);
    // Covers both an id without a slot and a slot nobody filled, so callers can call the result
    // without a null check.
    return s != nullptr && *s != nullptr ? *s : &DoNothing;
  }
  bool Set(int32_t id, EventRoutine routine) {
    EventRoutine* s = Slot(id);
    // A null routine is refused, so a filled slot can't be emptied again; storing DoNothing, which
    // Get returns for an empty slot, has the same effect.
    if (s == nullptr || routine == nullptr) return false;
    *s = routine;
    return true;
  }
};

RoutineTable gPerVoice;
RoutineTable gSingleVoice;
// The extra element gives type kMaxVoiceResetType itself a slot.
std::array<VoiceReset, kMaxVoiceResetType + 1> gVoiceResets{};
SampleEventResolver gSampleMono = nullptr;
SampleEventResolver gSamplePoly = nullptr;

}  // namespace

void DoNothing(TModulMem*, int32_t, uint32_t) {}

EventRoutine GetPerVoiceEventRoutine(int32_t routineId) { return gPerVoice.Get(routineId); }

EventRoutine ResolveMonoEventRoutine(int32_t routineId) { return gSingleVoice.Get(routineId); }

bool RegisterPerVoiceEventRoutine(int32_t routineId, EventRoutine routine) {
  return gPerVoice.Set(routineId, routine);
}

bool RegisterSingleVoiceEventRoutine(int32_t routineId, EventRoutine routine) {
  return gSingleVoice.Set(routineId, routine);
}

bool RegisterVoiceReset(int32_t typeId, VoiceReset reset) {
  // The range is checked before the cast, since a negative id would turn into a huge index.
  if (typeId < 0 || typeId > kMaxVoiceResetType || reset == nullptr) return false;
  gVoiceResets[static_cast<size_t>(typeId)] = reset;
  return true;
}

VoiceReset GetVoiceReset(int32_t typeId) {
  return typeId >= 0 && typeId <= kMaxVoiceResetType ? gVoiceResets[static_cast<size_t>(typeId)] : nullptr;
}

void SetSampleModuleEventResolvers(SampleEventResolver mono, SampleEventResolver poly) {
  gSampleMono = mono;
  gSamplePoly = poly;
}

EventRoutine ResolveEventRoutine(TSModul* module, int32_t voices, int32_t routineId) {
  if (module != nullptr) {
    if (ModuleDefinition* def = GetModuleDefinition(module->mType)) {
      if (EventRoutine r = def->GetEventRoutine(module, voices, routineId)) return r;
    }
  }
  // Only exactly one voice counts as mono; a count of 0 takes the poly resolver and the per-voice
  // table.
  SampleEventResolver sample = voices == 1 ? gSampleMono : gSamplePoly;
  if (sample != nullptr) {
    if (EventRoutine r = sample(routineId)) return r;
  }
  // An id registered only per voice gives DoNothing here, because the per-voice table is not tried
  // as a second choice.
  if (voices == 1) return ResolveMonoEventRoutine(routineId);
  return GetPerVoiceEventRoutine(routineId);
}
