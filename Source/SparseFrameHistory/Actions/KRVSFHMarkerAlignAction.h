#pragma once

// SFHMarkerAlignAction: brings the LOCAL markers seen in the current frame
// of the history under key 0 into the history's world, once they have been
// observed often enough (MinNumberOfFrames observations, and
// MinNumberOfKeyFrames key frames when that is positive). Three procedures
// estimate the world-from-local similarity from the observations' camera
// poses:
// - alignWithScale (default): a closed-form similarity from all pose pairs,
//   refined by Levenberg-Marquardt over the corners (optionally rejecting a
//   marker whose observations are half outliers);
// - alignNoScale (ScaleFixed): every observation proposes a rigid
//   transform, the one explaining most observations by reprojection wins;
// - alignNoScaleAllSolutions (ScaleFixed, PseudoRansacMethod): the same
//   over both marker pose solutions and both camera solutions of each
//   frame, swapping frame cameras the marker explains better.
// A marker that succeeds becomes ALIGNED; FIXED and non-LOCAL markers are
// never touched. apply returns true on every path.

#include <cstdint>
#include <memory>
#include <vector>

#include "Actions/KRVAction.h"
#include "Attributes/KRVEnum.h"
#include "Base/KRVExport.h"
#include "Math/KRVSimilarityTransform.h"
#include "SparseFrameHistory/KRVSFHEntityFeatureT.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"

namespace KRV {

class Camera;
class SFHMarkerRelationFeature;

class KW_EXPORT SFHMarkerAlignAction : public Action {
 public:
  /// A marker to align: its entity-feature id and typed item.
  struct Candidate {
    int32_t id = -1;
    SFHContainerItem<SFHMarkerEntityFeature> item;
  };

  /// One transform proposed by an observation of alignNoScaleAllSolutions.
  struct alignmentHypothesisData {
    int inlierCount = 0;
    int outlierCount = 0;
    double meanInlierError = 0.0;
    double meanOutlierError = 0.0;
    bool markerFlip = false;
    bool cameraFlip = false;
    std::vector<uint8_t> flipMap;
    int cameraFlipCount = 0;
    std::vector<bool> outlierMap;
    SimilarityTransform transform;
    SFHRelationMap::iterator source;
  };

  SFHMarkerAlignAction();
  ~SFHMarkerAlignAction() override;

  bool init(const ActionScope& scope) override;
  bool apply(const ActionScope& scope) override;
  void write(XMLSupport& xml) const override;
  /// Reads a deprecated numeric LMRobustifierType when the attribute reader
  /// left it without a valid entry.
  void read(XMLSupport& xml) override;

  /// Aligns the admitted LOCAL markers of the frame; true when one succeeded.
  virtual bool alignMarkers(SparseFrameHistory::FramePosition frame);

  bool alignWithScale(Candidate& candidate, SparseFrameHistory::FramePosition frame);
  bool alignNoScale(Candidate& candidate);
  bool alignNoScaleAllSolutions(Candidate& candidate);
  void evaluateHypothesis(alignmentHypothesisData& hypothesis, Candidate& candidate);

 private:
  /// Mean squared residual component of the observation under `T`
  /// (NaN without a residual).
  double observationError(const SFHMarkerRelationFeature& relation, const std::shared_ptr<Marker>& marker,
                          const Camera& camera, const SimilarityTransform& T) const;

  bool alternativeMethod_ = false;
  int32_t minNumberOfFrames_ = 12;
  int32_t minNumberOfKeyFrames_ = -1;
  int32_t lmMaxIter_ = 60;
  double lmInitDampFac_ = 1e-6;
  double lmMinErrDiff_ = 1e-9;
  double lmMinParameterUpdateRatio_ = 1e-20;
  Enum lmRobustifierType_;
  double lmRobustifierThres_ = 0.4;
  int32_t lmMaxFailureCnt_ = 15;
  bool lmExperimentalMinimization_ = true;
  bool lmTagOutliers_ = false;
  double lmOutlierThres_ = 3.0;
  double lmMinInlierRatio_ = 0.4;
  int32_t minNumberInliers_ = 6;
  bool scaleFixed_ = false;
  bool pseudoRansacMethod_ = true;
  bool verbose_ = true;
  bool debugMarker_ = false;
  int32_t debugMarkerID_ = -1;
};

}  // namespace KRV
