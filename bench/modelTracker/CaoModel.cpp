/*
 * Turns a triangle model into polygonal faces over one shared point list and writes them as CAO
 * text. Triangles are first grouped by the plane they lie in, then each group is replaced by the
 * convex hull of its corners, and points that no hull uses are dropped. The hull step presumes one
 * convex region per plane: a hole or a gap between regions of the same plane is covered over. The
 * caller of writeCaoFile gets back the same polyhedron that went into the file, so point and face
 * indices agree between the two.
 */
#include "CaoModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>
#include <tuple>

#include <Eigen/Geometry>

#include "ARE/AREModel.h"
#include "Base/KRVInitIssueList.h"
#include "TrackingFramework/Base/KRVModelCache.h"

namespace KRV::Bench {

namespace {

// Also the grid for merging corners: 0.1 and 0.1000002 both round to 100000 and become one point.
constexpr double kSamePoint = 1e-6;   // metres
// As a cosine distance this allows normals about 0.08 degrees apart.
constexpr double kSamePlane = 1e-6;   // cosine distance of the normals, and metres of offset

// An oriented plane: offset is the normal's dot product with a point on it, and points holds
// distinct indices into the result's point list, in the order met.
struct Plane {
  Eigen::Vector3d normal;
  double offset;
  std::vector<size_t> points;
};

}  // namespace

PolyhedronFaces polyhedronFaces(const ARE::Model& model) {
  PolyhedronFaces result;
  std::map<std::tuple<long long, long long, long long>, size_t> pointIndex;
  const auto indexOf = [&](const Eigen::Vector3d& p) {
    const auto key = std::make_tuple(std::llround(p.x() / kSamePoint), std::llround(p.y() / kSamePoint),
                                     std::llround(p.z() / kSamePoint));
    // The list's size before the insertion is the new point's index. For a known key emplace
    // changes nothing, so the first corner met supplies the coordinates.
    const auto [it, inserted] = pointIndex.emplace(key, result.points.size());
    if (inserted) result.points.push_back({p.x(), p.y(), p.z()});
    return it->second;
  };
  const auto point = [&](size_t i) { return Eigen::Vector3d(result.points[i][0], result.points[i][1], result.points[i][2]); };

  std::vector<Plane> planes;
  const Eigen::Affine3d root = model.getMatrix().cast<double>();
  for (const auto& mesh : model.children) {
    if (!mesh || !mesh->shape) continue;
    const Eigen::Affine3d toModel = root * mesh->transform.cast<double>();
    const std::vector<float>& vertices = mesh->shape->getVertices();
    const std::vector<uint32_t>& triangles = mesh->shape->getTriangleIndices();
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
      size_t corner[3];
      bool inside = true;
      for (size_t k = 0; k < 3; ++k) {
        const size_t v = triangles[t + k];
        // The last coordinate must exist: vertex 4 needs element 14, hence at least 15 floats.
        if (3 * v + 2 >= vertices.size()) {
          inside = false;
          break;
        }
        corner[k] = indexOf(toModel * Eigen::Vector3d(vertices[3 * v], vertices[3 * v + 1], vertices[3 * v + 2]));
      }
      if (!inside) throw std::runtime_error("a triangle index lies outside its mesh's vertices");
      // The merged points are used, not the raw vertices, so a triangle whose corners fell
      // together has no area and is skipped below.
      const Eigen::Vector3d a = point(corner[0]), b = point(corner[1]), c = point(corner[2]);
      const Eigen::Vector3d cross = (b - a).cross(c - a);
      // The norm is twice the triangle's area. Without this check a sliver would contribute a
      // meaningless normal and a plane of its own.
      if (cross.norm() < kSamePoint * kSamePoint) continue;
      const Eigen::Vector3d normal = cross.normalized();
      const double offset = normal.dot(a);
      auto plane = std::find_if(planes.begin(), planes.end(), [&](const Plane& p) {
        // The normals' sign counts: the two sides of a thin plate give a cosine distance of 2 and
        // stay separate faces. Comparison is with the plane's first triangle, so the tolerance
        // does not drift as triangles join.
        return 1.0 - p.normal.dot(normal) < kSamePlane && std::abs(p.offset - offset) < kSamePlane;
      });
      if (plane == planes.end()) plane = planes.insert(planes.end(), Plane{normal, offset, {}});
      for (size_t i : corner)
        if (std::find(plane->points.begin(), plane->points.end(), i) == plane->points.end()) plane->points.push_back(i);
    }
  }

  // Each face is the convex hull of its plane's points in the plane (points
  // inside a face or on its edges, as a subdivided face has them, are left
  // out), walked counter-clockwise about the outward normal: seen from
  // outside.
  std::vector<size_t> used(result.points.size(), 0);
  for (const Plane& plane : planes) {
    // The first two points are different corners of the triangle that founded the plane, so this
    // direction has a length.
    const Eigen::Vector3d u = (point(plane.points[1]) - point(plane.points[0])).normalized();
    // With this order u, v and the normal are right-handed, so counter-clockwise in the flat
    // coordinates is counter-clockwise about the normal.
    const Eigen::Vector3d v = plane.normal.cross(u);
    std::vector<std::pair<Eigen::Vector2d, size_t>> flat;
    for (size_t i : plane.points) flat.push_back({{point(i).dot(u), point(i).dot(v)}, i});
    std::sort(flat.begin(), flat.end(), [](const auto& a, const auto& b) {
      return a.first.x() < b.first.x() || (a.first.x() == b.first.x() && a.first.y() < b.first.y());
    });
    // Andrew's monotone chain. A point is kept as a corner when the chain
    // turns left at it, by more than 1 µm off the line of its neighbours.
    const auto turn = [](const Eigen::Vector2d& o, const Eigen::Vector2d& a, const Eigen::Vector2d& b) {
      // Divided by the length from o to b, the cross product is the distance of a from that line.
      // For (0,0), (1,0), (2,0) it is 0, the result is -2e-6, and the middle point goes.
      const double cross = (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
      return cross - kSamePoint * (b - o).norm();
    };
    std::vector<std::pair<Eigen::Vector2d, size_t>> hull(2 * flat.size());
    size_t k = 0;
    for (size_t i = 0; i < flat.size(); ++i) {
      while (k >= 2 && turn(hull[k - 2].first, hull[k - 1].first, flat[i].first) <= 0) --k;
      hull[k++] = flat[i];
    }
    // The walk back starts at the last point but one, as the last already ends the lower chain.
    // The bound lower keeps that finished chain from being popped.
    for (size_t i = flat.size() - 1, lower = k + 1; i-- > 0;) {
      while (k >= lower && turn(hull[k - 2].first, hull[k - 1].first, flat[i].first) <= 0) --k;
      hull[k++] = flat[i];
    }
    if (k < 4) continue;  // fewer than 3 corners: no area
    std::vector<size_t> face;
    // The chain closes on its starting point, so the last entry is left out: a square has k = 5
    // and four corners.
    for (size_t i = 0; i + 1 < k; ++i) {
      face.push_back(hull[i].second);
      used[hull[i].second] = 1;
    }
    result.faces.push_back(std::move(face));
  }

  // Only the faces' corners stay, in their first order.
  std::vector<size_t> renumbered(result.points.size());
  std::vector<std::array<double, 3>> corners;
  // If only point 2 of five is unused, 3 becomes 2 and 4 becomes 3. Entries of unused points stay
  // 0 and are not read, since faces hold used points only.
  for (size_t i = 0; i < result.points.size(); ++i)
    if (used[i]) renumbered[i] = corners.size(), corners.push_back(result.points[i]);
  result.points = std::move(corners);
  for (auto& face : result.faces)
    for (size_t& i : face) i = renumbered[i];
  return result;
}

// Holds each face against the mean of all points, which must lie on the inner side of every face,
// as in a convex solid. A concave shape can fail even with its corners in the right order.
bool facesPointOutwards(const PolyhedronFaces& polyhedron) {
  if (polyhedron.points.empty()) return false;
  Eigen::Vector3d centre = Eigen::Vector3d::Zero();
  for (const auto& p : polyhedron.points) centre += Eigen::Vector3d(p[0], p[1], p[2]);
  centre /= double(polyhedron.points.size());
  for (const auto& face : polyhedron.faces) {
    // Newell's normal: right-handed about the corners' order.
    Eigen::Vector3d normal = Eigen::Vector3d::Zero(), faceCentre = Eigen::Vector3d::Zero();
    for (size_t i = 0; i < face.size(); ++i) {
      const auto& a = polyhedron.points[face[i]];
      const auto& b = polyhedron.points[face[(i + 1) % face.size()]];
      normal += Eigen::Vector3d((a[1] - b[1]) * (a[2] + b[2]), (a[2] - b[2]) * (a[0] + b[0]),
                                (a[0] - b[0]) * (a[1] + b[1]));
      faceCentre += Eigen::Vector3d(a[0], a[1], a[2]);
    }
    faceCentre /= double(face.size());
    // Only the sign matters, so the normal stays unnormalised. A face with no area, or one level
    // with the centre, gives 0 and fails.
    if (normal.dot(faceCentre - centre) <= 0) return false;
  }
  return true;
}

// Faces refer to points by their zero-based position in the list above them. The kinds of
// primitive not used here still get their section, with a count of 0.
std::string caoText(const PolyhedronFaces& polyhedron) {
  std::string text = "V1\n# 3D points\n" + std::to_string(polyhedron.points.size()) + "\n";
  char line[128];
  for (const auto& p : polyhedron.points) {
    std::snprintf(line, sizeof line, "%.9g %.9g %.9g\n", p[0], p[1], p[2]);
    text += line;
  }
  text += "# 3D lines\n0\n# Faces from 3D lines\n0\n# Faces from 3D points\n";
  text += std::to_string(polyhedron.faces.size());
  text += '\n';
  for (const auto& face : polyhedron.faces) {
    text += std::to_string(face.size());
    for (size_t i : face) {
      text += ' ';
      text += std::to_string(i);
    }
    text += '\n';
  }
  return text + "# 3D cylinders\n0\n# 3D circles\n0\n";
}

PolyhedronFaces writeCaoFile(const std::string& modelUri, const std::string& caoFile) {
  ModelCache cache;
  InitIssueList issues;
  const ARE::Model model = cache.get(modelUri, issues);
  const PolyhedronFaces polyhedron = polyhedronFaces(model);
  // Checked before the file is opened, so a model without faces leaves an existing file untouched.
  if (polyhedron.faces.empty()) throw std::runtime_error("the model " + modelUri + " has no faces");
  std::ofstream out(caoFile, std::ios::binary);
  out << caoText(polyhedron);
  // A failed open or write leaves the stream in an error state, and flushing brings out errors of
  // text still buffered, so this one test covers them all.
  if (!out.flush()) throw std::runtime_error("cannot write " + caoFile);
  return polyhedron;
}

}  // namespace KRV::Bench
