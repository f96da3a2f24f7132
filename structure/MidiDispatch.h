// MIDI dispatch of the ensemble: channel messages to the listening instruments, MIDI learn,
// external-clock transport messages, the computer keyboard and the ensemble's MIDI output.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

class TEnsemble;
class TInstr;
class TSModul;
class IAudioEngine;

// Message types: (status & 0x70) >> 4.
enum MidiType : int32_t {
  kMidiNoteOff = 0,
  kMidiNoteOn = 1,
  kMidiPolyAftertouch = 2,
  kMidiController = 3,
  kMidiProgramChange = 4,
  kMidiChannelAftertouch = 5,
  kMidiPitchBend = 6,
  kMidiSystem = 7,
};

// A MIDI event record of the device bridge as the ensemble fills it (40 bytes): status, data 1,
// data 2 and a zero byte at bytes 8..11, the output port index at bytes 12..15.
struct MidiEventRecord {
  uint8_t reserved0[8] = {};
  uint8_t status = 0;
  uint8_t data1 = 0;
  uint8_t data2 = 0;
  uint8_t zero = 0;
  int32_t port = 0;
  uint8_t reserved1[24] = {};
};
static_assert(sizeof(MidiEventRecord) == 40);

// The device bridge's MIDI output: queues the record for the open output port it names.
class IMidiOutput {
 public:
  virtual ~IMidiOutput() = default;
  virtual void SendMidi(const MidiEventRecord& record) = 0;
};

// What the dispatch asks of the engine, the control and snapshot code and the panel controls
// beyond IAudioEngine. Every member does nothing by default; audio-thread members never block.
class IMidiDispatchServices {
 public:
  virtual ~IMidiDispatchServices() = default;
  // Engine: one external clock tick (audio runs) or one tick without audio (the defaults call
  // the engine's clock routines); the recorder.
  virtual void ExternalClockTick(IAudioEngine& engine);
  virtual void ClockTickWithoutAudio(IAudioEngine& engine);
  // A note on in the Recorder's Note On start mode, a note off in its Note Off stop mode (the
  // defaults tell the engine).
  virtual void StartRecording(IAudioEngine& engine);
  virtual void StopRecording(IAudioEngine& engine);
  // The instrument's pitch-bend, controller, channel-aftertouch and program-change sources
  // (table = TInstr::SourceTable) receive the message through their handlers.
  // value is data 2 / 127 for pitch bend and controllers, 0 for the others. The default calls
  // the instrument's tables (TInstr::CallSources).
  virtual void CallSources(TInstr& instr, int32_t table, int32_t data1, float value);
  // A program change of an instrument that recalls by MIDI; the default recalls the snapshot
  // (TInstr::RecallSnapshot, on the calling thread).
  virtual void RecallSnapshot(TInstr& instr, int32_t snapshot);
  // The morph controller moved the snapshot morph target; the default starts a morph to it
  // over the morph time (TInstr::SetMorphTarget, not immediate).
  virtual void SetMorphPosition(TInstr& instr, float position);
  // Panel controls as MIDI learn reads and changes them, on the GUI thread. One learn's changes
  // come between BeginLearn and EndLearn (the program makes them one undoable command there).
  virtual void BeginLearn(TEnsemble& ensemble) {}
  virtual void EndLearn(TEnsemble& ensemble) {}
  virtual bool IsSelected(TSModul* module) { return false; }
  virtual int32_t GetType(TSModul* module) { return 0; }
  virtual bool SetRemote(TSModul* module, bool on) { return false; }
  virtual bool IsRemote(TSModul* module) { return false; }
  virtual int32_t GetRemoteType(TSModul* module) { return 0; }
  virtual void SetRemoteType(TSModul* module, int32_t type) {}
  virtual int32_t GetRemoteNumber(TSModul* module) { return -1; }
  virtual void SetRemoteNumber(TSModul* module, int32_t number) {}
  virtual void SetIncremental(TSModul* module, bool on) {}
};

// The services every dispatch without services of its own uses (the program installs its panel
// controls' at start-up); null restores the ones that do nothing. Returns the previous ones.
IMidiDispatchServices* SetDefaultMidiDispatchServices(IMidiDispatchServices* services);

// Modifier bits of a computer-keyboard event.
constexpr int32_t kKeyShift = 1;
constexpr int32_t kKeyCtrl = 2;
constexpr int32_t kKeyAlt = 4;

// Whether a learned controller is incremental, from its previous and current value.
bool IsIncrementalController(int32_t previous, int32_t current);
// Semitone offset of a key (named by its US-layout character at that physical position: 'Z',
// 'S', ',', ';', '[', '=' ...), -1 for a key that plays no note.
int32_t QwertyKeyOffset(int32_t key);

// The ensemble's MIDI dispatch and output. One per ensemble.
class TMidiDispatch {
 public:
  explicit TMidiDispatch(TEnsemble& ensemble) : mEnsemble(ensemble) {}

  void SetServices(IMidiDispatchServices* services) { mpServices = services; }
  void SetOutput(IMidiOutput* output) { mpOutput = output; }

  // Any thread that feeds MIDI (audio thread for the block processing); takes no lock.
  void DispatchMidi(int32_t port, int32_t type, int32_t channel, int32_t data1, int32_t data2);
  // Computer keyboard (GUI thread). While the audio thread plays the ensemble and dispatches
  // the keys' notes (SetKeyNotesQueued), a note waits for its next block, so that the voices
  // are only ever allocated by one thread; otherwise it is dispatched at once.
  void QwertyNote(int32_t note, int32_t velocity);
  // A press plays the key's note for the modifiers held; a release ends the note that key's
  // press started, whatever the modifiers are then (false when it started none).
  bool QwertyKey(int32_t key, int32_t modifiers, bool down);
  // Set by the live run that dispatches the queued notes at each block (before audio runs).
  void SetKeyNotesQueued(bool on) { mKeyNotesQueued.store(on, std::memory_order_relaxed); }
  // Audio thread, at the start of a block: dispatches the notes the keys queued.
  void DispatchQueuedKeyNotes();

  // Output (caller's thread). Port -1 sends to every output port of the ensemble.
  void SendMidi(int32_t port, int32_t type, int32_t channel, int32_t data1, int32_t data2);
  void SendController(int32_t port, int32_t channel, int32_t controller, int32_t value) {
    SendMidi(port, kMidiController, channel, controller, value);
  }
  void SendProgramChange(int32_t port, int32_t channel, int32_t program) {
    SendMidi(port, kMidiProgramChange, channel, program, 0);
  }
  void SendPitchBend(int32_t port, int32_t channel, int32_t lsb, int32_t msb) {
    SendMidi(port, kMidiPitchBend, channel, lsb, msb);
  }
  void SendNoteOn(int32_t port, int32_t channel, int32_t note, int32_t velocity) {
    SendMidi(port, kMidiNoteOn, channel, note, velocity);
  }
  void SendNoteOff(int32_t port, int32_t channel, int32_t note, int32_t velocity) {
    SendMidi(port, kMidiNoteOff, channel, note, velocity);
  }
  void SendPolyAftertouch(int32_t port, int32_t channel, int32_t note, int32_t pressure) {
    SendMidi(port, kMidiPolyAftertouch, channel, note, pressure);
  }
  void SendChannelAftertouch(int32_t port, int32_t channel, int32_t pressure) {
    SendMidi(port, kMidiChannelAftertouch, channel, pressure, 0);
  }
  void SendRealtime(int32_t port, int32_t byte);
  void SendSongPosition(int32_t port, float clocks);

  // GUI thread (timer): the MIDI learn a message completed (its changes made there, through the
  // services), then the properties refresh and toolbox refresh the dispatch asked for.
  void RunPendingGuiWork();
  // GUI thread: a module is being deleted; a properties refresh still pending for it is dropped.
  void ForgetModule(TSModul* module);

  int32_t GetLastData1() const { return mLastData1; }
  int32_t GetLastData2() const { return mLastData2; }
  int32_t GetLastChannel() const { return mLastChannel; }

 private:
  void DispatchToInstr(TInstr& instr, int32_t type, int32_t channel, int32_t data1, int32_t data2);
  // A note of the computer keyboard to the channel (or every channel) the setting names.
  void DispatchKeyNote(int32_t note, int32_t velocity);
  // A message that completes a learn, handed from the dispatching thread to the GUI thread.
  struct LearnMessage {
    int32_t port = 0, type = 0, channel = 0, data1 = 0;
    bool incremental = false;
  };
  // A learn message waiting for the GUI thread: state 0 none, 1 being written, 2 ready.
  struct LearnSlot {
    std::atomic<int32_t> state{0};
    LearnMessage message;
  };
  void PostLearn(const LearnMessage& message);
  void ApplyLearn(const LearnMessage& message);
  void Learn(TInstr& instr, const LearnMessage& message);
  void LearnRemote(TInstr& instr, int32_t remoteType, int32_t number, bool incremental, bool refresh);
  IMidiDispatchServices& Services() const;
  void DispatchSystem(int32_t code, int32_t data1, int32_t data2);
  void Emit(int32_t port, uint8_t status, uint8_t data1, uint8_t data2);

  TEnsemble& mEnsemble;
  IMidiDispatchServices* mpServices = nullptr;
  IMidiOutput* mpOutput = nullptr;
  int32_t mLastData1 = -1, mLastData2 = -1, mLastChannel = -1;
  // The note each computer key (by its character code) is holding, -1 for none.
  std::array<int8_t, 128> mQwertyHeld = MakeNoQwertyNotes();
  // The keys' notes on their way to the audio thread: one writer (GUI), one reader (audio).
  struct KeyNote {
    int8_t note = 0, velocity = 0;
  };
  static constexpr uint32_t kKeyNotes = 256;
  std::array<KeyNote, kKeyNotes> mKeyNotes{};
  std::atomic<uint32_t> mKeyNotesWritten{0}, mKeyNotesRead{0};
  std::atomic<bool> mKeyNotesQueued{false};
  static std::array<int8_t, 128> MakeNoQwertyNotes() {
    std::array<int8_t, 128> held{};
    held.fill(-1);
    return held;
  }
  std::atomic<TSModul*> mpRefresh{nullptr};
  // The learn messages waiting for the GUI thread, one slot for notes and one for controllers
  // and aftertouch, so that the notes a phrase plays never hold up a controller's learn.
  std::array<LearnSlot, 2> mLearnSlots;
  std::atomic<bool> mToolboxPending{false};
};
