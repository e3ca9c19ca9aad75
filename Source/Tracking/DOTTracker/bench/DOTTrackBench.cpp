// Template matching on the rendered box demo (200 frames at known poses,
// scaled from 640 × 480 to 480 × 360 so that the box fits a view, padded to
// 480 × 400 for LINE-MOD's pyramid): 163 × 163 views around the box in
// every fifth frame where it is wholly in view, made a render of the box
// alone (black outside its projected outline), are learned by both sides,
// our DOT templates (22 × 22 cells of 7 pixels) and OpenCV's LINE-MOD
// detector with the same views and the outline as its object mask; each
// iteration then matches one of
// the frames between them (frames 2, 7, 12, … where the box is wholly in
// view) on one thread and one scale (scaleLevels 1: the box stays near the
// learned distance); LINE-MOD at similarity 80 %, DOT at 0.7 of the
// container's best score. A side finds the box in a frame when its best
// match lies within two cells (14 pixels) of the box centre; the frames
// timed are those both sides find it in (counter `timed_frames`), and
// counter `found` gives each side's count over all frames tried.
// And the descriptor images of one frame: our smoothing, gradients and
// 4-level descriptor pyramid next to the same steps written with OpenCV
// (GaussianBlur, Sobel, phase, per-cell orientation histograms).
#include <benchmark/benchmark.h>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/rgbd/linemod.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "DOTTracker/KRVDOTHelper.h"
#include "DOTTracker/KRVDOTTracker.h"
#include "../tests/DOTTestData.h"

using namespace KRV;

namespace {

cv::Mat matOf(const ImageGREY& image) {
  return cv::Mat(static_cast<int>(image.getHeight()), static_cast<int>(image.getWidth()), CV_8UC1,
                 const_cast<void*>(image.getData()))
      .clone();
}

ImageGREY greyOf(const cv::Mat& mat) {
  ImageGREY image;
  image.allocate(static_cast<unsigned>(mat.cols), static_cast<unsigned>(mat.rows));
  for (int y = 0; y < mat.rows; ++y)
    std::copy(mat.ptr<uint8_t>(y), mat.ptr<uint8_t>(y) + mat.cols,
              reinterpret_cast<uint8_t*>(image.getPixels()) + static_cast<std::size_t>(y) * mat.cols);
  return image;
}

constexpr int kView = 163;           // learned view side
constexpr int kHalfView = kView / 2;  // 81: the template's centre in its view
constexpr int kWindow = 154;          // 22 cells of 7 pixels
constexpr int kFoundWithin = 14;      // two cells

constexpr double kScale = 0.75;  // the frames are matched at 480 × 360, where the box fits a view
constexpr int kFrameRows = 400;

struct Frame {
  int index = 0;
  cv::Mat grey;        // the frame scaled by kScale
  cv::Mat bgr;         // the same as BGR, LINE-MOD's input
  cv::Point2d centre;  // the box centre's projection
  std::vector<cv::Point> outline;  // the convex outline of the box's projection
};

// The box of the demo, 100 × 80 × 50 mm, about its centre.
const double kBox[3] = {50.0, 40.0, 25.0};

// The demo frames with the box centre projected by the ground truth.
std::vector<Frame> demoFrames() {
  const std::filesystem::path demo(KW_DEMO_DATA_DIR);
  std::ifstream truth(demo / "groundTruth.txt");
  if (!truth) return {};
  // The frames' intrinsics (640 × 480, pixel centres at integers), scaled.
  const double f = kScale * 1.14 * 640.0, cx = kScale * 320.0 - 0.5, cy = kScale * 240.0 - 0.5;
  std::vector<Frame> frames;
  std::string line;
  while (std::getline(truth, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Frame frame;
    double q[4], t[3];
    if (!(fields >> frame.index >> q[0] >> q[1] >> q[2] >> q[3] >> t[0] >> t[1] >> t[2]) || t[2] <= 0) continue;
    char name[32];
    std::snprintf(name, sizeof name, "frame%05d.png", frame.index);
    const cv::Mat colour = cv::imread((demo / "sequence" / name).string(), cv::IMREAD_COLOR);
    if (colour.empty()) continue;
    cv::Mat grey;
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    cv::Mat scaled;
    cv::resize(grey, scaled, cv::Size(), kScale, kScale, cv::INTER_AREA);
    // LINE-MOD wants sides divisible by 80 (its two pyramid levels and
    // steps): the bottom is padded with the last row, for both sides.
    cv::copyMakeBorder(scaled, frame.grey, 0, kFrameRows - scaled.rows, 0, 0, cv::BORDER_REPLICATE);
    cv::cvtColor(frame.grey, frame.bgr, cv::COLOR_GRAY2BGR);
    frame.centre = cv::Point2d(f * t[0] / t[2] + cx, f * t[1] / t[2] + cy);
    // Rotation of the unit quaternion (x, y, z, w), camera from model.
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    const double R[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                            {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                            {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    std::vector<cv::Point> corners;
    for (int k = 0; k < 8; ++k) {
      const double p[3] = {k & 1 ? kBox[0] : -kBox[0], k & 2 ? kBox[1] : -kBox[1], k & 4 ? kBox[2] : -kBox[2]};
      double c[3];
      for (int r = 0; r < 3; ++r) c[r] = R[r][0] * p[0] + R[r][1] * p[1] + R[r][2] * p[2] + t[r];
      corners.emplace_back(static_cast<int>(std::lround(f * c[0] / c[2] + cx)),
                           static_cast<int>(std::lround(f * c[1] / c[2] + cy)));
    }
    cv::convexHull(corners, frame.outline);
    frames.push_back(std::move(frame));
  }
  return frames;
}

// The learned view around the box centre, when it lies inside the frame.
bool viewRect(const Frame& frame, cv::Rect& rect) {
  rect = cv::Rect(static_cast<int>(std::lround(frame.centre.x)) - kHalfView,
                  static_cast<int>(std::lround(frame.centre.y)) - kHalfView, kView, kView);
  if ((rect & cv::Rect(0, 0, frame.grey.cols, frame.grey.rows)) != rect) return false;
  // The box must not reach the view's border: LINE-MOD refuses such a mask.
  const cv::Rect box = cv::boundingRect(frame.outline);
  return (box & cv::Rect(rect.x + 1, rect.y + 1, kView - 2, kView - 2)) == box;
}

struct Fixture {
  Fixture() {
    frames = demoFrames();
    const IntrinsicData viewIntrinsics(Resolution(kView, kView), 1.0, 1.0, 0.5, 0.5, 0.0);
    const EuclideanTransform pose(OXM::Math::VectorF<double, 3>(0.0, 0.0, 1.0), OXM::Math::QuaternionT<double>(), true);
    detector = cv::linemod::getDefaultLINE();
    for (const Frame& frame : frames) {
      cv::Rect rect;
      if (frame.index % 5 != 0 || !viewRect(frame, rect)) continue;
      // The view as a render of the box alone: black around its outline,
      // which is LINE-MOD's object mask.
      cv::Mat mask(kView, kView, CV_8UC1, cv::Scalar(0));
      std::vector<cv::Point> outline;
      for (const cv::Point& p : frame.outline) outline.push_back(p - rect.tl());
      cv::fillConvexPoly(mask, outline, cv::Scalar(255));
      cv::Mat object(kView, kView, CV_8UC1, cv::Scalar(0));
      frame.grey(rect).copyTo(object, mask);
      cv::Mat objectBGR;
      cv::cvtColor(object, objectBGR, cv::COLOR_GRAY2BGR);
      const ImageGREY view = greyOf(object);
      const GradientImages g = DOTTest::gradientsOf(view, 14);
      auto t = std::make_shared<DOTemplate>(22, 22, 7, 8);
      if (!t->computeTemplate(g.magnitude, g.direction, Point(kHalfView, kHalfView, 0, 1), 0,
                              Camera(viewIntrinsics, pose), true, 14.0f / 255.0f))
        continue;
      cv::Rect box;
      if (detector->addTemplate(std::vector<cv::Mat>{objectBGR}, "box", mask, &box) < 0) continue;
      container.addTemplate(t, true);
      lineModOffsets.emplace_back(kHalfView - box.x, kHalfView - box.y);
    }
    container.cluster(4);
    for (const Frame& frame : frames) {
      cv::Rect rect;
      if (frame.index % 5 == 2 && viewRect(frame, rect)) {
        scenes.push_back(&frame);
        sceneImages.push_back(greyOf(frame.grey));
      }
    }
  }
  std::vector<Frame> frames;
  std::vector<const Frame*> scenes;
  std::vector<ImageGREY> sceneImages;
  IntrinsicData intrinsics{Resolution(480, kFrameRows), 1.14, 1.52 * 360.0 / kFrameRows, 0.5, 0.5 * 360.0 / kFrameRows, 0.0};
  DOTTemplateContainer container;
  cv::Ptr<cv::linemod::Detector> detector;
  std::vector<cv::Point> lineModOffsets;  // template centre minus its feature box's corner, per LINE-MOD template
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

DOTTracker::DOTTrackerParameters trackParameters(bool singleThreaded) {
  DOTTracker::DOTTrackerParameters parameters;
  parameters.scaleLevels = 1;
  parameters.threshold = 0.7f;
  parameters.singleThreaded = singleThreaded;
  return parameters;
}

// Whether the best DOT candidate of the scene lies at the box.
bool dotFinds(DOTTracker& tracker, const Fixture& f, std::size_t scene) {
  const auto hypotheses = tracker.track(f.sceneImages[scene], f.intrinsics, f.container, trackParameters(true));
  const DotCandidate best = DOTHelper::getBestCandidate(*hypotheses);
  if (!best.templateEntry) return false;
  const cv::Point2d at(best.x + kWindow / 2.0, best.y + kWindow / 2.0);
  return cv::norm(at - f.scenes[scene]->centre) <= kFoundWithin;
}

bool lineModFinds(const Fixture& f, std::size_t scene, std::vector<cv::linemod::Match>& matches) {
  matches.clear();
  f.detector->match(std::vector<cv::Mat>{f.scenes[scene]->bgr}, 80.0f, matches);
  if (matches.empty()) return false;
  const cv::linemod::Match& best = matches.front();
  const cv::Point offset = f.lineModOffsets[static_cast<std::size_t>(best.template_id)];
  const cv::Point2d at(best.x + offset.x, best.y + offset.y);
  return cv::norm(at - f.scenes[scene]->centre) <= kFoundWithin;
}

// The frames each side finds the box in, worked out once for both.
struct Findings {
  std::vector<bool> dot, lineMod;
  Findings() {
    cv::setNumThreads(1);
    const Fixture& f = fixture();
    DOTTracker tracker;
    std::vector<cv::linemod::Match> matches;
    for (std::size_t i = 0; i < f.scenes.size(); ++i) {
      dot.push_back(dotFinds(tracker, f, i));
      lineMod.push_back(lineModFinds(f, i, matches));
    }
  }
};

const Findings& findings() {
  static const Findings found;
  return found;
}

// The scenes both sides find the box in: the ones timed, so that both do the
// same, successful work.
const std::vector<std::size_t>& commonScenes() {
  static const std::vector<std::size_t> common = [] {
    std::vector<std::size_t> both;
    for (std::size_t i = 0; i < findings().dot.size(); ++i)
      if (findings().dot[i] && findings().lineMod[i]) both.push_back(i);
    return both;
  }();
  return common;
}

// Counters of a side over all the frames tried, and of the frames timed.
void reportFindings(benchmark::State& state, const std::vector<bool>& found) {
  const Fixture& f = fixture();
  state.counters["templates"] = static_cast<double>(f.container.getNumberOfTemplates());
  state.counters["frames"] = static_cast<double>(f.scenes.size());
  state.counters["found"] = static_cast<double>(std::count(found.begin(), found.end(), true));
  state.counters["timed_frames"] = static_cast<double>(commonScenes().size());
}

bool haveScenes(benchmark::State& state) {
  if (fixture().scenes.empty() || fixture().container.getNumberOfTemplates() == 0) {
    state.SkipWithError("the rendered box demo is missing (build kwHostDemo)");
    return false;
  }
  if (commonScenes().empty()) {
    state.SkipWithError("DOT and LINE-MOD find the box in no common frame");
    return false;
  }
  return true;
}

void track(benchmark::State& state, bool singleThreaded) {
  if (!haveScenes(state)) return;
  const Fixture& f = fixture();
  DOTTracker tracker;
  const DOTTracker::DOTTrackerParameters parameters = trackParameters(singleThreaded);
  std::size_t next = 0;
  for (auto _ : state) {
    const std::size_t scene = commonScenes()[next++ % commonScenes().size()];
    const auto hypotheses = tracker.track(f.sceneImages[scene], f.intrinsics, f.container, parameters);
    benchmark::DoNotOptimize(hypotheses);
  }
  reportFindings(state, findings().dot);
  state.counters["threads"] = parameters.singleThreaded ? 1.0 : static_cast<double>(tracker.getNumThreads());
}

void BM_DOTTrack(benchmark::State& state) { track(state, true); }
BENCHMARK(BM_DOTTrack)->Unit(benchmark::kMillisecond);

// The same on the tracker's pool (up to four threads), reported beside the pair.
void BM_DOTTrackOnPool(benchmark::State& state) { track(state, false); }
BENCHMARK(BM_DOTTrackOnPool)->Unit(benchmark::kMillisecond);

void BM_DOTTrack_Reference(benchmark::State& state) {
  if (!haveScenes(state)) return;
  cv::setNumThreads(1);
  const Fixture& f = fixture();
  std::vector<cv::linemod::Match> matches;
  std::size_t next = 0;
  for (auto _ : state) {
    matches.clear();
    const std::size_t scene = commonScenes()[next++ % commonScenes().size()];
    f.detector->match(std::vector<cv::Mat>{f.scenes[scene]->bgr}, 80.0f, matches);
    benchmark::DoNotOptimize(matches.data());
  }
  reportFindings(state, findings().lineMod);
}
BENCHMARK(BM_DOTTrack_Reference)->Unit(benchmark::kMillisecond);

// The synthetic scene of shapes for the descriptor pair.
const ImageGREY& shapesScene() {
  static const ImageGREY scene = DOTTest::makeShapesImage(640, 480, 17);
  return scene;
}

// A small container of templates cut from the shapes, for the descriptor pyramid's cell sizes.
const DOTTemplateContainer& shapesContainer() {
  static const std::unique_ptr<DOTTemplateContainer> container = [] {
    auto made = std::make_unique<DOTTemplateContainer>();
    DOTTemplateContainer& c = *made;
    const IntrinsicData viewIntrinsics(Resolution(kView, kView), 1.0, 1.0, 0.5, 0.5, 0.0);
    const EuclideanTransform pose(OXM::Math::VectorF<double, 3>(0.0, 0.0, 1.0), OXM::Math::QuaternionT<double>(), true);
    std::mt19937 random(3);
    std::uniform_int_distribution<int> px(81, 640 - 82), py(81, 480 - 82);
    for (int i = 0; i < 400 && c.getNumberOfTemplates() < 20; ++i) {
      const ImageGREY view = DOTTest::crop(shapesScene(), px(random) - 81, py(random) - 81, kView, kView);
      const GradientImages g = DOTTest::gradientsOf(view, 14);
      auto t = std::make_shared<DOTemplate>(22, 22, 7, 8);
      if (t->computeTemplate(g.magnitude, g.direction, Point(81, 81, 0, 1), 0, Camera(viewIntrinsics, pose), true,
                             14.0f / 255.0f))
        c.addTemplate(t, true);
    }
    c.cluster(4);
    return made;
  }();
  return *container;
}

void BM_DOTDescriptors(benchmark::State& state) {
  GradientImages gradients;
  ImageGREY smoothed;
  for (auto _ : state) {
    DOTHelper::preprocessInputImage(shapesScene(), 14, gradients, smoothed);
    benchmark::DoNotOptimize(DOTHelper::calculateDescriptorsImages(gradients, shapesContainer(), 14, 4, 0, 0.0f));
  }
}
BENCHMARK(BM_DOTDescriptors)->Unit(benchmark::kMillisecond);

// The same pyramid written with OpenCV: orientation bins of every pixel from
// Sobel derivatives and cv::phase, then per cell the reliability bit or the
// most frequent bin among pixels above the threshold.
void BM_DOTDescriptors_Reference(benchmark::State& state) {
  cv::setNumThreads(1);
  const cv::Mat grey = matOf(shapesScene());
  cv::Mat blurred, dx, dy, magnitude, angle;
  const int regions[4] = {7, 9, 14, 29};
  for (auto _ : state) {
    cv::GaussianBlur(grey, blurred, cv::Size(3, 3), 1.5);
    cv::Sobel(blurred, dx, CV_32F, 1, 0, 1);
    cv::Sobel(blurred, dy, CV_32F, 0, 1, 1);
    cv::magnitude(dx, dy, magnitude);
    cv::phase(dx, dy, angle, true);
    double largest = 0.0;
    cv::minMaxLoc(magnitude, nullptr, &largest);
    const float threshold = static_cast<float>(largest * 14.0 / 255.0);
    std::size_t total = 0;
    for (int cell : regions) {
      const int cellsX = (grey.cols - 2) / cell, cellsY = (grey.rows - 2) / cell;
      std::vector<uint8_t> bytes(static_cast<std::size_t>(cellsX) * cellsY);
      for (int j = 0; j < cellsY; ++j)
        for (int i = 0; i < cellsX; ++i) {
          int histogram[7] = {};
          float strongest = 0.0f;
          for (int y = 1 + j * cell; y < 1 + (j + 1) * cell; ++y) {
            const float* m = magnitude.ptr<float>(y);
            const float* a = angle.ptr<float>(y);
            for (int x = 1 + i * cell; x < 1 + (i + 1) * cell; ++x) {
              strongest = std::max(strongest, m[x]);
              if (m[x] >= threshold) ++histogram[static_cast<int>(std::fmod(a[x], 180.0f) / (180.0f / 7.0f)) % 7];
            }
          }
          int best = 0;
          for (int b = 1; b < 7; ++b)
            if (histogram[b] > histogram[best]) best = b;
          bytes[static_cast<std::size_t>(j) * cellsX + i] =
              strongest < threshold ? uint8_t(128) : static_cast<uint8_t>(1u << best);
        }
      total += bytes.size();
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_DOTDescriptors_Reference)->Unit(benchmark::kMillisecond);

}  // namespace

