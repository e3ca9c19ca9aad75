// Image::isInside takes a bounding box, a primitive of this layer, so it is
// defined here beside the box rather than with the image.
#include "DataBases/KRVImage.h"
#include "Geometry/KRVBoundingBox.h"

namespace KRV {

bool Image::isInside(const BoundingBox& box, int border) const {
  const Point minCorner = box.getMin();
  const Point maxCorner = box.getMax();
  const double b = border;
  const long long right = static_cast<long long>(getWidth()) - 1 - border;
  const long long bottom = static_cast<long long>(getHeight()) - 1 - border;
  return minCorner.getX() >= b && minCorner.getY() >= b && maxCorner.getX() <= static_cast<double>(right) &&
         maxCorner.getY() <= static_cast<double>(bottom);
}

}  // namespace KRV
