// AlsaSequencer over alsa-lib; without the library every open fails with -ENOSYS.
#include "platform/AlsaSeq.h"

#include <cerrno>

#include "platform/AlsaPcm.h"

#if QUORBEL_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace platform {

// Carries MIDI between wire bytes and sequencer events for one non-blocking client. Open creates
// the handle, the two ports and two coders, and Close takes them all down again, also after a
// failure halfway. Incoming events are awaited on the descriptors from GetPollFds and then taken
// one at a time by Read until it gives 0. Read works with decoder_ and Send with encoder_, so
// neither disturbs the other's parsing state. Calls on a client that is not open return -EBADFD or
// an empty result.
AlsaSequencer::~AlsaSequencer() { Close(); }

#if QUORBEL_HAVE_ALSA

namespace {

snd_seq_t* Seq(void* p) { return static_cast<snd_seq_t*>(p); }
snd_midi_event_t* Coder(void* p) { return static_cast<snd_midi_event_t*>(p); }

// Bytes the encoder gathers before it sends a system-exclusive chunk.
constexpr size_t kEncodeChunk = 256;
// Room for the events waiting to be read, a long system-exclusive chunk among them.
constexpr size_t kInputBufferBytes = 65536;

}  // namespace

int AlsaSequencer::Open(const std::string& device, const std::string& clientName) {
  Close();
  QuietAlsaLibrary();
  snd_seq_t* seq = nullptr;
  int r = snd_seq_open(&seq, device.c_str(), SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
  if (r < 0) return r;
  // Stored at once, before the remaining steps, so that the Close in the error path finds and
  // frees whatever exists by then.
  seq_ = seq;
  snd_midi_event_t* decoder = nullptr;
  snd_midi_event_t* encoder = nullptr;
  r = snd_seq_set_client_name(seq, clientName.c_str());
  if (r >= 0) r = snd_seq_set_input_buffer_size(seq, kInputBufferBytes);
  // The id goes to the member and to the error check in one step; a negative code left in client_
  // is reset to -1 by Close.
  if (r >= 0) r = client_ = snd_seq_client_id(seq);
  // Capabilities are named from the other clients' side: they write to our input port and, below,
  // read from our output port.
  if (r >= 0)
    r = inPort_ = snd_seq_create_simple_port(seq, "in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                             SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
  if (r >= 0)
    r = outPort_ = snd_seq_create_simple_port(seq, "out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                              SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
  if (r >= 0) r = snd_midi_event_new(0, &decoder);
  // decoder_ is set before the encoder is created, so a failure there still frees the decoder.
  if (r >= 0) decoder_ = decoder, r = snd_midi_event_new(kEncodeChunk, &encoder);
  if (r >= 0) encoder_ = encoder;
  if (r < 0) {
    Close();
    return r;
  }
  // Every decoded message carries its status byte (no running status).
  snd_midi_event_no_status(decoder, 1);
  return 0;
}

void AlsaSequencer::Close() {
  if (decoder_ != nullptr) snd_midi_event_free(Coder(decoder_));
  if (encoder_ != nullptr) snd_midi_event_free(Coder(encoder_));
  if (seq_ != nullptr) snd_seq_close(Seq(seq_));
  seq_ = decoder_ = encoder_ = nullptr;
  client_ = inPort_ = outPort_ = -1;
}

std::vector<AlsaSeqPortInfo> AlsaSequencer::ListPorts(bool readable) const {
  std::vector<AlsaSeqPortInfo> list;
  if (seq_ == nullptr) return list;
  const unsigned need = readable ? SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ
                                 : SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
  snd_seq_client_info_t* clientInfo = nullptr;
  snd_seq_port_info_t* portInfo = nullptr;
  snd_seq_client_info_alloca(&clientInfo);
  snd_seq_port_info_alloca(&portInfo);
  // The query looks for the next client above the given number, so -1 makes it begin with the
  // first.
  snd_seq_client_info_set_client(clientInfo, -1);
  while (snd_seq_query_next_client(Seq(seq_), clientInfo) >= 0) {
    const int client = snd_seq_client_info_get_client(clientInfo);
    // The system client holds the timer and announce ports.
    if (client == SND_SEQ_CLIENT_SYSTEM || client == client_) continue;
    snd_seq_port_info_set_client(portInfo, client);
    // Set back to -1 for each client, or the search would go on from the previous client's last
    // port.
    snd_seq_port_info_set_port(portInfo, -1);
    while (snd_seq_query_next_port(Seq(seq_), portInfo) >= 0) {
      const unsigned caps = snd_seq_port_info_get_capability(portInfo);
      // Both bits of `need` must be present: a port that can be read but not subscribed to is left
      // out, as is one that asks not to be exported.
      if ((caps & need) != need || (caps & SND_SEQ_PORT_CAP_NO_EXPORT) != 0) continue;
      AlsaSeqPortInfo info;
      info.address = {client, snd_seq_port_info_get_port(portInfo)};
      info.name = std::string(snd_seq_client_info_get_name(clientInfo)) + ":" + snd_seq_port_info_get_name(portInfo);
      list.push_back(std::move(info));
    }
  }
  return list;
}

bool AlsaSequencer::PortExists(AlsaSeqAddress port) const {
  if (seq_ == nullptr) return false;
  snd_seq_port_info_t* portInfo = nullptr;
  snd_seq_port_info_alloca(&portInfo);
  // Only the success of the lookup matters; portInfo is scratch space on the stack.
  return snd_seq_get_any_port_info(Seq(seq_), port.client, port.port, portInfo) >= 0;
}

int AlsaSequencer::ConnectFrom(AlsaSeqAddress source) {
  if (seq_ == nullptr) return -EBADFD;
  return snd_seq_connect_from(Seq(seq_), inPort_, source.client, source.port);
}

int AlsaSequencer::DisconnectFrom(AlsaSeqAddress source) {
  if (seq_ == nullptr) return -EBADFD;
  return snd_seq_disconnect_from(Seq(seq_), inPort_, source.client, source.port);
}

int AlsaSequencer::Send(AlsaSeqAddress dest, const uint8_t* bytes, uint32_t length) {
  if (seq_ == nullptr) return -EBADFD;
  // Drops a message left incomplete by an earlier call, whose bytes would otherwise run into this
  // one.
  snd_midi_event_reset_encode(Coder(encoder_));
  while (length > 0) {
    snd_seq_event_t ev;
    snd_seq_ev_clear(&ev);
    // Takes bytes for at most one event. For 90 3C 64 80 3C 00 the first pass uses 3 bytes and
    // sends the note-on, the second the note-off. A system-exclusive message of 600 bytes goes out
    // as 256, 256 and 88. A chunk lies in the encoder's own buffer, so it must be sent before the
    // next encode.
    const long used = snd_midi_event_encode(Coder(encoder_), bytes, length, &ev);
    // Without progress the loop would never end, so 0 bytes used counts as an error. Events
    // already sent by this call stay sent.
    if (used <= 0) return used < 0 ? static_cast<int>(used) : -EINVAL;
    bytes += used;
    length -= static_cast<uint32_t>(used);
    if (ev.type == SND_SEQ_EVENT_NONE) continue;  // more bytes to come
    snd_seq_ev_set_source(&ev, outPort_);
    if (dest == kAlsaSeqSubscribers)
      snd_seq_ev_set_subs(&ev);
    else
      snd_seq_ev_set_dest(&ev, dest.client, dest.port);
    // Direct delivery skips the sequencer's queues, and the direct output below skips the
    // library's output buffer, so no flush is needed.
    snd_seq_ev_set_direct(&ev);
    const int r = snd_seq_event_output_direct(Seq(seq_), &ev);
    if (r < 0) return r;
  }
  return 0;
}

std::vector<pollfd> AlsaSequencer::GetPollFds() const {
  std::vector<pollfd> fds;
  if (seq_ == nullptr) return fds;
  const int n = snd_seq_poll_descriptors_count(Seq(seq_), POLLIN);
  if (n <= 0) return fds;
  fds.resize(static_cast<size_t>(n));
  const int got = snd_seq_poll_descriptors(Seq(seq_), fds.data(), static_cast<unsigned>(n), POLLIN);
  // Cut to the descriptors really filled in, so that no empty entry reaches poll.
  fds.resize(static_cast<size_t>(got > 0 ? got : 0));
  return fds;
}

int AlsaSequencer::Read(AlsaSeqInput& out) {
  if (seq_ == nullptr) return -EBADFD;
  snd_seq_event_t* ev = nullptr;
  const int r = snd_seq_event_input(Seq(seq_), &ev);
  // Cleared before any return below, so a lost or absent event reads as kOther with no bytes
  // instead of showing the previous one.
  out = AlsaSeqInput{};
  if (r == -EAGAIN) return 0;
  if (r == -ENOSPC) return 1;  // the kernel's queue overran: events were lost, reading goes on
  if (r < 0) return r;
  if (ev == nullptr) return 1;
  out.source = {ev->source.client, ev->source.port};
  // System-exclusive data can be far longer than `bytes`, so it is passed as a pointer into the
  // library's input buffer, without a copy or the decoder.
  if (ev->type == SND_SEQ_EVENT_SYSEX) {
    out.kind = AlsaSeqInput::Kind::kSysEx;
    out.sysEx = static_cast<const uint8_t*>(ev->data.ext.ptr);
    out.length = ev->data.ext.len;
    return 1;
  }
  const long n = snd_midi_event_decode(Coder(decoder_), out.bytes, sizeof out.bytes, ev);
  if (n > 0) {
    out.kind = AlsaSeqInput::Kind::kShort;
    out.length = static_cast<uint32_t>(n);
  } else {
    // Events with no MIDI form, such as a subscription notice, end here. Whatever the decoder left
    // in `bytes` is wiped and the source kept; the result is still 1, so the caller reads on.
    out = AlsaSeqInput{};
    out.source = {ev->source.client, ev->source.port};
  }
  return 1;
}

#else  // without ALSA

// seq_ stays null after this, so IsOpen is false and the calls below answer as they would on a
// closed client.
int AlsaSequencer::Open(const std::string&, const std::string&) { return -ENOSYS; }
void AlsaSequencer::Close() {}
std::vector<AlsaSeqPortInfo> AlsaSequencer::ListPorts(bool) const { return {}; }
bool AlsaSequencer::PortExists(AlsaSeqAddress) const { return false; }
int AlsaSequencer::ConnectFrom(AlsaSeqAddress) { return -EBADFD; }
int AlsaSequencer::DisconnectFrom(AlsaSeqAddress) { return -EBADFD; }
int AlsaSequencer::Send(AlsaSeqAddress, const uint8_t*, uint32_t) { return -EBADFD; }
std::vector<pollfd> AlsaSequencer::GetPollFds() const { return {}; }
int AlsaSequencer::Read(AlsaSeqInput&) { return -EBADFD; }

#endif

}  // namespace platform
