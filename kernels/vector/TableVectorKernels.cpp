// Audio Table and Event Table, four voices a step.
#include "kernels/vector/TableVectorKernels.h"

#include <xmmintrin.h>

#include "engine/TModulMem.h"
#include "kernels/bodies/TableCells.h"
#include "kernels/bodies/TableReading.h"
#include "kernels/vector/VectorDrivers.h"

namespace kernels::vector {
namespace {

constexpr int32_t kTypeAudioTable = 208;
constexpr int32_t kTypeEventTable = 421;

// Lanes in voice order, each read (and, for the Audio Table, written) as the scalar kernel does
// for that voice; the lanes beyond the voice count read but never write.
template <int32_t kMode, bool kClamp, bool kOneRow, bool kWrites>
struct TableBody {
  template <class Lane>
  static void Tick(const VectorCells& io) {
    using C = TableCells;
    // The memory is taken whole because the table pointer and the write inputs are addressed by
    // absolute voice number, not by a vector-relative lane.
    TModulMem* const m = io.Mem();
    void** cell = m->PtrCell(C::kTableDataCell, 0);
    const TableFields* t = cell != nullptr ? static_cast<const TableFields*>(*cell) : nullptr;
    // Without a table the step ends before Put, so the output lanes of this vector keep what they
    // held.
    if (t == nullptr) return;
    const int32_t first = io.Voice();
    const float* rx = m->mppIn[C::kReadXInput] + first;
    const float* ry = m->mppIn[C::kReadYInput] + first;
    float out[kVectorLanes];
    for (int32_t l = 0; l < kVectorLanes; ++l) {
      const float x = rx[l] * t->xScale;
      // A one-row table pins y to 0, so the values on the y input have no effect.
      const float y = kOneRow ? 0.0f : ry[l] * t->yScale;
      // The read comes before this voice's own write but after those of earlier lanes: voice 2
      // sees a cell voice 0 has just written. Reading all four lanes first would lose that order.
      out[l] = ReadTableValue(*t, x, y, kMode, !kClamp);
      if constexpr (kWrites) {
        // With 5 voices the second vector covers lanes 4 to 7, and only lane 4 may write. A gate
        // of zero, below zero or NaN leaves the table alone.
        if (first + l < m->mNumVoices && m->mppIn[C::kWriteGateInput][first + l] > 0.0f) {
          const float wx = m->mppIn[C::kWriteXInput][first + l] * t->xScale;
          const float wy = kOneRow ? 0.0f : m->mppIn[C::kWriteYInput][first + l] * t->yScale;
          t->values[TableWriteCell(*t, wx, wy, !kClamp)] = LimitTableValue(*t, m->mppIn[C::kWriteValueInput][first + l]);
        }
      }
    }
    io.Put(C::kReadValue, Float4(_mm_loadu_ps(out)));
  }
};

struct Forms {
  Kernel one, two, loop;
};

template <class Body>
constexpr Forms FormsOf() {
  return {&VectorSingleKernel<Body>, &VectorPairKernel<Body>, &VectorLoopKernel<Body>};
}

// The index is the one-row flag: false picks entry 0, true entry 1, so the two initialisers must
// stay in this order.
template <bool kW, int32_t kMode, bool kClamp>
constexpr Forms kForms[2] = {FormsOf<TableBody<kMode, kClamp, false, kW>>(),
                             FormsOf<TableBody<kMode, kClamp, true, kW>>()};

template <bool kW, int32_t kMode>
const Forms* FormsByClamp(bool clamp, bool oneRow) {
  return clamp ? &kForms<kW, kMode, true>[oneRow] : &kForms<kW, kMode, false>[oneRow];
}

template <bool kW>
const Forms* FormsByMode(int32_t mode, bool clamp, bool oneRow) {
  // Turns the run-time mode into a template constant; mode 4, for example, matches no case and
  // gives null, which the caller passes on.
  switch (mode) {
    case kTableInterpolateNone:
      return FormsByClamp<kW, kTableInterpolateNone>(clamp, oneRow);
    case kTableInterpolateX:
      return FormsByClamp<kW, kTableInterpolateX>(clamp, oneRow);
    case kTableInterpolateY:
      return FormsByClamp<kW, kTableInterpolateY>(clamp, oneRow);
    case kTableInterpolateXY:
      return FormsByClamp<kW, kTableInterpolateXY>(clamp, oneRow);
    default:
      return nullptr;
  }
}

}  // namespace

Kernel GetTableVectorKernel(int32_t typeId, int32_t interpolation, bool clamp, bool oneRow, int32_t voices) {
  if ((typeId != kTypeAudioTable && typeId != kTypeEventTable) || voices < 2) return nullptr;
  const Forms* f = typeId == kTypeAudioTable ? FormsByMode<true>(interpolation, clamp, oneRow)
                                             : FormsByMode<false>(interpolation, clamp, oneRow);
  if (f == nullptr) return nullptr;
  // The form must cover every voice: 5 voices need two vectors, as the single form would leave
  // voice 4 without output, and 9 need three, which only the loop reaches.
  if (voices <= 4) return f->one;
  if (voices <= 8) return f->two;
  return f->loop;
}

}  // namespace kernels::vector
