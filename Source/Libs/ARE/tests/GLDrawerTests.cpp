/*
 * Checks the drawing step: how the normal matrix is derived, when a shape's data is uploaded again
 * and which meshes are drawn at all. The last two are seen from outside, through the version
 * recorded on the shape's GPU item and through the rendered depth image.
 */
#include <gtest/gtest.h>

#include "ARE/ARERenderer.h"
#include "ARE/opengl/GLDrawer.h"
#include "GLSceneFixtures.h"

using namespace ARE;

TEST(GLDrawer, NormalMatrixDropsScaleAndShear) {
  const Eigen::Matrix3f rotation =
      (Eigen::AngleAxisf(0.7f, Eigen::Vector3f(1, 2, 3).normalized())).toRotationMatrix();
  EXPECT_TRUE(rotationPart(2.0f * rotation).isApprox(rotation, 1e-6f));
  Eigen::Matrix3f shear = Eigen::Matrix3f::Identity();
  shear(0, 1) = 0.3f;
  // With shear the exact result is not compared, only that it is a rotation: orthonormal and with
  // determinant 1.
  const Eigen::Matrix3f polar = rotationPart(rotation * shear);
  EXPECT_TRUE((polar * polar.transpose()).isIdentity(1e-5f));
  EXPECT_NEAR(polar.determinant(), 1.0f, 1e-5f);
  // A mirrored transform still gives a proper rotation.
  const Eigen::Matrix3f mirror = Eigen::Vector3f(-1, 1, 1).asDiagonal();
  EXPECT_NEAR(rotationPart(3.0f * mirror * rotation).determinant(), 1.0f, 1e-5f);
}

TEST(GLDrawer, ShapesUploadOnlyAfterAChange) {
  auto renderer = DepthRenderer::create(32, 32);
  ASSERT_TRUE(renderer);
  GLTest::Camera camera = GLTest::cameraLookingAtOrigin(0.5f, 0.3f, 0.4f);
  renderer->setViewMatrix(camera.view());
  renderer->setProjectionMatrix(camera.projection());
  Model model = GLTest::cube();
  Shape& shape = *model.children[0]->shape;
  // The braces copy the model, but its children are pointers, so the renderer sees the same shape
  // that is changed below.
  renderer->render({model});
  GPUShape* item = shape.getGPUItem();
  EXPECT_EQ(item->getUploadedVersion(), shape.getVersion());
  const uint64_t uploaded = item->getUploadedVersion();
  renderer->render({model});
  EXPECT_EQ(item->getUploadedVersion(), uploaded);
  std::vector<float> moved = shape.getVertices();
  for (float& v : moved) v *= 0.5f;
  // Setting the vertices raises the shape's version, and the next render uploads because the
  // item's recorded version is behind.
  shape.setVertices(moved);
  renderer->render({model});
  EXPECT_EQ(item->getUploadedVersion(), shape.getVersion());
  EXPECT_GT(item->getUploadedVersion(), uploaded);
}

TEST(GLDrawer, MeshesWithOnlyLinesAreNotDrawn) {
  auto renderer = DepthRenderer::create(32, 32);
  GLTest::Camera camera = GLTest::cameraLookingAtOrigin(0.5f, 0.3f, 0.4f);
  camera.width = camera.height = 32, camera.cx = camera.cy = 16, camera.fx = camera.fy = 30;
  renderer->setViewMatrix(camera.view());
  renderer->setProjectionMatrix(camera.projection());
  // A clear value of 9 makes every untouched pixel recognisable.
  renderer->clearColor[0] = 9;
  Model model = GLTest::cube();
  Shape& shape = *model.children[0]->shape;
  // The line indices are taken from the triangles, so this must come before the triangles are
  // emptied.
  shape.setLineIndices(shape.getTriangleIndices());
  shape.setTriangleIndices({});
  renderer->render({model});
  const float* image = renderer->getImage();
  for (int i = 0; i < 32 * 32; ++i) ASSERT_EQ(image[i], 9.0f);
}
