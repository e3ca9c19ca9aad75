#include "EdgeAndDepthTracking/KRVCorrespondencyCreatorRendering.h"

#include <algorithm>
#include <cmath>

#include "EdgeAndDepthTracking/KRVCorrespondencyCreatorConfiguration.h"
#include "Reconstruction/KRVOrientedPointsFromDepth.h"

namespace KRV::EdgeAndDepthTracking {

namespace {

FloatBox toFloatBox(const ARE::BoundingBox& box) { return {box[0], box[1], box[2], box[3], box[4], box[5]}; }

/// The renderer draws through the OpenGL view (x right, y up, looking along
/// -z), so its normals are in that frame; the oriented points read normals in
/// the camera frame (y down, looking along +z). Turning y and z over carries
/// one into the other. Without it the normals the oriented points turn
/// towards the camera come out mirrored in x wherever a face is not seen
/// straight on in x.
void toCameraFrameNormals(Image3Df& normals) {
  Pixel3Df* pixel = normals.getPixels();
  for (uint64_t i = 0, n = uint64_t(normals.getWidth()) * normals.getHeight(); i < n; ++i) {
    pixel[i].y = -pixel[i].y;
    pixel[i].z = -pixel[i].z;
  }
}

}  // namespace

void CorrespondencyCreatorRendering::prepare(const ModelMap& models, const Configuration& configuration) {
  const ARE::BoundingBox zoomBox = computeZoomBoundingBox(models);
  if (!ARE::isValidBoundingBox(zoomBox)) return;
  const FloatBox box = toFloatBox(zoomBox);
  // A 640 x 480 camera two box diagonals in front of the box's centre: the
  // object covers about a third of the image, as a tracked one does.
  const double dx = double(box.maxX) - box.minX, dy = double(box.maxY) - box.minY, dz = double(box.maxZ) - box.minZ;
  const double diagonal = std::max(std::sqrt(dx * dx + dy * dy + dz * dz), 1e-6);
  const OXM::Math::VectorF<double, 3> translation(-(double(box.minX) + box.maxX) / 2.0,
                                                  -(double(box.minY) + box.maxY) / 2.0,
                                                  -(double(box.minZ) + box.maxZ) / 2.0 + 2.0 * diagonal);
  const EuclideanTransform pose(translation, EuclideanTransform::identity().getRotation(), true);
  const Camera camera(IntrinsicData::makeGuessed(Resolution(640, 480)), pose);
  SceneView scene{models, {camera}};
  Configuration settings = configuration;
  settings.debugOutput = false;
  createCorrespondencies(scene, camera, settings);
}

CorrespondencyCreatorRendering::CorrespondencyCreatorRendering() = default;
CorrespondencyCreatorRendering::~CorrespondencyCreatorRendering() = default;

std::optional<CorrespondencyCreator::TrackingCorrespondencies> CorrespondencyCreatorRendering::createCorrespondencies(
    const SceneView& scene, const Camera& camera, const Configuration& requested) {
  // Models that are enabled, no occluders and not ignored for zooming; the
  // box stays inverted without any.
  const FloatBox box = toFloatBox(computeZoomBoundingBox(scene.renderModels));
  const Configuration configuration = fitSettingsToView(camera, box, requested);
  const Camera renderCamera = makeRenderCamera(camera, box, configuration);

  const LineControlPointCorrespondencyContainer lines(scene.renderModels, camera);

  std::unique_ptr<ImageGREY> debugImage;
  if (configuration.debugOutput) debugImage = std::make_unique<ImageGREY>();

  EdgeRenderOutputs outputs;
  outputs.edgeDepth = &edgeImage;
  outputs.modelIDs = &modelIDImage;
  outputs.edgeDebug = debugImage.get();
  if (configuration.useDepthTracking) {
    outputs.normals = &normalImage;
    outputs.depth = &depthImage;
  }
  if (!lines.empty()) {
    outputs.depth = &depthImage;
    outputs.occluderDepth = &occluderDepthImage;
  }
  EdgeShaderRenderer& renderer = configuration.verifyLaplaceResult ? verifyingRenderer : plainRenderer;
  // Without a render the reused images still hold the previous request's
  // line model: answer nothing rather than a model of another view.
  if (!renderer.renderOneFrame(outputs, renderCamera, scene.renderModels, makeEdgeRenderParameters(configuration)))
    return std::nullopt;

  if (configuration.enableEdgeFilter) edgeFilter.removeCrowdedEdges(edgeImage, 7, 0.15f, 1.0);

  TrackingCorrespondencies result;
  result.correspondences =
      extractDepthContourLineModel(edgeImage, &modelIDImage, makeContourExtractionParameters(configuration));

  if (configuration.useDepthTracking) {
    toCameraFrameNormals(normalImage);
    result.orientedPoints =
        std::make_shared<DataT__OrientedPoint3DContainer>(computeOrientedPoints(depthImage, normalImage));
    result.orientedPoints->updateTimestamp();
  }

  if (!lines.empty()) {
    // Depth images the render left empty pass every point.
    const ImageZBuffer empty;
    const ImageZBuffer& occluders = outputs.occluderDepth && occluderDepthImage.getPixelCount() > 0 &&
                                            !scene.renderModels.getOccluderNodes().empty()
                                        ? occluderDepthImage
                                        : empty;
    const LineControlPointCorrespondencyContainer visible =
        filterVisibleCorrespondences(lines, depthImage, occluders, renderCamera);
    for (const LineControlPointCorrespondency& point : visible) result.correspondences.push_back(point);
  }
  result.camera = camera;
  return result;
}

}  // namespace KRV::EdgeAndDepthTracking
