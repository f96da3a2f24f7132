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
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "osc/OSCQueues.h"
#include "platform/JackClient.h"

namespace {

int16_t ToSample(float v) {
  const float c = std::clamp(v, -1.0f, 32767.0f / 32768.0f);
  return static_cast<int16_t>(std::lrint(c * 32768.0f));
}

// One recorded frame, as the file stores it.
struct Frame {
  int16_t left = 0, right = 0;
};

// The blocks go to the main thread through a lock-free ring of frames (over five seconds at
// 192000 Hz), made before the client exists; the client's stop lets a block in progress end.
struct Recorder : platform::IJackCallback {
  Recorder() : ring(1u << 20, Frame{}) {}
  void Process(const platform::JackBlock& block) override {
    const auto frames = static_cast<uint32_t>(block.frames);
    // A whole block or nothing: a full ring loses the block, never half a frame.
    if (ring.freePlaces() < frames) return;
    for (uint32_t f = 0; f < frames; ++f) ring.push({ToSample(block.inputs[0][f]), ToSample(block.inputs[1][f])});
  }
  void ServerShutdown(const std::string&) override { serverGone.store(true); }

  TOSCRing<Frame> ring;
  std::atomic<bool> serverGone{false};
};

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
  Recorder r;
  platform::JackClient client;
  platform::JackClientOptions options;
  options.clientName = "recorder";
  options.numOutputs = 0;
  options.midiInput = false;
  std::string error;
  if (!client.Open(options, &r, error)) {
    std::fprintf(stderr, "jack_recorder: %s\n", error.c_str());
    return 1;
  }
  const auto rate = static_cast<uint32_t>(client.GetSampleRate());
  FILE* out = std::fopen(argv[1], "wb");
  unsigned char h[44];
  Header(h, rate, 0);
  if (out == nullptr || std::fwrite(h, 1, sizeof h, out) != sizeof h || !client.Activate(error)) {
    std::fprintf(stderr, "jack_recorder: the recording cannot be set up %s\n", error.c_str());
    if (out != nullptr) std::fclose(out);
    client.Close();
    return 1;
  }
  if (!client.Connect(argv[2], client.GetInputPortName(0), error) ||
      !client.Connect(argv[3], client.GetInputPortName(1), error)) {
    std::fprintf(stderr, "jack_recorder: %s\n", error.c_str());
    std::fclose(out);
    client.Close();
    return 1;
  }
  std::printf("rate %u\n", rate);
  std::fflush(stdout);
  uint32_t bytes = 0;
  bool written = true;
  Frame block[1024];
  // Writes what the ring holds now (not what comes in meanwhile, so that the stop is seen even
  // when the blocks come faster than the file takes them).
  const auto drain = [&] {
    for (uint32_t left = r.ring.waiting(); left > 0;) {
      uint32_t n = 0;
      while (n < left && n < 1024 && r.ring.pop(block[n])) ++n;
      if (n == 0) break;
      written = written && std::fwrite(block, sizeof(Frame), n, out) == n;
      bytes += n * static_cast<uint32_t>(sizeof(Frame));
      left -= n;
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
  client.Deactivate();
  drain();
  Header(h, rate, bytes);
  written = written && std::fseek(out, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof h, out) == sizeof h;
  written = std::fclose(out) == 0 && written;
  client.Close();
  if (!written) std::fprintf(stderr, "jack_recorder: %s cannot be written\n", argv[1]);
  return written ? 0 : 1;
}
