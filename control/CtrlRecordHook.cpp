// The module-record hook of the control parameters: a module's parameters are written as their
// sub-records, and read back into the module of the temporary tree.
#include <memory>

#include "base/MessageBox.h"
#include "io/FileHeader.h"
#include "control/CtrlBuildHooks.h"
#include "control/CtrlParamStorage.h"
#include "control/TCtrlParam.h"
#include "structure/TConnectionManager.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/files/ModuleRecord.h"

namespace {

// The number of parameters a module of the type owns.
int32_t ParamsOfType(int32_t type) {
  if (!TSModul::TypeHasCtrlParam(type)) return 0;
  return TSModul::TypeHasSecondCtrlParam(type) ? 2 : 1;
}

class CtrlParamRecordHook final : public IModuleRecordHook {
 public:
  int32_t Count(const TSModul& m) override {
    if (m.mpCtrlParam == nullptr) return 0;
    return m.mpCtrlParam2 != nullptr ? 2 : 1;
  }

  void Write(TInOut& s, TSModul& m) override {
    m.mpCtrlParam->Write(s);
    if (m.mpCtrlParam2 != nullptr) m.mpCtrlParam2->Write(s);
  }

  void Read(TInOut& s, TSModul& m, int32_t count, int32_t fileVersion) override {
    // A module carries the parameters of its type, all of them.
    if (count != ParamsOfType(m.mType)) ThrowMessageId(kMessageNotValidFile);
    // A module read from a file gets the parameters its type owns before they are read.
    std::unique_ptr<TCtrlParam> first, second;
    if (m.mpCtrlParam == nullptr) first = std::make_unique<TCtrlParam>(&m);
    if (count == 2 && m.mpCtrlParam2 == nullptr) second = std::make_unique<TCtrlParam>(&m);
    TCtrlParam* params[2] = {first ? first.get() : m.mpCtrlParam,
                             count == 2 ? (second ? second.get() : m.mpCtrlParam2) : nullptr};
    ReadCtrlParamRecords(s, params, count);
    if (first) m.mpCtrlParam = first.release();
    if (second) m.mpCtrlParam2 = second.release();
  }

  int32_t MaxCount(const TSModul& m) override { return ParamsOfType(m.mType); }

  // A parameter read with an id list entered its module into the connection tables.
  void Discard(TSModul& m) override {
    if (m.mpEnsemble != nullptr && m.mpEnsemble->GetConnections() != nullptr)
      m.mpEnsemble->GetConnections()->RemoveConnection(&m);
  }
};

}  // namespace

void RegisterControlRecordHooks() {
  static CtrlParamRecordHook hook;
  SetModuleRecordHook(kSectionCtrlParams, &hook);
  RegisterControlBuildHooks();
}
