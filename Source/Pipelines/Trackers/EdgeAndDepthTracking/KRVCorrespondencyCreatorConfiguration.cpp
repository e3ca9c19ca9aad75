#include "EdgeAndDepthTracking/KRVCorrespondencyCreatorConfiguration.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "DataBases/Camera/KRVIntrinsicDataHelper.h"

namespace KRV::EdgeAndDepthTracking {

namespace {
constexpr float kMinRenderZoom = 0.8f;
constexpr float kMaxRenderZoom = std::numeric_limits<float>::max();
// Render pixels per image pixel of the object: the box demo's 190-pixel box
// renders at 704 pixels instead of 1024 and keeps its accuracy (at 2, 3 and
// 4 the model tracker's face-turn frames of the demo lost it).
constexpr double kRenderPixelsPerImagePixel = 3.5;
constexpr int64_t kSmallestFittedRenderSize = 256;
// The margin the camera fit adds on each side of the projected box.
constexpr double kFitMargin = 3.0;
}  // namespace

DepthContourParameters makeContourExtractionParameters(const CorrespondencyCreator::Configuration& settings) {
  DepthContourParameters parameters;
  parameters.sampleSpacing = settings.sampleDensity;
  parameters.minContourPoints = 5;
  parameters.maxLineDeviation = 1.5f;
  parameters.maxDepthStep = 50.0f;
  parameters.depthScale = settings.metric;
  parameters.centredSegments = true;
  parameters.sampleWithoutLineFit = false;
  return parameters;
}

EdgeRenderParameters makeEdgeRenderParameters(const CorrespondencyCreator::Configuration& settings) {
  EdgeRenderParameters parameters;
  parameters.laplaceThreshold = settings.laplaceThreshold;
  parameters.normalThreshold = settings.normalThreshold;
  parameters.textureColorSensitivity = settings.textureColorSensitivity;
  parameters.metric = settings.metric;
  return parameters;
}

CorrespondencyCreator::Configuration fitSettingsToView(const Camera& camera, const FloatBox& box,
                                                       const CorrespondencyCreator::Configuration& settings) {
  if (!settings.fitRenderSizeToObject) return settings;
  const std::optional<float> extent =
      IntrinsicDataHelper::projectedBoxExtent(camera.getIntrinsicData(), camera.getExtrinsicData(), box);
  // Nothing to fit to (no model, or all of it behind the camera): the
  // configured size, as the camera fit keeps the camera then too.
  if (!extent) return settings;
  CorrespondencyCreator::Configuration fitted = settings;
  const int64_t largest = std::max<int64_t>(settings.lineModelRenderSize, 0);
  const double wanted = (double(*extent) + 2.0 * kFitMargin) * kRenderPixelsPerImagePixel;
  // Compared as doubles first: the extent is infinite when the box reaches
  // behind the camera.
  int64_t size = wanted >= double(largest) ? largest : (int64_t(std::ceil(wanted)) + 15) / 16 * 16;
  size = std::min(largest, std::max(size, kSmallestFittedRenderSize));
  fitted.lineModelRenderSize = size;
  if (settings.sampleDensityFromRenderSize) {
    const auto derived = static_cast<int32_t>(static_cast<double>(size) * 5.0 / 640.0);
    fitted.sampleDensity = derived < 6 ? 5 : derived;
  }
  return fitted;
}

Camera makeRenderCamera(const Camera& camera, const FloatBox& box, const CorrespondencyCreator::Configuration& settings) {
  const uint64_t size = uint64_t(std::max<int64_t>(settings.lineModelRenderSize, 0));
  return IntrinsicDataHelper::tryAdaptCamera(camera, box, size, size, kMinRenderZoom, kMaxRenderZoom);
}

}  // namespace KRV::EdgeAndDepthTracking
