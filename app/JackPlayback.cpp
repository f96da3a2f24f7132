// The JACK run: a listener that plays the phrase and the MIDI input into the ensemble's voices.
#include "app/JackPlayback.h"

#include <cmath>

#include "app/EnsemblePlayer.h"
#include "engine/MidiInput.h"
#include "engine/TAudioEngine.h"
#include "platform/DebugOutput.h"

namespace app {
namespace {

// The ensemble's port id for the JACK MIDI input (0 is the computer keyboard and file player).
constexpr int32_t kJackMidiPort = 1;

// Runs on the audio thread before each block. The MIDI input's messages go to the engine's
// block MIDI input at their frames, which dispatches them to the ensemble. The demo's one-voice
// instruments have no note sources, so the phrase's notes and the input's note messages also
// go to the note adapter (at the block start), then the voices' gains move.
class NoteListener final : public IJackDeviceListener {
 public:
  NoteListener(EnsemblePlayer& player, EngineMidiInput& midi, const std::vector<MidiNoteEvent>& phrase, int32_t rate)
      : player_(player), midi_(midi) {
    events_.reserve(phrase.size());
    for (const MidiNoteEvent& e : phrase)
      events_.push_back({static_cast<int64_t>(std::llround(e.seconds * rate)), e.on, e.note, e.velocity});
  }

  void BeforeBlock(const platform::JackMidiEvent* midi, int32_t count, int32_t frames) override {
    const int64_t end = position_ + frames;
    for (; next_ < events_.size() && events_[next_].frame < end; ++next_) {
      const Event& e = events_[next_];
      if (e.on) player_.NoteOn(e.note, e.velocity);
      else player_.NoteOff(e.note);
    }
    for (int32_t i = 0; i < count; ++i) {
      const uint32_t size = midi[i].size;
      const uint8_t* b = midi[i].data;
      // Short messages only: system-exclusive data and active sensing are not dispatched.
      if (size == 0 || size > 3 || b[0] < 0x80 || b[0] == 0xF0 || b[0] == 0xF7 || b[0] == 0xFE) continue;
      const uint8_t d1 = size > 1 ? b[1] & 0x7F : 0, d2 = size > 2 ? b[2] & 0x7F : 0;
      midi_.Add(static_cast<int32_t>(midi[i].frame), kJackMidiPort, b[0], d1, d2);
      const uint8_t kind = b[0] & 0xF0;
      if (size < 3) continue;
      if (kind == 0x90 && d2 > 0) player_.NoteOn(d1, d2);
      else if (kind == 0x80 || kind == 0x90) player_.NoteOff(d1);
    }
    player_.Block(frames);
    position_ = end;
  }

 private:
  struct Event {
    int64_t frame;
    bool on;
    int32_t note, velocity;
  };
  EnsemblePlayer& player_;
  EngineMidiInput& midi_;
  std::vector<Event> events_;
  size_t next_ = 0;        // audio thread
  int64_t position_ = 0;   // frames played (audio thread)
};

}  // namespace

int PlayThroughJack(TEnsemble& ensemble, const std::vector<MidiNoteEvent>& phrase, const JackDeviceOptions& options,
                    const std::atomic<bool>& stop, const std::string& what, std::ostream& out, std::ostream& err) {
  TAudioEngine* engine = GetAudioEngine(&ensemble);
  if (engine == nullptr) {
    err << "quorbel: no audio engine\n";
    return 1;
  }
  JackDevice device(*engine);
  std::string error;
  EnsemblePlayer player;
  if (!device.Open(options, error) || !player.Prepare(ensemble, device.GetSampleRate(), error)) {
    err << "quorbel: " << error << "\n";
    return 1;
  }
  // The block MIDI input runs in front of the engine's other hooks while the device plays.
  IEngineHooks* previousHooks = &engine->GetHooks();
  EngineMidiInput midi(previousHooks);
  NoteListener listener(player, midi, phrase, device.GetSampleRate());
  device.SetListener(&listener);
  engine->SetHooks(&midi);
  if (!device.Start(error)) {
    engine->SetHooks(previousHooks);
    err << "quorbel: " << error << "\n";
    return 1;
  }
  out << "quorbel: playing " << what << " through JACK as \"" << device.GetClient().GetClientName() << "\" at "
      << device.GetSampleRate() << " Hz, " << device.GetBufferSize() << " frames a block; Ctrl+C stops\n"
      << std::flush;
  while (!stop.load() && !device.WasShutDown() && !device.HasRateChanged()) platform::sleepMs(20);
  const bool lost = device.WasShutDown();
  const bool rateChanged = device.HasRateChanged();
  const uint64_t frames = device.GetProcessedFrames();
  const int32_t rate = device.GetSampleRate();
  device.Close();
  engine->SetHooks(previousHooks);
  if (lost) {
    const std::string reason = device.GetShutdownReason();
    err << "quorbel: the JACK server has gone away" << (reason.empty() ? "" : ": " + reason) << "\n";
    return 1;
  }
  if (rateChanged) {
    err << "quorbel: the JACK server changed its sample rate\n";
    return 1;
  }
  out << "quorbel: stopped after " << (rate > 0 ? frames / static_cast<uint64_t>(rate) : 0) << " s\n";
  return 0;
}

}  // namespace app
