#pragma once

// SLMOM2StereoCalibration: the multi-camera calibration problem on the
// sparse optimiser with line search. One frame history per camera (camera 0
// the reference); frames with the same id were taken at the same moment,
// entity features with the same id are the same target point.
//
// This part holds the problem's settings and the helpers of its set-up:
// the table of target points over all histories, the 21-value camera block
// (pose, fx, fy, cx, cy, k1, k2, p1, p2, k3) and the camera link graph that
// gives every camera an initial pose relative to camera 0.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "LMOptimization/KRVPseudoContiguousMemoryPool.h"
#include "SBA/KRVSparseLMOptimizer2.h"
#include "experimental/KRVRelativeTransformGraph.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"

namespace KRV {

class KW_EXPORT SLMOM2StereoCalibration : public SparseLMOptimizer2<2> {
 public:
  using Histories = std::vector<std::shared_ptr<SparseFrameHistory>>;
  /// Entity id to its target point (three doubles, owned by the pool or by
  /// `ownedPoints`).
  using PointTable = std::map<int32_t, double*>;

  /// One camera's view of a frame pose: the camera, its frame and the
  /// measurements of that frame.
  struct CameraView {
    uint64_t camera = 0;
    SparseFrameHistory::FramePosition frame;
    std::vector<std::shared_ptr<OptimizationMeasurementT<2>>> measurements;
  };
  using PoseMap = std::map<std::shared_ptr<OptimizationParameter>, std::vector<CameraView>>;
  using MeasurementMap = std::map<const double*, SFHRelationMap::iterator>;

  SLMOM2StereoCalibration();
  ~SLMOM2StereoCalibration() override;

  /// Builds the problem: one 21-value block per camera (pose relative to
  /// camera 0 from the link graph, intrinsics of its first frame), one pose
  /// block per frame id seen with more than minInlierPoints inlier points by
  /// two cameras or more, one measurement per inlier point observation of
  /// those views. Throws std::runtime_error (JSON text) when the cameras
  /// cannot be linked or a history holds no frame.
  void setSFHData(const Histories& histories, bool fixedIntrinsics);

  /// The homogeneous points of all histories by entity id, from the lowest
  /// history holding the id (a repeated id keeps the first point, warned).
  void collectEntityPoints(const Histories& histories, PointTable& table, PseudoContiguousMemoryPool& pool);
  /// The camera block: pose (12), fx, fy, cx, cy, k1, k2, p1, p2, k3.
  static void writeCameraParameters(const EuclideanTransform& pose, const IntrinsicData& intrinsics, double* block);

  /// Links every camera to every other from the frames they share (valid
  /// poses, enough inlier points); throws std::runtime_error with a JSON text
  /// naming the connected components when some cameras stay unlinked.
  void computeRelativeTransformGraph(const Histories& histories, RelativeTransformGraph<EuclideanTransform>& graph);
  /// Inlier homogeneous-point relations of the frame.
  uint64_t countInlierPointMeasurements(const SFHContainerItem<SFHFrame>& frame) const;
  /// The JSON text of an incomplete link graph.
  static std::string incompleteGraphText(const std::vector<std::vector<uint64_t>>& components);

  /// Writes each camera's relative pose and intrinsics (normalised focal
  /// lengths and principal point of its first frame's image size, k1, k2,
  /// p1, p2, k3) into the outputs, and gives the frame of every kept view the
  /// new camera with the target's pose in it; true. All lists by camera.
  bool writeBackResults(const Histories& histories, const std::vector<std::shared_ptr<ExtrinsicData>>& extrinsics,
                        const std::vector<IntrinsicData*>& intrinsics);
  /// Clears the Inlier flag of every observation whose squared residual is
  /// strictly above the bound.
  void tagOutlierMeasurements(double maxSquaredError);
  /// (frame id, mean squared residual) per frame pose.
  void analyseErrors(std::vector<std::pair<int32_t, double>>& errors);

  bool UseMemPool = true;
  bool checkMinInlierPoints = true;
  uint64_t minInlierPoints = 5;
  std::array<double, 9> graphTestPoints = {0, 0, 0, 0, 0, 0.5, 0, 0.5, 0};
  double graphErrorThreshold = 5.0;
  PseudoContiguousMemoryPool memoryPool;
  PoseMap poseMap;
  MeasurementMap measurementMap;
  /// Values and backups allocated outside the pool.
  std::vector<std::unique_ptr<double[]>> ownedBlocks;
  /// Point blocks allocated without the pool.
  std::vector<std::unique_ptr<double[]>> ownedPoints;
};

}  // namespace KRV
