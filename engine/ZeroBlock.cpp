// Storage of the shared zero block.
#include "engine/ZeroBlock.h"

alignas(64) const float kZeroArray[kZeroArraySize] = {};
