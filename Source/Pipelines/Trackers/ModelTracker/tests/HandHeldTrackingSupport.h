#pragma once
// Shared pieces of the GL tests that track the hand-held sequences' textured
// box with the demo configuration: the configuration (auto-init and the
// workspace removed, the box's model written to a scratch folder) and a
// rendered picture turned into the tracker's frame list.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "DataBases/KRVImageCvMat.h"
#include "DemoPoses.h"
#include "ModelTracker/KRVModelTrackerConfig.h"
#include "ModelTracker/KRVTrackingFrame.h"
#include "TestSupport/KRVTestHandHeldSequences.h"
#include "TestSupport/KRVTestTexturedBox.h"

namespace KRV::Testing::HandHeldTracking {

/// Metres to the configuration's millimetres.
inline EuclideanTransform inMillimetres(const EuclideanTransform& pose) {
  auto t = pose.getTranslation();
  for (size_t i = 0; i < 3; ++i) t[i] *= 1000.0;
  return EuclideanTransform(t, pose.getRotation(), true);
}

/// The demo configuration without auto-init and workspace, tracking the
/// textured box (millimetres, 128 px texture cells) written below `dir`;
/// `modelUri` receives the model's URI.
inline ModelTrackerConfig boxConfig(const std::filesystem::path& dir, std::string* modelUri = nullptr) {
  TexturedBox::ModelFileOptions options;
  options.unitsPerMetre = 1000.0;
  options.textureCell = 128;
  const std::string uri = TexturedBox::writeModelFiles(dir / "box", options);
  if (modelUri) *modelUri = uri;
  Json::Value parameters = readDemoTrackerParameters(std::string(KW_DEMO_DATA_DIR) + "/boxTracker.json");
  parameters.removeMember("workSpaceDefinition");
  parameters.removeMember("autoInit");
  parameters["modelURI"] = uri;
  return ModelTrackerConfig::parseModelTrackerConfig(parameters, ModelTrackerConfig()).first;
}

/// A BGR picture of the hand-held camera as the tracker's frame list.
inline std::vector<TrackingFrame> trackingFrames(const cv::Mat& bgr) {
  CameraFrameReference reference;
  reference.colorImage = std::make_shared<ImageRGB>();
  reference.greyImage = std::make_shared<ImageGREY>();
  reference.displayImage = std::make_shared<ImageRGBA>();
  reference.colorImage->allocate(unsigned(bgr.cols), unsigned(bgr.rows));
  reference.greyImage->allocate(unsigned(bgr.cols), unsigned(bgr.rows));
  cv::Mat colour = imageToCvMat(*reference.colorImage), grey = imageToCvMat(*reference.greyImage);
  cv::cvtColor(bgr, colour, cv::COLOR_BGR2RGB);
  cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  reference.intrinsic = reference.displayIntrinsic = HandHeld::Camera{}.intrinsics();
  reference.cameraPose = EuclideanTransform::identity();
  return prepareTrackingFrames({reference}, false);
}

} // namespace KRV::Testing::HandHeldTracking
