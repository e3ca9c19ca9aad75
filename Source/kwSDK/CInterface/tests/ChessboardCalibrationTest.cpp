/* Chessboard calibration end to end through the C interface: a host injects
 * chessboard frames at known poses into an "inject" source feeding the
 * camera-calibration node "CameraCalibration_v1".
 * - Poses: with the true camera and frames without lens distortion, the
 *   node's board pose ("extrinsic", in units of two squares) is checked
 *   against the rendered truth and against the host's own OpenCV chain on
 *   the same display images.
 * - Calibration: with a wrong start camera and frames seen through a barrel
 *   lens, the node collects the frames, calibrates on "optimize" (in the
 *   background, then inline with "synchronous"), and the host compares the
 *   result with the truth and with cv::calibrateCamera on the corners the
 *   node reported ("getPoints"); the result is written to a calibration
 *   database that the SDK reads back.
 * The frames come from kwCChessboardScene.h (rendered by the release tree,
 * or here when those are missing). The program uses the SDK through kwSDK.h
 * only; OpenCV renders and checks. */
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport/KRVTestChessboard.h"
#include "kwCAnswers.h"
#include "kwCChessboardScene.h"
#include "kwCHost.h"

namespace {

using kwHost::dumpLines;
using kwHost::errorsOf;
using kwHost::Pose;
using kwHost::SdkPose;
using kwScene::kFocal;
using kwScene::kHeight;
using kwScene::kSquare;
using kwScene::kWidth;
using Errors = kwHost::PoseErrors;

/* The SDK's pixel intrinsics are fx * width, cx * width, ...; the frames are
 * rendered with K in OpenCV's convention (pixel centres at integers), and
 * the SDK's coordinates put pixel centres at i + 0.5: the same camera has
 * its principal point at (640.5, 360.5) there. */
#define CALIBRATION                                                                                    \
  "{\\\"width\\\":1280,\\\"height\\\":720,\\\"fx\\\":0.78125,\\\"fy\\\":1.3888888888888888,"           \
  "\\\"cx\\\":0.500390625,\\\"cy\\\":0.50069444444444444,\\\"s\\\":0,\\\"k1\\\":0,\\\"k2\\\":0,\\\"k3\\\":0,\\\"k4\\\":0,"     \
  "\\\"k5\\\":0,\\\"calibrated\\\":true}"

/* The start camera of the calibration run: 10 % too long a focal length,
 * the principal point 10 px off in both directions, no distortion. */
#define WRONG_CALIBRATION                                                                              \
  "{\\\"width\\\":1280,\\\"height\\\":720,\\\"fx\\\":0.859375,\\\"fy\\\":1.5277777777777777,"          \
  "\\\"cx\\\":0.4921875,\\\"cy\\\":0.5138888888888889,\\\"s\\\":0,\\\"k1\\\":0,\\\"k2\\\":0,\\\"k3\\\":0," \
  "\\\"k4\\\":0,\\\"k5\\\":0,\\\"calibrated\\\":true}"

#define CALIBRATION_CONFIG(CAMERA, PARAMETERS)                                                         \
  "{\"name\":\"createTrackerFromString\",\"param\":{\"str\":\"{\\\"type\\\":\\\"KorvelleTrackerConfig\\\"," \
  "\\\"version\\\":1,\\\"tracker\\\":{\\\"type\\\":\\\"cameraCalibration\\\",\\\"version\\\":1,"         \
  "\\\"name\\\":\\\"calibration\\\",\\\"parameters\\\":" PARAMETERS "},"                                   \
  "\\\"inputs\\\":[{\\\"type\\\":\\\"inject\\\",\\\"name\\\":\\\"cam\\\","                              \
  "\\\"data\\\":{\\\"calibration\\\":" CAMERA "}}]}\"}}"

#define SYNCHRONOUS "{\\\"synchronous\\\":true}"

const cv::Matx33d& K = kwScene::cameraMatrix();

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

/* A camera's distortion displacement at an ideal pixel: where its lens
 * moves the pixel, minus the pixel. */
cv::Point2d displacement(const KRV::Testing::ChessboardLens& lens, cv::Point2d pixel) {
  return KRV::Testing::distortPixel(lens, pixel) - pixel;
}

/* The largest difference of two cameras' displacements on a 32 x 18 grid
 * spanning the image. */
double largestDisplacementDifference(const KRV::Testing::ChessboardLens& a, const KRV::Testing::ChessboardLens& b) {
  double largest = 0.0;
  for (int j = 0; j < 18; ++j)
    for (int i = 0; i < 32; ++i) {
      const cv::Point2d pixel(i * (kWidth - 1.0) / 31.0, j * (kHeight - 1.0) / 17.0);
      largest = std::max(largest, cv::norm(displacement(a, pixel) - displacement(b, pixel)));
    }
  return largest;
}

/* The true camera in the SDK's convention: the frames are drawn with pixel
 * centres at integers, the SDK's coordinates put them at i + 0.5, so its
 * principal point is half a pixel further. The corners "getPoints" reports
 * are in the SDK's convention too, so the host's calibration of them is. */
KRV::Testing::ChessboardLens sdkTrueLens() {
  KRV::Testing::ChessboardLens lens = kwScene::trueLens();
  lens.K(0, 2) += 0.5;
  lens.K(1, 2) += 0.5;
  return lens;
}

KRV::Testing::ChessboardLens lensOf(double fx, double fy, double cx, double cy, const double k[5]) {
  KRV::Testing::ChessboardLens lens;
  lens.K = cv::Matx33d(fx, 0.0, cx, 0.0, fy, cy, 0.0, 0.0, 1.0);
  lens.k1 = k[0];
  lens.k2 = k[1];
  lens.p1 = k[2];
  lens.p2 = k[3];
  lens.k3 = k[4];
  return lens;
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

/* Poses with the true camera on frames without lens: every board frame
 * within 0.2 degrees and 0.5 % of the truth, and as good as the host's
 * OpenCV chain. */
void checkPoses(kwWorker* worker, kwImageWrapper* image, const std::vector<kwScene::SceneFrame>& frames,
                const std::vector<cv::Mat>& images) {
  if (!createCalibrationTracker(worker, CALIBRATION_CONFIG(CALIBRATION, "{}"))) return;
  const std::vector<cv::Point3d> board = kwScene::boardPoints();
  Errors sdkSum{0, 0}, hostSum{0, 0};
  int found = 0;
  SdkPose last;
  for (int i = 0; i < kwScene::kBoardViews; ++i) {
    const Pose truth{frames[size_t(i)].R, frames[size_t(i)].t};
    const cv::Mat& grey = images[size_t(i)];
    kwHost::injectAndRun(worker, image, "cam", grey);
    const std::size_t count = pointsOf(nodeCommand(worker, "getPoints").answer).size();
    // The node's poses are in units of two squares (its squares are 0.5).
    SdkPose pose = kwHost::sdkPose(worker, "calibration");
    pose.t *= 2.0 * kSquare;
    cv::Matx33d hostR;
    cv::Vec3d hostT;
    const bool hostFound = openCvPose(grey, board, hostR, hostT);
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
    ++found;
    last = pose;
    kwClearLines();
  }
  CHECK(found == kwScene::kBoardViews);
  if (found > 0) {
    printf("mean: SDK %.4f deg %.5f%%, OpenCV %.4f deg %.5f%%\n", sdkSum.rotationDegrees / found,
           100.0 * sdkSum.relativeTranslation / found, hostSum.rotationDegrees / found,
           100.0 * hostSum.relativeTranslation / found);
    CHECK(sdkSum.rotationDegrees <= 1.1 * hostSum.rotationDegrees);
    CHECK(sdkSum.relativeTranslation <= 1.1 * hostSum.relativeTranslation);
  }
  CHECK(recognitions(worker) == kwScene::kBoardViews);

  /* Half the board out of view: no corners, and the pose keeps its values
   * (the pose step refuses fewer than four correspondences). */
  kwHost::injectAndRun(worker, image, "cam", images.back());
  const std::string halfOutPoints = nodeCommand(worker, "getPoints").answer;
  CHECK(halfOutPoints == "null");
  if (halfOutPoints != "null") fprintf(stderr, "half out: %zu points\n", pointsOf(halfOutPoints).size());
  const SdkPose pose = kwHost::sdkPose(worker, "calibration");
  CHECK(pose.present);
  CHECK(!pose.valid);
  for (int k = 0; k < 3; ++k) CHECK(pose.translation[k] == last.translation[k]);
  for (int k = 0; k < 4; ++k) CHECK(pose.quaternion[k] == last.quaternion[k]);
  CHECK(recognitions(worker) == kwScene::kBoardViews);
}

/* Calibration from a wrong start through the lens, in the background or
 * inline ("synchronous"), against the truth and against cv::calibrateCamera
 * on the corners the node reported. */
void checkCalibration(kwWorker* worker, kwImageWrapper* image, const std::vector<cv::Mat>& images, bool synchronous) {
  if (!createCalibrationTracker(worker, synchronous ? CALIBRATION_CONFIG(WRONG_CALIBRATION, SYNCHRONOUS)
                                                    : CALIBRATION_CONFIG(WRONG_CALIBRATION, "{}")))
    return;
  std::vector<std::vector<cv::Point2f>> imagePoints;
  std::vector<std::vector<cv::Point3f>> objectPoints;
  std::vector<cv::Point3f> board;
  for (const cv::Point3d& p : kwScene::boardPoints()) board.emplace_back(float(p.x), float(p.y), 0.f);
  long collected = 0;
  for (const cv::Mat& grey : images) {
    kwHost::injectAndRun(worker, image, "cam", grey);
    const long now = recognitions(worker);
    if (now > collected) {
      const std::vector<cv::Point2f> points = pointsOf(nodeCommand(worker, "getPoints").answer);
      if (points.size() == board.size()) {
        // The corners in grid order (or its reverse, the same grid turned by
        // 180 degrees), as the host's board points.
        imagePoints.push_back(points);
        objectPoints.push_back(board);
      }
      collected = now;
    }
    kwClearLines();
  }
  // The board views count; the frames without a board and the half-out one do not.
  CHECK(collected == kwScene::kBoardViews);
  CHECK(nodeCommand(worker, "pause").errorNull);
  const Reply started = nodeCommand(worker, "optimize");
  CHECK(started.errorNull);
  if (!started.errorNull) fprintf(stderr, "optimize: %s\n", started.error.c_str());

  cv::Mat empty(kHeight, kWidth, CV_8UC1, cv::Scalar(128));
  std::string result = "null";
  if (synchronous) {
    // The calibration ran inside "optimize": the next frame has its result.
    kwHost::injectAndRun(worker, image, "cam", empty);
    result = nodeCommand(worker, "getResults").answer;
    CHECK(result != "null");
  } else {
    Reply again = nodeCommand(worker, "optimize");
    CHECK(!again.errorNull && again.error.find("Not supported during optimization") != std::string::npos);
    // Polled until the result comes or a deadline passes (not a count of
    // polls): the background calibration takes many times longer in a
    // sanitizer build on a loaded machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (result == "null" && std::chrono::steady_clock::now() < deadline) {
      kwHost::injectAndRun(worker, image, "cam", empty);
      result = nodeCommand(worker, "getResults").answer;
      if (result == "null") usleep(20000);
    }
  }
  const bool calibrated = result.find("\"calibrated\":true") != std::string::npos ||
                          result.find("\"calibrated\" : true") != std::string::npos;
  if (!calibrated) {
    fprintf(stderr, "result: %s\n", result.c_str());
    dumpLines();
  }
  kwClearLines();
  CHECK(calibrated);
  const std::size_t dist = result.find("\"intrinsicsDist\"");
  CHECK(dist != std::string::npos);
  if (dist == std::string::npos) return;
  const double fx = numberAfter(result, dist, "fx") * kWidth, fy = numberAfter(result, dist, "fy") * kHeight;
  const double cx = numberAfter(result, dist, "cx") * kWidth, cy = numberAfter(result, dist, "cy") * kHeight;
  const double error = numberAfter(result, dist, "calibrationError");
  // The SDK's "k1" ... "k5" hold OpenCV's k1, k2, p1, p2, k3.
  double k[5];
  for (int i = 0; i < 5; ++i) k[i] = numberAfter(result, dist, ("k" + std::to_string(i + 1)).c_str());
  const KRV::Testing::ChessboardLens sdk = lensOf(fx, fy, cx, cy, k);

  cv::Mat cameraMatrix = (cv::Mat_<double>(3, 3) << 1100.0, 0, 630.0, 0, 1100.0, 370.0, 0, 0, 1);
  cv::Mat distortion = cv::Mat::zeros(5, 1, CV_64F);
  std::vector<cv::Mat> rvecs, tvecs;
  const double rms = cv::calibrateCamera(objectPoints, imagePoints, cv::Size(kWidth, kHeight), cameraMatrix,
                                         distortion, rvecs, tvecs, cv::CALIB_USE_INTRINSIC_GUESS);
  const double* d = distortion.ptr<double>();
  const KRV::Testing::ChessboardLens openCv = lensOf(cameraMatrix.at<double>(0, 0), cameraMatrix.at<double>(1, 1),
                                                     cameraMatrix.at<double>(0, 2), cameraMatrix.at<double>(1, 2), d);
  const double fromTruth = largestDisplacementDifference(sdk, sdkTrueLens());
  const double fromOpenCv = largestDisplacementDifference(sdk, openCv);
  printf("%s: SDK fx %.3f fy %.3f cx %.3f cy %.3f k %.5f %.5f %.6f %.6f %.5f error %.5f\n",
         synchronous ? "synchronous" : "background", fx, fy, cx, cy, k[0], k[1], k[2], k[3], k[4], error);
  printf("  OpenCV fx %.3f fy %.3f cx %.3f cy %.3f k %.5f %.5f %.6f %.6f %.5f RMS %.5f (%zu views)\n",
         cameraMatrix.at<double>(0, 0), cameraMatrix.at<double>(1, 1), cameraMatrix.at<double>(0, 2),
         cameraMatrix.at<double>(1, 2), d[0], d[1], d[2], d[3], d[4], rms, imagePoints.size());
  printf("  largest distortion displacement difference: %.4f px from the truth, %.4f px from OpenCV's\n", fromTruth,
         fromOpenCv);
  CHECK(std::fabs(fx - kFocal) <= 0.002 * kFocal);
  CHECK(std::fabs(fy - kFocal) <= 0.002 * kFocal);
  // Within 0.05 px of the true principal point in the SDK's convention.
  CHECK(std::fabs(cx - sdkTrueLens().K(0, 2)) <= 0.05);
  CHECK(std::fabs(cy - sdkTrueLens().K(1, 2)) <= 0.05);
  CHECK(fromTruth <= 0.5);
  CHECK(imagePoints.size() == size_t(kwScene::kBoardViews));
  CHECK(std::fabs(fx - cameraMatrix.at<double>(0, 0)) <= 0.0005 * kFocal);
  CHECK(std::fabs(fy - cameraMatrix.at<double>(1, 1)) <= 0.0005 * kFocal);
  CHECK(std::fabs(cx - cameraMatrix.at<double>(0, 2)) <= 0.05);
  CHECK(std::fabs(cy - cameraMatrix.at<double>(1, 2)) <= 0.05);
  CHECK(fromOpenCv <= 0.1);
  CHECK(std::fabs(error - rms) <= 0.01 * rms);
  if (synchronous) return;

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

/* A camera nobody calibrated: an input without a calibration delivers
 * uncalibrated intrinsics, which the node guesses from the images (display
 * and processing alike), so it collects its views and calibrates. The same
 * frames through an "inject" source and through an "imageSequence" source
 * of PNG files give one result. */
#define UNCALIBRATED_CONFIG(INPUT)                                                                     \
  "{\"name\":\"createTrackerFromString\",\"param\":{\"str\":\"{\\\"type\\\":\\\"KorvelleTrackerConfig\\\"," \
  "\\\"version\\\":1,\\\"tracker\\\":{\\\"type\\\":\\\"cameraCalibration\\\",\\\"version\\\":1,"         \
  "\\\"name\\\":\\\"calibration\\\",\\\"parameters\\\":{\\\"synchronous\\\":true}},"                      \
  "\\\"inputs\\\":[" INPUT "]}\"}}"

/* The "intrinsicsDist" numbers of a result, in pixels where they are. */
std::vector<double> distortedCamera(const std::string& result) {
  const std::size_t dist = result.find("\"intrinsicsDist\"");
  if (dist == std::string::npos) return {};
  std::vector<double> values{numberAfter(result, dist, "fx") * kWidth, numberAfter(result, dist, "fy") * kHeight,
                             numberAfter(result, dist, "cx") * kWidth, numberAfter(result, dist, "cy") * kHeight};
  for (int i = 0; i < 5; ++i) values.push_back(numberAfter(result, dist, ("k" + std::to_string(i + 1)).c_str()));
  values.push_back(numberAfter(result, dist, "calibrationError"));
  return values;
}

/* Collects `frames` frames (each shown by `show`), calibrates inline and
 * answers the result ("null" when there is none). */
std::string calibrateUncalibrated(kwWorker* worker, const std::string& command, std::size_t frames,
                                  const std::function<void(std::size_t)>& show) {
  if (!createCalibrationTracker(worker, command.c_str())) return "null";
  for (std::size_t i = 0; i < frames; ++i) show(i);
  const long collected = recognitions(worker);
  printf("  %ld views collected\n", collected);
  CHECK(collected == kwScene::kBoardViews);
  // No frame was refused for want of a calibration.
  bool refused = false;
  for (int i = 0; i < kwLineCount; ++i) refused = refused || strstr(kwLines[i], "not calibrated") != nullptr;
  CHECK(!refused);
  if (refused) dumpLines();
  kwClearLines();
  CHECK(nodeCommand(worker, "pause").errorNull);
  const Reply started = nodeCommand(worker, "optimize");
  CHECK(started.errorNull);
  if (!started.errorNull) fprintf(stderr, "optimize: %s\n", started.error.c_str());
  show(0);  // the next frame takes the inline calibration's outcome
  const std::string result = nodeCommand(worker, "getResults").answer;
  CHECK(result.find("\"calibrated\":true") != std::string::npos ||
        result.find("\"calibrated\" : true") != std::string::npos);
  kwClearLines();
  return result;
}

void checkUncalibratedSources(kwWorker* worker, kwImageWrapper* image, const std::vector<cv::Mat>& images) {
  printf("inject source without a calibration:\n");
  const std::string injected = calibrateUncalibrated(
      worker,
      UNCALIBRATED_CONFIG("{\\\"type\\\":\\\"inject\\\",\\\"name\\\":\\\"cam\\\",\\\"data\\\":{}}"),
      images.size(), [&](std::size_t i) { kwHost::injectAndRun(worker, image, "cam", images[i]); });

  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kwUncalibratedSequence_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  for (std::size_t i = 0; i < images.size(); ++i) {
    char name[32];
    snprintf(name, sizeof name, "frame_%03zu.png", i);
    CHECK(cv::imwrite((folder / name).string(), images[i]));
  }
  printf("image-sequence source without a calibration:\n");
  const std::string input = "{\\\"type\\\":\\\"imageSequence\\\",\\\"name\\\":\\\"seq\\\",\\\"data\\\":{"
                            "\\\"uri\\\":\\\"file:" + folder.string() + "/*.png\\\"}}";
  std::string command = UNCALIBRATED_CONFIG("@");
  command.replace(command.find('@'), 1, input);
  const std::string sequenced =
      calibrateUncalibrated(worker, command, images.size(), [&](std::size_t) { CHECK(kwWorker_RunOnceSync(worker)); });
  std::filesystem::remove_all(folder);

  const std::vector<double> a = distortedCamera(injected), b = distortedCamera(sequenced);
  const char* names[] = {"fx", "fy", "cx", "cy", "k1", "k2", "k3", "k4", "k5", "error"};
  CHECK(a.size() == 10 && b.size() == 10);
  if (a.size() != 10 || b.size() != 10) return;
  for (std::size_t i = 0; i < 10; ++i) {
    printf("  %-5s inject %12.6f  image sequence %12.6f\n", names[i], a[i], b[i]);
    CHECK(std::fabs(a[i] - b[i]) <= 1e-6 * std::max(1.0, std::fabs(a[i])));
  }
  // From the guess (principal point at the centre, focal length 2 w h / (w + h))
  // to the true camera in the SDK's convention.
  CHECK(std::fabs(a[0] - kFocal) <= 0.002 * kFocal);
  CHECK(std::fabs(a[1] - kFocal) <= 0.002 * kFocal);
  CHECK(std::fabs(a[2] - sdkTrueLens().K(0, 2)) <= 0.05);
  CHECK(std::fabs(a[3] - sdkTrueLens().K(1, 2)) <= 0.05);
}

}  // namespace

int main() {
  kwWorker* worker = kwNew_SyncWorker();
  kwStartCapture();
  kwImageWrapper* image = kwNew_ImageWrapper(3);
  const char* folder = getenv("KW_CHESSBOARD_FRAMES_DIR");
  const std::vector<cv::Mat> images = kwScene::loadOrRenderFrames(folder ? folder : "");
  const std::vector<kwScene::SceneFrame> calibrationFrames = kwScene::calibrationFrames();
  const std::vector<cv::Mat> calibrationImages(images.begin(), images.begin() + long(calibrationFrames.size()));
  const std::vector<cv::Mat> poseImages(images.begin() + long(calibrationFrames.size()), images.end());
  checkPoses(worker, image, kwScene::poseFrames(), poseImages);
  checkCalibration(worker, image, calibrationImages, false);
  checkCalibration(worker, image, calibrationImages, true);
  checkUncalibratedSources(worker, image, calibrationImages);
  kwDelete_ImageWrapper(image);
  kwDelete_Worker(worker);
  kwClearLines();
  return kwTestResult();
}
