#pragma once

// How much of a model changes sides between two camera poses: the image area,
// at the second pose, of the triangles that face one camera centre and turn
// away from the other. A line model rendered at the first pose has no edges
// for a face that has turned into view since (and keeps a silhouette that is
// now a crease), so the edge search pairs its points with the wrong image
// edges; this measure tells the tracking step when a line model rendered at
// the pose just found is worth a second pass.

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "Math/KRVEuclideanTransform.h"
#include "TrackingFramework/Base/KRVModelMap.h"

namespace KRV::EdgeAndDepthTracking {

/// The summed projected area in pixels, under `intrinsics` and the camera
/// pose `current` (camera from scene), of the triangles of the enabled
/// non-occluding models whose facing differs between the camera centres of
/// `rendered` and `current`. Occlusion is not considered. 0 when either pose
/// is invalid.
KW_EXPORT double facingChangeArea(const ModelMap& sceneModels, const EuclideanTransform& rendered,
                                  const EuclideanTransform& current, const IntrinsicData& intrinsics);

/// The share of the image, 0.01 %, that changing faces must cover before a
/// new line model is made: about 30 pixels at 640 x 480, a box face turned
/// half a degree past edge-on.
inline constexpr double kFacingChangeImageShare = 1e-4;

}  // namespace KRV::EdgeAndDepthTracking
