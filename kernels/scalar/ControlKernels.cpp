// Per-sample kernels and control-rate routines of the control types: Timer 419, Clock Osc 241,
// "S" 452 and 453, Hold 420, LFO 260 and Slow Random 261.
#include "kernels/scalar/SingleTypeKernels.h"
#include "kernels/bodies/MathBodies.h"
#include "kernels/bodies/OscillatorBodies.h"

namespace kernels {
namespace ctrl {

// Timer 419: cell 2, an unsigned 32-bit count, advances by one every tick and wraps.
struct Timer {
  template <class V, class Io>
  static void Tick(Io& io) {
    io.PutBits(2, io.Bits(2) + 1u);
  }
};

// Clock Osc 241: 0 output (event), 1 phase -1..1, 2 increment; in 0 W (pulse width 0..1),
// 1 A. The output goes to A at the start of every period and to 0 where the phase passes the
// width; both changes are sent on the output.
struct ClockOsc {
  template <class V, class Io>
  static void Tick(Io& io) {
    const V before = io.Get(1);
    V p = before + V(io.Get(2));
    const V threshold = V(2.0) * Min(Max(V(io.In(0)), V(0.0)), V(1.0)) - V(1.0);
    if (p >= V(1.0)) {
      p = p - V(2.0);
      if (!(p < V(1.0))) p = V(-1.0);
      io.Put(1, p);
      io.Put(0, V(io.In(1)));
      SendEvent(io.Mem(), 0, io.Voice(), io.Ref(0));
      return;
    }
    io.Put(1, p);
    if (before < threshold && V(io.Get(1)) >= threshold && io.Get(0) != 0.0) {
      io.Put(0, 0.0);
      SendEvent(io.Mem(), 0, io.Voice(), 0.0f);
    }
  }
};

// "S" 452: cell 0 moves towards the target in cell 2 by the step in cell 1 per tick and stops
// on it.
struct SmoothToAudio {
  template <class V, class Io>
  static void Tick(Io& io) {
    const V target = io.Get(2);
    const V step = io.Get(1);
    const V now = io.Get(0);
    if (now == target) return;
    const V next = now + step;
    if ((step >= V(0.0) && next >= target && now <= target) ||
        (step <= V(0.0) && next <= target && now >= target) || next != next) {
      io.Put(0, target);
    } else if (step != V(0.0)) {
      io.Put(0, next);
    }
  }
};

// ---- control-rate routines (once per control tick) ----

// Hold 420: cell 1 is the hold timer in seconds (the rate factor is 1 / control rate); once
// it reaches the hold time at input 0, a held output returns to 0 and 0 is sent.
struct Hold {
  template <class V, class Io>
  static void Tick(Io& io) {
    const V t = V(io.Get(1)) + V(io.Rate());
    io.Put(1, t);
    if (io.Get(0) != 0.0 && V(io.Get(1)) >= V(io.In(0))) {
      io.Put(0, 0.0);
      SendEvent(io.Mem(), 0, io.Voice(), 0.0f);
    }
  }
};

// Stores x in cell k and sends it on output `out` when it differs from what the cell held.
template <class Io>
inline void SendIfChanged(Io& io, int32_t k, int32_t out, double x) {
  const float f = static_cast<float>(x);
  if (FloatBits(f) == io.Bits(k)) return;
  io.Ref(k) = f;
  SendEvent(io.Mem(), out, io.Voice(), f);
}

// LFO 260: 0 Sin, 1 Tri, 2 Pls (event outputs), 3 phase -1..1, 4 previous sync; in 0 F (Hz),
// 1 A, 2 W (pulse width 0..1), 3 Snc, 4 Ph (0..1 of a period). Rate factor 2 / control rate.
struct Lfo {
  template <class V, class Io>
  static void Tick(Io& io) {
    V p = V(io.Get(3)) + Min(Max(V(io.In(0)) * V(io.Rate()), V(-2.0)), V(2.0));
    p = osc::WrapRamp<V>(p);
    if (!(Abs(p) <= V(1.0))) p = V(0.0);
    const V snc = io.In(3);
    if (V(io.Get(4)) <= V(0.0) && snc > V(0.0)) {
      p = V(2.0) * Min(Max(V(io.In(4)), V(0.0)), V(1.0)) - V(1.0);
    }
    io.Put(4, snc);
    io.Put(3, p);
    p = io.Get(3);
    const V a = io.In(1);
    const V sine = math::TurnSine(p * V(0.5), 0);
    const V tri = Abs(p) <= V(0.5) ? V(2.0) * p : WithSignOf(V(2.0) - V(2.0) * Abs(p), p);
    const V width = Min(Max(V(io.In(2)), V(0.0)), V(1.0));
    const V pulse = p < V(2.0) * width - V(1.0) ? V(1.0) : V(-1.0);
    SendIfChanged(io, 0, 0, sine * a);
    SendIfChanged(io, 1, 1, tri * a);
    SendIfChanged(io, 2, 2, pulse * a);
  }
};

// Slow Random 261: 0 output (event), 1 phase 0..1, 2 held value -1..1; in 0 F (Hz), 1 A. A
// new value is drawn once per period of F (rate factor 1 / control rate); draws come from the
// module's generator word, which starts from the Random seed when it is still 0.
struct SlowRandom {
  template <class V, class Io>
  static void Tick(Io& io) {
    V p = V(io.Get(1)) + Abs(V(io.In(0))) * V(io.Rate());
    if (p >= V(1.0)) {
      p = p - V(1.0);
      if (!(p < V(1.0))) p = V(0.0);
      uint32_t& s = io.Mem()->mNoiseState;
      if (s == 0) s = 0xAFAA5505u;
      io.Put(2, V(osc::RandomDraw(s)) * V(osc::kRandomScale) + V(-1.0));
    }
    if (p != p) p = V(0.0);
    io.Put(1, p);
    SendIfChanged(io, 0, 0, V(io.Get(2)) * V(io.In(1)));
  }
};

// "S" 453: the audio input as events, at control rate: cell 0 takes the input and it is sent
// whenever it changed since the last tick.
struct AudioToEvents {
  template <class V, class Io>
  static void Tick(Io& io) {
    SendIfChanged(io, 0, 0, V(io.In(0)));
  }
};

}  // namespace ctrl

void RegisterControlKernels(KernelRegistry& r) {
  using namespace ctrl;
  AddBody<Timer>(r, 419);
  AddBody<ClockOsc>(r, 241);
  AddBody<SmoothToAudio>(r, 452);
  r.SetControlRate(260, ScalarKernels::kListA, &MonoKernel<Lfo>, &PolyKernel<Lfo>);
  r.SetControlRate(261, ScalarKernels::kListA, &MonoKernel<SlowRandom>, &PolyKernel<SlowRandom>);
  r.SetControlRate(420, ScalarKernels::kListB, &MonoKernel<Hold>, &PolyKernel<Hold>);
  r.SetControlRate(453, ScalarKernels::kListC, &MonoKernel<AudioToEvents>,
                   &PolyKernel<AudioToEvents>);
}

}  // namespace kernels
