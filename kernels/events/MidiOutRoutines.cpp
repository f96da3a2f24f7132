// MIDI-out event handlers.
#include "kernels/events/MidiOutRoutines.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "engine/EventRoutines.h"
#include "kernels/events/LogicRoutinesCommon.h"
#include "structure/TConnectionManager.h"
#include "structure/TInstr.h"

namespace events {

namespace {

using kernels::MidiOutModules;
using kernels::SongPositionCells;
using kernels::StartStopCells;
using routines::InputOf;

// A 7-bit data value from q: truncated, limited to 0..127 (NaN gives 0).
template <class F>
inline int32_t SevenBits(F q) {
  if (!(q >= F(0))) return 0;
  if (q >= F(127)) return 127;
  return static_cast<int32_t>(q);
}

// x limited to 0..1; NaN gives 0.
inline float Unit(float x) {
  if (!(x >= 0.0f)) return 0.0f;
  return x > 1.0f ? 1.0f : x;
}

// What every MIDI-out event needs: the module, its instrument and ensemble. False (nothing is
// sent) without a module or instrument, or while the ensemble resends stored values.
struct Sender {
  TSModul* mod = nullptr;
  TInstr* instr = nullptr;
  TEnsemble* ensemble = nullptr;

  bool Find(TModulMem* m) {
    mod = m->mpMod;
    if (mod == nullptr || routines::ModuleResending(mod)) return false;
    instr = mod->mpInstr;
    ensemble = mod->mpEnsemble;
    return instr != nullptr;
  }
  // The port message road: only with the instrument's MIDI output switched on.
  bool PortsOn() const { return ensemble != nullptr && instr->GetMidiOutActive() != 0; }
  int32_t Port() const { return instr->GetMidiOutPort(); }
  int32_t Channel() const { return instr->GetSendChannel(); }
  // The OSC road: the instrument module's control parameter sends (kind, number, value).
  void Osc(int32_t kind, int32_t number, float value) const {
    TSModul* own = instr->GetModule();
    if (own != nullptr && own->mpCtrlParam != nullptr) GetCtrlParamWords().RelayMidiToOsc(own->mpCtrlParam, kind, number, value);
  }
  // The internal MIDI road, from the instrument's module (the connection tables test its
  // internal-send word).
  void Internal(int32_t kind, int32_t number, float value) const {
    TSModul* own = instr->GetModule();
    TConnectionManager* connections = ensemble != nullptr ? ensemble->GetConnections() : nullptr;
    if (own != nullptr && connections != nullptr) connections->DeliverInternalMidi(own, kind, number, value);
  }
};

// Note computes in single precision, Poly AT in double precision.
template <int32_t kind, bool One>
void MidiOut(TModulMem* m, int32_t voice, uint32_t bits) {
  using F = std::conditional_t<kind == kMidiKindNoteOn, float, double>;
  if (m->mpMod == nullptr) return;
  if (!One && static_cast<uint32_t>(voice) >= static_cast<uint32_t>(m->mNumVoices)) return;
  Sender s;
  if (!s.Find(m)) return;
  const routines::CtrlRange range = routines::ModuleCtrlRange(s.mod);
  const F from = range.from;
  const F span = static_cast<F>(range.to) - from;
  if (span == F(0)) return;
  const F pitch = InputOf(VoiceCells<One>{m, voice}, MidiOutModules::kPitchInput);
  const int32_t note = SevenBits((pitch - from) * F(127) / span + F(0.5));
  const float g = Unit(ValueOf(bits));
  const int32_t value = SevenBits(static_cast<F>(g) * F(127) + F(0.5));
  if (s.PortsOn()) {
    if constexpr (kind == kMidiKindNoteOn) {
      s.ensemble->SendNoteOn(s.Port(), s.Channel(), note, value);
    } else {
      s.ensemble->SendPolyAftertouch(s.Port(), s.Channel(), note, value);
    }
  }
  s.Osc(kind, note, g);
  s.Internal(kind, note, g);
}

template <bool One> void NoteGate(TModulMem* m, int32_t v, uint32_t x) { MidiOut<kMidiKindNoteOn, One>(m, v, x); }
template <bool One> void PolyPressure(TModulMem* m, int32_t v, uint32_t x) { MidiOut<kMidiKindPolyPressure, One>(m, v, x); }

// The range conversions of the channel messages, from the event's value and the control
// parameter's From and To: t the position 0..1, m7 and m14 its 7- and 14-bit forms, q7 the value
// mapped onto 0..127 directly.
struct Scaled {
  float t = 0.0f;
  int32_t m7 = 0;
  int32_t m14 = 0;
  int32_t q7 = 0;
};
// False when To equals From.
bool Scale(const TSModul* mod, float v, Scaled& out) {
  const routines::CtrlRange range = routines::ModuleCtrlRange(mod);
  const float span = range.to - range.from;
  if (span == 0.0f) return false;
  out.t = Unit((v - range.from) / span);
  out.m7 = static_cast<int32_t>(out.t * 127.0f + 0.5f);
  out.m14 = static_cast<int32_t>(out.t * 16383.0f + 0.5f);
  out.q7 = SevenBits((v - range.from) * 127.0f / span + 0.5f);
  return true;
}

// The controller or note number of the module's control parameter, as a data byte.
int32_t MidiNumberOf(const TSModul* mod) {
  if (mod->mpCtrlParam == nullptr) return 0;
  return std::clamp(GetCtrlParamWords().GetMidiNumber(mod->mpCtrlParam), 0, 127);
}

void Controller(TModulMem* m, int32_t, uint32_t bits) {
  Sender s;
  Scaled x;
  if (!s.Find(m) || !Scale(s.mod, ValueOf(bits), x)) return;
  const int32_t number = MidiNumberOf(s.mod);
  ICtrlParamWords& words = GetCtrlParamWords();
  const bool noCC = s.mod->mpCtrlParam != nullptr && words.GetNoMidiOutCC(s.mod->mpCtrlParam);
  if (s.PortsOn() && !noCC) s.ensemble->SendController(s.Port(), s.Channel(), number, x.m7);
  s.Osc(kMidiKindController, number, x.t);
  s.Internal(kMidiKindController, number, x.t);
  if (s.mod->mpCtrlParam != nullptr && words.GetSendsInternal(s.mod->mpCtrlParam) && s.ensemble != nullptr)
    if (TConnectionManager* connections = s.ensemble->GetConnections())
      connections->DeliverValue(s.mod, s.mod->mpCtrlParam, x.t);
}

void SelectedPolyPressure(TModulMem* m, int32_t, uint32_t bits) {
  Sender s;
  Scaled x;
  if (!s.Find(m) || !Scale(s.mod, ValueOf(bits), x)) return;
  const int32_t note = MidiNumberOf(s.mod);
  if (s.PortsOn()) s.ensemble->SendPolyAftertouch(s.Port(), s.Channel(), note, x.m7);
  s.Osc(kMidiKindPolyPressure, note, x.t);
  s.Internal(kMidiKindPolyPressure, note, x.t);
}

void PitchBend(TModulMem* m, int32_t, uint32_t bits) {
  Sender s;
  Scaled x;
  if (!s.Find(m) || !Scale(s.mod, ValueOf(bits), x)) return;
  if (s.PortsOn()) s.ensemble->SendPitchBend(s.Port(), s.Channel(), x.m14 & 0x7F, x.m14 >> 7);
  s.Osc(kMidiKindPitchBend, 0, x.t);
  s.Internal(kMidiKindPitchBend, 0, x.t);
}

// Program change and channel aftertouch: one data byte, q7.
template <int32_t kind>
void DataByteMessage(TModulMem* m, int32_t, uint32_t bits) {
  Sender s;
  Scaled x;
  if (!s.Find(m) || !Scale(s.mod, ValueOf(bits), x)) return;
  if (s.PortsOn()) {
    if constexpr (kind == kMidiKindProgramChange) {
      s.ensemble->SendProgramChange(s.Port(), s.Channel(), x.q7);
    } else {
      s.ensemble->SendChannelAftertouch(s.Port(), s.Channel(), x.q7);
    }
  }
  s.Osc(kind, x.q7, 0.0f);
  s.Internal(kind, x.q7, 0.0f);
}

constexpr int32_t kClockByte = 0xF8;
constexpr int32_t kStartByte = 0xFA;
constexpr int32_t kContinueByte = 0xFB;
constexpr int32_t kStopByte = 0xFC;

void Clock(TModulMem* m, int32_t, uint32_t bits) {
  if (!(ValueOf(bits) > 0.0f)) return;
  Sender s;
  if (!s.Find(m)) return;
  if (s.PortsOn()) s.ensemble->SendRealtime(s.Port(), kClockByte);
  s.Internal(kMidiKindClock, 0, 0.0f);
}

void SongPosition(TModulMem* m, int32_t, uint32_t bits) {
  if (!(ValueOf(bits) > 0.0f)) return;
  Sender s;
  if (!s.Find(m)) return;
  const float position = InputOf(VoiceCells<true>{m}, SongPositionCells::kPositionInput);
  if (s.PortsOn()) s.ensemble->SendSongPosition(s.Port(), position);
  s.Osc(kMidiKindSongPosition, 0, position);
  s.Internal(kMidiKindSongPosition, 0, position);
}

// Gate 0 or less stops; a positive gate starts after a reset, else continues.
void StartStopGate(TModulMem* m, int32_t, uint32_t bits) {
  if (!VoiceCells<true>::Writable(m, 0, StartStopCells::kResetFlag)) return;
  Sender s;
  if (!s.Find(m)) return;
  const VoiceCells<true> cells{m};
  int32_t byte = kStopByte;
  int32_t kind = kMidiKindStop;
  if (ValueOf(bits) > 0.0f) {
    if (cells[StartStopCells::kResetFlag] > 0.0f) {
      cells[StartStopCells::kResetFlag] = 0.0f;
      byte = kStartByte;
      kind = kMidiKindStart;
    } else {
      byte = kContinueByte;
      kind = kMidiKindContinue;
    }
  }
  if (s.PortsOn()) s.ensemble->SendRealtime(s.Port(), byte);
  s.Internal(kind, 0, 0.0f);
}

// Like every MIDI-out input, Rst does nothing without a module or while values are resent.
void StartStopReset(TModulMem* m, int32_t, uint32_t bits) {
  if (!(ValueOf(bits) > 0.0f) || !VoiceCells<true>::Writable(m, 0, StartStopCells::kResetFlag)) return;
  if (m->mpMod == nullptr || routines::ModuleResending(m->mpMod)) return;
  VoiceCells<true>{m}[StartStopCells::kResetFlag] = 1.0f;
}

}  // namespace

void RegisterMidiOutRoutines() {
  EVENTS_REGISTER_BOTH(kRoutineNoteGate, NoteGate);
  EVENTS_REGISTER_BOTH(kRoutinePolyPressure, PolyPressure);
  RegisterSingleVoiceEventRoutine(MidiOutModules::kController, &Controller);
  RegisterSingleVoiceEventRoutine(MidiOutModules::kSelectedPolyPressure, &SelectedPolyPressure);
  RegisterSingleVoiceEventRoutine(MidiOutModules::kPitchBend, &PitchBend);
  RegisterSingleVoiceEventRoutine(MidiOutModules::kProgramChange, &DataByteMessage<kMidiKindProgramChange>);
  RegisterSingleVoiceEventRoutine(MidiOutModules::kChannelPressure, &DataByteMessage<kMidiKindChannelPressure>);
  RegisterSingleVoiceEventRoutine(MidiOutModules::kClock, &Clock);
  RegisterSingleVoiceEventRoutine(SongPositionCells::kRoutineTrigger, &SongPosition);
  RegisterSingleVoiceEventRoutine(StartStopCells::kRoutineGate, &StartStopGate);
  RegisterSingleVoiceEventRoutine(StartStopCells::kRoutineReset, &StartStopReset);
}

}  // namespace events
