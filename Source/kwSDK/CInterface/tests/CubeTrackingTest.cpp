/* The cube tracker end to end through the C interface: a host creates
 * "CubeTracker" for the built-in cube "0001_00_09" from a tracker
 * configuration and injects the frames CubeSequence rendered (an orbit at
 * 0.6 to 0.9 m, 1280 x 720) into an "inject" source. Every frame with two or
 * more boards fully in view must be tracked, with the corner count the cube
 * pose estimation accepts on that frame; the median errors stay within
 * 1 mm + 0.1 % of the distance and 0.2 degrees, and within 1.1 times those
 * of the OpenCV chain on the same frames. The debug image follows the
 * "debugLevel" attribute. The program uses the SDK through kwSDK.h only;
 * OpenCV reads the frames. The frames reach the tracker at full size (no
 * smart downsampling).
 *
 * KW_CUBE_SCENARIO_DIR names the folder CubeSequence wrote. */
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kwCAnswers.h"
#include "kwCHost.h"

namespace {

const char* const kNode = "cube";

struct Frame {
  int index = 0, boardsInView = 0;
  long accepted = 0;
  double distance = 0;
  kwHost::Pose truth, oracle;
  bool oracleValid = false;
};

kwHost::Pose readPose(std::istream& in) {
  kwHost::Pose pose;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) in >> pose.R(r, c);
  in >> pose.t[0] >> pose.t[1] >> pose.t[2];
  return pose;
}

std::vector<Frame> readFrames(const std::string& folder) {
  std::vector<Frame> frames;
  std::ifstream list(folder + "/frames.txt");
  std::string line;
  while (std::getline(list, line)) {
    std::istringstream in(line);
    Frame f;
    in >> f.index >> f.boardsInView >> f.accepted >> f.distance;
    f.truth = readPose(in);
    in >> f.oracleValid;
    f.oracle = readPose(in);
    if (in) frames.push_back(f);
  }
  return frames;
}

std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

double median(std::vector<double> values) {
  if (values.empty()) return NAN;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

void setDebugLevel(kwWorker* worker, const char* level) {
  const std::string command = std::string("{\"nodeName\":\"") + kNode +
                              "\",\"content\":{\"name\":\"setAttribute\",\"param\":{\"att\":\"debugLevel\",\"val\":\"" +
                              level + "\"}}}";
  bool result = false;
  Answer* a = runSync(worker, command.c_str(), &result);
  CHECK(result && a->errorNull);
}

/* Whether the node offers a debug image now; an offered one must be an
 * RGBA image of the frame's size. */
bool offersDebugImage(kwWorker* worker) {
  kwImageWrapper* debug = kwWorker_TryGetNodeImageSync(worker, kNode, "DebugImage");
  if (!debug) return false;
  CHECK(kwImageWrapper_GetWidth(debug) == 1280 && kwImageWrapper_GetHeight(debug) == 720);
  CHECK(kwImageWrapper_GetBytesPerPixel(debug) == 4);
  kwDelete_ImageWrapper(debug);
  return true;
}

}  // namespace

int main() {
  kwStartCapture();
  const char* folderValue = std::getenv("KW_CUBE_SCENARIO_DIR");
  CHECK(folderValue != nullptr);
  if (!folderValue) return kwTestResult();
  const std::string folder = folderValue;
  const std::vector<Frame> frames = readFrames(folder);
  CHECK(!frames.empty());
  const std::string calibration = readText(folder + "/calibration.json");
  CHECK(!calibration.empty());

  kwWorker* worker = kwNew_SyncWorker();
  CHECK(kwWorker_Start(worker));
  kwHost::SdkPose pose;
  CHECK(kwWorker_AddExtrinsicDataListener(worker, kwHost::recordPose, &pose));
  const std::string config =
      "{\"type\":\"KorvelleTrackerConfig\",\"version\":1,\"tracker\":{\"type\":\"CubeTracker\",\"version\":1,"
      "\"name\":\"cube\",\"parameters\":{\"CubeSerial\":\"0001_00_09\"}},"
      "\"inputs\":[{\"type\":\"inject\",\"name\":\"cam\",\"data\":{\"SmartDownsamplingDisabled\":true,"
      "\"calibration\":" +
      calibration + "}}]}";
  Answer* a = createTracker(worker, config.c_str());
  CHECK(a->errorNull);
  if (!a->errorNull) {
    fprintf(stderr, "createTracker: %s\n", a->error);
    kwHost::dumpLines();
  }
  runSync(worker, "{\"name\":\"runTracking\"}", nullptr);
  kwImageWrapper* image = kwNew_ImageWrapper(3);

  std::vector<double> scaledTranslation, rotation, commonOurs[2], commonOracle[2];
  int expectedTracked = 0, tracked = 0;
  cv::Mat last;
  for (const Frame& f : frames) {
    last = cv::imread(folder + "/frame" + std::to_string(f.index) + ".png", cv::IMREAD_GRAYSCALE);
    CHECK(last.cols == 1280 && last.rows == 720);
    if (last.empty()) break;
    pose = kwHost::SdkPose();
    kwHost::injectAndRun(worker, image, "cam", last);
    kwWorker_PollEvents(worker);
    const std::string state = kwHost::trackingState(worker, kNode);
    const std::string status = kwHost::stateField(state, "objects", "state");
    const long count = std::atol(kwHost::stateField(state, "objects", "numberOfCorrespondences").c_str());
    CHECK(status == "tracked" || status == "lost");
    CHECK(kwHost::stateField(state, "objects", "name") == "Cube");
    // The node reports the corners the estimation accepts on this frame.
    CHECK(count == f.accepted);
    if (count != f.accepted) printf("frame %d: %ld corners reported, %ld accepted\n", f.index, count, f.accepted);
    CHECK(pose.present && pose.valid == (status == "tracked"));
    if (f.boardsInView >= 2) {
      ++expectedTracked;
      CHECK(status == "tracked");
    }
    printf("frame %d at %.3f m: %d boards in view, %s with %ld corners\n", f.index, f.distance, f.boardsInView,
           status.c_str(), count);
    if (f.index == 0) CHECK(!offersDebugImage(worker));
    kwClearLines();
    if (!pose.valid) continue;
    ++tracked;
    const kwHost::PoseErrors e = kwHost::errorsOf(pose.R, pose.t, f.truth);
    const double metres = e.relativeTranslation * cv::norm(f.truth.t);
    scaledTranslation.push_back(metres / (0.001 + 0.001 * f.distance));
    rotation.push_back(e.rotationDegrees);
    if (f.oracleValid) {
      const kwHost::PoseErrors o = kwHost::errorsOf(f.oracle.R, f.oracle.t, f.truth);
      commonOurs[0].push_back(metres);
      commonOurs[1].push_back(e.rotationDegrees);
      commonOracle[0].push_back(o.relativeTranslation * cv::norm(f.truth.t));
      commonOracle[1].push_back(o.rotationDegrees);
    }
  }
  printf("%d of %zu frames tracked, %d with two boards or more in view\n", tracked, frames.size(), expectedTracked);
  printf("median translation error %.3f of (1 mm + 0.1 %% of the distance), median rotation error %.3f deg\n",
         median(scaledTranslation), median(rotation));
  printf("against the OpenCV chain on %zu frames: translation %.3f vs %.3f mm, rotation %.3f vs %.3f deg\n",
         commonOracle[0].size(), 1000 * median(commonOurs[0]), 1000 * median(commonOracle[0]),
         median(commonOurs[1]), median(commonOracle[1]));
  CHECK(expectedTracked > 0 && tracked >= expectedTracked);
  CHECK(median(scaledTranslation) <= 1.0);
  CHECK(median(rotation) <= 0.2);
  CHECK(!commonOracle[0].empty());
  CHECK(median(commonOurs[0]) <= 1.1 * median(commonOracle[0]));
  CHECK(median(commonOurs[1]) <= 1.1 * median(commonOracle[1]));

  // The debug image: an RGBA image of the frame at level 1, none at 0.
  if (!last.empty()) {
    setDebugLevel(worker, "1");
    kwHost::injectAndRun(worker, image, "cam", last);
    CHECK(offersDebugImage(worker));
    setDebugLevel(worker, "0");
    kwHost::injectAndRun(worker, image, "cam", last);
    CHECK(!offersDebugImage(worker));
  }

  kwDelete_ImageWrapper(image);
  kwWorker_Stop(worker);
  kwDelete_Worker(worker);
  kwClearLines();
  return kwTestResult();
}
