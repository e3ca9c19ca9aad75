#pragma once

// The LAPACK prototypes of the numerics, for the implementation files only (no
// public header includes this). Debian's reference LAPACK with the prototypes
// of lapack.h: 32-bit integers and the hidden Fortran string lengths appended
// by the LAPACK_xxx macros. Matrices are column-major here; callers copy the
// SDK's row-major matrices in and out.

#include <complex>

#define lapack_complex_float std::complex<float>
#define lapack_complex_double std::complex<double>
#include <lapack.h>
