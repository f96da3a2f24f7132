// TAudioEngine: what follows a rebuild once the new image is current (release lists, event
// state, the values sent again to the targets), and the stored values written into new memory.
#include <bit>
#include <cstdint>

#include "engine/TAudioEngine.h"
#include "engine/TModulMem.h"
#include "structure/ModuleDefinition.h"
#include "structure/Port.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/catalogue/ModuleTypeCatalogue.h"

namespace {


// The fan-out list an output's events go to: the definition's event-output index, or the
// output's value cell for a type without a definition.
int32_t FanOutListOf(const TOutPort* out) {
  ModuleDefinition* def = out->mpOwner->GetDefinition();
  return def != nullptr ? def->GetFanOutIndex(out->GetIndex()) : out->mValueCell;
}

uint32_t BitsOf(float v) { return std::bit_cast<uint32_t>(v); }

// Sends what output `out`'s cell holds along its fan-out list: a one-voice memory sends its value
// to every voice of each target, a memory of several voices sends each voice's value to the same
// voice of the target. Targets without an owner and muted targets get nothing.
void SendOutputCell(TModulMem* mem, const TOutPort* out) {
  const int32_t list = FanOutListOf(out);
  const int32_t cell = out->mValueCell;
  if (list < 0 || list >= mem->mNumFanOut || cell < 0 || cell >= mem->mNumOut) return;
  // The lists are read afresh for every target: a handler may change them through a cycle.
  for (int32_t i = 0; i < mem->mpNumDest[list]; ++i) {
    TModulMem* dest = mem->mppDest[list][i];
    TSModul* d = dest != nullptr ? dest->mpMod : nullptr;
    if (d == nullptr || d->IsMutedForEngine()) continue;
    if (mem->mNumVoices <= 1) {
      const uint32_t bits = BitsOf(mem->GetCellValue(cell, 0));
      for (int32_t v = 0; v < dest->mNumVoices; ++v) mem->mppHandler[list][i](dest, v, bits);
    } else {
      for (int32_t v = 0; v < mem->mNumVoices && v < dest->mNumVoices; ++v)
        mem->mppHandler[list][i](dest, v, BitsOf(mem->GetCellValue(cell, v)));
    }
  }
}

// Every event output of the module sends its current value once (two outputs naming the same
// list send once).
void SendCurrentValues(TSModul* m) {
  TModulMem* mem = m->mpMem;
  if (mem == nullptr || mem->mNumFanOut <= 0) return;
  uint64_t sent = 0;
  for (int32_t k = 0; k < m->mNumOutPorts; ++k) {
    const TOutPort* out = m->mppOutPort[k];
    if (out == nullptr) continue;
    const int32_t list = FanOutListOf(out);
    if (list < 0 || list >= mem->mNumFanOut) continue;
    if (list < 64) {
      if ((sent >> list) & 1u) continue;
      sent |= uint64_t{1} << list;
    }
    SendOutputCell(mem, out);
  }
}

bool TakesPart(const TSModul* m) {
  return m->mpMem != nullptr && !m->IsInactive() && !m->IsMutedForEngine() && m->mType != kTypeReceive &&
         m->mType != 24;
}

// Writes v into every lane of the output's value cell.
void WriteOutputCell(TSModul* m, int32_t output, float v) {
  TModulMem* mem = BuildMem(m->mpMem);
  if (output >= m->mNumOutPorts || m->mppOutPort[output] == nullptr) return;
  const int32_t cell = m->mppOutPort[output]->mValueCell;
  if (cell < 0 || cell >= mem->mNumOut) return;
  for (int32_t v2 = 0; v2 < mem->Lanes(); ++v2) mem->SetCellValue(cell, v2, v);
}

}  // namespace

void TAudioEngine::WriteStoredValue(TSModul* m) {
  // The value lives in the module's control parameter; a module without one keeps what its
  // memory holds (zero, or the carried cells).
  if (m->mpMem == nullptr || m->mpCtrlParam == nullptr || !HasStoredValueType(m->mType)) return;
  WriteOutputCell(m, 0, m->GetCtrlValue());
  if ((m->mType == kTypeXY || m->mType == kTypeMultiPicture) && m->mpCtrlParam2 != nullptr)
    WriteOutputCell(m, 1, m->GetCtrlValueY());
}

void TAudioEngine::Settle(bool staged) {
  if (mpEnsemble == nullptr) return;
  // The new image is current: what the passes dropped can go now.
  mpEnsemble->ReleaseModuleMemoryReleases();
  mpEnsemble->ReleaseOwnerObjectReleases();
  mpEnsemble->ReleaseModuleMemoryFrees();
  TSModul* root = mpEnsemble->GetRootModule();
  if (root == nullptr) return;
  root->ResetEventState();
  // Still inside the raised recall depth, so gate-like handlers take these sends as values
  // only. Relaid-out memories publish their outputs again first, so the plain sends that follow
  // read their fresh cells. A staged layout had no owner while the binding sent into it, so
  // what those sends recomputed reached no target: its outputs send their values now, as the
  // sends of an unstaged rebuild passed them on.
  for (TSModul* m : mRelaidOut) {
    if (!TakesPart(m) || m->mpMem->mNumFanOut <= 0) continue;
    m->RefreshOutputs();
    if (staged && !IsValueSourceType(m->mType)) SendCurrentValues(m);
  }
  mRelaidOut.clear();
  root->Walk([](TSModul* m) {
    if (TakesPart(m) && IsValueSourceType(m->mType)) SendCurrentValues(m);
    return true;
  });
}
