// Models of the delay modules for tests: the delay line of the Single Delay, the Diffuser
// Delay's all-pass and the Grain Delay's grains, computed apart from the kernels.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "kernels/sample/SamplePlayer.h"

namespace delaymodel {

constexpr double kGuard = static_cast<double>(1e-12f);

// The delay-line model: whole delay e, fraction t, quality q; x before the start is 0.
inline std::vector<float> DelayLineModel(const std::vector<float>& x, int64_t e, float t, int32_t q) {
  auto at = [&](int64_t i) {
    return i >= 0 && i < static_cast<int64_t>(x.size()) ? static_cast<double>(x[static_cast<size_t>(i)]) : 0.0;
  };
  std::vector<float> y(x.size());
  for (int64_t n = 0; n < static_cast<int64_t>(x.size()); ++n) {
    const double x0 = at(n - e), x1 = at(n - e - 1), xm1 = at(n - e + 1), x2 = at(n - e - 2);
    double v = x0;
    if (q == 1) v = x0 + (x1 - x0) * t;
    if (q == 2) {
      const double c1 = (x1 - xm1) * 0.5, c3 = ((x0 - x1) * 3.0 - xm1 + x2) * 0.5;
      double u = (xm1 - x0) + t * c3;
      u = u - c3 + c1;
      v = x0 + t * (c1 + t * u);
    }
    y[static_cast<size_t>(n)] = static_cast<float>(v + kGuard);
  }
  return y;
}

// The Diffuser Delay at quality 0 with the delay placed e samples back and diffusion g: the
// all-pass state comes back e + 1 samples later.
inline std::vector<float> DiffuserModel(const std::vector<float>& x, int64_t e, float g) {
  std::vector<float> s(x.size()), y(x.size());
  for (size_t n = 0; n < x.size(); ++n) {
    const int64_t back = static_cast<int64_t>(n) - e - 1;
    const double d = back >= 0 ? s[static_cast<size_t>(back)] : 0.0;
    s[n] = static_cast<float>(x[n] - g * (d + kGuard));
    y[n] = static_cast<float>(d + static_cast<double>(g) * s[n]);
  }
  return y;
}

// The inputs of one Grain Delay tick.
struct Inputs {
  using Opt = std::optional<float>;
  Inputs(float in = 0.0f, float p = 0.0f, float dly = 0.0f, Opt gr = {}, Opt sm = {}, Opt pan = {}, Opt a = {})
      : in(in), p(p), dly(dly), gr(gr), sm(sm), pan(pan), a(a) {}
  float in, p, dly;
  Opt gr, sm, pan, a;  // unwired when empty (pan reads 0 then)
};

// The grain model: 64-bit counters, the ring as frames 0 to m - 1 plus the never-written frame
// m and the margin; the one-voice precision where `one` is set.
struct GrainModel {
  GrainModel(int32_t frames, double perMs, bool one) : m(frames - 1), perMs(perMs), one(one), w(frames - 1) {
    ring.assign(static_cast<size_t>(frames) + 3, 0.0f);
  }
  struct Reader {
    int64_t pos = 0;
    float frac = 0.0f, step = 0.0f, gl = 0.0f, gr = 0.0f;
    void Advance(int64_t w) {
      const float f = static_cast<float>(static_cast<double>(frac) + step);
      const auto k = static_cast<int64_t>(std::trunc(f));
      pos += k;
      frac = static_cast<float>(static_cast<double>(f) - static_cast<double>(k));
      if (pos >= w) {
        pos = w;
        step = -step;
      } else if (pos < 0) {
        pos = 0;
      }
    }
    double Read(const std::vector<float>& x, int64_t m, int q) const {
      const size_t i = static_cast<size_t>(pos % m);
      const double t = frac;
      if (q == 0) return x[i];
      if (q == 1) return x[i] + (static_cast<double>(x[i + 1]) - x[i]) * t;
      const double xm1 = x[i], x0 = x[i + 1], x1 = x[i + 2], x2 = x[i + 3];
      const double c1 = (x1 - xm1) * 0.5, c3 = ((x0 - x1) * 3.0 - xm1 + x2) * 0.5;
      double u = (xm1 - x0) + t * c3;
      u = u - c3 + c1;
      return x0 + t * (c1 + t * u);
    }
  };
  void Start(const Inputs& x) {
    phase = static_cast<float>(static_cast<double>(phase) - period);
    prev = cur;
    const float sm = x.sm.value_or(0.2f), gr = x.gr.value_or(20.0f);
    double g = one ? static_cast<double>(gr * static_cast<float>(perMs)) : gr * perMs;
    if (!(g >= 10.0)) g = 10.0;
    period = !(sm >= 0.001f) ? 1000.0f : sm < 1.0f ? static_cast<float>(1.0 / sm) : 1.0f;
    inc = static_cast<float>(one ? (1.0 / g) * period : period / g);
    const double ratio = sample::PitchToRatio(x.p);
    const double ms = std::trunc(static_cast<double>(x.dly));
    auto d = static_cast<int64_t>(std::trunc(ms * perMs));
    reported = static_cast<float>(ms);
    if (d < 0) {
      d = 0;
      reported = 0.0f;
    } else if (d >= m) {
      d = m - 1;
      reported = static_cast<float>(std::trunc(static_cast<double>(d) / perMs));
    }
    double start = static_cast<double>(w - d);
    if (ratio > 1.0) start -= ratio * 2.0 * g - 2.0 * g;
    else if (d == 0) start -= 1.0;
    cur.pos = static_cast<int64_t>(std::max(start, 0.0));
    cur.frac = 0.0f;
    cur.step = static_cast<float>(ratio);
    const double a = x.a.value_or(1.0f);
    const double h = std::clamp((static_cast<double>(x.pan.value_or(0.0f)) + 1.0) * 0.5, 0.0, 1.0);
    cur.gl = static_cast<float>((1.0 - h * h) * a);
    cur.gr = static_cast<float>((1.0 - (1.0 - h) * (1.0 - h)) * a);
    ++starts;
  }
  std::pair<float, float> Tick(const Inputs& x, int q) {
    phase = static_cast<float>(static_cast<double>(phase) + inc);
    if (period <= phase) Start(x);
    ring[static_cast<size_t>(w % m)] = x.in;
    ++w;
    cur.Advance(w);
    if (phase <= 1.0f) {
      prev.Advance(w);
      const double c = cur.Read(ring, m, q) * phase, p = (1.0 - phase) * prev.Read(ring, m, q);
      return {static_cast<float>(prev.gl * p + cur.gl * c), static_cast<float>(prev.gr * p + cur.gr * c)};
    }
    const double s = cur.Read(ring, m, q);
    return {static_cast<float>(cur.gl * s), static_cast<float>(cur.gr * s)};
  }
  int64_t m;
  double perMs;
  bool one;
  int64_t w;
  std::vector<float> ring;
  float phase = 0.0f, inc = 0.0f, period = 0.0f, reported = 0.0f;
  Reader cur, prev;
  int starts = 0;
};

}  // namespace delaymodel
