#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <opencv2/aruco.hpp>

#include "Base/KRVException.h"
#include "ChArUco/KRVCharucoDetection.h"
#include "CharucoRender.h"

using namespace KRV;
using namespace ChArUcoTest;

namespace {

/// The board's marker corners as the detection finds them (marker detection
/// with the default parameters, then the board-guided refinement).
MarkerCornerPairs detectedMarkerCorners(const cv::Mat& grey, const CharucoBoard& board) {
  std::vector<std::vector<cv::Point2f>> corners, rejected;
  std::vector<int> ids;
  cv::aruco::detectMarkers(grey, board.getDictionary(), corners, ids, cv::aruco::DetectorParameters::create(),
                           rejected);
  cv::aruco::refineDetectedMarkers(grey, board.getCVCharucoBoard().staticCast<cv::aruco::Board>(), corners, ids,
                                   rejected, cv::noArray(), cv::noArray(), 10.0f, 3.0f, true, cv::noArray(),
                                   cv::aruco::DetectorParameters::create());
  MarkerCornerPairs pairs;
  for (std::size_t m = 0; m < ids.size(); ++m) {
    if (!board.hasMarkerId(ids[m])) continue;
    const auto& object = board.getCVCharucoBoard()->objPoints[std::size_t(board.getMarkerIndex(ids[m]))];
    for (std::size_t k = 0; k < 4; ++k)
      pairs.emplace_back(HomgPoint2T<double>(object[k].x, object[k].y, 1.0),
                         HomgPoint2T<double>(corners[m][k].x, corners[m][k].y, 1.0));
  }
  return pairs;
}

MarkerCornerPairs acceptedCorners(const std::vector<ChessBoardCorner>& corners) {
  MarkerCornerPairs pairs;
  for (const ChessBoardCorner& c : corners)
    if (c.valid) pairs.emplace_back(c.boardPoint, c.imagePoint);
  return pairs;
}

std::size_t countValid(const std::vector<ChessBoardCorner>& corners) {
  std::size_t n = 0;
  for (const ChessBoardCorner& c : corners) n += c.valid;
  return n;
}

/// One pass from `pairs`; none when its homography cannot be computed.
std::optional<std::vector<ChessBoardCorner>> pass(const CharucoBoard& board, const ImageGREY& image,
                                                  const MarkerCornerPairs& pairs,
                                                  const CharucoDetectionParameters& settings) {
  try {
    return detectChessBoardCorners(board, image, pairs, settings).corners;
  } catch (const InternalError&) {
    return std::nullopt;
  }
}

bool samePositionsAndFlags(const std::vector<ChessBoardCorner>& a, const std::vector<ChessBoardCorner>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t j = 0; j < a.size(); ++j)
    if (a[j].valid != b[j].valid || a[j].imagePoint.x() != b[j].imagePoint.x() ||
        a[j].imagePoint.y() != b[j].imagePoint.y())
      return false;
  return true;
}

enum class Scene { WholeBoard, HalfOutside, OneCornerRow };

/// A 7 x 5 board (24 corners) in an 800 x 600 image: whole in view; its left
/// half outside the image; or only square rows 1 and 2 in view, so that the
/// markers of two rows are found but only the corner row between them is
/// accepted (six collinear corners).
cv::Mat renderScene(const CharucoBoard& board, Scene scene) {
  cv::Mat mat(600, 800, CV_8UC1, cv::Scalar(230));
  if (scene == Scene::HalfOutside) {
    renderBoard(board, mat, {{-250, 120}, {450, 110}, {460, 520}, {-240, 500}});
  } else {
    const RenderedBoard truth = renderBoard(board, mat, {{150, 120}, {650, 120}, {650, 480}, {150, 480}});
    if (scene == Scene::OneCornerRow) {
      const int top = int(truth.project(0, board.getSquaresSize()).y);
      const int bottom = int(truth.project(0, 3 * board.getSquaresSize()).y);
      mat(cv::Range(0, top), cv::Range::all()).setTo(230);
      mat(cv::Range(bottom + 1, mat.rows), cv::Range::all()).setTo(230);
    }
  }
  degrade(mat, 1.0, 3.0);
  return mat;
}

}  // namespace

// The re-track: when the first pass accepts some but not all corners, one
// second pass predicts every corner again from a homography of the accepted
// corners, preceded by the marker corners when fewer than
// minNbChessBoardCorners were accepted. The second pass's corners replace
// the first pass's entirely. Each row names the pass whose corners the board
// must hold (positions and flags bit for bit); the other candidate passes
// give different corners, so every row tells the rules apart.
TEST(CharucoDetection, ReTrackRules) {
  enum class Source { FirstPass, AcceptedOnly, MarkersAndAccepted, Undetected };
  struct Case {
    const char* name;
    Scene scene;
    bool reTrack;
    uint32_t minNbChessBoardCorners;
    double cornernessThres;
    Source expected;
    std::size_t firstPassAccepted;
  };
  const Case cases[] = {
      {"every corner accepted: no second pass", Scene::WholeBoard, true, 6, 0.3, Source::FirstPass, 24},
      {"no corner accepted: no second pass", Scene::WholeBoard, true, 6, -1.0, Source::FirstPass, 0},
      {"re-track off", Scene::HalfOutside, false, 6, 0.3, Source::FirstPass, 16},
      {"the minimum accepted: from the accepted corners alone", Scene::HalfOutside, true, 16, 0.3,
       Source::AcceptedOnly, 16},
      {"fewer than the minimum: from the marker and accepted corners", Scene::HalfOutside, true, 17, 0.3,
       Source::MarkersAndAccepted, 16},
      // Six collinear corners give no homography: the board loses them.
      {"one accepted row: no homography, the board is dropped", Scene::OneCornerRow, true, 6, 0.3,
       Source::Undetected, 6},
      {"one accepted row below the minimum: the markers keep it", Scene::OneCornerRow, true, 7, 0.3,
       Source::MarkersAndAccepted, 6},
      {"one accepted row, re-track off", Scene::OneCornerRow, false, 6, 0.3, Source::FirstPass, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CharucoBoard board(DictionaryType("DICT_4X4_50"), 0, 0.02, 0.04, 7, 5, 0);
    const cv::Mat mat = renderScene(board, c.scene);
    const ImageGREY image = toImage(mat);
    CharucoDetectionParameters settings;
    settings.reTrack = c.reTrack;
    settings.minNbChessBoardCorners = c.minNbChessBoardCorners;
    settings.cornernessThres = c.cornernessThres;

    const MarkerCornerPairs markers = detectedMarkerCorners(mat, board);
    ASSERT_GE(markers.size(), 4u);
    const auto firstPass = pass(board, image, markers, settings);
    ASSERT_TRUE(firstPass);
    const std::vector<ChessBoardCorner>& first = *firstPass;
    ASSERT_EQ(countValid(first), c.firstPassAccepted);
    MarkerCornerPairs both = markers;
    const MarkerCornerPairs accepted = acceptedCorners(first);
    both.insert(both.end(), accepted.begin(), accepted.end());
    const std::optional<std::vector<ChessBoardCorner>> fromAccepted = pass(board, image, accepted, settings);
    const auto fromBothPass = pass(board, image, both, settings);
    ASSERT_TRUE(fromBothPass);
    const std::vector<ChessBoardCorner>& fromBoth = *fromBothPass;
    const std::vector<ChessBoardCorner> undetected(first.size());

    // Without accepted corners the two re-track passes would repeat the first
    // pass and the undetected board; they are no candidates then.
    std::vector<std::pair<Source, std::vector<ChessBoardCorner>>> candidates = {{Source::FirstPass, first},
                                                                                {Source::Undetected, undetected}};
    if (!accepted.empty()) candidates.emplace_back(Source::MarkersAndAccepted, fromBoth);
    if (!accepted.empty() && fromAccepted) candidates.emplace_back(Source::AcceptedOnly, *fromAccepted);
    std::vector<ChessBoardCorner> expected;
    for (const auto& [source, corners] : candidates)
      if (source == c.expected) expected = corners;
    ASSERT_EQ(expected.size(), 24u);
    // Only one re-track: a further pass from the corners the second pass
    // accepted would move them again. (With the marker corners in the pairs
    // the passes settle at once, so only this row can show it.)
    if (c.expected == Source::AcceptedOnly) {
      const auto third = pass(board, image, acceptedCorners(expected), settings);
      ASSERT_TRUE(third);
      EXPECT_FALSE(samePositionsAndFlags(*third, expected));
    }
    for (const auto& [source, corners] : candidates)
      if (source != c.expected) {
        EXPECT_FALSE(samePositionsAndFlags(corners, expected)) << "candidate " << int(source);
      }

    detectCharucoBoards(image, {&board}, settings, settings.detectorParameters);
    const auto& written = *board.getCorrespondences();
    ASSERT_EQ(written.size(), 24u);
    for (std::size_t j = 0; j < 24; ++j) {
      SCOPED_TRACE(j);
      EXPECT_EQ(written[j].getID(), 1 + j);
      EXPECT_EQ(written[j].isInlier(), expected[j].valid);
      // Written in the SDK's convention (pixel centres at i + 0.5); the
      // corners of a board that was not found keep their (0, 0).
      const HomgPoint2d& p = expected[j].imagePoint;
      const double shift = !expected[j].valid && p.x() == 0.0 && p.y() == 0.0 ? 0.0 : 0.5;
      EXPECT_EQ(written[j].get2DPoint().x(), p.x() + shift);
      EXPECT_EQ(written[j].get2DPoint().y(), p.y() + shift);
    }
    const bool detected = countValid(expected) >= c.minNbChessBoardCorners;
    EXPECT_EQ(board.isDetected(), detected);
    EXPECT_EQ(board.isInlier(), detected);
  }
}
