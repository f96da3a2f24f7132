// An ensemble whose left output is NaN and whose right output is 0.5, for the tests of the
// output clip on each road a sound leaves by: one voice, an event-rate Power raising -8 to the
// power 1/3 into Audio Out channel 1, a fader's 0.5 into channel 2.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "control/TCtrlParam.h"
#include "io/TInOut.h"
#include "qb/FileName.h"
#include "structure/ModuleDefinition.h"
#include "structure/Port.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/files/StructureFiles.h"

namespace apptest {

namespace nan_ensemble {

inline TSModul* Child(TSModul* parent, int32_t type) {
  TSModul* m = parent->CreateChild(type, 1, nullptr);
  EXPECT_NE(m, nullptr) << type;
  if (m != nullptr) {
    EXPECT_GE(parent->InsertChild(m), 0) << type;
  }
  return m;
}

// A fader that sends `value` (its range starts there, its position is 0).
inline TSModul* Constant(TSModul* parent, float value) {
  TSModul* fader = Child(parent, 20);
  if (fader == nullptr || fader->mpCtrlParam == nullptr) return fader;
  fader->mpCtrlParam->SetFrom(value);
  fader->mpCtrlParam->SetTo(value + 1.0f);
  fader->mpCtrlParam->mPos = 0.0f;
  return fader;
}

inline bool Wire(TSModul* from, TSModul* to, int32_t in) {
  return from != nullptr && to != nullptr && to->mppInPort[in]->Connect(from->mppOutPort[0]) == 0;
}

}  // namespace nan_ensemble

// Builds the ensemble into the (empty) ensemble given; other operands give other results (10 to
// the power 100: an infinity).
inline void BuildNanEnsemble(TEnsemble& ensemble, float x = -8.0f, float y = 1.0f / 3.0f) {
  using namespace nan_ensemble;
  TSModul* root = ensemble.GetRootModule();
  TSModul* power = Child(root, 126);
  TSModul* out = Child(root, 501);
  ASSERT_NE(power, nullptr);
  ASSERT_NE(out, nullptr);
  power->mSignalMode = kSignalEvent;
  if (ModuleDefinition* d = GetModuleDefinition(126)) d->SetSignalMode(power, false);
  EXPECT_TRUE(Wire(Constant(root, x), power, 0));
  EXPECT_TRUE(Wire(Constant(root, y), power, 1));
  EXPECT_TRUE(Wire(power, out, 0));
  EXPECT_TRUE(Wire(Constant(root, 0.5f), out, 1));
}

// ... saved as an ensemble file.
inline void SaveNanEnsemble(const std::string& path, float x = -8.0f, float y = 1.0f / 3.0f) {
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  BuildNanEnsemble(*ensemble, x, y);
  EXPECT_TRUE(SaveToFile(ensemble->GetRootModule(), VM::QB::FileName(path))) << path;
}

// ... as the bytes of an ensemble file.
inline std::vector<uint8_t> NanEnsembleBytes() {
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  BuildNanEnsemble(*ensemble);
  MemoryFile out;
  out.openOwned(3, 1u << 16, 1u << 16);
  WriteEnsembleStructure(ensemble.get(), out);
  return std::vector<uint8_t>(out.data(), out.data() + out.usedSize());
}

// Whether the interleaved stereo samples hold a NaN or an infinity, and whether the right
// channel sounded and reached 0.5 (the road carried the sound).
struct StereoCheck {
  bool finite = true;
  bool leftSilent = true;
  bool rightSounding = false;
  bool rightHalf = false;
};
template <class Sample>
StereoCheck CheckStereo(const std::vector<Sample>& s, double scale) {
  StereoCheck c;
  for (size_t i = 0; i + 1 < s.size(); i += 2) {
    const double l = static_cast<double>(s[i]) / scale, r = static_cast<double>(s[i + 1]) / scale;
    if (!std::isfinite(l) || !std::isfinite(r)) c.finite = false;
    if (l != 0.0) c.leftSilent = false;
    if (r != 0.0) c.rightSounding = true;
    if (std::fabs(r - 0.5) < 1e-3) c.rightHalf = true;
  }
  return c;
}

}  // namespace apptest
