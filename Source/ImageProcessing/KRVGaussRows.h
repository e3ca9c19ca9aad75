#pragma once

// Row kernels of the separable Gaussian: the weighted sum of `count` rows
// (of doubles, or of an image's bytes or floats widened as they are read),
// stored as doubles, floats or bytes.
// Every sum runs in kernel order, acc = k0·t0, acc += k1·t1, … in the
// AVX-512 and AVX2 lanes (chosen at run time) and in the scalar loop. The
// compiler may fuse a multiply and an add of the AVX-512 lanes into one
// rounding; their bits can then differ from the other loops' in the last
// place of a double, which changes a stored byte or float only on a tie.

#include <cstddef>
#include <cstdint>

namespace KRV::GaussRows {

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
/// As sum, stored as the byte min(v + 0.5, 255) truncated; the sums of a
/// Gaussian over bytes are never negative.
void sum(const double* kernel, std::size_t count, const double* const* taps, std::size_t n, uint8_t* target);

/// Uses no more than `doubles` lanes: 8 (AVX-512, the default), 4 (AVX2) or
/// 1 (the scalar loop); the processor's own limit holds as well. The tests
/// compare the paths with it.
void limitLanes(unsigned doubles);

}  // namespace KRV::GaussRows
