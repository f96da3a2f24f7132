// Upgrades of old structures after loading: merged inputs, value and step-filter modules that the
// current module set expresses with extra modules. Run directly, without undo.
#pragma once

#include <cstdint>
#include <vector>

#include "structure/TEnsemble.h"

class TInPort;
class TSModul;

// Type ids the upgrades create.
constexpr int32_t kTypeValue = 415;
constexpr int32_t kTypeMerge = 417;
constexpr int32_t kTypeStepFilter = 418;
// Most inputs a collected fan-out may list when the mono switch of a merge module is decided.
constexpr int32_t kMaxMergeTargets = 400;
// "An old structure could not be fully upgraded:\n$1": shown with the cause when a step of an
// upgrade fails (a module or input not made, or a module's views not shown).
constexpr unsigned kMessageUpgradeIncomplete = 21006;

// An input that an old file connected to several sources: source i is output outputIndex[i] of
// child childIndex[i] of the parent of the input's module.
struct MergeUpgradeRecord : UpgradeRecord {
  TInPort* port = nullptr;
  std::vector<int32_t> childIndex;
  std::vector<int32_t> outputIndex;
};

// A module to upgrade with a Value or a step-filter module.
struct ModuleUpgradeRecord : UpgradeRecord {
  explicit ModuleUpgradeRecord(TSModul* m) : module(m) {}
  TSModul* module = nullptr;
};

// A Value module takes over the module's first output; a module with exactly one input is
// replaced by it (deleted at once).
void UpgradeLegacyValue(TEnsemble* ensemble, TSModul* module);
// A step filter is put behind the module's first output.
void UpgradeLegacyStepFilter(TEnsemble* ensemble, TSModul* module);
// A ">>" module gathers the record's sources and feeds the input.
void UpgradeLegacyMerge(TEnsemble* ensemble, MergeUpgradeRecord& record);
// Works the ensemble's three lists off and deletes their records: the step-filter list (files up
// to version 309 only), then the merge list, then the value list.
void ProcessUpgradeLists(TEnsemble* ensemble, int32_t fileVersion);
