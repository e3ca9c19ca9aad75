/*
 * Decides which markers of the current frame are ready to be aligned and hands each to one
 * estimation procedure. apply fetches the history and its current frame, and alignMarkers filters
 * the frame's marker relations into a map of candidates before it aligns any of them. The
 * procedures then work on all observations of a candidate, not just the one in the current frame,
 * and change the marker in place. The attributes registered in the constructor are the settings
 * that both the filter and the procedures read directly from the members.
 */
#include "Actions/KRVSFHMarkerAlignAction.h"

#include <iostream>
#include <map>

#include "Base/KRVLog.h"
#include "Base/KRVStringUtils.h"
#include "DataBases/KRVDataSet.h"
#include "LMOptimization/KRVMEstimatorSettings.h"
#include "SparseFrameHistory/KRVSFHMarkerRelationFeature.h"

namespace KRV {

namespace {

const char* const kSource = "Source/SparseFrameHistory/Actions/KRVSFHMarkerAlignAction";

}  // namespace

SFHMarkerAlignAction::SFHMarkerAlignAction() {
  initKey(0, "FrameHistory", "SparseFrameHistory, out", KeyOut, "");
  createRobustifierEnum(lmRobustifierType_);
  // Entry 4 is the default; the enum is set up before this selection and before its address is
  // registered as an attribute.
  lmRobustifierType_.set(4);
  AttributeManager& a = getAttributes();
  a.addPointerAttribute<bool>("AlternativeMethod", &alternativeMethod_,
                              "Use alternative method for initial transformation estimation \n (assumption: noise "
                              "independency of camera position and rotation)");
  a.addPointerAttribute<int32_t>(
      "MinNumberOfFrames", &minNumberOfFrames_,
      "Minimum number of pose correspondences for computing the aligning tranformation between two markers");
  a.addPointerAttribute<int32_t>("MinNumberOfKeyFrames", &minNumberOfKeyFrames_,
                                 "Minimum number of pose correspondences from key-frames for computing the aligning "
                                 "tranformation between two markers (-1 ignores keyframe tagging)");
  a.addPointerAttribute<int32_t>("LMMaxIter", &lmMaxIter_, "Maximum number of LM iterations");
  a.addPointerAttribute<double>("LMInitDampFac", &lmInitDampFac_,
                                "Initial damping factor (will be mutliplied with trace of Jacobian)");
  a.addPointerAttribute<double>("LMMinErrDiff", &lmMinErrDiff_, "Break LM-iterations, if error gain is smaller.");
  a.addPointerAttribute<double>("LMMinParameterUpdateRatio", &lmMinParameterUpdateRatio_,
                                "Break LM-iterations, if change in parameters is smaller");
  a.addPointerAttribute<Enum>("LMRobustifierType", &lmRobustifierType_, "Estimator Type");
  a.addPointerAttribute<double>("LMRobustifierThres", &lmRobustifierThres_, "M-Estimator function parameter");
  a.addPointerAttribute<int32_t>("LMMaxFailureCnt", &lmMaxFailureCnt_,
                                 "Maximum number of failures before aborting minimization");
  a.addPointerAttribute<bool>("LMExperimentalMinimization", &lmExperimentalMinimization_, "use experimental method");
  a.addPointerAttribute<bool>("LMTagOutliers", &lmTagOutliers_, "Tag identified outliers");
  a.addPointerAttribute<double>("LMOutlierThres", &lmOutlierThres_, "Threshold for outlier tagging and / or removal");
  a.addPointerAttribute<double>("LMMinInlierRatio", &lmMinInlierRatio_, "Minimum percentage of inliers");
  a.addPointerAttribute<int32_t>("MinNumberInliers", &minNumberInliers_,
                                 "Minimum absolute number of inliers (should be smaller than 'MinNumberOfFrames')");
  a.addPointerAttribute<bool>("ScaleFixed", &scaleFixed_,
                              "Compute SimilarityTransform with scale fixed to 1.0 (=ExtrinsicData)");
  a.addPointerAttribute<bool>("PseudoRansacMethod", &pseudoRansacMethod_,
                              "Compute SimilarityTransform with a ransac-like procedure");
  a.addPointerAttribute<bool>("Verbose", &verbose_, "Display console debug outputs");
  a.addPointerAttribute<bool>("DebugMarker", &debugMarker_, "Debug results of one Marker given its ID");
  a.addPointerAttribute<int32_t>("DebugMarkerID", &debugMarkerID_, "ID of marker to debug");
}

SFHMarkerAlignAction::~SFHMarkerAlignAction() = default;

bool SFHMarkerAlignAction::init(const ActionScope&) { return true; }

void SFHMarkerAlignAction::write(XMLSupport&) const {}

void SFHMarkerAlignAction::read(XMLSupport& xml) {
  // A negative id marks an enum without a valid entry; only then is the old integer form tried, so
  // a value read the normal way is not overwritten.
  if (lmRobustifierType_.getId() < 0) lmRobustifierType_.readDeprecatedInt(xml, "LMRobustifierType");
}

bool SFHMarkerAlignAction::apply(const ActionScope& scope) {
  std::shared_ptr<SparseFrameHistory> history;
  // Uses get, not getOrCreate: without a history there is nothing to align, and none is created as
  // a side effect.
  if (scope.dataSet) history = scope.dataSet->get<SparseFrameHistory>(getKey(0));
  if (!history) {
    Log::the().logMessage(
        string_format("SFHMarkerAlignAction::apply(): no SparseFrameHistory with key: %s!\n", getKey(0).c_str()),
        LOG_DEBUG, kSource, 129);
    if (verbose_) std::cout << "SFHMarkerAlignAction::apply(): no SparseFrameHistory with key=" << getKey(0) << std::endl;
    return true;
  }
  SparseFrameHistory::FramePosition frame;
  // The result of alignMarkers is dropped, so a frame in which no marker could be aligned does not
  // make the action fail.
  if (history->getCurrentFrame(frame, 0)) alignMarkers(frame);
  return true;
}

bool SFHMarkerAlignAction::alignMarkers(SparseFrameHistory::FramePosition frame) {
  // Without a valid pose of the current camera no marker is tried, even if its earlier
  // observations would be enough.
  if (!frame->second.item->getCamera().getExtrinsicData().isValid()) {
    if (verbose_) std::cout << "Current Frame's pose is invalid!" << std::endl;
    return false;
  }
  const int32_t rClass = TypeIDResolver::resolveID<SFHInternalItem<SFHMarkerRelationFeature>>();
  std::map<int32_t, Candidate> candidates;
  const auto& links = *frame->second.relationMap;
  for (auto l = links.begin(rClass); l != links.end(rClass); ++l) {
    bool ok = false;
    SFHContainerItem<SFHMarkerEntityFeature> item = typedItem<SFHMarkerEntityFeature>(l->second.entityPosition, ok);
    const auto& entityLinks = *l->second.entityPosition->second.relationMap;
    // Counts the key frames among all frames that observe this marker, not only the current one.
    // With a minimum of 3, a marker seen in 20 frames of which 2 are key frames is skipped. Zero
    // or a negative value, such as the default -1, turns the test off.
    if (minNumberOfKeyFrames_ > 0) {
      int keyFrames = 0;
      for (auto e = entityLinks.begin(rClass); e != entityLinks.end(rClass); ++e)
        if (e->second.framePosition->second.item->isKeyFrame()) ++keyFrames;
      if (keyFrames < minNumberOfKeyFrames_) continue;
    }
    if (!ok || !item.item->getEntity()) continue;
    const uint64_t observations = uint64_t(entityLinks.count(rClass));
    // With the default of 12, a marker with 11 observations is skipped and one with 12 goes on.
    // The minimum is compared as unsigned, so a negative setting becomes a huge number and admits
    // no marker.
    if (observations < uint64_t(int64_t(minNumberOfFrames_))) continue;
    Marker& marker = *item.item->getEntity();
    marker.isFixed();
    if (marker.getAlignmentState().getId() != Marker::LOCAL) continue;
    const int32_t id = l->second.entityPosition->first;
    // emplace keeps the first entry of an id, so a marker linked twice to this frame is still
    // aligned once. The map also fixes the order of work: ascending id.
    candidates.emplace(id, Candidate{id, item});
  }
  if (candidates.empty()) return false;
  bool aligned = false;
  // The order can matter: alignNoScaleAllSolutions may swap the camera solutions of frames, and
  // candidates handled later then see the swapped cameras.
  for (auto& [id, candidate] : candidates) {
    (void)id;
    bool done = false;
    // PseudoRansacMethod counts only when ScaleFixed is on. As it defaults to true, switching on
    // ScaleFixed alone selects alignNoScaleAllSolutions.
    if (!scaleFixed_)
      done = alignWithScale(candidate, frame);
    else if (!pseudoRansacMethod_)
      done = alignNoScale(candidate);
    else
      done = alignNoScaleAllSolutions(candidate);
    // The procedure has already run when this is evaluated, so one success does not keep the
    // remaining candidates from being tried.
    aligned = aligned || done;
  }
  return aligned;
}

}  // namespace KRV
