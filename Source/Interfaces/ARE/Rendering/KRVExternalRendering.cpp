#include "Rendering/KRVExternalRendering.h"

#include "Base/KRVException.h"
#include "ImageProcessing/KRVGLProjection.h"

namespace KRV::ExternalRendering {

void BoundingBoxProvider::setCallback(const BoundingBoxCallback* record) {
  std::lock_guard<std::mutex> lock(mutex);
  callback = record;
}

BoundingBoxResult BoundingBoxProvider::getBoundingBox() {
  std::lock_guard<std::mutex> lock(mutex);
  if (!callback) throw InternalError("ExternalRendering::BoundingBoxProvider: No external callback function was set.");
  BoundingBoxResult result{0, {}};
  result.status = callback->function(result.box.data(), callback->userData);
  return result;
}

void ImageProvider::setCallback(const ImageCallback* record) {
  std::lock_guard<std::mutex> lock(mutex);
  callback = record;
}

int32_t ImageProvider::renderDepth(const Camera& camera, const std::array<float, 6>& box,
                                   const EdgeRenderParameters& parameters, ImageZBuffer& depth) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!callback) throw InternalError("ExternalRendering::ImageProvider: No external callback function was set.");
  const IntrinsicData& intrinsics = camera.getIntrinsicData();
  const NearFarPlanes planes = computeNearFarPlanes(camera, box, 1.0f / parameters.metric);
  const std::array<float, 16> projection = makeGLProjectionMatrix(intrinsics, planes);
  const std::array<float, 16> view = makeGLViewMatrix(camera.getExtrinsicData());
  const uint32_t width = intrinsics.getWidth(), height = intrinsics.getHeight();

  depth.setCamera(camera, planes.nearPlane, planes.farPlane);
  depth.allocate(width, height);
  depth.setFormat(LINEAR_DEPTH);

  const EdgeThresholds thresholds = makeEdgeThresholds(parameters);
  float* pixels = depth.getPixels() ? &depth.getPixels()->value : nullptr;
  return callback->function(thresholds.laplace, thresholds.normal, thresholds.colorEdge, pixels, projection.data(),
                            view.data(), width, height, callback->userData);
}

}  // namespace KRV::ExternalRendering
