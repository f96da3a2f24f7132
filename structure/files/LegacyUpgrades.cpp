// Upgrades of old structures: value, step-filter and merge upgrades and the three lists.
#include "structure/files/LegacyUpgrades.h"

#include <algorithm>
#include <new>

#include "base/MessageBox.h"
#include "structure/ModuleDefinition.h"
#include "structure/Port.h"
#include "structure/TSModul.h"
#include "structure/commands/ModuleCommands.h"
#include "structure/commands/PortBlocks.h"

namespace {

// "No more In-Terminals in this module allowed."
constexpr unsigned kMessageNoMoreInputs = 20037;
// "Not enough memory !"
constexpr unsigned kMessageNotEnoughMemory = 20001;

// A step of an upgrade that failed: the user is told what is missing and why; the rest of the
// file loads on.
void ReportUpgradeFailure(const std::exception& e) {
  TMessage text(static_cast<int>(kMessageUpgradeIncomplete));
  const bool memory = dynamic_cast<const std::bad_alloc*>(&e) != nullptr;
  text.SetArg(1, memory ? TMessage(static_cast<int>(kMessageNotEnoughMemory)).Expand() : TStr(e.what()));
  ShowMessageOk(text);
}

TInPort* In(TSModul* m, int32_t i) { return m != nullptr && i >= 0 && i < m->mNumInPorts ? m->mppInPort[i] : nullptr; }
TOutPort* Out(TSModul* m, int32_t i) {
  return m != nullptr && i >= 0 && i < m->mNumOutPorts ? m->mppOutPort[i] : nullptr;
}

// Creates a module of the type in parent and inserts and shows it directly (no undo); mono when
// asked. Null when it cannot be made.
TSModul* CreateDirect(TSModul* parent, int32_t type, bool mono) {
  if (parent == nullptr || parent->mNumChildren >= kMaxChildren) return nullptr;
  TSModul* m = parent->CreateChild(type, 1, nullptr);
  if (m == nullptr) return nullptr;
  try {
    RunCommandDirect(new ModulCreateCommand(m));
  } catch (const std::exception& e) {
    if (m->mpParent == nullptr || m->mpParent->IndexOfChild(m) < 0) delete m;
    ReportUpgradeFailure(e);
    return nullptr;
  }
  try {
    RunCommandDirect(new ShowInVisibleViewsCommand(m, 0, 1));
  } catch (const std::exception& e) {
    // The module is in the structure and does its work; only its views are missing.
    ReportUpgradeFailure(e);
  }
  if (mono) m->ApplyMonoSwitch();
  return m;
}

// Moves every connection of `from` to `to`, from the last to the first; `keep` stays.
void MoveConnections(TOutPort* from, TOutPort* to, const TInPort* keep = nullptr) {
  if (from == nullptr || to == nullptr) return;
  for (int32_t k = from->GetNumConnections() - 1; k >= 0; --k) {
    TInPort* in = from->GetConnection(k);
    if (in != nullptr && in != keep) in->Reconnect(from, to);
  }
}

void Connect(TInPort* in, TOutPort* out) {
  if (in != nullptr && out != nullptr) in->Connect(out);
}

bool IsMonoPort(int32_t state) { return state == 0 || state == 2; }

// The value and step-filter upgrades share their first steps.
TSModul* InsertBehind(TSModul* m, int32_t type) {
  if (m == nullptr || m->mpParent == nullptr || Out(m, 0) == nullptr) return nullptr;
  TSModul* v = CreateDirect(m->mpParent, type, m->IsMonophonic());
  if (v == nullptr || Out(v, 0) == nullptr || In(v, 0) == nullptr) return v;
  MoveConnections(Out(m, 0), Out(v, 0));
  return v;
}

}  // namespace

void UpgradeLegacyValue(TEnsemble* ensemble, TSModul* m) {
  (void)ensemble;
  TSModul* v = InsertBehind(m, kTypeValue);
  if (v == nullptr || In(v, 0) == nullptr) return;
  if (m->mNumInPorts != 1) {
    Connect(In(v, 0), Out(m, 0));
    return;
  }
  Connect(In(v, 0), In(m, 0)->GetSource());
  m->mpParent->DeleteChild(m, 1, 1);
}

void UpgradeLegacyStepFilter(TEnsemble* ensemble, TSModul* m) {
  (void)ensemble;
  TSModul* s = InsertBehind(m, kTypeStepFilter);
  if (s != nullptr) Connect(In(s, 0), Out(m, 0));
}

void UpgradeLegacyMerge(TEnsemble* ensemble, MergeUpgradeRecord& r) {
  (void)ensemble;
  TInPort* p = r.port;
  TSModul* m = p != nullptr ? p->GetOwner() : nullptr;
  TSModul* parent = m != nullptr ? m->mpParent : nullptr;
  if (parent == nullptr) return;
  bool mono = m->IsMonophonic() || IsMonoPort(p->mState);
  if (!mono && (m->IsStructureParent() || m->mType == 24 || m->mType == kTypeOut || m->mType == kTypeSend)) {
    std::vector<TInPort*> targets(kMaxMergeTargets);
    int32_t count = 0;
    p->CollectTargetInputs(targets.data(), count, kMaxMergeTargets);
    for (int32_t i = 0; i < count && !mono; ++i)
      mono = targets[i]->GetOwner()->IsMonophonic() || IsMonoPort(targets[i]->mState);
  }
  TSModul* x = CreateDirect(parent, kTypeMerge, mono);
  if (x == nullptr || Out(x, 0) == nullptr || In(x, 0) == nullptr) return;
  Connect(p, Out(x, 0));
  auto* def = dynamic_cast<GIOPModuleDefinition*>(x->GetDefinition());
  const int32_t group = def != nullptr ? def->GetGrowingInCount() : 0;
  const int32_t n = static_cast<int32_t>(std::min(r.childIndex.size(), r.outputIndex.size()));
  for (int32_t i = n - 1; i >= 0; --i) {
    if (i != n - 1) {
      if (group <= 0 || x->mNumInPorts + group > kMaxPortsPerSide) {
        ShowMessageId(kMessageNoMoreInputs);
        break;
      }
      try {
        RunCommandDirect(new PortBlockCreateCommand(x, 0, group, 0, 0));
      } catch (const std::exception& e) {
        ReportUpgradeFailure(e);
        break;
      }
    }
    const int32_t ci = r.childIndex[static_cast<size_t>(i)];
    // Indexes come from the file: a source that names nothing is left out.
    if (ci < 0 || ci >= parent->mNumChildren) continue;
    TSModul* s = parent->mppChild[ci];
    if (s == x) continue;
    if (s->mType == kTypeMerge) {
      TSModul* f = nullptr;
      if (TOutPort* so = Out(s, 0)) {
        TInPort* fed = so->GetConnection(0);
        if (fed != nullptr && fed->GetOwner()->mType == kTypeStepFilter) f = fed->GetOwner();
      }
      if (f == nullptr) f = CreateDirect(parent, kTypeStepFilter, s->IsMonophonic());
      if (f == nullptr) continue;
      MoveConnections(Out(s, 0), Out(f, 0), In(f, 0));
      if (In(f, 0) != nullptr && In(f, 0)->GetSource() != Out(s, 0)) Connect(In(f, 0), Out(s, 0));
      Connect(In(x, 0), Out(f, 0));
    } else if (s->mType == kTypeVoiceSpreader && x->IsMonophonic()) {
      if (TInPort* si = In(s, 0)) Connect(In(x, 0), si->GetSource());
    } else {
      Connect(In(x, 0), Out(s, r.outputIndex[static_cast<size_t>(i)]));
    }
  }
  RefreshModulePorts(x);
}

void ProcessUpgradeLists(TEnsemble* ensemble, int32_t fileVersion) {
  if (ensemble == nullptr) return;
  if (fileVersion <= 309) {
    for (auto& r : ensemble->StepFilterUpgrades())
      if (auto* rec = dynamic_cast<ModuleUpgradeRecord*>(r.get())) UpgradeLegacyStepFilter(ensemble, rec->module);
  }
  ensemble->StepFilterUpgrades().clear();
  for (auto& r : ensemble->MergeUpgrades())
    if (auto* rec = dynamic_cast<MergeUpgradeRecord*>(r.get())) UpgradeLegacyMerge(ensemble, *rec);
  ensemble->MergeUpgrades().clear();
  // A value upgrade may delete its module: a later record must not name it.
  auto& values = ensemble->ValueUpgrades();
  for (size_t i = 0; i < values.size(); ++i) {
    auto* rec = dynamic_cast<ModuleUpgradeRecord*>(values[i].get());
    if (rec == nullptr || rec->module == nullptr) continue;
    TSModul* m = rec->module;
    UpgradeLegacyValue(ensemble, m);
    for (size_t k = i + 1; k < values.size(); ++k)
      if (auto* later = dynamic_cast<ModuleUpgradeRecord*>(values[k].get()); later != nullptr && later->module == m)
        later->module = nullptr;
  }
  values.clear();
}
