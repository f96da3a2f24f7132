// The ALSA sequencer port backend and its reader thread.
#include "xj/AlsaSeqMidi.h"

#include <poll.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/MidiMessage.h"

namespace VM::XJ {

namespace {

constexpr uint8_t kActiveSensing = 0xFE;

std::mutex gNoticeMutex;
std::string gNotice;

void SetNotice(std::string text) {
  std::lock_guard<std::mutex> lock(gNoticeMutex);
  gNotice = std::move(text);
}

}  // namespace

std::string AlsaSequencerNotice() {
  std::lock_guard<std::mutex> lock(gNoticeMutex);
  return gNotice;
}

AlsaSeqMidiBackend::AlsaSeqMidiBackend(const std::string& device)
    : AlsaSeqMidiBackend(std::make_unique<platform::AlsaSequencer>(), device) {}

AlsaSeqMidiBackend::AlsaSeqMidiBackend(std::unique_ptr<platform::AlsaSequencer> seq, const std::string& device)
    : seq_(std::move(seq)) {
  const int r = seq_->Open(device, kClientName);
  if (r < 0) {
    SetNotice("no ALSA sequencer (" + platform::AlsaErrorText(r) + "); the MIDI device has no sequencer ports");
    return;
  }
  SetNotice({});
  fds_ = seq_->GetPollFds();
  fds_.push_back(pollfd{stop_.GetFd(), POLLIN, 0});
  StartReader();
}

AlsaSeqMidiBackend::~AlsaSeqMidiBackend() {
  StopReader();
  seq_->Close();
}

void AlsaSeqMidiBackend::StartReader() {
  if (!seq_->IsOpen() || !hasNoHandle()) return;
  stop_.Clear();
  if (!start(VM::QB::ThreadPriorityValue(kLevelTimeCritical), 0))
    platform::debugOutput("MIDI: the sequencer's reader thread could not start\n");
}

void AlsaSeqMidiBackend::StopReader() {
  if (hasNoHandle()) return;
  stop_.Signal();
  waitForExit();
  closeHandle();
  stop_.Clear();
}

void AlsaSeqMidiBackend::ListPorts() {
  // The reader maps sources through the input list: it stops while the lists change.
  StopReader();
  for (uint32_t i = 0; i < inputs_.size(); ++i) CloseInput(i);
  inputs_.clear();
  outputs_.clear();
  if (seq_->IsOpen()) {
    inputs_ = seq_->ListPorts(true);
    outputs_ = seq_->ListPorts(false);
  }
  slots_ = std::make_unique<InputSlot[]>(inputs_.size());
  outputOpen_ = std::make_unique<std::atomic<bool>[]>(outputs_.size());
  for (size_t i = 0; i < outputs_.size(); ++i) outputOpen_[i].store(false);
  StartReader();
}

bool AlsaSeqMidiBackend::GetInputName(uint32_t port, std::string& name) {
  if (port >= inputs_.size()) return false;
  name = inputs_[port].name;
  return true;
}

bool AlsaSeqMidiBackend::GetOutputName(uint32_t port, std::string& name) {
  if (port >= outputs_.size()) return false;
  name = outputs_[port].name;
  return true;
}

bool AlsaSeqMidiBackend::OpenInput(uint32_t port, IMidiInputHandler* handler) {
  if (port >= inputs_.size() || handler == nullptr) return false;
  InputSlot& slot = slots_[port];
  if (slot.handler.load() != nullptr) return slot.handler.load() == handler;
  const int r = seq_->ConnectFrom(inputs_[port].address);
  if (r < 0) {
    platform::debugOutput("MIDI: cannot subscribe to " + inputs_[port].name + " (" + platform::AlsaErrorText(r) +
                          ")\n");
    return false;
  }
  // The subscription is the start: stamps count from it, and what comes before the handler is
  // in place is dropped.
  slot.openedAt.store(GetTimeMs());
  handler->OnInputOpen();
  slot.handler.store(handler);
  return true;
}

void AlsaSeqMidiBackend::Unpublish(uint32_t port) {
  slots_[port].handler.store(nullptr);
  // Sequentially consistent with the reader's flag then handler: either it sees no handler,
  // or this sees it delivering and waits.
  while (delivering_.load()) std::this_thread::yield();
}

void AlsaSeqMidiBackend::CloseInput(uint32_t port) {
  if (port >= inputs_.size() || slots_[port].handler.load() == nullptr) return;
  seq_->DisconnectFrom(inputs_[port].address);  // fails harmlessly when the port went away
  Unpublish(port);
}

bool AlsaSeqMidiBackend::OpenOutput(uint32_t port) {
  if (port >= outputs_.size()) return false;
  if (!seq_->PortExists(outputs_[port].address)) {
    platform::debugOutput("MIDI: the output " + outputs_[port].name + " has gone away\n");
    return false;
  }
  outputOpen_[port].store(true);
  return true;
}

void AlsaSeqMidiBackend::CloseOutput(uint32_t port) {
  if (port < outputs_.size()) outputOpen_[port].store(false);
}

bool AlsaSeqMidiBackend::SendShort(uint32_t port, const uint8_t bytes[3]) {
  if (port >= outputs_.size() || !outputOpen_[port].load(std::memory_order_acquire)) return false;
  // Only the message's own bytes: the zeros after a one-byte message would otherwise be read
  // as a message of their own.
  const uint32_t length = platform::MidiMessageLength(bytes[0]);
  return length != 0 && seq_->Send(outputs_[port].address, bytes, length) == 0;
}

uint32_t AlsaSeqMidiBackend::GetTimeMs() { return static_cast<uint32_t>(platform::monotonicMicroseconds() / 1000); }

void AlsaSeqMidiBackend::run() {
  VM::QB::NameCallingThread("midi input");
  // Nothing here allocates or locks: the descriptors, lists and slots exist before the start.
  const nfds_t count = fds_.size();
  pollfd* fds = fds_.data();
  for (;;) {
    const int n = poll(fds, count, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n >= 0 && (fds[count - 1].revents & POLLIN) != 0) return;  // asked to stop
    bool failed = n < 0;
    for (nfds_t i = 0; i + 1 < count; ++i) failed = failed || (fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    platform::AlsaSeqInput in;
    int r = 0;
    while (!failed && (r = seq_->Read(in)) > 0) Deliver(in);
    if (failed || (r < 0 && r != -EAGAIN)) {
      platform::debugOutput("MIDI: the sequencer failed; its inputs deliver nothing more\n");
      return;
    }
  }
}

void AlsaSeqMidiBackend::Deliver(const platform::AlsaSeqInput& in) {
  using Kind = platform::AlsaSeqInput::Kind;
  if (in.kind == Kind::kOther) return;
  for (uint32_t i = 0; i < inputs_.size(); ++i) {
    if (!(inputs_[i].address == in.source)) continue;
    InputSlot& slot = slots_[i];
    delivering_.store(true);
    if (IMidiInputHandler* handler = slot.handler.load()) {
      if (in.kind == Kind::kSysEx) {
        handler->OnInputSysEx(in.sysEx, in.length);
      } else {
        // One event may decode to several messages (a 14-bit controller), each with its status.
        const uint32_t stamp = GetTimeMs() - slot.openedAt.load();
        uint32_t at = 0;
        while (at < in.length) {
          const uint32_t length = platform::MidiMessageLength(in.bytes[at]);
          if (length == 0 || at + length > in.length) break;
          uint32_t message = 0;
          for (uint32_t k = 0; k < length; ++k) message |= uint32_t(in.bytes[at + k]) << (8 * k);
          if (in.bytes[at] != kActiveSensing) handler->OnInputData(message, stamp);
          at += length;
        }
      }
    }
    delivering_.store(false);
    return;
  }
}

}  // namespace VM::XJ
