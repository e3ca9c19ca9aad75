#pragma once

// Numeric and geometric helpers: fast approximations of exp and atan2,
// spherical angles, a perpendicular vector, an arcball rotation, the foot of a
// point on a 2-D line, solvers for symmetric indefinite (as LAPACK dsysv) and
// positive definite (as LAPACK dposv) systems and the complex eigen
// decomposition (zgeev). Systems of up to nine unknowns are solved by
// fixed-size kernels with LAPACK's pivoting, larger ones by LAPACK itself.
// Failures come back only as LAPACK info values.

#include <complex>
#include <vector>

#include "Math/KRVDynamicMatrix.h"
#include "Base/KRVExport.h"

namespace KRV {

/// Schraudolph's exponential: a few per cent relative error.
KW_EXPORT double fastExp(double x);
/// atan2 to about 0.005 rad; (y, 0) gives +-pi/2 or 0.
KW_EXPORT float fastAtan2(float y, float x);
KW_EXPORT double fastAtan2(double y, double x);

/// Polar angle acos(z) and azimuth in [0, 2 pi) of a unit vector.
KW_EXPORT void cartesianToSpherical(const double& x, const double& y, const double& z, double& azimuth,
                                    double& polar);
KW_EXPORT void sphericalToCartesian(double& x, double& y, double& z, double azimuth, double polar);

/// A vector perpendicular to the first three elements of v (not normalised);
/// the unit vector of the smallest component's axis for a zero vector.
KW_EXPORT void perpendicularVector(const std::vector<double>& v, std::vector<double>& out);

/// The rotation that carries screen position 1 to screen position 2 on a
/// virtual sphere of `radius` around (cx, cy), as a 3x3 matrix.
KW_EXPORT DynamicMatrix arcballRotation(int x1, int y1, int x2, int y2, int cx, int cy, int radius);

/// Moves (x, y) to its orthogonal projection onto the line a x + b y + c = 0.
KW_EXPORT void projectPointOntoLine(double& x, double& y, const std::vector<double>& line);

/// Solves A x = b for symmetric A (n x n, overwritten by its factor; b by the
/// solution) with dsysv, upper triangle, after a workspace query. `pivots`
/// holds n ints. Returns LAPACK's info.
KW_EXPORT int solveBunchKaufman(double* a, int n, double* b, int* pivots);
/// The same on a view of A that is left unchanged; b holds the solution when
/// the result is 0 and its input values otherwise.
KW_EXPORT int solveBunchKaufman(const double* a, int n, double* b, int* pivots);
KW_EXPORT int solveBunchKaufman(DynamicMatrix& a, std::vector<double>& b, std::vector<int>& pivots);

/// Solves A x = b for symmetric positive definite A with dposv (lower
/// triangle); A is overwritten by its Cholesky factor, b by the solution.
KW_EXPORT int solveCholesky(double* a, int n, double* b);
/// The same on a view of A that is left unchanged; b holds the solution when
/// the result is 0 and its input values otherwise.
KW_EXPORT int solveCholesky(const double* a, int n, double* b);
KW_EXPORT int solveCholesky(DynamicMatrix& a, std::vector<double>& b);

/// Eigenvalues and right eigenvectors of a complex n x n matrix in LAPACK's
/// column-major layout (overwritten) with zgeev. Throws std::bad_alloc when
/// the work arrays cannot be allocated. Returns LAPACK's info.
KW_EXPORT int complexEigenvalues(std::complex<double>* a, int n, std::complex<double>* eigenvalues,
                                 std::complex<double>* rightEigenvectors);

}  // namespace KRV
