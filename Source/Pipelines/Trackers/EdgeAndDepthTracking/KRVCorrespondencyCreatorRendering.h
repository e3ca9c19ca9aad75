#pragma once

// The line-model creator that renders the scene itself with the SDK's edge
// renderer: the model contours are extracted from the signed edge-depth
// image (after the edge density filter), the visible line primitives of the
// models are appended, and for depth tracking oriented surface points are
// taken from the depth and normal images. The render targets, the filter's
// buffers and the renderers are reused from request to request, so one
// creator serves one call at a time.

#include <memory>
#include <optional>

#include "Base/KRVExport.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVImageZBuffer.h"
#include "EdgeAndDepthTracking/KRVCorrespondencyCreator.h"
#include "ImageProcessing/KRVEdgeDensityFilter.h"
#include "Rendering/KRVEdgeShaderRenderer.h"

namespace KRV::EdgeAndDepthTracking {

class KW_EXPORT CorrespondencyCreatorRendering : public CorrespondencyCreator {
 public:
  CorrespondencyCreatorRendering();
  ~CorrespondencyCreatorRendering() override;

  /// Nothing when the renderer cannot render the view (no renderer, or a
  /// camera pose that is not valid).
  std::optional<TrackingCorrespondencies> createCorrespondencies(const SceneView& scene, const Camera& camera,
                                                                 const Configuration& configuration) override;
  /// One line model of the models seen straight on from in front of their
  /// box, at the render size a 640 x 480 camera would get for them; the
  /// result is dropped. Nothing when no model is enabled.
  void prepare(const ModelMap& models, const Configuration& configuration) override;

 private:
  /// With verifyLaplaceResult.
  EdgeShaderRenderer verifyingRenderer{true};
  EdgeShaderRenderer plainRenderer{false};
  ImageZBuffer edgeImage;
  EdgeDensityFilter edgeFilter;
  Image3Df normalImage;
  ImageGREY32 modelIDImage;
  ImageZBuffer depthImage;
  ImageZBuffer occluderDepthImage;
};

}  // namespace KRV::EdgeAndDepthTracking
