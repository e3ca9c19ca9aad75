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

inline uint8_t clampByte(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

inline void pixel(int y, int cb, int cr, PixelRGBA& out) {
  const int luma = std::clamp(y, 1, 255) << 16;
  const int u = cb - 128;
  const int v = cr - 128;
  constexpr int half = 1 << 15;
  out.r = clampByte((luma + kCrToR * v + half) >> 16);
  out.g = clampByte((luma - kCbToG * u - kCrToG * v + half) >> 16);
  out.b = clampByte((luma + kCbToB * u + half) >> 16);
  out.a = 255;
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
  out.allocate(static_cast<unsigned>(width_), static_cast<unsigned>(height_));
  if (plane0_.empty()) return false;
  if (videoCodec_ != kVideoCodecYuvs) {
    KRV_LOG(LOG_ERROR, kLogSource, "YUV420ImageBuffer: No valid video code for conversion\n");
    return false;
  }
  // A row needs 2 bytes a pixel; rows the stored bytes do not cover stay as allocated.
  const uint64_t rows = std::min<uint64_t>(height_, stride0_ == 0 ? 0 : plane0_.size() / stride0_);
  const uint64_t pairs = std::min<uint64_t>(width_ / 2, stride0_ / 4);
  PixelRGBA* target = out.getPixels();
  for (uint64_t y = 0; y < rows; ++y) {
    const uint8_t* row = plane0_.data() + y * stride0_;
    PixelRGBA* line = target + y * width_;
    for (uint64_t p = 0; p < pairs; ++p) {
      const uint8_t* q = row + 4 * p;
      pixel(q[0], q[1], q[3], line[2 * p]);
      pixel(q[2], q[1], q[3], line[2 * p + 1]);
    }
  }
  return true;
}

}  // namespace KRV
