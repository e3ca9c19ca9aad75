/* The marker-SLAM node end to end through the C interface: a host creates
 * "MultiMarkerSLAM" from a tracker configuration with the eight-marker map
 * of MultiMarkerSLAMScene.h (marker 0 "useForInit" at the origin, the other
 * seven "LOCAL" without placement), injects the rendered frames into an
 * "inject" source and reads the node's pose from the worker's extrinsic
 * events. After the sequence, "getResults" must report the markers aligned
 * into marker 0's system; the poses where marker 0 is out of view come from
 * the aligned markers alone. OpenCV's marker chain on the true layout is the
 * yardstick, and on the reconstructed layout the measure of the tracking on
 * the map it built. The program uses the SDK through kwSDK.h only; the scene
 * header's OpenCV helpers render and check.
 *
 * KW_MMSLAM_FRAMES sets the number of frames (40 by default, 240 for the
 * full sequence). */
#include <opencv2/core.hpp>

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "MultiMarkerSLAMScene.h"
#include "kwCAnswers.h"
#include "kwCHost.h"

namespace {

using namespace KRV::Testing::MarkerSLAMScene;

const char* const kNode = "slam";

/* The frames are drawn with K, pixel centres at integers; the SDK puts
 * them at i + 0.5, so the same camera has its principal point at
 * (320.5, 240.5): cx = 320.5 / 640, cy = 240.5 / 480. */
#define SLAM_CALIBRATION                                                                             \
  "{\"width\":640,\"height\":480,\"fx\":0.9375,\"fy\":1.25,\"cx\":0.50078125,\"cy\":0.50104166666666667," \
  "\"s\":0,\"k1\":0,\"k2\":0,\"k3\":0,\"k4\":0,\"k5\":0,\"calibrated\":true}"

int frameCount() {
  const char* value = std::getenv("KW_MMSLAM_FRAMES");
  const int count = value ? std::atoi(value) : 0;
  return count > 0 ? count : 40;
}

double median(std::vector<double> values) {
  if (values.empty()) return NAN;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

/* The last pose event of a step. */
struct PoseEvents {
  int count = 0;
  bool valid = false;
  float q[4] = {0, 0, 0, 1};
  float t[3] = {0, 0, 0};
};

void recordPose(kwExtrinsicDataWrapper* pose, void* client) {
  auto* events = static_cast<PoseEvents*>(client);
  ++events->count;
  events->valid = kwExtrinsicDataWrapper_GetValid(pose);
  CHECK(kwExtrinsicDataWrapper_GetR(pose, events->q, 4));
  CHECK(kwExtrinsicDataWrapper_GetT(pose, events->t, 3));
}

Pose poseOf(const PoseEvents& e) {
  const double x = e.q[0], y = e.q[1], z = e.q[2], w = e.q[3];
  Pose pose;
  pose.R = cv::Matx33d(1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w),  //
                       2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w),  //
                       2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y));
  pose.t = cv::Vec3d(e.t[0], e.t[1], e.t[2]);
  return pose;
}

std::string text(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

Json::Value parsed(const std::string& answer) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(answer);
  if (!Json::parseFromStream(builder, in, &value, &errors)) return Json::Value();
  return value;
}

/* The map with only marker 0 placed. */
Json::Value unplacedMap() {
  Json::Value map = knownMap();
  for (Json::ArrayIndex i = 1; i < map.size(); ++i) {
    map[i]["reconstructionState"] = "LOCAL";
    map[i].removeMember("markerOffset");
    map[i].removeMember("markerOrientation");
  }
  return map;
}

class Host {
 public:
  explicit Host(const Json::Value& markers, const Json::Value& extra = Json::objectValue) {
    worker_ = kwNew_SyncWorker();
    // Started, so that each step's events queue up for kwWorker_PollEvents.
    CHECK(kwWorker_Start(worker_));
    CHECK(kwWorker_AddExtrinsicDataListener(worker_, recordPose, &events_));
    Json::Value tracker = extra;
    if (!tracker.isMember("parameters")) tracker["parameters"] = Json::objectValue;
    tracker["type"] = "MultiMarkerSLAM";
    tracker["version"] = 1;
    tracker["name"] = kNode;
    tracker["markers"] = markers;
    const std::string config = "{\"type\":\"KorvelleTrackerConfig\",\"version\":1,\"tracker\":" + text(tracker) +
                               ",\"inputs\":[{\"type\":\"inject\",\"name\":\"cam\",\"data\":{\"calibration\":"
                               SLAM_CALIBRATION "}}]}";
    Answer* a = createTracker(worker_, config.c_str());
    CHECK(a->errorNull);
    if (!a->errorNull) {
      fprintf(stderr, "createTracker: %s\n", a->error);
      kwHost::dumpLines();
    }
    runSync(worker_, "{\"name\":\"runTracking\"}", nullptr);
    image_ = kwNew_ImageWrapper(3);
  }
  ~Host() {
    kwDelete_ImageWrapper(image_);
    kwWorker_Stop(worker_);
    kwDelete_Worker(worker_);
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  /* One frame; the pose of its event (none: `count` unchanged). */
  const PoseEvents& run(const cv::Mat& grey) {
    const int before = events_.count;
    kwHost::injectAndRun(worker_, image_, "cam", grey);
    kwWorker_PollEvents(worker_);
    CHECK(events_.count == before + 1);
    kwClearLines();
    return events_;
  }
  std::string command(const char* name, std::string* error = nullptr) {
    const std::string command =
        std::string("{\"nodeName\":\"") + kNode + "\",\"content\":{\"name\":\"" + name + "\"}}";
    // The answers of "getResults" exceed the fixed buffers of runSync.
    struct Reply {
      std::string error, answer;
    } reply;
    CHECK(kwWorker_ProcessJsonCommandSync(
        worker_, command.c_str(),
        [](const char* e, const char* a, void* client) {
          auto* r = static_cast<Reply*>(client);
          r->error = e ? e : "";
          r->answer = a ? a : "";
        },
        &reply));
    if (error) *error = reply.error;
    return reply.answer;
  }

 private:
  kwWorker* worker_ = nullptr;
  kwImageWrapper* image_ = nullptr;
  PoseEvents events_;
};

/* The number of captured log lines holding `text`. */
int loggedLines(const char* text) {
  int count = 0;
  for (int i = 0; i < kwLineCount; ++i) count += std::strstr(kwLines[i], text) != nullptr;
  return count;
}

/* A folder of its own under the temporary folder, removed at the end. */
struct ScratchFolder {
  std::filesystem::path dir;
  explicit ScratchFolder(const std::string& name)
      : dir(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  ~ScratchFolder() { std::filesystem::remove_all(dir); }
  int files(const std::string& extension) const {
    int count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
      count += entry.path().extension() == extension;
    return count;
  }
};

cv::Matx33d rotationOf(const Json::Value& q) {
  const double x = q[0].asDouble(), y = q[1].asDouble(), z = q[2].asDouble(), w = q[3].asDouble();
  return cv::Matx33d(1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y), 2 * (x * y + w * z),
                     1 - 2 * (x * x + z * z), 2 * (y * z - w * x), 2 * (x * z - w * y), 2 * (y * z + w * x),
                     1 - 2 * (x * x + y * y));
}

}  // namespace

int main() {
  kwStartCapture();
  const int frames = frameCount();
  {
  Host host(unplacedMap());
  std::mt19937 rng(5);
  std::vector<double> positions, angles, cvPositions, cvAngles;
  std::vector<Frame> evaluated;
  int withoutMarkers = 0, invalidWithoutMarkers = 0, index = 0;
  for (const auto& [pose, occlude] : views(frames, rng)) {
    const Frame frame = render(pose, occlude, rng);
    const PoseEvents& event = host.run(frame.grey);
    if (frame.visible == 0) {
      ++withoutMarkers;
      // "InvalidExtrinsic": not valid, identity.
      if (!event.valid && event.t[0] == 0 && event.t[1] == 0 && event.t[2] == 0 && event.q[3] == 1) ++invalidWithoutMarkers;
      continue;
    }
    // The second half, where marker 0 is out of view but others are seen.
    if (++index > frames / 2 && !frame.markerZeroVisible && frame.visible >= 2 && !occlude) {
      Pose reference;
      if (openCvPose(frame.grey, reference)) {
        cvPositions.push_back(positionError(pose, reference));
        cvAngles.push_back(angleDegrees(reference.R, pose.R));
      }
      evaluated.push_back(frame);
      if (!event.valid) continue;
      const Pose ours = poseOf(event);
      positions.push_back(positionError(pose, ours));
      angles.push_back(angleDegrees(ours.R, pose.R));
    }
  }

  /* The reconstructed map: every aligned marker within 2 mm and 0.5
   * degrees of the truth, the measured values printed. */
  std::string error;
  const Json::Value results = parsed(host.command("getResults", &error));
  CHECK(error.empty());
  const std::vector<PlacedMarker> truth = layout();
  CHECK(results["markers"].isArray() && results["markers"].size() == truth.size());
  int aligned = 0;
  for (Json::ArrayIndex i = 1; results["markers"].isArray() && i < results["markers"].size() && i < truth.size();
       ++i) {
    const Json::Value& m = results["markers"][i];
    const std::string state = m["reconstructionState"].asString();
    if (state != "ALIGNED" && state != "BUNDLED") {
      printf("marker %u %s\n", i, state.c_str());
      continue;
    }
    ++aligned;
    const cv::Vec3d offset(m["markerOffset"][0].asDouble(), m["markerOffset"][1].asDouble(),
                           m["markerOffset"][2].asDouble());
    const double offsetError = cv::norm(offset - truth[i].centre);
    const double angleError = angleDegrees(rotationOf(m["markerOrientation"]), truth[i].R);
    printf("marker %u %s: %.3f mm, %.3f deg\n", i, state.c_str(), offsetError, angleError);
    CHECK(offsetError < 2.0);
    CHECK(angleError < 0.5);
  }
  // OpenCV's board pose on the reconstructed layout, on the same frames:
  // the map's own error, which OpenCV on the true layout does not carry.
  const std::vector<PlacedMarker> reconstructed =
      results["markers"].isArray() ? reconstructedLayout(results) : std::vector<PlacedMarker>{};
  std::vector<double> mapPositions, mapAngles;
  for (const Frame& frame : evaluated) {
    Pose reference;
    if (!reconstructed.empty() && openCvPose(frame.grey, reference, reconstructed)) {
      mapPositions.push_back(positionError(frame.truth, reference));
      mapAngles.push_back(angleDegrees(reference.R, frame.truth.R));
    }
  }
  const auto [turn, rest] = mapRotationAboutTheOrigin(reconstructed);
  printf("%d frames: the map turned by %.4f deg about marker 0, %.3f mm RMS at the corners besides\n", frames, turn,
         rest);
  printf("%d frames: %d markers aligned; without marker 0: median %.4f %%, %.4f deg over %zu frames "
         "(OpenCV on the true layout %.4f %%, %.4f deg; on the reconstructed layout %.4f %%, %.4f deg); "
         "%d of %d frames without markers invalid\n",
         frames, aligned, 100 * median(positions), median(angles), positions.size(), 100 * median(cvPositions),
         median(cvAngles), 100 * median(mapPositions), median(mapAngles), invalidWithoutMarkers, withoutMarkers);
  CHECK(aligned >= 6);
  CHECK(!positions.empty());
  if (!positions.empty()) {
    CHECK(median(positions) < 0.01);
    CHECK(median(angles) < 1.0);
    // On its own map the node's pose is within 1.5 times OpenCV's on that map.
    CHECK(!mapPositions.empty() && median(positions) < 1.5 * median(mapPositions));
    CHECK(!mapAngles.empty() && median(angles) < 1.5 * median(mapAngles));
  }
  CHECK(withoutMarkers > 0);
  CHECK(invalidWithoutMarkers == withoutMarkers);

  /* The modes through the C interface: "track" and "reconstruct" answer,
   * tracking goes on; "reset" returns the reconstructed markers to "LOCAL"
   * and keeps marker 0, which alone still gives the pose. */
  std::mt19937 again(3);
  const std::vector<std::pair<Pose, bool>> some = views(3, again);
  host.command("track", &error);
  CHECK(error.empty());
  CHECK(host.run(render(some[0].first, false, again).grey).valid);
  host.command("reconstruct", &error);
  CHECK(error.empty());
  host.command("reset", &error);
  CHECK(error.empty());
  const Json::Value afterReset = parsed(host.command("getResults", &error));
  CHECK(afterReset["markers"].isArray() && afterReset["markers"].size() == truth.size());
  for (Json::ArrayIndex i = 1; afterReset["markers"].isArray() && i < afterReset["markers"].size(); ++i)
    CHECK(afterReset["markers"][i]["reconstructionState"].asString() == "LOCAL");
  const Frame onZero = render(some[0].first, false, again);
  if (onZero.markerZeroVisible) CHECK(host.run(onZero.grey).valid);
  }

  /* "reset" logs each marker it returns to "LOCAL" (not marker 0, which
   * defines the world) at DEBUG; on a world without markers it fails. */
  {
    Host host(unplacedMap());
    CHECK(kwSetLogLevel(3));
    kwClearLines();
    std::string error;
    host.command("reset", &error);
    CHECK(error.empty());
    CHECK(loggedLines("Resetting marker #") == 7);
    CHECK(loggedLines("Resetting marker #0") == 0);
    CHECK(kwSetLogLevel(2));
    kwClearLines();
  }
  /* A configuration without markers is refused at load (a world without
   * markers, whose "reset" fails, cannot come from a configuration). */
  {
    kwWorker* worker = kwNew_SyncWorker();
    const std::string config =
        "{\"type\":\"KorvelleTrackerConfig\",\"version\":1,\"tracker\":{\"type\":\"MultiMarkerSLAM\","
        "\"version\":1,\"name\":\"slam\",\"parameters\":{},\"markers\":[]},\"inputs\":[{\"type\":\"inject\","
        "\"name\":\"cam\",\"data\":{\"calibration\":" SLAM_CALIBRATION "}}]}";
    Answer* a = createTracker(worker, config.c_str());
    CHECK(!a->errorNull);
    CHECK(std::strstr(a->error, "\"errorCode\":703") != nullptr);
    CHECK(std::strstr(a->error, "Parameter \\\"markers\\\" must be a non-empty json array but was empty") != nullptr);
    if (a->errorNull) fprintf(stderr, "a configuration without markers loaded\n");
    kwDelete_Worker(worker);
    kwClearLines();
  }

  /* Tracking only against the known map, and the recording by debug level:
   * level 2 with "recordOnStartup" writes one frame per step, level 1 none.
   * The mode is logged at load. */
  const struct {
    const char* label;
    bool trackingOnly;
    int debugLevel;
    int frames;
    const char* modeLine;
  } modes[] = {
      {"tracking only, debug level 2", true, 2, 10, "tracking only!"},
      {"reconstruction, debug level 1", false, 1, 3, "with reconstruction!"},
  };
  for (const auto& mode : modes) {
    ScratchFolder record("kwC_marker_slam_record");
    std::vector<double> rotations, translations;
    {
      Json::Value extra(Json::objectValue);
      extra["trackingOnly"] = mode.trackingOnly;
      Json::Value& parameters = extra["parameters"] = Json::objectValue;
      parameters["debugLevel"] = mode.debugLevel;
      parameters["recordOnStartup"] = true;
      parameters["recordToNewDir"] = false;
      parameters["recordImageType"] = "png";
      parameters["recordURIPrefix"] = "file:" + (record.dir / "frame_").string();
      kwClearLines();
      Host host(mode.trackingOnly ? knownMap() : unplacedMap(), extra);
      CHECK(loggedLines(mode.modeLine) == 1);
      std::mt19937 modeRng(7);
      for (const auto& [pose, occlude] : views(mode.frames, modeRng)) {
        const Frame frame = render(pose, occlude, modeRng);
        const PoseEvents& event = host.run(frame.grey);
        if (frame.visible < 2 || occlude || !event.valid) continue;
        const Pose ours = poseOf(event);
        rotations.push_back(angleDegrees(ours.R, pose.R));
        translations.push_back(positionError(pose, ours));
      }
    }  // the recording ends with the worker
    const int written = record.files(".png");
    printf("%s: %d frames written; median %.4f deg, %.4f %% over %zu frames\n", mode.label, written,
           median(rotations), 100 * median(translations), rotations.size());
    CHECK(written == (mode.debugLevel >= 2 ? mode.frames : 0));
    if (mode.trackingOnly) {
      CHECK(rotations.size() >= 6);
      CHECK(median(rotations) < 1.0);
      CHECK(median(translations) < 0.01);
    }
  }
  kwClearLines();
  return kwTestResult();
}
