// Follows incoming MIDI clock (24 clocks per quarter note): a tempo estimate that locks onto
// the clock and a musical position kept in step with it, handed out as the 88-byte time record.
// Runs on the audio thread inside the device callback; setSampleRate on the control thread.
#pragma once

#include <cstdint>

namespace VM::XJ {

struct TimeInfo;

// The time record: 8 doubles, then 6 int32 (88 bytes).
struct ClockTimeRecord {
  double samplePosition = 0.0;
  double sampleRate = 44100.0;
  double systemTimeNs = 0.0;
  double musicalPosition = 0.0;  // quarter notes
  double tempo = 120.0;
  double barStartPosition = 0.0;
  double cycleStartPosition = 0.0;
  double cycleEndPosition = 0.0;
  int32_t timeSigNumerator = 4;
  int32_t timeSigDenominator = 4;
  int32_t smpteOffset = 0;
  int32_t smpteFrameRate = 0;
  int32_t samplesToNextClock = 0;
  int32_t flags = 0;
};
static_assert(sizeof(ClockTimeRecord) == 88);

constexpr int32_t kTimeTransportChanged = 1;
constexpr int32_t kTimeTransportPlaying = 2;
constexpr int32_t kTimePositionValid = 0x200;
constexpr int32_t kTimeTempoValid = 0x400;

class MidiClockFollower {
 public:
  virtual ~MidiClockFollower() = default;

  virtual void setSampleRate(int32_t rate);
  virtual void songPosition(uint32_t position, int32_t clocks);
  virtual void clockTick(uint32_t absoluteFrame, uint32_t blockFrames, uint32_t frameInBlock, int32_t timeMs);
  virtual void start(uint32_t position);
  virtual void stop();
  virtual void continuePlayback();
  virtual void beginBlock(uint32_t position, uint32_t blockFrames);
  virtual const ClockTimeRecord& computeTimeInfo();

  // Dispatches one short message of the block by its status byte; others are ignored.
  void dispatch(const uint8_t data[3], uint32_t position, uint32_t frame, uint32_t blockFrames, uint32_t timeMs);
  // The record of computeTimeInfo with the instrument's rate as its sample rate.
  void getTimeInfo(TimeInfo* info, uint32_t instrumentRate);

  void setOutputLatency(uint32_t frames) { mOutputLatency = frames; }
  uint32_t getOutputLatency() const { return mOutputLatency; }
  double getTempo() const { return mTempo; }
  int32_t getLockState() const { return mLockState; }
  int32_t getClockCount() const { return mClockCount; }
  int32_t getSongPosition() const { return mSongPosition; }
  int32_t getOutlierCount() const { return mOutliers; }
  bool isPlaying() const { return mRunning; }

 private:
  uint32_t mOutputLatency = 0;
  int32_t mClockCount = 0;
  int32_t mLastClockTime = -1;
  uint32_t mLastClockBlockFrames = 0;
  uint32_t mLastClockFrame = 0;
  int32_t mLockState = 0;   // 0 searching, 1 locked
  int32_t mOutliers = 0;
  bool mClockSeen = false;
  uint32_t mBlockFrames = 0;
  uint32_t mBlockPosition = 0;
  uint32_t mLockFrame = 0;
  bool mRunning = false;
  bool mTransportChanged = false;
  int32_t mSongPosition = 0;
  double mTempo = 120.0;
  double mSampleRate = 44100.0;
  double mBlockStartPosition = 0.0;
  double mExpectedPosition = 0.0;
  double mReportedTempo = 0.0;
  ClockTimeRecord mRecord;
};

}  // namespace VM::XJ
