// Texture mapping of a rendered cube seen from three views whose images
// differ in brightness by constant offsets. The frame images are made from
// an independent texture-coordinate render of each view, so the test also
// checks that the mapping renders the same geometry as the frames show.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ARE/ARERenderer.h"
#include "Base/KRVException.h"
#include "EdgeTestScene.h"
#include "EdgeTracker/KRVTextureMapping.h"
#include "GLSceneFixtures.h"
#include "TrackingFramework/Base/KRVModelMap.h"

using namespace KRV;

namespace {

// Renders one cube from three poses into grey images with known brightness offsets, lets the
// texture mapping merge them into one texture, and checks that the offsets are found and the grey
// pattern comes back. The pattern depends on texture coordinates alone, so each texel has a value
// that can be computed without the mapping. Frames are made first from the same model that the map
// holds, then passed together with it. Value 0 stands for background in the frames and for an
// unfilled texel in the result. A second test feeds frames that do not fit together and compares
// the error texts.
struct CameraFrame {
  std::shared_ptr<Image> image;
  IntrinsicData intrinsic;
  EuclideanTransform pose;
};

/// The cube with each face on a tile of a 3 x 2 texture atlas.
ARE::Model texturedCube() {
  ARE::Model cube = ARE::GLTest::cube();
  std::vector<float> uv;
  for (int face = 0; face < 6; ++face) {
    // Face 4, for example, gets column 1 and row 1, so its tile starts at u = 1/3, v = 1/2.
    const float u0 = float(face % 3) / 3.0f;
    const float v0 = float(face / 3) / 2.0f;
    const float corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Each tile keeps a rim of 5 percent on all sides, so neighbouring faces do not touch in the
    // texture. Face 4 covers u from 0.35 to 0.65. The four corners must follow the order of the
    // cube's vertices.
    for (const auto& c : corner) uv.insert(uv.end(), {u0 + (0.05f + 0.9f * c[0]) / 3.0f, v0 + (0.05f + 0.9f * c[1]) / 2.0f});
  }
  cube.children[0]->shape->setTextureCoordinates(uv);
  return cube;
}

/// A smooth grey pattern over the texture.
double pattern(float u, float v) { return 70.0 + 90.0 * u + 50.0 * v; }

/// The frame a camera at `pose` sees: pattern plus `offset` where the cube is.
std::shared_ptr<ImageGREY> frameImage(const ARE::Model& cube, const EuclideanTransform& pose, double offset) {
  ARE::GLTest::Camera camera;
  const auto R = pose.getRotationMatrix();
  const auto t = pose.getTranslation();
  Eigen::Matrix4f m = Eigen::Matrix4f::Identity();
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) m(r, c) = float(R(std::size_t(r), std::size_t(c)));
    m(r, 3) = float(t[std::size_t(r)]);
  }
  camera.pose = Eigen::Affine3f(m);
  auto renderer = ARE::UVRenderer::create(640, 480);
  // Without a renderer the caller gets null and stops the test with its own message.
  if (!renderer) return nullptr;
  renderer->setViewMatrix(camera.view());
  renderer->setProjectionMatrix(camera.projection());
  renderer->render({cube});
  const float* uvs = renderer->getImage();
  auto image = std::make_shared<ImageGREY>();
  image->allocate(640, 480);
  for (std::size_t i = 0; i < 640u * 480u; ++i) {
    // Each pixel has three floats: u, v, and a third that is above 0 where the cube was hit.
    const bool surface = uvs[3 * i + 2] > 0.0f;
    // The pattern lies between 70 and 210, and with offsets from -15 to 10 the sum stays between
    // 55 and 220. It neither wraps in 8 bits nor becomes 0, so 0 is free to mean background.
    image->getPixels()[i].value = surface ? uint8_t(std::lround(pattern(uvs[3 * i], uvs[3 * i + 1]) + offset)) : 0;
  }
  return image;
}

}  // namespace

TEST(GLTextureMapping, ThreeViewsWithOffsetsAgreeAfterTheCorrection) {
  ModelMap models;
  models.addEntry("cube").second.model = texturedCube();
  const ARE::Model& cube = models.findOrThrow("cube").model;
  // The poses differ little, so the views share visible faces; offsets can be compared just where
  // views overlap.
  const std::vector<EuclideanTransform> poses = {EdgeTest::pose(0.5, -0.6, 0.1, 0.0, 0.0, 0.5),
                                                 EdgeTest::pose(0.55, -0.5, 0.05, 0.01, 0.0, 0.5),
                                                 EdgeTest::pose(0.45, -0.7, 0.15, -0.01, 0.005, 0.52)};
  const std::vector<double> planted = {-15.0, 5.0, 10.0};
  std::vector<CameraFrame> frames;
  for (std::size_t i = 0; i < poses.size(); ++i) {
    auto image = frameImage(cube, poses[i], planted[i]);
    ASSERT_TRUE(image) << "no OpenGL device";
    frames.push_back({image, EdgeTest::intrinsics640(), poses[i]});
  }

  TextureMapping::Config config;
  // The estimated offsets are read from the printed text, so this output and its format are part
  // of what the test relies on.
  config.verbose = true;
  testing::internal::CaptureStdout();
  const std::shared_ptr<Image> result =
      TextureMapping::sampleFrameTexture(frames, models, SimilarityTransform::identity(), config);
  const std::string out = testing::internal::GetCapturedStdout();
  auto* texture = dynamic_cast<ImageGREY*>(result.get());
  ASSERT_NE(texture, nullptr);
  ASSERT_EQ(texture->getWidth(), 1024u);

  // The offsets in the printed parameters undo the planted ones around their mean.
  const std::size_t at = out.find("parameters:\n");
  ASSERT_NE(at, std::string::npos) << out;
  std::vector<double> offsets;
  // The 12 skips the marker with its line break; one line per frame follows, with the offset after
  // the first comma.
  std::istringstream lines(out.substr(at + 12));
  for (std::size_t i = 0; i < planted.size(); ++i) {
    std::string line;
    std::getline(lines, line);
    offsets.push_back(std::stod(line.substr(line.find(", ") + 2)));
  }
  double sum = 0.0;
  for (std::size_t i = 0; i < planted.size(); ++i) {
    EXPECT_NEAR(offsets[i], -planted[i], 1.0) << i;  // the planted offsets sum to 0
    sum += offsets[i];
  }
  // Adding one constant to all offsets leaves the differences between views unchanged, so the
  // overlap cannot fix it. A sum of 0 settles it.
  EXPECT_NEAR(sum, 0.0, 1e-3) << "within the six printed digits";

  // Corrected texels carry the pattern of their own texture coordinates.
  std::size_t checked = 0;
  double worst = 0.0;
  // One texel in 16 along each axis is tested, 63 x 63 in all.
  for (std::size_t r = 8; r < 1016; r += 16)
    for (std::size_t c = 8; c < 1016; c += 16) {
      const uint8_t value = texture->getPixels()[r * 1024 + c].value;
      // Texels that no view filled are skipped; a filled one is far above 0.
      if (value == 0) continue;
      ++checked;
      // The coordinates are those of the texel's centre, with rows counted in the direction of v.
      worst = std::max(worst, std::fabs(value - pattern((float(c) + 0.5f) / 1024.0f, (float(r) + 0.5f) / 1024.0f)));
    }
  // Guards against a nearly empty texture, for which the loop would compare almost nothing.
  EXPECT_GT(checked, 200u);
  EXPECT_LT(worst, 3.0);
}

TEST(GLTextureMapping, FramesThatDoNotMatchTheFirstOne) {
  ModelMap models;
  models.addEntry("cube").second.model = texturedCube();
  const EuclideanTransform pose = EdgeTest::cubePose();
  auto grey = std::make_shared<ImageGREY>();
  grey->allocate(640, 480);
  auto rgb = std::make_shared<ImageRGB>();
  rgb->allocate(640, 480);
  // The resolution is twice that of the images, which stay at 640 x 480.
  const IntrinsicData large(Resolution(1280, 960), 600.0 / 640.0, 1.25, 0.5, 0.5, 0.0);
  // Turns the outcome into text, so that success and failure can be compared in the same way. An
  // exception of another type is not caught and fails the test.
  const auto textOf = [&](const std::vector<CameraFrame>& frames) -> std::string {
    try {
      TextureMapping::sampleFrameTexture(frames, models, SimilarityTransform::identity(), TextureMapping::Config());
    } catch (const InternalError& e) {
      return e.what();
    }
    return "nothing thrown";
  };
  EXPECT_EQ(textOf({{grey, EdgeTest::intrinsics640(), pose}, {rgb, EdgeTest::intrinsics640(), pose}}),
            "Failed to cast: inconsistent image types in Frame.");
  // A null image is reported like one of the wrong type.
  EXPECT_EQ(textOf({{grey, EdgeTest::intrinsics640(), pose}, {nullptr, EdgeTest::intrinsics640(), pose}}),
            "Failed to cast: inconsistent image types in Frame.");
  EXPECT_EQ(textOf({{grey, large, pose}}), "sampleFrameTexture(): inconsistent image dimensions.");
  EXPECT_EQ(textOf({{grey, EdgeTest::intrinsics640(), pose}}), "nothing thrown");
  TextureMapping::Config unknown(5);
  // The vector type is spelled out because it cannot be deduced from braces alone.
  EXPECT_THROW(TextureMapping::sampleFrameTexture(std::vector<CameraFrame>{{grey, EdgeTest::intrinsics640(), pose}},
                                                  models, SimilarityTransform::identity(), unknown),
               InternalError);
}
