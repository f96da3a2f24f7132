// Audio Table and Event Table kernels: per-voice reads of the shared table, and the writes of
// the Audio Table, chosen by interpolation mode, clamp flag and one-row tables.
#include "kernels/scalar/TableKernels.h"

#include <initializer_list>

#include "engine/TModulMem.h"
#include "kernels/bodies/KernelSupport.h"
#include "kernels/bodies/TableReading.h"
#include "kernels/scalar/SingleTypeKernels.h"

namespace ScalarKernels {
namespace {

constexpr int32_t kTypeAudioTable = 208;
constexpr int32_t kTypeEventTable = 421;

const TableFields* FieldsOf(TModulMem* m) {
  void** p = m->PtrCell(kTableDataCell, 0);
  return p != nullptr ? static_cast<const TableFields*>(*p) : nullptr;
}

// One voice in single precision, as the event handlers read: the vector forms run the same
// steps per lane and give the same bits.
template <int32_t kMode, bool kClamp, bool kOneRow, bool kWrites>
struct TableBody {
  template <class V, class Io>
  static void Tick(Io& io) {
    const TableFields* t = FieldsOf(io.Mem());
    if (t == nullptr) return;
    using C = kernels::TableCells;
    const float x = io.InFloat(C::kReadXInput) * t->xScale;
    const float y = kOneRow ? 0.0f : io.InFloat(C::kReadYInput) * t->yScale;
    io[kTableOutCell] = kernels::ReadTableValue(*t, x, y, kMode, !kClamp);
    if constexpr (kWrites) {
      if (io.InFloat(C::kWriteGateInput) > 0.0f) {
        const float wx = io.InFloat(C::kWriteXInput) * t->xScale;
        const float wy = kOneRow ? 0.0f : io.InFloat(C::kWriteYInput) * t->yScale;
        t->values[kernels::TableWriteCell(*t, wx, wy, !kClamp)] =
            kernels::LimitTableValue(*t, io.InFloat(C::kWriteValueInput));
      }
    }
  }
};

struct Variants {
  Kernel k[2][4][2][2][2];  // [audio table][mode][clamp][one row][variant]
};

template <bool kW, int32_t kMode, bool kClamp, bool kOneRow>
void Fill(Variants& v) {
  using B = TableBody<kMode, kClamp, kOneRow, kW>;
  v.k[kW][kMode][kClamp][kOneRow][0] = &kernels::MonoKernel<B>;
  v.k[kW][kMode][kClamp][kOneRow][1] = &kernels::PolyKernel<B>;
}

template <bool kW, int32_t kMode>
void FillMode(Variants& v) {
  Fill<kW, kMode, false, false>(v);
  Fill<kW, kMode, false, true>(v);
  Fill<kW, kMode, true, false>(v);
  Fill<kW, kMode, true, true>(v);
}

template <bool kW>
void FillModes(Variants& v) {
  FillMode<kW, kTableInterpolateNone>(v);
  FillMode<kW, kTableInterpolateX>(v);
  FillMode<kW, kTableInterpolateY>(v);
  FillMode<kW, kTableInterpolateXY>(v);
}

const Variants& AllVariants() {
  static const Variants v = [] {
    Variants r{};
    FillModes<false>(r);
    FillModes<true>(r);
    return r;
  }();
  return v;
}

}  // namespace

Kernel GetTableKernel(int32_t typeId, int32_t variant, int32_t interpolation, bool clamp, bool oneRow) {
  if ((typeId != kTypeAudioTable && typeId != kTypeEventTable) || interpolation < 0 || interpolation > 3 ||
      variant < 0 || variant > 1) {
    return nullptr;
  }
  return AllVariants().k[typeId == kTypeAudioTable][interpolation][clamp][oneRow][variant];
}

void EmptyKernel(TModulMem*) {}

}  // namespace ScalarKernels

namespace kernels {

void RegisterTableKernels(KernelRegistry& r) {
  static const int32_t kPointerCells[] = {ScalarKernels::kTableDataCell};
  for (int32_t type : {208, 421}) {
    // The table fields' address lives in the memory's side table. The type's entry is the
    // plain kernel (no interpolation, wrapping); the engine asks the table selector, which
    // chooses among every mode (GetTableKernel).
    RegisterPointerCells(type, kPointerCells, 1);
    r.SetKernel(type, ScalarKernels::GetTableKernel(type, 0, 0, false, false),
                ScalarKernels::GetTableKernel(type, 1, 0, false, false));
  }
}

}  // namespace kernels
