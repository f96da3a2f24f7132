// The clock shared by instances on a network. The time master's clock is the audio it has
// processed; a follower measures the master's clock once a second with a 24-byte "#time"
// request and answer, and steers its own clock towards it with a proportional-integral loop
// run once per block. The clock gives the time tags of sent bundles and the "now" against which
// received bundles are released.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>

#include "osc/OSCPacket.h"
#include "osc/OSCQueues.h"
#include "osc/UDPSocket.h"
#include "platform/Clock.h"

class TOSCPortManager;
struct TOSCRawDatagram;

// A double shared between threads without a lock, kept as its bit pattern.
class TAtomicDouble {
 public:
  explicit TAtomicDouble(double v = 0.0) : mBits(std::bit_cast<uint64_t>(v)) {}
  double load() const { return std::bit_cast<double>(mBits.load(std::memory_order_acquire)); }
  void store(double v) { mBits.store(std::bit_cast<uint64_t>(v), std::memory_order_release); }

 private:
  std::atomic<uint64_t> mBits;
};

// One measurement: the follower's clock at the request (a), the master's clock at the answer
// (b), the follower's clock when the answer arrived (c), in seconds.
struct TOSCClockSample {
  double a = 0.0;
  double b = 0.0;
  double c = 0.0;
};

class TOSCTimeSync {
 public:
  static constexpr int32_t kModeNone = 0;
  static constexpr int32_t kModeMaster = 1;
  static constexpr int32_t kModeFollower = 2;
  static constexpr uint32_t kPacketBytes = 24;
  static constexpr uint8_t kKindAnswer = 0;
  static constexpr uint8_t kKindRequest = 1;
  static constexpr uint32_t kSampleRing = 64;
  static constexpr double kJumpThreshold = 0.1;
  static constexpr double kIntegralGain = 0.1;
  static constexpr double kLoopGain = 1.0;
  static constexpr double kRequestInterval = 1.0;
  static constexpr int32_t kUnansweredLimit = 5;
  static constexpr double kInitialHalfRoundTrip = 0.02;
  // A received bundle due further ahead of now than this is released at once: our instances tag
  // at most their time offset ahead, and a foreign wall-clock tag would otherwise wait for ever.
  static constexpr double kReleaseHorizon = 60.0;
  // Clock packet tags: seconds × 2^32.
  static constexpr double kTagUnit = 4294967296.0;

  explicit TOSCTimeSync(TOSCPortManager* owner);
  ~TOSCTimeSync();
  TOSCTimeSync(const TOSCTimeSync&) = delete;
  TOSCTimeSync& operator=(const TOSCTimeSync&) = delete;

  // Once: the clock socket, unbound, with its receive thread. True.
  bool openSocket();
  // GUI thread: the roles.
  void reset();
  void becomeMaster();
  void becomeFollower();

  // Audio thread, once per block.
  void step(int32_t frames, double sampleRate);
  // Any thread: the tag of the moment t seconds after the clock, 1 while off or unlocked.
  uint64_t toTimeTag(double t) const;
  // Audio thread: the release time of the sample t seconds into the block.
  uint64_t nowTag(double t) const;
  // The key by which a received packet waits: its tag, or now for one beyond the horizon.
  uint64_t releaseKey(uint64_t tag) const;

  // Port socket's receive thread: true when the datagram is a clock packet (consumed).
  bool handlePacket(const UDP::Address& sender, const uint8_t* data, uint32_t length);
  bool handleRawPacket(const TOSCRawDatagram& datagram);
  // Clock socket's receive thread.
  void receive();
  static void ReceiveEntry(uintptr_t context);
  // Writes a clock packet into the buffer of its kind and sends it through the clock socket:
  // the send's answer, kErrGeneral without a socket.
  int32_t sendPacket(const UDP::Address& destination, uint8_t kind, uint64_t first, uint64_t second);
  // The 24 bytes of a clock packet, tags clamped to 1..2^64-2.
  static void WritePacket(uint8_t* out, uint8_t kind, uint64_t first, uint64_t second);
  // Seconds × 2^32 as a tag (from 2^63 on without sign).
  static uint64_t TagOf(double seconds);

  // Tests drive the request timer with a counter of their own.
  void setCounter(platform::CounterFunction counter, int64_t frequency);

  int32_t mode() const { return mMode.load(std::memory_order_acquire); }
  double clock() const { return mClock.load(); }
  double correction() const { return mCorrection.load(); }
  double blockDuration() const { return mBlockDuration.load(); }
  double integral() const { return mIntegral.load(); }
  bool isLocked() const { return mLocked.load(std::memory_order_acquire); }
  bool isFollowingLocked() const { return mode() == kModeFollower && isLocked(); }
  bool hasPartner() const { return mPartner.load(std::memory_order_acquire); }
  int32_t loopState() const { return mLoopState.load(std::memory_order_acquire); }
  double smoothedOffsetError() const { return mSmoothedError.load(); }
  double smoothedHalfRoundTrip() const { return mSmoothedHalfTrip.load(); }
  int32_t unansweredCount() const { return mUnanswered.load(std::memory_order_relaxed); }
  uint64_t sampleCounter() const { return mSampleCounter.load(std::memory_order_relaxed); }
  // Requests sent since construction.
  uint32_t requestCount() const { return mRequests.load(std::memory_order_relaxed); }
  uint16_t socketPort() const {
    TUDPSocket* s = mSocket.load(std::memory_order_acquire);
    return s != nullptr ? s->localPort() : 0;
  }
  // Clock samples waiting for the step (the ring holds at most 63).
  uint32_t samplesWaiting() const { return mSamples.waiting(); }

 private:
  void clearState();
  int64_t now() const { return mCounter(); }

  TOSCPortManager* const mpOwner;
  std::atomic<int32_t> mMode{kModeNone};
  std::atomic<uint64_t> mSampleCounter{0};
  TAtomicDouble mSampleRate;
  TAtomicDouble mClock;
  TAtomicDouble mSmoothedError;
  std::atomic<bool> mLocked{false};
  TAtomicDouble mSmoothedHalfTrip;
  std::atomic<bool> mPartner{false};
  std::atomic<int32_t> mLoopState{0};
  std::atomic<TUDPSocket*> mSocket{nullptr};  // owned; deleted (its thread ended) by the destructor
  TOSCRing<TOSCClockSample> mSamples{kSampleRing, TOSCClockSample{}};
  uint8_t mReceiveBuffer[kPacketBytes] = {};
  uint8_t mRequestBuffer[kPacketBytes] = {};  // follower, audio thread
  uint8_t mAnswerBuffer[kPacketBytes] = {};   // master, port socket's receive thread
  TAtomicDouble mIntegral;
  TAtomicDouble mBlockDuration;
  TAtomicDouble mCorrection;
  std::atomic<int64_t> mLastRequest{0};
  TAtomicDouble mPreviousHalfTrip{kInitialHalfRoundTrip};
  std::atomic<int32_t> mUnanswered{0};
  std::atomic<uint32_t> mRequests{0};
  platform::CounterFunction mCounter = &platform::performanceCounter;
  int64_t mFrequency = platform::kPerformanceFrequency;
};
