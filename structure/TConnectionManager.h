// The ensemble's tables of internal connections: receiving modules and instruments, the morph
// list, the learn modes, value and internal-MIDI delivery, id upkeep after loading, and the
// OSC connections with their dispatch.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "structure/OscConnections.h"

class TEnsemble;
class TSModul;
class TCtrlParam;

// What the tables ask of control parameters and instruments (the control subsystem installs the
// implementation). Defaults: no ids, no lists, nothing delivered.
class IConnectionParams {
 public:
  virtual ~IConnectionParams() = default;
  static constexpr int32_t kListSlots = 16;

  virtual int32_t GetConnectionId(const TCtrlParam* param) const { return -1; }
  virtual TSModul* GetOwner(const TCtrlParam* param) const { return nullptr; }
  virtual void SetConnectionId(TCtrlParam* param, int32_t id) {}
  // The receive-id list: present or not, its count of ids in use, and slot k (-1 free).
  virtual bool HasReceiveList(const TCtrlParam* param) const { return false; }
  virtual int32_t GetReceiveCount(const TCtrlParam* param) const { return 0; }
  virtual int32_t GetReceiveId(const TCtrlParam* param, int32_t slot) const { return -1; }
  virtual void ReplaceReceiveId(TCtrlParam* param, int32_t oldId, int32_t newId) {}
  // Removes the id from the list directly.
  virtual void RemoveConnectionId(TCtrlParam* param, int32_t id) {}
  // Removes the id as the undoable "Delete SendId" through the ensemble's history; without the
  // command, directly.
  virtual void RemoveConnectionIdUndoable(TEnsemble* ensemble, TSModul* module, int32_t id);
  // Deletes an emptied list and clears the parameter's pointer to it.
  virtual void DeleteReceiveList(TCtrlParam* param) {}
  // The whole receive-id list (absent, or the 16 slots and the count), for the connection
  // commands that take a change back exactly; setting an absent list deletes the parameter's.
  struct ReceiveList {
    bool present = false;
    int32_t slots[kListSlots] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t count = 0;
    bool operator==(const ReceiveList&) const = default;
  };
  virtual ReceiveList GetReceiveList(const TCtrlParam* param) const { return {}; }
  virtual void SetReceiveList(TCtrlParam* param, const ReceiveList& list) {}
  // The internal-send flag: set while some parameter receives from this one.
  virtual int32_t GetSendsInternal(const TCtrlParam* param) const { return 0; }
  virtual void SetSendsInternal(TCtrlParam* param, int32_t on) {}
  virtual void SetPosition(TCtrlParam* param, float value, int32_t axis) {}
  // The instrument's internal MIDI sending is on, and the MIDI reception of an instrument module.
  virtual bool IsInternalMidiSendOn(const TSModul* instrument) const { return false; }
  virtual void ReceiveInternalMidi(TSModul* instrument, int32_t kind, int32_t number, float value) {}
};
// Enters the id into the first free slot of the list, which becomes present; false when its 16
// slots are taken.
bool AppendReceiveId(IConnectionParams::ReceiveList& list, int32_t id);

IConnectionParams& GetConnectionParams();
// Installs the implementation (null restores the default). At start-up.
void SetConnectionParams(IConnectionParams* params);

// The ensemble's OSC port manager as IOscPort; null without one or without the OSC library.
IOscPort* EnsembleOscPort(TEnsemble* ensemble);

class TConnectionManager {
 public:
  static constexpr int kMaxModules = 256;
  static constexpr int kMaxInstruments = 256;
  static constexpr int kMaxMorphs = 32;
  static constexpr int32_t kMaxCollected = 4096;

  explicit TConnectionManager(TEnsemble* ensemble) : mpEnsemble(ensemble) {}
  ~TConnectionManager() = default;
  TConnectionManager(const TConnectionManager&) = delete;
  TConnectionManager& operator=(const TConnectionManager&) = delete;

  // Clearing the ensemble empties the morph list.
  void Clear() { ClearMorphing(); }
  // A module that leaves the structure or is deleted leaves every table that names it: the
  // receiving modules and instruments, the morph list and the OSC connections.
  void ForgetModule(TSModul* module);
  // A module that enters the structure with a receive-id list (on either parameter) enters its
  // table again (undo of a deletion, redo of a creation).
  void AddReceiver(TSModul* module);
  // Whether the module's first or second parameter has a receive-id list.
  static bool HasReceiveList(const TSModul* module);

  // ---- tables (GUI thread) ----
  void AddConnection(TSModul* module);
  void RemoveConnection(TSModul* module);
  // Full module table: dropped with "Too many internal connections (max. 256)".
  void AddModule(TSModul* module);
  // Full instrument table: dropped silently.
  void AddInstrument(TSModul* module);
  void RemoveModule(TSModul* module);
  void RemoveInstrument(TSModul* module);
  bool ContainsModule(const TSModul* module) const;
  bool ContainsInstrument(const TSModul* module) const;
  int32_t GetModuleCount() const { return mNumModules; }
  int32_t GetInstrumentCount() const { return mNumInstruments; }
  TSModul* GetModuleAt(int32_t i) const { return i >= 0 && i < mNumModules ? mModules[i] : nullptr; }
  TSModul* GetInstrumentAt(int32_t i) const { return i >= 0 && i < mNumInstruments ? mInstruments[i] : nullptr; }

  // ---- morph list: joined from the GUI thread or an event handler, stepped by the control tick ----
  // Entries and the count of used slots are atomic: a walk may run while an entry is added or
  // removed. Slots are claimed and freed, never moved, so a walk steps every instrument at most
  // once. The tick only marks an ended morph (MarkMorphEnded); the slot is freed by the next
  // add or removal, where its instrument's step is 0 again.
  // Appends when absent (an ended entry counts as absent and is revived); a 33rd entry is
  // rejected (false).
  bool AddMorphing(TSModul* module);
  bool AddMorph(TSModul* module) { return AddMorphing(module); }
  void RemoveMorphing(TSModul* module);
  // Only while no walk runs (clearing the ensemble).
  void ClearMorphing();
  // Present and not ended.
  bool IsMorphing(const TSModul* module) const;
  bool IsMorphListLocked() const { return mMorphBusy.load(std::memory_order_acquire) != 0; }
  // The live entries (present and not ended), in slot order.
  int32_t GetMorphCount() const;
  TSModul* GetMorph(int32_t i) const;
  // One control tick: every entry's instrument takes a morph step, the last used slot first;
  // nothing while the busy byte is set. Audio thread.
  void StepMorphs();
  void SetMorphBusy(bool busy) { mMorphBusy.store(busy ? 1 : 0, std::memory_order_release); }

  // ---- delivery ----
  // A moved control sends its value (clamped to 0..1) to every receiver of its connection id.
  void DeliverValue(TSModul* sender, const TCtrlParam* param, float value);
  // MIDI produced by an instrument module, to the instruments that receive from it; the value
  // is the message's data as a float (0..1 for the channel messages).
  void DeliverInternalMidi(TSModul* sender, int32_t kind, int32_t number, float value);

  // ---- ids ----
  // Depth first in child order: every instrument module at or below the module with a TInstr;
  // descends only into instruments and macros.
  void CollectInstruments(TSModul* module, std::vector<TSModul*>& out) const;
  int32_t FindHighestConnectionId(TSModul* module, int32_t start) const;
  // After a structure was read: next id past the highest, stale ids purged, counter word cleared.
  void PrepareAfterLoad();
  void PurgeStaleIds(TSModul* module);
  void RemoveIdEverywhere(TSModul* module, int32_t id, bool undoable);
  void RenumberIds(TSModul* module);
  void ConvertLegacyInternalMidi();
  // The internal MIDI connection from the sender instrument to the receiver: the receiver's
  // first parameter lists the sender's connection id, the sender's internal-send flag is set and
  // the receiver enters the instrument table. False when either has no control parameter or
  // the receiver's list is full.
  bool ConnectInstruments(TSModul* from, TSModul* to);

  int32_t GetNextConnectionId() const { return mNextConnectionId; }
  void SetNextConnectionId(int32_t id) { mNextConnectionId = id; }
  int32_t TakeConnectionId() { return mNextConnectionId++; }
  int32_t GetCounterWord() const { return mCounterWord; }
  void SetCounterWord(int32_t w) { mCounterWord = w; }

  // ---- OSC connections: the table of 64 and the address map, kept until destruction ----
  TOscConnections& GetOscConnections() { return mOsc; }
  TOscConnection* CreateOscConnection(int32_t arity, const TStr& address) {
    return mOsc.CreateOscConnection(arity, address);
  }
  void AddOscAddress(int32_t arity, const TStr& address) { mOsc.AddOscAddress(arity, address); }
  void CollectOscConnections(TSModul* module, std::vector<TOscConnection*>& out) const {
    mOsc.CollectOscConnections(module, out);
  }
  // The OSC source records whose modules hold the module, in address order.
  void CollectOscSources(TSModul* module, std::vector<TOscConnection*>& out) const {
    mOsc.CollectSortedOscConnections(module, out);
  }
  // Every OSC source address of the tables, sorted.
  void CollectOscAddresses(std::vector<TStr>& out) const { mOsc.CollectAddresses(out); }
  // Thread of the OSC port manager. 1 for "/__REALTIME", else 0; throws OSC::TParseError.
  int32_t DispatchOsc(const OscMessageView& message) { return mOsc.DispatchOsc(message); }
  void HandleRealtime(int32_t code) { mOsc.HandleRealtime(code); }
  // The listener entry registered with the OSC port manager; context is the manager.
  static int32_t OnOscMessage(void* context, const OscMessageView& message);
  // GUI thread. (Re)starts OSC reception: stops listening when the port is open, starts the
  // port manager and lists this manager as a message listener. False when the port manager
  // is missing or cannot open its port.
  bool StartOsc();
  // Closes the port manager's port and takes this manager off its listener list.
  void StopOscListening();
  // Tells the ensemble's OSC port manager whether audio runs (nothing without one). Any thread:
  // the flag is atomic.
  void SetOscAudioRunning(bool on);
  // What the OSC dispatch asks of modules, the port manager and the properties window (null:
  // nothing). The engine, whether audio runs and the toolbox refresh come from the ensemble and
  // its owner. At start-up, before messages arrive.
  void SetOscServices(IOscServices* services) { mpOscServices = services; }
  IOscServices* GetOscServices() const { return mpOscServices; }
  // GUI thread (the ensemble's timer): the message box and refreshes the OSC dispatch asked for.
  void RunPendingGuiWork() { mOsc.RunPendingGuiWork(); }

  void SetReceiverLearnMode(int32_t mode) { mReceiverLearnMode = mode; }
  void SetSenderLearnMode(int32_t mode) { mSenderLearnMode = mode; }
  int32_t GetReceiverLearnMode() const { return mReceiverLearnMode; }
  int32_t GetSenderLearnMode() const { return mSenderLearnMode; }

 private:
  // Whether the list of the parameter drops an emptied list and leaves the tables.
  void DropEmptyList(TSModul* module, TCtrlParam* param);
  void PurgeWalk(TSModul* module, int32_t depth);
  void RemoveIdWalk(TSModul* module, int32_t id, bool undoable, int32_t depth);
  void RenumberWalk(TSModul* module, int32_t depth);
  void ChangeId(TSModul* module, TCtrlParam* param);

  // The OSC dispatch's services: modules and the port manager through the installed services,
  // the engine and the owner through the ensemble.
  class OscBridge : public IOscServices {
   public:
    explicit OscBridge(TConnectionManager& manager) : m_(manager) {}
    bool IsOscEnabled(TSModul* module) override { return S().IsOscEnabled(module); }
    int32_t GetType(TSModul* module) override { return S().GetType(module); }
    int32_t GetOutputCount(TSModul* module) override { return S().GetOutputCount(module); }
    void SetReceiveOutput(TSModul* module, int32_t output, float value) override {
      S().SetReceiveOutput(module, output, value);
    }
    void SetPosition(TSModul* module, float value) override { S().SetPosition(module, value); }
    void FeedInstrumentMidi(TSModul* module, int32_t kind, int32_t number, float value) override {
      S().FeedInstrumentMidi(module, kind, number, value);
    }
    IAudioEngine* GetEngine() override;
    bool IsAudioRunning() override;
    void ExternalClockTick(IAudioEngine& engine) override { S().ExternalClockTick(engine); }
    int32_t GetSyncState() override { return S().GetSyncState(); }
    void SetClockReceived() override { S().SetClockReceived(); }
    void RefreshProperties() override { S().RefreshProperties(); }
    void UpdateToolbox() override;

   private:
    IOscServices& S();
    TConnectionManager& m_;
  };

  TEnsemble* mpEnsemble;
  TSModul* mModules[kMaxModules] = {};          // receiving modules, packed
  int32_t mNumModules = 0;
  TSModul* mInstruments[kMaxInstruments] = {};  // receiving instruments, packed
  int32_t mNumInstruments = 0;
  std::atomic<TSModul*> mMorphs[kMaxMorphs] = {};      // instruments whose morph runs
  std::atomic<uint8_t> mMorphEnded[kMaxMorphs] = {};   // 1: the tick saw the morph end
  std::atomic<int32_t> mNumMorphs{0};                  // slots in use so far (high-water mark)
  std::atomic<uint8_t> mMorphBusy{0};           // 1 while the GUI changes the morph list
  int32_t mReceiverLearnMode = 0;
  int32_t mSenderLearnMode = 0;
  int32_t mNextConnectionId = 0;                // next connection id
  int32_t mCounterWord = 0;                     // the word that follows the counter
  IOscServices* mpOscServices = nullptr;        // installed OSC services, not owned
  OscBridge mOscBridge{*this};
  TOscConnections mOsc{mOscBridge};             // OSC connection table and address map
};
