/* Chessboard calibration end to end through the C interface: a host renders
 * chessboard frames at known poses and injects them into an "inject" source
 * feeding the camera-calibration node "CameraCalibration_v1".
 * - Poses: with the true camera the node's board pose ("extrinsic", in units
 *   of two squares) is checked against the rendered truth and against the
 *   host's own OpenCV chain on the same display images.
 * - Calibration: with a wrong start camera the node collects the frames,
 *   calibrates on "optimize" in the background, and the host compares the
 *   result with the truth and with cv::calibrateCamera on the corners the
 *   node reported ("getPoints"); the result is written to a calibration
 *   database that the SDK reads back.
 * The program uses the SDK through kwSDK.h only; OpenCV renders and checks. */
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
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

/* The start camera of the calibration run: 10 % too long a focal length,
 * the principal point 10 px off in both directions. */
#define WRONG_CALIBRATION                                                                              \
  "{\\\"width\\\":1280,\\\"height\\\":720,\\\"fx\\\":0.859375,\\\"fy\\\":1.5277777777777777,"          \
  "\\\"cx\\\":0.4921875,\\\"cy\\\":0.5138888888888889,\\\"s\\\":0,\\\"k1\\\":0,\\\"k2\\\":0,\\\"k3\\\":0," \
  "\\\"k4\\\":0,\\\"k5\\\":0,\\\"calibrated\\\":true}"

#define CALIBRATION_CONFIG(CAMERA)                                                                     \
  "{\"name\":\"createTrackerFromString\",\"param\":{\"str\":\"{\\\"type\\\":\\\"KorvelleTrackerConfig\\\"," \
  "\\\"version\\\":1,\\\"tracker\\\":{\\\"type\\\":\\\"cameraCalibration\\\",\\\"version\\\":1,"         \
  "\\\"name\\\":\\\"calibration\\\",\\\"parameters\\\":{}},"                                                \
  "\\\"inputs\\\":[{\\\"type\\\":\\\"inject\\\",\\\"name\\\":\\\"cam\\\","                              \
  "\\\"data\\\":{\\\"calibration\\\":" CAMERA "}}]}\"}}"

const cv::Matx33d K(kFocal, 0.0, 0.5 * kWidth, 0.0, kFocal, 0.5 * kHeight, 0.0, 0.0, 1.0);

KRV::Testing::ChessboardStyle boardStyle(uint64_t seed) {
  KRV::Testing::ChessboardStyle style;
  style.squareSide = kSquare;
  style.blurSigma = 1.0;
  // Without lens distortion these frames calibrate to an RMS near 0.02 px
  // at 3 grey levels of noise, which the calibration result counts as not
  // plausible (0.025 px or below); 6 grey levels bring it above.
  style.noiseSigma = 6.0;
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

/* The answer of a node command: its error text ("" when none) and its
 * answer ("null" when none). */
struct Reply {
  bool errorNull = true;
  std::string error;
  std::string answer;
};

void recordReply(const char* error, const char* answer, void* clientData) {
  Reply* reply = static_cast<Reply*>(clientData);
  reply->errorNull = error == nullptr;
  reply->error = error ? error : "";
  reply->answer = answer ? answer : "null";
}

Reply nodeCommand(kwWorker* worker, const std::string& name, const std::string& param = "null") {
  Reply reply;
  const std::string text = "{\"nodeName\":\"calibration\",\"content\":{\"name\":\"" + name + "\",\"param\":" + param + "}}";
  kwWorker_ProcessJsonCommandSync(worker, text.c_str(), recordReply, &reply);
  return reply;
}

/* "_NumberOfPatternRecognitions" of the node's state, -1 when missing. */
long recognitions(kwWorker* worker) {
  const std::string field = kwHost::stateField(kwHost::trackingState(worker, "calibration"), "objects",
                                               "_NumberOfPatternRecognitions");
  return field.empty() ? -1 : strtol(field.c_str(), nullptr, 10);
}

/* The [x, y] pairs of a "getPoints" answer. */
std::vector<cv::Point2f> pointsOf(const std::string& answer) {
  std::vector<cv::Point2f> points;
  const char* p = answer.c_str();
  while ((p = strchr(p, '[')) != nullptr) {
    ++p;
    if (*p == '[') continue;
    char* end = nullptr;
    const double x = strtod(p, &end);
    if (end == p || *end != ',') break;
    const double y = strtod(end + 1, &end);
    points.emplace_back(float(x), float(y));
    p = end;
  }
  return points;
}

/* The number after "key": in the object that starts at `object` in `text`. */
double numberAfter(const std::string& text, std::size_t object, const char* key) {
  const std::size_t at = text.find(std::string("\"") + key + "\"", object);
  if (at == std::string::npos) return NAN;
  const std::size_t colon = text.find(':', at);
  return strtod(text.c_str() + colon + 1, nullptr);
}

struct Frame {
  Pose truth;
  KRV::Testing::ChessboardImage image;
};

/* 20 board views, one without a board and one with the board half out. */
std::vector<Frame> renderFrames() {
  std::vector<Frame> frames;
  uint32_t state = 2024;
  for (int i = 0; i < 20; ++i) {
    const Pose truth = framePose(i, state);
    frames.push_back({truth, KRV::Testing::renderChessboard(cv::Size(kWidth, kHeight),
                                                             KRV::Testing::poseBoardToImage(K, truth.R, truth.t),
                                                             boardStyle(static_cast<uint64_t>(i + 1)))});
  }
  Frame empty{{cv::Matx33d::eye(), cv::Vec3d(0, 0, 1)}, {}};
  empty.image.image = cv::Mat(kHeight, kWidth, CV_8UC1, cv::Scalar(128));
  frames.push_back(empty);
  const Pose halfOut{cv::Matx33d::eye(), cv::Vec3d(448.0, 0.0, 700.0)};
  frames.push_back({halfOut, KRV::Testing::renderChessboard(cv::Size(kWidth, kHeight),
                                                             KRV::Testing::poseBoardToImage(K, halfOut.R, halfOut.t),
                                                             boardStyle(99))});
  return frames;
}

bool createCalibrationTracker(kwWorker* worker, const char* command) {
  Answer* a = runSync(worker, command, nullptr);
  CHECK(a->errorNull);
  if (!a->errorNull) {
    fprintf(stderr, "%s\n", a->error);
    dumpLines();
    return false;
  }
  runSync(worker, "{\"name\":\"runTracking\"}", nullptr);
  CHECK(nodeCommand(worker, "run").errorNull);
  return true;
}

/* Poses with the true camera: every board frame within 0.2 degrees and
 * 0.5 % of the truth, and as good as the host's OpenCV chain. */
void checkPoses(kwWorker* worker, kwImageWrapper* image, const std::vector<Frame>& frames) {
  if (!createCalibrationTracker(worker, CALIBRATION_CONFIG(CALIBRATION))) return;
  Errors sdkSum{0, 0}, hostSum{0, 0};
  int found = 0;
  SdkPose last;
  for (int i = 0; i < 20; ++i) {
    const Frame& frame = frames[size_t(i)];
    kwHost::injectAndRun(worker, image, "cam", frame.image.image);
    const std::size_t count = pointsOf(nodeCommand(worker, "getPoints").answer).size();
    // The node's poses are in units of two squares (its squares are 0.5).
    SdkPose pose = kwHost::sdkPose(worker, "calibration");
    pose.t *= 2.0 * kSquare;
    cv::Matx33d hostR;
    cv::Vec3d hostT;
    const bool hostFound = openCvPose(frame.image.image, frame.image.boardCorners, hostR, hostT);
    if (count != 54 || !pose.valid || !hostFound) {
      fprintf(stderr, "frame %d: %zu corners, pose %s, host chain %s\n", i, count,
              pose.present ? (pose.valid ? "valid" : "invalid") : "missing", hostFound ? "found" : "failed");
      dumpLines();
      CHECK(count == 54);
      CHECK(pose.valid);
      CHECK(hostFound);
      kwClearLines();
      continue;
    }
    const Errors sdk = errorsOf(pose.R, pose.t, frame.truth);
    const Errors host = errorsOf(hostR, hostT, frame.truth);
    printf("frame %2d at %4.0f mm: SDK %.4f deg %.5f%%, OpenCV %.4f deg %.5f%%\n", i, frame.truth.t[2],
           sdk.rotationDegrees, 100.0 * sdk.relativeTranslation, host.rotationDegrees,
           100.0 * host.relativeTranslation);
    CHECK(sdk.rotationDegrees <= 0.2);
    CHECK(sdk.relativeTranslation <= 0.005);
    sdkSum.rotationDegrees += sdk.rotationDegrees;
    sdkSum.relativeTranslation += sdk.relativeTranslation;
    hostSum.rotationDegrees += host.rotationDegrees;
    hostSum.relativeTranslation += host.relativeTranslation;
    ++found;
    last = pose;
    kwClearLines();
  }
  CHECK(found == 20);
  if (found > 0) {
    printf("mean: SDK %.4f deg %.5f%%, OpenCV %.4f deg %.5f%%\n", sdkSum.rotationDegrees / found,
           100.0 * sdkSum.relativeTranslation / found, hostSum.rotationDegrees / found,
           100.0 * hostSum.relativeTranslation / found);
    CHECK(sdkSum.rotationDegrees <= 1.1 * hostSum.rotationDegrees);
    CHECK(sdkSum.relativeTranslation <= 1.1 * hostSum.relativeTranslation);
  }
  CHECK(recognitions(worker) == 20);

  /* Half the board out of view: no corners, and the pose keeps its values
   * (the pose step refuses fewer than four correspondences). */
  kwHost::injectAndRun(worker, image, "cam", frames.back().image.image);
  const std::string halfOutPoints = nodeCommand(worker, "getPoints").answer;
  CHECK(halfOutPoints == "null");
  if (halfOutPoints != "null") fprintf(stderr, "half out: %zu points\n", pointsOf(halfOutPoints).size());
  const SdkPose pose = kwHost::sdkPose(worker, "calibration");
  CHECK(pose.present);
  CHECK(!pose.valid);
  for (int k = 0; k < 3; ++k) CHECK(pose.translation[k] == last.translation[k]);
  for (int k = 0; k < 4; ++k) CHECK(pose.quaternion[k] == last.quaternion[k]);
  CHECK(recognitions(worker) == 20);
}

/* Calibration from a wrong start, in the background, against the truth and
 * against cv::calibrateCamera on the corners the node reported. */
void checkCalibration(kwWorker* worker, kwImageWrapper* image, const std::vector<Frame>& frames) {
  if (!createCalibrationTracker(worker, CALIBRATION_CONFIG(WRONG_CALIBRATION))) return;
  std::vector<std::vector<cv::Point2f>> imagePoints;
  std::vector<std::vector<cv::Point3f>> objectPoints;
  long collected = 0;
  for (const Frame& frame : frames) {
    kwHost::injectAndRun(worker, image, "cam", frame.image.image);
    const long now = recognitions(worker);
    if (now > collected) {
      const std::vector<cv::Point2f> points = pointsOf(nodeCommand(worker, "getPoints").answer);
      if (points.size() == frame.image.boardCorners.size()) {
        // The corners in grid order (or its reverse, the same grid turned by
        // 180 degrees), as the host's board points.
        imagePoints.push_back(points);
        std::vector<cv::Point3f> board;
        for (const cv::Point3d& p : frame.image.boardCorners) board.emplace_back(float(p.x), float(p.y), 0.f);
        objectPoints.push_back(board);
      }
      collected = now;
    }
    kwClearLines();
  }
  CHECK(collected == 20);
  CHECK(nodeCommand(worker, "pause").errorNull);
  const Reply started = nodeCommand(worker, "optimize");
  CHECK(started.errorNull);
  Reply again = nodeCommand(worker, "optimize");
  CHECK(!again.errorNull && again.error.find("Not supported during optimization") != std::string::npos);

  cv::Mat empty(kHeight, kWidth, CV_8UC1, cv::Scalar(128));
  std::string result = "null";
  for (int i = 0; i < 300 && result == "null"; ++i) {
    kwHost::injectAndRun(worker, image, "cam", empty);
    result = nodeCommand(worker, "getResults").answer;
    if (result == "null") usleep(20000);
  }
  const bool calibrated = result.find("\"calibrated\":true") != std::string::npos ||
                          result.find("\"calibrated\" : true") != std::string::npos;
  if (!calibrated) {
    fprintf(stderr, "result: %s\n", result.c_str());
    dumpLines();
  }
  kwClearLines();
  CHECK(result.find("\"calibrated\":true") != std::string::npos ||
        result.find("\"calibrated\" : true") != std::string::npos);
  const std::size_t dist = result.find("\"intrinsicsDist\"");
  CHECK(dist != std::string::npos);
  if (dist == std::string::npos) return;
  const double fx = numberAfter(result, dist, "fx") * kWidth, fy = numberAfter(result, dist, "fy") * kHeight;
  const double cx = numberAfter(result, dist, "cx") * kWidth, cy = numberAfter(result, dist, "cy") * kHeight;
  const double error = numberAfter(result, dist, "calibrationError");

  cv::Mat cameraMatrix = (cv::Mat_<double>(3, 3) << 1100.0, 0, 630.0, 0, 1100.0, 370.0, 0, 0, 1);
  cv::Mat distortion = cv::Mat::zeros(5, 1, CV_64F);
  std::vector<cv::Mat> rvecs, tvecs;
  const double rms = cv::calibrateCamera(objectPoints, imagePoints, cv::Size(kWidth, kHeight), cameraMatrix,
                                         distortion, rvecs, tvecs, cv::CALIB_USE_INTRINSIC_GUESS);
  printf("SDK fx %.3f fy %.3f cx %.3f cy %.3f error %.5f; OpenCV fx %.3f fy %.3f cx %.3f cy %.3f RMS %.5f (%zu views)\n",
         fx, fy, cx, cy, error, cameraMatrix.at<double>(0, 0), cameraMatrix.at<double>(1, 1),
         cameraMatrix.at<double>(0, 2), cameraMatrix.at<double>(1, 2), rms, imagePoints.size());
  CHECK(std::fabs(fx - kFocal) <= 0.002 * kFocal);
  CHECK(std::fabs(fy - kFocal) <= 0.002 * kFocal);
  CHECK(std::fabs(cx - 0.5 * kWidth) <= 1.5);
  CHECK(std::fabs(cy - 0.5 * kHeight) <= 1.5);
  CHECK(imagePoints.size() == 20);
  CHECK(std::fabs(fx - cameraMatrix.at<double>(0, 0)) <= 0.0005 * kFocal);
  CHECK(std::fabs(fy - cameraMatrix.at<double>(1, 1)) <= 0.0005 * kFocal);
  CHECK(std::fabs(cx - cameraMatrix.at<double>(0, 2)) <= 0.3);
  CHECK(std::fabs(cy - cameraMatrix.at<double>(1, 2)) <= 0.3);
  CHECK(std::fabs(error - rms) <= 0.01 * rms);

  /* Stored in a calibration database that the SDK reads back. */
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kwChessboardCalibration_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string uri = "file:" + (folder / "calibration.json").string();
  const Reply written = nodeCommand(worker, "write", "{\"uri\":\"" + uri + "\",\"calibration\":" + result + "}");
  CHECK(written.errorNull);
  if (!written.errorNull) fprintf(stderr, "write: %s\n", written.error.c_str());
  CHECK(kwWorker_AddCameraCalibrationDB(worker, uri.c_str()));
  std::filesystem::remove_all(folder);
}

}  // namespace

int main() {
  kwWorker* worker = kwNew_SyncWorker();
  kwStartCapture();
  kwImageWrapper* image = kwNew_ImageWrapper(3);
  const std::vector<Frame> frames = renderFrames();
  checkPoses(worker, image, frames);
  checkCalibration(worker, image, frames);
  kwDelete_ImageWrapper(image);
  kwDelete_Worker(worker);
  kwClearLines();
  return kwTestResult();
}
