#pragma once

// Further templates of a rendered view, centred on textured spots: places
// whose gradients point in at least two clearly different directions
// (corners, crossings), which match well under viewpoint changes. The spots
// are the windows where a probe template accepting every orientation scores
// at least a quarter of the cells against the view's own descriptor image
// and whose orientations are spread.

#include <vector>

#include "Base/KRVExport.h"
#include "DOTTracker/KRVDOTTemplateContainer.h"
#include "DataBases/Camera/KRVCamera.h"
#include "DataBases/KRVImageZBuffer.h"
#include "ImageProcessing/KRVImageHelper.h"
#include "Math/OXMVectorF.h"

namespace KRV {

/// The centres (in view pixels) of up to three spots: windows of the sorted
/// probe matches at least 7 pixels inside the view (with the 154-pixel grid
/// and 7 more pixels inside the right and bottom border), at least 38 pixels
/// from every spot taken before in both directions, whose orientation
/// histogram passes the spread test.
KW_EXPORT std::vector<OXM::Math::VectorF<double, 2>> findCornerCenters(const GradientImages& view);

/// Learns one template at each spot of `view` (class 0, with the depth of
/// the rendered view there) and adds the valid ones to `container`, which is
/// not clustered.
KW_EXPORT void createCornerTemplates(DOTTemplateContainer& container, const GradientImages& view,
                                     const ImageZBuffer& depth, const Camera& camera, bool useReliabilityFlag);

}  // namespace KRV
