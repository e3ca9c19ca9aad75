// The three estimation procedures of SFHMarkerAlignAction.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

#include "Actions/KRVLMOMMarkerAlign.h"
#include "Actions/KRVSFHMarkerAlignAction.h"
#include "DataBases/Camera/KRVCamera.h"
#include "LMOptimization/KRVLMOptimizer.h"
#include "SparseFrameHistory/KRVSFHMarkerRelationFeature.h"
#include "TrackingFramework/Correspondency/KRVTransformationOfPointCorrespondences.h"

namespace KRV {

namespace {

using Matrix3 = OXM::Math::MatrixF<double, 3, 3>;
using Vector3 = OXM::Math::VectorF<double, 3>;

// Class id under which the relation maps group marker relations; begin, end and count take it to
// restrict a walk to that group.
int32_t relationClass() { return TypeIDResolver::resolveID<SFHInternalItem<SFHMarkerRelationFeature>>(); }

// Gives null when the link holds no marker relation feature, so callers test the result before
// using it.
std::shared_ptr<SFHMarkerRelationFeature> relationOf(const SFHRelationMap::iterator& l) {
  return std::dynamic_pointer_cast<SFHMarkerRelationFeature>(l->second.relationFeature);
}

// Lifts a rigid pose to a similarity of scale 1 and marks it valid, whatever the validity of the
// input; callers check their poses first.
SimilarityTransform rigid(const EuclideanTransform& e) {
  SimilarityTransform s(e, 1.0);
  s.setValid(true);
  return s;
}

// Last step of each successful procedure, called once the new transform is in the marker. The
// correspondences are marked dirty in any case, while a fixed marker keeps its alignment state.
void acceptAligned(Marker& marker) {
  marker.setCorrespondencesDirty();
  if (!marker.isFixed()) marker.setAlignmentState(Marker::ALIGNED);
}

}  // namespace

double SFHMarkerAlignAction::observationError(const SFHMarkerRelationFeature& relation,
                                              const std::shared_ptr<Marker>& marker, const Camera& camera,
                                              const SimilarityTransform& T) const {
  // Residuals 3 and 4 give (9 + 16) / 2 = 12.5. The result is a squared quantity, which is why
  // callers compare it with the square of LMOutlierThres. An empty residual list gives 0.0 / 0.0,
  // a NaN, which callers must count as an outlier.
  const std::vector<double> r = relation.computeResiduals(marker, camera, &T);
  double sum = 0.0;
  for (double v : r) sum += v * v;
  return sum / double(r.size());
}

// Pairs the marker's pose in each observation with that frame's camera pose, estimates a start
// transform from all pairs, writes it into the marker and refines it with the optimizer. The
// marker counts as aligned only if the optimizer succeeds and the outlier analysis, where it
// applies, does not reject the result.
bool SFHMarkerAlignAction::alignWithScale(Candidate& candidate, SparseFrameHistory::FramePosition frame) {
  const int32_t rClass = relationClass();
  const std::shared_ptr<Marker>& marker = candidate.item.item->getEntity();
  auto& links = *candidate.item.relationMap;
  std::vector<Matrix3> qR, cR;
  std::vector<Vector3> qT, cT;
  for (auto l = links.begin(rClass); l != links.end(rClass); ++l) {
    auto relation = relationOf(l);
    if (!relation || !relation->hasSolution1() || !relation->getSolution1()->isValid()) continue;
    const EuclideanTransform& C = l->second.framePosition->second.item->getCamera().getExtrinsicData();
    if (!C.isValid()) continue;
    const EuclideanTransform Q = relation->getLocalSolution1(l->second);
    qR.push_back(Q.getRotationMatrix());
    cR.push_back(C.getRotationMatrix());
    qT.push_back(Q.getTranslation());
    cT.push_back(C.getTranslation());
  }
  // Counts only pairs with two valid poses and wants strictly more than the minimum: with 12,
  // twelve pairs end here and thirteen go on. A negative minimum becomes a huge unsigned number
  // and always ends here.
  if (uint64_t(qR.size()) <= uint64_t(int64_t(minNumberOfFrames_))) return false;

  Matrix3 R;
  Vector3 t;
  double s = 1.0;
  TransformationOfPointCorrespondences::calculateTransformation_Iterative(qR, cR, qT, cT, R, t, s, alternativeMethod_,
                                                                          false);
  // A reference into the marker, so each assignment to simTrans below changes the marker itself.
  SimilarityTransform& simTrans = marker->getSRt().getSimilarityTransform();
  // The estimate stands on the left and therefore acts after the transform the marker already had.
  simTrans = SimilarityTransform(R, t, s, true) * simTrans;
  marker->setCorrespondencesDirty();

  LMOptimizer<2u> optimizer;
  // Clamped before the cast, since a negative setting such as -1 would otherwise turn into about
  // four billion iterations. The failure count below is treated the same way.
  optimizer.maxIter = uint32_t(std::max(lmMaxIter_, 0));
  optimizer.initDampFac = lmInitDampFac_;
  optimizer.dampFacRatio = 3.0;
  optimizer.dampFacIncr = 2.0;
  optimizer.minErrDiff = lmMinErrDiff_;
  optimizer.minParameterUpdateRatio = lmMinParameterUpdateRatio_;
  optimizer.maxFailureCnt = uint32_t(std::max(lmMaxFailureCnt_, 0));
  optimizer.useCholeskyInversion = true;
  optimizer.robustifierThres = lmRobustifierThres_;
  optimizer.setRobustifier(lmRobustifierType_.getId());
  optimizer.outlierThres = lmTagOutliers_ ? lmOutlierThres_ : 0.0;
  LMOMMarkerAlign model;
  // The model gets a single intrinsic matrix, that of the current frame, for all observations.
  model.setMarkerData(candidate.item, frame->second.item->getCamera().getIntrinsicData().getK());
  optimizer.model = &model;
  const int status = optimizer.LMOptimize(verbose_);
  // Statuses 2 and 3 are the only ones accepted as success.
  if (status != 2 && status != 3) {
    if (verbose_) std::cout << "MarkerAlignAction: optimization failed!" << std::endl;
    return false;
  }

  const std::size_t nObs = model.frameIds.size();
  // Flags and errors are laid out as four consecutive entries per observation, so observation u
  // owns 4u to 4u + 3. If either size differs, the analysis is skipped and the optimized transform
  // is accepted without the test for half outliers.
  if (optimizer.outlierFlags.size() == 4 * nObs && optimizer.measurementErrors.size() == 4 * nObs) {
    if (verbose_) std::cout << "Outlier analysis:" << std::endl;
    std::size_t outlierObservations = 0;
    for (std::size_t u = 0; u < nObs; ++u) {
      int nOL = 0;
      double err = 0.0;
      for (std::size_t k = 0; k < 4; ++k) {
        if (optimizer.outlierFlags[4 * u + k]) ++nOL;
        err += optimizer.measurementErrors[4 * u + k];
      }
      err /= 4.0;
      // One flagged entry out of four is enough to count the whole observation as an outlier.
      if (nOL > 0) {
        ++outlierObservations;
        if (verbose_) std::cout << "!!! - ";
      }
      if (verbose_) std::cout << "F#=" << model.frameIds[u] << " Err=" << err << " #OL=" << nOL << std::endl;
    }
    // Integer form of "at least half": of 13 observations, 7 outliers reject the marker (14 >= 13)
    // and 6 do not (12 < 13).
    if (2 * outlierObservations >= nObs) {
      if (verbose_) std::cout << "### 50% or more outliers!" << std::endl;
      if (!marker->isFixed()) marker->setAlignmentState(Marker::LOCAL);
      // Drops both the start estimate and the refinement by going back to the initial transform.
      // Being LOCAL, the marker can be admitted again by a later alignMarkers.
      simTrans = marker->getInitSimTrans().getSimilarityTransform();
      marker->setCorrespondencesDirty();
      return false;
    }
  } else if (verbose_) {
    std::cout << "Size mismatch for outlier debug: #f=" << nObs << " #m" << optimizer.outlierFlags.size()
              << std::endl;
  }
  // Layout of the 13 parameters: scale at 0, the nine rotation entries at 1 to 9, translation at
  // 10 to 12. They describe the complete transform, so they replace simTrans instead of being
  // multiplied onto it.
  const double* p = model.params.data();
  Matrix3 Ropt;
  for (int k = 0; k < 9; ++k) Ropt[k] = p[1 + k];
  simTrans = SimilarityTransform(Ropt, Vector3(p[10], p[11], p[12]), p[0], true);
  acceptAligned(*marker);
  return true;
}

// Tests the transform proposed by each observation against all observations, so the cost grows
// with the square of their number: 20 observations mean up to 400 error evaluations. Nothing in
// the marker or its relations changes until a winner is known.
bool SFHMarkerAlignAction::alignNoScale(Candidate& candidate) {
  const int32_t rClass = relationClass();
  const std::shared_ptr<Marker>& marker = candidate.item.item->getEntity();
  auto& links = *candidate.item.relationMap;
  const double thr2 = lmOutlierThres_ * lmOutlierThres_;
  SimilarityTransform best = SimilarityTransform::identity();
  int bestInliers = 0;
  double bestError = std::numeric_limits<double>::max();
  SimilarityTransform old = marker->getSRt().getSimilarityTransform();
  old.setValid(true);
  // The smaller of the two limits, so a marker admitted with few observations can still pass: 6
  // and 12 give 6, 6 and 4 give 4.
  const int floor = std::min(minNumberInliers_, minNumberOfFrames_);

  for (auto k = links.begin(rClass); k != links.end(rClass); ++k) {
    auto relation = relationOf(k);
    if (!relation || !relation->hasSolution1()) continue;
    const EuclideanTransform Q = relation->getLocalSolution1(k->second);
    const EuclideanTransform& C = k->second.framePosition->second.item->getCamera().getExtrinsicData();
    if (!Q.isValid() || !C.isValid()) continue;
    // Q takes marker coordinates to the camera and C takes world coordinates to the camera, so
    // going through Q and back through C leads from marker to world. If both poses are equal, T is
    // the identity.
    const SimilarityTransform T = rigid(C.inverse() * Q);
    int inliers = 0, outliers = 0;
    double errorSum = 0.0;
    for (auto j = links.begin(rClass); j != links.end(rClass); ++j) {
      auto other = relationOf(j);
      if (!other) continue;
      const double e = observationError(*other, marker, j->second.framePosition->second.item->getCamera(), T);
      // With the default threshold of 3.0 the limit is 9.0, and an error of exactly 9.0 is an
      // outlier. A NaN fails the comparison too, which keeps it out of errorSum.
      const bool inlier = e < thr2;
      if (inlier) {
        ++inliers;
        errorSum += e;
      } else {
        ++outliers;
      }
      if (verbose_)
        std::cout << (inlier ? "inlier with err=" : "outlier with err=") << e << " efid=" << candidate.id
                  << " frid=" << j->first << std::endl;
    }
    // The proposing observation is counted as well, so the divisor is at least 1. The ratio must
    // exceed the limit: at 0.4, 8 inliers of 20 fail and 9 pass.
    const double ratio = double(inliers) / double(inliers + outliers);
    if (ratio > lmMinInlierRatio_ && inliers >= floor) {
      const double meanError = errorSum / inliers;
      // An equal or higher inlier count wins whatever its error; one inlier fewer wins only with a
      // smaller mean error. Against a best of 10 inliers at 2.0, 10 at 3.0 and 9 at 1.5 replace
      // it, 9 at 2.5 does not.
      if (inliers >= bestInliers || (meanError < bestError && inliers + 1 >= bestInliers)) {
        best = T;
        bestInliers = inliers;
        bestError = meanError;
      }
      if (verbose_)
        std::cout << "Valid transformation found: dInlRat=" << ratio << " iInlCnt=" << inliers
                  << " iOutlCnt=" << outliers << std::endl;
    } else if (verbose_) {
      std::cout << "Putative transformation unreliable: dInlRat=" << ratio << " iInlCnt=" << inliers
                << " iOutlCnt=" << outliers << std::endl;
    }
  }
  // Zero means that no proposal passed both limits; the marker and the states of its relations are
  // still as they were.
  if (bestInliers == 0) {
    if (verbose_)
      std::cout << "SFHMarkerAlignAction::alignNoScale(): no transformation found! #Inl=" << bestInliers
                << " err=" << bestError << std::endl;
    return false;
  }
  if (verbose_) std::cout << std::endl << " ** transformation found with ransac: **" << std::endl;
  for (auto j = links.begin(rClass); j != links.end(rClass); ++j) {
    auto other = relationOf(j);
    if (!other) continue;
    const double e = observationError(*other, marker, j->second.framePosition->second.item->getCamera(), best);
    const bool outlier = !(e < thr2);
    if (verbose_) std::cout << " -> frm#=" << j->first << " err=" << e;
    // Runs only for an accepted transform and overwrites the state of each observation, 0 for
    // inliers and 2 for outliers, including states left by earlier runs.
    other->setMarkerState(outlier ? 2 : 0);
    if (verbose_) std::cout << (outlier ? " Outl=1" : " Outl=0") << std::endl;
  }
  // old is a copy made before the search. A scale it carries is kept, because best itself has
  // scale 1.
  marker->getSRt().getSimilarityTransform() = best * old;
  acceptAligned(*marker);
  return true;
}

// Scores one proposed transform over all observations, letting each frame use whichever of its two
// camera solutions fits better. Both maps get exactly one entry per link, in link order, because
// the caller later walks the same links with a running index. Results of an earlier evaluation are
// cleared first.
void SFHMarkerAlignAction::evaluateHypothesis(alignmentHypothesisData& h, Candidate& candidate) {
  const int32_t rClass = relationClass();
  const std::shared_ptr<Marker>& marker = candidate.item.item->getEntity();
  auto& links = *candidate.item.relationMap;
  const double thr2 = lmOutlierThres_ * lmOutlierThres_;
  h.inlierCount = h.outlierCount = h.cameraFlipCount = 0;
  h.flipMap.clear();
  h.outlierMap.clear();
  double inlierSum = 0.0, outlierSum = 0.0;
  for (auto j = links.begin(rClass); j != links.end(rClass); ++j) {
    const SFHFrame& frame = *j->second.framePosition->second.item;
    auto relation = relationOf(j);
    if (!relation || !frame.getCamera().isValid()) {
      // Placeholders keep the maps in step with the links. The observation enters neither count,
      // so it does not lower the inlier ratio.
      h.outlierMap.push_back(true);
      h.flipMap.push_back(0);
      continue;
    }
    const double e1 = observationError(*relation, marker, frame.getCamera(), h.transform);
    const double e2 = frame.hasAlternativeSolution()
                          ? observationError(*relation, marker, frame.getAlternativeSolution(), h.transform)
                          : std::numeric_limits<double>::max();
    double e = e1;
    // Errors 12 and 4 select the alternative and, with a limit of 9, turn an outlier into an
    // inlier. The flip is also recorded when both errors are below the limit. If e1 is NaN the
    // comparison is false and the current camera stays.
    if (e2 < e1) {
      h.flipMap.push_back(1);
      ++h.cameraFlipCount;
      e = e2;
    } else {
      h.flipMap.push_back(0);
    }
    // NaN needs its own test, since NaN >= thr2 is false and would count as an inlier.
    if (e >= thr2 || std::isnan(e)) {
      ++h.outlierCount;
      outlierSum += e;
      h.outlierMap.push_back(true);
    } else {
      ++h.inlierCount;
      inlierSum += e;
      h.outlierMap.push_back(false);
    }
  }
  // With a count of zero the mean is 0.0 / 0, a NaN; the sort in alignNoScaleAllSolutions has to
  // cope with that.
  h.meanInlierError = inlierSum / h.inlierCount;
  h.meanOutlierError = outlierSum / h.outlierCount;
}

// Each observation with two valid marker solutions proposes up to four transforms, from two
// cameras times two marker poses. All are scored by evaluateHypothesis, and the best one decides
// the marker's transform, the relation states and which frames swap their cameras.
bool SFHMarkerAlignAction::alignNoScaleAllSolutions(Candidate& candidate) {
  const int32_t rClass = relationClass();
  const std::shared_ptr<Marker>& marker = candidate.item.item->getEntity();
  auto& links = *candidate.item.relationMap;
  SimilarityTransform old = marker->getSRt().getSimilarityTransform();
  old.setValid(true);
  std::vector<std::shared_ptr<alignmentHypothesisData>> hypotheses;
  for (auto l = links.begin(rClass); l != links.end(rClass); ++l) {
    auto relation = relationOf(l);
    // Such an observation proposes nothing but still takes part in scoring the proposals of
    // others.
    if (!relation || !relation->hasSolution1() || !relation->hasSolution2() || !relation->getSolution1()->isValid() ||
        !relation->getSolution2()->isValid()) {
      if (verbose_)
        std::cout << "**** SFHMarkerAlignAction::alignNoScaleAllSolutions(): marker does not have both solutions, "
                     "use MarkerLocalPoseAction first!"
                  << std::endl;
      continue;
    }
    const SFHFrame& frame = *l->second.framePosition->second.item;
    if (!frame.getCamera().getExtrinsicData().isValid()) {
      if (verbose_) std::cout << "*** invalid camera found!" << std::endl;
      continue;
    }
    const EuclideanTransform Q[2] = {relation->getLocalSolution1(l->second), relation->getLocalSolution2(l->second)};
    // The current camera is always at index 0 and a valid alternative at index 1; cameraFlip below
    // relies on this order.
    std::vector<EuclideanTransform> cameras{frame.getCamera().getExtrinsicData()};
    if (frame.hasAlternativeSolution() && frame.getAlternativeSolution().getExtrinsicData().isValid())
      cameras.push_back(frame.getAlternativeSolution().getExtrinsicData());
    for (std::size_t i = 0; i < cameras.size(); ++i)
      for (int j = 0; j < 2; ++j) {
        auto h = std::make_shared<alignmentHypothesisData>();
        h->transform = rigid(cameras[i].inverse() * Q[j]);
        h->cameraFlip = i == 1;
        h->markerFlip = j == 1;
        h->source = l;
        evaluateHypothesis(*h, candidate);
        hypotheses.push_back(h);
      }
  }
  if (hypotheses.empty()) return false;
  // Most inliers first, then the smaller mean error. Means are compared only at equal counts, so a
  // NaN mean meets only other NaN means and the order stays consistent. Being stable, the sort
  // leaves ties in the order of proposal, current camera and first marker solution ahead.
  std::stable_sort(hypotheses.begin(), hypotheses.end(), [](const auto& a, const auto& b) {
    if (a->inlierCount != b->inlierCount) return a->inlierCount > b->inlierCount;
    return a->meanInlierError < b->meanInlierError;
  });
  const alignmentHypothesisData& best = *hypotheses.front();
  const double ratio = double(best.inlierCount) / double(best.inlierCount + best.outlierCount);
  // A ratio equal to the limit is rejected. If nothing could be scored the ratio is NaN and passes
  // the first test, but the inlier count of 0 then fails against a positive minimum.
  if (ratio <= lmMinInlierRatio_ || best.inlierCount < std::min(minNumberInliers_, minNumberOfFrames_)) {
    if (verbose_)
      std::cout << " *** Marker measurements for #" << candidate.id << " too outlierish! i=" << best.inlierCount
                << " o=" << best.outlierCount << std::endl;
    return false;
  }
  if (verbose_) std::cout << "Analysis of Marker #" << candidate.id << "(frm-id:cam-flip:inlier):" << std::endl;
  std::size_t u = 0;
  // u advances with every link, including those that were not scored, to stay in step with flipMap
  // and outlierMap.
  for (auto l = links.begin(rClass); l != links.end(rClass); ++l, ++u) {
    SFHFrame& frame = *l->second.framePosition->second.item;
    if (verbose_) std::cout << l->first << ":";
    if (u < best.flipMap.size() && best.flipMap[u] == 1) {
      if (frame.hasAlternativeSolution()) {
        if (verbose_) std::cout << "1:";
        // Changes the frame itself, which other markers share, so it is done only once the
        // hypothesis has been accepted.
        frame.swapSolutions();
      } else if (verbose_) {
        std::cout << "NOALTERNATIVE:";
      }
    } else if (verbose_) {
      std::cout << "0:";
    }
    auto relation = relationOf(l);
    // Tested after a possible swap, so it is the camera now in use that must be valid for the
    // state to be written.
    if (relation && frame.getCamera().isValid()) {
      const bool outlier = u < best.outlierMap.size() && best.outlierMap[u];
      relation->setMarkerState(outlier ? 2 : 0);
      if (verbose_) std::cout << (outlier ? "0 " : "1 ");
    }
  }
  if (debugMarker_ && verbose_ && candidate.id == debugMarkerID_)
    std::cout << "Marker with ID=" << debugMarkerID_ << " found for debugging. Set breakpoint here!" << std::endl;
  // Written after the relations are updated, and composed with old so that the marker's earlier
  // transform acts first.
  marker->getSRt().getSimilarityTransform() = best.transform * old;
  acceptAligned(*marker);
  return true;
}

}  // namespace KRV
