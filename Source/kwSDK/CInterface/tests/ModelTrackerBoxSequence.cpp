// Writes the model tracker scenario of the C tests into a folder: the
// textured box model (millimetres), the start of an orbit around the box,
// drawn without an OpenGL device, as an image sequence with its intrinsics
// and ground truth, and the tracker configuration "boxTracker.json" that
// tracks it from the first frame's pose.
//
// Usage: ModelTrackerBoxSequence <folder> <frames>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include <json/json.h>

#include "ApplicationFramework/KRVInitPose.h"
#include "TestSupport/KRVTestTexturedBox.h"
#include "TestSupport/KRVTestWarpedBox.h"

namespace {

namespace fs = std::filesystem;
using namespace KRV;

Json::Value trackerConfiguration(const fs::path& folder, const std::string& modelUri,
                                 const EuclideanTransform& firstPose) {
  EuclideanTransform initPose = firstPose;
  initPose.setTranslation(firstPose.getTranslation() * 1000.0);  // metres to the model's millimetres
  Json::Value parameters;
  parameters["modelURI"] = modelUri;
  parameters["metric"] = "mm";
  parameters["synchronous"] = true;
  parameters["initPose"] = initPoseToJson(initPose);
  Json::Value input;
  input["type"] = "imageSequence";
  input["name"] = "boxSequence";
  input["data"]["uri"] = "file:" + (folder / "sequence" / "frame*.png").string();
  Json::Value config;
  config["type"] = "KorvelleTrackerConfig";
  config["version"] = 1;
  config["tracker"]["type"] = "modelTracker";
  config["tracker"]["version"] = 1;
  config["tracker"]["parameters"] = parameters;
  config["inputs"].append(input);
  return config;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: ModelTrackerBoxSequence <folder> <frames>\n";
    return 2;
  }
  try {
    const fs::path folder = fs::absolute(argv[1]);
    const int frames = std::atoi(argv[2]);
    if (frames < 2) throw std::invalid_argument("at least 2 frames");
    fs::remove_all(folder);
    Testing::TexturedBox::ModelFileOptions options;
    options.unitsPerMetre = 1000.0;
    options.textureCell = 64;
    const std::string modelUri = Testing::TexturedBox::writeModelFiles(folder / "model", options);
    // The first frames of the 50-frame orbit: small steps, as a camera at
    // 30 frames per second moves.
    auto poses = Testing::WarpedBox::orbit(50);
    if (frames > int(poses.size())) throw std::invalid_argument("at most 50 frames");
    poses.resize(std::size_t(frames));
    Testing::WarpedBox::writeSequence(folder / "sequence", poses);
    std::ofstream(folder / "boxTracker.json") << trackerConfiguration(folder, modelUri, poses[0].cameraFromModel);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "ModelTrackerBoxSequence: " << e.what() << "\n";
    return 1;
  }
}
