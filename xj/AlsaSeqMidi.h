// The MIDI device's ports on the ALSA sequencer: one client "quorbel" with an input and an
// output port of its own. The inputs are the readable ports of other clients, the outputs
// their writable ones, listed at each acquire. Opening an input subscribes our input port to
// it; a reader thread polls the sequencer and hands what arrives to the open input's handler.
// Without a sequencer the backend has no ports.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/AlsaPcm.h"
#include "platform/AlsaSeq.h"
#include "qb/Thread.h"
#include "xj/MidiPortBackend.h"

namespace VM::XJ {

// Why the last sequencer backend created has no ports ("no ALSA sequencer (...)"), for a
// program to show where MIDI ports are asked for or listed; empty when it opened. Any thread.
std::string AlsaSequencerNotice();

class AlsaSeqMidiBackend final : public IMidiPortBackend, private VM::QB::Thread {
 public:
  static constexpr const char* kClientName = "quorbel";

  // Opens the sequencer `device`; when that fails, no ports, and AlsaSequencerNotice says why.
  explicit AlsaSeqMidiBackend(const std::string& device = "default");
  // The same over a sequencer of the caller's (a stand-in in tests).
  AlsaSeqMidiBackend(std::unique_ptr<platform::AlsaSequencer> seq, const std::string& device);
  ~AlsaSeqMidiBackend() override;

  bool HasSequencer() const { return seq_->IsOpen(); }
  // Our own client's ports (where a peer sends to and reads from).
  platform::AlsaSeqAddress GetInputPort() const { return seq_->GetInputPort(); }
  platform::AlsaSeqAddress GetOutputPort() const { return seq_->GetOutputPort(); }
  bool IsReaderRunning() const { return !hasNoHandle(); }

  void ListPorts() override;
  uint32_t GetNumInputs() override { return static_cast<uint32_t>(inputs_.size()); }
  uint32_t GetNumOutputs() override { return static_cast<uint32_t>(outputs_.size()); }
  bool GetInputName(uint32_t port, std::string& name) override;
  bool GetOutputName(uint32_t port, std::string& name) override;
  // Fails when the port has gone away since the list was built.
  bool OpenInput(uint32_t port, IMidiInputHandler* handler) override;
  void CloseInput(uint32_t port) override;
  bool OpenOutput(uint32_t port) override;
  void CloseOutput(uint32_t port) override;
  bool SendShort(uint32_t port, const uint8_t bytes[3]) override;
  // CLOCK_MONOTONIC in milliseconds.
  uint32_t GetTimeMs() override;

 private:
  struct InputSlot {
    std::atomic<IMidiInputHandler*> handler{nullptr};  // while the input is open
    std::atomic<uint32_t> openedAt{0};                  // clock when it opened
  };

  void run() override;  // the reader
  void Deliver(const platform::AlsaSeqInput& in);
  void StartReader();
  void StopReader();
  // Takes the handler away and waits until the reader has left it.
  void Unpublish(uint32_t port);

  std::unique_ptr<platform::AlsaSequencer> seq_;
  platform::PollWake stop_;                              // ends the reader
  std::vector<pollfd> fds_;                              // the sequencer's, then stop_'s
  std::vector<platform::AlsaSeqPortInfo> inputs_;        // fixed while the reader runs
  std::vector<platform::AlsaSeqPortInfo> outputs_;
  std::unique_ptr<InputSlot[]> slots_;                   // one per input
  std::unique_ptr<std::atomic<bool>[]> outputOpen_;      // one per output
  std::atomic<bool> delivering_{false};                  // the reader is inside a handler
};

}  // namespace VM::XJ
