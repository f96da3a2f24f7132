// Undoable copies of a control's view data from one panel to the other.
#pragma once

#include <cstdint>

#include "structure/commands/BaseCommand.h"

class ICtrlData;
class TSModul;

// Copies the module's view data of the source panel to the target panel. Stand-alone, the
// target keeps its place and its views follow the copy; as a step of a whole-panel copy the
// surrounding commands rebuild the panel.
class CtrlDataCopyCmd : public BaseCommand {
 public:
  CtrlDataCopyCmd(TSModul* module, int32_t from, int32_t to, bool partOfPanelCopy);
  ~CtrlDataCopyCmd() override;
  void onRecord() override;
  void doCmd() override { Take(mFrom); }
  void undoCmd() override { Take(mTo); }
  void release() override;

 private:
  // The target takes the saved copy of `panel`'s view data.
  void Take(int32_t panel);

  TSModul* mpModule;   // not owned
  int32_t mFrom;
  int32_t mTo;
  bool mPartOfPanelCopy;
  ICtrlData* mpSaved = nullptr;  // owned: both view data as recorded
};
