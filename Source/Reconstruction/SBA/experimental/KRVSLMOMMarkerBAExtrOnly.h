#pragma once

// SLMOMMarkerBAExtrOnly: marker bundle adjustment with rigid markers for the
// sparse optimiser. A blocks are markers (12 values: rotation matrix row by
// row, translation; a 13th value is ignored), B blocks frame cameras (the
// same layout); both are updated by a rotation vector and a translation
// step. C block: the sample in marker coordinates; D block: fx, fy, cx, cy.
//
// Two ways to fill it: setSFHData takes the whole history (FIXED markers
// last, as anchors); setSFHSingleMarkerData takes one ALIGNED marker with the
// BUNDLED or FIXED markers seen beside it, which are held fixed, and the
// frames in which it is seen together with one of them.

#include <cstdint>
#include <memory>
#include <vector>

#include "Base/KRVExport.h"
#include "SBA/KRVSparseLMOptimizerModelBase.h"
#include "SparseFrameHistory/KRVSFHContainerItem.h"

namespace KRV {

class SparseFrameHistory;

class KW_EXPORT SLMOMMarkerBAExtrOnly : public SparseLMOptimizerModelBase {
 public:
  /// A link of a frame's relation map.
  using Link = SFHRelationMap::iterator;

  /// dimA 6, dimB 6.
  SLMOMMarkerBAExtrOnly();
  ~SLMOMMarkerBAExtrOnly() override;

  void computePrediction(const double* a, const double* b, double* prediction, const double* c,
                         const double* d) override;
  bool computePredictionAndJacobians(const double* a, const double* b, double* prediction, double* JA, double* JB,
                                     const double* c, const double* d) override;
  void updateParametersA(const double* increment, double* block) override;
  void updateParametersB(const double* increment, double* block) override;
  void computeParameterNorms(double& normA, double& normB) override;

  /// Rebuilds the whole problem from the history. With `ignoreOutliers`,
  /// relations tagged 2 (outlier) or more are left out.
  void setSFHData(std::shared_ptr<SparseFrameHistory> sfh, bool ignoreOutliers);
  /// Writes every marker (scale 1) and frame camera back; true.
  bool getSFHData(std::shared_ptr<SparseFrameHistory> sfh);

  /// The problem of the marker of `link` (a marker relation link of a
  /// frame) against its anchors. With `ignoreOutliers`, the marker's
  /// relations tagged above 1 select no frame and those tagged above 0 give
  /// no measurement; an anchor counts only with tag 0.
  void setSFHSingleMarkerData(Link link, bool ignoreOutliers);
  /// Writes the adjusted marker (block 0) into the marker of `link` and
  /// makes it BUNDLED unless FIXED; false (nothing written) when the link's
  /// feature is not that marker or the last set-up kept no marker.
  bool getSFHSingleMarkerData(Link link);
  /// With `verbose`, the summed pixel error of the adjusted marker per four
  /// measurements (one frame's corners).
  void printSFHSingleMarkerErrors();

  std::vector<uint32_t> frameIds;
  std::vector<uint32_t> markerIds;
  bool verbose = false;
};

}  // namespace KRV
