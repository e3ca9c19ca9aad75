/*
 * Prepares the starting values of the multi-camera calibration: target points as plain triples,
 * camera blocks of 21 doubles, and a graph of relative camera poses. setSFHData builds the graph
 * first, then collects the points and fills one block per camera from the graph's linkage to
 * camera 0. The graph comes from a vote: each frame shared by two cameras proposes a relative
 * pose, the pair's other shared frames score it, and the best proposals are linked strongest
 * first. Cameras left unlinked end in an exception whose text is JSON.
 */
#include "experimental/KRVSLMOM2StereoCalibration.h"

#include <algorithm>
#include <stdexcept>

#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVCamera.h"
#include "SparseFrameHistory/KRVSFHHomgPointEntityFeature.h"
#include "SparseFrameHistory/KRVSFHHomgPointRelationFeature.h"
#include "TrackingFramework/PoseCalculation/KRVPoseParameters.h"
#include "experimental/KRVMultiSFHIterator.h"

namespace KRV {

namespace {

const char* const kSource = "Source/Reconstruction/SBA/KRVSLMOM2StereoCalibration";

using Vector3 = OXM::Math::VectorF<double, 3>;

// Best proposal for one camera pair. It keeps both poses of the winning frame, not their quotient,
// because addLinkage takes the two poses.
struct CameraPairHypothesis {
  int32_t score = 0;
  uint64_t first = 0;
  uint64_t second = 0;
  EuclideanTransform firstPose;
  EuclideanTransform secondPose;
};

}  // namespace

SLMOM2StereoCalibration::SLMOM2StereoCalibration() { regularizerAvailable = false; }

SLMOM2StereoCalibration::~SLMOM2StereoCalibration() = default;

// The table stores bare pointers, so the pool, or ownedPoints when UseMemPool is off, must outlive
// every user of the table. Measurements later refer to these same blocks.
void SLMOM2StereoCalibration::collectEntityPoints(const Histories& histories, PointTable& table,
                                                  PseudoContiguousMemoryPool& pool) {
  const int32_t pointClass = TypeIDResolver::resolveID<SFHContainerItem<SFHHomgPointEntityFeature>>();
  for (MultiSFHIterator<SFHEntityFeature> it(histories); it.currentId != it.kExhausted; it.advance()) {
    const auto items = it.currentItems();
    if (items.empty()) continue;
    const auto& position = items.front().second;
    if (!TypeIDResolver::isKindOf(pointClass, position.getTypeID())) continue;
    auto point = std::dynamic_pointer_cast<SFHHomgPointEntityFeature>(position->second.item);
    if (!point) continue;
    double* block = nullptr;
    if (UseMemPool) {
      block = pool.requestMemory(3);
    } else {
      ownedPoints.emplace_back(new double[3]);
      block = ownedPoints.back().get();
    }
    const HomgPoint3T<double>& p = point->getPoint();
    // A point with w of exactly 1 is copied unchanged, without rounding. Otherwise the division is
    // done here, so (2, 4, 6, 2) becomes (1, 2, 3) and later code can ignore w.
    if (p.w() == 1.0) {
      block[0] = p.x();
      block[1] = p.y();
      block[2] = p.z();
    } else {
      const double r = 1.0 / p.w();
      block[0] = p.x() * r;
      block[1] = p.y() * r;
      block[2] = p.z() * r;
    }
    // emplace leaves an existing entry alone, so the first point wins and the block just filled
    // stays unused.
    if (!table.emplace(it.currentId, block).second)
      KRV_LOG(LOG_WARNING, kSource, "3d point #%d already existed\n", it.currentId);
  }
}

void SLMOM2StereoCalibration::writeCameraParameters(const EuclideanTransform& pose, const IntrinsicData& intrinsics,
                                                    double* block) {
  PoseParameters::writeExtrinsic(pose, block);
  const auto& K = intrinsics.getK();
  // The order from here to index 20 is a contract with writeBackResults, which reads the same
  // positions back. Focal lengths and principal point are taken from K as they are; the write-back
  // divides them by the image size.
  block[12] = K(0, 0);
  block[13] = K(1, 1);
  block[14] = K(0, 2);
  block[15] = K(1, 2);
  const LensDistortionPerspective& d = intrinsics.getDistortionParameters();
  block[16] = d.getK1();
  block[17] = d.getK2();
  block[18] = d.getP1();
  block[19] = d.getP2();
  block[20] = d.getK3();
}

uint64_t SLMOM2StereoCalibration::countInlierPointMeasurements(const SFHContainerItem<SFHFrame>& frame) const {
  const int32_t rClass = TypeIDResolver::resolveID<SFHInternalItem<SFHHomgPointRelationFeature>>();
  uint64_t count = 0;
  const auto& links = *frame.relationMap;
  for (auto l = links.begin(rClass); l != links.end(rClass); ++l) {
    auto point = std::dynamic_pointer_cast<SFHPointRelationFeature>(l->second.relationFeature);
    if (point && point->Inlier) ++count;
  }
  return count;
}

std::string SLMOM2StereoCalibration::incompleteGraphText(const std::vector<std::vector<uint64_t>>& components) {
  // For the components {0, 1} and {2} the data part reads [[0, 1],[2]]. Message and data form one
  // JSON object, so an edit to the wording must keep quotes and brackets balanced.
  std::string text =
      "{\"message\": \"SFHStereoCalibrationAction: Camera graph incomplete, some cameras (or clusters) are not "
      "linked via common images!, Connected components are:\",\"data\":[";
  for (std::size_t c = 0; c < components.size(); ++c) {
    if (c > 0) text += ",";
    text += "[";
    for (std::size_t m = 0; m < components[c].size(); ++m) {
      if (m > 0) text += ", ";
      text += std::to_string(components[c][m]);
    }
    text += "]";
  }
  return text + "]}";
}

void SLMOM2StereoCalibration::computeRelativeTransformGraph(const Histories& histories,
                                                            RelativeTransformGraph<EuclideanTransform>& graph) {
  std::map<std::pair<uint64_t, uint64_t>, CameraPairHypothesis> hypotheses;
  for (std::size_t i = 0; i < histories.size(); ++i)
    for (std::size_t j = i + 1; j < histories.size(); ++j) {
      // The pair's usable common frames: both poses valid (a frame whose
      // pose estimation failed proposes nothing), enough inlier points.
      struct Common {
        SFHContainerItem<SFHFrame> a, b;
      };
      std::vector<Common> common;
      // The iterator runs over just these two histories, so fewer than two items at an id means
      // that one of the cameras has no such frame.
      const Histories pair{histories[i], histories[j]};
      for (MultiSFHIterator<SFHFrame> it(pair); it.currentId != it.kExhausted; it.advance()) {
        const auto items = it.currentItems();
        if (items.size() < 2) continue;
        const SFHContainerItem<SFHFrame>& a = items[0].second->second;
        const SFHContainerItem<SFHFrame>& b = items[1].second->second;
        if (!a.item->getCamera().getExtrinsicData().isValid() || !b.item->getCamera().getExtrinsicData().isValid())
          continue;
        if (checkMinInlierPoints &&
            (countInlierPointMeasurements(a) < minInlierPoints || countInlierPointMeasurements(b) < minInlierPoints))
          continue;
        common.push_back({a, b});
      }
      for (const Common& F : common) {
        Camera C = F.a.item->getCamera();
        const EuclideanTransform& Pi = F.a.item->getCamera().getExtrinsicData();
        const EuclideanTransform& Pj = F.b.item->getCamera().getExtrinsicData();
        // Maps camera i coordinates to camera j coordinates: back from camera i to the target,
        // then into camera j.
        const EuclideanTransform rel = Pj * Pi.inverse();
        int32_t score = 0;
        // Every proposal is tested on all common frames, itself included, so the work per pair
        // grows with the square of their number: 100 frames mean 10000 tests.
        for (const Common& G : common) {
          const EuclideanTransform& Qi = G.a.item->getCamera().getExtrinsicData();
          const EuclideanTransform& Qj = G.b.item->getCamera().getExtrinsicData();
          // Goes from the target into camera i, across the proposed relation into camera j, and
          // back to the target through that frame's own pose. With perfect agreement E is the
          // identity and both projections coincide.
          const EuclideanTransform E = Qj.inverse() * rel * Qi;
          double err = 0.0;
          for (int p = 0; p < 3; ++p) {
            const Vector3 X(graphTestPoints[3 * p], graphTestPoints[3 * p + 1], graphTestPoints[3 * p + 2]);
            const auto u = C.project(X, false);
            const auto v = C.project(E * X, false);
            err += std::hypot(u[0] - v[0], u[1] - v[1]);
          }
          // The threshold bounds the sum over the three test points, not their mean. At the
          // default 5.0, distances of 2, 2 and 2 add up to 6 and earn no vote.
          if (err < graphErrorThreshold) ++score;
        }
        auto found = hypotheses.find({i, j});
        // The strict comparison keeps the earlier frame on a tie. A pair without a usable common
        // frame gets no entry at all.
        if (found == hypotheses.end() || score > found->second.score)
          hypotheses[{i, j}] = CameraPairHypothesis{score, i, j, Pi, Pj};
      }
    }
  std::vector<CameraPairHypothesis> ordered;
  for (const auto& [key, h] : hypotheses) {
    (void)key;
    ordered.push_back(h);
  }
  // Strong links must go in first, because the loop below stops once the graph is complete and
  // weaker ones are then not needed. Stability leaves equal scores in camera pair order, which
  // keeps the result repeatable.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const CameraPairHypothesis& a, const CameraPairHypothesis& b) { return a.score > b.score; });
  for (const CameraPairHypothesis& h : ordered) {
    if (graph.isComplete()) break;
    if (!graph.addLinkage(h.firstPose, h.secondPose, h.first, h.second)) continue;
    KRV_LOG(LOG_DEBUG, kSource, "New relative transformation between camera #%zu  and camera #%zu\n",
            std::size_t(h.first), std::size_t(h.second));
    KRV_LOG(LOG_DEBUG, kSource, "Relation table is %s complete\n", graph.isComplete() ? "" : "not yet ");
  }
  if (!graph.isComplete()) throw std::runtime_error(incompleteGraphText(graph.getConnectedComponents()));
}

}  // namespace KRV
