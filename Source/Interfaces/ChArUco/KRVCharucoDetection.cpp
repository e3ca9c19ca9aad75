/*
 * Finds the chessboard corners of each board in a grey image and writes them into the board's
 * correspondences and flags. findMarkerCorners pairs detected marker corners with board positions;
 * detectChessBoardCorners fits a homography to such pairs, predicts each chessboard corner,
 * refines it and decides whether it is valid. detectCharucoBoards runs both per board, optionally
 * repeats the second step with the accepted corners, and stores the outcome. Corner vectors follow
 * the order of board.getSamples(), so an index means the same corner throughout. Image points have
 * pixel centres at integers until the final store converts them.
 */
#include "ChArUco/KRVCharucoDetection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include <opencv2/imgproc.hpp>

#include "Base/KRVException.h"
#include "Base/KRVStringUtils.h"
#include "ImageProcessing/KRVPixelCentres.h"
#include "ImageProcessing/KRVRefineCorner.h"
#include "ImageProcessing/KRVRefinementWindowSizes.h"
#include "Math/KRVCollineation.h"

namespace KRV {

namespace {

/// Every corner of the board invalid at (0, 0, 1).
std::vector<ChessBoardCorner> undetectedCorners(const CharucoBoard& board) {
  // Full length rather than empty, so that the final store overwrites every correspondence and
  // leaves no position from an earlier image.
  return std::vector<ChessBoardCorner>(board.getSamples().size());
}

/// The board's marker corners found in the image, paired with their board
/// positions; markers of other boards are skipped.
MarkerCornerPairs findMarkerCorners(const cv::Mat& grey, const CharucoBoard& board,
                                    const cv::Ptr<cv::aruco::DetectorParameters>& detectorParameters) {
  std::vector<std::vector<cv::Point2f>> corners;
  std::vector<std::vector<cv::Point2f>> rejected;
  std::vector<int> ids;
  cv::aruco::detectMarkers(grey, board.getDictionary(), corners, ids, detectorParameters, rejected);
  const cv::Ptr<cv::aruco::Board> cvBoard = board.getCVCharucoBoard().staticCast<cv::aruco::Board>();
  // Uses the rejected candidates to recover board markers that the first search missed. It runs
  // with fresh default parameters, so the caller's detector parameters influence only
  // detectMarkers above.
  cv::aruco::refineDetectedMarkers(grey, cvBoard, corners, ids, rejected, cv::noArray(), cv::noArray(), 10.0f, 3.0f,
                                   true, cv::noArray(), cv::aruco::DetectorParameters::create());
  MarkerCornerPairs pairs;
  const auto& objPoints = board.getCVCharucoBoard()->objPoints;
  for (std::size_t m = 0; m < ids.size() && m < corners.size(); ++m) {
    if (!board.hasMarkerId(ids[m])) continue;
    // objPoints is ordered by the marker's place on the board, not by its ID, hence the
    // translation.
    const int index = board.getMarkerIndex(ids[m]);
    if (index < 0 || std::size_t(index) >= objPoints.size()) continue;
    // Corner k of a detected marker belongs to corner k of its board model; the pairing depends on
    // both lists using the same order.
    for (std::size_t k = 0; k < 4 && k < corners[m].size() && k < objPoints[std::size_t(index)].size(); ++k) {
      const cv::Point3f& object = objPoints[std::size_t(index)][k];
      pairs.emplace_back(HomgPoint2T<double>(object.x, object.y, 1.0),
                         HomgPoint2T<double>(corners[m][k].x, corners[m][k].y, 1.0));
    }
  }
  return pairs;
}

std::size_t countValid(const std::vector<ChessBoardCorner>& corners) {
  return std::size_t(std::count_if(corners.begin(), corners.end(), [](const ChessBoardCorner& c) { return c.valid; }));
}

// One predicted corner for the debug image. window is the half width of the drawn box, and
// accepted is filled in only once the board's final corners are known.
struct DebugMark {
  HomgPoint2T<double> point;
  uint32_t window = 0;
  bool accepted = false;
};

std::shared_ptr<ImageRGBA> drawDebugImage(const cv::Mat& grey, const ImageGREY& image,
                                          const std::vector<DebugMark>& marks) {
  cv::Mat rgba;
  // An empty image leaves rgba empty, but then the caller has collected no marks either, so the
  // loop draws nothing.
  if (!grey.empty()) cv::cvtColor(grey, rgba, cv::COLOR_GRAY2RGBA);
  for (const DebugMark& mark : marks) {
    const int X = static_cast<int>(mark.point.x());
    const int Y = static_cast<int>(mark.point.y());
    const int w = static_cast<int>(mark.window);
    // Channels are in RGBA order: accepted marks are green, the others blue.
    const cv::Scalar colour = mark.accepted ? cv::Scalar(0, 255, 0, 0) : cv::Scalar(0, 0, 255, 0);
    cv::rectangle(rgba, cv::Point(X - w, Y - w), cv::Point(X + w + 1, Y + w + 1), colour, 1, cv::LINE_8);
    cv::circle(rgba, cv::Point(X, Y), 5, colour, 1, cv::LINE_8);
  }
  auto result = std::make_shared<ImageRGBA>();
  result->allocate(static_cast<unsigned>(image.getWidth()), static_cast<unsigned>(image.getHeight()));
  if (!rgba.empty() && result->getPixels()) {
    // The single memcpy needs all rows in one block without gaps.
    const cv::Mat continuous = rgba.isContinuous() ? rgba : rgba.clone();
    std::memcpy(result->getPixels(), continuous.data, continuous.total() * continuous.elemSize());
  }
  return result;
}

}  // namespace

// Largest minus smallest intensity in a square around (x, y), clipped to the image and sampled
// bilinearly in steps of one pixel. For x = 10.25 and r = 2 the columns are 8.25, 9.25, 10.25,
// 11.25 and 12.25. Without pixels or samples the result is 0 - 256 = -256, below any threshold
// from zero up.
float windowContrast(const ImageGREY& image, double x, double y, float r) {
  const double W = double(image.getWidth());
  const double H = double(image.getHeight());
  const uint8_t* pixels = reinterpret_cast<const uint8_t*>(image.getPixels());
  const std::size_t stride = std::size_t(image.getWidth());
  float largest = 0.0f;
  float smallest = 256.0f;
  if (!pixels) return largest - smallest;
  const double vEnd = std::min(H - 1.0, y + r);
  const double uEnd = std::min(W - 1.0, x + r);
  for (double v = std::max(0.0, y - r); v <= vEnd; v += 1.0) {
    const double fv = std::floor(v);
    const double wy = v - fv;
    for (double u = std::max(0.0, x - r); u <= uEnd; u += 1.0) {
      const double fu = std::floor(u);
      const double wx = u - fu;
      const double weights[4] = {(1 - wx) * (1 - wy), wx * (1 - wy), (1 - wx) * wy, wx * wy};
      const std::size_t col = std::size_t(fu), row = std::size_t(fv);
      const std::size_t offsets[4][2] = {{col, row}, {col + 1, row}, {col, row + 1}, {col + 1, row + 1}};
      double sample = 0.0;
      for (int k = 0; k < 4; ++k) {
        // More than a shortcut: at a whole coordinate in the last column or row the next neighbour
        // lies outside the image, and its zero weight keeps it from being read.
        if (weights[k] < 0.0001) continue;
        sample += weights[k] * pixels[offsets[k][1] * stride + offsets[k][0]];
      }
      largest = std::max(largest, float(sample));
      smallest = std::min(smallest, float(sample));
    }
  }
  return largest - smallest;
}

// Expects the image points of the pairs with pixel centres at integers. Once a homography is
// available, corners, windowSizes and predictedCorners have equal length; with too few pairs only
// corners is filled, all invalid.
ChessBoardCornerResult detectChessBoardCorners(const CharucoBoard& board, const ImageGREY& image,
                                               const MarkerCornerPairs& pairs,
                                               const CharucoDetectionParameters& settings) {
  ChessBoardCornerResult result;
  // A homography has eight degrees of freedom and each pair fixes two, so four pairs are the
  // minimum; one marker supplies exactly four.
  if (pairs.size() < 4) {
    result.corners = undetectedCorners(board);
    return result;
  }
  const Collineation H = Collineation::solve(pairs, false);

  const std::vector<HomgPoint3Covd>& samples = board.getSamples();
  std::vector<HomgPoint2T<double>> boardPoints;
  std::vector<HomgPoint2T<double>> predicted;
  boardPoints.reserve(samples.size());
  predicted.reserve(samples.size());
  result.corners.reserve(samples.size());
  for (const HomgPoint3Covd& s : samples) {
    const HomgPoint2T<double> b(s.x(), s.y(), s.w());
    const double x = b.x(), y = b.y();
    // Projective divisor that turns the mapped board point into pixel coordinates.
    const double d = H(2, 0) * x + H(2, 1) * y + H(2, 2);
    const HomgPoint2T<double> p((H(0, 0) * x + H(0, 1) * y + H(0, 2)) / d, (H(1, 0) * x + H(1, 1) * y + H(1, 2)) / d,
                                1.0);
    boardPoints.push_back(b);
    predicted.push_back(p);
    result.corners.push_back(ChessBoardCorner{b, p, false});
  }
  std::vector<HomgPoint2T<double>> markerPoints;
  for (const auto& marker : board.getCVCharucoBoard()->objPoints)
    for (const cv::Point3f& p : marker) markerPoints.emplace_back(p.x, p.y, 1.0);
  result.windowSizes = computeRefinementWindowSizes(
      predicted, uint32_t(image.getWidth()), uint32_t(image.getHeight()), boardPoints, H, markerPoints,
      board.getSquaresSize(), settings.refinementWindowSafetyFactor, board.getOutmostFieldSize());
  // Guarantees one size per corner for the indexing below; a padded 0 falls under any nonzero
  // minimum and the corner is skipped.
  result.windowSizes.resize(result.corners.size(), 0);
  // Copied now because the loop below moves the image points in place.
  result.predictedCorners = result.corners;

  const double W = double(image.getWidth());
  const double Hgt = double(image.getHeight());
  // One refiner per window size, reused for the corners that share it.
  std::map<uint32_t, std::unique_ptr<RefineCorner>> refiners;
  for (std::size_t j = 0; j < result.corners.size(); ++j) {
    ChessBoardCorner& c = result.corners[j];
    const uint32_t w = result.windowSizes[j];
    // A skipped corner stays invalid but keeps its predicted position.
    if (w < settings.minimumRefinementWindowSize) continue;
    auto& refiner = refiners[w];
    if (!refiner) refiner = std::make_unique<RefineCorner>(w, w);
    const bool ok = refiner->FindCornerSubPix(image, c.imagePoint, w);
    // Scored after the refinement, so at the refined position rather than the predicted one.
    const float score = refiner->ComputeCornerness(image, c.imagePoint);
    const double x = c.imagePoint.x(), y = c.imagePoint.y();
    // Distance to the nearest image edge, rounded up: 4.2 pixels count as 5 and pass a minimum of
    // 5.
    const double border = std::ceil(std::min(std::min(x, W - x), std::min(y, Hgt - y)));
    const bool finite = !std::isnan(x) && !std::isnan(y);
    bool valid = ok && finite && border >= double(settings.minimumRefinementWindowSize);
    if (valid) {
      const float r = std::min(float(w), float(border));
      // Cornerness is near 0 both for a perfect corner and for a uniform region, so the contrast
      // test is what rejects the uniform ones. The window is cut to the border distance first.
      valid = windowContrast(image, x, y, r) >= settings.homogeneousRegionThres &&
              double(score) <= settings.cornernessThres;
    }
    c.valid = valid;
  }
  return result;
}

std::shared_ptr<ImageRGBA> detectCharucoBoards(const ImageGREY& image, const std::vector<CharucoBoard*>& boards,
                                               const CharucoDetectionParameters& settings,
                                               cv::Ptr<cv::aruco::DetectorParameters> detectorParameters) {
  // Each board owns a block of 1000 IDs; with 1001 samples its last corner would take the next
  // board's first ID. Checking the whole list up front means a throw leaves every board unchanged.
  for (std::size_t i = 0; i + 1 < boards.size(); ++i)
    if (boards[i] && boards[i]->getSamples().size() > 999)
      throw InternalError(string_format(
          "detectCharucoBoards: board %zu of %zu has %zu corner samples; only the last board of a list may have "
          "more than 999",
          i, boards.size(), boards[i]->getSamples().size()));

  // Without pixels the boards are still processed below, which resets them instead of keeping old
  // results.
  const bool hasPixels = image.getPixels() && image.getWidth() > 0 && image.getHeight() > 0;
  cv::Mat grey;
  // The matrix refers to the image's own memory, so the image must stay alive and unchanged during
  // the call. The const_cast is there because cv::Mat takes a non-const pointer.
  if (hasPixels)
    grey = cv::Mat(int(image.getHeight()), int(image.getWidth()), CV_8UC1,
                   const_cast<void*>(static_cast<const void*>(image.getPixels())));
  if (!detectorParameters) detectorParameters = cv::aruco::DetectorParameters::create();

  std::vector<DebugMark> marks;
  for (std::size_t i = 0; i < boards.size(); ++i) {
    CharucoBoard* board = boards[i];
    if (!board) continue;
    std::vector<ChessBoardCorner> corners;
    const std::size_t firstMark = marks.size();
    if (hasPixels) {
      const MarkerCornerPairs markerPairs = findMarkerCorners(grey, *board, detectorParameters);
      // A failure in either pass discards the board's corners, including those accepted by a
      // successful first pass.
      try {
        ChessBoardCornerResult r = detectChessBoardCorners(*board, image, markerPairs, settings);
        for (std::size_t k = 0; k < r.predictedCorners.size(); ++k)
          marks.push_back(DebugMark{r.predictedCorners[k].imagePoint, r.windowSizes[k], false});
        corners = std::move(r.corners);
        const std::size_t accepted = countValid(corners);
        // Pointless when no corner was accepted, since there is nothing new to fit, and when all
        // were, since none is missing.
        if (settings.reTrack && accepted != 0 && accepted != corners.size()) {
          MarkerCornerPairs pairs;
          // With a minimum of 6, four accepted corners are joined by the marker corners, while
          // eight are used alone.
          if (accepted < settings.minNbChessBoardCorners) pairs = markerPairs;
          for (const ChessBoardCorner& c : corners)
            if (c.valid) pairs.emplace_back(c.boardPoint, c.imagePoint);
          // Replaces the first result entirely, so a corner accepted before can also be lost here.
          corners = detectChessBoardCorners(*board, image, pairs, settings).corners;
        }
      } catch (const InternalError&) {
        // A homography that cannot be computed: the board is not detected.
        corners = undetectedCorners(*board);
      }
    } else {
      corners = undetectedCorners(*board);
    }
    // Any pending update has to happen before the results are written into the container, not
    // after.
    if (board->isCorrespondencesDirty()) board->updateCorrespondencies();
    Marker::CorrespondenceContainer& container = *board->getCorrespondences();
    for (std::size_t j = 0; j < corners.size() && j < container.size(); ++j) {
      HomgPointsCovCorrespondency& c = container[j];
      // Corner j = 4 of the board at i = 2 gets ID 2005.
      c.setID(uint32_t(1000 * i + 1 + j));
      c.setInlier(corners[j].valid);
      // Found and refined with pixel centres at integers; the board's
      // correspondences meet the SDK's intrinsics (centres at i + 0.5). The
      // corners of a board that was not found have no position, (0, 0).
      const HomgPoint2T<double>& p = corners[j].imagePoint;
      // Converting the placeholder would shift it to (0.5, 0.5) and make it look like a measured
      // point.
      const bool unplaced = !corners[j].valid && p.x() == 0.0 && p.y() == 0.0;
      c.set2DPoint(unplaced ? p : PixelCentres::fromOpenCv(p));
    }
    // The marks of this board take the corners' final acceptance.
    for (std::size_t k = firstMark; k < marks.size() && k - firstMark < corners.size(); ++k)
      marks[k].accepted = corners[k - firstMark].valid;
    const bool detected = countValid(corners) >= settings.minNbChessBoardCorners;
    // Both flags are set together, and collectCorrespondencies takes a marker's points only if
    // both are true.
    board->setDetected(detected);
    board->setInlier(detected);
  }

  // Any value other than zero, NaN included, requests the debug image; otherwise the result is
  // null.
  if (settings.debugImage != 0.0 || std::isnan(settings.debugImage)) return drawDebugImage(grey, image, marks);
  return nullptr;
}

}  // namespace KRV
