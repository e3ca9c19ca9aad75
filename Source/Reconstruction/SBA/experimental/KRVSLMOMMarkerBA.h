#pragma once

// SLMOMMarkerBA: marker bundle adjustment with marker scale for the sparse
// optimiser. A blocks are markers (13 values: scale, rotation matrix row by
// row, translation; marker to world, updated by ds, w, d), B blocks frame
// cameras (12 values: rotation row by row, translation; world to camera,
// updated by w, d). A measurement is the pixel of one marker sample: its C
// block the sample in marker coordinates (3), its D block the intrinsics
// (fx, fy, cx, cy).
//
// setSFHData fills the model from every ALIGNED, BUNDLED and FIXED marker
// and every frame of a history (FIXED markers last, held as anchors);
// getSFHData writes the optimised markers and frame cameras back.

#include <cstdint>
#include <memory>
#include <vector>

#include "Base/KRVExport.h"
#include "SBA/KRVSparseLMOptimizerModelBase.h"

namespace KRV {

class SparseFrameHistory;

class KW_EXPORT SLMOMMarkerBA : public SparseLMOptimizerModelBase {
 public:
  /// dimA 7, dimB 6.
  SLMOMMarkerBA();
  ~SLMOMMarkerBA() override;

  void computePrediction(const double* a, const double* b, double* prediction, const double* c,
                         const double* d) override;
  bool computePredictionAndJacobians(const double* a, const double* b, double* prediction, double* JA, double* JB,
                                     const double* c, const double* d) override;
  void updateParametersA(const double* increment, double* block) override;
  void updateParametersB(const double* increment, double* block) override;
  void computeParameterNorms(double& normA, double& normB) override;

  /// Rebuilds the whole problem from the history; every relation is used.
  void setSFHData(std::shared_ptr<SparseFrameHistory> sfh);
  /// Writes every marker (with its scale) and frame camera back; true.
  bool getSFHData(std::shared_ptr<SparseFrameHistory> sfh);

  /// Frame id of each B block, entity-feature id of each A block.
  std::vector<uint32_t> frameIds;
  std::vector<uint32_t> markerIds;
  bool verbose = false;
};

}  // namespace KRV
