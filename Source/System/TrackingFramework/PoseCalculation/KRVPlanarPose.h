#pragma once

// Camera pose from 2-D/3-D correspondences of (nearly) planar model points:
// the points are mapped into a normalised frame of their plane, the
// plane-to-image homography is estimated linearly (DLT on its 9 x 9 normal
// matrix), the intrinsics are removed and the result is decomposed into the
// two physically possible rotation-translation pairs, which are carried back
// into model coordinates. The first solution is the one whose plane normal is
// closer to the viewing axis.

#include <utility>
#include <vector>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "Math/KRVCollineation.h"
#include "Math/KRVEuclideanTransform.h"
#include "Math/KRVSimilarityTransform.h"
#include "Math/OXMVectorF.h"

namespace KRV {

using PoseSolutions = std::pair<EuclideanTransform, EuclideanTransform>;

/// Both solutions, valid when the decomposition succeeded. Fewer than 4
/// model points give two identity poses marked invalid; so does a 2-D list
/// shorter than the 3-D list (with an ERROR line).
KW_EXPORT PoseSolutions computePoseFromHomography(const std::vector<OXM::Math::VectorF<double, 3>>& points3D,
                                                  const std::vector<OXM::Math::VectorF<double, 3>>& points2D,
                                                  const IntrinsicData& intrinsics, double normalisationScale);

namespace PoseAlgorithms::Planar {

/// Maps the points onto the plane z = 1 of a frame centred on their centroid
/// with a spread of about `normalisationScale`: q = T(p).
KW_EXPORT void normalizePlanePoints(const std::vector<OXM::Math::VectorF<double, 3>>& points3D,
                                    SimilarityTransform& transform,
                                    std::vector<OXM::Math::VectorF<double, 3>>& planePoints,
                                    double normalisationScale);
/// The homography from plane points (x, y) to image points (u, v), H33 > 0.
KW_EXPORT Collineation estimateHomography(const std::vector<OXM::Math::VectorF<double, 3>>& planePoints,
                                          const std::vector<OXM::Math::VectorF<double, 3>>& points2D);
/// The two poses of G = K^-1 H. False (with an ERROR line, outputs
/// unchanged) when the middle singular value is exactly zero (collinear
/// points), or when the decomposition fails or gives non-finite values.
KW_EXPORT bool decomposeHomography(const Collineation& g, EuclideanTransform& first, EuclideanTransform& second);

}  // namespace PoseAlgorithms::Planar

}  // namespace KRV
