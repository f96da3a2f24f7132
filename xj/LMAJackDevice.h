// The low-latency callback device on JACK: one client of a JACK server whose buffer switch is
// the device's block. Its MIDI input port writes into the MIDI input ring.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/JackClient.h"
#include "xj/LMAAudioDevice.h"

namespace VM::XJ {

// What the JACK device tells its user besides the blocks (a thread of the JACK library).
class IJackDeviceEvents {
 public:
  virtual ~IJackDeviceEvents() = default;
  virtual void JackRateChanged(int32_t rate) {}
  // The server went away; no block follows.
  virtual void JackShutdown(const std::string& reason) {}
};

class LMAJackDevice final : public LMAAudioDevice, private platform::IJackCallback {
 public:
  static constexpr const char* kName = "JACK";

  LMAJackDevice();
  ~LMAJackDevice() override;

  // While not acquired: the client's name, server and ports, and whether priming connects
  // them to the physical ports.
  void Configure(const platform::JackClientOptions& options, bool connectPhysical);
  void SetEvents(IJackDeviceEvents* events) { events_ = events; }

  // Opens the client (kLMAErrDevice with GetLastError when it cannot) or closes it.
  int32_t acquire(bool on) override;
  bool isAcquired() const override { return client_.IsOpen(); }
  // Activates (and connects) the client, or deactivates it.
  int32_t prime(bool on) override;
  bool isPrimed() const override { return client_.IsActive(); }

  const std::string& GetLastError() const { return error_; }
  platform::JackClient& GetClient() { return client_; }

 private:
  void Process(const platform::JackBlock& block) override;
  void SampleRateChanged(int32_t rate) override;
  void ServerShutdown(const std::string& reason) override;

  std::string portName(uint8_t direction, uint32_t index) const override;
  uint32_t streamFrames() const override { return static_cast<uint32_t>(client_.GetBufferSize()); }
  uint32_t streamRate() const override { return static_cast<uint32_t>(client_.GetSampleRate()); }

  int32_t sizeRates(void* writable, uint32_t* size);
  int32_t getRates(void* data, uint32_t* size);
  int32_t getRate(void* data, uint32_t* size);
  int32_t setRate(void* data, uint32_t* size);
  int32_t sizeU32(void* writable, uint32_t* size);
  int32_t getBufferSize(void* data, uint32_t* size);
  int32_t getLatency(void* data, uint32_t* size);

  platform::JackClientOptions options_;
  bool connectPhysical_ = true;
  IJackDeviceEvents* events_ = nullptr;          // never changed while primed
  platform::JackClient client_;
  std::string error_;                             // why the last acquire or prime failed
  std::atomic<uint64_t> framesRun_{0};            // frames switched since priming
  std::atomic<uint64_t> startUs_{0};              // the monotonic clock at priming
};

}  // namespace VM::XJ
