// What the stored side of the control parameters asks of subsystems built later or elsewhere:
// the instrument's automation word and random amount and the OSC port manager's senders. The
// defaults keep every automation id, answer the instrument's random amount and send nothing.
#pragma once

#include <cstdint>

#include "base/TStr.h"

class TInstr;
class TEnsemble;

class ICtrlStoreServices {
 public:
  virtual ~ICtrlStoreServices() = default;

  // The instrument's automation word: 2 when the automation ids of its controls are stored with
  // them (the record then writes the id and its auxiliary word, else -1 and 0).
  virtual int32_t GetAutomationWord(const TInstr* instr) const { return 2; }

  // The instrument's random amount, 0..100 (the default answers TInstr::GetRandomAmount).
  virtual int32_t GetRandomAmount(const TInstr* instr) const;

  // OSC: whether the port manager runs, and its two senders of event-handler messages (port,
  // target ident, address, arguments).
  virtual bool IsOscRunning() const { return false; }
  virtual void SendOscFloats(int32_t port, const TStr& target, const TStr& address, float a, float b,
                             float c) {}
  // The time message: the seconds, then `count` float arguments.
  virtual void SendOscTime(int32_t port, const TStr& target, const TStr& address, double seconds,
                           const float* values, int32_t count) {}
  // The same for the port manager of the ensemble the control belongs to (the defaults call
  // the three above).
  virtual bool IsOscRunningFor(const TEnsemble* ensemble) const { return IsOscRunning(); }
  virtual void SendOscFloatsFor(const TEnsemble* ensemble, int32_t port, const TStr& target, const TStr& address,
                                float a, float b, float c) {
    SendOscFloats(port, target, address, a, b, c);
  }
  virtual void SendOscTimeFor(const TEnsemble* ensemble, int32_t port, const TStr& target, const TStr& address,
                              double seconds, const float* values, int32_t count) {
    SendOscTime(port, target, address, seconds, values, count);
  }
};

// The installed services; never null.
ICtrlStoreServices& GetCtrlStoreServices();
// Installs services (null restores the defaults); returns the previous ones (null for the
// defaults). At start-up, or in tests.
ICtrlStoreServices* SetCtrlStoreServices(ICtrlStoreServices* services);
