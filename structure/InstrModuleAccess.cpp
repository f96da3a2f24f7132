// The default module access of the instrument code: TSModul fields, control parameters through
// the control-parameter service, memories through the module-memory service.
#include "structure/InstrModuleAccess.h"

#include "structure/ModuleServices.h"
#include "structure/ReceiveSendList.h"
#include "structure/TConnectionManager.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"

namespace {

TCtrlParam* Param(const TSModul* m, int which) {
  if (m == nullptr) return nullptr;
  return which == 0 ? m->mpCtrlParam : m->mpCtrlParam2;
}

class ModuleAccess final : public IInstrModuleAccess {
 public:
  TEnsemble* GetEnsemble(const TSModul* m) const override { return m ? m->mpEnsemble : nullptr; }
  TSModul* GetParent(const TSModul* m) const override { return m ? m->mpParent : nullptr; }
  TInstr* GetInstr(const TSModul* m) const override { return m ? m->mpInstr : nullptr; }
  int32_t GetType(const TSModul* m) const override { return m ? m->mType : 0; }
  TStr GetName(const TSModul* m) const override { return m ? m->mName : TStr(); }
  void SetName(TSModul* m, const TStr& name) override {
    if (m) m->SetName(name);
  }
  bool IsAudio(const TSModul* m) const override { return m && m->IsAudio(); }
  void UpdateViews(TSModul* m, int32_t mask) override {
    if (m) m->UpdateViews(static_cast<uint32_t>(mask));
  }
  int32_t GetCurrentSnapshot(const TSModul* m) const override { return m ? m->mCurrentSnapshot : 0; }
  void SetCurrentSnapshot(TSModul* m, int32_t n) override {
    if (m) m->mCurrentSnapshot = n;
  }
  bool HasCtrlParam(const TSModul* m, int which) const override {
    if (m == nullptr) return false;
    return which == 0 ? m->mpCtrlParam != nullptr : m->mpCtrlParam2 != nullptr;
  }
  bool IsMidiControllable(const TSModul* m) const override { return m && m->IsMidiControllable(); }
  // Send and automation ids live in the control parameters (control-parameter service).
  int32_t GetSendId(const TSModul* m) const override {
    return m && m->mpCtrlParam ? GetCtrlParamService().GetSendId(m->mpCtrlParam) : 0;
  }
  void SetSendId(TSModul* m, int32_t id) override {
    if (m && m->mpCtrlParam) GetCtrlParamService().SetSendId(m->mpCtrlParam, id);
  }
  int32_t GetAutomationId(const TSModul* m, int which) const override {
    TCtrlParam* p = Param(m, which);
    return p ? GetCtrlParamService().GetAutomationId(p) : 0;
  }
  void SetAutomationId(TSModul* m, int which, int32_t id) override {
    if (TCtrlParam* p = Param(m, which)) GetCtrlParamService().SetAutomationId(p, id);
  }
  bool IsInternalSendOn(const TSModul* m) const override {
    return m && m->mpCtrlParam && GetCtrlParamService().IsInternalSendOn(m->mpCtrlParam);
  }
  TStr GetReceiveSendName(const TSModul* r) const override { return r ? r->mReceiveSendName : TStr(); }
  void SetReceiveSendName(TSModul* r, const TStr& name) override {
    if (r) r->mReceiveSendName = name;
  }
  // The Receive's send list: the Send's name enters at index with the flag as its kind, then
  // the usable marks follow the rates of both terminals.
  void FillSendListEntry(TSModul* r, TSModul* s, int32_t index, int32_t flag) override {
    if (r == nullptr || s == nullptr || r->mType != kTypeReceive) return;
    if (r->mSendList.InsertSend(index, flag, s->mName)) UpdateEnabledSends(r);
  }
  void RemoveSendListEntry(TSModul* r, int32_t index) override {
    if (r != nullptr) r->mSendList.RemoveSendAt(index);
  }
  bool HasSendListEntry(const TSModul* r, const TStr& name) const override {
    return r != nullptr && r->mSendList.HasSend(name);
  }
  TSModul* GetOwner(const TModulMem* mem) const override {
    return mem ? GetModuleMemoryService().GetOwner(mem) : nullptr;
  }
  // The information modules publish the instrument's settings again.
  void RefreshInfoModule(TSModul* m) override {
    if (m) m->RefreshOutputs();
  }
  // The value reaches the controls that list the module's first control parameter, as a moved
  // control's value does.
  void SendInternal(TSModul* m, float value) override {
    if (m == nullptr || m->mpCtrlParam == nullptr || m->mpEnsemble == nullptr) return;
    if (TConnectionManager* connections = m->mpEnsemble->GetConnections())
      connections->DeliverValue(m, m->mpCtrlParam, value);
  }
};

ModuleAccess gDefaultAccess;
IInstrModuleAccess* gAccess = &gDefaultAccess;

}  // namespace

IInstrModuleAccess& GetInstrModuleAccess() { return *gAccess; }

IInstrModuleAccess* SetInstrModuleAccess(IInstrModuleAccess* access) {
  IInstrModuleAccess* previous = gAccess;
  gAccess = access ? access : &gDefaultAccess;
  return previous == &gDefaultAccess ? nullptr : previous;
}
