// Voice combiner (442) and spreader (520), and the audio-to-event kernels 447, 448 and 449.
#include "kernels/scalar/SingleTypeKernels.h"
#include "kernels/bodies/AudioEventCells.h"

namespace kernels {
namespace a2e {

using VC = VoiceCombinerCells;

// 442: the sum of every voice of the input into voice 0 of the output.
void CombinerSingle(TModulMem* m) {
  const MonoCells c(m);
  c[VC::kOutput] = c.InFloat(VC::kInput);
}
void Combiner(TModulMem* m) {
  double sum = 0.0;
  for (int32_t v = 0; v < m->mNumVoices; ++v) sum += PolyCells(m, v).InFloat(VC::kInput);
  PolyCells{m}[VC::kOutput] = static_cast<float>(sum);
}

// 520: voice 0 of the input into every voice of the output (bit pattern copied).
void SpreaderSingle(TModulMem* m) {
  const MonoCells c(m);
  c[VC::kOutput] = c.InFloat(VC::kInput);
}
void Spreader(TModulMem* m) {
  const uint32_t bits = FloatBits(PolyCells(m).InFloat(VC::kInput));
  float* out = PolyCells(m).At(VC::kOutput);
  for (int32_t v = 0; v < m->mNumVoices; ++v) out[v] = BitsFloat(bits);
}

using C = AudioEventCells;

// Samples the value input into the output and sends it.
template <class Io>
inline void SampleAndSend(Io& io) {
  io.PutBits(C::kOutput, FloatBits(io.InFloat(C::kValueInput)));
  SendEvent(io.Mem(), 0, io.Voice(), io[C::kOutput]);
}

// 447 "A to E Trig": a rising clock C samples In and sends.
struct TrigToEvent {
  template <class V, class Io>
  static void Tick(Io& io) {
    if (!(V(io.In(C::kControlInput)) > V(0.0))) {
      io.PutInt(C::kTriggered, 0);
      return;
    }
    if (io.Int(C::kTriggered) != 0) return;
    SampleAndSend(io);
    io.PutInt(C::kTriggered, 1);
  }
};

// 448 "A to E Perm": samples In and sends about F times per second (rate factor 2 / sample
// rate).
struct PermToEvent {
  template <class V, class Io>
  static void Tick(Io& io) {
    io.Put(C::kPhase, Round(V(io.In(C::kControlInput)) * V(io.Rate())) + V(io.Get(C::kPhase)));
    if (!(V(io.Get(C::kPhase)) > V(1.0))) return;
    io.Put(C::kPhase, V(io.Get(C::kPhase)) + V(-2.0));
    SampleAndSend(io);
  }
};

// 449 "A to Gate": a trigger T above 0 opens the gate with A, its end closes it with 0; both
// are sent.
struct TrigToGate {
  template <class V, class Io>
  static void Tick(Io& io) {
    const bool on = V(io.In(C::kControlInput)) > V(0.0);
    const bool open = V(io.Get(C::kGateOpen)) != V(0.0);
    if (on && !open) {
      SampleAndSend(io);
      io.Put(C::kGateOpen, 1.0);
    } else if (!on && open) {
      io.Put(C::kOutput, 0.0);
      SendEvent(io.Mem(), 0, io.Voice(), 0.0f);
      io.Put(C::kGateOpen, 0.0);
    }
  }
};

}  // namespace a2e

void RegisterAudioEventKernels(KernelRegistry& r) {
  r.SetKernel(442, &a2e::CombinerSingle, &a2e::Combiner);
  r.SetKernel(520, &a2e::SpreaderSingle, &a2e::Spreader);
  AddBody<a2e::TrigToEvent>(r, 447);
  AddBody<a2e::PermToEvent>(r, 448);
  AddBody<a2e::TrigToGate>(r, 449);
}

}  // namespace kernels
