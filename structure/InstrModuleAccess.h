// What the instrument code asks of modules, control parameters and module memories. The
// default implementation goes through TSModul; tests install their own.
#pragma once

#include <cstdint>

#include "base/TStr.h"

class TEnsemble;
class TSModul;
class TInstr;
struct TModulMem;

class IInstrModuleAccess {
 public:
  virtual ~IInstrModuleAccess() = default;

  // Tree.
  virtual TEnsemble* GetEnsemble(const TSModul* module) const = 0;
  virtual TSModul* GetParent(const TSModul* module) const = 0;
  virtual TInstr* GetInstr(const TSModul* module) const = 0;  // its own or its parent's
  virtual int32_t GetType(const TSModul* module) const = 0;
  virtual TStr GetName(const TSModul* module) const = 0;
  virtual void SetName(TSModul* module, const TStr& name) = 0;
  virtual bool IsAudio(const TSModul* module) const = 0;      // runs at audio rate
  virtual void UpdateViews(TSModul* module, int32_t mask) = 0;
  virtual int32_t GetCurrentSnapshot(const TSModul* module) const = 0;
  virtual void SetCurrentSnapshot(TSModul* module, int32_t n) = 0;

  // Control parameters. which: 0 first, 1 second (XY and Multi Picture only).
  virtual bool HasCtrlParam(const TSModul* module, int which) const = 0;
  virtual bool IsMidiControllable(const TSModul* module) const = 0;
  virtual int32_t GetSendId(const TSModul* module) const = 0;
  virtual void SetSendId(TSModul* module, int32_t id) = 0;
  virtual int32_t GetAutomationId(const TSModul* module, int which) const = 0;
  virtual void SetAutomationId(TSModul* module, int which, int32_t id) = 0;
  virtual bool IsInternalSendOn(const TSModul* module) const = 0;
  // A Receive's send name ("Off" none) and its send-list entry (send, index, flag).
  virtual TStr GetReceiveSendName(const TSModul* receive) const = 0;
  virtual void SetReceiveSendName(TSModul* receive, const TStr& name) = 0;
  virtual void FillSendListEntry(TSModul* receive, TSModul* send, int32_t index, int32_t flag) = 0;
  // Removes the entry at index of a Receive's send list (out of range: nothing).
  virtual void RemoveSendListEntry(TSModul* receive, int32_t index) {}
  // Whether a Receive's send list holds an entry of that name.
  virtual bool HasSendListEntry(const TSModul* receive, const TStr& name) const { return false; }

  // Module memories.
  virtual TSModul* GetOwner(const TModulMem* mem) const = 0;
  // Recomputes and sends the outputs of an information module.
  virtual void RefreshInfoModule(TSModul* module) = 0;
  // Passes a value of a module on to its internal connections.
  virtual void SendInternal(TSModul* module, float value) = 0;
};

// The installed access (the TSModul-based one unless replaced).
IInstrModuleAccess& GetInstrModuleAccess();
// Installs an access; null restores the default. Returns the previous one.
IInstrModuleAccess* SetInstrModuleAccess(IInstrModuleAccess* access);
