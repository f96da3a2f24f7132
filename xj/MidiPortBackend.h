// What the MIDI device needs of the machine's MIDI ports: list them, open and close them, send
// three bytes, tell their names and the clock of the records. An ALSA sequencer backend and the
// in-process loopback implement it.
#pragma once

#include <cstdint>
#include <string>

namespace VM::XJ {

// What an open input port is told, on the backend's delivery thread (one thread per port at
// most; never inside Open or Close of the same port).
class IMidiInputHandler {
 public:
  virtual ~IMidiInputHandler() = default;
  // The input has started; stamps count from now.
  virtual void OnInputOpen() = 0;
  // One short message: its bytes packed as status | data1 << 8 | data2 << 16, and its stamp in
  // milliseconds since the input started.
  virtual void OnInputData(uint32_t message, uint32_t stampMs) = 0;
  // A chunk of system-exclusive bytes in wire order (any chunking).
  virtual void OnInputSysEx(const uint8_t* bytes, uint32_t length) = 0;
};

class IMidiPortBackend {
 public:
  virtual ~IMidiPortBackend() = default;
  // Builds the port lists anew (the device's acquire, with every port closed); ports are
  // numbered in list order from here on.
  virtual void ListPorts() {}
  virtual uint32_t GetNumInputs() = 0;
  virtual uint32_t GetNumOutputs() = 0;
  // The port's name (at most 32 characters are used); false when it cannot be told.
  virtual bool GetInputName(uint32_t port, std::string& name) = 0;
  virtual bool GetOutputName(uint32_t port, std::string& name) = 0;
  // Opens and starts an input; its data goes to the handler until CloseInput returns.
  virtual bool OpenInput(uint32_t port, IMidiInputHandler* handler) = 0;
  virtual void CloseInput(uint32_t port) = 0;
  virtual bool OpenOutput(uint32_t port) = 0;
  virtual void CloseOutput(uint32_t port) = 0;
  // Sends a three-byte short message through an open output.
  virtual bool SendShort(uint32_t port, const uint8_t bytes[3]) = 0;
  // The clock of the records in milliseconds (any thread).
  virtual uint32_t GetTimeMs() = 0;
};

}  // namespace VM::XJ
