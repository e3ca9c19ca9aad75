// The ChArUco corner detection's accuracy table: rendered camera frames of a
// 7 x 5 board of DICT_4X4_50 (40 mm squares, 20 mm markers) at 1280 x 720,
// one row per kind of difficulty, our detection against OpenCV's chain
// (detectMarkers, then interpolateCornersCharuco) on the same images, both
// scored against the corners' true positions from the rendering homography.
//
// Columns: the share of the true corners in view that were accepted within
// 2 px of their truth, the median and 95th percentile of those corners'
// errors, and the false corners (accepted more than 2 px off). Each row
// checks: our share at least OpenCV's minus 2 points, our median at most
// 1.1 x OpenCV's, no false corner of ours.
//
// OpenCV's ChArUco corners come with pixel centres at half-integers, and so
// do ours (the SDK's convention): they lie half a pixel right of and below
// the same corners in the convention of the renderer and of cornerSubPix
// (centres at integers). The table shifts both by (-0.5, -0.5) before
// scoring, and checks that their mean offset is then near zero, so that a
// change of either convention shows.
//
// Release builds run 30 frames per row, the others 2; KW_CHARUCO_FRAMES
// sets another count. Runs of fewer than 20 frames check the median only
// within 1.5 x OpenCV's: two frames are too few for a 10 % margin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../CharucoFrames.h"
#include "../CharucoRender.h"
#include "ChArUco/KRVCharucoDetection.h"

using namespace KRV;
using namespace ChArUcoTest;

namespace {

int framesPerRow() {
  if (const char* value = std::getenv("KW_CHARUCO_FRAMES"); value && std::atoi(value) > 0) return std::atoi(value);
#ifdef NDEBUG
  return 30;
#else
  return 2;
#endif
}

constexpr double kSquare = 0.04, kMarker = 0.02;
constexpr int kWidth = 1280, kHeight = 720;
constexpr double kFalseCornerDistance = 2.0;
/// Where OpenCV's ChArUco corners and ours lie from the renderer's (see above).
const cv::Point2d kReferencePixelOffset(0.5, 0.5);

struct Row {
  const char* name;
  int boards = 1;
  /// Marker side in pixels when seen head-on at the sheet's distance.
  double markerPixelsMin = 25, markerPixelsMax = 40;
  /// Tilt drawn from [tiltMin, tiltMax] degrees about a random axis.
  double tiltMin = 0, tiltMax = 10;
  /// In-plane turn: spin +- 30 degrees.
  double spin = 0;
  double blur = 0.8, noise = 2.0;
  /// The sheet's centre on an image edge, so that about half of it is out of view.
  bool halfOut = false;
};

/// The corners one detector accepted over a row's frames.
struct Column {
  std::size_t truth = 0;
  std::size_t found = 0;
  std::size_t falseCorners = 0;
  std::vector<double> errors;
  cv::Point2d offsetSum{0, 0};

  void add(const cv::Point2d& found_, const cv::Point2d& truth_) {
    const cv::Point2d d = found_ - truth_;
    const double e = std::hypot(d.x, d.y);
    if (!(e <= kFalseCornerDistance)) {
      ++falseCorners;
      return;
    }
    ++found;
    errors.push_back(e);
    offsetSum += d;
  }
  double share() const { return truth ? 100.0 * double(found) / double(truth) : 0.0; }
  /// Nearest rank, 0 < p <= 1.
  double percentile(double p) const {
    if (errors.empty()) return NAN;
    std::vector<double> e = errors;
    const std::size_t rank = std::max<std::size_t>(1, std::size_t(std::ceil(p * double(e.size()))));
    const std::size_t k = std::min(e.size(), rank) - 1;
    std::nth_element(e.begin(), e.begin() + std::ptrdiff_t(k), e.end());
    return e[k];
  }
  cv::Point2d meanOffset() const { return found ? offsetSum * (1.0 / double(found)) : cv::Point2d(NAN, NAN); }
};

bool inImage(const cv::Point2d& p) { return p.x >= 0 && p.y >= 0 && p.x <= kWidth - 1 && p.y <= kHeight - 1; }

/// A random view of the row's kind: the whole sheet at least 10 px inside
/// the image, or its centre on a random image edge.
SheetView viewOf(const Row& row, const Sheet& sheet, std::mt19937& rng) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  auto between = [&](double a, double b) { return a + (b - a) * unit(rng); };
  SheetView v;
  for (int attempt = 0; attempt < 200; ++attempt) {
    v.distance = frameCamera()(0, 0) * kMarker / between(row.markerPixelsMin, row.markerPixelsMax);
    v.tiltDegrees = between(row.tiltMin, row.tiltMax);
    v.tiltAxisDegrees = between(0, 360);
    v.spinDegrees = row.spin + between(-30, 30);
    if (row.halfOut) {
      const int edge = int(unit(rng) * 4) % 4;
      v.centre = edge == 0   ? cv::Point2d(0, between(200, kHeight - 200))
                 : edge == 1 ? cv::Point2d(kWidth - 1, between(200, kHeight - 200))
                 : edge == 2 ? cv::Point2d(between(300, kWidth - 300), 0)
                             : cv::Point2d(between(300, kWidth - 300), kHeight - 1);
      return v;
    }
    // Drawn one at a time, y first: the order of two draws in one argument
    // list is up to the compiler, and the frames must not depend on it.
    const double y = between(0, kHeight - 1);
    const double x = between(0, kWidth - 1);
    v.centre = cv::Point2d(x, y);
    const cv::Matx33d H = sheetToImage(sheet, v);
    bool inside = true;
    for (const cv::Point2d& c : {cv::Point2d(0, 0), cv::Point2d(sheet.widthMetres, 0),
                                 cv::Point2d(sheet.widthMetres, sheet.heightMetres), cv::Point2d(0, sheet.heightMetres)}) {
      const cv::Vec3d q = H * cv::Vec3d(c.x, c.y, 1.0);
      const cv::Point2d p(q[0] / q[2], q[1] / q[2]);
      inside = inside && q[2] > 0 && p.x >= 10 && p.y >= 10 && p.x <= kWidth - 11 && p.y <= kHeight - 11;
    }
    if (inside) return v;
  }
  v.centre = cv::Point2d(0.5 * (kWidth - 1), 0.5 * (kHeight - 1));
  return v;
}

std::string cell(const Column& c) {
  char text[160];
  const cv::Point2d o = c.meanOffset();
  std::snprintf(text, sizeof text, "%5.1f %% %6.3f %6.3f %4zu  (%+.3f, %+.3f)", c.share(), c.percentile(0.5),
                c.percentile(0.95), c.falseCorners, o.x, o.y);
  return text;
}

}  // namespace

TEST(CharucoDetectionAccuracy, TableAgainstOpenCVsChain) {
  const Row rows[] = {
      {"frontal"},
      {"60 deg tilt", 1, 25, 40, 60, 60},
      {"12 px markers", 1, 12, 12},
      {"blur 1.5", 1, 25, 40, 0, 10, 0, 1.5, 2.0},
      {"noise 5", 1, 25, 40, 0, 10, 0, 0.8, 5.0},
      {"half out of view", 1, 25, 40, 0, 10, 0, 0.8, 2.0, true},
      {"two boards", 2, 16, 24},
      {"180 deg rotation", 1, 25, 40, 0, 10, 180},
  };
  const int frames = framesPerRow();
  std::printf("ChArUco corners, %d frames per row, 7 x 5 board at %d x %d; share / median px / 95th pct px / false "
              "(mean offset px)\n",
              frames, kWidth, kHeight);
  std::printf("%-18s | %-42s | %-42s\n", "case", "ours",
              "OpenCV detectMarkers + interpolate (shifted -0.5)");
  unsigned seed = 46;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::unique_ptr<CharucoBoard>> boards;
    for (int b = 0; b < row.boards; ++b)
      boards.push_back(std::make_unique<CharucoBoard>(DictionaryType("DICT_4X4_50"), 17 * b, kMarker, kSquare, 7, 5, 0));
    std::vector<CharucoBoard*> list;
    std::vector<const CharucoBoard*> constList;
    for (auto& b : boards) {
      list.push_back(b.get());
      constList.push_back(b.get());
    }
    const Sheet sheet = makeSheet(constList);
    KRV::Testing::MarkerSceneOptions options;
    options.imageSize = cv::Size(kWidth, kHeight);
    options.blurSigma = row.blur;
    options.noiseSigma = row.noise;
    options.black = 25;
    options.white = 225;
    options.background = 128;
    std::mt19937 rng(seed++);
    Column ours, reference;
    for (int f = 0; f < frames; ++f) {
      const Frame frame = renderFrame(sheet, viewOf(row, sheet, rng), options, rng);
      CharucoDetectionParameters settings;
      detectCharucoBoards(toImage(frame.image), list, settings, settings.detectorParameters);
      for (std::size_t b = 0; b < boards.size(); ++b) {
        const CharucoBoard& board = *boards[b];
        const cv::Matx33d& H = frame.boardToImage[b];
        for (const cv::Point3f& c : board.getCVCharucoBoard()->chessboardCorners) {
          const bool visible = inImage(Testing::projectBoardPoint(H, c.x, c.y));
          ours.truth += visible;
          reference.truth += visible;
        }
        const auto& container = *board.getCorrespondences();
        for (std::size_t j = 0; j < container.size(); ++j) {
          if (!container[j].isInlier()) continue;
          const auto& s = board.getSamples()[j];
          const auto& p = container[j].get2DPoint();
          ours.add(cv::Point2d(p.x(), p.y()) - kReferencePixelOffset,
                   Testing::projectBoardPoint(H, s.x() / s.w(), s.y() / s.w()));
        }
        const ReferenceCorners r = referenceCorners(frame.image, board);
        for (std::size_t k = 0; k < r.ids.size(); ++k) {
          const cv::Point3f& c = board.getCVCharucoBoard()->chessboardCorners[std::size_t(r.ids[k])];
          reference.add(cv::Point2d(r.corners[k]) - kReferencePixelOffset, Testing::projectBoardPoint(H, c.x, c.y));
        }
      }
    }
    std::printf("%-18s | %-42s | %-42s\n", row.name, cell(ours).c_str(), cell(reference).c_str());
    std::fflush(stdout);
    ASSERT_GT(ours.truth, 0u);
    EXPECT_GE(ours.share(), reference.share() - 2.0);
    EXPECT_LE(ours.percentile(0.5), (frames >= 20 ? 1.1 : 1.5) * reference.percentile(0.5));
    EXPECT_EQ(ours.falseCorners, 0u);
    for (const Column* c : {&ours, &reference})
      if (c->found > 0) EXPECT_LT(cv::norm(c->meanOffset()), 0.1);
  }
}

