#include "ImageProcessing/KRVGaussRows.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__)
// GCC 12's AVX-512 conversion intrinsics start from an undefined register,
// which -Wmaybe-uninitialized reports inside the compiler's own header.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#define KW_GAUSS_AVX2 1
#define KW_AVX2 __attribute__((target("avx2")))
#endif

namespace KRV::GaussRows {

namespace {

std::atomic<unsigned> widestLanes{8};

inline void put(double v, double* target) { *target = v; }
inline void put(double v, float* target) { *target = static_cast<float>(v); }
inline void put(double v, uint8_t* target) { *target = static_cast<uint8_t>(std::min(v + 0.5, 255.0)); }

// N > 0 fixes the tap count at compile time; N = 0 takes it from `count`.
// S is the element type of the tap rows (doubles, or bytes and floats that
// are widened on loading); widening is exact.
template <std::size_t N, typename S, typename T>
void sumScalar(const double* kernel, std::size_t count, const S* const* taps, std::size_t begin, std::size_t n,
               T* target) {
  const std::size_t c = N > 0 ? N : count;
  for (std::size_t j = begin; j < n; ++j) {
    double acc = kernel[0] * static_cast<double>(taps[0][j]);
    for (std::size_t k = 1; k < c; ++k) acc += kernel[k] * static_cast<double>(taps[k][j]);
    put(acc, target + j);
  }
}

#if defined(KW_GAUSS_AVX2)
bool haveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have && widestLanes.load(std::memory_order_relaxed) >= 4;
}

KW_AVX2 inline void put4(__m256d v, double* target) { _mm256_storeu_pd(target, v); }
KW_AVX2 inline void put4(__m256d v, float* target) { _mm_storeu_ps(target, _mm256_cvtpd_ps(v)); }
// min(v + 0.5, 255) lies in [0.5, 255] for the sums over bytes: truncation
// to int32 and the saturating packs keep it.
KW_AVX2 inline __m128i truncateRounded(__m256d v) {
  return _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_add_pd(v, _mm256_set1_pd(0.5)), _mm256_set1_pd(255.0)));
}

KW_AVX2 inline void put4(__m256d v, uint8_t* target) {
  const __m128i words = truncateRounded(v);
  const int32_t four = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(words, words), words));
  std::memcpy(target, &four, sizeof four);
}

KW_AVX2 inline __m256d load4(const double* values) { return _mm256_loadu_pd(values); }
KW_AVX2 inline __m256d load4(const float* values) { return _mm256_cvtps_pd(_mm_loadu_ps(values)); }
KW_AVX2 inline __m256d load4(const uint8_t* values) {
  int32_t four;
  std::memcpy(&four, values, sizeof four);
  return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(four)));
}

template <std::size_t N, typename S>
KW_AVX2 inline __m256d sum4(const double* kernel, std::size_t count, const S* const* taps, std::size_t j) {
  __m256d acc = _mm256_mul_pd(_mm256_set1_pd(kernel[0]), load4(taps[0] + j));
  for (std::size_t k = 1; k < (N > 0 ? N : count); ++k)
    acc = _mm256_add_pd(acc, _mm256_mul_pd(_mm256_set1_pd(kernel[k]), load4(taps[k] + j)));
  return acc;
}

// Values [begin, n).
template <std::size_t N, typename S, typename T>
__attribute__((target("avx2"), always_inline)) inline void sumAvx2Rows(const double* kernel, std::size_t count,
                                                                       const S* const* taps, std::size_t begin,
                                                                       std::size_t n, T* target) {
  std::size_t j = begin;
  if constexpr (std::is_same_v<T, uint8_t>) {
    // Sixteen bytes per store.
    for (; j + 16 <= n; j += 16) {
      const __m128i a = truncateRounded(sum4<N>(kernel, count, taps, j));
      const __m128i b = truncateRounded(sum4<N>(kernel, count, taps, j + 4));
      const __m128i c = truncateRounded(sum4<N>(kernel, count, taps, j + 8));
      const __m128i d = truncateRounded(sum4<N>(kernel, count, taps, j + 12));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(target + j),
                       _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d)));
    }
  }
  for (; j + 4 <= n; j += 4) put4(sum4<N>(kernel, count, taps, j), target + j);
  sumScalar<N>(kernel, count, taps, j, n, target);
}

// A fixed tap count copies the weights and row pointers to locals first:
// byte stores may alias any memory, which would otherwise reload them for
// every block.
template <std::size_t N, typename S, typename T>
KW_AVX2 void sumAvx2(const double* kernel, std::size_t count, const S* const* taps, std::size_t begin,
                     std::size_t n, T* target) {
  if constexpr (N > 0) {
    double k[N];
    const S* t[N];
    for (std::size_t i = 0; i < N; ++i) k[i] = kernel[i], t[i] = taps[i];
    sumAvx2Rows<N>(k, count, t, begin, n, target);
  } else {
    sumAvx2Rows<N>(kernel, count, taps, begin, n, target);
  }
}

// The same with eight double lanes (AVX-512F); the rest of a row goes to the
// four-lane loop.
#define KW_AVX512 __attribute__((target("avx512f")))

bool haveAvx512() {
  static const bool have = __builtin_cpu_supports("avx512f");
  return have && widestLanes.load(std::memory_order_relaxed) >= 8;
}

KW_AVX512 inline __m512d load8(const double* values) { return _mm512_loadu_pd(values); }
KW_AVX512 inline __m512d load8(const float* values) { return _mm512_cvtps_pd(_mm256_loadu_ps(values)); }
KW_AVX512 inline __m512d load8(const uint8_t* values) {
  return _mm512_cvtepi32_pd(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(values))));
}

template <std::size_t N, typename S>
KW_AVX512 inline __m512d sum8(const double* kernel, std::size_t count, const S* const* taps, std::size_t j) {
  __m512d acc = _mm512_mul_pd(_mm512_set1_pd(kernel[0]), load8(taps[0] + j));
  for (std::size_t k = 1; k < (N > 0 ? N : count); ++k)
    acc = _mm512_add_pd(acc, _mm512_mul_pd(_mm512_set1_pd(kernel[k]), load8(taps[k] + j)));
  return acc;
}

// Lanes s … s + 7 of the sixteen values lo, hi.
template <std::size_t S>
KW_AVX512 inline __m512d lanesFrom(__m512d lo, __m512d hi) {
  if constexpr (S == 0) {
    return lo;
  } else if constexpr (S == 8) {
    return hi;
  } else {
    return _mm512_castsi512_pd(_mm512_alignr_epi64(_mm512_castpd_si512(hi), _mm512_castpd_si512(lo), S));
  }
}

// Three taps row + 0, row + C, row + 2C of one row: each block of eight
// values is widened once and the taps take it and the next block at their
// offsets. Returns where it stopped; the row holds n + 2C values.
template <std::size_t C, typename S>
KW_AVX512 std::size_t sumShifted3Avx512(const double* kernel, const S* row, std::size_t n, double* target) {
  const std::size_t available = n + 2 * C;
  if (available < 16) return 0;
  const __m512d k0 = _mm512_set1_pd(kernel[0]), k1 = _mm512_set1_pd(kernel[1]), k2 = _mm512_set1_pd(kernel[2]);
  __m512d lo = load8(row);
  std::size_t j = 0;
  for (; j + 8 <= n && j + 16 <= available; j += 8) {
    const __m512d hi = load8(row + j + 8);
    __m512d acc = _mm512_mul_pd(k0, lo);
    acc = _mm512_add_pd(acc, _mm512_mul_pd(k1, lanesFrom<C>(lo, hi)));
    acc = _mm512_add_pd(acc, _mm512_mul_pd(k2, lanesFrom<2 * C>(lo, hi)));
    _mm512_storeu_pd(target + j, acc);
    lo = hi;
  }
  return j;
}

KW_AVX512 inline __m256i truncateRounded8(__m512d v) {
  return _mm512_cvttpd_epi32(_mm512_min_pd(_mm512_add_pd(v, _mm512_set1_pd(0.5)), _mm512_set1_pd(255.0)));
}

template <std::size_t N, typename S, typename T>
__attribute__((target("avx512f"), always_inline)) inline std::size_t sumAvx512Rows(const double* kernel,
                                                                                   std::size_t count,
                                                                                   const S* const* taps,
                                                                                   std::size_t n, T* target) {
  std::size_t j = 0;
  if constexpr (std::is_same_v<T, uint8_t>) {
    for (; j + 16 <= n; j += 16) {
      const __m512i words = _mm512_inserti64x4(_mm512_castsi256_si512(truncateRounded8(sum8<N>(kernel, count, taps, j))),
                                               truncateRounded8(sum8<N>(kernel, count, taps, j + 8)), 1);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(target + j), _mm512_cvtepi32_epi8(words));
    }
  } else if constexpr (std::is_same_v<T, float>) {
    for (; j + 8 <= n; j += 8) _mm256_storeu_ps(target + j, _mm512_cvtpd_ps(sum8<N>(kernel, count, taps, j)));
  } else {
    for (; j + 8 <= n; j += 8) _mm512_storeu_pd(target + j, sum8<N>(kernel, count, taps, j));
  }
  return j;
}

template <std::size_t N, typename S, typename T>
KW_AVX512 std::size_t sumAvx512(const double* kernel, std::size_t count, const S* const* taps, std::size_t n,
                                T* target) {
  if constexpr (N > 0) {
    double k[N];
    const S* t[N];
    for (std::size_t i = 0; i < N; ++i) k[i] = kernel[i], t[i] = taps[i];
    return sumAvx512Rows<N>(k, count, t, n, target);
  } else {
    return sumAvx512Rows<N>(kernel, count, taps, n, target);
  }
}

#endif

template <std::size_t N, typename S, typename T>
void sumFixed(const double* kernel, std::size_t count, const S* const* taps, std::size_t n, T* target) {
#if defined(KW_GAUSS_AVX2)
  std::size_t done = 0;
  if (haveAvx512()) done = sumAvx512<N>(kernel, count, taps, n, target);
  if (haveAvx2()) return sumAvx2<N>(kernel, count, taps, done, n, target);
#endif
  sumScalar<N>(kernel, count, taps, 0, n, target);
}

template <typename S, typename T>
void sumAny(const double* kernel, std::size_t count, const S* const* taps, std::size_t n, T* target) {
  switch (count) {
    case 3: return sumFixed<3>(kernel, count, taps, n, target);
    case 5: return sumFixed<5>(kernel, count, taps, n, target);
    default: return sumFixed<0>(kernel, count, taps, n, target);
  }
}

template <typename S>
void sumStridedAny(const double* kernel, std::size_t count, const S* const* taps, std::size_t stride, std::size_t n,
                   double* target) {
#if defined(KW_GAUSS_AVX2)
  if (count == 3 && (stride == 1 || stride == 3 || stride == 4) && haveAvx512() && haveAvx2()) {
    const std::size_t done = stride == 1   ? sumShifted3Avx512<1>(kernel, taps[0], n, target)
                             : stride == 3 ? sumShifted3Avx512<3>(kernel, taps[0], n, target)
                                           : sumShifted3Avx512<4>(kernel, taps[0], n, target);
    return sumAvx2<3>(kernel, count, taps, done, n, target);
  }
#endif
  sumAny(kernel, count, taps, n, target);
}

}  // namespace

void sum(const double* kernel, std::size_t count, const double* const* taps, std::size_t n, double* target) {
  sumAny(kernel, count, taps, n, target);
}
void sum(const double* kernel, std::size_t count, const double* const* taps, std::size_t n, float* target) {
  sumAny(kernel, count, taps, n, target);
}
void sum(const double* kernel, std::size_t count, const double* const* taps, std::size_t n, uint8_t* target) {
  sumAny(kernel, count, taps, n, target);
}

void sum(const double* kernel, std::size_t count, const uint8_t* const* taps, std::size_t n, double* target) {
  sumAny(kernel, count, taps, n, target);
}
void sum(const double* kernel, std::size_t count, const float* const* taps, std::size_t n, double* target) {
  sumAny(kernel, count, taps, n, target);
}

void sumStrided(const double* kernel, std::size_t count, const uint8_t* const* taps, std::size_t stride, std::size_t n,
                double* target) {
  sumStridedAny(kernel, count, taps, stride, n, target);
}
void sumStrided(const double* kernel, std::size_t count, const float* const* taps, std::size_t stride, std::size_t n,
                double* target) {
  sumStridedAny(kernel, count, taps, stride, n, target);
}

void limitLanes(unsigned doubles) { widestLanes.store(doubles, std::memory_order_relaxed); }

}  // namespace KRV::GaussRows
