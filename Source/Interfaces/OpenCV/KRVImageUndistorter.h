#pragma once

// Removal of lens distortion: resamples an image as if taken by the same
// camera with every distortion coefficient zero. The two remap tables are
// kept and rebuilt only when the intrinsic's resolution or distortion, or
// the image size, change.

#include <cstddef>
#include <opencv2/core/mat.hpp>
#include <optional>

#include "DataBases/Camera/KRVIntrinsicData.h"
#include "DataBases/KRVDataBase.h"
#include "DataBases/KRVImage.h"

namespace KRV {

class KW_EXPORT ImageUndistorter {
 public:
  /// Makes the tables valid for `intrinsic` at `imageSize`. Throws
  /// InternalError when the aspect ratios differ (checked exactly).
  void updateMaps(const IntrinsicData& intrinsic, const Resolution& imageSize);

  /// Undistorts a GREY, RGB, RGBA or depth image into `output` (of the same
  /// type), copies the time stamp, and gives the intrinsics of the result
  /// (the input's at the output's resolution, without distortion).
  /// Throws NoCameraIntrinsicException for uncalibrated intrinsics, then
  /// InternalError for the aspect ratio, the input type and the output type.
  void undistort(const Image& input, const IntrinsicData& intrinsic, DataBase* output,
                 IntrinsicData& outputIntrinsic);

  const cv::Mat& getMap1() const { return map1_; }
  const cv::Mat& getMap2() const { return map2_; }
  /// How often the tables were built; lets callers see that they are reused.
  std::size_t getBuildCount() const { return builds_; }

 private:
  cv::Mat map1_;
  cv::Mat map2_;
  std::optional<IntrinsicData> cached_;
  std::size_t builds_ = 0;
};

}  // namespace KRV
