// The named cell layouts of the switch family: Selector (154), Distributor (155), Router M->1
// (160), Router 1->M (161), Relay (162) and Router (163). At event rate the routines of the
// inputs (routine ids below) read and write the value cells; at audio rate the kernels read the
// input links (k...Link) and write the cells marked "audio rate". Selection cells (Sel, SelA,
// SelB and the audio index cells) hold a signed 32-bit integer in their bits; every other cell
// is a float.
#pragma once

#include <cstdint>

#include "structure/definitions/RelayRouterDefs.h"

namespace kernels {

// The hard block: Router M->1, and the Selector with law none (mode field 3). N + 2 cells (the
// Router M->1 keeps one spare cell after them).
struct HardManyOneCells {
  static constexpr int32_t kOut = 0;
  static constexpr int32_t kSel = 1;  // also the audio-rate Router M->1's selected input
  static constexpr int32_t kPosLink = 0;
  static constexpr int32_t In(int32_t k) { return 2 + k; }  // data input k = 0 .. N - 1
  static constexpr int32_t kFixed = 2;                       // cells before the first input
};

// Selector: "Pos" and data inputs k = 0 .. 15 ("In k").
struct SelectorCells {
  // Law none: HardManyOneCells. Crossfading laws (0 linear, 1 sine): N + 5 cells.
  static constexpr int32_t kOut = 0;
  static constexpr int32_t kSelA = 1;
  static constexpr int32_t kSelB = 2;
  static constexpr int32_t kGainA = 3;
  static constexpr int32_t kGainB = 4;
  static constexpr int32_t In(int32_t k) { return 5 + k; }
  static constexpr int32_t kFixed = 5;
  static constexpr int32_t kRoutinePos = MODDEFS::kSelectorPosId;  // 9017
  // Audio rate: links "Pos" and data input k; cell kOut.
  static constexpr int32_t kPosLink = 0;
  static constexpr int32_t InLink(int32_t k) { return 1 + k; }
  static constexpr int32_t RoutineIn(int32_t k) { return kRoutinePos + 1 + k; }
};

// Router M->1: "Pos" and data inputs k = 0 .. 15 on the hard block.
struct RouterManyOneCells : HardManyOneCells {
  static constexpr int32_t kRoutinePos = MODDEFS::kRouterManyOnePosId;  // 9034
  static constexpr int32_t RoutineIn(int32_t k) { return kRoutinePos + 1 + k; }
};

// Router 1->M: N + 1 cells.
struct RouterOneManyCells {
  static constexpr int32_t kSel = 0;  // also at audio rate
  static constexpr int32_t kPosLink = 0;
  static constexpr int32_t Out(int32_t k) { return 1 + k; }  // output k = 0 .. N - 1
  static constexpr int32_t kFixed = 1;
  static constexpr int32_t kRoutinePos = MODDEFS::kRouterOneManyPosId;  // 9051
  static constexpr int32_t kRoutineIn = MODDEFS::kRouterOneManyInId;    // 9052
};

// Distributor: "Pos" and "In", outputs k = 0 .. N - 1.
struct DistributorCells {
  static constexpr int32_t kIn = 0;
  // Law none: N + 2 cells.
  static constexpr int32_t kSel = 1;
  static constexpr int32_t HardOut(int32_t k) { return 2 + k; }
  static constexpr int32_t kHardFixed = 2;
  // Crossfading laws: N + 5 cells; the pair update's layout.
  static constexpr int32_t kSelA = 1;
  static constexpr int32_t kSelB = 2;
  static constexpr int32_t kGainA = 3;
  static constexpr int32_t kGainB = 4;
  static constexpr int32_t Out(int32_t k) { return 5 + k; }
  static constexpr int32_t kFixed = 5;
  static constexpr int32_t kRoutinePos = MODDEFS::kDistributorPosId;  // 9053
  static constexpr int32_t kRoutineIn = MODDEFS::kDistributorInId;    // 9054
  // Audio rate: links "Pos" and "In". Law none: the chosen output's index, then the outputs.
  // Crossfading laws: the lower and upper output's indices, then the outputs.
  static constexpr int32_t kPosLink = 0;
  static constexpr int32_t kInLink = 1;
  static constexpr int32_t kAudioSel = 0;
  static constexpr int32_t AudioHardOut(int32_t k) { return 1 + k; }
  static constexpr int32_t kAudioLower = 0;
  static constexpr int32_t kAudioUpper = 1;
  static constexpr int32_t AudioOut(int32_t k) { return 2 + k; }
};

// Relay: "Ctl" and the upper (0) and lower (1) input; 3 cells with one input, 4 with two.
struct RelayCells {
  static constexpr int32_t kOut = 0;
  static constexpr int32_t kCtl = 1;
  static constexpr int32_t In(int32_t k) { return 2 + k; }
  static constexpr int32_t kRoutineCtl = MODDEFS::kRelayCtlId;  // 9055
  static constexpr int32_t RoutineIn(int32_t k) { return kRoutineCtl + 1 + k; }
  // Audio rate: links "Ctl" and input k; cell kOut.
  static constexpr int32_t kCtlLink = 0;
  static constexpr int32_t InLink(int32_t k) { return 1 + k; }
};

// Router: "Ctl" and the upper (0) and lower (1) input; 2 cells.
struct RouterCells {
  static constexpr int32_t kOut = 0;
  static constexpr int32_t kCtl = 1;
  static constexpr int32_t kRoutineCtl = MODDEFS::kRouterCtlId;  // 341
  static constexpr int32_t RoutineIn(int32_t k) { return kRoutineCtl + 1 + k; }
};

}  // namespace kernels
