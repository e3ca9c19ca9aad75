/*
 * Checks a crop rectangle given in fractions of an image and scales it to pixels. The JSON
 * constructor delegates to the numeric one, so both apply the same checks before a member is
 * assigned.
 */
#include "DataBases/KRVRegionOfInterest.h"

#include "Base/KRVException.h"
#include "DataBases/KRVJsonUtils.h"

namespace KRV {

RegionOfInterest::RegionOfInterest(double l, double t, double w, double h) {
  const Json::Value none;
  if (l < 0.0 || l >= 1.0) throw ParameterOutOfRange<double>("left", 0.0, 1.0, none);
  if (t < 0.0 || t >= 1.0) throw ParameterOutOfRange<double>("top", 0.0, 1.0, none);
  // The upper bound depends on the left edge checked above: left 0.75 with width 0.5 throws and
  // reports the range 0 to 0.25.
  if (w <= 0.0 || l + w > 1.0) throw ParameterOutOfRange<double>("width", 0.0, 1.0 - l, none);
  if (h <= 0.0 || t + h > 1.0) throw ParameterOutOfRange<double>("height", 0.0, 1.0 - t, none);
  top = t;
  left = l;
  width = w;
  height = h;
}

RegionOfInterest::RegionOfInterest(const Json::Value& object)
    : RegionOfInterest(JsonUtils::getConvertedInRange(object, "left", 0.0, 0.0, 1.0),
                       JsonUtils::getConvertedInRange(object, "top", 0.0, 0.0, 1.0),
                       JsonUtils::getConvertedInRange(object, "width", 1.0, 0.0, 1.0),
                       JsonUtils::getConvertedInRange(object, "height", 1.0, 0.0, 1.0)) {}

cv::Rect RegionOfInterest::toPixelRect(const Resolution& size) const {
  const double w = static_cast<double>(size.getWidth());
  const double h = static_cast<double>(size.getHeight());
  // Truncating each part cannot push an edge past the image: left 0.5 and width 0.5 of 5 pixels
  // give x 2 and width 2.
  return cv::Rect(static_cast<int>(left * w), static_cast<int>(top * h), static_cast<int>(width * w),
                  static_cast<int>(height * h));
}

}  // namespace KRV
