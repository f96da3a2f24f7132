// The in-process MIDI loopback.
#include "xj/LoopbackMidi.h"

namespace VM::XJ {

// Emulates MIDI ports inside the process: a short message sent on an open output is stamped and
// handed to the handler of the same-numbered input, if that is open. One mutex guards the port
// states and stays held while data is delivered; it is not recursive, so a handler must not call
// the locking methods from there. Inputs and outputs share one state vector sized for the larger
// count, so a port is checked against the count of its own direction.
LoopbackMidiBackend::LoopbackMidiBackend(uint32_t inputs, uint32_t outputs)
    : inputs_(inputs), outputs_(outputs), state_(inputs > outputs ? inputs : outputs) {}

bool LoopbackMidiBackend::GetInputName(uint32_t port, std::string& name) {
  if (port >= inputs_) return false;
  name = "Loopback In " + std::to_string(port + 1);
  return true;
}

bool LoopbackMidiBackend::GetOutputName(uint32_t port, std::string& name) {
  if (port >= outputs_) return false;
  name = "Loopback Out " + std::to_string(port + 1);
  return true;
}

bool LoopbackMidiBackend::OpenInput(uint32_t port, IMidiInputHandler* handler) {
  IMidiInputHandler* opened = nullptr;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (port >= inputs_ || handler == nullptr) return false;
    Port& p = state_[port];
    // An armed failure is used up here, so the following open can succeed; a call refused above
    // leaves it armed.
    if (p.failInput) return p.failInput = false, false;
    p.handler = opened = handler;
    p.openedAt = GetTimeMs();
  }
  if (!holdStart_) opened->OnInputOpen();
  return true;
}

void LoopbackMidiBackend::StartInput(uint32_t port) {
  std::lock_guard<std::mutex> guard(lock_);
  if (port < inputs_ && state_[port].handler != nullptr) {
    // Moves the stamp base to the real start, so time spent held does not count in later stamps.
    state_[port].openedAt = GetTimeMs();
    state_[port].handler->OnInputOpen();
  }
}

// Waits for a delivery in progress, so no data reaches the old handler once this has returned.
void LoopbackMidiBackend::CloseInput(uint32_t port) {
  std::lock_guard<std::mutex> guard(lock_);
  if (port < inputs_) state_[port].handler = nullptr;
}

bool LoopbackMidiBackend::OpenOutput(uint32_t port) {
  std::lock_guard<std::mutex> guard(lock_);
  if (port >= outputs_) return false;
  Port& p = state_[port];
  if (p.failOutput) return p.failOutput = false, false;
  p.outputOpen = true;
  return true;
}

void LoopbackMidiBackend::CloseOutput(uint32_t port) {
  std::lock_guard<std::mutex> guard(lock_);
  if (port < outputs_) state_[port].outputOpen = false;
}

// True means the output was open, even if no input took the message. With the input opened at 1000
// ms and the clock at 1025, the stamp is 25; bytes 90 3C 64 (hex) travel as 0x643C90.
bool LoopbackMidiBackend::SendShort(uint32_t port, const uint8_t bytes[3]) {
  uint32_t stamp = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (port >= outputs_ || !state_[port].outputOpen) return false;
    stamp = GetTimeMs() - state_[port].openedAt;
  }
  // The lock must be released by now, because DeliverShort takes it again.
  DeliverShort(port, uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16, stamp);
  return true;
}

void LoopbackMidiBackend::DeliverShort(uint32_t port, uint32_t message, uint32_t stampMs) {
  // Delivery holds the lock, as a driver's callback runs until its close is done.
  std::lock_guard<std::mutex> guard(lock_);
  if (port < inputs_ && state_[port].handler != nullptr) state_[port].handler->OnInputData(message, stampMs);
}

void LoopbackMidiBackend::DeliverSysEx(uint32_t port, const uint8_t* bytes, uint32_t length) {
  std::lock_guard<std::mutex> guard(lock_);
  if (port < inputs_ && state_[port].handler != nullptr) state_[port].handler->OnInputSysEx(bytes, length);
}

void LoopbackMidiBackend::FailNextOpen(uint32_t port, bool input) {
  std::lock_guard<std::mutex> guard(lock_);
  if (port >= (input ? inputs_ : outputs_)) return;
  (input ? state_[port].failInput : state_[port].failOutput) = true;
}

}  // namespace VM::XJ
