// The wave device on ALSA: one playback PCM, optionally paired with a capture PCM. Its worker
// thread runs the blocks: wait until the playback takes a period, read the capture period,
// call the per-block callback, write the output. Two periods alternate in the PCM's buffer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/AlsaPcm.h"
#include "qb/Thread.h"
#include "xj/LMAAudioDevice.h"
#include "xj/dsp/SampleConverter.h"

namespace VM::XJ {

class LMAAlsaDevice final : public LMAAudioDevice, private VM::QB::Thread {
 public:
  static constexpr uint32_t kNumRates = 10;
  static const uint32_t kProbeRates[kNumRates];  // the rates probed, in "SampleRateList" order
  static constexpr uint32_t kMaxChannels = 16;
  static constexpr uint32_t kDefaultRate = 44100;
  static constexpr uint32_t kDefaultFrames = 4096;
  static constexpr uint32_t kMaxFrames = 1u << 20;    // a bound for block buffers
  static constexpr int kStopWaitMs = 5000;

  // The playback PCM's name and the capture PCMs the device offers ("AudioInDeviceList").
  LMAAlsaDevice(std::string pcm, std::vector<std::string> capturePcms);
  ~LMAAlsaDevice() override;

  int32_t acquire(bool on) override;
  bool isAcquired() const override { return acquired_; }
  int32_t prime(bool on) override;
  bool isPrimed() const override { return primed_; }

  const std::string& GetPcmName() const { return pcm_; }
  // The playback PCM runs faster than real time (no clock of its own: null, a file); known
  // once acquired.
  bool IsUnclocked() const { return unclocked_; }
  // Counters of the running stream (any thread): frames written since priming, periods run
  // and the xruns recovered from.
  uint64_t GetFramesWritten() const { return written_.load(std::memory_order_acquire); }
  uint64_t GetPeriods() const { return periods_.load(std::memory_order_acquire); }
  uint64_t GetXruns() const { return xruns_.load(std::memory_order_acquire); }

 private:
  void run() override;  // the service loop
  bool RunPeriod();     // one block; false when the stream cannot go on
  bool PacePeriod();    // waits for the period's time on an unclocked PCM; false when told to stop
  void StopThread();
  int32_t Restart(uint32_t& field, uint32_t value);
  int32_t SetFrames(uint32_t& field, const void* data, uint32_t size, bool milliseconds);

  std::string portName(uint8_t direction, uint32_t index) const override;
  uint32_t streamFrames() const override { return outFrames_; }
  uint32_t streamRate() const override { return rate_; }

  int32_t sizePortsNothing(void* writable, uint32_t* size);
  int32_t getPortsNothing(void* data, uint32_t* size);
  int32_t setEnabled(void* data, uint32_t* size);
  int32_t setActiveIgnored(void* data, uint32_t* size);
  int32_t sizeRates(void* writable, uint32_t* size);
  int32_t getRates(void* data, uint32_t* size);
  int32_t getRate(void* data, uint32_t* size);
  int32_t setRate(void* data, uint32_t* size);
  int32_t sizeBuffer(void* writable, uint32_t* size);
  int32_t getBuffer(void* data, uint32_t* size);
  int32_t setBuffer(void* data, uint32_t* size);
  int32_t getInBuffer(void* data, uint32_t* size);
  int32_t setInBuffer(void* data, uint32_t* size);
  int32_t sizeLatency(void* writable, uint32_t* size);
  int32_t getLatency(void* data, uint32_t* size);
  int32_t setLatency(void* data, uint32_t* size);
  int32_t getInLatency(void* data, uint32_t* size);
  int32_t setInLatency(void* data, uint32_t* size);
  int32_t sizeInList(void* writable, uint32_t* size);
  int32_t getInList(void* data, uint32_t* size);
  int32_t setInDevice(void* data, uint32_t* size);
  int32_t getActiveInDevice(void* data, uint32_t* size);
  int32_t getPlayPosition(void* data, uint32_t* size);

  std::string pcm_;                        // the playback PCM
  std::vector<std::string> capturePcms_;   // the capture PCMs offered
  int32_t inIndex_ = -1;                   // the chosen capture PCM, -1: none
  uint32_t rate_ = kDefaultRate;           // Hz
  uint32_t outFrames_ = kDefaultFrames;    // output buffer frames: the block size
  uint32_t inFrames_ = kDefaultFrames;     // input buffer frames
  bool acquired_ = false;
  bool primed_ = false;
  bool unclocked_ = false;  // the probe's finding at acquire
  uint32_t rates_[kNumRates] = {};         // the accepted rates
  uint32_t numRates_ = 0;
  uint32_t outChannels_ = 2, inChannels_ = 2;

  // While acquired: the block buffers (one per channel) and the interleaved periods.
  std::vector<float> outMemory_, inMemory_;
  std::vector<float*> outChannelBuffers_, inChannelBuffers_;
  std::vector<int16_t> outInterleaved_, inInterleaved_, channelScratch_;
  SampleConverter toDevice_, fromDevice_;  // float <-> int16, per channel or per stereo pair

  // While primed.
  platform::AlsaPcm playback_, capture_;
  platform::PollWake quit_, finished_;
  std::atomic<bool> quitFlag_{false};
  std::atomic<uint64_t> written_{0}, periods_{0}, xruns_{0};
  // The pace of an unclocked PCM (service thread): the periods since paceStartNs_ (monotonic
  // clock) in frames.
  int64_t paceStartNs_ = 0;
  uint64_t pacedFrames_ = 0;
};

// The family's enumerator: one device per playback PCM the configuration lists, then one per
// name of `extraPcms` the list lacks (a PCM named in the settings or on the command line);
// every device offers the capture PCMs listed, then those extra names the list lacks.
void EnumerateAlsaDevices(const std::vector<std::string>& extraPcms, std::vector<std::unique_ptr<LMADevice>>& devices);

// The device name of a PCM: "ALSA " and the PCM's name.
std::string AlsaDeviceName(const std::string& pcm);

}  // namespace VM::XJ
