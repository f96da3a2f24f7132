// The ALSA wave device: probes, block buffers, the service loop and the properties.
#include "xj/LMAAlsaDevice.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "qb/Diagnostics.h"
#include "xj/MidiRing.h"

namespace VM::XJ {

const uint32_t LMAAlsaDevice::kProbeRates[kNumRates] = {8000,  11025, 22050, 32000, 44100,
                                                          48000, 64000, 88200, 96000, 192000};

namespace {

constexpr uint32_t kInRecordSize = 68;   // input device record: i32 index, 64-byte name
constexpr uint32_t kPeriods = 2;         // periods in the PCM's buffer
constexpr int kWaitMs = 1000;            // a wait ends at least this often to look at the quit flag
constexpr const char* kNoDevice = "no device";

// The largest count accepted; a PCM that takes every count up to 16 counts as stereo.
uint32_t ChannelsOf(const platform::AlsaProbe& probe) {
  // 0 does not stop acquire; prime finds it later and reports why the PCM cannot be opened.
  if (probe.error < 0 || probe.channelMask == 0) return 0;
  if (probe.channelMask == (1u << LMAAlsaDevice::kMaxChannels) - 1) return 2;
  // Bit i stands for i + 1 channels and the last set bit wins: a mask with bits 1 and 3 set gives
  // 4.
  uint32_t n = 0;
  for (uint32_t i = 0; i < LMAAlsaDevice::kMaxChannels; ++i)
    if ((probe.channelMask & (1u << i)) != 0) n = i + 1;
  return n;
}

void ShowError(const char* what, int error) {
  const std::string text = std::string(what) + platform::AlsaErrorText(error);
  VM::QB::MessageBox(text.c_str(), VM::QB::kButtonsOk, VM::QB::kAnswerNone);
}

// Why a PCM whose probe accepted no channel count cannot be opened: the open's own reason when
// there is one.
int OpenError(const std::string& pcm, platform::AlsaDirection direction) {
  // No rates and no channel counts are tried here, only the open. If that works, the missing
  // channel count is the reason and -EINVAL stands for it, so the result is always negative.
  const int error = platform::ProbeAlsaPcm(pcm, direction, nullptr, 0, 44100, 0).error;
  return error < 0 ? error : -EINVAL;
}

void StoreInRecord(uint8_t* r, int32_t index, const std::string& name) {
  std::memset(r, 0, kInRecordSize);
  StoreU32(r, static_cast<uint32_t>(index));
  // At most 63 bytes of the name are copied after the 4-byte index, so the record's last byte
  // stays zero and ends the text.
  std::memcpy(r + 4, name.data(), std::min<size_t>(name.size(), kInRecordSize - 5));
}

// Float channel buffers to interleaved int16 and back, through the sample converter: one or
// two channels in one pass, more channel by channel through a mono scratch period.
void ToInterleaved(const SampleConverter& c, const std::vector<float*>& channels, int16_t* out, int16_t* scratch,
                   uint32_t frames) {
  const auto n = static_cast<uint32_t>(channels.size());
  // This limit has to agree with the converters chosen in acquire, which handle a pair of channels
  // at once only when there are exactly two.
  if (n <= 2) {
    void* target[1] = {out};
    c.convert(reinterpret_cast<const void* const*>(channels.data()), 0, target, 0, static_cast<int32_t>(frames));
    return;
  }
  for (uint32_t ch = 0; ch < n; ++ch) {
    const void* source[1] = {channels[ch]};
    void* target[1] = {scratch};
    c.convert(source, 0, target, 0, static_cast<int32_t>(frames));
    // Sample f of channel ch lands at f x n + ch: with four channels, frame 2 of channel 1 goes to
    // index 9.
    for (uint32_t f = 0; f < frames; ++f) out[size_t(f) * n + ch] = scratch[f];
  }
}

void FromInterleaved(const SampleConverter& c, const int16_t* in, const std::vector<float*>& channels, int16_t* scratch,
                     uint32_t frames) {
  const auto n = static_cast<uint32_t>(channels.size());
  if (n <= 2) {
    const void* source[1] = {in};
    c.convert(source, 0, reinterpret_cast<void* const*>(channels.data()), 0, static_cast<int32_t>(frames));
    return;
  }
  for (uint32_t ch = 0; ch < n; ++ch) {
    // The converter reads mono here, so the channel's samples are first gathered from every n-th
    // position.
    for (uint32_t f = 0; f < frames; ++f) scratch[f] = in[size_t(f) * n + ch];
    const void* source[1] = {scratch};
    void* target[1] = {channels[ch]};
    c.convert(source, 0, target, 0, static_cast<int32_t>(frames));
  }
}

}  // namespace

std::string AlsaDeviceName(const std::string& pcm) { return "ALSA " + pcm; }

// The base is initialised before the members, so the device name is made from pcm before pcm is
// moved away.
LMAAlsaDevice::LMAAlsaDevice(std::string pcm, std::vector<std::string> capturePcms)
    : LMAAudioDevice(AlsaDeviceName(pcm), kDriverTypeAlsa), pcm_(std::move(pcm)), capturePcms_(std::move(capturePcms)) {
  using D = LMAAlsaDevice;
  // Properties are found by name in three maps, for size queries, reads and writes. A new property
  // needs an entry in each map it should answer to; "SampleRate", for example, gets no size entry
  // here.
  sizeMap_.Insert("EnableAudioPort", BindProperty<D, &D::sizePortsNothing>(this));
  getMap_.Insert("EnableAudioPort", BindProperty<D, &D::getPortsNothing>(this));
  setMap_.Insert("EnableAudioPort", BindProperty<D, &D::setEnabled>(this));
  sizeMap_.Insert("ActiveAudioPort", BindProperty<D, &D::sizePortsNothing>(this));
  getMap_.Insert("ActiveAudioPort", BindProperty<D, &D::getPortsNothing>(this));
  setMap_.Insert("ActiveAudioPort", BindProperty<D, &D::setActiveIgnored>(this));
  sizeMap_.Insert("SampleRateList", BindProperty<D, &D::sizeRates>(this));
  getMap_.Insert("SampleRateList", BindProperty<D, &D::getRates>(this));
  getMap_.Insert("SampleRate", BindProperty<D, &D::getRate>(this));
  setMap_.Insert("SampleRate", BindProperty<D, &D::setRate>(this));
  sizeMap_.Insert("BufferSize", BindProperty<D, &D::sizeBuffer>(this));
  getMap_.Insert("BufferSize", BindProperty<D, &D::getBuffer>(this));
  setMap_.Insert("BufferSize", BindProperty<D, &D::setBuffer>(this));
  getMap_.Insert("InBufferSize", BindProperty<D, &D::getInBuffer>(this));
  setMap_.Insert("InBufferSize", BindProperty<D, &D::setInBuffer>(this));
  sizeMap_.Insert("Latency", BindProperty<D, &D::sizeLatency>(this));
  getMap_.Insert("Latency", BindProperty<D, &D::getLatency>(this));
  setMap_.Insert("Latency", BindProperty<D, &D::setLatency>(this));
  // The input latency is read and queried under this name too, not only set.
  sizeMap_.Insert("SetInLatency", BindProperty<D, &D::sizeLatency>(this));
  getMap_.Insert("SetInLatency", BindProperty<D, &D::getInLatency>(this));
  setMap_.Insert("SetInLatency", BindProperty<D, &D::setInLatency>(this));
  sizeMap_.Insert("AudioInDeviceList", BindProperty<D, &D::sizeInList>(this));
  getMap_.Insert("AudioInDeviceList", BindProperty<D, &D::getInList>(this));
  setMap_.Insert("AudioInDevice", BindProperty<D, &D::setInDevice>(this));
  getMap_.Insert("ActiveAudioInDevice", BindProperty<D, &D::getActiveInDevice>(this));
  getMap_.Insert("PlayPosition", BindProperty<D, &D::getPlayPosition>(this));
}

LMAAlsaDevice::~LMAAlsaDevice() {
  // The service thread works with this object's buffers and PCMs, so it has to be stopped before
  // the members are destroyed.
  if (acquired_) acquire(false);
}

// Releasing stops the stream and empties the buffers; acquiring probes the PCMs, sizes everything
// from the current frame counts and announces the ports. No PCM is open afterwards, that is left
// to prime.
int32_t LMAAlsaDevice::acquire(bool on) {
  if (!on) {
    if (!acquired_) return kLMAErrParam;
    // The service thread must have ended before the buffers below are emptied.
    if (primed_) prime(false);
    SetPorts(0, 0);
    outMemory_ = {};
    inMemory_ = {};
    outChannelBuffers_ = {};
    inChannelBuffers_ = {};
    outInterleaved_ = {};
    inInterleaved_ = {};
    channelScratch_ = {};
    acquired_ = false;
    return 0;
  }
  if (acquired_) return 0;
  // The probes: rates in stereo, then channel counts at 44100 Hz; nothing stays open.
  const platform::AlsaProbe out =
      platform::ProbeAlsaPcm(pcm_, platform::AlsaDirection::kPlayback, kProbeRates, kNumRates, 44100, kMaxChannels);
  numRates_ = 0;
  // Packs the accepted rates to the front in rising order: a mask with bits 4 and 5 set gives
  // 44100 and 48000 and a count of 2.
  for (uint32_t i = 0; i < kNumRates; ++i)
    if ((out.rateMask & (1u << i)) != 0) rates_[numRates_++] = kProbeRates[i];
  outChannels_ = ChannelsOf(out);
  // Kept for PacePeriod, which must do the timing when the PCM does not.
  unclocked_ = out.unclocked;
  inChannels_ = 0;
  // The capture is probed without rates, because it has to run at the playback's rate anyway.
  if (inIndex_ >= 0)
    inChannels_ = ChannelsOf(platform::ProbeAlsaPcm(capturePcms_[size_t(inIndex_)], platform::AlsaDirection::kCapture,
                                                    kProbeRates, 0, 44100, kMaxChannels));
  // The block buffers, one per channel, and the interleaved periods.
  outMemory_.assign(size_t(outChannels_) * outFrames_, 0.0f);
  outChannelBuffers_.resize(outChannels_);
  // The channels lie one after another in a single block: with 512 frames, channel 1 starts at
  // sample 512. The pointers refer into that block, so it must not be resized without setting them
  // again.
  for (uint32_t c = 0; c < outChannels_; ++c) outChannelBuffers_[c] = outMemory_.data() + size_t(c) * outFrames_;
  inMemory_.assign(size_t(inChannels_) * inFrames_, 0.0f);
  inChannelBuffers_.resize(inChannels_);
  for (uint32_t c = 0; c < inChannels_; ++c) inChannelBuffers_[c] = inMemory_.data() + size_t(c) * inFrames_;
  outInterleaved_.assign(size_t(outChannels_) * outFrames_, 0);
  // Sized by the playback period, not by inFrames_, because each pass reads as many frames as it
  // plays.
  inInterleaved_.assign(size_t(inChannels_) * outFrames_, 0);
  channelScratch_.assign(outFrames_, 0);
  // float -> int16 interleaved, int16 interleaved -> float (more than two channels: per channel).
  const int32_t outSide = outChannels_ == 2 ? 2 : 1, inSide = inChannels_ == 2 ? 2 : 1;
  // Two channels are converted as an interleaved pair. One channel, or more than two, use the mono
  // form, which the interleaving functions then apply per channel.
  toDevice_.select(outSide, false, true, 32, outSide, true, false, 16);
  fromDevice_.select(inSide, true, false, 16, inSide, false, true, 32);
  // Ports: inputs off; outputs 0 and 1 on (a mono device's one output on).
  SetPorts(inChannels_, outChannels_);
  for (uint32_t i = 0; i < inChannels_; ++i) SetPortFlags(kPortInput, i, false, false);
  for (uint32_t i = 0; i < outChannels_; ++i) SetPortFlags(kPortOutput, i, i < 2, i < 2);
  acquired_ = true;
  return 0;
}

// Starting opens the PCMs, fills the playback with silence and starts the thread last; stopping
// goes the other way round. Starting or stopping twice is harmless and answers 0.
int32_t LMAAlsaDevice::prime(bool on) {
  if (!acquired_) return kLMAErrParam;
  if (!on) {
    if (!primed_) return 0;
    // The thread reads and writes both PCMs, so it has to end before they are closed.
    StopThread();
    capture_.Drop();
    capture_.Close();
    playback_.Drop();
    // A failed close is shown to the user, but the device still counts as stopped.
    if (const int err = playback_.Close(); err < 0) ShowError("Could not close ALSA output device !\n", err);
    primed_ = false;
    return 0;
  }
  if (primed_) return 0;
  // A copy, because Open may change the rate it is given; rate_ keeps its value when the open
  // fails.
  uint32_t rate = rate_;
  int err = outChannels_ == 0 ? OpenError(pcm_, platform::AlsaDirection::kPlayback)
                          : playback_.Open(pcm_, platform::AlsaDirection::kPlayback, outChannels_, rate, outFrames_, kPeriods);
  if (err < 0) {
    ShowError("Could not open ALSA output device !\n", err);
    return kLMAErrParam;
  }
  rate_ = rate;  // the rate the PCM took
  int32_t result = 0;
  if (inIndex_ >= 0) {
    uint32_t inRate = rate_;
    const std::string& pcm = capturePcms_[size_t(inIndex_)];
    err = inChannels_ == 0
              ? OpenError(pcm, platform::AlsaDirection::kCapture)
              : capture_.Open(pcm, platform::AlsaDirection::kCapture, inChannels_, inRate, outFrames_, kPeriods);
    if (err == 0 && inRate != rate_) {
      capture_.Close();  // the capture runs at the playback's rate or not at all
      err = -EINVAL;
    }
    if (err < 0) {
      ShowError("Could not open ALSA input device !\n", err);
      result = kLMAErrParam;  // the output plays on
    }
  }
  // The counters start again before the thread runs, so they describe this run only.
  written_.store(0, std::memory_order_relaxed);
  periods_.store(0, std::memory_order_relaxed);
  xruns_.store(0, std::memory_order_relaxed);
  // Both periods of silence first: the stream starts once its buffer is full.
  std::fill(outInterleaved_.begin(), outInterleaved_.end(), int16_t{0});
  for (uint32_t left = playback_.GetBufferFrames(); left > 0;) {
    // outInterleaved_ holds one period, so each write is limited to that even when more room is
    // left.
    const long w = playback_.Write(outInterleaved_.data(), std::min(left, outFrames_));
    // An error or a write that takes nothing ends the filling instead of repeating it forever; the
    // start goes on.
    if (w <= 0) break;
    left -= static_cast<uint32_t>(w);
    // The silence counts as written too, because the PCM's delay includes it and getPlayPosition
    // subtracts one from the other.
    written_.fetch_add(static_cast<uint64_t>(w), std::memory_order_relaxed);
  }
  if (capture_.IsOpen()) capture_.Start();
  // Both are still set from an earlier StopThread and would end the new thread at once.
  quitFlag_.store(false, std::memory_order_release);
  quit_.Clear();
  finished_.Clear();
  // The first period is due when the PCM would have played one of the silent ones.
  paceStartNs_ = platform::monotonicNanoseconds();
  // One period is counted already, so the first is due a period after the start: 480 frames at
  // 48000 Hz make 10 ms.
  pacedFrames_ = outFrames_;
  // Without the thread nothing would feed the PCMs, so both are closed again and primed_ stays
  // false.
  if (!start(VM::QB::ThreadPriorityValue(kLevelTimeCritical), 0)) {
    capture_.Close();
    playback_.Drop();
    playback_.Close();
    return kLMAErrFailed;
  }
  primed_ = true;
  // This can be kLMAErrParam from a failed capture while the device is primed and playing, so an
  // error here does not prove that it stopped.
  return result;
}

void LMAAlsaDevice::StopThread() {
  // The flag tells the loop to end, and the event wakes it from a wait that could otherwise last
  // up to kWaitMs. The flag goes first, so a woken thread finds it set.
  quitFlag_.store(true, std::memory_order_release);
  quit_.Signal();
  // Running out of time only writes a debug line; waitForExit follows in either case.
  if (!finished_.WaitFor(kStopWaitMs)) platform::debugOutput("ALSA device: the service thread did not finish in time");
  waitForExit();
  closeHandle();
}

// The service loop: each time the playback takes a period, one block.
void LMAAlsaDevice::run() {
  VM::QB::NameCallingThread("alsa audio");
  while (!quitFlag_.load(std::memory_order_acquire)) {
    // Returns when the PCM is ready, when quit_ is signalled or after kWaitMs, so the flag is
    // checked again before the result is used.
    const int r = playback_.Wait(quit_.GetFd(), kWaitMs);
    if (quitFlag_.load(std::memory_order_acquire)) break;
    if (r == 0) continue;
    // An underrun or a suspended stream: after a successful recovery the loop waits anew, since
    // the PCM's room has to be asked for again.
    if (r == -EPIPE || r == -ESTRPIPE) {
      xruns_.fetch_add(1, std::memory_order_relaxed);
      if (playback_.Recover(r) < 0) break;
      continue;
    }
    if (r < 0) break;  // the device went away
    // False means that the stop was requested while waiting for the period's time.
    if (!PacePeriod()) break;
    if (!RunPeriod()) break;
  }
  // Every way out of the loop comes here, so StopThread need not use up its waiting time. After an
  // error primed_ stays set until prime(false) is called.
  finished_.Signal();
}

// A PCM without a clock of its own (null, a file) takes every period at once: a live run paces it
// at its rate on the monotonic clock, each period waiting for its time. A period that comes late
// by more than a period starts the count again instead of bursting to catch up.
bool LMAAlsaDevice::PacePeriod() {
  // A PCM with a clock has done its timing in Wait already. The rate is tested because it divides
  // below.
  if (!unclocked_ || rate_ == 0) return true;
  const int64_t periodNs = static_cast<int64_t>(outFrames_) * 1'000'000'000 / rate_;
  // The due time comes from all frames since the start, not from adding up rounded periods, so
  // rounding errors do not accumulate.
  int64_t dueNs = paceStartNs_ + static_cast<int64_t>(pacedFrames_ * 1'000'000'000 / rate_);
  const int64_t now = platform::monotonicNanoseconds();
  // With 10 ms periods and a due time of 50 ms, a call at 55 ms goes on at once and keeps the
  // schedule; one at 61 ms makes that moment the new start.
  if (now > dueNs + periodNs) {
    paceStartNs_ = now;
    pacedFrames_ = 0;
    dueNs = now;
  }
  pacedFrames_ += outFrames_;
  // A due time that has passed does not wait. The wait ends early when quit_ is signalled, and the
  // result then tells run to leave.
  return !quit_.WaitUntil(dueNs);
}

// Moves one period from the capture through the callback to the playback. False means that the
// playback cannot continue; trouble with the capture only gives silent input.
bool LMAAlsaDevice::RunPeriod() {
  const uint32_t frames = outFrames_;
  // 1. The capture period; what a short read leaves is zero.
  if (!inChannelBuffers_.empty()) {
    // Stays 0 when the capture could not be opened, so the callback gets silence for its input
    // channels.
    uint32_t got = 0;
    if (capture_.IsOpen()) {
      long n = capture_.Read(inInterleaved_.data(), frames);
      if (n == -EPIPE || n == -ESTRPIPE) {
        xruns_.fetch_add(1, std::memory_order_relaxed);
        // The period is not read again after the recovery; it counts as silence so that the
        // playback is not delayed.
        capture_.Recover(static_cast<int>(n));
      }
      got = n > 0 ? static_cast<uint32_t>(n) : 0;
    }
    // The input buffers may differ in length from the period. With a period of 512 and inFrames_
    // of 256 the second half is dropped; with 1024 the last 512 samples are zeroed.
    const uint32_t use = std::min(got, inFrames_);
    if (use > 0) FromInterleaved(fromDevice_, inInterleaved_.data(), inChannelBuffers_, channelScratch_.data(), use);
    for (float* b : inChannelBuffers_) std::fill(b + use, b + inFrames_, 0.0f);
  }
  // 2. The block time; 3. the callback.
  if (MidiRing* ring = GetRing()) ring->SetBlockTime(platform::monotonicMicroseconds());
  // A callback that leaves an output untouched then gives silence instead of repeating the
  // previous block.
  std::fill(outMemory_.begin(), outMemory_.end(), 0.0f);
  FillBlock(inChannelBuffers_.data(), inChannels_, outChannelBuffers_.data(), outChannels_, frames, rate_);
  // The block has to carry the input buffers' own length, which can differ from the playback
  // period.
  if (!inChannelBuffers_.empty()) block_.inFrames = inFrames_;
  CallIOProc();
  // 4. To 16-bit interleaved; 5. out.
  ToInterleaved(toDevice_, outChannelBuffers_, outInterleaved_.data(), channelScratch_.data(), frames);
  // A write may take only part of the period, so the loop continues at the first frame not yet
  // taken.
  for (uint32_t done = 0; done < frames;) {
    long w = playback_.Write(outInterleaved_.data() + size_t(done) * outChannels_, frames - done);
    if (w == -EPIPE || w == -ESTRPIPE) {
      xruns_.fetch_add(1, std::memory_order_relaxed);
      // After the recovery the remaining frames are offered again, since done has not moved.
      if (playback_.Recover(static_cast<int>(w)) < 0) return false;
      continue;
    }
    if (w == -EAGAIN || w == 0) {
      // Answers true and gives up the rest of the period: run checks the quit flag and waits on
      // the PCM again, so a stop or a lasting error is handled there.
      if (playback_.Wait(quit_.GetFd(), kWaitMs) < 0 || quitFlag_.load(std::memory_order_acquire)) return true;
      continue;
    }
    if (w < 0) return false;
    done += static_cast<uint32_t>(w);
    written_.fetch_add(static_cast<uint64_t>(w), std::memory_order_release);
  }
  periods_.fetch_add(1, std::memory_order_release);
  return true;
}

// Changes a setting that the buffers or the PCM depend on. field refers to a member of this device
// and is written only after the release, when the thread no longer uses it.
int32_t LMAAlsaDevice::Restart(uint32_t& field, uint32_t value) {
  // Read first, because the release clears primed_.
  const bool wasPrimed = primed_;
  acquire(false);
  field = value;
  int32_t result = acquire(true);
  // If the start fails, the device stays acquired with the new value and is not put back to the
  // old one.
  if (result == 0 && wasPrimed) result = prime(true);
  return result;
}

std::string LMAAlsaDevice::portName(uint8_t direction, uint32_t index) const {
  const std::string device =
      direction == kPortInput ? (inIndex_ >= 0 ? AlsaDeviceName(capturePcms_[size_t(inIndex_)]) : kNoDevice)
                              : AlsaDeviceName(pcm_);
  // Port numbers in names count from 1: index 0 of the PCM "default" is called "ALSA default 1".
  return device + " " + std::to_string(index + 1);
}

namespace {
// A size query of a property that needs the device acquired.
int32_t NotAcquired(void* writable, uint32_t* size) {
  *size = 0;
  StoreU32(writable, 0);
  return kLMAErrParam;
}
}  // namespace

int32_t LMAAlsaDevice::sizePortsNothing(void* writable, uint32_t* size) {
  // On an acquired device the caller's size and writable values are left as they are.
  return acquired_ ? 0 : NotAcquired(writable, size);
}
int32_t LMAAlsaDevice::getPortsNothing(void*, uint32_t*) { return acquired_ ? 0 : kLMAErrParam; }
int32_t LMAAlsaDevice::setEnabled(void* data, uint32_t* size) {
  return acquired_ ? setPortEnables(data, *size) : kLMAErrParam;
}
// Accepted without effect, and even when the device is not acquired, unlike the handlers around
// it.
int32_t LMAAlsaDevice::setActiveIgnored(void*, uint32_t*) { return 0; }

int32_t LMAAlsaDevice::sizeRates(void* writable, uint32_t* size) {
  return acquired_ ? RateListSize(numRates_, writable, size) : NotAcquired(writable, size);
}
int32_t LMAAlsaDevice::getRates(void* data, uint32_t* size) {
  return acquired_ ? GetRateList(rates_, numRates_, data, size) : kLMAErrParam;
}
int32_t LMAAlsaDevice::getRate(void* data, uint32_t* size) {
  return acquired_ ? GetU32(rate_, data, size) : kLMAErrParam;
}
int32_t LMAAlsaDevice::setRate(void* data, uint32_t* size) {
  // The size is tested before the data is read. A rate of 0 is refused because the latency and the
  // pacing divide by it; other rates are not compared with the probed list.
  if (!acquired_ || *size != 4 || LoadU32(data) == 0) return kLMAErrParam;
  // The restart may replace the rate by the one the PCM took, so a later read can differ from the
  // value set.
  return Restart(rate_, LoadU32(data));
}

int32_t LMAAlsaDevice::sizeBuffer(void* writable, uint32_t* size) {
  return acquired_ ? FixedSize(4, false, writable, size) : NotAcquired(writable, size);
}
int32_t LMAAlsaDevice::getBuffer(void* data, uint32_t* size) {
  return acquired_ ? GetU32(outFrames_, data, size) : kLMAErrParam;
}
int32_t LMAAlsaDevice::setBuffer(void* data, uint32_t* size) { return SetFrames(outFrames_, data, *size, false); }
int32_t LMAAlsaDevice::getInBuffer(void* data, uint32_t* size) {
  return acquired_ ? GetU32(inFrames_, data, size) : kLMAErrParam;
}
int32_t LMAAlsaDevice::setInBuffer(void* data, uint32_t* size) { return SetFrames(inFrames_, data, *size, false); }

// A restart with frames given as such or as milliseconds (trunc(rate x ms x 0.001), ms at least
// 1); 0 frames become 1, more than kMaxFrames are refused.
int32_t LMAAlsaDevice::SetFrames(uint32_t& field, const void* data, uint32_t size, bool milliseconds) {
  if (!acquired_ || size != 4) return kLMAErrParam;
  const uint32_t value = LoadU32(data);
  const double frames =
      milliseconds ? std::trunc(double(rate_) * double(std::max<uint32_t>(value, 1)) * 0.001) : double(value);
  // Compared as a double, before the cast, so that a huge value is refused instead of wrapping to
  // a small one.
  if (frames > kMaxFrames) return kLMAErrParam;
  return Restart(field, std::max<uint32_t>(static_cast<uint32_t>(frames), 1));
}

int32_t LMAAlsaDevice::sizeLatency(void* writable, uint32_t* size) {
  return acquired_ ? FixedSize(4, true, writable, size) : NotAcquired(writable, size);
}
int32_t LMAAlsaDevice::getLatency(void* data, uint32_t* size) {
  // The product is formed in 64 bits and the result is cut down, so a value may not read back as
  // it was set: 3 ms at 44100 Hz become 132 frames, which read as 2 ms.
  return acquired_ ? GetU32(static_cast<uint32_t>(uint64_t(outFrames_) * 1000 / rate_), data, size) : kLMAErrParam;
}
int32_t LMAAlsaDevice::setLatency(void* data, uint32_t* size) { return SetFrames(outFrames_, data, *size, true); }
int32_t LMAAlsaDevice::getInLatency(void* data, uint32_t* size) {
  if (!acquired_) return kLMAErrParam;
  return GetU32(static_cast<uint32_t>(std::trunc(double(inFrames_) / rate_ * 1000.0)), data, size);
}
int32_t LMAAlsaDevice::setInLatency(void* data, uint32_t* size) { return SetFrames(inFrames_, data, *size, true); }

int32_t LMAAlsaDevice::sizeInList(void* writable, uint32_t* size) {
  // One record more than there are capture PCMs, for the "no device" choice: two PCMs need 204
  // bytes. The list does not require an acquired device.
  return FixedSize(kInRecordSize * (static_cast<uint32_t>(capturePcms_.size()) + 1), false, writable, size);
}
int32_t LMAAlsaDevice::getInList(void* data, uint32_t* size) {
  const uint32_t need = kInRecordSize * (static_cast<uint32_t>(capturePcms_.size()) + 1);
  if (*size < need) return kLMAErrParam;
  auto* b = static_cast<uint8_t*>(data);
  StoreInRecord(b, -1, kNoDevice);
  // Each record carries its position in capturePcms_, the index that setInDevice expects back.
  for (size_t i = 0; i < capturePcms_.size(); ++i)
    StoreInRecord(b + kInRecordSize * (i + 1), static_cast<int32_t>(i), AlsaDeviceName(capturePcms_[i]));
  *size = need;
  return 0;
}

// Stops and releases; a record of 68 bytes chooses the capture PCM of its index (-1: none, an
// index the list lacks: none and kLMAErrNotAvailable), any other size chooses none; then the
// device is acquired and started again as it was.
int32_t LMAAlsaDevice::setInDevice(void* data, uint32_t* size) {
  // Both are noted before the release, which clears them.
  const bool wasAcquired = acquired_, wasPrimed = primed_;
  if (wasAcquired) acquire(false);
  int32_t result = 0;
  inIndex_ = -1;
  if (*size == kInRecordSize) {
    // Only the index of the record counts; the name in it is not compared.
    const auto index = static_cast<int32_t>(LoadU32(data));
    if (index >= 0 && size_t(index) < capturePcms_.size()) inIndex_ = index;
    else if (index != -1) result = kLMAErrNotAvailable;
  }
  if (wasAcquired) {
    int32_t r = acquire(true);
    if (r == 0 && wasPrimed) r = prime(true);
    // An index the list lacks stays the reported error, even when the restart without an input
    // succeeds.
    if (result == 0) result = r;
  }
  return result;
}

int32_t LMAAlsaDevice::getActiveInDevice(void* data, uint32_t* size) {
  if (*size < kInRecordSize) return kLMAErrParam;
  StoreInRecord(static_cast<uint8_t*>(data), inIndex_,
                inIndex_ >= 0 ? AlsaDeviceName(capturePcms_[size_t(inIndex_)]) : kNoDevice);
  *size = kInRecordSize;
  return 0;
}

// Frames heard so far: those written minus those still queued.
int32_t LMAAlsaDevice::getPlayPosition(void* data, uint32_t* size) {
  if (!primed_ || *size < 4) return kLMAErrParam;
  const long delay = playback_.Delay();
  if (delay < 0) {
    StoreU32(data, 0);
    *size = 4;
    return kLMAErrNotAvailable;
  }
  // Pairs with the release in RunPeriod, since the service thread advances the count while this is
  // called from outside it.
  const uint64_t written = written_.load(std::memory_order_acquire);
  const uint64_t queued = static_cast<uint64_t>(delay);
  // With 4800 frames written and 960 queued the position is 3840. The comparison keeps the
  // unsigned difference from wrapping below zero; the result has 32 bits and starts over after
  // 4294967296 frames, about a day at 48000 Hz.
  return GetU32(static_cast<uint32_t>(written > queued ? written - queued : 0), data, size);
}

void EnumerateAlsaDevices(const std::vector<std::string>& extraPcms, std::vector<std::unique_ptr<LMADevice>>& devices) {
  std::vector<std::string> playback, capture;
  for (const platform::AlsaPcmHint& hint : platform::ListAlsaPcms()) {
    // A PCM that can do both goes into both lists.
    if (hint.playback) playback.push_back(hint.name);
    if (hint.capture) capture.push_back(hint.name);
  }
  for (const std::string& name : extraPcms) {
    if (name.empty()) continue;
    // Extra names are offered for both directions without a probe; one that is listed already is
    // not added twice, so a PCM does not become two devices.
    if (std::find(playback.begin(), playback.end(), name) == playback.end()) playback.push_back(name);
    if (std::find(capture.begin(), capture.end(), name) == capture.end()) capture.push_back(name);
  }
  // Each playback PCM becomes a device with its own copy of the whole capture list. A PCM that
  // only captures gets no device and appears just as an input choice.
  for (const std::string& name : playback) devices.push_back(std::make_unique<LMAAlsaDevice>(name, capture));
}

}  // namespace VM::XJ
