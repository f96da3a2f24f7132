// The audio thread writes the cells; the GUI thread reads them with relaxed atomic loads, one
// aligned word at a time, so a read gives either the old value or the new one.
#include "panel/ModuleReadouts.h"

#include <algorithm>
#include <atomic>

#include "engine/TModulMem.h"
#include "kernels/bodies/DisplayCells.h"
#include "kernels/sample/CloudDelay.h"
#include "structure/TSModul.h"

namespace {

// The value an input link delivers to a voice; false without memory, link or voice.
bool LoadInput(const TSModul& m, int32_t input, float& out, int32_t voice = 0) {
  const TModulMem* mem = BuildMem(m.mpMem);
  if (mem == nullptr || mem->mppIn == nullptr || input < 0 || input >= mem->mNumIn) return false;
  float* link = mem->mppIn[input];
  if (link == nullptr) return false;
  // A one-voice memory has one value for every voice.
  if (mem->mNumVoices > 1) {
    if (voice < 0 || voice >= mem->Lanes()) return false;
    link += voice;
  }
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

void ReadPanelValue(const TSModul& m, float& out) { LoadInput(m, 0, out); }

void ReadPeakLevel(TSModul& m, float& out) {
  float* cell = ShownCell(BuildMem(m.mpMem), kernels::LevelMeterCells::kShown);
  if (cell == nullptr) return;
  out = std::atomic_ref<float>(*cell).exchange(0.0f, std::memory_order_relaxed);
}

float ReadInputValue(const TSModul& m, int32_t voice, int32_t input) {
  float v = 0.0f;
  LoadInput(m, input, v, voice);
  return v;
}

void ReadRGBValues(const TSModul& m, float& r, float& g, float& b) {
  LoadInput(m, 0, r);
  LoadInput(m, 1, g);
  LoadInput(m, 2, b);
}

namespace {

// The last grain's delay of a Cloud Delay's first voice over its ring, 0..1; false without a
// ring.
bool CloudDelayRatio(const TSModul& m, float& ratio) {
  if (m.mType != sample::clouddelay::kTypeCloudDelay) return false;
  const float r = sample::clouddelay::CloudDelayDelayRatio(BuildMem(m.mpMem), 0);
  if (r == sample::clouddelay::kNoValue) return false;
  ratio = std::clamp(r, 0.0f, 1.0f);
  return true;
}

}  // namespace

// A Cloud Delay's buffer is shown from its oldest sample to its newest: its write position, the
// newest sample, is position 0 counted back from there, and its grains read the delay further
// back.
float GetPlayPosition(const TSModul& m) {
  float ratio = 0.0f;
  return CloudDelayRatio(m, ratio) ? 0.0f : -1.0f;
}

void GetPlayRange(const TSModul& m, float& start, float& end) {
  float ratio = 0.0f;
  start = CloudDelayRatio(m, ratio) ? ratio : -1.0f;
  end = -1.0e6f;
}
