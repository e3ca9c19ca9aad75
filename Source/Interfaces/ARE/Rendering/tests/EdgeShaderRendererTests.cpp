/*
 * Draws a small cube, with or without a plate in front of it, through EdgeShaderRenderer and
 * checks the images, the engine renderer in use and the logged messages. A test takes a camera
 * from cameraAt, a model set from cubeScene and target images from AllOutputs, passes them to
 * renderOneFrame and reads pixels back by index. The model set decides between plain and occluder
 * mode, the output pointers decide what is filled. The first three tests draw nothing: they check
 * how models are sorted and how thresholds and view matrix are computed.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "GLSceneFixtures.h"
#include "Rendering/KRVEdgeShaderRenderer.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TrackingFramework/Base/KRVModelMap.h"

using namespace KRV;

namespace {

constexpr uint32_t kWidth = 64, kHeight = 48;

// The focal length is 60 pixels and the principal point is the image centre, so at the default
// size the optical axis meets pixel (32, 24). The pose puts the model origin `distance` ahead of
// the camera, unrotated. At 0.5 the cube's front face lies at 0.45 and reaches 60 * 0.05 / 0.45 =
// 6.7 pixels to each side of the centre, which leaves background all around it.
Camera cameraAt(double distance, bool valid = true, uint32_t width = kWidth, uint32_t height = kHeight) {
  IntrinsicData::Matrix3 K(60.0, 0.0, width / 2.0, 0.0, 60.0, height / 2.0, 0.0, 0.0, 1.0);
  EuclideanTransform pose(OXM::Math::VectorF<double, 3>(0.0, 0.0, distance), OXM::Math::QuaternionT<double>(1, 0, 0, 0),
                          valid);
  return Camera(IntrinsicData(Resolution(width, height), K), pose);
}

// The cube test reads these back from the engine: the metric divides the Laplace threshold (2.0 /
// 1000 = 0.002), while the normal threshold passes through unchanged.
EdgeRenderParameters parameters() {
  EdgeRenderParameters p;
  p.laplaceThreshold = 2.0;
  p.normalThreshold = 0.95;
  p.textureColorSensitivity = 0.5;
  p.metric = 1000.0f;
  return p;
}

/// The 0.1 m cube drawn with id 7, and optionally a plate in front of its
/// right half as an occluder.
EdgeRenderModels cubeScene(bool withOccluder = false, bool occluderEnabled = true) {
  EdgeRenderModels models;
  models.add(ARE::GLTest::cube(), 7, true, false);
  if (withOccluder) {
    // From 0.5 away the plate's front lies at 0.5 - 0.2 = 0.3, before the cube's at 0.45. It spans
    // columns 32 to 32 + 60 * 0.1 / 0.3 = 52, and the cube ends near column 39, so the cube's
    // right half is fully hidden.
    ARE::Model plate = ARE::GLTest::modelOf(
        ARE::GLTest::boxShape(Eigen::Vector3f(0.0f, -0.1f, -0.2f), Eigen::Vector3f(0.1f, 0.1f, -0.19f)));
    // Added even when disabled, because a disabled occluder still sets hasOccluder.
    models.add(plate, 9, occluderEnabled, true);
  }
  return models;
}

// One image for each output, with `outputs` pointing at them in the member order of
// EdgeRenderOutputs. The pointers refer to this very object, so it is used in place: a copy would
// still write to the images of the original. The images start empty, which lets a test see whether
// a frame touched them.
struct AllOutputs {
  ImageZBuffer edgeDepth, depth, occluderDepth;
  ImageGREY edgeDebug;
  ImageRGB normalDebug;
  Image3Df normals;
  ImageGREY32 modelIDs;
  EdgeRenderOutputs outputs{&edgeDepth, &edgeDebug, &normalDebug, &normals, &depth, &occluderDepth, &modelIDs};
};

// Row-major index, valid only for images kWidth wide: at(32, 24) is 24 * 64 + 32 = 1568.
size_t at(uint32_t x, uint32_t y) { return static_cast<size_t>(y) * kWidth + x; }

}  // namespace

TEST(EdgeRenderModels, TakesEnabledModelsAndSeesEveryOccluder) {
  EdgeRenderModels models;
  ARE::Model shifted = ARE::GLTest::cube();
  shifted.translation = Eigen::Vector3f(1, 0, 0);
  models.add(ARE::GLTest::cube(), 1, true, false);
  models.add(shifted, 2, false, false);
  models.add(shifted, 3, false, true);
  // Model 3 is disabled and therefore not drawn, yet its occluder flag alone sets hasOccluder.
  EXPECT_TRUE(models.hasOccluder);
  ASSERT_EQ(models.nodes.size(), 1u);
  ASSERT_EQ(models.modelIds.size(), 1u);
  EXPECT_EQ(models.modelIds[0].getID(), 1u);
  EXPECT_TRUE(models.occluders.empty());
  // Index 0 is the smallest x and index 3 the largest. The two disabled models at x = 1 do not
  // count, so the box keeps the cube's half size of 0.05.
  EXPECT_FLOAT_EQ(models.boundingBox[0], -0.05f);
  EXPECT_FLOAT_EQ(models.boundingBox[3], 0.05f);

  models.add(shifted, 4, true, true);
  ASSERT_EQ(models.occluders.size(), 1u);
  EXPECT_EQ(models.nodes.size(), 1u);
  // An enabled occluder goes to `occluders` instead of `nodes`, but it still widens the box: 1 +
  // 0.05 = 1.05.
  EXPECT_FLOAT_EQ(models.boundingBox[3], 1.05f);
}

TEST(EdgeRenderModels, FromAModelMapTakesEachEntryWithItsId) {
  ModelMap map;
  // This reference is read again after two more entries were added, so the test relies on addEntry
  // leaving earlier entries in place.
  ModelEntry& drawn = map.addEntry("a").second;
  drawn.model = ARE::GLTest::cube();
  ModelEntry& off = map.addEntry("b").second;
  off.model = ARE::GLTest::cube();
  off.enabled = false;
  ModelEntry& occluder = map.addEntry("c").second;
  occluder.model = ARE::GLTest::cube();
  occluder.model.translation = Eigen::Vector3f(1, 0, 0);
  occluder.occluder = true;

  const EdgeRenderModels models = EdgeRenderModels::fromModelMap(map);
  EXPECT_TRUE(models.hasOccluder);
  ASSERT_EQ(models.nodes.size(), 1u);
  ASSERT_EQ(models.modelIds.size(), 1u);
  EXPECT_EQ(models.modelIds[0].getID(), drawn.id.getID());
  EXPECT_EQ(models.occluders.size(), 1u);
  EXPECT_FLOAT_EQ(models.boundingBox[3], 1.05f);
}

TEST(EdgeRenderParameters, ThresholdsAndViewMatrix) {
  struct Case {
    double laplace, sensitivity;
    float metric;
    float laplaceThreshold, colourThreshold;
  };
  // The Laplace threshold is divided by the metric: 2.0 / 1000 = 0.002 and 0.5 / 10 = 0.05. The
  // colour thresholds fit 6.93 * (1 - sensitivity)^2, so 0.5 gives 6.93 * 0.25 = 1.7325 and full
  // sensitivity brings the threshold down to 0.
  const Case cases[] = {
      {2.0, 0.5, 1000.0f, 0.002f, 1.7325f},
      {2.0, 0.0, 1.0f, 2.0f, 6.93f},
      {0.5, 1.0, 10.0f, 0.05f, 0.0f},
  };
  for (const Case& c : cases) {
    EdgeRenderParameters p;
    p.laplaceThreshold = c.laplace;
    p.normalThreshold = 0.25;
    p.textureColorSensitivity = c.sensitivity;
    p.metric = c.metric;
    const EdgeThresholds t = makeEdgeThresholds(p);
    EXPECT_FLOAT_EQ(t.laplace, c.laplaceThreshold);
    EXPECT_FLOAT_EQ(t.normal, 0.25f);
    EXPECT_FLOAT_EQ(t.colorEdge, c.colourThreshold);
  }

  // A camera 0.5 in front of the origin: the origin lies at eye z = −0.5,
  // image y down becomes eye y up.
  const std::array<float, 16> view = makeGLViewMatrix(cameraAt(0.5).getExtrinsicData());
  // Stored column by column, as OpenGL expects: the translation stands in elements 12 to 14, and
  // the -1 in elements 5 and 10 flips y and z.
  const float expected[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, -0.5f, 1};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(view[i], expected[i]) << i;
}

TEST(EdgeShaderRenderer, WithoutEnabledModelsClearsThePresentOutputs) {
  EdgeShaderRenderer renderer(false);
  AllOutputs images;
  // A size other than the camera's, so that an untouched image can be told from a cleared one.
  images.occluderDepth.allocate(3, 3);
  EdgeRenderModels models;
  models.add(ARE::GLTest::cube(), 1, false, false);
  // With nothing to draw the call still succeeds, and no engine renderer is made for it.
  ASSERT_TRUE(renderer.renderOneFrame(images.outputs, cameraAt(0.5), models, parameters()));
  EXPECT_EQ(renderer.getRenderer(), nullptr);

  for (const Image* image : {static_cast<const Image*>(&images.edgeDepth), static_cast<const Image*>(&images.depth),
                             static_cast<const Image*>(&images.edgeDebug), static_cast<const Image*>(&images.normalDebug),
                             static_cast<const Image*>(&images.normals), static_cast<const Image*>(&images.modelIDs)}) {
    EXPECT_EQ(image->getWidth(), kWidth);
    EXPECT_EQ(image->getHeight(), kHeight);
  }
  // The set has no occluder, so this image keeps its 3 x 3 pixels although a pointer to it was
  // passed.
  EXPECT_EQ(images.occluderDepth.getWidth(), 3u);
  for (size_t i = 0; i < images.normalDebug.getPixelCount(); ++i) {
    const PixelRGB& p = images.normalDebug.getPixels()[i];
    // The cleared value is 128, whereas a zero component of a drawn normal comes out as 127,
    // because 0 * 127.5 + 127.5 is cut to a whole number.
    ASSERT_TRUE(p.r == 128 && p.g == 128 && p.b == 128) << i;
  }
  for (const ImageZBuffer* depth : {&images.edgeDepth, &images.depth}) {
    // Without a drawn model there are no planes to fit, so the cleared images carry the range 1 to
    // 1000. Their pixels are 0, not twice the far plane as in the background of a drawn frame.
    EXPECT_EQ(depth->getNear(), 1.0f);
    EXPECT_EQ(depth->getFar(), 1000.0f);
    EXPECT_EQ(depth->getFormat(), LINEAR_DEPTH);
    EXPECT_EQ(depth->getPixels()[0].value, 0.0f);
  }
  EXPECT_EQ(images.modelIDs.getPixels()[0].value, 0u);
}

TEST(EdgeShaderRenderer, RendersTheCubeIntoEveryOutput) {
  EdgeShaderRenderer renderer(false);
  AllOutputs images;
  const Camera camera = cameraAt(0.5);
  ASSERT_TRUE(renderer.renderOneFrame(images.outputs, camera, cubeScene(), parameters()));
  const ARE::EdgeRenderer* engine = renderer.getRenderer();
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(renderer.getMode(), EdgeShaderRenderer::PlainMode);
  EXPECT_FLOAT_EQ(engine->getLaplaceThreshold(), 0.002f);
  EXPECT_FLOAT_EQ(engine->getNormalThreshold(), 0.95f);
  EXPECT_FLOAT_EQ(engine->getColorEdgeThreshold(), 1.7325f);

  // The cube's depths 0.45 to 0.55 widened by 1/16.
  const float nearPlane = engine->getNearPlane(), farPlane = engine->getFarPlane();
  // 0.45 * 15/16 = 0.421875 and 0.55 * 17/16 = 0.584375.
  EXPECT_NEAR(nearPlane, 0.45f * 0.9375f, 1e-5);
  EXPECT_NEAR(farPlane, 0.55f * 1.0625f, 1e-5);
  // The clear distance is about 1.169 here, beyond the far plane, so background cannot be mistaken
  // for a surface.
  EXPECT_FLOAT_EQ(engine->clearColor[3], 2 * farPlane);
  for (const ImageZBuffer* depth : {&images.edgeDepth, &images.depth}) {
    EXPECT_EQ(depth->getWidth(), kWidth);
    EXPECT_FLOAT_EQ(depth->getNear(), nearPlane);
    EXPECT_FLOAT_EQ(depth->getFar(), farPlane);
    EXPECT_EQ(depth->getFormat(), LINEAR_DEPTH);
    EXPECT_EQ(depth->getCamera().getIntrinsicData().getWidth(), kWidth);
  }

  // Centre: the front face at 0.45, id 7; corner: background.
  const size_t centre = at(32, 24), corner = at(1, 1);
  EXPECT_NEAR(images.depth.getPixels()[centre].value, 0.45f, 1e-4);
  EXPECT_FLOAT_EQ(images.depth.getPixels()[corner].value, 2 * farPlane);
  EXPECT_EQ(images.modelIDs.getPixels()[centre].value, 7u);
  EXPECT_EQ(images.modelIDs.getPixels()[corner].value, 0u);
  const Pixel3Df& normal = images.normals.getPixels()[centre];
  // The front face is seen head on, so only z is left. Its sign is left open here, and the check
  // of the blue channel at the end follows whichever it is.
  EXPECT_NEAR(std::fabs(normal.z), 1.0f, 1e-5);
  // The fourth channel repeats the depth image's value, hence the exact comparison.
  EXPECT_EQ(normal.w, images.depth.getPixels()[centre].value);

  // Silhouette pixels carry their distance, the background beside them the
  // clear distance negated.
  float largest = 0, smallest = 0;
  // Both extremes start at 0, the value of a pixel without an edge, so the checks below need at
  // least one positive and one negative pixel.
  for (size_t i = 0; i < images.edgeDepth.getPixelCount(); ++i) {
    largest = std::max(largest, images.edgeDepth.getPixels()[i].value);
    smallest = std::min(smallest, images.edgeDepth.getPixels()[i].value);
  }
  EXPECT_GT(largest, nearPlane);
  EXPECT_LT(largest, farPlane);
  EXPECT_FLOAT_EQ(smallest, -2 * farPlane);
  EXPECT_EQ(images.edgeDepth.getPixels()[centre].value, 0.0f);

  // Debug images follow the engine's images pixel by pixel.
  size_t debugEdges = 0;
  for (size_t i = 0; i < images.normals.getPixelCount(); ++i) {
    const Pixel3Df& n = images.normals.getPixels()[i];
    const PixelRGB& d = images.normalDebug.getPixels()[i];
    // The cast cuts off the fraction: components of -1, 0 and 1 become 0, 127 and 255.
    ASSERT_EQ(d.r, static_cast<uint8_t>(n.x * 127.5f + 127.5f)) << i;
    ASSERT_EQ(d.g, static_cast<uint8_t>(n.y * 127.5f + 127.5f)) << i;
    ASSERT_EQ(d.b, static_cast<uint8_t>(n.z * 127.5f + 127.5f)) << i;
    debugEdges += images.edgeDebug.getPixels()[i].value != 0;
    // Only zero or non-zero matters in the debug image. It has to mark exactly the pixels set in
    // the edge depth, the negative ones included.
    ASSERT_EQ(images.edgeDebug.getPixels()[i].value != 0, images.edgeDepth.getPixels()[i].value != 0) << i;
  }
  EXPECT_GT(debugEdges, 0u);
  const PixelRGB& facing = images.normalDebug.getPixels()[centre];
  EXPECT_EQ(facing.r, 127);
  EXPECT_EQ(facing.g, 127);
  EXPECT_EQ(facing.b, normal.z < 0 ? 0 : 255);
}

TEST(EdgeShaderRenderer, EnablesOnlyTheOutputsAsked) {
  struct Case {
    const char* name;
    bool edgeDebug, modelIDs, depth;
    uint32_t flags;
  };
  // Flag 1 is on in each case, even in the last one, where no edge depth image is passed. The
  // depth image adds 2 (1 + 2 = 3); the debug image and the ids together add 4 and 8 (1 + 4 + 8 =
  // 13).
  const Case cases[] = {
      {"edge depth only", false, false, false, 1},
      {"debug and ids", true, true, false, 13},
      {"depth", false, false, true, 3},
  };
  // One renderer serves the three cases, so an output left on from the frame before would show:
  // flags 4 and 8 have to go off again between the second case and the third.
  EdgeShaderRenderer renderer(true);
  for (const Case& c : cases) {
    AllOutputs images;
    EdgeRenderOutputs outputs;
    outputs.edgeDepth = c.depth ? nullptr : &images.edgeDepth;
    outputs.edgeDebug = c.edgeDebug ? &images.edgeDebug : nullptr;
    outputs.modelIDs = c.modelIDs ? &images.modelIDs : nullptr;
    outputs.depth = c.depth ? &images.depth : nullptr;
    ASSERT_TRUE(renderer.renderOneFrame(outputs, cameraAt(0.5), cubeScene(), parameters())) << c.name;
    const ARE::EdgeRenderer* engine = renderer.getRenderer();
    EXPECT_TRUE(engine->isOutputEnabled(c.flags)) << c.name;
    for (uint32_t flag : {1u, 2u, 4u, 8u}) {
      if (!(c.flags & flag)) {
        EXPECT_FALSE(engine->isOutputEnabled(flag)) << c.name << " flag " << flag;
      }
    }
    EXPECT_EQ(images.normalDebug.getPixelCount(), 0u);
  }
}

TEST(EdgeShaderRenderer, RemakesTheEngineRendererOnlyForANewMode) {
  EdgeShaderRenderer renderer(false);
  AllOutputs images;
  ASSERT_TRUE(renderer.renderOneFrame(images.outputs, cameraAt(0.5), cubeScene(), parameters()));
  const ARE::EdgeRenderer* first = renderer.getRenderer();
  ASSERT_TRUE(renderer.renderOneFrame(images.outputs, cameraAt(0.6), cubeScene(), parameters()));
  // A new pose keeps the engine renderer, although the cube's depths move from 0.45 - 0.55 to 0.55
  // - 0.65.
  EXPECT_EQ(renderer.getRenderer(), first);

  // A disabled occluder still switches to the occluding renderer.
  ASSERT_TRUE(renderer.renderOneFrame(images.outputs, cameraAt(0.5), cubeScene(true, false), parameters()));
  EXPECT_EQ(renderer.getMode(), EdgeShaderRenderer::OccluderMode);
  EXPECT_NE(dynamic_cast<const ARE::OccludingEdgeRenderer*>(renderer.getRenderer()), nullptr);

  ASSERT_TRUE(renderer.renderOneFrame(images.outputs, cameraAt(0.5), cubeScene(), parameters()));
  EXPECT_EQ(renderer.getMode(), EdgeShaderRenderer::PlainMode);
  // The type is tested, not the address, since a new renderer may be allocated where an earlier
  // one was freed.
  EXPECT_NE(dynamic_cast<const ARE::PlainEdgeRenderer*>(renderer.getRenderer()), nullptr);

  // A new size keeps the renderer (and its compiled shaders), and draws what
  // a renderer made for that size draws.
  const ARE::EdgeRenderer* plain = renderer.getRenderer();
  ASSERT_TRUE(renderer.renderOneFrame(images.outputs, cameraAt(0.5, true, 32, 24), cubeScene(), parameters()));
  EXPECT_EQ(renderer.getRenderer(), plain);
  EXPECT_EQ(images.edgeDepth.getWidth(), 32u);
  EXPECT_EQ(images.modelIDs.getHeight(), 24u);
  EdgeShaderRenderer fresh(false);
  AllOutputs freshImages;
  ASSERT_TRUE(fresh.renderOneFrame(freshImages.outputs, cameraAt(0.5, true, 32, 24), cubeScene(), parameters()));
  // Compares raw bytes, so a difference in the last bit of a float counts. The test of the pixel
  // count keeps two empty images from passing as equal.
  auto same = [](const auto& a, const auto& b) {
    return a.getWidth() == b.getWidth() && a.getHeight() == b.getHeight() && a.getPixelCount() > 0 &&
           std::memcmp(a.getData(), b.getData(), a.getPixelCount() * sizeof(*a.getPixels())) == 0;
  };
  EXPECT_TRUE(same(images.edgeDepth, freshImages.edgeDepth));
  EXPECT_TRUE(same(images.edgeDebug, freshImages.edgeDebug));
  EXPECT_TRUE(same(images.normalDebug, freshImages.normalDebug));
  EXPECT_TRUE(same(images.normals, freshImages.normals));
  EXPECT_TRUE(same(images.depth, freshImages.depth));
  EXPECT_TRUE(same(images.modelIDs, freshImages.modelIDs));
}

TEST(EdgeShaderRenderer, AnOccluderHidesTheEdgesBehindIt) {
  EdgeShaderRenderer renderer(false);
  AllOutputs images;
  ASSERT_TRUE(renderer.renderOneFrame(images.outputs, cameraAt(0.5), cubeScene(true), parameters()));
  ASSERT_EQ(renderer.getMode(), EdgeShaderRenderer::OccluderMode);
  const float farPlane = renderer.getRenderer()->getFarPlane();
  EXPECT_EQ(images.occluderDepth.getWidth(), kWidth);
  EXPECT_EQ(images.occluderDepth.getFormat(), LINEAR_DEPTH);
  // The plate covers the image's right half at 0.3 from the camera.
  EXPECT_NEAR(images.occluderDepth.getPixels()[at(48, 24)].value, 0.3f, 1e-4);
  EXPECT_FLOAT_EQ(images.occluderDepth.getPixels()[at(8, 24)].value, 2 * farPlane);
  size_t leftEdges = 0;
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      const float edge = images.edgeDepth.getPixels()[at(x, y)].value;
      // Edges must be gone from column 33 on and are counted up to column 30. Columns 31 and 32
      // are left out, because the plate's left border lies between them.
      if (x >= kWidth / 2 + 1) {
        ASSERT_EQ(edge, 0.0f) << x << ", " << y;
      }
      if (x < kWidth / 2 - 1) leftEdges += edge != 0.0f;
    }
  // Without this check a frame with no edges at all would pass the loop.
  EXPECT_GT(leftEdges, 0u);
}

TEST(EdgeShaderRenderer, AnInvalidPoseRendersNothing) {
  Testing::LogCapture log;
  const int level = Log::the().getLogLevel();
  // The message is logged at debug level. The old level is put back right after the call, before
  // an ASSERT could leave the test early.
  Log::the().setLogLevel(LOG_DEBUG);
  EdgeShaderRenderer renderer(false);
  AllOutputs images;
  EXPECT_FALSE(renderer.renderOneFrame(images.outputs, cameraAt(0.5, false), cubeScene(), parameters()));
  Log::the().setLogLevel(level);
  // The images are not even allocated, unlike in the case without enabled models, which clears
  // them and returns true.
  EXPECT_EQ(images.edgeDepth.getPixelCount(), 0u);
  EXPECT_EQ(images.modelIDs.getPixelCount(), 0u);
  const std::vector<std::string> lines = log.take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "DEBUG: EdgeShaderRenderer::renderOneFrame: Camera from Model transform is not valid!\n");
}

// Without EGL no engine renderer can be made; checked in a child process,
// since the EGL dispatch reads its vendor list once per process.
TEST(EdgeShaderRenderer, WithoutEGLTheRenderFailsWithItsMessages) {
  // The command further down sets this variable, so the child takes this branch and returns before
  // it could start a child of its own.
  if (std::getenv("KW_ARE_NO_EGL_CHILD")) {
    Testing::LogCapture log;
    for (bool occluder : {false, true}) {
      EdgeShaderRenderer renderer(false);
      AllOutputs images;
      EXPECT_FALSE(renderer.renderOneFrame(images.outputs, cameraAt(0.5), cubeScene(occluder), parameters()));
      EXPECT_EQ(images.edgeDepth.getPixelCount(), 0u);
    }
    std::vector<std::string> ours;
    // rfind with position 0 is a prefix test. Lines starting with "ERROR: ARE:" are dropped, which
    // leaves two messages for each attempt.
    for (const std::string& line : log.take())
      if (line.rfind("ERROR: ARE:", 0) != 0) ours.push_back(line);
    // The plain renderer's pair comes first, as in the loop. The texts are compared literally,
    // spelling included.
    const std::vector<std::string> expected = {
        "ERROR: EdgeShaderRenderer::init: Failed to create \"EdgePreciseRenderer\"\n",
        "ERROR: EdgeShaderRenderer::renderOneFrame: Could not initialize the renderer\n",
        "ERROR: EdgeShaderRenderer::init: Failed to create \"OcculisionEdgePreciseRenderer\"\n",
        "ERROR: EdgeShaderRenderer::renderOneFrame: Could not initialize the renderer\n",
    };
    EXPECT_EQ(ours, expected);
    return;
  }
  // The path uses this process's pid, because /proc/self would name the shell that std::system
  // starts. The vendor list points to a file that does not exist, so EGL finds no driver, and the
  // filter limits the child to this test. A failed check makes gtest exit with a non-zero code, so
  // a result of 0 means that the child's checks held.
  const std::string command =
      "KW_ARE_NO_EGL_CHILD=1 __EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/egl_vendor.json /proc/" +
      std::to_string(getpid()) + "/exe --gtest_filter=EdgeShaderRenderer.WithoutEGLTheRenderFailsWithItsMessages";
  EXPECT_EQ(std::system(command.c_str()), 0);
}
