// A camera nobody calibrated, calibrated by the camera-calibration node on
// rendered chessboard views, then used by the model tracker on renders of
// the textured box through the same camera: the poses it tracks with the
// calibrated intrinsics lie where the ones with the true intrinsics lie, with
// no systematic shift (a calibration half a pixel off in its principal point
// moves every pose by half a pixel's depth across the view).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <json/json.h>

#include "ApplicationFramework/KRVAbstractApplication.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVJsonUtils.h"
#include "ModelTracker/KRVModelTrackerConfig.h"
#include "Pipelines/KRVJsonCommandDescription.h"
#include "TestSupport/KRVTestChessboard.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "TestSupport/KRVTestTexturedBox.h"
#include "TestSupport/KRVTestGreyImage.h"
#include "Trackers/KRVCameraCalibration_v1.h"
#include "Trackers/KRVMultiModelTracker_v1.h"

namespace KRV {
namespace {

namespace Box = Testing::TexturedBox;
using Vector3 = OXM::Math::VectorF<double, 3>;

Json::Value command(CameraCalibration_v1& node, const std::string& name) {
  JsonCommandDescription description;
  description.name = name;
  return node.processJsonCommand(description);
}

void step(CameraCalibration_v1& node, const std::shared_ptr<ImageRGBA>& image) {
  AbstractApplication::the()->step();
  node.callSetter("image", image);
  node.callSetter("imageDisplay", image);
  node.apply();
}

/// The box camera calibrated by the node from chessboard views drawn
/// through it, starting from no calibration at all.
IntrinsicData calibrateBoxCamera() {
  // The chessboard renderer puts pixel centres at integers: the box camera
  // (the SDK's convention, centres at i + 0.5) has its principal point half
  // a pixel further there.
  const IntrinsicData truth = Box::intrinsics();
  const cv::Matx33d K(truth.getFx(), 0, truth.getCx() - 0.5, 0, truth.getFy(), truth.getCy() - 0.5, 0, 0, 1);
  CameraCalibration_v1 node;
  Json::Value configuration(Json::objectValue);
  configuration["parameters"]["synchronous"] = true;
  node.load(configuration);
  EXPECT_TRUE(node.init());
  command(node, "run");
  Testing::ChessboardStyle style;
  style.squareSide = 28.5;
  style.blurSigma = 0.8;
  style.noiseSigma = 4.0;
  for (int i = 0; i < 14; ++i) {
    const double a = 0.5 * std::sin(1.3 * i + 0.4), b = 0.5 * std::cos(0.9 * i + 0.2);
    const cv::Vec3d rvec(a, b, 0.3 * std::sin(2.1 * i));
    const cv::Vec3d t(40.0 * std::sin(1.1 * i), 30.0 * std::cos(1.7 * i), 560.0 + 40.0 * (i % 3));
    style.seed = uint64_t(i + 1);
    step(node, Testing::rgbaImageOf(Testing::renderChessboard(cv::Size(Box::kWidth, Box::kHeight),
                                                Testing::poseBoardToImage(K, rvec, t), style)
                          .image));
  }
  command(node, "pause");
  command(node, "optimize");
  step(node, Testing::rgbaImageOf(cv::Mat(Box::kHeight, Box::kWidth, CV_8UC1, cv::Scalar(128))));
  const Json::Value result = command(node, "getResults");
  EXPECT_TRUE(result["calibrated"].asBool()) << result.toStyledString();
  IntrinsicData calibrated = JsonUtils::intrinsicsFromJson(result["intrinsicsDist"]);
  std::printf("calibrated: fx %.3f fy %.3f cx %.4f cy %.4f (true %.3f %.3f %.4f %.4f)\n", calibrated.getFx(),
              calibrated.getFy(), calibrated.getCx(), calibrated.getCy(), truth.getFx(), truth.getFy(),
              truth.getCx(), truth.getCy());
  return calibrated;
}

class GLCalibratedTracking : public Testing::ScratchFolderTest {
 protected:
  GLCalibratedTracking() : ScratchFolderTest("kw-gl-calibrated-") {}

  void SetUp() override {
    ScratchFolderTest::SetUp();
    Box::ModelFileOptions options;
    options.textureCell = 64;
    objUri = Box::writeModelFiles(dir, options);
    renderer = Box::Renderer::create(objUri, 1);
    if (!renderer) GTEST_SKIP() << "no OpenGL device to render the box";
  }

  /// The box tracked inline from `start` on `frame`, three steps.
  EuclideanTransform track(const IntrinsicData& intrinsics, const EuclideanTransform& start,
                           const std::shared_ptr<ImageGREY>& frame) const {
    ModelTrackerConfig config;
    config.metric = 1000.0f;
    config.synchronous = true;
    NamedModelPropertiesUpdate box;
    box.name = "box";
    box.uri = objUri;
    config.models = {box};
    config.initPose = start;
    Json::Value configuration;
    configuration["parameters"]["anchors"][0]["name"] = "box";
    configuration["parameters"]["anchors"][0]["parameters"] = config.toNonDefaultJson();
    MultiModelTracker_v1 node;
    node.setName("multi");
    node.load(configuration);
    const auto intrinsic = std::make_shared<IntrinsicDataPerspective>(intrinsics);
    node.setIntrinsic(intrinsic);
    node.setIntrinsicDisplay(intrinsic);
    EXPECT_TRUE(node.init());
    for (int i = 0; i < 3; ++i) {
      node.setImage(frame);
      node.apply();
    }
    const ExtrinsicData pose = node.getAnchor("box").getCameraExtrinsic();
    EXPECT_TRUE(pose.isValid());
    return pose.getTransform();
  }

  std::string objUri;
  std::unique_ptr<Box::Renderer> renderer;
};

TEST_F(GLCalibratedTracking, TheCalibratedCameraTracksWithoutAShift) {
  const IntrinsicData truth = Box::intrinsics();
  const IntrinsicData calibrated = calibrateBoxCamera();
  // The box's centre (the model's origin) in the camera.
  const Vector3 centre(0.0, 0.0, 0.0);
  double sum[3] = {0, 0, 0};
  double depth = 0;
  const int frames = 5;
  for (int i = 0; i < frames; ++i) {
    const EuclideanTransform pose =
        Box::pose(0.05 * std::sin(i), 0.04 * std::cos(i), 0.0, 0.01 * (i - 2), 0.006 * (i % 2), 0.02 * i) *
        Box::typicalPose();
    ImageRGB colour;
    auto frame = std::make_shared<ImageGREY>();
    renderer->render(pose, colour, frame.get());
    const Vector3 withTruth = track(truth, pose, frame) * centre;
    const Vector3 withCalibration = track(calibrated, pose, frame) * centre;
    for (int k = 0; k < 3; ++k) sum[k] += (withCalibration[k] - withTruth[k]) / frames;
    depth += withTruth[2] / frames;
  }
  // Millimetres; half a pixel at the box's depth is about 0.3 mm.
  const double halfPixel = 1000.0 * 0.5 * depth / truth.getFx();
  std::printf("mean shift of the calibrated camera's poses: x %+.4f y %+.4f z %+.4f mm (half a pixel: %.4f mm)\n",
              1000.0 * sum[0], 1000.0 * sum[1], 1000.0 * sum[2], halfPixel);
  EXPECT_LE(std::fabs(1000.0 * sum[0]), 0.2 * halfPixel);
  EXPECT_LE(std::fabs(1000.0 * sum[1]), 0.2 * halfPixel);
}

}  // namespace
}  // namespace KRV
