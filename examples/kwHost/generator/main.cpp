// kwHostSequence: makes the data of kwHost's bundled box demo.
//
//   kwHostSequence --write-data <folder>
//       writes the box model (OBJ, MTL and PNG texture, millimetres) and the
//       trajectory file that examples/kwHost/data bundles;
//   kwHostSequence --config <json> --trajectory <file> --model <obj> --out <folder> [--supersampling <n>]
//       checks the trajectory against the scenario, renders every pose over
//       the static background into <folder>/sequence/frameNNNNN.png with its
//       companion intrinsics frameNNNNN_intrDisp.xml, checks each render's
//       silhouette corners against cv::projectPoints of the box corners and
//       writes the ground truth <folder>/groundTruth.txt; then learns the
//       configuration's auto-init templates and writes their cache file
//       where the configuration points ("project-dir:" is <folder>, which
//       must hold the configuration's model).
//
// Exit code 0 on success, 1 when a check fails, 2 for a usage error.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <string>

#include <opencv2/core.hpp>

#include "ApplicationFramework/KRVAsyncFrameWriter.h"
#include "AutoInitCache.h"
#include "ApplicationFramework/KRVInitPose.h"
#include "DataBases/KRVJsonUtils.h"
#include "DemoScenario.h"
#include "DepthDevice.h"
#include "DemoTrajectory.h"
#include "FileIO/KRVFileSystemUtils.h"
#include "SilhouetteCorners.h"
#include "TestSupport/KRVTestTexturedBox.h"

namespace fs = std::filesystem;
using namespace KRV;
namespace Box = KRV::Testing::TexturedBox;

namespace {

// The column order named here, x y z w and then the translation, is the order in which
// kwHostPoses.c reads its pose lines, so the text and that parser must change together.
const char* kTrajectoryHeader =
    "The camera path of the bundled box sequence, one line per frame:\n"
    "frame index, rotation quaternion x y z w, translation x y z in mm;\n"
    "the pose is camera-from-model (a model point p is at R p + t in the camera).";

const char* kTruthHeader =
    "Ground truth of the rendered box sequence, one line per frame:\n"
    "frame index, rotation quaternion x y z w, translation x y z in mm, camera-from-model.";

// Returns 2 so that a caller can end with "return usage()" and hand the usage exit code straight
// to the shell.
int usage() {
  std::fprintf(stderr,
               "usage: kwHostSequence --write-data <folder>\n"
               "       kwHostSequence --config <json> --trajectory <file> --model <obj> --out <folder> "
               "[--supersampling <n>]\n"
               "       kwHostSequence --depth-device <folder> --trajectory <file> --model <obj> --frames <n>\n");
  return 2;
}

// Eigen's four-argument quaternion constructor takes w first, unlike the x y z w order of the pose
// files. Normalizing removes any scale the source quaternion carries, so the result is a pure
// rotation.
Demo::Pose toPose(const EuclideanTransform& transform) {
  const auto& q = transform.getRotation();
  const auto t = transform.getTranslation();
  Demo::Pose pose;
  pose.q = Eigen::Quaterniond(q.w, q.x, q.y, q.z).normalized();
  pose.t = Eigen::Vector3d(t[0], t[1], t[2]);
  return pose;
}

// 1000 units per metre makes the model's unit the millimetre, the same unit the trajectory header
// states for the translations.
int writeData(const fs::path& folder) {
  Box::ModelFileOptions options;
  options.unitsPerMetre = 1000.0;
  options.textureCell = 256;
  Box::writeModelFiles(folder, options);
  Demo::writePoseFile(folder / "boxTrajectory.txt", Demo::makeBoxTrajectory(), kTrajectoryHeader);
  // The init pose is only printed here. render() takes its own from the configuration's
  // "initPose", so the two agree only when the configuration holds this value.
  const Json::Value initPose = initPoseToJson(Demo::toTransform(Demo::boxInitPose()));
  std::printf("wrote the model and the trajectory to %s; the init pose is %s", folder.c_str(),
              initPose.toStyledString().c_str());
  return 0;
}

// Runs from cheap checks to slow work: scenario check, rendering with a corner check per frame,
// template learning, and the ground truth at the end. An early return leaves the later outputs
// unwritten by this run.
int render(const std::map<std::string, std::string>& args) {
  const Json::Value config = JsonUtils::parse(FileSystemUtils::readFile("file:" + args.at("--config")));
  const Json::Value& parameters = config["tracker"]["parameters"];
  InitIssueList issues;
  const Demo::Pose initPose = toPose(parseInitPose(parameters["initPose"], issues));
  const std::vector<WorkSpace::Definition> workspaces =
      WorkSpace::parseWorkSpacesConfig(parameters["workSpaceDefinition"]);
  const std::vector<Demo::Pose> poses = Demo::readPoseFile(args.at("--trajectory"));
  // Every violation is printed before giving up, so one run shows all that is wrong with a
  // trajectory, and no rendering time is spent on it.
  const std::vector<std::string> violations = Demo::checkBoxScenario(poses, initPose, workspaces.front());
  for (const std::string& v : violations) std::fprintf(stderr, "trajectory: %s\n", v.c_str());
  if (!violations.empty()) return 1;

  const int supersampling = args.count("--supersampling") ? std::atoi(args.at("--supersampling").c_str()) : 4;
  // atoi gives 0 for text that is not a number, so such a value is turned down by the lower bound
  // as well.
  if (supersampling < 1 || supersampling > 8) return usage();
  auto renderer = Box::Renderer::create("file:" + fs::absolute(args.at("--model")).string(), supersampling, 1000.0);
  if (!renderer) {
    std::fprintf(stderr, "kwHostSequence: no OpenGL device for rendering\n");
    return 1;
  }
  const fs::path out = args.at("--out");
  fs::create_directories(out / "sequence");
  const auto start = std::chrono::steady_clock::now();
  // Both images are declared outside the loop and filled again by each render call, so their
  // contents belong to the current frame only.
  ImageRGB colour;
  ImageGREY coverage;
  double largest = 0.0;
  int measured = 0, failed = 0;
  for (std::size_t i = 0; i < poses.size(); ++i) {
    renderer->render(Demo::toTransform(poses[i]), colour, nullptr, &coverage);
    // This cv::Mat is a view on the pixels of `coverage`, not a copy, so it must not be used after
    // the next render or beyond the life of that image.
    const cv::Mat coverageView(int(coverage.getHeight()), int(coverage.getWidth()), CV_8UC1, coverage.getPixels());
    const Demo::CornerComparison corners = Demo::compareSilhouetteCorners(coverageView, poses[i]);
    measured += corners.measured;
    largest = std::max(largest, corners.largestDeviation);
    // A corner failure is counted but does not stop the loop: the frame is still written and later
    // frames are still compared, which gives a full list of bad frames.
    if (!corners.failure.empty()) {
      std::fprintf(stderr, "frame %zu: %s\n", i, corners.failure.c_str());
      ++failed;
    }
    AsyncFrameWriter::QueuedFrame frame;
    // The frame to be written has four channels while the render has three, so the pixels are
    // copied one by one with an opaque alpha of 255.
    frame.frame.image.allocate(colour.getResolution());
    for (std::size_t k = 0; k < colour.getPixelCount(); ++k) {
      const PixelRGB& p = colour.getPixels()[k];
      frame.frame.image.getPixels()[k] = {p.r, p.g, p.b, 255};
    }
    frame.frame.intrinsicDisplay = Box::intrinsics();
    char name[32];
    // Five digits with leading zeros keep the names in frame order when sorted: index 7 gives
    // "frame00007". The buffer also holds a 20-digit index, 5 + 20 characters and the final zero.
    std::snprintf(name, sizeof name, "frame%05zu", i);
    frame.pathPrefix = (out / "sequence" / name).string();
    if (!AsyncFrameWriter::writeFrame(frame, ".png")) {
      std::fprintf(stderr, "kwHostSequence: cannot write %s.png\n", frame.pathPrefix.c_str());
      return 1;
    }
  }
  // The time covers rendering, corner comparison and image writing; template learning reports its
  // own seconds below.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("kwHostSequence: %zu frames in %.1f s; %d silhouette corners within %.3f px of the projected corners\n",
              poses.size(), seconds, measured, largest);
  // With a failed frame neither the template cache nor the ground truth is written by this run,
  // although the images are already in the folder.
  if (failed) return 1;

  const Demo::AutoInitCacheResult cache = Demo::writeAutoInitCache(parameters, out);
  std::printf("kwHostSequence: %zu auto-init templates learned in %.1f s into %s\n", cache.templates, cache.seconds,
              cache.uri.c_str());
  // Written last: the build step's output says that everything else is done.
  Demo::writePoseFile(out / "groundTruth.txt", poses, kTruthHeader);
  return 0;
}

}  // namespace

// Collects the arguments as option and value pairs, then picks one mode: --write-data is tested
// first, --depth-device next, and rendering is what remains. Exceptions thrown by a mode end as a
// message and exit code 1.
int main(int argc, char** argv) {
  std::map<std::string, std::string> args;
  for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
  // argv[0] plus complete pairs is an odd count, so an even one means an option without its value:
  // "--config a --out" gives argc 4.
  if (argc % 2 == 0) return usage();
  try {
    if (args.count("--write-data")) return args.size() == 1 ? writeData(args["--write-data"]) : usage();
    if (args.count("--depth-device")) {
      for (const char* key : {"--trajectory", "--model", "--frames"})
        if (!args.count(key)) return usage();
      const long frames = std::atol(args["--frames"].c_str());
      if (frames < 1 || frames > 100000) return usage();
      // The returned text is empty on success, otherwise it is the message to print.
      const std::string failure =
          Demo::writeDepthDeviceFolder("file:" + fs::absolute(args["--model"]).string(),
                                       Demo::readPoseFile(args["--trajectory"]), std::size_t(frames),
                                       args["--depth-device"]);
      if (!failure.empty()) std::fprintf(stderr, "kwHostSequence: %s\n", failure.c_str());
      return failure.empty() ? 0 : 1;
    }
    // Checked here so that the args.at() calls for these keys in render() cannot throw.
    // --supersampling is not in the list because render() has a default for it.
    for (const char* key : {"--config", "--trajectory", "--model", "--out"})
      if (!args.count(key)) return usage();
    return render(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kwHostSequence: %s\n", e.what());
    return 1;
  }
}
