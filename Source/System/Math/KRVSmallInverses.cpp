#include "Math/KRVSmallInverses.h"

#include <cmath>

#include "Math/KRVFixedLU.h"

namespace MatrixFunctions {

namespace {

template <int N>
bool invertRowMajor(double* out, const double* in) {
  // The inverse of the transpose is the transpose of the inverse, so the
  // row-major input is handed over as the column-major transpose directly.
  double lu[N * N], inverse[N * N];
  for (int i = 0; i < N * N; ++i) lu[i] = in[i];
  if (!KRV::FixedSize::luInverse<N>(lu, inverse)) return false;
  for (double v : inverse)
    if (!std::isfinite(v)) return false;
  for (int i = 0; i < N * N; ++i) out[i] = inverse[i];
  return true;
}

}  // namespace

bool invert8x8(double* out, const double* in) { return invertRowMajor<8>(out, in); }
bool invertMatrix4(double* out, const double* in) { return invertRowMajor<4>(out, in); }

}  // namespace MatrixFunctions
