/*
 * Finds the world's markers in an image with ArUco and writes their corners back into the world.
 * apply first resets the markers and builds a dictionary from their codes, installs it in the
 * decoder shared through static functions, and runs the detector on a view of the image's own
 * pixels. An id that comes back is an index into the collected marker list, through which the
 * corners, refined on request for grey images, reach the marker's correspondences. The outlines of
 * accepted and rejected squares go to separate geometry containers. The decoder mutex must be held
 * from loading the dictionary until detection ends, and the image view must live until the last
 * corner is refined.
 */
#include "OpenCV/KRVOCVMarkerDetectAction.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <opencv2/core.hpp>

#include "Base/KRVLog.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImage.h"
#include "Geometry/KRVGeometryContainer.h"
#include "Geometry/KRVPoint.h"
#include "Geometry/KRVPolygon.h"
#include "ImageProcessing/KRVPixelCentres.h"
#include "ImageProcessing/KRVRefineCorner.h"
#include "Marker/KRVEntriesOfType.h"
#include "Marker/KRVMarker.h"
#include "TrackingFramework/Base/KRVTrackedObject.h"
#include "TrackingFramework/Base/KRVWorld.h"
#include "aruco/cameraparameters.h"
#include "aruco/codedictionary.h"
#include "aruco/dictionarymarkerdecoder.h"
#include "aruco/markerdetector.h"

namespace KRV {

namespace {

constexpr const char* kLogSource = "Source/Interfaces/OpenCV/KRVOCVMarkerDetectAction";
constexpr const char* kDebugImageKey = "ArucoBinarizedImageDebug";
// Below three cells a side the grid has no code inside its border: an empty
// code would be read from every dark quadrilateral of the image.
constexpr int32_t kMinMarkerSamples = 3;

// The markers of the world's tracked objects, in key order, with their codes
// (the inner cells of the grid, row by row). The two lists stay aligned: a
// dictionary position the decoder returns is an index into `markers`.
struct KnownMarkers {
  std::vector<std::shared_ptr<Marker>> markers;
  aruco::CodeDictionary dictionary;
};

// Drops the one-cell border and numbers the inner cells row by row. For 6 samples n is 4, and grid
// cell (2, 3) has i = 1, j = 2 and so becomes bit 1 * 4 + 2 = 6. The caller must have ruled out
// fewer than kMinMarkerSamples samples, since below 2 the unsigned side would wrap around.
aruco::RotatedBitCode codeOf(const Marker& marker) {
  const int32_t s = marker.getMarkerSamples();
  const uint32_t n = static_cast<uint32_t>(s - 2);
  aruco::RotatedBitCode code(n);
  for (int32_t i = 0; i < s - 2; ++i)
    for (int32_t j = 0; j < s - 2; ++j)
      code.set(static_cast<uint32_t>(i) * n + static_cast<uint32_t>(j), marker.getCell(i + 1, j + 1) > 0, true);
  return code;
}

KnownMarkers collectKnownMarkers(const World& world) {
  KnownMarkers known;
  for (const auto& [objectKey, object] : entriesOfType<TrackedObject>(world)) {
    for (const auto& [markerKey, marker] : entriesOfType<Marker>(*object)) {
      // Done before the checks below, so markers that are then skipped also lose their earlier
      // detection state.
      marker->resetDetection();
      const int32_t samples = marker->getMarkerSamples();
      if (samples < kMinMarkerSamples) {
        KRV_LOG(LOG_WARNING, kLogSource,
                "OCVMarkerDetectAction::apply: Marker %s.%s has %d code cells a side, fewer than %d. It is not "
                "detected.\n",
                objectKey.c_str(), markerKey.c_str(), samples, kMinMarkerSamples);
        continue;
      }
      // The canonical image and the decoder follow the first marker's code
      // side: a marker of another side could never be read.
      if (!known.markers.empty() && samples != known.markers.front()->getMarkerSamples()) {
        KRV_LOG(LOG_WARNING, kLogSource,
                "OCVMarkerDetectAction::apply: Marker %s.%s has %d code cells a side, the first marker %d. It is "
                "not detected.\n",
                objectKey.c_str(), markerKey.c_str(), samples, known.markers.front()->getMarkerSamples());
        continue;
      }
      // Code and marker are pushed together, after both skips; a push to just one list would shift
      // the index of each later marker.
      known.dictionary.codes.push_back(codeOf(*marker));
      known.markers.push_back(marker);
    }
  }
  known.dictionary.tau0 = 0;
  return known;
}

// The write lock covers the clearing alone and is gone on return, so callers lock the container
// again before they add to it.
std::shared_ptr<GeometryContainer> clearedContainer(DataSet& data, const std::string& key) {
  auto container = data.getOrCreate<GeometryContainer>(key);
  DataBase::ScopedWriteLock lock(*container);
  container->getData().clear();
  return container;
}

// The image under key 0 as an 8-bit OpenCV view over its own pixels, with
// the image kept alive and read-locked for the caller.
struct ImageView {
  std::shared_ptr<Image> image;
  std::shared_ptr<ImageGREY> grey;
  // Declared after the pointers and therefore destroyed before them: the lock is released while
  // the image it refers to is still held. The matrix does not own its pixels and must not be used
  // beyond the life of this view.
  std::unique_ptr<DataBase::ScopedReadLock> lock;
  cv::Mat mat;
};

ImageView viewImage(DataSet& data, const std::string& key) {
  ImageView view;
  // An RGB image leaves `grey` null, which apply uses to tell that the SDK's refiner cannot run.
  // An entry of neither type leaves `image` null.
  if (auto rgb = data.get<ImageRGB>(key)) {
    view.lock = std::make_unique<DataBase::ScopedReadLock>(*rgb);
    // An image without pixels gives an empty matrix but still sets `image`, so it does not count
    // as missing. No row step is passed to the matrix, so rows must follow each other without
    // padding.
    if (rgb->getPixels())
      view.mat = cv::Mat(static_cast<int>(rgb->getHeight()), static_cast<int>(rgb->getWidth()), CV_8UC3,
                         static_cast<void*>(rgb->getPixels()));
    view.image = std::move(rgb);
  } else if (auto grey = data.get<ImageGREY>(key)) {
    view.lock = std::make_unique<DataBase::ScopedReadLock>(*grey);
    if (grey->getPixels())
      view.mat = cv::Mat(static_cast<int>(grey->getHeight()), static_cast<int>(grey->getWidth()), CV_8UC1,
                         static_cast<void*>(grey->getPixels()));
    view.grey = grey;
    view.image = std::move(grey);
  }
  return view;
}

void storeDebugImage(DataSet& data, const cv::Mat& thresholded) {
  auto debug = data.getOrCreate<ImageGREY>(kDebugImageKey);
  DataBase::ScopedWriteLock lock(*debug);
  debug->allocate(static_cast<unsigned>(thresholded.cols), static_cast<unsigned>(thresholded.rows));
  // The debug image already has its new size here; for another pixel type it is left without
  // copied content.
  if (debug->getWidth() == 0 || debug->getHeight() == 0 || thresholded.type() != CV_8UC1) return;
  // The copy below moves one block, so a matrix with gaps between its rows is first cloned into a
  // continuous one. With one byte per pixel, total() is also the byte count.
  const cv::Mat source = thresholded.isContinuous() ? thresholded : thresholded.clone();
  std::memcpy(debug->getPixels(), source.data, source.total());
}

}  // namespace

OCVMarkerDetectAction::OCVMarkerDetectAction() {
  initKey(0, "ImageRGB", "The image to detect markers in (RGB or GREY).", KeyIn, "");
  initKey(1, "World", "The world to get Markers from and write the correspondencies to.", KeyInOut, "");
  initKey(2, "Camera", "The camera to use in marker detection", KeyIn, "");
  initKey(3, "", "Squares of detected markers out.", KeyOut, "");
  initKey(4, "", "Squares for which no valid id was found", KeyOutOptional, "");

  // The ids are ArUco's own constants because apply hands the selected id to the detector
  // unchanged; the names are what the attribute shows.
  cornerRefinementMethod_.add(aruco::MarkerDetector::LINES, "LINES", "Use regression lines for corner refinement");
  cornerRefinementMethod_.add(aruco::MarkerDetector::SUBPIX, "SUBPIX", "Subpixel minimization for corner refinement");
  cornerRefinementMethod_.add(aruco::MarkerDetector::HARRIS, "HARRIS",
                              "Maximum Harris value (?) for corner refinement");
  cornerRefinementMethod_.set(aruco::MarkerDetector::LINES);
  thresholdMethod_.add(aruco::MarkerDetector::FIXED_THRES, "FIXED_THRES", "Fixed threshold");
  thresholdMethod_.add(aruco::MarkerDetector::ADPT_THRES, "ADPT_THRES", "Adaptive threshold");
  thresholdMethod_.add(aruco::MarkerDetector::CANNY, "CANNY", "Canny image");
  thresholdMethod_.set(aruco::MarkerDetector::FIXED_THRES);

  AttributeManager& a = getAttributes();
  a.addPointerAttribute<bool>("ComputeDebugImg", &computeDebugImage_,
                              "Puts Aruco binarized image into dataset (key='ArucoBinarizedImageDebug')");
  a.addPointerAttribute<Enum>("CornerRefinementMethod", &cornerRefinementMethod_, "");
  a.addPointerAttribute<Enum>("ThresholdMethod", &thresholdMethod_, "");
  a.addPointerAttribute<double>("ArucoParameter_1", &arucoParameter1_,
                                "Either half width of refinement window size (SUBPIX) or threshold for image "
                                "binarization");
  a.addPointerAttribute<double>("ArucoParameter_2", &arucoParameter2_,
                                "Another tunig parameter for Aruco Marker detection");
  a.addPointerAttribute<float>("MinSize", &minSize_, "Minimum size of the marker as fraction of the image size");
  a.addPointerAttribute<float>("MaxSize", &maxSize_, "Maximum size of the marker as fraction of the image size");
  a.addPointerAttribute<bool>("UseKrvCornerRefinement", &useKrvCornerRefinement_,
                              "Use the corner refinement of Korvelle");
  a.addPointerAttribute<uint32_t>("KrvRefinementWindow", &krvRefinementWindow_,
                                  "Window for Korvelle-Corner-Refinement");
  a.addPointerAttribute<bool>("UseAdaptiveRefinementSize", &useAdaptiveRefinementSize_,
                              "Adjusts the refinement window according to the size of the marker in the image");
}

OCVMarkerDetectAction::~OCVMarkerDetectAction() = default;

bool OCVMarkerDetectAction::init(const ActionScope&) { return true; }

// Derives the half window from the shortest distance between two corners, diagonals included, so a
// strongly foreshortened marker gets a window that fits its narrow side. Fewer than two corners
// leave `shortest` at its huge start value, which ends as 0. Callers take 0 as no refinement.
uint32_t OCVMarkerDetectAction::adaptiveRefinementWindow(const std::vector<float>& xs, const std::vector<float>& ys) {
  double shortest = std::numeric_limits<double>::max();
  const std::size_t n = std::min(xs.size(), ys.size());
  for (std::size_t a = 0; a < n; ++a)
    for (std::size_t b = a + 1; b < n; ++b) {
      const double dx = static_cast<double>(xs[a] - xs[b]);
      const double dy = static_cast<double>(ys[a] - ys[b]);
      // A NaN distance compares false and so never replaces the current shortest one.
      shortest = std::min(shortest, std::sqrt(dx * dx + dy * dy));
    }
  // A shortest side of 100 px gives floor(8.33) = 8, one of 60 px gives 5 and one of 11 px gives
  // 0.
  const double r = std::floor(shortest / 12.0);
  // Far beyond any refiner's reach (and for NaN corners): no window at all.
  if (!(r >= 0.0 && r <= static_cast<double>(RefineCorner::kMaxHalfSize))) return 0;
  return static_cast<uint32_t>(r);
}

bool OCVMarkerDetectAction::apply(const ActionScope& scope) {
  DataSet& data = *scope.dataSet;
  const auto world = data.get<World>(getKey(1));
  if (!world) {
    KRV_LOG(LOG_ERROR, kLogSource, "KRVOCVMarkerDetectAction::apply: No world supplied. Exiting.\n");
    return true;
  }
  // Emptied before the remaining early returns, so a run without known markers or without an image
  // does not keep the squares of the run before.
  const auto squares = clearedContainer(data, getKey(3));

  KnownMarkers known = collectKnownMarkers(*world);
  if (known.markers.empty()) {
    KRV_LOG(LOG_DEBUG, kLogSource, "OCVMarkerDetectAction::apply: No markers found in world. Exiting.\n");
    return true;
  }

  aruco::MarkerDetector detector;
  std::vector<aruco::Marker> found;
  ImageView view;
  bool refine = false;
  {
    // The dictionary stays installed from here to the end of detection.
    std::lock_guard<std::recursive_mutex> decoderLock(aruco::DictionaryMarkerDecoder::getMutex());
    aruco::DictionaryMarkerDecoder::loadDictionary(known.dictionary, 0.0f);
    // front() exists because the marker list is not empty, and its side holds for the whole
    // dictionary, since collectKnownMarkers admits one side length.
    const int cells = static_cast<int>(known.dictionary.codes.front().getSide());

    // Assigned to a variable outside this block because the refiner reads the grey pixels, still
    // under the read lock, after the decoder mutex is released.
    view = viewImage(data, getKey(0));
    if (!view.image) {
      KRV_LOG(LOG_ERROR, kLogSource, "OCVMarkerDetectAction::apply: No image found in %s. Exiting.\n",
              getKey(0).c_str());
      return true;
    }
    refine = useKrvCornerRefinement_;
    if (refine && !view.grey) {
      KRV_LOG(LOG_WARNING, kLogSource,
              "OCVMarkerDetectAction:: Krv-CornerRefinemen only applicable on Grey-valued images!\n");
      refine = false;
    }

    detector.markerIdReader = &aruco::DictionaryMarkerDecoder::detect;
    detector.thresholdParam1 = arucoParameter1_;
    detector.thresholdParam2 = arucoParameter2_;
    detector.cornerMethod = cornerRefinementMethod_.getId();
    detector.thresholdMethod = thresholdMethod_.getId();
    // Adding the border back gives 8 px per grid cell in the canonical image: 6 samples have 4
    // inner cells, hence 8 * (4 + 2) = 48 px a side.
    detector.setWarpSize(8 * (cells + 2));
    detector.setMinMaxSize(minSize_, maxSize_);
    // Empty camera parameters and a marker length of -1 leave out ArUco's pose estimation; ids and
    // image corners are what the code below needs.
    detector.detect(view.mat, found, aruco::CameraParameters(), -1.0f, false);
  }

  if (computeDebugImage_) storeDebugImage(data, detector.thresholdedImage);

  {
    DataBase::ScopedWriteLock squaresLock(*squares);
    for (const aruco::Marker& detected : found) {
      // The id indexes the marker list directly, so negative ids and those past its end are
      // dropped first. Should an id occur twice, the later detection overwrites the
      // correspondences, while both add a square.
      if (detected.id < 0 || static_cast<std::size_t>(detected.id) >= known.markers.size()) continue;
      Marker& marker = *known.markers[static_cast<std::size_t>(detected.id)];
      auto polygon = std::make_shared<Polygon>();
      std::vector<float> xs, ys;
      for (const cv::Point2f& corner : detected) {
        xs.push_back(corner.x);
        ys.push_back(corner.y);
      }
      uint32_t window = 0;
      // The window is chosen once per marker, from the detected corners, before any of them is
      // moved by the refinement.
      if (refine) window = useAdaptiveRefinementSize_ ? adaptiveRefinementWindow(xs, ys) : krvRefinementWindow_;
      for (std::size_t k = 0; k < detected.size(); ++k) {
        HomgPoint2T<double> p(static_cast<double>(detected[k].x), static_cast<double>(detected[k].y), 1.0);
        // The refiner needs a half window of at least one pixel; a marker
        // below 12 px (or a window of 0) keeps its detected corners. A
        // refused refinement leaves p as it was.
        if (refine && window > 0) {
          RefineCorner refiner(window, window);
          refiner.FindCornerSubPix(*view.grey, p, window);
        }
        // Detector and refiner put pixel centres at integers; the marker's
        // correspondences meet the SDK's intrinsics (centres at i + 0.5).
        p = PixelCentres::fromOpenCv(p);
        // Pending updates come first, so the points are written into the current correspondences
        // and not into ones due to be rebuilt.
        if (marker.isCorrespondencesDirty()) marker.updateCorrespondencies();
        auto& correspondences = *marker.getCorrespondences();
        // Corner k belongs to correspondence k, so both must keep the same order. Corners beyond
        // the end of the list still go into the polygon.
        if (static_cast<std::size_t>(correspondences.size()) > k) correspondences.elements()[k].set2DPoint(p);
        polygon->addPoint(Point(Primitive::Coordinates{p.x() / p.w(), p.y() / p.w()}));
      }
      marker.setDetected(true);
      marker.setInlier(true);
      squares->push_back(std::move(polygon));
    }
  }

  // This container is emptied only now, after the detected squares were written. Keys 3 and 4 must
  // therefore name different containers, or the squares would be lost. The early returns above
  // leave its content as it was.
  if (!getKey(4).empty()) {
    const auto rejected = clearedContainer(data, getKey(4));
    DataBase::ScopedWriteLock rejectedLock(*rejected);
    for (const auto& corners : detector.rejectedCandidates) {
      auto polygon = std::make_shared<Polygon>();
      polygon->setColor(1.0f, 0.5f, 0.0f);
      // Rejected corners come straight from the detector, without the SDK's refinement, and get
      // the offset here to match the convention of the detected squares.
      for (const cv::Point2f& c : corners)
        polygon->addPoint(Point(static_cast<double>(c.x) + PixelCentres::kOpenCvOffset,
                                static_cast<double>(c.y) + PixelCentres::kOpenCvOffset, 0.0, 1.0));
      rejected->push_back(std::move(polygon));
    }
  }
  return true;
}

}  // namespace KRV
