// The set-up of the multi-camera calibration problem from one frame history
// per camera.
#include <set>
#include <stdexcept>

#include "Base/KRVLog.h"
#include "Base/KRVStringUtils.h"
#include "DataBases/Camera/KRVCamera.h"
#include "LMOptimization/KRVProjectionModelFunctions.h"
#include "SparseFrameHistory/KRVSFHHomgPointRelationFeature.h"
#include "TrackingFramework/PoseCalculation/KRVPoseParameters.h"
#include "experimental/KRVMultiSFHIterator.h"
#include "experimental/KRVSLMOM2StereoCalibration.h"

namespace KRV {

namespace {

const char* const kSource = "Source/Reconstruction/SBA/KRVSLMOM2StereoCalibration";

using namespace ProjectionModel;

}  // namespace

// Order matters throughout: the histories are checked before their first frames are read, the pool
// is sized before anything is taken from it, and graph and points exist before the blocks and
// measurements that use them.
void SLMOM2StereoCalibration::setSFHData(const Histories& histories, bool fixedIntrinsics) {
  poseMap.clear();
  measurementMap.clear();
  const int32_t fClass = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();
  const int32_t eClass = TypeIDResolver::resolveID<SFHContainerItem<SFHEntityFeature>>();
  const int32_t rClass = TypeIDResolver::resolveID<SFHInternalItem<SFHHomgPointRelationFeature>>();
  for (std::size_t c = 0; c < histories.size(); ++c)
    if (!histories[c] || histories[c]->framesBegin(fClass) == histories[c]->framesEnd(fClass))
      throw std::runtime_error(string_format("SFHStereoCalibrationAction: frame history %zu holds no frame", c));

  {
    // The measurement term assumes that every frame observes every entity. Two cameras with 10
    // frames and 50 points each give 42 + 2 * (1000 + 150 + 60) = 2462 doubles.
    uint64_t size = 21 * histories.size();
    for (const auto& h : histories) {
      const uint64_t frames = uint64_t(h->getFrames().count(fClass));
      const uint64_t entities = uint64_t(h->getEntityFeatures().count(eClass));
      size += 2 * frames * entities + 3 * entities + 6 * frames;
    }
    memoryPool.reset(size);
  }
  auto values = [&](uint64_t n) -> double* {
    if (UseMemPool) return memoryPool.requestMemory(n);
    ownedBlocks.emplace_back(new double[n]);
    return ownedBlocks.back().get();
  };
  auto backup = [&](uint64_t n) -> double* {
    ownedBlocks.emplace_back(new double[n]);
    return ownedBlocks.back().get();
  };

  KRV_LOG(LOG_DEBUG, kSource, "computing relative transformation graph\n");
  RelativeTransformGraph<EuclideanTransform> graph(histories.size());
  computeRelativeTransformGraph(histories, graph);
  PointTable points;
  collectEntityPoints(histories, points, memoryPool);

  std::vector<std::shared_ptr<OptimizationParameter>> cameras;
  for (std::size_t c = 0; c < histories.size(); ++c) {
    // An incomplete graph has already thrown, so a linkage exists for each camera. It maps camera
    // 0 coordinates to camera c, the form writeBackResults also reads from the block.
    const EuclideanTransform relative = *graph.getLinkage(0, c);
    const IntrinsicData& intrinsics = histories[c]->framesBegin(fClass)->second.item->getCamera().getIntrinsicData();
    double* v = values(21);
    writeCameraParameters(relative, intrinsics, v);
    // Free parameters are 9 for the intrinsics and 6 for the pose. Camera 0 never gets the 6,
    // since its pose is the reference for all others. The update functions chosen below must match
    // this count.
    const uint64_t free = c == 0 ? (fixedIntrinsics ? 0 : 9) : (fixedIntrinsics ? 6 : 15);
    auto block = std::make_shared<OptimizationParameter>(uint32_t(c), 21, free, v, backup(21), backup(21));
    if (c == 0) {
      if (fixedIntrinsics)
        block->setUpdateFunctions(applyNoIncrement, zeroNorm);
      else
        block->setUpdateFunctions(applyCameraIntrinsicIncrement, cameraIntrinsicNormSquared);
    } else if (fixedIntrinsics) {
      block->setUpdateFunctions(applyPoseIncrement, poseNormSquared);
    } else {
      block->setUpdateFunctions(applyCameraIncrement, cameraNormSquared);
    }
    // Only blocks with something to estimate are numbered. With fixed intrinsics and three
    // cameras, cameras 1 and 2 take consecutive numbers and camera 0 takes none, though it still
    // joins firstGroup.
    if (free > 0) block->setUserValue(freeBlockCountFirst++);
    firstGroup.push_back(block);
    cameras.push_back(block);
  }

  std::set<int32_t> missingPoints;
  for (MultiSFHIterator<SFHFrame> it(histories); it.currentId != it.kExhausted; it.advance()) {
    std::shared_ptr<OptimizationParameter> pose;
    for (const auto& [k, position] : it.currentItems()) {
      SFHContainerItem<SFHFrame>& frame = position->second;
      const Camera& camera = frame.item->getCamera();
      if (!camera.isValid()) continue;
      if (!pose) {
        // The first valid camera of the frame id supplies the start value. Its pose is moved into
        // camera 0 coordinates, so the block means the same whichever camera came first.
        const EuclideanTransform P0 = *graph.getLinkage(k, 0) * camera.getExtrinsicData();
        double* v = values(12);
        PoseParameters::writeExtrinsic(P0, v);
        pose = std::make_shared<OptimizationParameter>(uint32_t(it.currentId), 12, 6, v, backup(12), backup(12));
        pose->setUpdateFunctions(applyPoseIncrement, poseNormSquared);
        poseMap.emplace(pose, std::vector<CameraView>{});
      }
      CameraView view{k, position, {}};
      auto& links = *frame.relationMap;
      for (auto l = links.begin(rClass); l != links.end(rClass); ++l) {
        auto relation = std::dynamic_pointer_cast<SFHHomgPointRelationFeature>(l->second.relationFeature);
        if (!relation || !relation->Inlier) continue;
        auto point = points.find(l->first);
        if (point == points.end()) {
          // The set limits the message to one per entity, however many frames observe it.
          if (missingPoints.insert(l->first).second)
            KRV_LOG(LOG_DEBUG, kSource, "SLMOM2StereoCalibration: entity %d has no model point; not measured\n",
                    l->first);
          continue;
        }
        const HomgPoint2T<double>& p = relation->imagePoint;
        // The address of this pair doubles as its key in measurementMap, which leads
        // tagOutlierMeasurements back to the relation. Each observation therefore needs its own
        // block that stays in place.
        double* observed = memoryPool.requestMemory(2);
        if (p.w() == 1.0) {
          observed[0] = p.x();
          observed[1] = p.y();
        } else {
          observed[0] = p.x() / p.w();
          observed[1] = p.y() / p.w();
        }
        auto m = std::make_shared<OptimizationMeasurementT<2>>(cameras[k]);
        m->addCandidate(observed, 1.0);
        measurementMap.emplace(observed, l);
        m->addData(point->second);
        m->setParameter2(pose);
        // The combined function has to deliver derivatives for exactly the free parameters of the
        // camera block, so this choice mirrors the one made for the free count: 0 or 9 for camera
        // 0, 6 or 15 for the others.
        OptimizationMeasurementBase::CombinedFunction combined = nullptr;
        if (k == 0)
          combined = fixedIntrinsics ? projectCameraCombinedFrameOnly : projectCameraCombinedIntrinsics;
        else
          combined = fixedIntrinsics ? projectCameraCombinedPose : projectCameraCombined15;
        m->setFunctions(projectCameraError, nullptr, combined);
        view.measurements.push_back(m);
      }
      // Strictly more is required: at the default of 5, a view with five measurements is dropped
      // and one with six is kept. Observations without a model point do not count.
      if (view.measurements.size() > minInlierPoints) poseMap[pose].push_back(std::move(view));
    }
  }
  for (auto it = poseMap.begin(); it != poseMap.end();) {
    // A pose seen by a single camera says nothing about how cameras stand to each other. Numbering
    // follows the removal, so the surviving poses get consecutive numbers. The map is ordered by
    // pointer, hence secondGroup is not sorted by frame id.
    if (it->second.size() < 2) {
      it = poseMap.erase(it);
      continue;
    }
    it->first->setUserValue(freeBlockCountSecond++);
    secondGroup.push_back(it->first);
    for (const CameraView& view : it->second)
      for (const auto& m : view.measurements) {
        measurements.push_back(m);
        ++measurementCount;
      }
    ++it;
  }
}

}  // namespace KRV
