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

struct PanFamily {
  static constexpr int kInputs = kChannels;
  // "In" of channel k writes slot 3k and recomputes channels 1 .. k.
  static constexpr int SlotOfInput(int k) { return P::In(k); }
  static constexpr int ChannelOfInput(int k) { return k; }

  // Recomputes channels 1 .. N from the gains of slot 0 (formed once) and sends L, then R.
  template <bool One, bool Sine, int N>
  static void Update(const VoiceCells<One>& c) {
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
};

// ---------------------------------------------------------------- Crossfade

struct XFadeFamily {
  static constexpr int kInputs = kXFadeInputs;
  static constexpr int SlotOfInput(int i) { return X::SlotOfInput(i); }
  static constexpr int ChannelOfInput(int i) { return X::ChannelOfInput(i); }

  // Recomputes channels 1 .. N; the sine law limits X and forms its gains once, the linear law
  // reads X again for every channel.
  template <bool One, bool Sine, int N>
  static void Update(const VoiceCells<One>& c) {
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
};

// ---------------------------------------------------------------- input routines

// Stores the value in slot Slot, then recomputes and sends channels 1 .. Size. Both families
// keep 3 slots per channel after slot 0, so Size channels need the slots up to 3 Size.
template <class Family, bool One, bool Sine, int Slot, int Size>
void SetInput(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, 3 * Size)) return;
  const VoiceCells<One> c(m, voice);
  c.PutBits(Slot, bits);
  Family::template Update<One, Sine, Size>(c);
}

// "Pan" or "X" of a module with N channels (slot 0).
template <class Family, bool One, bool Sine>
struct Control {
  template <int N>
  static void Run(TModulMem* m, int32_t v, uint32_t b) { SetInput<Family, One, Sine, 0, N>(m, v, b); }
};
// Channel input I.
template <class Family, bool One, bool Sine>
struct Input {
  template <int I>
  static void Run(TModulMem* m, int32_t v, uint32_t b) {
    SetInput<Family, One, Sine, Family::SlotOfInput(I), Family::ChannelOfInput(I)>(m, v, b);
  }
};

// ---------------------------------------------------------------- choice

template <template <class, bool, bool> class Role, class Family, int Count>
EventRoutine Member(int32_t law, bool oneVoice, int32_t n) {
  if (n < 1 || n > Count || (law != KernelTables::kLawLinear && law != KernelTables::kLawCurved)) return nullptr;
  const auto i = static_cast<std::size_t>(n - 1);
  const bool sine = law == KernelTables::kLawCurved;
  if (oneVoice) {
    return sine ? members::kTable<Role<Family, true, true>, 1, Count>[i]
                : members::kTable<Role<Family, true, false>, 1, Count>[i];
  }
  return sine ? members::kTable<Role<Family, false, true>, 1, Count>[i]
              : members::kTable<Role<Family, false, false>, 1, Count>[i];
}

template <class Slot>
void Put(Slot* slot, EventRoutine routine) {
  if (slot != nullptr) *slot = routine;
}

}  // namespace

EventRoutine StereoPanRoutine(int32_t law, int32_t input, int32_t channels, bool oneVoice) {
  if (input == 0) return Member<Control, PanFamily, kChannels>(law, oneVoice, channels);
  return Member<Input, PanFamily, PanFamily::kInputs>(law, oneVoice, input);
}

EventRoutine CrossfadeRoutine(int32_t law, int32_t input, int32_t channels, bool oneVoice) {
  if (input == 0) return Member<Control, XFadeFamily, kChannels>(law, oneVoice, channels);
  return Member<Input, XFadeFamily, XFadeFamily::kInputs>(law, oneVoice, input);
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
