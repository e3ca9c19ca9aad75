// The image area of the faces that change sides between two camera poses,
// on a 100 x 80 x 50 box seen from 450 along the z axis while it turns about
// the y axis.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ARE/AREModel.h"
#include "EdgeAndDepthTracking/KRVFacingChange.h"
#include "Math/OXMQuaternionT.h"
#include "TestSupport/KRVTestBoxMesh.h"

using namespace KRV;
using namespace KRV::EdgeAndDepthTracking;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDistance = 450.0;
constexpr double kFocal = 729.6;

ModelMap boxScene(float scale = 1.0f) {
  ModelMap scene;
  ModelEntry& entry = scene.addEntry("box").second;
  auto mesh = std::make_shared<ARE::Mesh>();
  mesh->shape = Testing::boxShape(50.0f, 40.0f, 25.0f);
  entry.model.addChild(mesh);
  entry.model.scale = Eigen::Vector3f::Constant(scale);
  return scene;
}

/// Camera from model: the box turned by `yawDegrees` about y, `distance` in
/// front, shifted sideways by `shiftX`. The camera centre's x is
/// distance * sin(yaw): an x face (at +-50) changes sides where it passes 50.
EuclideanTransform cameraAtYaw(double yawDegrees, double shiftX = 0.0, double distance = kDistance) {
  const double half = yawDegrees * kPi / 360.0;
  OXM::Math::QuaternionT<double> q;
  q.w = std::cos(half);
  q.y = std::sin(half);
  return EuclideanTransform({shiftX, 0.0, distance}, q, true);
}

IntrinsicData camera() {
  return IntrinsicData(Resolution(640, 480), kFocal / 640.0, kFocal / 480.0, 0.5, 0.5, 0.0);
}

/// f^2 A |cos(angle)| / d^2 for one x face (80 x 50) seen from the camera of
/// `pose`, computed for the whole face from its centre.
double xFaceArea(const EuclideanTransform& pose, double side) {
  const auto c = pose.getInverseTranslation();
  const double dx = c[0] - side * 50.0, dy = c[1], dz = c[2];
  const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
  return kFocal * kFocal * 80.0 * 50.0 * std::abs(dx) / (d * d * d);
}

}  // namespace

TEST(FacingChange, OnlyFacesThatChangeSidesCount) {
  const ModelMap scene = boxScene();
  struct Case {
    double renderedYaw, currentYaw, currentShift;
    bool plusX, minusX;  // which x faces change sides
  } cases[] = {
      {3.0, 3.0, 0.0, false, false},   // the same pose
      {9.0, 12.0, 0.0, false, false},  // turning further: the same faces in view
      {3.0, 3.0, 30.0, false, false},  // a sideways shift that keeps every side
      {3.0, 9.0, 0.0, true, false},    // the +x face turns into view
      {9.0, 3.0, 0.0, true, false},    // ... and out of it
      {-9.0, 9.0, 0.0, true, true},    // one x face out, the other in
  };
  for (const Case& c : cases) {
    const EuclideanTransform current = cameraAtYaw(c.currentYaw, c.currentShift);
    const double area = facingChangeArea(scene, cameraAtYaw(c.renderedYaw), current, camera());
    const double expected = (c.plusX ? xFaceArea(current, 1.0) : 0.0) + (c.minusX ? xFaceArea(current, -1.0) : 0.0);
    // The triangles' own centres lie a little nearer or farther than the
    // face's centre.
    EXPECT_NEAR(area, expected, 0.02 * expected) << "yaw " << c.renderedYaw << " -> " << c.currentYaw;
  }
  // A face turned about 1.5 degrees past edge-on already covers several
  // times the trigger share of a 640 x 480 image.
  EXPECT_GT(facingChangeArea(scene, cameraAtYaw(5.0), cameraAtYaw(7.0), camera()),
            3.0 * kFacingChangeImageShare * 640 * 480);
}

TEST(FacingChange, TheModelTransformPlacesTheFaces) {
  const ModelMap plain = boxScene();
  const double reference = facingChangeArea(plain, cameraAtYaw(3.0), cameraAtYaw(9.0), camera());
  ASSERT_GT(reference, 0.0);

  // Turned 3 degrees by its own transform, the box seen from yaw 0 and 6 is
  // the plain box seen from 3 and 9.
  ModelMap turned = boxScene();
  const double half = 3.0 * kPi / 360.0;
  turned.findOrThrow("box").model.rotation = Eigen::Quaternionf(float(std::cos(half)), 0.0f, float(std::sin(half)), 0.0f);
  EXPECT_NEAR(facingChangeArea(turned, cameraAtYaw(0.0), cameraAtYaw(6.0), camera()), reference, 1e-3 * reference);

  // Twice the size twice as far away covers the same image area.
  const ModelMap doubled = boxScene(2.0f);
  EXPECT_NEAR(facingChangeArea(doubled, cameraAtYaw(3.0, 0.0, 2 * kDistance), cameraAtYaw(9.0, 0.0, 2 * kDistance),
                               camera()),
              reference, 1e-3 * reference);
}

TEST(FacingChange, WhatIsNotDrawnOrNotKnownCountsNothing) {
  const EuclideanTransform rendered = cameraAtYaw(-9.0);
  const EuclideanTransform current = cameraAtYaw(9.0);
  ModelMap disabled = boxScene();
  disabled.findOrThrow("box").enabled = false;
  EXPECT_EQ(facingChangeArea(disabled, rendered, current, camera()), 0.0);
  ModelMap occluder = boxScene();
  occluder.findOrThrow("box").occluder = true;
  EXPECT_EQ(facingChangeArea(occluder, rendered, current, camera()), 0.0);

  EuclideanTransform unknown = current;
  unknown.setValid(false);
  EXPECT_EQ(facingChangeArea(boxScene(), rendered, unknown, camera()), 0.0);
  EXPECT_EQ(facingChangeArea(boxScene(), unknown, current, camera()), 0.0);

  // Indices past the vertices and a mesh without a shape are skipped.
  ModelMap broken = boxScene();
  ModelEntry& entry = broken.findOrThrow("box");
  entry.model.children[0]->shape->setTriangleIndices({0, 1, 99, 1, 2, 6, 1, 6, 5});
  entry.model.addChild(std::make_shared<ARE::Mesh>());
  EXPECT_NEAR(facingChangeArea(broken, rendered, current, camera()), xFaceArea(current, 1.0),
              0.02 * xFaceArea(current, 1.0));
}
