// FormatNumber: a short display text for a value of a module or view.
#pragma once

#include "base/TStr.h"

// Mode 4 gives a compact text of at most four significant digits; every other mode (callers
// pass 5) the default text. Values that are not finite give "naN", values beyond the mode's
// limit ">>" or "<<", tiny values "0". The text never holds a blank.
void FormatNumber(TStr& out, float value, int mode);
