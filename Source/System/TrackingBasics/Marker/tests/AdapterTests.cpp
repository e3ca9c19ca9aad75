// The marker adapter: identifiers, constraint projections, axis alignment,
// constrained point lists, poses between adapter and markers, and its XML.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "Marker/KRVAdapter.h"
#include "Math/KRVRotationFunctions.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TestSupport/KRVTestXml.h"

using namespace KRV;
using KRV::Testing::CapturedLog;
using Vector3 = OXM::Math::VectorF<double, 3>;
using Quaternion = OXM::Math::QuaternionT<double>;

namespace {

// Scale is 1 and the rotation is the identity unless q is given, so most expected values below
// follow from adding translations.
SimilarityTransformDatabaseWrapper placed(double x, double y, double z, const Quaternion& q = Quaternion()) {
  return SimilarityTransformDatabaseWrapper(q, Vector3(x, y, z), 1.0, true);
}

// Column k of the rotation matrix is the direction into which q turns the unit axis k.
Vector3 axis(const Quaternion& q, int k) {
  const auto m = quaternionToRotationMatrix(q);
  return Vector3(m(0, k), m(1, k), m(2, k));
}

}  // namespace

// The first check relies on no other adapter being made between the two, so the threads start only
// afterwards.
TEST(Adapter, ConsecutiveIdsAlsoAcrossThreads) {
  Adapter first;
  Adapter second;
  EXPECT_EQ(second.getId(), first.getId() + 1);
  // Adapters made on several threads at once still get distinct ids.
  std::vector<uint32_t> ids(400);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&ids, t] {
      // Each thread writes its own hundred slots, so no lock is needed; t is captured by value
      // because the loop goes on changing it.
      for (int i = 0; i < 100; ++i) ids[t * 100 + i] = Adapter().getId();
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(std::set<uint32_t>(ids.begin(), ids.end()).size(), ids.size());
}

// Pins the state of a fresh adapter, including the exact text of the stream operator. As it starts
// out LOCAL, it gives no point pairs.
TEST(Adapter, Defaults) {
  Adapter a;
  EXPECT_EQ(a.getType().getName(), "Adapter");
  EXPECT_EQ(a.getConstraintType(), Adapter::FREE);
  EXPECT_EQ(a.getAttributes().getAttributeS("constraintType"), "FREE");
  EXPECT_EQ(a.getAttributes().getAttributeS("AlignmentState"), "LOCAL");
  EXPECT_EQ(a.getReprojectionError(), -1.0);
  std::vector<AxisConstrainedPoint> constrained;
  std::vector<HomgPoint3d> estimated;
  a.getUmeyamaPointCorrespondencies(constrained, estimated);
  EXPECT_TRUE(constrained.empty());
  std::ostringstream text;
  text << a;
  EXPECT_EQ(text.str(), "\n operator '<<' not implemented for the class Adapter yet \n");
}

// The constraint sits at (1, 2, 3) and the estimate at (4, 5, 6), so each component of a result
// tells where it came from. TXZ_FIXED gives (1, 5, 3): x and z from the constraint, y from the
// estimate.
TEST(Adapter, ConstraintProjections) {
  struct Case {
    int type;
    Vector3 expected;
  };
  // The two plane cases differ in y: ON_PLANE takes only z from the constraint, ON_PLANE_BORDER
  // takes y and z.
  const Case cases[] = {
      {Adapter::TXZ_FIXED, Vector3(1, 5, 3)},  {Adapter::ON_PLANE_BORDER, Vector3(4, 2, 3)},
      {Adapter::TXYZ_FIXED, Vector3(1, 2, 3)}, {Adapter::TYZ_FIXED, Vector3(4, 2, 3)},
      {Adapter::TXY_FIXED, Vector3(1, 2, 6)},  {Adapter::TX_FIXED, Vector3(1, 5, 6)},
      {Adapter::TY_FIXED, Vector3(4, 2, 6)},   {Adapter::TZ_FIXED, Vector3(4, 5, 3)},
      {Adapter::FREE, Vector3(4, 5, 6)},       {Adapter::FIXED, Vector3(1, 2, 3)},
      {Adapter::ON_PLANE, Vector3(4, 5, 3)},   {Adapter::AXIS_ROTATION, Vector3(1, 2, 3)},
  };
  Adapter a;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const auto constraint = placed(1, 2, 3);
    // Made anew for each case because the call changes the estimate in place.
    auto estimate = placed(4, 5, 6);
    a.makeConstraintCompliantEstimation(c.type, constraint, estimate);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(estimate.getT()[i], c.expected[i], 1e-12);
    EXPECT_NEAR(estimate.getR().w, 1.0, 1e-12);
  }
  CapturedLog log;
  auto estimate = placed(4, 5, 6);
  // 12 matches none of the handled types: the call logs an error and leaves the estimate as it
  // was.
  a.makeConstraintCompliantEstimation(12, placed(1, 2, 3), estimate);
  EXPECT_EQ(estimate.getT()[0], 4.0);
  EXPECT_EQ(log.lines,
            "ERROR: Adapter::makeConstraintCompliantEstimation,  the case corresponding to the current value of "
            "this->_constraintType has not been considered yet. No constraint will be applied.");
}

// Covers the three situations alignAxis has to tell apart: equal rotations, a general angle
// between the axes, and exactly opposite axes.
TEST(Adapter, AlignAxis) {
  const Quaternion tilted = rotationVectorToQuaternion(Vector3(0.3, -0.2, 0.1));
  // Equal rotations: unchanged.
  Quaternion q = tilted;
  Adapter::alignAxis(2, tilted, q);
  EXPECT_EQ(q, tilted);
  // Any other rotation: its axis k follows the target's.
  q = rotationVectorToQuaternion(Vector3(-1.0, 0.5, 0.2));
  // Only axis k is compared, since the turn about that axis is not determined by the target.
  for (int k = 0; k < 3; ++k) {
    Quaternion turned = q;
    Adapter::alignAxis(k, tilted, turned);
    const Vector3 a = axis(turned, k), b = axis(tilted, k);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], 1e-6) << k;
  }
  // Opposite axes: a half turn about the own x axis (y for axis 0).
  const Quaternion flipped = tilted * rotationVectorToQuaternion(Vector3(3.14159265358979, 0, 0));
  // Opposite axes have a zero cross product, which gives no axis to turn about. Checking the x
  // axis as well tells the half turn about x from one about y, which would also bring axis 2 into
  // place but reverse x.
  q = flipped;
  Adapter::alignAxis(2, tilted, q);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(axis(q, 2)[i], axis(tilted, 2)[i], 1e-6);
    EXPECT_NEAR(axis(q, 0)[i], axis(flipped, 0)[i], 1e-6);
  }
  // For axis 0 a half turn about x would change nothing, so the start is turned about y and the y
  // axis is the one that has to stay.
  const Quaternion flippedX = tilted * rotationVectorToQuaternion(Vector3(0, 3.14159265358979, 0));
  q = flippedX;
  Adapter::alignAxis(0, tilted, q);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(axis(q, 0)[i], axis(tilted, 0)[i], 1e-6);
    EXPECT_NEAR(axis(q, 1)[i], axis(flippedX, 1)[i], 1e-6);
  }
}

// Follows one adapter through three constraint types, with the constraint at (1, 2, 3) and the
// estimate at (4, 5, 6), to show how many point pairs each type yields and which coordinates
// count.
TEST(Adapter, UmeyamaPointLists) {
  Adapter a;
  auto marker = std::make_shared<Marker>();
  marker->getPoints3D()[0] = HomgPoint3Covd(0, 0, 0, 1);
  // Homogeneous with w = 2, so the point is (1, 0, 0) and lies 1, not 2, from the first one.
  marker->getPoints3D()[1] = HomgPoint3Covd(2, 0, 0, 2);
  a.set("m", marker);
  a.setConstraintType(Adapter::AXIS_ROTATION);
  a.getConstraintSimTrans() = placed(1, 2, 3);
  a.getSRt() = placed(4, 5, 6);
  std::vector<AxisConstrainedPoint> constrained;
  std::vector<HomgPoint3d> estimated;
  // Only aligned or bundled adapters give points.
  a.getUmeyamaPointCorrespondencies(constrained, estimated);
  EXPECT_TRUE(constrained.empty());
  a.setAligned();
  a.getUmeyamaPointCorrespondencies(constrained, estimated);
  // A rotation axis needs two points: the origin and one further along z. They become (1, 2, 3)
  // and (1, 2, 4) under the constraint, (4, 5, 6) and (4, 5, 7) under the estimate.
  ASSERT_EQ(constrained.size(), 2u);
  ASSERT_EQ(estimated.size(), 2u);
  EXPECT_EQ(constrained[0].position[2], 3.0);
  EXPECT_TRUE(constrained[0].constrainX && constrained[0].constrainY && constrained[0].constrainZ);
  EXPECT_EQ(estimated[0].x(), 4.0);
  // q = (0, 0, |p1 - p0|, 1) = (0, 0, 1, 1).
  EXPECT_EQ(constrained[1].position[2], 4.0);
  EXPECT_EQ(estimated[1].z(), 7.0);

  // Fixed translation components flag only those coordinates.
  a.setConstraintType(Adapter::TYZ_FIXED);
  // Emptied by hand so that the sizes checked next cover a single call.
  constrained.clear();
  estimated.clear();
  a.getUmeyamaPointCorrespondencies(constrained, estimated);
  ASSERT_EQ(constrained.size(), 1u);
  EXPECT_FALSE(constrained[0].constrainX);
  EXPECT_TRUE(constrained[0].constrainY && constrained[0].constrainZ);
  // FIXED: every marker point, through both transforms.
  a.setConstraintType(Adapter::FIXED);
  constrained.clear();
  estimated.clear();
  a.getUmeyamaPointCorrespondencies(constrained, estimated);
  // All four corners of the marker take part. The second, at x = 1, moves to 1 + 1 = 2 under the
  // constraint and to 1 + 4 = 5 under the estimate.
  EXPECT_EQ(constrained.size(), 4u);
  EXPECT_EQ(constrained[1].position[0], 2.0);
  EXPECT_EQ(estimated[1].x(), 5.0);

  CapturedLog log;
  Adapter empty;
  empty.setAligned();
  empty.setConstraintType(Adapter::FIXED);
  // The adapter is aligned and FIXED but has no marker to take points from, which is reported as
  // an error.
  empty.getUmeyamaPointCorrespondencies(constrained, estimated);
  EXPECT_EQ(log.lines, "ERROR: Adapter::getUmeyamaPointCorrespondencies, the adapter is empty.");
}

// Runs both directions in turn: the adapter's pose from its aligned marker, then the poses of its
// markers from the adapter.
TEST(Adapter, PosesBetweenAdapterAndMarkers) {
  Adapter a;
  auto aligned = std::make_shared<Marker>();
  aligned->setAlignmentState(Marker::ALIGNED);
  aligned->getSRt() = placed(2, 0, 0);
  auto local = std::make_shared<Marker>();
  local->getSRt() = placed(8, 0, 0);
  a.set("a", aligned);
  a.set("b", local);
  std::vector<std::shared_ptr<Marker>> markers;
  a.getMarkers(markers);
  EXPECT_EQ(markers.size(), 2u);

  // A LOCAL adapter passes nothing on.
  a.updateMarkerPoses();
  EXPECT_EQ(local->getSRt().getT()[0], 8.0);

  // Only the aligned marker at x = 2 counts; averaging in the local one at x = 8 would give 5.
  a.updatePoseFromMarkers();
  EXPECT_EQ(a.getAlignmentState(), Adapter::ALIGNED);
  EXPECT_NEAR(a.getSRt().getT()[0], 2.0, 1e-12);
  // Now that the adapter is ALIGNED, the local marker takes over its pose and state, and its
  // correspondences are flagged because their model points have moved.
  a.updateMarkerPoses();
  EXPECT_NEAR(local->getSRt().getT()[0], 2.0, 1e-12);
  EXPECT_EQ(local->getAlignmentState().get(), "ALIGNED");
  EXPECT_TRUE(local->isCorrespondencesDirty());

  // Without aligned markers the state becomes LOCAL and the pose stays.
  Adapter b;
  b.getSRt() = placed(3, 0, 0);
  auto other = std::make_shared<Marker>();
  b.set("m", other);
  // Set to BUNDLED first, so that the fall back to LOCAL is a visible change.
  b.setBundled();
  b.updatePoseFromMarkers();
  EXPECT_EQ(b.getAlignmentState(), Adapter::LOCAL);
  EXPECT_EQ(b.getSRt().getT()[0], 3.0);
}

// Writes an adapter with values unlike the defaults and reads it into another one, then feeds a
// document with an unknown element.
TEST(Adapter, XmlRoundTripAndReadingRules) {
  Adapter a;
  a.setConstraintType(Adapter::ON_PLANE);
  a.setBundled();
  a.getSRt() = placed(1, 2, 3);
  a.getConstraintSimTrans() = placed(0, 0, 7);
  auto marker = std::make_shared<Marker>();
  marker->setAlignmentState(Marker::ALIGNED);
  a.set("spot", marker);
  const std::string xml = Testing::writeElement(a, "Adapter");
  EXPECT_NE(xml.find("ConstraintType='ON_PLANE'"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<MarkerSpots>"), std::string::npos) << xml;

  Adapter b;
  // Reading replaces the markers instead of adding to them, so this entry has to be gone
  // afterwards.
  b.set("old", std::make_shared<Marker>());
  Testing::readElement(b, xml, "Adapter");
  EXPECT_FALSE(b.get<Marker>("old"));
  ASSERT_TRUE(b.get<Marker>("spot"));
  EXPECT_EQ(b.get<Marker>("spot")->getAlignmentState().get(), "ALIGNED");
  EXPECT_EQ(b.getConstraintType(), Adapter::ON_PLANE);
  EXPECT_EQ(b.getAlignmentState(), Adapter::BUNDLED);
  EXPECT_EQ(b.getSRt().getT()[2], 3.0);
  EXPECT_EQ(b.getConstraintSimTrans().getT()[2], 7.0);

  CapturedLog log;
  Adapter c;
  // The unknown element comes before the transform, so x = 5 shows that reading goes on after the
  // warning.
  Testing::readElement(c,
                       "<?xml version=\"1.0\"?>\n<Korvelle2><Adapter><Spots/><SimilarityTransform><R rotation='1 0 0 0'/>"
                       "<t translation='[5 0 0]'/><s scale='1'/></SimilarityTransform></Adapter></Korvelle2>",
                       "Adapter");
  EXPECT_EQ(c.getSRt().getT()[0], 5.0);
  EXPECT_EQ(log.lines,
            "WARNING: Adapter::read unknown element \"Spots\", expected \"MarkerSpots\" or \"SimilarityTransform\" or "
            "\"ConstrainedSimilarityTransform\"!\n");
}
