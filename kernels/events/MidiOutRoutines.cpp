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

// The ensemble's MIDI output, used where the ensemble offers it.
template <class E>
inline void SendToPorts(E* ensemble, int32_t kind, int32_t port, int32_t channel, int32_t note, int32_t value) {
  if constexpr (requires {
                  ensemble->SendNoteOn(port, channel, note, value);
                  ensemble->SendPolyAftertouch(port, channel, note, value);
                }) {
    if (ensemble == nullptr) return;
    if (kind == kMidiKindNoteOn) {
      ensemble->SendNoteOn(port, channel, note, value);
    } else {
      ensemble->SendPolyAftertouch(port, channel, note, value);
    }
  }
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
  const F pitch = InputOf(VoiceSlots<One>{m, voice}, 0);
  const int32_t note = SevenBits((pitch - from) * F(127) / span + F(0.5));
  float g = ValueOf(bits);
  if (!(g >= 0.0f)) g = 0.0f;  // negative or NaN
  if (g > 1.0f) g = 1.0f;
  const int32_t value = SevenBits(static_cast<F>(g) * F(127) + F(0.5));

  TInstr* instr = mod->mpInstr;
  if (instr == nullptr) return;
  if (instr->GetMidiOutActive() != 0)
    SendToPorts(mod->mpEnsemble, kind, instr->GetMidiOutPort(), instr->GetSendChannel(), note, value);
  TSModul* own = instr->GetModule();
  if (own == nullptr) return;
  if (own->mpCtrlParam != nullptr) GetCtrlParamWords().RelayMidiToOsc(own->mpCtrlParam, kind, note, g);
  TConnectionManager* connections = mod->mpEnsemble != nullptr ? mod->mpEnsemble->GetConnections() : nullptr;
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
