/*
 * Chooses one camera pose for a tracked object from the pose solutions of its detected, aligned
 * markers. Both solutions of each marker are tried as the camera pose and scored by how many
 * markers reproject well under it, so n markers give 2n hypotheses. The winner becomes the
 * object's pose, and the markers that agree with it are flagged as inliers and have their
 * solutions ordered to match its rotation. A single marker allows no such vote, so its first
 * solution is used and the second is kept as the object's alternative. The markers' solutions must
 * have been computed beforehand.
 */
#include "Marker/KRVMarkerPoseRansacAction.h"

#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <vector>

#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVCamera.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "Marker/KRVEntriesOfType.h"
#include "Marker/KRVMarker.h"
#include "Math/KRVRotationFunctions.h"
#include "TrackingFramework/Base/KRVTrackedObject.h"

namespace KRV {

namespace {

const char* const kSource = "Source/System/TrackingBasics/Marker/KRVMarkerPoseRansacAction";

using Markers = std::vector<std::shared_ptr<Marker>>;

// The mask has one entry per marker, in the order of the marker list, so both can be walked with
// the same index.
struct Score {
  int inliers = 0;
  double error = 0.0;
  std::vector<bool> mask;
};

// Scores the camera's pose: a marker is consistent when the mean squared
// linear reprojection error of its correspondences is below threshold².
Score scoreHypothesis(Camera& camera, const Markers& markers, double threshold) {
  // Needed after each change of the camera's pose and before the first project() call, which would
  // otherwise use the previous hypothesis.
  camera.ComputeP();
  Score score;
  score.mask.reserve(markers.size());
  double total = 0.0;
  for (const auto& marker : markers) {
    if (marker->isCorrespondencesDirty()) marker->updateCorrespondencies();
    double sum = 0.0;
    double count = 0.0;
    for (const HomgPointsCovCorrespondency& c : *marker->getCorrespondences()) {
      HomgPoint2d projected = camera.project(c.get3DPoint(), false);
      // Dividing by w brings both points to plain image coordinates; without it the differences
      // below would depend on the scale of the homogeneous vectors.
      if (projected.w() != 1.0) projected = HomgPoint2d(projected.x() / projected.w(), projected.y() / projected.w());
      HomgPoint2d measured = c.get2DPoint();
      if (measured.w() != 1.0) measured = HomgPoint2d(measured.x() / measured.w(), measured.y() / measured.w());
      const double dx = projected.x() - measured.x();
      const double dy = projected.y() - measured.y();
      sum += dx * dx + dy * dy;
      count += 1.0;
    }
    // Comparing the sum with threshold² * count avoids a division, and the count test rejects a
    // marker without correspondences. With threshold 5 and four corners each off by (3, 3), the
    // sum 72 is below 100 and the marker counts; off by (3, 4) the sum is exactly 100 and it does
    // not.
    const bool inlier = count > 0.5 && sum < threshold * threshold * count;
    score.mask.push_back(inlier);
    if (inlier) {
      ++score.inliers;
      total += sum / count;
    }
  }
  // Averages over the consistent markers only, each weighing the same whatever its number of
  // points. NaN compares false with everything, so a score without inliers cannot win a tie.
  score.error = score.inliers > 0 ? total / score.inliers : std::numeric_limits<double>::quiet_NaN();
  return score;
}

// The product is the rotation between the two poses, and the length of its rotation vector is the
// angle in radians. The second matrix comes in transposed so that the caller computes the
// transpose once for all markers.
double rotationAngle(const ExtrinsicData::Matrix3& a, const ExtrinsicData::Matrix3& bTransposed) {
  OXM::Math::VectorF<double, 3> rotationVector;
  rotationMatrixToRotationVector(a * bTransposed, rotationVector);
  return rotationVector.norm();
}

}  // namespace

MarkerPoseRansacAction::MarkerPoseRansacAction() {
  initKey(0, "", "TrackedObject with aligned Markers in a common coordinate system, in", KeyIn, "");
  initKey(1, "", "Camera Intrinsics, in", KeyIn, "");
  initKey(2, "",
          "Output ExtrinsicData (optional), if other than the Extrinsic in the TrackedObject shall be used, out",
          KeyOutOptional, "");
  AttributeManager& a = getAttributes();
  a.addPointerAttribute<bool>("Verbose", &verbose_, "Display debugging couts in console");
  a.addPointerAttribute<uint32_t>("MaxNumberIters", &maxNumberIters_,
                                  "Maximum number of ransac iterations (also bounded by the number of markers)");
  a.addPointerAttribute<double>("InlierErrorThres", &inlierErrorThres_, "Error threshold for inlier decision.");
  a.addPointerAttribute<int32_t>("MinNumberOfInliers", &minNumberOfInliers_, "Minimum absolute number of inliers.");
  a.addPointerAttribute<double>("MinInlierRatio", &minInlierRatio_, "Minimum percentage of inliers.");
}

MarkerPoseRansacAction::~MarkerPoseRansacAction() = default;

bool MarkerPoseRansacAction::init(const ActionScope&) { return true; }

bool MarkerPoseRansacAction::apply(const ActionScope& scope) {
  if (!scope.dataSet) return true;
  DataSet& data = *scope.dataSet;
  const std::string& objectKey = getKey(0);
  const auto object = data.getOrThrow<TrackedObject>(objectKey);
  const auto intrinsics = data.getOrThrow<IntrinsicDataPerspective>(getKey(1));
  // A reference to the object's own pose, so assigning through it updates the tracked object
  // directly.
  const std::shared_ptr<ExtrinsicData>& target = object->getExtrinsicData();

  const std::string& outputKey = getKey(2);
  std::shared_ptr<ExtrinsicData> output = data.get<ExtrinsicData>(outputKey);
  if (!outputKey.empty() && !output) {
    KRV_LOG(LOG_DEBUG, kSource, "MarkerPoseRansacAction::apply(): new output extrinsics created %s.\n",
            outputKey.c_str());
    output = data.getOrCreate<ExtrinsicData>(outputKey);
  }

  Markers markers;
  for (auto& [key, marker] : entriesOfType<Marker>(*object)) {
    // Called for its side effect: it applies UseForInit to the state, without which a marker just
    // chosen as the initial one could still read LOCAL and be left out.
    marker->isFixed();
    if (marker->getAlignmentState().getId() >= Marker::ALIGNED && marker->isDetected()) markers.push_back(marker);
  }
  if (markers.empty()) {
    KRV_LOG(LOG_WARNING, kSource, "MarkerPoseRansacAction: no markers found in TrackedObject %s! \n",
            objectKey.c_str());
    if (verbose_) std::cout << "MarkerPoseRansacAction: no markers found in TrackedObject" << std::endl;
    target->setValid(false);
    return true;
  }

  // Starts invalid and is written to the object in every case, so a rejected search invalidates
  // the pose instead of leaving that of the last frame.
  ExtrinsicData result;
  result.setValid(false);
  if (markers.size() == 1) {
    result = markers.front()->getSolutions().first;
    result.setValid(true);
  } else {
    Camera camera;
    camera.setIntrinsicData(intrinsics->getIntrinsicData());
    // With these start values a hypothesis needs at least one inlier, and the first one with
    // exactly one wins on its finite error.
    int bestCount = 1;
    double bestError = std::numeric_limits<double>::max();
    bool found = false;
    std::size_t bestIndex = 0;
    bool bestSecond = false;
    std::vector<bool> bestMask;
    for (std::size_t i = 0; i < markers.size(); ++i) {
      for (int which = 0; which < 2; ++which) {
        auto solutions = markers[i]->getSolutions();
        const ExtrinsicData& hypothesis = which == 0 ? solutions.first : solutions.second;
        camera.setExtrinsicData(hypothesis.getTransform());
        Score score = scoreHypothesis(camera, markers, inlierErrorThres_);
        // More inliers beat a smaller error: 3 inliers with error 2.0 lose to 3 with 1.5, but not
        // to 2 with 0.1. On a full tie the earlier hypothesis stays.
        if (score.inliers > bestCount || (score.inliers == bestCount && score.error < bestError)) {
          bestCount = score.inliers;
          bestError = score.error;
          bestIndex = i;
          bestSecond = which == 1;
          bestMask = std::move(score.mask);
          found = true;
        }
      }
    }
    const double n = static_cast<double>(markers.size());
    // Either limit is enough. With 10 markers, 4 inliers, a minimum of 5 and a ratio of 0.3, the
    // count fails but 0.4 passes. At least two markers exist here, so n is not zero.
    const bool accepted =
        found && (bestCount >= minNumberOfInliers_ || static_cast<double>(bestCount) / n >= minInlierRatio_);
    if (accepted) {
      Marker& best = *markers[bestIndex];
      // The swap has to precede the next line, so that the winning solution is the first one when
      // its rotation is taken as reference.
      if (bestSecond) best.swapSolutions();
      const ExtrinsicData::Matrix3 bestRotationTransposed = best.getSolutions().first.getRotationMatrix().transpose();
      for (std::size_t j = 0; j < markers.size(); ++j) {
        Marker& marker = *markers[j];
        // A marker that disagrees loses its inlier flag but keeps the order of its solutions,
        // since the reference says nothing reliable about it.
        if (!bestMask[j]) {
          marker.setInlier(false);
          continue;
        }
        marker.setInlier(true);
        auto solutions = marker.getSolutions();
        const double a1 = rotationAngle(solutions.first.getRotationMatrix(), bestRotationTransposed);
        const double a2 = rotationAngle(solutions.second.getRotationMatrix(), bestRotationTransposed);
        // The solution closer in rotation to the winner becomes first: with angles 0.6 and 0.1 the
        // two are swapped, with equal angles they stay.
        if (a2 < a1) {
          marker.swapSolutions();
          if (verbose_) std::cout << "LocalPose swapped for marker " << marker.getName() << std::endl;
        }
      }
      result = best.getSolutions().first;
      result.setValid(true);
    } else if (verbose_) {
      std::cout << " no consistent pose found! Best: #inl=" << bestCount << " err=" << std::sqrt(bestError)
                << std::endl;
    }
  }
  *target = result;

  if (markers.size() == 1) {
    KRV_LOG(LOG_DEBUG, kSource,
            "MarkerPoseRansacAction: only one marker found in TrackedObject %s! Pose may be unreliable.\n",
            objectKey.c_str());
    if (verbose_) std::cout << "MarkerPoseRansacAction: only one marker found in TrackedObject" << std::endl;
    // A separate copy, so a later detection that overwrites the marker's solutions does not alter
    // the object's alternative.
    auto alternative = std::make_shared<ExtrinsicData>(markers.front()->getSolutions().second);
    object->setExtrinsicDataAlternative(alternative);
  } else if (object->hasAlternativeSolution()) {
    // An alternative left from a frame with a single marker would not belong to the pose just
    // written.
    object->removeAlternativeSolution();
  }
  // The output key may name the tracked object's own pose: no self-assignment.
  if (output && output != target) *output = *target;
  return true;
}

}  // namespace KRV
