/*
 * Computes weighted sums of several input rows into one target row, using the widest lanes that
 * the processor and two run-time switches allow. A call first settles the summing order by testing
 * the kernel for symmetry, then the tap count, then the lane width. The eight-lane loops handle
 * whole blocks and report how far they got, the four-lane loop continues from there, and the
 * scalar loop finishes the last values. Each general width expands the same macro body, so a value
 * has the same bits whichever loop computed it.
 */
#include "ImageProcessing/KRVGaussRows.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__)
// GCC 12's AVX-512 conversion intrinsics start from an undefined register,
// which -Wmaybe-uninitialized reports inside the compiler's own header.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#define KW_GAUSS_AVX2 1
// Lets single functions use AVX2 and FMA while the rest of the file stays at the baseline
// instruction set. Functions marked this way may run only after haveAvx2() has returned true,
// since an older processor would fault on them.
#define KW_AVX2 __attribute__((target("avx2,fma")))
#endif

namespace KRV::GaussRows {

namespace {

// Both switches are process-wide and read again for each row. Relaxed order is enough, because
// they guard no other data and every path gives the same sums.
std::atomic<unsigned> widestLanes{8};
std::atomic<bool> vbmiAllowed{true};

// How a sum runs through its taps (see the header): Mirrored adds the
// mirrored taps first, Half starts a byte target's sum at 0.5.
template <bool Mirrored, bool Half>
struct Order {
  static constexpr bool mirrored = Mirrored;
  static constexpr bool half = Half;
};

// Byte targets round to nearest by adding 0.5 and truncating: a sum of 2.4 becomes 2.9 and is
// stored as 2, while 2.5 becomes 3.0 and is stored as 3.
template <typename T>
constexpr bool kHalf = std::is_same_v<T, uint8_t>;

inline void put(double v, double* target) { *target = v; }
inline void put(double v, float* target) { *target = static_cast<float>(v); }
// v lies in [0.5, 255.5] but for rounding: the bound makes the conversion safe.
inline void put(double v, uint8_t* target) { *target = static_cast<uint8_t>(std::min(v, 255.0)); }

// The sum of the taps at j in the order O (see the header), over the lanes
// of one width (double, __m256d or __m512d) with their operations:
// `load(row, j)` widens values of a tap row, `add`, `mul`, `fma` (one
// rounding) and `broadcast`.
// N > 0 fixes the tap count at compile time; N = 0 takes it from `count`.
#define KW_GAUSS_SUM_BODY(load, add, mul, fma, broadcast)                                                    \
  const std::size_t c = N > 0 ? N : count;                                                                  \
  const std::size_t pairs = O::mirrored ? c / 2 : 0;                                                        \
  const auto first = pairs > 0 ? add(load(taps[0], j), load(taps[c - 1], j)) : load(taps[0], j);           \
  auto acc = O::half ? fma(broadcast(kernel[0]), first, broadcast(0.5)) : mul(broadcast(kernel[0]), first); \
  if (pairs > 0) {                                                                                          \
    for (std::size_t i = 1; i < pairs; ++i)                                                                 \
      acc = fma(broadcast(kernel[i]), add(load(taps[i], j), load(taps[c - 1 - i], j)), acc);               \
    if (c % 2 == 1) acc = fma(broadcast(kernel[pairs]), load(taps[pairs], j), acc);                         \
  } else {                                                                                                  \
    for (std::size_t i = 1; i < c; ++i) acc = fma(broadcast(kernel[i]), load(taps[i], j), acc);             \
  }                                                                                                         \
  return acc;

// Widening a byte or a float to double is exact, so the loads add no rounding of their own.
inline double load1(const double* row, std::size_t j) { return row[j]; }
inline double load1(const float* row, std::size_t j) { return static_cast<double>(row[j]); }
inline double load1(const uint8_t* row, std::size_t j) { return static_cast<double>(row[j]); }
inline double add1(double a, double b) { return a + b; }
inline double mul1(double a, double b) { return a * b; }
// Exact also where the processor has no FMA instruction (the library then
// computes it in software).
inline double fma1(double a, double b, double c) { return std::fma(a, b, c); }
inline double broadcast1(double a) { return a; }

// With five mirrored taps, pairs is 2, and the steps are k0·(t0 + t4), then k1·(t1 + t3), then
// k2·t2. With one tap, pairs is 0 and the plain branch is taken, whose loop has nothing left to
// add. The first tap and weight are read without a test, so count must be at least 1.
template <std::size_t N, typename O, typename S>
inline double sum1(const double* kernel, std::size_t count, const S* const* taps, std::size_t j) {
  KW_GAUSS_SUM_BODY(load1, add1, mul1, fma1, broadcast1)
}

// Starts at begin rather than 0, so that the same loop can finish a row whose first values the
// lanes have already stored.
template <std::size_t N, typename O, typename S, typename T>
void sumScalar(const double* kernel, std::size_t count, const S* const* taps, std::size_t begin, std::size_t n,
               T* target) {
  for (std::size_t j = begin; j < n; ++j) put(sum1<N, O>(kernel, count, taps, j), target + j);
}

#if defined(KW_GAUSS_AVX2)
// The processor is asked once, on the first call, but the lane limit is read each time, so
// limitLanes takes effect on later rows.
bool haveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return have && widestLanes.load(std::memory_order_relaxed) >= 4;
}

KW_AVX2 inline void put4(__m256d v, double* target) { _mm256_storeu_pd(target, v); }
// The narrowing rounds in the current rounding mode, as the scalar cast to float does, which keeps
// both paths equal.
KW_AVX2 inline void put4(__m256d v, float* target) { _mm_storeu_ps(target, _mm256_cvtpd_ps(v)); }
// The byte sums lie in [0.5, 255.5] but for rounding: truncation to int32
// and the saturating packs keep them.
KW_AVX2 inline void put4(__m256d v, uint8_t* target) {
  const __m128i words = _mm256_cvttpd_epi32(v);
  // Four int32 values shrink to int16 and then to bytes. The other operands only fill the upper
  // part of the register, as just the low 32 bits are kept. A value of 256 saturates to 255,
  // matching the bound in the scalar store.
  const int32_t four = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(words, words), words));
  std::memcpy(target, &four, sizeof four);
}

KW_AVX2 inline __m256d load4(const double* values, std::size_t j) { return _mm256_loadu_pd(values + j); }
KW_AVX2 inline __m256d load4(const float* values, std::size_t j) { return _mm256_cvtps_pd(_mm_loadu_ps(values + j)); }
KW_AVX2 inline __m256d load4(const uint8_t* values, std::size_t j) {
  int32_t four;
  // Copies exactly four bytes, so nothing past the block is read at the end of a row, and the
  // address needs no alignment.
  std::memcpy(&four, values + j, sizeof four);
  return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(four)));
}
KW_AVX2 inline __m256d add4(__m256d a, __m256d b) { return _mm256_add_pd(a, b); }
KW_AVX2 inline __m256d mul4(__m256d a, __m256d b) { return _mm256_mul_pd(a, b); }
KW_AVX2 inline __m256d fma4(__m256d a, __m256d b, __m256d c) { return _mm256_fmadd_pd(a, b, c); }
KW_AVX2 inline __m256d broadcast4(double a) { return _mm256_set1_pd(a); }

template <std::size_t N, typename O, typename S>
KW_AVX2 inline __m256d sum4(const double* kernel, std::size_t count, const S* const* taps, std::size_t j) {
  KW_GAUSS_SUM_BODY(load4, add4, mul4, fma4, broadcast4)
}

// Values [begin, n).
template <std::size_t N, typename O, typename S, typename T>
__attribute__((target("avx2,fma"), always_inline)) inline void sumAvx2Rows(const double* kernel, std::size_t count,
                                                                       const S* const* taps, std::size_t begin,
                                                                       std::size_t n, T* target) {
  std::size_t j = begin;
  // For a byte target of 23 values starting at 0, this loop stores 0 to 15, the four-lane loop 16
  // to 19 and the scalar loop 20 to 22. Other targets begin with the four-lane loop.
  if constexpr (std::is_same_v<T, uint8_t>) {
    // Sixteen bytes per store.
    for (; j + 16 <= n; j += 16) {
      const __m128i a = _mm256_cvttpd_epi32(sum4<N, O>(kernel, count, taps, j));
      const __m128i b = _mm256_cvttpd_epi32(sum4<N, O>(kernel, count, taps, j + 4));
      const __m128i c = _mm256_cvttpd_epi32(sum4<N, O>(kernel, count, taps, j + 8));
      const __m128i d = _mm256_cvttpd_epi32(sum4<N, O>(kernel, count, taps, j + 12));
      // These are 128-bit packs, so the bytes come out in the order a, b, c, d and no permutation
      // is needed afterwards.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(target + j),
                       _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d)));
    }
  }
  for (; j + 4 <= n; j += 4) put4(sum4<N, O>(kernel, count, taps, j), target + j);
  sumScalar<N, O>(kernel, count, taps, j, n, target);
}

// A fixed tap count copies the weights and row pointers to locals first:
// byte stores may alias any memory, which would otherwise reload them for
// every block.
template <std::size_t N, typename O, typename S, typename T>
KW_AVX2 void sumAvx2(const double* kernel, std::size_t count, const S* const* taps, std::size_t begin,
                     std::size_t n, T* target) {
  if constexpr (N > 0) {
    double k[N];
    const S* t[N];
    for (std::size_t i = 0; i < N; ++i) k[i] = kernel[i], t[i] = taps[i];
    sumAvx2Rows<N, O>(k, count, t, begin, n, target);
  } else {
    // With N = 0 the tap count is known only at run time, so there is no fixed array size for
    // local copies and the caller's pointers are used directly.
    sumAvx2Rows<N, O>(kernel, count, taps, begin, n, target);
  }
}

// The same with eight double lanes (AVX-512F); the rest of a row goes to the
// four-lane loop.
#define KW_AVX512 __attribute__((target("avx512f")))

// Needs a limit of at least 8. Lowering the limit to 4 turns this path off and leaves haveAvx2()
// unaffected.
bool haveAvx512() {
  static const bool have = __builtin_cpu_supports("avx512f");
  return have && widestLanes.load(std::memory_order_relaxed) >= 8;
}

KW_AVX512 inline __m512d load8(const double* values, std::size_t j) { return _mm512_loadu_pd(values + j); }
KW_AVX512 inline __m512d load8(const float* values, std::size_t j) {
  return _mm512_cvtps_pd(_mm256_loadu_ps(values + j));
}
KW_AVX512 inline __m512d load8(const uint8_t* values, std::size_t j) {
  // The 64-bit load reads just the eight bytes that are widened, so it stays inside the row for
  // the last full block.
  return _mm512_cvtepi32_pd(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(values + j))));
}
KW_AVX512 inline __m512d add8(__m512d a, __m512d b) { return _mm512_add_pd(a, b); }
KW_AVX512 inline __m512d mul8(__m512d a, __m512d b) { return _mm512_mul_pd(a, b); }
KW_AVX512 inline __m512d fma8(__m512d a, __m512d b, __m512d c) { return _mm512_fmadd_pd(a, b, c); }
KW_AVX512 inline __m512d broadcast8(double a) { return _mm512_set1_pd(a); }

template <std::size_t N, typename O, typename S>
KW_AVX512 inline __m512d sum8(const double* kernel, std::size_t count, const S* const* taps, std::size_t j) {
  KW_GAUSS_SUM_BODY(load8, add8, mul8, fma8, broadcast8)
}

// Lanes s … s + 7 of the sixteen values lo, hi.
template <std::size_t S>
KW_AVX512 inline __m512d lanesFrom(__m512d lo, __m512d hi) {
  // The align instruction uses only the low three bits of its shift, so a shift of 8 would act as
  // 0 and return lo. That is why S == 8 has its own branch, which is reached with C = 4, where the
  // outer tap lies 2C = 8 values on. For S = 3 the result is lanes 3 to 7 of lo followed by lanes
  // 0 to 2 of hi.
  if constexpr (S == 0) {
    return lo;
  } else if constexpr (S == 8) {
    return hi;
  } else {
    return _mm512_castsi512_pd(_mm512_alignr_epi64(_mm512_castpd_si512(hi), _mm512_castpd_si512(lo), S));
  }
}

// A mirrored kernel of three taps row + 0, row + C, row + 2C of one row:
// each block of eight values is widened once and the taps take it and the
// next block at their offsets. Returns where it stopped; the row holds
// n + 2C values.
template <std::size_t C, typename S>
KW_AVX512 std::size_t sumShifted3Avx512(const double* kernel, const S* row, std::size_t n, double* target) {
  const std::size_t available = n + 2 * C;
  // One step needs two full blocks of input. The test must come before the first load, which
  // happens outside the loop.
  if (available < 16) return 0;
  const __m512d k0 = _mm512_set1_pd(kernel[0]), k1 = _mm512_set1_pd(kernel[1]);
  __m512d lo = load8(row, 0);
  std::size_t j = 0;
  // The first condition bounds the writes to target, the second the reads of the next block. With
  // C = 1 and n = 20 the row holds 22 values: j = 0 passes, but j = 8 would read up to value 24,
  // so the function returns 8 and the caller sums the other 12.
  for (; j + 8 <= n && j + 16 <= available; j += 8) {
    const __m512d hi = load8(row, j + 8);
    // Adds the outer taps first, multiplies by k0 and then fuses in the middle tap, which is the
    // macro's order for three mirrored taps. Any other order could change the last bit against the
    // loop that finishes the row. For C = 3, target[0] is k0·(row[0] + row[6]) + k1·row[3].
    const __m512d outer = _mm512_add_pd(lo, lanesFrom<2 * C>(lo, hi));
    _mm512_storeu_pd(target + j,
                     _mm512_fmadd_pd(k1, lanesFrom<C>(lo, hi), _mm512_mul_pd(k0, outer)));
    // The upper block becomes the next lower one, so no value is loaded or widened twice.
    lo = hi;
  }
  return j;
}

// Sixteen byte sums, each in [0.5, 255.5] but for rounding, stored
// truncated. AVX-512F: truncation to int32 and a saturating narrowing.
KW_AVX512 inline void put16(__m512d a, __m512d b, uint8_t* target) {
  // Joins the two halves with a in the lower eight lanes, so the bytes keep their order. The
  // narrowing that follows treats lanes as unsigned and therefore relies on the lower bound of the
  // sums.
  const __m512i words = _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvttpd_epi32(a)), _mm512_cvttpd_epi32(b), 1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(target), _mm512_cvtusepi32_epi8(words));
}

// With VBMI, in fewer operations: adding 2^52 rounded down leaves the
// truncated value (below 2^52) in the low bits of each lane, whose low bytes
// one byte permutation gathers.
#define KW_AVX512_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

bool haveVbmi() {
  static const bool have = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw");
  return have && vbmiAllowed.load(std::memory_order_relaxed);
}

KW_AVX512_VBMI inline void put16Vbmi(__m512d a, __m512d b, uint8_t* target) {
  // From 2^52 up to 2^53 neighbouring doubles are exactly 1 apart, so the sum can hold no
  // fraction. For 7.9 the addition rounded down gives 2^52 + 7, whose lowest byte is 7. Only that
  // byte is kept, so the sums must stay below 256.
  const __m512d shift = _mm512_set1_pd(4503599627370496.0);  // 2^52
  // The arguments run from the highest byte to the lowest, so the result starts with index 0.
  // Indices 0, 8, … 56 pick the low byte of each lane of x, and 64, 72, … 120 those of y. The 48
  // leading zeros fill bytes that the cast to 128 bits drops.
  const __m512i lowBytes = _mm512_set_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                           0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 120, 112, 104,
                                           96, 88, 80, 72, 64, 56, 48, 40, 32, 24, 16, 8, 0);
  // The rounding direction is part of the instruction, so it holds whatever rounding mode the
  // thread has set. Rounding to nearest would turn 7.9 into 8.
  const __m512d x = _mm512_add_round_pd(a, shift, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
  const __m512d y = _mm512_add_round_pd(b, shift, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
  const __m512i bytes = _mm512_permutex2var_epi8(_mm512_castpd_si512(x), lowBytes, _mm512_castpd_si512(y));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(target), _mm512_castsi512_si128(bytes));
}

// Returns how many values were stored, a multiple of 16 for bytes and of 8 otherwise; the caller
// must finish the rest. With n = 24 a byte row stops at 16, whereas a float row is complete.
// Forced inlining compiles the loop inside its wrapper, under the wrapper's instruction set.
template <bool Vbmi, std::size_t N, typename O, typename S, typename T>
__attribute__((target("avx512f"), always_inline)) inline std::size_t sumAvx512Rows(const double* kernel,
                                                                                   std::size_t count,
                                                                                   const S* const* taps,
                                                                                   std::size_t n, T* target) {
  std::size_t j = 0;
  if constexpr (std::is_same_v<T, uint8_t>) {
    for (; j + 16 <= n; j += 16) {
      const __m512d a = sum8<N, O>(kernel, count, taps, j), b = sum8<N, O>(kernel, count, taps, j + 8);
      if constexpr (Vbmi) {
        put16Vbmi(a, b, target + j);
      } else {
        put16(a, b, target + j);
      }
    }
  } else if constexpr (std::is_same_v<T, float>) {
    for (; j + 8 <= n; j += 8) _mm256_storeu_ps(target + j, _mm512_cvtpd_ps(sum8<N, O>(kernel, count, taps, j)));
  } else {
    for (; j + 8 <= n; j += 8) _mm512_storeu_pd(target + j, sum8<N, O>(kernel, count, taps, j));
  }
  return j;
}

// A fixed tap count copies the weights and row pointers to locals first (as
// for the four lanes).
#define KW_AVX512_LOCAL_COPY(vbmi)                                          \
  if constexpr (N > 0) {                                                    \
    double k[N];                                                            \
    const S* t[N];                                                          \
    for (std::size_t i = 0; i < N; ++i) k[i] = kernel[i], t[i] = taps[i];   \
    return sumAvx512Rows<vbmi, N, O>(k, count, t, n, target);               \
  } else {                                                                  \
    return sumAvx512Rows<vbmi, N, O>(kernel, count, taps, n, target);       \
  }

template <std::size_t N, typename O, typename S, typename T>
KW_AVX512 std::size_t sumAvx512(const double* kernel, std::size_t count, const S* const* taps, std::size_t n,
                                T* target) {
  KW_AVX512_LOCAL_COPY(false)
}

// Differs from sumAvx512 in the instruction set it is compiled for and in the byte store. It may
// be called only when haveAvx512() and haveVbmi() both hold.
template <std::size_t N, typename O, typename S, typename T>
KW_AVX512_VBMI std::size_t sumAvx512Vbmi(const double* kernel, std::size_t count, const S* const* taps,
                                         std::size_t n, T* target) {
  KW_AVX512_LOCAL_COPY(true)
}

#endif

// Chooses the lanes for one row, from the widest down.
template <std::size_t N, typename O, typename S, typename T>
void sumFixed(const double* kernel, std::size_t count, const S* const* taps, std::size_t n, T* target) {
#if defined(KW_GAUSS_AVX2)
  std::size_t done = 0;
  // VBMI matters only to the byte store, so other targets take the AVX-512F version without asking
  // for it.
  if (haveAvx512())
    done = kHalf<T> && haveVbmi() ? sumAvx512Vbmi<N, O>(kernel, count, taps, n, target)
                                  : sumAvx512<N, O>(kernel, count, taps, n, target);
  // Also ends the call for n = 0, where nothing has been stored and nothing is left to do.
  if (done == n) return;
  if (haveAvx2()) return sumAvx2<N, O>(kernel, count, taps, done, n, target);
#endif
  // Sums the whole row from 0 rather than from done. Values the eight lanes may already have
  // stored are written again with the same bits.
  sumScalar<N, O>(kernel, count, taps, 0, n, target);
}

// Three and five taps get their own instantiations, in which the compiler knows the loop lengths.
// N = 0 marks the general version that reads count. The choice affects speed, not the result.
template <typename O, typename S, typename T>
void sumOrdered(const double* kernel, std::size_t count, const S* const* taps, std::size_t n, T* target) {
  switch (count) {
    case 3: return sumFixed<3, O>(kernel, count, taps, n, target);
    case 5: return sumFixed<5, O>(kernel, count, taps, n, target);
    default: return sumFixed<0, O>(kernel, count, taps, n, target);
  }
}

// The symmetry test runs once per row and fixes the order for all its values. The two orders round
// differently, so the choice has to depend on the kernel alone and not on the lane width.
template <typename S, typename T>
void sumAny(const double* kernel, std::size_t count, const S* const* taps, std::size_t n, T* target) {
  if (isMirrored(kernel, count)) return sumOrdered<Order<true, kHalf<T>>>(kernel, count, taps, n, target);
  sumOrdered<Order<false, kHalf<T>>>(kernel, count, taps, n, target);
}

template <typename S>
void sumStridedAny(const double* kernel, std::size_t count, const S* const* taps, std::size_t stride, std::size_t n,
                   double* target) {
#if defined(KW_GAUSS_AVX2)
  // The shifted loop looks at two neighbouring blocks of eight, which limits it to 2·stride ≤ 8.
  // AVX2 is required as well, because the rest of the row goes straight to sumAvx2 with no scalar
  // alternative.
  if (count == 3 && (stride == 1 || stride == 3 || stride == 4) && isMirrored(kernel, count) && haveAvx512() &&
      haveAvx2()) {
    // Only taps[0] is passed on and the other taps are derived from the stride, so this holds only
    // if taps[k] really is taps[0] + k·stride.
    const std::size_t done = stride == 1   ? sumShifted3Avx512<1>(kernel, taps[0], n, target)
                             : stride == 3 ? sumShifted3Avx512<3>(kernel, taps[0], n, target)
                                           : sumShifted3Avx512<4>(kernel, taps[0], n, target);
    // Continues at done with the separate tap pointers. The order is named outright: mirrored, as
    // tested above, and without the 0.5 because the target is double.
    if (done < n) sumAvx2<3, Order<true, false>>(kernel, count, taps, done, n, target);
    return;
  }
#endif
  sumAny(kernel, count, taps, n, target);
}

}  // namespace

// Compares bit patterns, not values, so 0.0 and -0.0 count as different. For five weights it
// compares 0 with 4 and 1 with 3 and leaves the middle one out. Kernels of zero or one weight
// count as mirrored.
bool isMirrored(const double* kernel, std::size_t count) {
  for (std::size_t i = 0; i < count / 2; ++i)
    if (std::memcmp(&kernel[i], &kernel[count - 1 - i], sizeof(double)) != 0) return false;
  return true;
}

void sum(const double* kernel, std::size_t count, const double* const* taps, std::size_t n, double* target) {
  sumAny(kernel, count, taps, n, target);
}
void sum(const double* kernel, std::size_t count, const double* const* taps, std::size_t n, float* target) {
  sumAny(kernel, count, taps, n, target);
}
// The target type alone selects the start at 0.5 and the truncating store; the caller must not add
// 0.5 itself.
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

// The value acts as a threshold: 8 or more allows eight lanes, 4 to 7 four lanes, and less than 4
// leaves the scalar loop. It applies to all threads.
void limitLanes(unsigned doubles) { widestLanes.store(doubles, std::memory_order_relaxed); }
void allowVbmi(bool allowed) { vbmiAllowed.store(allowed, std::memory_order_relaxed); }

}  // namespace KRV::GaussRows
