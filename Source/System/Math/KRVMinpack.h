#pragma once

// The MINPACK Levenberg-Marquardt routines for minimising the sum of squares
// of m non-linear functions of n variables with a forward-difference
// Jacobian (lmdif and its helpers fdjac2, qrfac, qrsolv, lmpar, enorm,
// dpmpar), following the published algorithms. Every scalar is passed by
// address; integers are 64-bit; matrices are column-major with a leading
// dimension; ipvt holds 1-based column numbers. lmdif and fdjac2 pass an
// opaque `user` pointer on to every callback call. Nothing allocates and no
// routine keeps state; the caller supplies all storage.

#include <cstdint>

#include "Base/KRVExport.h"

namespace KRV::minpack {

/// fcn(m, n, x, fvec, iflag, user): iflag 1 a new point, 2 inside the
/// Jacobian, 0 a print call; a negative iflag stored by fcn ends lmdif.
using Function = void (*)(const int64_t* m, const int64_t* n, const double* x, double* fvec, int64_t* iflag,
                          void* user);

KW_EXPORT int lmdif(Function fcn, const int64_t* m, const int64_t* n, double* x, double* fvec, const double* ftol,
                    const double* xtol, const double* gtol, const int64_t* maxfev, const double* epsfcn,
                    double* diag, const int64_t* mode, const double* factor, const int64_t* nprint, int64_t* info,
                    int64_t* nfev, double* fjac, const int64_t* ldfjac, int64_t* ipvt, double* qtf, double* wa1,
                    double* wa2, double* wa3, double* wa4, void* user);

KW_EXPORT int fdjac2(Function fcn, const int64_t* m, const int64_t* n, double* x, const double* fvec, double* fjac,
                     const int64_t* ldfjac, int64_t* iflag, const double* epsfcn, double* wa, void* user);

KW_EXPORT int qrfac(const int64_t* m, const int64_t* n, double* a, const int64_t* lda, const int64_t* pivot,
                    int64_t* ipvt, const int64_t* lipvt, double* rdiag, double* acnorm, double* wa);

KW_EXPORT int qrsolv(const int64_t* n, double* r, const int64_t* ldr, const int64_t* ipvt, const double* diag,
                     const double* qtb, double* x, double* sdiag, double* wa);

KW_EXPORT int lmpar(const int64_t* n, double* r, const int64_t* ldr, const int64_t* ipvt, const double* diag,
                    const double* qtb, const double* delta, double* par, double* x, double* sdiag, double* wa1,
                    double* wa2);

/// The Euclidean norm without destructive underflow or overflow; 0 for n < 1.
KW_EXPORT double enorm(const int64_t* n, const double* x);

/// Machine constants: 1 precision, 2 smallest magnitude, 3 largest magnitude.
KW_EXPORT double dpmpar(const int64_t* i);

}  // namespace KRV::minpack
