#pragma once

// LMOMMarkerAlign: the marker-alignment problem of the dense optimiser
// LMOptimizer<2u>. Its parameters are one similarity [s, R (row-major), t]
// that places a marker's samples in the world; each measurement is one
// detected corner, its record the observing frame's camera pose [Rc (9),
// tc (3)] and the corner's sample X (3). The prediction is the pinhole
// projection of u = Rc (s R X + t) + tc; the update adds ds and dt and
// turns R from the left by the Rodrigues rotation of the step.

#include <cstdint>
#include <vector>

#include "Base/KRVExport.h"
#include "LMOptimization/KRVLMOptimizerModelBase.h"
#include "Math/OXMMatrixF.h"
#include "SparseFrameHistory/KRVSFHEntityFeatureT.h"
#include "SparseFrameHistory/KRVSFHContainerItem.h"

namespace KRV {

class KW_EXPORT LMOMMarkerAlign : public LMOptimizerModelBase {
 public:
  /// nParams 13, nDof 7, measDim 2, recordSize 15.
  LMOMMarkerAlign();
  ~LMOMMarkerAlign() override;

  void predict(const double* params, const double* record, double* prediction) override;
  bool predictWithJacobian(const double* params, const double* record, double* prediction,
                           double* jacobian) override;
  void updateParameters(const double* update, double* params) override;

  /// Fills the problem from the marker's observations: the parameters from
  /// its sRt; four measurements per observation with solution 1 whose frame
  /// pose is valid and whose first four corners are all valid (the corner
  /// points taken with w = 1), and its frame id.
  void setMarkerData(const SFHContainerItem<SFHMarkerEntityFeature>& marker,
                     const OXM::Math::MatrixF<double, 3, 3>& K);

  std::vector<int32_t> frameIds;
  double fx = 0.0, fy = 0.0, cx = 0.0, cy = 0.0;
};

}  // namespace KRV
