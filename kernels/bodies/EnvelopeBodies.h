// Per-voice bodies of the envelope kernels (types 262 to 279).
//
// The trigger-driven types (262, 263, 264, 269) detect rising trigger edges themselves. The
// gate-driven types (265 to 276) follow the segment state word C::kState, an integer that the
// gate handlers set to 0 (release), 1 (decay) or 3 (attack) and that the kernels advance to 4
// (hold) and 2 (second decay). The ramp types (277 to 279) step through their level and rate
// pairs and send every change of state on their event output "St".
#pragma once

#include "kernels/bodies/EnvelopeCells.h"
#include "kernels/bodies/KernelSupport.h"

namespace kernels::env {

// Offset that keeps decays and releases away from denormal values.
constexpr double kTiny = 1e-12;

using C = EnvelopeCells;

// Segment states of C::kState.
constexpr int32_t kRelease = C::kStateRelease;
constexpr int32_t kDecay = C::kStateDecay;
constexpr int32_t kDecay2 = C::kStateDecay2;
constexpr int32_t kAttack = C::kStateAttack;
constexpr int32_t kHold = C::kStateHold;

// Rising-edge detection of the trigger input; answers whether the envelope starts this tick.
template <class V, class Io>
inline bool TriggerEdge(Io& io, int32_t flagCell) {
  const bool positive = V(io.In(0)) > V(0.0);
  if (!positive) {
    io.PutInt(flagCell, 0);
    return false;
  }
  if (io.Int(flagCell) != 0) return false;
  io.PutInt(flagCell, 1);
  return true;
}

struct HoldEnv {  // 262: HoldEnvCells; in 0 Trig, 1 A
  template <class V, class Io>
  static void Tick(Io& io) {
    using H = HoldEnvCells;
    if (TriggerEdge<V>(io, H::kTriggerFlag)) {
      io.Put(H::kCounter, V(io.Int(H::kHoldLength)));
      io.Put(H::kOutput, V(io.In(1)));
      SendEvent(io.Mem(), 0, io.Voice(), io[H::kOutput]);
      return;
    }
    const V c = io.Get(H::kCounter);
    const V n = c != V(0.0) ? c - V(1.0) : V(0.0);
    io.Put(H::kCounter, n);
    if (n == V(1.0)) {
      io.Put(H::kOutput, 0.0);
      SendEvent(io.Mem(), 0, io.Voice(), 0.0f);
    }
  }
};

struct HoldReleaseEnv {  // 263: HoldReleaseEnvCells; in 0 Trig, 1 A
  template <class V, class Io>
  static void Tick(Io& io) {
    using H = HoldReleaseEnvCells;
    const V c = io.Get(H::kCounter);
    const bool held = c != V(0.0);
    io.Put(H::kCounter, held ? c - V(1.0) : V(0.0));
    if (!held) io.PutState(H::kLevel, V(io.Get(H::kLevel)) * V(io.Get(H::kRelease)));
    if (TriggerEdge<V>(io, H::kTriggerFlag)) {
      io.Put(H::kLevel, 1.0);
      io.Put(H::kCounter, V(io.Int(H::kHoldLength)));
    }
    io.Put(H::kOutput, V(io.In(1)) * V(io.Get(H::kLevel)));
  }
};

struct DecayEnv {  // 264: DecayEnvCells; in 0 Trig, 1 A
  template <class V, class Io>
  static void Tick(Io& io) {
    using D = DecayEnvCells;
    io.PutState(D::kLevel, V(io.Get(D::kLevel)) * V(io.Get(D::kDecay)));
    if (TriggerEdge<V>(io, D::kTriggerFlag)) io.Put(D::kLevel, 1.0);
    io.Put(D::kOutput, V(io.In(1)) * V(io.Get(D::kLevel)));
  }
};

struct AttackDecayEnv {  // 269: AttackDecayEnvCells; in 0 Trig, 1 A
  template <class V, class Io>
  static void Tick(Io& io) {
    using A = AttackDecayEnvCells;
    if (TriggerEdge<V>(io, A::kTriggerFlag)) io.PutInt(A::kAttacking, 1);
    const bool attacking = io.Int(A::kAttacking) != 0;
    V level = attacking ? V(io.Get(A::kLevel)) + V(io.Get(A::kAttackStep))
                        : V(io.Get(A::kLevel)) * V(io.Get(A::kDecay));
    io.PutState(A::kLevel, level);
    if (V(io.Get(A::kLevel)) > V(1.0)) {
      io.Put(A::kLevel, 1.0);
      io.PutInt(A::kAttacking, 0);
    }
    io.Put(A::kOutput, V(io.Get(A::kLevel)) * V(io.In(1)));
  }
};

// What a gate-driven type has: an attack input, a hold stage (and the cells of its length and
// counter), a breakpoint stage, and whether its decay holds the peak (AR).
struct GateTraits {
  bool attack;
  int32_t holdLength;  // -1 without a hold stage
  int32_t holdCounter;
  bool breakpoint;
  bool holdsPeak;
};

// The gate-driven types over EnvelopeCells.
template <GateTraits kT>
struct GateEnv {
  template <class V, class Io>
  static void Tick(Io& io) {
    switch (io.Int(C::kState)) {
      case kAttack: {
        V out = kT.attack ? V(io.Get(C::kOutput)) + V(io.Get(C::kAttackStep)) : V(io.Get(C::kPeak));
        const V peak = io.Get(C::kPeak);
        if (!kT.attack || out > peak || out != out) {
          out = peak;
          if (kT.holdLength >= 0) {
            io.PutInt(kT.holdCounter, io.Int(kT.holdLength));
            io.PutInt(C::kState, kHold);
          } else {
            io.PutInt(C::kState, kDecay);
          }
        }
        io.Put(C::kOutput, out);
        break;
      }
      case kHold: {
        const int32_t n = io.Int(kT.holdCounter) - 1;
        io.PutInt(kT.holdCounter, n > 0 ? n : 0);
        if (n <= 0) io.PutInt(C::kState, kDecay);
        break;
      }
      case kDecay:
        if (kT.holdsPeak) {
          io.Put(C::kOutput, V(io.Get(C::kPeak)));
        } else if (kT.breakpoint) {
          const V step = io.Get(C::kFirstDecayStep);
          const V level = io.Get(C::kBreakpointLevel);
          V out = V(io.Get(C::kOutput)) + step;
          if ((step < V(0.0) && out <= level) || (step >= V(0.0) && out >= level) || out != out) {
            out = level;
            io.Put(C::kDecayDistance, out - V(io.Get(C::kSustainLevel)));
            io.PutInt(C::kState, kDecay2);
          }
          io.Put(C::kOutput, out);
        } else {
          Decay<V>(io);
        }
        break;
      case kDecay2:
        Decay<V>(io);
        break;
      default:  // release
        io.Put(C::kOutput, (V(io.Get(C::kOutput)) + V(kTiny)) * V(io.Get(C::kRelease)));
        break;
    }
  }

  template <class V, class Io>
  static void Decay(Io& io) {
    const V d = Round((V(io.Get(C::kDecayDistance)) + V(kTiny)) * V(io.Get(C::kDecay)));
    io.Put(C::kDecayDistance, d);
    io.Put(C::kOutput, V(io.Get(C::kSustainLevel)) + d);
  }
};

constexpr GateTraits kDR{false, -1, -1, false, false};
constexpr GateTraits kDBDR{false, -1, -1, true, false};
constexpr GateTraits kAR{true, -1, -1, false, true};
constexpr GateTraits kADSR{true, -1, -1, false, false};
constexpr GateTraits kADBDR{true, -1, -1, true, false};
constexpr GateTraits kAHDSR{true, C::kAhdsrHoldLength, C::kAhdsrHoldCounter, false, false};
constexpr GateTraits kAHDBDR{true, C::kAhdbdrHoldLength, C::kAhdbdrHoldCounter, true, false};

// Ramp envelopes with N ramps before the sustain (3, 4, 5) over RampEnvelopeCells.
template <int32_t kRamps>
struct RampEnv {
  template <class V, class Io>
  static void Tick(Io& io) {
    using R = RampEnvelopeCells;
    const V inc = io.Get(R::kIncrement);
    const V out = V(io.Get(R::kOutput)) + inc;
    io.Put(R::kOutput, out);
    const V state = io.Get(R::kState);
    if (state == V(0.0)) return;
    const V target = io.Get(R::kTarget);
    const V now = io.Get(R::kOutput);
    const bool passed = (inc >= V(0.0) && now >= target) || (inc <= V(0.0) && now <= target);
    if (!passed) return;
    io.Put(R::kOutput, target);
    const int32_t k = static_cast<int32_t>(state);  // the ramp just finished (-1: release)
    float next = 0.0f;
    if (k >= 1 && k < kRamps) {
      const V t = Round(V(io.Get(R::Level(k + 1))) * V(io.Get(R::kPeak)));
      io.Put(R::kTarget, t);
      io.Put(R::kIncrement, (t - V(io.Get(R::kOutput))) * V(io.Get(R::Rate(k + 1))));
      next = static_cast<float>(k + 1);
    } else {
      io.Put(R::kIncrement, 0.0);
    }
    io.Put(R::kState, next);
    SendEvent(io.Mem(), R::kStatePort, io.Voice(), next);
  }
};

}  // namespace kernels::env
