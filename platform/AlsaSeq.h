// AlsaSeq: one client of the ALSA sequencer with one input port and one output port of its
// own: the list of other clients' ports, subscribing our input to them, reading what arrives
// as MIDI wire bytes and sending wire bytes to a port. Without the ALSA library (or without the
// kernel's sequencer device) every open fails with a negative error code.
#pragma once

#include <poll.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct AlsaSeqAddress {
  int client = -1;
  int port = -1;
  bool operator==(const AlsaSeqAddress&) const = default;
};

// The destination "every subscriber of the sending port".
constexpr AlsaSeqAddress kAlsaSeqSubscribers{254, 253};

// A port of another client, named "client:port" as the sequencer's clients and ports name
// themselves.
struct AlsaSeqPortInfo {
  AlsaSeqAddress address;
  std::string name;
};

// One event read, decoded into wire bytes.
struct AlsaSeqInput {
  static constexpr uint32_t kMaxShortBytes = 12;  // a 14-bit or (N)RPN controller: four messages
  enum class Kind { kOther, kShort, kSysEx };
  Kind kind = Kind::kOther;
  AlsaSeqAddress source;
  uint8_t bytes[kMaxShortBytes] = {};  // kShort: whole messages, each with its status byte
  uint32_t length = 0;                 // kShort: bytes used; kSysEx: bytes at sysEx
  const uint8_t* sysEx = nullptr;    // kSysEx: a chunk, valid until the next Read
};

// The operations are virtual so that a test can stand in for the kernel's sequencer.
class AlsaSequencer {
 public:
  AlsaSequencer() = default;
  virtual ~AlsaSequencer();  // closes
  AlsaSequencer(const AlsaSequencer&) = delete;
  AlsaSequencer& operator=(const AlsaSequencer&) = delete;

  // Opens the sequencer `device` ("default") for input and output, non-blocking, as client
  // `clientName`, with an input port other clients may write to and an output port they may
  // read from. 0 or a negative error code (-ENOENT without the kernel's sequencer).
  virtual int Open(const std::string& device, const std::string& clientName);
  virtual void Close();
  virtual bool IsOpen() const { return seq_ != nullptr; }
  virtual int GetClientId() const { return client_; }
  virtual AlsaSeqAddress GetInputPort() const { return {client_, inPort_}; }
  virtual AlsaSeqAddress GetOutputPort() const { return {client_, outPort_}; }

  // The subscribable ports of other clients (the system client and our own left out):
  // readable ones (sources for our input) or writable ones (destinations of our output).
  virtual std::vector<AlsaSeqPortInfo> ListPorts(bool readable) const;
  virtual bool PortExists(AlsaSeqAddress port) const;

  // Subscribes our input port to `source` / ends it; 0 or a negative error code.
  virtual int ConnectFrom(AlsaSeqAddress source);
  virtual int DisconnectFrom(AlsaSeqAddress source);

  // Encodes whole messages of wire bytes (short messages, system-exclusive messages in chunks)
  // into events and sends them at once from our output port to `dest`. Neither allocates nor locks; one thread
  // at a time. 0 or a negative error code.
  virtual int Send(AlsaSeqAddress dest, const uint8_t* bytes, uint32_t length);

  // The descriptors to poll for input (POLLIN).
  virtual std::vector<pollfd> GetPollFds() const;
  // Reads one pending event without waiting: 1 read, 0 none pending, or a negative error.
  // Neither allocates nor locks; one thread at a time.
  virtual int Read(AlsaSeqInput& out);

 private:
  void* seq_ = nullptr;        // snd_seq_t
  void* decoder_ = nullptr;    // snd_midi_event_t of Read
  void* encoder_ = nullptr;    // snd_midi_event_t of Send
  int client_ = -1;
  int inPort_ = -1;
  int outPort_ = -1;
};

}  // namespace platform
