// The control subsystem's module operations (installed as the structure's ICtrlModuleOps).
#pragma once

#include "structure/CtrlModuleOps.h"

// Lets the structure code create, read and change the control parameters of modules through an
// interface; the class declares no fields, so each call names the module or memory it works on,
// and the flag second is there for types such as XY that own two parameters.
class CtrlModuleOperations : public ICtrlModuleOps {
 public:
  TCtrlParam* CreateCtrlParam(TSModul* module, int which) override;
  void SetCtrlStep(TSModul* module, int32_t step, bool rebuild, bool force) override;
  void SetCtrlStepY(TSModul* module, int32_t step) override;
  int32_t StepCtrl(TSModul* module, int32_t delta, bool second) override;
  int32_t GetCtrlStep(const TSModul* module, bool second) const override;
  void SetCtrlFrom(TSModul* module, float value) override;
  void SetCtrlTo(TSModul* module, float value) override;
  void SetCtrlStepSize(TSModul* module, float value) override;
  void SetCtrlNoSnapshot(TSModul* module, bool on) override;
  float GetCtrlValue(const TSModul* module, bool second) const override;
  void SetValueAndSend(TModulMem* mem, float p, int32_t flags, bool force) override;
  void SetEventOutput(TSModul* module, int32_t output, int32_t cell, float value) override;
  void RefreshOutputs(TSModul* module) override;
  // Records older than version 4 hold no range, so reading one leaves the parameter's from and to
  // as they were.
  float GetCtrlFrom(const TSModul* module) const override;
  float GetCtrlTo(const TSModul* module) const override;
  // Old integer Fader values are converted with the step count held before the record's own is
  // applied: 63500 at 127 steps gives 63.5 + 0.5, step 64.
  int32_t GetCtrlSteps(const TSModul* module) const override;
  // Saved as -1 unless the instrument's automation word is 2.
  int32_t GetCtrlAutomationId(const TSModul* module) const override;
  bool GetCtrlNotAutomatable(const TSModul* module) const override;
  bool GetCtrlSoftTakeover(const TSModul* module) const override;
  void SetCtrlSoftTakeover(TSModul* module, bool on) override;
  bool GetCtrlLearn(const TSModul* module, bool second) const override;
  void SetCtrlLearn(TSModul* module, bool second, bool on) override;
  int32_t GetCtrlNumber(const TSModul* module, bool second) const override;
  void SetCtrlNumber(TSModul* module, bool second, int32_t number) override;
  bool GetCtrlNoSnapshot(const TSModul* module) const override;
  bool GetCtrlNoRandomize(const TSModul* module) const override;
};
