// Definitions of the Mixer and the Stereo Mixer: channels grow as groups of inputs.
#pragma once

#include "structure/ModuleDefinition.h"

namespace MODDEFS {

// Mixer (156): channel c has inputs Lvl (2c) and In (2c + 1); cell c is the gain of channel c,
// cell k (after the k gains) is "Out".
class MixerDef : public GIOPModuleDefinition {
 public:
  MixerDef();
  int32_t GetInPortRoutineId(int32_t index) override;
  std::optional<int32_t> InPortRoutineIdFor(const ModuleShape& s, int32_t index, int32_t portState) override;
  std::optional<int32_t> OutPortCellFor(const ModuleShape& s, int32_t index) override { return s.numIn / 2; }
  std::optional<int32_t> WantedInputLinks(const ModuleShape& s) override { return s.numIn / 2; }
  std::optional<int32_t> WantedValueCells(const ModuleShape& s) override { return s.numIn / 2 + 1; }
};

// Stereo Mixer (157): channel c has inputs Lvl (3c), Pan (3c + 1) and In (3c + 2); cells 0 and 1
// are "L" and "R", cells 2 + 4c to 5 + 4c the left gain, right gain, pan and level of channel c.
class StereoMixerDef : public GIOPModuleDefinition {
 public:
  StereoMixerDef();
  int32_t GetInPortRoutineId(int32_t index) override;
  std::optional<int32_t> InPortRoutineIdFor(const ModuleShape& s, int32_t index, int32_t portState) override;
  std::optional<int32_t> WantedInputLinks(const ModuleShape& s) override { return s.numIn / 3; }
  std::optional<int32_t> WantedValueCells(const ModuleShape& s) override { return 4 * (s.numIn / 3) + 2; }
};

}  // namespace MODDEFS
