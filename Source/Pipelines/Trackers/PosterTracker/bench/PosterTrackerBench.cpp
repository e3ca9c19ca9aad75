// The poster tracker's hot paths against OpenCV peers:
//  - BM_PosePlanarRansac: 200 planar correspondences with 30 % wrong matches,
//    against cv::solvePnPRansac (IPPE, 50 iterations, 2 px);
//  - BM_PosterInitialize: a pose from scratch on a 640 x 480 frame, against
//    ORB + ratio test + RANSAC homography + IPPE;
//  - BM_PosterTrackerFrame: a steady tracked frame, against pyramidal LK of
//    the same features plus solvePnP from the previous pose.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/video/tracking.hpp>

#include "PlanarPoseScene.h"
#include "PosterScene.h"
#include "PosterTracker/KRVPosterInitializer.h"
#include "PosterTracker/KRVPosterTrackerPipeline.h"
#include "PosterTracker/KRVRansacPosePlanar.h"

namespace {

using namespace KRV;

const cv::Mat kCamera = (cv::Mat_<double>(3, 3) << 600, 0, 320, 0, 600, 240, 0, 0, 1);

// The scene's files, in a folder of this run that goes when it exits.
struct ScratchFolder {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("kw_poster_bench_" + std::to_string(::getpid()));
  ScratchFolder() { std::filesystem::create_directories(path); }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

std::string scratchFolder() {
  static const ScratchFolder folder;
  return folder.path.string();
}

Testing::PosterScene& scene() {
  static Testing::PosterScene instance(scratchFolder());
  return instance;
}

void BM_PosePlanarRansac(benchmark::State& state) {
  const IntrinsicData K = Testing::vgaIntrinsics();
  auto data = Testing::PlanarScene::make(Testing::planePose(0.6, 25.0, 10.0), K, 200, 0.5, 0.3, 3);
  Ransac::Parameters parameters;
  parameters.seed = 1;
  for (auto _ : state) benchmark::DoNotOptimize(Ransac::PosePlanar::solve(data.correspondences, K, parameters));
}

void BM_PosePlanarRansac_Reference(benchmark::State& state) {
  const IntrinsicData K = Testing::vgaIntrinsics();
  auto data = Testing::PlanarScene::make(Testing::planePose(0.6, 25.0, 10.0), K, 200, 0.5, 0.3, 3);
  std::vector<cv::Point3d> object;
  std::vector<cv::Point2d> image;
  for (const auto* c : data.correspondences) {
    object.emplace_back(c->get3DPoint().x(), c->get3DPoint().y(), 0.0);
    image.emplace_back(c->get2DPoint().x(), c->get2DPoint().y());
  }
  cv::Mat rvec, tvec;
  for (auto _ : state) {
    benchmark::DoNotOptimize(cv::solvePnPRansac(object, image, kCamera, cv::noArray(), rvec, tvec, false, 50, 2.0f,
                                                0.99, cv::noArray(), cv::SOLVEPNP_IPPE));
  }
}

// The frame to detect the poster in. At 1.2 m the search with seed 1 finds
// no pose (22 matches, 15 right), so every call ran all its hypotheses.
EuclideanTransform detectionFramePose() { return Testing::planePose(1.1, 15.0, 5.0); }

void BM_PosterInitialize(benchmark::State& state) {
  const IntrinsicData K = Testing::vgaIntrinsics();
  const PosterInitializer initializer(scene().model, 500, 31, 1);
  const auto frame = Testing::greyFromMat(scene().render(detectionFramePose(), K, 3.0, 1));
  int64_t detected = 0;
  for (auto _ : state) {
    const EuclideanTransform pose = initializer.initialize(*frame, K, nullptr, 0.8);
    detected += pose.isValid() ? 1 : 0;
    benchmark::DoNotOptimize(pose);
  }
  state.counters["detected"] = benchmark::Counter(double(detected), benchmark::Counter::kAvgIterations);
}

void BM_PosterInitialize_Reference(benchmark::State& state) {
  const IntrinsicData K = Testing::vgaIntrinsics();
  const ImageGREY& poster = *scene().model->getGreyImage();
  const cv::Mat reference(int(poster.getHeight()), int(poster.getWidth()), CV_8UC1,
                          const_cast<PixelGREY*>(poster.getPixels()));
  const cv::Mat frame = scene().render(detectionFramePose(), K, 3.0, 1);
  cv::Ptr<cv::ORB> orb = cv::ORB::create(500);
  std::vector<cv::KeyPoint> kr;
  cv::Mat dr;
  orb->detectAndCompute(reference, cv::noArray(), kr, dr);
  const auto M = scene().model->getPlaneToModelMatrix();
  for (auto _ : state) {
    std::vector<cv::KeyPoint> kf;
    cv::Mat df;
    orb->detectAndCompute(frame, cv::noArray(), kf, df);
    std::vector<std::vector<cv::DMatch>> knn;
    cv::BFMatcher(cv::NORM_HAMMING).knnMatch(df, dr, knn, 2);
    std::vector<cv::Point2f> from, to;
    for (const auto& m : knn) {
      if (m.size() == 2 && m[0].distance < 0.8f * m[1].distance) {
        from.push_back(kr[size_t(m[0].trainIdx)].pt);
        to.push_back(kf[size_t(m[0].queryIdx)].pt);
      }
    }
    if (from.size() < 4) continue;
    std::vector<unsigned char> mask;
    cv::findHomography(from, to, cv::RANSAC, 2.0, mask);
    std::vector<cv::Point3d> object;
    std::vector<cv::Point2d> image;
    for (size_t i = 0; i < from.size(); ++i) {
      if (!mask[i]) continue;
      object.emplace_back(M[0] * from[i].x + M[1] * from[i].y + M[3], M[4] * from[i].x + M[5] * from[i].y + M[7], 0.0);
      image.emplace_back(to[i].x, to[i].y);
    }
    cv::Mat rvec, tvec;
    if (object.size() >= 4) cv::solvePnP(object, image, kCamera, cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_IPPE);
  }
}

// The steady frame's pose. At 1.2 m (about 22 matches, 15 of them right) the
// initialiser's samples, the same on every call of a thread, find no pose
// that explains 60 % of the matches, so that frame is never tracked and
// every call ran the detection; at 1.1 m it is detected and tracked, and the
// poster (mean side about 140 px) is still small enough for the corner
// refinement to run every frame.
EuclideanTransform steadyFramePose() { return Testing::planePose(1.1, 15.0, 5.0); }

void BM_PosterTrackerFrame(benchmark::State& state) {
  const IntrinsicData K = Testing::vgaIntrinsics();
  PosterTrackerConfig config;
  config.imageURI = "file:" + scene().picturePath();
  config.realWidth = 0.3f;
  InitIssueList warnings;
  PosterTrackerPipeline pipeline(config, warnings);
  PosterFrameInput input;
  input.slamPose.setValid(false);
  input.intrinsics = K;
  input.image = Testing::greyFromMat(scene().render(steadyFramePose(), K, 3.0, 1));
  pipeline.apply(input);
  pipeline.apply(input);
  int64_t tracked = 0;
  for (auto _ : state) {
    const PosterFrameResult result = pipeline.apply(input);
    tracked += result.state == 0 ? 1 : 0;
    benchmark::DoNotOptimize(result);
  }
  // Share of timed frames that ended tracked: a frame that is not tracked
  // runs the detection as well and is not a steady tracked frame.
  state.counters["tracked"] = benchmark::Counter(double(tracked), benchmark::Counter::kAvgIterations);
}

void BM_PosterTrackerFrame_Reference(benchmark::State& state) {
  const IntrinsicData K = Testing::vgaIntrinsics();
  const EuclideanTransform pose = steadyFramePose();
  const cv::Mat frame = scene().render(pose, K, 3.0, 1);
  // The poster model's features, projected with the pose.
  std::vector<cv::Point3d> object;
  std::vector<cv::Point2f> previous;
  for (const KLTCorrespondency& c : scene().model->getKLTModel()->getCorrespondences()) {
    const auto& p = c.get3DPoint();
    const auto x = pose * OXM::Math::VectorF<double, 3>(p.x() / p.w(), p.y() / p.w(), p.z() / p.w());
    object.emplace_back(p.x() / p.w(), p.y() / p.w(), p.z() / p.w());
    previous.emplace_back(float(600 * x[0] / x[2] + 320), float(600 * x[1] / x[2] + 240));
  }
  std::vector<cv::Mat> pyramid;
  for (auto _ : state) {
    std::vector<cv::Point2f> next;
    std::vector<unsigned char> status;
    std::vector<float> error;
    cv::buildOpticalFlowPyramid(frame, pyramid, cv::Size(21, 21), 4);
    cv::calcOpticalFlowPyrLK(pyramid, pyramid, previous, next, status, error);
    std::vector<cv::Point3d> o;
    std::vector<cv::Point2d> i;
    for (size_t k = 0; k < next.size(); ++k)
      if (status[k]) {
        o.push_back(object[k]);
        i.emplace_back(next[k].x, next[k].y);
      }
    cv::Mat rvec = cv::Mat::zeros(3, 1, CV_64F), tvec = (cv::Mat_<double>(3, 1) << 0, 0, pose.getTranslation()[2]);
    if (o.size() >= 6) cv::solvePnP(o, i, kCamera, cv::noArray(), rvec, tvec, true, cv::SOLVEPNP_ITERATIVE);
  }
}

}  // namespace

BENCHMARK(BM_PosePlanarRansac)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PosePlanarRansac_Reference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PosterInitialize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PosterInitialize_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PosterTrackerFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PosterTrackerFrame_Reference)->Unit(benchmark::kMillisecond);
