// OSC connections of an ensemble: address table and map, and the dispatch of received OSC
// messages to the panel controls, instruments and "OSC Receive" modules listening to them.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/TStr.h"

class TSModul;
class IAudioEngine;

namespace OSC {
// An error of OSC networking with its message text.
class TError : public std::runtime_error {
 public:
  explicit TError(const char* text) : std::runtime_error(text) {}
};
// A malformed OSC message.
class TParseError : public TError {
 public:
  explicit TParseError(const char* text) : TError(text) {}
};
}  // namespace OSC

// A received OSC message as the dispatch reads it: big-endian 32-bit arguments "i" and "f".
// The texts lead into the received packet (nothing is copied: the audio thread dispatches).
struct OscMessageView {
  std::string_view address;
  std::string_view typeTags;       // behind the ','
  const uint8_t* data = nullptr;   // first argument byte
  const uint8_t* dataEnd = nullptr;
  int32_t hostOrder = 0;           // 1: the bytes are already in host order
  int32_t argCount = 0;
};

// One OSC address and the modules (at most 8) that react to it.
class TOscConnection {
 public:
  static constexpr int32_t kMaxModules = 8;
  TOscConnection(int32_t arity, const TStr& address) : mArity(arity), mAddress(address) {}

  // False when the module is listed already or the connection is full.
  bool AddModule(TSModul* module);
  // The same at list position index (past the end: appended); keeps the others in order.
  bool InsertModule(TSModul* module, int32_t index);
  // The module's list position, -1 when it is not listed.
  int32_t IndexOfModule(TSModul* module) const;
  void RemoveModule(TSModul* module);
  bool ContainsModule(TSModul* module) const;
  bool IsBusy() const { return mBusy.load(std::memory_order_acquire) > 0; }
  TStr GetAddress() const { return mAddress; }
  int32_t GetArity() const { return mArity; }
  int32_t GetModuleCount() const;
  // A copy of the module list (the dispatch delivers to the copy).
  int32_t CopyModules(std::array<TSModul*, kMaxModules>& out) const;
  // The same without waiting: -1 while the list is held.
  int32_t TryCopyModules(std::array<TSModul*, kMaxModules>& out) const;

 private:
  std::atomic<int32_t> mBusy{0};
  int32_t mArity;
  std::array<TSModul*, kMaxModules> mModules{};
  int32_t mCount = 0;
  TStr mAddress;
  mutable std::mutex mMutex;  // the list is changed on the GUI thread, read by the dispatch
};

// What the OSC dispatch asks of the modules, the engine, the OSC port manager and the GUI.
class IOscServices {
 public:
  virtual ~IOscServices() = default;
  virtual bool IsOscEnabled(TSModul* module) { return false; }  // first control parameter's flag
  virtual int32_t GetType(TSModul* module) { return 0; }
  virtual int32_t GetOutputCount(TSModul* module) { return 0; }
  // "OSC Receive": writes output k's cell and sends the value to the output's destinations
  // through the guarded event fan-out.
  virtual void SetReceiveOutput(TSModul* module, int32_t output, float value) {}
  virtual void SetPosition(TSModul* module, float value) {}
  // An instrument: the MIDI event (kind, number, value 0..1).
  virtual void FeedInstrumentMidi(TSModul* module, int32_t kind, int32_t number, float value) {}
  // Realtime messages.
  virtual IAudioEngine* GetEngine() { return nullptr; }
  virtual bool IsAudioRunning() { return false; }
  virtual void ExternalClockTick(IAudioEngine& engine);  // the default ticks the engine
  virtual int32_t GetSyncState() { return 0; }
  virtual void SetClockReceived() {}
  // GUI thread: the root controller's properties window refreshes the object it shows.
  virtual void RefreshProperties() {}
  virtual void UpdateToolbox() {}
};

// A listener of received OSC messages: (context, message), 1 when it took the message.
using OscMessageListener = int32_t (*)(void* context, const OscMessageView& message);

// What the connection manager asks of the ensemble's OSC port manager.
class IOscPort {
 public:
  virtual ~IOscPort() = default;
  virtual bool IsRunning() const = 0;
  // Opens the port and starts reception; false when the port cannot be opened.
  virtual bool Start() = 0;
  // Writes the settings and closes the port (nothing when it is closed).
  virtual void CloseSocket() = 0;
  // The listener list of received messages (GUI thread); a listener is listed once.
  virtual void AddMessageListener(OscMessageListener listener, void* context) = 0;
  virtual void RemoveMessageListener(OscMessageListener listener, void* context) = 0;
  // The net sync state (0..4) and the clock-received flag of a received clock.
  virtual int32_t GetNetSyncState() const = 0;
  virtual void SetClockReceived() = 0;
  // Whether the root controller lets audio run (cleared while it holds the device's processing).
  virtual void SetAudioRunning(bool on) = 0;
  // While the port runs: "/__REALTIME" with the value to every known instance, and the
  // clock-sent mark when the port sends clock. Any thread; never waits.
  virtual void SendRealtime(int32_t value) = 0;
};

// The connection table (64) and the address map of an ensemble.
class TOscConnections {
 public:
  static constexpr int32_t kMaxConnections = 64;
  static constexpr size_t kMaxMappedAddresses = 100;

  explicit TOscConnections(IOscServices& services) : mServices(services) {}
  ~TOscConnections() = default;
  TOscConnections(const TOscConnections&) = delete;
  TOscConnections& operator=(const TOscConnections&) = delete;

  // Null when the table is full; the full table is reported once, on the GUI thread.
  TOscConnection* CreateOscConnection(int32_t arity, const TStr& address);
  void AddOscAddress(int32_t arity, const TStr& address);
  TOscConnection* FindConnection(const std::string& address) const;
  void CollectOscConnections(TSModul* module, std::vector<TOscConnection*>& out) const;
  // The same in the order of their addresses.
  void CollectSortedOscConnections(TSModul* module, std::vector<TOscConnection*>& out) const;
  // Every address of the table, sorted, each once.
  void CollectAddresses(std::vector<TStr>& out) const;
  // Removes the module from every connection (a module that leaves the structure).
  void ForgetModule(TSModul* module);
  int32_t GetConnectionCount() const;
  size_t GetMappedCount() const;

  // Audio thread (or any one thread that delivers messages). 1 for "/__REALTIME", else 0;
  // throws OSC::TParseError. Never blocks or allocates: a table or a connection held by the
  // GUI thread is skipped, and a connection for an unknown address is created later by
  // RunPendingGuiWork.
  int32_t DispatchOsc(const OscMessageView& message);
  void HandleRealtime(int32_t code);

  // GUI thread (timer): the connections the dispatch asked for, the message box and refreshes.
  void RunPendingGuiWork();

  // Addresses waiting for a connection, at most this many at once (more are asked again by
  // their next message).
  static constexpr int32_t kMaxPendingAddresses = 16;

 private:
  TOscConnection* CreateLocked(int32_t arity, const TStr& address);
  void Deliver(TSModul* module, const OscMessageView& message, int32_t n);
  // Audio thread: notes an unknown address for RunPendingGuiWork (a full list drops it).
  void AskForConnection(int32_t arity, std::string_view address);

  IOscServices& mServices;
  struct PendingAddress {
    int32_t arity = 0;
    uint32_t length = 0;
    char text[128] = {};
  };

  mutable std::mutex mMutex;  // table and map; the dispatch only tries it
  std::array<std::unique_ptr<TOscConnection>, kMaxConnections> mTable;
  int32_t mCount = 0;
  std::map<std::string, TOscConnection*, std::less<>> mMap;
  std::mutex mPendingMutex;  // the pending addresses; the dispatch only tries it
  std::array<PendingAddress, kMaxPendingAddresses> mPending{};
  int32_t mPendingCount = 0;
  std::atomic<bool> mFullPending{false};
  bool mFullShown = false;
  std::atomic<bool> mRefreshPending{false};
  std::atomic<bool> mToolboxPending{false};
};
