#pragma once

// A grey image and its successively halved copies: level 0 is the caller's
// image itself (shared, not copied), level i + 1 has half the width and height
// of level i. The halving either decimates or applies a separable binomial
// kernel at the kept positions only, in integer arithmetic.

#include <cstdint>
#include <memory>
#include <vector>

#include "Base/KRVExport.h"
#include "DataBases/KRVImage.h"

namespace KRV {

class KW_EXPORT ImagePyramid {
 public:
  /// Builds the levels with calculatePyramid.
  ImagePyramid(std::shared_ptr<ImageGREY> image, uint32_t levels, uint32_t kernelSize, uint32_t smooth);
  /// Deep copies: every level, level 0 included, becomes a new image.
  ImagePyramid(const ImagePyramid& other);
  ImagePyramid& operator=(const ImagePyramid& other);
  ~ImagePyramid();

  /// Rebuilds the levels from `image`: at most `levels` (taken modulo 256)
  /// and at most ⌊log2 min(W, H)⌋. The low byte of `kernelSize` gives the
  /// binomial kernel's tap count, the low byte of `smooth` whether it is used.
  /// Throws InternalError for a null image or when no level results; the old
  /// levels stay in both cases. Level images above 0 that no caller holds
  /// any more are reused in place; a level image a caller still holds keeps
  /// its pixels, and the pyramid takes a new image for that level.
  void calculatePyramid(std::shared_ptr<ImageGREY> image, uint32_t levels, uint32_t kernelSize, uint32_t smooth);

  /// The level count modulo 256.
  uint8_t getNumberOfLevels() const { return static_cast<uint8_t>(levels_.size()); }
  /// Throws std::out_of_range outside the levels.
  std::shared_ptr<ImageGREY> getLevel(int level) const;
  /// 2^-level.
  static double getScale(int level);
  /// The time stamp of level 0; 0.0 without levels.
  double getTimeStamp() const;

 private:
  std::vector<std::shared_ptr<ImageGREY>> levels_;
};

}  // namespace KRV
