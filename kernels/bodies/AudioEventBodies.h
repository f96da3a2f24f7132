// Per-voice bodies of the audio-to-event kernels "A to E Trig" (447), "A to E Perm" (448) and
// "A to Gate" (449), one template over the lane type for the scalar and the vector forms. Each
// samples its value input into the output cell and sends it from the kernel; the state cell
// remembers what the control input did. Sends go out in voice order, for real voices only.
#pragma once

#include "kernels/bodies/AudioEventCells.h"
#include "kernels/bodies/KernelSupport.h"

namespace kernels::a2e {

using C = AudioEventCells;

// 447: a rising clock C samples In (bits copied) and sends it; the flag is an integer word.
struct TrigToEvent {
  template <class V, class Io>
  static void Tick(Io& io) {
    const MaskOf<V> fire = RisingEdge<V>(io, C::kControlInput, C::kTriggered);
    if (!Any(fire)) return;
    io.PutBits(C::kOutput, Select(fire, io.InBits(C::kValueInput), io.Bits(C::kOutput)));
    SendMarkedVoices(io, fire, 0, C::kOutput);
  }
};

// 448: the phase climbs by F x rate factor (2 / sample rate) and wraps by -2 above 1; every
// wrap samples In and sends it, about F times per second.
struct PermToEvent {
  template <class V, class Io>
  static void Tick(Io& io) {
    io.Put(C::kPhase, Round(V(io.In(C::kControlInput)) * V(io.Rate())) + V(io.Get(C::kPhase)));
    const V phase = io.Get(C::kPhase);
    const MaskOf<V> wrap = phase > V(1.0);
    if (!Any(wrap)) return;
    io.Put(C::kPhase, Select(wrap, phase + V(-2.0), phase));
    io.PutBits(C::kOutput, Select(wrap, io.InBits(C::kValueInput), io.Bits(C::kOutput)));
    SendMarkedVoices(io, wrap, 0, C::kOutput);
  }
};

// 449: a trigger T above 0 opens the gate and sends A, its fall to 0 or below closes it and
// sends 0. A NaN gate state counts as open.
struct TrigToGate {
  template <class V, class Io>
  static void Tick(Io& io) {
    const MaskOf<V> on = V(io.In(C::kControlInput)) > V(0.0);
    const MaskOf<V> open = V(io.Get(C::kGateOpen)) != V(0.0);
    const MaskOf<V> opens = AndNot(open, on);
    const MaskOf<V> closes = AndNot(on, open);
    if (!Any(opens | closes)) return;
    io.PutBits(C::kOutput, Select(opens, io.InBits(C::kValueInput),
                                      Select(closes, WordOf<V>(0), io.Bits(C::kOutput))));
    io.Put(C::kGateOpen, Select(opens, V(1.0), Select(closes, V(0.0), V(io.Get(C::kGateOpen)))));
    SendMarkedVoices(io, opens | closes, 0, C::kOutput);
  }
};

// 442 of one voice: the input's voice 0 into the output (the sum of the one voice).
inline void CombineOneVoice(TModulMem* m) {
  const MonoCells c(m);
  c[VoiceCombinerCells::kOutput] = c.InFloat(VoiceCombinerCells::kInput);
}

}  // namespace kernels::a2e
