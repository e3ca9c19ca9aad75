#include "OpenCV/KRVOCVCornerRefinementAction.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <opencv2/imgproc.hpp>

#include "Base/KRVLog.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImageCvMat.h"
#include "Geometry/KRVGeometryContainer.h"
#include "ImageProcessing/KRVPixelCentres.h"
#include "ImageProcessing/KRVRefineCorner.h"
#include "ImageProcessing/KRVRefinementWindowSizes.h"
#include "Math/KRVCollineation.h"

namespace KRV {

namespace {

constexpr const char* kLogSource = "Source/Interfaces/OpenCV/KRVOCVCornerRefinementAction";

bool finite(const HomgPoint2T<double>& p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

}  // namespace

OCVCornerRefinementAction::OCVCornerRefinementAction() {
  initKey(0, "ImageGrey", "input image, in", KeyIn, "");
  initKey(1, "EstimatedCornersContainer",
          "CorrespondencyContainer of upscaled points which are checkerboard corners, inout", KeyIn, "");
  initKey(2, "CornersContainer", "CorrespondencyContainer of refined corners, out", KeyOut, "");
  initKey(3, "", "Geometry Container of rejected points, out", KeyOutOptional, "");
  AttributeManager& a = getAttributes();
  a.addPointerAttribute<double>("SquareSize", &squareSize_,
                                "sidelength of chessboard field in 3D reference coordinates");
  a.addPointerAttribute<bool>("UseKRVCornerRefinement", &useKRVCornerRefinement_,
                              "Use corner refinement version from Korvelle");
  a.addPointerAttribute<float>("CornernessThres", &cornernessThreshold_,
                               "Threshold for rejecting points \n (0.0=perfect checkerboard corner or homogeneous "
                               "region, 1.0=perfect edge)");
  a.addPointerAttribute<int32_t>("MinNbValidFeatures", &minValidFeatures_,
                                 "Minimum number of valid points necessary for correct refinement");
  a.addPointerAttribute<uint32_t>("MinimumRefinementWindowSize", &minimumWindowSize_,
                                  "If a refinement window is smaller than this size, the corresponding corner is "
                                  "rejected.");
  a.addPointerAttribute<double>("RefinementWindowSafetyFactor", &windowSafetyFactor_,
                                "Refinement window sizes are scaled down by this factor");
}

OCVCornerRefinementAction::~OCVCornerRefinementAction() = default;

bool OCVCornerRefinementAction::init(const ActionScope&) { return true; }

bool OCVCornerRefinementAction::apply(const ActionScope& scope) {
  DataSet& data = *scope.dataSet;
  const auto image = data.get<ImageGREY>(getKey(0));
  if (!image) {
    KRV_LOG(LOG_ERROR, kLogSource, "OCVCornerRefinementAction::apply: No input image with key \"%s\" found\n",
            getKey(0).c_str());
    return false;
  }
  DataBase::ScopedReadLock imageLock(*image);
  if (image->getWidth() == 0 || image->getHeight() == 0) {
    KRV_LOG(LOG_WARNING, kLogSource, "OCVCornerRefinementAction::apply: Input image is empty \"%s\"\n",
            getKey(0).c_str());
    return true;
  }
  const auto estimated = data.getOrCreate<Container>(getKey(1));
  const auto refined = data.getOrCreate<Container>(getKey(2));
  DataBase::ScopedWriteLock refinedLock(*refined);
  if (estimated != refined) {
    DataBase::ScopedReadLock estimatedLock(*estimated);
    refined->DataBase::operator=(*estimated);
    refined->elements() = estimated->elements();
  }
  // The geometry container holds shared primitives: emptying the list
  // releases them.
  std::shared_ptr<GeometryContainer> rejected;
  std::unique_ptr<DataBase::ScopedWriteLock> rejectedLock;
  if (!getKey(3).empty()) {
    rejected = data.getOrCreate<GeometryContainer>(getKey(3));
    rejectedLock = std::make_unique<DataBase::ScopedWriteLock>(*rejected);
    rejected->getData().clear();
  }
  refineCorners(*refined, rejected.get(), *image);
  return true;
}

void OCVCornerRefinementAction::refineCorners(Container& corners, GeometryContainer* rejectedPoints,
                                              const ImageGREY& image) {
  const std::size_t n = corners.size();
  if (n < 4) return;
  if (rejectedPoints) rejectedPoints->getData().clear();

  std::vector<HomgPoint2T<double>> points;
  points.reserve(n);
  // The refiners sample pixel (u, v) at the position u, v (OpenCV's
  // convention); the container holds the SDK's (centres at i + 0.5).
  for (const auto& c : corners) points.push_back(PixelCentres::toOpenCv(c.get2DPoint()));
  const std::vector<uint32_t> sizes = computeWindowSizes(corners, image);
  std::vector<bool> rejected(n, false);
  if (useKRVCornerRefinement_) {
    refineWithRefineCorner(image, points, rejected, sizes);
  } else {
    refineWithCornerSubPix(image, points, sizes);
  }

  for (std::size_t i = 0; i < n; ++i) {
    if (!rejected[i] && (std::isnan(points[i].x()) || std::isnan(points[i].y()))) rejected[i] = true;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!rejected[i] && sizes[i] < minimumWindowSize_) rejected[i] = true;
  }
  // Corners closer than the smallest window in both directions would share
  // their windows: both go, whether rejected already or not.
  const double m = minimumWindowSize_;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      if (std::abs(points[i].x() - points[j].x()) < m && std::abs(points[i].y() - points[j].y()) < m) {
        rejected[i] = rejected[j] = true;
      }
    }
  }

  const auto kept = static_cast<int64_t>(std::count(rejected.begin(), rejected.end(), false));
  if (kept < minValidFeatures_) return;  // the unrefined copy stays

  // Survivors move up in order; their id is their position in the input.
  auto& elements = corners.elements();
  std::size_t cursor = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (rejected[i]) continue;
    if (cursor != i) elements[cursor] = elements[i];
    HomgPointsCovCorrespondency& c = elements[cursor];
    c.set2DPoint(PixelCentres::fromOpenCv(points[i]));
    c.setInlier(true);
    c.setID(static_cast<uint32_t>(i));
    ++cursor;
  }
  elements.resize(cursor);
}

std::vector<uint32_t> OCVCornerRefinementAction::computeWindowSizes(const Container& corners,
                                                                    const ImageGREY& image) const {
  std::vector<HomgPoint2T<double>> imagePoints, planePoints, finiteImagePoints, finitePlanePoints;
  for (const auto& c : corners) {
    imagePoints.push_back(c.get2DPoint());
    planePoints.emplace_back(c.get3DPoint().x(), c.get3DPoint().y(), 1.0);
    if (finite(imagePoints.back()) && finite(planePoints.back())) {
      finiteImagePoints.push_back(imagePoints.back());
      finitePlanePoints.push_back(planePoints.back());
    }
  }
  // A corner without a finite position would spoil the homography of all
  // the others; it gets no window (size 0) and is rejected.
  const Collineation h = Collineation::solve(finitePlanePoints, finiteImagePoints, true);
  // The board's outer squares reach one square beyond its outer inner
  // corners, so the margin about the corners' box is one square side (with
  // the board in units of squares, the default, that is 1).
  return computeRefinementWindowSizes(imagePoints, static_cast<uint32_t>(image.getWidth()),
                                      static_cast<uint32_t>(image.getHeight()), planePoints, h, {}, squareSize_,
                                      windowSafetyFactor_, squareSize_);
}

void OCVCornerRefinementAction::refineWithCornerSubPix(const ImageGREY& image,
                                                       std::vector<HomgPoint2T<double>>& points,
                                                       const std::vector<uint32_t>& sizes) const {
  if (points.size() < 4) return;
  const uint32_t largest = std::max(*std::max_element(sizes.begin(), sizes.end()), minimumWindowSize_);
  // OpenCV takes the window as int; larger values are refused by OpenCV
  // itself, whose exception leaves the action.
  const int w = static_cast<int>(std::min<uint32_t>(largest, INT_MAX));
  // Only points within reach of OpenCV's integer pixel offsets go to it;
  // the others (not finite, or farther than 2^30 px) stay as they are and
  // fall to the position or window tests.
  constexpr double kReach = 1073741824.0;
  std::vector<cv::Point2f> corners;
  std::vector<std::size_t> indices;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double x = points[i].x(), y = points[i].y();
    if (!(std::abs(x) <= kReach && std::abs(y) <= kReach)) continue;
    corners.emplace_back(static_cast<float>(x), static_cast<float>(y));
    indices.push_back(i);
  }
  if (corners.empty()) return;
  cv::cornerSubPix(imageToCvMat(image), corners, cv::Size(w, w), cv::Size(-1, -1),
                   cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, 0.1));
  for (std::size_t k = 0; k < indices.size(); ++k)
    points[indices[k]] = HomgPoint2T<double>(corners[k].x, corners[k].y, 1.0);
}

void OCVCornerRefinementAction::refineWithRefineCorner(const ImageGREY& image,
                                                       std::vector<HomgPoint2T<double>>& points,
                                                       std::vector<bool>& rejected,
                                                       const std::vector<uint32_t>& sizes) const {
  rejected.assign(points.size(), false);
  if (points.size() < 4) return;
  for (std::size_t i = 0; i < points.size(); ++i) {
    RefineCorner refiner(sizes[i], sizes[i]);
    const bool ok = refiner.FindCornerSubPix(image, points[i], sizes[i]);
    const float cornerness = refiner.ComputeCornerness(image, points[i]);
    // A NaN cornerness (a flat window) does not reject.
    rejected[i] = !ok || cornerness > cornernessThreshold_;
  }
}

}  // namespace KRV
