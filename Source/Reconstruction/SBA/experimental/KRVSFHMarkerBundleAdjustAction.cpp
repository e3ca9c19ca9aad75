/*
 * Refines marker poses, and in the whole-history modes cameras too, by Levenberg-Marquardt
 * optimisation over the links between frames and markers. apply takes the newest frame from the
 * history, copies the attributes into the shared optimiser and hands over to either
 * adjustSingleMarkers or adjustWholeHistory. Both follow one order: load a model, point the
 * optimiser at it, run, and store the result if the status allows. After a whole-history run,
 * storeReprojectionErrors measures the newest frame again with the values then held by the
 * history. The optimiser and the models are members, so each run must load its model before
 * optimising.
 */
#include "experimental/KRVSFHMarkerBundleAdjustAction.h"

#include <cmath>
#include <iostream>

#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVCamera.h"
#include "DataBases/KRVDataSet.h"
#include "LMOptimization/KRVMEstimatorSettings.h"
#include "Marker/KRVMarker.h"
#include "SparseFrameHistory/KRVSFHEntityFeatureT.h"
#include "SparseFrameHistory/KRVSFHMarkerRelationFeature.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"

namespace KRV {

namespace {

const char* const kSource = "Source/Reconstruction/SBA/experimental/KRVSFHMarkerBundleAdjustAction";

// Links are filed in a relation map by the type id of their wrapped feature. This id selects the
// marker links of a frame, and begin and end must be given the same id, or the loop would run over
// mismatched ranges.
int32_t relationClass() { return TypeIDResolver::resolveID<SFHInternalItem<SFHMarkerRelationFeature>>(); }

// Any other status counts as a failure: the caller then skips the model's get call and the history
// keeps its former values.
bool converged(int32_t status) { return status == 1 || status == 2 || status == 3; }

}  // namespace

// The Enum needs its entries from createRobustifierEnum before set(0) can select one. Attributes
// are bound to the addresses of the members, so the template argument has to match the member's
// type exactly. The name LMRobustifierType is used again in read, so both places must be renamed
// together.
SFHMarkerBundleAdjustAction::SFHMarkerBundleAdjustAction() {
  initKey(0, "FrameHistory", "FrameHistory, in/out", KeyInOut, "");
  createRobustifierEnum(robustifierType_);
  robustifierType_.set(0);
  AttributeManager& a = getAttributes();
  a.addPointerAttribute<int32_t>("MaxLMIter", &maxLMIter_, "Maximum number of LM iterations");
  a.addPointerAttribute<double>("InitDampFac", &initDampFac_,
                                "Initial damping factor (will be mutliplied with trace of Jacobian)");
  a.addPointerAttribute<double>("DampFacRatio", &dampFacRatio_,
                                "Maximum decrement of the damping factor (usually 1/3)");
  a.addPointerAttribute<double>("DampFacIncr", &dampFacIncr_,
                                "If iteration fails: factor for incrementing the damping parameter.");
  a.addPointerAttribute<double>("MinErrDiff", &minErrDiff_, "Break LM-iterations, if error gain is smaller.");
  a.addPointerAttribute<double>("MinParameterUpdateRatio", &minParameterUpdateRatio_,
                                "Break LM-iterations, if change in parameters is smaller");
  a.addPointerAttribute<Enum>("LMRobustifierType", &robustifierType_, "Estimator Type");
  a.addPointerAttribute<double>("RobustifierThres", &robustifierThres_, "M-Estimator function parameter");
  a.addPointerAttribute<bool>("RobustifierUseHessian", &robustifierUseHessian_, "Use exact hessian for M-Estimator");
  a.addPointerAttribute<int32_t>("MaxFailureCnt", &maxFailureCnt_,
                                 "Maximum number of failures before aborting minimization");
  a.addPointerAttribute<bool>("OptimizeInBackgrd", &optimizeInBackground_, "Optimize in parallel thread");
  a.addPointerAttribute<bool>(
      "UseSparseMult", &useSparseMult_,
      "Use sparse multiplication to compute the shur complement (applicable to SfM Bundle-Adjustment)");
  a.addPointerAttribute<bool>("UpdateBAResult", &updateBAResult_,
                              "Write back results of BA to the FrameHistory (disable for debugging)");
  a.addPointerAttribute<std::string>("Path4MatlabOutput", &path4MatlabOutput_,
                                     "Path to write Bundle-data -> readable with Matlab (e.g. dlmread()");
  a.addPointerAttribute<bool>("ExtrOnly", &extrOnly_, "Optimize only for 6 DoF per Marker (relative Extrinsic)");
  a.addPointerAttribute<bool>(
      "SingleMarkerAdjustment", &singleMarkerAdjustment_,
      "Optimize only ALIGNED markers (one at a time) while using Bundled markers as anchors");
  a.addPointerAttribute<bool>("IgnoreOutliers", &ignoreOutliers_,
                              "Do not use any measurements which were previously tagged as outliers");
  a.addPointerAttribute<bool>("Verbose", &verbose_, "Toggles information displayed in the console");
  a.addPointerAttribute<bool>("UseOptimizerModel", &useOptimizerModel_,
                              "Use more generic implementation with optimization models");
  a.addPointerAttribute<Enum>("InversionMethod", &inversionMethod_, "");
}

SFHMarkerBundleAdjustAction::~SFHMarkerBundleAdjustAction() = default;

bool SFHMarkerBundleAdjustAction::init(const ActionScope&) { return true; }

void SFHMarkerBundleAdjustAction::write(XMLSupport&) const {}

// The constructor selects entry 0, so a negative id here means the selection was changed since. A
// valid selection is left alone and takes precedence over the old numeric form.
void SFHMarkerBundleAdjustAction::read(XMLSupport& xml) {
  if (robustifierType_.getId() < 0) robustifierType_.readDeprecatedInt(xml, "LMRobustifierType");
}

// Runs at every apply that reaches the optimisation, so an attribute changed between two applies
// takes effect at the next one. It must come before LMOptimize; the model itself is chosen later,
// by the adjust methods.
void SFHMarkerBundleAdjustAction::configureOptimizer() {
  optimizer_.MaxLMIter = maxLMIter_;
  optimizer_.InitDampFac = initDampFac_;
  optimizer_.DampFacRatio = dampFacRatio_;
  optimizer_.DampFacIncr = dampFacIncr_;
  optimizer_.MinErrDiff = minErrDiff_;
  optimizer_.MinParameterUpdateRatio = minParameterUpdateRatio_;
  optimizer_.InversionMethod = inversionMethod_;
  optimizer_.RobustifierThres = robustifierThres_;
  optimizer_.MaxFailureCnt = double(maxFailureCnt_);
  optimizer_.UseSparseMult = useSparseMult_;
  // An invalid entry (-1) becomes an id without estimator: least squares.
  optimizer_.setRobustifier(uint32_t(robustifierType_.getId()));
  // The flag belongs to the estimator object, so it can only be set after setRobustifier has
  // chosen that object.
  optimizer_.robustEstimator->useExactHessian = robustifierUseHessian_;
  optimizer_.Verbose = verbose_;
}

// The early exits run from cheap to specific: no data set or history, no newest frame, no valid
// camera pose. The pose check comes before any projection or optimisation, since both rely on that
// camera. None of these exits touches the optimiser, so getOptimizer still reports the run before.
bool SFHMarkerBundleAdjustAction::apply(const ActionScope& scope) {
  std::shared_ptr<SparseFrameHistory> history;
  if (scope.dataSet) history = scope.dataSet->get<SparseFrameHistory>(getKey(0));
  if (!history) {
    KRV_LOG(LOG_WARNING, kSource,
            "SFHMarkerBundleAdjustAction: No FrameHistory found in the dataset, so there is nothing to compute. "
            "Returning true!\n");
    return true;
  }
  SparseFrameHistory::FramePosition last;
  if (!history->getLastFrame(last, 0)) {
    if (verbose_) std::cout << "no last frame in Framehistory!" << std::endl;
    KRV_LOG(LOG_WARNING, kSource, "SFHMarkerBundleAdjustAction: No last frame in Framehistory!\n");
    return true;
  }
  if (!last->second.item->getCamera().getExtrinsicData().isValid()) {
    if (verbose_) std::cout << "Last Frame is not valid!" << std::endl;
    KRV_LOG(LOG_WARNING, kSource, "SFHMarkerBundleAdjustAction: Last Frame is not valid!\n");
    history->eraseFrame(last, false);
    return true;
  }
  // Frame item and id are taken out of the position here, and nothing below uses the position
  // again, so the later steps do not depend on it surviving the optimiser's write-back.
  const SFHContainerItem<SFHFrame> frame = last->second;
  const int32_t frameId = last->first;
  if (verbose_) std::cout << "Frame #" << frameId << " pre-errs:" << std::endl;

  const int32_t rClass = relationClass();
  const auto& links = *frame.relationMap;
  for (auto link = links.begin(rClass); link != links.end(rClass); ++link) {
    bool ok = false;
    SFHContainerItem<SFHMarkerEntityFeature> item = typedItem<SFHMarkerEntityFeature>(link->second.entityPosition, ok);
    if (!ok || !item.item->getEntity()) continue;
    const std::shared_ptr<Marker>& marker = item.item->getEntity();
    marker->isFixed();
    const int state = marker->getAlignmentState().getId();
    // The range test relies on the order of the enum: the states from ALIGNED up to FIXED pass,
    // those outside are skipped.
    if (state < Marker::ALIGNED || state > Marker::FIXED) continue;
    auto relation = std::dynamic_pointer_cast<SFHMarkerRelationFeature>(link->second.relationFeature);
    if (!relation) continue;
    const std::vector<double> r = relation->computeResiduals(marker, frame.item->getCamera(), nullptr);
    if (verbose_) {
      // Prints the mean of the squared residuals: residuals 1 and 2 give (1 + 4) / 2 = 2.5. The
      // figure printed after the adjustment is a plain sum over points, so the two are on
      // different scales.
      double sum = 0.0;
      for (double v : r) sum += v * v;
      std::cout << " -> EF# " << link->first << " errs=" << sum / double(r.size()) << std::endl;
    }
  }

  configureOptimizer();
  // Both switches are needed because single-marker adjustment exists for the rigid model only.
  // This branch leaves before storeReprojectionErrors, so that method sets no marker errors in
  // this mode.
  if (singleMarkerAdjustment_ && extrOnly_) {
    adjustSingleMarkers(frame);
    return true;
  }
  adjustWholeHistory(history);
  if (verbose_) std::cout << "Frame #" << frameId << " errs:" << std::endl;
  storeReprojectionErrors(frame);
  return true;
}

// Handles the links one after another with a full load, optimise and store cycle each. The order
// of the links matters, because a marker stored early can serve as an anchor for a later one. The
// alignment state is therefore read inside the loop, not collected beforehand.
void SFHMarkerBundleAdjustAction::adjustSingleMarkers(SFHContainerItem<SFHFrame> frame) {
  const int32_t rClass = relationClass();
  auto& links = *frame.relationMap;
  for (auto link = links.begin(rClass); link != links.end(rClass); ++link) {
    bool ok = false;
    SFHContainerItem<SFHMarkerEntityFeature> item = typedItem<SFHMarkerEntityFeature>(link->second.entityPosition, ok);
    if (!ok || !item.item->getEntity()) continue;
    Marker& marker = *item.item->getEntity();
    marker.isFixed();
    if (marker.getAlignmentState().getId() != Marker::ALIGNED) continue;
    rigidModel_.setSFHSingleMarkerData(link, ignoreOutliers_);
    optimizer_.model = &rigidModel_;
    rigidModel_.printSFHSingleMarkerErrors();
    optimizer_.LMOptimize();
    // The result goes back through the same link the model was loaded from, and before the next
    // marker is loaded into the same model. A marker that fails is left as it was and does not
    // stop the loop.
    if (converged(optimizer_.status)) rigidModel_.getSFHSingleMarkerData(link);
    rigidModel_.printSFHSingleMarkerErrors();
  }
}

void SFHMarkerBundleAdjustAction::adjustWholeHistory(const std::shared_ptr<SparseFrameHistory>& history) {
  if (extrOnly_) {
    rigidModel_.setSFHData(history, ignoreOutliers_);
    optimizer_.model = &rigidModel_;
    optimizer_.LMOptimize();
    if (converged(optimizer_.status)) rigidModel_.getSFHData(history);
  } else {
    // This model's load call takes no outlier switch, so IgnoreOutliers affects the rigid models
    // only.
    scaleModel_.setSFHData(history);
    optimizer_.model = &scaleModel_;
    optimizer_.LMOptimize();
    if (converged(optimizer_.status)) scaleModel_.getSFHData(history);
  }
}

// Runs whether or not the optimiser converged, so after a failed run the stored errors describe
// the unchanged history. Markers in state LOCAL and links without a marker relation are passed
// over and keep the error they had.
void SFHMarkerBundleAdjustAction::storeReprojectionErrors(SFHContainerItem<SFHFrame> frame) {
  const int32_t rClass = relationClass();
  const auto& links = *frame.relationMap;
  Camera& camera = frame.item->getCamera();
  for (auto link = links.begin(rClass); link != links.end(rClass); ++link) {
    bool ok = false;
    SFHContainerItem<SFHMarkerEntityFeature> item = typedItem<SFHMarkerEntityFeature>(link->second.entityPosition, ok);
    if (!ok || !item.item->getEntity()) continue;
    Marker& marker = *item.item->getEntity();
    marker.isFixed();
    if (marker.getAlignmentState().getId() == Marker::LOCAL) continue;
    auto relation = std::dynamic_pointer_cast<SFHMarkerRelationFeature>(link->second.relationFeature);
    if (!relation) continue;
    double sum = 0.0;
    std::size_t count = 0;
    if (marker.isInlier()) {
      // The 3D points are brought up to date before they are read, since projecting outdated ones
      // would measure the wrong geometry.
      if (marker.isCorrespondencesDirty()) marker.updateCorrespondencies();
      const auto& correspondences = marker.getCorrespondences();
      const auto& points = relation->getMeasurements();
      // Point i of the marker is paired with measurement i. The loop stops at the shorter list,
      // and missing correspondences give no iterations at all, which leaves count at 0.
      for (std::size_t i = 0; correspondences && i < points.size() && i < correspondences->size(); ++i) {
        const auto& X = (*correspondences)[i].get3DPoint();
        HomgPoint2T<double> p = camera.project(HomgPoint3T<double>(X.x(), X.y(), X.z(), X.w()), false);
        double px = p.x(), py = p.y();
        // Projection and measurement are both homogeneous, so each is divided by its w before they
        // are compared: (200, 100, 2) is the pixel (100, 50).
        if (p.w() != 1.0) {
          px /= p.w();
          py /= p.w();
        }
        const auto& m = points[i];
        double mx = m.x(), my = m.y();
        if (m.w() != 1.0) {
          mx /= m.w();
          my /= m.w();
        }
        sum += (px - mx) * (px - mx) + (py - my) * (py - my);
        ++count;
      }
    }
    if (verbose_) std::cout << " -> EF# " << link->first << " errs=" << sum << std::endl;
    // A marker without a counted point keeps the "not measured" value.
    marker.setError(count > 0 ? std::sqrt(sum / double(count)) : -1.0);
  }
}

}  // namespace KRV
