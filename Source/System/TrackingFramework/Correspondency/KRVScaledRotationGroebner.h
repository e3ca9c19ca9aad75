#pragma once

// Closed-form solver for the members of a six-dimensional linear family of
// 3x3 matrices that are scalar multiples of an orthogonal matrix: finds
// (c1 ... c5) with c1 N1 + ... + c5 N5 + N6 a scaled rotation, by the
// action-matrix method of Groebner-basis solvers (ten quadratic equations, a
// fixed 48 x 56 elimination template, an 8 x 8 action matrix for
// multiplication by c1 and its eigenvectors).
//
// Always writes eight solutions, complex ones included, as a column-major
// 6 x 8 complex matrix: column k is (c1, c2, c3, c4, c5, 1). Choosing among
// them is the caller's business. Keeps no state; re-entrant.

#include <complex>

#include "Base/KRVExport.h"

namespace KRV {

/// `out` receives 48 complex values; n1 ... n6 are nine doubles each, row-major.
KW_EXPORT void solveScaledRotation_Groebner(std::complex<double>* out, const double* n1, const double* n2,
                                            const double* n3, const double* n4, const double* n5, const double* n6);

}  // namespace KRV
