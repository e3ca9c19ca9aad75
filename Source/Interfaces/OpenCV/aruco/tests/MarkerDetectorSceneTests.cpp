// The detector with its built-in reader on rendered scenes of the original
// marker family, side by side with OpenCV's marker detection, which knows the
// same codes.

#include <gtest/gtest.h>

#include <random>

#include <opencv2/aruco.hpp>

#include "TestSupport/KRVTestMarkerScene.h"
#include "aruco/markerdetector.h"

namespace {

using KRV::Testing::MarkerBoard;
using KRV::Testing::MarkerSceneOptions;

// The detector drops markers with a corner within 2.5 % of the image size
// from the border (OpenCV keeps them): only markers clear of that band are
// compared.
bool awayFromBorder(const std::vector<cv::Point2f>& corners, cv::Size size) {
  const aruco::MarkerDetector defaults;
  const int minX = static_cast<int>(size.width * defaults.borderDistance) + 1;
  const int minY = static_cast<int>(size.height * defaults.borderDistance) + 1;
  for (const cv::Point2f& p : corners)
    if (p.x < minX || p.y < minY || p.x > size.width - minX || p.y > size.height - minY) return false;
  return true;
}

struct SizeCase {
  cv::Size size;
  double blur;
};

TEST(MarkerDetectorScenes, BuiltInReaderFindsOpenCVsIdsWithTheSameCornerOrder) {
  const cv::Ptr<cv::aruco::Dictionary> dictionary = cv::aruco::getPredefinedDictionary(cv::aruco::DICT_ARUCO_ORIGINAL);
  const KRV::Testing::MarkerDrawer draw = [&](int id, int side) {
    cv::Mat marker;
    cv::aruco::drawMarker(dictionary, id, side, marker, 1);
    return marker;
  };
  std::mt19937 rng(20261219);
  const cv::Ptr<cv::aruco::DetectorParameters> parameters = cv::aruco::DetectorParameters::create();

  for (const SizeCase& sizeCase : {SizeCase{{640, 480}, 0.8}, SizeCase{{1920, 1080}, 1.2}}) {
    SCOPED_TRACE(sizeCase.size);
    MarkerSceneOptions options;
    options.imageSize = sizeCase.size;
    options.blurSigma = sizeCase.blur;
    options.maxRollDegrees = 180;
    int ours = 0, theirs = 0, visible = 0, falsePositives = 0;
    double errorSum = 0;
    for (int scene = 0; scene < 8; ++scene) {
      // Id 1023 reads upright in two orientations, so its corner order is
      // not defined; the boards leave it out.
      const std::vector<int> ids = KRV::Testing::randomDistinctIds(12, 1022, rng);
      const MarkerBoard board = KRV::Testing::makeMarkerBoard(ids, draw, 4, 7);
      const KRV::Testing::MarkerScene s = KRV::Testing::renderRandomMarkerScene(board, options, rng);

      aruco::MarkerDetector detector;
      std::vector<aruco::Marker> markers;
      detector.detect(s.image, markers);
      std::vector<KRV::Testing::SceneDetection> detections;
      for (const aruco::Marker& m : markers) {
        ASSERT_EQ(m.size(), 4u);
        detections.push_back({m.id, {m[0], m[1], m[2], m[3]}});
      }
      for (const KRV::Testing::SceneMarker& m : s.markers)
        visible += awayFromBorder(std::vector<cv::Point2f>(m.corners.begin(), m.corners.end()), sizeCase.size);
      const KRV::Testing::SceneScore score = KRV::Testing::scoreDetections(s, detections);
      falsePositives += score.falsePositives;
      ours += score.detected;
      errorSum += score.meanCornerError * score.detected;

      std::vector<std::vector<cv::Point2f>> cvCorners;
      std::vector<int> cvIds;
      cv::aruco::detectMarkers(s.image, dictionary, cvCorners, cvIds, parameters);
      for (size_t k = 0; k < cvIds.size(); ++k) {
        const auto found = std::find_if(markers.begin(), markers.end(), [&](const aruco::Marker& m) { return m.id == cvIds[k]; });
        if (!awayFromBorder(cvCorners[k], sizeCase.size)) continue;
        ++theirs;
        ASSERT_NE(found, markers.end()) << "scene " << scene << ": id " << cvIds[k] << " not found";
        for (int c = 0; c < 4; ++c)
          EXPECT_LT(cv::norm((*found)[c] - cvCorners[k][c]), 2.0) << "id " << cvIds[k] << " corner " << c;
      }
    }
    EXPECT_EQ(falsePositives, 0);
    EXPECT_GE(ours, theirs);
    EXPECT_GE(ours, visible * 95 / 100);
    EXPECT_LT(errorSum / std::max(ours, 1), 1.0);
    std::printf("%dx%d: %d markers away from the border, ours %d, OpenCV %d, mean corner error %.3f px\n", sizeCase.size.width, sizeCase.size.height,
                visible, ours, theirs, errorSum / std::max(ours, 1));
  }
}

// The scenes' ground truth is in OpenCV's pixel convention: OpenCV's own
// sub-pixel refined corners land within a fraction of a pixel of it (a
// half-pixel slip of the convention would show as about 0.5 px).
TEST(MarkerDetectorScenes, GroundTruthMatchesOpenCVsSubPixelCorners) {
  const cv::Ptr<cv::aruco::Dictionary> dictionary = cv::aruco::getPredefinedDictionary(cv::aruco::DICT_ARUCO_ORIGINAL);
  const KRV::Testing::MarkerDrawer draw = [&](int id, int side) {
    cv::Mat marker;
    cv::aruco::drawMarker(dictionary, id, side, marker, 1);
    return marker;
  };
  const cv::Ptr<cv::aruco::DetectorParameters> parameters = cv::aruco::DetectorParameters::create();
  parameters->cornerRefinementMethod = cv::aruco::CORNER_REFINE_SUBPIX;
  std::mt19937 rng(7);
  MarkerSceneOptions options;
  KRV::Testing::SceneScore total;
  double errorSum = 0;
  for (int scene = 0; scene < 5; ++scene) {
    const MarkerBoard board = KRV::Testing::makeMarkerBoard(KRV::Testing::randomDistinctIds(12, 1022, rng), draw, 4, 7);
    const KRV::Testing::MarkerScene s = KRV::Testing::renderRandomMarkerScene(board, options, rng);
    std::vector<std::vector<cv::Point2f>> corners;
    std::vector<int> ids;
    cv::aruco::detectMarkers(s.image, dictionary, corners, ids, parameters);
    std::vector<KRV::Testing::SceneDetection> detections;
    for (size_t k = 0; k < ids.size(); ++k)
      detections.push_back({ids[k], {corners[k][0], corners[k][1], corners[k][2], corners[k][3]}});
    const KRV::Testing::SceneScore score = KRV::Testing::scoreDetections(s, detections);
    total.detected += score.detected;
    total.falsePositives += score.falsePositives;
    errorSum += score.meanCornerError * score.detected;
  }
  EXPECT_GE(total.detected, 55);
  EXPECT_EQ(total.falsePositives, 0);
  EXPECT_LT(errorSum / std::max(total.detected, 1), 0.3);
  std::printf("OpenCV with sub-pixel corners: %d found, mean corner error %.3f px\n", total.detected,
              errorSum / std::max(total.detected, 1));
}

}  // namespace

namespace {

// The line-fit corners on rendered scenes, turned at any angle, against the
// ground truth: no common shift (the pixel convention) and no shrinking
// towards the marker centre (the contour's pixel centres lie half a pixel
// inside the printed edge, which the line fit allows for). Measured along
// each corner's two side normals, pointing into the marker.
TEST(MarkerDetectorScenes, LineCornersLieOnThePrintedOutline) {
  const cv::Ptr<cv::aruco::Dictionary> dictionary = cv::aruco::getPredefinedDictionary(cv::aruco::DICT_ARUCO_ORIGINAL);
  const KRV::Testing::MarkerDrawer draw = [&](int id, int side) {
    cv::Mat marker;
    cv::aruco::drawMarker(dictionary, id, side, marker, 1);
    return marker;
  };
  std::mt19937 rng(7);
  MarkerSceneOptions options;
  options.maxRollDegrees = 180;
  double inward = 0, shiftX = 0, shiftY = 0, distance = 0;
  int n = 0;
  for (int scene = 0; scene < 6; ++scene) {
    const MarkerBoard board = KRV::Testing::makeMarkerBoard(KRV::Testing::randomDistinctIds(12, 1022, rng), draw, 4, 7);
    const KRV::Testing::MarkerScene s = KRV::Testing::renderRandomMarkerScene(board, options, rng);
    aruco::MarkerDetector detector;
    std::vector<aruco::Marker> markers;
    detector.detect(s.image, markers);
    for (const aruco::Marker& m : markers)
      for (const KRV::Testing::SceneMarker& t : s.markers) {
        if (t.id != m.id) continue;
        const cv::Point2f centre = 0.25f * (t.corners[0] + t.corners[1] + t.corners[2] + t.corners[3]);
        for (int k = 0; k < 4; ++k) {
          const cv::Point2f d = m[k] - t.corners[k];
          double along = 0;
          for (const cv::Point2f& to : {t.corners[(k + 1) % 4], t.corners[(k + 3) % 4]}) {
            const cv::Point2f side = to - t.corners[k];
            cv::Point2f normal(-side.y, side.x);
            normal *= 1.0f / float(cv::norm(normal));
            if (normal.dot(centre - t.corners[k]) < 0) normal = -normal;
            along += 0.5 * d.dot(normal);
          }
          inward += along;
          shiftX += d.x;
          shiftY += d.y;
          distance += cv::norm(d);
          ++n;
        }
      }
  }
  ASSERT_GT(n, 200);
  std::printf("line corners: %d, %.3f px inside the outline, mean shift (%.3f, %.3f) px, mean distance %.3f px\n", n,
              inward / n, shiftX / n, shiftY / n, distance / n);
  EXPECT_LT(std::fabs(inward / n), 0.15);
  EXPECT_LT(std::fabs(shiftX / n), 0.05);
  EXPECT_LT(std::fabs(shiftY / n), 0.05);
  EXPECT_LT(distance / n, 0.35);
}

}  // namespace
