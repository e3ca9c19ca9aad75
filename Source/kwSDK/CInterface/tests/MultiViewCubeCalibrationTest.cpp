/* The multi-view cube calibration end to end through the C interface: a
 * host creates "MultiViewCubeCalibration" for three cameras from a tracker
 * configuration with an "injectMultiView" source holding their
 * calibrations, and injects the views RigSequence rendered (the cube at
 * changing positions in front of the rig, the second position held for three
 * frames). After "run" and the frames, whose ids increase, "pause" and
 * "optimize" calibrate the cameras' poses relative to camera 0: each within
 * 1 mm and 0.1 degrees of the rig's truth, the pixel error below 0.3 px.
 * "getModelToSceneTransforms" over the held position's three frames places
 * the cube in the rig within 1 mm and 0.1 degrees; "reset" empties the
 * histories, after which a calibration fails with 702 "Calibration failed".
 * The configuration is given with a file name in a scratch folder, its
 * project folder; with "writeJSONResultToDisk" the calibration writes
 * "CalibrationResult.json" there, holding the optimisation state that the
 * node itself answers during "optimize" (the same state "optimize" answers).
 * The program uses the SDK through kwSDK.h only; OpenCV reads the views.
 *
 * KW_RIG_SCENARIO_DIR names the folder RigSequence wrote. */
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kwCAnswers.h"
#include "kwCHost.h"

namespace {

const char* const kNode = "rig";
const char* const kSource = "cams";
constexpr int kCameras = 3;

kwHost::Pose readPose(std::istream& in) {
  kwHost::Pose pose;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) in >> pose.R(r, c);
  in >> pose.t[0] >> pose.t[1] >> pose.t[2];
  return pose;
}

std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

Json::Value parsed(const std::string& answer) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(answer);
  if (!Json::parseFromStream(builder, in, &value, &errors)) return Json::Value();
  return value;
}

std::string text(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

/* A pose of a JSON answer: "r" as x, y, z, w and "t". */
kwHost::Pose poseOf(const Json::Value& json) {
  const double x = json["r"][0].asDouble(), y = json["r"][1].asDouble(), z = json["r"][2].asDouble(),
               w = json["r"][3].asDouble();
  kwHost::Pose pose;
  pose.R = cv::Matx33d(1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w),  //
                       2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w),  //
                       2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y));
  pose.t = cv::Vec3d(json["t"][0].asDouble(), json["t"][1].asDouble(), json["t"][2].asDouble());
  return pose;
}

double millimetres(const kwHost::Pose& a, const kwHost::Pose& b) { return 1000.0 * cv::norm(a.t - b.t); }

double degrees(const kwHost::Pose& a, const kwHost::Pose& b) {
  cv::Vec3d difference;
  cv::Rodrigues(cv::Matx33d(a.R.t() * b.R), difference);
  return cv::norm(difference) * 180.0 / CV_PI;
}

/* Whether two JSON values have the same structure and texts, numbers equal
 * within `tolerance` (the two went through different writers). */
bool sameJson(const Json::Value& a, const Json::Value& b, double tolerance) {
  if (a.isNumeric() && b.isNumeric()) return std::fabs(a.asDouble() - b.asDouble()) <= tolerance;
  if (a.type() != b.type()) return false;
  if (a.isArray()) {
    if (a.size() != b.size()) return false;
    for (Json::ArrayIndex i = 0; i < a.size(); ++i)
      if (!sameJson(a[i], b[i], tolerance)) return false;
    return true;
  }
  if (a.isObject()) {
    if (a.getMemberNames() != b.getMemberNames()) return false;
    for (const std::string& key : a.getMemberNames())
      if (!sameJson(a[key], b[key], tolerance)) return false;
    return true;
  }
  return a == b;
}

/* The node's answer to `name`; its error text in `error`. */
Json::Value command(kwWorker* worker, const char* name, std::string* error,
                    const Json::Value& param = Json::Value()) {
  Json::Value content(Json::objectValue);
  content["name"] = name;
  if (!param.isNull()) content["param"] = param;
  Json::Value wrapped(Json::objectValue);
  wrapped["nodeName"] = kNode;
  wrapped["content"] = content;
  struct Reply {
    std::string error, answer;
  } reply;
  CHECK(kwWorker_ProcessJsonCommandSync(
      worker, text(wrapped).c_str(),
      [](const char* e, const char* a, void* client) {
        auto* r = static_cast<Reply*>(client);
        r->error = e ? e : "";
        r->answer = a ? a : "";
      },
      &reply));
  *error = reply.error;
  return parsed(reply.answer);
}

}  // namespace

int main() {
  kwStartCapture();
  const char* folderValue = std::getenv("KW_RIG_SCENARIO_DIR");
  CHECK(folderValue != nullptr);
  if (!folderValue) return kwTestResult();
  const std::string folder = folderValue;
  const std::string calibration = readText(folder + "/calibration.json");
  CHECK(!calibration.empty());
  std::vector<kwHost::Pose> rig;
  {
    std::ifstream in(folder + "/rig.txt");
    for (int k = 0; k < kCameras; ++k) rig.push_back(readPose(in));
    CHECK(static_cast<bool>(in));
  }
  struct Frame {
    int index = 0, position = 0;
    kwHost::Pose rigFromCube;
  };
  std::vector<Frame> frames;
  {
    std::ifstream list(folder + "/frames.txt");
    std::string line;
    while (std::getline(list, line)) {
      std::istringstream in(line);
      Frame f;
      in >> f.index >> f.position;
      f.rigFromCube = readPose(in);
      if (in) frames.push_back(f);
    }
  }
  CHECK(frames.size() >= 4);

  kwWorker* worker = kwNew_SyncWorker();
  CHECK(kwWorker_Start(worker));
  std::string cameras;
  for (int k = 0; k < kCameras; ++k) cameras += std::string(k ? "," : "") + "{\"calibration\":" + calibration + "}";
  const std::string config =
      "{\"type\":\"KorvelleTrackerConfig\",\"version\":1,\"tracker\":{\"type\":\"MultiViewCubeCalibration\","
      "\"version\":1,\"name\":\"" + std::string(kNode) + "\",\"parameters\":{\"numberOfCameras\":3,"
      "\"writeJSONResultToDisk\":true,"
      "\"CubeSpecificationURI\":\"file:" + folder + "/cube.xml\"}},\"inputs\":[{\"type\":\"injectMultiView\","
      "\"name\":\"" + kSource + "\",\"data\":{\"cameras\":[" + cameras + "]}}]}";
  // The configuration's file name places the project folder, where the
  // calibration writes its result file.
  char projectTemplate[] = "/tmp/kw_rig_project_XXXXXX";
  const char* projectValue = mkdtemp(projectTemplate);
  CHECK(projectValue != nullptr);
  const std::string project = projectValue ? projectValue : "";
  Json::Value create(Json::objectValue);
  create["name"] = "createTrackerFromString";
  create["param"]["str"] = config;
  create["param"]["fakeFilename"] = project + "/rig.json";
  Answer* a = runSync(worker, text(create).c_str(), nullptr);
  CHECK(a->errorNull);
  if (!a->errorNull) {
    fprintf(stderr, "createTracker: %s\n", a->error);
    kwHost::dumpLines();
  }
  runSync(worker, "{\"name\":\"runTracking\"}", nullptr);

  std::string error;
  CHECK(command(worker, "run", &error)["message"].asString() == "Cube recognition and Data collection.");
  // One image per camera: the source shares the object it is handed.
  std::vector<kwImageWrapper*> images;
  for (int k = 0; k < kCameras; ++k) images.push_back(kwNew_ImageWrapper(3));
  std::vector<int> heldIds;
  int previousId = -1;
  const kwHost::Pose* held = nullptr;
  for (const Frame& f : frames) {
    for (int k = 0; k < kCameras; ++k) {
      const cv::Mat grey = cv::imread(folder + "/frame" + std::to_string(f.index) + "_cam" + std::to_string(k) + ".png",
                                      cv::IMREAD_GRAYSCALE);
      CHECK(grey.cols == 1280 && grey.rows == 720);
      if (grey.empty()) break;
      std::vector<unsigned char> rgba(static_cast<std::size_t>(grey.total()) * 4);
      for (std::size_t i = 0; i < grey.total(); ++i) {
        rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = grey.data[i];
        rgba[4 * i + 3] = 255;
      }
      CHECK(kwImageWrapper_CopyFromBuffer(images[std::size_t(k)], rgba.data(), 1280, 720));
      CHECK(kwWorker_SetNodeImageSync(worker, images[std::size_t(k)], kSource,
                                      ("injectImage_" + std::to_string(k)).c_str()));
    }
    CHECK(kwWorker_RunOnceSync(worker));
    kwWorker_PollEvents(worker);
    const int id = command(worker, "getCurrentFrameID", &error)["frameID"].asInt();
    CHECK(error.empty());
    CHECK(id > previousId);
    previousId = id;
    if (f.position == 1) {
      heldIds.push_back(id);
      held = &f.rigFromCube;
    }
    kwClearLines();
  }
  for (kwImageWrapper* image : images) kwDelete_ImageWrapper(image);
  CHECK(command(worker, "pause", &error)["message"].asString() == "Pausing ...");

  const Json::Value state = command(worker, "optimize", &error);
  CHECK(error.empty());
  CHECK(state["message"].asString() == "Calibration succeeded.");
  const double pixelError = state["pixelError"].asDouble();
  CHECK(pixelError >= 0 && pixelError < 0.3);
  /* The result file holds the node's optimisation state, which the
   * calibration asked the node for from inside "optimize". */
  {
    const Json::Value written = parsed(readText(project + "/CalibrationResult.json"));
    CHECK(written.isObject() && written.isMember("pixelError"));
    Json::Value reported = state;
    reported.removeMember("message");
    CHECK(sameJson(written, reported, 1e-12));
    CHECK(written["data"].isArray() && written["data"].size() == kCameras);
    if (!sameJson(written, reported, 1e-12))
      fprintf(stderr, "result file: %s\noptimize: %s\n", text(written).c_str(), text(reported).c_str());
  }
  const Json::Value results = command(worker, "getResults", &error);
  CHECK(results.isArray() && results.size() == kCameras);
  for (Json::ArrayIndex k = 1; results.isArray() && k < results.size() && k < rig.size(); ++k) {
    const Json::Value& c = results[k]["calibration"];
    CHECK(c["r"].size() == 4 && c["t"].size() == 3);
    const double mm = millimetres(poseOf(c), rig[k]), deg = degrees(poseOf(c), rig[k]);
    printf("camera %u: %.3f mm, %.4f deg\n", k, mm, deg);
    CHECK(mm < 1.0);
    CHECK(deg < 0.1);
  }

  /* The cube of the held position in the rig, from its three frames. */
  CHECK(heldIds.size() == 3 && held != nullptr);
  Json::Value param(Json::objectValue);
  for (const int id : heldIds) param["frameIds"].append(id);
  const Json::Value placed = command(worker, "getModelToSceneTransforms", &error, param)["extrinsic"];
  CHECK(error.empty() && placed["valid"].asBool());
  if (held) {
    const double mm = millimetres(poseOf(placed), *held), deg = degrees(poseOf(placed), *held);
    printf("%zu frames, pixel error %.4f; cube in the rig: %.3f mm, %.4f deg\n", frames.size(), pixelError, mm, deg);
    CHECK(mm < 1.0);
    CHECK(deg < 0.1);
  }

  /* "reset" empties the histories: a calibration then fails. */
  CHECK(command(worker, "reset", &error)["message"].asString() == "resetting done.");
  command(worker, "optimize", &error);
  CHECK(error.find("702") != std::string::npos && error.find("Calibration failed") != std::string::npos);
  if (error.find("702") == std::string::npos) fprintf(stderr, "optimize after reset: %s\n", error.c_str());

  kwWorker_Stop(worker);
  kwDelete_Worker(worker);
  kwClearLines();
  if (!project.empty()) std::filesystem::remove_all(project);
  return kwTestResult();
}
