// Hard-disk streaming wrapper: job forwarding and the interpolating block reader.
#include "audiofiles/HDStreaming.h"

#include <cmath>

namespace {
// Passes file jobs to an implementation made by the installed factory, and turns its blocks of 192
// frames into single interpolated samples. ReadBlock fetches a block when the position leaves the
// current one; starts and stops reach it through atomic flags, with ForceRefill making the next
// read fetch afresh. Without an implementation the jobs do nothing and the queries answer
// defaults.
HDStreamingImplFactory gFactory = nullptr;
}  // namespace

// Affects only wrappers constructed afterwards; the returned factory lets a caller restore the
// earlier one.
HDStreamingImplFactory SetHDStreamingImplFactory(HDStreamingImplFactory factory) {
  HDStreamingImplFactory previous = gFactory;
  gFactory = factory;
  return previous;
}

THDStreaming::THDStreaming() {
  if (gFactory != nullptr) mpImpl = gFactory(*this);
}

// Destroyed while the other members still live, since the implementation's destructor uses the
// wrapper's state.
THDStreaming::~THDStreaming() { mpImpl.reset(); }

void THDStreaming::ForceRefill() {
  mFinalBlock.store(false, std::memory_order_release);
  mBlockStart.store(0, std::memory_order_release);
  // Stored last with release, so a reader that sees the flag also sees the two resets above.
  mRefill.store(true, std::memory_order_release);
}

// The first channel to cross a block boundary fetches the block for both. When not playing, *out
// stays untouched.
int32_t THDStreaming::ReadBlock(float* out, double* position, int32_t channel) {
  if (GetState() != kPlaying || mpImpl == nullptr) return 0;
  double p = *position;
  // A position that is no number or a channel the buffer does not have produces silence.
  if (!std::isfinite(p) || channel < 0 || channel > 1) {
    *out = 0.0f;
    return 0;
  }
  const int32_t length = GetFrameCount();
  const bool loop = mLoop.load(std::memory_order_relaxed);
  if (p >= static_cast<double>(length) && !loop) {
    // Past the last frame of the file: silence, and the stream rewinds once after its final block.
    if (mFinalBlock.exchange(false, std::memory_order_acq_rel)) {
      ForceRefill();
      mpImpl->StopPlayback(true);
    }
    *out = 0.0f;
    return 0;
  }
  double r = p - static_cast<double>(GetBlockStart());
  const bool refill = mRefill.load(std::memory_order_acquire);
  // With block start 192 and position 384.5, r is 192.5; the next block starts at 384 and r
  // becomes 0.5.
  if (!(r < kBlockLength) || refill) {
    if (refill) {
      // Cleared before the read, so a refill requested during the read is kept for the next call.
      mRefill.store(false, std::memory_order_release);
      r = 0.0;
    } else {
      r -= kBlockLength;
    }
    const bool read = mpImpl->ReadBlock(kBlockLength, loop, mChannels);
    const bool final = !read && !loop && mpImpl->EndedInBlock();
    mFinalBlock.store(final, std::memory_order_release);
    // A block that merely ended the file is still played; any other failure gives silence and
    // starts over.
    if (!read && !final) {
      ForceRefill();
      mpImpl->StopPlayback(true);
      *out = 0.0f;
      return 0;
    }
    const int32_t oldStart = GetBlockStart();
    const int32_t newStart = mpImpl->GetCurrentPosition();
    mBlockStart.store(newStart, std::memory_order_release);
    // The loop wrapped: with 1000 frames, position 1152 and a start going from 960 to 152, the
    // position becomes 152.
    if (newStart < oldStart && p >= static_cast<double>(length)) {
      p -= static_cast<double>(length);
      *position = p;
    }
  }
  // The buffer cannot go back, so a position behind the block moves up to its start.
  if (r < 0.0) {
    r = 0.0;
    *position = static_cast<double>(GetBlockStart());
  }
  // Clamped in double before the conversion, so a huge r cannot overflow it.
  const double whole = std::trunc(r);
  const double f = r - whole;
  // At most 191, so s[i + 1] reaches no further than the overlap frame at 192.
  const int32_t i = whole > kBlockLength - 1 ? kBlockLength - 1 : static_cast<int32_t>(whole);
  const float* s = mChannels[channel];
  *out = static_cast<float>(s[i] + (s[i + 1] - s[i]) * f);
  return 1;
}

void THDStreaming::StartPlayback(const TStr& file, int32_t first, int32_t second, bool runNow) {
  ForceRefill();
  if (mpImpl) mpImpl->StartPlayback(file, first, second, runNow);
}

void THDStreaming::PrepareFileName(const TStr& file) {
  mPreparedName = file;
  if (mpImpl) mpImpl->PrepareFileName(file);
}

// The loop argument goes only to the implementation; ReadBlock follows mLoop, set by SetLoop or
// EnableBlockOverlap.
void THDStreaming::StartPreparedPlayback(int32_t channels, int32_t loop, bool runNow) {
  ForceRefill();
  if (mpImpl) mpImpl->StartPreparedPlayback(mPreparedName, channels, loop, runNow);
}

void THDStreaming::StartPreparedRecording(int32_t bits, int32_t channels, int32_t rate, bool runNow) {
  if (mpImpl) mpImpl->StartPreparedRecording(mPreparedName, bits, channels, rate, runNow);
}

void THDStreaming::StopPlayback(bool runNow) {
  ForceRefill();
  if (mpImpl) mpImpl->StopPlayback(runNow);
}

void THDStreaming::StartRecording(const TStr& file, int32_t first, int32_t second, int32_t third, bool runNow) {
  if (mpImpl) mpImpl->StartRecording(file, first, second, third, runNow);
}

void THDStreaming::StopRecording(bool runNow) {
  if (mpImpl) mpImpl->StopRecording(runNow);
}

void THDStreaming::Reset(bool runNow) {
  if (mpImpl) mpImpl->Reset(runNow);
}

void THDStreaming::WriteBlock(int32_t frames, const float* left, const float* right, int32_t firstFrame) {
  if (mpImpl) mpImpl->WriteBlock(frames, left, right, firstFrame);
}

void THDStreaming::TransferBlock(int32_t frames, float* const* buffer, int32_t offset) {
  if (mpImpl) mpImpl->TransferBlock(frames, buffer, offset);
}

void THDStreaming::SetLoop(bool loop) {
  mLoop.store(loop, std::memory_order_relaxed);
  if (mpImpl) mpImpl->SetLoop(loop);
}

void THDStreaming::EnableBlockOverlap(bool loop) {
  mLoop.store(loop, std::memory_order_relaxed);
  // The one overlap frame fills the 193rd place of the buffer, which interpolation from frame 191
  // reads.
  if (mpImpl) mpImpl->SetBlockOverlap(1);
}

void THDStreaming::SetStartPosition(int32_t frames) {
  if (mpImpl) mpImpl->SetStartPosition(frames);
}

bool THDStreaming::HasPendingJobs() const { return mpImpl && mpImpl->HasPendingJobs(); }

double THDStreaming::GetSampleRate() const {
  return mpImpl && mpImpl->IsFileOpen() ? mpImpl->GetFileSampleRate() : 44100.0;
}

int32_t THDStreaming::GetFrameCount() const {
  // A recording counts as empty, so its duration is 0 too.
  if (!mpImpl || !mpImpl->IsFileOpen() || GetState() == kRecording) return 0;
  return mpImpl->GetFileFrameCount();
}

double THDStreaming::GetDurationMs() const {
  const int32_t frames = GetFrameCount();
  const double rate = GetSampleRate();
  // The negated test also turns away a rate that is no number; 22050 frames at 44100 give 500 ms.
  if (frames <= 0 || !(rate > 0.0)) return 0.0;
  return static_cast<double>(frames) * 1000.0 / rate;
}

int32_t THDStreaming::GetStreamPosition() const { return mpImpl ? mpImpl->GetCurrentPosition() : 0; }

IAudioFile* THDStreaming::GetAudioFile() const { return mpImpl ? mpImpl->GetAudioFile() : nullptr; }
