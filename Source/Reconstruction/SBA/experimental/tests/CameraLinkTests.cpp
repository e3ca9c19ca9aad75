// The rig road's helpers: the relative-value graph on integers, the
// synchronised walk over several histories, the target-point table, the
// camera block, and the camera link graph from rig frames.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "SparseFrameHistory/KRVSFHHomgPointEntityFeature.h"
#include "SparseFrameHistory/KRVSFHHomgPointRelationFeature.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "experimental/KRVMultiSFHIterator.h"
#include "experimental/KRVRelativeTransformGraph.h"
#include "experimental/KRVSLMOM2StereoCalibration.h"
#include "MarkerBATestScene.h"

using namespace KRV;
using namespace MarkerBATest;

// Checks how poses recorded in several frame histories become relative transforms between cameras,
// from the parts up to the whole. Integers take the place of poses first: a link from i to j is
// the second value minus the first, so 4 and 7 give 3. The walk, the point table and the camera
// block then run on small hand-made histories. Last, a synthetic rig with known transforms is
// written into histories, and computeRelativeTransformGraph must recover them within 1e-9 or throw
// with the groups of cameras it could not join.
TEST(RelativeTransformGraph, IntegerClosureAndComponents) {
  RelativeTransformGraph<int> g(4);
  EXPECT_TRUE(g.addLinkage(4, 7, 0, 1));
  EXPECT_TRUE(g.addLinkage(11, 14, 2, 3));
  EXPECT_FALSE(g.isComplete());
  EXPECT_TRUE(g.addLinkage(5, 6, 1, 2));
  EXPECT_TRUE(g.isComplete());
  // Three links fill the whole table: 0 to 3 is 3 + 1 + 3 = 7 through nodes 1 and 2, and the
  // reverse direction is the negative, -7.
  const int rows[4][4] = {{0, 3, 4, 7}, {-3, 0, 1, 4}, {-4, -1, 0, 3}, {-7, -4, -3, 0}};
  for (std::size_t i = 0; i < 4; ++i)
    for (std::size_t j = 0; j < 4; ++j) EXPECT_EQ(g.getLinkage(i, j).value(), rows[i][j]) << i << "," << j;
  // A linked pair keeps its value, whatever the new one says.
  EXPECT_FALSE(g.addLinkage(0, 100, 0, 3));
  EXPECT_EQ(g.getLinkage(0, 3).value(), 7);

  RelativeTransformGraph<int> h(5);
  h.addLinkage(0, 1, 0, 2);
  h.addLinkage(0, 1, 1, 3);
  // Nodes 0 and 1 each have a link, but no path joins them, so there is no value to return.
  EXPECT_FALSE(h.getLinkage(0, 1).has_value());
  EXPECT_EQ(h.getConnectedComponents(), (std::vector<std::vector<uint64_t>>{{0, 2}, {1, 3}, {4}}));
  EXPECT_EQ(SLMOM2StereoCalibration::incompleteGraphText(h.getConnectedComponents()),
            "{\"message\": \"SFHStereoCalibrationAction: Camera graph incomplete, some cameras (or clusters) are not "
            "linked via common images!, Connected components are:\",\"data\":[[0, 2],[1, 3],[4]]}");
  // A single node needs no link to be complete.
  EXPECT_TRUE(RelativeTransformGraph<int>(1).isComplete());
}

TEST(MultiSFHIterator, VisitsIdsInStep) {
  auto a = std::make_shared<SparseFrameHistory>();
  auto b = std::make_shared<SparseFrameHistory>();
  auto empty = std::make_shared<SparseFrameHistory>();
  // The last id equals the iterator's end value, so the walk stops there and that frame is not
  // visited; the expected list ends at 4.
  for (int id : {1, 2, 4, 2147483647}) a->createFrame<SFHFrame>(id);
  for (int id : {-3, 2, 3, 4}) b->createFrame<SFHFrame>(id);
  // The position in this vector is the index that currentItems reports: a is 0, b is 2, and the
  // empty history at 1 never shows up.
  const SLMOM2StereoCalibration::Histories histories{a, empty, b};
  std::vector<std::pair<int32_t, std::vector<uint64_t>>> seen;
  // The iterator already stands on the smallest id, here -3, before the first advance.
  for (MultiSFHIterator<SFHFrame> it(histories); it.currentId != it.kExhausted; it.advance()) {
    std::vector<uint64_t> which;
    for (const auto& item : it.currentItems()) which.push_back(item.first);
    seen.emplace_back(it.currentId, which);
  }
  const std::vector<std::pair<int32_t, std::vector<uint64_t>>> want = {
      {-3, {2}}, {1, {0}}, {2, {0, 2}}, {3, {2}}, {4, {0, 2}}};
  EXPECT_EQ(seen, want);
  MultiSFHIterator<SFHFrame> none(SLMOM2StereoCalibration::Histories{});
  EXPECT_EQ(none.currentId, 2147483647);
  EXPECT_TRUE(none.currentItems().empty());
}

TEST(StereoCalibrationHelpers, PointTableAndCameraBlock) {
  auto a = std::make_shared<SparseFrameHistory>();
  auto b = std::make_shared<SparseFrameHistory>();
  auto point = [](SparseFrameHistory& h, int32_t id, HomgPoint3T<double> p) {
    auto e = h.createEntityFeature<SFHHomgPointEntityFeature>(id);
    std::dynamic_pointer_cast<SFHHomgPointEntityFeature>(e->second.item)->setPoint(p);
  };
  // Homogeneous with w = 2, so the table must hold 2/2, 4/2, 6/2 = 1, 2, 3. The point of b with
  // the same id 7 must not replace it: the earlier history wins.
  point(*a, 7, HomgPoint3T<double>(2, 4, 6, 2));
  point(*b, 7, HomgPoint3T<double>(9, 9, 9, 1));
  point(*b, 8, HomgPoint3T<double>(1, 2, 3, 1));
  // Id 9 is a marker in the first history and a point in the second. It gets no entry at all,
  // which is why the table has two entries and not three, and no log line is written for it.
  a->createEntityFeature<SFHMarkerEntityFeature>(9);
  point(*b, 9, HomgPoint3T<double>(5, 5, 5, 1));
  // The result must be the same with and without the memory pool.
  for (bool pooled : {true, false}) {
    SLMOM2StereoCalibration model;
    model.UseMemPool = pooled;
    model.memoryPool.reset(64);
    SLMOM2StereoCalibration::PointTable table;
    Testing::LogCapture log;
    model.collectEntityPoints({a, b}, table, model.memoryPool);
    EXPECT_TRUE(log.lines.empty());
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ((std::vector<double>(table.at(7), table.at(7) + 3)), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ((std::vector<double>(table.at(8), table.at(8) + 3)), (std::vector<double>{1, 2, 3}));
  }

  IntrinsicData::Matrix3 K;
  for (int k = 0; k < 9; ++k) K[k] = 0.0;
  K(0, 0) = 800;
  K(1, 1) = 810;
  K(0, 2) = 320;
  K(1, 2) = 240;
  K(2, 2) = 1;
  LensDistortionPerspective d;
  d = LensDistortionPerspective(0.1, 0.01, 0.001, 0.002, 0.0001, 0, 0, 0);
  IntrinsicData intrinsics(Resolution(640, 480), K, d);
  // 21 values: 9 of the rotation, 3 of the translation, 4 of the camera matrix and 5 of the
  // distortion.
  double block[21];
  SLMOM2StereoCalibration::writeCameraParameters(EuclideanTransform::identity(), intrinsics, block);
  // The focal lengths come first, then the principal point. Of the eight distortion arguments only
  // the first five have a place in the block.
  EXPECT_EQ((std::vector<double>(block + 12, block + 21)),
            (std::vector<double>{800, 810, 320, 240, 0.1, 0.01, 0.001, 0.002, 0.0001}));
  EXPECT_EQ((std::vector<double>(block, block + 12)), (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
}

namespace {

// A rig of cameras: X[c] maps camera 0 coordinates into camera c's; frame f
// sees the board at W_f. Each history gets the frames listed for it, each
// with `points` inlier point relations.
struct Rig {
  std::vector<EuclideanTransform> X;
  SLMOM2StereoCalibration::Histories histories;

  // The rotation vector w goes through rodrigues. The valid flag matters, as the link graph leaves
  // out frames whose pose is invalid.
  static EuclideanTransform pose(const Eigen::Vector3d& w, const Eigen::Vector3d& t) {
    EuclideanTransform p;
    p.setRotationMatrix(toOXM(rodrigues(w)));
    p.setTranslation(toOXM(t));
    p.setValid(true);
    return p;
  }
  static EuclideanTransform board(int f) {
    return pose(Eigen::Vector3d(0.1 * std::sin(f), 0.2 * std::cos(f), 0.05 * f), Eigen::Vector3d(0.02 * f, -0.01 * f, 1.0));
  }

  // X holds three cameras, so `frames` may list at most three histories.
  explicit Rig(const std::vector<std::vector<int>>& frames, int points = 6) {
    X = {EuclideanTransform::identity(), pose({0.02, -0.17, 0.01}, {-0.2, 0.005, 0.01}),
         pose({-0.09, 0.14, -0.02}, {0.15, -0.1, 0.02})};
    for (std::size_t c = 0; c < frames.size(); ++c) {
      auto h = std::make_shared<SparseFrameHistory>();
      std::vector<SparseFrameHistory::EntityPosition> entities;
      for (int e = 0; e < points; ++e) entities.push_back(h->createEntityFeature<SFHHomgPointEntityFeature>(e));
      for (int f : frames[c]) {
        auto frame = h->createFrame<SFHFrame>(f);
        // For a shared frame, (X[c] * board(f)) times the inverse of board(f) is X[c] whatever f
        // is, so each shared frame gives the same exact link from camera 0.
        frame->second.item->setCamera(Camera(pinhole(), X[c] * board(f)));
        for (auto& e : entities) h->createRelationFeature<SFHHomgPointRelationFeature>(frame, e);
      }
      histories.push_back(h);
    }
  }
};

// Adds the shift in scene units to the angle in degrees; a sum below 1e-9 therefore bounds both.
double gap(const EuclideanTransform& a, const EuclideanTransform& b) {
  return (toEigen(a.getTranslation()) - toEigen(b.getTranslation())).norm() +
         angleDeg(toEigen(a.getRotationMatrix()), toEigen(b.getRotationMatrix()));
}

}  // namespace

TEST(CameraLinkGraph, ChainsThroughSharedCameras) {
  // 0-1 share frames 0-4, 1-2 frames 5-9, 0 and 2 none.
  Rig rig({{0, 1, 2, 3, 4}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {5, 6, 7, 8, 9}});
  SLMOM2StereoCalibration model;
  RelativeTransformGraph<EuclideanTransform> graph(3);
  Testing::LogCapture log;
  const auto level = Log::the().getLogLevel();
  // The messages checked below need the debug level. The old level is put back before the first
  // ASSERT, which could otherwise leave the test with the level still changed.
  Log::the().setLogLevel(LOG_DEBUG);
  model.computeRelativeTransformGraph(rig.histories, graph);
  Log::the().setLogLevel(level);
  // Must hold before the links are dereferenced, since a missing link is an empty optional.
  ASSERT_TRUE(graph.isComplete());
  EXPECT_LT(gap(*graph.getLinkage(0, 1), rig.X[1]), 1e-9);
  // No frame shows both cameras, so this link is X[2] * X[1]^-1 * X[1], chained through camera 1.
  EXPECT_LT(gap(*graph.getLinkage(0, 2), rig.X[2]), 1e-9);
  EXPECT_LT(gap(*graph.getLinkage(0, 2), *graph.getLinkage(1, 2) * *graph.getLinkage(0, 1)), 1e-9);
  ASSERT_EQ(log.lines.size(), 4u);
  EXPECT_NE(log.lines[0].find("New relative transformation between camera #0  and camera #1"), std::string::npos);
  EXPECT_NE(log.lines[1].find("Relation table is not yet  complete"), std::string::npos);
  EXPECT_NE(log.lines[3].find("Relation table is  complete"), std::string::npos);
}

TEST(CameraLinkGraph, UsableFramesAndRefusal) {
  // Frame 0 of camera 1 has a wrong pose: as invalid it takes no part; with
  // a valid flag it would be the hypothesis frame (equal scores go to the
  // smaller id) only if it agreed with the others, which it does not.
  {
    Rig rig({{0, 1, 2}, {0, 1, 2}});
    auto f0 = rig.histories[1]->findFrame(TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>(), 0);
    EuclideanTransform wrong = f0->second.item->getCamera().getExtrinsicData();
    wrong.setTranslation(wrong.getTranslation() + OXM::Math::VectorF<double, 3>(0.5, 0, 0));
    // Without this the pose, 0.5 off in x, could take part; now frames 1 and 2 alone must give the
    // exact link.
    wrong.setValid(false);
    f0->second.item->getCamera().setExtrinsicData(wrong);
    SLMOM2StereoCalibration model;
    RelativeTransformGraph<EuclideanTransform> graph(2);
    model.computeRelativeTransformGraph(rig.histories, graph);
    EXPECT_LT(gap(*graph.getLinkage(0, 1), rig.X[1]), 1e-9);
  }
  // Four inlier points are too few, five enough.
  for (int points : {4, 5}) {
    Rig rig({{0, 1}, {0, 1}}, points);
    SLMOM2StereoCalibration model;
    RelativeTransformGraph<EuclideanTransform> graph(2);
    // With four points neither shared frame counts, so the two cameras stay unlinked and the call
    // throws.
    if (points == 4)
      EXPECT_THROW(model.computeRelativeTransformGraph(rig.histories, graph), std::runtime_error);
    else
      EXPECT_NO_THROW(model.computeRelativeTransformGraph(rig.histories, graph));
  }
  // Camera 2 shares no frame.
  Rig rig({{0, 1, 2}, {0, 1, 2}, {7, 8}});
  SLMOM2StereoCalibration model;
  RelativeTransformGraph<EuclideanTransform> graph(3);
  // Caught by hand because the text is compared too: it must name cameras 0 and 1 as one group and
  // camera 2 alone.
  try {
    model.computeRelativeTransformGraph(rig.histories, graph);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "{\"message\": \"SFHStereoCalibrationAction: Camera graph incomplete, some cameras (or clusters) are "
              "not linked via common images!, Connected components are:\",\"data\":[[0, 1],[2]]}");
  }
}
