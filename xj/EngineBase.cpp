// The bridge engine's block processing.
#include "xj/EngineBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include <immintrin.h>

#include "platform/Clock.h"
#include "qb/UnitLimit.h"
#include "xj/ImpBase.h"

namespace VM::XJ {
namespace {

// Limits every sample to the unit limit in place, four at a time; a NaN or an infinity becomes 0.
void ClipToUnit(float* samples, uint32_t frames) {
  uint32_t i = 0;
  for (; i + 4 <= frames; i += 4) _mm_storeu_ps(samples + i, VM::QB::ClipToUnitLimit(_mm_loadu_ps(samples + i)));
  for (; i < frames; ++i) samples[i] = VM::QB::ClipToUnitLimit(samples[i]);
}

// The candidate ratios of the search, numerator / denominator, in order.
constexpr uint32_t kCandidates[][2] = {{1, 1}, {1, 2}, {2, 3}, {3, 4}, {1, 3}, {1, 4},
                                       {1, 1}, {2, 1}, {3, 2}, {4, 3}, {3, 1}, {4, 1}};

// The smallest multiple of m that is at least x (0 for x <= 0).
uint32_t RoundUpTo(int64_t x, uint32_t m) {
  if (x <= 0) return 0;
  return static_cast<uint32_t>((x + m - 1) / m * m);
}

// A null source is a missing channel and gives silence, so dest is fully written either way.
void Copy(const float* source, float* dest, uint32_t frames) {
  if (source != nullptr) std::memcpy(dest, source, frames * sizeof(float));
  else std::fill(dest, dest + frames, 0.0f);
}

}  // namespace

// Catmull-Rom polynomial between w[1] and w[2]: at f = 0 it yields w[1], at f = 1 it yields w[2].
// w[4] only waits for the next push and adds one sample of delay. The window in state carries over
// between calls, while position and f start again at 0, so the caller picks a step for which
// destFrames * step equals sourceFrames.
void resampleCubic(const float* source, float* dest, uint32_t destFrames, uint32_t sourceFrames, double step,
                   CubicState* state) {
  if (destFrames == 0 || sourceFrames == 0) return;
  float* w = state->w;
  auto push = [w](float x) {
    w[0] = w[1];
    w[1] = w[2];
    w[2] = w[3];
    w[3] = w[4];
    w[4] = x;
  };
  // The first source sample enters before the first output, because the loop pushes only when the
  // index moves away from k = 0.
  push(source[0]);
  double position = 0.0;
  uint32_t k = 0;
  float f = 0.0f;
  for (uint32_t i = 0; i < destFrames; ++i) {
    const float a = (-w[0] + 3.0f * w[1] - 3.0f * w[2] + w[3]) * 0.5f;
    const float b = w[0] - 2.5f * w[1] + 2.0f * w[2] - 0.5f * w[3];
    const float c = (w[2] - w[0]) * 0.5f;
    dest[i] = ((a * f + b) * f + c) * f + w[1];
    position += step;
    const double whole = std::trunc(position);
    // After the last output the position lands on sourceFrames itself. The limit keeps the index
    // inside the source: 480 frames read for 441 outputs end at position 480, which is held at
    // 479.
    const uint32_t next = std::min(static_cast<uint32_t>(whole), sourceFrames - 1);
    f = static_cast<float>(position - whole);
    if (next != k) {
      push(source[next]);
      k = next;
    }
  }
  state->position = static_cast<float>(position);
}

EngineBase::EngineBase(ImpBase* bridge)
    : mpBridge(bridge), mCounter(&platform::performanceCounter), mCounterFrequency(platform::kPerformanceFrequency) {
  // Turns counter ticks per frame into a load. At 10 MHz and 48000 Hz the factor is 0.528, so 480
  // frames that took 50000 ticks (5 of their 10 ms) give 50000 / 480 * 0.528 = 55.
  mLoadFactor = static_cast<float>(110.0 * mDeviceRate / static_cast<double>(mCounterFrequency));
}

// Clearing mActive first turns new blocks away, then the lock waits for a block already running.
// Only after that may the buffers go.
EngineBase::~EngineBase() {
  mActive.store(false, std::memory_order_release);
  GuiLock lock(*this);
  freeBuffers();
}

// A frequency of zero or less falls back to the platform's. The load factor divides by the
// frequency, so it is worked out again here.
void EngineBase::setCounter(Counter counter, int64_t frequency) {
  mCounter = counter;
  mCounterFrequency = frequency > 0 ? frequency : platform::kPerformanceFrequency;
  mLoadFactor = static_cast<float>(110.0 * mDeviceRate / static_cast<double>(mCounterFrequency));
}

// std::mutex cannot be locked twice by one thread, so nested changes only raise the depth. The
// depth is not tied to a thread, so this relies on its callers sharing the GUI thread. A depth
// above 0 also makes process give up before it tries the mutex.
void EngineBase::lockGuiSide() {
  if (mGuiDepth.fetch_add(1, std::memory_order_acq_rel) == 0) mLock.lock();
}

// The depth drops before the mutex is released. A block arriving in between passes the depth
// check, fails the try-lock and is silent.
void EngineBase::unlockGuiSide() {
  if (mGuiDepth.fetch_sub(1, std::memory_order_acq_rel) == 1) mLock.unlock();
}

// Withdrawing the permission while the rates differ clears mActive through reconfigureConversion.
// Granting it again allocates the buffers, but mActive is raised only by setDeviceSampleRate.
void EngineBase::allowRateConversion(bool allow) {
  GuiLock lock(*this);
  mConversionAllowed = allow;
  reconfigureConversion();
}

void EngineBase::setConversionBuffering(bool enable, uint32_t blockLength, bool direct) {
  // Reconfiguring empties the rings and restarts the prefill, so a call that changes nothing must
  // leave before that.
  if (enable == mBuffering && blockLength == mBufferingLength && direct == mBufferingDirect) return;
  GuiLock lock(*this);
  mBuffering = enable;
  mBufferingLength = blockLength;
  mBufferingDirect = direct;
  reconfigureConversion();
}

// Because the lock waits for a running block, no block is still playing when hold(true) returns,
// and later ones see the count.
void EngineBase::hold(bool on) {
  if (mHoldCounter.load(std::memory_order_relaxed) == 0 && !on) return;
  GuiLock lock(*this);
  mHoldCounter.fetch_add(on ? 1 : -1, std::memory_order_relaxed);
}

// The compare-exchange reloads n whenever it fails, so the test n > 0 is repeated on the current
// value and a release can never take the count below 0.
void EngineBase::holdFromBlock(bool on) {
  int32_t n = mHoldCounter.load(std::memory_order_relaxed);
  while ((on || n > 0) && !mHoldCounter.compare_exchange_weak(n, n + (on ? 1 : -1), std::memory_order_relaxed)) {
  }
}

bool EngineBase::setOverloadGuard(bool enable, int32_t threshold) {
  mGuardEnabled.store(enable, std::memory_order_relaxed);
  mGuardThreshold.store(threshold, std::memory_order_relaxed);
  return enable;
}

bool EngineBase::isRunning() const { return mHoldCounter.load(std::memory_order_relaxed) == 0 && isActive(); }

void EngineBase::notifyMidiEvent(const MidiEvent& event) {
  // Events that arrive during a hold are dropped, not kept for later.
  if (mHoldCounter.load(std::memory_order_relaxed) == 0 && mpBridge != nullptr) mpBridge->midiEventReceived(event);
}

void EngineBase::notifyMidiSysEx(const MidiEvent& event) {
  if (mHoldCounter.load(std::memory_order_relaxed) == 0 && mpBridge != nullptr) mpBridge->midiSysExReceived(event);
}

// The denominator comes before the numerator: (true, 2, 1) at 48000 Hz asks for 24000 Hz. A zero
// in either is ignored. The call also permits rate conversion, even when it switches the factor
// off.
void EngineBase::setRateFactor(bool enable, uint32_t denominator, uint32_t numerator) {
  if (denominator == 0 || numerator == 0) return;
  {
    GuiLock lock(*this);
    mConversionAllowed = true;
    // Off is 1/1: the instrument plays at the device rate again, also after another factor.
    if (!enable) numerator = denominator = 1;
    // A factor that is off and one of 1/1 mean the same thing, so moving between them needs no
    // rate change, which would interrupt playing.
    const bool wasPlain = !mFactorEnabled || mFactorNum == mFactorDen;
    const bool plain = !enable || numerator == denominator;
    mFactorEnabled = enable;
    if (plain && wasPlain) {
      mFactorNum = numerator;
      mFactorDen = denominator;
      return;
    }
    if (!plain && !wasPlain && numerator == mFactorNum && denominator == mFactorDen) return;
    mFactorNum = numerator;
    mFactorDen = denominator;
  }
  setDeviceSampleRate(mDeviceRate);
}

// The input converter runs from device to instrument rate and the output converter back, hence the
// swapped arguments. Both restart because their history belongs to the old ratio.
void EngineBase::setConverters() {
  mInConverter.setRatio(static_cast<int32_t>(mRatioDen), static_cast<int32_t>(mRatioNum), true);
  mOutConverter.setRatio(static_cast<int32_t>(mRatioNum), static_cast<int32_t>(mRatioDen), true);
  mInConverter.reset();
  mOutConverter.reset();
}

// Tries rate * a / b in table order and takes the first rate the bridge accepts. With a device at
// 96000 and a bridge that accepts only 48000, 1/1 gives 96000 and fails, then 1/2 gives 48000 and
// sets num = 1, den = 2. Lower rates are tried before higher ones. When nothing fits, num and den
// stay untouched.
uint32_t EngineBase::searchRatio(uint32_t rate, uint32_t& num, uint32_t& den) const {
  for (size_t i = 0; i < std::size(kCandidates); ++i) {
    // The first six are A/B, the second six their inverses.
    const uint32_t a = i < 6 ? kCandidates[i][0] : kCandidates[i - 6][1];
    const uint32_t b = i < 6 ? kCandidates[i][1] : kCandidates[i - 6][0];
    // The product is formed in 64 bits so that it cannot overflow before the division, which drops
    // any fraction.
    const auto candidate = static_cast<uint32_t>(uint64_t(rate) * a / b);
    if (mpBridge != nullptr && mpBridge->acceptSampleRate(static_cast<float>(candidate))) {
      num = a;
      den = b;
      return candidate;
    }
  }
  return 0;
}

// Picks the instrument rate in a fixed order: the device rate itself (with the rate factor
// applied, if set), then the ratio search, then the 44100/48000 pairs. mActive is cleared before
// the lock is taken, so blocks turn silent while the GUI thread waits for the running one to end.
void EngineBase::setDeviceSampleRate(uint32_t rate) {
  mActive.store(false, std::memory_order_release);
  GuiLock lock(*this);
  mDeviceRate = rate;
  mLoadFactor = static_cast<float>(110.0 * rate / static_cast<double>(mCounterFrequency));
  mFrameCarry = 0.0;
  const auto accepts = [this](uint32_t r) { return mpBridge != nullptr && mpBridge->acceptSampleRate(static_cast<float>(r)); };
  if (accepts(rate)) {
    mIntegerRatio = true;
    // The factor counts only when the bridge accepts the device rate itself; otherwise the search
    // below decides.
    if (mFactorEnabled && mFactorNum != mFactorDen) {
      mRatioNum = mFactorNum;
      mRatioDen = mFactorDen;
      mInstrumentRate = static_cast<uint32_t>(uint64_t(rate) * mFactorNum / mFactorDen);
      setConverters();
    } else {
      mRatioNum = mRatioDen = 1;
      mInstrumentRate = rate;
    }
  } else {
    mIntegerRatio = true;
    const uint32_t found = searchRatio(rate, mRatioNum, mRatioDen);
    if (found != 0) {
      mInstrumentRate = found;
      setConverters();
    } else {
      // 44100/48000 is 147/160, which is not among the candidates, so this pair goes through the
      // cubic converter instead.
      mIntegerRatio = false;
      if (accepts(44100) && rate == 48000) {
        mRatioID = kRatio44100To48000;
        mRatioDI = kRatio48000To44100;
        mInstrumentRate = 44100;
      } else if (accepts(48000) && rate == 44100) {
        mRatioID = kRatio48000To44100;
        mRatioDI = kRatio44100To48000;
        mInstrumentRate = 48000;
      }
    }
  }
  if (mInstrumentRate == 0) return;
  // The bridge learns its new rate while blocks are still kept out, so none is processed at the
  // new rate before this call.
  if (mpBridge != nullptr) mpBridge->sampleRateChanged(static_cast<float>(mInstrumentRate));
  // Rates that differ while conversion is not allowed leave processing off (and no buffers):
  // reconfigureConversion says so, and the engine stays inactive.
  mActive.store(true, std::memory_order_release);
  // This has to follow the store above, since it may clear mActive again. The lock is still held,
  // so no block sees the new rates with the old buffers.
  reconfigureConversion();
}

// Asks the same questions as setDeviceSampleRate without changing the engine; the ratio found goes
// into locals and is discarded.
bool EngineBase::isSampleRateUsable(uint32_t rate) {
  const auto accepts = [this](uint32_t r) { return mpBridge != nullptr && mpBridge->acceptSampleRate(static_cast<float>(r)); };
  if (accepts(rate)) return true;
  if (!mConversionAllowed) return false;
  uint32_t num = 1, den = 1;
  const bool found = searchRatio(rate, num, den) != 0;
  return found || (accepts(44100) && rate == 48000) || (accepts(48000) && rate == 44100);
}

// The channel pointers point into the vectors and must be cleared along with them. The zero
// lengths make processBuffered return at once and processConverted treat a block as oversized.
void EngineBase::freeBuffers() {
  mConvStorage.clear();
  mConvStorage.shrink_to_fit();
  mRingStorage.clear();
  mRingStorage.shrink_to_fit();
  mEvents.clear();
  mEvents.shrink_to_fit();
  for (int32_t c = 0; c < kBridgeChannels; ++c) {
    mInstrIn[c] = mInstrOut[c] = mOutFifo[c] = mInFifo[c] = nullptr;
    mInRing[c] = mOutRing[c] = mInBlock[c] = mOutBlock[c] = nullptr;
  }
  mConvLength = 0;
  mRingLength = 0;
}

// Restarts the whole stream: ring positions, leftovers, FIFO counts and cubic history all go back
// to their start, so no audio from the old setup is heard.
void EngineBase::reconfigureConversion() {
  freeBuffers();
  mPrefill = true;
  mRingRead = mRingWrite = 0;
  mLeftover = mLeftoverRead = 0;
  // The input FIFO starts with num * den frames of silence, so a block rounded up to a multiple of
  // their lcm always finds enough input. With an integer ratio, mInFifoFill + mLeftover keeps this
  // sum from block to block; for 2/3 it is 6.
  mInFifoFill = mRatioNum * mRatioDen;
  mInFifoConsumed = 0;
  mBufferedFrames = 0;
  mFrameCarry = 0.0;
  const bool differ = mInstrumentRate != mDeviceRate;
  if (differ && !mConversionAllowed) {
    mActive.store(false, std::memory_order_release);
    return;
  }
  // Each conversion buffer holds as many frames as the instrument rate, one second of its audio.
  // This is also the limit processConverted checks blocks against.
  mConvLength = differ ? mInstrumentRate.load() : 0;
  mRingLength = mBuffering ? mBufferingLength * 32 : 0;
  if (mRingLength != 0) {
    // The first half holds the input rings of the channels, the second half their output rings.
    // Both start silent.
    mRingStorage.assign(size_t(2) * kBridgeChannels * mRingLength, 0.0f);
    for (int32_t c = 0; c < kBridgeChannels; ++c) {
      mInRing[c] = mRingStorage.data() + size_t(c) * mRingLength;
      mOutRing[c] = mRingStorage.data() + size_t(kBridgeChannels + c) * mRingLength;
    }
    mEvents.assign(std::max<uint32_t>(1, mRingLength / 4), MidiEvent{});
    mEventWrite = mEventRead = mSavedEventRead = 0;
  }
  if (mConvLength != 0) {
    // Each channel gets four neighbouring buffers: instrument input, instrument output, output
    // FIFO and input FIFO.
    mConvStorage.assign(size_t(4) * kBridgeChannels * mConvLength, 0.0f);
    for (int32_t c = 0; c < kBridgeChannels; ++c) {
      float* base = mConvStorage.data() + size_t(4) * c * mConvLength;
      mInstrIn[c] = base;
      mInstrOut[c] = base + mConvLength;
      mOutFifo[c] = base + size_t(2) * mConvLength;
      mInFifo[c] = base + size_t(3) * mConvLength;
    }
    for (int32_t c = 0; c < kBridgeChannels; ++c) mInCubic[c] = mOutCubic[c] = CubicState{};
  }
}

// Fractions are dropped: at 2/3, device frame 100 becomes 66. For the non-integer pairs the
// current block's own ratio n / frames is used, so a frame inside the device block falls inside
// the instrument block.
uint32_t EngineBase::convertFrameOffset(uint32_t deviceFrame) const {
  if (mInstrumentRate == mDeviceRate) return deviceFrame;
  if (mIntegerRatio) return static_cast<uint32_t>(uint64_t(mRatioNum) * deviceFrame / mRatioDen);
  return static_cast<uint32_t>(deviceFrame * mBlockRatioID);
}

void EngineBase::zeroOutputs(float* const* outputs, int32_t numOutputs, uint32_t frames) {
  if (outputs == nullptr) return;
  for (int32_t c = 0; c < numOutputs; ++c)
    if (outputs[c] != nullptr) std::fill(outputs[c], outputs[c] + frames, 0.0f);
}

void EngineBase::runBridge(float* const* inputs, float* const* outputs, int32_t numInputs, int32_t numOutputs,
                           uint32_t frames) {
  if (mBuffering) processBuffered(inputs, outputs, numInputs, numOutputs, frames);
  else if (mpBridge != nullptr) mpBridge->process(inputs, outputs, numInputs, numOutputs, static_cast<int32_t>(frames));
}

void EngineBase::process(float* const* inputs, float* const* outputs, int32_t numInputs, int32_t numOutputs,
                         uint32_t frames) {
  numInputs = std::clamp(numInputs, 0, kBridgeChannels);
  numOutputs = std::clamp(numOutputs, 0, kBridgeChannels);
  // 1. The audio thread never waits for a GUI-side change.
  if (!isActive() || mGuiDepth.load(std::memory_order_acquire) != 0) {
    zeroOutputs(outputs, numOutputs, frames);
    mLockedOut.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  std::unique_lock<std::mutex> lock(mLock, std::try_to_lock);
  // mActive may have been cleared between the first check and the lock, so it is read again. The
  // lock is then held for the rest of the block, and a GUI-side change waits for it.
  if (!lock.owns_lock() || !isActive()) {
    zeroOutputs(outputs, numOutputs, frames);
    mLockedOut.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  // 2. Hold.
  if (mHoldCounter.load(std::memory_order_relaxed) != 0) {
    zeroOutputs(outputs, numOutputs, frames);
    return;
  }
  // 3. The overload guard.
  const bool guard = mGuardEnabled.load(std::memory_order_relaxed);
  const int32_t threshold = mGuardThreshold.load(std::memory_order_relaxed);
  const bool over = guard && mLoad.load(std::memory_order_relaxed) >= static_cast<float>(threshold);
  // One block below the threshold resets the count, so a single slow block does not trip the
  // guard; it takes two in a row.
  mOverloadCounter = over ? mOverloadCounter + 1 : 0;
  if (over && mOverloadCounter >= 2) {
    if (mSilenceCountdown <= 0) {
      // The silence lasts about one second, counted in device frames. At 48000 Hz with blocks of
      // 480, 99 blocks are silent and the 100th plays again.
      mSilenceCountdown = static_cast<int32_t>(mDeviceRate);
      // A bridge that returns true turns the overload into a hold, which stays until it is
      // released. The load is cleared so that the guard does not trip on the old value afterwards.
      if (mpBridge != nullptr && mpBridge->overloadTripped()) {
        mHoldCounter.store(1, std::memory_order_relaxed);
        mLoad.store(0.0f, std::memory_order_relaxed);
        lock.unlock();
        mSilenceCountdown = 0;
        zeroOutputs(outputs, numOutputs, frames);
        return;
      }
      // Silent blocks do not measure the load, so it stays at the threshold and the guard remains
      // tripped until the countdown ends. The block that then plays measures it afresh.
      mLoad.store(static_cast<float>(threshold), std::memory_order_relaxed);
    }
    mSilenceCountdown -= static_cast<int32_t>(frames);
    if (mSilenceCountdown > 0) {
      zeroOutputs(outputs, numOutputs, frames);
      return;
    }
  }
  // 4. Timing.
  const int64_t start = mCounter();
  // 5 to 8. The bridge at the device's rate or through the converters. At the device's rate and
  // unbuffered, a bridge that takes the clip clips in its own last pass over the outputs.
  const bool clip = mClipOutput.load(std::memory_order_relaxed) && outputs != nullptr;
  const bool direct = mInstrumentRate == mDeviceRate;
  // The bridge may clip only when its output is the final signal. Interpolation can overshoot its
  // input, so after conversion the clip has to come last, here in the engine.
  const bool bridgeClips = clip && direct && !mBuffering && mpBridge != nullptr && mpBridge->takesOutputClip();
  if (mpBridge != nullptr) mpBridge->askOutputClip(bridgeClips);
  if (direct) runBridge(inputs, outputs, numInputs, numOutputs, frames);
  else processConverted(inputs, outputs, numInputs, numOutputs, frames);
  // 9. Clipping.
  if (clip && !bridgeClips) {
    for (int32_t c = 0; c < numOutputs; ++c) {
      if (outputs[c] == nullptr) continue;
      ClipToUnit(outputs[c], frames);
    }
  }
  // 10. The load: 100 means the block took 1/1.1 of its own duration.
  const auto elapsed = static_cast<uint32_t>(static_cast<uint64_t>(mCounter() - start));
  // Zero frames would divide by zero, and zero elapsed ticks carry no measurement.
  if (elapsed > 0 && frames > 0) {
    // Smooths over blocks: with a steady 55 per block, a load of 0 rises to 16.5, then to 28.05.
    const float load = 0.7f * mLoad.load(std::memory_order_relaxed) +
                       0.3f * (static_cast<float>(elapsed) / static_cast<float>(frames)) * mLoadFactor;
    mLoad.store(std::min(100.0f, load), std::memory_order_relaxed);
  }
}

void EngineBase::convertIn(const float* source, float* dest, uint32_t d, uint32_t n, int32_t channel) {
  if (!mConversionAllowed) return Copy(source, dest, d);
  if (mIntegerRatio) mInConverter.getKernel()(source, dest, static_cast<int32_t>(d), mInConverter.getChannelState(channel));
  else resampleCubic(source, dest, n, d, mBlockRatioDI, &mInCubic[channel]);
}

void EngineBase::convertOut(const float* source, float* dest, uint32_t n, uint32_t d, int32_t channel) {
  if (!mConversionAllowed) return Copy(source, dest, n);
  if (mIntegerRatio) mOutConverter.getKernel()(source, dest, static_cast<int32_t>(n), mOutConverter.getChannelState(channel));
  else resampleCubic(source, dest, d, n, mBlockRatioID, &mOutCubic[channel]);
}

// Converts d device frames to n instrument frames, runs the bridge on them and converts back. With
// an integer ratio d may exceed the block, so the surplus output waits in mOutFifo for the next
// block while mInFifo supplies the missing input.
void EngineBase::processConverted(float* const* inputs, float* const* outputs, int32_t numInputs, int32_t numOutputs,
                                  uint32_t frames) {
  // 6. Block sizes: d device frames converted, n instrument frames processed.
  uint32_t d = 0, n = 0;
  const uint32_t L = mLeftover;
  if (mIntegerRatio) {
    const uint32_t p = mRatioNum, q = mRatioDen;
    // A multiple of both p and q, so p * d / q below has no remainder.
    const uint32_t m = std::lcm(p, q);
    if (L == 0) {
      // At 2/3, 96 frames give n = 64 and 3 * 64 / 2 = 96, so the block converts exactly and needs
      // no FIFO. For 100 frames, n = 66 leads back to only 99, so the block has to be rounded up.
      n = static_cast<uint32_t>(uint64_t(p) * frames / q);
      if (uint64_t(q) * n / p == frames) {
        d = frames;
      } else {
        // At 2/3 with 100 frames, d = 102 and n = 68. Two converted frames are left over, and the
        // input FIFO falls from 6 to 4.
        d = RoundUpTo(frames, m);
        n = static_cast<uint32_t>(uint64_t(p) * d / q);
      }
    } else {
      // Only what the leftover does not cover is converted. Continuing at 2/3 with 100 frames and
      // L = 2, 98 rounds up to d = 102 and leaves 4; the next block then needs exactly 96 and
      // leaves none.
      d = RoundUpTo(int64_t(frames) - L, m);
      n = static_cast<uint32_t>(uint64_t(p) * d / q);
    }
  } else {
    d = frames;
    // The fraction of a frame is carried on, so the average rate stays right. For 44100 on 48000,
    // blocks of 512 are worth about 470.4 frames each: n is 470, 470, then 471.
    const double exact = frames * mRatioID + mFrameCarry;
    n = static_cast<uint32_t>(exact);
    // A block too short for one instrument frame plays as silence and changes nothing.
    if (n == 0) return zeroOutputs(outputs, numOutputs, frames);
    mFrameCarry = exact - n;
    // The ratio of the whole frame counts, not the nominal one, drives the cubic converter, so n
    // steps cross exactly this block's frames.
    mBlockRatioID = double(n) / frames;
    mBlockRatioDI = double(frames) / n;
  }
  // A block the conversion buffers cannot hold is silent.
  const uint64_t fifoIn = uint64_t(mInFifoFill) + frames;
  // The sums use 64 bits so that a huge frame count cannot wrap and pass the test. The check comes
  // before the FIFOs and outputs are touched.
  if (n > mConvLength || d > mConvLength || (d != frames && fifoIn > mConvLength) || L > mConvLength ||
      uint64_t(mLeftoverRead) + std::min(L, frames) > mConvLength) {
    zeroOutputs(outputs, numOutputs, frames);
    mOversize.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  // The first frames of the outputs come from what the last block left over.
  const uint32_t fromLeftover = std::min(L, frames);
  if (fromLeftover > 0 && outputs != nullptr) {
    for (int32_t c = 0; c < numOutputs; ++c)
      if (outputs[c] != nullptr) std::memcpy(outputs[c], mOutFifo[c] + mLeftoverRead, fromLeftover * sizeof(float));
  }
  // At 3/4, a block of 5 converts 12 frames and leaves 7. The next block of 5 is played from those
  // 7 without running the bridge, leaving 2, and the input FIFO grows from 5 to 10.
  if (L >= frames) {
    // The whole block was made before: the input waits in its FIFO for the next conversion.
    for (int32_t b = 0; b < numInputs; ++b) {
      float* fifo = mInFifo[b];
      // Moves the unread frames to the front; the ranges may overlap, hence memmove.
      // mInFifoConsumed is shared by the channels, so it changes only after the loop.
      std::memmove(fifo, fifo + mInFifoConsumed, mInFifoFill * sizeof(float));
      Copy(inputs != nullptr ? inputs[b] : nullptr, fifo + mInFifoFill, frames);
    }
    mInFifoConsumed = 0;
    mInFifoFill += frames;
    mLeftoverRead += frames;
    mLeftover -= frames;
    return;
  }
  // 7. Input conversion.
  for (int32_t b = 0; b < numInputs; ++b) {
    const float* in = inputs != nullptr ? inputs[b] : nullptr;
    if (d == frames) {
      if (in != nullptr) convertIn(in, mInstrIn[b], d, n, b);
      else std::fill(mInstrIn[b], mInstrIn[b] + n, 0.0f);
    } else {
      float* fifo = mInFifo[b];
      std::memmove(fifo, fifo + mInFifoConsumed, mInFifoFill * sizeof(float));
      // A missing input is queued as silence, so its FIFO keeps the same length as the others.
      Copy(in, fifo + mInFifoFill, frames);
      convertIn(fifo, mInstrIn[b], d, n, b);
    }
  }
  // The counts serve all channels and are updated once. The subtraction cannot wrap, because the
  // silence queued at the start keeps d within the FIFO's fill plus this block.
  if (d != frames) {
    mInFifoConsumed = d;
    mInFifoFill = mInFifoFill + frames - d;
  }
  // 8. The instrument, then output conversion.
  if (n > 0) runBridge(mInstrIn, mInstrOut, numInputs, numOutputs, n);
  for (int32_t c = 0; c < numOutputs; ++c) {
    float* out = outputs != nullptr ? outputs[c] : nullptr;
    // When leftover and new frames fill the block exactly, the result is converted straight into
    // the output behind the leftover. Otherwise it is longer than the space left and goes through
    // mOutFifo, whose old content was already copied out above.
    if (d + L == frames) {
      if (out != nullptr) convertOut(mInstrOut[c], out + L, n, d, c);
    } else {
      convertOut(mInstrOut[c], mOutFifo[c], n, d, c);
      if (out != nullptr) std::memcpy(out + L, mOutFifo[c], (frames - L) * sizeof(float));
    }
  }
  if (d + L == frames) {
    mLeftover = 0;
    mLeftoverRead = 0;
  } else {
    // The first frames - L of the d converted frames were delivered, and the rest start right
    // after them.
    mLeftoverRead = frames - L;
    mLeftover = d - frames + L;
  }
}

// While the rings are in use, events come from the queue that processBuffered fills; otherwise,
// and while mPrefill is set, they come straight from readMidiEvent.
bool EngineBase::getNextMidiEvent(int32_t frame, MidiEvent* event, int32_t kindFilter, int32_t* nextFrame) {
  if (!(mBuffering && !mPrefill) || mEvents.empty()) return readMidiEvent(frame, event, kindFilter, nextFrame);
  *nextFrame = -1;
  const auto capacity = static_cast<uint32_t>(mEvents.size());
  while (mEventRead != mEventWrite) {
    const MidiEvent& e = mEvents[mEventRead];
    if (kindFilter != 0 && e.kind != static_cast<uint32_t>(kindFilter)) {
      // An event of another kind is passed over for good, unless rewindMidiInput goes back to it.
      mEventRead = (mEventRead + 1) % capacity;
      continue;
    }
    *nextFrame = static_cast<int32_t>(e.frame);
    // An event at another frame stays in the queue, and nextFrame tells the caller where to ask
    // for it.
    if (static_cast<int32_t>(e.frame) != frame) return false;
    *event = e;
    mEventRead = (mEventRead + 1) % capacity;
    if (mEventRead != mEventWrite) *nextFrame = static_cast<int32_t>(mEvents[mEventRead].frame);
    else *nextFrame = -1;
    return true;
  }
  return false;
}

// mSavedEventRead was taken just before the bridge's current piece, so that piece's events can be
// read a second time.
void EngineBase::rewindMidiInput() {
  mEventRead = mSavedEventRead;
  if (!(mBuffering && !mPrefill)) resetMidiRead();
}

// Decouples the device block from blocks of the buffering length L in rings of 32 such blocks.
void EngineBase::processBuffered(float* const* inputs, float* const* outputs, int32_t numInputs, int32_t numOutputs,
                                 uint32_t frames) {
  const uint32_t L = mBufferingLength;
  if (frames == 0 || L == 0 || mRingLength == 0 || mpBridge == nullptr) return;
  // As long as device blocks already match the buffering length (or, when direct, a multiple of
  // it), the rings are bypassed and add no delay. The first block that does not match starts them,
  // and from then on mPrefill stays false until the next reconfiguration.
  if (mPrefill && ((mBufferingDirect && frames % L == 0) || (!mBufferingDirect && frames == L))) {
    mpBridge->process(inputs, outputs, numInputs, numOutputs, static_cast<int32_t>(frames));
    return;
  }
  getTimeInfo(&mTimeRecord);
  // Writing starts one block ahead of reading, and that distance is the delay of buffered mode. It
  // guarantees that a block's input is complete by the time reading enters it.
  if (mPrefill) mRingWrite = (mRingWrite + L) % mRingLength;
  const auto capacity = static_cast<uint32_t>(mEvents.size());
  uint32_t o = 0;
  while (o < frames) {
    // A chunk stops at the end of either ring, so each copy is one contiguous run.
    uint32_t chunk = std::min({frames - o, mRingLength - mRingRead, mRingLength - mRingWrite});
    if (!mBufferingDirect) chunk = std::min(chunk, L);
    // The first pass moves no audio and only has the bridge process one silent block, so that the
    // output has something to read. o does not advance, and the loop comes round again with
    // mPrefill cleared.
    if (mPrefill && !mBufferingDirect) chunk = 0;
    // Each block boundary the read position crosses means one more input block is full. With L =
    // 64, reading from 40 with a chunk of 64 goes from block 0 to block 1, so n = 64 and block 1
    // is processed.
    const uint32_t s = mRingRead / L, e = (mRingRead + chunk) / L;
    uint32_t n = e > s ? (e - s) * L : 0;
    if (mPrefill) n += L;
    for (int32_t b = 0; b < numInputs; ++b)
      Copy(inputs != nullptr ? inputs[b] : nullptr, mInRing[b] + mRingWrite, chunk);
    // The chunk's MIDI, at its frames in the ring's blocks.
    MidiEvent ev;
    for (int32_t want = static_cast<int32_t>(o), next = 0; chunk > 0;) {
      if (readMidiEvent(want, &ev, 0, &next)) {
        ev.frame = ev.frame - o + L + (mRingWrite % L);
        mEvents[mEventWrite] = ev;
        mEventWrite = (mEventWrite + 1) % capacity;
        continue;
      }
      // A next frame of -1 or one behind want ends the search, which also keeps the loop from
      // running forever. An event past the chunk is left for a later pass.
      if (next < want || next >= static_cast<int32_t>(o + chunk)) break;
      want = next;
    }
    if (n > 0) {
      uint32_t block = s + (mPrefill ? 0 : 1);
      if (block >= 32) block = 0;
      // A run of blocks that would pass the rings' end is processed in two pieces.
      for (uint32_t done = 0; done < n;) {
        const uint32_t at = (block * L + done) % mRingLength;
        const uint32_t piece = std::min(n - done, mRingLength - at);
        for (int32_t c = 0; c < kBridgeChannels; ++c) {
          mInBlock[c] = mInRing[c] + at;
          mOutBlock[c] = mOutRing[c] + at;
        }
        // Marks where rewindMidiInput returns to.
        mSavedEventRead = mEventRead;
        mpBridge->process(mInBlock, mOutBlock, numInputs, numOutputs, static_cast<int32_t>(piece));
        mBufferedFrames += piece;
        // The events the piece did not reach move by its frames; the first of them is next.
        uint32_t first = mEventWrite;
        for (uint32_t i = mEventRead; i != mEventWrite; i = (i + 1) % capacity) {
          if (mEvents[i].frame < piece) continue;
          mEvents[i].frame -= piece;
          if (first == mEventWrite) first = i;
        }
        mEventRead = first;
        done += piece;
      }
    }
    // The copy has to follow the processing, since the chunk may run into the block that was just
    // made.
    for (int32_t c = 0; c < numOutputs; ++c)
      if (outputs != nullptr && outputs[c] != nullptr)
        std::memcpy(outputs[c] + o, mOutRing[c] + mRingRead, chunk * sizeof(float));
    o += chunk;
    mRingRead += chunk;
    if (mRingRead >= mRingLength) mRingRead = 0;
    mRingWrite += chunk;
    if (mRingWrite >= mRingLength) mRingWrite = 0;
    mPrefill = false;
  }
  mBufferedFrames += frames;
}

}  // namespace VM::XJ
