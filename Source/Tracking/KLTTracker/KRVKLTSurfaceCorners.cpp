#include "KLTTracker/KRVKLTSurfaceCorners.h"

#include <algorithm>

#include "DataBases/KRVPoint2Container.h"
#include "ImageProcessing/KRVShiThomasiCornerDetector.h"

namespace KRV {

std::vector<SurfaceCorner> findSurfaceCorners(const ImageGREY& image, SurfaceRaster& surface,
                                              const SurfaceCornerSettings& settings) {
  std::vector<SurfaceCorner> corners;
  if (settings.maxCorners == 0 || image.getWidth() != surface.getWidth() ||
      image.getHeight() != surface.getHeight() || image.getWidth() == 0 || image.getHeight() == 0)
    return corners;
  surface.markSmoothSurface(settings.maxRelativeDepthStep);

  ShiThomasiCornerDetector::Parameters detection;
  // One cell: the quota and the spacing are applied to the object's
  // corners below, not spent on the background.
  detection.gridWidth = 1;
  detection.gridHeight = 1;
  detection.maxCornersPerCell = uint32_t(image.getWidth()) * uint32_t(image.getHeight());
  detection.blockHalfSize = 2;
  detection.borderWidth = 0;
  detection.responseScale = 0.0001f;
  detection.responseThreshold = settings.responseThreshold;
  detection.minDistance = 0;
  ShiThomasiCornerDetector detector;
  Point2Container found;
  detector.detect(image, found, detection);
  const ImageFLOAT& response = detector.getResponse();
  const float* strength = reinterpret_cast<const float*>(response.getPixels());
  const uint32_t W = uint32_t(image.getWidth());

  std::vector<SurfaceCorner> candidates;
  for (const auto& corner : found.getPoints()) {
    const auto x = uint32_t(corner.x), y = uint32_t(corner.y);
    if (!surface.windowOnSmoothSurface(x, y, settings.windowRadius)) continue;
    const std::optional<std::array<double, 3>> point = surface.modelPointAt(x, y);
    if (!point) continue;
    candidates.push_back({{double(x), double(y)}, *point, strength[std::size_t(y) * W + x]});
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const SurfaceCorner& a, const SurfaceCorner& b) { return a.response > b.response; });
  const double minDistance2 = double(settings.minDistance) * double(settings.minDistance);
  for (const SurfaceCorner& candidate : candidates) {
    if (corners.size() >= settings.maxCorners) break;
    const bool spaced = std::none_of(corners.begin(), corners.end(), [&](const SurfaceCorner& taken) {
      const double dx = taken.pixel[0] - candidate.pixel[0], dy = taken.pixel[1] - candidate.pixel[1];
      return dx * dx + dy * dy < minDistance2;
    });
    if (spaced) corners.push_back(candidate);
  }
  return corners;
}

}  // namespace KRV
