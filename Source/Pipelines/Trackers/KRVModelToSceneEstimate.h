#pragma once

// The pose of the calibration cube in a calibrated camera rig: the cube's
// corner observations of all cameras in the chosen frames, from the cameras'
// frame histories, in one robust pose refinement with every camera's
// intrinsics and relative extrinsic held fixed. The frames are taken as
// views of one cube position.

#include <cstdint>
#include <memory>
#include <vector>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "Math/KRVEuclideanTransform.h"
#include "ModelTracker/KRVKLTPoseProblem.h"
#include "TrackingFramework/Correspondency/KRVHomgPointsCorrespondency.h"

namespace KRV {

class MultiViewCubeCalibration_v1;
class SparseFrameHistory;

/// The gathered observations of one estimate: per camera its corners (image
/// point and cube point) and the start pose (rig basis from cube).
struct ModelToSceneObservations {
  std::vector<std::vector<HomgPointsCorrespondency>> perCamera;
  EuclideanTransform start;
};

/// Gathers the frames' corners per camera (a relation without its cube
/// point is left out) and the start pose from the lowest-numbered camera
/// holding a listed frame, from the first such frame in list order:
/// inverse(camera extrinsic) of the frame's camera pose. InternalError
/// "Did not find initial value for `cameraBasisFromModelTransform`" when no
/// history holds any of the frames; InternalError when the lists' lengths
/// differ.
KW_EXPORT ModelToSceneObservations gatherModelToSceneObservations(
    const std::vector<EuclideanTransform>& cameraExtrinsics,
    const std::vector<std::shared_ptr<SparseFrameHistory>>& histories, const std::vector<int>& frameIds);

/// The rig basis from cube over the frames: below 6 corners in all the
/// invalid identity, else the robust refinement's pose, valid when it
/// converged. Cameras whose relative extrinsic is invalid take no part.
KW_EXPORT EuclideanTransform estimateModelToScene(const std::vector<IntrinsicData>& intrinsics,
                                                  const std::vector<EuclideanTransform>& cameraExtrinsics,
                                                  const std::vector<std::shared_ptr<SparseFrameHistory>>& histories,
                                                  const std::vector<int>& frameIds);

/// The node's estimate, as the command "getModelToSceneTransforms" answers it.
KW_EXPORT ExtrinsicData estimateModelToSceneTransform(const MultiViewCubeCalibration_v1& node,
                                                      const std::vector<int>& frameIds);

}  // namespace KRV
