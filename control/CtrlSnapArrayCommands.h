// Undoable allocation, deletion and selection of a control parameter's snapshot bank array.
#pragma once

#include <cstdint>

#include "structure/commands/BaseCommand.h"

class TCtrlParam;

// Base: the parameter and the bank; refers to the parameter's module.
class SnapArrayCommand : public BaseCommand {
 public:
  SnapArrayCommand(TCtrlParam* param, int32_t bank);
  bool refersToModule(const ModuleIdSet& ids) const override;

 protected:
  // Takes the bank's array out of the parameter (the current array pointer is cleared when it
  // was that one) and puts one back.
  float* Detach();
  void Attach(float* values);

  TCtrlParam* mpParam;
  int32_t mBank;
};

// A fresh array of no-value markers for the bank; undo brings back the array it replaced.
class AddSnapArrayCommand final : public SnapArrayCommand {
 public:
  AddSnapArrayCommand(TCtrlParam* param, int32_t bank);
  void doCmd() override;
  void undoCmd() override;
  void release() override;

 private:
  float* mpReplaced = nullptr;  // owned while done
};

// Removes the bank's array; undo puts it back.
class DelSnapArrayCommand final : public SnapArrayCommand {
 public:
  DelSnapArrayCommand(TCtrlParam* param, int32_t bank);
  void doCmd() override;
  void undoCmd() override;
  void release() override;

 private:
  float* mpRemoved = nullptr;  // owned while done
  bool mWasCurrent = false;    // the removed array was the current one
};

// Points the parameter at the bank's array; undo at the bank that was current.
class SelectSnapArrayCommand final : public SnapArrayCommand {
 public:
  SelectSnapArrayCommand(TCtrlParam* param, int32_t bank, int32_t currentBank);
  void doCmd() override;
  void undoCmd() override;

 private:
  int32_t mPrevious;
};

// Runs the command through the history of the parameter's ensemble; without a history it is
// done and released directly. Takes ownership of the command.
void ExecuteSnapArrayCommand(SnapArrayCommand* command, TCtrlParam* param);
