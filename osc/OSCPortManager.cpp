// The OSC port manager: identity, settings, senders, the own messages and the receive road.
#include "osc/OSCPortManager.h"

#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "base/MessageBox.h"
#include "engine/TAudioEngine.h"
#include "platform/DebugOutput.h"
#include "qb/SettingFunctions.h"
#include "qb/Settings.h"

namespace {

const char* const kParseError = "OSC: parse error";
const char* const kPing = "/__PING";
const char* const kPong = "/__PONG";
const char* const kBpm = "/__BPM";
const char* const kRealtime = "/__REALTIME";

// True for the patterns that dispatch() answers on the receive thread. receiveOne() uses it to
// pick what to handle at once, and deliverDue() uses it to skip those same messages, so a pattern
// added to dispatch() has to be added here too. A null pattern gives false.
bool IsOwnAddressPattern(const char* pattern) {
  return pattern != nullptr && (std::strcmp(pattern, kPing) == 0 || std::strcmp(pattern, kPong) == 0 ||
                                std::strcmp(pattern, kBpm) == 0);
}

// A scoped hold of a VM::QB::Mutex.
class Hold {
 public:
  // The mutex must already have been created, as the constructors of TOSCIdentEntry and
  // TOSCIdentList do. Copying is deleted because a second holder would unlock the same mutex
  // twice.
  explicit Hold(VM::QB::Mutex& m) : m_(m) { m_.lock(); }
  ~Hold() { m_.unlock(); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  VM::QB::Mutex& m_;
};

// The message as the connection manager's dispatch reads it.
OscMessageView ViewOf(const TOSCMessage& m) {
  // The view borrows its pointers from the message, so it is valid only while the packet behind
  // the message lives. The data range is passed with its byte order mode, because the arguments
  // may still need converting by whoever reads them.
  OscMessageView v;
  v.address = m.addressPattern != nullptr ? std::string_view(m.addressPattern) : std::string_view();
  const auto& tags = m.arguments.tags();
  if (tags.begin != nullptr) v.typeTags = std::string_view(reinterpret_cast<const char*>(tags.begin), tags.remaining());
  v.data = m.arguments.data().pos;
  v.dataEnd = m.arguments.data().end;
  v.hostOrder = m.arguments.data().mode == OSC::kHostOrder ? 1 : 0;
  v.argCount = m.arguments.argumentCount();
  return v;
}

}  // namespace

bool OSC::SplitTarget(const std::string& value, std::string& ident, std::string& host, uint16_t& port) {
  const size_t first = value.find('|');
  if (first == std::string::npos) return false;
  const size_t last = value.rfind('|');
  ident = value.substr(0, first);
  host = first < last ? value.substr(first + 1, last - first - 1) : std::string();
  const std::string portText = value.substr(last + 1);
  if (host.empty() || portText.empty()) return false;
  port = static_cast<uint16_t>(std::strtoul(portText.c_str(), nullptr, 10));
  return true;
}

// ---- TOSCHandlerList ----

void TOSCHandlerList::add(Handler function, uintptr_t context) {
  // The same mutex is held while invoke() runs the handlers, so a handler must not add to or
  // remove from the list that is calling it.
  std::lock_guard<std::mutex> lock(mLock);
  mEntries.push_back({function, context});
}

// Both function and context must match, since one function may be registered several times with
// different contexts, as ListenerEntry is. All equal pairs go at once, and a pair that is not
// there is ignored.
void TOSCHandlerList::remove(Handler function, uintptr_t context) {
  std::lock_guard<std::mutex> lock(mLock);
  mEntries.erase(std::remove_if(mEntries.begin(), mEntries.end(),
                                [&](const Entry& e) { return e.function == function && e.context == context; }),
                 mEntries.end());
}

// Calls the handlers in the order they were added and stops at the first that returns true, so an
// earlier handler can keep the argument from later ones.
bool TOSCHandlerList::invoke(void* argument) {
  std::lock_guard<std::mutex> lock(mLock);
  for (const Entry& e : mEntries)
    if (e.function(e.context, argument)) return true;
  return false;
}

// Takes no lock: the caller must already hold the list, as deliverDue() does through tryLock().
// That way the audio thread does not wait for it here. The skipped function is passed over for
// every context.
bool TOSCHandlerList::invokeLockedExcept(void* argument, Handler skip) {
  for (const Entry& e : mEntries)
    if (e.function != skip && e.function(e.context, argument)) return true;
  return false;
}

size_t TOSCHandlerList::count() const {
  std::lock_guard<std::mutex> lock(mLock);
  return mEntries.size();
}

// ---- TOSCIdentEntry and TOSCIdentList ----

TOSCIdentEntry::TOSCIdentEntry() { lock.create(); }
TOSCIdentEntry::~TOSCIdentEntry() { lock.destroy(); }

TOSCNetAddress TOSCIdentEntry::copyAddress() const {
  const uint64_t word = endpoint.load(std::memory_order_acquire);
  TOSCNetAddress out;
  out.copyEndpoint(UDP::Address{static_cast<uint32_t>(word >> 16), static_cast<uint16_t>(word & 0xFFFFu)});
  return out;
}

void TOSCIdentEntry::setAddress(const UDP::Address& a) {
  // The lock covers the full record, while the packed word is stored for copyAddress(), which does
  // not lock. Both have to change together, or senders would go on using the old destination.
  Hold hold(lock);
  address.copyEndpoint(a);
  endpoint.store(static_cast<uint64_t>(a.address) << 16 | a.port, std::memory_order_release);
}

TOSCIdentList::TOSCIdentList() { mLock.create(); }
TOSCIdentList::~TOSCIdentList() { mLock.destroy(); }

// Returns the entry with this ident, creating it if needed, or null when all kMaxEntries slots are
// taken. A forgotten ident gets its old slot back, so pointers handed out earlier, such as the
// time master, stay valid and become current again.
TOSCIdentEntry* TOSCIdentList::AddOrUpdate(const std::string& ident, const TOSCNetAddress& address) {
  TOSCIdentEntry* entry = nullptr;
  {
    Hold hold(mLock);
    const uint32_t count = entryCount();
    for (uint32_t i = 0; i < count; ++i)
      if (mEntries[i]->ident == ident) {
        entry = mEntries[i].get();
        break;
      }
    if (entry == nullptr) {
      if (count == kMaxEntries) return nullptr;
      mEntries[count] = std::make_unique<TOSCIdentEntry>();
      entry = mEntries[count].get();
      entry->ident = ident;
      // The count is published after the entry has been created and named, because FindUnlocked()
      // and broadcastFloatMessage() walk up to this count without the lock and would otherwise
      // meet an empty slot.
      mCount.store(count + 1, std::memory_order_release);
    }
    entry->setAddress(address);
    // Set after the address, so a lock-free sender that sees the entry as known also sees where to
    // send.
    entry->known.store(true, std::memory_order_release);
  }
  // Called after the hold has ended, so that a handler can use Find() or CopyNames(), which take
  // mLock themselves.
  mListeners.invoke(this);
  return entry;
}

// Marks the entry unknown and zeroes its address but keeps the object, because other threads may
// hold pointers to it. Clearing the flag first makes senders stop before the address goes away.
void TOSCIdentList::Forget(const std::string& ident) {
  Hold hold(mLock);
  for (uint32_t i = 0; i < entryCount(); ++i) {
    TOSCIdentEntry* e = mEntries[i].get();
    if (e->ident != ident || !e->known.load(std::memory_order_acquire)) continue;
    e->known.store(false, std::memory_order_release);
    e->setAddress(UDP::Address{});
  }
}

TOSCIdentEntry* TOSCIdentList::Find(const std::string& ident) {
  Hold hold(mLock);
  return FindUnlocked(ident);
}

// A linear search that skips forgotten entries. It works without the lock because entries are
// appended and stay in place.
TOSCIdentEntry* TOSCIdentList::FindUnlocked(std::string_view ident) const {
  for (uint32_t i = 0; i < entryCount(); ++i) {
    TOSCIdentEntry* e = mEntries[i].get();
    if (e->known.load(std::memory_order_acquire) && e->ident == ident) return e;
  }
  return nullptr;
}

// Appends pointers to the known entries and does not clear the output first. The pointers remain
// usable after the lock is released, though an entry may be forgotten in the meantime, so
// writeSettings() checks the address again.
void TOSCIdentList::CopyNames(std::vector<TOSCIdentEntry*>& out) {
  Hold hold(mLock);
  for (uint32_t i = 0; i < entryCount(); ++i)
    if (mEntries[i]->known.load(std::memory_order_acquire)) out.push_back(mEntries[i].get());
}

// ---- TOSCDatagramPool ----

struct TOSCDatagramPool::Block {
  // Pool and index let ReleaseBlock() find the way back from the bare pointer that the packet
  // carries.
  TOSCDatagramPool* pool = nullptr;
  uint32_t index = 0;
  // Raw storage: the TOSCPacket is constructed here by make() and destroyed by ReleaseBlock() on
  // each use, so no packet object exists while the block is free.
  alignas(TOSCPacket) unsigned char packet[sizeof(TOSCPacket)];
  uint8_t bytes[kDatagramBytes];
};

// The free blocks form a linked stack of indexes, and an index equal to the block count marks its
// end. Pushing from the last block down leaves 0 on top: with three blocks, mNext becomes 1, 2, 3
// and the head points to 0.
TOSCDatagramPool::TOSCDatagramPool(uint32_t blocks)
    : mCount(blocks),
      mBlocks(new Block[blocks]),
      mNext(new std::atomic<uint32_t>[blocks]),
      mHead(blocks),
      mFree(0) {
  for (uint32_t i = blocks; i-- > 0;) {
    mBlocks[i].pool = this;
    mBlocks[i].index = i;
    push(i);
  }
}

TOSCDatagramPool::~TOSCDatagramPool() = default;

// Takes the top free block, or returns -1 when there is none. It neither locks nor allocates, so
// it can run against a push() from another thread.
int32_t TOSCDatagramPool::pop() {
  uint64_t head = mHead.load(std::memory_order_acquire);
  for (;;) {
    // The low 32 bits of the head are the index and the high 32 bits a change counter.
    const uint32_t index = static_cast<uint32_t>(head);
    if (index >= mCount) return -1;
    // Another thread may take this block and return it between the two reads, making this link
    // stale. The counter has moved on by then, so the exchange fails and the loop retries with the
    // fresh head, even if the same index is on top again.
    const uint64_t next = ((head >> 32) + 1) << 32 | mNext[index].load(std::memory_order_relaxed);
    if (mHead.compare_exchange_weak(head, next, std::memory_order_acq_rel, std::memory_order_acquire)) {
      mFree.fetch_sub(1, std::memory_order_relaxed);
      return static_cast<int32_t>(index);
    }
  }
}

void TOSCDatagramPool::push(uint32_t index) {
  uint64_t head = mHead.load(std::memory_order_relaxed);
  for (;;) {
    // The link is written before the exchange makes the block visible, and rewritten on each retry
    // because the head may have changed.
    mNext[index].store(static_cast<uint32_t>(head), std::memory_order_relaxed);
    const uint64_t next = ((head >> 32) + 1) << 32 | index;
    if (mHead.compare_exchange_weak(head, next, std::memory_order_acq_rel, std::memory_order_relaxed)) break;
  }
  mFree.fetch_add(1, std::memory_order_relaxed);
}

// Copies the datagram into a free block and builds a packet over the copy. Returns null when the
// data is larger than a block or no block is free; the caller then still owns only its own buffer.
TOSCPacket* TOSCDatagramPool::make(const uint8_t* data, uint32_t length, const UDP::Address& sender) {
  if (length > kDatagramBytes) return nullptr;
  const int32_t index = pop();
  if (index < 0) return nullptr;
  Block& b = mBlocks[static_cast<uint32_t>(index)];
  if (length > 0) std::memcpy(b.bytes, data, length);
  return new (b.packet) TOSCPacket(b.bytes, length, sender, &ReleaseBlock, reinterpret_cast<uintptr_t>(&b));
}

void TOSCDatagramPool::ReleaseBlock(TOSCPacket* packet, uintptr_t argument) {
  auto* b = reinterpret_cast<Block*>(argument);
  // The packet is destroyed before the block is pushed, because another thread may take the block
  // and build a new packet in it as soon as it is on the stack.
  packet->~TOSCPacket();
  b->pool->push(b->index);
}

// ---- TOSCPortManager ----

TOSCPortManager::TOSCPortManager() = default;

TOSCPortManager::~TOSCPortManager() {
  // Recorded before stop(), which clears the socket; afterwards the manager would count as not
  // running.
  WriteSettingInt(TStr("OscWasRunning"), isRunning() ? 1 : 0);
  // The receive thread has to end first, since it pushes into the ring emptied below. The packets
  // live in blocks of mPool, so they are all released here while the pool still exists.
  stop();
  TOSCPacket* packet = nullptr;
  while (mReceiveRing.pop(packet)) TOSCPacket::Release(packet);
  TOSCPacket::Release(mHeld);
  mHeld = nullptr;
  mPacketQueue.clear();
}

bool TOSCPortManager::setup() {
  // Makes a repeated call harmless: the handlers below would otherwise be registered twice.
  if (mSetUp) return true;
  if (!UDP::Startup()) return false;
  mTimeSync.openSocket();
  mLocalAddress.resolve("localhost", 0);
  collectOwnAddresses();
  // One record for each port from kDefaultPort upwards, the same range that
  // getBroadcastPortRange() reports, so pingAll() reaches peers listening on any of them.
  for (int32_t i = 0; i < kBroadcastRecords; ++i)
    mBroadcast[static_cast<size_t>(i)].makeAddress(2, static_cast<uint16_t>(kDefaultPort + i));
  mSendQueues.clear();
  for (int32_t i = 0; i < kSendQueues; ++i) mSendQueues.push_back(std::make_unique<TOSCSendQueue>(kSendSlots, kSendSlotBytes));
  // Enough blocks for a full ring and a full packet queue, and the one being received.
  mPool = std::make_unique<TOSCDatagramPool>(kReceiveRing + TOSCPacketQueue::kCapacity + 2);
  mRawHandlers.add(&RawPacketHandlerEntry, reinterpret_cast<uintptr_t>(this));
  mMessageHandlers.add(&MessageHandlerEntry, reinterpret_cast<uintptr_t>(this));
  mSetUp = true;
  return true;
}

// Gathers this machine's IPv4 addresses for isOwnAnswer(), up to kMaxOwnAddresses. If the
// interfaces cannot be listed, only the resolved local address remains.
void TOSCPortManager::collectOwnAddresses() {
  mOwnCount = 0;
  if (mLocalAddress.address != 0 && mLocalAddress.address != 0xFFFFFFFFu) mOwnAddresses[mOwnCount++] = mLocalAddress.address;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return;
  for (ifaddrs* a = list; a != nullptr && mOwnCount < kMaxOwnAddresses; a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
    // Converted to host byte order, the form in which the sender addresses are compared.
    mOwnAddresses[mOwnCount++] = ntohl(in->sin_addr.s_addr);
  }
  freeifaddrs(list);
}

bool TOSCPortManager::start() {
  DebugTrace(TStr("TOSCPortManager::start\n"));
  if (isRunning()) return true;
  if (!mSetUp && !setup()) return false;
  if (readSettings()) {
    const std::string text = mLocalAddress.toText();
    const size_t dot = text.rfind('.');
    setLocalIdent("Quorbel-" + (dot == std::string::npos ? text : text.substr(dot + 1)));
  }
  UDP::Address bind;
  UDP::MakeAddress(bind, 0, getLocalPort());
  auto socket = std::make_unique<TUDPSocket>();
  // Published before open(), because the receive callback can run before open() returns and reads
  // this pointer. mSocket follows only on success, so processBlock() does not see a socket that
  // failed to open.
  mReceiveSocket.store(socket.get(), std::memory_order_release);
  if (socket->open(&bind, &TOSCPortManager::OnReceive, reinterpret_cast<uintptr_t>(this)) != 0) {
    // The socket is deleted before its pointer is cleared, so a callback still running does not
    // lose the socket halfway.
    socket.reset();
    mReceiveSocket.store(nullptr, std::memory_order_release);
    return false;
  }
  mSocket.store(socket.release(), std::memory_order_release);
  mActive.store(true, std::memory_order_release);
  return true;
}

void TOSCPortManager::stop() {
  TUDPSocket* socket = mSocket.load(std::memory_order_acquire);
  if (socket == nullptr) return;
  writeSettings();
  // The receive thread uses the socket until its deletion ends it; a block that took the
  // socket before the pointer was cleared is waited for (only this thread waits, never audio).
  mActive.store(false, std::memory_order_release);
  mSocket.store(nullptr, std::memory_order_seq_cst);
  while (mInBlock.load(std::memory_order_seq_cst)) platform::sleepMs(0);
  // Deleting the socket ends its receive thread. mReceiveSocket is cleared only afterwards, since
  // that thread reads it until then.
  delete socket;
  mReceiveSocket.store(nullptr, std::memory_order_release);
}

uint16_t TOSCPortManager::boundPort() const {
  TUDPSocket* socket = mSocket.load(std::memory_order_acquire);
  return socket != nullptr ? socket->localPort() : 0;
}

// Returns true when the ident or the port is missing, which tells start() to make up a name. The
// other settings are read in either case.
bool TOSCPortManager::readSettings() {
  bool result = true;
  const std::string ident = ReadSettingString(TStr("OscLocalIdent"), TStr("")).ToStd();
  const int32_t port = ReadSettingInt(TStr("OscLocalPort"), -1);
  mWasRunning = ReadSettingInt(TStr("OscWasRunning"), mWasRunning ? 1 : 0) != 0;
  if (!ident.empty() && port != -1) {
    setLocalIdent(ident);
    setLocalPort(port);
    result = false;
  }
  float offset = -1.0f;
  if (VM::QB::gSettings != nullptr) VM::QB::gSettings->getFloat("OscTimeOffset", -1.0f, offset, VM::QB::kReadUserThenMachine);
  // The default of -1 marks a missing value, so the current offset is kept.
  if (offset >= 0.0f) mTimeOffset.store(offset, std::memory_order_relaxed);
  for (int32_t n = 1; n <= kStoredTargets; ++n) {
    char key[32];
    std::snprintf(key, sizeof key, "OscTarget%d", n);
    const std::string value = ReadSettingString(TStr(key), TStr("")).ToStd();
    std::string targetIdent, host;
    uint16_t targetPort = 0;
    if (!OSC::SplitTarget(value, targetIdent, host, targetPort)) continue;
    TOSCNetAddress record;
    record.resolve(host.c_str(), targetPort);
    mIdents.AddOrUpdate(targetIdent, record);
  }
  const std::string master = ReadSettingString(TStr("OscTimeMasterIdent"), TStr("")).ToStd();
  // Has to come after the targets are loaded, because Find() sees only idents already in the list.
  // An unknown ident gives null, which resets the time sync.
  if (!master.empty()) setTimeMaster(mIdents.Find(master));
  const int32_t state = ReadSettingInt(TStr("OscNetSyncState"), 0);
  mNetSyncState.store(state, std::memory_order_release);
  if (state == 2 || state == 4) requestTransportReset();
  // Done last, because setTimeMaster() above may have turned the time sync into a follower or
  // reset it.
  if (state == 1) mTimeSync.becomeMaster();
  return result;
}

void TOSCPortManager::writeSettings() {
  WriteSettingString(TStr("OscLocalIdent"), TStr(getLocalIdent().c_str()));
  WriteSettingInt(TStr("OscLocalPort"), getLocalPort());
  WriteSettingInt(TStr("OscNetSyncState"), getNetSyncState());
  if (VM::QB::gSettings != nullptr)
    VM::QB::gSettings->setFloat("OscTimeOffset", static_cast<float>(getTimeOffset()), VM::QB::kWriteUser);
  TOSCIdentEntry* master = getTimeMaster();
  if (getNetSyncState() == 2 && master != nullptr && master->known.load(std::memory_order_acquire))
    WriteSettingString(TStr("OscTimeMasterIdent"), TStr(master->ident.c_str()));
  std::vector<TOSCIdentEntry*> entries;
  mIdents.CopyNames(entries);
  size_t next = 0;
  // Known entries fill the keys from 1 without gaps. With two entries, OscTarget1 and OscTarget2
  // are used and the remaining user values are deleted, so forgotten targets do not return at the
  // next start. Entries beyond kStoredTargets are not saved.
  for (int32_t n = 1; n <= kStoredTargets; ++n) {
    char key[32];
    std::snprintf(key, sizeof key, "OscTarget%d", n);
    if (next >= entries.size()) {
      if (VM::QB::gSettings != nullptr) VM::QB::gSettings->deleteValue(key, VM::QB::kWriteUser);
      continue;
    }
    TOSCIdentEntry* e = entries[next++];
    const TOSCNetAddress a = e->copyAddress();
    if (a.address == 0 || a.port == 0) continue;
    char text[512];
    std::snprintf(text, sizeof text, "%s|%u.%u.%u.%u|%u", e->ident.c_str(), a.address >> 24, (a.address >> 16) & 255u,
                  (a.address >> 8) & 255u, a.address & 255u, static_cast<unsigned>(a.port));
    WriteSettingString(TStr(key), TStr(text));
  }
}

void TOSCPortManager::setLocalIdent(const std::string& ident) {
  std::lock_guard<std::mutex> lock(mIdentLock);
  mLocalIdent = ident;
}

std::string TOSCPortManager::getLocalIdent() const {
  std::lock_guard<std::mutex> lock(mIdentLock);
  return mLocalIdent;
}

void TOSCPortManager::setLocalPort(int32_t port) {
  // The clamp runs before the narrowing cast, so 80 becomes 1025 and 70000 becomes 65535 instead
  // of wrapping round.
  mLocalPort.store(static_cast<uint16_t>(std::clamp(port, 1025, 65535)), std::memory_order_relaxed);
}

void TOSCPortManager::getBroadcastPortRange(uint16_t& first, uint16_t& last) const {
  first = kDefaultPort;
  last = static_cast<uint16_t>(kDefaultPort + kBroadcastRecords - 1);
}

void TOSCPortManager::setTimeOffset(double seconds) {
  // Negative values become zero, and so does a NaN, because its comparison is false.
  mTimeOffset.store(seconds > 0.0 ? seconds : 0.0, std::memory_order_relaxed);
}

void TOSCPortManager::setTimeMaster(TOSCIdentEntry* entry) {
  mTimeMaster.store(entry, std::memory_order_release);
  if (entry == nullptr) mTimeSync.reset();
  else mTimeSync.becomeFollower();
}

void TOSCPortManager::setBpm(double bpm) {
  // The value is stored before the flag, so processBlock() reads the right tempo once it sees the
  // flag. Several calls between two blocks send only the last tempo.
  mTempoToSend.store(bpm, std::memory_order_relaxed);
  mTempoPending.store(true, std::memory_order_release);
}

bool TOSCPortManager::takeReceivedTempo(double& bpm) {
  // The exchange clears the flag, so each received tempo is handed out once; bpm is untouched when
  // there is nothing new.
  if (!mTempoReceivedFlag.exchange(false, std::memory_order_acq_rel)) return false;
  bpm = mTempoReceived.load(std::memory_order_relaxed);
  return true;
}

uint64_t TOSCPortManager::timeTagAfter(double delay) const {
  double factor = 1.0;
  // While following, the delay is stretched by the clock's current correction per block. With a
  // correction of 0.001 s and a block of 0.01 s the factor is 1.1, so a delay of 0.5 s becomes
  // 0.55 s. The time offset is added unscaled.
  if (mTimeSync.isFollowingLocked()) factor = 1.0 + mTimeSync.correction() / mTimeSync.blockDuration();
  return mTimeSync.toTimeTag(delay * factor + getTimeOffset());
}

template <class Values>
void TOSCPortManager::sendValues(int32_t queue, TOSCIdentEntry* entry, const char* addressPattern, uint64_t timeTag,
                                 int32_t count, Values values, TOSCProducer producer) {
  // The common path of the float senders. A message is silently dropped when the manager is
  // inactive, the target is null or forgotten, or the queue or count is out of range. The address
  // is copied without a lock, so the audio thread can send too.
  if (!isActive() || entry == nullptr || !entry->known.load(std::memory_order_acquire)) return;
  if (queue < 0 || queue >= static_cast<int32_t>(mSendQueues.size()) || count < 0 || count > kMaxValues) return;
  const TOSCNetAddress destination = entry->copyAddress();
  mSendQueues[static_cast<size_t>(queue)]->send(destination, producer, [&](OSC::TPacketStream& s) {
    s.beginBundle(timeTag);
    s.beginMessage(addressPattern, count);
    for (int32_t i = 0; i < count; ++i) s.addFloat(values(i));
    s.endElement();
  });
}

void TOSCPortManager::sendFloatMessage(int32_t queue, TOSCIdentEntry* entry, const char* addressPattern, float value,
                                       TOSCProducer producer) {
  sendValues(queue, entry, addressPattern, timeTagAfter(0.0), 1, [&](int32_t) { return value; }, producer);
}

void TOSCPortManager::broadcastFloatMessage(int32_t queue, const char* addressPattern, float value,
                                            TOSCProducer producer) {
  if (!isActive()) return;
  // Entries are only appended and never deleted, so the walk needs no lock (the audio thread
  // broadcasts the tempo).
  for (uint32_t i = 0; i < mIdents.entryCount(); ++i)
    sendFloatMessage(queue, mIdents.entryAt(i), addressPattern, value, producer);
}

void TOSCPortManager::SendRealtime(int32_t value) {
  if (!isRunning()) return;
  if (getMode() == kSendsClock) mClockSent.store(true, std::memory_order_relaxed);
  // Uses the audio thread's producer mode, so it is meant to be called from there, on the same
  // queue as the tempo.
  broadcastFloatMessage(0, kRealtime, static_cast<float>(value), TOSCProducer::kAudioThread);
}

void TOSCPortManager::sendFloat3Message(int32_t queue, TOSCIdentEntry* entry, const char* addressPattern, float a,
                                        float b, float c, TOSCProducer producer) {
  const float v[3] = {a, b, c};
  sendValues(queue, entry, addressPattern, timeTagAfter(0.0), 3, [&](int32_t i) { return v[i]; }, producer);
}

void TOSCPortManager::sendFloatArrayMessage(int32_t queue, TOSCIdentEntry* entry, const char* addressPattern,
                                            double delay, int32_t count, const float* values, TOSCProducer producer) {
  // A null array is accepted only with a count of zero, which sends a message without arguments.
  if (count > 0 && values == nullptr) return;
  sendValues(queue, entry, addressPattern, timeTagAfter(delay), count, [&](int32_t i) { return values[i]; }, producer);
}

// Sends an empty ping to each broadcast record. Peers answer with a pong carrying their ident,
// which dispatch() turns into entries of the ident list.
void TOSCPortManager::pingAll() {
  if (!isActive()) return;
  for (const TOSCNetAddress& record : mBroadcast) {
    mSendQueues[1]->send(record, TOSCProducer::kMayWait, [&](OSC::TPacketStream& s) { s.beginMessage(kPing, 0); });
  }
}

bool TOSCPortManager::isOwnAnswer(const TOSCNetAddress& sender) const {
  // Port and address must both match, so another instance on this machine with a different port
  // still counts as a peer.
  if (sender.port != getLocalPort()) return false;
  for (int32_t i = 0; i < mOwnCount; ++i)
    if (mOwnAddresses[static_cast<size_t>(i)] == sender.address) return true;
  return false;
}

// Handles ping, pong and tempo, and returns false for other patterns so that the handler list goes
// on to the next handler. Malformed arguments throw, and receiveOne() catches and counts that.
bool TOSCPortManager::dispatch(const TOSCMessage& message) {
  const char* pattern = message.addressPattern;
  if (pattern == nullptr) return false;
  if (std::strcmp(pattern, kPing) == 0) {
    const std::string ident = getLocalIdent();
    mSendQueues[0]->send(message.sender, TOSCProducer::kMayWait, [&](OSC::TPacketStream& s) {
      s.beginMessage(kPong, 1);
      s.addString(ident.c_str());
    });
    return true;
  }
  if (std::strcmp(pattern, kPong) == 0) {
    if (message.arguments.argumentCount() <= 0) return true;
    // Reading moves the stream, so it is done on a copy and the message itself stays unread.
    OSC::TPacketStream args = message.arguments;
    const char* text = nullptr;
    if (!args.readString(text)) throw OSC::TParseError(kParseError);
    // A broadcast ping also reaches its sender, which answers itself; without this check the
    // manager would list itself as a target.
    if (isOwnAnswer(message.sender)) return true;
    TOSCNetAddress from;
    from.copyEndpoint(message.sender);
    mIdents.AddOrUpdate(text, from);
    return true;
  }
  if (std::strcmp(pattern, kBpm) == 0) {
    if (message.arguments.argumentCount() <= 0) return true;
    OSC::TPacketStream args = message.arguments;
    int32_t i = 0;
    float f = 0.0f;
    double bpm = 0.0;
    // The tempo may arrive as an integer or as a float; the integer is tried first.
    if (args.readInt(i)) bpm = i;
    else if (args.readFloat(f)) bpm = f;
    else throw OSC::TParseError(kParseError);
    // Any host may send: a tempo the engine cannot follow (not a number, infinite, zero,
    // negative or out of range) would leave the follower's song position broken for good.
    if (!TAudioEngine::IsTempoInRange(bpm)) {
      mTempoRejected.fetch_add(1, std::memory_order_relaxed);
      return true;
    }
    mTempoReceived.store(bpm, std::memory_order_relaxed);
    mTempoReceivedFlag.store(true, std::memory_order_release);
    return true;
  }
  return false;
}

bool TOSCPortManager::handleRawPacket(const TOSCRawDatagram& datagram) { return mTimeSync.handleRawPacket(datagram); }

bool TOSCPortManager::MessageHandlerEntry(uintptr_t context, void* message) {
  return reinterpret_cast<TOSCPortManager*>(context)->dispatch(*static_cast<const TOSCMessage*>(message));
}

bool TOSCPortManager::RawPacketHandlerEntry(uintptr_t context, void* datagram) {
  return reinterpret_cast<TOSCPortManager*>(context)->handleRawPacket(*static_cast<const TOSCRawDatagram*>(datagram));
}

void TOSCPortManager::OnReceive(uintptr_t context) { reinterpret_cast<TOSCPortManager*>(context)->receiveOne(); }

void TOSCPortManager::receiveOne() {
  // The socket of this thread lives until its deletion has ended the thread.
  TUDPSocket* socket = mReceiveSocket.load(std::memory_order_acquire);
  static thread_local uint8_t scratch[TOSCDatagramPool::kDatagramBytes];
  UDP::Address from;
  if (socket == nullptr) return;
  const int32_t n = socket->receiveFrom(scratch, sizeof scratch, &from);
  if (n < 0) return;  // nothing waiting, or a datagram too large for a block (dropped)
  const uint32_t length = static_cast<uint32_t>(n);
  TOSCRawDatagram raw;
  raw.sender.copyEndpoint(from);
  raw.data = scratch;
  raw.length = length;
  try {
    // Raw handlers come before the format check, because time sync packets need not be OSC. A true
    // result means the datagram is used up.
    if (mRawHandlers.invoke(&raw)) return;
  } catch (...) {
    mMessageErrors.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  // Anything may arrive on the port: only a well-formed packet reaches the handlers, so junk
  // can neither answer as a peer nor make connections for the addresses it seems to carry.
  if (!OSC::IsWellFormedPacket(scratch, length)) {
    mMalformedDropped.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  // The own dispatch sees every message here; the others are left to the audio thread.
  TOSCPacket packet(scratch, length, from, nullptr, 0);
  TOSCMessage message;
  bool left = false;
  while (packet.nextMessage(message)) {
    if (message.addressPattern == nullptr) continue;
    noteReceived(message.addressPattern);
    if (!IsOwnAddressPattern(message.addressPattern)) {
      left = true;
      continue;
    }
    try {
      dispatch(message);
    } catch (...) {  // OSC::TError and any other: only this message is lost
      mMessageErrors.fetch_add(1, std::memory_order_relaxed);
    }
  }
  if (!left) return;
  // The whole datagram is copied, since the next one overwrites the scratch buffer. If it holds
  // both a tempo and a foreign message, the tempo has been acted on already and deliverDue() skips
  // it later.
  TOSCPacket* kept = mPool->make(scratch, length, from);
  if (kept == nullptr) {
    mPoolDropped.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  if (!mReceiveRing.push(kept)) {
    // A full ring leaves the packet with this thread, which must return its block to the pool.
    TOSCPacket::Release(kept);
    mRingDropped.fetch_add(1, std::memory_order_relaxed);
  }
}

void TOSCPortManager::noteReceived(const char* pattern) {
  const uint32_t sequence = mMonitorSequence.load(std::memory_order_relaxed);
  // An odd sequence means a write is in progress and an even one that the text is complete. This
  // scheme allows one writer only, here the receive thread. Longer patterns are cut to
  // kMonitorBytes - 1 characters.
  mMonitorSequence.store(sequence + 1, std::memory_order_relaxed);
  // Each character is a release store (rather than one fence, which the thread sanitizer does
  // not model): a reader that sees a new character also sees the odd sequence before it.
  size_t i = 0;
  for (; i + 1 < kMonitorBytes && pattern[i] != 0; ++i) mMonitor[i].store(pattern[i], std::memory_order_release);
  mMonitor[i].store(0, std::memory_order_release);
  mMonitorSequence.store(sequence + 2, std::memory_order_release);
}

uint32_t TOSCPortManager::lastReceivedAddress(std::string& out) const {
  char copy[kMonitorBytes];
  // A copy the writer did not change while it was taken; a reader that keeps meeting writes
  // reports nothing new this time.
  for (int tries = 0; tries < 16; ++tries) {
    const uint32_t before = mMonitorSequence.load(std::memory_order_acquire);
    if ((before & 1u) != 0) continue;
    size_t i = 0;
    for (; i + 1 < kMonitorBytes; ++i)
      if ((copy[i] = mMonitor[i].load(std::memory_order_acquire)) == 0) break;
    copy[i] = 0;
    if (mMonitorSequence.load(std::memory_order_relaxed) != before) continue;
    out.assign(copy);
    // Each noted pattern raises the sequence by two, so half of it counts them: after three
    // patterns it is 6 and the result 3. A caller can compare results to notice a new one. On
    // giving up, 0 is returned and the output is left alone.
    return before / 2;
  }
  return 0;
}

void TOSCPortManager::processBlock(int32_t frames, double sampleRate) {
  // Marked before the socket is taken, so that stop() sees either no socket taken or the mark.
  mInBlock.store(true, std::memory_order_seq_cst);
  TUDPSocket* socket = mSocket.load(std::memory_order_seq_cst);
  if (socket == nullptr) {
    mInBlock.store(false, std::memory_order_release);
    return;
  }
  try {
    // The clock is advanced first, because the release keys below depend on it. The pending tempo
    // is queued before the flush, so it leaves in this same block.
    mTimeSync.step(frames, sampleRate);
    if (mTempoPending.exchange(false, std::memory_order_acq_rel))
      broadcastFloatMessage(0, kBpm, static_cast<float>(mTempoToSend.load(std::memory_order_relaxed)),
                            TOSCProducer::kAudioThread);
    for (auto& queue : mSendQueues) queue->flush(*socket);
    TOSCPacket* packet = nullptr;
    // A tag far beyond the shared clock (a foreign wall-clock tag) is due at once.
    while (mReceiveRing.pop(packet)) mPacketQueue.push(packet, mTimeSync.releaseKey(packet->timeTag()));
  } catch (...) {
    // The block goes on whatever the network did.
  }
  // Also reached after an exception; if the mark stayed set, stop() would wait forever.
  mInBlock.store(false, std::memory_order_release);
}

bool TOSCPortManager::ListenerEntry(uintptr_t context, void* message) {
  const auto* listener = reinterpret_cast<const Listener*>(context);
  // A listener that returns nonzero ends the delivery of this message to those added after it.
  return listener->function(listener->context, ViewOf(*static_cast<const TOSCMessage*>(message))) != 0;
}

void TOSCPortManager::AddMessageListener(OscMessageListener listener, void* context) {
  for (const auto& l : mListeners)
    if (l->function == listener && l->context == context) return;
  // Each listener is allocated separately, because the handler list keeps a pointer to it and
  // growth of the vector would move objects stored directly in it.
  mListeners.push_back(std::make_unique<Listener>(Listener{listener, context}));
  mMessageHandlers.add(&ListenerEntry, reinterpret_cast<uintptr_t>(mListeners.back().get()));
}

void TOSCPortManager::RemoveMessageListener(OscMessageListener listener, void* context) {
  for (auto it = mListeners.begin(); it != mListeners.end(); ++it) {
    if ((*it)->function != listener || (*it)->context != context) continue;
    // The handler entry goes first, since it holds a bare pointer to the Listener that the erase
    // below frees.
    mMessageHandlers.remove(&ListenerEntry, reinterpret_cast<uintptr_t>(it->get()));
    mListeners.erase(it);
    return;
  }
}

// Finds the first frame after the given one at which deliverDue() has work, or -1 if there is none
// in this block. A held packet is retried at the very next frame.
int32_t TOSCPortManager::nextDueFrame(int32_t frame, int32_t frames, double rate) const {
  if (frame + 1 >= frames) return -1;
  if (mHeld != nullptr) return frame + 1;
  if (mPacketQueue.count() == 0) return -1;
  const uint64_t head = mPacketQueue.headTime();
  // The tag deliverDue compares at a frame, from the same offset: the same answer. The tags
  // grow with the offset, so the first due frame is found by halving.
  auto due = [&](int32_t f) { return head <= mTimeSync.nowTag(f / rate); };
  if (due(frame + 1)) return frame + 1;
  if (!due(frames - 1)) return -1;
  int32_t below = frame + 1, at = frames - 1;  // due(below) is false, due(at) true
  // Example: with frame 0, 8 frames and a packet due from frame 5, the search starts at 1 and 7,
  // tests 4 (not due), then 5 (due), and returns 5.
  while (at - below > 1) {
    const int32_t mid = below + (at - below) / 2;
    if (due(mid)) at = mid;
    else below = mid;
  }
  return at;
}

void TOSCPortManager::deliverDue(double offsetSeconds) {
  const uint64_t now = mTimeSync.nowTag(offsetSeconds);
  for (;;) {
    // A held packet goes before the queue, so that packets keep their order. It is held before any
    // of its messages has been read, so the retry delivers it whole.
    TOSCPacket* packet = mHeld != nullptr ? mHeld : mPacketQueue.popIfDue(now);
    mHeld = nullptr;
    if (packet == nullptr) return;
    // A listener list held by the GUI thread keeps the packet for the next frame.
    if (!mMessageHandlers.tryLock()) {
      mHeld = packet;
      return;
    }
    TOSCMessage message;
    while (packet->nextMessage(message)) {
      if (message.addressPattern == nullptr || IsOwnAddressPattern(message.addressPattern)) continue;
      try {
        // The own dispatch is skipped because receiveOne() has already called it for its patterns.
        // The catch sits inside the loop so that the list is still unlocked and the packet
        // released when a listener throws.
        mMessageHandlers.invokeLockedExcept(&message, &MessageHandlerEntry);
      } catch (...) {  // only this message is lost; the block goes on
        mMessageErrors.fetch_add(1, std::memory_order_relaxed);
      }
    }
    mMessageHandlers.unlock();
    TOSCPacket::Release(packet);
  }
}
