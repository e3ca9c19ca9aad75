/*
 * Renders small scenes through the depth, colour, UV and edge renderers and checks the images that
 * come back. Most image checks go pixel by pixel against a CPU reference drawn from the same
 * camera and models, with pixels the reference marks ambiguous skipped; others use values worked
 * out by hand, or compare two renderers byte for byte. In each case the view and projection are
 * set before a render, and the getters are read after it. Pixel counts with lower bounds accompany
 * many comparisons, so that a test cannot pass on an empty picture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ARE/AREException.h"
#include "ARE/AREModelLoader.h"
#include "ARE/ARERenderer.h"
#include "ARE/opengl/GLDevice.h"
#include "GLReferenceRasteriser.h"
#include "GLSceneFixtures.h"
#include "GLTestLog.h"
#include "MemoryIOSystem.h"

using namespace ARE;
using GLTest::Camera;

namespace {

// Asks the driver for its sub-pixel precision, which the reference needs to snap vertices to the
// same grid as the GPU. The query goes through runOnThread because a GL call needs a current
// context on the calling thread. The lambda writes into a local by reference, so this relies on
// the call having finished before the return.
int subpixelBits() {
  auto device = std::static_pointer_cast<GLDevice>(Device::get(0));
  GLint bits = 0;
  device->runOnThread([&] { glGetIntegerv(GL_SUBPIXEL_BITS, &bits); });
  return bits;
}

// A template, because it needs nothing but the two matrix setters that the depth, colour, UV and
// edge renderers share. The matrices belong to a camera of the renderer's own image size; tests
// that change the size also change cx, cy and the focal lengths.
template <class R>
void place(R& renderer, const Camera& camera) {
  renderer.setViewMatrix(camera.view());
  renderer.setProjectionMatrix(camera.projection());
}

// Draws the expected image with the same matrices that place() hands to the renderer. Without ids
// every model gets 0, which is also the background's id, so a comparison of model ids must pass
// its own nonzero ones.
Reference::Raster reference(const Camera& camera, const std::vector<Model>& models,
                            std::vector<uint32_t> ids = {}) {
  if (ids.empty()) ids.assign(models.size(), 0);
  return Reference::rasterise(camera.width, camera.height, subpixelBits(), models, ids, camera.view(),
                              camera.projection());
}

// The tolerance scales with the larger magnitude: for 77 it is about 7.7e-4. Below 1e-3 the scale
// stops shrinking, so near zero the allowed difference stays at 1e-8 rather than falling to
// nothing. A NaN on either side makes the comparison false and so fails the test.
bool closeRelative(float a, float b, float tolerance = 1e-5f) {
  return std::fabs(a - b) <= tolerance * std::max({std::fabs(a), std::fabs(b), 1e-3f});
}

// Ten fixed views, the same on every run. The offset's x cycles through -0.01, 0 and 0.01 and its
// y alternates between 0 and 0.008, which keeps the cube from sitting at the exact image centre in
// most of them.
std::vector<Camera> cubePoses() {
  std::vector<Camera> poses;
  for (int i = 0; i < 10; ++i)
    poses.push_back(GLTest::cameraLookingAtOrigin(0.5f + 0.02f * i, 0.35f + 0.05f * i, 0.5f + 0.07f * i,
                                                  Eigen::Vector3f(0.01f * (i % 3 - 1), 0.008f * (i % 2), 0)));
  return poses;
}

// Goes through the real loader but reads from memory, so no fixture has to exist on disk. The path
// given to loadModel must be the key under which the text was stored.
Model lBlock() {
  auto io = std::make_shared<Testing::MemoryIOSystem>();
  io->files["/fixtures/l-block.obj"] = GLTest::lBlockObj();
  return loadModel("/fixtures/l-block.obj", io, LoadFlags::None, "obj");
}

}  // namespace

TEST(GLDepthRenderer, MatchesTheReferenceAndClearsToRed) {
  auto renderer = DepthRenderer::create(640, 480);
  ASSERT_TRUE(renderer);
  // The background of the depth image is the first clear channel. 77 is far beyond the scene's
  // distances, so a background pixel cannot pass for a surface.
  renderer->clearColor[0] = 77.0f;
  Camera camera = GLTest::cameraLookingAtOrigin(0.5f, 0.4f, 0.6f);
  place(*renderer, camera);
  // An empty model list must still clear the target, and the value has to come back exactly,
  // without a tolerance.
  renderer->render({});
  const float* empty = renderer->getImage();
  for (size_t i = 0; i < 640 * 480; ++i) ASSERT_EQ(empty[i], 77.0f) << i;

  size_t compared = 0, ambiguous = 0;
  for (const Camera& pose : cubePoses()) {
    place(*renderer, pose);
    const std::vector<Model> models = {GLTest::cube()};
    renderer->render(models);
    const float* image = renderer->getImage();
    const Reference::Raster raster = reference(pose, models);
    for (int i = 0; i < 640 * 480; ++i) {
      // Skipped pixels are counted and recorded rather than failed, so a rise in their number can
      // be seen in the test report.
      if (raster.ambiguous[static_cast<size_t>(i)]) {
        ++ambiguous;
        continue;
      }
      const Reference::Fragment& f = raster.fragments[static_cast<size_t>(i)];
      const float expected = f.covered ? f.camDistance : 77.0f;
      ASSERT_TRUE(closeRelative(image[i], expected)) << "pixel " << i << ": " << image[i] << " vs " << expected;
      // Adds 1 for a covered pixel and 0 for background, so the bound after the loop counts
      // surface pixels alone.
      compared += f.covered;
    }
  }
  // Ten poses have to give more than 50000 surface pixels, an average of over 5000 out of 307200
  // per image. Without this, a reference that covered nothing would leave only the clear colour to
  // compare.
  EXPECT_GT(compared, 50000u);
  RecordProperty("ambiguousPixels", static_cast<int>(ambiguous));
}

TEST(GLDepthRenderer, PlaneFacingTheCameraAtTwoReadsTwo) {
  auto renderer = DepthRenderer::create(64, 48);
  Camera camera;
  // At distance 2 this camera sees x within 32 / 60 × 2 ≈ 1.07 and y within 0.8 of the axis. The
  // plane has to fill that whole area, since every pixel is checked, the corners included.
  camera.width = 64, camera.height = 48, camera.cx = 32, camera.cy = 24, camera.fx = camera.fy = 60;
  place(*renderer, camera);
  renderer->render({GLTest::facingPlane(2.0f, 3.0f)});
  const float* image = renderer->getImage();
  // The value is the distance along the viewing axis, not along the pixel's ray, so corners read 2
  // as well. Neighbouring floats at 2 lie about 2.4e-7 apart, which makes the tolerance roughly
  // eight steps.
  for (int i = 0; i < 64 * 48; ++i) ASSERT_NEAR(image[i], 2.0f, 2e-6f) << i;
}

TEST(GLDepthRenderer, LaterModelWinsEqualDepth) {
  // Two planes at the same distance, told apart by a colour render.
  auto renderer = ColorRenderer::create(32, 32);
  Camera camera;
  camera.width = camera.height = 32, camera.cx = camera.cy = 16, camera.fx = camera.fy = 30;
  place(*renderer, camera);
  Model red = GLTest::facingPlane(1.0f, 1.0f), blue = GLTest::facingPlane(1.0f, 1.0f);
  red.children[0]->appearance = GLTest::greyAppearance(0);
  red.children[0]->appearance->setAmbientColor(1, 0, 0, 1);
  blue.children[0]->appearance = GLTest::greyAppearance(0);
  blue.children[0]->appearance->setAmbientColor(0, 0, 1, 1);
  // With black highlights on both planes, the ambient term alone decides the bytes checked below.
  blue.children[0]->appearance->setSpecularColor(0, 0, 0, 1);
  red.children[0]->appearance->setSpecularColor(0, 0, 0, 1);
  renderer->render({red, blue});
  const unsigned char* image = renderer->getImage();
  EXPECT_EQ(image[0], 0);
  // 0.05 × 255 = 12.75, which rounds to 13.
  EXPECT_EQ(image[2], 13);  // 0.05 × 1.0 of the blue ambient colour
  // The same planes in the opposite order. If one colour won both times, something other than draw
  // order would be deciding, and one of the two halves would fail.
  renderer->render({blue, red});
  image = renderer->getImage();
  EXPECT_EQ(image[0], 13);
  EXPECT_EQ(image[2], 0);
}

TEST(GLColorRenderer, MatchesTheLightingReference) {
  auto renderer = ColorRenderer::create(640, 480);
  ASSERT_TRUE(renderer);
  const float clear[4] = {0.2f, 0.4f, 0.6f, 1.0f};
  // The background colour is chosen so that its channels become whole bytes: 0.2, 0.4, 0.6 and 1
  // times 255 are 51, 102, 153 and 255, the values expected below for uncovered pixels.
  std::copy(clear, clear + 4, renderer->clearColor);
  int worst = 0;
  for (const Camera& pose : cubePoses()) {
    place(*renderer, pose);
    const std::vector<Model> models = {GLTest::cube()};
    renderer->render(models);
    const unsigned char* image = renderer->getImage();
    const Reference::Raster raster = reference(pose, models);
    for (size_t i = 0; i < raster.fragments.size(); ++i) {
      if (raster.ambiguous[i]) continue;
      const Reference::Fragment& f = raster.fragments[i];
      std::array<uint8_t, 4> expected{51, 102, 153, 255};
      if (f.covered) expected = Reference::litColor(f);
      for (size_t c = 0; c < 4; ++c) {
        const int difference = std::abs(int(image[4 * i + c]) - int(expected[c]));
        // Updated before the assertion, so the largest difference seen is available for the report
        // when all pixels pass.
        worst = std::max(worst, difference);
        // Two steps of 255 are allowed for rounding differences between the shader's and the CPU's
        // lighting arithmetic.
        ASSERT_LE(difference, 2) << "pixel " << i << " channel " << c;
      }
    }
  }
  RecordProperty("largestChannelDifference", worst);
}

TEST(GLColorRenderer, MeshWithoutAppearanceIsSkippedWithOneWarningPerRender) {
  // Starts capturing before the renderer exists, and lives until the end of the test so that both
  // renders are covered.
  GLTest::CapturedLog log;
  auto renderer = ColorRenderer::create(32, 32);
  Model model = GLTest::cube();
  model.children[0]->appearance.reset();
  place(*renderer, GLTest::cameraLookingAtOrigin(0.5f, 0.3f, 0.4f));
  renderer->render({model});
  renderer->render({model});
  // The count is exact: two renders with one incomplete mesh each give two messages, so a warning
  // issued once per renderer or several times per render would fail.
  EXPECT_EQ(log.count("Not rendering mesh because it misses a component.\n"), 2u);
  const unsigned char* image = renderer->getImage();
  // The clear colour is left at its default, which must read back as 0 in all four channels when
  // nothing is drawn.
  for (int i = 0; i < 32 * 32 * 4; ++i) ASSERT_EQ(image[i], 0);
}

TEST(GLUVRenderer, TextureCoordinatesAndFacingScore) {
  auto renderer = UVRenderer::create(64, 48);
  ASSERT_TRUE(renderer);
  Camera camera;
  camera.width = 64, camera.height = 48, camera.cx = 32, camera.cy = 24, camera.fx = camera.fy = 60;
  place(*renderer, camera);
  Model plane = GLTest::facingPlane(1.0f, 2.0f);
  // Texture coordinates on the front face (z = 1): u = x, v = y.
  const auto& vertices = plane.children[0]->shape->getVertices();
  std::vector<float> uv;
  // Vertices are stored as x, y, z triples and texture coordinates as pairs, so each step of three
  // floats yields one pair and the order of the vertices is kept.
  for (size_t i = 0; i < vertices.size(); i += 3) uv.insert(uv.end(), {vertices[i], vertices[i + 1]});
  plane.children[0]->shape->setTextureCoordinates(uv);
  renderer->render({plane});
  const float* image = renderer->getImage();
  // The centre pixel looks straight along the axis: score 1.
  const size_t centre = (24 * 64 + 32) * 3;
  EXPECT_NEAR(image[centre + 2], 1.0f, 1e-3f);
  // u = x = (column + 0.5 − cx) / fx at distance 1; the row's v = 1 − y.
  for (int column : {0, 10, 40, 63}) {
    // Three floats per pixel: u, v and the score. Row 24 has its centre at (24.5 − 24) / 60 ≈
    // 0.0083 from the axis, so v is about 0.9917.
    const size_t p = (24 * 64 + static_cast<size_t>(column)) * 3;
    // Column 0 gives (0.5 − 32) / 60 = −0.525 and column 63 gives 0.525, so this also shows that
    // negative coordinates come through without clamping or wrapping.
    EXPECT_NEAR(image[p], (column + 0.5f - 32) / 60.0f, 1e-4f);
    EXPECT_NEAR(image[p + 1], 1.0f - 0.5f / 60.0f, 1e-4f);
    EXPECT_GT(image[p + 2], 0.8f);
  }
}

namespace {

// Sums over all the poses of one test loop. Only pixels that were really compared and hold an edge
// count as edges; the left-out ones go to the other counter.
struct EdgeComparison {
  size_t edges = 0, ambiguous = 0;
};

// Compares the GL edge render of `models` (and occluders) with the reference.
void compareEdges(EdgeRenderer& renderer, const Camera& camera, const std::vector<Model>& models,
                  const std::vector<Model>* occluders, const Reference::EdgeSettings& settings,
                  EdgeComparison& totals) {
  // Must be the numbering the caller gives the GL render, 10 for the first model, 11 for the next.
  // Starting above 0 keeps a model apart from the background, whose id is 0.
  std::vector<uint32_t> ids;
  for (size_t i = 0; i < models.size(); ++i) ids.push_back(static_cast<uint32_t>(10 + i));
  const Reference::Raster raster = reference(camera, models, ids);
  std::unique_ptr<Reference::Raster> occluderRaster;
  // A null pointer selects the plain pass, while an empty list still makes a raster, one with
  // nothing covered. The occluding renderer without occluders is therefore checked against the
  // occluding classification.
  if (occluders) occluderRaster = std::make_unique<Reference::Raster>(reference(camera, *occluders));
  const Reference::EdgeResult expected =
      Reference::classifyEdges(raster, renderer.clearColor, settings, occluderRaster.get());
  const std::vector<float> normalsAndDepth = Reference::normalsAndDepth(raster, renderer.clearColor);

  const float* edge = renderer.getEdgeDepth();
  const float* nd = renderer.getNormalsAndDepth();
  const uint32_t* modelIDs = renderer.getModelIDs();
  const unsigned char* debug = renderer.getEdgeDebugImage();
  // Getters give null for an output that is switched off, so all four must be enabled. The
  // function returns void because a failed ASSERT returns from it; callers have to look at
  // HasFatalFailure() themselves.
  ASSERT_TRUE(edge && nd && modelIDs && debug);
  for (size_t i = 0; i < expected.value.size(); ++i) {
    // Two masks are in play. The raster's own covers what the model pass writes, ids, normals and
    // distances; the classification's mask covers the edge value. A pixel may thus have its normal
    // checked and its edge left out.
    if (!raster.ambiguous[i]) {
      const Reference::Fragment& f = raster.fragments[i];
      ASSERT_EQ(modelIDs[i], f.covered ? f.id : 0u) << "pixel " << i;
      for (size_t c = 0; c < 4; ++c)
        ASSERT_TRUE(closeRelative(nd[4 * i + c], normalsAndDepth[4 * i + c]))
            << "pixel " << i << " channel " << c << ": " << nd[4 * i + c] << " vs " << normalsAndDepth[4 * i + c];
    }
    if (expected.ambiguous[i]) {
      ++totals.ambiguous;
      continue;
    }
    const float want = expected.value[i];
    // Minus zero has its sign bit set, so the extra test for nonzero keeps it from being taken for
    // a negative edge.
    ASSERT_EQ(std::signbit(edge[i]) && edge[i] != 0, want < 0) << "pixel " << i << ": " << edge[i] << " vs " << want;
    // Zero means no edge and must match exactly. The relative comparison alone would accept a tiny
    // nonzero value, up to 1e-8, where 0 is expected.
    ASSERT_EQ(edge[i] == 0, want == 0) << "pixel " << i << ": " << edge[i] << " vs " << want;
    ASSERT_TRUE(closeRelative(edge[i], want)) << "pixel " << i << ": " << edge[i] << " vs " << want;
    const unsigned char v = want < 0 ? 255 : (want > 0 ? 128 : 0);
    // Checks the first channel only, and lets 127 or 129 stand for the middle grey.
    ASSERT_NEAR(debug[4 * i], v, 1) << "pixel " << i;
    totals.edges += want != 0;
  }
}

}  // namespace

TEST(GLEdgeRenderers, CubeAndLBlockMatchTheReferenceClassification) {
  const Model block = lBlock();
  ASSERT_FALSE(block.children.empty());
  Model neighbour = GLTest::modelOf(GLTest::boxShape(Eigen::Vector3f(0.06f, -0.03f, -0.03f),
                                                     Eigen::Vector3f(0.1f, 0.01f, 0.02f)));
  for (bool verify : {false, true}) {
    auto plain = PlainEdgeRenderer::create(640, 480, verify);
    auto occluding = OccludingEdgeRenderer::create(640, 480, verify);
    ASSERT_TRUE(plain && occluding);
    Reference::EdgeSettings settings;
    settings.verify = verify;
    // Declared inside the loop, so each verify mode has to reach the edge count on its own.
    EdgeComparison totals;
    int pose = 0;
    for (const Camera& camera : cubePoses()) {
      // The casts give both list elements one pointer type; without them the braced list could not
      // be deduced.
      for (EdgeRenderer* renderer : {static_cast<EdgeRenderer*>(plain.get()), static_cast<EdgeRenderer*>(occluding.get())}) {
        // The fourth clear channel is the background's distance. Twice the far plane puts it
        // behind every surface that can be drawn, so background and surface distances cannot
        // coincide.
        renderer->clearColor[3] = 2 * camera.farPlane;
        place(*renderer, camera);
      }
      // Odd poses show the block and even ones the cube; poses 0, 3, 6 and 9 add the neighbour.
      // Pose 0 is thus cube, neighbour and occluder together, pose 1 the block alone, and pose 3
      // block and neighbour without an occluder.
      std::vector<Model> models = {pose % 2 ? block : GLTest::cube()};
      if (pose % 3 == 0) models.push_back(neighbour);
      std::vector<ModelID> ids;
      for (size_t i = 0; i < models.size(); ++i) ids.emplace_back(static_cast<uint32_t>(10 + i));
      plain->render(models, ids);
      compareEdges(*plain, camera, models, nullptr, settings, totals);
      // A fatal failure in the helper ends only the helper. Without this check the loop would run
      // on and report the same fault for every later pose.
      if (HasFatalFailure()) return;
      // An occluder in front of the right part of the view in some poses.
      std::vector<Model> occluders;
      if (pose % 2 == 0) {
        // A slab given in camera coordinates, placed in the world by the
        // inverse pose.
        Model occluder =
            GLTest::modelOf(GLTest::boxShape(Eigen::Vector3f(0.01f, -1, 0.3f), Eigen::Vector3f(1, 1, 0.31f)));
        const Eigen::Affine3f inverse = camera.pose.inverse();
        // The conversion to a quaternion holds only for a pure rotation, so the camera pose must
        // carry no scale.
        occluder.rotation = Eigen::Quaternionf(inverse.linear());
        occluder.translation = inverse.translation();
        occluders.push_back(occluder);
      }
      occluding->render(models, ids, occluders);
      compareEdges(*occluding, camera, models, &occluders, settings, totals);
      if (HasFatalFailure()) return;
      ++pose;
    }
    EXPECT_GT(totals.edges, 5000u);
    // Each mode records under its own key, because a second value under the same key would replace
    // the first.
    RecordProperty(verify ? "ambiguousVerify" : "ambiguousPlain", static_cast<int>(totals.ambiguous));
    std::printf("verify %d: %zu edge pixels compared, %zu ambiguous pixels left out\n", verify, totals.edges,
                totals.ambiguous);
  }
}

TEST(GLEdgeRenderers, CubeEdgeFacts) {
  auto renderer = PlainEdgeRenderer::create(640, 480, false);
  Camera camera = GLTest::cameraLookingAtOrigin(0.5f, 0.4f, 0.6f);
  place(*renderer, camera);
  const float far = 2 * camera.farPlane;
  renderer->clearColor[3] = far;
  std::vector<Model> models = {GLTest::cube()};
  renderer->render(models, {ModelID(7)});
  const float* edge = renderer->getEdgeDepth();
  const float* nd = renderer->getNormalsAndDepth();
  size_t silhouette = 0, background = 0, crease = 0;
  // Leaves out the outermost pixels, which are checked separately after the loop.
  for (int y = 1; y < 479; ++y)
    for (int x = 1; x < 639; ++x) {
      const size_t i = static_cast<size_t>(y) * 640 + x;
      if (edge[i] == 0) continue;
      // An exact comparison works because uncovered pixels keep the clear value as it was written.
      const bool covered = nd[4 * i + 3] != far;
      if (!covered) {
        // Background pixels next to the shape carry the clear distance with a minus sign, so a
        // consumer can tell the outer side of an outline from the surface side.
        EXPECT_EQ(edge[i], -far);
        ++background;
      } else if (edge[i] > 0 && std::fabs(edge[i] - nd[4 * i + 3]) < 1e-6f) {
        ++silhouette;
      } else {
        // What remains is a surface pixel whose magnitude must still be its own distance. With a
        // distance of 0.5, a value of 0.5 was counted above as silhouette, −0.5 counts here as
        // crease, and −0.3 would fail.
        EXPECT_NEAR(std::fabs(edge[i]), nd[4 * i + 3], 1e-6f);
        ++crease;
      }
    }
  EXPECT_GT(silhouette, 300u);
  EXPECT_GT(background, 300u);
  EXPECT_GT(crease, 100u);
  // The outer ring carries no depth or normal edge.
  for (int x = 0; x < 640; ++x) EXPECT_EQ(edge[x], 0.0f);
  const uint32_t* ids = renderer->getModelIDs();
  // The middle pixel of the image, which the cube covers since the camera looks at the origin.
  EXPECT_EQ(ids[240 * 640 + 320], 7u);
  EXPECT_EQ(ids[0], 0u);
}

TEST(GLEdgeRenderers, ColourEdgesReachTheBorderRing) {
  // A plane covering the left half of the view, flush with the image border.
  auto renderer = PlainEdgeRenderer::create(64, 48, false);
  Camera camera;
  camera.width = 64, camera.height = 48, camera.cx = 32, camera.cy = 24, camera.fx = camera.fy = 60;
  place(*renderer, camera);
  renderer->clearColor[3] = 10;
  // The right side projects to 32 + 0.0001 × 60 ≈ 32.006, so the centre of column 31 at 31.5 is
  // covered and that of column 32 at 32.5 is not. The other sides project well outside the image,
  // which brings the colour step up to the top row.
  Model plane = GLTest::modelOf(GLTest::boxShape(Eigen::Vector3f(-2, -2, 1), Eigen::Vector3f(0.0001f, 2, 2)));
  renderer->render({plane}, {ModelID(1)});
  const float* edge = renderer->getEdgeDepth();
  EXPECT_EQ(edge[0 * 64 + 31], 0.0f);  // border ring: no depth edge
  // An untextured surface counts as white and the background as 0 in the colour target, so the
  // step between columns 31 and 32 is far above 0.5. The scene has to be rendered again for the
  // new threshold to show.
  renderer->setColorEdgeThreshold(0.5f);
  renderer->render({plane}, {ModelID(1)});
  edge = renderer->getEdgeDepth();
  EXPECT_GT(edge[0 * 64 + 31], 0.0f);  // the surface side of the colour step
  // The neighbour across the step lies on the background side and gets the negative sign.
  EXPECT_LT(edge[0 * 64 + 32], 0.0f);
}

TEST(GLEdgeRenderers, OutputFlagsAndModelIdCounts) {
  auto renderer = OccludingEdgeRenderer::create(64, 48, false);
  EXPECT_TRUE(renderer->isOutputEnabled(15));
  // The flags are bits, and a query for several is true only if all are set: 5 holds 1 and 4, so a
  // query for 3 fails for want of 2.
  renderer->setOutputs(5);
  EXPECT_TRUE(renderer->isOutputEnabled(1));
  EXPECT_TRUE(renderer->isOutputEnabled(4));
  EXPECT_TRUE(renderer->isOutputEnabled(5));
  EXPECT_FALSE(renderer->isOutputEnabled(3));
  renderer->render({GLTest::cube()}, {ModelID(1)}, {});
  EXPECT_EQ(renderer->getNormalsAndDepth(), nullptr);
  EXPECT_EQ(renderer->getModelIDs(), nullptr);
  EXPECT_EQ(renderer->getOccluderNormalsAndDepth(), nullptr);
  EXPECT_NE(renderer->getEdgeDepth(), nullptr);

  // Bit 2 alone switches on the normals-and-depth image, and in the occluding renderer the
  // occluders' image along with it.
  renderer->setOutputs(2);
  renderer->render({GLTest::cube()}, {ModelID(1)}, {});
  EXPECT_EQ(renderer->getEdgeDepth(), nullptr);
  EXPECT_NE(renderer->getNormalsAndDepth(), nullptr);
  EXPECT_NE(renderer->getOccluderNormalsAndDepth(), nullptr);

  try {
    // Three models against two ids. The whole message is compared, so changing its wording breaks
    // this test.
    renderer->render({GLTest::cube(), GLTest::cube(), GLTest::cube()}, {ModelID(1), ModelID(2)}, {});
    FAIL() << "no exception";
  } catch (const Exception& error) {
    EXPECT_STREQ(error.what(), "The size of models vector and modelIds vector does not match");
  }
}

// The direct copies give the getters' bytes, in both modes and at an odd
// size; they refuse outputs that are disabled, have another layout (the
// debug image) or do not fit, and then write nothing.
TEST(GLEdgeRenderers, CopiedOutputsEqualTheGetters) {
  for (const bool occludingMode : {false, true}) {
    SCOPED_TRACE(occludingMode ? "occluding" : "plain");
    const int width = 61, height = 37;
    const size_t pixels = size_t(width) * size_t(height);
    std::unique_ptr<EdgeRenderer> renderer;
    if (occludingMode)
      renderer = OccludingEdgeRenderer::create(width, height, false);
    else
      renderer = PlainEdgeRenderer::create(width, height, false);
    Camera camera = GLTest::cameraLookingAtOrigin(0.5f, 0.4f, 0.6f);
    // The principal point is half of the odd size, 61 / 2 and 37 / 2, which keeps the cube in the
    // middle.
    camera.width = width, camera.height = height, camera.cx = 30.5f, camera.cy = 18.5f, camera.fx = camera.fy = 50;
    place(*renderer, camera);
    renderer->clearColor[3] = 2 * camera.farPlane;
    const std::vector<Model> models = {GLTest::cube()};
    // The two render functions take different arguments, so the call goes through the concrete
    // type that was created above.
    if (occludingMode)
      static_cast<OccludingEdgeRenderer&>(*renderer).render(models, {ModelID(3)}, {});
    else
      static_cast<PlainEdgeRenderer&>(*renderer).render(models, {ModelID(3)});

    struct Output {
      uint32_t flag;
      size_t bytes;
      const void* getter;
    };
    const Output outputs[] = {{EdgeRenderer::EdgeDepth, pixels * sizeof(float), renderer->getEdgeDepth()},
                              {EdgeRenderer::NormalsAndDepth, pixels * 4 * sizeof(float), renderer->getNormalsAndDepth()},
                              {EdgeRenderer::ModelIDs, pixels * sizeof(uint32_t), renderer->getModelIDs()}};
    for (const Output& output : outputs) {
      SCOPED_TRACE("flag " + std::to_string(output.flag));
      ASSERT_NE(output.getter, nullptr);
      // Keeps its own copy of the getter's bytes, so the expected data cannot change during the
      // copies that follow.
      const std::vector<unsigned char> expected(static_cast<const unsigned char*>(output.getter),
                                                static_cast<const unsigned char*>(output.getter) + output.bytes);
      // Eight spare bytes with a known pattern follow the image; the first of them shows whether
      // the copy ran over its end.
      std::vector<unsigned char> copied(output.bytes + 8, 0xAB);
      ASSERT_TRUE(renderer->copyOutput(output.flag, copied.data(), output.bytes));
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), copied.begin()));
      EXPECT_EQ(copied[output.bytes], 0xAB);  // nothing written beyond the image
      // One byte too few is enough for a refusal, and the pattern must be whole afterwards: no
      // partial copy is allowed.
      std::vector<unsigned char> small(output.bytes - 1, 0xCD);
      EXPECT_FALSE(renderer->copyOutput(output.flag, small.data(), small.size()));
      EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](unsigned char b) { return b == 0xCD; }));
      EXPECT_FALSE(renderer->copyOutput(output.flag, nullptr, output.bytes));
    }
    std::vector<unsigned char> debug(pixels * 4);
    EXPECT_FALSE(renderer->copyOutput(EdgeRenderer::EdgeDebugImage, debug.data(), debug.size()));
    // Switches outputs off after the render. The ids were drawn but must now be refused, while the
    // edge depth, still enabled, can be copied without another render.
    renderer->setOutputs(EdgeRenderer::EdgeDepth);
    std::vector<unsigned char> ids(pixels * sizeof(uint32_t));
    EXPECT_FALSE(renderer->copyOutput(EdgeRenderer::ModelIDs, ids.data(), ids.size()));
    // Reuses the id buffer, which has the right size because both images take four bytes per
    // pixel.
    EXPECT_TRUE(renderer->copyOutput(EdgeRenderer::EdgeDepth, ids.data(), ids.size()));
  }
}

namespace {

/// Every output of an edge render, as bytes, for exact comparison.
std::vector<std::vector<unsigned char>> edgeOutputs(EdgeRenderer& renderer, OccludingEdgeRenderer* occluding,
                                                    size_t pixels) {
  // A disabled output becomes an empty vector. Two empty ones compare equal, so tests that need a
  // real picture also check that the vectors are not empty.
  auto bytes = [](const void* data, size_t size) {
    const auto* first = static_cast<const unsigned char*>(data);
    return data ? std::vector<unsigned char>(first, first + size) : std::vector<unsigned char>();
  };
  // The order is relied on by index: 0 is the edge depth, 1 normals and depth, 2 the debug image,
  // 3 the model ids, and the occluders' image comes last if there is one.
  std::vector<std::vector<unsigned char>> outputs = {
      bytes(renderer.getEdgeDepth(), pixels * sizeof(float)),
      bytes(renderer.getNormalsAndDepth(), pixels * 4 * sizeof(float)),
      bytes(renderer.getEdgeDebugImage(), pixels * 4), bytes(renderer.getModelIDs(), pixels * sizeof(uint32_t))};
  if (occluding) outputs.push_back(bytes(occluding->getOccluderNormalsAndDepth(), pixels * 4 * sizeof(float)));
  return outputs;
}

}  // namespace

TEST(GLEdgeRenderers, AResizedRendererDrawsWhatAFreshOneDraws) {
  // Sizes up, down, to odd ones and back, as the zoomed renders of a tracker
  // change from frame to frame. The view turns a little at every step, so
  // nothing of an earlier picture can pass for the next one.
  const std::pair<int, int> sizes[] = {{64, 48}, {96, 72}, {50, 31}, {64, 48}, {80, 60}, {96, 72}};
  for (bool occludingMode : {false, true}) {
    SCOPED_TRACE(occludingMode ? "occluding, verifying" : "plain");
    // The return type is spelled out because the branches produce different pointer types, which
    // both convert to the base.
    auto make = [&](int width, int height) -> std::unique_ptr<EdgeRenderer> {
      if (occludingMode) return OccludingEdgeRenderer::create(width, height, true);
      return PlainEdgeRenderer::create(width, height, false);
    };
    std::unique_ptr<EdgeRenderer> resized = make(sizes[0].first, sizes[0].second);
    ASSERT_TRUE(resized);
    float turn = 0.0f;
    for (const auto& [width, height] : sizes) {
      SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
      Camera camera = GLTest::cameraLookingAtOrigin(0.5f, 0.4f + turn, 0.6f - turn);
      turn += 0.05f;
      camera.width = width, camera.height = height;
      // Intrinsics follow the image size, so the framing stays alike: 50 × 31 gives a centre of
      // (25, 15.5) and a focal length of 45.
      camera.cx = width / 2.0f, camera.cy = height / 2.0f, camera.fx = camera.fy = width * 0.9f;
      Model occluder =
          GLTest::modelOf(GLTest::boxShape(Eigen::Vector3f(0.01f, -1, 0.3f), Eigen::Vector3f(1, 1, 0.31f)));
      const Eigen::Affine3f inverse = camera.pose.inverse();
      occluder.rotation = Eigen::Quaternionf(inverse.linear());
      occluder.translation = inverse.translation();

      // The first round asks for the size the renderer already has, which must succeed too.
      ASSERT_TRUE(resized->resize(width, height));
      std::unique_ptr<EdgeRenderer> fresh = make(width, height);
      ASSERT_TRUE(fresh);
      std::vector<std::vector<unsigned char>> outputs[2];
      int index = 0;
      for (EdgeRenderer* renderer : {resized.get(), fresh.get()}) {
        renderer->clearColor[3] = 2 * camera.farPlane;
        place(*renderer, camera);
        auto* occluding = dynamic_cast<OccludingEdgeRenderer*>(renderer);
        if (occluding)
          occluding->render({GLTest::cube()}, {ModelID(3)}, {occluder});
        else
          static_cast<PlainEdgeRenderer*>(renderer)->render({GLTest::cube()}, {ModelID(3)});
        outputs[index++] = edgeOutputs(*renderer, occluding, static_cast<size_t>(width) * height);
      }
      for (size_t i = 0; i < outputs[0].size(); ++i) {
        ASSERT_EQ(outputs[0][i].size(), outputs[1][i].size()) << "output " << i;
        EXPECT_FALSE(outputs[0][i].empty()) << "output " << i;
        // Exact bytes can be demanded here, unlike against the CPU reference, since both renderers
        // draw the same scene on the same device.
        EXPECT_TRUE(outputs[0][i] == outputs[1][i]) << "output " << i << " differs";
      }
      // The cube is in the picture, so the comparison is not of empty images.
      const auto* ids = reinterpret_cast<const uint32_t*>(outputs[0][3].data());
      // Two pixels left of the middle: at 64 × 48 that is index 24 × 64 + 30 = 1566.
      EXPECT_EQ(ids[(height / 2) * width + width / 2 - 2], 3u);
    }
  }
}

// Thresholds the colour Laplacian cannot exceed (it is at most 4√3 ≈ 6.928
// long) draw without the colour target; every output, the debug image and
// the occluder's normals included, must be what the colour test gives when
// it cannot fire, also right after a render that drew colour edges.
TEST(GLEdgeRenderers, UnreachableColourThresholdsChangeNoOutput) {
  const int width = 80, height = 60;
  const size_t pixels = size_t(width) * size_t(height);
  Camera camera = GLTest::cameraLookingAtOrigin(0.5f, 0.4f, 0.6f);
  camera.width = width, camera.height = height, camera.cx = 40, camera.cy = 30, camera.fx = camera.fy = 70;
  // A striped wall behind the cube: a texture of 32 black and white columns
  // squeezed onto the wall draws colour steps all over it.
  Model wall = GLTest::facingPlane(0.6f, 0.4f);
  const auto& vertices = wall.children[0]->shape->getVertices();
  std::vector<float> uv;
  // One pixel spans 0.6 / 70 ≈ 0.0086 on the wall, hence 0.017 in u and about 0.55 of a texture
  // column. Stripes are therefore nearly two pixels wide, narrow enough to give many colour steps
  // and wide enough to be sampled.
  for (size_t i = 0; i < vertices.size(); i += 3) uv.insert(uv.end(), {vertices[i] * 2, vertices[i + 1] * 2});
  wall.children[0]->shape->setTextureCoordinates(uv);
  std::vector<uint32_t> stripes(32);
  // The top byte is alpha, so the black columns are opaque as well and differ from the white ones
  // in colour alone.
  for (size_t i = 0; i < stripes.size(); ++i) stripes[i] = i % 2 ? 0xFFFFFFFFu : 0xFF000000u;
  auto appearance = GLTest::greyAppearance();
  appearance->setTexture(Texture(Image(32, 1, stripes.data())));
  wall.children[0]->appearance = appearance;
  const Eigen::Affine3f inverse = camera.pose.inverse();
  wall.rotation = Eigen::Quaternionf(inverse.linear());
  wall.translation = inverse.translation();
  Model occluder = GLTest::modelOf(GLTest::boxShape(Eigen::Vector3f(0.02f, -1, 0.25f), Eigen::Vector3f(1, 1, 0.26f)));
  occluder.rotation = wall.rotation;
  occluder.translation = wall.translation;
  const std::vector<Model> models = {GLTest::cube(), wall};
  const std::vector<ModelID> ids = {ModelID(3), ModelID(4)};

  for (const bool occludingMode : {false, true})
    for (const bool verify : {false, true}) {
      SCOPED_TRACE(std::string(occludingMode ? "occluding" : "plain") + (verify ? ", verifying" : ""));
      std::unique_ptr<EdgeRenderer> renderer;
      if (occludingMode)
        renderer = OccludingEdgeRenderer::create(width, height, verify);
      else
        renderer = PlainEdgeRenderer::create(width, height, verify);
      ASSERT_TRUE(renderer);
      place(*renderer, camera);
      renderer->clearColor[3] = 2 * camera.farPlane;
      auto* occluding = dynamic_cast<OccludingEdgeRenderer*>(renderer.get());
      // Threshold and render go together so that no result can come from an earlier setting. The
      // outputs are copied out at once, which lets several renders of one renderer be compared
      // later.
      auto renderWith = [&](float threshold) {
        renderer->setColorEdgeThreshold(threshold);
        if (occluding)
          occluding->render(models, ids, {occluder});
        else
          static_cast<PlainEdgeRenderer&>(*renderer).render(models, ids);
        return edgeOutputs(*renderer, occluding, pixels);
      };
      auto edgePixels = [&](const std::vector<std::vector<unsigned char>>& outputs) {
        const auto* edge = reinterpret_cast<const float*>(outputs[0].data());
        return std::count_if(edge, edge + pixels, [](float e) { return e != 0.0f; });
      };
      // Just below the bound the colour test runs and never fires.
      const auto reference = renderWith(6.9299f);
      // Drawn right before the loop on purpose: colour edges left behind by this render would show
      // up in the first comparison.
      const auto colourEdges = renderWith(0.5f);
      EXPECT_GT(edgePixels(colourEdges), edgePixels(reference) + 100);
      for (const float threshold : {6.93f, 7.0f, 1e30f}) {
        SCOPED_TRACE("threshold " + std::to_string(threshold));
        const auto outputs = renderWith(threshold);
        ASSERT_EQ(outputs.size(), reference.size());
        for (size_t i = 0; i < outputs.size(); ++i) {
          EXPECT_FALSE(outputs[i].empty()) << "output " << i;
          EXPECT_TRUE(outputs[i] == reference[i]) << "output " << i << " differs";
        }
      }
      // Depth and normal edges must remain without the colour test, otherwise the comparisons
      // above would be between blank edge images.
      EXPECT_GT(edgePixels(reference), 50);
    }
}

// A renderer that drew other views with other outputs before draws each view
// as a fresh one does: nothing of an earlier edge image or debug image
// survives, and the debug image, when asked for, is that of this render.
TEST(GLEdgeRenderers, EveryRenderDrawsItsOutputsAnew) {
  const int width = 64, height = 48;
  const size_t pixels = size_t(width) * size_t(height);
  const uint32_t all = EdgeRenderer::EdgeDepth | EdgeRenderer::NormalsAndDepth | EdgeRenderer::EdgeDebugImage |
                       EdgeRenderer::ModelIDs;
  struct Render {
    float turn;
    uint32_t outputs;
  };
  // The debug image is on, off, on, off, on. One left over from the first render would thus still
  // be there to spoil the third, whose view has turned by 0.6.
  const Render renders[] = {{0.0f, all}, {0.3f, EdgeRenderer::EdgeDepth}, {0.6f, all},
                            {0.1f, EdgeRenderer::EdgeDepth | EdgeRenderer::ModelIDs}, {0.9f, all}};
  auto cameraFor = [&](float turn) {
    Camera camera = GLTest::cameraLookingAtOrigin(0.45f, 0.4f + turn, 0.6f - turn);
    camera.width = width, camera.height = height, camera.cx = 32, camera.cy = 24, camera.fx = camera.fy = 60;
    return camera;
  };
  auto draw = [&](EdgeRenderer& renderer, const Camera& camera, uint32_t outputs) {
    renderer.setOutputs(outputs);
    place(renderer, camera);
    renderer.clearColor[3] = 2 * camera.farPlane;
    static_cast<PlainEdgeRenderer&>(renderer).render({GLTest::cube()}, {ModelID(5)});
    return edgeOutputs(renderer, nullptr, pixels);
  };
  for (const bool verify : {false, true}) {
    SCOPED_TRACE(verify ? "verifying" : "plain");
    auto reused = PlainEdgeRenderer::create(width, height, verify);
    ASSERT_TRUE(reused);
    for (const Render& render : renders) {
      SCOPED_TRACE("turn " + std::to_string(render.turn) + ", outputs " + std::to_string(render.outputs));
      const Camera camera = cameraFor(render.turn);
      const auto outputs = draw(*reused, camera, render.outputs);
      // A new renderer for every view serves as the model, since it has no earlier picture to
      // carry over.
      auto fresh = PlainEdgeRenderer::create(width, height, verify);
      const auto expected = draw(*fresh, camera, render.outputs);
      // Outputs not asked for are empty on both sides and compare equal, so this holds for every
      // combination of flags.
      for (size_t i = 0; i < outputs.size(); ++i) EXPECT_TRUE(outputs[i] == expected[i]) << "output " << i;
      if (!(render.outputs & EdgeRenderer::EdgeDebugImage)) continue;
      // Grey 255 where the edge distance is negative, 128 where positive.
      const auto* edge = reinterpret_cast<const float*>(outputs[0].data());
      const std::vector<unsigned char>& debug = outputs[2];
      size_t edges = 0, mismatches = 0;
      for (size_t p = 0; p < pixels; ++p) {
        const unsigned char grey = edge[p] < 0 ? 255 : (edge[p] > 0 ? 128 : 0);
        edges += edge[p] != 0;
        // All three colour channels must hold the exact grey; alpha is not looked at.
        mismatches += debug[p * 4] != grey || debug[p * 4 + 1] != grey || debug[p * 4 + 2] != grey;
      }
      EXPECT_GT(edges, 50u);
      EXPECT_EQ(mismatches, 0u);
    }
  }
}

TEST(GLEdgeRenderers, AResizeTheDeviceCannotMakeIsReported) {
  GLTest::CapturedLog log;
  auto renderer = PlainEdgeRenderer::create(64, 48, false);
  ASSERT_TRUE(renderer);
  // A width of zero must be turned down through the return value, not by an exception.
  EXPECT_FALSE(renderer->resize(0, 48));
  size_t reported = 0;
  // Searches for part of the text, so anything the log adds around it does not matter, and counts
  // the hits to make sure the failure is reported once.
  for (const GLTest::LoggedMessage& message : log.messages())
    reported += message.text.find("Could not resize an edge renderer to 0x48") != std::string::npos;
  EXPECT_EQ(reported, 1u);
}

TEST(GLColorRenderer, TexturesModulateTheDiffuseLight) {
  auto renderer = ColorRenderer::create(32, 32);
  Camera camera;
  camera.width = camera.height = 32, camera.cx = camera.cy = 16, camera.fx = camera.fy = 30;
  place(*renderer, camera);
  Model plane = GLTest::facingPlane(1.0f, 2.0f);
  auto appearance = std::make_shared<Appearance>();
  appearance->setDiffuseColor(1, 1, 1, 1);
  appearance->setAmbientColor(1, 1, 1, 1);
  appearance->setSpecularColor(0, 0, 0, 1);
  // The colour is packed with red in the lowest byte and alpha in the highest.
  appearance->setTexture(Texture(Image(2, 1, 0xFF0000FFu)));  // opaque red
  ASSERT_TRUE(appearance->hasTexture());
  plane.children[0]->appearance = appearance;
  // Every vertex gets the same coordinate, so the whole plane samples one spot: 0.25 × 2 = 0.5,
  // the middle of the first of the two texels.
  std::vector<float> uv(plane.children[0]->shape->getVertexCount() * 2, 0.25f);
  plane.children[0]->shape->setTextureCoordinates(uv);
  renderer->render({plane});
  const unsigned char* image = renderer->getImage();
  const size_t centre = (16 * 32 + 16) * 4;
  // Green and blue get only the ambient term 0.05; red also the diffuse light.
  EXPECT_EQ(image[centre + 1], 13);
  EXPECT_EQ(image[centre + 2], 13);
  // Only a lower bound, since the exact red value depends on the diffuse lighting, which the
  // reference comparison checks elsewhere.
  EXPECT_GT(image[centre], 100);
  EXPECT_EQ(image[centre + 3], 255);
}
