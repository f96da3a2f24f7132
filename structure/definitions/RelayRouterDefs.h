// Definitions of Selector, Distributor, the routers and the two-way Relay and Router, which
// choose their kernels and routines by wrap bit, crossfade mode and channel count.
#pragma once

#include "structure/ModuleDefinition.h"

namespace MODDEFS {

// The routine ids the relay and router definitions serve.
constexpr int32_t kSelectorPosId = 9017;        // inputs i = 1..16: 9017 + i
constexpr int32_t kRouterManyOnePosId = 9034;   // inputs i = 1..16: 9034 + i
constexpr int32_t kRouterOneManyPosId = 9051;
constexpr int32_t kRouterOneManyInId = 9052;
constexpr int32_t kDistributorPosId = 9053;
constexpr int32_t kDistributorInId = 9054;
constexpr int32_t kRelayCtlId = 9055;           // inputs 1 and 2: 9056, 9057
constexpr int32_t kRouterCtlId = 341;           // inputs 1 and 2: 342, 343

// Common base: adaptive, one-group minimum, a group limit.
class SwitchingDefBase : public GIOPModuleDefinition {
 public:
  SwitchingDefBase(int32_t typeId, int32_t maxGroups) : GIOPModuleDefinition(typeId), mMaxGroups(maxGroups) {}
  bool IsAdaptive() override { return true; }
  int32_t GetMaxPortGroups(TSModul*) override { return mMaxGroups; }

 private:
  int32_t mMaxGroups;  // most port groups
};

// Selector (154): Pos and 1..16 inputs, one output; crossfade mode and wrap.
class RelayManyOneDef : public SwitchingDefBase {
 public:
  RelayManyOneDef();
  void ApplyModuleDefaults(TSModul* module) override;
  int32_t GetInPortRoutineId(int32_t index) override;
  std::optional<int32_t> WantedInputLinks(const ModuleShape& s) override;
  std::optional<int32_t> WantedValueCells(const ModuleShape& s) override;
  Kernel ChooseKernel(const ModuleShape& s, int32_t voices) override;
  EventRoutine ChooseEventRoutine(const ModuleShape& s, int32_t voices, int32_t routineId) override;
};

// Distributor (155): Pos and In, 1..16 outputs; crossfade mode and wrap.
class RelayOneManyDef : public SwitchingDefBase {
 public:
  RelayOneManyDef();
  void ApplyModuleDefaults(TSModul* module) override;
  int32_t GetInPortRoutineId(int32_t index) override;
  std::optional<int32_t> OutPortCellFor(const ModuleShape& s, int32_t index) override;
  std::optional<int32_t> WantedInputLinks(const ModuleShape& s) override;
  std::optional<int32_t> WantedValueCells(const ModuleShape& s) override;
  Kernel ChooseKernel(const ModuleShape& s, int32_t voices) override;
  EventRoutine ChooseEventRoutine(const ModuleShape& s, int32_t voices, int32_t routineId) override;
};

// Router M->1 (160): Pos (adaptive) and 1..16 event inputs, one event output; wrap.
class RouterManyOneDef : public SwitchingDefBase {
 public:
  RouterManyOneDef();
  void ApplyModuleDefaults(TSModul* module) override;
  int32_t GetInPortRoutineId(int32_t index) override;
  std::optional<int32_t> WantedInputLinks(const ModuleShape& s) override;
  std::optional<int32_t> WantedValueCells(const ModuleShape& s) override { return s.numIn + 2; }
  Kernel ChooseKernel(const ModuleShape& s, int32_t voices) override;
  EventRoutine ChooseEventRoutine(const ModuleShape& s, int32_t voices, int32_t routineId) override;
};

// Router 1->M (161): Pos (adaptive) and an event In, 1..16 event outputs; wrap.
class RouterOneManyDef : public SwitchingDefBase {
 public:
  RouterOneManyDef();
  void ApplyModuleDefaults(TSModul* module) override;
  int32_t GetInPortRoutineId(int32_t index) override;
  std::optional<int32_t> OutPortCellFor(const ModuleShape&, int32_t index) override { return index + 1; }
  std::optional<int32_t> WantedInputLinks(const ModuleShape& s) override;
  std::optional<int32_t> WantedValueCells(const ModuleShape& s) override { return s.numOut + 1; }
  Kernel ChooseKernel(const ModuleShape& s, int32_t voices) override;
  EventRoutine ChooseEventRoutine(const ModuleShape& s, int32_t voices, int32_t routineId) override;
};

// Relay (162): Ctl and one or two inputs, one output.
class Relay21Def : public SwitchingDefBase {
 public:
  Relay21Def();
  int32_t GetInPortRoutineId(int32_t index) override;
  std::optional<int32_t> WantedInputLinks(const ModuleShape& s) override;
  std::optional<int32_t> WantedValueCells(const ModuleShape& s) override;
  Kernel ChooseKernel(const ModuleShape& s, int32_t voices) override;
  EventRoutine ChooseEventRoutine(const ModuleShape& s, int32_t voices, int32_t routineId) override;
};

// Router (163): Ctl (adaptive) and one or two event inputs, one event output.
class Router21Def : public SwitchingDefBase {
 public:
  Router21Def();
  int32_t GetInPortRoutineId(int32_t index) override;
  std::optional<int32_t> WantedInputLinks(const ModuleShape& s) override;
  std::optional<int32_t> WantedValueCells(const ModuleShape&) override { return 2; }
  Kernel ChooseKernel(const ModuleShape& s, int32_t voices) override;
  EventRoutine ChooseEventRoutine(const ModuleShape& s, int32_t voices, int32_t routineId) override;
};

}  // namespace MODDEFS
