/*
 * Learns for each grid cell which grey values belong to a marker board, then turns later images
 * into a 0/1 mask. setParams has to come first: it sizes the classifiers, the masks and the cell
 * map that checkImage compares images with. train and classify project the outline with the board
 * pose, label pixels with cell numbers and hand each value to the classifier of its cell, while
 * classifyInterpolated works straight from the transform and blends neighbouring cells.
 * updateClassifiers relearns from the pixels the current mask accepts, so it depends on the mask
 * and cell map left by earlier calls.
 */
#include "aruco/chromaticmask.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <iostream>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "aruco/arucoerror.h"

namespace aruco {

namespace {

const char* const kUnit = "Source/Interfaces/OpenCV/aruco/chromaticmask";

// Cell numbers are bytes: index + 1 must fit.
constexpr unsigned long long kMaxCells = 255;

// Cell-map timing over every mask of the process.
std::atomic<int64_t> cellMapTicks{0};
std::atomic<int64_t> cellMapCalls{0};

// Closing is a dilation followed by an erosion, so it fills small holes and joins nearby pixels
// without growing the outer border. `in` and `out` may be the same matrix, as classify does.
void closeMask(const cv::Mat& in, cv::Mat& out) {
  const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3), cv::Point(-1, -1));
  cv::morphologyEx(in, out, cv::MORPH_CLOSE, element, cv::Point(-1, -1), 1);
}

}  // namespace

EMCellClassifier::EMCellClassifier(unsigned int budget) : sampleBudget(budget) {
  em = cv::ml::EM::create();
  em->setTermCriteria(cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 4, FLT_EPSILON));
  em->setClustersNumber(2);
  em->setCovarianceMatrixType(cv::ml::EM::COV_MAT_DIAGONAL);
  // At 0.5 each value passes the default threshold of 1e-4, so an untrained cell accepts
  // everything until a threshold of 0.5 or more is set.
  for (int v = 0; v < 256; ++v) {
    probability[v] = 0.5;
    histogram[v] = 0;
    inside[v] = probability[v] > probabilityThreshold;
  }
}

void EMCellClassifier::setProbabilityThreshold(double threshold) {
  probabilityThreshold = threshold;
  // A trained classifier keeps its `inside` table here; the new threshold takes effect at its next
  // successful train().
  if (trained_) return;
  for (int v = 0; v < 256; ++v) inside[v] = probability[v] > probabilityThreshold;
}

void EMCellClassifier::computeHistogram() {
  std::fill(std::begin(histogram), std::end(histogram), 0.0);
  static const double weights[5] = {1, 2, 3, 2, 1};
  for (unsigned char value : samples)
    for (int d = -2; d <= 2; ++d) {
      const int bin = value + d;
      // Bins beyond 0 and 255 are dropped: a sample of value 0 adds only 3, 2 and 1 to bins 0, 1
      // and 2. Dividing by the actual sum below makes up for the lost weight.
      if (bin >= 0 && bin < 256) histogram[bin] += weights[d + 2];
    }
  double sum = 0;
  for (double h : histogram) sum += h;
  if (sum > 0)
    for (double& h : histogram) h /= sum;
}

// With the default budget of 200 and samples of value 100 only, the shares 3/9, 2/9 and 1/9 become
// 66, 44 and 22 copies, 198 in total because of the truncation. The INT_MAX bound keeps the
// conversion to int defined for huge budgets.
std::vector<int> EMCellClassifier::sampleCounts() const {
  std::vector<int> counts(256);
  for (int v = 0; v < 256; ++v)
    counts[v] = static_cast<int>(std::min(histogram[v] * sampleBudget, static_cast<double>(INT_MAX)));
  return counts;
}

bool EMCellClassifier::train() {
  computeHistogram();
  const std::vector<int> counts = sampleCounts();
  long long total = 0;
  for (int c : counts) total += c;
  // Widely spread values can fail here however many samples there are: a flat histogram gives
  // 200/256, truncated to 0, for each value. `histogram` is already replaced by then, but the
  // model and its tables stay.
  if (total < 10) return false;
  // EM expects one sample per row. Training on the resampled histogram instead of the raw pixels
  // bounds the cost by the budget, whatever the size of the cell.
  cv::Mat column(static_cast<int>(total), 1, CV_64FC1);
  int row = 0;
  for (int v = 0; v < 256; ++v)
    for (int k = 0; k < counts[v]; ++k) column.at<double>(row++) = v;
  em->trainEM(column);
  cv::Mat value(1, 1, CV_64FC1);
  for (int v = 0; v < 256; ++v) {
    value.at<double>(0) = v;
    const cv::Vec2d result = em->predict2(value, cv::noArray());
    // predict2 returns the logarithm of the likelihood first, hence the exponential. Tabulating
    // all 256 values once leaves classification with a mere array lookup per pixel.
    probability[v] = std::exp(static_cast<float>(result[0]));
    inside[v] = probability[v] > probabilityThreshold;
  }
  trained_ = true;
  return true;
}

void ChromaticMask::setParams(unsigned int mc, unsigned int nc, double threshold, const CameraParameters& camParams,
                              const BoardConfiguration& config, float markerSize) {
  if (markerSize == -1 && config.mInfoType != BoardConfiguration::INFO_METERS) {
    std::cerr << "Invalid markersize in ChromaticMask::setParams" << std::endl;
    return;
  }
  // The scale comes from the first marker's first two corners.
  if (config.empty() || config[0].size() < 2) {
    std::cerr << "Invalid BoardConfiguration size in ChromaticMask::setParams" << std::endl;
    return;
  }
  // Both checks above come before any member is touched, and this access relies on the second one.
  const MarkerInfo& first = config[0];
  if (config.mInfoType == BoardConfiguration::INFO_METERS) {
    const cv::Point3f d = first[1] - first[0];
    markerSize = static_cast<float>(std::sqrt(static_cast<double>(d.x) * d.x + static_cast<double>(d.y) * d.y +
                                              static_cast<double>(d.z) * d.z));
  }
  cv::Point3f min = first[0], max = first[0];
  for (const MarkerInfo& info : config)
    for (const cv::Point3f& c : info) {
      if (c.x <= min.x && c.y <= min.y) min = c;
      if (c.x >= max.x && c.y >= max.y) max = c;
    }
  // Scale from configuration units to the unit of markerSize: a side of 100 units and a marker
  // size of 0.05 give 0.0005, so x = 200 becomes 0.1. The first two corners must differ in x, or
  // the division has no finite result.
  const float s = std::fabs(markerSize / (first[1].x - first[0].x));
  // The order of these corners has to match gridCorners in computeCellMap and
  // classifyInterpolated, which pair them by position. The second corner differs from the first in
  // y, so the grid's x axis runs along the board's y axis.
  const std::vector<cv::Point3f> outline = {{min.x * s, min.y * s, min.z},
                                            {min.x * s, max.y * s, 0},
                                            {max.x * s, max.y * s, max.z},
                                            {max.x * s, min.y * s, 0}};
  setParams(mc, nc, threshold, camParams, config, outline);
}

void ChromaticMask::setParams(unsigned int mc, unsigned int nc, double threshold, const CameraParameters& camParams,
                              const BoardConfiguration& config, const std::vector<cv::Point3f>& outline) {
  // Multiplied in 64 bits, because a 32-bit product could wrap past the check: 65536 x 65536 would
  // come out as 0.
  const unsigned long long cells = static_cast<unsigned long long>(mc) * nc;
  if (cells > kMaxCells) {
    std::cerr << "Invalid grid size in ChromaticMask::setParams" << std::endl;
    return;
  }
  // Each new classifier gets a model of its own (resize would copy one).
  if (classifiers.size() > cells) classifiers.erase(classifiers.begin() + static_cast<std::ptrdiff_t>(cells), classifiers.end());
  while (classifiers.size() < cells) classifiers.emplace_back(200);
  for (EMCellClassifier& classifier : classifiers) classifier.setProbabilityThreshold(threshold);
  cellsX = mc;
  cellsY = nc;
  probabilityThreshold = threshold;

  // Each cell lists itself and its neighbours on the lower-index side. With mc = 3, cell (1, 1)
  // gets 0, 1, 3 and 4, while cell (0, 0) gets only itself.
  cellCentres.clear();
  cellNeighbours.clear();
  for (unsigned int y = 0; y < nc; ++y)
    for (unsigned int x = 0; x < mc; ++x) {
      cellCentres.push_back(cv::Point2f(x + 0.5f, y + 0.5f));
      std::vector<int> neighbours;
      for (int ny = static_cast<int>(y) - 1; ny <= static_cast<int>(y); ++ny)
        for (int nx = static_cast<int>(x) - 1; nx <= static_cast<int>(x); ++nx)
          if (nx >= 0 && ny >= 0) neighbours.push_back(ny * static_cast<int>(mc) + nx);
      cellNeighbours.push_back(neighbours);
    }

  boardDetector.yPerpendicular = false;
  boardDetector.markerDetector.thresholdParam1 = 35;
  boardDetector.markerDetector.thresholdParam2 = 7;
  boardDetector.markerDetector.cornerMethod = MarkerDetector::LINES;
  boardDetector.configure(config, camParams, -1);

  objectCorners = outline;
  cameraParameters = camParams;

  const cv::Size size = cameraParameters.imageSize;
  // One sample per 2x2 block quarters the projection work: 640 x 480 pixels need 76800 samples.
  // With an odd size the last row or column has no sample and keeps cell number 0.
  pixelSamples.clear();
  for (int i = 0; i < size.height / 2; ++i)
    for (int j = 0; j < size.width / 2; ++j) pixelSamples.push_back(cv::Point2f(2.0f * j, 2.0f * i));

  // Must follow the assignment of cameraParameters, whose image size clearMask reads.
  clearMask();
  cellMap = cv::Mat::zeros(size.height, size.width, CV_8UC1);
}

void ChromaticMask::clearMask() {
  mask = cv::Mat::zeros(cameraParameters.imageSize.height, cameraParameters.imageSize.width, CV_8UC1);
}

void ChromaticMask::computeCellMap(const Board& board) {
  cv::projectPoints(objectCorners, board.rvec, board.tvec, cameraParameters.cameraMatrix,
                    cameraParameters.distorsionCoeff, imageCorners);
  // The 1 subtracted keeps the far edge inside the last cell: four cells of side 100 end at 399,
  // and 399 / 100 truncates to cell 3.
  const float gx = static_cast<float>(cellsX) * cellSize - 1;
  const float gy = static_cast<float>(cellsY) * cellSize - 1;
  const std::vector<cv::Point2f> gridCorners = {{0, 0}, {gx, 0}, {gx, gy}, {0, gy}};
  gridTransform = cv::getPerspectiveTransform(imageCorners, gridCorners);

  const int64_t start = cv::getTickCount();
  std::vector<cv::Point2f> transformed;
  if (!pixelSamples.empty()) cv::perspectiveTransform(pixelSamples, transformed, gridTransform);
  const int64_t elapsed = cv::getTickCount() - start;
  // fetch_add returns the value before the addition, so adding the own share again gives the total
  // including this call without a second read. The printed figure is the mean per call since the
  // process started.
  const int64_t ticks = cellMapTicks.fetch_add(elapsed) + elapsed;
  const int64_t calls = cellMapCalls.fetch_add(1) + 1;
  std::cout << "Time cc detection=" << static_cast<double>(ticks) / cv::getTickFrequency() * 1000.0 / calls
            << " milliseconds" << std::endl;

  for (size_t k = 0; k < transformed.size(); ++k) {
    const float u = transformed[k].x / cellSize;
    const float v = transformed[k].y / cellSize;
    // Number 0 means outside the board, hence the + 1: u = 2.4 and v = 1.7 with four cells per row
    // give 2 + 1 * 4 + 1 = 7. The range is tested before the casts, since converting a negative or
    // huge float to unsigned is undefined.
    unsigned char number = 0;
    if (u >= 0 && u < static_cast<float>(cellsX) && v >= 0 && v < static_cast<float>(cellsY))
      number = static_cast<unsigned char>(static_cast<unsigned>(u) + static_cast<unsigned>(v) * cellsX + 1);
    const int px = static_cast<int>(pixelSamples[k].x);
    const int py = static_cast<int>(pixelSamples[k].y);
    if (px + 1 >= cellMap.cols || py + 1 >= cellMap.rows) continue;
    cellMap.at<uchar>(py, px) = number;
    cellMap.at<uchar>(py, px + 1) = number;
    cellMap.at<uchar>(py + 1, px) = number;
    cellMap.at<uchar>(py + 1, px + 1) = number;
  }
}

// The cell map stands in for the expected size, as setParams allocates it at the camera's image
// size. The per-pixel loops index both matrices with the same coordinates and depend on this
// check.
void ChromaticMask::checkImage(const cv::Mat& image, const char* function) const {
  if (image.type() != CV_8UC1 || image.size() != cellMap.size())
    throwError(cv::Error::StsUnmatchedSizes, "the image must be 8-bit grey at the camera image size", function,
               kUnit);
}

void ChromaticMask::train(const cv::Mat& image, const Board& board) {
  computeCellMap(board);
  checkImage(image, "ChromaticMask::train");
  // Old samples are dropped, so the new models rest on this image and pose alone.
  for (EMCellClassifier& classifier : classifiers) classifier.samples.clear();
  for (int y = 0; y < image.rows; ++y)
    for (int x = 0; x < image.cols; ++x) {
      const unsigned char number = cellMap.at<uchar>(y, x);
      if (number != 0) classifiers[number - 1].addSample(image.at<uchar>(y, x));
    }
  for (EMCellClassifier& classifier : classifiers) classifier.train();
  // Records that a training pass ran; a cell with too few counts keeps its former tables, and its
  // own isTrained() tells whether it ever learned.
  trained = true;
}

void ChromaticMask::classify(const cv::Mat& image, const Board& board) {
  computeCellMap(board);
  checkImage(image, "ChromaticMask::classify");
  // The loop writes only the accepted pixels, so the rest must already be 0.
  clearMask();
  for (int y = 0; y < image.rows; ++y)
    for (int x = 0; x < image.cols; ++x) {
      const unsigned char number = cellMap.at<uchar>(y, x);
      if (number != 0 && classifiers[number - 1].inside[image.at<uchar>(y, x)]) mask.at<uchar>(y, x) = 1;
    }
  closeMask(mask, mask);
}

void ChromaticMask::classifyInterpolated(const cv::Mat& image, const Board& board) {
  checkImage(image, "ChromaticMask::classifyInterpolated");
  sampleMask = cv::Mat::zeros(cameraParameters.imageSize.height, cameraParameters.imageSize.width, CV_8UC1);
  cv::projectPoints(objectCorners, board.rvec, board.tvec, cameraParameters.cameraMatrix,
                    cameraParameters.distorsionCoeff, imageCorners);
  // Here one cell is one grid unit, so four cells span 0 to 3 and cellSize plays no part.
  // gridTransform therefore has a different scale after this method than after computeCellMap, and
  // cellMap is left as it was.
  const float gx = static_cast<float>(cellsX) - 1;
  const float gy = static_cast<float>(cellsY) - 1;
  const std::vector<cv::Point2f> gridCorners = {{0, 0}, {gx, 0}, {gx, gy}, {0, gy}};
  gridTransform = cv::getPerspectiveTransform(imageCorners, gridCorners);
  cv::Matx33f H;
  gridTransform.convertTo(H, CV_32F);

  const cv::Rect area = clipRectToImage(cv::boundingRect(imageCorners), image.size());
  int rowCount = 0;
  // Every second row is visited, and alternate visited rows start one column later: from (10, 20),
  // row 20 takes columns 10, 12, ... and row 22 takes 11, 13, .... The final closing fills the
  // gaps between accepted samples.
  for (int y = area.y; y < area.y + area.height; y += 2, ++rowCount)
    for (int x = area.x + rowCount % 2; x < area.x + area.width; x += 2) {
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      const float w = H(2, 0) * fx + H(2, 1) * fy + H(2, 2);
      const float u = (H(0, 0) * fx + H(0, 1) * fy + H(0, 2)) / w;
      const float v = (H(1, 0) * fx + H(1, 1) * fy + H(1, 2)) / w;
      // Integer parts toward zero of u + 0.5 and v + 0.5 within the grid;
      // tested in float first, as the values may be far out of int range.
      const float cu = u + 0.5f, cv_ = v + 0.5f;
      // Written as a negated conjunction so that NaN, which a zero w can produce, is rejected too.
      if (!(cu > -1.0f && cu < static_cast<float>(cellsX) && cv_ > -1.0f && cv_ < static_cast<float>(cellsY)))
        continue;
      const int cx = static_cast<int>(cu), cy = static_cast<int>(cv_);
      if (cx > static_cast<int>(cellsX) - 1 || cy > static_cast<int>(cellsY) - 1) continue;
      const unsigned char value = image.at<uchar>(y, x);
      float weighted = 0, weights = 0;
      // Away from the grid's rim, u lies between the centres of columns cx - 1 and cx, which is
      // why the neighbours are on the lower side. For u = v = 1.2 the cell is (1, 1); its own
      // centre is at distance 0.6 and weighs 1.96, the diagonal one at 1.4 weighs 0.36.
      for (int n : cellNeighbours[static_cast<size_t>(cy) * cellsX + cx]) {
        const cv::Point2f& centre = cellCentres[n];
        const float d = std::fabs(u - centre.x) + std::fabs(v - centre.y);
        const float weight = (2 - d) * (2 - d);
        weighted += weight * static_cast<float>(classifiers[n].probability[value]);
        weights += weight;
      }
      if (weights > 0 && weighted / weights > probabilityThreshold) sampleMask.at<uchar>(y, x) = 1;
    }
  closeMask(sampleMask, mask);
}

void ChromaticMask::updateClassifiers(const cv::Mat& image) {
  checkImage(image, "ChromaticMask::updateClassifiers");
  if (mask.size() != cellMap.size())
    throwError(cv::Error::StsUnmatchedSizes, "the mask must be at the camera image size",
               "ChromaticMask::updateClassifiers", kUnit);
  // Relies on the mask holding only 0 and 1: the product is then the cell number where the pixel
  // was accepted and 0 elsewhere.
  const cv::Mat accepted = cellMap.mul(mask);
  for (EMCellClassifier& classifier : classifiers) classifier.samples.clear();
  for (int y = 0; y < image.rows; ++y)
    for (int x = 0; x < image.cols; ++x) {
      const unsigned char number = accepted.at<uchar>(y, x);
      if (number != 0) classifiers[number - 1].addSample(image.at<uchar>(y, x));
    }
  // Cells with 50 samples or fewer keep their current model, so a mostly hidden cell is not
  // relearned from a handful of pixels.
  for (EMCellClassifier& classifier : classifiers)
    if (classifier.samples.size() > 50) classifier.train();
}

cv::Rect ChromaticMask::clipRectToImage(const cv::Rect& rect, cv::Size imageSize) {
  // In 64 bits: the rectangle may come from projections far outside the
  // image. One that leaves nothing inside it is empty and at the origin, so
  // that a loop over it neither runs nor steps past the int range from a
  // corner far to the right or below.
  const long long x = std::max(rect.x, 0), y = std::max(rect.y, 0);
  // For a 100 pixel wide image, x = 90 and width 20 give 100 - 90 = 10, while x = 150 gives -50
  // and ends in the empty rectangle.
  const long long width = std::min<long long>(imageSize.width, x + rect.width) - x;
  const long long height = std::min<long long>(imageSize.height, y + rect.height) - y;
  if (width <= 0 || height <= 0) return cv::Rect();
  return cv::Rect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(width), static_cast<int>(height));
}

}  // namespace aruco
