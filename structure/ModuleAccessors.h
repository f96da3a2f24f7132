// Free-standing accessors kept with the structure model (the module's own are in TSModul.h).
#pragma once

#include <cstdint>

// Does nothing; the structure commands use it as an empty hook.
void EmptyHook();

class TCtrlParam;

// The words of a control parameter that the module accessors reach. The control subsystem
// installs the implementation; the defaults answer 0 / false and store nothing.
class ICtrlParamWords {
 public:
  virtual ~ICtrlParamWords() = default;
  virtual int32_t GetValueWord(const TCtrlParam* param) const { return 0; }
  virtual void SetValueWord(TCtrlParam* param, int32_t value) {}
  virtual void SetAuxWord(TCtrlParam* param, int32_t value) {}
  virtual int32_t GetLimit(const TCtrlParam* param) const { return 0; }
  virtual bool GetFlag(const TCtrlParam* param) const { return false; }
  virtual void SetFlag(TCtrlParam* param, bool on) {}
};

// The installed words service; never null.
ICtrlParamWords& GetCtrlParamWords();
// Installs the control subsystem's implementation (null restores the default). At start-up.
void SetCtrlParamWords(ICtrlParamWords* words);
