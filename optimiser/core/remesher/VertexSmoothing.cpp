// Smoothing of the extracted vertices back onto the input surface, and the
// face normals, both through one plane fit of a point set.

#include "remesher/Atomics.h"
#include "remesher/Bvh.h"
#include "remesher/ExtractFaces.h"

#include <Eigen/SVD>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <stdexcept>

namespace instantMeshes {
namespace {

// Inserts `value` into the ascending small vector `set` unless present.
void insertSorted(std::vector<uint32_t>& set, uint32_t value) {
  // lower_bound finds the first element not below value, which is either the duplicate or the
  // place to insert: 7 goes before the 9 in {2, 5, 9}.
  auto it = std::lower_bound(set.begin(), set.end(), value);
  if (it == set.end() || *it != value) set.insert(it, value);
}

} // namespace

// Returns the centroid and the unit direction in which the points spread least, turned to the side
// of reference. The points must not be empty, as the centroid divides by their count. With one
// point, or several on a line, the plane is not determined and the normal is just one of the
// possible ones.
std::pair<Vector3f, Vector3f> fit_plane_normal(const std::vector<Vector3f>& points, const Vector3f& reference) {
  Vector3f c = Vector3f::Zero();
  for (const Vector3f& p : points) c += p;
  c /= float(points.size());
  Eigen::Matrix3f C = Eigen::Matrix3f::Zero();
  for (const Vector3f& p : points) C += (p - c) * (p - c).transpose();
  Eigen::JacobiSVD<Eigen::Matrix3f> svd(C, Eigen::ComputeFullU);
  // JacobiSVD sorts singular values in decreasing order, so the last column belongs to the
  // smallest spread.
  Vector3f n = svd.matrixU().col(2);
  const float len2 = n.squaredNorm();
  if (len2 > 0.0f) n /= std::sqrt(len2);
  // The sign of a singular vector is arbitrary; the reference settles it.
  if (std::signbit(n.dot(reference))) n = -n;
  return {c, n};
}

namespace smoothing {

// Records the edge in both vertices' sets, holding both locks meanwhile. Edges from different
// faces may arrive at once and in either direction; sorted insertion keeps one copy.
void addNeighbourEdge(std::vector<std::vector<uint32_t>>& sets, std::vector<std::atomic<uint8_t>>& locks, uint32_t a,
                      uint32_t b) {
  const uint32_t lo = std::min(a, b), hi = std::max(a, b);
  // A vertex is not its own neighbour, and going on would take the same lock twice.
  if (lo == hi) return;
  // Higher index first, so no two threads can wait on each other.
  spinLock(locks[hi]);
  spinLock(locks[lo]);
  insertSorted(sets[hi], lo);
  insertSorted(sets[lo], hi);
  spinUnlock(locks[lo]);
  spinUnlock(locks[hi]);
}

// The sets come out sorted, so their content and order do not depend on which thread added an edge
// first. That matters because the plane fit sums floats in this order.
std::vector<std::vector<uint32_t>> neighbourSets(const MatrixXu& F, uint32_t fc, uint32_t vc, int posy,
                                                 bool pureQuad) {
  std::vector<std::vector<uint32_t>> sets(vc);
  if (fc == 0) return sets;
  std::vector<std::atomic<uint8_t>> locks(vc);
  auto addEdge = [&](uint32_t a, uint32_t b) { addNeighbourEdge(sets, locks, a, b); };
  tbb::parallel_for(tbb::blocked_range<uint32_t>(0u, fc, 1024), [&](const tbb::blocked_range<uint32_t>& r) {
    for (uint32_t f = r.begin(); f < r.end(); ++f) {
      // A repeated last corner marks a triangle of a fan. Only its edge 0-1 counts: (4, 7, 9, 9)
      // links 4 with 7 and gives 9 no neighbour.
      if (posy == 4 && F(2, f) == F(3, f)) {
        if (pureQuad) throw std::runtime_error("Internal error in extraction");
        addEdge(F(0, f), F(1, f));
        continue;
      }
      for (int k = 0; k < posy; ++k) addEdge(F(k, f), F((k + 1) % posy, f));
    }
  });
  return sets;
}

} // namespace smoothing

// Moves vertices to the centroid of their neighbours and then, where a hit is near enough, onto
// the input surface. A pass reads only the positions and normals of the pass before, so the result
// does not depend on the threads' schedule. The neighbour sets are made once, as the faces do not
// change here.
void smooth_vertices(ExtractionState& state, float scale, const BVH* bvh, int iterations, bool pureQuad) {
  const std::vector<std::vector<uint32_t>> sets =
      smoothing::neighbourSets(state.F, state.fc, state.vc, state.posy, pureQuad);
  // A null tree, or one without faces, leaves the centroids unprojected.
  const bool rays = bvh && bvh->faceMatrix()->size() > 0;
  const float reach = scale * 0.5f;
  for (int it = 0; it < iterations; ++it) {
    MatrixXf O(state.O.rows(), state.O.cols()), N(state.N.rows(), state.N.cols());
    tbb::parallel_for(tbb::blocked_range<uint32_t>(0u, state.vc, 1024), [&](const tbb::blocked_range<uint32_t>& r) {
      std::vector<Vector3f> points;
      for (uint32_t i = r.begin(); i < r.end(); ++i) {
        // Crease vertices stay fixed. An empty set must not reach the plane fit, and the copy is
        // needed because O and N start uninitialised.
        if (state.creases.count(i) || sets[i].empty()) {
          O.col(i) = state.O.col(i);
          N.col(i) = state.N.col(i);
          continue;
        }
        points.clear();
        Vector3f reference = Vector3f::Zero();
        for (uint32_t j : sets[i]) {
          points.push_back(state.O.col(j));
          reference += state.N.col(j);
        }
        // The vertex's own normal helps choose the side, but its own position is not among the
        // fitted points.
        reference += state.N.col(i);
        auto [c, n] = fit_plane_normal(points, reference);
        if (rays) {
          uint32_t prim = 0;
          float t1 = 0.0f, t2 = 0.0f;
          bvh->rayIntersect(Ray(c, n, 0.0f, reach), prim, t1);
          bvh->rayIntersect(Ray(c, -n, 0.0f, reach), prim, t2);
          // The nearer hit wins: with reach 0.5, t1 0.1 and t2 0.3, the vertex moves 0.1 along n.
          if (std::min(t1, t2) < reach) c = t1 < t2 ? Vector3f(c + t1 * n) : Vector3f(c - t2 * n);
        }
        O.col(i) = c;
        N.col(i) = n;
      }
    });
    // Swapped only once the pass is over, since the loop above still reads the old values.
    state.O.swap(O);
    state.N.swap(N);
  }
}

void compute_face_normals(const ExtractionState& state, MatrixXf& Nf, bool pureQuad) {
  Nf.setZero(3, state.fc);
  // Each face's normal depends on its own corners only.
  tbb::parallel_for(tbb::blocked_range<uint32_t>(0u, state.fc, 1024u), [&](const tbb::blocked_range<uint32_t>& r) {
    std::vector<Vector3f> corners;
    for (uint32_t f = r.begin(); f != r.end(); ++f) {
      corners.clear();
      Vector3f reference = Vector3f::Zero();
      for (int k = 0; k < state.posy; ++k) {
        corners.push_back(state.O.col(state.F(k, f)));
        reference += state.N.col(state.F(k, f));
      }
      Nf.col(f) = fit_plane_normal(corners, reference).second;
    }
  });
  // Fan triangles occur only in quad output that is not pure, so other meshes are finished here.
  if (state.posy != 4 || pureQuad) return;
  std::vector<Vector3f> points;
  for (const auto& group : state.fans) {
    points.clear();
    Vector3f reference = Vector3f::Zero();
    for (uint32_t f : group) {
      // Corner 0 of the group's faces supplies the fitted points; the repeated corner is left out.
      // The shared normal then replaces the per-triangle ones written above.
      points.push_back(state.O.col(state.F(0, f)));
      reference += state.N.col(state.F(0, f));
    }
    const Vector3f n = fit_plane_normal(points, reference).second;
    // gcc 12 false positive: Eigen's 4-float packet path, dead for a 3-row column, reads past the 3-vector.
    #pragma GCC diagnostic push
    #pragma GCC diagnostic ignored "-Warray-bounds"
    for (uint32_t f : group) Nf.col(f) = n;
    #pragma GCC diagnostic pop
  }
}

} // namespace instantMeshes
