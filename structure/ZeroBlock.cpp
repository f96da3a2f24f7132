// Storage of the shared zero block.
#include "structure/ZeroBlock.h"

alignas(64) const float kZeroArray[kZeroArraySize] = {};
