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

struct HoldEnv {  // 262: 0 out (event), 1 counter, 3 trigger flag, 4 hold length (int); in 0 Trig, 1 A
  template <class V, class Io>
  static void Tick(Io& io) {
    if (TriggerEdge<V>(io, 3)) {
      io.Put(1, V(io.Int(C::kHoldLength)));
      io.Put(0, V(io.In(1)));
      SendEvent(io.Mem(), 0, io.Voice(), io[0]);
      return;
    }
    const V c = io.Get(1);
    const V n = c != V(0.0) ? c - V(1.0) : V(0.0);
    io.Put(1, n);
    if (n == V(1.0)) {
      io.Put(0, 0.0);
      SendEvent(io.Mem(), 0, io.Voice(), 0.0f);
    }
  }
};

struct HoldReleaseEnv {  // 263: 0 out, 1 counter, 2 release, 3 level, 4 hold (int), 6 flag
  template <class V, class Io>
  static void Tick(Io& io) {
    const V c = io.Get(1);
    const bool held = c != V(0.0);
    io.Put(1, held ? c - V(1.0) : V(0.0));
    if (!held) io.PutState(3, V(io.Get(3)) * V(io.Get(2)));
    if (TriggerEdge<V>(io, 6)) {
      io.Put(3, 1.0);
      io.Put(1, V(io.Int(C::kHoldLength)));
    }
    io.Put(0, V(io.In(1)) * V(io.Get(3)));
  }
};

struct DecayEnv {  // 264: 0 out, 1 decay, 2 flag, 3 level
  template <class V, class Io>
  static void Tick(Io& io) {
    io.PutState(3, V(io.Get(3)) * V(io.Get(1)));
    if (TriggerEdge<V>(io, 2)) io.Put(3, 1.0);
    io.Put(0, V(io.In(1)) * V(io.Get(3)));
  }
};

struct AttackDecayEnv {  // 269: 0 out, 1 decay, 2 flag, 3 attack step, 4 attack flag, 5 level
  template <class V, class Io>
  static void Tick(Io& io) {
    if (TriggerEdge<V>(io, 2)) io.PutInt(4, 1);
    const bool attacking = io.Int(4) != 0;
    V level = attacking ? V(io.Get(5)) + V(io.Get(3)) : V(io.Get(5)) * V(io.Get(1));
    io.PutState(5, level);
    if (V(io.Get(5)) > V(1.0)) {
      io.Put(5, 1.0);
      io.PutInt(4, 0);
    }
    io.Put(0, V(io.Get(5)) * V(io.In(1)));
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

// Ramp envelopes with N ramps before the sustain (3, 4, 5): 0 state (also sent on "St"),
// 1 out, 2 increment, 3 target, 4 peak, 6 + 2i rate and 7 + 2i level of ramp i + 1.
template <int32_t kRamps>
struct RampEnv {
  template <class V, class Io>
  static void Tick(Io& io) {
    const V inc = io.Get(2);
    const V out = V(io.Get(1)) + inc;
    io.Put(1, out);
    const V state = io.Get(0);
    if (state == V(0.0)) return;
    const V target = io.Get(3);
    const V now = io.Get(1);
    const bool passed = (inc >= V(0.0) && now >= target) || (inc <= V(0.0) && now <= target);
    if (!passed) return;
    io.Put(1, target);
    const int32_t k = static_cast<int32_t>(state);  // the ramp just finished (-1: release)
    float next = 0.0f;
    if (k >= 1 && k < kRamps) {
      const V t = Round(V(io.Get(7 + 2 * k)) * V(io.Get(4)));
      io.Put(3, t);
      io.Put(2, (t - V(io.Get(1))) * V(io.Get(6 + 2 * k)));
      next = static_cast<float>(k + 1);
    } else {
      io.Put(2, 0.0);
    }
    io.Put(0, next);
    SendEvent(io.Mem(), 0, io.Voice(), next);
  }
};

}  // namespace kernels::env
