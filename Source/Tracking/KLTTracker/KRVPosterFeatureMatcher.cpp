/*
 * Matches ORB features between a poster and camera images, and rates how well a picture suits such
 * tracking. The constructor extracts the reference features once; each match call extracts those
 * of the camera image, keeps the unambiguous pairs and lifts the poster points into model space.
 * The rating is independent of the matcher object and combines three shares measured on a copy
 * resized to a width of 1000.
 */
#include "KLTTracker/KRVPosterFeatureMatcher.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <opencv2/imgproc.hpp>
#include <utility>

#include "Base/KRVLog.h"
#include "DataBases/KRVImageFunctions.h"
#include "ImageProcessing/KRVPixelCentres.h"

namespace KRV {

namespace {

constexpr const char* kSource = "Source/Tracking/KLTTracker/KRVPosterFeatureMatcher";
// Resized heights above this are refused: the row comparison grows with
// the square of the height.
constexpr uint64_t kMaxQualityHeight = 8 * 1000;

// The matrix borrows the image's pixels without copying, so the image must outlive it and the
// matrix must only be read. Rows are taken to follow each other without padding.
cv::Mat viewOf(const ImageGREY& image) {
  return cv::Mat(static_cast<int>(image.getHeight()), static_cast<int>(image.getWidth()), CV_8UC1,
                 const_cast<void*>(image.getData()));
}

}  // namespace

PosterFeatureMatcher::PosterFeatureMatcher(const ImageGREY& reference, int featureCount, int patchSize)
    : detector_(cv::ORB::create(featureCount, 1.3f, 10, patchSize, 0, 2, cv::ORB::HARRIS_SCORE, patchSize, 20)),
      matcher_(cv::DescriptorMatcher::create("BruteForce-Hamming")) {
  // An empty reference leaves the descriptors without rows, which match answers with an empty
  // result.
  if (reference.getPixelCount() == 0) return;
  detector_->detectAndCompute(viewOf(reference), cv::noArray(), referenceKeypoints_, referenceDescriptors_);
}

CorrespondencyContainerT<HomgPointsCorrespondency> PosterFeatureMatcher::match(const ImageGREY& image,
                                                                               const double* planeToModel,
                                                                               float ratio) const {
  CorrespondencyContainerT<HomgPointsCorrespondency> result;
  if (referenceDescriptors_.rows == 0 || image.getPixelCount() == 0) return result;
  std::vector<cv::KeyPoint> keypoints;
  cv::Mat descriptors;
  detector_->detectAndCompute(viewOf(image), cv::noArray(), keypoints, descriptors);
  if (keypoints.empty() || descriptors.rows == 0) return result;
  std::vector<std::vector<cv::DMatch>> lists;
  // The reference descriptors are the query side, so each list holds one reference feature's two
  // nearest camera features, and several lists may name the same camera feature.
  matcher_->knnMatch(referenceDescriptors_, descriptors, lists, 2);
  for (const auto& list : lists) {
    // With a ratio of 0.8, distances 30 and 40 pass (30 < 32) while 35 and 40 do not. Two equal
    // distances of 0 fail too, because the comparison is strict.
    if (list.size() < 2 || !(list[0].distance < ratio * list[1].distance)) continue;
    // ORB's keypoints have pixel centres at integers; the poster's plane and
    // the camera's intrinsics put them at i + 0.5.
    const cv::Point2f& r = referenceKeypoints_[static_cast<std::size_t>(list[0].queryIdx)].pt;
    const cv::Point2f& c = keypoints[static_cast<std::size_t>(list[0].trainIdx)].pt;
    const HomgPoint2d poster = PixelCentres::fromOpenCv(r.x, r.y);
    double X[4];
    // The poster lies in the plane z = 0, so the matrix's third column drops out.
    for (int row = 0; row < 4; ++row)
      X[row] = planeToModel[row * 4 + 0] * poster.x() + planeToModel[row * 4 + 1] * poster.y() +
               planeToModel[row * 4 + 3];
    HomgPointsCorrespondency correspondence(PixelCentres::fromOpenCv(c.x, c.y), HomgPoint3d(X[0], X[1], X[2], X[3]));
    correspondence.setState(2);
    result.push_back(correspondence);
  }
  return result;
}

double computePosterQuality(const Image& image) {
  ImageGREY grey;
  ImageFunctions::copyImage(image, grey);
  const uint64_t W = grey.getWidth(), H = grey.getHeight();
  if (W < 250 || H < 250 || grey.getPixelCount() == 0) return 0.0;
  const uint64_t height = H * 1000 / W;
  if (height == 0) return 0.0;
  if (height > kMaxQualityHeight) {
    KRV_LOG(LOG_WARNING, kSource,
            "computePosterQuality: a picture of %llu x %llu is too tall to rate (resized height %llu above %llu)\n",
            static_cast<unsigned long long>(W), static_cast<unsigned long long>(H),
            static_cast<unsigned long long>(height), static_cast<unsigned long long>(kMaxQualityHeight));
    return 0.0;
  }
  cv::Mat resized;
  cv::resize(viewOf(grey), resized, cv::Size(1000, static_cast<int>(height)), 0, 0, cv::INTER_LINEAR);

  std::vector<cv::KeyPoint> keypoints;
  cv::ORB::create()->detect(resized, keypoints);
  const uint64_t n = keypoints.size();
  if (n < 15) return 0.0;

  const uint64_t area = 1000 * height;
  // The cell side is chosen so that there is about one cell per keypoint. At height 750 with 500
  // keypoints: 750000 / 500 = 1500, whose root rounds down to 38, giving 26 x 19 = 494 cells.
  const auto cell = static_cast<uint64_t>(std::floor(std::sqrt(static_cast<double>(area / n))));
  const uint64_t nx = cell != 0 && cell <= 1000 ? 1000 / cell : 0;
  const uint64_t ny = cell != 0 ? height / cell : 0;
  const auto cells = static_cast<uint64_t>(static_cast<double>(nx * ny));
  if (cells == 0) return 0.0;

  std::map<std::pair<uint32_t, uint32_t>, int> occupied;
  cv::Mat canvas = cv::Mat::zeros(resized.size(), CV_8UC1);
  for (const cv::KeyPoint& k : keypoints) {
    const auto column = static_cast<uint32_t>(k.pt.x / static_cast<float>(cell));
    const auto row = static_cast<uint32_t>(k.pt.y / static_cast<float>(cell));
    // Only the number of distinct cells is used later, not the count within each.
    ++occupied[{column, row}];
    // Painting discs into one canvas makes overlapping neighbourhoods count once in the coverage.
    cv::circle(canvas, cv::Point(cvRound(k.pt.x), cvRound(k.pt.y)), static_cast<int>(k.size), cv::Scalar(255),
               cv::FILLED, cv::LINE_8);
  }

  std::vector<std::vector<cv::DMatch>> lists;
  // Each row of 1000 pixels serves as an 8000-bit descriptor. Its best match is at distance 0,
  // being itself or an identical row, so the second entry tells how far the nearest other row is;
  // 2000 differing bits are a quarter of the row.
  cv::DescriptorMatcher::create("BruteForce-Hamming")->knnMatch(resized, resized, lists, 2);
  uint64_t distinctRows = 0;
  for (const auto& list : lists)
    if (list.size() == 2 && list[1].distance >= 2000.0f) ++distinctRows;

  // The three shares are multiplied, so a single share of 0 makes the whole score 0.
  const double occupancy = static_cast<double>(occupied.size()) / static_cast<double>(cells);
  const double coverage = static_cast<double>(cv::countNonZero(canvas)) / static_cast<double>(area);
  const double distinct = static_cast<double>(distinctRows) / static_cast<double>(height);
  // Keypoints in partial cells at the edges can push occupancy above 1.
  return std::clamp(std::cbrt(occupancy * coverage * distinct), 0.0, 1.0);
}

}  // namespace KRV
