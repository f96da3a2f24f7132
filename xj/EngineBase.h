// The bridge engine's block processing: one device block becomes one call of the bridge's
// process, or a silent block. On the way the engine decides whether the block plays at all (a
// GUI-side change in progress, a hold, the overload guard), converts between the device rate
// and the instrument rate, clips the output, measures the load and hands the block's MIDI to
// the instrument at its frames.
//
// Threads: process, getNextMidiEvent, rewindMidiInput and convertFrameOffset run on the
// device's audio thread, which never waits: it only tries the lock, and a GUI-side change in
// progress or a busy lock gives a silent block (counted). Every other operation runs on the
// GUI thread; those that change what a block reads take the lock (nested through a depth
// counter). Conversion buffers are allocated on the GUI thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "qb/RelaxedAtomic.h"
#include "xj/MidiEvent.h"
#include "xj/dsp/Resampler.h"

namespace VM::XJ {

class ImpBase;

// Audio channels between the bridge and the instrument, each way.
constexpr int32_t kBridgeChannels = 32;

// The time information of a buffered block (filled by the MIDI clock follower; 88 bytes).
struct TimeInfo {
  uint8_t bytes[88] = {};
};

// History of the cubic converter: a window of five samples and the position.
struct CubicState {
  float w[5] = {};
  float position = 0.0f;
};

// Four-point (Catmull-Rom) interpolation at a non-integer ratio: destFrames outputs from
// sourceFrames inputs, the source position advancing by step per output. The output lags the
// input by three source samples; consecutive calls continue seamlessly.
void resampleCubic(const float* source, float* dest, uint32_t destFrames, uint32_t sourceFrames, double step,
                   CubicState* state);

// The two fixed ratios between 48000 and 44100 Hz.
constexpr double kRatio44100To48000 = 0.918749988079071;   // instrument 44100 / device 48000
constexpr double kRatio48000To44100 = 1.088435411453247;   // device 48000 / instrument 44100

class EngineBase {
 public:
  using Counter = int64_t (*)();
  static constexpr uint32_t kDefaultRate = 44100;

  explicit EngineBase(ImpBase* bridge);
  virtual ~EngineBase();
  EngineBase(const EngineBase&) = delete;
  EngineBase& operator=(const EngineBase&) = delete;

  virtual uint32_t getDeviceSampleRate() const { return mDeviceRate; }
  // The instrument's rate.
  virtual uint32_t getSampleRate() const { return mInstrumentRate; }
  virtual bool isChannelDisabled(bool output, int32_t channel) const = 0;
  virtual void allowRateConversion(bool allow);
  virtual bool isRateConversionAllowed() const { return mConversionAllowed; }
  virtual void setConversionBuffering(bool enable, uint32_t blockLength, bool direct);
  // true adds a hold, false removes one (nothing at 0). Held blocks are silent.
  virtual void hold(bool on);
  // The same from inside the bridge's process, on the audio thread, whose block owns the lock
  // already: never waits. The hold counts from the next block on.
  void holdFromBlock(bool on);
  // Audio thread. The event due at frame (kind 0 any, 1 short messages only); nextFrame gets
  // the frame of the next event, -1 for none.
  virtual bool getNextMidiEvent(int32_t frame, MidiEvent* event, int32_t kindFilter, int32_t* nextFrame);
  virtual void rewindMidiInput();
  virtual void setClipOutput(bool clip) { mClipOutput.store(clip, std::memory_order_relaxed); }
  virtual bool setOverloadGuard(bool enable, int32_t threshold);
  virtual bool isRunning() const;
  virtual bool readMidiEvent(int32_t frame, MidiEvent* event, int32_t kindFilter, int32_t* nextFrame) = 0;
  virtual void resetMidiRead() = 0;
  virtual void getTimeInfo(TimeInfo* info) = 0;
  virtual const uint32_t* getInputPortIds() const = 0;
  virtual const uint32_t* getOutputPortIds() const = 0;
  virtual bool openDriverLayer(void* window) = 0;
  virtual void closeDriverLayer() = 0;
  virtual void sendMidi(const MidiEvent& event) = 0;
  virtual int32_t setChannelDisabled(bool output, int32_t channel, bool disabled) = 0;
  // Audio thread: a device frame of the block at the instrument's rate.
  virtual uint32_t convertFrameOffset(uint32_t deviceFrame) const;
  // Audio thread: one device block (see the top of this file).
  virtual void process(float* const* inputs, float* const* outputs, int32_t numInputs, int32_t numOutputs,
                       uint32_t frames);
  virtual void notifyMidiEvent(const MidiEvent& event);
  virtual void notifyMidiSysEx(const MidiEvent& event);
  // The device's rate, and from it the instrument's (the bridge's choice, the rate factor, a
  // fixed ratio or one of the 44100/48000 pairs). Locked.
  virtual void setDeviceSampleRate(uint32_t rate);
  virtual bool isSampleRateUsable(uint32_t rate);
  virtual ImpBase* getBridge() const { return mpBridge; }

  // The instrument rate := device rate x numerator / denominator when enabled. Locked.
  void setRateFactor(bool enable, uint32_t denominator, uint32_t numerator);
  float getLoad() const { return mLoad.load(std::memory_order_relaxed); }
  bool isActive() const { return mActive.load(std::memory_order_acquire); }
  int32_t getHoldCount() const { return mHoldCounter.load(std::memory_order_relaxed); }
  bool isIntegerRatio() const { return mIntegerRatio; }
  uint32_t getRatioNumerator() const { return mRatioNum; }
  uint32_t getRatioDenominator() const { return mRatioDen; }
  uint32_t getConversionBufferLength() const { return mConvLength; }
  // Device frames converted for a block but still undelivered, and device input frames waiting
  // in the input FIFO (GUI thread, between blocks).
  uint32_t getOutputLeftover() const { return mLeftover; }
  uint32_t getInputFifoFill() const { return mInFifoFill; }
  // Blocks left silent because a GUI-side change held the lock, and device blocks too long for
  // the conversion buffers (any thread).
  uint64_t getLockedOutBlocks() const { return mLockedOut.load(std::memory_order_relaxed); }
  uint64_t getOversizeBlocks() const { return mOversize.load(std::memory_order_relaxed); }
  // The load's counter (10 MHz); tests hand in their own. Not while blocks run.
  void setCounter(Counter counter, int64_t frequency);
  // Nested GUI-side changes: only the outermost takes the lock.
  void lockGuiSide();
  void unlockGuiSide();

 protected:
  // Frees and, when the rates differ, allocates the conversion and buffered-mode buffers.
  // Inside the GUI-side lock.
  void reconfigureConversion();
  // The block's frame count (the MIDI timing reads it; set by the derived engine).
  uint32_t mBlockFrames = 0;

 private:
  struct GuiLock {
    explicit GuiLock(EngineBase& e) : e(e) { e.lockGuiSide(); }
    ~GuiLock() { e.unlockGuiSide(); }
    EngineBase& e;
  };
  // The ratio search: the first accepted candidate rate (its ratio in num / den), 0 for none.
  uint32_t searchRatio(uint32_t rate, uint32_t& num, uint32_t& den) const;
  void setConverters();
  void zeroOutputs(float* const* outputs, int32_t numOutputs, uint32_t frames);
  void processConverted(float* const* inputs, float* const* outputs, int32_t numInputs, int32_t numOutputs,
                        uint32_t frames);
  void convertIn(const float* source, float* dest, uint32_t d, uint32_t n, int32_t channel);
  void convertOut(const float* source, float* dest, uint32_t n, uint32_t d, int32_t channel);
  void runBridge(float* const* inputs, float* const* outputs, int32_t numInputs, int32_t numOutputs, uint32_t frames);
  void processBuffered(float* const* inputs, float* const* outputs, int32_t numInputs, int32_t numOutputs,
                       uint32_t frames);
  void freeBuffers();

  ImpBase* mpBridge;
  // Written on a rate change, read by the GUI and the audio thread.
  VM::QB::RelaxedAtomic<uint32_t> mInstrumentRate = kDefaultRate;
  VM::QB::RelaxedAtomic<uint32_t> mDeviceRate = kDefaultRate;
  std::atomic<bool> mActive{true};
  std::atomic<bool> mClipOutput{false};
  float* mInstrIn[kBridgeChannels] = {};
  float* mInstrOut[kBridgeChannels] = {};
  uint32_t mConvLength = 0;          // frames of each conversion buffer (0: none)
  bool mConversionAllowed = false;
  bool mIntegerRatio = true;
  uint32_t mRatioNum = 1, mRatioDen = 1;
  bool mFactorEnabled = false;
  uint32_t mFactorNum = 1, mFactorDen = 1;
  double mRatioID = 1.0, mRatioDI = 1.0;          // instrument/device and device/instrument
  double mBlockRatioID = 1.0, mBlockRatioDI = 1.0;
  double mFrameCarry = 0.0;          // instrument frames owed to the next block (non-integer)

  // buffered mode
  float* mInRing[kBridgeChannels] = {};
  float* mOutRing[kBridgeChannels] = {};
  float* mInBlock[kBridgeChannels] = {};
  float* mOutBlock[kBridgeChannels] = {};
  std::vector<MidiEvent> mEvents;    // capacity = ring length / 4
  uint32_t mEventWrite = 0, mEventRead = 0, mSavedEventRead = 0;
  uint32_t mRingLength = 0, mRingRead = 0, mRingWrite = 0;
  bool mPrefill = true;
  TimeInfo mTimeRecord;
  uint32_t mBufferedFrames = 0;
  bool mBuffering = false, mBufferingDirect = false;
  uint32_t mBufferingLength = 0;
  std::vector<float> mRingStorage;

  CubicState mInCubic[kBridgeChannels], mOutCubic[kBridgeChannels];
  std::atomic<float> mLoad{0.0f};
  float mLoadFactor = 0.0f;
  uint32_t mOverloadCounter = 0;
  std::atomic<bool> mGuardEnabled{false};
  std::atomic<int32_t> mGuardThreshold{0};
  uint32_t mLeftover = 0, mLeftoverRead = 0;
  float* mOutFifo[kBridgeChannels] = {};
  uint32_t mInFifoFill = 0, mInFifoConsumed = 0;
  float* mInFifo[kBridgeChannels] = {};
  int32_t mSilenceCountdown = 0;
  std::atomic<int32_t> mHoldCounter{0};
  Resampler mInConverter{kBridgeChannels}, mOutConverter{kBridgeChannels};
  std::vector<float> mConvStorage;
  std::mutex mLock;
  std::atomic<int32_t> mGuiDepth{0};
  std::atomic<uint64_t> mLockedOut{0}, mOversize{0};
  Counter mCounter;
  int64_t mCounterFrequency;
};

}  // namespace VM::XJ
