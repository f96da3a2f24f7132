// The structure builder's passes after a read tree is in place.
#include "structure/files/StructureBuilder.h"

#include "io/TFileName.h"
#include "structure/Port.h"
#include "structure/TConnectionManager.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/files/LegacyUpgrades.h"
#include "structure/files/ModuleRecord.h"

namespace {

constexpr int32_t kTypeSwitch = 24;
// The instrument's state word while its Receive send lists must not be refilled.
constexpr int32_t kStateBuilding = 1;

IStructureBuildHooks gDefaultHooks;
IStructureBuildHooks* gHooks = &gDefaultHooks;

template <typename Fn>
void WalkBuilt(const std::vector<TSModul*>& built, Fn&& fn) {
  for (TSModul* top : built) {
    if (top == nullptr) continue;
    top->Walk([&fn](TSModul* m) {
      fn(m);
      return true;
    });
  }
}

}  // namespace

void IStructureBuildHooks::KeepSendListEntries(TSModul& receive, const std::vector<TSModul*>& sends) {
  TReceiveSendList& list = receive.mSendList;
  for (int32_t i = list.size() - 1; i >= 0; --i) {
    bool named = false;
    for (const TSModul* s : sends)
      if (s != nullptr && s->mName == list.at(i).name) named = true;
    if (!named) list.RemoveSendAt(i);
  }
}

void SetStructureBuildHooks(IStructureBuildHooks* hooks) { gHooks = hooks != nullptr ? hooks : &gDefaultHooks; }

IStructureBuildHooks& GetStructureBuildHooks() { return *gHooks; }

void ApplySwitchMarks(TSModul* m) {
  if (m == nullptr || m->mType != kTypeSwitch) return;
  const int32_t step = gHooks->GetSwitchStep(*m);
  if (step < 0) return;
  const int32_t selected = m->mNumInPorts - step;
  for (int32_t i = 0; i < m->mNumInPorts; ++i) {
    TInPort* in = m->mppInPort[i];
    if (in == nullptr) continue;
    if (i == selected) {
      in->ClearSwitchedOff();
    } else {
      in->SetSwitchedOff();
    }
  }
}

void CheckDeviceChannels(TSModul* m) {
  if (m == nullptr || m->mType != kTypeAudioOut) return;
  const int32_t mode = gHooks->GetDeviceMode();
  const int32_t alwaysThere = (mode == 1 || mode == 3) ? 0 : 2;
  for (int32_t i = 0; i < m->mNumInPorts; ++i) {
    TInPort* in = m->mppInPort[i];
    if (in == nullptr) continue;
    if (i < alwaysThere || gHooks->IsOutputChannelConnected(in->mRoutineId)) {
      in->ClearDeviceBlocked();
    } else {
      in->SetDeviceBlocked();
    }
  }
}

ReceiveListHold::ReceiveListHold(TSModul* target) {
  mpInstr = target != nullptr ? target->mpInstr : nullptr;
  if (mpInstr != nullptr) mpInstr->SetStateWord(kStateBuilding);
}

ReceiveListHold::~ReceiveListHold() {
  if (mpInstr != nullptr && mpInstr->GetStateWord() == kStateBuilding) mpInstr->SetStateWord(0);
}

void HoldReceiveLists(TSModul* tree) {
  if (tree == nullptr) return;
  tree->Walk([](TSModul* m) {
    if (m->mOwnsInstr && m->mpInstr != nullptr) m->mpInstr->SetStateWord(kStateBuilding);
    return true;
  });
}

void RunBuilderPasses(const std::vector<TSModul*>& built, BuildKind kind) {
  // Pass 2, the multi-source list of old files, has nothing to do in this layout.
  // Pass 3: Switch and Audio Out marks.
  WalkBuilt(built, [](TSModul* m) {
    ApplySwitchMarks(m);
    CheckDeviceChannels(m);
  });
  // Pass 4: voice counts read with each instrument, then the Receive send lists. The lists of
  // the instrument the built modules register with are refilled too.
  std::vector<TInstr*> filled;
  auto release = [&filled](TInstr* instr) {
    if (instr == nullptr) return;
    for (TInstr* f : filled)
      if (f == instr) return;
    if (instr->GetStateWord() == kStateBuilding) instr->SetStateWord(0);
    filled.push_back(instr);
  };
  WalkBuilt(built, [&release](TSModul* m) {
    if (!m->mOwnsInstr || m->mpInstr == nullptr) return;
    m->mpInstr->ApplyStoredVoiceCounts(true);
    release(m->mpInstr);
  });
  WalkBuilt(built, [&release](TSModul* m) {
    if (m->mType != kTypeReceive || m->mpInstr == nullptr) return;
    release(m->mpInstr);
    m->mpInstr->FillReceiveSendList(m, 0);
  });
  // Pass 5: control parameters.
  WalkBuilt(built, [](TSModul* m) {
    if (m->mpCtrlParam != nullptr || m->mpCtrlParam2 != nullptr) gHooks->PrepareControlParameters(*m);
  });
  TSModul* first = built.empty() ? nullptr : built.front();
  TEnsemble* ensemble = first != nullptr ? first->mpEnsemble : nullptr;
  // Pass 6: an instrument or macro file works off the upgrade lists of old structures.
  if (kind == BuildKind::kFile && ensemble != nullptr) ProcessUpgradeLists(ensemble, kStructureFileVersion);
  // Pass 7: the control ids of what was added to a structure move past the ids already there
  // (a file opened twice, or a block pasted twice, shares none). Then the connection tables, the
  // counter past the highest id, so a control made after the read gets an id of its own.
  if (kind == BuildKind::kPaste || kind == BuildKind::kFile) {
    WalkBuilt(built, [](TSModul* m) {
      if (m->mpCtrlParam != nullptr || m->mpCtrlParam2 != nullptr) gHooks->RebaseControlIds(*m);
    });
  }
  if (ensemble != nullptr) {
    if (TConnectionManager* cm = ensemble->GetConnections()) cm->PrepareAfterLoad();
  }
  // Pass 8: every built module sends its outputs again.
  WalkBuilt(built, [](TSModul* m) { m->RefreshOutputs(); });
}

void SetModuleFileName(TSModul* m, const VM::QB::FileName& name) {
  if (m == nullptr) return;
  if (m->mpFileName == nullptr) m->mpFileName = new TFileName();
  m->mpFileName->SetFrom(name);
}

VM::QB::FileName GetModuleFileName(const TSModul* m) {
  if (m == nullptr || m->mpFileName == nullptr) return VM::QB::FileName();
  return m->mpFileName->GetAsFileName();
}
