#include "Apple/KRVYUV420ImageBuffer.h"

#include <algorithm>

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
  out.allocate(static_cast<unsigned>(width_), static_cast<unsigned>(height_));
  if (plane0_.empty()) return false;
  if (videoCodec_ != kVideoCodecYuvs) {
    KRV_LOG(LOG_ERROR, kLogSource, "YUV420ImageBuffer: No valid video code for conversion\n");
    return false;
  }
  // A row needs 2 bytes a pixel; rows the stored bytes do not cover stay as allocated.
  const uint64_t rows = std::min<uint64_t>(height_, stride0_ == 0 ? 0 : plane0_.size() / stride0_);
  const uint64_t pairs = std::min<uint64_t>(width_ / 2, stride0_ / 4);
  constexpr int half = 1 << 15;
  PixelRGBA* target = out.getPixels();
  for (uint64_t y = 0; y < rows; ++y) {
    const uint8_t* row = plane0_.data() + y * stride0_;
    PixelWord* line = reinterpret_cast<PixelWord*>(target + y * width_);
    for (uint64_t p = 0; p < pairs; ++p) {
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
  return true;
}

}  // namespace KRV
