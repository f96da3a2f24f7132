// The shared clock: the master's audio clock, the follower's loop, the "#time" packets.
#include "osc/OSCTimeSync.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "osc/OSCPortManager.h"

namespace {

const uint8_t kHead[8] = {'#', 't', 'i', 'm', 'e', 0, 0, 0};
// Five letters and a zero byte identify the packet. Byte 6 carries the kind, so it stays out of
// the comparison.
constexpr size_t kHeadCompared = 6;

// Fills from the last byte backwards, since each turn takes the lowest eight bits left in v.
void PutBigEndian(uint8_t* out, uint64_t v) {
  for (int i = 7; i >= 0; --i) {
    out[i] = static_cast<uint8_t>(v & 0xFFu);
    v >>= 8;
  }
}

uint64_t GetBigEndian(const uint8_t* in) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | in[i];
  return v;
}

// Null and length are tested first, so memcmp never reads outside the datagram.
bool IsClockPacket(const uint8_t* data, uint32_t length) {
  return data != nullptr && length == TOSCTimeSync::kPacketBytes && std::memcmp(data, kHead, kHeadCompared) == 0;
}

}  // namespace

TOSCTimeSync::TOSCTimeSync(TOSCPortManager* owner) : mpOwner(owner) { reset(); }

// The socket goes first: its deletion ends the receive thread before the fields it uses go.
TOSCTimeSync::~TOSCTimeSync() { delete mSocket.exchange(nullptr, std::memory_order_acq_rel); }

bool TOSCTimeSync::openSocket() {
  if (mSocket.load(std::memory_order_acquire) != nullptr) return true;
  // The unique_ptr keeps ownership until open succeeds, so a failed open frees the socket on
  // return. After release() the pointer in mSocket is the owning one.
  auto socket = std::make_unique<TUDPSocket>();
  TUDPSocket* raw = socket.get();
  // Published before the receive thread starts, which reads it.
  mSocket.store(raw, std::memory_order_release);
  // Any address, a port of the system's choice now rather than at the first send, so that the
  // socket can be told (answers go back to wherever the request came from either way).
  const UDP::Address any{0, 0};
  if (raw->open(&any, &TOSCTimeSync::ReceiveEntry, reinterpret_cast<uintptr_t>(this)) != 0) {
    mSocket.store(nullptr, std::memory_order_release);  // no thread was started
    return true;
  }
  socket.release();
  return true;
}

// The integral, the correction and the request timer are not touched here; becomeFollower sets
// those itself.
void TOSCTimeSync::clearState() {
  mClock.store(0.0);
  mSampleCounter.store(0, std::memory_order_relaxed);
  mSampleRate.store(0.0);
  mSmoothedError.store(0.0);
  mSmoothedHalfTrip.store(0.0);
  mLocked.store(false, std::memory_order_release);
  mPartner.store(false, std::memory_order_release);
  mLoopState.store(0, std::memory_order_release);
}

void TOSCTimeSync::reset() {
  // The mode goes off before the fields are cleared, so toTimeTag, nowTag and releaseKey stop
  // using the clock first.
  mMode.store(kModeNone, std::memory_order_release);
  clearState();
}

void TOSCTimeSync::becomeMaster() {
  reset();
  mMode.store(kModeMaster, std::memory_order_release);
}

void TOSCTimeSync::becomeFollower() {
  reset();
  mIntegral.store(0.0);
  mCorrection.store(0.0);
  // Starting the timer now puts the first regular request one full interval after following
  // begins.
  mLastRequest.store(now(), std::memory_order_relaxed);
  mUnanswered.store(0, std::memory_order_relaxed);
  // Stored last with release: a step that reads this mode also sees the cleared loop fields.
  mMode.store(kModeFollower, std::memory_order_release);
}

// A null counter or a frequency of zero or less selects the platform's default. Both fields are
// plain, so set them while no other thread is in step.
void TOSCTimeSync::setCounter(platform::CounterFunction counter, int64_t frequency) {
  mCounter = counter != nullptr ? counter : &platform::performanceCounter;
  mFrequency = frequency > 0 ? frequency : platform::kPerformanceFrequency;
}

void TOSCTimeSync::step(int32_t frames, double rate) {
  // Written as a negation so that a NaN rate is refused too. Zero frames are accepted: such a
  // block still takes in samples but adds no audio time.
  if (frames < 0 || !(rate > 0.0)) return;
  // reset() leaves the rate at 0, so the first step after a role change comes through here and
  // restarts the counter.
  if (rate != mSampleRate.load()) {
    mSampleRate.store(rate);
    mSampleCounter.store(0, std::memory_order_relaxed);
  }
  const int32_t mode = mMode.load(std::memory_order_acquire);
  if (mode == kModeFollower) {
    const double block = frames / rate;
    mBlockDuration.store(block);
    bool advance = true;
    bool request = false;
    if (mSamples.waiting() > 0) {
      mUnanswered.store(0, std::memory_order_relaxed);
      mPartner.store(true, std::memory_order_release);
      TOSCClockSample s;
      // Drains the ring and keeps only the newest sample; older ones describe a clock that has
      // moved on.
      while (mSamples.pop(s)) {
      }
      // Compares the master's clock with the midpoint of the round trip, taking both directions as
      // equally long. With a = 10.0, b = 10.05, c = 10.02 the midpoint is 10.01, so e = 0.04 and h
      // = 0.01.
      const double e = s.b - (s.a + s.c) / 2.0;
      const double h = (s.c - s.a) / 2.0;
      if (std::fabs(e) > kJumpThreshold) {
        mClock.store(s.b + h / 2.0);
        mIntegral.store(0.0);
        mCorrection.store(0.0);
        mLocked.store(false, std::memory_order_release);
        mLoopState.store(1, std::memory_order_release);
        // The clock was just placed, so this block's duration is not added on top.
        advance = false;
      } else if (h > mPreviousHalfTrip.load()) {
        mLoopState.store(2, std::memory_order_release);
        request = true;
      } else {
        const double integral = mIntegral.load() + e;
        mIntegral.store(integral);
        // Scaled by the block, so the error is worked off over about a second. From integral 0, e
        // = 0.04 and blocks of 0.01 s give (0.004 + 0.04) * 0.01 = 0.00044 s per block.
        mCorrection.store((integral * kIntegralGain + e) * block * kLoopGain);
        mLocked.store(true, std::memory_order_release);
      }
      mSmoothedError.store(0.1 * mSmoothedError.load() + e);
      mSmoothedHalfTrip.store(0.1 * mSmoothedHalfTrip.load() + h);
      mPreviousHalfTrip.store(h);
    }
    // The correction applies in each block until another sample replaces it. The floor at 0 keeps
    // a large negative correction from running the clock backwards.
    if (advance) mClock.store(mClock.load() + std::max(0.0, block + mCorrection.load()));
    const int64_t t = now();
    if (!request && static_cast<double>(t - mLastRequest.load(std::memory_order_relaxed)) / mFrequency >= kRequestInterval) {
      request = true;
      const int32_t unanswered = mUnanswered.load(std::memory_order_relaxed);
      // The count climbs to 6 over six silent intervals; the seventh drops the partner and starts
      // again from 0.
      if (unanswered > kUnansweredLimit) {
        mPartner.store(false, std::memory_order_release);
        mUnanswered.store(0, std::memory_order_relaxed);
      } else {
        mUnanswered.store(unanswered + 1, std::memory_order_relaxed);
      }
    }
    if (request) {
      // The entry's endpoint word is read without its lock: the audio thread never waits.
      TOSCIdentEntry* master = mpOwner != nullptr ? mpOwner->getTimeMaster() : nullptr;
      if (master != nullptr && master->known.load(std::memory_order_acquire)) {
        const TOSCNetAddress to = master->copyAddress();
        if (to.address != 0 && to.port != 0 &&
            sendPacket(UDP::Address{to.address, to.port}, kKindRequest, TagOf(mClock.load()), 0) >= 0)
          mRequests.fetch_add(1, std::memory_order_relaxed);
      }
      // Noted even when nothing could be sent, so a missing master is tried again after an
      // interval and not in every block.
      mLastRequest.store(t, std::memory_order_relaxed);
    }
  } else {
    // Runs before this block's frames are counted, so the clock is the time of the block's first
    // frame: 96000 earlier frames at 48000 Hz give 2.0.
    if (mode == kModeMaster) mClock.store(static_cast<double>(mSampleCounter.load(std::memory_order_relaxed)) / rate);
    // Answers that came while not following are stale by the time the loop runs again.
    TOSCClockSample stale;
    while (mSamples.pop(stale)) {
    }
  }
  mSampleCounter.fetch_add(static_cast<uint64_t>(frames), std::memory_order_relaxed);
}

// Negative values and NaN give 0, and values from 2^64 on saturate, because converting them
// directly would be undefined. From 2^63 on the top bit is set separately: 2147483648.5 s gives
// bits 63 and 31.
uint64_t TOSCTimeSync::TagOf(double seconds) {
  const double v = seconds * kTagUnit;
  if (!(v > 0.0)) return 0;
  if (v >= 18446744073709551615.0) return ~uint64_t{0};
  if (v >= 9223372036854775808.0) return static_cast<uint64_t>(v - 9223372036854775808.0) | (uint64_t{1} << 63);
  return static_cast<uint64_t>(v);
}

uint64_t TOSCTimeSync::toTimeTag(double t) const {
  const int32_t mode = mMode.load(std::memory_order_acquire);
  if (mode == kModeNone || (mode == kModeFollower && !isLocked())) return OSC::kTimeTagImmediately;
  return TagOf(t + mClock.load());
}

uint64_t TOSCTimeSync::nowTag(double t) const {
  if (mMode.load(std::memory_order_acquire) == kModeNone) return OSC::kTimeTagLatest;
  return TagOf(t + mClock.load());
}

uint64_t TOSCTimeSync::releaseKey(uint64_t tag) const {
  if (mMode.load(std::memory_order_acquire) == kModeNone) return tag;
  const uint64_t now = nowTag(0.0);
  const uint64_t horizon = TagOf(kReleaseHorizon);
  // The first test keeps the unsigned subtraction from wrapping for tags already past. With the
  // clock at 0, a tag at 30 s keeps its time and one at 3.9e9 s becomes now.
  if (tag > now && tag - now > horizon) return now;
  return tag;
}

void TOSCTimeSync::WritePacket(uint8_t* out, uint8_t kind, uint64_t first, uint64_t second) {
  std::memcpy(out, kHead, kHeadCompared);
  out[6] = kind;
  out[7] = 0;
  PutBigEndian(out + 8, std::clamp(first, OSC::kTimeTagImmediately, OSC::kTimeTagLatest));
  PutBigEndian(out + 16, std::clamp(second, OSC::kTimeTagImmediately, OSC::kTimeTagLatest));
}

int32_t TOSCTimeSync::sendPacket(const UDP::Address& destination, uint8_t kind, uint64_t first, uint64_t second) {
  TUDPSocket* socket = mSocket.load(std::memory_order_acquire);
  if (socket == nullptr) return UDP::kErrGeneral;
  // Requests and answers are sent from different threads, so each kind has its own buffer.
  uint8_t* buffer = kind == kKindRequest ? mRequestBuffer : mAnswerBuffer;
  WritePacket(buffer, kind, first, second);
  return socket->sendTo(buffer, kPacketBytes, destination);
}

bool TOSCTimeSync::handlePacket(const UDP::Address& sender, const uint8_t* data, uint32_t length) {
  if (!IsClockPacket(data, length)) return false;
  // Still reports the packet as consumed, so a clock packet that gets no answer does not reach
  // other handlers.
  if (mMode.load(std::memory_order_acquire) != kModeMaster || data[6] != kKindRequest) return true;
  // Echoes the follower's own tag, so the master need not remember who asked or when.
  sendPacket(sender, kKindAnswer, GetBigEndian(data + 8), TagOf(mClock.load()));
  mPartner.store(true, std::memory_order_release);
  return true;
}

bool TOSCTimeSync::handleRawPacket(const TOSCRawDatagram& datagram) {
  return handlePacket(UDP::Address{datagram.sender.address, datagram.sender.port}, datagram.data, datagram.length);
}

void TOSCTimeSync::ReceiveEntry(uintptr_t context) { reinterpret_cast<TOSCTimeSync*>(context)->receive(); }

void TOSCTimeSync::receive() {
  TUDPSocket* socket = mSocket.load(std::memory_order_acquire);
  if (socket == nullptr) return;
  // A longer datagram answers EMSGSIZE (it is read with MSG_TRUNC) and is dropped.
  const int32_t n = socket->receiveFrom(mReceiveBuffer, kPacketBytes, nullptr);
  if (n < 0 || !IsClockPacket(mReceiveBuffer, static_cast<uint32_t>(n))) return;
  TOSCClockSample* slot = mSamples.producerSlot();
  // With a full ring the new answer is dropped; the datagram has already been read, so reception
  // goes on.
  if (slot == nullptr) return;
  if (mMode.load(std::memory_order_acquire) != kModeFollower || mReceiveBuffer[6] != kKindAnswer) return;
  slot->a = static_cast<double>(GetBigEndian(mReceiveBuffer + 8)) / kTagUnit;
  slot->b = static_cast<double>(GetBigEndian(mReceiveBuffer + 16)) / kTagUnit;
  // The clock moves only in step, so the measured round trip comes in whole block advances rather
  // than exact network time.
  slot->c = mClock.load();
  mSamples.publish();
}
