// Relative controllers and the panel soft takeover of MIDI remote.
#include "control/MidiRemote.h"

#include <algorithm>

#include "control/TCtrlParam.h"

namespace midisrc {

namespace {
// Near the control a last value counts as coming from both sides: with c = 0.5 and l = 0.503, both
// p = 0.6 and p = 0.4 are taken.
constexpr float kTakeoverBand = 0.005f;
}  // namespace

float IncrementalPosition(const TCtrlParam& param, float x) {
  const int32_t m = param.PositionToMidiValue(x);
  const int32_t c = param.PositionToMidiValue(param.mPos);
  int32_t next;
  switch (m) {
    case 65: next = c + 1; break;
    case 63: next = c - 1; break;
    case 66: next = c + 3; break;
    case 62: next = c - 3; break;
    case 67: next = c + 5; break;
    case 61: next = c - 5; break;
    case 64: next = 64; break;
    // Other codes move by twice their distance from 64: 70 gives +12 and 58 gives -12. The near
    // codes need their own cases, since this formula would turn 65 into +2.
    default: next = c + 2 * m - 128; break;
  }
  next = std::clamp(next, 0, 127);
  return std::clamp(static_cast<float>(next) * TCtrlParam::kMidiUnit, 0.0f, 1.0f);
}

bool PanelSoftTakeover(float c, float l, float p) {
  if (l < c + kTakeoverBand && p > c) return true;
  return l > c - kTakeoverBand && p < c;
}

}  // namespace midisrc
