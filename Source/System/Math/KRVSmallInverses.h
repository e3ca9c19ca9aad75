#pragma once

// Inverses of the small normal matrices of the Lucas-Kanade trackers, over
// the numerics' fixed-size LU inverse. Row-major arrays; a zero pivot or a
// non-finite result is reported as false with the output untouched.

#include "Base/KRVExport.h"

namespace MatrixFunctions {

/// out = in^-1 for 8 × 8 row-major arrays (out and in may not overlap).
KW_EXPORT bool invert8x8(double* out, const double* in);
/// The same for 4 × 4.
KW_EXPORT bool invertMatrix4(double* out, const double* in);

}  // namespace MatrixFunctions
