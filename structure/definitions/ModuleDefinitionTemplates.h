// Definition templates by port shape: the class templates most module definitions derive from,
// each taking the module type id and building its ports from the type's catalogue entries.
#pragma once

#include "structure/ModuleDefinition.h"

namespace MODDEFS {

// One input and one output, both (adaptive, follows); memory: 1 input link in audio mode, none
// in event mode; the value cells keep the catalogue's default.
template <int32_t N>
class OneInPortOneOutPortAndNotGrowing : public ModuleDefinition {
 public:
  OneInPortOneOutPortAndNotGrowing() : ModuleDefinition(N) {
    AddFixedIn(0, kAdaptiveFollows);
    AddFixedOut(0, kAdaptiveFollows);
  }
  bool IsAdaptive() override { return true; }
  std::optional<int32_t> WantedInputLinks(const ModuleShape& s) override { return s.audio ? 1 : 0; }
};

// Adds input entry 1 (adaptive, follows); memory: n links and 1 cell in audio mode, no links
// and n + 1 cells in event mode.
template <int32_t N>
class TwoInPortOneOutPortAndNotGrowing : public OneInPortOneOutPortAndNotGrowing<N> {
 public:
  TwoInPortOneOutPortAndNotGrowing() { this->AddFixedIn(1, kAdaptiveFollows); }
  std::optional<int32_t> WantedInputLinks(const ModuleShape& s) override { return s.audio ? s.numIn : 0; }
  std::optional<int32_t> WantedValueCells(const ModuleShape& s) override {
    return s.audio ? 1 : s.numIn + 1;
  }
};

// One fixed output and a growing group of one input, all (adaptive, follows).
template <int32_t N>
class OneInPortOneOutPortAndGrowing : public GIOPModuleDefinition {
 public:
  OneInPortOneOutPortAndGrowing() : GIOPModuleDefinition(N) {
    UpdateGrowingStarts();
    AddFixedOut(0, kAdaptiveFollows);
    AddGrowingIn(0, kAdaptiveFollows);
    UpdateGrowingStarts();
  }
  bool IsAdaptive() override { return true; }
  std::optional<int32_t> WantedInputLinks(const ModuleShape& s) override { return s.audio ? s.numIn : 0; }
  std::optional<int32_t> WantedValueCells(const ModuleShape& s) override {
    return s.audio ? 1 : s.numIn + 1;
  }
};

// Shared by the terminals: their memory is never out of date.
template <int32_t N>
class TerminalShapeBase : public ModuleDefinition {
 public:
  TerminalShapeBase() : ModuleDefinition(N) {}
  bool IsAdaptive() override { return true; }
  std::optional<int32_t> WantedFanOutCount(const ModuleShape&) override { return std::nullopt; }
};

// One input (adaptive, follows).
template <int32_t N>
class OneInPort : public TerminalShapeBase<N> {
 public:
  OneInPort() { this->AddFixedIn(0, kAdaptiveFollows); }
};

// One output (adaptive, follows).
template <int32_t N>
class OneOutPort : public TerminalShapeBase<N> {
 public:
  OneOutPort() { this->AddFixedOut(0, kAdaptiveFollows); }
};

// A growing group of one (plain) input; one value cell per input, no input links.
template <int32_t N>
class OneInPortAndGrowing : public GIOPModuleDefinition {
 public:
  OneInPortAndGrowing() : GIOPModuleDefinition(N) {
    UpdateGrowingStarts();
    AddGrowingIn(0, kPlain);
    UpdateGrowingStarts();
  }
  std::optional<int32_t> WantedInputLinks(const ModuleShape&) override { return 0; }
  std::optional<int32_t> WantedValueCells(const ModuleShape& s) override { return s.numIn; }
};

// A growing group of one (plain) output; output i uses value cell i.
template <int32_t N>
class OneOutPortAndGrowing : public GIOPModuleDefinition {
 public:
  OneOutPortAndGrowing() : GIOPModuleDefinition(N) {
    UpdateGrowingStarts();
    AddGrowingOut(0, kPlain);
    UpdateGrowingStarts();
  }
  std::optional<int32_t> WantedInputLinks(const ModuleShape&) override { return 0; }
  std::optional<int32_t> WantedValueCells(const ModuleShape& s) override { return s.numOut; }
  std::optional<int32_t> OutPortCellFor(const ModuleShape&, int32_t index) override { return index; }
};

// The voice converters: input 0 "V" (plain, always input link 0), input 1 (adaptive, follows;
// input link 1 in audio mode, an event input otherwise), one output (adaptive, follows).
template <int32_t N>
class ToAndFromVoice : public ModuleDefinition {
 public:
  ToAndFromVoice() : ModuleDefinition(N) {
    AddFixedIn(0, kPlain);
    AddFixedIn(1, kAdaptiveFollows);
    AddFixedOut(0, kAdaptiveFollows);
  }
  bool IsAdaptive() override { return true; }
  std::optional<int32_t> WantedInputLinks(const ModuleShape& s) override { return s.audio ? 2 : 1; }
  std::optional<int32_t> WantedValueCells(const ModuleShape&) override { return 1; }
  std::optional<int32_t> InPortRoutineIdFor(const ModuleShape& s, int32_t index, int32_t) override {
    if (index == 0) return 0;
    if (index == 1) return s.audio ? 1 : GetInPortRoutineId(1);
    return std::nullopt;
  }
};

// Macro and Instrument: each side grows by itself from 0 to 40 ports of entry 0 (adaptive),
// set by the terminals inside; routine ids stay as created; memory never out of date.
template <int32_t N>
class StructFatherDef : public GIOPModuleDefinition {
 public:
  StructFatherDef() : GIOPModuleDefinition(N) {
    UpdateGrowingStarts();
    AddGrowingIn(0, kAdaptive);
    AddGrowingOut(0, kAdaptive);
  }
  std::optional<int32_t> WantedFanOutCount(const ModuleShape&) override { return std::nullopt; }
  std::optional<int32_t> InPortRoutineIdFor(const ModuleShape&, int32_t, int32_t) override {
    return std::nullopt;
  }
  bool GrowsSidesSeparately(TSModul*) override { return true; }
  int32_t GetMinInPortGroups(TSModul*) override { return 0; }
  int32_t GetMinOutPortGroups(TSModul*) override { return 0; }
};

}  // namespace MODDEFS
