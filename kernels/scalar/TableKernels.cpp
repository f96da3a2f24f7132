// Audio Table and Event Table kernels: per-voice reads of the shared table, and the writes of
// the Audio Table, chosen by index mode, clamp flag and one-row tables.
#include "kernels/scalar/TableKernels.h"

#include <cmath>
#include <initializer_list>

#include "kernels/scalar/SingleTypeKernels.h"

namespace ScalarKernels {
namespace {

// A position on an axis of n entries: clamped to 0 .. n - 1 or wrapped around n.
inline double Normalize(double x, int32_t n, bool clamp) {
  if (!(x == x)) return 0.0;  // NaN reads the first entry
  const double size = n;
  if (clamp) return x < 0.0 ? 0.0 : (x > size - 1 ? size - 1 : x);
  double w = x - size * std::floor(x / size);
  if (!(w >= 0.0 && w < size)) w = 0.0;  // infinities and rounding at the top
  return w;
}

// Index of the entry after i on an axis: clamped or wrapped.
inline int32_t Next(int32_t i, int32_t n, bool clamp) {
  return i + 1 < n ? i + 1 : (clamp ? n - 1 : 0);
}

const TableKernelData* DataOf(TModulMem* m) {
  void** p = m->PtrCell(kTableDataCell, 0);
  if (p == nullptr || *p == nullptr) return nullptr;
  const auto* t = static_cast<const TableKernelData*>(*p);
  if (t->data == nullptr || t->columns <= 0 || t->rows <= 0) return nullptr;
  return t;
}

template <int32_t kMode, bool kClamp, bool kOneRow, bool kWrites>
struct TableBody {
  template <class V, class Io>
  static void Tick(Io& io) {
    const TableKernelData* t = DataOf(io.Mem());
    if (t == nullptr) return;
    using C = kernels::TableCells;
    const double x = V(io.In(C::kReadXInput)) * t->columns;
    const double y = kOneRow ? 0.0 : V(io.In(C::kReadYInput)) * t->rows;
    io.Put(kTableOutCell, ReadTable(*t, x, y, kMode, kClamp));
    if (kWrites && V(io.In(C::kWriteGateInput)) > V(0.0)) {
      const auto wx = static_cast<int32_t>(Normalize(V(io.In(C::kWriteXInput)) * t->columns, t->columns, kClamp));
      const auto wy =
          kOneRow ? 0 : static_cast<int32_t>(Normalize(V(io.In(C::kWriteYInput)) * t->rows, t->rows, kClamp));
      t->data[static_cast<int64_t>(wy) * t->columns + wx] = io.InFloat(C::kWriteValueInput);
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

const Variants& AllVariants() {
  static const Variants v = [] {
    Variants r{};
    FillMode<false, 0>(r);
    FillMode<false, 1>(r);
    FillMode<false, 2>(r);
    FillMode<false, 3>(r);
    FillMode<true, 0>(r);
    FillMode<true, 1>(r);
    FillMode<true, 2>(r);
    FillMode<true, 3>(r);
    return r;
  }();
  return v;
}

}  // namespace

float ReadTable(const TableKernelData& t, double x, double y, int32_t indexMode, bool clamp) {
  x = Normalize(x, t.columns, clamp);
  y = Normalize(y, t.rows, clamp);
  if (indexMode & kIndexSteppedColumns) x = std::trunc(x);
  if (indexMode & kIndexSteppedRows) y = std::trunc(y);
  const auto x0 = static_cast<int32_t>(x);
  const auto y0 = static_cast<int32_t>(y);
  const double fx = x - x0;
  const double fy = y - y0;
  const int32_t x1 = Next(x0, t.columns, clamp);
  const int32_t y1 = Next(y0, t.rows, clamp);
  auto at = [&t](int32_t c, int32_t r) -> double {
    return t.data[static_cast<int64_t>(r) * t.columns + c];
  };
  const double top = at(x0, y0) + fx * (at(x1, y0) - at(x0, y0));
  if (fy == 0.0) return static_cast<float>(top);
  const double bottom = at(x0, y1) + fx * (at(x1, y1) - at(x0, y1));
  return static_cast<float>(top + fy * (bottom - top));
}

Kernel GetTableKernel(int32_t typeId, int32_t variant, int32_t indexMode, bool clamp, bool oneRow) {
  if ((typeId != 208 && typeId != 421) || indexMode < 0 || indexMode > 3 || variant < 0 ||
      variant > 1) {
    return nullptr;
  }
  return AllVariants().k[typeId == 208][indexMode][clamp][oneRow][variant];
}

void EmptyKernel(TModulMem*) {}

}  // namespace ScalarKernels

namespace kernels {

void RegisterTableKernels(KernelRegistry& r) {
  for (int32_t type : {208, 421}) {
    r.SetKernel(type, ScalarKernels::GetTableKernel(type, 0, 0, false, false),
                ScalarKernels::GetTableKernel(type, 1, 0, false, false));
  }
}

}  // namespace kernels
