// Routine-id resolution: the event routine of an input's routine id, and the handler tables behind it.
#pragma once

#include <cstdint>

#include "structure/EngineTypes.h"

class TSModul;
struct TModulMem;

// The routine of last resort: takes the event and does nothing.
void DoNothing(TModulMem* target, int32_t voice, uint32_t valueBits);

// The event routine of `routineId` for a module whose memory has `voices` voices: the module's
// definition first, then the sample-module resolvers, then the single-voice table (one voice,
// final) or the per-voice table. Never null. GUI thread.
EventRoutine ResolveEventRoutine(TSModul* module, int32_t voices, int32_t routineId);

// The per-voice table: routine ids 1 to 374 and 10000 to 10329; every other id, and every id
// nobody registered, gives DoNothing.
EventRoutine GetPerVoiceEventRoutine(int32_t routineId);
// The single-voice table, same ids and the same fallback.
EventRoutine ResolveMonoEventRoutine(int32_t routineId);
inline EventRoutine GetSingleVoiceEventRoutine(int32_t routineId) { return ResolveMonoEventRoutine(routineId); }

// Filled by the event handlers at start-up, before any structure is built. False for an id
// outside the tables (id 0 always stays DoNothing) or a null routine.
bool RegisterPerVoiceEventRoutine(int32_t routineId, EventRoutine routine);
bool RegisterSingleVoiceEventRoutine(int32_t routineId, EventRoutine routine);

// The sample-module resolvers (routine ids 60 to 247): one for one-voice memories, one for
// several voices; each answers null for an id it does not serve. Null removes a resolver.
using SampleEventResolver = EventRoutine (*)(int32_t routineId);
void SetSampleModuleEventResolvers(SampleEventResolver mono, SampleEventResolver poly);

// Per-type voice resets: the set-up of one voice's cells that a type needs before any event has
// reached it (the Saturator 2 curve words). The event handlers register them at start-up; the
// module-state initialisation of a rebuild (TSModul::InitVoiceState) runs a type's reset for
// every voice of a memory the rebuild made or laid out anew. False for a type id outside 0 to
// kMaxVoiceResetType or a null reset.
using VoiceReset = void (*)(TModulMem* mem, int32_t voice);
constexpr int32_t kMaxVoiceResetType = 1023;
bool RegisterVoiceReset(int32_t typeId, VoiceReset reset);
// The reset of a type; null when it has none.
VoiceReset GetVoiceReset(int32_t typeId);
