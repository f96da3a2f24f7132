// Records two JACK output ports into a 16-bit stereo WAV file, as a recorder listening to the
// program from outside would: one client with two inputs, connected to the ports, at the server's
// rate. The frames are written as they come, so the file's size tells how much is recorded
// ((size - 44) / 4 frames); the header's lengths are set when the recording ends.
//
//   jack_recorder FILE.wav LEFT_PORT RIGHT_PORT STOP_FILE
//   Records until STOP_FILE exists (at most 10 min; until the server goes away or the folder of
//   STOP_FILE is removed, which fails). Prints "rate R" once the ports are
//   connected. Exit status 0 when the recording was written, 1 otherwise (the reason on standard
//   error), 2 for bad arguments.
#include <jack/jack.h>
#include <jack/ringbuffer.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace {

struct Recorder {
  jack_port_t* in[2] = {nullptr, nullptr};
  jack_ringbuffer_t* ring = nullptr;
  std::atomic<bool> serverGone{false};
  // The library stops the client's thread by cancelling it wherever it runs; the stop waits for
  // the block in progress (inBlock) and later blocks pass (stopping).
  std::atomic<bool> stopping{false};
  std::atomic<bool> inBlock{false};
};

void ServerGone(void* arg) { static_cast<Recorder*>(arg)->serverGone.store(true); }

int16_t ToSample(float v) {
  const float c = std::clamp(v, -1.0f, 32767.0f / 32768.0f);
  return static_cast<int16_t>(std::lrint(c * 32768.0f));
}

int Process(jack_nframes_t frames, void* arg) {
  auto* r = static_cast<Recorder*>(arg);
  r->inBlock.store(true);
  if (r->stopping.load()) return r->inBlock.store(false), 0;
  const auto* l = static_cast<const float*>(jack_port_get_buffer(r->in[0], frames));
  const auto* rt = static_cast<const float*>(jack_port_get_buffer(r->in[1], frames));
  // A whole block or nothing: a full ring loses the block, never half a frame.
  if (jack_ringbuffer_write_space(r->ring) >= frames * 4u) {
    for (jack_nframes_t f = 0; f < frames; ++f) {
      const int16_t s[2] = {ToSample(l[f]), ToSample(rt[f])};
      jack_ringbuffer_write(r->ring, reinterpret_cast<const char*>(s), sizeof s);
    }
  }
  r->inBlock.store(false);
  return 0;
}

void Put32(unsigned char* at, uint32_t v) {
  for (int k = 0; k < 4; ++k) at[k] = static_cast<unsigned char>(v >> (8 * k));
}

void Header(unsigned char (&h)[44], uint32_t rate, uint32_t dataBytes) {
  const unsigned char fixed[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                   16, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                   4, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
  std::copy(std::begin(fixed), std::end(fixed), h);
  Put32(h + 4, 36 + dataBytes);
  Put32(h + 24, rate);
  Put32(h + 28, rate * 4);
  Put32(h + 40, dataBytes);
}

bool Exists(const char* path) {
  struct stat s {};
  return stat(path, &s) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: jack_recorder FILE.wav LEFT_PORT RIGHT_PORT STOP_FILE\n");
    return 2;
  }
  jack_status_t status{};
  jack_client_t* client = jack_client_open("recorder", JackNoStartServer, &status);
  if (client == nullptr) {
    std::fprintf(stderr, "jack_recorder: no JACK server (status %d)\n", static_cast<int>(status));
    return 1;
  }
  const uint32_t rate = jack_get_sample_rate(client);
  Recorder r;
  r.ring = jack_ringbuffer_create(static_cast<size_t>(rate) * 4 * 4);
  r.in[0] = jack_port_register(client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  r.in[1] = jack_port_register(client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  FILE* out = std::fopen(argv[1], "wb");
  unsigned char h[44];
  Header(h, rate, 0);
  jack_set_process_callback(client, Process, &r);
  jack_on_shutdown(client, ServerGone, &r);
  if (r.ring == nullptr || r.in[0] == nullptr || r.in[1] == nullptr || out == nullptr ||
      std::fwrite(h, 1, sizeof h, out) != sizeof h || jack_activate(client) != 0) {
    std::fprintf(stderr, "jack_recorder: the recording cannot be set up\n");
    if (out != nullptr) std::fclose(out);
    jack_client_close(client);
    return 1;
  }
  const std::string own = jack_get_client_name(client);
  if (jack_connect(client, argv[2], (own + ":in_1").c_str()) != 0 ||
      jack_connect(client, argv[3], (own + ":in_2").c_str()) != 0) {
    std::fprintf(stderr, "jack_recorder: %s and %s cannot be connected\n", argv[2], argv[3]);
    std::fclose(out);
    jack_client_close(client);
    return 1;
  }
  std::printf("rate %u\n", rate);
  std::fflush(stdout);
  uint32_t bytes = 0;
  bool written = true;
  char block[4096];
  const auto drain = [&] {
    size_t n;
    while ((n = jack_ringbuffer_read(r.ring, block, sizeof block)) > 0) {
      written = written && std::fwrite(block, 1, n, out) == n;
      bytes += static_cast<uint32_t>(n);
    }
    written = written && std::fflush(out) == 0;
  };
  const std::string stop = argv[4];
  const std::string folder = stop.find('/') == std::string::npos ? "." : stop.substr(0, stop.rfind('/') + 1);
  bool stopped = false;
  for (int i = 0; i < 60000 && !stopped; ++i) {
    drain();
    stopped = Exists(stop.c_str());
    if (!stopped && (r.serverGone.load() || !Exists(folder.c_str()))) {
      std::fprintf(stderr, "jack_recorder: the server or the test went away before the stop\n");
      written = false;
      break;
    }
    if (!stopped) usleep(10000);
  }
  if (!r.serverGone.load()) {
    r.stopping.store(true);
    for (int i = 0; i < 2000 && r.inBlock.load(); ++i) usleep(1000);
    jack_deactivate(client);
  }
  drain();
  Header(h, rate, bytes);
  written = written && std::fseek(out, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof h, out) == sizeof h;
  written = std::fclose(out) == 0 && written;
  jack_client_close(client);
  jack_ringbuffer_free(r.ring);
  if (!written) std::fprintf(stderr, "jack_recorder: %s cannot be written\n", argv[1]);
  return written ? 0 : 1;
}
