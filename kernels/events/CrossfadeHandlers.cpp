// Stereo Pan and Crossfade event routines: one body per family over the voice form, the law,
// the slot written and the number of channels recomputed.
#include "kernels/events/CrossfadeHandlers.h"

#include <cstddef>
#include <utility>

#include "kernels/bodies/PanCells.h"
#include "kernels/events/LogicRoutinesCommon.h"
#include "kernels/events/RoutineMembers.h"
#include "kernels/scalar/SwitchLaws.h"
#include "structure/definitions/KernelTables.h"

namespace events {
namespace {

namespace laws = scalar::laws;
using kernels::VoiceCells;
using routines::SendSlot;
using P = kernels::StereoPanCells;
using X = kernels::CrossfadeCells;

constexpr int kChannels = P::kMaxChannels;  // 8
constexpr int kXFadeInputs = 2 * X::kMaxChannels;  // 16

// Runs f(integral_constant<int, K>) for K = 1 .. N in order, unrolled.
template <int N, class F>
inline void ForChannels(F&& f) {
  [&]<int... I>(std::integer_sequence<int, I...>) {
    (f(std::integral_constant<int, I + 1>{}), ...);
  }(std::make_integer_sequence<int, N>());
}

// ---------------------------------------------------------------- Stereo Pan

// Recomputes channels 1 .. N from the gains of slot 0 (formed once) and sends L, then R.
template <bool One, bool Sine, int N>
inline void UpdateStereoPan(const VoiceCells<One>& c) {
  const double p = c.Get(P::kPan);
  double gl;
  double gr;
  if constexpr (Sine) {
    const double q = laws::ClampNanHigh(p, -1.0, 1.0);
    gl = laws::PanSineLawGain(1.0 + q);
    gr = laws::PanSineLawGain(1.0 - q);
  } else {
    gl = 1.0 - p;
    gr = 1.0 + p;
  }
  ForChannels<N>([&](auto k) {
    const double x = c.Get(P::In(k));
    c.Put(P::Left(k), gl * x);
    c.Put(P::Right(k), gr * x);
    SendSlot(c, P::LeftOutput(k), P::Left(k));
    SendSlot(c, P::RightOutput(k), P::Right(k));
  });
}

template <bool One, bool Sine, int Slot, int Size>
void SetStereoPanInput(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, P::In(Size))) return;
  const VoiceCells<One> c(m, voice);
  c.PutBits(Slot, bits);
  UpdateStereoPan<One, Sine, Size>(c);
}

// "Pan" of a module with N channels.
template <bool One, bool Sine>
struct PanControl {
  template <int N>
  static void Run(TModulMem* m, int32_t v, uint32_t b) { SetStereoPanInput<One, Sine, P::kPan, N>(m, v, b); }
};
// "In" of channel K.
template <bool One, bool Sine>
struct PanInput {
  template <int K>
  static void Run(TModulMem* m, int32_t v, uint32_t b) { SetStereoPanInput<One, Sine, P::In(K), K>(m, v, b); }
};

// ---------------------------------------------------------------- Crossfade

// Recomputes channels 1 .. N; the sine law limits X and forms its gains once, the linear law
// reads X again for every channel.
template <bool One, bool Sine, int N>
inline void UpdateCrossfade(const VoiceCells<One>& c) {
  double ga = 0.0;
  double gb = 0.0;
  if constexpr (Sine) {
    const double x = laws::ClampNanHigh(c.Get(X::kX), 0.0, 1.0);
    ga = laws::SineLawGain(x);
    gb = laws::SineLawGain(1.0 - x);
  }
  ForChannels<N>([&](auto j) {
    const double a = c.Get(X::A(j));
    const double b = c.Get(X::B(j));
    if constexpr (Sine) {
      c.Put(X::Out(j), ga * a + gb * b);
    } else {
      c.Put(X::Out(j), a + (b - a) * c.Get(X::kX));
    }
    SendSlot(c, X::Output(j), X::Out(j));
  });
}

template <bool One, bool Sine, int Slot, int Size>
void SetCrossfadeInput(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, X::B(Size))) return;
  const VoiceCells<One> c(m, voice);
  c.PutBits(Slot, bits);
  UpdateCrossfade<One, Sine, Size>(c);
}

// "X" of a module with N channels.
template <bool One, bool Sine>
struct XFadeControl {
  template <int N>
  static void Run(TModulMem* m, int32_t v, uint32_t b) { SetCrossfadeInput<One, Sine, X::kX, N>(m, v, b); }
};
// Input I = 1 .. 16 (A_j or B_j of channel j = (I + 1) / 2).
template <bool One, bool Sine>
struct XFadeInput {
  template <int I>
  static void Run(TModulMem* m, int32_t v, uint32_t b) {
    SetCrossfadeInput<One, Sine, X::SlotOfInput(I), X::ChannelOfInput(I)>(m, v, b);
  }
};

// ---------------------------------------------------------------- choice

template <template <bool, bool> class Family, int Count>
EventRoutine Member(int32_t law, bool oneVoice, int32_t n) {
  if (n < 1 || n > Count || (law != KernelTables::kLawLinear && law != KernelTables::kLawCurved)) return nullptr;
  const auto i = static_cast<std::size_t>(n - 1);
  const bool sine = law == KernelTables::kLawCurved;
  if (oneVoice) return sine ? members::kTable<Family<true, true>, 1, Count>[i] : members::kTable<Family<true, false>, 1, Count>[i];
  return sine ? members::kTable<Family<false, true>, 1, Count>[i] : members::kTable<Family<false, false>, 1, Count>[i];
}

template <class Slot>
void Put(Slot* slot, EventRoutine routine) {
  if (slot != nullptr) *slot = routine;
}

}  // namespace

EventRoutine StereoPanRoutine(int32_t law, int32_t input, int32_t channels, bool oneVoice) {
  if (input == 0) return Member<PanControl, kChannels>(law, oneVoice, channels);
  return Member<PanInput, kChannels>(law, oneVoice, input);
}

EventRoutine CrossfadeRoutine(int32_t law, int32_t input, int32_t channels, bool oneVoice) {
  if (input == 0) return Member<XFadeControl, kChannels>(law, oneVoice, channels);
  return Member<XFadeInput, kXFadeInputs>(law, oneVoice, input);
}

void RegisterCrossfadeHandlers() {
  namespace kt = KernelTables;
  for (int32_t variant = 0; variant < kt::kVariants; ++variant) {
    const bool one = variant == kt::kOneVoice;
    for (int32_t law = 0; law < kt::kLaws; ++law) {
      for (int32_t n = 1; n <= kt::kMaxPanChannels; ++n) {
        Put(kt::StereoPanControlRoutine(law, n, variant), StereoPanRoutine(law, 0, n, one));
        Put(kt::CrossfadeControlRoutine(law, n, variant), CrossfadeRoutine(law, 0, n, one));
      }
      for (int32_t k = 1; k <= kt::kMaxPanInputs; ++k)
        Put(kt::StereoPanInputRoutine(law, k, variant), StereoPanRoutine(law, k, 0, one));
      for (int32_t i = 1; i <= kt::kMaxXFadeInputs; ++i)
        Put(kt::CrossfadeInputRoutine(law, i, variant), CrossfadeRoutine(law, i, 0, one));
    }
  }
}

}  // namespace events
