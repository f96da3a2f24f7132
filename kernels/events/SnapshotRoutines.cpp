// The Snapshot module's handlers: recall and store a snapshot chosen by number and bank, set the
// morph ends, move the morph, switch to one end, set the morph time, randomize and merge.
//
// Every event first passes Snp and Bnk on (state words 0 and 1). The rest acts only when the
// memory has its instrument and no recall or morph is sending values on this thread (the
// ensemble's recall depth is 0), so values a recall sends back into the module start nothing.
// A structure change asks for a deferred rebuild, and a store (it allocates) is queued; the
// ensemble's timer carries both out on the GUI thread.
#include <cmath>

#include "engine/EventRoutines.h"
#include "kernels/events/ControlRoutines.h"
#include "kernels/events/LogicRoutinesCommon.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSnapBank.h"

namespace events {

namespace {

using kernels::SnapshotCells;
using routines::InputOf;
using routines::StoreSend;
using Cells = VoiceCells<true>;

// What a handler acts on: the instrument, the 0-based snapshot and bank (a bank outside 0 .. 15
// is the current one), and the Snp value truncated.
struct Target {
  TInstr* instr = nullptr;
  int32_t snap = -1;
  int32_t bank = 0;
  int32_t number = 0;

  bool SnapInRange() const { return snap >= 0 && snap < TSnapBank::kUserSlots; }
  bool BankExists() const { return instr->GetBank(bank) != nullptr; }
  bool BankIsCurrent() const { return instr->GetCurrentBank() == instr->GetBank(bank); }
  void RequestRebuild() const {
    if (TEnsemble* e = instr->GetEnsemble()) e->RequestRebuild(1);
  }
};

int32_t Truncated(float v) { return std::isnan(v) ? 0 : TruncatedSetting(v); }

// Passes Snp and Bnk on; true (with the target filled in) when the handler may act further.
bool Begin(const Cells& s, Target& t) {
  TModulMem* m = s.Mem();
  if (!Cells::Writable(m, 0, SnapshotCells::kWords - 1)) return false;
  const float snp = InputOf(s, SnapshotCells::kSnapshotInput);
  const float bnk = InputOf(s, SnapshotCells::kBankInput);
  StoreSend(s, SnapshotCells::kSnapshot, SnapshotCells::kSnapshot, snp);
  StoreSend(s, SnapshotCells::kBank, SnapshotCells::kBank, bnk);
  TInstr* instr = m->mpInstr;
  if (instr == nullptr) return false;
  const TEnsemble* e = instr->GetEnsemble();
  if (e != nullptr && e->GetRecallDepth() != 0) return false;
  t.instr = instr;
  t.number = Truncated(snp);
  t.snap = t.number - 1;
  t.bank = Truncated(bnk) - 1;
  if (t.bank < 0 || t.bank >= TInstr::kBanks) {
    const TSnapBank* current = instr->GetCurrentBank();
    t.bank = current != nullptr ? current->mNumber : 0;
  }
  return true;
}

void Recall(TModulMem* m, int32_t, uint32_t bits) {
  const Cells s{m};
  Target t;
  if (!Begin(s, t)) return;
  if (!(ValueOf(bits) > 0.0f) || !t.SnapInRange() || !t.BankExists()) return;
  if (!t.BankIsCurrent()) t.instr->SelectBank(t.bank, false);
  const TSnapBank* bank = t.instr->GetCurrentBank();
  if (bank == nullptr || bank->mUsed[static_cast<size_t>(t.snap)] == 0) return;
  if (t.instr->ApplySnapshot(t.snap, false)) t.RequestRebuild();
  StoreSend(s, SnapshotCells::kRecall, SnapshotCells::kRecall, 1.0f);
}

// The store allocates, so it runs later on the GUI thread; Sto reports the queued request (a
// full queue drops it and sends nothing).
void Store(TModulMem* m, int32_t, uint32_t bits) {
  const Cells s{m};
  Target t;
  if (!Begin(s, t)) return;
  TEnsemble* e = t.instr->GetEnsemble();
  if (!(ValueOf(bits) > 0.0f) || e == nullptr || t.instr->GetModule() == nullptr || !t.SnapInRange()) return;
  if (!e->RequestSnapshotStore(*t.instr, t.bank, t.snap)) return;
  StoreSend(s, SnapshotCells::kStore, SnapshotCells::kStore, 1.0f);
}

template <int End>
void Source(TModulMem* m, int32_t, uint32_t bits) {
  const Cells s{m};
  Target t;
  if (!Begin(s, t)) return;
  if (!(ValueOf(bits) > 0.0f) || !t.SnapInRange() || !t.BankExists()) return;
  if (End == 0)
    t.instr->SetMorphSourceA(t.bank, t.snap);
  else
    t.instr->SetMorphSourceB(t.bank, t.snap);
  const int32_t word = SnapshotCells::kSourceA + End;
  StoreSend(s, word, word, static_cast<float>(t.number));
}

void MorphPosition(TModulMem* m, int32_t, uint32_t bits) {
  const Cells s{m};
  Target t;
  if (!Begin(s, t)) return;
  const float v = ValueOf(bits);
  t.instr->SetMorphTarget(v, false);
  t.instr->NotifySnapshotListeners();
  StoreSend(s, SnapshotCells::kMorph, SnapshotCells::kMorph, v);
}

void Switches(TModulMem* m, int32_t, uint32_t bits) {
  const Cells s{m};
  Target t;
  if (!Begin(s, t)) return;
  const float v = ValueOf(bits);
  if (v != 0.0f && !std::isnan(v) && t.instr->SwitchMorphEnd(false, v < 0.0f)) t.RequestRebuild();
  t.instr->NotifySnapshotListeners();
  StoreSend(s, SnapshotCells::kSwitch, SnapshotCells::kSwitch, v);
}

void MorphTime(TModulMem* m, int32_t, uint32_t bits) {
  const Cells s{m};
  Target t;
  if (!Begin(s, t)) return;
  const float v = ValueOf(bits);
  if (!(v >= 0.0f)) return;
  t.instr->SetMorphTime(v * 0.001f);
  StoreSend(s, SnapshotCells::kMorphTime, SnapshotCells::kMorphTime, v);
}

void Randomize(TModulMem* m, int32_t, uint32_t bits) {
  const Cells s{m};
  Target t;
  if (!Begin(s, t)) return;
  if (!(ValueOf(bits) > 0.0f)) return;
  if (t.instr->RandomizeValues(false)) t.RequestRebuild();
  StoreSend(s, SnapshotCells::kRandom, SnapshotCells::kRandom, 1.0f);
}

// The instrument's own amount only: the child instruments keep theirs.
void Amount(TModulMem* m, int32_t, uint32_t bits) {
  const Cells s{m};
  Target t;
  if (!Begin(s, t)) return;
  const float v = ValueOf(bits);
  if (!(v >= 0.0f && v <= 1.0f)) return;
  t.instr->SetRandomAmountValue(static_cast<int32_t>(v * 100.0f));
  StoreSend(s, SnapshotCells::kAmount, SnapshotCells::kAmount, v);
}

void Merge(TModulMem* m, int32_t, uint32_t bits) {
  const Cells s{m};
  Target t;
  if (!Begin(s, t)) return;
  if (!(ValueOf(bits) > 0.0f)) return;
  if (t.instr->RandomMorph(false)) t.RequestRebuild();
  StoreSend(s, SnapshotCells::kMerge, SnapshotCells::kMerge, 1.0f);
}

}  // namespace

void RegisterSnapshotRoutines() {
  using C = SnapshotCells;
  RegisterSingleVoiceEventRoutine(C::kRoutineRecall, &Recall);
  RegisterSingleVoiceEventRoutine(C::kRoutineStore, &Store);
  RegisterSingleVoiceEventRoutine(C::kRoutineSourceA, &Source<0>);
  RegisterSingleVoiceEventRoutine(C::kRoutineSourceB, &Source<1>);
  RegisterSingleVoiceEventRoutine(C::kRoutineMorph, &MorphPosition);
  RegisterSingleVoiceEventRoutine(C::kRoutineMorphTime, &MorphTime);
  RegisterSingleVoiceEventRoutine(C::kRoutineRandom, &Randomize);
  RegisterSingleVoiceEventRoutine(C::kRoutineAmount, &Amount);
  RegisterSingleVoiceEventRoutine(C::kRoutineMerge, &Merge);
  RegisterSingleVoiceEventRoutine(C::kRoutineSwitch, &Switches);
}

}  // namespace events
