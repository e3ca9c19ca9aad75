// A rendered marker scene through the pipes that fill the frame history, as
// the marker-SLAM node runs them: nine FIXED markers of the 4x4 dictionary
// (ids 0-8, 0.1 m) in a 3 x 3 grid of 0.25 m pitch, seen from known camera
// poses 0.7 to 1.2 m away and tilted up to 35 degrees, rendered at 640 x 480
// (f = 600 px). Per frame the test stores the RGB and grey images and the
// intrinsics, steps the application and runs the template's "MarkerTrackAP"
// (detection on the grey image with the template's line-fit corners), then the
// template's camera, image, alternative-solution and marker actions, and
// last the pose refinement's corner correspondences into the history. The history
// must hold the scene within the detection's accuracy, and its binary record
// must read back to the same bytes outside the JPEG pictures.
//
// 60 frames (a few seconds under the sanitizers); KW_SFH_SCENE_FRAMES sets
// another count.
#include <gtest/gtest.h>

#include <opencv2/aruco.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Actions/KRVActionPipe.h"
#include "ApplicationFramework/KRVAbstractApplication.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImage.h"
#include "FileIO/KRVBinarySerializer.h"
#include "FileIO/KRVXMLSupport.h"
#include "Marker/KRVMarker.h"
#include "MarkerRoadBoardsScene.h"
#include "MultiMarkerSLAMTestSupport.h"
#include "SparseFrameHistory/KRVSFHEntityFeatureT.h"
#include "SparseFrameHistory/KRVSFHHomgPointEntityFeature.h"
#include "SparseFrameHistory/KRVSFHHomgPointRelationFeature.h"
#include "SparseFrameHistory/KRVSFHMarkerRelationFeature.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"
#include "TrackingFramework/Base/KRVTrackedObject.h"
#include "TrackingFramework/Base/KRVWorld.h"

using namespace KRV;
namespace Boards = KRV::Testing::MarkerRoadBoards;
using Boards::K;
using Boards::Pose;

namespace {

const int32_t kFrames = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();
const int32_t kRelations = TypeIDResolver::resolveID<SFHInternalItem<SFHRelationFeature>>();
const int32_t kPoints = TypeIDResolver::resolveID<SFHContainerItem<SFHHomgPointEntityFeature>>();
const int32_t kMarkerFeatures = TypeIDResolver::resolveID<SFHContainerItem<SFHMarkerEntityFeature>>();
constexpr int kMarkerCount = 9;
constexpr double kPitch = 0.25;
constexpr double kHalf = 0.5 * Boards::kSide;
/// The largest corner distance from the truth the detection may give (px).
constexpr double kWorstCorner = 0.75;

int frameCount() {
  const char* value = std::getenv("KW_SFH_SCENE_FRAMES");
  const int count = value ? std::atoi(value) : 0;
  return count > 0 ? count : 60;
}

/// The centre of marker `id` on the plane z = 0: ids 0-2 in the top row (+y).
cv::Vec3d markerCentre(int id) { return {(id % 3 - 1) * kPitch, (1 - id / 3) * kPitch, 0.0}; }

/// The plane texture: 6-cell markers of 40-pixel cells, 9 cells (0.15 m)
/// apart and from the edge, centred on the plane's origin with y up.
struct Plane {
  Testing::MarkerBoard board;
  cv::Matx33d texelToPlane;
};

const Plane& plane() {
  static const Plane p = [] {
    Plane made;
    made.board = Testing::makeMarkerBoard(
        {0, 1, 2, 3, 4, 5, 6, 7, 8},
        [](int id, int side) {
          cv::Mat drawing;
          cv::aruco::drawMarker(Boards::dictionary(), id, side, drawing, 1);
          return drawing;
        },
        3, 6, 40, 9);
    const double c = Boards::kSide / 240.0;
    const double u0 = 0.5 * (made.board.texture.cols - 1), v0 = 0.5 * (made.board.texture.rows - 1);
    made.texelToPlane = cv::Matx33d(c, 0, -c * u0, 0, -c, c * v0, 0, 0, 1);
    return made;
  }();
  return p;
}

cv::Matx33d axisAngle(const cv::Vec3d& axis, double angle) {
  cv::Matx33d R;
  cv::Rodrigues(cv::Vec3d(axis * angle), R);
  return R;
}

/// Frame `i` of `count`: facing the plane's front from 0.7 to 1.2 m, tilted
/// by 0 to 35 degrees about a turning axis in the image plane, a little roll
/// and offset.
Pose scenePose(int i, int count) {
  const double s = count > 1 ? static_cast<double>(i) / (count - 1) : 0.0, tau = 2.0 * CV_PI;
  const double distance = 0.95 + 0.25 * std::sin(1.5 * tau * s);
  const double tilt = 17.5 * (1.0 - std::cos(2.5 * tau * s)) * CV_PI / 180.0;
  const double axisDirection = 2.0 * tau * s;
  const double roll = 0.3 * std::sin(tau * s);
  const cv::Matx33d facing(1, 0, 0, 0, -1, 0, 0, 0, -1);
  Pose pose;
  pose.R = axisAngle(cv::Vec3d(std::cos(axisDirection), std::sin(axisDirection), 0.0), tilt) *
           axisAngle(cv::Vec3d(0, 0, 1), roll) * facing;
  pose.t = cv::Vec3d(0.03 * std::sin(3.0 * tau * s), 0.02 * std::cos(2.0 * tau * s), distance);
  return pose;
}

/// A world point where the scene draws it (through K, pixel centres at
/// integers).
cv::Point2d projectDrawn(const Pose& pose, const cv::Vec3d& X) {
  const cv::Vec3d p = K * (pose.R * X + pose.t);
  return {p[0] / p[2], p[1] / p[2]};
}

/// The same point in the SDK's pixels, whose centres lie at i + 0.5.
cv::Point2d project(const Pose& pose, const cv::Vec3d& X) { return projectDrawn(pose, X) + cv::Point2d(0.5, 0.5); }

/// The world corner `c` of marker `id`: the printed top-left first, clockwise.
cv::Vec3d markerCorner(int id, int c) {
  const double xs[4] = {-kHalf, kHalf, kHalf, -kHalf}, ys[4] = {kHalf, kHalf, -kHalf, -kHalf};
  return markerCentre(id) + cv::Vec3d(xs[c], ys[c], 0.0);
}

struct RenderedFrame {
  Pose truth;
  cv::Mat grey;
  /// Markers whose corners all lie 10 px inside the image.
  std::set<int> visible;
};

RenderedFrame renderFrame(const Pose& pose, std::mt19937& rng) {
  const cv::Matx33d planeToImage =
      K * cv::Matx33d(pose.R(0, 0), pose.R(0, 1), pose.t[0], pose.R(1, 0), pose.R(1, 1), pose.t[1], pose.R(2, 0),
                      pose.R(2, 1), pose.t[2]);
  Testing::MarkerSceneOptions options;
  options.imageSize = cv::Size(Boards::kWidth, Boards::kHeight);
  const Testing::MarkerScene scene =
      Testing::renderMarkerScene(plane().board, planeToImage * plane().texelToPlane, options, rng);
  RenderedFrame frame{pose, scene.image, {}};
  for (int id = 0; id < kMarkerCount; ++id) {
    bool inside = true;
    for (int c = 0; c < 4; ++c) {
      const cv::Point2d p = projectDrawn(pose, markerCorner(id, c));
      inside = inside && p.x >= 10 && p.y >= 10 && p.x <= Boards::kWidth - 11 && p.y <= Boards::kHeight - 11;
    }
    if (inside) frame.visible.insert(id);
  }
  return frame;
}

/// The template's tracking pipe with the detection on the grey image and
/// its line-fit corners (on this scene closer to the truth than the SDK's
/// corner refinement: mean 0.09 against 0.26 px), then the template's filling actions of
/// "MarkerAlignAP" up to the markers (no key-frame tagging, alignment or
/// adjustment: the markers are all FIXED), then the refined corners.
std::string pipeDocument() {
  const std::string text = Testing::readShipped("APTemplate_MultiMarkerSLAM.kwt");
  const std::size_t trackBegin = text.find("<ActionPipe category='Action' enabled='1' name='MarkerTrackAP'>");
  const std::size_t trackEnd = text.find("<ActionPipe category='Action' enabled='{% if TRACKINGONLY");
  const std::size_t fillBegin = text.find("<ComputeCameraAction", trackEnd);
  const std::size_t fillEnd = text.find("</MarkerWorldToSFHAction>", fillBegin);
  EXPECT_TRUE(trackBegin != std::string::npos && trackEnd != std::string::npos && fillBegin != std::string::npos &&
              fillEnd != std::string::npos);
  std::string track = text.substr(trackBegin, trackEnd - trackBegin);
  track = Testing::replaced(track, "<key val='CurrentImageRGB'/>", "<key val='CurrentImageGrey'/>");
  std::string fill = text.substr(fillBegin, fillEnd + 25 - fillBegin);
  fill = Testing::replaced(fill, "{{KEEPIMAGESINMEMORY}}", "1");
  return "<?xml version='1.0'?>\n<Korvelle2 version='2.0'>\n<ActionPipe category='Action' enabled='1' name='main'>\n" +
         track + "<ActionPipe category='Action' enabled='1' name='Fill'>\n" + fill +
         "\n<CorrespondencyContainerToSFHAction category='Action' enabled='1' name='CornersToSFH'><Keys>"
         "<key val='SparseFrameHistory'/><key val='World_Aligned.TrackedObject.Correspondences'/></Keys>"
         "</CorrespondencyContainerToSFHAction>\n</ActionPipe>\n</ActionPipe>\n</Korvelle2>\n";
}

std::shared_ptr<ActionPipe> readPipe(const std::string& document) {
  std::istringstream in(document);
  XMLSupport xml;
  xml.parse(in);
  std::string name;
  EXPECT_TRUE(xml.hasChildren());
  EXPECT_TRUE(xml.nextElement(name));
  auto pipe = std::make_shared<ActionPipe>();
  pipe->read(xml);
  return pipe;
}

/// The data template's world: one tracked object per marker, all FIXED at
/// their true places, and World_Aligned with its tracked object.
std::vector<std::shared_ptr<Marker>> addWorld(DataSet& data) {
  auto world = std::make_shared<World>();
  std::vector<std::shared_ptr<Marker>> markers;
  for (int id = 0; id < kMarkerCount; ++id) {
    auto marker = std::make_shared<Marker>();
    const std::string code = Boards::codeOf(id);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) marker->setCell(r + 1, c + 1, code[std::size_t(r * 5 + c)] == '1');
    marker->computeCodeId();
    auto& points = marker->getPoints3D();
    const double xs[4] = {-kHalf, kHalf, kHalf, -kHalf}, ys[4] = {kHalf, kHalf, -kHalf, -kHalf};
    for (int c = 0; c < 4; ++c) points[std::size_t(c)] = HomgPoint3Covd(xs[c], ys[c], 0.0, 1.0);
    SimilarityTransform placement = SimilarityTransform::identity();
    const cv::Vec3d centre = markerCentre(id);
    placement.setTranslation(OXM::Math::VectorF<double, 3>(centre[0], centre[1], centre[2]));
    marker->getSRt().setSimilarityTransform(placement);
    marker->setUseForInit(true);
    EXPECT_TRUE(marker->isFixed());
    marker->updateCorrespondencies();
    auto object = std::make_shared<TrackedObject>();
    object->set("Marker", marker);
    world->set("Marker_" + std::to_string(id), object);
    markers.push_back(marker);
  }
  world->set("MarkerTrackerInternals", std::make_shared<TrackedObject>());
  data.set("World", world);
  auto aligned = std::make_shared<World>();
  aligned->set("TrackedObject", std::make_shared<TrackedObject>());
  data.set("World_Aligned", aligned);
  return markers;
}

void storeImages(DataSet& data, const cv::Mat& grey) {
  const Resolution size(unsigned(grey.cols), unsigned(grey.rows));
  auto rgb = std::make_shared<ImageRGB>();
  auto g = std::make_shared<ImageGREY>();
  rgb->allocate(size);
  g->allocate(size);
  for (int r = 0; r < grey.rows; ++r)
    for (int c = 0; c < grey.cols; ++c) {
      const uint8_t v = grey.at<uint8_t>(r, c);
      rgb->getPixels()[r * grey.cols + c] = PixelRGB{v, v, v};
      g->getPixels()[r * grey.cols + c].value = v;
    }
  data.set("CurrentImageRGB", rgb);
  data.set("CurrentImageGrey", g);
}

/// The scene run once through the pipe; the history and the truth per frame id.
struct SceneRun {
  std::shared_ptr<DataSet> data = std::make_shared<DataSet>();
  std::vector<std::shared_ptr<Marker>> markers;
  std::map<int32_t, RenderedFrame> frames;  // by history frame id
  std::map<int32_t, int> markerOfEntity;     // marker id by code id
  std::map<uint32_t, cv::Vec3d> cornerOf;    // world corner by correspondence id
  std::map<uint32_t, int> markerOfCorner;    // marker id by correspondence id
  std::shared_ptr<SparseFrameHistory> history;

  SceneRun() {
    const std::vector<std::string> missing = Testing::missingActionTypes();
    if (!missing.empty()) return;
    markers = addWorld(*data);
    for (int id = 0; id < kMarkerCount; ++id) {
      markerOfEntity[markers[std::size_t(id)]->getId()] = id;
      const auto& corners = markers[std::size_t(id)]->getCorrespondences()->elements();
      for (int c = 0; c < 4; ++c) {
        cornerOf[corners[std::size_t(c)].getID()] = markerCorner(id, c);
        markerOfCorner[corners[std::size_t(c)].getID()] = id;
      }
    }
    auto intrinsic = std::make_shared<IntrinsicDataPerspective>();
    intrinsic->getIntrinsicData() =
        IntrinsicData(Resolution(Boards::kWidth, Boards::kHeight),
                      IntrinsicData::Matrix3(Boards::kFocal, 0, K(0, 2) + 0.5, 0, Boards::kFocal,
                                             K(1, 2) + 0.5, 0, 0, 1));
    data->set("IntrinsicData", intrinsic);
    auto pipe = readPipe(pipeDocument());
    const ActionScope scope(data, pipe);
    EXPECT_TRUE(pipe->init(scope));
    history = data->get<SparseFrameHistory>("SparseFrameHistory");
    std::mt19937 rng(45);
    const int count = frameCount();
    for (int i = 0; i < count; ++i) {
      RenderedFrame frame = renderFrame(scenePose(i, count), rng);
      storeImages(*data, frame.grey);
      AbstractApplication::the()->step();
      testing::internal::CaptureStdout();
      const bool applied = pipe->apply(scope);
      testing::internal::GetCapturedStdout();
      EXPECT_TRUE(applied) << i;
      if (!history) history = data->get<SparseFrameHistory>("SparseFrameHistory");
      SparseFrameHistory::FramePosition last;
      if (history && history->getLastFrame(last, 0)) frames.emplace(last->first, std::move(frame));
    }
  }
};

const SceneRun& sceneRun() {
  static const SceneRun run;
  return run;
}

double rotationDegrees(const Camera& camera, const Pose& truth) {
  const auto R = camera.getExtrinsicData().getRotationMatrix();
  cv::Matx33d Rm;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) Rm(r, c) = R(r, c);
  return Boards::angleDegrees(Rm, truth.R);
}

double translationMillimetres(const Camera& camera, const Pose& truth) {
  const auto t = camera.getExtrinsicData().getTranslation();
  return 1000.0 * cv::norm(cv::Vec3d(t[0], t[1], t[2]) - truth.t);
}

std::vector<uint8_t> binaryRecord(const SparseFrameHistory& h) {
  BinarySerializerOutputStream out;
  testing::internal::CaptureStdout();
  h.writeBinary(out);
  testing::internal::GetCapturedStdout();
  return std::vector<uint8_t>(out.getData(), out.getData() + out.getSize());
}

int32_t int32At(const std::vector<uint8_t>& bytes, std::size_t at) {
  uint32_t value = 0;
  for (std::size_t k = 0; k < 4; ++k) value |= uint32_t(bytes[at + k]) << (8 * k);
  return int32_t(value);
}

/// The record without its JPEG pictures: a picture is stored as its byte
/// count (a 6-byte int32 element), then a byte array (6-byte header with the
/// same length) holding the JPEG stream; all three are cut out.
std::vector<uint8_t> withoutJpegPictures(const std::vector<uint8_t>& bytes, int& pictures) {
  std::vector<uint8_t> rest;
  pictures = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (at >= 12 && at + 3 < bytes.size() && bytes[at] == 0xFF && bytes[at + 1] == 0xD8 && bytes[at + 2] == 0xFF) {
      const int32_t count = int32At(bytes, at - 4);
      if (count > 4 && int32At(bytes, at - 10) == count && at + std::size_t(count) <= bytes.size() &&
          bytes[at + std::size_t(count) - 2] == 0xFF && bytes[at + std::size_t(count) - 1] == 0xD9) {
        rest.resize(rest.size() - 12);
        at += std::size_t(count);
        ++pictures;
        continue;
      }
    }
    rest.push_back(bytes[at++]);
  }
  return rest;
}

class SFHRenderedMarkerScene : public testing::Test {
 protected:
  void SetUp() override {
    const std::vector<std::string> missing = Testing::missingActionTypes();
    if (!missing.empty()) GTEST_SKIP() << "the filling actions are not available: " << missing.front();
    ASSERT_NE(sceneRun().history, nullptr);
  }
};

}  // namespace

TEST_F(SFHRenderedMarkerScene, PipeFillsTheHistoryWithTheScene) {
  const SceneRun& run = sceneRun();
  SparseFrameHistory& h = *run.history;
  const int count = frameCount();

  // Frames: consecutive ids, each with a valid camera near the truth and the
  // rendered RGB picture.
  ASSERT_EQ(h.getNbrFrames(), count);
  ASSERT_EQ(run.frames.size(), std::size_t(count));
  double worstMm = 0, worstDeg = 0;
  int alternatives = 0;
  int32_t expected = run.frames.begin()->first;
  for (auto f = h.framesBegin(kFrames); f != h.framesEnd(kFrames); ++f, ++expected) {
    ASSERT_EQ(f->first, expected);
    const Camera& camera = f->second.item->getCamera();
    const Pose& truth = run.frames.at(f->first).truth;
    ASSERT_TRUE(camera.isValid()) << f->first;
    if (f->second.item->hasAlternativeSolution()) ++alternatives;
    worstMm = std::max(worstMm, translationMillimetres(camera, truth));
    worstDeg = std::max(worstDeg, rotationDegrees(camera, truth));
    const SFHAdditionalData& attached = *f->second.additionalData;
    ASSERT_EQ(attached.size(), 1u) << f->first;
    auto picture = std::dynamic_pointer_cast<ImageRGB>(attached.begin()->second);
    ASSERT_EQ(attached.begin()->first, "ImageRGB");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getWidth(), uint64_t(Boards::kWidth));
    EXPECT_EQ(picture->getPixels()[240 * Boards::kWidth + 320].r, run.frames.at(f->first).grey.at<uint8_t>(240, 320));
  }
  EXPECT_LE(worstMm, 5.0);
  EXPECT_LE(worstDeg, 0.5);

  // Marker features: the nine markers under their code ids, key features,
  // holding the world's markers; per detection the corners near the truth.
  ASSERT_EQ(h.getEntityFeatures().count(kMarkerFeatures), kMarkerCount);
  double cornerSum = 0, worstCorner = 0;
  int cornerCount = 0, cornersOverHalf = 0;
  std::map<int32_t, std::set<int>> detected;  // by frame id
  for (const auto& marker : run.markers) {
    auto e = h.findEntityFeature(kMarkerFeatures, marker->getId());
    ASSERT_NE(e, h.entityFeaturesEnd(kMarkerFeatures)) << marker->getId();
    EXPECT_TRUE(e->second.item->isKeyFeature());
    EXPECT_EQ(std::static_pointer_cast<SFHMarkerEntityFeature>(e->second.item)->getEntity(), marker);
    const int id = run.markerOfEntity.at(marker->getId());
    const SFHRelationMap& links = *e->second.relationMap;
    EXPECT_GT(links.count(kRelations), 0u) << id;
    for (auto r = links.begin(kRelations); r != links.end(kRelations); ++r) {
      auto relation = std::dynamic_pointer_cast<SFHMarkerRelationFeature>(r->second.relationFeature);
      ASSERT_NE(relation, nullptr);
      EXPECT_EQ(relation->getMarkerState(), 0);
      ASSERT_EQ(relation->getMeasurements().size(), 4u);
      detected[r->first].insert(id);
      for (int c = 0; c < 4; ++c) {
        const cv::Point2d truth = project(run.frames.at(r->first).truth, markerCorner(id, c));
        const auto& m = relation->getMeasurements()[std::size_t(c)];
        const double d = cv::norm(cv::Point2d(m.x() / m.w(), m.y() / m.w()) - truth);
        EXPECT_LE(d, kWorstCorner) << "frame " << r->first << " marker " << id << " corner " << c << " at " << truth;
        if (d > 0.5) ++cornersOverHalf;
        cornerSum += d;
        worstCorner = std::max(worstCorner, d);
        ++cornerCount;
      }
    }
  }
  // The corners: unbiased on average, a few of the largest, most tilted
  // markers' corners just over half a pixel.
  ASSERT_GT(cornerCount, 0);
  EXPECT_LE(cornerSum / cornerCount, 0.2);
  EXPECT_LE(cornersOverHalf, cornerCount / 100) << "corners over 0.5 px";
  // Every marker fully inside a frame is found there.
  for (const auto& [frameId, frame] : run.frames)
    for (int id : frame.visible) EXPECT_EQ(detected[frameId].count(id), 1u) << "frame " << frameId << " marker " << id;

  // Point features: the 36 corners at their world positions, one relation
  // per frame in which their marker was detected, MatchingState 2.
  ASSERT_EQ(h.getEntityFeatures().count(kPoints), std::size_t(4 * kMarkerCount));
  double worstPoint = 0;
  for (auto e = h.entityFeaturesBegin(kPoints); e != h.entityFeaturesEnd(kPoints); ++e) {
    const cv::Vec3d& corner = run.cornerOf.at(uint32_t(e->first));
    const HomgPoint3d& X = std::static_pointer_cast<SFHHomgPointEntityFeature>(e->second.item)->getPoint();
    EXPECT_NEAR(cv::norm(cv::Vec3d(X.x() / X.w(), X.y() / X.w(), X.z() / X.w()) - corner), 0.0, 1e-9) << e->first;
    std::set<int32_t> seenIn;
    const SFHRelationMap& links = *e->second.relationMap;
    for (auto r = links.begin(kRelations); r != links.end(kRelations); ++r) {
      auto relation = std::dynamic_pointer_cast<SFHHomgPointRelationFeature>(r->second.relationFeature);
      ASSERT_NE(relation, nullptr);
      EXPECT_EQ(relation->MatchingState, 2);
      seenIn.insert(r->first);
      const cv::Point2d truth = project(run.frames.at(r->first).truth, corner);
      const HomgPoint2d& p = relation->imagePoint;
      const double d = cv::norm(cv::Point2d(p.x() / p.w(), p.y() / p.w()) - truth);
      EXPECT_LE(d, kWorstCorner) << "frame " << r->first << " point " << e->first;
      worstPoint = std::max(worstPoint, d);
    }
    std::set<int32_t> markerSeenIn;
    for (const auto& [frameId, ids] : detected)
      if (ids.count(run.markerOfCorner.at(uint32_t(e->first)))) markerSeenIn.insert(frameId);
    EXPECT_FALSE(seenIn.empty()) << e->first;
    EXPECT_EQ(seenIn, markerSeenIn) << "point " << e->first;
  }
  std::printf("%d frames: camera worst %.3f mm, %.3f deg; %d marker corners mean %.3f px, worst %.3f px, "
              "%d over 0.5 px; point relations worst %.3f px; %d frames with an alternative solution\n",
              count, worstMm, worstDeg, cornerCount, cornerSum / cornerCount, worstCorner, cornersOverHalf,
              worstPoint, alternatives);
}

TEST_F(SFHRenderedMarkerScene, BinaryRecordReadsBackOutsideTheJpegPictures) {
  SparseFrameHistory& h = *sceneRun().history;
  const std::string previous = h.writeEntityFeatureTypes;
  h.writeEntityFeatureTypes = "SFHHomgPointEntityFeature";
  const std::vector<uint8_t> bytes = binaryRecord(h);
  h.writeEntityFeatureTypes = previous;

  SparseFrameHistory read;
  {
    BinarySerializerInputStream in(bytes.data(), static_cast<int32_t>(bytes.size()), false);
    testing::internal::CaptureStdout();
    read.readBinary(in);
    testing::internal::GetCapturedStdout();
  }
  read.writeEntityFeatureTypes = "SFHHomgPointEntityFeature";
  const std::vector<uint8_t> again = binaryRecord(read);
  int pictures = 0, picturesAgain = 0;
  EXPECT_EQ(withoutJpegPictures(again, picturesAgain), withoutJpegPictures(bytes, pictures));
  EXPECT_EQ(pictures, frameCount());
  EXPECT_EQ(picturesAgain, frameCount());

  // Field by field: frames, point features and their relations, pictures.
  ASSERT_EQ(read.getNbrFrames(), h.getNbrFrames());
  double worstMeanDifference = 0;
  for (auto f = h.framesBegin(kFrames); f != h.framesEnd(kFrames); ++f) {
    auto g = read.findFrame(kFrames, f->first);
    ASSERT_NE(g, read.framesEnd(kFrames)) << f->first;
    EXPECT_EQ(g->second.item->isKeyFrame(), f->second.item->isKeyFrame());
    const Camera& a = f->second.item->getCamera();
    const Camera& b = g->second.item->getCamera();
    EXPECT_EQ(b.isValid(), a.isValid());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(b.getExtrinsicData().getTranslation()[i], a.getExtrinsicData().getTranslation()[i]);
    EXPECT_EQ(b.getExtrinsicData().getRotation().w, a.getExtrinsicData().getRotation().w);
    EXPECT_EQ(b.getExtrinsicData().getRotation().x, a.getExtrinsicData().getRotation().x);
    ASSERT_EQ(g->second.additionalData->size(), 1u);
    auto original = std::dynamic_pointer_cast<ImageRGB>(f->second.additionalData->at("ImageRGB"));
    auto decoded = std::dynamic_pointer_cast<ImageRGB>(g->second.additionalData->at("ImageRGB"));
    ASSERT_TRUE(original && decoded) << f->first;
    ASSERT_EQ(decoded->getWidth(), original->getWidth());
    ASSERT_EQ(decoded->getHeight(), original->getHeight());
    double sum = 0;
    const std::size_t n = original->getWidth() * original->getHeight();
    for (std::size_t k = 0; k < n; ++k) {
      const PixelRGB& p = original->getPixels()[k];
      const PixelRGB& q = decoded->getPixels()[k];
      sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
    }
    worstMeanDifference = std::max(worstMeanDifference, sum / (3.0 * double(n)));
  }
  EXPECT_LE(worstMeanDifference, 3.0);
  EXPECT_EQ(read.getEntityFeatures().count(kPoints), h.getEntityFeatures().count(kPoints));
  EXPECT_EQ(read.getEntityFeatures().count(kMarkerFeatures), 0u) << "marker features are not written";
  for (auto e = h.entityFeaturesBegin(kPoints); e != h.entityFeaturesEnd(kPoints); ++e) {
    auto d = read.findEntityFeature(kPoints, e->first);
    ASSERT_NE(d, read.entityFeaturesEnd(kPoints)) << e->first;
    const HomgPoint3d& X = std::static_pointer_cast<SFHHomgPointEntityFeature>(e->second.item)->getPoint();
    const HomgPoint3d& Y = std::static_pointer_cast<SFHHomgPointEntityFeature>(d->second.item)->getPoint();
    EXPECT_TRUE(X.x() == Y.x() && X.y() == Y.y() && X.z() == Y.z() && X.w() == Y.w()) << e->first;
    const SFHRelationMap& a = *e->second.relationMap;
    const SFHRelationMap& b = *d->second.relationMap;
    ASSERT_EQ(b.count(kRelations), a.count(kRelations)) << e->first;
    for (auto r = a.begin(kRelations); r != a.end(kRelations); ++r) {
      auto s = b.find(kRelations, r->first);
      ASSERT_NE(s, b.end(kRelations)) << e->first << " in frame " << r->first;
      auto x = std::dynamic_pointer_cast<SFHHomgPointRelationFeature>(r->second.relationFeature);
      auto y = std::dynamic_pointer_cast<SFHHomgPointRelationFeature>(s->second.relationFeature);
      ASSERT_TRUE(x && y);
      EXPECT_EQ(y->MatchingState, x->MatchingState);
      EXPECT_TRUE(y->imagePoint.x() == x->imagePoint.x() && y->imagePoint.y() == x->imagePoint.y() &&
                  y->imagePoint.w() == x->imagePoint.w());
    }
  }
  std::printf("record %zu bytes, written again %zu bytes, %d JPEG pictures; worst mean picture difference %.3f\n",
              bytes.size(), again.size(), pictures, worstMeanDifference);
}
