// Voice combiner (442) and spreader (520), and the audio-to-event kernels 447, 448 and 449.
#include "kernels/scalar/SingleTypeKernels.h"
#include "kernels/bodies/AudioEventBodies.h"

namespace kernels {
namespace a2e {

using VC = VoiceCombinerCells;

// 442: the sum of every voice of the input into voice 0 of the output.
void CombinerSingle(TModulMem* m) { CombineOneVoice(m); }
void Combiner(TModulMem* m) {
  double sum = 0.0;
  for (int32_t v = 0; v < m->mNumVoices; ++v) sum += PolyCells(m, v).InFloat(VC::kInput);
  PolyCells{m}[VC::kOutput] = static_cast<float>(sum);
}

// 520: voice 0 of the input into every voice of the output (bit pattern copied).
void SpreaderSingle(TModulMem* m) {
  const MonoCells c(m);
  c[VC::kOutput] = c.InFloat(VC::kInput);
}
void Spreader(TModulMem* m) {
  const uint32_t bits = FloatBits(PolyCells(m).InFloat(VC::kInput));
  float* out = PolyCells(m).At(VC::kOutput);
  for (int32_t v = 0; v < m->mNumVoices; ++v) out[v] = BitsFloat(bits);
}

}  // namespace a2e

void RegisterAudioEventKernels(KernelRegistry& r) {
  r.SetKernel(442, &a2e::CombinerSingle, &a2e::Combiner);
  r.SetKernel(520, &a2e::SpreaderSingle, &a2e::Spreader);
  AddBody<a2e::TrigToEvent>(r, 447);
  AddBody<a2e::PermToEvent>(r, 448);
  AddBody<a2e::TrigToGate>(r, 449);
}

}  // namespace kernels
