// What a module asks of its control parameters: creating them, and the module-level setters and
// getters of the value path. TCtrlParam belongs to the control subsystem, which installs the
// implementation; the defaults create nothing and answer as a module without a parameter.
#pragma once

#include <cstdint>

class TSModul;
class TCtrlParam;
struct TModulMem;

class ICtrlModuleOps {
 public:
  virtual ~ICtrlModuleOps() = default;

  // A new control parameter for the module (which: 0 first, 1 second); null for none.
  virtual TCtrlParam* CreateCtrlParam(TSModul* module, int which) { return nullptr; }

  // Panel entry: moves the first parameter to a step and sends the value on.
  virtual void SetCtrlStep(TSModul* module, int32_t step, bool rebuild, bool force) {}
  virtual void SetCtrlStepY(TSModul* module, int32_t step) {}
  // The step that moving by delta would give (nothing is sent); 0 without a parameter.
  virtual int32_t StepCtrl(TSModul* module, int32_t delta, bool second) { return 0; }
  virtual int32_t GetCtrlStep(const TSModul* module, bool second) const { return 0; }
  virtual void SetCtrlFrom(TSModul* module, float value) {}
  virtual void SetCtrlTo(TSModul* module, float value) {}
  virtual void SetCtrlStepSize(TSModul* module, float value) {}
  virtual void SetCtrlNoSnapshot(TSModul* module, bool on) {}
  virtual float GetCtrlValue(const TSModul* module, bool second) const { return 0.0f; }
  // The value path of the module memory's first parameter: position p quantised, stored and
  // sent to the destinations of `flags` (wired targets 1, connections 2, OSC 4, host 8, MIDI
  // out 16); an unchanged step sends nothing unless force is set. Any thread.
  virtual void SetValueAndSend(TModulMem* mem, float p, int32_t flags, bool force) {}
  // Writes value cell `cell` of voice 0 and fans the value out on output `output`.
  virtual void SetEventOutput(TSModul* module, int32_t output, int32_t cell, float value) {}
  // Publishes the module's outputs again after a range, instrument or engine change.
  virtual void RefreshOutputs(TSModul* module) {}

  // Fields of the first control parameter, with the answers of a module without one.
  virtual float GetCtrlFrom(const TSModul* module) const { return 0.0f; }
  virtual float GetCtrlTo(const TSModul* module) const { return 1.0f; }
  virtual int32_t GetCtrlSteps(const TSModul* module) const { return 0; }
  virtual int32_t GetCtrlAutomationId(const TSModul* module) const { return 0; }
  virtual bool GetCtrlNotAutomatable(const TSModul* module) const { return false; }
  virtual bool GetCtrlSoftTakeover(const TSModul* module) const { return false; }
  virtual void SetCtrlSoftTakeover(TSModul* module, bool on) {}
  // The learn flag of the first (second) control parameter; false without one.
  virtual bool GetCtrlLearn(const TSModul* module, bool second) const { return false; }
  virtual void SetCtrlLearn(TSModul* module, bool second, bool on) {}
  // The MIDI controller or note number of the first (second) control parameter; 0 without one.
  virtual int32_t GetCtrlNumber(const TSModul* module, bool second) const { return 0; }
  virtual void SetCtrlNumber(TSModul* module, bool second, int32_t number) {}
  virtual bool GetCtrlNoSnapshot(const TSModul* module) const { return false; }
  virtual bool GetCtrlNoRandomize(const TSModul* module) const { return false; }
};

// The installed operations; never null.
ICtrlModuleOps& GetCtrlModuleOps();
// Installs the control subsystem's operations (null restores the defaults). At start-up.
void SetCtrlModuleOps(ICtrlModuleOps* ops);
