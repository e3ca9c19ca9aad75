/*
 * Finds the sharp edges of a triangle mesh and builds a copy that is shaded smoothly except across
 * them. Vertices are first joined by position, so that triangles count as neighbours even where
 * the mesh repeats a vertex for another normal or texture coordinate. Each joined edge lists its
 * triangles, and the angle between their normals decides whether it is a fold. The folds are
 * either returned as pairs of points or used to limit which triangle corners share a normal.
 */
#include "ARE/AREFolds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <numeric>
#include <unordered_map>
#include <utility>

#include <Eigen/Geometry>

namespace ARE {

namespace {

// Equal keys must hash alike, and -0 equals +0 although their bits differ. A NaN coordinate equals
// nothing, so a vertex with one is never joined to another.
struct PositionHash {
  std::size_t operator()(const std::array<float, 3>& p) const {
    std::size_t h = 0;
    for (const float v : p) {
      const float zeroed = v == 0.0f ? 0.0f : v;  // -0 and +0 join
      uint32_t bits = 0;
      std::memcpy(&bits, &zeroed, sizeof bits);
      h = h * 1000003u ^ bits;
    }
    return h;
  }
};

// The triangles of a shape with their vertices joined by position, their
// face normals and, per edge of joined vertices, the triangles sharing it.
struct Surface {
  // The first three vectors run in parallel: entry f of each belongs to the same triangle. Skipped
  // triangles get no entry, so f can be lower than the triangle's place in the index list.
  std::vector<std::array<uint32_t, 3>> corners;  // original vertex indices
  std::vector<std::array<uint32_t, 3>> joined;   // joined vertex ids
  std::vector<Eigen::Vector3f> normals;          // area-weighted, zero when degenerate
  // The key holds the smaller id first, so both directions of an edge meet in one entry.
  std::map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>> edges;
  std::vector<uint32_t> joinedToVertex;  // one original vertex per joined id
};

Surface surfaceOf(const Shape& shape) {
  Surface s;
  const std::vector<float>& v = shape.getVertices();
  const std::vector<uint32_t>& indices = shape.getTriangleIndices();
  const std::size_t vertexCount = v.size() / 3;
  std::unordered_map<std::array<float, 3>, uint32_t, PositionHash> ids;
  std::vector<uint32_t> joinedOf(vertexCount);
  for (std::size_t i = 0; i < vertexCount; ++i) {
    std::array<float, 3> p{v[3 * i], v[3 * i + 1], v[3 * i + 2]};
    for (float& c : p)
      if (c == 0.0f) c = 0.0f;
    // A known position keeps its id: positions A, B, A get the ids 0, 1, 0, and joinedToVertex
    // becomes 0, 1.
    const auto [it, added] = ids.emplace(p, uint32_t(s.joinedToVertex.size()));
    if (added) s.joinedToVertex.push_back(uint32_t(i));
    joinedOf[i] = it->second;
  }
  const auto at = [&](uint32_t i) { return Eigen::Vector3f(v[3 * i], v[3 * i + 1], v[3 * i + 2]); };
  const std::vector<float>& givenNormals = shape.getNormals();
  const bool withNormals = shape.getNormalCount() >= vertexCount;
  // An incomplete last triple is left out: 7 indices give two triangles.
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
    const std::array<uint32_t, 3> c{indices[t], indices[t + 1], indices[t + 2]};
    // Shapes from outside are checked before use; an index beyond the
    // vertices is skipped all the same.
    if (std::max({c[0], c[1], c[2]}) >= vertexCount) continue;
    const uint32_t f = uint32_t(s.corners.size());
    s.corners.push_back(c);
    s.joined.push_back({joinedOf[c[0]], joinedOf[c[1]], joinedOf[c[2]]});
    Eigen::Vector3f n = (at(c[1]) - at(c[0])).cross(at(c[2]) - at(c[0]));
    // The negated comparison is also true for NaN. The triangle stays in the lists with a zero
    // normal, so it adds nothing to the sums.
    if (!(n.squaredNorm() > 0.0f) || !n.allFinite()) n.setZero();
    // Facing as the shape's own normals face (its winding without them):
    // the sign of a crease follows the normals.
    if (withNormals) {
      const auto given = [&](uint32_t i) {
        return Eigen::Vector3f(givenNormals[3 * i], givenNormals[3 * i + 1], givenNormals[3 * i + 2]);
      };
      if (n.dot(given(c[0]) + given(c[1]) + given(c[2])) < 0.0f) n = -n;
    } else if (shape.getWinding() == Shape::Clockwise) {
      n = -n;
    }
    s.normals.push_back(n);
    for (int k = 0; k < 3; ++k) {
      const uint32_t a = s.joined[f][k], b = s.joined[f][(k + 1) % 3];
      if (a != b) s.edges[std::minmax(a, b)].push_back(f);
    }
  }
  return s;
}

// Whether the edge shared by `faces` is a fold at cosine `cosBound`.
bool isFold(const Surface& s, const std::vector<uint32_t>& faces, float cosBound) {
  // An edge with one triangle is a border, not a fold. With more than two there is no single pair
  // of normals to compare, so it counts as a fold at any angle.
  if (faces.size() < 2) return false;
  if (faces.size() > 2) return true;
  const Eigen::Vector3f& n = s.normals[faces[0]];
  const Eigen::Vector3f& m = s.normals[faces[1]];
  if (n.isZero() || m.isZero()) return false;
  // A wider angle has a smaller cosine. At 30 degrees the bound is about 0.866: normals 45 degrees
  // apart give 0.707 and make a fold, 20 degrees apart give 0.940 and do not.
  return n.normalized().dot(m.normalized()) < cosBound;
}

float cosineOf(float degrees) { return std::cos(degrees * float(M_PI) / 180.0f); }

// Follows the parents to the group's representative and points entries at their grandparents on
// the way, which shortens later searches.
uint32_t rootOf(std::vector<uint32_t>& parent, uint32_t i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

}  // namespace

std::vector<FoldEdge> findFolds(const Shape& shape, float degrees) {
  const Surface s = surfaceOf(shape);
  const float cosBound = cosineOf(degrees);
  const std::vector<float>& v = shape.getVertices();
  const auto at = [&](uint32_t joined) {
    const uint32_t i = s.joinedToVertex[joined];
    return Eigen::Vector3f(v[3 * i], v[3 * i + 1], v[3 * i + 2]);
  };
  std::vector<FoldEdge> folds;
  for (const auto& [edge, faces] : s.edges)
    if (isFold(s, faces, cosBound)) folds.push_back({at(edge.first), at(edge.second)});
  return folds;
}

std::shared_ptr<Shape> makeFoldShadedShape(const Shape& shape, float degrees) {
  auto copy = std::make_shared<Shape>();
  copy->setWinding(shape.getWinding());
  if (!shape.hasTriangleIndices()) {
    copy->setVertices(shape.getVertices());
    copy->setLineIndices(shape.getLineIndices());
    copy->setNormals(shape.getNormals());
    copy->setTextureCoordinates(shape.getTextureCoordinates());
    copy->setColors(shape.getColors());
    return copy;
  }
  const Surface s = surfaceOf(shape);
  const float cosBound = cosineOf(degrees);
  const std::size_t cornerCount = 3 * s.corners.size();
  // Corners (triangle * 3 + k) of one vertex that meet across no fold share
  // their normal.
  std::vector<uint32_t> parent(cornerCount);
  std::iota(parent.begin(), parent.end(), 0u);
  // Gives the corner number of a joined vertex in triangle f: the last corner of triangle 4 is 3 *
  // 4 + 2 = 14.
  const auto cornerOf = [&](uint32_t f, uint32_t joined) {
    for (uint32_t k = 0; k < 3; ++k)
      if (s.joined[f][k] == joined) return 3 * f + k;
    return 3 * f;  // not reached: the edge's ends are the triangle's
  };
  for (const auto& [edge, faces] : s.edges) {
    // The size check also keeps out borders, which isFold does not report and which have no second
    // triangle to read below.
    if (faces.size() != 2 || isFold(s, faces, cosBound)) continue;
    // Each end is joined on its own, so a group never spans two vertices. Groups grow in chains:
    // with a bound of 30 degrees, three triangles turning by 20 degrees each share one normal,
    // though the outer two differ by 40.
    for (const uint32_t end : {edge.first, edge.second}) {
      const uint32_t a = rootOf(parent, cornerOf(faces[0], end));
      const uint32_t b = rootOf(parent, cornerOf(faces[1], end));
      if (a != b) parent[a] = b;
    }
  }
  std::vector<Eigen::Vector3f> sums(cornerCount, Eigen::Vector3f::Zero());
  // The face normals are added unnormalised, so larger triangles weigh more.
  for (uint32_t c = 0; c < cornerCount; ++c) sums[rootOf(parent, c)] += s.normals[c / 3];

  const std::vector<float>& v = shape.getVertices();
  const std::vector<float>& uv = shape.getTextureCoordinates();
  const std::vector<float>& rgba = shape.getColors();
  const std::vector<float>& oldNormals = shape.getNormals();
  const std::size_t vertexCount = shape.getVertexCount();
  // Optional data is copied only when it covers every vertex, since appendVertex reads it at any
  // vertex index.
  const bool withUV = shape.getTextureCoordinateCount() >= vertexCount;
  const bool withColors = shape.getColorCount() >= vertexCount;
  const bool withLines = shape.hasLineIndices();
  std::vector<float> vertices, normals, coordinates, colors;
  std::vector<uint32_t> triangles(cornerCount);
  std::iota(triangles.begin(), triangles.end(), 0u);
  const std::size_t total = cornerCount + (withLines ? vertexCount : 0);
  vertices.reserve(3 * total);
  normals.reserve(3 * total);
  const auto appendVertex = [&](uint32_t i, const Eigen::Vector3f& n) {
    vertices.insert(vertices.end(), {v[3 * i], v[3 * i + 1], v[3 * i + 2]});
    normals.insert(normals.end(), {n.x(), n.y(), n.z()});
    if (withUV) coordinates.insert(coordinates.end(), {uv[2 * i], uv[2 * i + 1]});
    if (withColors) colors.insert(colors.end(), {rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], rgba[4 * i + 3]});
  };
  // Every corner becomes a vertex of its own, in triangle order, which is why the new triangle
  // indices simply count up from 0.
  for (uint32_t c = 0; c < cornerCount; ++c) {
    Eigen::Vector3f n = sums[rootOf(parent, c)];
    n = n.isZero() ? Eigen::Vector3f::Zero() : Eigen::Vector3f(n.normalized());
    appendVertex(s.corners[c / 3][c % 3], n);
  }
  std::vector<uint32_t> lines;
  if (withLines) {
    // The original vertices follow the corners, with their own normals.
    const bool withNormals = shape.getNormalCount() >= vertexCount;
    for (uint32_t i = 0; i < vertexCount; ++i)
      appendVertex(i, withNormals ? Eigen::Vector3f(oldNormals[3 * i], oldNormals[3 * i + 1], oldNormals[3 * i + 2])
                                  : Eigen::Vector3f::Zero());
    // Line indices move behind the corners: with 4 triangles there are 12 corners, so line index 2
    // becomes 14.
    for (const uint32_t i : shape.getLineIndices()) lines.push_back(uint32_t(cornerCount) + i);
  }
  copy->setVertices(std::move(vertices));
  copy->setTriangleIndices(std::move(triangles));
  copy->setLineIndices(std::move(lines));
  copy->setNormals(std::move(normals));
  copy->setTextureCoordinates(std::move(coordinates));
  copy->setColors(std::move(colors));
  return copy;
}

}  // namespace ARE
