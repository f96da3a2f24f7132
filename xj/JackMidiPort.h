// The MIDI device's "JACK midi_in" input: listed while a JACK device exists, it delivers the
// JACK MIDI input of an acquired and primed JACK device while switched on. Its events come in
// with the JACK blocks, stamped at their frames; like every input they are read at the
// blocks' 1 ms resolution, so a JACK MIDI event lands on the 1 ms grid of its block.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "xj/MidiPortBackend.h"

namespace VM::XJ {

constexpr const char* kJackMidiInputName = "JACK midi_in";

// The MIDI device's port number of the switched-on input, or -1 while it is off (any thread).
int32_t JackMidiInputPort();

// Kept by the JACK devices' constructors and destructors: whether one exists.
void CountJackDevice(int delta);
bool JackDeviceExists();

// The MIDI device's ports: those of another backend, then "JACK midi_in" while a JACK device
// exists (as of the last ListPorts).
class JackMidiPortBackend final : public IMidiPortBackend {
 public:
  explicit JackMidiPortBackend(std::unique_ptr<IMidiPortBackend> inner);
  ~JackMidiPortBackend() override;

  void ListPorts() override;
  uint32_t GetNumInputs() override;
  uint32_t GetNumOutputs() override { return inner_->GetNumOutputs(); }
  bool GetInputName(uint32_t port, std::string& name) override;
  bool GetOutputName(uint32_t port, std::string& name) override { return inner_->GetOutputName(port, name); }
  bool OpenInput(uint32_t port, IMidiInputHandler* handler) override;
  void CloseInput(uint32_t port) override;
  bool OpenOutput(uint32_t port) override { return inner_->OpenOutput(port); }
  void CloseOutput(uint32_t port) override { inner_->CloseOutput(port); }
  bool SendShort(uint32_t port, const uint8_t bytes[3]) override { return inner_->SendShort(port, bytes); }
  uint32_t GetTimeMs() override { return inner_->GetTimeMs(); }

 private:
  bool IsJackPort(uint32_t port) { return jack_ && port == inner_->GetNumInputs(); }

  std::unique_ptr<IMidiPortBackend> inner_;
  bool jack_ = false;   // "JACK midi_in" is listed
};

// Switches the listed MIDI device's "JACK midi_in" on or off (acquiring the MIDI device when
// needed). kLMAErrDevice without a MIDI device or without the port.
int32_t SwitchJackMidiInput(bool on);

}  // namespace VM::XJ
