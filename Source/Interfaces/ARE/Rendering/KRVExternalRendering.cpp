/*
 * Calls the host's registered functions on behalf of the tracker, one provider per kind of
 * callback. Each call takes the provider's mutex, announces itself in the callback table and then
 * enters the host function, so setting a handle from another thread waits until that function has
 * returned.
 */
#include "Rendering/KRVExternalRendering.h"

#include "Base/KRVException.h"
#include "ImageProcessing/KRVGLProjection.h"

namespace KRV::ExternalRendering {

void BoundingBoxProvider::setHandle(CallbackHandle newHandle) {
  std::lock_guard<std::mutex> lock(mutex);
  handle = newHandle;
}

CallbackHandle BoundingBoxProvider::getHandle() const {
  std::lock_guard<std::mutex> lock(mutex);
  return handle;
}

BoundingBoxResult BoundingBoxProvider::getBoundingBox() {
  std::lock_guard<std::mutex> lock(mutex);
  // Must live until the host function has returned, as it keeps the registration from being
  // removed meanwhile. Being declared after the lock, it is destroyed before the mutex is
  // released.
  const CallbackCall call = CallbackCall::begin<BoundingBoxCallback>(handle);
  if (!call) throw InternalError("ExternalRendering::BoundingBoxProvider: No external callback function was set.");
  // The box starts as six zeros, which remain if the host writes nothing.
  BoundingBoxResult result{0, {}};
  result.status = call.boundingBox().function(result.box.data(), call.boundingBox().userData);
  return result;
}

void ImageProvider::setHandle(CallbackHandle newHandle) {
  std::lock_guard<std::mutex> lock(mutex);
  handle = newHandle;
}

CallbackHandle ImageProvider::getHandle() const {
  std::lock_guard<std::mutex> lock(mutex);
  return handle;
}

int32_t ImageProvider::renderDepth(const Camera& camera, const std::array<float, 6>& box,
                                   const EdgeRenderParameters& parameters, ImageZBuffer& depth) {
  std::lock_guard<std::mutex> lock(mutex);
  const CallbackCall call = CallbackCall::begin<ImageCallback>(handle);
  if (!call) throw InternalError("ExternalRendering::ImageProvider: No external callback function was set.");
  const ImageCallback& callback = call.image();
  const IntrinsicData& intrinsics = camera.getIntrinsicData();
  const NearFarPlanes planes = computeNearFarPlanes(camera, box, 1.0f / parameters.metric);
  const std::array<float, 16> projection = makeGLProjectionMatrix(intrinsics, planes);
  const std::array<float, 16> view = makeGLViewMatrix(camera.getExtrinsicData());
  const uint32_t width = intrinsics.getWidth(), height = intrinsics.getHeight();

  depth.setCamera(camera, planes.nearPlane, planes.farPlane);
  depth.allocate(width, height);
  depth.setFormat(LINEAR_DEPTH);

  const EdgeThresholds thresholds = makeEdgeThresholds(parameters);
  // Taken after allocate, which determines the pixel memory. Without pixels the host receives
  // null.
  float* pixels = depth.getPixels() ? &depth.getPixels()->value : nullptr;
  // The matrix pointers refer to local arrays, so the host may use them only during this call.
  return callback.function(thresholds.laplace, thresholds.normal, thresholds.colorEdge, pixels, projection.data(),
                           view.data(), width, height, callback.userData);
}

}  // namespace KRV::ExternalRendering
