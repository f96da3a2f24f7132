// The kept demo ensemble (resources/demo.ens, what the demo tool makes), loaded for a test, and
// the pitch measurement of its renders.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "qb/FileName.h"
#include "structure/TEnsemble.h"
#include "structure/files/StructureFiles.h"

namespace app {

inline void LoadKeptDemo(TEnsemble& ensemble) {
  ASSERT_TRUE(LoadEnsembleFile(&ensemble, VM::QB::FileName(QUORBEL_SOURCE_DIR "/resources/demo.ens")))
      << "resources/demo.ens cannot be read";
}

// Frequency in [lo, hi] Hz, in steps of 0.02 Hz, where the Hann-windowed spectrum of channel 0
// of the interleaved stereo samples x (n frames from `first`) peaks.
inline double PeakHz(const std::vector<float>& x, size_t first, size_t n, double lo, double hi, double rate) {
  double best = lo, bestMag = -1.0;
  for (double f = lo; f <= hi; f += 0.02) {
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < n; ++i) {
      const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n - 1));
      const double ph = 2.0 * M_PI * f * static_cast<double>(i) / rate;
      re += w * x[(first + i) * 2] * std::cos(ph);
      im -= w * x[(first + i) * 2] * std::sin(ph);
    }
    if (re * re + im * im > bestMag) bestMag = re * re + im * im, best = f;
  }
  return best;
}

}  // namespace app
