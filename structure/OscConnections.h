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
#include <vector>

#include "base/TStr.h"

class TSModul;
class IAudioEngine;

namespace OSC {
// A malformed OSC message.
class TParseError : public std::runtime_error {
 public:
  explicit TParseError(const char* text) : std::runtime_error(text) {}
};
}  // namespace OSC

// A received OSC message as the dispatch reads it: big-endian 32-bit arguments "i" and "f".
struct OscMessageView {
  std::string address;
  std::string typeTags;            // behind the ','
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
  void RemoveModule(TSModul* module);
  bool ContainsModule(TSModul* module) const;
  bool IsBusy() const { return mBusy.load(std::memory_order_acquire) > 0; }
  TStr GetAddress() const { return mAddress; }
  int32_t GetArity() const { return mArity; }
  int32_t GetModuleCount() const;
  // A copy of the module list (the dispatch delivers to the copy).
  int32_t CopyModules(std::array<TSModul*, kMaxModules>& out) const;

 private:
  std::atomic<int32_t> mBusy{0};
  int32_t mArity;
  std::array<TSModul*, kMaxModules> mModules{};
  int32_t mCount = 0;
  TStr mAddress;
  mutable std::mutex mMutex;  // the list is changed on the GUI thread, read on the network thread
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
  // Removes the module from every connection (a module that leaves the structure).
  void ForgetModule(TSModul* module);
  int32_t GetConnectionCount() const;
  size_t GetMappedCount() const;

  // Network thread. 1 for "/__REALTIME", else 0; throws OSC::TParseError.
  int32_t DispatchOsc(const OscMessageView& message);
  void HandleRealtime(int32_t code);

  // GUI thread (timer): the message box and refreshes the dispatch asked for.
  void RunPendingGuiWork();

 private:
  TOscConnection* CreateLocked(int32_t arity, const TStr& address);
  void Deliver(TSModul* module, const OscMessageView& message, int32_t n);

  IOscServices& mServices;
  mutable std::mutex mMutex;  // table and map: network and GUI threads (never the audio thread)
  std::array<std::unique_ptr<TOscConnection>, kMaxConnections> mTable;
  int32_t mCount = 0;
  std::map<std::string, TOscConnection*> mMap;
  std::atomic<bool> mFullPending{false};
  bool mFullShown = false;
  std::atomic<bool> mRefreshPending{false};
  std::atomic<bool> mToolboxPending{false};
};
