// The OSC port manager of an ensemble: the instance's name and port on the network, the list of
// other instances found by broadcast ping, the senders of control values and tempo, the own
// messages "/__PING", "/__PONG" and "/__BPM", and the road of received packets to the audio
// thread, which hands their messages to the other listeners when they are due.
// The ensemble's own port manager (TOSCEnsemblePort, OscEnsemble.h) hands received values to its
// modules: an "OSC Receive" its outputs, a control its position, an instrument three values as a
// MIDI event.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "osc/OSCPacket.h"
#include "osc/OSCQueues.h"
#include "osc/OSCTimeSync.h"
#include "osc/UDPSocket.h"
#include "qb/Mutex.h"
#include "structure/OscConnections.h"

class TOSCIdentList;

namespace OSC {
// A stored target 'ident|host|port', split at its first and its last '|'. False for a value
// without '|' or with an empty host or port.
bool SplitTarget(const std::string& value, std::string& ident, std::string& host, uint16_t& port);
}  // namespace OSC

// A list of (plain function, context) pairs in order of registration, with its lock. A handler
// returns true when it consumed the argument.
class TOSCHandlerList {
 public:
  using Handler = bool (*)(uintptr_t context, void* argument);
  struct Entry {
    Handler function = nullptr;
    uintptr_t context = 0;
  };

  void add(Handler function, uintptr_t context);
  void remove(Handler function, uintptr_t context);
  // Under the lock: the handlers in order until one returns true. True when one did.
  bool invoke(void* argument);
  // Audio thread: takes the lock without waiting (false while it is held); then
  // invokeLockedExcept calls the handlers but `skip` until one returns true, and unlock ends.
  bool tryLock() { return mLock.try_lock(); }
  bool invokeLockedExcept(void* argument, Handler skip);
  void unlock() { mLock.unlock(); }
  size_t count() const;

 private:
  mutable std::mutex mLock;
  std::vector<Entry> mEntries;
};

// One known instance. Never deleted while its list lives: forgetting clears the known flag and
// the address, so pointers held elsewhere stay valid.
struct TOSCIdentEntry {
  TOSCIdentEntry();
  ~TOSCIdentEntry();
  TOSCIdentEntry(const TOSCIdentEntry&) = delete;
  TOSCIdentEntry& operator=(const TOSCIdentEntry&) = delete;

  // Address and port without a lock (the audio thread sends the tempo).
  TOSCNetAddress copyAddress() const;
  // Under the entry's lock: the record and its endpoint word.
  void setAddress(const UDP::Address& a);

  std::atomic<bool> known{false};
  std::string ident;         // set at creation, never changed
  TOSCNetAddress address;    // guarded by lock
  std::atomic<uint64_t> endpoint{0};  // address << 16 | port, published with the record
  VM::QB::Mutex lock;
};

// The instances known by ident. The list lock is taken before an entry's lock.
class TOSCIdentList {
 public:
  TOSCIdentList();
  ~TOSCIdentList();
  TOSCIdentList(const TOSCIdentList&) = delete;
  TOSCIdentList& operator=(const TOSCIdentList&) = delete;

  // Makes the ident known at the address (reusing a forgotten entry of that ident), then tells
  // the listeners. The entry.
  TOSCIdentEntry* AddOrUpdate(const std::string& ident, const TOSCNetAddress& address);
  void Forget(const std::string& ident);
  TOSCIdentEntry* Find(const std::string& ident);
  // Appends every known entry in list order.
  void CopyNames(std::vector<TOSCIdentEntry*>& out);
  // Without the lock: the first known entry with exactly this ident.
  TOSCIdentEntry* FindUnlocked(std::string_view ident) const;
  // Called with the list as argument whenever an ident is added or updated.
  TOSCHandlerList& listeners() { return mListeners; }
  // Any thread, without a lock: the entries made so far (they are only ever appended).
  uint32_t entryCount() const { return mCount.load(std::memory_order_acquire); }
  TOSCIdentEntry* entryAt(uint32_t i) const { return mEntries[i].get(); }

  // Idents a list holds at most; a further one is not added.
  static constexpr uint32_t kMaxEntries = 256;

 private:
  std::array<std::unique_ptr<TOSCIdentEntry>, kMaxEntries> mEntries;
  std::atomic<uint32_t> mCount{0};
  VM::QB::Mutex mLock;
  TOSCHandlerList mListeners;
};

// The argument of the raw-packet handlers.
struct TOSCRawDatagram {
  TOSCNetAddress sender;
  const uint8_t* data = nullptr;
  uint32_t length = 0;
};

// Fixed storage of received datagrams: each block holds one packet object and up to
// kDatagramBytes of its bytes. Any thread takes and gives back blocks without a lock.
class TOSCDatagramPool {
 public:
  static constexpr uint32_t kDatagramBytes = 8192;
  explicit TOSCDatagramPool(uint32_t blocks);
  ~TOSCDatagramPool();
  TOSCDatagramPool(const TOSCDatagramPool&) = delete;
  TOSCDatagramPool& operator=(const TOSCDatagramPool&) = delete;

  // A packet over the bytes (copied into a free block), or null when no block is free or the
  // datagram is too long. Released with TOSCPacket::Release, which gives the block back.
  TOSCPacket* make(const uint8_t* data, uint32_t length, const UDP::Address& sender);
  uint32_t freeBlocks() const { return mFree.load(std::memory_order_relaxed); }
  uint32_t blockCount() const { return mCount; }

 private:
  struct Block;
  static void ReleaseBlock(TOSCPacket* packet, uintptr_t argument);
  int32_t pop();
  void push(uint32_t index);

  const uint32_t mCount;
  std::unique_ptr<Block[]> mBlocks;
  std::unique_ptr<std::atomic<uint32_t>[]> mNext;  // the free stack's links
  std::atomic<uint64_t> mHead;                     // (tag << 32) | index of the top; index mCount = empty
  std::atomic<uint32_t> mFree;
};

class TOSCPortManager : public IOscPort {
 public:
  static constexpr uint16_t kDefaultPort = 10000;
  static constexpr int32_t kBroadcastRecords = 16;
  static constexpr int32_t kSendQueues = 2;
  static constexpr uint32_t kSendSlots = 128;
  static constexpr uint32_t kSendSlotBytes = 256;
  static constexpr uint32_t kReceiveRing = 256;
  static constexpr int32_t kStoredTargets = 8;
  static constexpr int32_t kMaxOwnAddresses = 16;
  // Values per outgoing message: more cannot fit a 256-byte slot with its address and tags.
  static constexpr int32_t kMaxValues = 32;

  TOSCPortManager();
  ~TOSCPortManager() override;
  TOSCPortManager(const TOSCPortManager&) = delete;
  TOSCPortManager& operator=(const TOSCPortManager&) = delete;

  bool setup();
  bool start();
  void stop();
  bool readSettings();
  void writeSettings();

  void setLocalIdent(const std::string& ident);
  std::string getLocalIdent() const;
  void setLocalPort(int32_t port);
  uint16_t getLocalPort() const { return mLocalPort.load(std::memory_order_relaxed); }
  const TOSCNetAddress& getLocalAddress() const { return mLocalAddress; }
  void getBroadcastPortRange(uint16_t& first, uint16_t& last) const;
  void setTimeOffset(double seconds);
  double getTimeOffset() const { return mTimeOffset.load(std::memory_order_relaxed); }
  void setTimeMaster(TOSCIdentEntry* entry);
  TOSCIdentEntry* getTimeMaster() const { return mTimeMaster.load(std::memory_order_acquire); }
  void setBpm(double bpm);

  bool isRunning() const { return mSocket.load(std::memory_order_acquire) != nullptr; }
  bool isActive() const { return mActive.load(std::memory_order_acquire); }
  bool isSetUp() const { return mSetUp; }

  // Senders: one packet each into a slot of send queue `queue` (0 or 1); it leaves at the next
  // block. The producer kind says whether the calling thread may wait for the queue.
  void sendFloatMessage(int32_t queue, TOSCIdentEntry* entry, const char* addressPattern, float value,
                        TOSCProducer producer = TOSCProducer::kMayWait);
  void broadcastFloatMessage(int32_t queue, const char* addressPattern, float value,
                             TOSCProducer producer = TOSCProducer::kMayWait);
  void sendFloat3Message(int32_t queue, TOSCIdentEntry* entry, const char* addressPattern, float a, float b,
                         float c, TOSCProducer producer = TOSCProducer::kMayWait);
  // More than kMaxValues values drop the message.
  void sendFloatArrayMessage(int32_t queue, TOSCIdentEntry* entry, const char* addressPattern, double delay,
                             int32_t count, const float* values, TOSCProducer producer = TOSCProducer::kMayWait);
  void pingAll();
  uint64_t timeTagAfter(double delay) const;

  // Receive thread: the own messages. True when the message was one; throws OSC::TParseError
  // for one with arguments of the wrong kind. A tempo outside the engine's range is consumed
  // and ignored (the previous tempo stays).
  bool dispatch(const TOSCMessage& message);
  bool handleRawPacket(const TOSCRawDatagram& datagram);
  static bool MessageHandlerEntry(uintptr_t context, void* message);
  static bool RawPacketHandlerEntry(uintptr_t context, void* datagram);

  // Audio thread, block start: the clock step, the pending tempo, the send queues flushed and
  // the received packets moved to the packet queue.
  void processBlock(int32_t frames, double sampleRate);
  // Audio thread, per frame: the due packets' messages to the message handlers other than the
  // own dispatch (which saw them on the receive thread), then the packets released.
  void deliverDue(double offsetSeconds);

  // The flags and values shared with the audio thread.
  int32_t getNetSyncState() const { return mNetSyncState.load(std::memory_order_acquire); }
  void setNetSyncState(int32_t state) { mNetSyncState.store(state, std::memory_order_release); }
  void requestTransportReset() { mTransportReset.store(true, std::memory_order_release); }
  bool takeTransportReset() { return mTransportReset.exchange(false, std::memory_order_acq_rel); }
  // The received tempo while its flag is set (the flag is cleared).
  bool takeReceivedTempo(double& bpm);
  bool wasRunning() const { return mWasRunning; }
  void setAudioRunning(bool on) { mAudioRunning.store(on, std::memory_order_relaxed); }
  bool isAudioRunning() const { return mAudioRunning.load(std::memory_order_relaxed); }
  bool clockReceived() const { return mClockReceived.load(std::memory_order_relaxed); }
  // The mode word (kSendsClock: this instance sends clock) and the mark that a clock was sent
  // while it was set.
  static constexpr int32_t kSendsClock = 3;
  int32_t getMode() const { return mMode.load(std::memory_order_relaxed); }
  void setMode(int32_t mode) { mMode.store(mode, std::memory_order_relaxed); }
  bool clockSent() const { return mClockSent.load(std::memory_order_relaxed); }
  void clearClockSent() { mClockSent.store(false, std::memory_order_relaxed); }

  TOSCIdentList& identList() { return mIdents; }
  TOSCHandlerList& rawPacketHandlers() { return mRawHandlers; }
  TOSCHandlerList& messageHandlers() { return mMessageHandlers; }
  TOSCTimeSync& timeSync() { return mTimeSync; }
  TOSCSendQueue& sendQueue(int32_t n) { return *mSendQueues[static_cast<size_t>(n)]; }
  TOSCPacketQueue& packetQueue() { return mPacketQueue; }
  // Audio thread: whether a packet waits for delivery (none: deliverDue has nothing to do).
  bool hasQueuedPackets() const { return mHeld != nullptr || mPacketQueue.count() != 0; }
  // Audio thread, after deliverDue at frame `frame` of a block of `frames` frames at `rate`
  // (its offsets frame / rate): the next frame of the block at which deliverDue has a packet
  // to deliver (the next one while a packet is held back), or -1. Packets reach the queue at
  // block starts only.
  int32_t nextDueFrame(int32_t frame, int32_t frames, double rate) const;
  uint64_t ringDroppedCount() const { return mRingDropped.load(std::memory_order_relaxed); }
  uint64_t poolDroppedCount() const { return mPoolDropped.load(std::memory_order_relaxed); }
  uint64_t messageErrorCount() const { return mMessageErrors.load(std::memory_order_relaxed); }
  // Datagrams dropped as not well-formed OSC, and received tempos refused as out of range.
  uint64_t malformedDroppedCount() const { return mMalformedDropped.load(std::memory_order_relaxed); }
  uint64_t tempoRejectedCount() const { return mTempoRejected.load(std::memory_order_relaxed); }
  uint32_t freeDatagramBlocks() const { return mPool ? mPool->freeBlocks() : 0; }
  uint16_t boundPort() const;
  // The address pattern of the last message received (any thread may read): the count of
  // messages noted so far (0: none yet), the pattern in out. The receive thread writes it into a
  // fixed slot under a sequence count, without allocation or lock; patterns longer than the
  // slot are cut.
  static constexpr size_t kMonitorBytes = 128;
  uint32_t lastReceivedAddress(std::string& out) const;

  // IOscPort (the connection manager).
  bool IsRunning() const override { return isRunning(); }
  bool Start() override { return start(); }
  void CloseSocket() override { stop(); }
  void AddMessageListener(OscMessageListener listener, void* context) override;
  void RemoveMessageListener(OscMessageListener listener, void* context) override;
  int32_t GetNetSyncState() const override { return getNetSyncState(); }
  void SetClockReceived() override { mClockReceived.store(true, std::memory_order_relaxed); }
  void SetAudioRunning(bool on) override { setAudioRunning(on); }
  void SendRealtime(int32_t value) override;

 private:
  struct Listener {
    OscMessageListener function = nullptr;
    void* context = nullptr;
  };
  static void OnReceive(uintptr_t context);
  static bool ListenerEntry(uintptr_t context, void* message);
  void receiveOne();
  void noteReceived(const char* pattern);
  bool isOwnAnswer(const TOSCNetAddress& sender) const;
  void collectOwnAddresses();
  template <class Values>
  void sendValues(int32_t queue, TOSCIdentEntry* entry, const char* addressPattern, uint64_t timeTag,
                  int32_t count, Values values, TOSCProducer producer);

  mutable std::mutex mIdentLock;  // the local ident: set on the GUI thread, read by the pongs
  std::string mLocalIdent;
  std::atomic<uint16_t> mLocalPort{kDefaultPort};
  TOSCNetAddress mLocalAddress;
  std::atomic<TUDPSocket*> mSocket{nullptr};
  std::atomic<bool> mInBlock{false};  // the audio thread's block service holds the socket
  std::atomic<TUDPSocket*> mReceiveSocket{nullptr};  // the receive thread's socket, until deleted
  bool mSetUp = false;
  std::atomic<bool> mActive{false};
  TOSCPacketQueue mPacketQueue;
  TOSCRing<TOSCPacket*> mReceiveRing{kReceiveRing, nullptr};
  std::vector<std::unique_ptr<TOSCSendQueue>> mSendQueues;
  TOSCIdentList mIdents;
  std::array<TOSCNetAddress, kBroadcastRecords> mBroadcast{};
  TOSCHandlerList mRawHandlers;
  TOSCHandlerList mMessageHandlers;
  TOSCTimeSync mTimeSync{this};
  std::atomic<double> mTimeOffset{0.0};
  std::atomic<TOSCIdentEntry*> mTimeMaster{nullptr};
  std::atomic<double> mTempoToSend{0.0};
  std::atomic<bool> mTempoPending{false};
  std::atomic<double> mTempoReceived{0.0};
  std::atomic<bool> mTempoReceivedFlag{false};
  bool mWasRunning = false;
  std::atomic<bool> mTransportReset{false};
  std::atomic<int32_t> mNetSyncState{0};
  std::atomic<bool> mClockReceived{false};
  std::atomic<int32_t> mMode{0};
  std::atomic<bool> mClockSent{false};
  std::atomic<bool> mAudioRunning{false};
  std::array<std::atomic<char>, kMonitorBytes> mMonitor{};
  std::atomic<uint32_t> mMonitorSequence{0};  // odd while the receive thread writes

  std::unique_ptr<TOSCDatagramPool> mPool;       // made at set-up
  std::array<uint32_t, kMaxOwnAddresses> mOwnAddresses{};
  int32_t mOwnCount = 0;
  std::vector<std::unique_ptr<Listener>> mListeners;  // GUI thread; their handler entries point here
  TOSCPacket* mHeld = nullptr;                   // audio thread: a due packet whose listeners were busy
  std::atomic<uint64_t> mRingDropped{0};
  std::atomic<uint64_t> mPoolDropped{0};
  std::atomic<uint64_t> mMessageErrors{0};
  std::atomic<uint64_t> mMalformedDropped{0};
  std::atomic<uint64_t> mTempoRejected{0};
};
