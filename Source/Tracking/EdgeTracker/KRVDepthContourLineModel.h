#pragma once

// A line model from a rendered depth image: the zero crossings of the signed
// depth values are traced as contours over the pixel grid, cut into straight
// pieces (or sampled at fixed point counts) and turned into line control
// points with their 3D position and direction.

#include <cstdint>

#include "Base/KRVExport.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVImageZBuffer.h"
#include "TrackingFramework/Correspondency/KRVLineControlPointCorrespondency.h"

namespace KRV {

struct DepthContourParameters {
  /// Pixel distance between control points of a straight piece, or the point
  /// count between samples without line fit.
  int32_t sampleSpacing = 5;
  /// Contours with this many points or fewer are dropped.
  int32_t minContourPoints = 5;
  /// Largest pixel distance of a contour point from its piece's chord.
  float maxLineDeviation = 1.5f;
  /// Largest depth change between consecutive contour points, over depthScale.
  float maxDepthStep = 50.0f;
  float depthScale = 1000.0f;
  /// Visualisation segments of one step centred on each point, else the piece.
  bool centredSegments = true;
  bool sampleWithoutLineFit = false;
};

/// Writes into `depth`: its border and every traced pixel become 0. The
/// model-id image (one id per pixel, same size) is optional. Throws
/// InternalError "Unsupported image type." for anything but an ImageZBuffer.
KW_EXPORT LineControlPointCorrespondencyContainer extractDepthContourLineModel(Image& depth, const ImageGREY32* modelIDs,
                                                                               const DepthContourParameters& parameters);

}  // namespace KRV
