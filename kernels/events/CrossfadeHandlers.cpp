// X-input event routines of a one-channel Crossfade, linear and curved, per voice.
#include "kernels/events/CrossfadeHandlers.h"

#include "kernels/events/CellAccess.h"
#include "kernels/events/FanOut.h"
#include "kernels/scalar/SwitchLaws.h"
#include "structure/definitions/KernelTables.h"

namespace events {

namespace {

constexpr int32_t kPositionCell = 0;
constexpr int32_t kOutputCell = 1;
constexpr int32_t kFirstCell = 2;
constexpr int32_t kSecondCell = 3;

// Stores x, computes the output with `mix(x, a, b)` in double precision, rounds once and sends it.
template <class Mix>
inline void UpdateOneChannel(TModulMem* m, int32_t voice, uint32_t bits, Mix&& mix) {
  if (!cells::PerVoiceWritable(m, voice, kSecondCell)) return;
  cells::StoreBits(cells::At(m, kPositionCell, voice), bits);
  const double a = *cells::At(m, kFirstCell, voice);
  const double b = *cells::At(m, kSecondCell, voice);
  *cells::At(m, kOutputCell, voice) = static_cast<float>(mix(static_cast<double>(FloatOf(bits)), a, b));
  FanOutEvent(m, 0, voice, [m, voice] { return cells::LoadBits(cells::At(m, kOutputCell, voice)); });
}

}  // namespace

void CrossfadeXLinearPerVoice(TModulMem* m, int32_t voice, uint32_t bits) {
  UpdateOneChannel(m, voice, bits, [](double x, double a, double b) { return a + (b - a) * x; });
}

void CrossfadeXCurvedPerVoice(TModulMem* m, int32_t voice, uint32_t bits) {
  UpdateOneChannel(m, voice, bits, [](double x, double a, double b) {
    const double xc = scalar::laws::ClampNanHigh(x, 0.0, 1.0);
    return scalar::laws::SineLawGain(xc) * a + scalar::laws::SineLawGain(1.0 - xc) * b;
  });
}

void RegisterCrossfadeHandlers() {
  if (EventRoutine* slot = KernelTables::CrossfadeControlRoutine(KernelTables::kLawLinear, 1, KernelTables::kManyVoices))
    *slot = &CrossfadeXLinearPerVoice;
  if (EventRoutine* slot = KernelTables::CrossfadeControlRoutine(KernelTables::kLawCurved, 1, KernelTables::kManyVoices))
    *slot = &CrossfadeXCurvedPerVoice;
}

}  // namespace events
