#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "Actions/KRVActionPipe.h"
#include "Base/KRVLog.h"
#include "DataBases/KRVDataSet.h"
#include "Geometry/KRVGeometryContainer.h"
#include "Geometry/KRVPolygon.h"
#include "MarkerDetectScene.h"
#include "OpenCV/KRVOCVMarkerDetectAction.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "aruco/markerdetector.h"

using namespace KRV;
using namespace KRV::Testing;

namespace {

// Six markers of DICT_4X4_50 (ids 0 to 5) on a board; the world knows ids 0
// to 3, so the other two are rejected candidates.
struct MarkerFixture {
  MarkerScene scene = renderDictionaryBoard(cv::aruco::DICT_4X4_50, 6, {0, 1, 2, 3, 4, 5});
  std::vector<std::shared_ptr<Marker>> markers{marker4x4(0), marker4x4(1), marker4x4(2), marker4x4(3)};
  std::shared_ptr<World> world = worldOf(markers);
  ActionScope scope{std::make_shared<DataSet>(), std::make_shared<ActionPipe>()};
  OCVMarkerDetectAction action;

  MarkerFixture() {
    // The action writes corners in the SDK's convention (pixel centres at
    // i + 0.5); the scene's truth has them at integers.
    for (SceneMarker& m : scene.markers)
      for (cv::Point2f& corner : m.corners) corner += cv::Point2f(0.5f, 0.5f);
    scope.dataSet->set("World", world);
    scope.dataSet->set("ImageRGB", greyImageOf(scene.image));
  }
  void set(const std::string& name, const std::string& value) { action.getAttributes().setAttributeS(name, value); }
  bool run() { return action.apply(scope); }
  std::shared_ptr<GeometryContainer> squares(const std::string& key = "") {
    return scope.dataSet->get<GeometryContainer>(key);
  }
  const SceneMarker& truth(int id) const {
    for (const SceneMarker& m : scene.markers)
      if (m.id == id) return m;
    throw std::runtime_error("no such marker");
  }
  // Largest distance of marker i's correspondence points to the truth.
  double cornerError(int i) const {
    const auto& c = markers[static_cast<std::size_t>(i)]->getCorrespondences()->elements();
    double worst = 0;
    for (int k = 0; k < 4; ++k) {
      const HomgPoint2d& p = c[static_cast<std::size_t>(k)].get2DPoint();
      worst = std::max(worst, std::hypot(p.x() / p.w() - truth(i).corners[k].x, p.y() / p.w() - truth(i).corners[k].y));
    }
    return worst;
  }
  double meanCornerError() const {
    double sum = 0;
    for (int i = 0; i < 4; ++i) {
      const auto& c = markers[static_cast<std::size_t>(i)]->getCorrespondences()->elements();
      for (int k = 0; k < 4; ++k) {
        const HomgPoint2d& p = c[static_cast<std::size_t>(k)].get2DPoint();
        sum += std::hypot(p.x() - truth(i).corners[k].x, p.y() - truth(i).corners[k].y);
      }
    }
    return sum / 16;
  }
};

bool contains(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

int count(const std::vector<std::string>& lines, const std::string& text) {
  int n = 0;
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) ++n;
  return n;
}

class LogLevelDebug {
 public:
  LogLevelDebug() : saved_(Log::the().getLogLevel()) { Log::the().setLogLevel(LOG_DEBUG); }
  ~LogLevelDebug() { Log::the().setLogLevel(saved_); }

 private:
  int saved_;
};

}  // namespace

TEST(OCVMarkerDetectAction, FindsTheWorldsMarkersAndWritesTheirCorners) {
  MarkerFixture f;
  ASSERT_TRUE(f.run());
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(f.markers[static_cast<std::size_t>(i)]->isDetected());
    EXPECT_TRUE(f.markers[static_cast<std::size_t>(i)]->isInlier());
    EXPECT_LT(f.cornerError(i), 1.5);  // LINES sits about 0.7 px inside the edge
  }
  // Found squares go to the empty default key as red polygons with (x, y)
  // vertices equal to the corners; no rejected candidates are emitted.
  const auto squares = f.squares();
  ASSERT_TRUE(squares);
  ASSERT_EQ(squares->size(), 4);
  for (const auto& primitive : squares->getData()) {
    const auto polygon = std::dynamic_pointer_cast<Polygon>(primitive);
    ASSERT_TRUE(polygon);
    EXPECT_EQ(polygon->getR(), 1.0f);
    EXPECT_EQ(polygon->getG(), 0.0f);
    EXPECT_EQ(polygon->getB(), 0.0f);
    ASSERT_EQ(polygon->getSize(), 4u);
    for (const auto& vertex : polygon->getCoordinates()) EXPECT_EQ(vertex.size(), 2u);
  }
  EXPECT_EQ(f.scope.dataSet->get<ImageGREY>("ArucoBinarizedImageDebug"), nullptr);
  // The squares are rebuilt, not appended to, by the next run.
  ASSERT_TRUE(f.run());
  EXPECT_EQ(f.squares()->size(), 4);
}

TEST(OCVMarkerDetectAction, RejectedCandidatesInOrangeUnderTheirKey) {
  MarkerFixture f;
  f.action.setKey(3, "Squares");
  f.action.setKey(4, "Rejected");
  ASSERT_TRUE(f.run());
  EXPECT_EQ(f.squares("Squares")->size(), 4);
  const auto rejected = f.squares("Rejected");
  ASSERT_TRUE(rejected);
  ASSERT_GE(rejected->size(), 2);  // ids 4 and 5 at least
  for (const auto& primitive : rejected->getData()) {
    EXPECT_EQ(primitive->getR(), 1.0f);
    EXPECT_EQ(primitive->getG(), 0.5f);
    EXPECT_EQ(primitive->getB(), 0.0f);
    ASSERT_EQ(primitive->getSize(), 4u);
    for (const auto& vertex : primitive->getCoordinates()) {
      ASSERT_EQ(vertex.size(), 4u);
      EXPECT_EQ(vertex[2], 0.0);
      EXPECT_EQ(vertex[3], 1.0);
    }
  }
  // The same key for both outputs: the rejected candidates replace the squares.
  MarkerFixture same;
  same.action.setKey(3, "Shapes");
  same.action.setKey(4, "Shapes");
  ASSERT_TRUE(same.run());
  const auto shapes = same.squares("Shapes");
  ASSERT_EQ(shapes->size(), rejected->size());
  for (const auto& primitive : shapes->getData()) EXPECT_EQ(primitive->getG(), 0.5f);
}

TEST(OCVMarkerDetectAction, RgbImagesGiveTheSameMarkersAndRefuseTheRefinement) {
  MarkerFixture grey;
  ASSERT_TRUE(grey.run());
  MarkerFixture colour;
  // Grey oracle and colour image agree under the detector's blue-first rule
  // when all three channels are equal.
  cv::Mat rgb;
  cv::cvtColor(colour.scene.image, rgb, cv::COLOR_GRAY2RGB);
  auto image = std::make_shared<ImageRGB>();
  image->allocate(static_cast<unsigned>(rgb.cols), static_cast<unsigned>(rgb.rows));
  rgb.copyTo(imageToCvMat(*image));
  colour.scope.dataSet->set("ImageRGB", image);
  colour.set("UseKrvCornerRefinement", "1");
  LogCapture log;
  ASSERT_TRUE(colour.run());
  ASSERT_TRUE(colour.run());
  EXPECT_EQ(count(log.lines, "OCVMarkerDetectAction:: Krv-CornerRefinemen only applicable on Grey-valued images!\n"), 2);
  for (std::size_t i = 0; i < 4; ++i) {
    ASSERT_TRUE(colour.markers[i]->isDetected());
    for (std::size_t k = 0; k < 4; ++k) {
      const HomgPoint2d& a = colour.markers[i]->getCorrespondences()->elements()[k].get2DPoint();
      const HomgPoint2d& b = grey.markers[i]->getCorrespondences()->elements()[k].get2DPoint();
      EXPECT_EQ(a.x(), b.x());
      EXPECT_EQ(a.y(), b.y());
    }
  }
}

TEST(OCVMarkerDetectAction, SdkCornerRefinementOnGreyImages) {
  // The line-fit corners lie on the marker's outline; the refiner moves them
  // onto the edges' crossing in the grey image, which keeps them there.
  struct Case {
    const char* adaptive;
    const char* window;
  };
  for (const Case& c : {Case{"1", "20"}, Case{"0", "4"}}) {
    SCOPED_TRACE(c.adaptive);
    MarkerFixture lines;
    ASSERT_TRUE(lines.run());
    MarkerFixture refined;
    refined.set("UseKrvCornerRefinement", "1");
    refined.set("UseAdaptiveRefinementSize", c.adaptive);
    refined.set("KrvRefinementWindow", c.window);
    ASSERT_TRUE(refined.run());
    EXPECT_LT(lines.meanCornerError(), 0.2);
    EXPECT_LT(refined.meanCornerError(), 0.3);
    EXPECT_NE(refined.meanCornerError(), lines.meanCornerError());
  }
  // A window of 0 refines nothing.
  MarkerFixture lines;
  ASSERT_TRUE(lines.run());
  MarkerFixture none;
  none.set("UseKrvCornerRefinement", "1");
  none.set("UseAdaptiveRefinementSize", "0");
  none.set("KrvRefinementWindow", "0");
  ASSERT_TRUE(none.run());
  EXPECT_EQ(none.meanCornerError(), lines.meanCornerError());
}

TEST(OCVMarkerDetectAction, AdaptiveWindowIsATwelfthOfTheShortestCornerDistance) {
  struct Case {
    float side;
    uint32_t window;
  };
  for (const Case& c : {Case{60.0f, 5}, Case{59.9f, 4}, Case{12.0f, 1}, Case{11.9f, 0}, Case{240.0f, 20}}) {
    SCOPED_TRACE(c.side);
    // A square: the sides are shorter than the diagonals.
    EXPECT_EQ(OCVMarkerDetectAction::adaptiveRefinementWindow({10, 10 + c.side, 10 + c.side, 10},
                                                              {5, 5, 5 + c.side, 5 + c.side}),
              c.window);
  }
  // A thin quadrilateral: its shortest distance is a side, not a diagonal.
  EXPECT_EQ(OCVMarkerDetectAction::adaptiveRefinementWindow({0, 100, 100, 0}, {0, 0, 30, 30}), 2u);
  const float nan = std::nanf("");
  EXPECT_EQ(OCVMarkerDetectAction::adaptiveRefinementWindow({nan, 100, 100, 0}, {0, 0, 100, 100}), 8u);
  EXPECT_EQ(OCVMarkerDetectAction::adaptiveRefinementWindow({nan, nan, nan, nan}, {0, 0, 0, 0}), 0u);
  EXPECT_EQ(OCVMarkerDetectAction::adaptiveRefinementWindow({0, 1e9f, 1e9f, 0}, {0, 0, 1e9f, 1e9f}), 0u);
}

TEST(OCVMarkerDetectAction, DebugImageIsTheDetectorsBinarisation) {
  MarkerFixture f;
  f.set("ComputeDebugImg", "1");
  ASSERT_TRUE(f.run());
  const auto debug = f.scope.dataSet->get<ImageGREY>("ArucoBinarizedImageDebug");
  ASSERT_TRUE(debug);
  ASSERT_EQ(debug->getWidth(), 640u);
  ASSERT_EQ(debug->getHeight(), 480u);
  aruco::MarkerDetector detector;
  cv::Mat expected;
  detector.thresHold(aruco::MarkerDetector::FIXED_THRES, f.scene.image, expected, 127.0, 40.0);
  EXPECT_EQ(cv::countNonZero(imageToCvMat(*debug) != expected), 0);
}

TEST(OCVMarkerDetectAction, EarlyExits) {
  {
    // No world: an error, and nothing is created.
    MarkerFixture f;
    f.scope.dataSet->erase("World");
    LogCapture log;
    EXPECT_TRUE(f.run());
    EXPECT_TRUE(contains(log.lines, "KRVOCVMarkerDetectAction::apply: No world supplied. Exiting.\n"));
    EXPECT_EQ(f.squares(), nullptr);
  }
  {
    // Markers directly in the world are not looked at; the squares of an
    // earlier run are cleared.
    MarkerFixture f;
    ASSERT_TRUE(f.run());
    auto flat = std::make_shared<World>();
    flat->set("Marker", marker4x4(0));
    f.scope.dataSet->set("World", flat);
    LogLevelDebug level;
    LogCapture log;
    EXPECT_TRUE(f.run());
    EXPECT_TRUE(contains(log.lines, "OCVMarkerDetectAction::apply: No markers found in world. Exiting.\n"));
    EXPECT_EQ(f.squares()->size(), 0);
    EXPECT_FALSE(flat->get<Marker>("Marker")->isDetected());
  }
  {
    // An RGBA image is no input: the markers are reset first. A marker not
    // found keeps its points and its inlier flag.
    MarkerFixture f;
    ASSERT_TRUE(f.run());
    const HomgPoint2d before = f.markers[0]->getCorrespondences()->elements()[2].get2DPoint();
    auto rgba = std::make_shared<ImageRGBA>();
    rgba->allocate(640, 480);
    f.scope.dataSet->set("ImageRGB", rgba);
    LogCapture log;
    EXPECT_TRUE(f.run());
    EXPECT_TRUE(contains(log.lines, "OCVMarkerDetectAction::apply: No image found in ImageRGB. Exiting.\n"));
    EXPECT_EQ(f.squares()->size(), 0);
    EXPECT_FALSE(f.markers[0]->isDetected());
    EXPECT_TRUE(f.markers[0]->isInlier());
    EXPECT_EQ(f.markers[0]->getCorrespondences()->elements()[2].get2DPoint().x(), before.x());
  }
}

TEST(OCVMarkerDetectAction, MarkersThatCannotBeReadAreSkippedAndTheOthersKeepTheirIdentity) {
  // In key order: a grid without code cells, the four markers of the board,
  // then a marker of another code side. The skipped ones must not shift the
  // dictionary positions of the others.
  MarkerFixture f;
  auto noCode = marker4x4(4);
  noCode->setMarkerSamples(2);
  auto otherSide = markerFromDrawing(drawDictionaryMarker(cv::aruco::DICT_5X5_50, 0, 70), 7);
  auto world = std::make_shared<World>();
  auto add = [&](const std::string& key, std::shared_ptr<Marker> m) {
    auto object = std::make_shared<TrackedObject>();
    object->set("Marker", std::move(m));
    world->set(key, object);
  };
  add("A", noCode);
  for (std::size_t i = 0; i < 4; ++i) add("B" + std::to_string(i), f.markers[i]);
  add("C", otherSide);
  f.scope.dataSet->set("World", world);
  LogCapture log;
  ASSERT_TRUE(f.run());
  EXPECT_TRUE(contains(log.lines, "Marker A.Marker has 2 code cells a side, fewer than 3. It is not detected.\n"));
  EXPECT_TRUE(contains(log.lines, "Marker C.Marker has 7 code cells a side, the first marker 6. It is not detected.\n"));
  EXPECT_FALSE(noCode->isDetected());
  EXPECT_FALSE(otherSide->isDetected());
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(f.markers[static_cast<std::size_t>(i)]->isDetected());
    EXPECT_LT(f.cornerError(i), 1.5);
  }
  EXPECT_EQ(f.squares()->size(), 4);
}

TEST(OCVMarkerDetectAction, IdenticalPatternsAndShortCorrespondenceLists) {
  MarkerFixture f;
  // A second marker with marker 1's pattern is never found.
  auto twin = marker4x4(1);
  // Marker 2 has three 3-D points only.
  f.markers[2]->getPoints3D().resize(3);
  f.markers[2]->setCorrespondencesDirty();
  auto object = std::make_shared<TrackedObject>();
  object->set("Marker", twin);
  f.world->set("Object9", object);
  ASSERT_TRUE(f.run());
  // The decoder settles on one of the two dictionary positions, run after run.
  const bool firstFound = f.markers[1]->isDetected();
  EXPECT_NE(firstFound, twin->isDetected());
  ASSERT_TRUE(f.run());
  EXPECT_EQ(f.markers[1]->isDetected(), firstFound);
  EXPECT_NE(firstFound, twin->isDetected());
  EXPECT_TRUE(f.markers[2]->isDetected());
  EXPECT_TRUE(f.markers[2]->isInlier());
  ASSERT_EQ(f.markers[2]->getCorrespondences()->size(), 3u);
  EXPECT_EQ(f.squares()->size(), 4);
  for (const auto& polygon : f.squares()->getData()) EXPECT_EQ(polygon->getSize(), 4u);
}

TEST(OCVMarkerDetectAction, SizeLimitsOutsideTheUnitIntervalThrow) {
  for (const char* minSize : {"0", "0.6"}) {
    MarkerFixture f;
    f.set("MinSize", minSize);
    EXPECT_THROW(f.run(), cv::Exception) << minSize;
  }
}

TEST(OCVMarkerDetectAction, EmptyImageFindsNothing) {
  MarkerFixture f;
  f.scope.dataSet->set("ImageRGB", std::make_shared<ImageGREY>());
  f.set("ComputeDebugImg", "1");
  EXPECT_TRUE(f.run());
  EXPECT_EQ(f.squares()->size(), 0);
  EXPECT_FALSE(f.markers[0]->isDetected());
}
