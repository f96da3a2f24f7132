// What the root controller tells an attached audio host: a parameter's new value, that a
// parameter's meaning changed (or all of them), and that the current program changed.
#pragma once

#include <cstdint>

class IInstrumentHost {
 public:
  virtual ~IInstrumentHost() = default;
  // A control moved: host parameter `index` has the linear value.
  virtual void ParameterValueChanged(int32_t index, float value) = 0;
  // Parameter `index` (-1: every parameter) was renumbered or renamed.
  virtual void ParameterChanged(int32_t index) = 0;
  virtual void ProgramChanged() = 0;
};
