// The low-latency callback device on JACK: one client of a JACK server whose buffer switch is
// the device's block. Its MIDI input port writes into the MIDI input ring while the MIDI
// device's "JACK midi_in" is on.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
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

// Settings: the server to join ("" for JACK_DEFAULT_SERVER, else "default"), the audio ports
// of each direction (2 when unset, at most kMaxJackPorts), and whether priming connects the
// ports to the physical ones (1 when unset).
constexpr const char* kJackServerSetting = "XJ JackServer";
constexpr const char* kJackPortsSetting = "XJ JackPorts";
constexpr const char* kJackConnectSetting = "XJ JackConnect";
constexpr int32_t kMaxJackPorts = 16;

// "JACK", or "JACK (server)" for a server the settings name.
std::string JackDeviceName(const std::string& server);

// Whether a JACK server answers (without starting one); else why not.
bool ProbeJackServer(const std::string& server, std::string& error);
// The JACK family of the device list: one device when the stored server answers, none
// otherwise.
void EnumerateJackDevices(std::vector<std::unique_ptr<LMADevice>>& devices);

class LMAJackDevice final : public LMAAudioDevice, private platform::IJackCallback {
 public:
  static constexpr const char* kName = "JACK";

  // The device of one server ("" for the default one).
  explicit LMAJackDevice(const std::string& server = "");
  ~LMAJackDevice() override;

  // While not acquired: the client's name, server (none named: the device's own) and ports,
  // and whether priming connects them to the physical ports (also only when "XJ JackConnect"
  // allows it). A stored
  // "XJ JackPorts" sets the port counts at acquisition.
  void Configure(const platform::JackClientOptions& options, bool connectPhysical);
  void SetEvents(IJackDeviceEvents* events) { events_ = events; }

  // Opens the client (kLMAErrDevice with GetLastError when it cannot) or closes it.
  int32_t acquire(bool on) override;
  bool isAcquired() const override { return client_.IsOpen(); }
  // Activates (and connects) the client, or deactivates it.
  int32_t prime(bool on) override;
  // Not primed once the server went away: no block follows.
  bool isPrimed() const override { return client_.IsActive() && !client_.WasShutDown(); }

  // Set by an xrun or a buffer-size change (the next blocks follow the new size); taking it
  // clears it. Any thread.
  bool TakeResetRequest() { return resetRequest_.exchange(false, std::memory_order_acq_rel); }

  const std::string& GetLastError() const { return error_; }
  platform::JackClient& GetClient() { return client_; }

 private:
  void Process(const platform::JackBlock& block) override;
  void SampleRateChanged(int32_t rate) override;
  void BufferSizeChanged(int32_t frames) override;
  void Xrun() override;
  void ServerShutdown(const std::string& reason) override;

  // The streams are rebuilt by the first block after priming or after an enable change.
  bool enablesWhilePrimed() const override { return true; }
  void portsSwitched() override;
  void PrepareStreams();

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
  int32_t sizePortsNothing(void* writable, uint32_t* size);
  int32_t getPortsNothing(void* data, uint32_t* size);
  int32_t setEnabled(void* data, uint32_t* size);
  int32_t setActive(void* data, uint32_t* size);

  std::string server_;                            // the server of the device list
  platform::JackClientOptions options_;
  bool connectPhysical_ = true;
  IJackDeviceEvents* events_ = nullptr;          // never changed while primed
  platform::JackClient client_;
  std::string error_;                             // why the last acquire or prime failed
  std::atomic<uint64_t> framesRun_{0};            // frames switched since priming
  std::atomic<uint64_t> startUs_{0};              // the monotonic clock at priming
  std::atomic<bool> resetRequest_{false};
  std::atomic<int32_t> blockFrames_{0};           // the period the blocks have
  // The streams as the control thread last set them (one bit per port), and the request that
  // the next block take them over.
  std::atomic<uint32_t> streamMask_[2] = {0, 0};
  std::atomic<bool> prepare_{true};
  // The audio thread's stream lists and buffer arrays.
  struct Streams {
    std::array<uint32_t, kMaxJackPorts> ports{};
    std::array<float*, kMaxJackPorts> buffers{};
    uint32_t count = 0;
  };
  Streams live_[2];
};

}  // namespace VM::XJ
