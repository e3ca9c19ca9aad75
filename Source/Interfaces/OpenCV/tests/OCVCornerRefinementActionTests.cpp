#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "Actions/KRVActionPipe.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImageCvMat.h"
#include "Geometry/KRVGeometryContainer.h"
#include "Geometry/KRVPoint.h"
#include "OpenCV/KRVOCVCornerRefinementAction.h"
#include "TestSupport/KRVTestChessboard.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;
using Container = OCVCornerRefinementAction::Container;

namespace {

constexpr double kSquare = 28.5;  // mm, the board units

struct Scene {
  std::shared_ptr<ImageGREY> image = std::make_shared<ImageGREY>();
  Testing::ChessboardImage board;
};

Scene render(cv::Size size, const cv::Matx33d& boardToImage, double blur = 0.8, double noise = 0.0) {
  Testing::ChessboardStyle style;
  style.squareSide = kSquare;
  style.blurSigma = blur;
  style.noiseSigma = noise;
  Scene scene;
  scene.board = Testing::renderChessboard(size, boardToImage, style);
  // The action's containers are in the SDK's convention (pixel centres at
  // i + 0.5); the renderer puts them at integers.
  for (cv::Point2d& corner : scene.board.corners) corner += cv::Point2d(0.5, 0.5);
  scene.image->allocate(static_cast<unsigned>(size.width), static_cast<unsigned>(size.height));
  scene.board.image.copyTo(imageToCvMat(*scene.image));
  return scene;
}

// A 10 x 7 board seen head-on in a 640 x 480 image, 40 px squares.
Scene headOn(cv::Point2d centre = {320.0, 240.0}) {
  return render({640, 480}, Testing::headOnBoardToImage(kSquare, 40.0, centre));
}

// The corners as estimates: the truth moved by up to `spread` px, with the
// board points, state 3 and an id that marks the input order.
std::shared_ptr<Container> estimates(const Testing::ChessboardImage& board, double spread, uint64_t seed = 4) {
  auto container = std::make_shared<Container>();
  cv::RNG rng(seed);
  for (std::size_t i = 0; i < board.corners.size(); ++i) {
    const cv::Point2d& p = board.corners[i];
    const cv::Point3d& b = board.boardCorners[i];
    HomgPointsCovCorrespondency c(HomgPoint2d(p.x + rng.uniform(-spread, spread), p.y + rng.uniform(-spread, spread)),
                                  HomgPoint3d(b.x, b.y, 0.0));
    c.setID(1000 + static_cast<uint32_t>(i));
    c.setInlier(false);
    container->push_back(c);
  }
  return container;
}

struct ActionRun {
  ActionScope scope{std::make_shared<DataSet>(), std::make_shared<ActionPipe>()};
  OCVCornerRefinementAction action;
  ActionRun(const Scene& scene, std::shared_ptr<Container> input) {
    scope.dataSet->set("ImageGrey", scene.image);
    scope.dataSet->set("EstimatedCornersContainer", std::move(input));
    action.getAttributes().setAttributeS("SquareSize", std::to_string(kSquare));
  }
  std::shared_ptr<Container> output() { return scope.dataSet->get<Container>("CornersContainer"); }
};

double distance(const HomgPoint2d& p, const cv::Point2d& q) { return std::hypot(p.x() - q.x, p.y() - q.y); }

// RMS distance of the container's points to the truth, matched by id (an
// unrefined estimate carries 1000 + its index).
double rmsError(const Container& refined, const Testing::ChessboardImage& board) {
  double sum = 0.0;
  for (const auto& c : refined) sum += std::pow(distance(c.get2DPoint(), board.corners[c.getID() % 1000]), 2);
  return std::sqrt(sum / static_cast<double>(refined.size()));
}

std::vector<uint32_t> ids(const Container& container) {
  std::vector<uint32_t> out;
  for (const auto& c : container) out.push_back(c.getID());
  return out;
}

}  // namespace

TEST(OCVCornerRefinementAction, RefinesBetweenKeysOrInPlace) {
  const Scene scene = headOn();
  const auto input = estimates(scene.board, 1.5);
  const Container before = *input;
  {
    ActionRun run(scene, input);
    ASSERT_TRUE(run.action.init(run.scope));
    ASSERT_TRUE(run.action.apply(run.scope));
    const auto out = run.output();
    ASSERT_TRUE(out);
    // Every corner, the outer ring too: its windows reach into the outer
    // squares, one square side (28.5 board units) beyond the corners.
    ASSERT_EQ(out->size(), 54u);
    EXPECT_LT(rmsError(*out, scene.board), 0.05);
    for (std::size_t i = 0; i < 54; ++i) {
      EXPECT_EQ((*out)[i].getID(), i);
      EXPECT_TRUE((*out)[i].isInlier());
      EXPECT_EQ((*out)[i].get2DPoint().w(), 1.0);
      EXPECT_EQ((*out)[i].get3DPoint().x(), before[i].get3DPoint().x());
      // The input is never changed.
      EXPECT_EQ((*input)[i].get2DPoint().x(), before[i].get2DPoint().x());
      EXPECT_EQ((*input)[i].getID(), before[i].getID());
    }
    // No key 3 named: no geometry container appears.
    EXPECT_EQ(run.scope.dataSet->get<GeometryContainer>(""), nullptr);
  }
  {
    ActionRun run(scene, input);
    run.action.setKey(2, "EstimatedCornersContainer");
    ASSERT_TRUE(run.action.apply(run.scope));
    EXPECT_EQ(run.scope.dataSet->get("CornersContainer"), nullptr);
    ASSERT_EQ(input->size(), 54u);
    EXPECT_LT(rmsError(*input, scene.board), 0.05);
    EXPECT_EQ((*input)[53].getID(), 53u);
  }
}

TEST(OCVCornerRefinementAction, RejectsDoubtfulCornersAndKeepsTheCopyWhenTooFewRemain) {
  const Scene scene = headOn();
  // Copies of a corner refine to the same place and so reject each other:
  // entries 45.. repeat corners 0.., so each copy takes its original along.
  auto withCopies = [&](int pairs, int triples) {
    auto unique = estimates(scene.board, 1.0);
    auto container = std::make_shared<Container>();
    const int uniqueCount = 54 - pairs - 2 * triples;
    for (int i = 0; i < uniqueCount; ++i) container->push_back((*unique)[static_cast<std::size_t>(i)]);
    for (int k = 0; k < pairs + triples; ++k) container->push_back((*unique)[static_cast<std::size_t>(k)]);
    for (int k = pairs; k < pairs + triples; ++k) container->push_back((*unique)[static_cast<std::size_t>(k)]);
    return container;
  };
  struct Case {
    const char* name;
    int pairs, triples;
    std::size_t written;
  };
  for (const Case& c : {Case{"18 rejected", 9, 0, 36}, Case{"19 rejected", 8, 1, 54}}) {
    SCOPED_TRACE(c.name);
    const auto input = withCopies(c.pairs, c.triples);
    ASSERT_EQ(input->size(), 54u);
    ActionRun run(scene, input);
    ASSERT_TRUE(run.action.apply(run.scope));
    const auto out = run.output();
    ASSERT_EQ(out->size(), c.written);
    if (c.written == 54) {
      // The unrefined copy: points, ids and flags as they came.
      for (std::size_t i = 0; i < 54; ++i) {
        EXPECT_EQ((*out)[i].get2DPoint().x(), (*input)[i].get2DPoint().x());
        EXPECT_EQ((*out)[i].getID(), (*input)[i].getID());
        EXPECT_FALSE((*out)[i].isInlier());
      }
    } else {
      // Survivors keep their input positions as ids.
      EXPECT_EQ(out->elements().front().getID(), static_cast<uint32_t>(c.pairs));
      EXPECT_EQ(out->elements().back().getID(), 44u);
    }
  }
}

TEST(OCVCornerRefinementAction, RejectsBorderWindowsAndNumbersSurvivorsByInputPosition) {
  // The first column of corners lies 3 px from the left border: its windows
  // are 2 px, below the minimum of 5.
  const Scene scene = headOn({3.0 + 4 * 40.0, 240.0});
  ActionRun run(scene, estimates(scene.board, 1.0));
  ASSERT_TRUE(run.action.apply(run.scope));
  const auto out = run.output();
  ASSERT_EQ(out->size(), 48u);
  const std::vector<uint32_t> got = ids(*out);
  EXPECT_EQ(got[0], 1u);
  EXPECT_EQ(got[8], 10u);  // 9 was the next row's first corner
  for (uint32_t id : got) EXPECT_NE(id % 9, 0u);
}

TEST(OCVCornerRefinementAction, OpenCVPathRejectsOnlyByPositionWindowAndProximity) {
  const Scene scene = headOn();
  for (const bool useKRV : {true, false}) {
    SCOPED_TRACE(useKRV);
    ActionRun run(scene, estimates(scene.board, 1.5));
    run.action.getAttributes().setAttributeS("UseKRVCornerRefinement", useKRV ? "1" : "0");
    // A threshold that every real cornerness exceeds.
    run.action.getAttributes().setAttributeS("CornernessThres", "-1");
    ASSERT_TRUE(run.action.apply(run.scope));
    const auto out = run.output();
    ASSERT_EQ(out->size(), 54u);
    const double rms = rmsError(*out, scene.board);
    if (useKRV) {
      EXPECT_GT(rms, 0.3);  // all rejected: the unrefined copy
      EXPECT_FALSE(out->elements().front().isInlier());
    } else {
      EXPECT_LT(rms, 0.1);  // OpenCV's stop rule (30, 0.1) is coarser
      EXPECT_TRUE(out->elements().front().isInlier());
    }
  }
}

TEST(OCVCornerRefinementAction, MissingEmptyAndShortInputs) {
  const Scene scene = headOn();
  {
    // No grey image under key 0 (absent, or an image of another type).
    for (const bool rgb : {false, true}) {
      ActionRun run(scene, estimates(scene.board, 1.0));
      run.scope.dataSet->erase("ImageGrey");
      if (rgb) run.scope.dataSet->set("ImageGrey", std::make_shared<ImageRGB>());
      Testing::LogCapture log;
      EXPECT_FALSE(run.action.apply(run.scope));
      ASSERT_EQ(log.lines.size(), 1u);
      EXPECT_NE(log.lines[0].find("OCVCornerRefinementAction::apply: No input image with key \"ImageGrey\" found\n"),
                std::string::npos);
      EXPECT_EQ(run.output(), nullptr);
      if (rgb) {
        EXPECT_NE(run.scope.dataSet->get<ImageRGB>("ImageGrey"), nullptr);
      }
    }
  }
  {
    ActionRun run(scene, estimates(scene.board, 1.0));
    run.scope.dataSet->set("ImageGrey", std::make_shared<ImageGREY>());
    Testing::LogCapture log;
    EXPECT_TRUE(run.action.apply(run.scope));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("OCVCornerRefinementAction::apply: Input image is empty \"ImageGrey\"\n"),
              std::string::npos);
    EXPECT_EQ(run.output(), nullptr);
  }
  {
    // Three corners: the copy, and the geometry container emptied.
    auto three = std::make_shared<Container>();
    const auto all = estimates(scene.board, 1.0);
    for (std::size_t i = 0; i < 3; ++i) three->push_back((*all)[i]);
    ActionRun run(scene, three);
    run.action.setKey(3, "Rejected");
    auto geometry = std::make_shared<GeometryContainer>();
    geometry->push_back(std::make_shared<Point>());
    run.scope.dataSet->set("Rejected", geometry);
    EXPECT_TRUE(run.action.apply(run.scope));
    ASSERT_EQ(run.output()->size(), 3u);
    EXPECT_EQ((*run.output())[2].get2DPoint().x(), (*three)[2].get2DPoint().x());
    EXPECT_EQ(geometry->size(), 0);
  }
}

TEST(OCVCornerRefinementAction, NonFiniteEstimatesAndAttributesNeverCrash) {
  const Scene scene = headOn();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  {
    // One estimate without a position is dropped; the rest are refined.
    for (const bool useKRV : {true, false}) {
      SCOPED_TRACE(useKRV);
      auto input = estimates(scene.board, 1.0);
      (*input)[7].get2DPoint() = HomgPoint2d(kNaN, 100.0);
      (*input)[8].get2DPoint() = HomgPoint2d(std::numeric_limits<double>::infinity(), 100.0);
      ActionRun run(scene, input);
      run.action.getAttributes().setAttributeS("UseKRVCornerRefinement", useKRV ? "1" : "0");
      ASSERT_TRUE(run.action.apply(run.scope));
      const std::vector<uint32_t> got = ids(*run.output());
      ASSERT_EQ(got.size(), 52u);
      EXPECT_EQ(got[7], 9u);
      EXPECT_LT(rmsError(*run.output(), scene.board), 0.1);
    }
  }
  struct Case {
    const char* attribute;
    const char* value;
  };
  for (const Case& c : {Case{"MinimumRefinementWindowSize", "0"}, Case{"RefinementWindowSafetyFactor", "nan"},
                        Case{"RefinementWindowSafetyFactor", "1e30"}, Case{"RefinementWindowSafetyFactor", "-1"},
                        Case{"SquareSize", "0"}, Case{"SquareSize", "nan"}, Case{"MinNbValidFeatures", "-5"}}) {
    SCOPED_TRACE(testing::Message() << c.attribute << " " << c.value);
    ActionRun run(scene, estimates(scene.board, 1.0));
    ASSERT_TRUE(run.action.getAttributes().setAttributeS(c.attribute, c.value));
    EXPECT_TRUE(run.action.apply(run.scope));
    EXPECT_LE(run.output()->size(), 54u);
  }
}

TEST(OCVCornerRefinementAction, RefinesRenderedCornersAsAccuratelyAsOpenCV) {
  // Boards in a 1920 x 1080 frame, blur 1 and noise 3, estimates up to 1.5 px
  // off. The OpenCV path refines every corner with the largest window; on the
  // strongly tilted board that window reaches past the smaller squares, so
  // only the SDK's per-corner windows are compared there.
  const cv::Matx33d K(1500.0, 0.0, 959.5, 0.0, 1500.0, 539.5, 0.0, 0.0, 1.0);
  struct Pose {
    cv::Vec3d rvec, t;
    bool compare;
  };
  for (const Pose& pose : {Pose{{0.15, -0.1, 0.05}, {15, -10, 800}, true}, Pose{{0.35, -0.25, 0.1}, {15, -10, 600}, false}}) {
    SCOPED_TRACE(pose.t[2]);
    const Scene scene = render({1920, 1080}, Testing::poseBoardToImage(K, pose.rvec, pose.t), 1.0, 3.0);
    double rms[2] = {0.0, 0.0};
    for (const bool useKRV : {true, false}) {
      if (!useKRV && !pose.compare) continue;
      ActionRun run(scene, estimates(scene.board, 1.5, 9));
      run.action.getAttributes().setAttributeS("UseKRVCornerRefinement", useKRV ? "1" : "0");
      ASSERT_TRUE(run.action.apply(run.scope));
      ASSERT_EQ(run.output()->size(), 54u);
      rms[useKRV ? 0 : 1] = rmsError(*run.output(), scene.board);
    }
    std::printf("refined RMS: ours %.4f px, OpenCV path %.4f px\n", rms[0], rms[1]);
    EXPECT_LE(rms[0], 0.05);
    if (pose.compare) {
      EXPECT_LE(rms[0], 1.1 * rms[1]);
    }
  }
}
