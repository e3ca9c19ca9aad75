#pragma once

// What both creators hand to the renderers and the contour extraction, made
// from the creator settings of a request.

#include <limits>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVBoxTypes.h"
#include "DataBases/Camera/KRVCamera.h"
#include "EdgeAndDepthTracking/KRVCorrespondencyCreator.h"
#include "EdgeTracker/KRVDepthContourLineModel.h"
#include "Rendering/KRVEdgeRenderParameters.h"

namespace KRV::EdgeAndDepthTracking {

/// {sampleDensity, 5 points, 1.5 pixels, depth jumps of 50 over the metric,
/// segments centred on the points, with line fit}.
KW_EXPORT DepthContourParameters makeContourExtractionParameters(const CorrespondencyCreator::Configuration& settings);

KW_EXPORT EdgeRenderParameters makeEdgeRenderParameters(const CorrespondencyCreator::Configuration& settings);

/// The settings of one request for `camera`'s view of `box`: with
/// fitRenderSizeToObject, lineModelRenderSize (and, when asked, sampleDensity)
/// for the object's projected size; otherwise the settings as they are.
KW_EXPORT CorrespondencyCreator::Configuration fitSettingsToView(const Camera& camera, const FloatBox& box,
                                                                 const CorrespondencyCreator::Configuration& settings);

/// The request camera fitted to the scene box for a square rendering of
/// lineModelRenderSize pixels (zoom at least 0.8, no upper bound); same pose.
KW_EXPORT Camera makeRenderCamera(const Camera& camera, const FloatBox& box,
                                  const CorrespondencyCreator::Configuration& settings);

}  // namespace KRV::EdgeAndDepthTracking
