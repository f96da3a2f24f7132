// The program's use of the listed JACK device: its blocks go through the program's bridge, each
// one engine block, with the block's MIDI input (the JACK MIDI port, through the MIDI input
// ring) at its frames.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "app/ProgramBridge.h"
#include "platform/JackClient.h"
#include "xj/LMAJackDevice.h"

class TAudioEngine;

namespace app {

struct JackDeviceOptions {
  std::string clientName = "quorbel";
  std::string serverName;        // empty: JACK_DEFAULT_SERVER, else "default"
  int32_t numInputs = 2;         // engine input channels
  int32_t numOutputs = 2;        // engine output channels
  bool connectPhysical = true;   // outputs to the playback ports, capture ports and MIDI sources in
};

class JackDevice final : private VM::XJ::IJackDeviceEvents {
 public:
  explicit JackDevice(TAudioEngine& engine);
  ~JackDevice() override;
  JackDevice(const JackDevice&) = delete;
  JackDevice& operator=(const JackDevice&) = delete;

  // Control thread. Takes the JACK device of the device list and joins the server with it
  // (never starts one); its rate is then GetSampleRate, which the ensemble must run at before
  // Start. Fails when the list has no JACK device or another user holds it.
  bool Open(const JackDeviceOptions& options, std::string& error);
  // Control thread, while not running: who hears of each block before the engine runs it
  // (null: nobody); a block left silent for a structure change is heard of too, so what the
  // listener queues for it plays with the next block.
  void SetListener(IBridgeBlockListener* listener) {
    if (!IsRunning()) listener_ = listener;
  }
  // Starts the blocks: the bridge runs at the server's rate, the engine is told that audio
  // runs, the client is activated and, when asked, connected. Fails when not open, after a
  // shutdown, or when the engine's rate is not the server's.
  bool Start(std::string& error);
  // Stops the blocks; when it returns no block runs.
  void Stop();
  void Close();

  bool IsOpen() const { return device_ != nullptr && GetClient().IsOpen(); }
  bool IsRunning() const { return device_ != nullptr && GetClient().IsActive(); }
  int32_t GetSampleRate() const { return GetClient().GetSampleRate(); }
  int32_t GetBufferSize() const { return GetClient().GetBufferSize(); }
  // Set when the server went away; no block follows. The reason is the server's.
  bool WasShutDown() const { return GetClient().WasShutDown(); }
  std::string GetShutdownReason() const;
  // True once the server's rate differs from the one the device started with; blocks are
  // silent until the device is started again at the new rate.
  bool HasRateChanged() const { return rateChanged_.load(std::memory_order_acquire); }

  // Frames the server switched and blocks left silent (the engine's structure was being
  // changed under the bridge lock, or the rates differ). Any thread.
  uint64_t GetProcessedFrames() const { return GetClient().GetProcessedFrames(); }
  uint64_t GetSilentBlocks() const;

  // The device's client (a closed one while no device is held).
  platform::JackClient& GetClient() const;

 private:
  void JackRateChanged(int32_t rate) override;
  void JackShutdown(const std::string& reason) override;

  TAudioEngine& engine_;
  VM::XJ::LMAJackDevice* device_ = nullptr;     // the listed device while held (control thread)
  uint32_t id_ = 0;                             // its id
  IBridgeBlockListener* listener_ = nullptr;    // never changed while running
  uint64_t silentBase_ = 0;                     // the bridge's silent blocks when opened
  std::atomic<int32_t> startedRate_{0};         // the rate the engine runs at (0: not started)
  std::atomic<bool> rateChanged_{false};
  mutable std::mutex reasonLock_;               // the shutdown reason (never taken by a block)
  std::string reason_;
};

}  // namespace app
