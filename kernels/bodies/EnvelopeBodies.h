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

// Rising-edge detection of the trigger input (input 0): the lanes whose envelope starts this
// tick.
template <class V, class Io>
inline MaskOf<V> TriggerEdge(Io& io, int32_t flagCell) {
  return RisingEdge<V>(io, 0, flagCell);
}

// 262: HoldEnvCells; in 0 Trig, 1 A. An edge takes A into the output and loads the counter
// with the hold length n; the other lanes count down, and a counter that goes from 1 to 0
// ends the hold (output 0). A is output for n ticks, the trigger tick included; a length of 0
// never ends. Starts and ends are sent in voice order.
struct HoldEnv {
  template <class V, class Io>
  static void Tick(Io& io) {
    using H = HoldEnvCells;
    const MaskOf<V> edge = TriggerEdge<V>(io, H::kTriggerFlag);
    const V c = io.Get(H::kCounter);
    const MaskOf<V> ended = AndNot(edge, c == V(1.0));
    io.Put(H::kCounter, Select(edge, V(IntToFloat(io.Int(H::kHoldLength))),
                               Select(c == V(0.0), V(0.0), c - V(1.0))));
    // Moves of bits: A reaches the output unconverted, a denormal or NaN payload included.
    io.PutBits(H::kOutput, Select(edge, io.InBits(1), Select(ended, WordOf<V>(0), io.Bits(H::kOutput))));
    SendMarkedVoices(io, edge | ended, 0, H::kOutput);
  }
};

struct HoldReleaseEnv {  // 263: HoldReleaseEnvCells; in 0 Trig, 1 A
  template <class V, class Io>
  static void Tick(Io& io) {
    using H = HoldReleaseEnvCells;
    const V c = io.Get(H::kCounter);
    const MaskOf<V> idle = c == V(0.0);
    const V level = io.Get(H::kLevel);
    const V released = Stored(Select(idle, level * V(io.Get(H::kRelease)), level));
    const MaskOf<V> edge = TriggerEdge<V>(io, H::kTriggerFlag);
    const V next = Select(edge, V(1.0), released);
    io.Put(H::kLevel, next);
    io.Put(H::kCounter, Select(edge, V(IntToFloat(io.Int(H::kHoldLength))),
                               Select(idle, V(0.0), c - V(1.0))));
    io.Put(H::kOutput, V(io.In(1)) * next);
  }
};

struct DecayEnv {  // 264: DecayEnvCells; in 0 Trig, 1 A
  template <class V, class Io>
  static void Tick(Io& io) {
    using D = DecayEnvCells;
    const V level = Stored(V(io.Get(D::kLevel)) * V(io.Get(D::kDecay)));
    const MaskOf<V> edge = TriggerEdge<V>(io, D::kTriggerFlag);
    const V next = Select(edge, V(1.0), level);
    io.Put(D::kLevel, next);
    io.Put(D::kOutput, V(io.In(1)) * next);
  }
};

// 269: AttackDecayEnvCells; in 0 Trig, 1 A. An edge sets the attack flag (an integer word)
// without resetting the level, so a retrigger climbs from where the level is; a level above 1
// ends the attack.
struct AttackDecayEnv {
  template <class V, class Io>
  static void Tick(Io& io) {
    using A = AttackDecayEnvCells;
    const MaskOf<V> edge = TriggerEdge<V>(io, A::kTriggerFlag);
    const auto attacking = Select(edge, WordOf<V>(1), io.Bits(A::kAttacking));
    const V level = io.Get(A::kLevel);
    const V moved = Stored(Select(IsZeroWord(attacking), level * V(io.Get(A::kDecay)),
                                  level + V(io.Get(A::kAttackStep))));
    const MaskOf<V> over = moved > V(1.0);
    const V next = Select(over, V(1.0), moved);
    io.Put(A::kLevel, next);
    io.PutBits(A::kAttacking, Select(over, WordOf<V>(0), attacking));
    io.Put(A::kOutput, next * V(io.In(1)));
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

// ---- the curve form of the gate-driven types (the vector kernels) ----
//
// The gate handlers keep, beside the stage word, the cells of a curve that needs no stage: a
// ramp (C::kRampValue) rising by the attack step while it is at or below the peak, and an
// exponential part (C::kSpan) shrinking by the segment's multiplier above an offset
// (C::kSegmentTarget). The output is the smaller of the two; at a gate off the handler parks
// the ramp above the peak and starts the exponential part from the output. No branch, no
// offset against denormals (the vector kernels run with flush-to-zero), so these bodies are not
// the scalar ones.

struct DrCurve {  // 265
  template <class V, class Io>
  static void Tick(Io& io) {
    io.PutState(C::kOutput, V(io.Get(C::kOutput)) * V(io.Get(C::kSegmentCoefficient)));
  }
};

struct DsrCurve {  // 266
  template <class V, class Io>
  static void Tick(Io& io) {
    io.PutState(C::kSpan, V(io.Get(C::kSpan)) * V(io.Get(C::kSegmentCoefficient)));
    io.Put(C::kOutput, V(io.Get(C::kSpan)) + V(io.Get(C::kSegmentTarget)));
  }
};

// 270 and 271 (kOffset false), 272 (true): while the ramp is at or below the peak it rises
// and the exponential part waits (multiplier 1); the minimum takes the second operand on ties
// and NaN.
template <bool kOffset>
struct AttackCurve {
  template <class V, class Io>
  static void Tick(Io& io) {
    const V ramp = io.Get(C::kRampValue);
    const MaskOf<V> rising = ramp <= V(io.Get(C::kPeak));
    const V next = Select(rising, ramp + V(io.Get(C::kAttackStep)), ramp);
    io.Put(C::kRampValue, next);
    io.PutState(C::kSpan, Select(rising, V(1.0), V(io.Get(C::kSegmentCoefficient))) * V(io.Get(C::kSpan)));
    const V curve = kOffset ? V(io.Get(C::kSpan)) + V(io.Get(C::kSegmentTarget)) : V(io.Get(C::kSpan));
    io.Put(C::kOutput, Min(Round(next), curve));  // Round(next): the ramp cell as stored
  }
};

}  // namespace kernels::env
