// The handlers of the MIDI source modules and the value mappings of MIDI data.
#include "control/MidiSourceHandlers.h"

#include "control/PanelRemoteHandler.h"
#include "control/TCtrlParam.h"
#include "engine/TAudioEngine.h"
#include "engine/TModulMem.h"
#include "engine/FanOut.h"
#include "engine/SharedTables.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"

namespace midisrc {

namespace {

// Multiplying by this turns a data byte into the 0..1 scale on which handlers receive controller
// and velocity values.
constexpr float kUnit = TCtrlParam::kMidiUnit;  // 1/127 as a float
// Pitch bend: b = (x - 64/127) * 127/64 + lsb/8192, in these float constants.
constexpr float kBendCentre = 0.5039370059967041f;
// Equals 127/64, so the high byte alone spans -1 at 0 to 0.984375 at 127. The low byte adds up to
// about 0.0155, so full bend reaches about 0.99988, not 1.
constexpr float kBendScale = 1.984375f;
constexpr float kBendLow = 0.00012206999963382259f;

// The gate cell that remembers a voice (Gate in mono style, ST Gate).
constexpr int32_t kVoiceCell = 1;
// Negative, so it can never be mistaken for a voice index, which starts at 0.
constexpr float kGateClosed = -1.0f;

TSModul* Owner(const TModulMem* mem) { return mem != nullptr ? mem->mpMod : nullptr; }
const TCtrlParam* Param(const TModulMem* mem) {
  const TSModul* m = Owner(mem);
  return m != nullptr ? m->mpCtrlParam : nullptr;
}
TCtrlParam* MutableParam(const TModulMem* mem) {
  TSModul* m = Owner(mem);
  return m != nullptr ? m->mpCtrlParam : nullptr;
}
TInstr* InstrOf(const TModulMem* mem) {
  // The module's own instrument wins over the one stored in the memory. The fallback dereferences
  // mem, so callers must have ruled out null first, as NotePitchHandler does through Usable.
  if (const TSModul* m = Owner(mem); m != nullptr && m->mpInstr != nullptr) return m->mpInstr;
  return mem->mpInstr;
}
// Guards access to output 0: without an owner, an output array and at least one output, the
// handlers neither store nor send.
bool Usable(const TModulMem* mem) { return Owner(mem) != nullptr && mem->mpOut != nullptr && mem->mNumOut > 0; }

// The bounded data byte a float voice marker stands for.
int32_t MarkerVoice(float marker) {
  // The negated comparison also rejects NaN. Both bounds are tested before the cast, because
  // converting an out-of-range float to an integer is undefined.
  if (!(marker >= 0.0f) || marker >= static_cast<float>(kMaxModuleVoices)) return -1;
  return static_cast<int32_t>(marker);
}

// Controller and SelPolyAT: take x unless soft takeover holds it back; always remember it.
void TakeRemoteValue(TModulMem* mem, TCtrlParam& p, float x) {
  bool take;
  if (p.mSoftTakeover != 0) {
    const float last = p.mLastRemotePos;
    // A value is taken when the move from last to x reaches past mPos: with mPos 0.5, last 0.48
    // and x 0.52 it is. A last value equal to mPos satisfies both halves, so the control then
    // follows in either direction.
    take = (last <= p.mPos && p.mPos < x) || (last >= p.mPos && p.mPos > x);
    // Stored even when x is held back, so the next value is compared with where the controller
    // really is.
    p.mLastRemotePos = x;
  } else {
    // Without soft takeover only an exact repeat of the current position is dropped.
    take = x != p.mPos;
  }
  if (!take) return;
  WriteMono(mem, p.MidiPositionToValue(x));
  // The stored position is x rounded to the parameter's step, so it can differ slightly from the
  // incoming x.
  p.mPos = p.StepToPosition(p.PositionToStep(x));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Value mappings

float MidiToValue(const TCtrlParam* param, float x) {
  if (param == nullptr) return x;
  const float lo = static_cast<float>(param->mMidiLow) * kUnit;
  // mSteps serves here as the data byte at which the range ends, not as a distance from mMidiLow.
  const float hi = static_cast<float>(param->mSteps) * kUnit;
  if (x <= lo) return param->mFrom;
  if (x >= hi) return param->mTo;
  // Reached only with lo < x < hi, so the divisor is positive. With a range of -1..3 over data
  // 27..100, data 52 gives -1 + 4 * 25 / 73 = 0.3699.
  return param->mFrom + (param->mTo - param->mFrom) * (x - lo) / (hi - lo);
}

float MidiIntToValue(const TCtrlParam* param, int32_t n) {
  // Without a parameter the defaults map data 0..127 onto 0..1, the same result MidiToValue gives
  // for data / 127.
  const int32_t lo = param != nullptr ? param->mMidiLow : 0;
  const int32_t hi = param != nullptr ? param->mSteps : 127;
  const float from = param != nullptr ? param->mFrom : 0.0f;
  const float to = param != nullptr ? param->mTo : 1.0f;
  if (n <= lo) return from;
  if (n >= hi) return to;
  return from + (to - from) * static_cast<float>(n - lo) / static_cast<float>(hi - lo);
}

float MidiPositionToValue(const TCtrlParam* param, float p) {
  return param != nullptr ? param->MidiPositionToValue(p) : p;
}

float UnisonFactor(int32_t u) {
  // Indices 0, 1, 2, 3, 4 give 0, +1, -1, +2, -2, so unison voices spread alternately above and
  // below the note.
  return (u & 1) != 0 ? static_cast<float>(u + 1) * 0.5f : -static_cast<float>(u) * 0.5f;
}

// ---------------------------------------------------------------------------------------------
// Writing and sending

void WriteMono(TModulMem* mem, float value) {
  if (!Usable(mem)) return;
  // Every voice's cell is stored before the send starts, so the memory already holds the new value
  // while targets are being called.
  for (int32_t v = 0; v < mem->mNumVoices; ++v) mem->SetCellValue(0, v, value);
  events::FanOutEventAllVoices(mem, 0, [value] { return events::Bits(value); });
}

void WritePoly(TModulMem* mem, int32_t voice, float value) {
  if (!Usable(mem)) return;
  // The voice index is ignored here, so a note played on voice 3 still reaches a one-voice memory
  // instead of failing the range check below.
  if (mem->mNumVoices <= 1) {
    WriteMono(mem, value);
    return;
  }
  // A voice outside the memory is dropped entirely: nothing is stored and nothing is sent.
  if (voice < 0 || voice >= mem->mNumVoices) return;
  mem->SetCellValue(0, voice, value);
  events::FanOutEvent(mem, 0, voice, [value] { return events::Bits(value); });
}

// ---------------------------------------------------------------------------------------------
// Note-on and note-off tables

void NotePitchHandler(TModulMem* mem, int32_t note, float, int32_t voice, int32_t unison) {
  if (!Usable(mem)) return;
  float pitch = MidiIntToValue(Param(mem), note);
  // With tune 0.5 and spread 0.25, note 60 at unison index 1 becomes 60 + 0.5 + 0.25 = 60.75.
  // Without an instrument the mapped note is used as it is.
  if (const TInstr* instr = InstrOf(mem))
    pitch += instr->GetEffectiveTune() + instr->GetUnisonSpread() * UnisonFactor(unison);
  WritePoly(mem, voice, pitch);
}

void SpreadHandler(TModulMem* mem, int32_t, float, int32_t voice, int32_t unison) {
  // Three outputs are required because cell 0 takes the offset, cell 1 the unison index and cell 2
  // supplies the spread amount. The voice must fit even in a one-voice memory, as this handler
  // bypasses WritePoly.
  if (!Usable(mem) || voice < 0 || voice >= mem->mNumVoices || mem->mNumOut < 3) return;
  mem->SetCellValue(1, voice, static_cast<float>(unison));
  // An amount of 0.5 at unison index 2 gives 0.5 * -1 = -0.5. Only this offset is sent; the index
  // in cell 1 is stored without an event.
  const float offset = mem->GetCellValue(2, voice) * UnisonFactor(unison);
  mem->SetCellValue(0, voice, offset);
  events::FanOutEvent(mem, 0, voice, [offset] { return events::Bits(offset); });
}

void OnVelocityHandler(TModulMem* mem, int32_t, float value, int32_t voice, int32_t) {
  WritePoly(mem, voice, MidiToValue(Param(mem), value));
}

void OffVelocityHandler(TModulMem* mem, int32_t, float value, int32_t voice, int32_t) {
  // The release velocity arrives negated, so -0.5 is turned back into 0.5 before it goes through
  // the range.
  WritePoly(mem, voice, MidiToValue(Param(mem), -value));
}

void GateHandler(TModulMem* mem, int32_t, float value, int32_t voice, int32_t) {
  if (!Usable(mem)) return;
  const bool on = value > 0.0f;
  if (mem->mNumVoices > 1) {
    // A release writes a plain 0, not mFrom, so the closed gate does not depend on the parameter's
    // range.
    WritePoly(mem, voice, on ? MidiToValue(Param(mem), value) : 0.0f);
    return;
  }
  // One voice: the gate follows the newest note and closes only with that note's voice.
  if (on) {
    // Each note on overwrites the marker. After notes on voices 0 and 1 it holds 1, so the release
    // of voice 0 is ignored. A memory without this cell cannot tell voices apart and closes on any
    // release.
    if (mem->mNumOut > kVoiceCell) mem->SetCellValue(kVoiceCell, 0, static_cast<float>(voice));
    WriteMono(mem, MidiToValue(Param(mem), value));
  } else if (mem->mNumOut <= kVoiceCell || MarkerVoice(mem->GetCellValue(kVoiceCell)) == voice) {
    WriteMono(mem, 0.0f);
  }
}

void SingleTriggerGateHandler(TModulMem* mem, int32_t, float value, int32_t voice, int32_t) {
  if (!Usable(mem) || mem->mNumOut <= kVoiceCell) return;
  // Read before the marker is overwritten below, because the old holder decides whether this note
  // finds the gate closed.
  const float holder = mem->GetCellValue(kVoiceCell);
  if (value > 0.0f) {
    const bool closed = holder < 0.0f;
    // The marker moves to the new voice even when the gate is already open and nothing is sent, so
    // only the newest voice's release closes it.
    mem->SetCellValue(kVoiceCell, 0, static_cast<float>(voice));
    if (closed) WriteMono(mem, MidiToValue(Param(mem), value));
  } else if (holder >= 0.0f && MarkerVoice(holder) == voice) {
    // Back to the closed mark, without which the next note would count as legato and send nothing.
    // The cell must also start out negative, since 0 reads as held by voice 0.
    mem->SetCellValue(kVoiceCell, 0, kGateClosed);
    WriteMono(mem, 0.0f);
  }
}

void SelectedGateHandler(TModulMem* mem, int32_t note, float value, int32_t, int32_t) {
  const TCtrlParam* p = Param(mem);
  // Only the note number selects the event; the voice that plays it plays no part.
  if (p == nullptr || note != p->mMidiNumber) return;
  WriteMono(mem, value > 0.0f ? MidiToValue(p, value) : 0.0f);
}

// ---------------------------------------------------------------------------------------------
// Aftertouch and controllers

void PolyAftertouchHandler(TModulMem* mem, int32_t, float value, int32_t voice, int32_t) {
  // Tested here because WritePoly ignores the voice for a one-voice memory and would send pressure
  // for a note that no voice plays.
  if (voice < 0) return;
  WritePoly(mem, voice, MidiToValue(Param(mem), value));
}

void ControllerHandler(TModulMem* mem, int32_t number, float value, int32_t, int32_t) {
  TCtrlParam* p = MutableParam(mem);
  // An unusable memory returns before TakeRemoteValue, so neither mPos nor mLastRemotePos moves
  // without an output.
  if (p == nullptr || !Usable(mem) || number != p->mMidiNumber) return;
  TakeRemoteValue(mem, *p, value);
}

// ---------------------------------------------------------------------------------------------
// Lists

void PitchBendHandler(TModulMem* mem, int32_t lsb, float high) {
  const TCtrlParam* p = Param(mem);
  // high is the data byte / 127, while lsb is the raw byte. A high byte of 96 with lsb 0 gives (96
  // - 64) / 64 = 0.5.
  const float b = (high - kBendCentre) * kBendScale + static_cast<float>(lsb) * kBendLow;
  const float to = p != nullptr ? p->mTo : 1.0f;
  const float from = p != nullptr ? p->mFrom : 0.0f;
  // Each direction is scaled by its own end of the range: with -2..12, b = 0.5 gives 6 and b = -1
  // gives -2. The centre gives 0 whatever the range is.
  WriteMono(mem, b > 0.0f ? b * to : b * -from);
}

void ChannelAftertouchHandler(TModulMem* mem, int32_t pressure) {
  WriteMono(mem, MidiIntToValue(Param(mem), pressure));
}

void ProgramChangeHandler(TModulMem* mem, int32_t program) {
  TCtrlParam* p = MutableParam(mem);
  // Here mPos holds the raw program number, not a position within 0..1, so a repeated program is
  // recognised and sends nothing.
  if (p == nullptr || static_cast<float>(program) == p->mPos) return;
  WriteMono(mem, MidiIntToValue(p, program));
  p->mPos = static_cast<float>(program);
}

// ---------------------------------------------------------------------------------------------
// Installation

void RegisterMidiSourceHandlers() {
  // Starting from the current set keeps any routine not assigned below. The changes go into a
  // local copy and take effect only with the install at the end.
  MidiSourceRoutines r = GetMidiSourceRoutines();
  r.notePitch = NotePitchHandler;
  r.spread = SpreadHandler;
  r.onVelocity = OnVelocityHandler;
  r.offVelocity = OffVelocityHandler;
  r.gate = GateHandler;
  r.singleTriggerGate = SingleTriggerGateHandler;
  r.selectedGate = SelectedGateHandler;
  r.controller = ControllerHandler;
  r.polyAftertouch = PolyAftertouchHandler;
  // The same handler serves selected poly aftertouch; the number it compares with mMidiNumber is
  // then the note.
  r.selectedPolyAftertouch = ControllerHandler;
  r.panel = PanelRemoteHandler;
  r.pitchBend = PitchBendHandler;
  r.channelAftertouch = ChannelAftertouchHandler;
  r.programChange = ProgramChangeHandler;
  r.hasCurrentBankArray = [](const TSModul* m) { return m->mpCtrlParam != nullptr && m->mpCtrlParam->mpBankValues != nullptr; };
  r.clearLastRemote = [](TSModul* m) {
    if (m->mpCtrlParam != nullptr) m->mpCtrlParam->mLastRemotePos = 0.0f;
    if (m->mpCtrlParam2 != nullptr) m->mpCtrlParam2->mLastRemotePos = 0.0f;
  };
  // Does nothing when the ensemble has no engine. The pitch table is read only once it is ready;
  // until then 1.0 is passed in its place.
  r.masterListEmptied = [](TInstr& root) {
    if (TAudioEngine* engine = GetAudioEngine(root.GetEnsemble()))
      engine->SetMasterLevelValue(0.0f, SharedTablesReady() ? SharedPitchTable.values[1200] : 1.0f);
  };
  InstallMidiSourceRoutines(r);
}

}  // namespace midisrc
