#pragma once

// The line-model creator for hosts that render the tracked object
// themselves: the host reports the object's box and renders a signed edge
// depth image for the fitted render camera through the external rendering
// providers; the contours of that image become the line model. The scene
// view is not read.

#include <memory>
#include <optional>

#include "Base/KRVExport.h"
#include "DataBases/KRVImageZBuffer.h"
#include "EdgeAndDepthTracking/KRVCorrespondencyCreator.h"
#include "ImageProcessing/KRVEdgeDensityFilter.h"
#include "Rendering/KRVExternalRendering.h"

namespace KRV::EdgeAndDepthTracking {

class KW_EXPORT CorrespondencyCreatorExternal : public CorrespondencyCreator {
 public:
  CorrespondencyCreatorExternal(std::shared_ptr<ExternalRendering::ImageProvider> imageProvider,
                                std::shared_ptr<ExternalRendering::BoundingBoxProvider> boundingBoxProvider);
  ~CorrespondencyCreatorExternal() override;

  /// Nothing when either provider answers failure; a provider without a
  /// host callback throws its InternalError.
  std::optional<TrackingCorrespondencies> createCorrespondencies(const SceneView& scene, const Camera& camera,
                                                                 const Configuration& configuration) override;

 private:
  EdgeDensityFilter edgeFilter;
  std::shared_ptr<ExternalRendering::ImageProvider> imageProvider;
  std::shared_ptr<ExternalRendering::BoundingBoxProvider> boundingBoxProvider;
  ImageZBuffer depthImage;
};

}  // namespace KRV::EdgeAndDepthTracking
