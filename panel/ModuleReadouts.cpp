// The module read-outs of the panel views. The audio thread writes the cells; the GUI thread
// reads them with relaxed atomic loads, one aligned word at a time, so a read gives either the
// old value or the new one.
#include <atomic>

#include "engine/TModulMem.h"
#include "kernels/bodies/DisplayCells.h"
#include "structure/TSModul.h"

namespace {

// The value an input link delivers to voice 0; false without memory or link.
bool LoadInput(const TSModul& m, int32_t input, float& out) {
  const TModulMem* mem = BuildMem(m.mpMem);
  if (mem == nullptr || mem->mppIn == nullptr || input < 0 || input >= mem->mNumIn) return false;
  float* link = mem->mppIn[input];
  if (link == nullptr) return false;
  out = std::atomic_ref<float>(*link).load(std::memory_order_relaxed);
  return true;
}

// Cell k of voice 0 of the live memory, or null.
float* ShownCell(TModulMem* mem, int32_t k) {
  if (mem == nullptr || mem->mpOut == nullptr || k < 0 || k >= mem->mNumOut) return nullptr;
  if (mem->mNumVoices <= 1) return &mem->Cell(k);
  float* cells = mem->CellArray(k);
  return cells != nullptr ? &cells[0] : nullptr;
}

}  // namespace

void TSModul::ReadPanelValue(float& out) { LoadInput(*this, 0, out); }

void TSModul::ReadPeakLevel(float& out) {
  float* cell = ShownCell(BuildMem(mpMem), kernels::LevelMeterCells::kShown);
  if (cell == nullptr) return;
  out = std::atomic_ref<float>(*cell).exchange(0.0f, std::memory_order_relaxed);
}

void TSModul::ReadRGBValues(float& r, float& g, float& b) {
  LoadInput(*this, 0, r);
  LoadInput(*this, 1, g);
  LoadInput(*this, 2, b);
}

float TSModul::GetPlayPosition() { return -1.0f; }

void TSModul::GetPlayRange(float& start, float& end) {
  start = -1.0f;
  end = -1.0e6f;
}
