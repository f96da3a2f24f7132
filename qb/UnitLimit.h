// The limit of the output clip: a clipped sample lies within -kUnitLimit .. kUnitLimit. The clip
// loops compare as min(limit, max(-limit, x)) with the sample as the second operand of each, so a
// NaN passes unchanged.
#pragma once

namespace VM::QB {

constexpr float kUnitLimit = 1.0f;

}  // namespace VM::QB
