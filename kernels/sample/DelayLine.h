// The delay line of the Single Delay at audio rate and of the Diffuser Delay: the voice record
// in the module memory, the binding of a voice to its delay buffer, the read-pointer placement,
// the kernels and the delay-time and diffusion handlers.
#pragma once

#include <cstdint>

#include "engine/TModulMem.h"
#include "kernels/sample/SampleRecord.h"

namespace sample::delayline {

// Fields of a voice record (one cell per field; pointer fields live in the side table).
enum Field : int32_t {
  kBuffer = 0,    // the module's delay buffer
  kBegin = 1,     // frame 0 of the voice buffer
  kEnd = 2,       // just behind the voice buffer's last frame
  kPerMs = 3,     // samples per millisecond
  kOut = 4,       // output
  kNewer = 5,     // read pointer one sample newer than the delayed sample
  kDelayed = 6,   // read pointer at the delayed sample
  kOlder = 7,     // one sample older
  kOldest = 8,    // two samples older
  kWrite = 9,     // write pointer
  kDelayMs = 10,  // last delay time received at Dly
  kFraction = 11, // part of the delay below the whole samples
  kLength = 12,   // frames of the voice buffer (0 without buffer)
  kDiffusion = 13 // Diffuser Delay only
};
constexpr int32_t kSingleDelayFields = 13;
constexpr int32_t kDiffuserFields = 14;
constexpr int32_t kInLink = 0;   // In
constexpr int32_t kDlyLink = 1;  // Dly, when it is an audio input

// One voice's buffer span; begin == end == nullptr for a voice without buffer.
struct VoiceSpan {
  float* begin = nullptr;
  float* end = nullptr;
};

// Number of read pointers a quality uses (0: the delayed one; 1: also the older one; 2: all).
constexpr int32_t PointersOfQuality(int32_t quality) { return quality <= 0 ? 1 : quality == 1 ? 2 : 4; }

// The 4-point interpolation of the delay types between x0 and x1 at fraction t (xm1 one sample
// newer than x0, x2 one older than x1), in double precision in the delay kernels' order.
inline double CatmullRom(double xm1, double x0, double x1, double x2, double t) {
  const double c1 = (x1 - xm1) * 0.5;
  const double c3 = ((x0 - x1) * 3.0 - xm1 + x2) * 0.5;
  double u = (xm1 - x0) + t * c3;
  u = u - c3;
  u = u + c1;
  return x0 + t * (c1 + t * u);
}

// Places the first `count` read pointers (delayed, older, newer, oldest order of use) and, with
// more than one, the fraction, for a delay of `ms` milliseconds behind the write pointer. A delay
// product outside the int32 range or not a number counts as the longest delay (or none, when
// negative); every pointer stays inside the voice buffer and its margin.
template <bool One>
void PlaceReadPointers(const Record<One>& r, double ms, int32_t count);

// Set-up of voice `voice` (of a many-voice memory, or of the one voice): binds it to `span` of
// `buffer` and keeps the buffer content and write position when they are still valid; a voice
// without buffer is bound to a static one-float cell. Quality 3 (waiting) places no pointers.
void InitDelayLineVoice(TModulMem* mem, int32_t voice, void* buffer, VoiceSpan span, int32_t quality);

// The set-up of voice slot `voice` of a delay-family module's memory, bound to `span` of its
// buffer. Each delay family registers its own at start-up; the module-buffer service runs the one
// of a module's type over every voice slot after building its memory.
using DelayVoiceSetUp = void (*)(TModulMem* mem, TSModul* module, int32_t voice, void* buffer, VoiceSpan span);
void RegisterDelayVoiceSetUp(int32_t type, DelayVoiceSetUp setUp);
// Null for a type without one.
DelayVoiceSetUp GetDelayVoiceSetUp(int32_t type);

// Fills the Single Delay (both rates) and Diffuser Delay slots of the kernel tables and the
// pointer cells of both types. At start-up.
void InstallDelayLineKernels();

}  // namespace sample::delayline
