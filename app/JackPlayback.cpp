// The JACK run: a listener that plays the phrase into the ensemble.
#include "app/JackPlayback.h"

#include <algorithm>
#include <cmath>

#include "app/EnsemblePlayer.h"
#include "engine/TAudioEngine.h"
#include "platform/DebugOutput.h"

namespace app {
namespace {

// Runs on the audio thread before each block: the phrase's notes due in the block, each at its
// frame. (The MIDI input reaches the ensemble through the bridge.)
class NoteListener final : public IBridgeBlockListener {
 public:
  // Turns the phrase's seconds into whole frames once, before audio starts: 0.5 s at 44100 Hz is
  // frame 22050. The order is kept as given, and BeforeBlock relies on it being by time.
  NoteListener(EnsemblePlayer& player, const std::vector<MidiNoteEvent>& phrase, int32_t rate) : player_(player) {
    events_.reserve(phrase.size());
    for (const MidiNoteEvent& e : phrase)
      events_.push_back({static_cast<int64_t>(std::llround(e.seconds * rate)), e.on, e.note, e.velocity});
  }

  // Plays the events from next_ up to, but not including, the block's end. With position_ 256 and
  // 256 frames, an event at frame 300 plays at 44, while one at 512 waits for the next block as
  // its frame 0.
  void BeforeBlock(int32_t frames) override {
    const int64_t end = position_ + frames;
    for (; next_ < events_.size() && events_[next_].frame < end; ++next_) {
      const Event& e = events_[next_];
      // An event whose frame has already passed plays at the start of this block rather than at a
      // negative offset.
      const int32_t at = static_cast<int32_t>(std::max<int64_t>(0, e.frame - position_));
      if (e.on) player_.NoteOn(e.note, e.velocity, at);
      else player_.NoteOff(e.note, at);
    }
    position_ = end;
  }

 private:
  struct Event {
    int64_t frame;
    bool on;
    int32_t note, velocity;
  };
  EnsemblePlayer& player_;
  std::vector<Event> events_;
  size_t next_ = 0;        // audio thread
  int64_t position_ = 0;   // frames played (audio thread)
};

}  // namespace

int PlayThroughJack(TEnsemble& ensemble, const std::vector<MidiNoteEvent>& phrase, const JackDeviceOptions& options,
                    const std::atomic<bool>& stop, const std::string& what, std::ostream& out, std::ostream& err,
                    const std::function<bool(std::string& error)>& prepared) {
  TAudioEngine* engine = GetAudioEngine(&ensemble);
  if (engine == nullptr) {
    err << "quorbel: no audio engine\n";
    return 1;
  }
  JackDevice device(*engine);
  std::string error;
  EnsemblePlayer player;
  // Open comes first because Prepare needs the server's rate; the first failure skips the rest and
  // leaves its message in error.
  if (!device.Open(options, error) || !player.Prepare(ensemble, device.GetSampleRate(), error) ||
      (prepared && !prepared(error))) {
    err << "quorbel: " << error << "\n";
    return 1;
  }
  NoteListener listener(player, phrase, device.GetSampleRate());
  // Must precede Start, which hands the listener to the bridge; a running device ignores
  // SetListener.
  device.SetListener(&listener);
  if (!device.Start(error)) {
    err << "quorbel: " << error << "\n";
    return 1;
  }
  out << "quorbel: playing " << what << " through JACK as \"" << device.GetClient().GetClientName() << "\" at "
      << device.GetSampleRate() << " Hz, " << device.GetBufferSize() << " frames a block; Ctrl+C stops\n"
      << std::flush;
  while (!stop.load() && !device.WasShutDown() && !device.HasRateChanged()) platform::sleepMs(20);
  // Read before Close, after which GetClient gives a closed client instead of this run's.
  const bool lost = device.WasShutDown();
  const bool rateChanged = device.HasRateChanged();
  const uint64_t frames = device.GetProcessedFrames();
  const int32_t rate = device.GetSampleRate();
  // The listener and player are destroyed before the device, so the blocks have to end here, while
  // both still exist.
  device.Close();
  if (lost) {
    // The reason is kept in the device itself, so it outlasts Close.
    const std::string reason = device.GetShutdownReason();
    err << "quorbel: the JACK server has gone away" << (reason.empty() ? "" : ": " + reason) << "\n";
    return 1;
  }
  if (rateChanged) {
    err << "quorbel: the JACK server changed its sample rate\n";
    return 1;
  }
  // Whole seconds, rounded down: 479999 frames at 48000 Hz print 9.
  out << "quorbel: stopped after " << (rate > 0 ? frames / static_cast<uint64_t>(rate) : 0) << " s\n";
  return 0;
}

}  // namespace app
