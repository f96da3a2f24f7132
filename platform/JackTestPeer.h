// Test support: a second JACK client written straight against libjack, as an independent peer
// of the client under test. Needs the JACK headers (QUORBEL_HAVE_JACK).
#pragma once

#include <jack/jack.h>
#include <jack/midiport.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace platform {

// The signal the peer plays: a function of the server's frame counter, so both sides can
// compute it for any frame.
inline float Ramp(uint32_t frame) { return static_cast<float>(frame % 997) / 997.0f - 0.5f; }

// A second client, written straight against libjack: plays the ramp on "gen", checks what comes
// back on "back" (twice the ramp, from the client under test) and writes a burst of MIDI on
// "midi_out" at fixed offsets in the first block after it is armed.
class JackTestPeer {
 public:
  struct Midi {
    uint32_t frame;
    std::vector<uint8_t> bytes;
  };

  bool Open(std::string& error) {
    jack_status_t status{};
    // A busy server may fail a request now and then (a server error); a few tries, bounded.
    for (int i = 0; i < 5 && client_ == nullptr; ++i) {
      client_ = jack_client_open("peer", JackNoStartServer, &status);
      if (client_ == nullptr && (status & JackServerError)) usleep(100000);
      else break;
    }
    if (client_ == nullptr) return error = "peer cannot connect (status " + std::to_string(status) + ")", false;
    gen_ = jack_port_register(client_, "gen", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    back_ = jack_port_register(client_, "back", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    midi_ = jack_port_register(client_, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client_, [](jack_nframes_t n, void* arg) { return static_cast<JackTestPeer*>(arg)->Process(n); }, this);
    jack_set_xrun_callback(client_, [](void* arg) { return static_cast<JackTestPeer*>(arg)->xruns.fetch_add(1), 0; }, this);
    return jack_activate(client_) == 0 || (error = "peer cannot activate", false);
  }
  ~JackTestPeer() {
    if (client_ != nullptr) jack_client_close(client_);
  }
  std::string Port(const char* short_name) const { return std::string(jack_get_client_name(client_)) + ":" + short_name; }
  jack_client_t* Client() const { return client_; }

  // Control thread: the events go out in the next block; SentAt tells which block that was.
  // Each burst is kept until the peer closes: the process callback may still read one that a
  // later Arm replaced.
  void Arm(std::vector<Midi> events) {
    bursts_.push_back(Burst{std::move(events), ++armedSeq_});
    pending_.store(&bursts_.back(), std::memory_order_release);
  }
  bool Sent() const { return sentSeq_.load(std::memory_order_acquire) == armedSeq_; }
  uint32_t SentAt() const { return sentAt_.load(std::memory_order_acquire); }
  int Written() const { return written_.load(std::memory_order_acquire); }

  std::atomic<bool> checkBack{false};
  std::atomic<int> backMismatch{0}, backBlocks{0}, blocks{0}, gaps{0}, xruns{0};

 private:
  int Process(jack_nframes_t n) {
    const jack_nframes_t t = jack_last_frame_time(client_);
    auto* g = static_cast<float*>(jack_port_get_buffer(gen_, n));
    for (jack_nframes_t i = 0; i < n; ++i) g[i] = Ramp(t + i);
    // The client under test runs after the peer (it reads "gen"), so "back" holds its output
    // of the peer's previous block.
    if (checkBack.load() && hasPrevious_) {
      const auto* b = static_cast<const float*>(jack_port_get_buffer(back_, n));
      for (jack_nframes_t i = 0; i < n; ++i)
        if (b[i] != 2.0f * Ramp(previous_ + i)) backMismatch.fetch_add(1);
      backBlocks.fetch_add(1);
    }
    if (hasPrevious_ && t != previous_ + previousFrames_) gaps.fetch_add(1);
    previous_ = t;
    previousFrames_ = n;
    hasPrevious_ = true;
    void* m = jack_port_get_buffer(midi_, n);
    jack_midi_clear_buffer(m);
    if (const Burst* b = pending_.exchange(nullptr, std::memory_order_acq_rel)) {
      int written = 0;
      for (const Midi& e : b->events)
        if (jack_midi_event_write(m, e.frame, e.bytes.data(), e.bytes.size()) == 0) ++written;
      written_.store(written, std::memory_order_relaxed);
      sentAt_.store(t, std::memory_order_relaxed);
      sentSeq_.store(b->seq, std::memory_order_release);
    }
    blocks.fetch_add(1);
    return 0;
  }

  jack_client_t* client_ = nullptr;
  jack_port_t* gen_ = nullptr;
  jack_port_t* back_ = nullptr;
  jack_port_t* midi_ = nullptr;
  struct Burst {
    std::vector<Midi> events;
    uint64_t seq;
  };
  std::deque<Burst> bursts_;                     // every burst armed (control thread); a deque keeps them in place
  uint64_t armedSeq_ = 0;                        // the last burst armed (control thread)
  std::atomic<const Burst*> pending_{nullptr};   // armed, waiting for the callback
  std::atomic<uint64_t> sentSeq_{0};             // the last burst the callback wrote
  std::atomic<uint32_t> sentAt_{0};
  std::atomic<int> written_{0};
  uint32_t previous_ = 0;    // frame time of the block before (audio thread)
  uint32_t previousFrames_ = 0;  // its frames
  bool hasPrevious_ = false;
};

}  // namespace platform
