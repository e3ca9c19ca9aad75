#pragma once

// Pose and straight-line translation motion from model edges seen by several
// cameras over several time steps: one rotation R, a translation t and a
// motion vector m, the object's translation at step k being t + s_k m. Each
// line control point of camera i at step k contributes the signed distance
// of its best edge hypothesis from the projected model edge, in pixels.
//
// The per-step scalars s_k are the first parameter group (eliminated), the
// motion pose (R, t, m; nine increments) the second (reduced). Every block
// comes from the optimiser's memory pool: 45 doubles for the motion pose, 3
// per step, 18 per camera, 60 per (camera, step) and 6 + 2 per hypothesis
// for each correspondence; a full pool grows by a further block.

#include <cstdint>
#include <memory>
#include <vector>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "DataBases/KRVDataTemplate.h"
#include "LMOptimization/KRVPseudoContiguousMemoryPool.h"
#include "SBA/KRVSparseLMOptimizer2.h"
#include "TrackingFramework/Correspondency/KRVLineControlPointCorrespondency.h"

namespace KRV {

/// Per camera, per time step, the control points that camera saw then.
using MotionCorrespondences = std::vector<std::vector<std::shared_ptr<LineControlPointCorrespondencyContainer>>>;

class KW_EXPORT TranslationMotionLineSLMOptimizer : public SparseLMOptimizer2<1> {
 public:
  TranslationMotionLineSLMOptimizer() = default;
  ~TranslationMotionLineSLMOptimizer() override;

  /// Makes a block of n doubles the pool's current one; size the pool so
  /// before setData.
  void allocateMemory(uint64_t n);

  /// Builds the whole problem. `correspondences` holds one list per camera
  /// of one container per time step; a null container counts as empty.
  /// Correspondences without hypotheses, whose control point lies on or
  /// behind the camera, or whose projected edge has no length at the start
  /// pose get no measurement. Throws InternalError when the per-camera
  /// sequences differ in length or a camera's list has not one container
  /// per step.
  void setData(const std::vector<IntrinsicData>& intrinsics, const MotionCorrespondences& correspondences,
               const std::vector<std::shared_ptr<ExtrinsicData>>& cameraExtrinsics,
               const std::shared_ptr<ExtrinsicData>& pose, const std::shared_ptr<ExtrinsicData>& motion,
               const std::vector<std::shared_ptr<DataT<double>>>& steps);

  /// Appends to the second group; a free block gets the group's next index.
  void setMotionPoseParameter(std::shared_ptr<OptimizationParameter> parameter);
  /// Appends to the first group likewise.
  void addStepParameter(std::shared_ptr<OptimizationParameter> parameter);
  std::shared_ptr<OptimizationParameter> getMotionPoseParameter() const;
  std::shared_ptr<OptimizationParameter> getStepParameter(std::size_t k) const;

  /// The pose (R, t), the motion's translation (m) and s_k into the k-th
  /// step value, for the listed steps that have a parameter.
  void getResult(ExtrinsicData& pose, ExtrinsicData& motion,
                 const std::vector<std::shared_ptr<DataT<double>>>& steps) const;

 private:
  PseudoContiguousMemoryPool pool_;
};

/// Makes the blocks and measurements of the motion problem from a pool.
class KW_EXPORT TranslationMotionLineSLMFactory {
 public:
  TranslationMotionLineSLMFactory() = default;
  explicit TranslationMotionLineSLMFactory(PseudoContiguousMemoryPool* pool) : pool_(pool) {}
  virtual ~TranslationMotionLineSLMFactory() = default;

  /// Adds one measurement over (step, motion pose) with one candidate of
  /// weight 1 per hypothesis; true.
  virtual bool createMeasurement(const LineControlPointCorrespondency& correspondence,
                                 const std::shared_ptr<OptimizationParameter>& step,
                                 const std::shared_ptr<OptimizationParameter>& motionPose, double* projection,
                                 double* derivative, std::vector<std::shared_ptr<OptimizationMeasurementT<1>>>& result);

  void setMemoryPool(PseudoContiguousMemoryPool* pool) { pool_ = pool; }
  double* requestMemory(uint64_t n) { return pool_->requestMemory(n); }

  /// Values R (9), t (3), m (3) with backup and secondary backup; id 0,
  /// free dimension 9.
  std::shared_ptr<OptimizationParameter> createMotionPoseParameter(const EuclideanTransform& pose,
                                                                   const ExtrinsicData::Vector3& motion);
  /// s with backups; id 1, free dimension 1.
  std::shared_ptr<OptimizationParameter> createStepParameter(const DataT<double>& step);
  /// Rc (9) and tc (3).
  double* createCameraBlock(const ExtrinsicData& extrinsic);
  /// K's fx, skew, cx, fy, cy and 1.
  double* createIntrinsicBlock(const IntrinsicData& intrinsic);
  /// The control point X (3) and the edge direction d (3).
  double* createControlPointBlock(const LineControlPointCorrespondency& correspondence);

 private:
  PseudoContiguousMemoryPool* pool_ = nullptr;
};

namespace MotionLine {

/// P = K [Rc R | Rc (t + s m) + tc]: inputs camera block, motion-pose
/// values, s, intrinsic block; output the 3 x 3 part row-major, then the
/// last column.
KW_EXPORT void computeMotionProjection(const double** inputs, double* P);
/// The 48 derivatives of P at zero increment: dP[e]/d omega_j at 3e + j
/// (e < 9), then dP[9 + r]/dq_c at 27 + 7r + c for q = (tau, mu, s).
KW_EXPORT void computeMotionProjectionDerivative(const double** inputs, double* D);
/// The signed pixel distance of the candidate from the tangent of the
/// projected edge at the projected control point. data: P, D, control point.
KW_EXPORT void computeMotionLineDistance(const double* step, const double* motionPose, void** data,
                                         const double* candidate, double* error);
/// Its derivative by s (into jacobianStep) and by the nine motion-pose
/// increments (into jacobianPose).
KW_EXPORT void computeMotionLineJacobian(const double* step, const double* motionPose, void** data,
                                         const double* candidate, double* jacobianStep, double* jacobianPose);
/// Update R <- Rod(omega) R, t <- t + tau, m <- Rod(mu) m.
KW_EXPORT void updateMotionPose(const double* increment, double* values, void** data);
/// |t|^2 + 4.934802532196045.
KW_EXPORT void motionPoseMagnitude(const double* values, double* out);
KW_EXPORT void updateStep(const double* increment, double* values, void** data);
/// s itself.
KW_EXPORT void stepMagnitude(const double* values, double* out);

}  // namespace MotionLine

}  // namespace KRV
