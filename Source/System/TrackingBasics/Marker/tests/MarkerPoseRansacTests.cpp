// The marker pose RANSAC action: which hypothesis wins, when it is accepted,
// what it does to the markers' flags and solution order, the alternative
// pose of a single marker, the output pose and the missing inputs.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "Marker/KRVMarkerPoseRansacAction.h"
#include "MarkerScene.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TrackingFramework/Base/KRVTrackedObject.h"

using namespace KRV;
using namespace KRV::Testing;

namespace {

// Markers in one tracked object are given corners and, independently, two hand-written solutions,
// so the test and not a solver decides which hypotheses exist. The action scores those solutions
// by how well they reproject the corners of the aligned, detected markers and writes the winner to
// the object's pose. Its effects are read from that pose, from the marker pointers add() returns
// and from the object's alternative entry. Keys and attributes have to be set before run(). Some
// tests run one scene repeatedly, because leftovers of an earlier run are part of what they check.
struct RansacScene {
  std::shared_ptr<DataSet> data = std::make_shared<DataSet>();
  std::shared_ptr<TrackedObject> object = std::make_shared<TrackedObject>();
  MarkerPoseRansacAction action;
  IntrinsicData k;

  explicit RansacScene(const IntrinsicData& intrinsics = camera640()) : k(intrinsics) {
    auto perspective = std::make_shared<IntrinsicDataPerspective>();
    // The same k is used by observe() in add(), so a marker's true pose reprojects onto its
    // corners exactly when no offset is given.
    perspective->getIntrinsicData() = k;
    data->set("K", perspective);
    data->set("Object", object);
    action.setKey(0, "Object");
    action.setKey(1, "K");
  }

  // An aligned marker at (x, y) seen from `seenFrom`, with the given solutions.
  std::shared_ptr<Marker> add(const std::string& key, double x, double y, const EuclideanTransform& seenFrom,
                              const EuclideanTransform& first, const EuclideanTransform& second, double h = 0.05,
                              const Eigen::Vector2d& offset = Eigen::Vector2d::Zero()) {
    auto marker = makeMarker(h, placedAt(x, y, 0.0));
    marker->setAlignmentState(Marker::ALIGNED);
    // The corners depend only on seenFrom and the offset. Passing solutions that do not match them
    // is how a test builds a misdetection or an ambiguous marker.
    observe(*marker, k, seenFrom, offset);
    marker->getSolutions().first.setTransform(first);
    marker->getSolutions().second.setTransform(second);
    object->set(key, marker);
    return marker;
  }

  bool run() { return action.apply(ActionScope(data, nullptr)); }
  const ExtrinsicData& pose() const { return *object->getExtrinsicData(); }
};

// The other planar solution a marker may admit: the scene turned by 25
// degrees about an axis through the marker's centre in its plane. The
// marker's own corners still reproject within a few pixels; markers 0.3 m
// away do not.
EuclideanTransform ambiguous(const EuclideanTransform& pose, double x, double y) {
  const Eigen::Matrix3d q = Eigen::AngleAxisd(0.436, Eigen::Vector3d(1, 1, 0).normalized()).toRotationMatrix();
  const Eigen::Vector3d c(x, y, 0.0);
  const Eigen::Matrix3d r = rotationOf(pose) * q;
  // Turning a point x about c gives q(x - c) + c. Applying the pose to that leaves rotation Rq and
  // translation R(c - qc) + t, so c itself lands where the original pose puts it.
  return toTransform(r, rotationOf(pose) * (c - q * c) + translationOf(pose));
}

EuclideanTransform turned(const EuclideanTransform& pose, double angle) {
  // The turn is about the Y axis through the origin, not through a marker. With 0.003 rad, a point
  // at x = 0.15 moves by only about 0.45 mm, so such a solution still agrees with the others.
  return toTransform(rotationOf(pose) * Eigen::AngleAxisd(angle, Eigen::Vector3d::UnitY()).toRotationMatrix(),
                     translationOf(pose));
}

bool same(const EuclideanTransform& a, const EuclideanTransform& b) {
  const PoseError e = poseError(a, b);
  // Tight enough to tell the true pose from one turned by 0.001 rad, so a match shows which
  // marker's solution won, and that it was neither averaged nor refined.
  return e.rotation < 1e-9 && e.translation < 1e-9;
}

const EuclideanTransform kTruth = viewPose(0.9, 0.4, 0.7, 0.2);

}  // namespace

TEST(MarkerPoseRansac, ThreeAgreeingMarkersOutvoteAMisdetection) {
  RansacScene s;
  // The middle marker's solution is exact; the others are slightly off, so
  // its hypothesis has the lowest error.
  auto m0 = s.add("m0", -0.15, -0.15, kTruth, turned(kTruth, 0.003), ambiguous(kTruth, -0.15, -0.15));
  auto m1 = s.add("m1", 0.15, -0.15, kTruth, kTruth, ambiguous(kTruth, 0.15, -0.15));
  auto m2 = s.add("m2", 0.15, 0.15, kTruth, turned(kTruth, -0.002), ambiguous(kTruth, 0.15, 0.15));
  // The corners are shifted by about 72 px, so the true pose cannot fit them. Both solutions are
  // turned about points other than this marker's centre, so they do not fit the rest either.
  auto m3 = s.add("m3", -0.15, 0.15, kTruth, ambiguous(kTruth, 0.3, 0.3), ambiguous(kTruth, -0.3, 0.0), 0.05,
                  Eigen::Vector2d(60.0, -40.0));
  ASSERT_TRUE(s.run());
  EXPECT_TRUE(s.pose().isValid());
  EXPECT_TRUE(same(s.pose().getTransform(), kTruth));
  EXPECT_TRUE(m0->isInlier());
  EXPECT_TRUE(m1->isInlier());
  EXPECT_TRUE(m2->isInlier());
  EXPECT_FALSE(m3->isInlier());
  // An alternative pose is kept only when a single marker was used.
  EXPECT_FALSE(s.object->hasAlternativeSolution());
}

TEST(MarkerPoseRansac, SecondSolutionsWinAndAreSwappedToTheFront) {
  RansacScene s;
  // The swap message goes to standard output and is requested by this attribute.
  s.action.getAttributes().setAttributeS("Verbose", "1");
  // The good pose is second in both markers, so a search limited to first solutions would find no
  // agreement.
  auto m0 = s.add("m0", -0.15, 0.0, kTruth, ambiguous(kTruth, -0.15, 0.0), kTruth);
  auto m1 = s.add("m1", 0.15, 0.0, kTruth, ambiguous(kTruth, 0.15, 0.0), turned(kTruth, 0.001));
  testing::internal::CaptureStdout();
  ASSERT_TRUE(s.run());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(same(s.pose().getTransform(), kTruth));
  EXPECT_TRUE(same(m0->getSolutions().first.getTransform(), kTruth));
  // The marker keeps its own estimate: its second solution moves to the front and is not
  // overwritten by the winning pose.
  EXPECT_TRUE(same(m1->getSolutions().first.getTransform(), turned(kTruth, 0.001)));
  EXPECT_NE(out.find("LocalPose swapped for marker m1\n"), std::string::npos) << out;
  EXPECT_TRUE(m0->isInlier() && m1->isInlier());
}

TEST(MarkerPoseRansac, OnlyAlignedDetectedMarkersCountAndOneGivesTheAlternative) {
  Log::the().setLogLevel(LOG_DEBUG);
  RansacScene s;
  auto m0 = s.add("m0", -0.15, 0.0, kTruth, kTruth, ambiguous(kTruth, -0.15, 0.0));
  // Corners and first solution are as good as those of m0, so only the LOCAL state set next keeps
  // this marker out.
  auto local = s.add("m1", 0.15, 0.0, kTruth, kTruth, ambiguous(kTruth, 0.15, 0.0));
  local->setAlignmentState(Marker::LOCAL);
  auto undetected = s.add("m2", 0.0, 0.15, kTruth, kTruth, kTruth);
  undetected->setDetected(false);
  {
    CapturedLog log;
    ASSERT_TRUE(s.run());
    EXPECT_NE(log.lines.find("DEBUG: MarkerPoseRansacAction: only one marker found in TrackedObject Object! Pose may "
                             "be unreliable.\n"),
              std::string::npos)
        << log.lines;
  }
  EXPECT_TRUE(s.pose().isValid());
  EXPECT_TRUE(same(s.pose().getTransform(), kTruth));
  ASSERT_TRUE(s.object->hasAlternativeSolution());
  const auto alternative = s.object->get<ExtrinsicData>("ExtrinsicDataAlternative");
  ASSERT_TRUE(alternative);
  EXPECT_TRUE(alternative->isTemporary());
  // The alternative is the second solution of the one marker that counted.
  EXPECT_TRUE(same(alternative->getTransform(), ambiguous(kTruth, -0.15, 0.0)));

  // "UseForInit" makes the local marker FIXED, so it is collected: two
  // markers, and the alternative goes.
  local->setUseForInit(true);
  {
    CapturedLog log;
    ASSERT_TRUE(s.run());
    // Removing the alternative must not produce a message from the data set either.
    EXPECT_EQ(log.lines.find("DataSet"), std::string::npos) << log.lines;
  }
  // The action itself changes the state, so the promotion outlasts this run.
  EXPECT_EQ(local->getAlignmentState().get(), "FIXED");
  EXPECT_FALSE(s.object->hasAlternativeSolution());
  // The entry is gone from the tracked object, not merely marked invalid.
  EXPECT_FALSE(s.object->get<DataBase>("ExtrinsicDataAlternative"));
  EXPECT_TRUE(s.pose().isValid());
  Log::the().setLogLevel(LOG_WARNING);
}

TEST(MarkerPoseRansac, AcceptanceRules) {
  // Two markers seen from poses 0.25 m apart never agree: every hypothesis
  // has exactly one inlier.
  const EuclideanTransform other = toTransform(rotationOf(kTruth), translationOf(kTruth) + Eigen::Vector3d(0.25, 0, 0));
  struct Case {
    const char* attribute;
    const char* value;
    bool accepted;
  };
  // One inlier among two markers is a ratio of 0.5. It passes a minimum of 0.5 and fails 0.51, and
  // one inlier passes a minimum of one, so both limits are inclusive.
  const Case cases[] = {
      {"MinInlierRatio", "0.51", false},
      {"MinInlierRatio", "0.5", true},
      {"MinNumberOfInliers", "1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.attribute) + "=" + c.value);
    RansacScene s;
    s.action.getAttributes().setAttributeS(c.attribute, c.value);
    auto m0 = s.add("m0", -0.15, 0.0, kTruth, kTruth, ambiguous(kTruth, -0.15, 0.0));
    auto m1 = s.add("m1", 0.15, 0.0, other, other, ambiguous(other, 0.15, 0.0));
    // Starting from a valid pose makes the rejected case meaningful: the action has to clear the
    // flag, not just leave it alone.
    s.object->getExtrinsicData()->setValid(true);
    s.action.getAttributes().setAttributeS("Verbose", "1");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(s.run());
    const std::string out = testing::internal::GetCapturedStdout();
    // rfind() with position 0 tests whether the output starts with the message. It must do so when
    // the pose is rejected and must not when it is accepted.
    EXPECT_EQ(out.rfind(" no consistent pose found! Best: #inl=1 err=", 0) == 0, !c.accepted) << out;
    EXPECT_EQ(s.pose().isValid(), c.accepted);
    EXPECT_EQ(m1->isInlier(), !c.accepted);  // untouched unless accepted
    if (c.accepted) {
      EXPECT_TRUE(same(s.pose().getTransform(), kTruth));
    }
  }
}

TEST(MarkerPoseRansac, AnErrorAtTheThresholdIsAnOutlier) {
  // A camera whose projections are exact in binary: f = 512 px, 512 x 512,
  // the markers' plane at depth 1 facing the camera.
  OXM::Math::MatrixF<double, 3, 3> kMatrix(512.0, 0.0, 256.0, 0.0, 512.0, 256.0, 0.0, 0.0, 1.0);
  const IntrinsicData k(Resolution(512, 512), kMatrix);
  const EuclideanTransform facing(OXM::Math::VectorF<double, 3>(0.0, 0.0, 1.0), OXM::Math::QuaternionT<double>(), true);
  for (const auto& [threshold, inlier] : {std::pair{"5", false}, std::pair{"5.0001", true}}) {
    SCOPED_TRACE(threshold);
    RansacScene s(k);
    // With the lower threshold only one marker fits. Accepting a single inlier keeps that pose
    // valid, and inlier flags are updated only on acceptance.
    s.action.getAttributes().setAttributeS("MinNumberOfInliers", "1");
    s.action.getAttributes().setAttributeS("InlierErrorThres", threshold);
    // A half side of 1/16 m projects to 32 px, so these corners lie at 224 and 288. Those of b lie
    // at 352 and 416 across, before its offset. All solutions are the same pose, so it does not
    // matter which hypothesis wins.
    auto a = s.add("a", 0.0, 0.0, facing, facing, facing, 0.0625);
    // Every corner 3 px right and 4 px down: a squared error of exactly 25.
    auto b = s.add("b", 0.25, 0.0, facing, facing, facing, 0.0625, Eigen::Vector2d(3.0, 4.0));
    ASSERT_TRUE(s.run());
    EXPECT_TRUE(s.pose().isValid());
    EXPECT_TRUE(a->isInlier());
    // The distance is 5 px (9 + 16 = 25), so a threshold of 5 has to reject it: the comparison is
    // strict. The exact projections keep rounding from tipping the result.
    EXPECT_EQ(b->isInlier(), inlier);
  }
}

TEST(MarkerPoseRansac, OutputPose) {
  Log::the().setLogLevel(LOG_DEBUG);
  RansacScene s;
  // Key 2 is optional; the other tests leave it unset and read the pose from the tracked object.
  s.action.setKey(2, "Out");
  s.add("m0", -0.15, 0.0, kTruth, kTruth, ambiguous(kTruth, -0.15, 0.0));
  s.add("m1", 0.15, 0.0, kTruth, kTruth, ambiguous(kTruth, 0.15, 0.0));
  {
    CapturedLog log;
    ASSERT_TRUE(s.run());
    EXPECT_NE(log.lines.find("DEBUG: MarkerPoseRansacAction::apply(): new output extrinsics created Out.\n"),
              std::string::npos)
        << log.lines;
  }
  const auto out = s.data->get<ExtrinsicData>("Out");
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->isValid());
  EXPECT_TRUE(same(out->getTransform(), kTruth));
  {
    CapturedLog log;
    ASSERT_TRUE(s.run());
    EXPECT_EQ(log.lines.find("new output extrinsics"), std::string::npos) << log.lines;
    // Comparing the pointers shows that the second run reuses the existing entry, so anyone
    // holding it sees the new pose.
    EXPECT_EQ(s.data->get<ExtrinsicData>("Out"), out);
  }
  // The output may be the tracked object's own pose.
  s.action.setKey(2, "Object.ExtrinsicData");
  // Cleared so that a valid pose afterwards can only come from this run.
  s.object->getExtrinsicData()->setValid(false);
  ASSERT_TRUE(s.run());
  EXPECT_TRUE(s.pose().isValid());
  EXPECT_TRUE(same(s.pose().getTransform(), kTruth));
  Log::the().setLogLevel(LOG_WARNING);
}

TEST(MarkerPoseRansac, MissingInputs) {
  {
    RansacScene s;
    // A pose left from an earlier frame must not survive a run that finds no markers, although
    // that run still returns true.
    s.object->getExtrinsicData()->setValid(true);
    CapturedLog log;
    ASSERT_TRUE(s.run());
    EXPECT_EQ(log.lines, "WARNING: MarkerPoseRansacAction: no markers found in TrackedObject Object! \n");
    EXPECT_FALSE(s.pose().isValid());
  }
  // A missing object or missing intrinsics raises an exception here, whereas the local pose action
  // only logs a warning when it has no intrinsics.
  for (const char* missing : {"Object", "K"}) {
    SCOPED_TRACE(missing);
    RansacScene s;
    s.data->erase(missing);
    try {
      s.run();
      ADD_FAILURE() << "no exception";
    } catch (const InternalError& e) {
      const std::string text = e.what();
      // The message has to begin with the quoted key, so the reader learns which input is absent.
      // The type name after it is not checked.
      EXPECT_EQ(text.rfind(std::string("\"") + missing + "\" of type ", 0), 0u) << text;
      EXPECT_NE(text.find(" does not exists in DataSet"), std::string::npos) << text;
    }
  }
}
