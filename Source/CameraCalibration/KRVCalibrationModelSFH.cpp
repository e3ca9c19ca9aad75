// Set-up of the camera-calibration models from a sparse frame history and
// the write-back of their result.

#include "CameraCalibration/KRVCalibrationModelSFH.h"

#include <cmath>
#include <iostream>

#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVCamera.h"
#include "TrackingFramework/PoseCalculation/KRVPoseParameters.h"
#include "SparseFrameHistory/KRVSFHHomgPointEntityFeature.h"
#include "SparseFrameHistory/KRVSFHHomgPointRelationFeature.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"

namespace KRV {

namespace {

const char* const kSource = "Source/CameraCalibration/KRVCalibrationModelSFH";

// One template serves both models because it touches only members that the two have under the same
// names. The points are read before the frames, since an observation can be linked only to a point
// that already has its index.
template <typename Model>
void fillFromHistory(Model& model, const std::shared_ptr<SparseFrameHistory>& sfh, const IntrinsicData& start) {
  // The indices below restart at 0, so blocks left from an earlier set-up would make them point at
  // the wrong entries.
  model.paramsA.clear();
  model.paramsB.clear();
  model.paramsC.clear();
  model.measurements.clear();
  model.indexA.clear();
  model.indexB.clear();
  model.indexC.clear();
  model.frameToPoseIndex.clear();
  model.entityToPointIndex.clear();

  const LensDistortionPerspective& d = start.getDistortionParameters();
  // The order of the nine values is fixed: predict and jacobians read them by position, and
  // intrinsicsFromCalibrationBlock takes them apart the same way. The block is stored before the
  // null check, so writeBack finds paramsA.at(0) even without a history.
  model.paramsA.push_back({start.getFx(), start.getFy(), start.getCx(), start.getCy(), d.getK1(), d.getK2(),
                           d.getP1(), d.getP2(), d.getK3()});
  if (!sfh) return;

  const int32_t pointClass = TypeIDResolver::resolveID<SFHContainerItem<SFHHomgPointEntityFeature>>();
  int32_t pointIndex = 0;
  for (auto e = sfh->entityFeaturesBegin(pointClass); e != sfh->entityFeaturesEnd(pointClass); ++e) {
    bool ok = false;
    auto typed = typedItem<SFHHomgPointEntityFeature>(e, ok);
    if (!ok) continue;
    const HomgPoint3T<double>& p = typed.item->getPoint();
    double x = p.x(), y = p.y(), z = p.z();
    // Homogeneous points are reduced to plain coordinates: (2, 4, 6) with w = 2 becomes (1, 2, 3).
    // With w exactly 1 the stored values pass through without rounding.
    if (p.w() != 1.0) {
      const double s = 1.0 / p.w();
      x *= s;
      y *= s;
      z *= s;
    }
    model.paramsC.push_back({x, y, z});
    // The index equals the point's position in paramsC. Entities passed over above use up no
    // index, so the two stay in step.
    model.entityToPointIndex.emplace(e->first, pointIndex);
    ++pointIndex;
  }

  const int32_t frameClass = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();
  const int32_t observationClass = TypeIDResolver::resolveID<SFHInternalItem<SFHHomgPointRelationFeature>>();
  const int32_t relationClass = TypeIDResolver::resolveID<SFHInternalItem<SFHRelationFeature>>();
  int32_t poseIndex = 0;
  for (auto f = sfh->framesBegin(frameClass); f != sfh->framesEnd(frameClass); ++f) {
    const int32_t frameId = f->first;
    auto& relations = *f->second.relationMap;
    const int observations = relations.count(observationClass);
    // With minNumFeatures = 20, a frame with 20 observations is skipped and one with 21 is used.
    // The test for 0 keeps empty frames out even under a negative minimum.
    if (observations == 0 || observations <= model.minNumFeatures) {
      std::cout << "Skipped frame #" << frameId << ", number of features=" << relations.count(relationClass)
                << std::endl;
      continue;
    }
    // This adds a vector of 12 values, not the value 12: the rotation at 0 to 8 and the
    // translation at 9 to 11, the layout that project and updatePose expect.
    model.paramsB.emplace_back(12);
    PoseParameters::writeExtrinsic(f->second.item->getCamera().getExtrinsicData(), model.paramsB.back().data());
    for (auto r = relations.begin(observationClass); r != relations.end(observationClass); ++r) {
      bool ok = false;
      auto typed = typedItem<SFHHomgPointRelationFeature>(r, ok);
      if (!ok || !typed.relationFeature->Inlier) continue;
      const auto point = model.entityToPointIndex.find(r->first);
      if (point == model.entityToPointIndex.end()) {
        Log::the().logMessage(string_format("Observation of entity %d in frame #%d has no board point, not used\n",
                                            r->first, frameId),
                              LOG_DEBUG, kSource, __LINE__);
        continue;
      }
      const HomgPoint2T<double>& q = typed.relationFeature->imagePoint;
      double x = q.x(), y = q.y();
      if (q.w() != 1.0) {
        const double s = 1.0 / q.w();
        x *= s;
        y *= s;
      }
      if (std::isnan(x) || std::isnan(y))
        std::cout << "SLMOMCameraCalibrationLH: NAN values in Measurements! " << std::endl;
      // The measurements and the three index lists run in parallel: entry i of each belongs to the
      // same observation. indexA is 0 throughout because all frames share the one camera block.
      model.measurements.push_back({x, y});
      model.indexA.push_back(0);
      model.indexB.push_back(static_cast<uint32_t>(poseIndex));
      model.indexC.push_back(static_cast<uint32_t>(point->second));
    }
    // Only frames that got a pose block enter this map, which is how writeBack tells them from the
    // skipped ones.
    model.frameToPoseIndex.emplace(frameId, poseIndex);
    ++poseIndex;
  }
}

template <typename Model>
void writeBack(IntrinsicData& result, const Model& model, const std::shared_ptr<SparseFrameHistory>& sfh,
               const Resolution& resolution) {
  // The intrinsics are delivered even without a history. at(0) throws std::out_of_range if the
  // model was never filled.
  result = intrinsicsFromCalibrationBlock(model.paramsA.at(0), resolution);
  if (!sfh) return;
  const int32_t frameClass = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();
  for (auto f = sfh->framesBegin(frameClass); f != sfh->framesEnd(frameClass); ++f) {
    const auto pose = model.frameToPoseIndex.find(f->first);
    if (pose == model.frameToPoseIndex.end()) continue;
    const EuclideanTransform extrinsic =
        PoseParameters::toExtrinsic(model.paramsB.at(static_cast<std::size_t>(pose->second)).data());
    f->second.item->setCamera(Camera(result, extrinsic));
  }
}

}  // namespace

// For a resolution of 1920 x 1080, fx = 960 and cy = 540 both become 0.5. A block with fewer than
// nine values makes at() throw std::out_of_range.
IntrinsicData intrinsicsFromCalibrationBlock(const std::vector<double>& block, const Resolution& resolution) {
  const double W = resolution.getWidth();
  const double H = resolution.getHeight();
  IntrinsicData result(resolution, block.at(0) / W, block.at(1) / H, block.at(2) / W, block.at(3) / H, 0.0);
  result.setDistortionParameters(
      LensDistortionPerspective(block.at(4), block.at(5), block.at(6), block.at(7), block.at(8), 0.0, 0.0, 0.0));
  return result;
}

// minNumFeatures must be set before this call, since fillFromHistory reads it while choosing the
// frames.
void SLMOMCameraCalibrationLH::setSFHData(const std::shared_ptr<SparseFrameHistory>& sfh,
                                          const IntrinsicData& start) {
  fillFromHistory(*this, sfh, start);
}

void SLMOMCameraCalibrationLH_NoDist::setSFHData(const std::shared_ptr<SparseFrameHistory>& sfh,
                                                 const IntrinsicData& start) {
  fillFromHistory(*this, sfh, start);
}

void writeResultsToSFH(IntrinsicData& result, const SLMOMCameraCalibrationLH& model,
                       const std::shared_ptr<SparseFrameHistory>& sfh, const Resolution& resolution) {
  writeBack(result, model, sfh, resolution);
}

void writeResultsToSFH(IntrinsicData& result, const SLMOMCameraCalibrationLH_NoDist& model,
                       const std::shared_ptr<SparseFrameHistory>& sfh, const Resolution& resolution) {
  writeBack(result, model, sfh, resolution);
}

}  // namespace KRV
