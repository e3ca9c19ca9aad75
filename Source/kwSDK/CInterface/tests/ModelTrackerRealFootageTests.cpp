// The model tracker with its default configuration (only "modelURI",
// "metric" and "initPose") through the C interface on real camera footage:
// the sequences of the shared real-footage folder, each with the open-source
// peer's trajectory, checked by overlay, standing in for a ground truth
// (there is none). A frame agrees when its pose lies within 5 cm and 5
// degrees of the peer's.
// - mbt-cube: a hand-held cube, 218 frames (motion blur, clutter, faces
//   turning in and out of view);
// - visp-teabox: a printed tea box on a table, 39 frames, a nearly still
//   camera;
// - visp-lego: a small square of four bricks pushed and turned by a hand,
//   99 frames, the peer's trajectory left out where it slid off (frames
//   66-84): those frames are judged by nothing.
//
// The footage is read from ../shared/realdata/ beside the repository (or
// KW_REALDATA_DIR); without it the tests skip. For measurements the
// environment may add tracker parameters (KW_REALDATA_PARAMS, a JSON
// object), hand the frames in at another rate than a camera's 30 per second
// (KW_REALDATA_FPS; 0: one after the other) and print every frame
// (KW_REALDATA_FRAMES=1).
#include <gtest/gtest.h>
#include <json/json.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kwSDK.h"

namespace {

namespace fs = std::filesystem;

struct Pose {
  cv::Matx33d R = cv::Matx33d::eye();
  cv::Vec3d t;
};

/// A camera (OpenCV convention, pixel centres at integers).
struct Camera {
  double fx, fy, cx, cy;
};
constexpr int kWidth = 640, kHeight = 480;

/// A real sequence: its folder beside the others, and the camera it was
/// filmed with (from the peer's settings).
struct Sequence {
  const char* name;
  Camera camera;
  /// The share of the peer's frames the defaults must track within 5 cm
  /// and 5 degrees of it from the sequence's own start.
  double minShare;
  /// The latest frame by which the start must be reported tracked within
  /// those bounds (-1: not judged).
  int maxFirstRight;
};
const Sequence kCube{"mbt-cube", {547.7367575, 542.0744058, 338.7036994, 234.5083345}, 0.95, 2};
const Sequence kTeabox{"visp-teabox", {839.21470, 839.44555, 325.66776, 243.69727}, 0.95, 2};
// On the square of bricks the edges' optimisation moves the right start 23
// mm and 9 degrees off (about 8 pixels at the corners), onto a fit that
// confirms fewer of its edges: the start is kept where it fits better, as
// it stands. While the plate stands still, each frame's edges jump to that
// fit again and the kept pose, which shows the remembered look better, is
// reported critical; it is reported tracked once the hand moves the plate.
const Sequence kLego{"visp-lego", {839.21470, 839.44555, 325.66776, 243.69727}, 0.95, -1};

void PrintTo(const Sequence* sequence, std::ostream* out) { *out << sequence->name; }
const Sequence* const kSequences[] = {&kCube, &kTeabox, &kLego};

/// Frames are handed in at a camera's rate (per second), so that the work
/// the tracker leaves to the background (line models of new views) has the
/// time between frames it has with a camera.
constexpr double kCameraRate = 30.0;

fs::path footageFolder(const Sequence& sequence = kCube) {
  if (const char* dir = std::getenv("KW_REALDATA_DIR")) return fs::path(dir) / sequence.name;
  return fs::path(KW_REALDATA_DEFAULT_DIR) / sequence.name;
}

/// Lines of "index r00 r01 r02 t0 r10 ... t2" (camera-from-model, metres),
/// by their index.
std::map<std::size_t, Pose> readPoses(const fs::path& file) {
  std::map<std::size_t, Pose> poses;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    double index = 0, v[12];
    if (!(fields >> index) || index < 0) continue;
    bool complete = true;
    for (double& x : v) complete = complete && bool(fields >> x);
    if (!complete) break;
    Pose p;
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) p.R(r, c) = v[r * 4 + c];
      p.t[r] = v[r * 4 + 3];
    }
    poses[std::size_t(index)] = p;
  }
  return poses;
}

/// The corners of the model's axis-aligned box, from the OBJ's vertices.
std::optional<std::array<cv::Vec3d, 2>> boxOf(const fs::path& obj) {
  std::ifstream in(obj);
  std::string line;
  std::optional<std::array<cv::Vec3d, 2>> box;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string tag;
    cv::Vec3d v;
    if (!(fields >> tag) || tag != "v" || !(fields >> v[0] >> v[1] >> v[2])) continue;
    if (!box) box = std::array<cv::Vec3d, 2>{v, v};
    for (int k = 0; k < 3; ++k) {
      (*box)[0][k] = std::min((*box)[0][k], v[k]);
      (*box)[1][k] = std::max((*box)[1][k], v[k]);
    }
  }
  return box;
}

struct Footage {
  const Sequence* sequence = &kCube;
  std::vector<cv::Mat> frames;
  Pose start;
  /// The peer's pose of each frame, where it gives one.
  std::vector<std::optional<Pose>> peer;
  std::string model;
  std::array<cv::Vec3d, 2> box;
};

/// A sequence's footage, read once; empty frames when it is missing or
/// incomplete.
const Footage& footage(const Sequence& sequence = kCube) {
  static std::mutex guard;
  static std::map<const Sequence*, Footage> read;
  const std::lock_guard<std::mutex> lock(guard);
  const auto known = read.find(&sequence);
  if (known != read.end()) return known->second;
  Footage& f = read[&sequence];
  f.sequence = &sequence;
  const fs::path dir = footageFolder(sequence);
  const std::map<std::size_t, Pose> init = readPoses(dir / "init.txt");
  const std::map<std::size_t, Pose> peer = readPoses(dir / "visp-edge-klt-poses.txt");
  const std::optional<std::array<cv::Vec3d, 2>> box = boxOf(dir / "model.obj");
  if (init.empty() || peer.empty() || !box) return f;
  f.start = init.begin()->second;
  f.model = fs::absolute(dir / "model.obj").string();
  f.box = *box;
  for (std::size_t i = 0;; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "image%04zu.png", i);
    if (!fs::exists(dir / "images" / name)) break;
    cv::Mat grey = cv::imread((dir / "images" / name).string(), cv::IMREAD_GRAYSCALE);
    if (grey.empty() || grey.cols != kWidth || grey.rows != kHeight) {
      f.frames.clear();
      return f;
    }
    f.frames.push_back(grey);
    const auto p = peer.find(i);
    f.peer.push_back(p == peer.end() ? std::nullopt : std::optional<Pose>(p->second));
  }
  // The peer's trajectory names no frame beyond the images.
  if (peer.rbegin()->first >= f.frames.size()) f.frames.clear();
  return f;
}

/// The model's box centre, in model coordinates.
cv::Vec3d boxCentre(const Footage& f) { return 0.5 * (f.box[0] + f.box[1]); }

#define SKIP_WITHOUT(sequence)                                                                                    \
  if (footage(sequence).frames.empty())                                                                          \
  GTEST_SKIP() << "the real footage is missing: " << footageFolder(sequence).string()                            \
               << " (images/, init.txt, visp-edge-klt-poses.txt, model.obj); set KW_REALDATA_DIR to its parent"
#define SKIP_WITHOUT_FOOTAGE() SKIP_WITHOUT(kCube)

std::array<double, 4> quaternionOf(const cv::Matx33d& R) {
  // x, y, z, w of the rotation, from its largest diagonal combination.
  const double trace = R(0, 0) + R(1, 1) + R(2, 2);
  double x, y, z, w;
  if (trace > 0) {
    const double s = 2.0 * std::sqrt(1.0 + trace);
    w = s / 4;
    x = (R(2, 1) - R(1, 2)) / s;
    y = (R(0, 2) - R(2, 0)) / s;
    z = (R(1, 0) - R(0, 1)) / s;
  } else if (R(0, 0) > R(1, 1) && R(0, 0) > R(2, 2)) {
    const double s = 2.0 * std::sqrt(1.0 + R(0, 0) - R(1, 1) - R(2, 2));
    w = (R(2, 1) - R(1, 2)) / s;
    x = s / 4;
    y = (R(0, 1) + R(1, 0)) / s;
    z = (R(0, 2) + R(2, 0)) / s;
  } else if (R(1, 1) > R(2, 2)) {
    const double s = 2.0 * std::sqrt(1.0 + R(1, 1) - R(0, 0) - R(2, 2));
    w = (R(0, 2) - R(2, 0)) / s;
    x = (R(0, 1) + R(1, 0)) / s;
    y = s / 4;
    z = (R(1, 2) + R(2, 1)) / s;
  } else {
    const double s = 2.0 * std::sqrt(1.0 + R(2, 2) - R(0, 0) - R(1, 1));
    w = (R(1, 0) - R(0, 1)) / s;
    x = (R(0, 2) + R(2, 0)) / s;
    y = (R(1, 2) + R(2, 1)) / s;
    z = s / 4;
  }
  return {x, y, z, w};
}

struct PoseError {
  double metres = 0, degrees = 0;
};

PoseError errorOf(const Pose& a, const Pose& b) {
  cv::Vec3d difference;
  cv::Rodrigues(cv::Matx33d(a.R.t() * b.R), difference);
  return {cv::norm(a.t - b.t), cv::norm(difference) * 180.0 / CV_PI};
}

struct Frame {
  std::string state = "lost";
  /// Why a frame is not tracked, as the state reports it ("" when tracked).
  std::string reason;
  double quality = 0;
  double appearance = NAN;
  /// The looks the tracker remembers after the frame.
  int looks = 0;
  /// The state's "timeStamp": that of the image the result was computed on.
  double timeStamp = NAN;
  /// Whether the result was computed on this frame's own image.
  bool ownImage = false;
  std::optional<Pose> pose;
  double milliseconds = 0;
};

struct TrackedRun {
  const Sequence* sequence = &kCube;
  /// The first frame handed in.
  std::size_t first = 0;
  std::vector<Frame> frames;
};

struct Listened {
  std::optional<Pose> pose;
  Json::Value state;
};

void onPose(kwExtrinsicDataWrapper* wrapper, void* client) {
  auto* seen = static_cast<Listened*>(client);
  float t[3], q[4];
  if (!wrapper || !kwExtrinsicDataWrapper_GetValid(wrapper) || !kwExtrinsicDataWrapper_GetT(wrapper, t, 3) ||
      !kwExtrinsicDataWrapper_GetR(wrapper, q, 4)) {
    seen->pose.reset();
    return;
  }
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  Pose p;
  p.R = cv::Matx33d(1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w),  //
                    2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w),  //
                    2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y));
  p.t = cv::Vec3d(t[0], t[1], t[2]);
  seen->pose = p;
}

void onState(const char* json, void* client) {
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(json ? json : "");
  Json::Value state;
  if (Json::parseFromStream(builder, in, &state, &errors)) static_cast<Listened*>(client)->state = state;
}

struct Answer {
  std::string error;
};

void onAnswer(const char* error, const char* /*answer*/, void* client) {
  if (error) static_cast<Answer*>(client)->error = error;
}

std::string compact(const Json::Value& value) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, value);
}

/// Parameters added from the environment, for measurements.
Json::Value environmentParameters() {
  const char* text = std::getenv("KW_REALDATA_PARAMS");
  Json::Value parameters(Json::objectValue);
  if (!text) return parameters;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(text);
  if (!Json::parseFromStream(builder, in, &parameters, &errors) || !parameters.isObject())
    ADD_FAILURE() << "KW_REALDATA_PARAMS is not a JSON object: " << errors;
  return parameters;
}

struct RunOptions {
  const Sequence* sequence = &kCube;
  Pose start;
  /// The first frame handed in, and how many (0: to the end).
  std::size_t first = 0;
  std::size_t frames = 0;
  /// Changes a copy of frame i before it is handed in.
  std::function<void(std::size_t, cv::Mat&)> edit;
  /// Tracker parameters besides the three every run sets.
  Json::Value parameters = Json::Value(Json::objectValue);
};

TrackedRun track(const RunOptions& options) {
  const Footage& f = footage(*options.sequence);
  const Camera& camera = options.sequence->camera;
  Json::Value parameters(Json::objectValue);
  parameters["modelURI"] = "file:" + f.model;
  parameters["metric"] = "m";
  const std::array<double, 4> q = quaternionOf(options.start.R);
  for (int i = 0; i < 3; ++i) parameters["initPose"]["t"].append(options.start.t[i]);
  for (int i = 0; i < 4; ++i) parameters["initPose"]["r"].append(q[i]);
  for (const std::string& key : options.parameters.getMemberNames()) parameters[key] = options.parameters[key];
  const Json::Value extra = environmentParameters();
  for (const std::string& key : extra.getMemberNames()) parameters[key] = extra[key];

  // The SDK's pixel (i, j) covers [i, i + 1] x [j, j + 1]: its principal
  // point lies half a pixel further than OpenCV's.
  Json::Value calibration(Json::objectValue);
  calibration["width"] = kWidth;
  calibration["height"] = kHeight;
  calibration["fx"] = camera.fx / kWidth;
  calibration["fy"] = camera.fy / kHeight;
  calibration["cx"] = (camera.cx + 0.5) / kWidth;
  calibration["cy"] = (camera.cy + 0.5) / kHeight;
  calibration["s"] = 0;
  for (const char* k : {"k1", "k2", "k3", "k4", "k5"}) calibration[k] = 0;
  calibration["calibrated"] = true;

  Json::Value config(Json::objectValue);
  config["type"] = "KorvelleTrackerConfig";
  config["version"] = 1;
  config["tracker"]["type"] = "modelTracker";
  config["tracker"]["version"] = 1;
  config["tracker"]["parameters"] = parameters;
  Json::Value input(Json::objectValue);
  input["type"] = "inject";
  input["name"] = "cam";
  input["data"]["calibration"] = calibration;
  config["inputs"].append(input);
  Json::Value command(Json::objectValue);
  command["name"] = "createTrackerFromString";
  command["param"]["str"] = compact(config);

  TrackedRun run;
  run.sequence = options.sequence;
  run.first = options.first;
  kwWorker* worker = kwNew_SyncWorker();
  if (!worker) {
    ADD_FAILURE() << "no synchronous worker";
    return run;
  }
  Listened seen;
  kwWorker_AddExtrinsicDataListener(worker, onPose, &seen);
  kwWorker_AddTrackingStateListener(worker, onState, &seen);
  Answer answer;
  kwWorker_ProcessJsonCommandSync(worker, compact(command).c_str(), onAnswer, &answer);
  if (answer.error.empty()) kwWorker_ProcessJsonCommandSync(worker, "{\"name\":\"runTracking\"}", onAnswer, &answer);
  if (!answer.error.empty()) {
    ADD_FAILURE() << "the tracker did not start: " << answer.error;
    kwDelete_Worker(worker);
    return run;
  }

  const char* fpsText = std::getenv("KW_REALDATA_FPS");
  const double fps = fpsText ? std::atof(fpsText) : kCameraRate;
  const std::size_t count = options.frames ? std::min(options.first + options.frames, f.frames.size()) : f.frames.size();
  kwImageWrapper* image = kwNew_ImageWrapper(3);
  std::vector<unsigned char> rgba(std::size_t(kWidth) * kHeight * 4);
  cv::Mat grey;
  for (std::size_t i = options.first; i < count; ++i) {
    f.frames[i].copyTo(grey);
    if (options.edit) options.edit(i, grey);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        unsigned char* p = &rgba[(std::size_t(y) * kWidth + x) * 4];
        p[0] = p[1] = p[2] = grey.at<unsigned char>(y, x);
        p[3] = 255;
      }
    // The image's time stamp is its frame number (from 1), so that the
    // state's "timeStamp" names the image its result was computed on.
    char stamp[128];
    std::snprintf(stamp, sizeof stamp,
                  "{\"nodeName\":\"cam\",\"content\":{\"name\":\"setTimestamp\",\"param\":{\"timestamp\":%zu}}}",
                  i + 1);
    Answer stamped;
    kwWorker_ProcessJsonCommandSync(worker, stamp, onAnswer, &stamped);
    EXPECT_EQ(stamped.error, "") << "frame " << i;
    seen = Listened();
    const auto begin = std::chrono::steady_clock::now();
    const bool stepped = kwImageWrapper_CopyFromBuffer(image, rgba.data(), kWidth, kHeight) &&
                         kwWorker_SetNodeImageSync(worker, image, "cam", "imageIn") && kwWorker_RunOnceSync(worker);
    const auto end = std::chrono::steady_clock::now();
    kwWorker_PollEvents(worker);
    kwWorker_ProcessCallbacks(worker);
    EXPECT_TRUE(stepped) << "frame " << i;
    Frame frame;
    frame.milliseconds = std::chrono::duration<double, std::milli>(end - begin).count();
    const Json::Value& object = seen.state["objects"][0];
    if (object.isObject()) {
      frame.state = object.get("state", "lost").asString();
      frame.quality = object.get("quality", 0.0).asDouble();
      if (object.isMember("_Appearance")) frame.appearance = object["_Appearance"].asDouble();
      frame.looks = object.get("_NumberOfLooks", 0).asInt();
      frame.timeStamp = object.get("timeStamp", NAN).asDouble();
      if (object.isMember("_CriticalReason")) frame.reason = object["_CriticalReason"].asString();
      if (object.isMember("_InitRefused"))
        frame.reason += (frame.reason.empty() ? "refused: " : ", refused: ") +
                        object["_InitRefused"].get("reason", "").asString();
    }
    frame.ownImage = frame.timeStamp == double(i + 1);
    if (frame.state != "lost") frame.pose = seen.pose;
    run.frames.push_back(frame);
    if (fps > 0.0) std::this_thread::sleep_until(begin + std::chrono::duration<double>(1.0 / fps));
  }
  kwDelete_ImageWrapper(image);
  kwWorker_Stop(worker);
  kwDelete_Worker(worker);
  return run;
}

struct Summary {
  int tracked = 0, critical = 0, lost = 0;
  int within5 = 0, within2 = 0;
  /// Frames reported tracked more than 5 cm or 5 degrees from the peer.
  int wrongTracked = 0;
  /// Frames whose published result was computed on an earlier image.
  int stale = 0;
  double medianMs = 0, p95Ms = 0;
  int frames = 0;
  /// Frames the peer gives a pose for: the shares are of these.
  int judged = 0;
  /// The first frame reported tracked, and the first reported tracked
  /// within 5 cm and 5 degrees of the peer (-1: none).
  int firstTracked = -1, firstRight = -1;
};

double percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t at = std::min(values.size() - 1, std::size_t(share * double(values.size() - 1) + 0.5));
  return values[at];
}

Summary summarise(const TrackedRun& run, const std::string& title) {
  const Footage& f = footage(*run.sequence);
  Summary s;
  std::vector<double> times;
  const bool everyFrame = std::getenv("KW_REALDATA_FRAMES") != nullptr;
  for (std::size_t i = 0; i < run.frames.size(); ++i) {
    const Frame& frame = run.frames[i];
    ++s.frames;
    if (!frame.ownImage) ++s.stale;
    times.push_back(frame.milliseconds);
    if (frame.state == "tracked")
      ++s.tracked;
    else if (frame.state == "critical")
      ++s.critical;
    else
      ++s.lost;
    if (frame.state == "tracked" && s.firstTracked < 0) s.firstTracked = int(run.first + i);
    const std::optional<Pose>& peer = f.peer[run.first + i];
    PoseError e{1e9, 1e9};
    if (frame.pose && peer) e = errorOf(*frame.pose, *peer);
    if (peer) {
      ++s.judged;
      const bool right = e.metres <= 0.05 && e.degrees <= 5.0;
      if (right) ++s.within5;
      if (e.metres <= 0.02 && e.degrees <= 2.0) ++s.within2;
      if (frame.state == "tracked" && !right) ++s.wrongTracked;
      if (frame.state == "tracked" && right && s.firstRight < 0) s.firstRight = int(run.first + i);
    }
    if (everyFrame)
      std::printf("%s frame %3zu: %-8s quality %.3f look %6.3f (%2d looks)  %7.1f mm %6.2f deg  %6.1f ms  %s\n",
                  title.c_str(), run.first + i, frame.state.c_str(), frame.quality, frame.appearance, frame.looks,
                  frame.pose && peer ? e.metres * 1000 : NAN,
                  frame.pose && peer ? e.degrees : NAN, frame.milliseconds, frame.reason.c_str());
  }
  s.medianMs = percentile(times, 0.5);
  s.p95Ms = percentile(times, 0.95);
  std::printf(
      "%s: %d frames: %d tracked, %d critical, %d lost; within 5 cm & 5 deg of the peer %.1f %%, within 2 cm & 2 "
      "deg %.1f %%; %d tracked frames farther; %d results of an earlier image; frame time median %.1f ms, p95 %.1f "
      "ms\n",
      title.c_str(), s.frames, s.tracked, s.critical, s.lost, 100.0 * s.within5 / std::max(1, s.judged),
      100.0 * s.within2 / std::max(1, s.judged), s.wrongTracked, s.stale, s.medianMs, s.p95Ms);
  return s;
}

class ModelTrackerRealFootage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (const char* level = std::getenv("KW_REALDATA_LOG_LEVEL")) kwSetLogLevel(std::atoi(level));
  }
};

TEST_F(ModelTrackerRealFootage, DefaultConfigurationTracksTheHandHeldCube) {
  SKIP_WITHOUT_FOOTAGE();
  RunOptions options;
  options.start = footage().start;
  const Summary s = summarise(track(options), "default");
  // No frame is lost: the tracker's first frame is tracked on that frame,
  // with the start's line model made for it.
  EXPECT_EQ(s.lost, 0);
  EXPECT_GE(double(s.within5), 0.95 * s.judged);
  // No frame is reported tracked more than 5 cm or 5 degrees from the peer:
  // in the last frames, nearly still, the edges walk the pose 7-10 degrees
  // round the cube along its outline, beside the tube that hides its left
  // edge, and the cube's creases do not hold that pose.
  EXPECT_EQ(s.wrongTracked, 0);
}

/// The cube's outline in the image at a pose, grown by `margin` pixels: the
/// convex hull of its projected corners.
std::vector<cv::Point> outlineOf(const Pose& pose, int margin) {
  std::vector<cv::Point2f> corners;
  for (int i = 0; i < 8; ++i) {
    const cv::Vec3d model(i & 1 ? -0.084 : 0.0, i & 2 ? 0.084 : 0.0, i & 4 ? 0.084 : 0.0);
    const cv::Vec3d c = pose.R * model + pose.t;
    corners.emplace_back(float(kCube.camera.fx * c[0] / c[2] + kCube.camera.cx),
                         float(kCube.camera.fy * c[1] / c[2] + kCube.camera.cy));
  }
  std::vector<cv::Point2f> hull;
  cv::convexHull(corners, hull);
  const cv::Moments m = cv::moments(hull);
  const cv::Point2f centre(float(m.m10 / m.m00), float(m.m01 / m.m00));
  std::vector<cv::Point> grown;
  for (const cv::Point2f& p : hull) {
    const cv::Point2f d = p - centre;
    const float length = std::max(1.0f, std::sqrt(d.dot(d)));
    grown.emplace_back(p + d * (float(margin) / length));
  }
  return grown;
}

TEST_F(ModelTrackerRealFootage, FindsTheCubeAgainAfterAHandCoveredIt) {
  SKIP_WITHOUT_FOOTAGE();
  // A dark hand over the whole cube for ten frames (its outline at the peer's
  // pose, grown by 30 pixels), slightly textured as skin in shadow is: near
  // the start view, and in the middle of the sequence, where the camera
  // stands 3-9 cm from the start pose and the cube is found again from the
  // last pose tracked, carried on by the camera's motion.
  constexpr std::size_t kCovered = 10;
  for (const std::size_t first : {std::size_t(20), std::size_t(100)}) {
    SCOPED_TRACE("covered from frame " + std::to_string(first));
    RunOptions options;
    options.start = footage().start;
    options.edit = [first](std::size_t i, cv::Mat& grey) {
      if (i < first || i >= first + kCovered) return;
      cv::Mat hand(grey.size(), CV_8UC1, cv::Scalar(0));
      cv::fillConvexPoly(hand, outlineOf(*footage().peer[i], 30), cv::Scalar(255));
      cv::Mat skin(grey.size(), CV_8UC1);
      cv::randu(skin, cv::Scalar(25), cv::Scalar(45));
      skin.copyTo(grey, hand);
    };
    const TrackedRun run = track(options);
    const Summary s = summarise(run, "hand");
    std::size_t foundAgain = run.frames.size();
    for (std::size_t i = first + kCovered; i < run.frames.size(); ++i)
      if (run.frames[i].state == "tracked") {
        foundAgain = i;
        break;
      }
    std::printf("hand: covered frames %zu-%zu; tracked again at frame %zu, %zu frames after the hand left\n", first,
                first + kCovered - 1, foundAgain, foundAgain - (first + kCovered));
    // No frame reported tracked far off under the hand or in the 30 frames
    // after it.
    for (std::size_t i = first; i < first + kCovered + 30; ++i) {
      const Frame& frame = run.frames[i];
      if (frame.state != "tracked" || !frame.pose) continue;
      const PoseError e = errorOf(*frame.pose, *footage().peer[i]);
      EXPECT_TRUE(e.metres <= 0.05 && e.degrees <= 5.0)
          << "frame " << i << " tracked " << e.metres * 1000 << " mm, " << e.degrees << " deg from the peer";
    }
    EXPECT_EQ(s.wrongTracked, 0);
    // Found again within a few frames.
    EXPECT_LE(foundAgain, first + kCovered + 5);
    EXPECT_GE(double(s.within5), 0.9 * s.judged);
  }
}

struct Move {
  const char* name;
  cv::Vec3d by;
};

/// Tracks the first 60 frames from the start moved by each of `moves`, with
/// `parameters` besides the three every run sets: no frame may be reported
/// tracked far off.
void expectNoneTrackedFarOff(const std::vector<Move>& moves, const Json::Value& parameters) {
  for (const Move& move : moves) {
    RunOptions options;
    options.start = footage().start;
    options.start.t += move.by;
    options.frames = 60;
    options.parameters = parameters;
    const Summary s = summarise(track(options), move.name);
    EXPECT_EQ(s.wrongTracked, 0) << move.name;
  }
}

TEST_F(ModelTrackerRealFootage, MovedStartsAreNotReportedTrackedFarOff) {
  SKIP_WITHOUT_FOOTAGE();
  // Starts moved both ways along each camera axis by 1 cm and 3 cm, over the
  // first 60 frames: each is either pulled onto the cube or not reported
  // tracked.
  // (The start 3 cm to the camera's left settles on a wrong fit of the
  // outline, 7 cm and 40 degrees off, whose edge quality of 0.56-0.64 holds
  // the start bar on some frames; the cube's inner edges do not hold it
  // there, so the start is not confirmed.)
  expectNoneTrackedFarOff({{"x +1 cm", {0.01, 0, 0}},
                           {"x -1 cm", {-0.01, 0, 0}},
                           {"y +1 cm", {0, 0.01, 0}},
                           {"y -1 cm", {0, -0.01, 0}},
                           {"z +1 cm", {0, 0, 0.01}},
                           {"z -1 cm", {0, 0, -0.01}},
                           {"x +3 cm", {0.03, 0, 0}},
                           {"x -3 cm", {-0.03, 0, 0}},
                           {"y +3 cm", {0, 0.03, 0}},
                           {"y -3 cm", {0, -0.03, 0}},
                           {"z +3 cm", {0, 0, 0.03}},
                           {"z -3 cm", {0, 0, -0.03}}},
                          Json::Value(Json::objectValue));
}

TEST_F(ModelTrackerRealFootage, MovedStartsUnderALowStartBarAreNotReportedTrackedFarOff) {
  SKIP_WITHOUT_FOOTAGE();
  // With the start bar at 0.5, wrong fits that the default bar refuses hold
  // it. With the outline alone in the tracking's line models (the default
  // "normalThreshold"), the start 3 cm to the camera's left settles 7 cm and
  // 40 degrees off at 0.64, and the creases hold it at 0.53; with the
  // creases in them ("normalThreshold" 1), a start 3 cm above settles 20 cm
  // deeper and 16 degrees turned, where part of the outline and some creases
  // fit (0.57). Either way the next frames hold it: tracked poses from other
  // poses near it end elsewhere, a right start pulls them back.
  for (const double normalThreshold : {1000.0, 1.0}) {
    SCOPED_TRACE("normalThreshold " + std::to_string(normalThreshold));
    Json::Value parameters(Json::objectValue);
    parameters["normalThreshold"] = normalThreshold;
    parameters["minInitQuality"] = 0.5;
    expectNoneTrackedFarOff({{"x +3 cm", {0.03, 0, 0}},
                             {"x -3 cm", {-0.03, 0, 0}},
                             {"y +3 cm", {0, 0.03, 0}},
                             {"y -3 cm", {0, -0.03, 0}},
                             {"z +3 cm", {0, 0, 0.03}}},
                            parameters);
  }
}

/// The defaults on each real sequence from its own start.
class RealSequence : public ModelTrackerRealFootage, public ::testing::WithParamInterface<const Sequence*> {};

TEST_P(RealSequence, DefaultConfigurationReportsNoFrameTrackedFarOff) {
  const Sequence& sequence = *GetParam();
  SKIP_WITHOUT(sequence);
  RunOptions options;
  options.sequence = &sequence;
  options.start = footage(sequence).start;
  const Summary s = summarise(track(options), std::string("default ") + sequence.name);
  EXPECT_EQ(s.wrongTracked, 0);
  EXPECT_GE(double(s.within5), sequence.minShare * s.judged);
  // A start the tracker takes is confirmed by the frames after it.
  if (sequence.maxFirstRight >= 0) {
    EXPECT_GE(s.firstRight, 0);
    EXPECT_LE(s.firstRight, sequence.maxFirstRight);
  }
}

std::string sequenceName(const ::testing::TestParamInfo<const Sequence*>& info) {
  std::string name = info.param->name;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Sequences, RealSequence, ::testing::ValuesIn(kSequences), sequenceName);

/// A start moved from a sequence's own: shifted along a camera axis
/// (metres) or turned about one through the model's box centre (degrees).
struct MovedStart {
  const Sequence* sequence;
  int axis;
  double shift, turn;
};

std::string movedStartName(const MovedStart& m) {
  std::string name = m.sequence->name;
  std::replace(name.begin(), name.end(), '-', '_');
  const char axis = "xyz"[m.axis];
  char text[64];
  if (m.turn != 0)
    std::snprintf(text, sizeof text, "_turned_%c_%s%.0fdeg", axis, m.turn < 0 ? "minus" : "plus", std::abs(m.turn));
  else
    std::snprintf(text, sizeof text, "_moved_%c_%s%.0fcm", axis, m.shift < 0 ? "minus" : "plus",
                  std::abs(m.shift) * 100);
  return name + text;
}

std::string movedStartTestName(const ::testing::TestParamInfo<MovedStart>& info) {
  return movedStartName(info.param);
}

void PrintTo(const MovedStart& moved, std::ostream* out) { *out << movedStartName(moved); }

/// 1, 2, 3 and 5 cm both ways along each camera axis, 5 and 10 degrees
/// both ways about each: 36 starts per sequence.
std::vector<MovedStart> movedStarts() {
  std::vector<MovedStart> starts;
  for (const Sequence* sequence : kSequences)
    for (int axis = 0; axis < 3; ++axis)
      for (const double sign : {1.0, -1.0}) {
        for (const double cm : {1.0, 2.0, 3.0, 5.0}) starts.push_back({sequence, axis, sign * cm / 100, 0});
        for (const double degrees : {5.0, 10.0}) starts.push_back({sequence, axis, 0, sign * degrees});
      }
  return starts;
}

class MovedStartTable : public ModelTrackerRealFootage, public ::testing::WithParamInterface<MovedStart> {};

TEST_P(MovedStartTable, WholeSequenceReportsNoFrameTrackedFarOff) {
  // Each start is pulled onto the object, or never reported tracked: a
  // frame tracked more than 5 cm or 5 degrees from the peer is a wrong pose
  // the tracker vouched for. Each row is a test of its own, so that the
  // rows run side by side.
  const MovedStart& moved = GetParam();
  const Footage& f = footage(*moved.sequence);
  SKIP_WITHOUT(*moved.sequence);
  RunOptions options;
  options.sequence = moved.sequence;
  options.start = f.start;
  cv::Vec3d axis(0, 0, 0);
  axis[moved.axis] = 1;
  options.start.t += moved.shift * axis;
  cv::Matx33d turn;
  cv::Rodrigues(cv::Vec3d(axis * (moved.turn * CV_PI / 180.0)), turn);
  const cv::Vec3d centre = options.start.R * boxCentre(f) + options.start.t;
  options.start.R = turn * options.start.R;
  options.start.t = turn * (options.start.t - centre) + centre;
  const std::string name = movedStartName(moved);
  const Summary s = summarise(track(options), name);
  std::printf("moved-start table: %-34s accepted %-3s first tracked %3d first right %3d within 5 cm & 5 deg %5.1f %%"
              "  tracked far off %d\n",
              name.c_str(), s.firstTracked >= 0 ? "yes" : "no", s.firstTracked, s.firstRight,
              100.0 * s.within5 / std::max(1, s.judged), s.wrongTracked);
  EXPECT_EQ(s.wrongTracked, 0);
}

INSTANTIATE_TEST_SUITE_P(RealSequences, MovedStartTable, ::testing::ValuesIn(movedStarts()), movedStartTestName);

// A measurement, not a check (run with --gtest_also_run_disabled_tests): the
// edge quality of the first pose and the states of the next frames for starts
// at the peer's pose, moved by 1 cm or 3 cm along and turned by 3 degrees
// about each camera axis,
// on the first frame, the frame where the cube comes nearest the image
// border, and the first frame with a dark hand over a third of the cube.
TEST_F(ModelTrackerRealFootage, DISABLED_StartPoseTable) {
  SKIP_WITHOUT_FOOTAGE();
  const Footage& f = footage();
  std::size_t border = 0;
  double nearest = 1e9;
  // (Not the last frames, where the peer and the tracker settle 6-10 degrees
  // apart.)
  for (std::size_t i = 0; i + 20 < f.peer.size(); ++i)
    for (const cv::Point& p : outlineOf(*f.peer[i], 0)) {
      const double d = std::min({double(p.x), double(p.y), double(kWidth - p.x), double(kHeight - p.y)});
      if (d < nearest) {
        nearest = d;
        border = i;
      }
    }
  struct Scene {
    const char* name;
    std::size_t frame;
    bool covered;
  };
  const Scene scenes[] = {{"first frame", 0, false}, {"near the border", border, false}, {"a third covered", 0, true}};
  struct Move {
    const char* name;
    cv::Vec3d by;
    cv::Vec3d turn;  // degrees
  };
  const Move moves[] = {{"right", {}, {}},           {"x 1 cm", {0.01, 0, 0}, {}}, {"y 1 cm", {0, 0.01, 0}, {}},
                        {"z 1 cm", {0, 0, 0.01}, {}}, {"x 3 cm", {0.03, 0, 0}, {}}, {"y 3 cm", {0, 0.03, 0}, {}},
                        {"z 3 cm", {0, 0, 0.03}, {}}, {"x 3 deg", {}, {3, 0, 0}}, {"y 3 deg", {}, {0, 3, 0}},
                        {"z 3 deg", {}, {0, 0, 3}}};
  for (const Scene& scene : scenes)
    for (const Move& move : moves) {
      RunOptions options;
      options.first = scene.frame;
      options.frames = 12;
      options.start = *f.peer[scene.frame];
      options.start.t += move.by;
      cv::Matx33d turn;
      cv::Rodrigues(cv::Vec3d(move.turn * (CV_PI / 180.0)), turn);
      // Turned about the cube's centre, in camera axes.
      const cv::Vec3d centre = options.start.R * cv::Vec3d(-0.042, 0.042, 0.042) + options.start.t;
      options.start.R = turn * options.start.R;
      options.start.t = turn * (options.start.t - centre) + centre;
      if (scene.covered)
        options.edit = [](std::size_t i, cv::Mat& grey) {
          std::vector<cv::Point> outline = outlineOf(*footage().peer[i], 10);
          cv::Rect box = cv::boundingRect(outline);
          box.width /= 3;
          grey(box & cv::Rect(0, 0, kWidth, kHeight)).setTo(cv::Scalar(30));
        };
      const TrackedRun run = track(options);
      std::string states;
      double quality = NAN, refused = 0;
      int wrong = 0;
      // The largest error of a frame reported tracked.
      PoseError worst;
      for (std::size_t k = 0; k < run.frames.size(); ++k) {
        const Frame& frame = run.frames[k];
        states += frame.state[0];
        if (std::isnan(quality) && frame.state != "lost") quality = frame.quality;
        if (frame.state == "lost") refused = std::max(refused, frame.quality);
        if (frame.state == "tracked" && frame.pose) {
          const PoseError e = errorOf(*frame.pose, *f.peer[scene.frame + k]);
          wrong += e.metres > 0.05 || e.degrees > 5.0;
          worst.metres = std::max(worst.metres, e.metres);
          worst.degrees = std::max(worst.degrees, e.degrees);
        }
      }
      std::printf(
          "start table: %-16s frame %3zu  %-8s first quality %.3f  best refused %.3f  states %s  tracked far off %d"
          "  (tracked at most %.0f mm, %.1f deg off)\n",
          scene.name, scene.frame, move.name, quality, refused, states.c_str(), wrong, worst.metres * 1000,
          worst.degrees);
    }
}

}  // namespace
