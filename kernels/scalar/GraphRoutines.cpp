// Graph routines of the envelope, filter and shaper types: the curves their panel
// views draw, computed on the GUI thread from the cells the kernels read.
//
// Every routine works on a scratch copy of voice 0 (cells and current input values) and runs
// the type's own one-voice kernel on it, so the curve always shows what the kernel does:
// filters their magnitude response (the impulse response, as the difference of a run with
// and without an impulse from the same state, evaluated per column on a log-frequency axis),
// envelopes their shape through a gate-on and a release, shapers their transfer curve. The
// axis ranges are choices of this implementation and open to review.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "kernels/bodies/EnvelopeCells.h"
#include "kernels/bodies/FilterCells.h"
#include "kernels/bodies/ShaperCells.h"
#include "kernels/scalar/SingleTypeKernels.h"

namespace kernels {
namespace {

// A one-voice memory over local arrays: a copy of voice 0 of a module's memory.
class Scratch {
 public:
  explicit Scratch(TModulMem* src)
      : cells_(static_cast<size_t>(std::max(src->mNumOut, 1)), 0.0f),
        inputs_(static_cast<size_t>(std::max(src->mNumIn, 1)), 0.0f),
        links_(inputs_.size(), nullptr) {
    for (int32_t k = 0; k < src->mNumOut; ++k) cells_[k] = src->GetCellValue(k, 0);
    for (int32_t k = 0; k < src->mNumIn; ++k) {
      inputs_[k] = src->mppIn != nullptr && src->mppIn[k] != nullptr ? src->mppIn[k][0] : 0.0f;
    }
    for (size_t k = 0; k < inputs_.size(); ++k) links_[k] = &inputs_[k];
    mem_.mpOut = cells_.data();
    mem_.mppIn = links_.data();
    mem_.mNumVoices = 1;
    mem_.mNumIn = src->mNumIn;
    mem_.mNumOut = src->mNumOut;
    mem_.mRateFactor = src->mRateFactor;
    mem_.mNoiseState = src->mNoiseState;
    mem_.mWidth = 1;
  }
  TModulMem* mem() { return &mem_; }
  float& Cell(int32_t k) { return cells_[static_cast<size_t>(k)]; }
  void SetCellInt(int32_t k, int32_t v) { std::memcpy(&cells_[static_cast<size_t>(k)], &v, 4); }
  int32_t CellInt(int32_t k) {
    int32_t v;
    std::memcpy(&v, &cells_[static_cast<size_t>(k)], 4);
    return v;
  }
  void SetIn(int32_t k, float x) {
    if (k >= 0 && k < static_cast<int32_t>(inputs_.size())) inputs_[static_cast<size_t>(k)] = x;
  }
  bool Has(int32_t k) const { return k >= 0 && k < mem_.mNumOut; }

 private:
  std::vector<float> cells_;
  std::vector<float> inputs_;
  std::vector<float*> links_;
  TModulMem mem_{};
};

float ToPixels(double unit, int32_t height) {
  if (!std::isfinite(unit)) return ScalarKernels::kNoGraphValue;
  unit = std::clamp(unit, 0.0, 1.0);
  return static_cast<float>(unit * (height - 1));
}

void FillNoValue(float* curve, int32_t width) {
  for (int32_t c = 0; c < width; ++c) curve[c] = ScalarKernels::kNoGraphValue;
}

// ---- filters ----

struct FilterGraphInfo {
  int32_t outCell;      // the output drawn
  double rateNumerator;  // rate factor = numerator / sample rate
};

FilterGraphInfo FilterInfo(int32_t type) {
  using Svf = SvfCells;
  constexpr int32_t kStageLowPass = Svf::kLowPass - Svf::kHighPass;  // within a stage's HP, BP, LP
  switch (type) {
    case 300: case 301: return {OnePoleCells::kLowPass, 6.283};
    case 302: return {AllpassCells::kOutput, 1.0};
    case 303: return {Svf::kLowPass, 2.0};
    case 304: return {Svf::kLowPass, 6.283};
    case 305: return {Svf::kGridSecondStage, 2.0};  // the notch
    case 306: return {Svf::kFreqSecondStage, 6.283};
    case 307: return {Svf::kGridSecondStage + kStageLowPass, 2.0};
    case 308: return {Svf::kFreqSecondStage + kStageLowPass, 6.283};
    case 309: return {Svf::kGridSecondStage, 2.0};  // the second stage's high-pass
    case 310: return {Svf::kFreqSecondStage, 6.283};
    case 311: return {DralenCells::kLowPass2, 6.283};
    case 312: case 313: return {LadderCells::Stage(LadderCells::kStages - 1), 6.283};
    case 314: return {PeakEqCells::kGridOutput, 2.0};
    case 315: return {PeakEqCells::kFreqOutput, 6.283};
    case 316: case 317: return {ShelfCells::kHiOutput, 6.283};
    default: return {ShelfCells::kLoOutput, 6.283};  // 318, 319
  }
}

constexpr int32_t kImpulseLength = 16384;
constexpr double kGraphTopDb = 24.0;
constexpr double kGraphRangeDb = 72.0;  // -48 dB .. +24 dB

template <int32_t kType>
void FilterGraph(TModulMem* m, float* curve, int32_t width, int32_t height) {
  if (m == nullptr || curve == nullptr || width <= 0) return;
  const Kernel k = ScalarKernels::GetScalarKernel(kType, 0);
  const FilterGraphInfo info = FilterInfo(kType);
  if (k == nullptr || m->mpOut == nullptr || !(m->mRateFactor > 0.0f) ||
      info.outCell >= m->mNumOut) {
    FillNoValue(curve, width);
    return;
  }
  const double fs = info.rateNumerator / m->mRateFactor;
  constexpr float kAmp = 0.01f;
  Scratch with(m), without(m);
  std::vector<double> h(kImpulseLength);
  for (int32_t n = 0; n < kImpulseLength; ++n) {
    with.SetIn(0, n == 0 ? kAmp : 0.0f);
    without.SetIn(0, 0.0f);
    k(with.mem());
    k(without.mem());
    h[static_cast<size_t>(n)] =
        (static_cast<double>(with.Cell(info.outCell)) - without.Cell(info.outCell)) / kAmp;
  }
  const double lo = 20.0, hi = fs * 0.5;
  for (int32_t c = 0; c < width; ++c) {
    const double f = width > 1 ? lo * std::pow(hi / lo, static_cast<double>(c) / (width - 1)) : lo;
    const double w = 2.0 * M_PI * f / fs;
    double re = 0, im = 0;
    // Goertzel-style rotation: sum h[n] e^{-jwn}.
    const double cw = std::cos(w), sw = std::sin(w);
    double pr = 1.0, pi = 0.0;
    for (int32_t n = 0; n < kImpulseLength; ++n) {
      re += h[static_cast<size_t>(n)] * pr;
      im -= h[static_cast<size_t>(n)] * pi;
      const double nr = pr * cw - pi * sw;
      pi = pr * sw + pi * cw;
      pr = nr;
    }
    const double db = 10.0 * std::log10(re * re + im * im);
    curve[c] = db == -HUGE_VAL ? 0.0f : ToPixels((db - (kGraphTopDb - kGraphRangeDb)) / kGraphRangeDb, height);
  }
}

// ---- envelopes ----

enum class EnvFamily { kTrigger, kGate, kGateNoAttack, kBreakpoint, kRamp };

EnvFamily FamilyOf(int32_t type) {
  if (type <= 264 || type == 269) return EnvFamily::kTrigger;
  if (type == 265 || type == 266) return EnvFamily::kGateNoAttack;
  if (type == 267 || type == 268 || type == 273 || type == 274 || type == 276) {
    return EnvFamily::kBreakpoint;
  }
  if (type >= 277) return EnvFamily::kRamp;
  return EnvFamily::kGate;
}

using Env = EnvelopeCells;
using Ramp = RampEnvelopeCells;

// The output cell; the trigger-driven types keep it in cell 0 like the gate-driven ones.
int32_t EnvOutCell(int32_t type) { return type >= 277 ? Ramp::kOutput : Env::kOutput; }

// Puts the scratch voice into its gate-on (or trigger) start with peak 1.
void EnvStart(Scratch& s, int32_t type) {
  switch (FamilyOf(type)) {
    case EnvFamily::kTrigger:
      s.SetIn(0, 1.0f);
      s.SetIn(1, 1.0f);
      break;
    case EnvFamily::kRamp:
      s.Cell(Ramp::kOutput) = 0.0f;
      s.Cell(Ramp::kPeak) = 1.0f;
      s.Cell(Ramp::kTarget) = s.Cell(Ramp::Level(1));
      s.Cell(Ramp::kIncrement) = s.Cell(Ramp::kTarget) * s.Cell(Ramp::Rate(1));
      s.Cell(Ramp::kState) = 1.0f;
      break;
    default: {
      const bool attack = FamilyOf(type) != EnvFamily::kGateNoAttack;
      s.Cell(Env::kOutput) = attack ? 0.0f : 1.0f;
      s.Cell(Env::kPeak) = 1.0f;
      s.Cell(Env::kAttackStep) = s.Cell(Env::kAttackRate);
      s.Cell(Env::kSustainLevel) = s.Cell(Env::kSustain);
      s.Cell(Env::kDecayDistance) = 1.0f - s.Cell(Env::kSustainLevel);
      if (FamilyOf(type) == EnvFamily::kBreakpoint) {
        s.Cell(Env::kBreakpointLevel) = std::min(s.Cell(Env::kBreakpointFactor), 1.0f);
        s.Cell(Env::kFirstDecayStep) =
            (s.Cell(Env::kBreakpointLevel) - 1.0f) * s.Cell(Env::kFirstDecayRate);
      }
      s.SetCellInt(Env::kState, attack ? Env::kStateAttack : Env::kStateDecay);
      break;
    }
  }
}

// Puts the scratch voice into its release.
void EnvRelease(Scratch& s, int32_t type) {
  switch (FamilyOf(type)) {
    case EnvFamily::kTrigger:
      break;
    case EnvFamily::kRamp:
      s.Cell(Ramp::kTarget) = 0.0f;
      s.Cell(Ramp::kIncrement) = -s.Cell(Ramp::kOutput) * s.Cell(Ramp::kReleaseRate);
      s.Cell(Ramp::kState) = -1.0f;
      break;
    default:
      s.SetCellInt(Env::kState, Env::kStateRelease);
      break;
  }
}

// Whether the gate-on part has settled (decay reached its level, ramps stopped).
bool EnvSettled(Scratch& s, int32_t type, float prev) {
  const int32_t out = EnvOutCell(type);
  switch (FamilyOf(type)) {
    case EnvFamily::kRamp:
      return s.Cell(Ramp::kState) == 0.0f;
    case EnvFamily::kTrigger:
      return s.Cell(out) < 1e-3f;
    default: {
      const int32_t st = s.CellInt(Env::kState);
      return (st == Env::kStateDecay || st == Env::kStateDecay2) && std::fabs(s.Cell(out) - prev) < 1e-7f &&
             (FamilyOf(type) != EnvFamily::kBreakpoint || st == Env::kStateDecay2);
    }
  }
}

template <int32_t kType>
void EnvelopeGraph(TModulMem* m, float* curve, int32_t width, int32_t height) {
  if (m == nullptr || curve == nullptr || width <= 0) return;
  const Kernel k = ScalarKernels::GetScalarKernel(kType, 0);
  if (k == nullptr || m->mpOut == nullptr || !(m->mRateFactor > 0.0f)) {
    FillNoValue(curve, width);
    return;
  }
  const int32_t out = EnvOutCell(kType);
  const auto limit = static_cast<int64_t>(std::min(10.0 / m->mRateFactor, 2.0e6));
  // First pass: the lengths of the gate-on part and of the release.
  int64_t on = 0, off = 0;
  {
    Scratch s(m);
    EnvStart(s, kType);
    float prev = -1;
    for (; on < limit; ++on) {
      k(s.mem());
      if (on == 0) s.SetIn(0, 0.0f);  // a trigger lasts one sample
      if (on > 0 && EnvSettled(s, kType, prev)) break;
      prev = s.Cell(out);
    }
    EnvRelease(s, kType);
    for (; off < limit && FamilyOf(kType) != EnvFamily::kTrigger; ++off) {
      k(s.mem());
      if (s.Cell(out) < 1e-3f || (FamilyOf(kType) == EnvFamily::kRamp && s.Cell(Ramp::kState) == 0.0f)) break;
    }
  }
  const int64_t total = std::max<int64_t>(on + off + 2, 1);
  // Second pass: the largest output per column. Sample i covers the columns from i * width /
  // total up to the one before (i + 1) * width / total, so that an envelope shorter than the
  // graph is wide still gives every column a value.
  std::vector<float> column(static_cast<size_t>(width), 0.0f);
  Scratch s(m);
  EnvStart(s, kType);
  for (int64_t i = 0; i < total; ++i) {
    if (i == on + 1) EnvRelease(s, kType);
    k(s.mem());
    if (i == 0) s.SetIn(0, 0.0f);
    const int64_t first = i * width / total;
    const int64_t end = std::max((i + 1) * width / total, first + 1);
    for (int64_t c = first; c < end; ++c) column[static_cast<size_t>(c)] = std::max(column[static_cast<size_t>(c)], s.Cell(out));
  }
  for (int32_t c = 0; c < width; ++c) curve[c] = ToPixels(column[static_cast<size_t>(c)], height);
}

// ---- shapers ----

template <int32_t kType>
void ShaperGraph(TModulMem* m, float* curve, int32_t width, int32_t height) {
  if (m == nullptr || curve == nullptr || width <= 0) return;
  const Kernel k = ScalarKernels::GetScalarKernel(kType, 0);
  if (k == nullptr || m->mpOut == nullptr) {
    FillNoValue(curve, width);
    return;
  }
  Scratch s(m);
  for (int32_t c = 0; c < width; ++c) {
    const double x = width > 1 ? -1.0 + 2.0 * c / (width - 1) : 0.0;
    s.SetIn(0, static_cast<float>(x));
    k(s.mem());
    curve[c] = ToPixels((s.Cell(ShaperCells::kOutput) + 1.0) * 0.5, height);
  }
}

// Control shapers 405 to 407: a line through N + 1 equally spaced points whose values are
// the inputs 0 (at 0) to N (at 1); the graph spans 0 .. 1 both ways.
template <int32_t kSegments>
void ControlShaperGraph(TModulMem* m, float* curve, int32_t width, int32_t height) {
  if (m == nullptr || curve == nullptr || width <= 0) return;
  float pts[kSegments + 1];
  for (int32_t i = 0; i <= kSegments; ++i) {
    pts[i] = m->mppIn != nullptr && i < m->mNumIn && m->mppIn[i] != nullptr ? m->mppIn[i][0] : 0.0f;
  }
  for (int32_t c = 0; c < width; ++c) {
    const double x = width > 1 ? static_cast<double>(c) / (width - 1) * kSegments : 0.0;
    const int32_t i = std::min(static_cast<int32_t>(x), kSegments - 1);
    curve[c] = ToPixels(pts[i] + (x - i) * (pts[i + 1] - pts[i]), height);
  }
}

template <int32_t... kTypes>
void AddFilters(KernelRegistry& r, std::integer_sequence<int32_t, kTypes...>) {
  ((r.SetGraph(kTypes, &FilterGraph<kTypes>, &FilterGraph<kTypes>)), ...);
}

template <int32_t... kTypes>
void AddEnvelopes(KernelRegistry& r, std::integer_sequence<int32_t, kTypes...>) {
  ((r.SetGraph(kTypes, &EnvelopeGraph<kTypes>, &EnvelopeGraph<kTypes>)), ...);
}

template <int32_t... kTypes>
void AddShapers(KernelRegistry& r, std::integer_sequence<int32_t, kTypes...>) {
  ((r.SetGraph(kTypes, &ShaperGraph<kTypes>, &ShaperGraph<kTypes>)), ...);
}

}  // namespace

void RegisterGraphRoutines(KernelRegistry& r) {
  AddFilters(r, std::integer_sequence<int32_t, 300, 301, 302, 303, 304, 305, 306, 307, 308, 309,
                                      310, 311, 312, 313, 314, 315, 316, 317, 318, 319>{});
  AddEnvelopes(r, std::integer_sequence<int32_t, 262, 263, 264, 265, 266, 267, 268, 269, 270, 271,
                                        272, 273, 274, 275, 276, 277, 278, 279>{});
  AddShapers(r, std::integer_sequence<int32_t, 367, 368, 369, 370, 371>{});
  r.SetGraph(405, &ControlShaperGraph<2>, &ControlShaperGraph<2>);
  r.SetGraph(406, &ControlShaperGraph<3>, &ControlShaperGraph<3>);
  r.SetGraph(407, &ControlShaperGraph<4>, &ControlShaperGraph<4>);
}

}  // namespace kernels
