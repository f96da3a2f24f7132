// MIDI dispatch of the ensemble: per-channel delivery, MIDI learn, clock transport, keyboard
// notes and the records handed to the device bridge.
#include "structure/MidiDispatch.h"

#include <algorithm>
#include <cmath>

#include "structure/EnsembleServices.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"

namespace {

// Delivers incoming MIDI messages to the instruments listening on a channel, turns some of them
// into learn requests or transport commands, and builds the outgoing records. DispatchMidi runs on
// the thread that feeds MIDI and branches into DispatchToInstr or DispatchSystem; changes to panel
// controls and GUI refreshes are left in atomics that RunPendingGuiWork empties on the GUI thread.
// Computer keys end in DispatchMidi too, directly or through a ring that DispatchQueuedKeyNotes
// drains. Clock ticks, source calls and panel control access go through a services object, the
// dispatch's own or the shared default.
constexpr float kInv127 = 0.007874016f;
// Slightly smaller than kInv127: 127 * 0.007874 is 0.999998, so a morph controller at its top ends
// just under 1, while 127 * kInv127 rounds to 1.0f.
constexpr float kMorphScale = 0.007874f;
constexpr int32_t kTypeButton = 22;

int32_t ClampNote(int32_t n) { return std::clamp(n, 0, 127); }


// A plain base-class object: its panel-control members do nothing, but its clock, recorder,
// source, snapshot and morph members still forward to the engine or the instrument.
IMidiDispatchServices gNoServices;
// Holds a valid pointer at all times, because SetDefaultMidiDispatchServices swaps null for
// &gNoServices. DefaultServices can therefore dereference it without a check.
std::atomic<IMidiDispatchServices*> gDefaultServices{&gNoServices};

IMidiDispatchServices& DefaultServices() { return *gDefaultServices.load(std::memory_order_acquire); }

}  // namespace

IMidiDispatchServices* SetDefaultMidiDispatchServices(IMidiDispatchServices* services) {
  IMidiDispatchServices* previous = gDefaultServices.exchange(services != nullptr ? services : &gNoServices);
  // The built-in object is reported as null, so a caller can hand the returned value back later
  // and restore exactly the state it found.
  return previous == &gNoServices ? nullptr : previous;
}

void IMidiDispatchServices::ExternalClockTick(IAudioEngine& engine) { engine.ExternalClockTick(); }

void IMidiDispatchServices::ClockTickWithoutAudio(IAudioEngine& engine) { engine.InternalClockTick(); }

void IMidiDispatchServices::StartRecording(IAudioEngine& engine) { engine.StartRecordingOnNote(); }

void IMidiDispatchServices::StopRecording(IAudioEngine& engine) { engine.StopRecordingOnNote(); }

void IMidiDispatchServices::CallSources(TInstr& instr, int32_t table, int32_t data1, float value) {
  instr.CallSources(table, data1, value);
}

void IMidiDispatchServices::RecallSnapshot(TInstr& instr, int32_t snapshot) { instr.RecallSnapshot(snapshot); }

void IMidiDispatchServices::SetMorphPosition(TInstr& instr, float position) {
  instr.SetMorphTarget(position, false);
}

// Relative encoders send small steps around 64, so a value from 60 to 68 other than 64 is a
// candidate and the previous value decides. Values 62, 63, 65 and 66 are accepted whenever the
// previous one lies on the other side of 64 or on it: 70 then 63 is incremental. The outer values
// need a closer predecessor: 66 then 60 passes, 67 then 61 does not.
bool IsIncrementalController(int32_t p, int32_t v) {
  if (v < 60 || v > 68 || v == 64) return false;
  if (v == p) return true;
  if (v < 64) {
    if (p < 64) return p >= 60;
    if (v >= 62) return true;
    return p <= 66;
  }
  // Mirror image of the branch above. From 64 or below, 65 and 66 pass at once, while 67 and 68
  // need a previous value of at least 62: 62 then 68 passes, 60 then 67 does not.
  if (p <= 64) {
    if (v <= 66) return true;
    return p >= 62;
  }
  return p <= 68;
}

// The two key rows overlap by five semitones: ',' to '/' and 'Q' to 'E' both give 12 to 16. The
// result is added to a base note in QwertyKey, and -1 makes that method decline the key.
int32_t QwertyKeyOffset(int32_t key) {
  switch (key) {
    case 'Z': return 0;  case 'S': return 1;  case 'X': return 2;  case 'D': return 3;
    case 'C': return 4;  case 'V': return 5;  case 'G': return 6;  case 'B': return 7;
    case 'H': return 8;  case 'N': return 9;  case 'J': return 10; case 'M': return 11;
    case ',': return 12; case 'L': return 13; case '.': return 14; case ';': return 15;
    case '/': return 16;
    case 'Q': return 12; case '2': return 13; case 'W': return 14; case '3': return 15;
    case 'E': return 16; case 'R': return 17; case '5': return 18; case 'T': return 19;
    case '6': return 20; case 'Y': return 21; case '7': return 22; case 'U': return 23;
    case 'I': return 24; case '9': return 25; case 'O': return 26; case '0': return 27;
    case 'P': return 28; case '[': return 29; case '=': return 30; case ']': return 31;
    default: return -1;
  }
}

void TMidiDispatch::DispatchMidi(int32_t port, int32_t type, int32_t channel, int32_t data1, int32_t data2) {
  // Data bytes index tables further on (snapshots, banks): keep them to seven bits.
  data1 &= 0x7F;
  data2 &= 0x7F;
  channel &= 0x0F;
  type &= 0x07;
  // System messages leave before the last-message fields and the activity flag are touched, so
  // clock ticks arriving between two controller messages don't break the pair that learn waits
  // for.
  if (type == kMidiSystem) {
    DispatchSystem(channel, data1, data2);
    return;
  }
  // A controller teaches when it comes twice in a row (same number and channel); poly
  // aftertouch and note ons teach at once. The learn itself reads the selected panel controls,
  // changes them and runs commands: the GUI thread makes it (RunPendingGuiWork), and the
  // dispatching thread touches none of the panel's structures.
  const bool teaches = mEnsemble.GetMidiLearn() != 0 &&
                       ((type == kMidiController && data1 == mLastData1 && channel == mLastChannel) ||
                        type == kMidiPolyAftertouch || type == kMidiNoteOn);
  bool learner = false;
  const int32_t count = mEnsemble.GetChannelCount(channel);
  for (int32_t i = 0; i < count; ++i) {
    TInstr* instr = mEnsemble.GetChannelInstr(channel, i);
    if (instr == nullptr || !instr->AcceptsMidiPort(port)) continue;
    // Learning needs at least one instrument that accepts the port. However many accept it, a
    // single message is posted after the loop, and ApplyLearn walks the instruments again on the
    // GUI thread.
    learner = learner || teaches;
    DispatchToInstr(*instr, type, channel, data1, data2);
  }
  if (learner) {
    LearnMessage message;
    message.port = port;
    message.type = type;
    message.channel = channel;
    message.data1 = data1;
    // mLastData2 still holds the previous message's value here. The fields are updated at the end
    // of the method, after both this comparison and the pairing test above have used them.
    message.incremental = type == kMidiController && IsIncrementalController(mLastData2, data2);
    PostLearn(message);
  }
  mEnsemble.SetMidiInActivity();
  mLastData1 = data1;
  mLastData2 = data2;
  mLastChannel = channel;
}

void TMidiDispatch::DispatchToInstr(TInstr& instr, int32_t type, int32_t, int32_t data1, int32_t data2) {
  IMidiDispatchServices& services = mpServices ? *mpServices : DefaultServices();
  IAudioEngine* engine = mEnsemble.GetEngine();
  // The limits apply to the number as received, before the shift. With an upper limit of 120 and a
  // shift of 12, note 120 passes and sounds as 132 clamped to 127, while 121 is refused.
  const bool inLimits = data1 >= instr.GetLowerNote() && data1 <= instr.GetUpperNote();
  const int32_t note = ClampNote(data1 + instr.GetNoteShift());
  switch (type) {
    case kMidiNoteOn:
      // The recorder is handled before the limits are tested, so a note outside the instrument's
      // range still starts or stops it, provided the instrument accepted the message.
      if (engine != nullptr) {
        if (data2 > 0 && engine->GetRecorderStartMode() == 2) services.StartRecording(*engine);
        if (data2 <= 0 && engine->GetRecorderStopMode() == 2) services.StopRecording(*engine);
      }
      if (inLimits) {
        // Velocity 0 is a release by MIDI convention. It carries no release velocity, so a fixed
        // -0.5 is passed; a real note off passes its own velocity negated, for example -1 for 127.
        if (data2 > 0) instr.NoteOn(note, static_cast<float>(data2) * kInv127);
        else instr.NoteOff(note, -0.5f);
      }
      break;
    case kMidiNoteOff:
      if (engine != nullptr && engine->GetRecorderStopMode() == 2) services.StopRecording(*engine);
      if (inLimits) instr.NoteOff(note, -(static_cast<float>(data2) * kInv127));
      break;
    case kMidiPolyAftertouch:
      if (instr.GetSourceCount(TInstr::kPolyAtSources) > 0)
        instr.PolyAftertouch(note, static_cast<float>(data2) * kInv127);
      break;
    case kMidiPitchBend:
      services.CallSources(instr, TInstr::kPitchBendSources, data1, static_cast<float>(data2) * kInv127);
      break;
    case kMidiController:
      // The controller tests are independent ifs, so one number assigned to several functions
      // drives all of them, and the message still goes on to the controller sources below. For
      // hold and sustain, 63 is up and 64 is down.
      if (data1 == instr.GetHoldController()) {
        if (data2 > 63) instr.HoldOn(); else instr.HoldOff();
      }
      if (data1 == instr.GetSustainController()) {
        if (data2 > 63) instr.SustainOn(); else instr.SustainOff();
      }
      if (data1 == instr.GetMorphController()) {
        services.SetMorphPosition(instr, static_cast<float>(data2) * kMorphScale);
      }
      // The range test must come before GetBank, since data2 can reach 127. Selecting the current
      // bank again is skipped, as is a slot that holds no bank.
      if (data1 == 32 && data2 != instr.GetCurrentBankNumber() && data2 < TInstr::kBanks &&
          instr.GetBank(data2) != nullptr) {
        instr.SelectBank(data2, false);  // switches every control's value array too
      }
      // All sound off (120) and all notes off (123) reset the voices and bypass the controller
      // sources. The break leaves the switch, so the activity flag below is still set.
      if (data1 == 120 || data1 == 123) {
        instr.ResetVoices(true);
        break;
      }
      services.CallSources(instr, TInstr::kControllerSources, data1, static_cast<float>(data2) * kInv127);
      break;
    case kMidiChannelAftertouch:
      services.CallSources(instr, TInstr::kChannelAtSources, data1, 0.0f);
      break;
    case kMidiProgramChange:
      services.CallSources(instr, TInstr::kProgramSources, data1, 0.0f);
      // The sources see the program number first; the snapshot recall follows, and only for
      // instruments that have it enabled.
      if (instr.GetRecallByMidi() != 0) services.RecallSnapshot(instr, data1);
      break;
    default:
      break;
  }
  instr.SetMidiActivity(true);
}

IMidiDispatchServices& TMidiDispatch::Services() const { return mpServices ? *mpServices : DefaultServices(); }

void TMidiDispatch::PostLearn(const LearnMessage& message) {
  // One message of each kind waits at a time; while it does, later ones of its kind teach
  // nothing (the GUI thread may find nothing to bind, and learn then stays on for the next).
  LearnSlot& slot = mLearnSlots[message.type == kMidiNoteOn ? 0 : 1];
  int32_t expected = 0;
  // Moving the state from 0 to 1 claims the slot, so two feeding threads can't write it together.
  // The acquire pairs with the release store of 0 in RunPendingGuiWork: its copy of the old
  // message is finished before this one overwrites it.
  if (!slot.state.compare_exchange_strong(expected, 1, std::memory_order_acquire)) return;
  slot.message = message;
  // Publishes the message: a reader that sees 2 with acquire also sees the fields written above.
  slot.state.store(2, std::memory_order_release);
}

void TMidiDispatch::ApplyLearn(const LearnMessage& message) {
  IMidiDispatchServices& s = Services();
  s.BeginLearn(mEnsemble);
  const int32_t count = mEnsemble.GetChannelCount(message.channel);
  // The loop ends as soon as a binding switches learn off, so the first accepting instrument that
  // binds takes the message and later ones on the channel keep their assignments.
  for (int32_t i = 0; i < count && mEnsemble.GetMidiLearn() != 0; ++i) {
    TInstr* instr = mEnsemble.GetChannelInstr(message.channel, i);
    if (instr != nullptr && instr->AcceptsMidiPort(message.port)) Learn(*instr, message);
  }
  s.EndLearn(mEnsemble);
  // Learn has just gone off, which the toolbox must show. RunPendingGuiWork reads this flag after
  // the learn slots, so the refresh happens in the same pass.
  if (mEnsemble.GetMidiLearn() == 0) mToolboxPending.store(true, std::memory_order_release);
}

void TMidiDispatch::Learn(TInstr& instr, const LearnMessage& message) {
  const int32_t data1 = message.data1;
  switch (message.type) {
    case kMidiController:
      LearnRemote(instr, 0, data1, message.incremental, true);
      break;
    case kMidiPolyAftertouch:
      LearnRemote(instr, 1, data1, false, false);
      break;
    case kMidiNoteOn: {
      IMidiDispatchServices& s = Services();
      const int32_t n = instr.GetPanelControlCount();
      bool any = false;
      for (int32_t i = 0; i < n; ++i) {
        TSModul* m = instr.GetPanelControl(i);
        // A note binds buttons alone; other selected controls are passed over. Remote type 2 marks
        // a note, next to 0 for a controller and 1 for poly aftertouch.
        if (m == nullptr || !s.IsSelected(m) || s.GetType(m) != kTypeButton) continue;
        s.SetRemote(m, true);
        s.SetRemoteType(m, 2);
        s.SetRemoteNumber(m, data1);
        s.SetIncremental(m, false);
        any = true;
      }
      // With no selected button nothing has changed, so learn stays on and a waiting controller
      // message can still bind.
      if (!any) return;
      // Second pass: an unselected control that listens to the same note gives it up, so the note
      // moves to the new buttons instead of driving both. It runs after the binding so that a
      // learn that binds nothing removes nothing.
      for (int32_t i = 0; i < n; ++i) {
        TSModul* m = instr.GetPanelControl(i);
        if (m == nullptr || s.IsSelected(m) || !s.IsRemote(m)) continue;
        if (s.GetRemoteType(m) == 2 && s.GetRemoteNumber(m) == data1) s.SetRemote(m, false);
      }
      if (n > 0) mpRefresh.store(instr.GetPanelControl(n - 1), std::memory_order_release);
      mEnsemble.SetMidiLearn(0);
      break;
    }
    default:
      break;
  }
}

void TMidiDispatch::LearnRemote(TInstr& instr, int32_t remoteType, int32_t number, bool incremental, bool refresh) {
  IMidiDispatchServices& s = Services();
  const int32_t n = instr.GetPanelControlCount();
  bool lastAccepted = false;
  for (int32_t i = 0; i < n; ++i) {
    TSModul* m = instr.GetPanelControl(i);
    if (m == nullptr || !s.IsSelected(m)) continue;
    lastAccepted = s.SetRemote(m, true);
    if (!lastAccepted) continue;
    s.SetRemoteType(m, remoteType);
    s.SetRemoteNumber(m, number);
    // mpRefresh holds one pointer, so with several controls selected the last accepted one gets
    // the refresh.
    if (refresh) mpRefresh.store(m, std::memory_order_release);
    s.SetIncremental(m, incremental);
  }
  // Also reached when no control was selected: existing assignments of this number stay and learn
  // remains on.
  if (!lastAccepted) return;
  for (int32_t i = 0; i < n; ++i) {
    TSModul* m = instr.GetPanelControl(i);
    if (m == nullptr || s.IsSelected(m) || !s.IsRemote(m)) continue;
    if (s.GetRemoteType(m) == remoteType && s.GetRemoteNumber(m) == number) s.SetRemote(m, false);
  }
  mEnsemble.SetMidiLearn(0);
}

// code is the low nibble of the status byte, which DispatchMidi received as the channel: 0xF8
// arrives as 0x8. Codes that act on the transport fall through to the toolbox request at the end;
// a clock tick returns before it, because ticks come far too often for a GUI refresh.
void TMidiDispatch::DispatchSystem(int32_t code, int32_t data1, int32_t data2) {
  IAudioEngine* engine = mEnsemble.GetEngine();
  if (engine == nullptr) return;
  IMidiDispatchServices& services = mpServices ? *mpServices : DefaultServices();
  const bool following = engine->IsFollowingMidiClock() != 0;
  switch (code) {
    case 0x8: {
      if (!following) return;
      // Without a root controller (the headless program) the engine knows whether audio runs.
      IEnsembleOwner* owner = mEnsemble.GetOwner();
      const bool audio = owner != nullptr ? owner->IsAudioRunning() : engine->IsAudioRunning();
      if (audio) services.ExternalClockTick(*engine);
      else services.ClockTickWithoutAudio(*engine);
      return;
    }
    case 0xA:
      if (!following) return;
      // The position is rewound before the start, so playback begins at the top of the song.
      engine->SetSongPosition(0.0);
      engine->Start(0);
      break;
    case 0xB:
      if (following) return;
      engine->Start(1);
      break;
    case 0xC:
      if (!following) return;
      engine->Stop();
      break;
    case 0x2:
      if (!following) return;
      // The two data bytes form a 14-bit count of sixteenth notes, low byte first, at 6 clocks
      // each: 3 and 1 give (3 + 128) * 6 = 786 clocks.
      engine->SetSongPosition(static_cast<double>(data1 + 128 * data2) * 6.0);
      break;
    default:
      return;
  }
  mToolboxPending.store(true, std::memory_order_release);
}

void TMidiDispatch::QwertyNote(int32_t note, int32_t velocity) {
  const IAudioEngine* engine = mEnsemble.GetEngine();
  if (mKeyNotesQueued.load(std::memory_order_relaxed) && engine != nullptr && engine->IsAudioRunning()) {
    // Only the GUI thread writes this counter, so a relaxed read is enough here. Both counters run
    // freely and their unsigned difference is the number of waiting notes, even after they wrap;
    // 256 divides the wrap range, so the slot index stays continuous.
    const uint32_t written = mKeyNotesWritten.load(std::memory_order_relaxed);
    // A full queue (the audio thread stalled) drops the note; 256 keys' worth waits.
    if (written - mKeyNotesRead.load(std::memory_order_acquire) >= kKeyNotes) return;
    mKeyNotes[written % kKeyNotes] = {static_cast<int8_t>(note), static_cast<int8_t>(velocity)};
    // Released after the slot is filled, so the audio thread can't see the new count before the
    // note itself.
    mKeyNotesWritten.store(written + 1, std::memory_order_release);
    return;
  }
  DispatchKeyNote(note, velocity);
}

// Setting 17 means all sixteen channels, 1 to 16 a single one, and other values play nothing. Key
// notes arrive on port 0 as note ons; a release is one with velocity 0.
void TMidiDispatch::DispatchKeyNote(int32_t note, int32_t velocity) {
  const int32_t setting = mEnsemble.GetQwertyChannel();
  if (setting == 17) {
    for (int32_t c = 0; c < 16; ++c) DispatchMidi(0, kMidiNoteOn, c, note, velocity);
  } else if (setting >= 1 && setting <= 16) {
    DispatchMidi(0, kMidiNoteOn, setting - 1, note, velocity);
  }
}

void TMidiDispatch::DispatchQueuedKeyNotes() {
  // The count is read once, so a note queued during the loop waits for the next block and the loop
  // has a fixed end.
  const uint32_t written = mKeyNotesWritten.load(std::memory_order_acquire);
  uint32_t read = mKeyNotesRead.load(std::memory_order_relaxed);
  if (read == written) return;
  for (; read != written; ++read) {
    const KeyNote k = mKeyNotes[read % kKeyNotes];
    DispatchKeyNote(k.note, k.velocity);
  }
  // Frees the slots after they have been copied out; an earlier store would let the GUI thread
  // overwrite notes not yet dispatched.
  mKeyNotesRead.store(read, std::memory_order_release);
}

bool TMidiDispatch::QwertyKey(int32_t key, int32_t modifiers, bool down) {
  const int32_t offset = QwertyKeyOffset(key);
  if (offset < 0) return false;
  // The unmapped keys have been refused above, so the index belongs to a known character, whose
  // code is below 128.
  int8_t& held = mQwertyHeld[static_cast<size_t>(key) & 0x7F];
  if (!down) {
    // The release ends the note its press started: with Shift let go in between, the note
    // computed from the release's modifiers would be another one and the first would hang.
    if (held < 0) return false;
    const int32_t note = held;
    held = -1;
    QwertyNote(note, 0);
    return true;
  }
  if (mEnsemble.GetQwertyChannel() == 0) return false;
  const bool shift = (modifiers & kKeyShift) != 0;
  const bool ctrl = (modifiers & kKeyCtrl) != 0;
  // Base notes are 48 plain, 72 with Shift and 24 with Ctrl and Shift; Ctrl alone is declined so
  // that it stays free for shortcuts. ']' plain gives 48 + 31 = 79. Alt changes nothing.
  int32_t base = 48;
  if (ctrl) {
    if (!shift) return false;
    base = 24;
  } else if (shift) {
    base = 72;
  }
  // A second press without a release, as from key repeat, first ends the note still held;
  // otherwise its number would be overwritten and nothing could end it.
  if (held >= 0) QwertyNote(held, 0);
  held = static_cast<int8_t>(base + offset);
  QwertyNote(base + offset, 80);
  return true;
}

void TMidiDispatch::Emit(int32_t port, uint8_t status, uint8_t data1, uint8_t data2) {
  if (port < -1 || mpOutput == nullptr) return;
  MidiEventRecord record;
  record.status = status;
  record.data1 = data1;
  record.data2 = data2;
  if (port == -1) {
    for (int32_t i = 0; i < mEnsemble.GetOutPortCount(); ++i) {
      record.port = mEnsemble.GetOutPort(i);
      mpOutput->SendMidi(record);
    }
  } else {
    record.port = port;
    mpOutput->SendMidi(record);
  }
}

void TMidiDispatch::SendMidi(int32_t port, int32_t type, int32_t channel, int32_t data1, int32_t data2) {
  // Rebuilds the status byte from the type and channel: note on (1) on channel 3 gives 0x80 | 0x10
  // | 0x03 = 0x93. The channel is masked to four bits, while the data bytes are just narrowed to
  // eight, so 200 goes out as 200.
  const uint8_t status = static_cast<uint8_t>(0x80 | static_cast<uint8_t>(type << 4) | (channel & 0x0F));
  Emit(port, status, static_cast<uint8_t>(data1), static_cast<uint8_t>(data2));
}

void TMidiDispatch::SendRealtime(int32_t port, int32_t byte) { Emit(port, static_cast<uint8_t>(byte), 0, 0); }

void TMidiDispatch::SendSongPosition(int32_t port, float clocks) {
  // A song position holds 14 bits of sixteenth notes (6 clocks each); a value outside that
  // range would make the conversions below undefined.
  if (!std::isfinite(clocks)) return;
  clocks = std::clamp(clocks, 0.0f, 16383.0f * 6.0f);
  // Splits the position into 7-bit halves: the factors are just above 1/768 and 1/6, so whole
  // positions don't truncate one too low. For 786 clocks, msb is 1.02 cut to 1 and lsb is 131 -
  // 128 = 3.
  const int32_t msb = static_cast<int32_t>(clocks * 0.0013021f);
  const int32_t lsb = static_cast<int32_t>(clocks * 0.1666667f - 128.0f * static_cast<float>(msb));
  Emit(port, 0xF2, static_cast<uint8_t>(lsb), static_cast<uint8_t>(msb));
}

void TMidiDispatch::RunPendingGuiWork() {
  for (LearnSlot& slot : mLearnSlots) {
    if (slot.state.load(std::memory_order_acquire) != 2) continue;
    // The message is copied before the slot is freed, since the dispatching thread may refill it
    // at once. The slot is freed even when learn is off by now, so a stale message can't bind
    // later.
    const LearnMessage message = slot.message;
    slot.state.store(0, std::memory_order_release);
    if (mEnsemble.GetMidiLearn() != 0) ApplyLearn(message);
  }
  IEnsembleOwner* owner = mEnsemble.GetOwner();
  // Taken after the slots, so requests made by a learn just applied are served in this pass.
  // Without an owner they are cleared all the same and don't pile up.
  TSModul* refresh = mpRefresh.exchange(nullptr, std::memory_order_acq_rel);
  const bool toolbox = mToolboxPending.exchange(false, std::memory_order_acq_rel);
  if (owner == nullptr) return;
  if (refresh != nullptr) owner->RefreshProperties(refresh);
  if (toolbox) owner->UpdateToolbox();
}

void TMidiDispatch::ForgetModule(TSModul* module) {
  if (module == nullptr) return;
  TSModul* expected = module;
  // Clears the pointer only if it still names this module; a refresh waiting for another one is
  // kept.
  mpRefresh.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}
