#include "Apple/KRVYUV420ImageBuffer.h"

#include <immintrin.h>

#include <algorithm>

#include "ApplicationFramework/KRVVideoBaseBands.h"
#include "Base/KRVLog.h"

namespace KRV {

namespace {

constexpr const char* kLogSource = "Source/Interfaces/Video/Apple/KRVYUV420ImageBuffer";

// Full-range BT.601 in 16.16 fixed point: 1.402, 0.344136, 0.714136, 1.772.
// Each factor is a multiple of 4 (a 2.14 factor times 4), so that the vector
// path can form the same products from 16-bit factors with 4·chroma; the
// factors are within 2e-5 of the exact ones, far inside the one-level
// tolerance of the conversion.
constexpr int kCrToR14 = 22970;
constexpr int kCbToG14 = 5638;
constexpr int kCrToG14 = 11700;
constexpr int kCbToB14 = 29032;
constexpr int kCrToR = 4 * kCrToR14;
constexpr int kCbToG = 4 * kCbToG14;
constexpr int kCrToG = 4 * kCrToG14;
constexpr int kCbToB = 4 * kCbToB14;

inline uint32_t clampByte(int value) { return static_cast<uint32_t>(std::clamp(value, 0, 255)); }

// One pixel as the little-endian word of its bytes R, G, B, A = 255, from its
// luma and the chroma terms of its pair (rounding half included). The luma
// is a whole number in 16.16, so each channel is luma + (term >> 16).
inline uint32_t pixelWord(int y, int rTerm, int gTerm, int bTerm) {
  const int luma = std::clamp(y, 1, 255) << 16;
  return clampByte((luma + rTerm) >> 16) | clampByte((luma + gTerm) >> 16) << 8 |
         clampByte((luma + bTerm) >> 16) << 16 | 0xFF000000u;
}

// Pixels are stored a word at a time, which lets the compiler vectorise the
// row loop; the word type may alias the pixel bytes.
static_assert(sizeof(PixelRGBA) == 4 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
typedef uint32_t __attribute__((may_alias)) PixelWord;

#define KW_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// The pairs' three chroma terms for 16 pixels (8 pairs of Y0 U Y1 V), each
// term as a 16-bit lane per pixel (both pixels of a pair hold their pair's
// term), plus the 16 lumas clamped to 1..255.
struct ChromaTermsAvx2 {
  __m256i luma, r, g, b;
};

// The 16-bit factors for U and V of one pair as the 32-bit word madd takes.
constexpr int factorPair(int cb, int cr) { return static_cast<int>((uint32_t(cr) << 16) | (uint32_t(cb) & 0xFFFF)); }

KW_AVX2_INLINE ChromaTermsAvx2 chromaTermsAvx2(__m256i quad) {
  // 4·U and 4·V as 16-bit lanes: U in the low lane of each pair's 32 bits.
  const __m256i chroma4 = _mm256_and_si256(_mm256_srli_epi16(quad, 6), _mm256_set1_epi16(0x3FC));
  // factor · (c − 128) + 2^15 per pair as factor·4c + (2^15 − 128 · 4 · factor):
  // the term's rounded value is the high 16 bits of the 32-bit lane.
  const __m256i rSum = _mm256_add_epi32(_mm256_madd_epi16(chroma4, _mm256_set1_epi32(factorPair(0, kCrToR14))),
                                        _mm256_set1_epi32((1 << 15) - 128 * kCrToR));
  const __m256i gSum = _mm256_add_epi32(_mm256_madd_epi16(chroma4, _mm256_set1_epi32(factorPair(-kCbToG14, -kCrToG14))),
                                        _mm256_set1_epi32((1 << 15) + 128 * (kCbToG + kCrToG)));
  const __m256i bSum = _mm256_add_epi32(_mm256_madd_epi16(chroma4, _mm256_set1_epi32(factorPair(kCbToB14, 0))),
                                        _mm256_set1_epi32((1 << 15) - 128 * kCbToB));
  // The high halves to both 16-bit lanes of their pair.
  const __m256i highToBoth = _mm256_setr_epi8(2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15,
                                              2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15);
  ChromaTermsAvx2 t;
  t.luma = _mm256_max_epi16(_mm256_and_si256(quad, _mm256_set1_epi16(0xFF)), _mm256_set1_epi16(1));
  t.r = _mm256_shuffle_epi8(rSum, highToBoth);
  t.g = _mm256_shuffle_epi8(gSum, highToBoth);
  t.b = _mm256_shuffle_epi8(bSum, highToBoth);
  return t;
}

// The pair rule above for sixteen pairs (32 pixels) at a time: luma plus the
// term's high half equals (luma · 2^16 + term) >> 16, and the byte packing
// clamps to 0..255, so the words are bit-identical to the scalar ones.
__attribute__((target("avx2"))) uint64_t convertPairsAvx2(const uint8_t* row, uint64_t pairs, PixelWord* line) {
  const __m256i opaque = _mm256_set1_epi8(static_cast<char>(0xFF));
  uint64_t p = 0;
  for (; p + 16 <= pairs; p += 16) {
    const ChromaTermsAvx2 a = chromaTermsAvx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 4 * p)));
    const ChromaTermsAvx2 b = chromaTermsAvx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 4 * p + 32)));
    // Bytes per 128-bit lane: pixels 0-7 and 16-23 | 8-15 and 24-31.
    const __m256i red = _mm256_packus_epi16(_mm256_add_epi16(a.luma, a.r), _mm256_add_epi16(b.luma, b.r));
    const __m256i green = _mm256_packus_epi16(_mm256_add_epi16(a.luma, a.g), _mm256_add_epi16(b.luma, b.g));
    const __m256i blue = _mm256_packus_epi16(_mm256_add_epi16(a.luma, a.b), _mm256_add_epi16(b.luma, b.b));
    const __m256i rgFirst = _mm256_unpacklo_epi8(red, green);   // pixels 0-7 | 8-15
    const __m256i rgSecond = _mm256_unpackhi_epi8(red, green);  // pixels 16-23 | 24-31
    const __m256i baFirst = _mm256_unpacklo_epi8(blue, opaque);
    const __m256i baSecond = _mm256_unpackhi_epi8(blue, opaque);
    const __m256i w0 = _mm256_unpacklo_epi16(rgFirst, baFirst);    // 0-3 | 8-11
    const __m256i w1 = _mm256_unpackhi_epi16(rgFirst, baFirst);    // 4-7 | 12-15
    const __m256i w2 = _mm256_unpacklo_epi16(rgSecond, baSecond);  // 16-19 | 24-27
    const __m256i w3 = _mm256_unpackhi_epi16(rgSecond, baSecond);  // 20-23 | 28-31
    __m256i* out = reinterpret_cast<__m256i*>(line + 2 * p);
    _mm256_storeu_si256(out, _mm256_permute2x128_si256(w0, w1, 0x20));
    _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(w0, w1, 0x31));
    _mm256_storeu_si256(out + 2, _mm256_permute2x128_si256(w2, w3, 0x20));
    _mm256_storeu_si256(out + 3, _mm256_permute2x128_si256(w2, w3, 0x31));
  }
  return p;
}

// The band split counts each pixel twice: it moves 6 bytes (2 read, 4
// written), more than the colour kernels the band sizes were set for, and the
// vector kernel is fast enough that memory traffic bounds a band. Measured at
// 1920x1440: 10 threads take about 60 % of the time of the 5 a single count
// gives; 15 are no faster than 10.
constexpr size_t kBandWeightPerPixel = 2;

bool haveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}

}  // namespace

void YUV420ImageBuffer::setData(uint64_t width, uint64_t height, const uint8_t* plane0, const uint8_t* plane1,
                                uint64_t stride0, uint64_t stride1, uint32_t videoCodec) {
  if (plane0 == nullptr) {
    KRV_LOG(LOG_ERROR, kLogSource, "YUV420ImageBuffer: No data in y buffer\n");
    return;
  }
  if (videoCodec == kVideoCodec420f && plane1 == nullptr) {
    // The luma plane alone is no complete frame.
    KRV_LOG(LOG_ERROR, kLogSource, "YUV420ImageBuffer: No data in uv buffer\n");
    return;
  }
  width_ = width;
  height_ = height;
  stride0_ = stride0;
  stride1_ = stride1;
  videoCodec_ = videoCodec;
  if (videoCodec == kVideoCodecYuvs) {
    plane0_.assign(plane0, plane0 + stride0 * height);
  } else if (videoCodec == kVideoCodec420f) {
    plane1_.assign(plane1, plane1 + stride1 * (height / 2));
    plane0_.assign(plane0, plane0 + stride0 * height);
  } else {
    KRV_LOG(LOG_ERROR, kLogSource, "YUV420ImageBuffer: Unexpected format\n");
  }
}

bool YUV420ImageBuffer::convertToImage(ImageRGBA& out) const {
  const Resolution size(static_cast<unsigned>(width_), static_cast<unsigned>(height_));
  if (plane0_.empty() || videoCodec_ != kVideoCodecYuvs) {
    out.allocate(size);
    if (plane0_.empty()) return false;
    KRV_LOG(LOG_ERROR, kLogSource, "YUV420ImageBuffer: No valid video code for conversion\n");
    return false;
  }
  // A row needs 2 bytes a pixel; rows the stored bytes do not cover stay as allocated.
  const uint64_t rows = std::min<uint64_t>(height_, stride0_ == 0 ? 0 : plane0_.size() / stride0_);
  const uint64_t pairs = std::min<uint64_t>(width_ / 2, stride0_ / 4);
  // Only a frame the conversion covers whole is left unwritten before it.
  if (rows == height_ && 2 * pairs == width_) out.allocateForOverwrite(size);
  else out.allocate(size);
  constexpr int half = 1 << 15;
  PixelRGBA* target = out.getPixels();
  const bool useAvx2 = haveAvx2() && allowAvx2;
  // Rows are converted in bands side by side on large frames; each band
  // writes only its own rows.
  ColourBands::run(static_cast<int>(rows), static_cast<size_t>(width_) * kBandWeightPerPixel, [&](int first, int last) {
    for (uint64_t y = static_cast<uint64_t>(first); y < static_cast<uint64_t>(last); ++y) {
      const uint8_t* row = plane0_.data() + y * stride0_;
      PixelWord* line = reinterpret_cast<PixelWord*>(target + y * width_);
      const uint64_t done = useAvx2 ? convertPairsAvx2(row, pairs, line) : 0;
      for (uint64_t p = done; p < pairs; ++p) {
        const uint8_t* q = row + 4 * p;
        const int u = q[1] - 128;
        const int v = q[3] - 128;
        const int rTerm = kCrToR * v + half;
        const int gTerm = half - kCbToG * u - kCrToG * v;
        const int bTerm = kCbToB * u + half;
        line[2 * p] = pixelWord(q[0], rTerm, gTerm, bTerm);
        line[2 * p + 1] = pixelWord(q[2], rTerm, gTerm, bTerm);
      }
    }
  });
  return true;
}

}  // namespace KRV
