// Test support: an in-process MIDI port backend, N inputs and N outputs, output k wired to input
// k, stamped by a clock its owner drives. The MIDI tests run through it, with no sequencer or
// hardware.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "xj/MidiPortBackend.h"

namespace VM::XJ {

class LoopbackMidiBackend final : public IMidiPortBackend {
 public:
  explicit LoopbackMidiBackend(uint32_t ports) : LoopbackMidiBackend(ports, ports) {}
  // Output k reaches input k where both exist.
  LoopbackMidiBackend(uint32_t inputs, uint32_t outputs);

  uint32_t GetNumInputs() override { return inputs_; }
  uint32_t GetNumOutputs() override { return outputs_; }
  bool GetInputName(uint32_t port, std::string& name) override;
  bool GetOutputName(uint32_t port, std::string& name) override;
  bool OpenInput(uint32_t port, IMidiInputHandler* handler) override;
  void CloseInput(uint32_t port) override;
  bool OpenOutput(uint32_t port) override;
  void CloseOutput(uint32_t port) override;
  // Delivers the message at input `port` (when open), stamped with the clock now.
  bool SendShort(uint32_t port, const uint8_t bytes[3]) override;
  uint32_t GetTimeMs() override { return now_.load(std::memory_order_acquire); }

  // The clock (milliseconds) the stamps count in.
  void SetTimeMs(uint32_t now) { now_.store(now, std::memory_order_release); }
  // What a port's driver would deliver: a short message with a stamp of its own, or a chunk of
  // system-exclusive bytes. Ignored while the input is closed.
  void DeliverShort(uint32_t port, uint32_t message, uint32_t stampMs);
  void DeliverSysEx(uint32_t port, const uint8_t* bytes, uint32_t length);
  // While held, an input that opens is not started until StartInput (a driver that is slow to
  // start).
  void HoldStart(bool hold) { holdStart_ = hold; }
  void StartInput(uint32_t port);
  // Makes the next open of a port fail (tests of a failing switch).
  void FailNextOpen(uint32_t port, bool input);

 private:
  struct Port {
    IMidiInputHandler* handler = nullptr;  // the open input's handler
    uint32_t openedAt = 0;                 // clock when the input opened
    bool outputOpen = false;
    bool failInput = false, failOutput = false;
  };
  uint32_t inputs_, outputs_;
  std::vector<Port> state_;   // per port number below the larger count
  std::mutex lock_;          // guards state_ against a delivering thread
  std::atomic<uint32_t> now_{0};
  bool holdStart_ = false;
};

inline LoopbackMidiBackend::LoopbackMidiBackend(uint32_t inputs, uint32_t outputs)
    : inputs_(inputs), outputs_(outputs), state_(inputs > outputs ? inputs : outputs) {}

inline bool LoopbackMidiBackend::GetInputName(uint32_t port, std::string& name) {
  if (port >= inputs_) return false;
  name = "Loopback In " + std::to_string(port + 1);
  return true;
}

inline bool LoopbackMidiBackend::GetOutputName(uint32_t port, std::string& name) {
  if (port >= outputs_) return false;
  name = "Loopback Out " + std::to_string(port + 1);
  return true;
}

inline bool LoopbackMidiBackend::OpenInput(uint32_t port, IMidiInputHandler* handler) {
  IMidiInputHandler* opened = nullptr;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (port >= inputs_ || handler == nullptr) return false;
    Port& p = state_[port];
    if (p.failInput) return p.failInput = false, false;
    p.handler = opened = handler;
    p.openedAt = GetTimeMs();
  }
  if (!holdStart_) opened->OnInputOpen();
  return true;
}

inline void LoopbackMidiBackend::StartInput(uint32_t port) {
  std::lock_guard<std::mutex> guard(lock_);
  if (port < inputs_ && state_[port].handler != nullptr) {
    state_[port].openedAt = GetTimeMs();
    state_[port].handler->OnInputOpen();
  }
}

inline void LoopbackMidiBackend::CloseInput(uint32_t port) {
  std::lock_guard<std::mutex> guard(lock_);
  if (port < inputs_) state_[port].handler = nullptr;
}

inline bool LoopbackMidiBackend::OpenOutput(uint32_t port) {
  std::lock_guard<std::mutex> guard(lock_);
  if (port >= outputs_) return false;
  Port& p = state_[port];
  if (p.failOutput) return p.failOutput = false, false;
  p.outputOpen = true;
  return true;
}

inline void LoopbackMidiBackend::CloseOutput(uint32_t port) {
  std::lock_guard<std::mutex> guard(lock_);
  if (port < outputs_) state_[port].outputOpen = false;
}

inline bool LoopbackMidiBackend::SendShort(uint32_t port, const uint8_t bytes[3]) {
  uint32_t stamp = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (port >= outputs_ || !state_[port].outputOpen) return false;
    stamp = GetTimeMs() - state_[port].openedAt;
  }
  DeliverShort(port, uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16, stamp);
  return true;
}

inline void LoopbackMidiBackend::DeliverShort(uint32_t port, uint32_t message, uint32_t stampMs) {
  // Delivery holds the lock, as a driver's callback runs until its close is done.
  std::lock_guard<std::mutex> guard(lock_);
  if (port < inputs_ && state_[port].handler != nullptr) state_[port].handler->OnInputData(message, stampMs);
}

inline void LoopbackMidiBackend::DeliverSysEx(uint32_t port, const uint8_t* bytes, uint32_t length) {
  std::lock_guard<std::mutex> guard(lock_);
  if (port < inputs_ && state_[port].handler != nullptr) state_[port].handler->OnInputSysEx(bytes, length);
}

inline void LoopbackMidiBackend::FailNextOpen(uint32_t port, bool input) {
  std::lock_guard<std::mutex> guard(lock_);
  if (port >= (input ? inputs_ : outputs_)) return;
  (input ? state_[port].failInput : state_[port].failOutput) = true;
}

}  // namespace VM::XJ
