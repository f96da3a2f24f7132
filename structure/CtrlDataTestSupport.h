// A module's panel data for tests: no views, only a record of the refreshes asked of them.
#pragma once

#include <cstdint>
#include <vector>

#include "structure/ICtrlData.h"

namespace ctrldatatest {

struct RecordingCtrlData : ICtrlData {
  explicit RecordingCtrlData(TSModul* module) : ICtrlData(module) {}
  std::vector<uint32_t> refreshes;  // the masks, in order
  CtrlViewData* GetViewData(int32_t) override { return nullptr; }
  const CtrlViewData* GetViewData(int32_t) const override { return nullptr; }
  void CreateAllViews() override {}
  void DestroyAllViews() override {}
  void RefreshViews(uint32_t mask) override { refreshes.push_back(mask); }
  void Read(TInOut&, int32_t) override {}
  void Write(TInOut&) override {}
  int32_t GetVersion() const override { return 0; }
  bool IsShownOn(int32_t) const override { return false; }
};

}  // namespace ctrldatatest
