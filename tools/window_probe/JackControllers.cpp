// Sends MIDI controller messages into a JACK MIDI input port, as a hardware controller behind a
// MIDI interface would: one client with one MIDI output, connected to the port, writing the
// messages one per block, then closing once they are out.
//
//   jack_controllers PORT CHANNEL CONTROLLER VALUE...
//   Exit status 0 when every message went out, 1 otherwise (with the reason on standard error).
#include <jack/jack.h>
#include <jack/midiport.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Sender {
  jack_port_t* port = nullptr;
  std::vector<unsigned char> values;
  unsigned char status = 0xB0, controller = 0;
  std::atomic<bool> connected{false};
  std::atomic<size_t> sent{0};
};

int Process(jack_nframes_t frames, void* arg) {
  auto* s = static_cast<Sender*>(arg);
  void* buffer = jack_port_get_buffer(s->port, frames);
  jack_midi_clear_buffer(buffer);
  const size_t at = s->sent.load(std::memory_order_relaxed);
  // Nothing before the connection is made: a message written then would reach no one.
  if (s->connected.load(std::memory_order_acquire) && at < s->values.size()) {
    const unsigned char message[3] = {s->status, s->controller, s->values[at]};
    if (jack_midi_event_write(buffer, 0, message, sizeof message) == 0) s->sent.store(at + 1, std::memory_order_release);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: jack_controllers PORT CHANNEL CONTROLLER VALUE...\n");
    return 1;
  }
  Sender s;
  s.status = static_cast<unsigned char>(0xB0 | (std::atoi(argv[2]) & 0x0F));
  s.controller = static_cast<unsigned char>(std::atoi(argv[3]) & 0x7F);
  for (int i = 4; i < argc; ++i) s.values.push_back(static_cast<unsigned char>(std::atoi(argv[i]) & 0x7F));
  jack_status_t status{};
  jack_client_t* client = jack_client_open("controllers", JackNoStartServer, &status);
  if (client == nullptr) {
    std::fprintf(stderr, "jack_controllers: no JACK server (status %d)\n", static_cast<int>(status));
    return 1;
  }
  s.port = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  jack_set_process_callback(client, Process, &s);
  if (s.port == nullptr || jack_activate(client) != 0) {
    std::fprintf(stderr, "jack_controllers: the MIDI output cannot be made\n");
    jack_client_close(client);
    return 1;
  }
  const std::string from = std::string(jack_get_client_name(client)) + ":out";
  if (jack_connect(client, from.c_str(), argv[1]) != 0) {
    std::fprintf(stderr, "jack_controllers: %s cannot be connected\n", argv[1]);
    jack_client_close(client);
    return 1;
  }
  s.connected.store(true, std::memory_order_release);
  // The messages go out one per block; at most 10 s.
  for (int i = 0; i < 1000 && s.sent.load(std::memory_order_acquire) < s.values.size(); ++i) usleep(10000);
  const bool all = s.sent.load() == s.values.size();
  // One block more, so the last message is read before the connection goes.
  usleep(100000);
  jack_client_close(client);
  if (!all) std::fprintf(stderr, "jack_controllers: the messages did not all go out\n");
  return all ? 0 : 1;
}
