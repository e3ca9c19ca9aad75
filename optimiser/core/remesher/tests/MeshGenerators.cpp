/*
 * Builds the meshes and point clouds the remesher tests run on, with one matrix column per vertex
 * and per face. The closed shapes share vertices across seams and edges and wind their faces
 * outwards; the open height fields face +z. Larger shapes are collected in vectors and copied to
 * matrices at the end, and the overloads taking a Size pick between a small and a full resolution.
 * Random parts draw from locally seeded generators, so no state passes between calls, but the
 * order of draws within a function is part of its result. Two further functions hand a mesh or a
 * cloud to the preparation of a hierarchy's finest level.
 */
#include "MeshGenerators.h"

#include "RemeshPreparation.h"
#include "remesher/Hierarchy.h"

#include <array>
#include <cmath>
#include <random>
#include <unordered_map>

namespace remesher_test {

// Vertex 0 is the north pole, then come rings - 1 circles of segments vertices each, and the south
// pole is last. It needs at least 2 rings and 3 segments. sphere(24, 32) has 2 + 23 * 32 = 738
// vertices and 2 * 32 * 23 = 1472 faces.
Mesh sphere(uint32_t rings, uint32_t segments) {
  Mesh m;
  const uint32_t nv = 2 + (rings - 1) * segments;
  m.V.resize(3, nv);
  // gcc 12 false positive: Eigen's 4-float packet path, dead for a 3-row column, reads past the 3-vector.
  #pragma GCC diagnostic push
  #pragma GCC diagnostic ignored "-Warray-bounds"
  m.V.col(0) = Eigen::Vector3f(0, 0, 1);
  #pragma GCC diagnostic pop
  // The loop leaves out r = 0 and r = rings, where a circle would collapse into copies of the
  // pole.
  for (uint32_t r = 1; r < rings; ++r) {
    const float theta = float(M_PI) * float(r) / float(rings);
    for (uint32_t s = 0; s < segments; ++s) {
      const float phi = 2.0f * float(M_PI) * float(s) / float(segments);
      // gcc 12 false positive: Eigen's 4-float packet path, dead for a 3-row column, reads past the 3-vector.
      #pragma GCC diagnostic push
      #pragma GCC diagnostic ignored "-Warray-bounds"
      m.V.col(1 + (r - 1) * segments + s) =
          Eigen::Vector3f(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
      #pragma GCC diagnostic pop
    }
  }
  // gcc 12 false positive: Eigen's 4-float packet path, dead for a 3-row column, reads past the 3-vector.
  #pragma GCC diagnostic push
  #pragma GCC diagnostic ignored "-Warray-bounds"
  m.V.col(nv - 1) = Eigen::Vector3f(0, 0, -1);
  #pragma GCC diagnostic pop
  std::vector<Eigen::Vector3i> faces;
  // The modulo closes the seam: for s + 1 == segments it returns the first vertex of the same
  // ring, so no vertex is doubled and the mesh has no boundary.
  auto idx = [&](uint32_t r, uint32_t s) { return int(1 + (r - 1) * segments + (s % segments)); };
  for (uint32_t s = 0; s < segments; ++s) faces.emplace_back(0, idx(1, s), idx(1, s + 1));
  for (uint32_t r = 1; r + 1 < rings; ++r)
    for (uint32_t s = 0; s < segments; ++s) {
      faces.emplace_back(idx(r, s), idx(r + 1, s), idx(r + 1, s + 1));
      faces.emplace_back(idx(r, s), idx(r + 1, s + 1), idx(r, s + 1));
    }
  // The two ring vertices are swapped compared with the north cap, which keeps the winding outward
  // when seen from below.
  for (uint32_t s = 0; s < segments; ++s) faces.emplace_back(int(nv - 1), idx(rings - 1, s + 1), idx(rings - 1, s));
  m.F.resize(3, faces.size());
  for (size_t f = 0; f < faces.size(); ++f) m.F.col(f) = faces[f].cast<uint32_t>();
  return m;
}

// The index i runs around the main axis at distance R and j around the tube of radius r. Nothing
// is duplicated where the angles wrap.
Mesh torus(uint32_t rings, uint32_t segments, float R, float r) {
  Mesh m;
  m.V.resize(3, rings * segments);
  // gcc 12 false positive: Eigen's 4-float packet path, dead for a 3-row column, reads past the 3-vector.
  #pragma GCC diagnostic push
  #pragma GCC diagnostic ignored "-Warray-bounds"
  for (uint32_t i = 0; i < rings; ++i)
    for (uint32_t j = 0; j < segments; ++j) {
      const float u = 2.0f * float(M_PI) * float(i) / float(rings);
      const float v = 2.0f * float(M_PI) * float(j) / float(segments);
      m.V.col(i * segments + j) = Eigen::Vector3f((R + r * std::cos(v)) * std::cos(u),
                                                  (R + r * std::cos(v)) * std::sin(u), r * std::sin(v));
    }
  #pragma GCC diagnostic pop
  m.F.resize(3, 2 * rings * segments);
  uint32_t f = 0;
  // Both indices wrap, so the last row and column join the first and every edge has two faces.
  auto id = [&](uint32_t i, uint32_t j) { return (i % rings) * segments + (j % segments); };
  for (uint32_t i = 0; i < rings; ++i)
    for (uint32_t j = 0; j < segments; ++j) {
      m.F.col(f++) << id(i, j), id(i + 1, j), id(i + 1, j + 1);
      m.F.col(f++) << id(i, j), id(i + 1, j + 1), id(i, j + 1);
    }
  return m;
}

// Unit squares in the plane z = 0, vertex (x, y) at index y * n + x; n must be at least 1. All
// squares are cut along the same diagonal, from a to a + n + 1, and the tests' link counts and
// cotangent weights rely on that: corner 0 lies on two triangles, vertex n - 1 on only one.
Mesh grid(uint32_t n) {
  Mesh m;
  m.V.resize(3, n * n);
  // gcc 12 false positive: Eigen's 4-float packet path, dead for a 3-row column, reads past the 3-vector.
  #pragma GCC diagnostic push
  #pragma GCC diagnostic ignored "-Warray-bounds"
  for (uint32_t y = 0; y < n; ++y)
    for (uint32_t x = 0; x < n; ++x) m.V.col(y * n + x) = Eigen::Vector3f(float(x), float(y), 0.0f);
  #pragma GCC diagnostic pop
  m.F.resize(3, 2 * (n - 1) * (n - 1));
  uint32_t f = 0;
  for (uint32_t y = 0; y + 1 < n; ++y)
    for (uint32_t x = 0; x + 1 < n; ++x) {
      const uint32_t a = y * n + x;
      m.F.col(f++) << a, a + 1, a + n + 1;
      m.F.col(f++) << a, a + n + 1, a + n;
    }
  return m;
}

// Moves each coordinate by up to amount, in absolute units and not relative to the edge length.
// The faces stay as they are, so only quantities that depend on positions change.
void addNoise(Mesh& mesh, float amount, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  // gcc 12 false positive: Eigen's 4-float packet path, dead for a 3-row column, reads past the 3-vector.
  #pragma GCC diagnostic push
  #pragma GCC diagnostic ignored "-Warray-bounds"
  for (Eigen::Index i = 0; i < mesh.V.cols(); ++i)
    mesh.V.col(i) += amount * Eigen::Vector3f(d(rng), d(rng), d(rng));
  #pragma GCC diagnostic pop
}

// Spreads n points over the unit sphere along a golden-angle spiral. Jitter is added afterwards
// without normalising again, so jittered points lie slightly off the sphere.
MatrixXf spherePoints(uint32_t n, float jitter, uint32_t seed) {
  MatrixXf P(3, n);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  const double golden = M_PI * (3.0 - std::sqrt(5.0));
  for (uint32_t i = 0; i < n; ++i) {
    // Equal steps in z cut the sphere into bands of equal area, which keeps the density even. The
    // half step keeps points off the poles: n = 4 gives z = 0.75, 0.25, -0.25, -0.75.
    const double z = 1.0 - 2.0 * (double(i) + 0.5) / double(n);
    const double rad = std::sqrt(1.0 - z * z);
    const double t = golden * double(i);
    // gcc 12 false positive: Eigen's 4-float packet path, dead for a 3-row column, reads past the 3-vector.
    #pragma GCC diagnostic push
    #pragma GCC diagnostic ignored "-Warray-bounds"
    P.col(i) = Eigen::Vector3f(float(rad * std::cos(t)), float(rad * std::sin(t)), float(z));
    if (jitter > 0.0f) P.col(i) += jitter * Eigen::Vector3f(d(rng), d(rng), d(rng));
    #pragma GCC diagnostic pop
  }
  return P;
}

} // namespace remesher_test

namespace remesher_test {

void fillLevel0(instantMeshes::MultiResolutionHierarchy& h, const Mesh& mesh, float scale) {
  prepareMeshLevel0(h, mesh.F, mesh.V, scale);
}

// The cloud's statistics must exist before the preparation, which takes them as an argument. The
// scale is not passed to it and is set on the hierarchy afterwards.
void fillLevel0Points(instantMeshes::MultiResolutionHierarchy& h, const MatrixXf& points, float scale, uint32_t knn) {
  instantMeshes::MeshStats stats = instantMeshes::compute_mesh_stats(MatrixXu(), points, true);
  preparePointsLevel0(h, points, stats, knn);
  h.scale = scale;
}

} // namespace remesher_test

namespace remesher_test {

namespace {

// Gives a lattice point a repeatable pseudo-random value. The arithmetic is unsigned, so overflow
// wraps and negative coordinates convert cleanly; the rotations between the coordinates make their
// order matter, so (1, 2, 0) and (2, 1, 0) mix differently.
uint32_t hash3(int x, int y, int z, uint32_t seed) {
  uint32_t h = seed * 0x9E3779B1u;
  h ^= uint32_t(x) * 0x85EBCA77u;
  h = (h << 13) | (h >> 19);
  h ^= uint32_t(y) * 0xC2B2AE3Du;
  h = (h << 13) | (h >> 19);
  h ^= uint32_t(z) * 0x27D4EB2Fu;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

// Lattice value noise in [-1, 1], trilinear with smoothstep weights.
float valueNoise(const Eigen::Vector3f& p, uint32_t seed) {
  // floor is used because a cast to int rounds towards zero: -0.3 must fall in cell -1 with offset
  // 0.7, or the cells either side of zero would merge.
  const Eigen::Vector3f f(std::floor(p.x()), std::floor(p.y()), std::floor(p.z()));
  const Eigen::Vector3f t = p - f;
  // The smoothstep 3t^2 - 2t^3 has zero slope at 0 and 1, so the noise shows no crease at cell
  // borders. For t = 0.25 the weight is 0.0625 * 2.5 = 0.15625.
  const Eigen::Vector3f w = t.array() * t.array() * (3.0f - 2.0f * t.array());
  const int x = int(f.x()), y = int(f.y()), z = int(f.z());
  float result = 0;
  for (int c = 0; c < 8; ++c) {
    const int dx = c & 1, dy = (c >> 1) & 1, dz = (c >> 2) & 1;
    // Dropping 8 bits leaves 24, which a float holds exactly. Dividing by 2^23 and subtracting 1
    // maps 0 to -1 and 2^23 to 0, always below 1. The eight corner weights sum to 1, so the blend
    // stays in range.
    const float value = float(hash3(x + dx, y + dy, z + dz, seed) >> 8) / float(1u << 23) - 1.0f;
    result += value * (dx ? w.x() : 1 - w.x()) * (dy ? w.y() : 1 - w.y()) * (dz ? w.z() : 1 - w.z());
  }
  return result;
}

// Four octaves, frequencies 2 to 16, summed amplitudes 1.
float octaveNoise(const Eigen::Vector3f& p, uint32_t seed) {
  // The amplitudes are 8, 4, 2 and 1 fifteenths. Each octave gets its own seed so that its lattice
  // values do not repeat those of the one before.
  float sum = 0, amplitude = 8.0f / 15.0f, frequency = 2.0f;
  for (int o = 0; o < 4; ++o, amplitude *= 0.5f, frequency *= 2.0f)
    sum += amplitude * valueNoise(p * frequency, seed + uint32_t(o));
  return sum;
}

void toMatrices(const std::vector<Eigen::Vector3f>& vertices, const std::vector<std::array<uint32_t, 3>>& faces,
                Mesh& m) {
  m.V.resize(3, Eigen::Index(vertices.size()));
  for (size_t i = 0; i < vertices.size(); ++i) m.V.col(Eigen::Index(i)) = vertices[i];
  m.F.resize(3, Eigen::Index(faces.size()));
  for (size_t f = 0; f < faces.size(); ++f)
    for (int k = 0; k < 3; ++k) m.F(k, Eigen::Index(f)) = faces[f][size_t(k)];
}

// An edge shared by two faces is counted twice, which leaves the mean unchanged on a closed mesh.
// A mesh without faces gives 0 instead of a division by zero.
float meanEdgeLength(const Mesh& m) {
  double sum = 0;
  for (Eigen::Index f = 0; f < m.F.cols(); ++f)
    for (int k = 0; k < 3; ++k) sum += (m.V.col(m.F(k, f)) - m.V.col(m.F((k + 1) % 3, f))).norm();
  return m.F.cols() ? float(sum / double(3 * m.F.cols())) : 0.0f;
}

} // namespace

// Starts from an icosahedron and splits each triangle into four per level, giving 20 * 4^level
// faces and 10 * 4^level + 2 vertices: level 5 has 20480 and 10242.
Mesh icosphere(uint32_t level) {
  const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
  std::vector<Eigen::Vector3f> v = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                                    {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  for (auto& p : v) p.normalize();
  std::vector<std::array<uint32_t, 3>> f = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                            {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                            {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                            {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
  for (uint32_t l = 0; l < level; ++l) {
    // The map lives for one level. Both faces at an edge look up the same midpoint, so the refined
    // mesh stays closed.
    std::unordered_map<uint64_t, uint32_t> mid;
    mid.reserve(f.size() * 2);
    auto midpoint = [&](uint32_t a, uint32_t b) {
      // With the smaller index in the high half, edge (7, 3) seen from one face and (3, 7) from
      // the other give the same key.
      const uint64_t key = (uint64_t(std::min(a, b)) << 32) | std::max(a, b);
      // The stored index is the size before the append, so a new entry must be followed at once by
      // its push_back.
      auto [it, inserted] = mid.emplace(key, uint32_t(v.size()));
      if (inserted) v.push_back((v[a] + v[b]).normalized());
      return it->second;
    };
    std::vector<std::array<uint32_t, 3>> next;
    next.reserve(f.size() * 4);
    // a, b and c are the midpoints of edges 0-1, 1-2 and 2-0. Three corner triangles and the
    // middle one keep the parent's winding.
    for (const auto& face : f) {
      const uint32_t a = midpoint(face[0], face[1]), b = midpoint(face[1], face[2]), c = midpoint(face[2], face[0]);
      next.push_back({face[0], a, c});
      next.push_back({face[1], b, a});
      next.push_back({face[2], c, b});
      next.push_back({a, b, c});
    }
    f.swap(next);
  }
  Mesh m;
  toMatrices(v, f, m);
  return m;
}

Mesh icosphere(Size size) { return icosphere(size == Size::Full ? 8 : 5); }

Mesh torus(Size size) { return size == Size::Full ? torus(1000, 500) : torus(200, 100); }

// Displaces a unit icosphere along and across its normals. The mean edge length is measured before
// any vertex moves, so the fine noise scales with the resolution while the 0.05 bumps keep their
// size.
Mesh bumpySphere(Size size) {
  Mesh m = icosphere(size);
  const float h = meanEdgeLength(m);
  std::mt19937 rng(59);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  for (Eigen::Index i = 0; i < m.V.cols(); ++i) {
    // On the unit sphere the position is also the normal, so it has to be copied before the column
    // is overwritten.
    const Eigen::Vector3f n = m.V.col(i);
    // Near the x axis the cross product with x would almost vanish, so the y axis takes over
    // there. a and b then span the tangent plane.
    const Eigen::Vector3f a = (std::abs(n.x()) > 0.9f ? Eigen::Vector3f(0, 1, 0) : Eigen::Vector3f(1, 0, 0)).cross(n).normalized();
    const Eigen::Vector3f b = n.cross(a);
    float u = d(rng), w = d(rng);
    const float len = std::sqrt(u * u + w * w);
    // Pulls draws outside the unit disc back to its rim, so the sideways shift stays within 0.3 of
    // the mean edge length.
    if (len > 1.0f) u /= len, w /= len;
    const float radius = 1.0f + 0.05f * octaveNoise(n, 7) + 0.05f * h * d(rng);
    // gcc 12 false positive: Eigen's 4-float packet path, dead for a 3-row column, reads past the 3-vector.
    #pragma GCC diagnostic push
    #pragma GCC diagnostic ignored "-Warray-bounds"
    m.V.col(i) = n * radius + 0.3f * h * (u * a + w * b);
    #pragma GCC diagnostic pop
  }
  return m;
}

MatrixXf bumpySpherePoints(Size size) { return bumpySphere(size).V; }

// A height field over a 2 x 1 rectangle. Full size has nearly square cells (2/999 by 1/499), while
// the small one, with 150 points both ways, has cells twice as long in x as in y.
Mesh noisyTerrain(Size size) {
  const uint32_t nx = size == Size::Full ? 1000 : 150, ny = size == Size::Full ? 500 : 150;
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<Eigen::Vector3f> v(size_t(nx) * ny);
  for (uint32_t y = 0; y < ny; ++y)
    for (uint32_t x = 0; x < nx; ++x) {
      const float px = 2.0f * float(x) / float(nx - 1), py = float(y) / float(ny - 1);
      const float height = 0.1f * octaveNoise(Eigen::Vector3f(px, py, 0.5f), 23) + 0.002f * d(rng);
      v[size_t(y) * nx + x] = Eigen::Vector3f(px, py, height);
    }
  std::vector<std::array<uint32_t, 3>> f;
  f.reserve(size_t(2) * (nx - 1) * (ny - 1));
  for (uint32_t y = 0; y + 1 < ny; ++y)
    for (uint32_t x = 0; x + 1 < nx; ++x) {
      const uint32_t a = y * nx + x, b = a + 1, c = a + nx + 1, e = a + nx;
      // One random bit picks the diagonal, which makes the vertex valences irregular; both splits
      // face +z. The bits come from the generator that made the heights, so all heights must be
      // drawn first to get the same mesh.
      if (rng() & 1) {
        f.push_back({a, b, c});
        f.push_back({a, c, e});
      } else {
        f.push_back({a, b, e});
        f.push_back({b, c, e});
      }
    }
  Mesh m;
  toMatrices(v, f, m);
  return m;
}

// A unit cube with n x n squares per side, whose sides share the vertices on edges and corners: 6
// * n^2 + 2 vertices and 12 * n^2 faces, so n = 20 gives 2402 and 4800.
Mesh sharpCube(uint32_t n) {
  std::unordered_map<uint64_t, uint32_t> index;
  std::vector<Eigen::Vector3f> v;
  auto vertex = [&](const std::array<uint32_t, 3>& c) {
    // The key packs integer lattice coordinates, 21 bits each, so n must stay below 2^21. Integers
    // match exactly where sides meet, without comparing floats.
    const uint64_t key = (uint64_t(c[0]) << 42) | (uint64_t(c[1]) << 21) | c[2];
    auto [it, inserted] = index.emplace(key, uint32_t(v.size()));
    if (inserted) v.emplace_back(float(c[0]) / float(n), float(c[1]) / float(n), float(c[2]) / float(n));
    return it->second;
  };
  std::vector<std::array<uint32_t, 3>> f;
  f.reserve(size_t(12) * n * n);
  for (int axis = 0; axis < 3; ++axis)
    for (int side = 0; side < 2; ++side) {
      // The axes follow in cyclic order, so b cross c points along +axis. That is outward for side
      // 1; side 0 needs the reversed winding below.
      const int b = (axis + 1) % 3, c = (axis + 2) % 3;
      auto at = [&](uint32_t i, uint32_t j) {
        std::array<uint32_t, 3> p{};
        p[size_t(axis)] = side ? n : 0;
        p[size_t(b)] = i;
        p[size_t(c)] = j;
        return vertex(p);
      };
      for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = 0; j < n; ++j) {
          const uint32_t p00 = at(i, j), p10 = at(i + 1, j), p11 = at(i + 1, j + 1), p01 = at(i, j + 1);
          if (side) {
            f.push_back({p00, p10, p11});
            f.push_back({p00, p11, p01});
          } else {
            f.push_back({p00, p11, p10});
            f.push_back({p00, p01, p11});
          }
        }
    }
  Mesh m;
  toMatrices(v, f, m);
  return m;
}

Mesh sharpCube(Size size) { return sharpCube(size == Size::Full ? 290 : 20); }

// Radius 1, z from -1 to 1, closed by two flat caps. The small size has 5100 side vertices and
// 2401 more per cap, 9902 in all, with 10000 + 2 * 4900 = 19800 faces.
Mesh cappedCylinder(Size size) {
  // Side: rings x segments quads; caps: `capRings` concentric rings about a
  // centre vertex, the outermost being the side's rim.
  const uint32_t segments = size == Size::Full ? 700 : 100, rings = size == Size::Full ? 350 : 50,
                 capRings = size == Size::Full ? 182 : 25;
  std::vector<Eigen::Vector3f> v;
  std::vector<std::array<uint32_t, 3>> f;
  // Appends one ring and returns its first index. Each ring starts at the same angle, so equal
  // offsets s line up between rings and can be joined directly.
  auto circle = [&](float radius, float z) {
    const uint32_t first = uint32_t(v.size());
    for (uint32_t s = 0; s < segments; ++s) {
      const float phi = 2.0f * float(M_PI) * float(s) / float(segments);
      v.emplace_back(radius * std::cos(phi), radius * std::sin(phi), z);
    }
    return first;
  };
  auto strip = [&](uint32_t lower, uint32_t upper) { // outward for lower below upper on the side
    for (uint32_t s = 0; s < segments; ++s) {
      const uint32_t t = (s + 1) % segments;
      f.push_back({lower + s, lower + t, upper + t});
      f.push_back({lower + s, upper + t, upper + s});
    }
  };
  std::vector<uint32_t> side;
  // rings strips need rings + 1 circles, hence the inclusive bound here and the exclusive one in
  // the next loop.
  for (uint32_t r = 0; r <= rings; ++r) side.push_back(circle(1.0f, -1.0f + 2.0f * float(r) / float(rings)));
  for (uint32_t r = 0; r < rings; ++r) strip(side[r], side[r + 1]);
  for (int top = 0; top < 2; ++top) {
    const float z = top ? 1.0f : -1.0f;
    std::vector<uint32_t> ring(capRings + 1);
    // The cap takes over the side's rim ring instead of making its own, so the sharp edge has
    // shared vertices and the surface stays closed.
    ring[capRings] = top ? side[rings] : side[0];
    // Stops at k = 1, since a ring of radius 0 would collapse into one point; the centre vertex
    // stands in for ring 0.
    for (uint32_t k = capRings - 1; k >= 1; --k) ring[k] = circle(float(k) / float(capRings), z);
    const uint32_t centre = uint32_t(v.size());
    v.emplace_back(0.0f, 0.0f, z);
    for (uint32_t k = 1; k < capRings; ++k) {
      // Outward on the top cap means counter-clockwise seen from +z.
      const uint32_t inner = ring[k], outer = ring[k + 1];
      for (uint32_t s = 0; s < segments; ++s) {
        const uint32_t t = (s + 1) % segments;
        if (top) {
          f.push_back({inner + s, outer + s, outer + t});
          f.push_back({inner + s, outer + t, inner + t});
        } else {
          f.push_back({inner + s, outer + t, outer + s});
          f.push_back({inner + s, inner + t, outer + t});
        }
      }
    }
    // The innermost ring is closed by a fan around the centre, with the same swap of winding
    // between top and bottom as the strips.
    for (uint32_t s = 0; s < segments; ++s) {
      const uint32_t t = (s + 1) % segments;
      if (top) f.push_back({centre, ring[1] + s, ring[1] + t});
      else f.push_back({centre, ring[1] + t, ring[1] + s});
    }
  }
  Mesh m;
  toMatrices(v, f, m);
  return m;
}

} // namespace remesher_test
