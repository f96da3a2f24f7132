// FormatNumber: printf format chosen by the value's magnitude, blanks removed.
#include "base/FormatNumber.h"

#include <cmath>

// Takes non-finite values out first, because a NaN fails every limit test below and would reach
// printf. What remains is either replaced by a sign text or formatted.
void FormatNumber(TStr& out, float value, int mode) {
  if (!std::isfinite(value)) {
    out.Assign("naN");
    return;
  }
  // The single-precision value is compared with double-precision limits.
  const double v = static_cast<double>(value);
  if (mode == 4) {
    if (v >= 9999.9) out.Assign(">>");
    else if (v <= -9999.9) out.Assign("<<");
    else if (v > -0.001 && v < 0.001) out.Assign("0");
    else out.Format("%1.4g", v);
  } else {
    // Precision grows with the magnitude: 0.00012 gets one significant digit and gives 0.0001,
    // while 1.23456 gets five and gives 1.2346.
    const double magnitude = std::fabs(v);
    if (v >= 99999.9) out.Assign(">>");
    else if (v <= -99999.9) out.Assign("<<");
    else if (v > -0.0001 && v < 0.0001) out.Assign("0");
    else if (magnitude < 0.001) out.Format("%3.1g", v);
    else if (magnitude < 0.01) out.Format("%3.2g", v);
    else if (magnitude < 0.1) out.Format("%3.3g", v);
    else if (magnitude < 1) out.Format("%3.4g", v);
    else out.Format("%3.5g", v);
  }
  // The width of 3 pads short results on the left, so 3.0 arrives here with two leading blanks.
  out.RemoveChar(' ');
}
