// Multiplex 16.
#include "kernels/sample/Multiplex.h"

#include <bit>

#include "engine/FanOut.h"
#include "engine/TModulMem.h"
#include "engine/ZeroBlock.h"
#include "kernels/sample/SampleSelection.h"
#include "structure/TSModul.h"

namespace sample {

namespace {

using C = MultiplexCells;

// Turns a position event into a step, a bar and the value of the input that belongs to the step.
// Set-up stores the owner's memory and the voice number in the record; Send needs both to pass
// events on. The handler first checks the record, then brings length and position into range, and
// stores and sends the three results in a fixed order. With One set there is a single voice and
// events leave as voice 0.
template <bool One>
bool Usable(TModulMem* mem, int32_t voice) {
  if (!Record<One>::Usable(mem, C::kFields, C::kOwnerMem) || mem->mNumIn < C::kInFirstValue + C::kSteps) return false;
  if constexpr (!One) return voice >= 0 && voice < mem->Lanes();
  return true;
}

template <bool One>
void Send(const Record<One>& r, int32_t output, int32_t field, float value) {
  // The cell is written before the event goes out, and also when there is no owner to send from.
  r.F(field) = value;
  if (auto* owner = r.template Ptr<TModulMem>(C::kOwnerMem))
    events::SendEventBits(owner, output, One ? 0 : r.I(C::kVoice), std::bit_cast<uint32_t>(value));
}

template <bool One>
void SetUp(TModulMem* mem, TSModul* module, int32_t voice) {
  if (Usable<One>(mem, voice)) MultiplexInitVoice(Record<One>(mem, voice), module);
}
void SetUpPoly(TModulMem* mem, TSModul* m, int32_t v) { SetUp<false>(mem, m, v); }
void SetUpMono(TModulMem* mem, TSModul* m) { SetUp<true>(mem, m, 0); }

}  // namespace

template <bool One>
void MultiplexInitVoice(const Record<One>& r, TSModul* module) {
  r.P(C::kOwnerMem) = module != nullptr ? module->mpMem : nullptr;
  r.SetI(C::kVoice, r.Voice());
}

template <bool One>
void MultiplexPosHandler(TModulMem* mem, int32_t voice, uint32_t bits) {
  if (!Usable<One>(mem, voice)) return;
  const Record<One> r(mem, voice);
  // Out-of-range and NaN values saturate: NaN gives position 0 and length 1.
  int32_t pos = SaturatingInt(std::bit_cast<float>(bits));
  int32_t len = C::kSteps;
  // An unconnected Len points at the shared zero block. Testing the link tells it from a connected
  // 0: the first means 16 steps, the second 1.
  if (mem->mppIn[C::kInLen] != ZeroLink()) len = SaturatingInt(r.InFloat(C::kInLen));
  if (len <= 0) len = 1;
  if (len > C::kSteps) len = C::kSteps;
  if (pos < 0) pos = 0;
  // With the length in 1 to 16 and the position not negative, the division is defined and the step
  // is a valid input index. Position 17 with length 4 gives step 1 and bar 4.
  const int32_t step = pos % len;
  const int32_t bar = pos / len;
  Send(r, C::kEvStp, C::kStp, static_cast<float>(step));
  Send(r, C::kEvBar, C::kBar, static_cast<float>(bar));
  Send(r, C::kEvOut, C::kOut, r.InFloat(C::kInFirstValue + step));
}

void RegisterMultiplexFamily() {
  RegisterPointerCells(kTypeMultiplex, kMultiplexPointerCells.data(), static_cast<int32_t>(kMultiplexPointerCells.size()));
  RegisterSampleEventRoutine(kRoutineMultiplexPos, &MultiplexPosHandler<false>, &MultiplexPosHandler<true>);
  RegisterSampleVoiceSetUp(kTypeMultiplex, &SetUpPoly, &SetUpMono);
}

template void MultiplexInitVoice<true>(const Record<true>&, TSModul*);
template void MultiplexInitVoice<false>(const Record<false>&, TSModul*);
template void MultiplexPosHandler<true>(TModulMem*, int32_t, uint32_t);
template void MultiplexPosHandler<false>(TModulMem*, int32_t, uint32_t);

}  // namespace sample
