/* Chessboard calibration end to end through the C interface: a host renders
 * chessboard frames at known poses, injects them into an "inject" source and
 * reads back the pose that the test plug-in's calibration tracker computes
 * with the camera-calibration pipe (corners found on the tracking image,
 * scaled to the display image, refined there, planar pose). The host runs
 * its own OpenCV chain on the same display images as the yardstick. The
 * program uses the SDK through kwSDK.h only; OpenCV renders and checks. */
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "TestSupport/KRVTestChessboard.h"
#include "kwCAnswers.h"
#include "kwCHost.h"

namespace {

using kwHost::axisAngle;
using kwHost::dumpLines;
using kwHost::errorsOf;
using kwHost::Pose;
using kwHost::SdkPose;
using kwHost::uniform;
using Errors = kwHost::PoseErrors;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr double kFocal = 1000.0;
constexpr double kSquare = 28.5;

/* The SDK's pixel intrinsics are fx * width, cx * width, ...; the frames are
 * rendered with the same matrix in OpenCV's convention, so both sides see
 * one camera. */
#define CALIBRATION                                                                                    \
  "{\\\"width\\\":1280,\\\"height\\\":720,\\\"fx\\\":0.78125,\\\"fy\\\":1.3888888888888888,"           \
  "\\\"cx\\\":0.5,\\\"cy\\\":0.5,\\\"s\\\":0,\\\"k1\\\":0,\\\"k2\\\":0,\\\"k3\\\":0,\\\"k4\\\":0,"     \
  "\\\"k5\\\":0,\\\"calibrated\\\":true}"

#define CALIBRATION_CONFIG                                                                             \
  "{\"name\":\"createTrackerFromString\",\"param\":{\"str\":\"{\\\"type\\\":\\\"KorvelleTrackerConfig\\\"," \
  "\\\"version\\\":1,\\\"tracker\\\":{\\\"type\\\":\\\"calibrationTestTracker\\\",\\\"version\\\":1,"    \
  "\\\"name\\\":\\\"calibration\\\"},\\\"inputs\\\":[{\\\"type\\\":\\\"inject\\\",\\\"name\\\":\\\"cam\\\"," \
  "\\\"data\\\":{\\\"calibration\\\":" CALIBRATION "}}]}\"}}"

const cv::Matx33d K(kFocal, 0.0, 0.5 * kWidth, 0.0, kFocal, 0.5 * kHeight, 0.0, 0.0, 1.0);

KRV::Testing::ChessboardStyle boardStyle(uint64_t seed) {
  KRV::Testing::ChessboardStyle style;
  style.squareSide = kSquare;
  style.blurSigma = 1.0;
  style.noiseSigma = 3.0;
  style.seed = seed;
  return style;
}

/* Whether the board with its quiet zone lies inside the image, 20 px clear. */
bool boardInView(const Pose& pose) {
  const cv::Matx33d H = KRV::Testing::poseBoardToImage(K, pose.R, pose.t);
  const double halfX = 6.0 * kSquare, halfY = 4.5 * kSquare;
  for (const double sx : {-1.0, 1.0})
    for (const double sy : {-1.0, 1.0}) {
      const cv::Point2d p = KRV::Testing::projectBoardPoint(H, sx * halfX, sy * halfY);
      if (p.x < 20 || p.y < 20 || p.x > kWidth - 21 || p.y > kHeight - 21) return false;
    }
  return true;
}

/* Frame i: distance 0.5 to 1.0 m, tilt up to 45 degrees about an axis in the
 * board plane, in-plane rotation within +-30 degrees, a small offset. */
Pose framePose(int i, uint32_t& state) {
  const double distance = 500.0 + 500.0 * i / 19.0;
  const double tilt = 45.0 * uniform(state) * CV_PI / 180.0;
  const double axisAngleInPlane = 2.0 * CV_PI * uniform(state);
  const double spin = (60.0 * uniform(state) - 30.0) * CV_PI / 180.0;
  const cv::Vec3d axis(std::cos(axisAngleInPlane), std::sin(axisAngleInPlane), 0.0);
  Pose pose{axisAngle(axis, tilt) * axisAngle(cv::Vec3d(0, 0, 1), spin), cv::Vec3d(0.0, 0.0, distance)};
  const cv::Vec3d offset((uniform(state) - 0.5) * 0.2 * distance, (uniform(state) - 0.5) * 0.1 * distance, 0.0);
  const Pose shifted{pose.R, pose.t + offset};
  return boardInView(shifted) ? shifted : pose;
}

/* The host's own chain on the display image. */
bool openCvPose(const cv::Mat& grey, const std::vector<cv::Point3d>& board, cv::Matx33d& R, cv::Vec3d& t) {
  std::vector<cv::Point2f> corners;
  if (!cv::findChessboardCorners(grey, cv::Size(9, 6), corners, 11) || corners.size() != 54) return false;
  cv::cornerSubPix(grey, corners, cv::Size(5, 5), cv::Size(-1, -1),
                   cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, 0.1));
  cv::Vec3d rvec;
  if (!cv::solvePnP(board, corners, K, cv::noArray(), rvec, t, false, cv::SOLVEPNP_IPPE)) return false;
  cv::Rodrigues(rvec, R);
  return true;
}

/* The "corners" count of the tracker's state, -1 when missing. */
long cornerCount(kwWorker* worker) {
  char* json = kwWorker_GetNodeTrackingStateJsonSync(worker, "calibration");
  long count = -1;
  if (json) {
    const char* key = strstr(json, "\"corners\"");
    const char* colon = key ? strchr(key, ':') : nullptr;
    if (colon) count = strtol(colon + 1, nullptr, 10);
    kwReleaseBinaryBuffer(json);
  }
  return count;
}

}  // namespace

int main() {
  kwWorker* worker = kwNew_SyncWorker();
  kwStartCapture();
  CHECK(kwWorker_LoadPlugin(worker, "PoseTest"));
  Answer* a = runSync(worker, CALIBRATION_CONFIG, nullptr);
  CHECK(a->errorNull);
  if (!a->errorNull) {
    fprintf(stderr, "%s\n", a->error);
    dumpLines();
  }
  runSync(worker, "{\"name\":\"runTracking\"}", nullptr);
  kwImageWrapper* image = kwNew_ImageWrapper(3);

  uint32_t state = 2024;
  Errors sdkSum{0, 0}, hostSum{0, 0};
  int frames = 0;
  SdkPose last;
  for (int i = 0; i < 20; ++i) {
    const Pose truth = framePose(i, state);
    const KRV::Testing::ChessboardImage frame = KRV::Testing::renderChessboard(
        cv::Size(kWidth, kHeight), KRV::Testing::poseBoardToImage(K, truth.R, truth.t),
        boardStyle(static_cast<uint64_t>(i + 1)));
    kwHost::injectAndRun(worker, image, "cam", frame.image);
    const long count = cornerCount(worker);
    const SdkPose pose = kwHost::sdkPose(worker, "calibration");
    cv::Matx33d hostR;
    cv::Vec3d hostT;
    const bool hostFound = openCvPose(frame.image, frame.boardCorners, hostR, hostT);
    if (count != 54 || !pose.valid || !hostFound) {
      fprintf(stderr, "frame %d: %ld corners, pose %s, host chain %s\n", i, count,
              pose.present ? (pose.valid ? "valid" : "invalid") : "missing", hostFound ? "found" : "failed");
      dumpLines();
      CHECK(count == 54);
      CHECK(pose.valid);
      CHECK(hostFound);
      kwClearLines();
      continue;
    }
    const Errors sdk = errorsOf(pose.R, pose.t, truth);
    const Errors host = errorsOf(hostR, hostT, truth);
    printf("frame %2d at %4.0f mm: SDK %.4f deg %.5f%%, OpenCV %.4f deg %.5f%%\n", i, truth.t[2],
           sdk.rotationDegrees, 100.0 * sdk.relativeTranslation, host.rotationDegrees,
           100.0 * host.relativeTranslation);
    CHECK(sdk.rotationDegrees <= 0.2);
    CHECK(sdk.relativeTranslation <= 0.005);
    sdkSum.rotationDegrees += sdk.rotationDegrees;
    sdkSum.relativeTranslation += sdk.relativeTranslation;
    hostSum.rotationDegrees += host.rotationDegrees;
    hostSum.relativeTranslation += host.relativeTranslation;
    ++frames;
    last = pose;
    kwClearLines();
  }
  CHECK(frames == 20);
  if (frames > 0) {
    printf("mean: SDK %.4f deg %.5f%%, OpenCV %.4f deg %.5f%%\n", sdkSum.rotationDegrees / frames,
           100.0 * sdkSum.relativeTranslation / frames, hostSum.rotationDegrees / frames,
           100.0 * hostSum.relativeTranslation / frames);
    CHECK(sdkSum.rotationDegrees <= 1.1 * hostSum.rotationDegrees);
    CHECK(sdkSum.relativeTranslation <= 1.1 * hostSum.relativeTranslation);
  }

  /* Half the board out of view: no corners, and the pose keeps its values
   * (the pose step refuses fewer than four correspondences). */
  {
    const Pose truth{cv::Matx33d::eye(), cv::Vec3d(448.0, 0.0, 700.0)};
    const KRV::Testing::ChessboardImage frame = KRV::Testing::renderChessboard(
        cv::Size(kWidth, kHeight), KRV::Testing::poseBoardToImage(K, truth.R, truth.t), boardStyle(99));
    kwHost::injectAndRun(worker, image, "cam", frame.image);
    CHECK(cornerCount(worker) == 0);
    const SdkPose pose = kwHost::sdkPose(worker, "calibration");
    CHECK(pose.present);
    CHECK(!pose.valid);
    for (int k = 0; k < 3; ++k) CHECK(pose.translation[k] == last.translation[k]);
    for (int k = 0; k < 4; ++k) CHECK(pose.quaternion[k] == last.quaternion[k]);
  }

  kwDelete_ImageWrapper(image);
  kwDelete_Worker(worker);
  kwClearLines();
  return kwTestResult();
}
