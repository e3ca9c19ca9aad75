#pragma once

// Scenes for the renderer tests: boxes with per-face normals, an L-shaped
// block loaded from an OBJ file, and cameras given as pinhole intrinsics and
// a pose that maps model points into camera coordinates (x right, y down,
// z forward).

#include <memory>
#include <string>
#include <vector>

#include <Eigen/Geometry>

#include "ARE/AREAppearance.h"
#include "ARE/AREMesh.h"
#include "ARE/AREModel.h"
#include "ARE/AREShape.h"

namespace ARE::GLTest {

struct Camera {
  int width = 640, height = 480;
  float fx = 600, fy = 600, cx = 320, cy = 240;
  float nearPlane = 0.05f, farPlane = 5.0f;
  Eigen::Affine3f pose = Eigen::Affine3f::Identity();

  /// The engine's eye space looks along −z with y up.
  Eigen::Affine3f view() const {
    Eigen::Affine3f flip = Eigen::Affine3f::Identity();
    flip.linear() = Eigen::Vector3f(1, -1, -1).asDiagonal();
    return flip * pose;
  }
  /// The frustum of the intrinsics over the pixel area [0, W] × [0, H].
  Eigen::Projective3f projection() const {
    const float n = nearPlane, f = farPlane;
    const float l = -cx * n / fx, r = (width - cx) * n / fx;
    const float t = cy * n / fy, b = -(height - cy) * n / fy;
    Eigen::Matrix4f m = Eigen::Matrix4f::Zero();
    m(0, 0) = 2 * n / (r - l), m(0, 2) = (r + l) / (r - l);
    m(1, 1) = 2 * n / (t - b), m(1, 2) = (t + b) / (t - b);
    m(2, 2) = -(f + n) / (f - n), m(2, 3) = -2 * f * n / (f - n);
    m(3, 2) = -1;
    return Eigen::Projective3f(m);
  }
};

/// A camera `distance` in front of the origin, turned by the two angles.
inline Camera cameraLookingAtOrigin(float distance, float angleX, float angleY,
                                    const Eigen::Vector3f& shift = Eigen::Vector3f::Zero()) {
  Camera camera;
  camera.pose = Eigen::Translation3f(Eigen::Vector3f(0, 0, distance) + shift) *
                Eigen::AngleAxisf(angleX, Eigen::Vector3f::UnitX()) *
                Eigen::AngleAxisf(angleY, Eigen::Vector3f::UnitY());
  return camera;
}

inline std::shared_ptr<Appearance> greyAppearance(float grey = 0.8f) {
  auto appearance = std::make_shared<Appearance>();
  appearance->setDiffuseColor(grey, grey, grey, 1);
  appearance->setAmbientColor(0.3f, 0.3f, 0.3f, 1);
  appearance->setSpecularColor(0.5f, 0.5f, 0.5f, 1);
  return appearance;
}

/// A box from `low` to `high`, four vertices and one normal per face.
inline std::shared_ptr<Shape> boxShape(const Eigen::Vector3f& low, const Eigen::Vector3f& high) {
  std::vector<float> vertices, normals;
  std::vector<uint32_t> indices;
  for (int axis = 0; axis < 3; ++axis) {
    for (int side = 0; side < 2; ++side) {
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      const uint32_t base = static_cast<uint32_t>(vertices.size() / 3);
      for (int corner = 0; corner < 4; ++corner) {
        Eigen::Vector3f p;
        p[axis] = side ? high[axis] : low[axis];
        p[u] = (corner == 1 || corner == 2) ? high[u] : low[u];
        p[v] = (corner >= 2) ? high[v] : low[v];
        Eigen::Vector3f n = Eigen::Vector3f::Zero();
        n[axis] = side ? 1.0f : -1.0f;
        vertices.insert(vertices.end(), {p.x(), p.y(), p.z()});
        normals.insert(normals.end(), {n.x(), n.y(), n.z()});
      }
      indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
  }
  auto shape = std::make_shared<Shape>();
  shape->setVertices(vertices);
  shape->setNormals(normals);
  shape->setTriangleIndices(indices);
  return shape;
}

inline Model modelOf(std::shared_ptr<Shape> shape, std::shared_ptr<Appearance> appearance = greyAppearance()) {
  Model model;
  auto mesh = std::make_shared<Mesh>();
  mesh->shape = std::move(shape);
  mesh->appearance = std::move(appearance);
  model.addChild(mesh);
  return model;
}

/// The 0.1 m cube centred on the origin.
inline Model cube() {
  return modelOf(boxShape(Eigen::Vector3f::Constant(-0.05f), Eigen::Vector3f::Constant(0.05f)));
}

/// A plane facing a camera at the origin, `distance` ahead (camera z).
inline Model facingPlane(float distance, float halfSize) {
  return modelOf(boxShape(Eigen::Vector3f(-halfSize, -halfSize, distance), Eigen::Vector3f(halfSize, halfSize, distance + 0.5f)));
}

/// An L-shaped block (8 cm × 8 cm, 3 cm thick arms, 4 cm deep) centred on
/// the origin, as an OBJ file of triangles with one normal per face.
inline std::string lBlockObj() {
  const float profile[6][2] = {{0, 0}, {8, 0}, {8, 3}, {3, 3}, {3, 8}, {0, 8}};
  std::string obj = "# L-shaped block, centimetres scaled to metres\n";
  auto vertex = [&](float x, float y, float z) {
    obj += "v " + std::to_string((x - 4) / 100) + " " + std::to_string((y - 4) / 100) + " " +
           std::to_string((z - 2) / 100) + "\n";
  };
  for (int z : {0, 4})
    for (auto& p : profile) vertex(p[0], p[1], static_cast<float>(z));
  // Vertices 1–6 at the back (z 0), 7–12 at the front (z 4).
  obj += "vn 0 0 -1\nvn 0 0 1\n";
  obj += "f 1//1 3//1 2//1\nf 1//1 4//1 3//1\nf 1//1 6//1 5//1\nf 1//1 5//1 4//1\n";
  obj += "f 7//2 8//2 9//2\nf 7//2 9//2 10//2\nf 7//2 11//2 12//2\nf 7//2 10//2 11//2\n";
  int normal = 3;
  for (int i = 0; i < 6; ++i) {
    const int j = (i + 1) % 6;
    const float dx = profile[j][0] - profile[i][0], dy = profile[j][1] - profile[i][1];
    const float length = std::hypot(dx, dy);
    obj += "vn " + std::to_string(dy / length) + " " + std::to_string(-dx / length) + " 0\n";
    const int a = i + 1, b = j + 1, c = j + 7, d = i + 7;
    const std::string n = std::to_string(normal++);
    obj += "f " + std::to_string(a) + "//" + n + " " + std::to_string(b) + "//" + n + " " + std::to_string(c) + "//" + n + "\n";
    obj += "f " + std::to_string(a) + "//" + n + " " + std::to_string(c) + "//" + n + " " + std::to_string(d) + "//" + n + "\n";
  }
  return obj;
}

}  // namespace ARE::GLTest
