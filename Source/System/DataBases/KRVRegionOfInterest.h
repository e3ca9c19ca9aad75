#pragma once

// A rectangle in fractions of the image size, so one configuration value fits
// any camera resolution. The code-reader node reads it from its parameter
// "regionOfInterest" and crops every frame to its pixel rectangle.

#include <json/value.h>
#include <opencv2/core/types.hpp>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVResolution.h"

namespace KRV {

class KW_EXPORT RegionOfInterest {
 public:
  /// Validates in this order and throws ParameterOutOfRange<double> naming the
  /// offending member: 0 ≤ left < 1, 0 ≤ top < 1, 0 < width ≤ 1 − left,
  /// 0 < height ≤ 1 − top.
  RegionOfInterest(double left, double top, double width, double height);
  /// Reads "left", "top", "width" and "height" (defaults 0, 0, 1, 1).
  explicit RegionOfInterest(const Json::Value& object);

  double getTop() const { return top; }
  double getLeft() const { return left; }
  double getWidth() const { return width; }
  double getHeight() const { return height; }

  /// The rectangle in pixels, each value truncated toward zero.
  cv::Rect toPixelRect(const Resolution& size) const;

 private:
  double top = 0.0;
  double left = 0.0;
  double width = 1.0;
  double height = 1.0;
};

}  // namespace KRV
