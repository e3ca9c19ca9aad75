#pragma once

// Generated meshes for the fold tests: a cube, a sphere, a torus and closed
// prisms as shared-vertex triangle lists, and the same with every triangle
// owning its corners (as flat normals generated per face leave a mesh).

#include <cmath>
#include <cstdint>
#include <vector>

#include <Eigen/Core>

namespace FoldTestMeshes {

struct Mesh {
  std::vector<float> vertices;
  std::vector<uint32_t> triangles;
};

inline uint32_t addVertex(Mesh& m, const Eigen::Vector3f& p) {
  m.vertices.insert(m.vertices.end(), {p.x(), p.y(), p.z()});
  return uint32_t(m.vertices.size() / 3 - 1);
}

inline void addQuad(Mesh& m, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  m.triangles.insert(m.triangles.end(), {a, b, c, a, c, d});
}

// A unit cube of 8 shared vertices and 12 outward (counter-clockwise) triangles.
inline Mesh cube() {
  Mesh m;
  for (int i = 0; i < 8; ++i) addVertex(m, Eigen::Vector3f(i & 1, (i >> 1) & 1, (i >> 2) & 1));
  addQuad(m, 0, 2, 3, 1);  // z = 0
  addQuad(m, 4, 5, 7, 6);  // z = 1
  addQuad(m, 0, 1, 5, 4);  // y = 0
  addQuad(m, 2, 6, 7, 3);  // y = 1
  addQuad(m, 0, 4, 6, 2);  // x = 0
  addQuad(m, 1, 3, 7, 5);  // x = 1
  return m;
}

// A sphere of `slices` x `stacks` (2 * slices * (stacks - 1) triangles).
inline Mesh sphere(int slices, int stacks) {
  Mesh m;
  const uint32_t north = addVertex(m, Eigen::Vector3f(0, 0, 1));
  for (int j = 1; j < stacks; ++j)
    for (int i = 0; i < slices; ++i) {
      const float theta = float(M_PI) * j / stacks, phi = 2.0f * float(M_PI) * i / slices;
      addVertex(m, Eigen::Vector3f(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)));
    }
  const uint32_t south = addVertex(m, Eigen::Vector3f(0, 0, -1));
  const auto at = [&](int j, int i) { return uint32_t(1 + (j - 1) * slices + (i % slices)); };
  for (int i = 0; i < slices; ++i) {
    m.triangles.insert(m.triangles.end(), {north, at(1, i), at(1, i + 1)});
    m.triangles.insert(m.triangles.end(), {south, at(stacks - 1, i + 1), at(stacks - 1, i)});
  }
  for (int j = 1; j + 1 < stacks; ++j)
    for (int i = 0; i < slices; ++i) addQuad(m, at(j, i), at(j + 1, i), at(j + 1, i + 1), at(j, i + 1));
  return m;
}

// A torus of `around` x `tube` quads (radii 1 and 0.3).
inline Mesh torus(int around, int tube) {
  Mesh m;
  for (int i = 0; i < around; ++i)
    for (int j = 0; j < tube; ++j) {
      const float u = 2.0f * float(M_PI) * i / around, v = 2.0f * float(M_PI) * j / tube;
      const float r = 1.0f + 0.3f * std::cos(v);
      addVertex(m, Eigen::Vector3f(r * std::cos(u), r * std::sin(u), 0.3f * std::sin(v)));
    }
  const auto at = [&](int i, int j) { return uint32_t((i % around) * tube + (j % tube)); };
  for (int i = 0; i < around; ++i)
    for (int j = 0; j < tube; ++j) addQuad(m, at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
  return m;
}

// A closed prism of `sides` faces about z (caps as fans about their centres).
inline Mesh prism(int sides) {
  Mesh m;
  for (int i = 0; i < sides; ++i)
    for (const float z : {0.0f, 1.0f}) {
      const float phi = 2.0f * float(M_PI) * i / sides;
      addVertex(m, Eigen::Vector3f(std::cos(phi), std::sin(phi), z));
    }
  const uint32_t bottom = addVertex(m, Eigen::Vector3f(0, 0, 0)), top = addVertex(m, Eigen::Vector3f(0, 0, 1));
  for (int i = 0; i < sides; ++i) {
    const uint32_t a = 2 * i, b = 2 * ((i + 1) % sides);
    addQuad(m, a, b, b + 1, a + 1);
    m.triangles.insert(m.triangles.end(), {bottom, b, a});
    m.triangles.insert(m.triangles.end(), {top, a + 1, b + 1});
  }
  return m;
}

// Every triangle with its own three vertices, as flat normals generated per
// face leave a mesh.
inline Mesh splitApart(const Mesh& welded) {
  Mesh m;
  for (const uint32_t i : welded.triangles) {
    m.triangles.push_back(addVertex(m, Eigen::Vector3f(welded.vertices[3 * i], welded.vertices[3 * i + 1],
                                                       welded.vertices[3 * i + 2])));
  }
  return m;
}

}  // namespace FoldTestMeshes
