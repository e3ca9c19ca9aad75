// A marker scene through the actions that fill the frame history, as the
// marker-SLAM node runs them: nine fixed markers on a plane seen from known
// camera poses, their corners measured with Gaussian noise (no images, no
// detection). Each frame: step, the camera into the history, the world's
// markers, then the corners' correspondences. The filled history must hold
// exactly the scene, and its binary and XML records must read back to the
// same bytes and text.
//
// With KW_SFH_CORPUS_DIR set, a two-frame scene's records are written
// there as seeds for the fuzz targets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Actions/KRVCorrespondencyContainerToSFHAction.h"
#include "Actions/KRVMarkerWorldToSFHAction.h"
#include "Actions/KRVSFHAddCameraAction.h"
#include "ApplicationFramework/KRVAbstractApplication.h"
#include "Base/KRVException.h"
#include "DataBases/Camera/KRVCameraPerspective.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "DataBases/KRVDataSet.h"
#include "FileIO/KRVBinarySerializer.h"
#include "FileIO/KRVXMLSupport.h"
#include "Math/KRVEuclideanTransform.h"
#include "SparseFrameHistory/KRVSFHEntityFeatureT.h"
#include "SparseFrameHistory/KRVSFHHomgPointEntityFeature.h"
#include "SparseFrameHistory/KRVSFHHomgPointRelationFeature.h"
#include "SparseFrameHistory/KRVSFHMarkerRelationFeature.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TestSupport/KRVTestXml.h"
#include "Marker/KRVMarker.h"
#include "TrackingFramework/Base/KRVTrackedObject.h"
#include "TrackingFramework/Base/KRVWorld.h"
#include "TrackingFramework/Correspondency/KRVCorrespondencyContainer.h"
#include "TrackingFramework/Correspondency/KRVHomgPointsCovCorrespondency.h"

using namespace KRV;
using Container = CorrespondencyContainerT<HomgPointsCovCorrespondency>;
using Vec3 = OXM::Math::VectorF<double, 3>;

namespace {

const int32_t kSceneFrames = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();
const int32_t kSceneRelations = TypeIDResolver::resolveID<SFHInternalItem<SFHRelationFeature>>();
const int32_t kPoints = TypeIDResolver::resolveID<SFHContainerItem<SFHHomgPointEntityFeature>>();
const int32_t kMarkers = TypeIDResolver::resolveID<SFHContainerItem<SFHMarkerEntityFeature>>();
constexpr int kMarkerCount = 9;
constexpr double kSide = 0.1;
constexpr double kPitch = 0.25;

IntrinsicData intrinsics() {
  return IntrinsicData(Resolution(640, 480), IntrinsicData::Matrix3(600.0, 0.0, 319.5, 0.0, 600.0, 239.5, 0.0, 0.0, 1.0));
}

// World -> camera, the camera 0.7 ... 1.2 m from the plane z = 0 and tilted
// up to 35 degrees about an axis in the plane.
EuclideanTransform truePose(int frame, int frames) {
  const double s = frames > 1 ? static_cast<double>(frame) / (frames - 1) : 0.0;
  const double tilt = (35.0 * std::sin(6.0 * s)) * M_PI / 180.0;
  const double axisAngle = 2.0 * M_PI * s;
  const Vec3 axis(std::cos(axisAngle), std::sin(axisAngle), 0.0);
  const double h = 0.5 * tilt;
  const OXM::Math::QuaternionT<double> q(std::cos(h), std::sin(h) * axis[0], std::sin(h) * axis[1], 0.0);
  return EuclideanTransform(Vec3(0.05 * std::cos(3 * s), 0.04 * std::sin(5 * s), 0.7 + 0.5 * s), q, true);
}

struct Scene {
  std::shared_ptr<DataSet> data = std::make_shared<DataSet>();
  std::shared_ptr<World> world = std::make_shared<World>();
  std::shared_ptr<TrackedObject> object = std::make_shared<TrackedObject>();
  std::vector<std::shared_ptr<Marker>> markers;
  // What was fed in, per frame id: corner measurements by correspondence id.
  std::map<int32_t, std::map<uint32_t, HomgPoint2d>> measured;
  std::map<int32_t, EuclideanTransform> poses;
  std::map<uint32_t, HomgPoint3d> corners;  // world positions by correspondence id

  Scene() {
    world->set("TrackedObject", object);
    data->set("World", world);
    for (int k = 0; k < kMarkerCount; ++k) {
      auto marker = std::make_shared<Marker>();
      for (int bit = 0; bit < 4; ++bit) marker->setCell(1 + bit / 2, 1 + bit % 2, ((k + 1) >> bit) & 1);
      marker->computeCodeId();
      marker->setUseForInit(true);
      const double cx = (k % 3 - 1) * kPitch, cy = (k / 3 - 1) * kPitch, r = kSide / 2;
      auto& points = marker->getPoints3D();
      points.resize(4);
      const double xs[4] = {-r, r, r, -r}, ys[4] = {r, r, -r, -r};
      for (int c = 0; c < 4; ++c) points[static_cast<std::size_t>(c)] = HomgPoint3Covd(cx + xs[c], cy + ys[c], 0.0, 1.0);
      marker->setCorrespondencesDirty();
      marker->updateCorrespondencies();
      for (const auto& c : marker->getCorrespondences()->elements()) corners[c.getID()] = c.get3DPoint();
      object->set("Marker" + std::to_string(k), marker);
      markers.push_back(marker);
    }
  }

  // One frame: the measurements and poses the pipeline's earlier pipes
  // would leave in the data set.
  void prepare(int frame, int frames, std::mt19937& rng) {
    std::normal_distribution<double> noise(0.0, 0.3);
    const EuclideanTransform pose = truePose(frame, frames);
    auto camera = std::make_shared<CameraPerspective>(intrinsics(), pose);
    camera->setValid(true);
    data->set("MarkerCamera", camera);
    Camera projector = camera->getCamera();
    auto all = std::make_shared<Container>();
    // The id the history gives this frame (the actions get-or-create it too).
    const int32_t id = data->getOrCreate<SparseFrameHistory>("FrameHistory")->getCurrentFrameID(0);
    for (const auto& marker : markers) {
      marker->setDetected(true);
      marker->setInlier(true);
      marker->getSolutions().first.setTransform(pose);
      marker->getSolutions().first.setValid(true);
      for (auto& c : marker->getCorrespondences()->elements()) {
        const HomgPoint2T<double> p = projector.project(c.get3DPoint(), false);
        const HomgPoint2d m(p.x() / p.w() + noise(rng), p.y() / p.w() + noise(rng), 1.0);
        c.set2DPoint(m);
        measured[id][c.getID()] = m;
        all->push_back(c);
      }
    }
    poses[id] = pose;
    data->set("MarkerCorrespondences", all);
  }
};

// Runs `frames` frames through the filling actions; the history is under
// "FrameHistory" in the scene's data set.
void runPipeline(Scene& scene, int frames, uint32_t seed) {
  std::mt19937 rng(seed);
  ActionScope scope(scene.data, nullptr);
  SFHAddCameraAction addCamera;
  addCamera.setKey(1, "MarkerCamera");
  MarkerWorldToSFHAction markersToHistory;
  CorrespondencyContainerToSFHAction cornersToHistory;
  cornersToHistory.setKey(1, "MarkerCorrespondences");
  for (int f = 0; f < frames; ++f) {
    AbstractApplication::the()->step();
    scene.prepare(f, frames, rng);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(addCamera.apply(scope));
    ASSERT_TRUE(markersToHistory.apply(scope));
    ASSERT_TRUE(cornersToHistory.apply(scope));
    testing::internal::GetCapturedStdout();
  }
}

std::vector<uint8_t> binaryRecord(const SparseFrameHistory& h) {
  BinarySerializerOutputStream out;
  testing::internal::CaptureStdout();
  h.writeBinary(out);
  testing::internal::GetCapturedStdout();
  return std::vector<uint8_t>(out.getData(), out.getData() + out.getSize());
}

void readBinaryRecord(SparseFrameHistory& h, const std::vector<uint8_t>& bytes) {
  BinarySerializerInputStream in(bytes.data(), static_cast<int32_t>(bytes.size()), false);
  testing::internal::CaptureStdout();
  h.readBinary(in);
  testing::internal::GetCapturedStdout();
}

std::string xmlRecord(const SparseFrameHistory& h) {
  testing::internal::CaptureStdout();
  const std::string text = Testing::writeElement(h, "SparseFrameHistory");
  testing::internal::GetCapturedStdout();
  return text;
}

void readXmlRecord(SparseFrameHistory& h, const std::string& text) {
  testing::internal::CaptureStdout();
  Testing::readElement(h, text, "SparseFrameHistory");
  testing::internal::GetCapturedStdout();
}

// Per point feature: its point, and its observations as (frame id, image point).
using Observations = std::map<int32_t, std::pair<HomgPoint3d, std::map<int32_t, HomgPoint2d>>>;
Observations pointObservations(SparseFrameHistory& h) {
  Observations result;
  for (auto e = h.entityFeaturesBegin(kPoints); e != h.entityFeaturesEnd(kPoints); ++e) {
    auto& entry = result[e->first];
    entry.first = std::static_pointer_cast<SFHHomgPointEntityFeature>(e->second.item)->getPoint();
    const SFHRelationMap& links = *e->second.relationMap;
    for (auto r = links.begin(kSceneRelations); r != links.end(kSceneRelations); ++r) {
      auto relation = std::dynamic_pointer_cast<SFHHomgPointRelationFeature>(r->second.relationFeature);
      if (relation) entry.second[r->first] = relation->imagePoint;
    }
  }
  return result;
}

class SFHMarkerScene : public testing::Test {
 protected:
  void SetUp() override { AbstractApplication::the()->clear(); }
  void TearDown() override { AbstractApplication::the()->clear(); }
};

}  // namespace

TEST_F(SFHMarkerScene, PipelineFillsTheHistoryWithTheScene) {
  constexpr int kSceneFrames = 60;
  Scene scene;
  runPipeline(scene, kSceneFrames, 45);
  auto history = scene.data->get<SparseFrameHistory>("FrameHistory");
  ASSERT_NE(history, nullptr);
  SparseFrameHistory& h = *history;

  // Frames: consecutive ids, each with the true camera.
  ASSERT_EQ(h.getNbrFrames(), kSceneFrames);
  int32_t expected = scene.poses.begin()->first;
  for (auto f = h.framesBegin(kSceneFrames); f != h.framesEnd(kSceneFrames); ++f, ++expected) {
    ASSERT_EQ(f->first, expected);
    const Camera& camera = f->second.item->getCamera();
    EXPECT_TRUE(camera.isValid()) << f->first;
    const Vec3 t = camera.getExtrinsicData().getTranslation();
    const Vec3 truth = scene.poses.at(f->first).getTranslation();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(t[i], truth[i], 1e-9) << f->first;
    // Every frame sees the nine markers and their 36 corners.
    EXPECT_EQ(f->second.relationMap->count(kSceneRelations), kMarkerCount * 5) << f->first;
  }

  // Marker features: under the markers' ids, key features, holding the
  // world's markers; one relation per frame with the measured corners.
  ASSERT_EQ(h.getEntityFeatures().count(kMarkers), kMarkerCount);
  for (const auto& marker : scene.markers) {
    auto e = h.findEntityFeature(kMarkers, marker->getId());
    ASSERT_NE(e, h.entityFeaturesEnd(kMarkers)) << marker->getId();
    EXPECT_TRUE(e->second.item->isKeyFeature());
    EXPECT_EQ(std::static_pointer_cast<SFHMarkerEntityFeature>(e->second.item)->getEntity(), marker);
    const SFHRelationMap& links = *e->second.relationMap;
    ASSERT_EQ(links.count(kSceneRelations), kSceneFrames);
    for (auto r = links.begin(kSceneRelations); r != links.end(kSceneRelations); ++r) {
      auto relation = std::dynamic_pointer_cast<SFHMarkerRelationFeature>(r->second.relationFeature);
      ASSERT_NE(relation, nullptr);
      EXPECT_EQ(relation->getMarkerState(), 0) << "fixed and consistent";
      const auto& corners = marker->getCorrespondences()->elements();
      ASSERT_EQ(relation->getMeasurements().size(), corners.size());
      for (std::size_t c = 0; c < corners.size(); ++c) {
        const HomgPoint2d& m = scene.measured.at(r->first).at(corners[c].getID());
        EXPECT_NEAR(relation->getMeasurements()[c].x(), m.x(), 1e-12);
        EXPECT_NEAR(relation->getMeasurements()[c].y(), m.y(), 1e-12);
      }
    }
  }

  // Point features: the 36 corners at their world positions, each seen in
  // every frame with its measurement and MatchingState 2.
  const Observations points = pointObservations(h);
  ASSERT_EQ(points.size(), scene.corners.size());
  for (const auto& [id, entry] : points) {
    const HomgPoint3d& corner = scene.corners.at(static_cast<uint32_t>(id));
    EXPECT_NEAR(entry.first.x(), corner.x(), 1e-12);
    EXPECT_NEAR(entry.first.y(), corner.y(), 1e-12);
    EXPECT_NEAR(entry.first.z(), corner.z(), 1e-12);
    ASSERT_EQ(entry.second.size(), static_cast<std::size_t>(kSceneFrames)) << id;
    for (const auto& [frame, point] : entry.second) {
      const HomgPoint2d& m = scene.measured.at(frame).at(static_cast<uint32_t>(id));
      EXPECT_EQ(point.x(), m.x());
      EXPECT_EQ(point.y(), m.y());
    }
  }
  auto e = h.entityFeaturesBegin(kPoints);
  EXPECT_EQ(e->second.relationMap->begin(kSceneRelations)->second.relationFeature->MatchingState, 2);
}

TEST_F(SFHMarkerScene, RecordsOfTheFilledHistoryReadBack) {
  constexpr int kSceneFrames = 20;
  Scene scene;
  runPipeline(scene, kSceneFrames, 7);
  SparseFrameHistory& h = *scene.data->get<SparseFrameHistory>("FrameHistory");

  // Binary: marker features cannot be stored, so the default lists refuse.
  {
    Testing::CapturedLog log;
    BinarySerializerOutputStream out;
    testing::internal::CaptureStdout();
    try {
      h.writeBinary(out);
      ADD_FAILURE() << "the marker features were written";
    } catch (const BinarySerializerError& error) {
      EXPECT_STREQ(error.what(), "Cannot create write entity feature...");
    }
    testing::internal::GetCapturedStdout();
  }
  h.writeEntityFeatureTypes = "SFHHomgPointEntityFeature";
  const std::vector<uint8_t> bytes = binaryRecord(h);
  SparseFrameHistory fromBinary;
  readBinaryRecord(fromBinary, bytes);
  EXPECT_EQ(binaryRecord(fromBinary), bytes) << "written, read and written again";
  EXPECT_EQ(fromBinary.getNbrFrames(), kSceneFrames);
  EXPECT_EQ(pointObservations(fromBinary), pointObservations(h));
  for (auto f = h.framesBegin(kSceneFrames); f != h.framesEnd(kSceneFrames); ++f) {
    auto g = fromBinary.findFrame(kSceneFrames, f->first);
    ASSERT_NE(g, fromBinary.framesEnd(kSceneFrames)) << f->first;
    EXPECT_EQ(g->second.item->isKeyFrame(), f->second.item->isKeyFrame());
    EXPECT_EQ(g->second.item->getCamera().isValid(), f->second.item->getCamera().isValid());
    const Vec3 a = g->second.item->getCamera().getExtrinsicData().getTranslation();
    const Vec3 b = f->second.item->getCamera().getExtrinsicData().getTranslation();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a[i], b[i]);
  }

  // XML: the same text again; the marker features are found again and
  // linked to every frame.
  h.writeEntityFeatureTypes = "SFHEntityFeature";
  const std::string text = xmlRecord(h);
  SparseFrameHistory fromXml;
  readXmlRecord(fromXml, text);
  EXPECT_EQ(xmlRecord(fromXml), text);
  EXPECT_EQ(fromXml.getEntityFeatures().count(kMarkers), kMarkerCount);
  for (auto f = fromXml.framesBegin(kSceneFrames); f != fromXml.framesEnd(kSceneFrames); ++f)
    EXPECT_EQ(f->second.relationMap->count(TypeIDResolver::resolveID<SFHInternalItem<SFHMarkerRelationFeature>>()),
              kMarkerCount)
        << f->first;
  EXPECT_EQ(pointObservations(fromXml).size(), scene.corners.size());
}

// Seeds for the two fuzz targets, from a small scene: run with
// KW_SFH_CORPUS_DIR=<folder> to write them.
TEST_F(SFHMarkerScene, WritesFuzzSeedsWhenAsked) {
  const char* folder = std::getenv("KW_SFH_CORPUS_DIR");
  if (!folder || !*folder) GTEST_SKIP() << "KW_SFH_CORPUS_DIR not set";
  Scene scene;
  runPipeline(scene, 2, 3);
  SparseFrameHistory& h = *scene.data->get<SparseFrameHistory>("FrameHistory");
  const std::filesystem::path dir(folder);
  h.writeEntityFeatureTypes = "SFHHomgPointEntityFeature";
  const std::vector<uint8_t> bytes = binaryRecord(h);
  std::filesystem::create_directories(dir / "sfh_binary");
  std::ofstream(dir / "sfh_binary" / "marker_scene.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  h.writeEntityFeatureTypes = "SFHEntityFeature";
  std::filesystem::create_directories(dir / "sfh_xml");
  // The XML target reads a data set holding a history.
  DataSet set;
  set.set("FrameHistory", scene.data->get<SparseFrameHistory>("FrameHistory"));
  std::ostringstream text;
  XMLSupport writer;
  writer.openWriteStream(&text);
  writer.addChild("DataSet");
  testing::internal::CaptureStdout();
  set.write(writer);
  testing::internal::GetCapturedStdout();
  writer.close();
  std::ofstream(dir / "sfh_xml" / "marker_scene.xml") << text.str();
}
