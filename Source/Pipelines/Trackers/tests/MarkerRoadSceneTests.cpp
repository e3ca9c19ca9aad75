// The marker reconstruction of the marker-SLAM node on the two rendered
// boards of MarkerRoadBoardsScene.h: one floor marker FIXED, the other 14
// LOCAL at the identity. The node runs its shipped pipes ("MarkerTrackAP",
// "MarkerReconAP") with the detection on the grey image and the template's
// line-fit corners, and without images in the history. Every marker has to
// move LOCAL -> ALIGNED -> BUNDLED and end near the truth; one whole-history
// adjustment of the collected history then has to bring every marker closer,
// give what Ceres gives on the same problem and meet 4 mm and 0.5 degrees,
// also on the same history with the corners at their true places plus noise.
// The second run gives the alignment action its defaults (alignment with
// scale) and prints its accuracy.
//
// Optimised builds run 200 frames, the others 60; KW_MARKER_ROAD_FRAMES sets
// another count.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "Actions/KRVActionPipe.h"
#include "ApplicationFramework/KRVAbstractApplication.h"
#include "Base/KRVTypeFactory.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImage.h"
#include "MarkerCeresReference.h"
#include "MarkerRoadBoardsScene.h"
#include "Marker/KRVMarker.h"
#include "Math/KRVSimilarityTransform.h"
#include "MultiMarkerSLAMTestSupport.h"
#include "SparseFrameHistory/KRVSFHMarkerRelationFeature.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"
#include "experimental/KRVSFHMarkerBundleAdjustAction.h"
#include "experimental/KRVSLMOMMarkerBAExtrOnly.h"

using namespace KRV;
using namespace KRV::Testing::MarkerRoadBoards;

namespace {

int frameCount() {
  const char* value = std::getenv("KW_MARKER_ROAD_FRAMES");
  const int count = value ? std::atoi(value) : 0;
  if (count > 0) return count;
#ifdef NDEBUG
  return 200;
#else
  return 60;
#endif
}

const std::vector<Frame>& frames() {
  static const std::vector<Frame> all = [] {
    std::vector<Frame> rendered;
    std::mt19937 rng(11);
    const int count = frameCount();
    for (int i = 0; i < count; ++i) rendered.push_back(render(pathPose(i, count), rng));
    return rendered;
  }();
  return all;
}

const std::vector<PlacedMarker>& truth() {
  static const std::vector<PlacedMarker> all = layout();
  return all;
}

struct MarkerError {
  double millimetres, degrees, scale;
};

MarkerError errorOf(const Marker& marker, const PlacedMarker& placed) {
  const SimilarityTransform& sRt = marker.getSRt().getSimilarityTransform();
  const auto R = sRt.getRotationMatrix();
  const auto t = sRt.getTranslation();
  cv::Matx33d Rm;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) Rm(r, c) = R(r, c);
  return {1000.0 * cv::norm(cv::Vec3d(t[0], t[1], t[2]) - placed.centre), angleDegrees(Rm, placed.R), sRt.getScale()};
}

const int kMarkers = 15;
const int kStates = Marker::FIXED + 1;

/* The first frame in which each marker was seen in each state (-1: never),
 * observed after every frame and, through the probe action, between the
 * alignment and the single-marker adjustment of a key frame. */
struct StateLog {
  int frame = 0;
  std::vector<std::array<int, kStates>> first;
  /// The marker's position error (mm) when it was first seen in each state.
  std::vector<std::array<double, kStates>> errorAtFirst;
  void reset() {
    frame = 0;
    first.assign(kMarkers, {});
    for (auto& row : first) row.fill(-1);
    errorAtFirst.assign(kMarkers, {});
  }
  void record(const DataSet& data) {
    for (int k = 0; k < kMarkers; ++k) {
      auto marker = data.get<Marker>("World.Marker_" + std::to_string(k) + ".Marker");
      if (!marker) continue;
      const std::size_t state = std::size_t(marker->getAlignmentState().getId());
      int& at = first[std::size_t(k)][state];
      if (at >= 0) continue;
      at = frame;
      errorAtFirst[std::size_t(k)][state] = errorOf(*marker, truth()[std::size_t(k)]).millimetres;
    }
  }
};

StateLog& stateLog() {
  static StateLog log;
  return log;
}

/* Reads the marker states into the log; changes nothing. */
class MarkerStateProbe : public Action {
 public:
  bool init(const ActionScope&) override { return true; }
  bool apply(const ActionScope& scope) override {
    if (scope.dataSet) stateLog().record(*scope.dataSet);
    return true;
  }
};

std::string replacedOnce(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  EXPECT_EQ(text.find(from, at + 1), std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

/* The shipped pipes with the detection on the grey image (converted by the
 * image-source pipe) and its line-fit corners, and the probe after
 * the alignment; "road" keeps the alignment settings, "roadAlignDefaults"
 * gives the alignment action its defaults (alignment with scale), quiet. */
void registerRoadVariants() {
  static const bool done = [] {
    TypeFactory::registerType(makeTypeDescriptor<MarkerStateProbe>("MarkerStateProbe", "Action"));
    std::string pipes = Testing::readShipped("APTemplate_MultiMarkerSLAM.kwt");
    pipes = replacedOnce(pipes, "enabled='0' name='ImageConvertActionT'", "enabled='1' name='ImageConvertActionT'");
    pipes = replacedOnce(pipes, "<key val='CurrentImageRGB'/>\n        <key val='World'/>",
                         "<key val='CurrentImageGrey'/>\n        <key val='World'/>");
    pipes = replacedOnce(pipes, "</SFHMarkerAlignAction>",
                         "</SFHMarkerAlignAction>\n<MarkerStateProbe category='Action' enabled='1' "
                         "name='AfterAlignment'></MarkerStateProbe>");
    const std::string defaults = std::regex_replace(
        pipes, std::regex("(<SFHMarkerAlignAction[^>]*>[\\s\\S]*?)<ActionConfig[^>]*/>"), "$1<ActionConfig Verbose='0'/>");
    auto memory = std::make_shared<VFS::MemScheme>();
    for (const auto& [variant, ap] : {std::pair<std::string, std::string>{"road", pipes}, {"roadAlignDefaults", defaults}}) {
      memory->addString(variant + "/MultiMarkerSLAM.kwt", Testing::readShipped("MultiMarkerSLAM.kwt"));
      memory->addString(variant + "/APTemplate_MultiMarkerSLAM.kwt", ap);
      memory->addString(variant + "/DSTemplate_MultiMarkerSLAM.kwt", Testing::readShipped("DSTemplate_MultiMarkerSLAM.kwt"));
    }
    getVFSContext()->registerScheme(
        "mmslam-road", memory, VFS::SchemeInfo{VFS::SchemeOrigin::User, VFS::SchemeLifetime::Persistent, ""});
    return true;
  }();
  (void)done;
}

class RoadNode : public MultiMarkerSLAM_v1 {
 public:
  explicit RoadNode(std::string variant) : variant_(std::move(variant)) { registerRoadVariants(); }

 protected:
  std::string templateURI() override { return "mmslam-road:" + variant_ + "/MultiMarkerSLAM.kwt"; }

 private:
  std::string variant_;
};

const char* stateName(int state) {
  static const char* const names[] = {"LOCAL", "LOCALLY_ALIGNED", "LOCALLY_BUNDLED", "ALIGNED", "BUNDLED", "FIXED"};
  return state >= 0 && state < kStates ? names[state] : "?";
}

class MarkerRoadScene : public testing::Test {
 protected:
  void SetUp() override {
    const std::vector<std::string> missing = Testing::missingActionTypes();
    if (!missing.empty()) GTEST_SKIP() << "the reconstruction's actions are not available: " << missing.front();
  }

  /// Loads the node on `variant` with the boards' markers and runs every frame.
  void run(const std::string& variant) {
    node = std::make_unique<RoadNode>(variant);
    Json::Value markers(Json::arrayValue);
    for (int k = 0; k < kMarkers; ++k) {
      Json::Value entry = Testing::markerEntry(codeOf(truth()[std::size_t(k)].id));
      entry["size"] = kSide;
      if (k == kFixedMarker)
        entry["useForInit"] = true;
      else
        entry["reconstructionState"] = "LOCAL";
      markers.append(entry);
    }
    Json::Value extra(Json::objectValue);
    extra["keepImagesInMemory"] = false;
    node->load(Testing::slamConfiguration(markers, Json::objectValue, extra));
    auto intrinsic = std::make_shared<IntrinsicDataPerspective>();
    // The scene is drawn through K with pixel centres at integers; the SDK
    // puts them at i + 0.5, where the same camera's principal point lies
    // half a pixel further.
    intrinsic->getIntrinsicData() =
        IntrinsicData(Resolution(kWidth, kHeight),
                      IntrinsicData::Matrix3(kFocal, 0, K(0, 2) + 0.5, 0, kFocal, K(1, 2) + 0.5, 0, 0, 1));
    ASSERT_TRUE(node->callSetter("intrinsic", intrinsic));
    // Every marker starts at the identity; the floor's centre marker is FIXED.
    for (int k = 0; k < kMarkers; ++k) {
      Marker& m = marker(k);
      const SimilarityTransform& sRt = m.getSRt().getSimilarityTransform();
      EXPECT_EQ(sRt.getTranslation().norm(), 0.0) << k;
      EXPECT_EQ(sRt.getRotation().w, 1.0) << k;
      EXPECT_EQ(sRt.getScale(), 1.0) << k;
      m.isFixed();
      EXPECT_EQ(m.getAlignmentState().getId(), k == kFixedMarker ? Marker::FIXED : Marker::LOCAL) << k;
    }
    StateLog& log = stateLog();
    log.reset();
    log.record(*data());
    for (const Frame& frame : frames()) {
      auto image = std::make_shared<ImageGREY>();
      image->allocate(uint64_t(frame.grey.cols), uint64_t(frame.grey.rows));
      for (int r = 0; r < frame.grey.rows; ++r)
        for (int c = 0; c < frame.grey.cols; ++c)
          image->getPixels()[r * frame.grey.cols + c].value = frame.grey.at<unsigned char>(r, c);
      ASSERT_TRUE(node->callSetter("image", image));
      AbstractApplication::the()->step();
      testing::internal::CaptureStdout();
      node->apply();
      testing::internal::GetCapturedStdout();
      log.record(*data());
      SparseFrameHistory::FramePosition last;
      auto history = data()->get<SparseFrameHistory>("SparseFrameHistory");
      // A frame without a pose adds none: the newest frame is then an earlier one.
      if (history && history->getLastFrame(last, 0)) frameOfId.emplace(last->first, log.frame);
      if (node->getExtrinsicData()->isValid()) ++tracked;
      ++log.frame;
    }
  }

  std::shared_ptr<DataSet> data() const { return node->getActionScope().dataSet; }
  Marker& marker(int k) const {
    auto m = data()->get<Marker>("World.Marker_" + std::to_string(k) + ".Marker");
    EXPECT_NE(m, nullptr) << k;
    return *m;
  }

  /// Prints the first frame of each state per marker and checks the order
  /// LOCAL -> ALIGNED -> BUNDLED and the final states.
  void checkStates(const char* label) {
    const StateLog& log = stateLog();
    std::printf("%s: %d frames, %d tracked; first frame per state (and the error then, mm)\n"
                "  marker  id  LOCAL  ALIGNED          BUNDLED          final\n",
                label, log.frame, tracked);
    for (int k = 0; k < kMarkers; ++k) {
      const auto& f = log.first[std::size_t(k)];
      const int final = marker(k).getAlignmentState().getId();
      if (k == kFixedMarker) {
        std::printf("  %6d  %2d  FIXED from frame %d                %s\n", k, truth()[std::size_t(k)].id, f[Marker::FIXED],
                    stateName(final));
        EXPECT_EQ(final, Marker::FIXED);
        for (int s = 0; s < Marker::FIXED; ++s) EXPECT_EQ(f[std::size_t(s)], -1) << "FIXED marker was " << stateName(s);
        continue;
      }
      const auto& e = log.errorAtFirst[std::size_t(k)];
      std::printf("  %6d  %2d  %5d  %7d (%5.2f)  %7d (%5.2f)  %s\n", k, truth()[std::size_t(k)].id, f[Marker::LOCAL],
                  f[Marker::ALIGNED], e[Marker::ALIGNED], f[Marker::BUNDLED], e[Marker::BUNDLED], stateName(final));
      EXPECT_EQ(f[Marker::LOCAL], 0) << k;
      EXPECT_GE(f[Marker::ALIGNED], 0) << k;
      EXPECT_GE(f[Marker::BUNDLED], f[Marker::ALIGNED]) << k;
      EXPECT_EQ(final, Marker::BUNDLED) << k;
    }
  }

  /// Prints every marker's error and returns the largest (mm, degrees).
  std::pair<double, double> printErrors(const char* label) {
    double mm = 0, deg = 0;
    for (int k = 0; k < kMarkers; ++k) {
      if (k == kFixedMarker) continue;
      const MarkerError e = errorOf(marker(k), truth()[std::size_t(k)]);
      const auto t = marker(k).getSRt().getSimilarityTransform().getTranslation();
      const cv::Vec3d d = 1000.0 * (cv::Vec3d(t[0], t[1], t[2]) - truth()[std::size_t(k)].centre);
      std::printf("  %s marker %2d: %.3f mm (%.2f, %.2f, %.2f), %.3f deg, scale %.5f\n", label, k, e.millimetres, d[0],
                  d[1], d[2], e.degrees, e.scale);
      mm = std::max(mm, e.millimetres);
      deg = std::max(deg, e.degrees);
    }
    std::printf("  %s: largest %.3f mm, %.3f deg\n", label, mm, deg);
    return {mm, deg};
  }

  /// The true image corners of the marker with entity id `entity` in the
  /// history's frame `frameId` (false when either is unknown).
  bool trueCorners(int32_t frameId, int32_t entity, std::array<cv::Point2d, 4>& corners, cv::Point2d& centre) {
    if (!frameOfId.count(frameId)) return false;
    if (byEntity.empty())
      for (int k = 0; k < kMarkers; ++k) byEntity[marker(k).getId()] = k;
    if (!byEntity.count(entity)) return false;
    const Pose& pose = frames()[std::size_t(frameOfId[frameId])].truth;
    auto project = [&](const cv::Vec3d& X) {
      const cv::Vec3d p = K * (pose.R * X + pose.t);
      return cv::Point2d(p[0] / p[2], p[1] / p[2]);
    };
    const PlacedMarker& m = truth()[std::size_t(byEntity[entity])];
    const double h = 0.5 * kSide, xs[4] = {-h, h, h, -h}, ys[4] = {h, h, -h, -h};
    centre = project(m.centre);
    for (int c = 0; c < 4; ++c) corners[std::size_t(c)] = project(m.centre + m.R * cv::Vec3d(xs[c], ys[c], 0));
    return true;
  }

  /// Prints the mean distance of the history's corners from the true
  /// corners and its component towards the marker centre (px).
  void printCornerErrors() {
    auto history = data()->get<SparseFrameHistory>("SparseFrameHistory");
    double distance = 0, inward = 0;
    int count = 0;
    forEachRelation([&](int32_t frameId, int32_t entity, SFHMarkerRelationFeature& relation) {
      std::array<cv::Point2d, 4> corners;
      cv::Point2d centre;
      if (relation.getMeasurements().size() != 4 || !trueCorners(frameId, entity, corners, centre)) return;
      for (std::size_t c = 0; c < 4; ++c) {
        const auto& q = relation.getMeasurements()[c];
        // The history's corners are in the SDK's convention, the truth in the scene's.
        const cv::Point2d e(q.x() / q.w() - 0.5 - corners[c].x, q.y() / q.w() - 0.5 - corners[c].y);
        distance += cv::norm(e);
        inward += e.dot(centre - corners[c]) / cv::norm(centre - corners[c]);
        ++count;
      }
    });
    std::printf("  corners in the history: %d, mean distance from the truth %.3f px, %.3f px towards the centre\n",
                count, distance / std::max(count, 1), inward / std::max(count, 1));
    // OpenCV's sub-pixel corners on the same frames, as the yardstick.
    cv::Ptr<cv::aruco::DetectorParameters> parameters = cv::aruco::DetectorParameters::create();
    parameters->cornerRefinementMethod = cv::aruco::CORNER_REFINE_SUBPIX;
    distance = inward = 0;
    count = 0;
    for (const Frame& frame : frames()) {
      std::vector<std::vector<cv::Point2f>> corners;
      std::vector<int> ids;
      cv::aruco::detectMarkers(frame.grey, dictionary(), corners, ids, parameters);
      auto project = [&](const cv::Vec3d& X) {
        const cv::Vec3d p = K * (frame.truth.R * X + frame.truth.t);
        return cv::Point2d(p[0] / p[2], p[1] / p[2]);
      };
      for (std::size_t d = 0; d < ids.size(); ++d) {
        if (ids[d] < 0 || ids[d] >= kMarkers) continue;
        const PlacedMarker& m = truth()[std::size_t(ids[d])];
        const double h = 0.5 * kSide, xs[4] = {-h, h, h, -h}, ys[4] = {h, h, -h, -h};
        const cv::Point2d centre = project(m.centre);
        for (int c = 0; c < 4; ++c) {
          const cv::Point2d corner = project(m.centre + m.R * cv::Vec3d(xs[c], ys[c], 0));
          const cv::Point2d e(corners[d][std::size_t(c)].x - corner.x, corners[d][std::size_t(c)].y - corner.y);
          if (cv::norm(e) > 3) continue;
          distance += cv::norm(e);
          inward += e.dot(centre - corner) / cv::norm(centre - corner);
          ++count;
        }
      }
    }
    std::printf("  OpenCV's sub-pixel corners: %d, mean distance from the truth %.3f px, %.3f px towards the centre\n",
                count, distance / std::max(count, 1), inward / std::max(count, 1));
  }

  /// Calls `visit` with every marker relation of the history.
  template <typename Visit>
  void forEachRelation(Visit visit) {
    auto history = data()->get<SparseFrameHistory>("SparseFrameHistory");
    const int32_t frameClass = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();
    const int32_t relationClass = TypeIDResolver::resolveID<SFHInternalItem<SFHMarkerRelationFeature>>();
    for (auto f = history->framesBegin(frameClass); f != history->framesEnd(frameClass); ++f)
      for (auto l = f->second.relationMap->begin(relationClass); l != f->second.relationMap->end(relationClass); ++l)
        if (auto relation = std::dynamic_pointer_cast<SFHMarkerRelationFeature>(l->second.relationFeature))
          visit(f->first, l->first, *relation);
  }

  std::unique_ptr<RoadNode> node;
  std::map<int32_t, int> frameOfId;
  std::map<int32_t, int> byEntity;
  int tracked = 0;
};

template <typename M>
Eigen::Matrix3d toEigen(const M& R) {
  Eigen::Matrix3d e;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) e(r, c) = R(r, c);
  return e;
}

double degreesBetween(const Eigen::Matrix3d& a, const Eigen::Matrix3d& b) {
  return std::acos(std::clamp(((a * b.transpose()).trace() - 1.0) / 2.0, -1.0, 1.0)) * 180.0 / M_PI;
}

}  // namespace

TEST_F(MarkerRoadScene, TemplatePipesBundleEveryMarkerAndTheWholeHistoryMatchesCeres) {
  ASSERT_NO_FATAL_FAILURE(run("road"));
  checkStates("template settings");
  printCornerErrors();
  const auto [mm, deg] = printErrors("template settings");
  EXPECT_LT(mm, 10.0);
  EXPECT_LT(deg, 1.0);
  // The FIXED marker has not moved.
  {
    const SimilarityTransform& sRt = marker(kFixedMarker).getSRt().getSimilarityTransform();
    const auto q = sRt.getRotation();
    const auto t = sRt.getTranslation();
    std::printf("  FIXED marker: q (w x y z) %.17g %.17g %.17g %.17g, t %.17g %.17g %.17g, scale %.17g\n", q.w, q.x, q.y,
                q.z, t[0], t[1], t[2], sRt.getScale());
    EXPECT_EQ(q.w, 1.0);
    EXPECT_EQ(q.x, 0.0);
    EXPECT_EQ(q.y, 0.0);
    EXPECT_EQ(q.z, 0.0);
    EXPECT_EQ(t.norm(), 0.0);
    EXPECT_EQ(sRt.getScale(), 1.0);
  }

  // One whole-history adjustment of the collected history, rigid, beside
  // Ceres from the same starts on the same residuals.
  auto history = data()->get<SparseFrameHistory>("SparseFrameHistory");
  ASSERT_NE(history, nullptr);
  SLMOMMarkerBAExtrOnly start;
  start.setSFHData(history, true);
  ASSERT_EQ(start.paramsD.size(), 1u);
  const std::vector<double> intrinsics{600, 600, 320.5, 240.5};
  ASSERT_EQ(start.paramsD[0].size(), intrinsics.size());
  for (std::size_t i = 0; i < intrinsics.size(); ++i)
    ASSERT_NEAR(start.paramsD[0][i], intrinsics[i], 1e-9) << "the Ceres problem's intrinsics";
  ASSERT_EQ(start.iNbA_Anch, 1);
  ASSERT_EQ(start.markerIds.size(), std::size_t(kMarkers));
  int keyFrames = 0;
  const int32_t frameClass = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();
  for (auto f = history->framesBegin(frameClass); f != history->framesEnd(frameClass); ++f)
    keyFrames += f->second.item->isKeyFrame() ? 1 : 0;
  std::printf("collected history: %d frames (%d key frames), %zu corners\n", history->getNbrFrames(), keyFrames,
              start.measurements.size());

  ceres::Solver::Summary summary;
  MarkerBABench::CeresSolution solution;
  ASSERT_TRUE(MarkerBABench::solveWithCeres(start, summary, &solution, 1e-12)) << summary.message;

  SFHMarkerBundleAdjustAction adjust;
  adjust.setKey(0, "SparseFrameHistory");
  for (const auto& [name, value] : std::map<std::string, std::string>{
           {"SingleMarkerAdjustment", "0"}, {"ExtrOnly", "1"}, {"MinErrDiff", "1e-12"}})
    ASSERT_TRUE(adjust.getAttributes().setAttributeS(name, value)) << name;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(adjust.apply(node->getActionScope()));
  testing::internal::GetCapturedStdout();
  const int32_t status = adjust.getOptimizer().status;
  EXPECT_TRUE(status >= 1 && status <= 3) << status;
  const double ceresMean = 2.0 * summary.final_cost / double(start.measurements.size());
  std::printf("whole history: status %d, RMS %.4f px (Ceres %.4f px, %d iterations)\n", status,
              std::sqrt(adjust.getOptimizer().meanError / 2.0), std::sqrt(ceresMean / 2.0),
              int(summary.iterations.size()) - 1);
  EXPECT_NEAR(adjust.getOptimizer().meanError, ceresMean, 1e-6 * ceresMean);

  // Poses against Ceres's: markers by entity id, cameras by frame id.
  double markerMm = 0, markerDeg = 0, cameraMm = 0, cameraDeg = 0;
  for (std::size_t i = 0; i < start.markerIds.size(); ++i) {
    ASSERT_EQ(byEntity.count(int32_t(start.markerIds[i])), 1u) << start.markerIds[i];
    const SimilarityTransform& sRt = marker(byEntity[int32_t(start.markerIds[i])]).getSRt().getSimilarityTransform();
    const auto t = sRt.getTranslation();
    const auto& p = solution.markers[i];
    markerMm = std::max(markerMm, 1000.0 * (Eigen::Vector3d(t[0], t[1], t[2]) - Eigen::Vector3d(p[3], p[4], p[5])).norm());
    markerDeg = std::max(markerDeg, degreesBetween(toEigen(sRt.getRotationMatrix()), MarkerBABench::rotationMatrix(p)));
  }
  for (std::size_t f = 0; f < start.frameIds.size(); ++f) {
    auto frame = history->findFrame(frameClass, int32_t(start.frameIds[f]));
    ASSERT_NE(frame, history->framesEnd(frameClass)) << start.frameIds[f];
    const EuclideanTransform& pose = frame->second.item->getCamera().getExtrinsicData();
    const auto t = pose.getTranslation();
    const auto& p = solution.cameras[f];
    cameraMm = std::max(cameraMm, 1000.0 * (Eigen::Vector3d(t[0], t[1], t[2]) - Eigen::Vector3d(p[3], p[4], p[5])).norm());
    cameraDeg = std::max(cameraDeg, degreesBetween(toEigen(pose.getRotationMatrix()), MarkerBABench::rotationMatrix(p)));
  }
  std::printf("  against Ceres: markers %.5f mm %.5f deg, cameras %.5f mm %.5f deg\n", markerMm, markerDeg, cameraMm,
              cameraDeg);
  EXPECT_LT(markerMm, 0.05);
  EXPECT_LT(markerDeg, 0.005);
  EXPECT_LT(cameraMm, 0.1);
  EXPECT_LT(cameraDeg, 0.005);

  // The detected corners have to lie on their markers' outlines, not inside
  // them (the mean offset towards the centre is printed above): corners
  // pulled inwards make every marker look small, hence far, which no
  // adjustment undoes.
  const auto [wholeMm, wholeDeg] = printErrors("whole history");
  EXPECT_LT(wholeMm, 4.0);
  EXPECT_LE(wholeMm, mm);
  EXPECT_LT(wholeDeg, 0.5);
  for (int k = 0; k < kMarkers; ++k)
    EXPECT_EQ(marker(k).getAlignmentState().getId(), k == kFixedMarker ? Marker::FIXED : Marker::BUNDLED) << k;

  // The same history with every corner at its true position plus Gaussian
  // noise of 0.3 px: the adjustment meets 4 mm and 0.5 degrees there too.
  std::mt19937 rng(5);
  std::normal_distribution<double> noise(0.0, 0.3);
  int replaced = 0;
  forEachRelation([&](int32_t frameId, int32_t entity, SFHMarkerRelationFeature& relation) {
    std::array<cv::Point2d, 4> corners;
    cv::Point2d centre;
    if (relation.getMeasurements().size() != 4 || !trueCorners(frameId, entity, corners, centre)) return;
    for (std::size_t c = 0; c < 4; ++c)
      relation.getMeasurements()[c] = HomgPoint2T<double>(corners[c].x + noise(rng), corners[c].y + noise(rng), 1.0);
    replaced += 4;
  });
  EXPECT_EQ(std::size_t(replaced), start.measurements.size());
  testing::internal::CaptureStdout();
  ASSERT_TRUE(adjust.apply(node->getActionScope()));
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(adjust.getOptimizer().status >= 1 && adjust.getOptimizer().status <= 3) << adjust.getOptimizer().status;
  std::printf("whole history on the true corners with noise: RMS %.4f px\n",
              std::sqrt(adjust.getOptimizer().meanError / 2.0));
  const auto [unbiasedMm, unbiasedDeg] = printErrors("true corners");
  EXPECT_LT(unbiasedMm, 4.0);
  EXPECT_LT(unbiasedDeg, 0.5);
}

// With the alignment's defaults the markers end where the alignment with
// scale put them: the state table prints the same error at ALIGNED and at
// BUNDLED. That alignment tags none of the marker's observations, so they
// keep the tag "unclassified", and the single-marker adjustment (which
// ignores outliers) takes only corners tagged as inliers: its problem holds
// the anchors' corners alone and leaves the marker as it was, apart from its
// scale, which the write-back sets to 1.
TEST_F(MarkerRoadScene, AlignmentDefaultsEndInTheSameStates) {
  ASSERT_NO_FATAL_FAILURE(run("roadAlignDefaults"));
  checkStates("alignment defaults");
  printErrors("alignment defaults");
}
