// Event routines of the six switch module types, generated from one body per family over the
// voice form, the wrap setting, the law and the count.
#include "kernels/events/SwitchHandlers.h"

#include <cstddef>

#include "kernels/bodies/SwitchCells.h"
#include "kernels/events/LogicRoutinesCommon.h"
#include "kernels/events/RoutineMembers.h"
#include "kernels/scalar/SwitchLaws.h"
#include "structure/definitions/KernelTables.h"

namespace events {
namespace {

namespace laws = scalar::laws;
using kernels::VoiceCells;
using routines::SendSlot;
using routines::SendValue;
using Dc = kernels::DistributorCells;
using Hc = kernels::HardManyOneCells;
using R1 = kernels::RouterOneManyCells;
using Rc = kernels::RouterCells;
using Rl = kernels::RelayCells;
using Sc = kernels::SelectorCells;

constexpr int kMaxCount = 16;  // data inputs or outputs of the counted families

enum class Fade { kLinear, kSine };

// The index in selection cell `cell`, or 0 when it names none of `count` cells: a rebuild may
// carry a selection over from a larger block, or the bits of another cell into it.
template <bool One>
inline int32_t SelectionOf(const VoiceCells<One>& c, int32_t cell, int32_t count) {
  const int32_t s = c.Int(cell);
  return static_cast<uint32_t>(s) < static_cast<uint32_t>(count) ? s : 0;
}

// Data cells of the block after its `fixed` leading cells.
inline int32_t DataCells(const TModulMem* m, int32_t fixed) { return m->mNumOut - fixed; }

// The hard switches' index: 0 for one input or output, else clamped or wrapped.
template <int N, bool Wrap>
inline int32_t HardIndex(float p) {
  if constexpr (N == 1) {
    return 0;
  } else if constexpr (Wrap) {
    return laws::WrapPosition<N>(p).index;
  } else {
    return laws::ClampedIndex<N>(p);
  }
}

template <int N, bool Wrap>
inline laws::Pair FadePair(float p) {
  if constexpr (Wrap) {
    return laws::WrappedPair<N>(p);
  } else {
    return laws::ClampedPair<N>(p);
  }
}

// The weights of the pair for fraction f, rounded to the floats the cells hold.
struct Weights {
  float a;
  float b;
};
template <Fade L>
inline Weights WeightsOf(double f) {
  if constexpr (L == Fade::kLinear) {
    return {static_cast<float>(1.0 - f), static_cast<float>(f)};
  } else {
    return {static_cast<float>(laws::SineLawGain(f)), static_cast<float>(laws::SineLawGain(1.0 - f))};
  }
}

template <bool One>
inline void StorePair(const VoiceCells<One>& c, int32_t selA, int32_t a, int32_t b, Weights w) {
  // SelA, SelB, GainA, GainB lie in this order in both crossfading blocks.
  c.PutInt(selA, a);
  c.PutInt(selA + 1, b);
  c[selA + 2] = w.a;
  c[selA + 3] = w.b;
}

// ---------------------------------------------------------------- Selector

// Out := In[a] x GainA + In[b] x GainB, both products formed, rounded once.
template <bool One>
inline void SelectorFadeOut(const VoiceCells<One>& c, int32_t a, int32_t b) {
  c.Put(Sc::kOut, c.Get(Sc::In(a)) * c.Get(Sc::kGainA) + c.Get(Sc::In(b)) * c.Get(Sc::kGainB));
}

// "Pos", law none: select, copy the input's last value to Out, send Out.
template <bool One, bool Wrap>
struct SelectorPosHard {
  template <int N>
  static void Run(TModulMem* m, int32_t voice, uint32_t bits) {
    if (!VoiceCells<One>::Writable(m, voice, Hc::In(N - 1))) return;
    const VoiceCells<One> c(m, voice);
    const int32_t s = HardIndex<N, Wrap>(FloatOf(bits));
    c.PutInt(Hc::kSel, s);
    c.PutBits(Hc::kOut, c.Bits(Hc::In(s)));
    SendSlot(c, 0, Hc::kOut);
  }
};

// "Pos", linear or sine law: the pair and its weights, then Out, sent on every call. One input
// has nothing to fade: the pair (0, 0) with the weights 1 and 0.
template <bool One, bool Wrap, Fade L>
struct SelectorPosFade {
  template <int N>
  static void Run(TModulMem* m, int32_t voice, uint32_t bits) {
    if (!VoiceCells<One>::Writable(m, voice, Sc::In(N - 1))) return;
    const VoiceCells<One> c(m, voice);
    if constexpr (N == 1) {
      StorePair(c, Sc::kSelA, 0, 0, {1.0f, 0.0f});
      SelectorFadeOut(c, 0, 0);
    } else {
      const laws::Pair q = FadePair<N, Wrap>(FloatOf(bits));
      StorePair(c, Sc::kSelA, q.lower, q.upper, WeightsOf<L>(q.x));
      SelectorFadeOut(c, q.lower, q.upper);
    }
    SendSlot(c, 0, Sc::kOut);
  }
};

// Data input K, linear or sine law: store; recompute and send once when K is in the pair.
template <bool One>
struct SelectorInFade {
  template <int K>
  static void Run(TModulMem* m, int32_t voice, uint32_t bits) {
    if (!VoiceCells<One>::Writable(m, voice, Sc::In(K))) return;
    const VoiceCells<One> c(m, voice);
    c.PutBits(Sc::In(K), bits);
    const int32_t n = DataCells(m, Sc::kFixed);
    const int32_t a = SelectionOf(c, Sc::kSelA, n);
    const int32_t b = SelectionOf(c, Sc::kSelB, n);
    if (a != K && b != K) return;
    SelectorFadeOut(c, a, b);
    SendSlot(c, 0, Sc::kOut);
  }
};

// ---------------------------------------------------------------- Router M->1 (and Selector, none)

// Data input K of the hard block: store; let it through when K is selected.
template <bool One>
struct ManyOneIn {
  template <int K>
  static void Run(TModulMem* m, int32_t voice, uint32_t bits) {
    if (!VoiceCells<One>::Writable(m, voice, Hc::In(K))) return;
    const VoiceCells<One> c(m, voice);
    c.PutBits(Hc::In(K), bits);
    if (SelectionOf(c, Hc::kSel, DataCells(m, Hc::kFixed)) != K) return;
    c.PutBits(Hc::kOut, bits);
    SendSlot(c, 0, Hc::kOut);
  }
};

// "Pos" of either router: only the selection changes; nothing is sent.
template <bool One, bool Wrap, int SelCell, int FirstData>
struct RouterPos {
  template <int N>
  static void Run(TModulMem* m, int32_t voice, uint32_t bits) {
    if (!VoiceCells<One>::Writable(m, voice, FirstData + N - 1)) return;
    VoiceCells<One>(m, voice).PutInt(SelCell, HardIndex<N, Wrap>(FloatOf(bits)));
  }
};
template <bool One, bool Wrap>
using ManyOnePos = RouterPos<One, Wrap, Hc::kSel, Hc::kFixed>;
template <bool One, bool Wrap>
using OneManyPos = RouterPos<One, Wrap, R1::kSel, R1::kFixed>;

// Router 1->M "In": the value goes to the selected output, on every call.
template <bool One>
void OneManyIn(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, R1::Out(0))) return;
  const VoiceCells<One> c(m, voice);
  const int32_t s = SelectionOf(c, R1::kSel, DataCells(m, R1::kFixed));
  c.PutBits(R1::Out(s), bits);
  SendValue(c, s, FloatOf(bits));
}

// ---------------------------------------------------------------- Relay and Router

// Relay: store into `Cell`, Out from the upper input when Ctl > 0, else from the lower one (0
// without one); Out is sent on every call.
template <bool One, bool Two, int Cell>
void RelayRoutine(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, Two ? Rl::In(1) : Rl::In(0))) return;
  const VoiceCells<One> c(m, voice);
  c.PutBits(Cell, bits);
  if (c[Rl::kCtl] > 0.0f) {
    c.PutBits(Rl::kOut, c.Bits(Rl::In(0)));
  } else if constexpr (Two) {
    c.PutBits(Rl::kOut, c.Bits(Rl::In(1)));
  } else {
    c[Rl::kOut] = 0.0f;
  }
  SendSlot(c, 0, Rl::kOut);
}

// Router "Ctl": stored only.
template <bool One>
void RouterCtl(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, Rc::kCtl)) return;
  VoiceCells<One>(m, voice).PutBits(Rc::kCtl, bits);
}

// Router data input: passes only while Ctl opens it (upper: Ctl > 0; lower: otherwise).
template <bool One, bool Upper>
void RouterIn(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, Rc::kCtl)) return;
  const VoiceCells<One> c(m, voice);
  if ((c[Rc::kCtl] > 0.0f) != Upper) return;
  c.PutBits(Rc::kOut, bits);
  SendSlot(c, 0, Rc::kOut);
}

// ---------------------------------------------------------------- Distributor

// "Pos", law none: 0 on the output left, then In on the selected one, on every call.
template <bool One, bool Wrap>
struct DistributorPosHard {
  template <int N>
  static void Run(TModulMem* m, int32_t voice, uint32_t bits) {
    if (!VoiceCells<One>::Writable(m, voice, Dc::HardOut(N - 1))) return;
    const VoiceCells<One> c(m, voice);
    const int32_t s = HardIndex<N, Wrap>(FloatOf(bits));
    const int32_t o = SelectionOf(c, Dc::kSel, N);
    if (s != o) {
      c[Dc::HardOut(o)] = 0.0f;
      SendValue(c, o, 0.0f);
    }
    c.PutInt(Dc::kSel, s);
    c.PutBits(Dc::HardOut(s), c.Bits(Dc::kIn));
    SendSlot(c, s, Dc::kIn);
  }
};

// "In", law none: to the selected output.
template <bool One>
void DistributorInHard(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, Dc::HardOut(0))) return;
  const VoiceCells<One> c(m, voice);
  const int32_t s = SelectionOf(c, Dc::kSel, DataCells(m, Dc::kHardFixed));
  c.PutBits(Dc::kIn, bits);
  c.PutBits(Dc::HardOut(s), bits);
  SendValue(c, s, FloatOf(bits));
}

// The pair update: both products from the cells as they are now, then each stored and sent.
template <bool One>
void GainPair(const VoiceCells<One>& c) {
  const int32_t n = DataCells(c.Mem(), Dc::kFixed);
  const double x = c.Get(Dc::kIn);
  const int32_t k = SelectionOf(c, Dc::kSelA, n);
  const int32_t j = SelectionOf(c, Dc::kSelB, n);
  const float a = static_cast<float>(c.Get(Dc::kGainA) * x);
  const float b = static_cast<float>(c.Get(Dc::kGainB) * x);
  c[Dc::Out(k)] = a;
  SendValue(c, k, a);
  c[Dc::Out(j)] = b;
  SendValue(c, j, b);
}

// One output passes In through: Out 0 := In, the In cell sent on output 0.
template <bool One>
inline void PassThrough(const VoiceCells<One>& c) {
  c.PutBits(Dc::Out(0), c.Bits(Dc::kIn));
  SendSlot(c, 0, Dc::kIn);
}

// "Pos", linear or sine law: clear the outputs that leave the pair (old SelA first), store
// the new pair and weights, then the pair update.
template <bool One, bool Wrap, Fade L>
struct DistributorPosFade {
  template <int N>
  static void Run(TModulMem* m, int32_t voice, uint32_t bits) {
    if (!VoiceCells<One>::Writable(m, voice, Dc::Out(N - 1))) return;
    const VoiceCells<One> c(m, voice);
    if constexpr (N == 1) {
      PassThrough(c);
    } else {
      const laws::Pair q = FadePair<N, Wrap>(FloatOf(bits));
      const Weights w = WeightsOf<L>(q.x);
      const int32_t a = SelectionOf(c, Dc::kSelA, N);
      const int32_t b = SelectionOf(c, Dc::kSelB, N);
      if (q.lower != a) {
        if (a != q.upper) {
          c[Dc::Out(a)] = 0.0f;
          SendValue(c, a, 0.0f);
        }
        if (b != q.lower) {
          c[Dc::Out(b)] = 0.0f;
          SendValue(c, b, 0.0f);
        }
      }
      StorePair(c, Dc::kSelA, q.lower, q.upper, w);
      GainPair(c);
    }
  }
};

// "In", linear or sine law: store, then the pair update (one output: pass through).
template <bool One, bool Many>
void DistributorInFade(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, Dc::Out(0))) return;
  const VoiceCells<One> c(m, voice);
  c.PutBits(Dc::kIn, bits);
  if constexpr (Many) {
    GainPair(c);
  } else {
    PassThrough(c);
  }
}

// ---------------------------------------------------------------- member tables

// Run<1> .. Run<16> by count, Run<0> .. Run<15> by data input.
template <class Family>
constexpr auto kByCount = members::kTable<Family, 1, kMaxCount>;
template <class Family>
constexpr auto kByInput = members::kTable<Family, 0, kMaxCount>;

// The member of count n; one input or output does not read the position, so the clamping
// member serves both wrap settings.
template <template <bool, bool> class Family, bool One>
EventRoutine ByCount(bool wrap, int32_t n) {
  const auto i = static_cast<std::size_t>(n - 1);
  return wrap && n > 1 ? kByCount<Family<One, true>>[i] : kByCount<Family<One, false>>[i];
}
// The same for the crossfading families; one input or output also shares one member between
// the two laws.
template <template <bool, bool, Fade> class Family, bool One>
EventRoutine ByCountFade(bool wrap, Fade law, int32_t n) {
  const auto i = static_cast<std::size_t>(n - 1);
  if (n == 1) return kByCount<Family<One, false, Fade::kLinear>>[i];
  if (law == Fade::kLinear)
    return wrap ? kByCount<Family<One, true, Fade::kLinear>>[i] : kByCount<Family<One, false, Fade::kLinear>>[i];
  return wrap ? kByCount<Family<One, true, Fade::kSine>>[i] : kByCount<Family<One, false, Fade::kSine>>[i];
}

template <class Slot>
void Put(Slot* slot, EventRoutine routine) {
  if (slot != nullptr) *slot = routine;
}

template <bool One>
void RegisterVariant() {
  namespace kt = KernelTables;
  const int32_t v = One ? kt::kOneVoice : kt::kManyVoices;
  for (int32_t wrap = 0; wrap <= 1; ++wrap) {
    const bool w = wrap != 0;
    for (int32_t n = 1; n <= kMaxCount; ++n) {
      Put(kt::SelectorPositionRoutine(wrap, kt::kSwitchModeSwitch, n + 1, v), ByCount<SelectorPosHard, One>(w, n));
      Put(kt::SelectorPositionRoutine(wrap, kt::kSwitchModeLinear, n + 1, v),
          ByCountFade<SelectorPosFade, One>(w, Fade::kLinear, n));
      Put(kt::SelectorPositionRoutine(wrap, kt::kSwitchModeCurved, n + 1, v),
          ByCountFade<SelectorPosFade, One>(w, Fade::kSine, n));
      Put(kt::DistributorPositionRoutine(wrap, kt::kSwitchModeSwitch, n, v), ByCount<DistributorPosHard, One>(w, n));
      Put(kt::DistributorPositionRoutine(wrap, kt::kSwitchModeLinear, n, v),
          ByCountFade<DistributorPosFade, One>(w, Fade::kLinear, n));
      Put(kt::DistributorPositionRoutine(wrap, kt::kSwitchModeCurved, n, v),
          ByCountFade<DistributorPosFade, One>(w, Fade::kSine, n));
      Put(kt::RouterManyOnePositionRoutine(wrap, n + 1, v), ByCount<ManyOnePos, One>(w, n));
      Put(kt::RouterOneManyPositionRoutine(wrap, n, v), ByCount<OneManyPos, One>(w, n));
    }
  }
  for (int32_t k = 0; k < kMaxCount; ++k) {
    const auto i = static_cast<std::size_t>(k);
    // Slots are indexed by the input's port: data input k is port k + 1.
    Put(kt::SelectorSwitchInputRoutine(k + 1, v), kByInput<ManyOneIn<One>>[i]);
    Put(kt::SelectorCrossfadeInputRoutine(k + 1, v), kByInput<SelectorInFade<One>>[i]);
  }
  Put(kt::DistributorSwitchInRoutine(v), &DistributorInHard<One>);
  Put(kt::DistributorCrossfadeInRoutine(false, v), &DistributorInFade<One, false>);
  Put(kt::DistributorCrossfadeInRoutine(true, v), &DistributorInFade<One, true>);
  Put(kt::RouterOneManyInRoutine(v), &OneManyIn<One>);
  Put(kt::RelayCtlRoutine(2, v), &RelayRoutine<One, false, Rl::kCtl>);
  Put(kt::RelayCtlRoutine(3, v), &RelayRoutine<One, true, Rl::kCtl>);
  Put(kt::RelayInput1Routine(2, v), &RelayRoutine<One, false, Rl::In(0)>);
  Put(kt::RelayInput1Routine(3, v), &RelayRoutine<One, true, Rl::In(0)>);
  Put(kt::RelayInput2Routine(v), &RelayRoutine<One, true, Rl::In(1)>);
  Put(kt::RouterCtlRoutine(v), &RouterCtl<One>);
  Put(kt::RouterInput1Routine(v), &RouterIn<One, true>);
  Put(kt::RouterInput2Routine(v), &RouterIn<One, false>);
}

}  // namespace

void SendGainPairMono(TModulMem* m) {
  if (VoiceCells<true>::Writable(m, 0, Dc::Out(0))) GainPair(VoiceCells<true>(m));
}

void SendGainPairVoice(TModulMem* m, int32_t voice) {
  if (VoiceCells<false>::Writable(m, voice, Dc::Out(0))) GainPair(VoiceCells<false>(m, voice));
}

void RegisterSwitchHandlers() {
  RegisterVariant<true>();
  RegisterVariant<false>();
}

}  // namespace events
