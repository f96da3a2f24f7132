// OSC connections: the table and map of addresses, argument reading and the dispatch of
// received messages with a guard against delivery loops.
#include "structure/OscConnections.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "base/MessageBox.h"
#include "structure/DeliveryChain.h"
#include "structure/EnsembleServices.h"

namespace {

// Routes received OSC messages to modules by address. TOscConnections owns the connections in a
// table of slots and finds them through a map of address texts; each TOscConnection lists its
// modules under its own mutex. DispatchOsc only tries these locks and drops the message when one
// is held, so it does not wait for the GUI thread. What it can't do itself it leaves as pending
// addresses and flags, which RunPendingGuiWork carries out later. Where both are held, the table's
// mutex is taken before a connection's.
constexpr int32_t kTypeInstrument = 9;
constexpr int32_t kTypeOscReceive = 14;
const char* const kRealtimeAddress = "/__REALTIME";
const char* const kParseError = "OSC: parse error";

// Reads the arguments of one message in order.
class ArgumentReader {
 public:
  // Keeps a reference to the message, so the view and its data must outlive the reader.
  explicit ArgumentReader(const OscMessageView& m) : m_(m), d_(m.data) {}
  float Next() {
    // The tag text ends the arguments even when the count claims more.
    if (t_ >= m_.typeTags.size()) throw OSC::TParseError(kParseError);
    const char tag = m_.typeTags[t_++];
    // Only four-byte 'i' and 'f' arguments are read. The length is tested before the copy, so a
    // truncated payload throws instead of being read past dataEnd.
    if ((tag != 'i' && tag != 'f') || d_ == nullptr || m_.dataEnd - d_ < 4) throw OSC::TParseError(kParseError);
    uint32_t bits;
    std::memcpy(&bits, d_, 4);
    d_ += 4;
    // OSC numbers travel big-endian: the bytes 00 00 00 05 load as 0x05000000 on a little-endian
    // host, and the swap gives 5. With hostOrder 1 they are taken as loaded.
    if (m_.hostOrder != 1) bits = __builtin_bswap32(bits);
    // Integers beyond 2^24 lose their lowest bits here: 16777217 becomes 16777216.
    if (tag == 'i') return static_cast<float>(static_cast<int32_t>(bits));
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }

 private:
  const OscMessageView& m_;
  size_t t_ = 0;
  const uint8_t* d_;
};

// Whether a float truncates to an int32 without undefined behaviour.
bool FitsInt(float v) { return std::isfinite(v) && v > -2147483648.0f && v < 2147483648.0f; }

// Modules being delivered to on this thread: a value that loops back to one of them through
// the fan-out of an "OSC Receive" output is not delivered again.
struct OscDeliveryTag {};

}  // namespace

// InsertModule clamps the index to the current count, so kMaxModules appends.
bool TOscConnection::AddModule(TSModul* module) { return InsertModule(module, kMaxModules); }

bool TOscConnection::InsertModule(TSModul* module, int32_t index) {
  // Raised before the mutex is taken and lowered after it is released, so DispatchOsc passes over
  // this connection during the whole change.
  mBusy.fetch_add(1, std::memory_order_acq_rel);
  bool added = false;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    const bool listed = std::find(mModules.begin(), mModules.begin() + mCount, module) != mModules.begin() + mCount;
    if (!listed && mCount < kMaxModules) {
      const int32_t at = std::clamp(index, 0, mCount);
      // Copies from the end because the ranges overlap. With three modules and at = 1, entries 1
      // and 2 move to 2 and 3; the capacity test above guarantees the extra place.
      std::copy_backward(mModules.begin() + at, mModules.begin() + mCount, mModules.begin() + mCount + 1);
      mModules[at] = module;
      ++mCount;
      added = true;
    }
  }
  mBusy.fetch_sub(1, std::memory_order_acq_rel);
  return added;
}

int32_t TOscConnection::IndexOfModule(TSModul* module) const {
  std::lock_guard<std::mutex> lock(mMutex);
  auto it = std::find(mModules.begin(), mModules.begin() + mCount, module);
  return it == mModules.begin() + mCount ? -1 : static_cast<int32_t>(it - mModules.begin());
}

void TOscConnection::RemoveModule(TSModul* module) {
  mBusy.fetch_add(1, std::memory_order_acq_rel);
  {
    std::lock_guard<std::mutex> lock(mMutex);
    // Closes the gap while keeping the order of the rest, then clears the freed tail. For a module
    // that is not listed, n equals mCount and nothing changes.
    auto end = std::remove(mModules.begin(), mModules.begin() + mCount, module);
    const int32_t n = static_cast<int32_t>(end - mModules.begin());
    std::fill(mModules.begin() + n, mModules.begin() + mCount, nullptr);
    mCount = n;
  }
  mBusy.fetch_sub(1, std::memory_order_acq_rel);
}

bool TOscConnection::ContainsModule(TSModul* module) const {
  std::lock_guard<std::mutex> lock(mMutex);
  return std::find(mModules.begin(), mModules.begin() + mCount, module) != mModules.begin() + mCount;
}

// Answers -1 when the mutex is held elsewhere; the delivery loop in DispatchOsc then runs zero
// times. Only the first mCount entries of the copy count as modules.
int32_t TOscConnection::TryCopyModules(std::array<TSModul*, kMaxModules>& out) const {
  std::unique_lock<std::mutex> lock(mMutex, std::try_to_lock);
  if (!lock.owns_lock()) return -1;
  out = mModules;
  return mCount;
}

int32_t TOscConnection::GetModuleCount() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mCount;
}

int32_t TOscConnection::CopyModules(std::array<TSModul*, kMaxModules>& out) const {
  std::lock_guard<std::mutex> lock(mMutex);
  out = mModules;
  return mCount;
}

// The caller must already hold mMutex, which can't be locked twice by one thread. Takes the first
// empty slot and returns null when there is none; entering the address in mMap is left to the
// caller.
TOscConnection* TOscConnections::CreateLocked(int32_t arity, const TStr& address) {
  for (auto& slot : mTable) {
    if (slot) continue;
    slot = std::make_unique<TOscConnection>(arity, address);
    ++mCount;
    return slot.get();
  }
  // Shown once, on the GUI thread: the dispatch may ask again for every message.
  mFullPending.store(true, std::memory_order_release);
  return nullptr;
}

// Fills a slot without entering the address in mMap, so this call alone doesn't make the
// connection reachable for FindConnection or DispatchOsc.
TOscConnection* TOscConnections::CreateOscConnection(int32_t arity, const TStr& address) {
  std::lock_guard<std::mutex> lock(mMutex);
  return CreateLocked(arity, address);
}

void TOscConnections::AddOscAddress(int32_t arity, const TStr& address) {
  std::lock_guard<std::mutex> lock(mMutex);
  const std::string key = address.ToStd();
  // An address that is already mapped keeps its connection and its arity.
  if (mMap.count(key) != 0) return;
  if (TOscConnection* c = CreateLocked(arity, address)) mMap[key] = c;
}

TOscConnection* TOscConnections::FindConnection(const std::string& address) const {
  std::lock_guard<std::mutex> lock(mMutex);
  auto it = mMap.find(address);
  return it == mMap.end() ? nullptr : it->second;
}

void TOscConnections::CollectOscConnections(TSModul* module, std::vector<TOscConnection*>& out) const {
  std::lock_guard<std::mutex> lock(mMutex);
  for (const auto& slot : mTable) {
    if (!slot) continue;
    std::array<TSModul*, TOscConnection::kMaxModules> modules;
    const int32_t n = slot->CopyModules(modules);
    for (int32_t i = 0; i < n; ++i)
      if (modules[i] == module) out.push_back(slot.get());
  }
}

void TOscConnections::CollectSortedOscConnections(TSModul* module, std::vector<TOscConnection*>& out) const {
  // Entries the caller already had in out stay in front, unsorted; only those appended here are
  // ordered.
  const size_t first = out.size();
  CollectOscConnections(module, out);
  std::stable_sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
                   [](const TOscConnection* a, const TOscConnection* b) {
                     return a->GetAddress().ToStd() < b->GetAddress().ToStd();
                   });
}

void TOscConnections::CollectAddresses(std::vector<TStr>& out) const {
  // The set merges slots that share an address and yields the texts in sorted order.
  std::set<std::string> addresses;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    for (const auto& slot : mTable)
      if (slot) addresses.insert(slot->GetAddress().ToStd());
  }
  for (const std::string& address : addresses) out.push_back(TStr(address.c_str()));
}

// Connections hold plain module pointers, so this has to run before a module is deleted.
void TOscConnections::ForgetModule(TSModul* module) {
  if (module == nullptr) return;
  std::lock_guard<std::mutex> lock(mMutex);
  for (const auto& slot : mTable)
    if (slot && slot->ContainsModule(module)) slot->RemoveModule(module);
}

int32_t TOscConnections::GetConnectionCount() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mCount;
}

size_t TOscConnections::GetMappedCount() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mMap.size();
}

// Returns 1 for the realtime address, even when its value is unusable, and 0 for every other
// message, delivered or not.
int32_t TOscConnections::DispatchOsc(const OscMessageView& message) {
  const int32_t n = std::max(message.argCount, 0);
  if (message.address == kRealtimeAddress) {
    if (n == 0) return 1;
    ArgumentReader args(message);
    const float v = args.Next();
    if (FitsInt(v)) HandleRealtime(static_cast<int32_t>(v));
    return 1;
  }
  TOscConnection* c = nullptr;
  {
    // The GUI thread holds the table only briefly; a message that meets it is skipped.
    std::unique_lock<std::mutex> lock(mMutex, std::try_to_lock);
    if (!lock.owns_lock()) return 0;
    auto it = mMap.find(message.address);
    if (it == mMap.end()) {
      const bool room = mMap.size() <= kMaxMappedAddresses;
      // Released first so that the table isn't locked while the pending list is. The message
      // itself is lost; only later ones can find the connection once the GUI thread has made it.
      lock.unlock();
      if (n > 0 && room) AskForConnection(n, message.address);
      mRefreshPending.store(true, std::memory_order_release);
      return 0;
    }
    c = it->second;
  }
  // Connections are never removed while the table lives, so c stays valid unlocked.
  if (c->IsBusy()) return 0;
  // Delivery works on a copy, so no connection lock is held while the services run.
  std::array<TSModul*, TOscConnection::kMaxModules> modules;
  const int32_t count = c->TryCopyModules(modules);
  for (int32_t i = 0; i < count; ++i) Deliver(modules[i], message, n);
  return 0;
}

void TOscConnections::Deliver(TSModul* m, const OscMessageView& message, int32_t n) {
  if (m == nullptr || !mServices.IsOscEnabled(m)) return;
  ScopedDelivery<OscDeliveryTag> scope(m);
  if (!scope.Entered()) return;
  // A fresh reader for each module, so every one starts at the first argument.
  ArgumentReader args(message);
  const int32_t type = mServices.GetType(m);
  if (type == kTypeOscReceive) {
    const int32_t outputs = mServices.GetOutputCount(m);
    // Stops at the shorter of the two: with four outputs and two arguments, outputs 0 and 1 are
    // set and the others are left alone.
    for (int32_t k = 0; k < outputs && k < n; ++k) mServices.SetReceiveOutput(m, k, args.Next());
  } else if (n == 1) {
    mServices.SetPosition(m, args.Next());
  } else if (n == 3) {
    // Read into locals because the order in which call arguments are evaluated is not fixed, while
    // the reader depends on it.
    const float a = args.Next();
    const float b = args.Next();
    const float v = args.Next();
    // NaN has to be refused here, since clamp would let it through.
    if (type != kTypeInstrument || !FitsInt(a) || !FitsInt(b) || std::isnan(v)) return;
    mServices.FeedInstrumentMidi(m, static_cast<int32_t>(a), static_cast<int32_t>(b), std::clamp(v, 0.0f, 1.0f));
  }
}

void IOscServices::ExternalClockTick(IAudioEngine& engine) { engine.ExternalClockTick(); }

void TOscConnections::HandleRealtime(int32_t code) {
  IAudioEngine* engine = mServices.GetEngine();
  if (engine == nullptr) return;
  const int32_t state = mServices.GetSyncState();
  const bool transport = state == 2 || state == 4;
  switch (code) {
    case 0xF8:
      // Leaves by return instead of break, so a stream of ticks doesn't request a toolbox update
      // each time.
      if (state != 4) return;
      if (mServices.IsAudioRunning()) mServices.ExternalClockTick(*engine);
      mServices.SetClockReceived();
      return;
    case 0xFA:
      if (!transport) return;
      // 0xFA sets the position to 0 before starting; 0xFB starts without touching it.
      engine->SetSongPosition(0.0);
      engine->Start(1);
      break;
    case 0xFB:
      if (!transport) return;
      engine->Start(1);
      break;
    case 0xFC:
      if (!transport) return;
      engine->Stop();
      break;
    default:
      return;
  }
  mToolboxPending.store(true, std::memory_order_release);
}

void TOscConnections::AskForConnection(int32_t arity, std::string_view address) {
  // An address that fills the whole buffer is refused too, as one byte is needed for the closing
  // zero.
  if (address.size() >= sizeof(PendingAddress::text)) return;
  std::unique_lock<std::mutex> lock(mPendingMutex, std::try_to_lock);
  if (!lock.owns_lock()) return;
  for (int32_t i = 0; i < mPendingCount; ++i)
    if (std::string_view(mPending[i].text, mPending[i].length) == address) return;
  if (mPendingCount == kMaxPendingAddresses) return;
  PendingAddress& p = mPending[mPendingCount++];
  p.arity = arity;
  p.length = static_cast<uint32_t>(address.size());
  std::memcpy(p.text, address.data(), address.size());
  p.text[address.size()] = '\0';
}

void TOscConnections::RunPendingGuiWork() {
  std::array<PendingAddress, kMaxPendingAddresses> pending;
  int32_t count = 0;
  {
    // The list is copied out and emptied under its lock, so creating connections below doesn't
    // block AskForConnection.
    std::lock_guard<std::mutex> lock(mPendingMutex);
    pending = mPending;
    count = mPendingCount;
    mPendingCount = 0;
  }
  for (int32_t i = 0; i < count; ++i) {
    std::lock_guard<std::mutex> lock(mMutex);
    const std::string key(pending[i].text, pending[i].length);
    // Checked again because the address may have been mapped, or the map filled, since the request
    // was queued.
    if (mMap.count(key) != 0 || mMap.size() > kMaxMappedAddresses) continue;
    if (TOscConnection* created = CreateLocked(pending[i].arity, TStr(key.c_str()))) mMap[key] = created;
  }
  // The exchange comes first so that the flag is cleared even when the message was already shown.
  if (mFullPending.exchange(false, std::memory_order_acq_rel) && !mFullShown) {
    mFullShown = true;
    ShowMessageTextOk("Too many OSC connections (max. 64)");
  }
  // However many messages set a flag since the last run, one call serves them all.
  if (mRefreshPending.exchange(false, std::memory_order_acq_rel)) mServices.RefreshProperties();
  if (mToolboxPending.exchange(false, std::memory_order_acq_rel)) mServices.UpdateToolbox();
}
