// Marker and adapter features: residuals, distances, drawing (line counts,
// colours, circles), solutions, copies, centres and reset.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "DataBases/Camera/KRVCamera.h"
#include "Geometry/KRVCircle.h"
#include "Geometry/KRVGeometryContainer.h"
#include "Geometry/KRVLine.h"
#include "SparseFrameHistory/KRVSFHEntityFeatureT.h"
#include "SparseFrameHistory/KRVSFHMarkerRelationFeature.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;
using Vector3 = OXM::Math::VectorF<double, 3>;

namespace {

// Only the translation and the valid flag are set, so the rest of the camera keeps its defaults.
// The residual test takes its reference points from this same camera, so its expected numbers do
// not depend on those defaults.
Camera cameraAt(double z) {
  Camera camera;
  EuclideanTransform pose;
  pose.setTranslation(Vector3(0.0, 0.0, z));
  pose.setValid(true);
  camera.setExtrinsicData(pose);
  return camera;
}

// The corners run round a square of side 2 in the plane z = 0, starting at the origin. Their mean
// is (1, 1, 0), which CentreDrawingAndReset expects, so moving a corner here changes that test
// too.
std::shared_ptr<Marker> squareMarker() {
  auto marker = std::make_shared<Marker>();
  marker->getPoints3D() = {HomgPoint3Covd(0, 0, 0), HomgPoint3Covd(2, 0, 0), HomgPoint3Covd(2, 2, 0),
                           HomgPoint3Covd(0, 2, 0)};
  return marker;
}

struct Colour {
  float r, g, b;
};

Colour colourOf(const Primitive& p) { return {p.getR(), p.getG(), p.getB()}; }

}  // namespace

TEST(SFHMarkerRelationFeature, DefaultsResidualsAndMismatch) {
  SFHMarkerRelationFeature f;
  EXPECT_EQ(f.getMeasurements().size(), 4u);
  EXPECT_EQ(f.getInlierFlags(), std::vector<bool>(4, true));
  EXPECT_FALSE(f.hasSolution1());
  EXPECT_EQ(f.getMarkerState(), 1);
  EXPECT_FALSE(f.isOutlier());

  std::shared_ptr<Marker> marker = squareMarker();
  Camera camera = cameraAt(10.0);
  // Each measurement is the corner's own projection shifted by (i, 2i), so the four residuals are
  // known beforehand: (0, 0), (1, 2), (2, 4) and (3, 6).
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& s = marker->getPoints3D()[i];
    HomgPoint2T<double> q = camera.project(HomgPoint3T<double>(s.x(), s.y(), s.z(), 1.0), false);
    f.getMeasurements()[i] = HomgPoint2T<double>(q.x() + i, q.y() + 2.0 * i, 1.0);
  }
  // Rejecting corner 1 must drop its pair (1, 2) and close the gap: three inliers give six values,
  // x before y, signed as measured minus projected.
  f.getInlierFlags() = {true, false, true, true};
  const std::vector<double> r = f.computeResiduals(marker, camera, nullptr);
  ASSERT_EQ(r.size(), 6u);
  const double expected[] = {0, 0, 2, 4, 3, 6};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(r[k], expected[k], 1e-9) << k;

  // Without inliers the result is empty, not a vector of zeros.
  f.getInlierFlags() = {false, false, false, false};
  EXPECT_TRUE(f.computeResiduals(marker, camera, nullptr).empty());

  f.getInlierFlags() = {true, true, false, true};
  // Three corners now face four measurements. The result still has the size given by the three
  // inlier flags, 3 * 2 = 6, but holds zeros, and the mismatch is reported on stdout.
  marker->getPoints3D().pop_back();
  testing::internal::CaptureStdout();
  EXPECT_EQ(f.computeResiduals(marker, camera, nullptr), std::vector<double>(6, 0.0));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "!! Measurement / reference point vector size mismatch!\n");
}

TEST(SFHMarkerRelationFeature, Distance) {
  SFHMarkerRelationFeature f;
  // The third entry has w = 2 and so stands for the point (2, 3). Its squared distance to the
  // query (2, 4) is 0 + 1 = 1; without the division by w it would come out as 4 + 4 = 8.
  f.getMeasurements() = {HomgPoint2T<double>(0, 0, 1), HomgPoint2T<double>(9, 9, 1), HomgPoint2T<double>(4, 6, 2),
                         HomgPoint2T<double>(1, 1, 1)};
  f.getInlierFlags() = {false, false, true, false};
  EXPECT_EQ(f.sqrdDistance2d(HomgPoint2T<double>(2, 4, 1)), 1.0);
  f.getInlierFlags() = {false, false, false, false};
  // With every point rejected the distance is the largest finite double, so the marker loses a
  // comparison with one that has an inlier at an ordinary distance.
  EXPECT_EQ(f.sqrdDistance2d(HomgPoint2T<double>(2, 4, 1)), 1.7976931348623157e308);
}

TEST(SFHMarkerRelationFeature, DrawingColoursAndCircles) {
  // Each row pairs a marker state and its inlier flags with the expected primitives. In the
  // colours, the channels that are 0 on the other lines are raised to 0.3 on the first one, which
  // makes the starting edge recognisable.
  struct Row {
    int state;
    std::vector<bool> flags;
    std::size_t primitives;
    int circleAt;  // index of the circle among the primitives, -1 none
    Colour first, other;
  } rows[] = {
      {0, {true, false, true, true}, 4, -1, {0.3f, 1, 1}, {0, 1, 1}},
      {0, {true, true, false, true}, 5, 1, {0.3f, 1, 1}, {0, 1, 1}},
      {1, {true, true, false, true}, 4, -1, {0.3f, 1, 0.3f}, {0, 1, 0}},
      {5, {true, true, true, true}, 4, -1, {1, 1, 0.3f}, {1, 1, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.state);
    SFHMarkerRelationFeature f;
    f.getMeasurements() = {HomgPoint2T<double>(0, 0, 1), HomgPoint2T<double>(10, 0, 1),
                           HomgPoint2T<double>(10, 10, 1), HomgPoint2T<double>(0, 10, 1)};
    f.getInlierFlags() = r.flags;
    f.setMarkerState(r.state);
    GeometryContainer g;
    f.appendToGeometryContainer(g);
    ASSERT_EQ(g.getData().size(), r.primitives);
    std::size_t lines = 0;
    for (std::size_t k = 0; k < g.getData().size(); ++k) {
      const Primitive& p = *g.getData()[k];
      // The circle lies between the first and the second line. Skipping it here keeps `lines` a
      // count of lines alone, so the test for the first line below still picks the right colour.
      if (static_cast<int>(k) == r.circleAt) {
        const auto* c = dynamic_cast<const Circle*>(&p);
        ASSERT_NE(c, nullptr);
        const Colour yellow = colourOf(p);
        EXPECT_EQ(yellow.b, 0.0f);
        continue;
      }
      ASSERT_NE(dynamic_cast<const Line*>(&p), nullptr);
      const Colour c = colourOf(p);
      const Colour want = lines == 0 ? r.first : r.other;
      EXPECT_EQ(c.r, want.r);
      EXPECT_EQ(c.g, want.g);
      EXPECT_EQ(c.b, want.b);
      ++lines;
    }
    // The outline stays complete with four lines even when a corner is rejected.
    EXPECT_EQ(lines, 4u);
  }
}

TEST(SFHMarkerRelationFeature, SolutionsCopiesAndReset) {
  SFHMarkerRelationFeature f;
  EuclideanTransform a;
  a.setTranslation(Vector3(1, 0, 0));
  EuclideanTransform b;
  b.setTranslation(Vector3(2, 0, 0));
  f.setSolution1(a);
  testing::internal::CaptureStdout();
  // Solution 2 is not set yet, so the swap must do no more than print its message.
  f.swapSolutions();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "SFHMarkerRelationFeature::swapSolutions(): one or both solutions are missing, no swapping possible!\n");
  // A second setSolution1 writes into the transform that already exists instead of replacing it.
  // Whoever still holds the pointer therefore sees the x value change from 1 to 2.
  std::shared_ptr<EuclideanTransform> held = f.getSolution1();
  f.setSolution1(b);
  EXPECT_EQ(held->getTranslation().elements[0], 2.0) << "overwritten in place";
  f.setSolution2(a);
  std::shared_ptr<EuclideanTransform> second = f.getSolution2();
  f.swapSolutions();
  // Pointers are compared, not values: the swap exchanges the two transforms themselves, so
  // `second` is now solution 1.
  EXPECT_EQ(f.getSolution1(), second);

  // Both values are moved off their defaults so that the checks on the clone and after reset() can
  // tell a default from a value carried over.
  f.MatchingState = 2;
  f.setMarkerState(0);
  testing::internal::CaptureStdout();
  // The caller owns what clone() returns. The clone carries over neither measurements, solution
  // nor states, and its measurement list is empty, whereas a newly built feature has four entries.
  std::unique_ptr<SFHMarkerRelationFeature> copy(f.clone());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "SFHRelationFeature::operator=() called! Use only if you want to copy the iterators\n");
  EXPECT_TRUE(copy->getMeasurements().empty());
  EXPECT_FALSE(copy->hasSolution1());
  EXPECT_EQ(copy->getMarkerState(), 1);
  EXPECT_EQ(copy->MatchingState, 0);

  f.reset();
  EXPECT_EQ(f.MatchingState, 0);
  EXPECT_FALSE(f.hasSolution1());
  EXPECT_EQ(f.getMarkerState(), 1);
  EXPECT_EQ(f.getMeasurements().size(), 4u);

  SFHAdapterRelationFeature adapter;
  adapter.MatchingState = 2;
  Testing::CapturedLog log;
  // For the adapter feature reset() just logs a message, so MatchingState keeps its 2.
  adapter.reset();
  EXPECT_EQ(adapter.MatchingState, 2);
  EXPECT_NE(log.lines.find("SFHAdapterRelationFeature::reset,  not implemented yet."), std::string::npos);
  adapter.resizeMeasurements(2);
  // Slot 0 is left without points, so the three primitives all come from the three points of slot
  // 1.
  adapter.setMeasurements(1, {HomgPoint2T<double>(0, 0, 1), HomgPoint2T<double>(1, 0, 1), HomgPoint2T<double>(1, 1, 1)});
  GeometryContainer g;
  adapter.appendToGeometryContainer(g);
  EXPECT_EQ(g.getData().size(), 3u);
}

TEST(SFHMarkerRelationFeature, LocalSolutionUndoesTheMarkerPlacement) {
  SparseFrameHistory h;
  auto frame = h.createFrame<SFHFrame>(0);
  auto entity = h.createEntityFeature<SFHMarkerEntityFeature>(3);
  std::shared_ptr<Marker> marker = squareMarker();
  // The marker is placed at x = 5 and the solution below at x = 7. Taking the placement out of the
  // solution leaves the local x = 7 - 5 = 2.
  marker->getSRt().getSimilarityTransform() =
      SimilarityTransform(OXM::Math::QuaternionT<double>(), Vector3(5, 0, 0), 1.0, true);
  std::dynamic_pointer_cast<SFHMarkerEntityFeature>(entity->second.item)->setEntity(marker);
  auto link = h.createRelationFeature<SFHMarkerRelationFeature>(frame, entity);
  auto feature = std::dynamic_pointer_cast<SFHMarkerRelationFeature>(link.first->second.relationFeature);
  ASSERT_NE(feature, nullptr);
  EuclideanTransform pose;
  pose.setTranslation(Vector3(7, 0, 0));
  pose.setValid(true);
  feature->setSolution1(pose);
  const EuclideanTransform local = feature->getLocalSolution1(link.first->second);
  EXPECT_TRUE(local.isValid());
  EXPECT_NEAR(local.getTranslation().elements[0], 2.0, 1e-12);
  // A solution that was never set yields an invalid transform, so callers must check isValid()
  // before they use the result.
  EXPECT_FALSE(feature->getLocalSolution2(link.first->second).isValid());
}

TEST(SFHMarkerEntityFeature, CentreDrawingAndReset) {
  SFHMarkerEntityFeature f;
  EXPECT_EQ(f.getCenterPt3D().w(), 1.0) << "no entity";
  f.setEntity(squareMarker());
  // The centre is the mean of the corners: x = (0 + 2 + 2 + 0) / 4 = 1, and y likewise.
  const HomgPoint3T<double> c = f.getCenterPt3D();
  EXPECT_EQ(c.x(), 1.0);
  EXPECT_EQ(c.y(), 1.0);
  EXPECT_EQ(c.z(), 0.0);
  EXPECT_EQ(c.w(), 1.0);

  GeometryContainer g;
  testing::internal::CaptureStdout();
  f.getEntity()->setUseForInit(true);
  f.appendToGeometryContainer(g, cameraAt(10.0));  // UseForInit makes it FIXED
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "** SFHEntityFeatureT<Marker>::appendToGeometryContainer()**\n");
  ASSERT_EQ(g.getData().size(), 4u);
  EXPECT_EQ(colourOf(*g.getData()[0]).r, 1.0f);

  f.getEntity()->setUseForInit(false);
  // Once the flag for initial use is cleared and the marker is merely locally bundled, nothing is
  // drawn.
  f.getEntity()->getAlignmentState().set(Marker::LOCALLY_BUNDLED);
  GeometryContainer none;
  testing::internal::CaptureStdout();
  f.appendToGeometryContainer(none, cameraAt(10.0));
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(none.getData().empty());

  f.setFeatureId(4);
  f.setKeyFeature(true);
  testing::internal::CaptureStdout();
  f.reset();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "SFHEntityFeatureT::reset()\n");
  // reset() keeps the feature's identity: its id, its key flag and the marker it refers to all
  // survive.
  EXPECT_EQ(f.getFeatureId(), 4);
  EXPECT_TRUE(f.isKeyFeature());
  EXPECT_NE(f.getEntity(), nullptr);

  // Filed under its own container-item form, a kind of SFHEntityFeature.
  EXPECT_EQ(f.getContainerItemTypeID(), TypeIDResolver::getTypeID("MarkerTemplCItem"));
  EXPECT_EQ(SFHAdapterEntityFeature().getContainerItemTypeID(), TypeIDResolver::getTypeID("AdapterTemplCItem"));
}
