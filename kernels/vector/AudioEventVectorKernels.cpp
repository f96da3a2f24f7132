// The vector audio-to-event converters (the scalar kernels' bodies over four lanes, sending in
// voice order) and the voice combiner and spreader, each with a kernel for whole voice vectors
// and one for a partly used last vector whose spare lanes are never summed or written.
#include <cstdint>

#include "engine/TModulMem.h"
#include "kernels/bodies/AudioEventBodies.h"
#include "kernels/vector/CombinerSums.h"
#include "kernels/vector/VectorDrivers.h"

namespace kernels::vector {
namespace {

using VC = VoiceCombinerCells;

constexpr int32_t kCombiner = 442;
constexpr int32_t kSpreader = 520;

// How many voice vectors a form runs: the memory's count, the first before the count is tested
// (the loop); exactly two (5 to 8 voices); the memory's count in a plain loop (direct).
enum class Form { kLoop, kPair, kDirect };

template <Form kForm>
inline int32_t VectorCount(const TModulMem* m) {
  if constexpr (kForm == Form::kPair) {
    return 2;
  } else if constexpr (kForm == Form::kLoop) {
    return m->mNumVectors > 1 ? m->mNumVectors : 1;
  } else {
    return m->mNumVectors;
  }
}

inline float* OutCells(const TModulMem* m) { return static_cast<float* const*>(m->mpOut)[VC::kOutput]; }

// 442 with a voice count that is a multiple of 4: (t, s1, s2, s3) into the first output vector,
// t = s0 + (s1 + (s2 + s3)) of the lane sums.
template <Form kForm>
void CombinerWhole(TModulMem* m) {
  sums::Combine<true>(m->mppIn[VC::kInput], VectorCount<kForm>(m), m->mNumVoices, OutCells(m));
}

// 442 with other voice counts: the full vectors as above, then the voices of the last vector
// one by one; only element 0 of the output is written.
template <Form kForm>
void CombinerPartial(TModulMem* m) {
  sums::Combine<false>(m->mppIn[VC::kInput], VectorCount<kForm>(m), m->mNumVoices, OutCells(m));
}

// 520: element 0 of the input (its bits) into every voice; the whole form fills every lane, the
// partial one leaves the spare lanes of the last vector as they are.
template <Form kForm>
void SpreaderWhole(TModulMem* m) {
  const Float4 x(_mm_load1_ps(m->mppIn[VC::kInput]));
  float* out = OutCells(m);
  const int32_t n = VectorCount<kForm>(m);
  for (int32_t i = 0; i < n; ++i) x.Store(out + i * kVectorLanes);
}

template <Form kForm>
void SpreaderPartial(TModulMem* m) {
  const float* in = m->mppIn[VC::kInput];
  const Float4 x(_mm_load1_ps(in));
  float* out = OutCells(m);
  const int32_t last = VectorCount<kForm>(m) - 1;
  for (int32_t i = 0; i < last; ++i) x.Store(out + i * kVectorLanes);
  const uint32_t bits = FloatBits(in[0]);
  for (int32_t v = last * kVectorLanes; v < m->mNumVoices; ++v) out[v] = BitsFloat(bits);
}

template <void (*Loop)(TModulMem*), void (*Pair)(TModulMem*), void (*Direct)(TModulMem*)>
constexpr VectorForms kForms{Loop, Pair, Direct};

}  // namespace

void RegisterAudioEventVectorKernels() {
  SetVectorKernelByVoices(
      kCombiner,
      kForms<&CombinerWhole<Form::kLoop>, &CombinerWhole<Form::kPair>, &CombinerWhole<Form::kDirect>>,
      kForms<&CombinerPartial<Form::kLoop>, &CombinerPartial<Form::kPair>,
             &CombinerPartial<Form::kDirect>>);
  SetVectorKernelByVoices(
      kSpreader,
      kForms<&SpreaderWhole<Form::kLoop>, &SpreaderWhole<Form::kPair>, &SpreaderWhole<Form::kDirect>>,
      kForms<&SpreaderPartial<Form::kLoop>, &SpreaderPartial<Form::kPair>,
             &SpreaderPartial<Form::kDirect>>);
  SetBodyVectorKernel<a2e::TrigToEvent>(447);
  SetBodyVectorKernel<a2e::PermToEvent>(448);
  SetBodyVectorKernel<a2e::TrigToGate>(449);
}

}  // namespace kernels::vector
