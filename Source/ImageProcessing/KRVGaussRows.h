#pragma once

// Row kernels of the separable Gaussian: the weighted sum of `count` rows
// (of doubles, or of an image's bytes or floats widened as they are read),
// stored as doubles, floats or bytes.
//
// Every sum is a double-precision sum in one fixed order, the same in the
// AVX-512 and AVX2 lanes (chosen at run time) and in the scalar loop, so all
// paths give the same bits. Each step after the first is one fused
// multiply-add (a single rounding: FMA instructions, std::fma in the scalar
// loop); the file is compiled without any other contraction.
// - A mirrored kernel (k[i] == k[count-1-i] for all i, as every Gaussian of
//   odd size is) adds the mirrored taps first: acc = k0·(t0 + t[c-1]),
//   acc = fma(k1, t1 + t[c-2], acc), …, and for an odd count
//   acc = fma(k[h], t[h], acc) last. For bytes, t0 + t[c-1] is exact.
// - Any other kernel sums in kernel order: acc = k0·t0, acc = fma(k1, t1, acc), …
// - A byte target starts with acc = fma(k0, first, 0.5) in place of the
//   product and stores acc truncated.

#include <cstddef>
#include <cstdint>

namespace KRV::GaussRows {

/// True when k[i] == k[count-1-i] bit for bit for every i.
bool isMirrored(const double* kernel, std::size_t count);

/// target[j] = Σ_k kernel[k]·taps[k][j] for j < n.
void sum(const double* kernel, std::size_t count, const double* const* taps, std::size_t n, double* target);
/// As sum, stored as a float.
void sum(const double* kernel, std::size_t count, const double* const* taps, std::size_t n, float* target);
/// As sum, over rows of bytes or floats widened to doubles on loading (the
/// horizontal pass reads the image's own values).
void sum(const double* kernel, std::size_t count, const uint8_t* const* taps, std::size_t n, double* target);
void sum(const double* kernel, std::size_t count, const float* const* taps, std::size_t n, double* target);
/// As sum, where the taps are one row at offsets of `stride` values
/// (taps[k] = taps[0] + k·stride): the lanes then widen each value once.
void sumStrided(const double* kernel, std::size_t count, const uint8_t* const* taps, std::size_t stride, std::size_t n,
                double* target);
void sumStrided(const double* kernel, std::size_t count, const float* const* taps, std::size_t stride, std::size_t n,
                double* target);
/// As sum, stored as the byte 0.5 + Σ truncated (see above); the sums of a
/// Gaussian over bytes lie in [0, 255] but for rounding, and the stores
/// saturate.
void sum(const double* kernel, std::size_t count, const double* const* taps, std::size_t n, uint8_t* target);

/// Uses no more than `doubles` lanes: 8 (AVX-512, the default), 4 (AVX2) or
/// 1 (the scalar loop); the processor's own limit holds as well. The tests
/// compare the paths with it.
void limitLanes(unsigned doubles);
/// Whether the eight lanes store bytes with AVX-512 VBMI where the processor
/// has it (the default) or with AVX-512F alone; the tests compare both.
void allowVbmi(bool allowed);

}  // namespace KRV::GaussRows
