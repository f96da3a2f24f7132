// Single Delay, Grain Delay and Lookup, four voices a step.
//
// The bodies work lane by lane on the voice records of the scalar kernels (pointer fields from
// the memory's side table), every operation in single precision, and store the outputs of a
// vector once its four lanes are done.
#include "kernels/vector/DelayVectorKernels.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/FanOut.h"
#include "engine/KernelChoice.h"
#include "engine/SharedTables.h"
#include "engine/TModulMem.h"
#include "engine/ZeroBlock.h"
#include "kernels/sample/DelayLine.h"
#include "kernels/sample/GrainDelay.h"
#include "kernels/sample/LookupKernels.h"
#include "kernels/sample/SampleSelection.h"
#include "kernels/sample/SampleZones.h"
#include "kernels/vector/VectorDrivers.h"
#include "structure/Port.h"
#include "structure/TSModul.h"
#include "structure/definitions/KernelTables.h"

namespace kernels::vector {

namespace {

using sample::Record;

// Values of mType that FormsFor accepts; any other type leaves the selectors with null.
constexpr int32_t kTypeLookup = 227;
constexpr int32_t kTypeSingleDelay = 340;
constexpr int32_t kTypeGrainDelay = 343;

// Truncation toward zero to int32 as the packed conversion gives it (NaN and values below the
// range give the most negative integer), except that values at or above 2^31 saturate to the
// largest: a huge delay or position then reads the far end, never a wild address.
inline int32_t Truncate(float x) {
  // NaN fails this test and is caught by the negated one after it, so the cast sees only values
  // inside the int32 range, where it is defined.
  if (x >= 2147483648.0f) return INT32_MAX;
  if (!(x > -2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(x);
}

// ---------------------------------------------------------------- Single Delay

template <int Quality>
struct SingleDelayBody {
  // In each lane the read indices are worked out from the old write position, then the input is
  // stored, the write pointer moves on, and only then is the ring read.
  template <class Lane>
  static void Tick(const VectorCells& io) {
    namespace dl = sample::delayline;
    TModulMem* const m = io.Mem();
    const int32_t first = io.Voice();
    const float* in = m->mppIn[dl::kInLink] + first;
    const float* dly = m->mppIn[dl::kDlyLink] + first;
    float out[kVectorLanes];
    for (int32_t l = 0; l < kVectorLanes; ++l) {
      const Record<false> r(m, first + l);
      const int64_t len = r.I(dl::kLength);
      float* const begin = r.template Ptr<float>(dl::kBegin);
      float* const w = r.template Ptr<float>(dl::kWrite);
      if (len <= 0) {
        // No ring: the input passes through, as in the scalar kernels.
        *w = in[l];
        out[l] = in[l];
        continue;
      }
      const float x = dly[l] * r.F(dl::kPerMs);
      const int32_t d = Truncate(x);
      const int64_t wi = w - begin;
      int64_t a = wi, b = wi;
      float frac = 0.0f;
      // Both indices fall on the same sample here, so diff is 0 and the fraction has no effect on
      // a finite delay.
      if (d >= len) {
        a = b = wi + 1 == len ? 0 : wi + 1;  // the oldest sample held
        // An infinite delay also truncates to INT32_MAX. Its fraction would be infinite, and
        // infinity times the zero diff is NaN, so frac stays 0.
        if (d != INT32_MAX) frac = x - static_cast<float>(d);
      } else if (Quality == 0 ? static_cast<float>(d) < 0.0f : !(x >= 0.0f)) {
        // Reads the input of this tick; NaN stays NaN (also in the output), while an infinite
        // negative delay reads the input like any other.
        frac = std::isnan(x) ? x : 0.0f;
      } else {
        // d is in 0 to len - 1 here, so adding len once is enough to wrap. With len 64, write
        // index 10 and x = 3.25, a is 7, b is 6 and frac 0.25; with d = 20, a goes from -10 to 54
        // and b from -11 to 53.
        a = wi - d;
        b = a - 1;
        if (a < 0) {
          a += len;
          b += len;
        } else if (b < 0) {
          // Reached only with a == 0: the older neighbour is then the last slot of the ring.
          b += len;
        }
        frac = x - static_cast<float>(d);
      }
      *w = in[l];
      r.P(dl::kWrite) = wi + 1 == len ? begin : w + 1;
      // Read after the store above, so that a delay of 0 (a == wi) returns this tick's input and
      // not the sample it replaced.
      const float A = begin[a];
      if constexpr (Quality == 0) {
        out[l] = A;
      } else {
        const float diff = begin[b] - A;
        out[l] = A + frac * diff;
      }
    }
    io.Put(dl::kOut, Float4(_mm_loadu_ps(out)));
  }
};

// ---------------------------------------------------------------- Lookup

template <int Quality>
inline float ReadFrames(const float* x, int32_t i, float f) {
  if constexpr (Quality == 0) {
    return x[i];
  } else if constexpr (Quality == 1) {
    const float a = x[i];
    const float diff = x[i + 1] - a;
    const float t = diff * f;
    return a + t;
  } else {
    // Cubic through four frames: f = 0 gives b and f = 1 gives c, so the result lies between i + 1
    // and i + 2, one frame later than in the linear form. The caller lets i reach the last frame,
    // so three more frames must be readable behind it.
    const float a = x[i], b = x[i + 1], c = x[i + 2], d = x[i + 3];
    const float u = 3.0f * (b - c);
    const float c3 = 0.5f * ((u - a) + d);
    const float c1 = 0.5f * (c - a);
    const float c2 = (c1 - c3) + (a - b);
    return ((c3 * f + c2) * f + c1) * f + b;
  }
}

template <bool Stereo, int Quality>
struct LookupBody {
  template <class Lane>
  static void Tick(const VectorCells& io) {
    using C = sample::LookupCells;
    namespace pl = sample::player;
    TModulMem* const m = io.Mem();
    const int32_t first = io.Voice();
    const float* amp = m->mppIn[C::kInA] + first;
    const float* pos = m->mppIn[C::kInPos] + first;
    float left[kVectorLanes], right[kVectorLanes];
    for (int32_t l = 0; l < kVectorLanes; ++l) {
      const Record<false> r(m, first + l);
      const float p = r.F(C::kPlayer + pl::kFramesPerMs) * pos[l];
      int32_t i = Truncate(p);
      // Taken before the index is clamped: p = 100.25 in a sample of 100 frames reads index 99
      // with fraction 0.25. For NaN the fraction is NaN while the index becomes 0, so the
      // interpolating qualities put out NaN.
      const float frac = p - static_cast<float>(i);
      r.F(C::kFraction) = frac;
      const int32_t frames = r.I(C::kPlayer + pl::kFrameCount);
      if (i < 0 || frames <= 0) i = 0;
      else if (i >= frames) i = frames - 1;
      r.SetI(C::kPosition, i);
      const float y0 = ReadFrames<Quality>(r.template Ptr<const float>(C::kData0), i, frac);
      left[l] = amp[l] * y0;
      // The one-channel form repeats the left value and leaves the kData1 pointer unread.
      right[l] = Stereo ? amp[l] * ReadFrames<Quality>(r.template Ptr<const float>(C::kData1), i, frac) : left[l];
    }
    io.Put(C::kOutL, Float4(_mm_loadu_ps(left)));
    io.Put(C::kOutR, Float4(_mm_loadu_ps(right)));
  }
};

// ---------------------------------------------------------------- Grain Delay

namespace gd = sample::graindelay;
using G = gd::GrainDelayCells;

// The pitch ratio from the pitch table: the index 5 P + 1200 rounded to the nearest (ties to
// even), its top entry above 2399, 0 below 0 (and for NaN), else extrapolated from the entry by
// the slope of the interval above it.
inline float GrainRatio(float p) {
  const float x = p * 5.0f + 1200.0f;
  // Keeps the conversion to int32 below defined; x at or above 2^31 gives 0 too, not the top
  // entry.
  if (!(x >= -2147483648.0f && x < 2147483648.0f)) return 0.0f;
  const float k = std::nearbyint(x);
  const int32_t i = static_cast<int32_t>(k);
  if (i > kPitchSlopeSize - 1) return SharedPitchTable.values[kPitchSlopeSize];
  if (i < 0) return 0.0f;
  // x - k lies between -0.5 and 0.5. P = 0.25 gives x = 1201.25, entry 1201 plus a quarter of its
  // slope; P = 0.75 gives 1203.75, entry 1204 minus a quarter of the slope above it.
  return (x - k) * SharedPitchTable.slopes[i] + SharedPitchTable.values[i];
}

// One grain reader of a lane, counted from its first field.
class LaneReader {
 public:
  // base is the record index of the reader's first field, so the same code serves kCurrent and
  // kPrevious. The methods are const because they change the voice record, not this object.
  LaneReader(const Record<false>& r, int32_t base) : r_(r), b_(base) {}
  float& F(int32_t k) const { return r_.F(b_ + k); }
  int32_t Position() const { return r_.I(b_ + gd::reader::kPosition); }
  void SetPosition(int32_t p) const { r_.SetI(b_ + gd::reader::kPosition, p); }

  // Moves by the whole part of fraction + step and keeps the rest. On reaching w the reader is
  // pinned there and its step negated, so it runs backwards from the next tick: position 99,
  // fraction 0.5, step 2 and w = 101 give position 101, fraction 0.5, step -2. At 0 it is pinned
  // with its step unchanged. The sum is 64-bit because n can be INT32_MAX.
  void Advance(int32_t w) const {
    const float f = F(gd::reader::kFraction) + F(gd::reader::kStep);
    const int32_t n = Truncate(f);
    int64_t p = static_cast<int64_t>(Position()) + n;
    F(gd::reader::kFraction) = f - static_cast<float>(n);
    if (p >= w) {
      p = w;
      F(gd::reader::kStep) = 0.0f - F(gd::reader::kStep);
    } else if (p < 0) {
      p = 0;
    }
    SetPosition(static_cast<int32_t>(p));
  }

  template <int Quality>
  float Read(int32_t m) const {
    // Positions are running counts like W, reduced to a ring slot only here. Only the first sample
    // is reduced: from slot m - 1 the cubic form reads three samples past the ring, which must be
    // readable.
    const float* s = static_cast<const float*>(r_.P(b_ + gd::reader::kBase)) + Position() % m;
    const float f = F(gd::reader::kFraction);
    if constexpr (Quality == 0) {
      return s[0];
    } else if constexpr (Quality == 1) {
      return s[0] + (s[1] - s[0]) * f;
    } else {
      const float a = s[0], b = s[1], c = s[2], d = s[3];
      const float c1 = 0.5f * (c - a);
      const float c2 = ((a - 2.5f * b) + 2.0f * c) - 0.5f * d;
      const float c3 = 0.5f * (d - a) + 1.5f * (b - c);
      return b + f * (c1 + f * (c2 + f * c3));
    }
  }

  // Every field of `from` but the link.
  void CopyFrom(const LaneReader& from) const {
    for (int32_t k = 0; k < gd::reader::kFields; ++k) {
      if (k == gd::reader::kLink) continue;
      // These four are pointers in the side table; a copy through F would not carry them over.
      if (k == gd::reader::kBuffer || k == gd::reader::kBegin || k == gd::reader::kEnd || k == gd::reader::kBase)
        r_.P(b_ + k) = from.r_.P(from.b_ + k);
      else
        F(k) = from.F(k);
    }
  }

 private:
  Record<false> r_;
  int32_t b_;
};

// An input counts as unwired by the address of its array, not by its value: an unwired Sm gives
// 0.2, a wired Sm of 0 stays 0.
inline float InputOr(const TModulMem* m, int32_t link, int32_t voice, float unwired) {
  return m->mppIn[link] == kZeroArray ? unwired : m->mppIn[link][voice];
}

// Starts a new grain: the running grain becomes the previous one, to be faded out, and the current
// reader is set up afresh from the inputs. Must run before this tick's sample is written and W
// counted up, as the start position is reckoned from the old W.
void StartGrainLane(const Record<false>& r, int32_t voice) {
  TModulMem* const m = r.Mem();
  const LaneReader current(r, G::kCurrent), previous(r, G::kPrevious);
  const float perMs = r.F(G::kPerMs);
  // Subtracts the period of the grain just ended, before it is replaced below, so the overshoot
  // carries into the new grain.
  r.F(G::kPhase) = r.F(G::kPhase) - r.F(G::kPeriod);
  const float sm = InputOr(m, G::kInSm, voice, 0.2f);
  // Must come before any write to the current reader, or the fade-out would continue with the new
  // grain's position and gains.
  previous.CopyFrom(current);
  float g = InputOr(m, G::kInGr, voice, 20.0f) * perMs;
  if (!(g >= 10.0f)) g = 10.0f;  // also NaN
  // The phase covers one period in g samples and the cross-fade lasts while it is below 1, so the
  // fade takes g / period samples. Sm 0.2 gives period 5: a grain of 882 samples fades over about
  // 176. Sm of 1 or more fades over the whole grain.
  const float period = !(sm >= 0.001f) ? 1000.0f : sm < 1.0f ? 1.0f / sm : 1.0f;
  r.F(G::kPeriod) = period;
  r.F(G::kIncrement) = period / g;
  const float ratio = GrainRatio(m->mppIn[G::kInP][voice]);
  const int32_t n = r.I(G::kRing);
  // The delay is cut to whole milliseconds before it is turned into samples: at 44.1 samples per
  // ms, 2.9 becomes 2 ms and 88 samples.
  float dms = static_cast<float>(sample::SaturatingInt(m->mppIn[G::kInDly][voice]));
  int32_t ds = sample::SaturatingInt(perMs * dms);
  if (ds < 0) {
    ds = 0;
    dms = 0.0f;
  } else if (ds >= n) {
    ds = n - 1;
    // Reports the delay really used: limited to 4409 samples at 44.1 per ms, it is 99 ms.
    dms = static_cast<float>(sample::SaturatingInt(static_cast<float>(ds) / perMs));
  }
  r.F(G::kDly) = dms;
  // Lanes at or above the voice count only fill up the last vector; they compute but must not
  // send.
  if (voice < m->mNumVoices) events::SendEventBits(m, 0, voice, std::bit_cast<uint32_t>(dms));
  const float base = static_cast<float>(r.I(G::kW) - ds);
  double start = base;
  // A reader faster than the writer gains ratio - 1 samples a tick, and a grain can sound for up
  // to 2 g ticks, fade-out included. Starting that much further back keeps it behind the writer:
  // ratio 2 with g = 882 starts 1764 samples earlier.
  if (ratio > 1.0f) {
    const double twoG = static_cast<float>(2.0f * g);
    start = static_cast<double>(base) - (static_cast<double>(ratio) * twoG - twoG);
  } else if (ds == 0) {
    // At ratio 1 a start at W itself would reach the new count in the first Advance and turn the
    // reader round at once.
    start = static_cast<double>(base) - 1.0;
  }
  float pos = static_cast<float>(start);
  if (pos < 0.0f) pos = 0.0f;
  current.SetPosition(static_cast<int32_t>(pos));
  current.F(gd::reader::kFraction) = 0.0f;
  current.F(gd::reader::kStep) = ratio;
  const double a = InputOr(m, G::kInA, voice, 1.0f);
  // Pan from -1 to 1 becomes h from 0 to 1. The centre, h = 0.5, gives both sides 0.75; -1 gives 1
  // and 0. NaN ends up at h = 0, fully left.
  double h = (static_cast<double>(m->mppIn[G::kInPan][voice]) + 1.0) * 0.5;
  h = !(h > 0.0) ? 0.0 : h > 1.0 ? 1.0 : h;
  current.F(gd::reader::kGainL) = static_cast<float>((1.0 - h * h) * a);
  current.F(gd::reader::kGainR) = static_cast<float>(a * (1.0 - (1.0 - h) * (1.0 - h)));
}

template <int Quality>
struct GrainDelayBody {
  template <class Lane>
  static void Tick(const VectorCells& io) {
    TModulMem* const m = io.Mem();
    const int32_t first = io.Voice();
    // Carried from the first pass, which advances every lane, to the second, which mixes once it
    // is known whether any lane of the vector is fading.
    float yA[kVectorLanes] = {}, clock[kVectorLanes] = {};
    bool ring[kVectorLanes] = {};
    bool fading = false;
    for (int32_t l = 0; l < kVectorLanes; ++l) {
      const int32_t v = first + l;
      const Record<false> r(m, v);
      const int32_t n = r.I(G::kRing);
      // A lane without a ring is silent and sends nothing.
      ring[l] = n >= 1;
      if (!ring[l]) continue;
      r.F(G::kPhase) = r.F(G::kPhase) + r.F(G::kIncrement);
      if (r.F(G::kPhase) >= r.F(G::kPeriod)) StartGrainLane(r, v);
      int32_t w = r.I(G::kW);
      r.template Ptr<float>(G::kRingData)[w % n] = m->mppIn[G::kInIn][v];
      ++w;
      const LaneReader current(r, G::kCurrent), previous(r, G::kPrevious);
      if (w >= gd::kRebaseAt) {
        // Both readers have to be rebased together with W, since Advance compares their positions
        // with it and Read reduces them by the ring length.
        int32_t pa = current.Position(), pb = previous.Position();
        gd::RebaseGrainCounters(w, pa, pb, n);
        current.SetPosition(pa);
        previous.SetPosition(pb);
      }
      r.SetI(G::kW, w);
      current.Advance(w);
      yA[l] = current.template Read<Quality>(n);
      clock[l] = r.F(G::kPhase);
      fading = fading || clock[l] < 1.0f;
    }
    float left[kVectorLanes], right[kVectorLanes];
    for (int32_t l = 0; l < kVectorLanes; ++l) {
      const Record<false> r(m, first + l);
      const LaneReader current(r, G::kCurrent), previous(r, G::kPrevious);
      if (!ring[l]) {
        left[l] = right[l] = 0.0f;
      } else if (!fading) {
        left[l] = current.F(gd::reader::kGainL) * yA[l];
        right[l] = yA[l] * current.F(gd::reader::kGainR);
      } else {
        float yB = 0.0f;
        // The previous reader moves only while its own lane fades. It takes W from the record,
        // where the first pass has already stored the new count.
        if (clock[l] < 1.0f) {
          previous.Advance(r.I(G::kW));
          yB = previous.template Read<Quality>(r.I(G::kRing));
        }
        const float u = 1.0f < clock[l] ? 1.0f : clock[l];  // NaN stays NaN
        // Linear cross-fade: at phase 0.25 the current grain counts a quarter and the previous one
        // three quarters. A lane past its fade has u = 1 and yB = 0, leaving just the current
        // grain.
        const float c = u * yA[l], p = (1.0f - u) * yB;
        left[l] = current.F(gd::reader::kGainL) * c + previous.F(gd::reader::kGainL) * p;
        right[l] = current.F(gd::reader::kGainR) * c + previous.F(gd::reader::kGainR) * p;
      }
    }
    io.Put(G::kL, Float4(_mm_loadu_ps(left)));
    io.Put(G::kR, Float4(_mm_loadu_ps(right)));
  }
};

// ---------------------------------------------------------------- selection

struct BodyForms {
  // One body compiled for each voice class; the selectors below differ only in the member they
  // return.
  Kernel one, two, loop, direct;
};

template <class Body>
constexpr BodyForms FormsOfBody() {
  return {&VectorSingleKernel<Body>, &VectorPairKernel<Body>, &VectorLoopKernel<Body>, &VectorDirectKernel<Body>};
}

// Indexed by quality, with no entry for 2, which FormsFor must therefore reject for this type.
const BodyForms kSingleDelay[2] = {FormsOfBody<SingleDelayBody<0>>(), FormsOfBody<SingleDelayBody<1>>()};
const BodyForms kGrainDelay[3] = {FormsOfBody<GrainDelayBody<0>>(), FormsOfBody<GrainDelayBody<1>>(),
                                  FormsOfBody<GrainDelayBody<2>>()};
// Indexed by two-channel reading, then by quality.
const BodyForms kLookup[2][3] = {
    {FormsOfBody<LookupBody<false, 0>>(), FormsOfBody<LookupBody<false, 1>>(), FormsOfBody<LookupBody<false, 2>>()},
    {FormsOfBody<LookupBody<true, 0>>(), FormsOfBody<LookupBody<true, 1>>(), FormsOfBody<LookupBody<true, 2>>()}};

// The kernel forms of the module, or null.
const BodyForms* FormsFor(TSModul* m) {
  if (m == nullptr) return nullptr;
  const int32_t q = m->GetQuality();
  if (q < 0 || q > 2) return nullptr;
  switch (m->mType) {
    case kTypeSingleDelay: {
      if (!m->IsAudio() || q > 1) return nullptr;
      // Port 0 is the Dly input; a module without it, or with it in another state than the two
      // accepted, gets no vector kernel.
      const TInPort* dly = m->mNumInPorts > 0 && m->mppInPort != nullptr ? m->mppInPort[0] : nullptr;
      if (dly == nullptr || (dly->mState != 0 && dly->mState != 1)) return nullptr;
      return &kSingleDelay[q];
    }
    case kTypeGrainDelay:
      return &kGrainDelay[q];
    case kTypeLookup: {
      // Decided at selection: the kernel itself does not look at the map. Without a map the
      // two-channel form is taken.
      const bool multi = m->mpSampleMap == nullptr || sample::GetSampleZones().HasMultiChannelEntries(m->mpSampleMap);
      return &kLookup[multi ? 1 : 0][q];
    }
    default:
      return nullptr;
  }
}

bool VectorKernelsOn(const TSModul*) { return AreVectorKernelsEnabled(); }

}  // namespace

Kernel SelectSseTemplateKernel2to4(TSModul* m) {
  const BodyForms* f = FormsFor(m);
  return f != nullptr ? f->one : nullptr;
}

Kernel SelectSseTemplateKernel5to8(TSModul* m) {
  const BodyForms* f = FormsFor(m);
  return f != nullptr ? f->two : nullptr;
}

Kernel SelectSseTemplateKernelAny(TSModul* m) {
  const BodyForms* f = FormsFor(m);
  return f != nullptr ? f->loop : nullptr;
}

Kernel SelectSseDirectDelayKernel(TSModul* m) {
  const BodyForms* f = FormsFor(m);
  return f != nullptr ? f->direct : nullptr;
}

void InstallDelayVectorKernels() {
  InitSharedTables();  // the pitch table of the grain ratio
  KernelSelectors& s = GetKernelSelectors();
  s.sseTemplate2to4 = &SelectSseTemplateKernel2to4;
  s.sseTemplate5to8 = &SelectSseTemplateKernel5to8;
  s.sseTemplateAny = &SelectSseTemplateKernelAny;
  s.sseDirectDelay = &SelectSseDirectDelayKernel;
  // The delay services get the same three class selectors and the on/off query; the direct form
  // goes only into the kernel selectors.
  KernelTables::DelayServices& d = KernelTables::GetDelayServices();
  d.vectorKernelsOn = &VectorKernelsOn;
  d.selectTemplate2to4 = &SelectSseTemplateKernel2to4;
  d.selectTemplate5to8 = &SelectSseTemplateKernel5to8;
  d.selectTemplateAny = &SelectSseTemplateKernelAny;
}

}  // namespace kernels::vector
