// Voice combiner (442) and spreader (520), and the audio-to-event kernels 447, 448 and 449.
#include "kernels/scalar/SingleTypeKernels.h"

namespace kernels {
namespace a2e {

// 442: the sum of every voice of input 0 into the first value of output 0.
void CombinerSingle(TModulMem* m) { static_cast<float*>(m->mpOut)[0] = m->mppIn[0][0]; }
void Combiner(TModulMem* m) {
  const float* in = m->mppIn[0];
  double sum = 0.0;
  for (int32_t v = 0; v < m->mNumVoices; ++v) sum += in[v];
  static_cast<float**>(m->mpOut)[0][0] = static_cast<float>(sum);
}

// 520: the first value of input 0 into every voice of output 0 (bit pattern copied).
void SpreaderSingle(TModulMem* m) { static_cast<float*>(m->mpOut)[0] = m->mppIn[0][0]; }
void Spreader(TModulMem* m) {
  const uint32_t bits = FloatBits(m->mppIn[0][0]);
  float* out = static_cast<float**>(m->mpOut)[0];
  for (int32_t v = 0; v < m->mNumVoices; ++v) out[v] = BitsFloat(bits);
}

// 447 "A to E Trig": 0 Out, 1 flag (integer); in 0 C, 1 In. A rising clock samples In and sends.
struct TrigToEvent {
  template <class V, class Io>
  static void Tick(Io& io) {
    if (!(V(io.In(0)) > V(0.0))) {
      io.PutInt(1, 0);
      return;
    }
    if (io.Int(1) != 0) return;
    io.PutBits(0, FloatBits(io.InFloat(1)));
    SendEvent(io.Mem(), 0, io.Voice(), io.Ref(0));
    io.PutInt(1, 1);
  }
};

// 448 "A to E Perm": 0 Out, 1 phase; in 0 F (Hz), 1 In. Samples and sends about F times per
// second (rate factor 2 / sample rate).
struct PermToEvent {
  template <class V, class Io>
  static void Tick(Io& io) {
    io.Put(1, Round(V(io.In(0)) * V(io.Rate())) + V(io.Get(1)));
    if (!(V(io.Get(1)) > V(1.0))) return;
    io.Put(1, V(io.Get(1)) + V(-2.0));
    io.PutBits(0, FloatBits(io.InFloat(1)));
    SendEvent(io.Mem(), 0, io.Voice(), io.Ref(0));
  }
};

// 449 "A to Gate": 0 G, 1 gate state; in 0 T, 1 A. A trigger above 0 opens the gate with A,
// its end closes it with 0; both are sent.
struct TrigToGate {
  template <class V, class Io>
  static void Tick(Io& io) {
    const bool on = V(io.In(0)) > V(0.0);
    const bool open = V(io.Get(1)) != V(0.0);
    if (on && !open) {
      io.PutBits(0, FloatBits(io.InFloat(1)));
      SendEvent(io.Mem(), 0, io.Voice(), io.Ref(0));
      io.Put(1, 1.0);
    } else if (!on && open) {
      io.Put(0, 0.0);
      SendEvent(io.Mem(), 0, io.Voice(), 0.0f);
      io.Put(1, 0.0);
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
