// Definitions of the Single Delay and the Diffuser Delay, which choose their kernels by voice
// count, signal mode, the state of the Dly input and the interpolation quality.
#pragma once

#include "structure/ModuleDefinition.h"

class IDelayBuffer;

namespace MODDEFS {

constexpr int32_t kDelayTimeId = 60;   // Dly
constexpr int32_t kDelayInputId = 61;  // Single Delay In in event mode
constexpr int32_t kDiffusionId = 62;   // Diffuser Delay Dffs

// Single Delay (340): Dly (adaptive, follows its source), In and Out (adaptive, follow the
// module). It runs every sample also in event mode.
class DelayDef : public ModuleDefinition {
 public:
  DelayDef();
  bool IsAdaptive() override { return true; }
  Kernel GetAudioRoutine(TSModul* module, int32_t voices) override;
  int32_t GetInPortRoutineId(int32_t index) override;
  std::optional<int32_t> InPortRoutineIdFor(const ModuleShape& s, int32_t index, int32_t portState) override;
  std::optional<int32_t> OutPortCellFor(const ModuleShape& s, int32_t) override { return s.audio ? 4 : 0; }
  std::optional<int32_t> WantedInputLinks(const ModuleShape& s) override;
  std::optional<int32_t> WantedValueCells(const ModuleShape& s) override { return s.audio ? 13 : 20; }
  std::optional<int32_t> WantedFanOutCount(const ModuleShape&) override { return std::nullopt; }
  Kernel ChooseKernel(const ModuleShape& s, int32_t voices) override;
  EventRoutine ChooseEventRoutine(const ModuleShape& s, int32_t voices, int32_t routineId) override;

  // Creates the module's delay buffer into *result: in audio mode (voices, length); in event
  // mode with twice the length and the first flag clear. Nothing when no factory is installed.
  static void MakeDelayBuffer(TSModul* module, IDelayBuffer** result, int32_t voices, int32_t length);
};

// Diffuser Delay (342): Dly (adaptive), Dffs (event), In (sampled), Out (sampled).
class DelayAllPassDef : public ModuleDefinition {
 public:
  DelayAllPassDef();
  bool IsAdaptive() override { return true; }
  int32_t GetInPortRoutineId(int32_t index) override;
  std::optional<int32_t> InPortRoutineIdFor(const ModuleShape& s, int32_t index, int32_t portState) override;
  std::optional<int32_t> OutPortCellFor(const ModuleShape&, int32_t) override { return 4; }
  std::optional<int32_t> WantedInputLinks(const ModuleShape& s) override { return s.In0Sampled() ? 2 : 1; }
  std::optional<int32_t> WantedValueCells(const ModuleShape&) override { return 14; }
  std::optional<int32_t> WantedFanOutCount(const ModuleShape&) override { return std::nullopt; }
  Kernel ChooseKernel(const ModuleShape& s, int32_t voices) override;
  EventRoutine ChooseEventRoutine(const ModuleShape& s, int32_t voices, int32_t routineId) override;
};

}  // namespace MODDEFS
