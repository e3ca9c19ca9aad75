#pragma once

// Inverses of the small normal matrices of the Lucas-Kanade trackers, over
// the numerics' fixed-size LU inverse. Row-major arrays; a zero pivot or a
// non-finite result is reported as false with the output untouched.

#include "Base/KRVExport.h"
#include "Math/OXMMatrixF.h"

namespace MatrixFunctions {

/// out = in^-1 for 8 × 8 row-major arrays (out and in may not overlap).
KW_EXPORT bool invert8x8(double* out, const double* in);
/// The same for 4 × 4, 5 × 5 and 6 × 6.
KW_EXPORT bool invertMatrix4(double* out, const double* in);
KW_EXPORT bool invertMatrix5(double* out, const double* in);
KW_EXPORT bool invertMatrix6(double* out, const double* in);

/// The inverse of an 8 × 8 matrix; every entry NaN when it is singular, so
/// that a caller keeping the result can tell.
KW_EXPORT OXM::Math::MatrixF<double, 8, 8> invert8x8(const OXM::Math::MatrixF<double, 8, 8>& in);

}  // namespace MatrixFunctions
