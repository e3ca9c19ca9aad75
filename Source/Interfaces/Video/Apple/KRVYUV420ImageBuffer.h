#pragma once

// One captured frame in YUV form: packed 4:2:2 ('yuvs') or bi-planar 4:2:0
// full range ('420f'), converted into RGBA on demand ('yuvs' only) with the
// full-range BT.601 formula.

#include <cstdint>
#include <vector>

#include "Base/KRVExport.h"
#include "DataBases/KRVImage.h"

namespace KRV {

/// Four-character pixel format codes, first character most significant.
constexpr uint32_t fourCharCode(const char (&code)[5]) {
  return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) | (uint32_t(uint8_t(code[2])) << 8) |
         uint32_t(uint8_t(code[3]));
}
constexpr uint32_t kVideoCodecYuvs = fourCharCode("yuvs");
constexpr uint32_t kVideoCodec420f = fourCharCode("420f");

class KW_EXPORT YUV420ImageBuffer {
 public:
  /// Stores one frame. Without plane 0 nothing is stored (an ERROR); a
  /// '420f' frame without plane 1 stores nothing either. An unknown code
  /// keeps the old bytes while the sizes and the code are stored.
  void setData(uint64_t width, uint64_t height, const uint8_t* plane0, const uint8_t* plane1, uint64_t stride0,
               uint64_t stride1, uint32_t videoCodec);
  /// Sizes `out` to the frame first; true when a 'yuvs' frame was converted.
  bool convertToImage(ImageRGBA& out) const;

  /// False keeps the conversion on its scalar path, so that tests can compare
  /// the AVX2 path with it.
  static inline bool allowAvx2 = true;

  uint64_t getWidth() const { return width_; }
  uint64_t getHeight() const { return height_; }

 private:
  std::vector<uint8_t> plane0_;
  std::vector<uint8_t> plane1_;
  uint64_t stride1_ = 0;
  uint64_t stride0_ = 0;
  uint64_t width_ = 0;
  uint64_t height_ = 0;
  uint32_t videoCodec_ = 0;
};

}  // namespace KRV
