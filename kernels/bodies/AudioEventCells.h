// The named cell layouts of the audio-event kernels: the voice combiner and spreader, and the
// audio-to-event kernels "A to E Trig" (447), "A to E Perm" (448) and "A to Gate" (449). Each samples its value input into the output cell and sends it as an
// event; the state cell remembers what the control input did.
#pragma once

#include <cstdint>

namespace kernels {

struct AudioEventCells {
  static constexpr int32_t kOutput = 0;
  static constexpr int32_t kTriggered = 1;  // 447: integer, 1 while the clock stays above 0
  static constexpr int32_t kPhase = 1;      // 448: -1 .. 1, a send at every wrap
  static constexpr int32_t kGateOpen = 1;   // 449: 1.0 while the gate is open
  static constexpr int32_t kControlInput = 0;  // 447 "C", 448 "F" (Hz), 449 "T"
  static constexpr int32_t kValueInput = 1;    // 447/448 "In", 449 "A"
};

// The voice combiner (442, all voices summed into voice 0) and the spreader (520, voice 0 into
// every voice): one output cell and one input link.
struct VoiceCombinerCells {
  static constexpr int32_t kOutput = 0;
  static constexpr int32_t kInput = 0;
};

}  // namespace kernels
