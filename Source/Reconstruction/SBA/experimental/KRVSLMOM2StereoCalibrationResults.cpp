// What the multi-camera calibration leaves after its optimisation: the
// write-back into the outputs and histories, the outlier tags and the error
// per frame.
#include <cmath>

#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVCamera.h"
#include "SparseFrameHistory/KRVSFHHomgPointRelationFeature.h"
#include "TrackingFramework/PoseCalculation/KRVPoseParameters.h"
#include "experimental/KRVSLMOM2StereoCalibration.h"

namespace KRV {

namespace {

const char* const kSource = "Source/Reconstruction/SBA/KRVSLMOM2StereoCalibration";

// Evaluates the projection at the current parameter values, so the result changes as the optimiser
// moves them. It is the squared distance: offsets of 3 and 4 give 25, not 5.
double squaredResidual(OptimizationMeasurementT<2>& m) {
  double prediction[2];
  m.computeError(prediction);
  const double* observed = m.getSelectedCandidate();
  const double dx = prediction[0] - observed[0], dy = prediction[1] - observed[1];
  return dx * dx + dy * dy;
}

}  // namespace

bool SLMOM2StereoCalibration::writeBackResults(const Histories& histories,
                                               const std::vector<std::shared_ptr<ExtrinsicData>>& extrinsics,
                                               const std::vector<IntrinsicData*>& intrinsics) {
  const int32_t fClass = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();
  std::vector<EuclideanTransform> relative(histories.size());
  for (std::size_t i = 0; i < histories.size() && i < firstGroup.size(); ++i) {
    const double* v = firstGroup[i]->getValuesConst();
    relative[i] = PoseParameters::toExtrinsic(v);
    extrinsics[i]->setTransform(relative[i]);
    IntrinsicData& out = *intrinsics[i];
    // This copy must come first: it brings the image size that w and h are read from, and the
    // setters below then replace the calibrated values. A focal length of 1200 at width 1920 is
    // stored as 0.625.
    out = histories[i]->framesBegin(fClass)->second.item->getCamera().getIntrinsicData();
    const double w = double(out.getWidth()), h = double(out.getHeight());
    out.setFxNorm(v[12] / w);
    out.setFyNorm(v[13] / h);
    out.setCxNorm(v[14] / w);
    out.setCyNorm(v[15] / h);
    out.setDistortionParameters(LensDistortionPerspective(v[16], v[17], v[18], v[19], v[20], 0.0, 0.0, 0.0));
  }
  // Runs after the camera loop because it needs the finished intrinsics and relative poses, and
  // because it replaces the frame cameras from which that loop reads the image size. P takes the
  // target into camera 0; the relative pose on its left carries it on into the view's camera.
  for (const auto& [block, views] : poseMap) {
    const EuclideanTransform P = PoseParameters::toExtrinsic(block->getValuesConst());
    for (const CameraView& view : views)
      view.frame->second.item->setCamera(Camera(*intrinsics[view.camera], relative[view.camera] * P));
  }
  return true;
}

void SLMOM2StereoCalibration::tagOutlierMeasurements(double maxSquaredError) {
  const int32_t pointClass = TypeIDResolver::resolveID<SFHInternalItem<SFHHomgPointRelationFeature>>();
  for (const auto& m : measurements) {
    // The lookup is by the address of the observed pair, not by its values, so it relies on the
    // measurement still pointing at the block setSFHData registered.
    auto found = measurementMap.find(m->getSelectedCandidate());
    if (found == measurementMap.end()) continue;
    // The bound is squared as well, and a residual equal to it keeps its flag. The negated form
    // also leaves the flag alone when the residual is NaN.
    if (!(squaredResidual(*m) > maxSquaredError)) continue;
    const auto& position = found->second;
    if (!TypeIDResolver::isKindOf(pointClass, position.getTypeID())) continue;
    auto relation = std::dynamic_pointer_cast<SFHPointRelationFeature>(position->second.relationFeature);
    if (relation) relation->Inlier = false;
  }
}

void SLMOM2StereoCalibration::analyseErrors(std::vector<std::pair<int32_t, double>>& errors) {
  errors.resize(secondGroup.size(), {0, 0.0});
  std::size_t k = 0;
  for (const auto& block : secondGroup) {
    auto entry = poseMap.find(block);
    if (entry == poseMap.end()) continue;
    double sum = 0.0;
    std::size_t count = 0;
    bool haveId = false;
    int32_t id = 0;
    for (const CameraView& view : entry->second) {
      const int32_t frameId = view.frame->first;
      if (!haveId) {
        id = frameId;
        haveId = true;
      } else if (frameId != id) {
        KRV_LOG(LOG_WARNING, kSource,
                "SLMOM2StereoCalibration::analyseErrors: Warning! FrameIDs appear to be inconsistent!\n");
        break;
      }
      for (const auto& m : view.measurements) {
        sum += squaredResidual(*m);
        ++count;
      }
    }
    // The mean runs over the measurements of all views together, so a camera with more points
    // weighs more: 10 residuals summing to 5 and 30 summing to 3 give 8 / 40 = 0.2. Entries follow
    // secondGroup, not ascending frame ids.
    errors[k++] = {id, sum / double(count)};
  }
}

}  // namespace KRV
