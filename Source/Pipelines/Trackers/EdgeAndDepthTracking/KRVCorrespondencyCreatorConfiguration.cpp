#include "EdgeAndDepthTracking/KRVCorrespondencyCreatorConfiguration.h"

#include <algorithm>

#include "DataBases/Camera/KRVIntrinsicDataHelper.h"

namespace KRV::EdgeAndDepthTracking {

namespace {
constexpr float kMinRenderZoom = 0.8f;
constexpr float kMaxRenderZoom = std::numeric_limits<float>::max();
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

Camera makeRenderCamera(const Camera& camera, const FloatBox& box, const CorrespondencyCreator::Configuration& settings) {
  const uint64_t size = uint64_t(std::max<int64_t>(settings.lineModelRenderSize, 0));
  return IntrinsicDataHelper::tryAdaptCamera(camera, box, size, size, kMinRenderZoom, kMaxRenderZoom);
}

}  // namespace KRV::EdgeAndDepthTracking
