// TAudioEngine: what follows a rebuild once the new image is current (release lists, event
// state, the values sent again to the targets), and the stored values written into new memory.
#include <cstdint>

#include "engine/FanOut.h"
#include "engine/TAudioEngine.h"
#include "engine/TModulMem.h"
#include "structure/ModuleDefinition.h"
#include "structure/Port.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/catalogue/ModuleTypeCatalogue.h"

namespace {

// Sends what output `out`'s cell holds along its fan-out list through the event fan-out: a
// one-voice memory sends its value to every voice of each target, a memory of several voices
// sends each voice's value to the same voice of the target.
void SendOutputCell(TModulMem* mem, const TOutPort* out) {
  const int32_t list = out->GetFanOutIndex();
  if (list < 0 || list >= mem->mNumFanOut) return;
  events::SendCellValues(mem, list, out->mValueCell);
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
    const int32_t list = out->GetFanOutIndex();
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
  if (m->mpMem == nullptr || m->mpCtrlParam == nullptr) return;
  // A Constant's output is its From value: written here, so that inputs reading the cell see
  // it too, not only the event targets its refresh sends to.
  if (m->mType == kTypeConstant) {
    WriteOutputCell(m, 0, m->GetCtrlFrom());
    return;
  }
  if (!HasStoredValueType(m->mType)) return;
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
