#pragma once

// The separable Gaussian of three mirrored taps (k0, k1, k0) over bytes, with
// the bits of the double-precision sums of KRVGaussRows, in 32-bit integer
// lanes.
//
// With the corner, edge and centre sums A, B, C of a pixel's 3x3
// neighbourhood (clamped borders), the exact value of the two passes is
// S = k0²·A + k0·k1·B + k1²·C, and the byte is floor(S + 0.5). The double
// sums stay within 1e-12 of S, so they give that byte whenever S + 0.5 lies
// further than that from an integer. Here the weights are rounded to
// fixed point with `bits` fraction bits, T = Wa·A + We·B + Wc·C + 2^(bits-1)
// is exact in 32 unsigned bits, and its distance from (S + 0.5)·2^bits is at most
// E = Σ |w·2^bits - W|·max(sum) (computed per kernel). Where the fraction of
// T lies at least E + 2 units away from a multiple of 2^bits, T >> bits is
// floor(S + 0.5) and the double sums' byte as well; every other value (a few
// in ten thousand) is computed with the double sums themselves, in their
// order. So the bytes are those of KRVGaussRows for every input.

#include <cstddef>
#include <cstdint>

namespace KRV::GaussBytes3 {

/// A kernel's fixed-point weights and the guard band around the rounding
/// points, made by `prepare`.
struct Weights {
  double k0 = 0.0, k1 = 0.0;
  uint32_t corner = 0, edge = 0, centre = 0, half = 0;
  uint32_t mask = 0;   // 2^bits - 1
  uint32_t guard = 0;  // E + 2, in units of 2^-bits
  uint32_t limit = 0;  // a fraction f is safe when (f - guard) mod 2^32 <= limit
  unsigned bits = 0;
  unsigned lanes = 0;  // 16 (AVX-512BW) or 8 (AVX2)
  bool vbmi = false;   // 16 lanes gather the bytes with AVX-512 VBMI (24 bits)
};

/// Fills `weights` and returns true when this path serves the kernel: three
/// mirrored non-negative taps, a processor with AVX2 and FMA, and a guard
/// band that leaves room for safe values.
bool prepare(const double* kernel, std::size_t count, Weights& weights);

/// Output rows [first, last) of a width x height image of `channels`
/// interleaved byte channels, rows of width·channels bytes one after the
/// other.
void filterRows(const Weights& weights, const uint8_t* in, uint8_t* out, std::size_t width, std::size_t height,
                std::size_t channels, std::ptrdiff_t first, std::ptrdiff_t last);

/// Uses no more than `lanes` 32-bit lanes: 16 (AVX-512BW, the default), 8
/// (AVX2) or 0 (this path is off and the double sums run). The tests
/// compare the paths with it.
void limitLanes(unsigned lanes);
/// The fraction bits of the weights (default 24, at most 24: the sums then
/// stay below 2^32 and the byte is their top byte). The tests set fewer, so
/// that many values fall into the guard band.
void setFractionBits(unsigned bits);
/// Whether sixteen lanes gather the bytes with AVX-512 VBMI where the
/// processor has it (the default); the tests compare both.
void allowVbmi(bool allowed);

}  // namespace KRV::GaussBytes3
