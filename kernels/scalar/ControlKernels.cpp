// Per-sample kernels and control-rate routines of the control types: Timer 419, Clock Osc 241,
// "S" 452 and 453, Hold 420, LFO 260 and Slow Random 261.
#include "kernels/scalar/SingleTypeKernels.h"
#include "kernels/bodies/CountingCells.h"
#include "kernels/bodies/MathBodies.h"
#include "kernels/bodies/OscillatorBodies.h"
#include "kernels/bodies/ShaperBodies.h"

namespace kernels {
namespace ctrl {

// Clock Osc 241: the output goes to A at the start of every period and to 0 where the phase
// passes the width W; both changes are sent on the output.
struct ClockOsc {
  template <class V, class Io>
  static void Tick(Io& io) {
    using C = ClockOscCells;
    const V before = io.Get(C::kPhase);
    V p = before + V(io.Get(C::kIncrement));
    const V threshold = V(2.0) * Min(Max(V(io.In(C::kWidthInput)), V(0.0)), V(1.0)) - V(1.0);
    if (p >= V(1.0)) {
      p = p - V(2.0);
      if (!(p < V(1.0))) p = V(-1.0);
      io.Put(C::kPhase, p);
      io.Put(C::kOutput, V(io.In(C::kAmplitudeInput)));
      SendEvent(io.Mem(), 0, io.Voice(), io[C::kOutput]);
      return;
    }
    io.Put(C::kPhase, p);
    if (before < threshold && V(io.Get(C::kPhase)) >= threshold && io.Get(C::kOutput) != 0.0) {
      io.Put(C::kOutput, 0.0);
      SendEvent(io.Mem(), 0, io.Voice(), 0.0f);
    }
  }
};

// "S" 452: the value moves towards the target by the step per tick and stops on it.
struct SmoothToAudio {
  template <class V, class Io>
  static void Tick(Io& io) {
    using S = SmootherCells;
    const V target = io.Get(S::kTarget);
    const V step = io.Get(S::kStep);
    const V now = io.Get(S::kValue);
    if (now == target) return;
    const V next = now + step;
    if ((step >= V(0.0) && next >= target && now <= target) ||
        (step <= V(0.0) && next <= target && now >= target) || next != next) {
      io.Put(S::kValue, target);
    } else if (step != V(0.0)) {
      io.Put(S::kValue, next);
    }
  }
};

// ---- control-rate routines (once per control tick) ----

// Hold 420: the hold timer counts seconds (the rate factor is 1 / control rate); once it
// reaches the hold time, a held output returns to 0 and 0 is sent.
struct Hold {
  template <class V, class Io>
  static void Tick(Io& io) {
    using H = HoldCells;
    const V t = V(io.Get(H::kTimer)) + V(io.Rate());
    io.Put(H::kTimer, t);
    if (io.Get(H::kOutput) != 0.0 && V(io.Get(H::kTimer)) >= V(io.In(H::kHoldTimeInput))) {
      io.Put(H::kOutput, 0.0);
      SendEvent(io.Mem(), 0, io.Voice(), 0.0f);
    }
  }
};

// Stores x in cell k and sends it on output `out` when it differs from what the cell held.
template <class Io>
inline void SendIfChanged(Io& io, int32_t k, int32_t out, double x) {
  const float f = static_cast<float>(x);
  if (FloatBits(f) == io.Bits(k)) return;
  io[k] = f;
  SendEvent(io.Mem(), out, io.Voice(), f);
}

// LFO 260: each output cell is also the value of the output port of the same number. Rate
// factor 2 / control rate.
struct Lfo {
  template <class V, class Io>
  static void Tick(Io& io) {
    using L = LfoCells;
    V p = V(io.Get(L::kPhase)) + Min(Max(V(io.In(L::kFrequencyInput)) * V(io.Rate()), V(-2.0)), V(2.0));
    p = osc::WrapRamp<V>(p);
    if (!(Abs(p) <= V(1.0))) p = V(0.0);
    const V snc = io.In(L::kSyncInput);
    if (V(io.Get(L::kPreviousSync)) <= V(0.0) && snc > V(0.0)) {
      p = V(2.0) * Min(Max(V(io.In(L::kPhaseInput)), V(0.0)), V(1.0)) - V(1.0);
    }
    io.Put(L::kPreviousSync, snc);
    io.Put(L::kPhase, p);
    p = io.Get(L::kPhase);
    const V a = io.In(L::kAmplitudeInput);
    const V sine = math::TurnSine(p * V(0.5), 0);
    const V tri = Abs(p) <= V(0.5) ? V(2.0) * p : WithSignOf(V(2.0) - V(2.0) * Abs(p), p);
    const V width = Min(Max(V(io.In(L::kWidthInput)), V(0.0)), V(1.0));
    const V pulse = p < V(2.0) * width - V(1.0) ? V(1.0) : V(-1.0);
    SendIfChanged(io, L::kSine, L::kSine, sine * a);
    SendIfChanged(io, L::kTriangle, L::kTriangle, tri * a);
    SendIfChanged(io, L::kPulse, L::kPulse, pulse * a);
  }
};

// Slow Random 261: a new held value is drawn once per period of F (rate factor 1 / control
// rate); draws come from the module's generator word, which starts from the Random seed when
// it is still 0.
struct SlowRandom {
  template <class V, class Io>
  static void Tick(Io& io) {
    using R = SlowRandomCells;
    V p = V(io.Get(R::kPhase)) + Abs(V(io.In(R::kFrequencyInput))) * V(io.Rate());
    if (p >= V(1.0)) {
      p = p - V(1.0);
      if (!(p < V(1.0))) p = V(0.0);
      uint32_t& s = io.Mem()->mNoiseState;
      if (s == 0) s = 0xAFAA5505u;
      io.Put(R::kHeld, V(osc::RandomDraw(s)) * V(osc::kRandomScale) + V(-1.0));
    }
    if (p != p) p = V(0.0);
    io.Put(R::kPhase, p);
    SendIfChanged(io, R::kOutput, 0, V(io.Get(R::kHeld)) * V(io.In(R::kAmplitudeInput)));
  }
};

// "S" 453: the audio input as events, at control rate: the value takes the input and it is
// sent whenever it changed since the last tick.
struct AudioToEvents {
  template <class V, class Io>
  static void Tick(Io& io) {
    SendIfChanged(io, SmootherCells::kValue, 0, V(io.In(SmootherCells::kAudioInput)));
  }
};

}  // namespace ctrl

void RegisterControlKernels(KernelRegistry& r) {
  using namespace ctrl;
  AddBody<shape::Timer>(r, 419);
  AddBody<ClockOsc>(r, 241);
  AddBody<SmoothToAudio>(r, 452);
  r.SetControlRate(260, ScalarKernels::kListA, &MonoKernel<Lfo>, &PolyKernel<Lfo>);
  r.SetControlRate(261, ScalarKernels::kListA, &MonoKernel<SlowRandom>, &PolyKernel<SlowRandom>);
  r.SetControlRate(420, ScalarKernels::kListB, &MonoKernel<Hold>, &PolyKernel<Hold>);
  r.SetControlRate(453, ScalarKernels::kListC, &MonoKernel<AudioToEvents>,
                   &PolyKernel<AudioToEvents>);
}

}  // namespace kernels
