// The one MIDI device of the driver layer: every MIDI input and output port of a port backend.
// Short messages are stamped and written into the MIDI input ring; system-exclusive messages
// are assembled per port and reported through the notification callback.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "xj/LMADevice.h"
#include "xj/MidiPortBackend.h"

namespace VM::XJ {

class LMAMidiDevice;

class LMAMidiPort {
 public:
  LMAMidiPort(uint32_t number, IMidiPortBackend& backend) : number_(number), backend_(backend) {}
  virtual ~LMAMidiPort() = default;
  LMAMidiPort(const LMAMidiPort&) = delete;
  LMAMidiPort& operator=(const LMAMidiPort&) = delete;
  // Opening or closing to the current state succeeds at once.
  virtual bool open(bool on) = 0;
  bool isOpen() const { return open_; }
  // The port's name, at most 32 characters; "Error" when the backend cannot tell it.
  virtual std::string getName() const = 0;
  uint32_t GetNumber() const { return number_; }

 protected:
  bool open_ = false;          // open flag
  uint32_t number_;            // the backend's port number
  IMidiPortBackend& backend_;
};

class LMAMidiInPort final : public LMAMidiPort, private IMidiInputHandler {
 public:
  static constexpr int32_t kSysExCapacity = 32768;

  LMAMidiInPort(uint32_t number, IMidiPortBackend& backend, LMAMidiDevice& device)
      : LMAMidiPort(number, backend), device_(device) {}
  ~LMAMidiInPort() override { open(false); }
  bool open(bool on) override;
  std::string getName() const override;

  // The system-exclusive assembler over one chunk of bytes (the delivery thread).
  void AssembleSysEx(const uint8_t* bytes, uint32_t length);

 private:
  void OnInputOpen() override;
  void OnInputData(uint32_t message, uint32_t stampMs) override;
  void OnInputSysEx(const uint8_t* bytes, uint32_t length) override { AssembleSysEx(bytes, length); }

  LMAMidiDevice& device_;                 // owning device
  std::unique_ptr<uint8_t[]> sysEx_;      // kSysExCapacity bytes while open
  int32_t sysExLength_ = 0;               // bytes collected so far
  bool inSysEx_ = false;                  // inside a system-exclusive message
  std::atomic<bool> started_{false};      // the input has started (the time below is valid)
  std::atomic<uint32_t> startTime_{0};    // clock milliseconds when the input started
};

class LMAMidiOutPort final : public LMAMidiPort {
 public:
  using LMAMidiPort::LMAMidiPort;
  ~LMAMidiOutPort() override { open(false); }
  bool open(bool on) override;
  std::string getName() const override;
  // Sends only a three-byte message through an open port.
  bool send(const uint8_t* bytes, uint32_t length);
};

class LMAMidiDevice final : public LMADevice {
 public:
  static constexpr const char* kName = "MIDI";

  // notify: the manager's notification-callback field (the callback may be installed later).
  LMAMidiDevice(std::unique_ptr<IMidiPortBackend> backend, const LMANotifyProc* notify);
  ~LMAMidiDevice() override;

  int32_t sendMidi(const MidiEventRecord* record) override;
  int32_t acquire(bool on) override;
  bool isAcquired() const override { return acquired_; }
  int32_t prime(bool on) override;
  bool isPrimed() const override { return primed_.load(std::memory_order_acquire); }

  // Called by an input port on its delivery thread.
  virtual void onShortMessage(uint32_t port, const uint8_t* bytes, uint32_t length, uint32_t timeMs);
  virtual void onSysEx(uint32_t port, const uint8_t* bytes, uint32_t length);

  IMidiPortBackend& GetBackend() { return *backend_; }

 private:
  uint32_t portCount(uint8_t direction) const override;
  void portFlags(uint8_t direction, uint32_t index, uint8_t& active, uint8_t& enabled) const override;
  std::string portName(uint8_t direction, uint32_t index) const override;
  int32_t switchPort(uint8_t direction, uint32_t index, uint8_t active, uint8_t enabled) override;
  LMAMidiPort& port(uint8_t direction, uint32_t index) const;

  int32_t sizeName(void* writable, uint32_t* size);
  int32_t getNameProperty(void* data, uint32_t* size);
  int32_t sizePorts(void* writable, uint32_t* size);
  int32_t getPorts(void* data, uint32_t* size);
  int32_t setPorts(void* data, uint32_t* size);

  std::unique_ptr<IMidiPortBackend> backend_;
  const LMANotifyProc* notify_;                        // the manager's callback field
  std::vector<std::unique_ptr<LMAMidiInPort>> inputs_;
  std::vector<std::unique_ptr<LMAMidiOutPort>> outputs_;
  bool acquired_ = false;
  std::atomic<bool> primed_{false};
};

}  // namespace VM::XJ
