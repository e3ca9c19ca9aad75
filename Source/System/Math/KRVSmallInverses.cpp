#include "Math/KRVSmallInverses.h"

#include <cmath>
#include <limits>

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
bool invertMatrix5(double* out, const double* in) { return invertRowMajor<5>(out, in); }
bool invertMatrix6(double* out, const double* in) { return invertRowMajor<6>(out, in); }

OXM::Math::MatrixF<double, 8, 8> invert8x8(const OXM::Math::MatrixF<double, 8, 8>& in) {
  OXM::Math::MatrixF<double, 8, 8> out;
  if (!invertRowMajor<8>(out.data(), in.data()))
    for (int i = 0; i < 64; ++i) out.data()[i] = std::numeric_limits<double>::quiet_NaN();
  return out;
}

}  // namespace MatrixFunctions
