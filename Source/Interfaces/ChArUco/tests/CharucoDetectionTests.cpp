/*
 * Renders boards into synthetic images at known placements, blurs and noises them, runs the
 * detection and measures the found corners against the projected truth. Detection writes its
 * result into the boards themselves (flags, corner positions, ids), so a board used in several
 * runs carries state from one to the next. Two pixel conventions meet here: the rendered truth has
 * pixel centres at integers, while the boards' correspondences have them at i + 0.5. Other tests
 * call single stages directly, or drive the detection through the action with its DataSet keys and
 * text attributes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/aruco/charuco.hpp>
#include <opencv2/imgproc.hpp>

#include "Actions/KRVAction.h"
#include "Base/KRVException.h"
#include "ChArUco/KRVCharucoBoardDetectAction.h"
#include "ChArUco/KRVCharucoDetection.h"
#include "CharucoRender.h"
#include "DataBases/KRVDataSet.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TrackingFramework/Base/KRVTrackedObject.h"
#include "TrackingFramework/Base/KRVWorld.h"

using namespace KRV;
using namespace ChArUcoTest;

namespace {

// Residual statistics in pixels. With no residuals everything stays 0, so a small rms means
// something only together with a check of `valid`.
struct Errors {
  std::size_t valid = 0;
  double rms = 0.0;
  double max = 0.0;
  /// The rms after removing the mean offset.
  double unbiasedRms = 0.0;
};

// Needs two passes, since the mean must be known before the spread around it. For residuals (0.5,
// 0.5) and (0.7, 0.5) the mean is (0.6, 0.5), the rms about 0.79 and the unbiased rms 0.1. The
// early return avoids a division by zero.
void finish(Errors& e, const std::vector<cv::Point2d>& residuals) {
  e.valid = residuals.size();
  if (residuals.empty()) return;
  cv::Point2d mean(0, 0);
  double sum = 0.0;
  for (const cv::Point2d& r : residuals) {
    mean += r;
    sum += r.dot(r);
    e.max = std::max(e.max, std::hypot(r.x, r.y));
  }
  mean *= 1.0 / double(residuals.size());
  e.rms = std::sqrt(sum / double(residuals.size()));
  double unbiased = 0.0;
  for (const cv::Point2d& r : residuals) unbiased += (r - mean).dot(r - mean);
  e.unbiasedRms = std::sqrt(unbiased / double(residuals.size()));
}

/// Our accepted corners of `board` against the rendered truth. The board's
/// correspondences are in the SDK's convention (pixel centres at i + 0.5),
/// the truth has them at integers.
Errors ourErrors(const CharucoBoard& board, const RenderedBoard& truth) {
  Errors e;
  std::vector<cv::Point2d> residuals;
  const auto& container = *board.getCorrespondences();
  for (std::size_t j = 0; j < container.size(); ++j) {
    // Correspondence j belongs to board sample j, so rejected corners are skipped by index and
    // never compacted; otherwise the pairing with getSamples() would be lost.
    if (!container[j].isInlier()) continue;
    const auto& s = board.getSamples()[j];
    const cv::Point2d t = truth.project(s.x(), s.y()) + cv::Point2d(0.5, 0.5);
    residuals.emplace_back(container[j].get2DPoint().x() - t.x, container[j].get2DPoint().y() - t.y);
  }
  finish(e, residuals);
  return e;
}

/// OpenCV's ChArUco corners (marker detection, interpolation through the
/// board homography, sub-pixel refinement) against the same truth.
Errors openCVErrors(const cv::Mat& image, const CharucoBoard& board, const RenderedBoard& truth) {
  std::vector<std::vector<cv::Point2f>> corners, rejected;
  std::vector<int> ids;
  cv::aruco::detectMarkers(image, board.getDictionary(), corners, ids, cv::aruco::DetectorParameters::create(),
                           rejected);
  Errors e;
  // Without markers there is nothing to interpolate from, and the zeroed result reports 0 valid
  // corners.
  if (ids.empty()) return e;
  std::vector<cv::Point2f> charucoCorners;
  std::vector<int> charucoIds;
  cv::aruco::interpolateCornersCharuco(corners, ids, image, board.getCVCharucoBoard(), charucoCorners, charucoIds);
  std::vector<cv::Point2d> residuals;
  for (std::size_t k = 0; k < charucoIds.size(); ++k) {
    // OpenCV returns only the corners it found, so position k says nothing about which corner it
    // is; the id is the index into the board's corner list.
    const cv::Point3f& p = board.getCVCharucoBoard()->chessboardCorners[std::size_t(charucoIds[k])];
    // No half pixel is added here, unlike for our corners. A constant offset that remains shows up
    // in `rms` but not in `unbiasedRms`.
    const cv::Point2d t = truth.project(p.x, p.y);
    residuals.emplace_back(charucoCorners[k].x - t.x, charucoCorners[k].y - t.y);
  }
  finish(e, residuals);
  return e;
}

// cv::Mat takes rows before columns, so height comes first although the parameters are given as
// width, height.
cv::Mat background(int width = 800, int height = 600) { return cv::Mat(height, width, CV_8UC1, cv::Scalar(230)); }

}  // namespace

// Rendered boards with blur and noise: most corners are found, with
// sub-pixel accuracy no worse than OpenCV's ChArUco corners on the same
// image; ids are 1 + the corner index; the board counts as detected.
// OpenCV's corners lie half a pixel right of and below the true ones (its
// pixel convention), so they are compared after removing their mean offset.
TEST(CharucoDetection, FindsCornersOfRenderedBoards) {
  struct Case {
    const char* name;
    Placement placement;
    double blur, noise;
    double rmsLimit;
  };
  // The points of a placement run clockwise in the image from the top left. The first case spans
  // 500 x 360 pixels; the last is only about 260 pixels wide and blurred most, hence its looser
  // limit.
  const Case cases[] = {
      {"fronto-parallel", {{150, 120}, {650, 120}, {650, 480}, {150, 480}}, 1.0, 3.0, 0.1},
      {"tilted", {{120, 160}, {620, 90}, {700, 520}, {180, 430}}, 1.0, 3.0, 0.1},
      {"strong perspective, sharper", {{200, 100}, {600, 160}, {600, 440}, {200, 500}}, 0.7, 2.0, 0.1},
      {"small and blurred", {{300, 220}, {560, 230}, {550, 410}, {310, 400}}, 1.5, 3.0, 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CharucoBoard board(DictionaryType("DICT_4X4_50"), 0, 0.02, 0.04, 7, 5, 0);
    cv::Mat mat = background();
    // Drawing changes `mat` and returns the exact mapping. The order matters: degrade works on the
    // finished drawing, and the grey image is converted from the degraded one, so both detectors
    // see the same pixels.
    const RenderedBoard truth = renderBoard(board, mat, c.placement);
    degrade(mat, c.blur, c.noise);
    const ImageGREY image = toImage(mat);
    CharucoDetectionParameters settings;
    detectCharucoBoards(image, {&board}, settings, settings.detectorParameters);
    const Errors ours = ourErrors(board, truth);
    const Errors reference = openCVErrors(mat, board, truth);
    std::cout << c.name << ": ours " << ours.valid << " corners, rms " << ours.rms << " px, max " << ours.max
              << "; OpenCV " << reference.valid << " corners, rms " << reference.rms << " px ("
              << reference.unbiasedRms << " without its mean offset), max " << reference.max << std::endl;
    EXPECT_TRUE(board.isDetected());
    EXPECT_TRUE(board.isInlier());
    // A board of 7 x 5 squares has 6 * 4 = 24 inner corners; up to four may be missed.
    EXPECT_GE(ours.valid, 20u);
    EXPECT_LT(ours.rms, c.rmsLimit);
    EXPECT_LT(ours.max, 0.5);
    // The comparison needs enough reference corners to mean something. The fixed 0.02 keeps the
    // limit from becoming unreachable when OpenCV is very exact: an unbiased rms of 0.04 allows
    // 1.5 * 0.04 + 0.02 = 0.08.
    if (reference.valid >= 10) EXPECT_LE(ours.rms, reference.unbiasedRms * 1.5 + 0.02);
    EXPECT_GE(ours.valid, reference.valid);
    const auto& container = *board.getCorrespondences();
    for (std::size_t j = 0; j < container.size(); ++j) EXPECT_EQ(container[j].getID(), 1 + j);
  }
}

// Two boards of disjoint marker ranges in one image: each takes its own
// markers, the second numbers its corners from 1001.
TEST(CharucoDetection, TwoBoardsInOneImage) {
  // 5 x 4 squares hold ten markers and 4 * 3 = 12 inner corners. The boards therefore use the
  // marker ids 0 to 9, 10 to 19 and 30 to 39, without overlap.
  CharucoBoard left(DictionaryType("DICT_4X4_50"), 0, 0.02, 0.04, 5, 4, 0);
  CharucoBoard right(DictionaryType("DICT_4X4_50"), 10, 0.02, 0.04, 5, 4, 0);
  CharucoBoard absent(DictionaryType("DICT_4X4_50"), 30, 0.02, 0.04, 5, 4, 0);
  cv::Mat mat = background(900, 500);
  const RenderedBoard l = renderBoard(left, mat, {{40, 100}, {420, 110}, {410, 400}, {50, 390}});
  const RenderedBoard r = renderBoard(right, mat, {{480, 90}, {860, 100}, {850, 400}, {470, 410}});
  degrade(mat, 1.0, 3.0);
  CharucoDetectionParameters settings;
  // The position in the list sets the numbering: the board at position k counts from 1000 * k + 1.
  // The third board's last corner is thus 2000 + 12 = 2012, although that board was never drawn.
  detectCharucoBoards(toImage(mat), {&left, &right, &absent}, settings, settings.detectorParameters);
  EXPECT_TRUE(left.isDetected());
  EXPECT_TRUE(right.isDetected());
  EXPECT_FALSE(absent.isDetected());
  EXPECT_LT(ourErrors(left, l).rms, 0.15);
  EXPECT_LT(ourErrors(right, r).rms, 0.15);
  EXPECT_EQ(ourErrors(left, l).valid, 12u);
  EXPECT_EQ((*right.getCorrespondences())[0].getID(), 1001u);
  EXPECT_EQ((*absent.getCorrespondences())[11].getID(), 2012u);
  // An undetected board keeps its full set of correspondences, numbered but rejected and with
  // zeroed positions, so indexing by sample stays valid.
  for (const auto& c : *absent.getCorrespondences()) {
    EXPECT_FALSE(c.isInlier());
    EXPECT_EQ(c.get2DPoint().x(), 0.0);
  }
}

// The debug image: the grey image in RGBA, with accepted corners marked in
// green; an empty board list gives the plain conversion.
TEST(CharucoDetection, DebugImage) {
  CharucoBoard board(DictionaryType("DICT_4X4_50"), 0, 0.02, 0.04, 7, 5, 0);
  cv::Mat mat = background();
  renderBoard(board, mat, {{150, 120}, {650, 120}, {650, 480}, {150, 480}});
  degrade(mat, 1.0, 3.0);
  const ImageGREY image = toImage(mat);
  CharucoDetectionParameters settings;
  // With the default settings no debug image is built and the result is null; a non-zero
  // `debugImage` asks for one.
  EXPECT_EQ(detectCharucoBoards(image, {&board}, settings, settings.detectorParameters), nullptr);
  settings.debugImage = 1.0;
  const auto debug = detectCharucoBoards(image, {&board}, settings, settings.detectorParameters);
  ASSERT_NE(debug, nullptr);
  ASSERT_EQ(debug->getWidth(), 800u);
  ASSERT_EQ(debug->getHeight(), 600u);
  std::size_t green = 0;
  const PixelRGBA* p = debug->getPixels();
  // Each comparison adds 0 or 1. Converted grey pixels have equal channels, so only drawn marks
  // can be pure green.
  for (std::size_t i = 0; i < 800 * 600; ++i) green += p[i].g == 255 && p[i].r == 0 && p[i].b == 0;
  EXPECT_GT(green, 100u);

  const auto plain = detectCharucoBoards(image, {}, settings, settings.detectorParameters);
  ASSERT_NE(plain, nullptr);
  const PixelRGBA* q = plain->getPixels();
  const uint8_t* g = reinterpret_cast<const uint8_t*>(image.getPixels());
  // The step 997 shares no factor with the width 800, so the samples wander over all columns
  // instead of staying in a few. This gives 482 samples instead of 480000.
  for (std::size_t i = 0; i < 800 * 600; i += 997) {
    EXPECT_EQ(q[i].r, g[i]);
    EXPECT_EQ(q[i].b, g[i]);
  }
}

// Boards that cannot be detected end as undetected, never as an exception
// out of the frame: an image without pixels, a degenerate homography. A
// board other than the last with more than 999 samples is refused.
TEST(CharucoDetection, DegenerateInputs) {
  CharucoBoard board(DictionaryType("DICT_4X4_50"), 0, 0.02, 0.04, 7, 5, 0);
  CharucoDetectionParameters settings;
  // The same board is listed twice, so the second position numbers it last and its first id is
  // 1001, not 1. Numbering takes place even though the image has no pixels.
  detectCharucoBoards(ImageGREY(), {&board, &board}, settings, settings.detectorParameters);
  EXPECT_FALSE(board.isDetected());
  EXPECT_EQ((*board.getCorrespondences())[0].getID(), 1001u);

  // Four pairs on one point: no homography.
  const MarkerCornerPairs degenerate(4, {HomgPoint2T<double>(0.1, 0.1, 1.0), HomgPoint2T<double>(10, 10, 1)});
  cv::Mat mat = background(100, 100);
  // This stage does throw when the homography cannot be determined.
  EXPECT_THROW(detectChessBoardCorners(board, toImage(mat), degenerate, settings), InternalError);
  // Three pairs are fewer than the four a homography needs. That is not an error: the result has
  // its full 24 corners, but no predictions.
  const ChessBoardCornerResult few = detectChessBoardCorners(board, toImage(mat), MarkerCornerPairs(3), settings);
  EXPECT_EQ(few.corners.size(), 24u);
  EXPECT_TRUE(few.predictedCorners.empty());

  // 40 x 40 squares give 39 * 39 = 1521 samples. Numbered from 1, they would run into the ids of
  // the next board, which start at 1001.
  CharucoBoard large(DictionaryType("DICT_4X4_1000"), 0, 0.01, 0.02, 40, 40, 0);
  ASSERT_GT(large.getSamples().size(), 999u);
  try {
    detectCharucoBoards(toImage(mat), {&large, &board}, settings, settings.detectorParameters);
    ADD_FAILURE() << "not refused";
  } catch (const InternalError& e) {
    EXPECT_NE(std::string(e.what()).find("board 0 of 2 has 1521 corner samples"), std::string::npos) << e.what();
  }
  // In last place the same board is accepted, since no later range can collide with its ids.
  EXPECT_NO_THROW(detectCharucoBoards(toImage(mat), {&board, &large}, settings, settings.detectorParameters));
  // With a minimum of 0 even a blank image meets the requirement, so the board counts as detected
  // without a single corner.
  settings.minNbChessBoardCorners = 0;
  detectCharucoBoards(toImage(mat), {&board}, settings, settings.detectorParameters);
  EXPECT_TRUE(board.isDetected());
}

// The contrast of a window: range of bilinear samples; none in the image: -256.
TEST(CharucoDetection, WindowContrast) {
  cv::Mat mat(10, 10, CV_8UC1, cv::Scalar(50));
  // Columns 0 to 4 are 50 and columns 5 to 9 are 200, a vertical step between x = 4 and x = 5.
  mat(cv::Rect(5, 0, 5, 10)).setTo(200);
  const ImageGREY image = toImage(mat);
  EXPECT_FLOAT_EQ(windowContrast(image, 5.0, 5.0, 2.0f), 150.0f);
  EXPECT_FLOAT_EQ(windowContrast(image, 1.0, 5.0, 2.0f), 0.0f);
  // A half size of 0 leaves one sample, and a single value has no range, even in the middle of the
  // step.
  EXPECT_FLOAT_EQ(windowContrast(image, 4.5, 5.0, 0.0f), 0.0f);
  EXPECT_FLOAT_EQ(windowContrast(image, 4.5, 5.0, 0.5f), 150.0f);
  // The samples lie at x = 3.75 and 4.75. The first is 50, the second 50 + 0.75 * 150 = 162.5, so
  // the range is 112.5.
  EXPECT_FLOAT_EQ(windowContrast(image, 4.25, 5.0, 0.5f), 112.5f);
  EXPECT_FLOAT_EQ(windowContrast(image, -20.0, 5.0, 2.0f), -256.0f);
  // Samples beyond the border are left out rather than read as some fill value; those inside all
  // lie in the bright half, hence 0.
  EXPECT_FLOAT_EQ(windowContrast(image, 9.0, 9.0, 3.0f), 0.0f);
}

namespace {

std::shared_ptr<DataSet> sceneWithImage(const cv::Mat& mat) {
  auto data = std::make_shared<DataSet>();
  data->set("ImageGREY", std::make_shared<ImageGREY>(toImage(mat)));
  return data;
}

}  // namespace

// The action's board collection: a single board, a world's tracked objects
// in key order (a board directly in the world is passed over), nothing
// usable; a missing grey image throws.
TEST(CharucoBoardDetectAction, CollectsBoardsAndDetects) {
  auto a = std::make_shared<CharucoBoard>(DictionaryType("DICT_4X4_50"), 0, 0.02, 0.04, 5, 4, 0);
  auto b = std::make_shared<CharucoBoard>(DictionaryType("DICT_4X4_50"), 10, 0.02, 0.04, 5, 4, 0);
  auto c = std::make_shared<CharucoBoard>(DictionaryType("DICT_4X4_50"), 30, 0.02, 0.04, 5, 4, 0);
  auto loose = std::make_shared<CharucoBoard>(DictionaryType("DICT_4X4_50"), 0, 0.02, 0.04, 5, 4, 0);
  cv::Mat mat = background(900, 500);
  renderBoard(*a, mat, {{40, 100}, {420, 110}, {410, 400}, {50, 390}});
  renderBoard(*b, mat, {{480, 90}, {860, 100}, {850, 400}, {470, 410}});
  degrade(mat, 1.0, 3.0);
  auto data = sceneWithImage(mat);
  auto world = std::make_shared<World>();
  auto first = std::make_shared<TrackedObject>();
  auto second = std::make_shared<TrackedObject>();
  first->set("A", a);
  second->set("B", b);
  second->set("C", c);
  world->set("1", first);
  world->set("2", second);
  // Key "0" sorts before "1". If this board were collected it would take the ids from 1, and `a`
  // would start at 1001 instead.
  world->set("0", loose);
  data->set("World", world);
  data->set("Single", a);

  CharucoBoardDetectAction action;
  // Key 1 names the grey image, key 2 the object in which the boards are looked for.
  action.setKey(1, "ImageGREY");
  action.setKey(2, "World");
  Testing::LogCapture log;
  EXPECT_TRUE(action.apply(ActionScope(data, nullptr)));
  EXPECT_TRUE(a->isDetected());
  EXPECT_TRUE(b->isDetected());
  EXPECT_FALSE(c->isDetected());
  EXPECT_EQ((*a->getCorrespondences())[0].getID(), 1u);
  EXPECT_EQ((*b->getCorrespondences())[0].getID(), 1001u);
  EXPECT_EQ((*c->getCorrespondences())[0].getID(), 2001u);
  // The passed-over board may be in any untouched state: still dirty, without correspondences, or
  // with ids that were never assigned.
  EXPECT_TRUE(loose->isCorrespondencesDirty() || (*loose->getCorrespondences()).size() == 0 ||
              (*loose->getCorrespondences())[0].getID() == 0u);

  // The flag is still true from the first run. Clearing it lets the check below show that a run
  // without usable boards leaves `b` alone.
  b->setDetected(false);
  action.setKey(2, "ImageGREY");
  EXPECT_TRUE(action.apply(ActionScope(data, nullptr)));
  EXPECT_FALSE(b->isDetected());
  bool warned = false;
  for (const auto& line : log.take())
    warned = warned || line.find("CharucoBoardDetectAction::apply(): no adequate input data found for key ImageGREY") !=
                           std::string::npos;
  EXPECT_TRUE(warned);

  action.setKey(2, "Single");
  EXPECT_TRUE(action.apply(ActionScope(data, nullptr)));
  EXPECT_TRUE(a->isDetected());

  // Unlike an unusable board source, which only gives a warning, a missing image makes apply()
  // throw, and the text must name the key.
  action.setKey(1, "NoImage");
  try {
    action.apply(ActionScope(data, nullptr));
    ADD_FAILURE() << "no exception";
  } catch (const InternalError& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find("\"NoImage\""), std::string::npos);
    EXPECT_NE(text.find(" does not exists in DataSet"), std::string::npos);
  }
}

// Attributes are set as text and must arrive in the nested OpenCV parameters. These are fetched
// anew after each change, so the test does not depend on an earlier result staying current.
TEST(CharucoBoardDetectAction, AttributesReachTheDetectorParameters) {
  CharucoBoardDetectAction action;
  auto& a = action.getAttributes();
  EXPECT_EQ(a.getAttribute("ARUCO_doCornerRefinement")->getValue(), AttributeConversion<bool>::toText(false));
  EXPECT_TRUE(a.setAttributeS("ARUCO_doCornerRefinement", "1"));
  // A yes/no attribute is mapped to OpenCV's enumeration: "1" selects sub-pixel refinement, "0"
  // none.
  EXPECT_EQ(action.getDetectionParameters().detectorParameters->cornerRefinementMethod,
            cv::aruco::CORNER_REFINE_SUBPIX);
  EXPECT_TRUE(a.setAttributeS("ARUCO_doCornerRefinement", "0"));
  EXPECT_EQ(action.getDetectionParameters().detectorParameters->cornerRefinementMethod, cv::aruco::CORNER_REFINE_NONE);
  EXPECT_TRUE(a.setAttributeS("ARUCO_adaptiveThreshWinSizeMax", "31"));
  EXPECT_EQ(action.getDetectionParameters().detectorParameters->adaptiveThreshWinSizeMax, 31);
  EXPECT_TRUE(a.setAttributeS("MinNbChessBoardCorners", "9"));
  EXPECT_EQ(action.getDetectionParameters().minNbChessBoardCorners, 9u);
  // These two were never set, so they show the defaults.
  EXPECT_DOUBLE_EQ(action.getDetectionParameters().cornernessThres, 0.3);
  EXPECT_EQ(action.getDetectionParameters().debugImage, 0.0);
}

// One pass from exact marker corners: corners predicted through the
// homography; windows below the minimum size leave them as predicted and
// invalid, otherwise they are refined onto the true corners.
TEST(CharucoDetection, PassFromMarkerCorners) {
  CharucoBoard board(DictionaryType("DICT_4X4_50"), 0, 0.02, 0.04, 7, 5, 0);
  cv::Mat mat = background();
  const RenderedBoard truth = renderBoard(board, mat, {{120, 160}, {620, 90}, {700, 520}, {180, 430}});
  degrade(mat, 1.0, 3.0);
  const ImageGREY image = toImage(mat);
  MarkerCornerPairs pairs;
  // Marker corners a little off, as a marker detector gives them.
  for (const auto& marker : board.getCVCharucoBoard()->objPoints)
    for (const cv::Point3f& p : marker) {
      const cv::Point2d t = truth.project(p.x, p.y);
      // The board point comes first, the image point second. A constant shift is itself a
      // homography, so the fit absorbs it completely and every predicted corner is off by the same
      // (0.3, -0.2).
      pairs.emplace_back(HomgPoint2T<double>(p.x, p.y, 1.0), HomgPoint2T<double>(t.x + 0.3, t.y - 0.2, 1.0));
    }
  CharucoDetectionParameters settings;
  const ChessBoardCornerResult refined = detectChessBoardCorners(board, image, pairs, settings);
  // No window reaches this size, so refinement is skipped everywhere. The change comes after the
  // first call, which had to run with the default.
  settings.minimumRefinementWindowSize = 1000;
  const ChessBoardCornerResult skipped = detectChessBoardCorners(board, image, pairs, settings);
  ASSERT_EQ(refined.corners.size(), 24u);
  ASSERT_EQ(skipped.corners.size(), 24u);
  ASSERT_EQ(refined.windowSizes.size(), 24u);
  for (std::size_t j = 0; j < 24; ++j) {
    const auto& s = board.getSamples()[j];
    // No half pixel is added: this stage still works with pixel centres at integers, unlike the
    // correspondences stored in a board.
    const cv::Point2d t = truth.project(s.x(), s.y());
    EXPECT_FALSE(skipped.corners[j].valid);
    EXPECT_EQ(skipped.corners[j].imagePoint.x(), skipped.predictedCorners[j].imagePoint.x());
    // Unrefined corners keep the marker shift of 0.3. The tolerance of 0.15 for the refined ones
    // is below that shift, so they pass only if refinement really moved them.
    EXPECT_NEAR(skipped.corners[j].imagePoint.x(), t.x + 0.3, 0.05);
    EXPECT_TRUE(refined.corners[j].valid) << j;
    EXPECT_NEAR(refined.corners[j].imagePoint.x(), t.x, 0.15);
    EXPECT_NEAR(refined.corners[j].imagePoint.y(), t.y, 0.15);
    EXPECT_GE(refined.windowSizes[j], 5u);
    EXPECT_EQ(refined.corners[j].boardPoint.x(), s.x());
  }
}
