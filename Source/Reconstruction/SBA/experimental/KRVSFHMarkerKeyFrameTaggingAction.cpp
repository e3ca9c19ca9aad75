/*
 * Decides whether the newest frame differs enough in viewing direction from earlier key frames to
 * become one itself. apply first settles the cases that need no geometry, then walks from each
 * marker link of the frame to the marker's own list of observations and compares the frame with
 * the key frames found there. Each comparison turns matching corners into viewing rays, aligns
 * them by the relative rotation of the two observations and averages the cosines of the apical
 * angles. The votes gathered per marker are finally reduced to one share that sets the key flag.
 */
#include "experimental/KRVSFHMarkerKeyFrameTaggingAction.h"

#include <cmath>
#include <iostream>
#include <vector>

#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "Math/KRVRotationFunctions.h"
#include "Reconstruction/MultipleView/KRVEpipolarGeometryAlgorithms.h"
#include "SparseFrameHistory/KRVSFHEntityFeatureT.h"
#include "SparseFrameHistory/KRVSFHHomgPointEntityFeature.h"
#include "SparseFrameHistory/KRVSFHMarkerRelationFeature.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"

namespace KRV {

namespace {

const char* const kSource = "Source/Reconstruction/SBA/experimental/KRVSFHMarkerKeyFrameTaggingAction";
// Pi in single precision, as the angles are converted.
constexpr double kPi = 3.1415927410125732;

using Matrix3 = OXM::Math::MatrixF<double, 3, 3>;

// Computes Kinv * p without normalising the result, so only its direction has a meaning. With
// focal length 800 and principal point (320, 240), the corner (720, 240, 1) becomes (0.5, 0, 1).
HomgPoint2T<double> ray(const Matrix3& Kinv, const HomgPoint2T<double>& p) {
  return HomgPoint2T<double>(Kinv(0, 0) * p.x() + Kinv(0, 1) * p.y() + Kinv(0, 2) * p.w(),
                             Kinv(1, 0) * p.x() + Kinv(1, 1) * p.y() + Kinv(1, 2) * p.w(),
                             Kinv(2, 0) * p.x() + Kinv(2, 1) * p.y() + Kinv(2, 2) * p.w());
}

// A vote of 1 speaks for a new key frame, 0 against it. The field best holds the largest mean
// cosine met, which is the smallest viewing angle, and frameId the key frame that gave it; both
// serve the verbose output only.
struct Vote {
  int vote;
  double best;
  int32_t frameId;
};

}  // namespace

SFHMarkerKeyFrameTaggingAction::SFHMarkerKeyFrameTaggingAction() {
  initKey(0, "FrameHistory", "FrameHistory, in/out", KeyInOut, "");
  initKey(1, "", "Intrinsic, needed for image point normalization", KeyIn, "");
  AttributeManager& a = getAttributes();
  a.addPointerAttribute<double>("MinKeyFrameVotingScore", &minKeyFrameVotingScore_,
                                "Minimum percentage of markers with AA higher than threshold");
  a.addPointerAttribute<double>("apicAngleMinDist", &apicAngleMinDist_,
                                "Threshold for apical angle (AA) in degrees for key-frame definition");
  a.addPointerAttribute<int32_t>("MinNbMarkers", &minNbMarkers_,
                                 "Minimum number of Markers in current frame (default=2, frames with only one Marker "
                                 "do not contain any information for reconstruction)");
  a.addPointerAttribute<bool>("Verbose", &verbose_, "Display couts in console for debugging");
}

SFHMarkerKeyFrameTaggingAction::~SFHMarkerKeyFrameTaggingAction() = default;

bool SFHMarkerKeyFrameTaggingAction::init(const ActionScope&) { return true; }

// The exits differ in what they do to the flag. Missing data, a history without markers and a
// frame already tagged leave it alone; a lone frame sets it and too few markers clear it.
bool SFHMarkerKeyFrameTaggingAction::apply(const ActionScope& scope) {
  std::shared_ptr<SparseFrameHistory> history;
  if (scope.dataSet) history = scope.dataSet->get<SparseFrameHistory>(getKey(0));
  if (!history) {
    KRV_LOG(LOG_WARNING, kSource,
            "SFHMarkerKeyFrameTaggingAction: No FrameHistory found in the dataset, so there is nothing to compute. "
            "Returning true!\n");
    return true;
  }
  const auto intrinsics = scope.dataSet->get<IntrinsicDataPerspective>(getKey(1));
  if (!intrinsics) {
    KRV_LOG(LOG_WARNING, kSource, "SFHMarkerKeyFrameTaggingAction: No Intrinsics found in dataset. Returning true!\n");
    return true;
  }
  const Matrix3 Kinv = intrinsics->getInverseK();
  // The cosine falls as the angle grows, so an angle below the threshold shows as a cosine above
  // this value. For 3 degrees it is about 0.99863.
  const double cosThr = std::cos(apicAngleMinDist_ * kPi / 180.0);

  // Frames and markers are stored under the id of their container wrapper, links under that of the
  // internal wrapper. An id built from the wrong wrapper would look up a different class of
  // entries.
  const int32_t mClass = TypeIDResolver::resolveID<SFHContainerItem<SFHMarkerEntityFeature>>();
  const int32_t fClass = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();
  const int32_t rClass = TypeIDResolver::resolveID<SFHInternalItem<SFHMarkerRelationFeature>>();
  if (history->getEntityFeatures().count(mClass) == 0) {
    if (verbose_)
      std::cout << "SFHMarkerKeyFrameTaggingAction: SFH does not contain any markers:"
                << history->getEntityFeatures().count(
                       TypeIDResolver::resolveID<SFHContainerItem<SFHHomgPointCovEntityFeature>>())
                << std::endl;
    return true;
  }
  SparseFrameHistory::FramePosition current;
  if (!history->getLastFrame(current, 0)) {
    KRV_LOG(LOG_WARNING, kSource, "SFHMarkerKeyFrameTaggingAction::apply(): no Frame in SparseFrameHistory %s\n",
            getKey(0).c_str());
    if (verbose_)
      std::cout << "SFHMarkerKeyFrameTaggingAction::apply(): no Frame in SparseFrameHistory" << getKey(0) << std::endl;
    return true;
  }
  SFHFrame& frame = *current->second.item;
  const int frameCount = history->getFrames().count(fClass);
  // Tested before the marker count, so the very first frame becomes a key frame even with a single
  // marker, which gives later frames something to be compared with.
  if (frameCount == 1) {
    if (verbose_)
      std::cout << "SFHMarkerKeyFrameTaggingAction: SFH with only one Frame found -> setting as keyframe" << frameCount
                << std::endl;
    frame.setKeyFrame(true);
    return true;
  }
  const auto& links = *current->second.relationMap;
  // Also tested before the existing flag, so a frame tagged earlier loses its tag when it has too
  // few markers.
  if (links.count(rClass) < minNbMarkers_) {
    if (verbose_)
      std::cout << "SFHMarkerKeyFrameTaggingAction: less than " << minNbMarkers_
                << " found in current frame: -> no key-frame!" << std::endl;
    frame.setKeyFrame(false);
    return true;
  }
  if (frame.isKeyFrame()) {
    KRV_LOG(LOG_DEBUG, kSource,
            "SFHMarkerKeyFrameTaggingAction::apply(): last frame is already a key-frame. Only tagging keyfeatures. \n");
    if (verbose_)
      std::cout << "SFHMarkerKeyFrameTaggingAction::apply(): last frame is already a key-frame." << getKey(0)
                << std::endl;
    return true;
  }

  const int32_t currentId = current->first;
  std::vector<Vote> votes;
  std::vector<HomgPoint2T<double>> raysKf, raysCur;
  std::vector<double> cosines;
  for (auto cur = links.begin(rClass); cur != links.end(rClass); ++cur) {
    auto curRelation = std::dynamic_pointer_cast<SFHMarkerRelationFeature>(cur->second.relationFeature);
    if (!curRelation) continue;
    const auto& markerLinks = *cur->second.entityPosition->second.relationMap;
    auto first = markerLinks.begin(rClass);
    auto last = markerLinks.end(rClass);
    // An empty range has to leave here, because std::prev below needs at least one element.
    if (first == last) continue;
    // Up to (not including) the newest observation, unless its id is negative.
    auto newest = std::prev(last);
    if (newest->first >= 0) last = newest;
    auto kf = first;
    while (kf != last && !kf->second.framePosition->second.item->isKeyFrame()) ++kf;
    // A marker never seen in an earlier key frame casts no vote at all, so it does not shift the
    // share in either direction.
    if (kf == last) continue;
    // Starts as a vote for. The value -2 lies below every cosine, so the first comparison always
    // replaces it. If no comparison is possible, for lack of poses or common corners, the vote
    // stays 1.
    Vote v{1, -2.0, currentId};
    for (; kf != last; ++kf) {
      if (!kf->second.framePosition->second.item->isKeyFrame()) continue;
      auto kfRelation = std::dynamic_pointer_cast<SFHMarkerRelationFeature>(kf->second.relationFeature);
      // Observations without a pose take no part in a comparison.
      if (!kfRelation || !kfRelation->hasSolution1() || !curRelation->hasSolution1()) continue;
      // Corners valid in both observations, over the shorter of the two.
      const auto& pk = kfRelation->getMeasurements();
      const auto& pc = curRelation->getMeasurements();
      const auto& fk = kfRelation->getInlierFlags();
      const auto& fc = curRelation->getInlierFlags();
      raysKf.clear();
      raysCur.clear();
      for (std::size_t i = 0; i < pk.size() && i < pc.size(); ++i) {
        // A corner without an entry in the flags counts as invalid. Both ray lists grow together,
        // so equal positions keep referring to the same corner.
        if (i >= fk.size() || !fk[i] || i >= fc.size() || !fc[i]) continue;
        raysKf.push_back(ray(Kinv, pk[i]));
        raysCur.push_back(ray(Kinv, pc[i]));
      }
      // Without a common corner there would be no cosine to average, and the mean below would
      // divide by zero.
      if (raysKf.empty()) continue;
      const Matrix3 Rk = kfRelation->getSolution1()->getRotationMatrix();
      const Matrix3 Rc = curRelation->getSolution1()->getRotationMatrix();
      Matrix3 R;
      // R = Rc * transpose(Rk), the rotation from the key frame's view of the marker to the
      // current one. The transpose serves as the inverse, which holds for rotations only.
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) R(r, c) = Rc(r, 0) * Rk(c, 0) + Rc(r, 1) * Rk(c, 1) + Rc(r, 2) * Rk(c, 2);
      R = quaternionToRotationMatrix(rotationMatrixToQuaternion(R));
      EpipolarGeometryAlgorithms::computeCosApicalAngle(R, raysKf, raysCur, cosines);
      double sum = 0.0;
      for (double c : cosines) sum += c;
      // Averages cosines, not angles. Angles of 2 and 4 degrees give about 0.99848, which
      // corresponds to 3.16 degrees, so at a threshold of 3 they do not count as too close.
      const double m = sum / double(cosines.size());
      if (m > v.best) {
        v.best = m;
        v.frameId = kf->second.framePosition->first;
      }
      // One key frame that is too close decides the marker's vote, so the remaining ones need no
      // comparison.
      if (m > cosThr) {
        v.vote = 0;
        break;
      }
    }
    votes.push_back(v);
  }
  int ones = 0, zeros = 0;
  for (const Vote& v : votes) (v.vote == 1 ? ones : zeros)++;
  const double score = double(ones) / double(zeros + ones);
  // Written as a negation because 0 / 0 gives NaN when there are no votes: the comparison is then
  // false and the frame becomes a key frame, where score >= threshold would reject it. With a
  // threshold of 0.6, three votes out of four (0.75) pass and one out of two (0.5) does not.
  const bool key = !(minKeyFrameVotingScore_ > score);
  if (verbose_) {
    if (key)
      std::cout << "  *** Frm #" << currentId << " new Key-Frame:" << std::endl;
    else
      std::cout << "Frm #" << currentId << " too close:" << std::endl;
    for (const Vote& v : votes)
      std::cout << (key ? "   -> vote=" : "vote=") << v.vote << " AA=" << std::acos(v.best) * 180.0 / kPi
                << " Frm#=" << v.frameId << std::endl;
  }
  frame.setKeyFrame(key);
  return true;
}

}  // namespace KRV
