// The debug drawer's record helpers and the drawing of the line model.

#include "ModelTracker/KRVDebugDrawer.h"

#include <algorithm>

#include "DataBases/Camera/KRVCamera.h"
#include "EdgeTracker/KRVLineControlPointDrawing.h"

namespace KRV {

namespace {

// A run across the line longer than the image covers no further pixels, so a
// width beyond this bound draws the same image; the bound keeps a huge
// configured width from turning every line into billions of steps.
int32_t effectiveLineWidth(uint32_t lineWidth, const ImageRGBA& image) {
  // With a 640 x 480 image the bound is 2 * (640 + 2) = 1284, so a width of 2 stays 2 while
  // 4294967295 becomes 1284. The sum is done in 64 bits, and the minimum is taken before the cast
  // to a signed type, so a width above the int32_t range does not turn negative.
  const uint64_t bound = 2ull * (uint64_t(std::max(image.getWidth(), image.getHeight())) + 2ull);
  return static_cast<int32_t>(std::min<uint64_t>(lineWidth, bound));
}

}  // namespace

void DebugDrawer::Configuration::setEnabled(bool enabled) {
  tracked.enabled = critical.enabled = lost.enabled = enabled;
}

void DebugDrawer::Configuration::setLineWidth(uint32_t lineWidth) {
  tracked.lineWidth = critical.lineWidth = lost.lineWidth = lineWidth;
}

void DebugDrawer::Configuration::setColor(const PixelRGB& color) { tracked.color = critical.color = lost.color = color; }

// Looks at the three flags only; the colour mode plays no part here, unlike in needsDrawing.
bool DebugDrawer::Configuration::isEnabledForAllStates() const {
  return tracked.enabled && critical.enabled && lost.enabled;
}

bool DebugDrawer::needsDrawing(const Configuration& configuration) {
  return configuration.tracked.enabled || configuration.critical.enabled || configuration.lost.enabled ||
         configuration.colorMode == kPerCorrespondencyColorMode;
}

std::shared_ptr<ImageRGBA> DebugDrawer::drawLineModel(const Configuration& configuration,
                                                      const LineControlPointCorrespondencyContainer& lineModel,
                                                      const CorrespondencyStatisticsStore& results,
                                                      const IntrinsicData& intrinsics,
                                                      const EuclideanTransform& cameraPose, int32_t trackingState) {
  auto image = std::make_shared<ImageRGBA>();
  // The resolution must be set before the line width is bounded, because the bound is taken from
  // this image. Clearing comes before every return, since the early ones hand out the image as it
  // is.
  image->allocate(intrinsics.getResolution());
  image->clear();

  const StateStyle* style = nullptr;
  switch (trackingState) {
    case 0: style = &configuration.tracked; break;
    case 1: style = &configuration.critical; break;
    case 2: style = &configuration.lost; break;
    default: return image;
  }
  // The default case has already returned, so style is set here. Leaving before the camera is
  // built means that a camera without a projection throws only for an enabled state.
  if (!style->enabled) return image;

  Camera camera(intrinsics, cameraPose);
  const int32_t lineWidth = effectiveLineWidth(style->lineWidth, *image);
  // The mode selects the overload: one colour for the whole model, or the stored results for each
  // point. The state's enabled flag and line width apply in both modes, its colour only in the
  // first.
  if (configuration.colorMode != kPerCorrespondencyColorMode)
    ImageDrawUtils::drawLineControlPointCorrespondenciesIntoImage(lineModel, *image, camera, style->color, lineWidth,
                                                                 configuration.modelFilter);
  else
    ImageDrawUtils::drawLineControlPointCorrespondenciesIntoImage(lineModel, *image, camera, results, lineWidth,
                                                                 configuration.modelFilter);
  return image;
}

}  // namespace KRV
