#pragma once
// Two generated models in millimetres, centred on their origin, written as
// OBJ files the tracker and the test renderer both load: a dense smooth
// bumpy blob (about 15,000 triangles, every fold between neighbouring
// facets a few degrees) and a castle-like block of few faces whose
// battlements and recessed windows give it many inner lines.
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

namespace KRV::Testing::GeneratedModels {

struct Mesh {
  std::vector<std::array<double, 3>> positions;
  std::vector<std::array<double, 3>> normals;  // one per position
  std::vector<std::array<int, 3>> triangles;   // counter-clockwise seen from outside
};

/// Area-weighted vertex normals of a mesh whose vertices are shared.
inline void smoothNormals(Mesh& mesh) {
  mesh.normals.assign(mesh.positions.size(), {0, 0, 0});
  for (const auto& t : mesh.triangles) {
    const auto& a = mesh.positions[size_t(t[0])];
    const auto& b = mesh.positions[size_t(t[1])];
    const auto& c = mesh.positions[size_t(t[2])];
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    for (int corner : t)
      for (size_t k = 0; k < 3; ++k) mesh.normals[size_t(corner)][k] += n[k];
  }
  for (auto& n : mesh.normals) {
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (double& x : n) x /= length;
  }
}

/// A latitude-longitude sphere of 122 x 62 cells (14,884 triangles) pushed
/// into an elongated blob with low bumps, so that its outline turns with it
/// about every axis; normals are smooth.
inline Mesh bumpyBlob() {
  constexpr int kAround = 122, kRings = 62;
  Mesh mesh;
  const auto point = [](double theta, double phi) -> std::array<double, 3> {
    const double bump = 1.0 + 0.10 * std::sin(3.0 * phi) * std::sin(2.0 * theta) +
                        0.07 * std::cos(5.0 * phi + 1.0) * std::sin(theta) * std::sin(theta) +
                        0.05 * std::cos(4.0 * theta);
    const double s = std::sin(theta);
    return {58.0 * bump * s * std::cos(phi), 40.0 * bump * std::cos(theta), 30.0 * bump * s * std::sin(phi)};
  };
  mesh.positions.push_back(point(0.0, 0.0));
  for (int ring = 1; ring < kRings; ++ring)
    for (int i = 0; i < kAround; ++i)
      mesh.positions.push_back(point(M_PI * ring / kRings, 2.0 * M_PI * i / kAround));
  mesh.positions.push_back(point(M_PI, 0.0));
  const int south = int(mesh.positions.size()) - 1;
  const auto at = [&](int ring, int i) { return 1 + (ring - 1) * kAround + (i % kAround); };
  for (int i = 0; i < kAround; ++i) {
    mesh.triangles.push_back({0, at(1, i + 1), at(1, i)});
    for (int ring = 1; ring + 1 < kRings; ++ring) {
      mesh.triangles.push_back({at(ring, i), at(ring, i + 1), at(ring + 1, i + 1)});
      mesh.triangles.push_back({at(ring, i), at(ring + 1, i + 1), at(ring + 1, i)});
    }
    mesh.triangles.push_back({south, at(kRings - 1, i), at(kRings - 1, i + 1)});
  }
  smoothNormals(mesh);
  return mesh;
}

/// Appends an axis-aligned box with a normal of its own on each face.
inline void addBox(Mesh& mesh, const std::array<double, 3>& lo, const std::array<double, 3>& hi) {
  for (size_t axis = 0; axis < 3; ++axis)
    for (int side = 0; side < 2; ++side) {
      const size_t u = (axis + 1) % 3, v = (axis + 2) % 3;
      const int first = int(mesh.positions.size());
      // (lo, lo), (hi, lo), (hi, hi), (lo, hi) in (u, v) is counter-clockwise
      // seen from the +axis side.
      const double cu[4] = {lo[u], hi[u], hi[u], lo[u]}, cv[4] = {lo[v], lo[v], hi[v], hi[v]};
      std::array<double, 3> normal = {0, 0, 0};
      normal[axis] = side ? 1.0 : -1.0;
      for (int c = 0; c < 4; ++c) {
        std::array<double, 3> p;
        p[axis] = side ? hi[axis] : lo[axis];
        p[u] = cu[c], p[v] = cv[c];
        mesh.positions.push_back(p);
        mesh.normals.push_back(normal);
      }
      if (side)
        mesh.triangles.push_back({first, first + 1, first + 2}), mesh.triangles.push_back({first, first + 2, first + 3});
      else
        mesh.triangles.push_back({first, first + 2, first + 1}), mesh.triangles.push_back({first, first + 3, first + 2});
    }
}

/// A castle front, 100 x 50 x 40 mm, of 17 boxes (204 triangles): a body
/// whose front (-z) is a wall 4 mm thick with six window openings in two
/// rows, and five merlons along the wall's top (-y) edge. Every window and
/// merlon adds inner lines to the few large faces.
inline Mesh castleBlock() {
  Mesh mesh;
  addBox(mesh, {-50, -25, -16}, {50, 25, 20});  // the body behind the windows
  // The front wall: full-width strips above, between and below the rows...
  for (const auto& [top, bottom] : {std::pair{-25.0, -17.0}, std::pair{-3.0, 5.0}, std::pair{19.0, 25.0}})
    addBox(mesh, {-50, top, -20}, {50, bottom, -16});
  // ...and posts between the windows (12 x 14 mm openings at x = -30, 0, 30).
  for (const auto& [top, bottom] : {std::pair{-17.0, -3.0}, std::pair{5.0, 19.0}})
    for (const auto& [left, right] :
         {std::pair{-50.0, -36.0}, std::pair{-24.0, -6.0}, std::pair{6.0, 24.0}, std::pair{36.0, 50.0}})
      addBox(mesh, {left, top, -20}, {right, bottom, -16});
  for (const double left : {-50.0, -27.5, -5.0, 17.5, 40.0}) addBox(mesh, {left, -33, -20}, {left + 10, -25, -8});
  return mesh;
}

/// Writes `<name>.obj`, `.mtl` and a plain light-grey `.png` texture into
/// the folder and gives the OBJ's "file:" URI.
inline std::string writeObj(const Mesh& mesh, const std::filesystem::path& folder, const std::string& name) {
  std::filesystem::create_directories(folder);
  if (!cv::imwrite((folder / (name + ".png")).string(), cv::Mat(2, 2, CV_8UC3, cv::Scalar(190, 190, 190))))
    throw std::runtime_error("cannot write the texture of " + name);
  std::ofstream(folder / (name + ".mtl")) << "newmtl plain\nKa 0.3 0.3 0.3\nKd 1 1 1\nKs 0 0 0\nmap_Kd " << name
                                          << ".png\n";
  std::ofstream obj(folder / (name + ".obj"));
  obj << "mtllib " << name << ".mtl\n";
  for (const auto& p : mesh.positions) obj << "v " << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
  obj << "vt 0.5 0.5\n";
  for (const auto& n : mesh.normals) obj << "vn " << n[0] << ' ' << n[1] << ' ' << n[2] << '\n';
  obj << "usemtl plain\n";
  for (const auto& t : mesh.triangles) {
    obj << 'f';
    for (int corner : t) obj << ' ' << corner + 1 << "/1/" << corner + 1;
    obj << '\n';
  }
  if (!obj) throw std::runtime_error("cannot write " + (folder / (name + ".obj")).string());
  return "file:" + (folder / (name + ".obj")).string();
}

}  // namespace KRV::Testing::GeneratedModels
