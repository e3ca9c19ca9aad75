/*
 * Answers a request in a chain where each step feeds the next: box, fitted settings, render
 * camera, edge depth image, filter, contours. A failure from either provider ends it without a
 * result. The image and the filter are members reused by later calls, so calls on one object must
 * not overlap.
 */
#include "EdgeAndDepthTracking/KRVCorrespondencyCreatorExternal.h"

#include <utility>

#include "Base/KRVException.h"
#include "EdgeAndDepthTracking/KRVCorrespondencyCreatorConfiguration.h"

namespace KRV::EdgeAndDepthTracking {

CorrespondencyCreatorExternal::CorrespondencyCreatorExternal(
    std::shared_ptr<ExternalRendering::ImageProvider> images,
    std::shared_ptr<ExternalRendering::BoundingBoxProvider> boxes)
    : imageProvider(std::move(images)), boundingBoxProvider(std::move(boxes)) {
  // Checked once here because createCorrespondencies dereferences both without a test.
  if (!imageProvider || !boundingBoxProvider)
    throw InternalError("CorrespondencyCreatorExternal: both external rendering providers are needed");
}

CorrespondencyCreatorExternal::~CorrespondencyCreatorExternal() = default;

std::optional<CorrespondencyCreator::TrackingCorrespondencies> CorrespondencyCreatorExternal::createCorrespondencies(
    const SceneView&, const Camera& camera, const Configuration& requested) {
  const ExternalRendering::BoundingBoxResult box = boundingBoxProvider->getBoundingBox();
  if (box.status == ExternalRendering::kFailure) return std::nullopt;
  const FloatBox fitted{box.box[0], box.box[1], box.box[2], box.box[3], box.box[4], box.box[5]};
  const Configuration configuration = fitSettingsToView(camera, fitted, requested);
  const Camera renderCamera =
      makeRenderCamera(Camera(camera.getIntrinsicData(), camera.getExtrinsicData()), fitted, configuration);
  if (imageProvider->renderDepth(renderCamera, box.box, makeEdgeRenderParameters(configuration), depthImage) ==
      ExternalRendering::kFailure)
    return std::nullopt;

  if (configuration.enableEdgeFilter) edgeFilter.removeCrowdedEdges(depthImage, 7, 0.15f, 1.0);

  TrackingCorrespondencies result;
  // No model ID image is passed, unlike in the rendering creator, since the host supplies only
  // depth.
  result.correspondences =
      extractDepthContourLineModel(depthImage, nullptr, makeContourExtractionParameters(configuration));
  // The request's camera, not the fitted render camera: the tracker compares this pose with later
  // ones to detect faces that changed sides.
  result.camera = camera;
  return result;
}

}  // namespace KRV::EdgeAndDepthTracking
