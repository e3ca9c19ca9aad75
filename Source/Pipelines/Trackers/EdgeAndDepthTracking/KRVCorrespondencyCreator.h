#pragma once

// The maker of a scene's line model for one camera view: the line control
// points along the visible model edges and, for depth tracking, oriented 3D
// surface points. Implementations render the scene themselves or ask the host
// for a rendering; the creation-and-caching owner calls them synchronously or
// from its background task, one call at a time.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVCamera.h"
#include "DataBases/KRVOrientedPoint3DContainer.h"
#include "TrackingFramework/Base/KRVModelMap.h"
#include "TrackingFramework/Correspondency/KRVLineControlPointCorrespondency.h"

namespace KRV::EdgeAndDepthTracking {

class KW_EXPORT CorrespondencyCreator {
 public:
  /// The line model of one view.
  struct TrackingCorrespondencies {
    LineControlPointCorrespondencyContainer correspondences;
    /// Null when no points were made.
    std::shared_ptr<DataT__OrientedPoint3DContainer> orientedPoints;
    /// The camera of the request (not the render camera).
    Camera camera;
  };

  /// What to render: the scene's models (the entries share their geometry,
  /// so a copy is cheap and a background task can own one) and the cameras
  /// of the request, in order.
  struct SceneView {
    ModelMap renderModels;
    std::vector<Camera> cameras;
  };

  /// Creator settings, filled from the model-tracker configuration.
  struct Configuration {
    double laplaceThreshold = 5.0;
    double normalThreshold = 1000.0;
    double textureColorSensitivity = 0.0;
    /// Millimetres per model unit.
    float metric = 1.0f;
    /// Side of the square line-model rendering in pixels; with
    /// fitRenderSizeToObject the largest side.
    int64_t lineModelRenderSize = 1024;
    /// Render each view at a size suited to the object's projected size
    /// (3.5 render pixels per image pixel of the object, at least 256,
    /// at most lineModelRenderSize): the render dominates the creation time.
    bool fitRenderSizeToObject = false;
    /// With fitRenderSizeToObject: sampleDensity follows the size actually
    /// rendered, max(5, trunc(size * 5 / 640)), so that the control points
    /// keep their spacing in the image.
    bool sampleDensityFromRenderSize = false;
    bool enableEdgeFilter = true;
    bool useDepthTracking = false;
    /// Pixels of contour length per control point; by default
    /// max(5, trunc(lineModelRenderSize * 5 / 640)).
    int32_t sampleDensity = 8;
    bool useExternalEdgeShader = false;
    bool verifyLaplaceResult = false;
    /// Set for debug level 2.
    bool debugOutput = false;
  };

  virtual ~CorrespondencyCreator() = default;

  /// The line model of `camera`'s view of the scene; nothing when a provider
  /// reported failure. Exceptions of the renderers and providers pass.
  virtual std::optional<TrackingCorrespondencies> createCorrespondencies(const SceneView& scene, const Camera& camera,
                                                                         const Configuration& configuration) = 0;

  /// Does ahead what the first request for these models would pay once
  /// (for a renderer: its targets, the driver's shader programs and the
  /// models' buffers on the device), so that the first frame only renders.
  /// Nothing by default; exceptions of the renderers pass.
  virtual void prepare(const ModelMap& /*models*/, const Configuration& /*configuration*/) {}
};

}  // namespace KRV::EdgeAndDepthTracking
