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
  const std::optional<SurfaceRaster::Bounds>& bounds = surface.getSmoothBounds();
  if (!bounds) return corners;

  ShiThomasiCornerDetector::Parameters detection;
  detection.blockHalfSize = 2;
  detection.borderWidth = 0;
  detection.responseScale = 0.0001f;
  detection.responseThreshold = settings.responseThreshold;
  detection.minDistance = 0;
  // Only the object's part of the image is searched, with the margin the
  // corner strength and its maximum test read round each pixel, so that
  // every corner there is the one a search of the whole image finds.
  const uint32_t margin = detection.blockHalfSize + 2;
  const uint32_t x0 = bounds->x0 > margin ? bounds->x0 - margin : 0;
  const uint32_t y0 = bounds->y0 > margin ? bounds->y0 - margin : 0;
  const uint32_t x1 = std::min(bounds->x1 + margin, uint32_t(image.getWidth()) - 1);
  const uint32_t y1 = std::min(bounds->y1 + margin, uint32_t(image.getHeight()) - 1);
  const uint32_t cropWidth = x1 - x0 + 1, cropHeight = y1 - y0 + 1;
  ImageGREY crop;
  crop.allocate(cropWidth, cropHeight);
  for (uint32_t y = 0; y < cropHeight; ++y)
    std::copy_n(image.getPixels() + std::size_t(y0 + y) * image.getWidth() + x0, cropWidth,
                crop.getPixels() + std::size_t(y) * cropWidth);
  // One cell: the quota and the spacing are applied to the object's
  // corners below, not spent on the background.
  detection.gridWidth = 1;
  detection.gridHeight = 1;
  detection.maxCornersPerCell = cropWidth * cropHeight;
  ShiThomasiCornerDetector detector;
  Point2Container found;
  detector.detect(crop, found, detection);
  const float* strength = reinterpret_cast<const float*>(detector.getResponse().getPixels());

  std::vector<SurfaceCorner> candidates;
  for (const auto& corner : found.getPoints()) {
    const auto cx = uint32_t(corner.x), cy = uint32_t(corner.y);
    const uint32_t x = x0 + cx, y = y0 + cy;
    // A window on smooth surface has tracked surface at its centre: the
    // model point there is found for the corners taken below.
    if (!surface.windowOnSmoothSurface(x, y, settings.windowRadius)) continue;
    candidates.push_back({{double(x), double(y)}, {}, strength[std::size_t(cy) * cropWidth + cx]});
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
    if (!spaced) continue;
    const std::optional<std::array<double, 3>> point =
        surface.modelPointAt(uint32_t(candidate.pixel[0]), uint32_t(candidate.pixel[1]));
    if (!point) continue;
    corners.push_back(candidate);
    corners.back().point = *point;
  }
  return corners;
}

}  // namespace KRV
