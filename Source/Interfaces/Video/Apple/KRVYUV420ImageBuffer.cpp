#include "Apple/KRVYUV420ImageBuffer.h"

#include <immintrin.h>

#include <algorithm>

#include "ApplicationFramework/KRVVideoBaseBands.h"
#include "Base/KRVLog.h"

namespace KRV {

namespace {

constexpr const char* kLogSource = "Source/Interfaces/Video/Apple/KRVYUV420ImageBuffer";

// Full-range BT.601 in 16.16 fixed point: 1.402, 0.344136, 0.714136, 1.772.
constexpr int kCrToR = 91881;
constexpr int kCbToG = 22554;
constexpr int kCrToG = 46802;
constexpr int kCbToB = 116130;

inline uint32_t clampByte(int value) { return static_cast<uint32_t>(std::clamp(value, 0, 255)); }

// One pixel as the little-endian word of its bytes R, G, B, A = 255, from its
// luma and the chroma terms of its pair (rounding half included).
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

// One channel byte per lane: (luma + term) >> 16, clamped to 0..255.
KW_AVX2_INLINE __m256i channelAvx2(__m256i luma, __m256i term) {
  return _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(_mm256_add_epi32(luma, term), 16), _mm256_setzero_si256()),
                          _mm256_set1_epi32(0xFF));
}

// pixelWord for eight lumas with their pairs' chroma terms.
KW_AVX2_INLINE __m256i pixelWordsAvx2(__m256i y, __m256i rTerm, __m256i gTerm, __m256i bTerm) {
  const __m256i luma =
      _mm256_slli_epi32(_mm256_min_epi32(_mm256_max_epi32(y, _mm256_set1_epi32(1)), _mm256_set1_epi32(0xFF)), 16);
  return _mm256_or_si256(_mm256_or_si256(channelAvx2(luma, rTerm), _mm256_slli_epi32(channelAvx2(luma, gTerm), 8)),
                         _mm256_or_si256(_mm256_slli_epi32(channelAvx2(luma, bTerm), 16),
                                         _mm256_set1_epi32(static_cast<int>(0xFF000000u))));
}

// The pair rule above for eight pairs at a time: the same 32-bit fixed-point
// arithmetic lane by lane, so the words are bit-identical to the scalar ones.
__attribute__((target("avx2"))) uint64_t convertPairsAvx2(const uint8_t* row, uint64_t pairs, PixelWord* line) {
  const __m256i byteMask = _mm256_set1_epi32(0xFF);
  const __m256i half = _mm256_set1_epi32(1 << 15);
  const __m256i crToR = _mm256_set1_epi32(kCrToR), cbToG = _mm256_set1_epi32(kCbToG);
  const __m256i crToG = _mm256_set1_epi32(kCrToG), cbToB = _mm256_set1_epi32(kCbToB);
  const __m256i chromaOffset = _mm256_set1_epi32(128);
  uint64_t p = 0;
  for (; p + 8 <= pairs; p += 8) {
    // One pair (Y0, U, Y1, V) per 32-bit lane.
    const __m256i quad = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 4 * p));
    const __m256i y0 = _mm256_and_si256(quad, byteMask);
    const __m256i u = _mm256_sub_epi32(_mm256_and_si256(_mm256_srli_epi32(quad, 8), byteMask), chromaOffset);
    const __m256i y1 = _mm256_and_si256(_mm256_srli_epi32(quad, 16), byteMask);
    const __m256i v = _mm256_sub_epi32(_mm256_srli_epi32(quad, 24), chromaOffset);
    const __m256i rTerm = _mm256_add_epi32(_mm256_mullo_epi32(crToR, v), half);
    const __m256i gTerm =
        _mm256_sub_epi32(_mm256_sub_epi32(half, _mm256_mullo_epi32(cbToG, u)), _mm256_mullo_epi32(crToG, v));
    const __m256i bTerm = _mm256_add_epi32(_mm256_mullo_epi32(cbToB, u), half);
    const __m256i first = pixelWordsAvx2(y0, rTerm, gTerm, bTerm);
    const __m256i second = pixelWordsAvx2(y1, rTerm, gTerm, bTerm);
    // Interleave the pairs' two pixels back into image order.
    const __m256i low = _mm256_unpacklo_epi32(first, second);
    const __m256i high = _mm256_unpackhi_epi32(first, second);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + 2 * p), _mm256_permute2x128_si256(low, high, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + 2 * p + 8), _mm256_permute2x128_si256(low, high, 0x31));
  }
  return p;
}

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
  ColourBands::run(static_cast<int>(rows), static_cast<size_t>(width_), [&](int first, int last) {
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
