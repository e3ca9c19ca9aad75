/* The head-mounted poster tracker through the C interface, leaning on the
 * SLAM poses of a recorded sequence: a host writes the poster picture and a
 * numbered image sequence whose frames carry the exact camera-from-world
 * SLAM pose ("_slamPose.xml" side files) of a camera moving in a world in
 * which the poster hangs still, then plays it with an "imageSequence" source
 * into "HoloLensPosterTracker". While the poster is in view the node's
 * extrinsic (world from poster) is close to the truth; once the camera has
 * turned away the state is "critical" and the extrinsic stays the anchor of
 * the last tracked frame. "extendibleTracking" false in the configuration is
 * overridden with a warning; without "simulateExternalSLAM" the load warns
 * (705) and the poster is lost once out of view. The program uses the SDK through kwSDK.h only;
 * OpenCV draws the frames. */
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "kwCAnswers.h"
#include "kwCHost.h"
#include "kwCPosterScene.h"

namespace {

using namespace kwPoster;

constexpr int kInView = 12;
constexpr int kAway = 8;

struct ScratchFolder {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kwC_headmounted_poster_" + std::to_string(::getpid()));
  ScratchFolder() { std::filesystem::create_directories(dir / "frames"); }
  ~ScratchFolder() { std::filesystem::remove_all(dir); }
};

kwHost::Pose compose(const kwHost::Pose& a, const kwHost::Pose& b) { return {a.R * b.R, a.R * b.t + a.t}; }
kwHost::Pose inverse(const kwHost::Pose& a) { return {a.R.t(), -(a.R.t() * a.t)}; }

/* The quaternion (w, x, y, z) of a rotation matrix. */
cv::Vec4d quaternionOf(const cv::Matx33d& R) {
  const double w = std::sqrt(std::max(0.0, 1.0 + R(0, 0) + R(1, 1) + R(2, 2))) / 2.0;
  const double x = std::copysign(std::sqrt(std::max(0.0, 1.0 + R(0, 0) - R(1, 1) - R(2, 2))) / 2.0, R(2, 1) - R(1, 2));
  const double y = std::copysign(std::sqrt(std::max(0.0, 1.0 - R(0, 0) + R(1, 1) - R(2, 2))) / 2.0, R(0, 2) - R(2, 0));
  const double z = std::copysign(std::sqrt(std::max(0.0, 1.0 - R(0, 0) - R(1, 1) + R(2, 2))) / 2.0, R(1, 0) - R(0, 1));
  return {w, x, y, z};
}

void writeSlamPose(const std::filesystem::path& file, const kwHost::Pose& cameraFromWorld, int frame) {
  const cv::Vec4d q = quaternionOf(cameraFromWorld.R);
  std::ofstream out(file);
  char text[512];
  snprintf(text, sizeof text,
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Korvelle2 version='2.0'>\n"
           "  <ExtrinsicData bUseQuaternion='1' calibrated='1' t='%d'>\n    <R rotation='%.17g %.17g %.17g %.17g'/>\n"
           "    <t translation='[%.17g %.17g %.17g ]'/>\n  </ExtrinsicData>\n</Korvelle2>",
           frame, q[0], q[1], q[2], q[3], cameraFromWorld.t[0], cameraFromWorld.t[1], cameraFromWorld.t[2]);
  out << text;
}

/* Camera from poster in frame i: a slow approach while in view, then the
 * camera turns away (the poster leaves the image). */
kwHost::Pose truthAt(int i) {
  if (i < kInView) return posterPose(1.25 - 0.01 * i, 8.0 + 0.8 * i, -6.0 + 0.6 * i, 0.002 * i);
  const double turn = (50.0 + 3.0 * (i - kInView)) * CV_PI / 180.0;
  return compose({kwHost::axisAngle(cv::Vec3d(0, 1, 0), turn), cv::Vec3d(0, 0, 0)}, truthAt(kInView - 1));
}

const char* const kNode = "poster";

}  // namespace

int main() {
  kwStartCapture();
  ScratchFolder scratch;
  const cv::Mat picture = posterPicture();
  const std::string picturePath = (scratch.dir / "poster.png").string();
  CHECK(cv::imwrite(picturePath, picture));
  // The poster in the SLAM world.
  const cv::Vec3d axis(0.2, 1.0, 0.1);
  const kwHost::Pose worldFromPoster{kwHost::axisAngle(axis / cv::norm(axis), 0.7), cv::Vec3d(0.4, -0.2, 1.5)};
  for (int i = 0; i < kInView + kAway; ++i) {
    char name[64];
    snprintf(name, sizeof name, "frame%05d", i);
    const kwHost::Pose truth = truthAt(i);
    cv::Mat colour;
    cv::cvtColor(renderFrame(picture, truth, Bar::None, static_cast<unsigned>(i + 1)), colour, cv::COLOR_GRAY2BGR);
    CHECK(cv::imwrite((scratch.dir / "frames" / (std::string(name) + ".png")).string(), colour));
    writeSlamPose(scratch.dir / "frames" / (std::string(name) + "_slamPose.xml"),
                  compose(truth, inverse(worldFromPoster)), i);
  }

  kwWorker* worker = kwNew_SyncWorker();
  const std::string config =
      "{\"type\":\"KorvelleTrackerConfig\",\"version\":1,\"tracker\":{\"type\":\"HoloLensPosterTracker\",\"version\":1,"
      "\"name\":\"poster\",\"parameters\":{\"imageURI\":\"file:" +
      picturePath +
      "\",\"realWidth\":0.3,\"simulateExternalSLAM\":true,\"extendibleTracking\":false}},\"inputs\":[{\"type\":"
      "\"imageSequence\",\"name\":\"seq\",\"data\":{\"uri\":\"file:" +
      (scratch.dir / "frames" / "*.png").string() + "\",\"extendibleTracking\":true,\"calibration\":" POSTER_CALIBRATION
      "}}]}";
  Answer* a = createTracker(worker, config.c_str());
  CHECK(a->errorNull);
  if (!a->errorNull) fprintf(stderr, "createTracker: %s\n", a->error);
  bool warned = false;
  for (int i = 0; i < kwLineCount; ++i)
    warned = warned || std::strstr(kwLines[i], "Setting 'extendibleTracking' to 'false' will be ignored on "
                                               "HoloLensPosterTracker") != nullptr;
  CHECK(warned);
  if (!warned) kwHost::dumpLines();
  kwClearLines();
  runSync(worker, "{\"name\":\"runTracking\"}", nullptr);

  int tracked = 0, critical = 0;
  kwHost::SdkPose anchor;
  double worstTranslation = 0, worstRotation = 0, anchorDrift = 0, anchorTurn = 0;
  for (int i = 0; i < kInView + kAway; ++i) {
    CHECK(kwWorker_RunOnceSync(worker));
    const std::string state = kwHost::stateField(kwHost::trackingState(worker, kNode), "objects", "state");
    const kwHost::SdkPose pose = kwHost::sdkPose(worker, kNode);  // world from poster
    if (i < kInView) {
      if (i == 0) continue;  // the first frame detects the poster
      CHECK(state == "tracked");
      if (state != "tracked" || !pose.valid) {
        printf("frame %d: %s\n", i, state.c_str());
        continue;
      }
      ++tracked;
      const kwHost::PoseErrors e = kwHost::errorsOf(pose.R, pose.t, worldFromPoster);
      worstTranslation = std::max(worstTranslation, cv::norm(pose.t - worldFromPoster.t));
      worstRotation = std::max(worstRotation, e.rotationDegrees);
      anchor = pose;
    } else {
      // Out of view: critical on the SLAM pose, the anchor unchanged.
      CHECK(state == "critical");
      if (state != "critical") printf("frame %d: %s\n", i, state.c_str());
      critical += state == "critical";
      CHECK(pose.valid);
      if (i == kInView) {
        // The anchor is taken from the feature-tracked pose of the last
        // tracked frame, before its corner refinement: it lies within the
        // refinement's correction of the reported pose.
        const double shift = cv::norm(pose.t - anchor.t);
        const double turn = kwHost::errorsOf(pose.R, pose.t, {anchor.R, anchor.t}).rotationDegrees;
        const kwHost::PoseErrors truth = kwHost::errorsOf(pose.R, pose.t, worldFromPoster);
        printf("anchor %.4f mm, %.4f deg from the last tracked frame's world from poster; %.2f mm, %.3f deg "
               "from the truth\n",
               shift * 1e3, turn, cv::norm(pose.t - worldFromPoster.t) * 1e3, truth.rotationDegrees);
        CHECK(shift < 2e-3);
        CHECK(turn < 0.3);
        anchor = pose;
      }
      anchorDrift = std::max(anchorDrift, cv::norm(pose.t - anchor.t));
      anchorTurn = std::max(anchorTurn, kwHost::errorsOf(pose.R, pose.t, {anchor.R, anchor.t}).rotationDegrees);
    }
    kwClearLines();
  }
  printf("in view: %d of %d frames tracked, world-from-poster error at most %.2f mm, %.3f deg\n", tracked, kInView - 1,
         worstTranslation * 1e3, worstRotation);
  printf("away: %d of %d frames critical, anchor moved at most %.4f mm, %.5f deg\n", critical, kAway,
         anchorDrift * 1e3, anchorTurn);
  CHECK(tracked == kInView - 1);
  CHECK(worstTranslation < 0.01);
  CHECK(worstRotation < 0.5);
  CHECK(critical == kAway);
  // The exact SLAM poses carry the last tracked frame's anchor (up to the
  // single precision of the C interface's pose).
  CHECK(anchorDrift < 0.5e-3);
  CHECK(anchorTurn < 1e-3);

  kwWorker_Stop(worker);
  kwDelete_Worker(worker);
  kwClearLines();

  {
    // Without the simulated external SLAM the load warns (705).
    kwWorker* plain = kwNew_SyncWorker();
    std::string without = config;
    without.replace(without.find("\"simulateExternalSLAM\":true,"), std::strlen("\"simulateExternalSLAM\":true,"), "");
    Answer* b = createTracker(plain, without.c_str());
    CHECK(b->errorNull);
    CHECK(std::strstr(b->answer, "\"code\":705") != nullptr || std::strstr(b->answer, "\"code\" : 705") != nullptr);
    if (!std::strstr(b->answer, "705")) fprintf(stderr, "answer: %s\n", b->answer);
    // Extendible tracking stays off: away from the poster the state is lost.
    runSync(plain, "{\"name\":\"runTracking\"}", nullptr);
    int lost = 0;
    for (int i = 0; i < kInView + kAway; ++i) {
      CHECK(kwWorker_RunOnceSync(plain));
      if (i >= kInView) lost += kwHost::stateField(kwHost::trackingState(plain, kNode), "objects", "state") == "lost";
      kwClearLines();
    }
    CHECK(lost == kAway);
    kwWorker_Stop(plain);
    kwDelete_Worker(plain);
    kwClearLines();
  }
  return kwTestResult();
}
