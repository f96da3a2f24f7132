// Definitions of the arithmetic and logic modules, the event merger, Switch, Snap Value and the
// Voice Spreader.
#pragma once

#include "structure/definitions/ModuleDefinitionTemplates.h"

namespace MODDEFS {

// ---- one input, one or two outputs ----
class InvertDef : public OneInPortOneOutPortAndNotGrowing<112> {};
class ReciprocalDef : public OneInPortOneOutPortAndNotGrowing<113> {};
class ExponFDef : public OneInPortOneOutPortAndNotGrowing<117> {};
class ExponADef : public OneInPortOneOutPortAndNotGrowing<118> {};
class LogADef : public OneInPortOneOutPortAndNotGrowing<119> {};
class LogFDef : public OneInPortOneOutPortAndNotGrowing<120> {};
class RectifyDef : public OneInPortOneOutPortAndNotGrowing<122> {};
class RectifySignDef : public OneInPortOneOutPortAndNotGrowing<123> {
 public:
  RectifySignDef() { AddFixedOut(1, kAdaptiveFollows); }
};
class SquareRootDef : public OneInPortOneOutPortAndNotGrowing<127> {};
class DivSquareDef : public OneInPortOneOutPortAndNotGrowing<128> {};
class SineDef : public OneInPortOneOutPortAndNotGrowing<129> {};
class SineCosineDef : public OneInPortOneOutPortAndNotGrowing<130> {
 public:
  SineCosineDef() { AddFixedOut(1, kAdaptiveFollows); }
};
class ArcSinDef : public OneInPortOneOutPortAndNotGrowing<131> {};
class ArcCosDef : public OneInPortOneOutPortAndNotGrowing<132> {};
class ArcTanDef : public OneInPortOneOutPortAndNotGrowing<133> {};
class VsDef : public OneInPortOneOutPortAndNotGrowing<520> {};

// ---- two or three fixed inputs ----
class DivideDef : public TwoInPortOneOutPortAndNotGrowing<114> {};
class SubtractDef : public TwoInPortOneOutPortAndNotGrowing<115> {};
class MultaddDef : public TwoInPortOneOutPortAndNotGrowing<116> {
 public:
  MultaddDef() { AddFixedIn(2, kAdaptiveFollows); }
};
class PowerDef : public TwoInPortOneOutPortAndNotGrowing<126> {};

// Modulo: outputs "Div" (cell 1) and "Mod" (cell 0); two value cells of outputs.
class ModuloDef : public TwoInPortOneOutPortAndNotGrowing<121> {
 public:
  ModuloDef() { AddFixedOut(1, kAdaptiveFollows); }
  std::optional<int32_t> WantedValueCells(const ModuleShape& s) override { return s.audio ? 2 : s.numIn + 2; }
  int32_t GetFanOutIndex(int32_t outputIndex) override { return outputIndex == 1 ? 1 : 0; }
};

class CompareDef : public TwoInPortOneOutPortAndNotGrowing<124> {
 public:
  CompareDef() { AddFixedOut(1, kAdaptiveFollows); }
  std::optional<int32_t> WantedValueCells(const ModuleShape& s) override { return s.audio ? 2 : s.numIn + 2; }
};

class CompareEqualDef : public TwoInPortOneOutPortAndNotGrowing<125> {
 public:
  CompareEqualDef() {
    AddFixedOut(1, kAdaptiveFollows);
    AddFixedOut(2, kAdaptiveFollows);
    AddFixedOut(3, kAdaptiveFollows);
  }
  std::optional<int32_t> WantedValueCells(const ModuleShape& s) override { return s.audio ? 4 : s.numIn + 4; }
};

// ---- growing inputs ----
class AdderDef : public OneInPortOneOutPortAndGrowing<110> {
 public:
  int32_t GetMinInPortGroups(TSModul*) override { return 2; }
};

class MultDef : public OneInPortOneOutPortAndGrowing<111> {
 public:
  int32_t GetMinInPortGroups(TSModul*) override { return 2; }
};

// The merger's ports never switch with the module and its mode does not follow its inputs.
class MergeDef : public OneInPortOneOutPortAndGrowing<417> {
 public:
  MergeDef();
  bool IsAdaptive() override { return false; }
};

// ---- on the base classes directly ----

// Quantize: inputs "St", "Ofs" (plain) and "In" (adaptive, follows); outputs "Out" and "Err".
class QuantizeDef : public ModuleDefinition {
 public:
  QuantizeDef();
  bool IsAdaptive() override { return true; }
  std::optional<int32_t> WantedInputLinks(const ModuleShape& s) override { return s.audio ? 3 : 2; }
  std::optional<int32_t> WantedValueCells(const ModuleShape&) override { return 2; }
  std::optional<int32_t> InPortRoutineIdFor(const ModuleShape& s, int32_t index, int32_t portState) override;
};

// Snap Value: one input (adaptive, following its source) and one plain output.
class SnapValDef : public ModuleDefinition {
 public:
  SnapValDef();
  std::optional<int32_t> WantedInputLinks(const ModuleShape& s) override { return s.audio ? 1 : 0; }
  std::optional<int32_t> WantedValueCells(const ModuleShape& s) override { return s.audio ? 1 : 2; }
};

// Switch: one output and 1 to 40 inputs, none with an event routine; memory as the catalogue
// gives it, never out of date.
class SwitchDef : public GIOPModuleDefinition {
 public:
  SwitchDef();
  bool IsAdaptive() override { return true; }
  int32_t GetInPortRoutineId(int32_t) override { return -1; }
  std::optional<int32_t> InPortRoutineIdFor(const ModuleShape&, int32_t, int32_t) override {
    return std::nullopt;
  }
  std::optional<int32_t> WantedFanOutCount(const ModuleShape&) override { return std::nullopt; }
};

}  // namespace MODDEFS
