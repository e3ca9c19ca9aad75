// The line-model creators on the engine's cube (rendered through llvmpipe)
// and on edge images a test host renders.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "ARE/opengl/GLEdgeRenderers.h"
#include "Base/KRVException.h"
#include "EdgeAndDepthTracking/KRVCorrespondencyCreatorConfiguration.h"
#include "EdgeAndDepthTracking/KRVCorrespondencyCreatorExternal.h"
#include "EdgeAndDepthTracking/KRVCorrespondencyCreatorRendering.h"
#include "EdgeTestScene.h"
#include "EdgeTracker/KRVControlPointLists.h"
#include "GLSceneFixtures.h"

using namespace KRV;
using namespace KRV::EdgeAndDepthTracking;

namespace {

CorrespondencyCreator::SceneView cubeScene(bool enabled = true) {
  CorrespondencyCreator::SceneView scene;
  ModelEntry& entry = scene.renderModels.addEntry("cube").second;
  entry.model = ARE::GLTest::cube();
  entry.enabled = enabled;
  return scene;
}

Camera requestCamera(bool valid = true) {
  EuclideanTransform pose = EdgeTest::cubePose();
  pose.setValid(valid);
  return Camera(EdgeTest::intrinsics640(), pose);
}

CorrespondencyCreator::Configuration settings() {
  CorrespondencyCreator::Configuration c;
  c.laplaceThreshold = 2.0;
  c.normalThreshold = 0.95;
  c.metric = 1000.0f;
  c.lineModelRenderSize = 512;
  c.sampleDensity = 4;
  return c;
}

// Distance of a control point from the nearest edge of the 0.1 m cube.
double distanceFromCubeEdge(const LineControlPointCorrespondency& point) {
  std::array<double, 3> off{};
  for (int k = 0; k < 3; ++k) off[std::size_t(k)] = std::fabs(std::fabs(point.controlPoint()[std::size_t(k)]) - 0.05);
  std::sort(off.begin(), off.end());
  return std::hypot(off[0], off[1]);
}

std::vector<std::array<double, 2>> projected(const LineControlPointCorrespondencyContainer& points, Camera camera) {
  std::vector<std::array<double, 2>> image;
  for (const LineControlPointCorrespondency& p : points) {
    const auto& X = p.controlPoint();
    const auto x = camera.project(Camera::Vector3(X[0], X[1], X[2]), false);
    image.push_back({x[0], x[1]});
  }
  return image;
}

}  // namespace

TEST(CorrespondencyCreatorRendering, LineModelOfTheCubeForTheRequestCamera) {
  CorrespondencyCreatorRendering creator;
  const CorrespondencyCreator::SceneView scene = cubeScene();
  const Camera camera = requestCamera();
  const auto result = creator.createCorrespondencies(scene, camera, settings());
  ASSERT_TRUE(result) << "no OpenGL device";
  ASSERT_GT(result->correspondences.size(), 40u);
  const uint32_t cubeID = scene.renderModels.findOrThrow("cube").id.getID();
  for (const LineControlPointCorrespondency& point : result->correspondences) {
    EXPECT_LT(distanceFromCubeEdge(point), 0.003);
    EXPECT_TRUE(point.modelIDs().contains(cubeID));
  }
  // The request's camera comes back, not the fitted render camera.
  EXPECT_EQ(result->camera.getIntrinsicData(), camera.getIntrinsicData());
  EXPECT_EQ(result->camera.getExtrinsicData(), camera.getExtrinsicData());
  EXPECT_FALSE(result->orientedPoints);

  CorrespondencyCreator::Configuration depth = settings();
  depth.useDepthTracking = true;
  const auto withPoints = creator.createCorrespondencies(scene, camera, depth);
  ASSERT_TRUE(withPoints);
  ASSERT_TRUE(withPoints->orientedPoints);
  EXPECT_FALSE(withPoints->orientedPoints->points().empty());
  const auto again = creator.createCorrespondencies(scene, camera, depth);
  ASSERT_TRUE(again);
  EXPECT_NE(again->orientedPoints, withPoints->orientedPoints);
}

// The depth path fits the oriented points' planes to the measured surface, so
// every point must carry the outward normal of the face it lies on, in model
// coordinates, whichever way the face is turned to the camera: a face turned
// about the camera's y axis has a normal with an x component in the camera,
// which is where a frame mix-up between renderer and points shows.
TEST(CorrespondencyCreatorRendering, OrientedPointsCarryTheirFacesNormals) {
  struct Case {
    const char* view;
    EuclideanTransform pose;
    int faces;  // faces seen with many points
  };
  const Case cases[] = {
      {"three faces from a corner", EdgeTest::cubePose(), 3},
      {"turned about y only", EdgeTest::pose(0.0, 0.7, 0.0, 0.0, 0.0, 0.5), 2},
      {"turned about y the other way, and about x", EdgeTest::pose(-0.4, -0.9, 0.0, 0.02, 0.01, 0.45), 3},
      {"turned about x only", EdgeTest::pose(0.6, 0.0, 0.0, 0.0, 0.0, 0.5), 2},
  };
  CorrespondencyCreatorRendering creator;
  const CorrespondencyCreator::SceneView scene = cubeScene();
  CorrespondencyCreator::Configuration depth = settings();
  depth.useDepthTracking = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    const auto result = creator.createCorrespondencies(scene, Camera(EdgeTest::intrinsics640(), c.pose), depth);
    ASSERT_TRUE(result) << "no OpenGL device";
    ASSERT_TRUE(result->orientedPoints);
    int perFace[6] = {0, 0, 0, 0, 0, 0};
    int wrong = 0;
    for (const OrientedPoint3D& point : result->orientedPoints->points()) {
      // The face is the axis along which the point lies farthest out; points
      // within 3 mm of an edge are left out, the render's edge pixels may
      // take either face.
      std::array<double, 3> out{};
      for (std::size_t k = 0; k < 3; ++k) out[k] = std::fabs(point.point()[k]);
      const std::size_t axis = std::size_t(std::max_element(out.begin(), out.end()) - out.begin());
      bool nearEdge = false;
      for (std::size_t k = 0; k < 3; ++k) nearEdge = nearEdge || (k != axis && out[k] > 0.047);
      if (nearEdge) continue;
      const double side = point.point()[axis] > 0 ? 1.0 : -1.0;
      ++perFace[2 * axis + (side > 0 ? 1 : 0)];
      if (!(side * point.normal()[axis] > 0.999)) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << "points per face -x +x -y +y -z +z: " << perFace[0] << " " << perFace[1] << " " << perFace[2]
                        << " " << perFace[3] << " " << perFace[4] << " " << perFace[5];
    EXPECT_EQ(std::count_if(std::begin(perFace), std::end(perFace), [](int n) { return n > 200; }), c.faces);
  }
}

TEST(CorrespondencyCreatorRendering, TheEdgeFilterRemovesCrowdedEdgesOnly) {
  CorrespondencyCreatorRendering creator;
  const CorrespondencyCreator::SceneView scene = cubeScene();
  const Camera camera = requestCamera();
  CorrespondencyCreator::Configuration filtered = settings(), unfiltered = settings();
  unfiltered.enableEdgeFilter = false;
  const auto a = creator.createCorrespondencies(scene, camera, filtered);
  const auto b = creator.createCorrespondencies(scene, camera, unfiltered);
  ASSERT_TRUE(a && b) << "no OpenGL device";
  const auto pa = projected(a->correspondences, camera), pb = projected(b->correspondences, camera);
  ASSERT_GT(pa.size(), 40u);
  ASSERT_GT(pb.size(), 40u);
  // Every point of either model lies within a pixel of an edge of the other
  // (across the edge: along it the samples may fall elsewhere).
  auto covered = [](const std::vector<std::array<double, 2>>& points, const LineControlPointCorrespondencyContainer& other,
                    const std::vector<std::array<double, 2>>& otherPoints, Camera camera) {
    Camera c = camera;
    LineControlPointCorrespondencyContainer copy = other;
    LineControlPointList list;
    for (auto& p : copy) list.push_back(&p);
    projectControlPoints(c, list);
    int uncovered = 0;
    for (const auto& p : points) {
      bool found = false;
      for (std::size_t j = 0; j < otherPoints.size() && !found; ++j) {
        const double dx = p[0] - otherPoints[j][0], dy = p[1] - otherPoints[j][1];
        const auto& d = list[j]->direction2D();
        const double across = std::fabs(dx * d[1] - dy * d[0]), along = std::fabs(dx * d[0] + dy * d[1]);
        found = across <= 1.0 && along <= 12.0;
      }
      if (!found) ++uncovered;
    }
    return uncovered;
  };
  EXPECT_EQ(covered(pa, b->correspondences, pb, camera), 0);
  EXPECT_EQ(covered(pb, a->correspondences, pa, camera), 0);
}

TEST(CorrespondencyCreatorRendering, NothingToRender) {
  CorrespondencyCreatorRendering creator;
  // All models disabled: the render clears its outputs, no line model.
  const auto disabled = creator.createCorrespondencies(cubeScene(false), requestCamera(), settings());
  ASSERT_TRUE(disabled);
  EXPECT_EQ(disabled->correspondences.size(), 0u);
  // A view whose pose is not valid renders nothing: no answer rather than
  // the line model left in the reused images by an earlier request.
  ASSERT_TRUE(creator.createCorrespondencies(cubeScene(), requestCamera(), settings()));
  EXPECT_FALSE(creator.createCorrespondencies(cubeScene(), requestCamera(false), settings()));
}

// Preparing makes the renderer a request of these settings uses (so that
// the first request makes none) and leaves that request's line model as a
// fresh creator's: with a fitted render size the request resizes the
// prepared targets. Disabled models prepare nothing.
TEST(CorrespondencyCreatorRendering, PreparingMakesTheRendererAheadAndChangesNoLineModel) {
  const CorrespondencyCreator::SceneView scene = cubeScene();
  const Camera camera = requestCamera();
  for (const bool verify : {false, true}) {
    for (const bool fitted : {false, true}) {
      SCOPED_TRACE(std::string(verify ? "verifying" : "plain") + (fitted ? ", fitted size" : ", fixed size"));
      CorrespondencyCreator::Configuration s = settings();
      s.verifyLaplaceResult = verify;
      s.fitRenderSizeToObject = fitted;
      CorrespondencyCreatorRendering fresh;
      const auto expected = fresh.createCorrespondencies(scene, camera, s);
      ASSERT_TRUE(expected) << "no OpenGL device";

      CorrespondencyCreatorRendering prepared;
      const uint64_t before = ARE::GLEdgeRendering::renderingsMade();
      prepared.prepare(scene.renderModels, s);
      const uint64_t afterPreparing = ARE::GLEdgeRendering::renderingsMade();
      EXPECT_EQ(afterPreparing, before + 1);
      const auto made = prepared.createCorrespondencies(scene, camera, s);
      ASSERT_TRUE(made);
      EXPECT_EQ(ARE::GLEdgeRendering::renderingsMade(), afterPreparing);
      ASSERT_EQ(made->correspondences.size(), expected->correspondences.size());
      for (std::size_t i = 0; i < made->correspondences.size(); ++i)
        EXPECT_EQ(made->correspondences[i].controlPoint(), expected->correspondences[i].controlPoint()) << i;
    }
  }
  CorrespondencyCreatorRendering disabled;
  const uint64_t before = ARE::GLEdgeRendering::renderingsMade();
  disabled.prepare(cubeScene(false).renderModels, settings());
  EXPECT_EQ(ARE::GLEdgeRendering::renderingsMade(), before);
}

TEST(CorrespondencyCreatorRendering, KeepsTheVisibleLinePrimitives) {
  // The cube with a line along the diagonal of each face (vertices 0 and 2
  // of the face's four).
  auto shape = ARE::GLTest::boxShape(Eigen::Vector3f::Constant(-0.05f), Eigen::Vector3f::Constant(0.05f));
  std::vector<uint32_t> lines;
  for (uint32_t face = 0; face < 6; ++face) lines.insert(lines.end(), {4 * face, 4 * face + 2});
  shape->setLineIndices(lines);
  CorrespondencyCreator::SceneView scene;
  ModelEntry& entry = scene.renderModels.addEntry("cube").second;
  entry.model = ARE::GLTest::modelOf(shape);
  entry.useLines = true;
  const Camera camera = requestCamera();
  const LineControlPointCorrespondencyContainer all(scene.renderModels, camera);

  CorrespondencyCreatorRendering creator;
  const auto result = creator.createCorrespondencies(scene, camera, settings());
  ASSERT_TRUE(result) << "no OpenGL device";
  // The camera centre in model coordinates decides which faces it sees.
  const auto centre = camera.getExtrinsicData().getInverseTranslation();
  std::size_t onFaces = 0, onVisibleFaces = 0;
  auto count = [&](const LineControlPointCorrespondencyContainer& points, std::size_t& total, bool visibleOnly) {
    for (const LineControlPointCorrespondency& p : points) {
      if (distanceFromCubeEdge(p) < 0.01) continue;  // contour points and diagonal ends
      ++total;
      for (std::size_t k = 0; k < 3; ++k) {
        const double x = p.controlPoint()[k];
        if (std::fabs(std::fabs(x) - 0.05) < 1e-6 && visibleOnly) {
          EXPECT_GT(x * (centre[k] - x), 0.0);
        }
      }
    }
  };
  count(all, onFaces, false);
  count(result->correspondences, onVisibleFaces, true);
  EXPECT_GT(onVisibleFaces, 0u);
  EXPECT_LT(onVisibleFaces, onFaces);
}

namespace {

// A test host: the box of the 0.1 m cube, and a rendering that marks a
// rectangle's border as a depth edge (near side inside, far side outside).
struct TestHost {
  int32_t boxStatus = 0;
  int32_t imageStatus = 0;
  int imageCalls = 0;

  static int32_t box(float* box, void* user) {
    const float values[6] = {-0.05f, -0.05f, -0.05f, 0.05f, 0.05f, 0.05f};
    std::copy(values, values + 6, box);
    return static_cast<TestHost*>(user)->boxStatus;
  }
  static int32_t render(float, float, float, float* depth, const float*, const float*, uint32_t width,
                        uint32_t height, void* user) {
    auto* host = static_cast<TestHost*>(user);
    ++host->imageCalls;
    if (host->imageStatus != 0) return host->imageStatus;
    const uint32_t x0 = width / 4, x1 = 3 * width / 4, y0 = height / 4, y1 = 3 * height / 4;
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const bool inside = x >= x0 && x <= x1 && y >= y0 && y <= y1;
        const bool innerRing = inside && (x == x0 || x == x1 || y == y0 || y == y1);
        const bool outerRing = !inside && x + 1 >= x0 && x <= x1 + 1 && y + 1 >= y0 && y <= y1 + 1;
        depth[y * width + x] = innerRing ? 0.5f : (outerRing ? -2.0f : 0.0f);
      }
    }
    return 0;
  }
};

}  // namespace

TEST(CorrespondencyCreatorExternal, TheHostsRenderingAndItsFailures) {
  TestHost host;
  const ExternalRendering::CallbackHandle boxCallback =
      ExternalRendering::registerCallback(ExternalRendering::BoundingBoxCallback{&TestHost::box, &host});
  const ExternalRendering::CallbackHandle imageCallback =
      ExternalRendering::registerCallback(ExternalRendering::ImageCallback{&TestHost::render, &host});
  auto images = std::make_shared<ExternalRendering::ImageProvider>();
  auto boxes = std::make_shared<ExternalRendering::BoundingBoxProvider>();
  CorrespondencyCreatorExternal creator(images, boxes);
  const Camera camera = requestCamera();
  EXPECT_THROW(CorrespondencyCreatorExternal(nullptr, boxes), InternalError);

  try {
    creator.createCorrespondencies({}, camera, settings());
    ADD_FAILURE() << "no exception";
  } catch (const InternalError& e) {
    EXPECT_STREQ(e.what(), "ExternalRendering::BoundingBoxProvider: No external callback function was set.");
  }
  boxes->setHandle(boxCallback);
  try {
    creator.createCorrespondencies({}, camera, settings());
    ADD_FAILURE() << "no exception";
  } catch (const InternalError& e) {
    EXPECT_STREQ(e.what(), "ExternalRendering::ImageProvider: No external callback function was set.");
  }
  images->setHandle(imageCallback);

  const auto result = creator.createCorrespondencies({}, camera, settings());
  ASSERT_TRUE(result);
  EXPECT_GT(result->correspondences.size(), 20u);
  EXPECT_FALSE(result->orientedPoints);
  EXPECT_EQ(result->camera.getExtrinsicData(), camera.getExtrinsicData());
  EXPECT_EQ(result->camera.getIntrinsicData(), camera.getIntrinsicData());

  host.imageStatus = ExternalRendering::kFailure;
  EXPECT_FALSE(creator.createCorrespondencies({}, camera, settings()));
  host.imageStatus = 0;
  host.boxStatus = ExternalRendering::kFailure;
  const int calls = host.imageCalls;
  EXPECT_FALSE(creator.createCorrespondencies({}, camera, settings()));
  EXPECT_EQ(host.imageCalls, calls);
  ExternalRendering::unregisterCallback(boxCallback);
  ExternalRendering::unregisterCallback(imageCallback);
}

TEST(CorrespondencyCreatorConfiguration, ContourParametersAndRenderCamera) {
  CorrespondencyCreator::Configuration c = settings();
  c.sampleDensity = 7;
  c.metric = 10.0f;
  const DepthContourParameters p = makeContourExtractionParameters(c);
  EXPECT_EQ(p.sampleSpacing, 7);
  EXPECT_EQ(p.minContourPoints, 5);
  EXPECT_EQ(p.maxLineDeviation, 1.5f);
  EXPECT_EQ(p.maxDepthStep, 50.0f);
  EXPECT_EQ(p.depthScale, 10.0f);
  EXPECT_TRUE(p.centredSegments);
  EXPECT_FALSE(p.sampleWithoutLineFit);
  const Camera render = makeRenderCamera(requestCamera(), FloatBox{-0.05f, -0.05f, -0.05f, 0.05f, 0.05f, 0.05f}, c);
  EXPECT_EQ(render.getIntrinsicData().getWidth(), 512u);
  EXPECT_EQ(render.getIntrinsicData().getHeight(), 512u);
  EXPECT_EQ(render.getExtrinsicData(), requestCamera().getExtrinsicData());
}
