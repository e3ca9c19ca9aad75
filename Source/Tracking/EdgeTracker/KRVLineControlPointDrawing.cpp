/*
 * Projects both end points of each control point's segment with the camera and joins them with a
 * line in the image passed in. The two public overloads share one loop and differ only in the
 * callable they hand to it. One callable looks up the point's statistics by ID and turns them into
 * a colour, the other returns a fixed colour.
 */
#include "EdgeTracker/KRVLineControlPointDrawing.h"

#include <cmath>

#include "ImageProcessing/KRVImageDrawUtils.h"

namespace KRV::ImageDrawUtils {

namespace {

template <typename ColorOf>
void drawPoints(const LineControlPointCorrespondencyContainer& container, ImageRGBA& image, Camera& camera,
                int lineWidth, std::optional<uint32_t> modelID, ColorOf colorOf) {
  for (const LineControlPointCorrespondency& point : container) {
    // The model filter runs before colorOf, so no statistics are looked up for points that are not
    // drawn.
    if (modelID && !point.modelIDs().contains(*modelID)) continue;
    const PixelRGB c = colorOf(point);
    const auto& p1 = point.drawingPoint1();
    const auto& p2 = point.drawingPoint2();
    const Camera::Vector2 a = camera.project(Camera::Vector3(p1[0], p1[1], p1[2]), false);
    const Camera::Vector2 b = camera.project(Camera::Vector3(p2[0], p2[1], p2[2]), false);
    drawLine({a[0], a[1]}, {b[0], b[1]}, {c.r, c.g, c.b}, lineWidth, image);
  }
}

}  // namespace

PixelRGB inlierRatioColor(const CorrespondencyStatistics* statistics) {
  // The test for a zero sum also keeps the division below from becoming 0 / 0.
  if (!statistics || statistics->inlierCount + statistics->outlierCount == 0) return {255, 255, 0};
  const double r = double(statistics->inlierCount) / double(statistics->inlierCount + statistics->outlierCount);
  // 510 is 2 * 255, so a ratio of 0.25 gives floor(127.5) = 127 and the colour (255, 127, 0),
  // while 0.75 gives (127, 255, 0). Both ramps meet at (255, 255, 0) for 0.5.
  if (r <= 0.5) return {255, uint8_t(std::floor(r * 510.0)), 0};
  return {uint8_t(std::floor((1.0 - r) * 510.0)), 255, 0};
}

void drawLineControlPointCorrespondenciesIntoImage(const LineControlPointCorrespondencyContainer& container,
                                                   ImageRGBA& image, Camera& camera,
                                                   const CorrespondencyStatisticsStore& statistics, int lineWidth,
                                                   std::optional<uint32_t> modelID) {
  drawPoints(container, image, camera, lineWidth, modelID, [&statistics](const LineControlPointCorrespondency& p) {
    return inlierRatioColor(statistics.find(p.getID()));
  });
}

void drawLineControlPointCorrespondenciesIntoImage(const LineControlPointCorrespondencyContainer& container,
                                                   ImageRGBA& image, Camera& camera, const PixelRGB& color,
                                                   int lineWidth, std::optional<uint32_t> modelID) {
  drawPoints(container, image, camera, lineWidth, modelID, [&color](const LineControlPointCorrespondency&) {
    return color;
  });
}

}  // namespace KRV::ImageDrawUtils
