// The marker local pose action: both planar solutions of detected markers,
// against the true pose and against OpenCV's planar-square solver, which
// inputs it takes, and what it says when they are missing.
#include <gtest/gtest.h>

#include <memory>
#include <opencv2/calib3d.hpp>
#include <random>
#include <vector>

#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImage.h"
#include "FileIO/KRVXMLSupport.h"
#include "Marker/KRVMarkerLocalPoseAction.h"
#include "MarkerScene.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TrackingFramework/Base/KRVWorld.h"

using namespace KRV;
using namespace KRV::Testing;

namespace {

// A data set holds camera intrinsics under "IntrinsicData" and a test's input under "Target";
// running the action leaves its results on the marker objects the test still holds. Corners are
// produced by observe() for a chosen pose, so solutions can be measured against that pose. A
// planar square admits two poses, so accuracy is judged on whichever solution lies closer to the
// truth, never on a fixed position in the pair. "Target" starts out empty and has to be set before
// run(). Log text and the returned value cover the inputs that yield no solutions.
struct Scene {
  std::shared_ptr<DataSet> data = std::make_shared<DataSet>();
  MarkerLocalPoseAction action;
  IntrinsicData k = camera640();

  Scene() {
    auto intrinsics = std::make_shared<IntrinsicDataPerspective>();
    intrinsics->getIntrinsicData() = k;
    data->set("IntrinsicData", intrinsics);
    // Key 0 names the intrinsics and key 1 the target, the reverse of the order the pose RANSAC
    // action takes.
    action.setKey(0, "IntrinsicData");
    action.setKey(1, "Target");
  }
  bool run() { return action.apply(ActionScope(data, nullptr)); }
};

// The better of two solutions by rotation error.
PoseError better(const EuclideanTransform& a, const EuclideanTransform& b, const EuclideanTransform& truth) {
  // Rotation alone decides, and the translation error comes from the same solution. Errors of
  // (0.01 rad, 0.03) and (0.02 rad, 0.001) give (0.01, 0.03), so the result is not the smaller
  // value of each kind. On a tie the first solution is taken.
  const PoseError ea = poseError(a, truth), eb = poseError(b, truth);
  return ea.rotation <= eb.rotation ? ea : eb;
}

}  // namespace

TEST(MarkerLocalPose, ExactCornersGiveTheTruePose) {
  // The planar solver estimates its homography from normal equations, which
  // limits the agreement on exact corners to about 1e-5 (rotation in radians,
  // translation relative to the distance) for tilted views; face-on views,
  // where the two solutions meet, to a few 1e-4 in rotation.
  const struct {
    // The angles are in radians and the distance in metres. One bound serves both the rotation and
    // the translation check, so the two rows with zero tilt also get the looser limit for
    // translation.
    double distance, tilt, azimuth, roll, bound;
  } poses[] = {{0.8, 0.6, 1.0, -2.0, 2e-5}, {1.0, 1.0, -0.4, 1.2, 2e-5}, {0.35, 0.3, 2.5, 3.0, 2e-5},
               {0.5, 0.2, 0.0, 0.0, 2e-5},  {0.8, 0.6, 0.0, 0.0, 2e-5},  {0.3, 0.6, 1.0, -2.0, 2e-5},
               {1.0, 0.6, 1.0, -2.0, 2e-5}, {0.5, 0.0, 0.0, 0.3, 5e-4},  {0.5, 0.0, 0.0, 0.0, 5e-4}};
  for (const auto& p : poses) {
    SCOPED_TRACE(testing::Message() << p.distance << " m, tilt " << p.tilt);
    Scene scene;
    auto marker = makeMarker(0.05);
    scene.data->set("Target", marker);
    const EuclideanTransform truth = viewPose(p.distance, p.tilt, p.azimuth, p.roll);
    observe(*marker, scene.k, truth);
    ASSERT_TRUE(scene.run());
    auto [first, second] = marker->getSolutions();
    // Both solutions have to be valid even in the face-on rows, where they nearly coincide; the
    // second is not dropped as a duplicate.
    ASSERT_TRUE(first.isValid());
    ASSERT_TRUE(second.isValid());
    EXPECT_TRUE(marker->isDetected());
    const PoseError e = better(first.getTransform(), second.getTransform(), truth);
    EXPECT_LT(e.rotation, p.bound);
    EXPECT_LT(e.translation, p.bound);
  }
}

TEST(MarkerLocalPose, NoisyCornersMatchOpenCvPlanarSquare) {
  // One engine with a fixed seed supplies both the poses and the corner noise. An extra draw
  // anywhere in the loop changes all later trials and with them the two means compared at the end.
  std::mt19937 engine(32);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const IntrinsicData k = camera640();
  const cv::Mat kcv = (cv::Mat_<double>(3, 3) << k.getFx(), 0, k.getCx(), 0, k.getFy(), k.getCy(), 0, 0, 1);
  const double h = 0.05;
  // The planar-square solver needs the corners in exactly this order: top left, top right, bottom
  // right, bottom left, with y up. The image points are appended in correspondence order, so the
  // marker's corners must follow the same sequence. h is half the side, which makes the square 0.1
  // m wide.
  const std::vector<cv::Point3d> object = {{-h, h, 0}, {h, h, 0}, {h, -h, 0}, {-h, -h, 0}};
  PoseError ours, reference;
  const int n = 50;
  for (int i = 0; i < n; ++i) {
    Scene scene;
    auto marker = makeMarker(h);
    scene.data->set("Target", marker);
    // Distances span 0.3 to 1.0, tilts 0 to about 60 degrees (1.047 rad), and azimuth and roll a
    // full turn. A draw of 0.5 gives a distance of 0.65 or a tilt of about 0.52 rad.
    const EuclideanTransform truth = viewPose(0.3 + 0.7 * u(engine), 1.047 * u(engine), 6.283 * u(engine), 6.283 * u(engine));
    observe(*marker, k, truth, Eigen::Vector2d::Zero(), 0.2, &engine);
    ASSERT_TRUE(scene.run());
    auto [first, second] = marker->getSolutions();
    ASSERT_TRUE(first.isValid()) << i;
    const PoseError e = better(first.getTransform(), second.getTransform(), truth);
    // Each trial adds a fiftieth of its error, so the sum is already the mean after the loop. A
    // failed ASSERT leaves the test, so a partial mean is never compared.
    ours.rotation += e.rotation / n;
    ours.translation += e.translation / n;

    std::vector<cv::Point2d> image;
    for (const auto& c : *marker->getCorrespondences()) image.emplace_back(c.get2DPoint().x(), c.get2DPoint().y());
    std::vector<cv::Mat> rvecs, tvecs;
    // The count has to be exactly 2 because the loop below indexes both entries of rvecs and
    // tvecs.
    ASSERT_EQ(cv::solvePnPGeneric(object, image, kcv, cv::noArray(), rvecs, tvecs, false, cv::SOLVEPNP_IPPE_SQUARE), 2);
    EuclideanTransform cvPoses[2];
    for (int s = 0; s < 2; ++s) {
      cv::Mat r;
      // OpenCV returns rotations as axis-angle vectors, while toTransform() takes a matrix. The
      // at<double> reads that follow do not convert, so the matrices must hold doubles.
      cv::Rodrigues(rvecs[s], r);
      Eigen::Matrix3d re;
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) re(a, b) = r.at<double>(a, b);
      cvPoses[s] = toTransform(re, Eigen::Vector3d(tvecs[s].at<double>(0), tvecs[s].at<double>(1), tvecs[s].at<double>(2)));
    }
    // The reference is also picked with knowledge of the truth, so neither solver is charged for
    // ranking its two solutions badly.
    const PoseError er = better(cvPoses[0], cvPoses[1], truth);
    reference.rotation += er.rotation / n;
    reference.translation += er.translation / n;
  }
  // The limit is relative: if OpenCV averages 0.010 rad, up to 0.011 rad passes.
  EXPECT_LE(ours.rotation, 1.1 * reference.rotation) << "OpenCV " << reference.rotation << " rad";
  EXPECT_LE(ours.translation, 1.1 * reference.translation) << "OpenCV " << reference.translation;
  std::printf("mean errors: ours %.3g rad %.3g, OpenCV %.3g rad %.3g\n", ours.rotation, ours.translation,
              reference.rotation, reference.translation);
}

TEST(MarkerLocalPose, InlierFilterAndTooFewPoints) {
  for (const bool inliersOnly : {true, false}) {
    SCOPED_TRACE(inliersOnly);
    Scene scene;
    // One of the four corners is marked as an outlier below. With the filter on, three remain, too
    // few for a pose; with it off, the flag is ignored and all four are used.
    scene.action.getAttributes().setAttributeS("UseInliersOnly", inliersOnly ? "1" : "0");
    auto marker = makeMarker(0.05);
    scene.data->set("Target", marker);
    observe(*marker, scene.k, viewPose(0.6, 0.2, 0.0, 0.0));
    (*marker->getCorrespondences())[2].setInlier(false);
    scene.run();
    EXPECT_EQ(marker->getSolutions().first.isValid(), !inliersOnly);
    EXPECT_EQ(marker->getSolutions().second.isValid(), !inliersOnly);
    // Too few usable corners also cost the marker its detected state, so later steps will not
    // count it.
    EXPECT_EQ(marker->isDetected(), !inliersOnly);
  }
}

TEST(MarkerLocalPose, HomogeneousImagePoints) {
  Scene scene;
  auto marker = makeMarker(0.05);
  scene.data->set("Target", marker);
  const EuclideanTransform truth = viewPose(0.7, 0.4, 0.5, 0.1);
  observe(*marker, scene.k, truth);
  // w = 2 is divided out.
  auto& c = (*marker->getCorrespondences())[1];
  // (u, v, 1) and (2u, 2v, 2) are the same image point, for example (320, 240) stored as (640,
  // 480, 2). Reading x and y without the division would put this corner at twice its coordinates
  // and break the 1e-6 bounds.
  c.set2DPoint(2.0 * c.get2DPoint().x(), 2.0 * c.get2DPoint().y(), 2.0);
  scene.run();
  auto [first, second] = marker->getSolutions();
  const PoseError e = better(first.getTransform(), second.getTransform(), truth);
  EXPECT_LT(e.rotation, 1e-6);
  EXPECT_LT(e.translation, 1e-6);
}

TEST(MarkerLocalPose, WorldsTrackedObjectsAndUndetectedMarkers) {
  Scene scene;
  auto world = std::make_shared<World>();
  auto a = std::make_shared<TrackedObject>();
  auto b = std::make_shared<TrackedObject>();
  world->set("a", a);
  world->set("b", b);
  // A plain data set inside the world is neither a tracked object nor a marker, and must not
  // disturb the search for the others.
  world->set("other", std::make_shared<DataSet>());
  scene.data->set("Target", world);
  const EuclideanTransform truth = viewPose(0.8, 0.3, 0.0, 0.0);
  std::shared_ptr<Marker> markers[3] = {makeMarker(0.05, placedAt(-0.1, 0, 0)), makeMarker(0.05, placedAt(0.1, 0, 0)),
                                        makeMarker(0.05, placedAt(0, 0.1, 0))};
  a->set("m0", markers[0]);
  b->set("m1", markers[1]);
  b->set("m2", markers[2]);
  for (auto& m : markers) observe(*m, scene.k, truth);
  // Cleared after observe(), so this marker still has good corners and only the flag can explain
  // its missing solutions.
  markers[1]->setDetected(false);
  scene.run();
  EXPECT_TRUE(markers[0]->getSolutions().first.isValid());
  EXPECT_FALSE(markers[1]->getSolutions().first.isValid());
  EXPECT_TRUE(markers[2]->getSolutions().first.isValid());
  // Solutions are camera poses in the markers' common frame.
  auto [first, second] = markers[2]->getSolutions();
  // This marker sits 0.1 m from the origin. A pose in its own frame would be off by that much,
  // about 0.125 of the 0.8 m distance, far above the bound.
  EXPECT_LT(better(first.getTransform(), second.getTransform(), truth).translation, 1e-6);

  // The same tracked object named directly: its pose entry is skipped.
  markers[0]->resetDetection();
  observe(*markers[0], scene.k, truth);
  scene.data->set("Target", a);
  scene.run();
  EXPECT_TRUE(markers[0]->getSolutions().first.isValid());
}

TEST(MarkerLocalPose, MessagesForEachInput) {
  // The level is global to the process, and the three DEBUG lines expected below need it lowered.
  Log::the().setLogLevel(LOG_DEBUG);
  struct Case {
    const char* what;
    std::shared_ptr<DataBase> target;
    bool intrinsics;
    std::string line;
  };
  const Case cases[] = {
      {"marker", makeMarker(0.05), true, "DEBUG: MarkerLocalPoseAction::apply(): Single Marker found, Target"},
      {"tracked object", std::make_shared<TrackedObject>(), true,
       "DEBUG: MarkerLocalPoseAction::apply(): Single TrackedObject found, Target"},
      {"world", std::make_shared<World>(), true, "DEBUG: MarkerLocalPoseAction::apply(): World found, Target"},
      {"image", std::make_shared<ImageGREY>(), true,
       "WARNING: MarkerLocalPoseAction::apply(): no adequate input data found for key Target"},
      {"no intrinsics", makeMarker(0.05), false, "WARNING: MarkerLocalPoseAction::apply(): no Intrinsic given, IntrinsicData\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene;
    if (!c.intrinsics) scene.data->erase("IntrinsicData");
    scene.data->set("Target", c.target);
    // The cast yields null for the tracked object, world and image, so only markers receive
    // corners.
    if (auto marker = std::dynamic_pointer_cast<Marker>(c.target)) observe(*marker, scene.k, viewPose(0.5, 0, 0, 0));
    CapturedLog log;
    // Unsuitable or missing input still returns true; the log line is what tells the cases apart.
    EXPECT_TRUE(scene.run());
    EXPECT_NE(log.lines.find(c.line), std::string::npos) << log.lines;
    // Without intrinsics the marker is left detected but unsolved, unlike the case of too few
    // corners, where the flag is cleared.
    if (!c.intrinsics) {
      auto marker = std::dynamic_pointer_cast<Marker>(c.target);
      EXPECT_TRUE(marker->isDetected());
      EXPECT_FALSE(marker->getSolutions().first.isValid());
    }
  }
  // Only EXPECT checks precede this, so a failed one does not skip resetting the level for the
  // tests that follow.
  Log::the().setLogLevel(LOG_WARNING);

  // The action's own XML element names it.
  std::ostringstream text;
  XMLSupport xml;
  xml.openWriteStream(&text);
  xml.addChild("MarkerLocalPoseAction");
  MarkerLocalPoseAction().write(xml);
  xml.close();
  EXPECT_NE(text.str().find("val='MarkerLocalPoseAction'"), std::string::npos) << text.str();
}
