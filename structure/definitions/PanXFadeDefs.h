// Definitions of Stereo Pan and Crossfade, which choose their kernels and routines by law and
// channel count, and of the growing-group test type.
#pragma once

#include "structure/ModuleDefinition.h"

namespace MODDEFS {

// Stereo Pan (159): input 0 "Pan", channel c with input 1 + c and outputs L (2c) and R (2c + 1).
class AudioStereoPanDef : public GIOPModuleDefinition {
 public:
  AudioStereoPanDef();
  void ApplyModuleDefaults(TSModul* module) override;
  bool IsAdaptive() override { return true; }
  int32_t GetInPortRoutineId(int32_t index) override;
  int32_t GetMaxPortGroups(TSModul*) override { return kMaxChannels; }
  std::optional<int32_t> OutPortCellFor(const ModuleShape& s, int32_t index) override;
  std::optional<int32_t> WantedInputLinks(const ModuleShape& s) override { return s.audio ? s.numIn : 0; }
  std::optional<int32_t> WantedValueCells(const ModuleShape& s) override {
    return s.audio ? s.numOut : s.numOut + s.numIn;
  }
  Kernel ChooseKernel(const ModuleShape& s, int32_t voices) override;
  EventRoutine ChooseEventRoutine(const ModuleShape& s, int32_t voices, int32_t routineId) override;

  static constexpr int32_t kMaxChannels = 8;
  static constexpr int32_t kPanRoutineId = 9058;
  // The channel count of a module of this shape, 0 when its ports do not make whole channels.
  static int32_t ChannelsOf(const ModuleShape& s);
};

// Crossfade (158): input 0 "X", channel c with inputs 1 + 2c and 2 + 2c and output c.
class AudioXFadeDef : public GIOPModuleDefinition {
 public:
  AudioXFadeDef();
  void ApplyModuleDefaults(TSModul* module) override;
  bool IsAdaptive() override { return true; }
  int32_t GetInPortRoutineId(int32_t index) override;
  int32_t GetMaxPortGroups(TSModul*) override { return AudioStereoPanDef::kMaxChannels; }
  std::optional<int32_t> OutPortCellFor(const ModuleShape& s, int32_t index) override {
    return s.audio ? index : 3 * index + 1;
  }
  std::optional<int32_t> WantedInputLinks(const ModuleShape& s) override { return s.audio ? s.numIn : 0; }
  std::optional<int32_t> WantedValueCells(const ModuleShape& s) override {
    return s.audio ? s.numOut : s.numOut + s.numIn;
  }
  Kernel ChooseKernel(const ModuleShape& s, int32_t voices) override;
  EventRoutine ChooseEventRoutine(const ModuleShape& s, int32_t voices, int32_t routineId) override;

  static constexpr int32_t kXRoutineId = 9000;
  static int32_t ChannelsOf(const ModuleShape& s);
};

// GIOPTest (502): three fixed inputs, groups of four inputs and three outputs growing together.
class GIOPTestDef : public GIOPModuleDefinition {
 public:
  GIOPTestDef();
  bool IsAdaptive() override { return true; }
};

}  // namespace MODDEFS
