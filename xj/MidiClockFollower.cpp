// The MIDI clock follower.
#include "xj/MidiClockFollower.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "xj/EngineBase.h"

namespace VM::XJ {
namespace {

// Turns MIDI clock ticks into a smoothed tempo and a position in quarter notes. In a block,
// beginBlock comes first, dispatch then feeds in the messages, and computeTimeInfo finally
// compares the position the ticks give with the one it predicted. While locked, asking for the
// time record advances that prediction by a block and clears the pending transport change, so it
// belongs once in each block.
double LimitTempo(double t) { return std::clamp(t, 30.0, 240.0); }

}  // namespace

void MidiClockFollower::setSampleRate(int32_t rate) {
  mSampleRate = rate;
  mRecord.sampleRate = rate;
}

void MidiClockFollower::songPosition(uint32_t, int32_t clocks) {
  mSongPosition = clocks;
  if (mRunning) mClockCount = clocks;
}

// Uses up the stored song position, so another start without a new one counts from 0. The tempo
// estimate survives, which lets the lock return quickly.
void MidiClockFollower::start(uint32_t) {
  mClockCount = mSongPosition;
  mSongPosition = 0;
  mLockState = 0;
  mRunning = true;
  mTransportChanged = true;
}

void MidiClockFollower::continuePlayback() { start(0); }

void MidiClockFollower::stop() {
  mRunning = false;
  mTransportChanged = true;
}

void MidiClockFollower::beginBlock(uint32_t position, uint32_t blockFrames) {
  mBlockPosition = position;
  mBlockFrames = blockFrames;
  mClockSeen = false;
}

void MidiClockFollower::clockTick(uint32_t absoluteFrame, uint32_t blockFrames, uint32_t frame, int32_t t) {
  mClockSeen = true;
  if (absoluteFrame == 0) {
    mLastClockBlockFrames = blockFrames;
    mLastClockFrame = frame;
    return;
  }
  ++mClockCount;
  mLastClockBlockFrames = blockFrames;
  mLastClockFrame = frame;
  // A second tick in the same millisecond is counted, but its interval of 0 would divide by zero
  // below.
  if (t == mLastClockTime) return;
  // With 24 ticks to the quarter note, ticks 20 ms apart give 60000 / 480 = 125.
  const double ti = 60000.0 / (24.0 * (static_cast<double>(t) - mLastClockTime));
  mLastClockTime = t;
  if (mLockState == 1) {
    const double ratio = ti / mTempo;
    if (ratio > 1.1 || ratio < 0.9) ++mOutliers;
    else mOutliers = 0;
    // It takes eleven outliers in a row to drop the lock; until then each still moves the tempo by
    // 1 % of its difference.
    if (mOutliers > 10) {
      mTempo = 0.0;
      mBlockStartPosition = mExpectedPosition = 0.0;
      mOutliers = 0;
      mLockState = 0;
      return;
    }
    mTempo = LimitTempo(0.99 * mTempo + 0.01 * ti);
    return;
  }
  const double ratio = mTempo != 0.0 ? ti / mTempo : 0.0;
  // From 120, ticks at 125 first give a ratio of 1.042 and move the tempo to 121.5; the next
  // ratio, 1.029, locks.
  if (ratio >= 0.97 && ratio <= 1.03 && frame != 0) {
    mBlockStartPosition = mExpectedPosition = 0.0;
    mLockFrame = frame;
    mTempo = LimitTempo(0.99 * mTempo + 0.01 * ti);
    mLockState = 1;
  } else {
    mTempo = mTempo == 0.0 ? ti : 0.7 * mTempo + 0.3 * ti;
  }
}

const ClockTimeRecord& MidiClockFollower::computeTimeInfo() {
  mRecord.samplePosition = mBlockPosition;
  if (mLockState == 0) {
    mRecord.flags = 0;
    return mRecord;
  }
  const double clocksPerSample = 24.0 * mTempo / (60.0 * mSampleRate);
  // Steps back from the last tick to the start of the block: count 48, frame 240 and 0.001 clocks
  // per sample give 47.76 / 24 = 1.99.
  const double p = (mClockCount - mLastClockFrame * clocksPerSample) / 24.0;
  if (mClockSeen) {
    if (mExpectedPosition == 0.0) mExpectedPosition = (mClockCount - mLockFrame * clocksPerSample) / 24.0;
    double e = p - mExpectedPosition;
    if (std::fabs(e) > 0.1) {
      mExpectedPosition = p;
      e = 0.0;
    }
    // Small drift is steered out through the reported tempo while mTempo stays as it is: a
    // prediction 0.05 behind at 120 reports about 121.33.
    if ((e >= 0.01 || e <= -0.01) && mLastClockFrame != 0)
      mReportedTempo = mTempo * (1.0 + e * 0.02 * 11.111111111111111);
    else
      mReportedTempo = mTempo;
  } else {
    mReportedTempo = mTempo;
    // With no ticks arriving, the prediction may run two quarter notes past the count before the
    // lock is given up.
    if (mExpectedPosition > mClockCount / 24.0 + 2.0) {
      mLockState = 0;
      mRecord.flags = 0;
      return mRecord;
    }
  }
  const double a = mExpectedPosition;
  const double q = mReportedTempo / (60.0 * mSampleRate);
  mBlockStartPosition = a;
  mExpectedPosition = a + mBlockFrames * q;
  // Latency shifts only the position handed out, not the prediction: 960 frames at 120 and 48000
  // Hz add 0.04.
  mRecord.musicalPosition = a + mOutputLatency * q;
  mRecord.tempo = mReportedTempo;
  mRecord.flags = kTimePositionValid | kTimeTempoValid;
  if (mRunning) mRecord.flags |= kTimeTransportPlaying;
  // Reported once; the early returns above leave it pending until a locked block.
  if (mTransportChanged) {
    mRecord.flags |= kTimeTransportChanged;
    mTransportChanged = false;
  }
  return mRecord;
}

void MidiClockFollower::dispatch(const uint8_t data[3], uint32_t position, uint32_t frame, uint32_t blockFrames,
                                 uint32_t timeMs) {
  switch (data[0]) {
    case 0xF8: clockTick(position + frame, blockFrames, frame, static_cast<int32_t>(timeMs)); break;
    case 0xFA: start(position + frame); break;
    case 0xFB: continuePlayback(); break;
    case 0xFC: stop(); break;
    // Two 7-bit halves, low first, count sixteenths of 6 clocks: 0x10, 0x01 gives 144 * 6 = 864.
    case 0xF2: songPosition(position, (data[1] + 128 * data[2]) * 6); break;
    default: break;
  }
}

void MidiClockFollower::getTimeInfo(TimeInfo* info, uint32_t instrumentRate) {
  // Works on a copy, so the follower's own record keeps the rate from setSampleRate.
  ClockTimeRecord r = computeTimeInfo();
  r.sampleRate = instrumentRate;
  static_assert(sizeof info->bytes == sizeof r);
  std::memcpy(info->bytes, &r, sizeof r);
}

}  // namespace VM::XJ
