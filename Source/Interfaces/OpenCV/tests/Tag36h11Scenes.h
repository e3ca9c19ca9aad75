#pragma once

// Rendered scenes of boards of twelve tag36h11 markers (8 x 8 cells with the
// border, drawn by OpenCV's marker module) for comparing marker detectors:
// the cases clean, perspective (tilt up to 60 degrees), blur, noise, low
// contrast, small markers (24 px a side) and a horizontal illumination ramp,
// twenty images each at a given size, with their ground truth. Also the
// detectors compared: the marker detection action on a world of the same
// twelve codes, AprilTag and OpenCV's marker detection.

#include <apriltag/apriltag.h>
#include <apriltag/tag36h11.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <opencv2/aruco.hpp>
#include <opencv2/core.hpp>

#include "Actions/KRVActionPipe.h"
#include "DataBases/KRVDataSet.h"
#include "MarkerDetectScene.h"
#include "OpenCV/KRVOCVMarkerDetectAction.h"
#include "TestSupport/KRVTestMarkerScene.h"

namespace KRV::Testing {

enum class TagCase { Clean, Perspective, Blur, Noise, LowContrast, Small, Ramp, Dim };

inline const char* tagCaseName(TagCase c) {
  static const char* const names[] = {"clean", "perspective", "blur", "noise", "low contrast", "small", "ramp", "dim"};
  return names[static_cast<int>(c)];
}

inline const std::vector<int>& tagIds() {
  static const std::vector<int> ids{0, 7, 42, 101, 150, 213, 256, 301, 377, 420, 499, 586};
  return ids;
}

inline const cv::Ptr<cv::aruco::Dictionary>& tagDictionary() {
  static const cv::Ptr<cv::aruco::Dictionary> dictionary =
      cv::aruco::getPredefinedDictionary(cv::aruco::DICT_APRILTAG_36h11);
  return dictionary;
}

/// The twelve markers in rows of four, cells of 20 texels, `gapCells` white
/// cells between them and around the board.
inline MarkerBoard makeTagBoard(int gapCells) {
  return makeMarkerBoard(
      tagIds(),
      [](int id, int side) {
        cv::Mat marker;
        cv::aruco::drawMarker(tagDictionary(), id, side, marker, 1);
        return marker;
      },
      4, 8, 20, gapCells);
}

inline const MarkerBoard& tagBoard() {
  static const MarkerBoard board = makeTagBoard(2);
  return board;
}

/// The board seen by a pinhole camera (f = image width) at distance 1 with
/// `pixelsPerTexel` image pixels per texture pixel head-on, tilted by up to
/// maxTiltDegrees about a random axis in the board plane and turned by any roll.
inline cv::Matx33d tiltedBoardHomography(const MarkerBoard& board, cv::Size size, double pixelsPerTexel,
                                         double maxTiltDegrees, std::mt19937& rng) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double f = size.width;
  const double m = pixelsPerTexel / f;  // metres per texel
  const double tilt = unit(rng) * maxTiltDegrees * CV_PI / 180.0;
  const double axis = unit(rng) * 2 * CV_PI;
  const double roll = unit(rng) * 2 * CV_PI;
  cv::Matx33d tiltRotation, rollRotation;
  cv::Rodrigues(cv::Vec3d(std::cos(axis) * tilt, std::sin(axis) * tilt, 0), tiltRotation);
  cv::Rodrigues(cv::Vec3d(0, 0, roll), rollRotation);
  const cv::Matx33d R = rollRotation * tiltRotation;
  const double cu = 0.5 * (board.texture.cols - 1), cv_ = 0.5 * (board.texture.rows - 1);
  const cv::Vec3d t(0, 0, 1);
  const cv::Vec3d c0(R(0, 0) * m, R(1, 0) * m, R(2, 0) * m);
  const cv::Vec3d c1(R(0, 1) * m, R(1, 1) * m, R(2, 1) * m);
  const cv::Vec3d c2 = t - c0 * cu - c1 * cv_;
  const cv::Matx33d K(f, 0, 0.5 * (size.width - 1), 0, f, 0.5 * (size.height - 1), 0, 0, 1);
  const cv::Matx33d P(c0[0], c1[0], c2[0], c0[1], c1[1], c2[1], c0[2], c1[2], c2[2]);
  return K * P;
}

inline std::vector<MarkerScene> tagScenes(TagCase c, cv::Size size, int count = 20) {
  const bool hd = size.width > 1000;
  MarkerSceneOptions options;
  options.imageSize = size;
  options.cornerJitter = 0.1;
  options.maxRollDegrees = 180;
  options.boardFraction = 0.6;
  // Two samples a pixel suffice at 1080p and keep the rendering affordable.
  if (hd) options.supersampling = 2;
  switch (c) {
    case TagCase::Blur: options.blurSigma = hd ? 2.5 : 1.5; break;
    case TagCase::Noise: options.noiseSigma = 8; break;
    case TagCase::LowContrast: options.black = 80; options.white = 170; options.background = 125; break;
    case TagCase::Ramp: options.illuminationRamp = 0.7; break;
    // The clean scene at 0.45 of its brightness.
    case TagCase::Dim: options.black = 0; options.white = 115; options.background = 72; break;
    default: break;
  }
  const MarkerBoard& board = tagBoard();
  const double cellTexels = 20.0;
  std::mt19937 rng(1000u * static_cast<unsigned>(c) + static_cast<unsigned>(size.width));
  std::vector<MarkerScene> scenes;
  for (int i = 0; i < count; ++i) {
    cv::Matx33d H;
    if (c == TagCase::Perspective) {
      const double fit = std::min(0.5 * size.width / board.texture.cols, 0.5 * size.height / board.texture.rows);
      H = tiltedBoardHomography(board, size, fit, 60.0, rng);
    } else if (c == TagCase::Small) {
      H = tiltedBoardHomography(board, size, 3.0 / cellTexels, 20.0, rng);  // 8 cells of 3 px
    } else {
      H = randomBoardHomography(board, options, rng);
    }
    scenes.push_back(renderMarkerScene(board, H, options, rng));
  }
  return scenes;
}

/// The scenes the corner accuracy is measured on: the twelve markers with
/// 3-cell gaps, the board spanning 75% of the image with its corners moved
/// by up to 18% of its size (markers of about 80 px at 640 x 480 and 180 px
/// at 1080p), 4x supersampled, blur sigma 0.8 (1.2 at 1080p), noise sigma 4.
/// Unlike the perspective case (60 degree tilts, 60 px markers, whose
/// shortest sides shrink to 30 px), they keep the adaptive refinement window
/// at several pixels.
inline std::vector<MarkerScene> cornerAccuracyScenes(cv::Size size, int count = 20) {
  static const MarkerBoard board = makeTagBoard(3);
  MarkerSceneOptions options;
  options.imageSize = size;
  options.boardFraction = 0.75;
  options.cornerJitter = 0.18;
  options.blurSigma = size.width > 1000 ? 1.2 : 0.8;
  options.noiseSigma = 4;
  std::mt19937 rng(77u + static_cast<unsigned>(size.width));
  std::vector<MarkerScene> scenes;
  for (int i = 0; i < count; ++i) scenes.push_back(renderRandomMarkerScene(board, options, rng));
  return scenes;
}

/// Realistic scenes at 1920 x 1080: a dim print (black 12, white 96 on a
/// background of 60), blur sigma 1 and noise sigma 2, 2x supersampled; the
/// board is seen at a known pose by a pinhole camera (f = image width),
/// tilted by up to 45 degrees about a random axis and turned by any roll,
/// at distances that give markers of about 45 to 150 pixels a side head-on.
inline std::vector<MarkerScene> realisticScenes(int count = 20) {
  const cv::Size size(1920, 1080);
  MarkerSceneOptions options;
  options.imageSize = size;
  options.supersampling = 2;
  options.blurSigma = 1.0;
  options.noiseSigma = 2.0;
  options.black = 12;
  options.white = 96;
  options.background = 60;
  const MarkerBoard& board = tagBoard();
  const double markerTexels = 8 * 20.0;
  std::mt19937 rng(2024u);
  std::uniform_real_distribution<double> side(45.0, 150.0);
  std::vector<MarkerScene> scenes;
  for (int i = 0; i < count; ++i) {
    const double pixelsPerTexel = side(rng) / markerTexels;
    scenes.push_back(renderMarkerScene(board, tiltedBoardHomography(board, size, pixelsPerTexel, 45.0, rng), options, rng));
  }
  return scenes;
}

/// Markers of the scene whose four corners lie inside the image.
inline int visibleMarkers(const MarkerScene& scene) {
  int n = 0;
  for (const SceneMarker& m : scene.markers) n += m.inside ? 1 : 0;
  return n;
}

/// The marker detection action on a world of the twelve tag codes.
class ActionTagDetector {
 public:
  explicit ActionTagDetector(TagCase c, bool refine = false, bool adaptive = true, int window = 20) {
    for (int id : tagIds()) {
      cv::Mat drawing;
      cv::aruco::drawMarker(tagDictionary(), id, 80, drawing, 1);
      markers_.push_back(markerFromDrawing(drawing, 8));
    }
    scope_.dataSet->set("World", worldOf(markers_));
    AttributeManager& a = action_.getAttributes();
    if (c == TagCase::Ramp) {
      a.setAttributeS("ThresholdMethod", "ADPT_THRES");
      a.setAttributeS("ArucoParameter_1", "7");
      a.setAttributeS("ArucoParameter_2", "7");
    }
    a.setAttributeS("UseKrvCornerRefinement", refine ? "1" : "0");
    a.setAttributeS("UseAdaptiveRefinementSize", adaptive ? "1" : "0");
    a.setAttributeS("KrvRefinementWindow", std::to_string(window));
  }
  /// Sets one of the action's attributes.
  void set(const std::string& name, const std::string& value) { action_.getAttributes().setAttributeS(name, value); }
  /// Runs the action; the scene image is set up by `prepare`.
  void prepare(const cv::Mat& image) { scope_.dataSet->set("ImageRGB", greyImageOf(image)); }
  void run() { action_.apply(scope_); }
  std::vector<SceneDetection> detections() const {
    std::vector<SceneDetection> found;
    for (std::size_t i = 0; i < markers_.size(); ++i) {
      if (!markers_[i]->isDetected()) continue;
      SceneDetection d;
      d.id = tagIds()[i];
      const auto& c = markers_[i]->getCorrespondences()->elements();
      // The action's corners are in the SDK's convention (pixel centres at
      // half-integers); the scenes' truth has them at integers.
      for (int k = 0; k < 4; ++k) {
        const HomgPoint2d& p = c[static_cast<std::size_t>(k)].get2DPoint();
        d.corners[static_cast<std::size_t>(k)] =
            cv::Point2f(static_cast<float>(p.x() - 0.5), static_cast<float>(p.y() - 0.5));
      }
      found.push_back(d);
    }
    return found;
  }

 private:
  std::vector<std::shared_ptr<Marker>> markers_;
  ActionScope scope_{std::make_shared<DataSet>(), std::make_shared<ActionPipe>()};
  OCVMarkerDetectAction action_;
};

/// The action's settings for the realistic scenes: the adaptive threshold
/// over 23 x 23 pixels with the constant 7 (the dim print leaves a fixed
/// threshold nothing to separate) and the SDK's sub-pixel corner refinement
/// with the adaptive window; detection, corner fit and the rest keep the
/// action's defaults.
inline void configureForRealisticScenes(ActionTagDetector& detector) {
  detector.set("ThresholdMethod", "ADPT_THRES");
  detector.set("ArucoParameter_1", "23");
  detector.set("ArucoParameter_2", "7");
  detector.set("UseKrvCornerRefinement", "1");
  detector.set("UseAdaptiveRefinementSize", "1");
}

/// AprilTag's tag36h11 detector with its defaults but one thread.
class AprilTagDetector {
 public:
  AprilTagDetector() : family_(tag36h11_create()), detector_(apriltag_detector_create()) {
    apriltag_detector_add_family(detector_, family_);
    detector_->nthreads = 1;
    detector_->quad_decimate = 2.0f;
    detector_->refine_edges = 1;
  }
  ~AprilTagDetector() {
    apriltag_detector_destroy(detector_);
    tag36h11_destroy(family_);
  }
  AprilTagDetector(const AprilTagDetector&) = delete;
  AprilTagDetector& operator=(const AprilTagDetector&) = delete;

  zarray_t* detect(const cv::Mat& grey) {
    image_u8_t image{grey.cols, grey.rows, static_cast<int32_t>(grey.step[0]), grey.data};
    return apriltag_detector_detect(detector_, &image);
  }
  /// The detections in OpenCV's pixel convention (AprilTag puts pixel
  /// centres at half-integers), each with its corners in the cyclic order and
  /// direction closest to the scene's marker of that id: AprilTag numbers
  /// its corners from another starting corner.
  static std::vector<SceneDetection> toScene(zarray_t* detections, const MarkerScene& scene) {
    std::vector<SceneDetection> found;
    for (int i = 0; i < zarray_size(detections); ++i) {
      apriltag_detection_t* d = nullptr;
      zarray_get(detections, i, &d);
      std::array<cv::Point2f, 4> corners;
      for (int k = 0; k < 4; ++k)
        corners[static_cast<std::size_t>(k)] =
            cv::Point2f(static_cast<float>(d->p[k][0] - 0.5), static_cast<float>(d->p[k][1] - 0.5));
      SceneDetection best{d->id, corners};
      for (const SceneMarker& m : scene.markers) {
        if (m.id != d->id) continue;
        double bestError = 1e30;
        for (int dir = 0; dir < 2; ++dir)
          for (int shift = 0; shift < 4; ++shift) {
            std::array<cv::Point2f, 4> order;
            for (int k = 0; k < 4; ++k) {
              const int from = dir == 0 ? (k + shift) % 4 : (shift - k + 4) % 4;
              order[static_cast<std::size_t>(k)] = corners[static_cast<std::size_t>(from)];
            }
            const double e = meanCornerDistance(order, m.corners);
            if (e < bestError) {
              bestError = e;
              best.corners = order;
            }
          }
      }
      found.push_back(best);
    }
    apriltag_detections_destroy(detections);
    return found;
  }

 private:
  apriltag_family_t* family_;
  apriltag_detector_t* detector_;
};

/// OpenCV's marker detection of the tag36h11 dictionary.
inline std::vector<SceneDetection> detectWithOpenCV(const cv::Mat& grey, bool subpix) {
  const cv::Ptr<cv::aruco::DetectorParameters> parameters = cv::aruco::DetectorParameters::create();
  if (subpix) parameters->cornerRefinementMethod = cv::aruco::CORNER_REFINE_SUBPIX;
  std::vector<std::vector<cv::Point2f>> corners;
  std::vector<int> ids;
  cv::aruco::detectMarkers(grey, tagDictionary(), corners, ids, parameters);
  std::vector<SceneDetection> found;
  for (std::size_t k = 0; k < ids.size(); ++k)
    found.push_back({ids[k], {corners[k][0], corners[k][1], corners[k][2], corners[k][3]}});
  return found;
}

/// Detection rate, false detections and mean corner error over scenes.
struct TagTally {
  double detected = 0, visible = 0, falsePositives = 0, errorSum = 0;
  int images = 0;
  /// The mean corner error of every correct detection.
  std::vector<double> errors;
  /// Markers reaching out of the image are not counted: neither their
  /// detections nor their misses.
  void add(const MarkerScene& scene, const std::vector<SceneDetection>& detections) {
    std::vector<SceneDetection> counted;
    for (const SceneDetection& d : detections) {
      bool partial = false;
      for (const SceneMarker& m : scene.markers) partial = partial || (m.id == d.id && !m.inside);
      if (!partial) counted.push_back(d);
    }
    const SceneScore score = scoreDetections(scene, counted, &errors);
    detected += score.detected;
    falsePositives += score.falsePositives;
    errorSum += score.meanCornerError * score.detected;
    visible += visibleMarkers(scene);
    ++images;
  }
  double rate() const { return visible > 0 ? detected / visible : 0; }
  double meanError() const { return detected > 0 ? errorSum / detected : 0; }
  double medianError() const {
    if (errors.empty()) return 0;
    std::vector<double> sorted = errors;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    return sorted[sorted.size() / 2];
  }
};

}  // namespace KRV::Testing
