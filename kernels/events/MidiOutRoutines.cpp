// MIDI-out event handlers of Note and Poly AT.
#include "kernels/events/MidiOutRoutines.h"

#include <cmath>
#include <type_traits>

#include "kernels/events/LogicRoutinesCommon.h"
#include "structure/TConnectionManager.h"
#include "structure/TInstr.h"

namespace events {

namespace {

using routines::InputOf;

// A 7-bit data value from q: truncated, limited to 0..127 (NaN gives 0).
template <class F>
inline int32_t SevenBits(F q) {
  if (!(q >= F(0))) return 0;
  if (q >= F(127)) return 127;
  return static_cast<int32_t>(q);
}

// Note computes in single precision, Poly AT in double precision.
template <int32_t kind, bool One>
void MidiOut(TModulMem* m, int32_t voice, uint32_t bits) {
  using F = std::conditional_t<kind == kMidiKindNoteOn, float, double>;
  TSModul* mod = m->mpMod;
  if (mod == nullptr || routines::ModuleResending(mod)) return;
  if (!One && static_cast<uint32_t>(voice) >= static_cast<uint32_t>(m->mNumVoices)) return;
  const routines::CtrlRange range = routines::ModuleCtrlRange(mod);
  const F from = range.from;
  const F span = static_cast<F>(range.to) - from;
  if (span == F(0)) return;
  const F pitch = InputOf(VoiceCells<One>{m, voice}, 0);
  const int32_t note = SevenBits((pitch - from) * F(127) / span + F(0.5));
  float g = ValueOf(bits);
  if (!(g >= 0.0f)) g = 0.0f;  // negative or NaN
  if (g > 1.0f) g = 1.0f;
  const int32_t value = SevenBits(static_cast<F>(g) * F(127) + F(0.5));

  TInstr* instr = mod->mpInstr;
  if (instr == nullptr) return;
  TEnsemble* ensemble = mod->mpEnsemble;
  if (ensemble != nullptr && instr->GetMidiOutActive() != 0) {
    if constexpr (kind == kMidiKindNoteOn) {
      ensemble->SendNoteOn(instr->GetMidiOutPort(), instr->GetSendChannel(), note, value);
    } else {
      ensemble->SendPolyAftertouch(instr->GetMidiOutPort(), instr->GetSendChannel(), note, value);
    }
  }
  TSModul* own = instr->GetModule();
  if (own == nullptr) return;
  if (own->mpCtrlParam != nullptr) GetCtrlParamWords().RelayMidiToOsc(own->mpCtrlParam, kind, note, g);
  TConnectionManager* connections = ensemble != nullptr ? ensemble->GetConnections() : nullptr;
  if (connections != nullptr) connections->DeliverInternalMidi(own, kind, note, value);
}

template <bool One> void NoteGate(TModulMem* m, int32_t v, uint32_t x) { MidiOut<kMidiKindNoteOn, One>(m, v, x); }
template <bool One> void PolyPressure(TModulMem* m, int32_t v, uint32_t x) { MidiOut<kMidiKindPolyPressure, One>(m, v, x); }

}  // namespace

void RegisterMidiOutRoutines() {
  EVENTS_REGISTER_BOTH(kRoutineNoteGate, NoteGate);
  EVENTS_REGISTER_BOTH(kRoutinePolyPressure, PolyPressure);
}

}  // namespace events
