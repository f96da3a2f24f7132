// View data that share one view-parameter record per module between panel A and panel B. The
// first view data of a module creates the record, every one holds a reference; panel A's
// record carries the parameters in files.
#pragma once

#include "panel/CtrlViewData.h"
#include "panel/ViewParams.h"

template <class P>
class CtrlViewWithParamsData : public CtrlViewData {
 public:
  CtrlViewWithParamsData() = default;
  ~CtrlViewWithParamsData() override {
    if (P* params = mpParams) {
      mpParams = nullptr;
      params->Release();
    }
  }

  // Takes (or creates) the module's record once, then owner and panel.
  void SetOwner(TSModul* module, int32_t panel) override {
    if (mpParams == nullptr && module != nullptr) {
      P* params = FindViewParams<P>(module);
      if (params == nullptr) params = new P(module);
      params->AddRef();
      mpParams = params;
    }
    CtrlViewData::SetOwner(module, panel);
  }
  void Read(TInOut& s, int32_t fileVersion) override {
    CtrlViewData::Read(s, fileVersion);
    // A copy between panels takes the view data only: both panels hold the same record.
    if (mPanel == 1 && mpParams != nullptr && mCopyDepth == 0) mpParams->Read(s, fileVersion);
  }
  void Write(TInOut& s) override {
    CtrlViewData::Write(s);
    if (mPanel == 1 && mpParams != nullptr) mpParams->Write(s);
  }

  P* GetParams() const { return mpParams; }

 protected:
  P* mpParams = nullptr;  // shared, counted
};
