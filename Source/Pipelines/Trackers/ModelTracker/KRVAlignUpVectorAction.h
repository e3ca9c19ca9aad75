#pragma once

// Up-vector alignment of rotationally symmetric models: a pose estimated for
// a model without a defined rotation about its symmetry axis can come out
// tilted. The correction turns the model about its symmetry centre by the
// smallest rotation that makes its up axis, seen in the world, point along
// the world's up direction.

#include "Base/KRVExport.h"
#include "Math/KRVEuclideanTransform.h"
#include "Math/KRVSimilarityTransform.h"
#include "ModelTracker/KRVModelTrackerConstraint.h"

namespace KRV::AlignUpVectorAction {

/// `cameraFromModel` corrected so that the model's "up_model" axis maps onto
/// "up_world" through `cameraFromWorld`, turned about "center_model" (whose
/// camera position stays); scale and valid flag are kept. A constraint other
/// than the one-axis rotation returns the pose unchanged. Up vectors that are
/// not of unit length are logged at ERROR on every call and used as they are.
KW_EXPORT SimilarityTransform rotateToAlignUpVector(const SimilarityTransform& cameraFromModel,
                                                    const EuclideanTransform& cameraFromWorld,
                                                    const ModelTrackerConstraint& constraint);

}  // namespace KRV::AlignUpVectorAction
