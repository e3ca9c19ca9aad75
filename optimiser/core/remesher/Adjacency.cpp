/*
 * Builds the neighbour graphs of meshes and point clouds as rows of weighted links, and estimates
 * normals for point clouds. The mesh variants share fanGraph, which counts the links around each
 * vertex, turns the counts into row offsets and then fills the rows in parallel. The point cloud
 * variant gathers k-nearest lists from the BVH, adds the missing reverse links and drops tiny
 * components. Its search takes normals, so for a cloud without them estimate_pointcloud_normals
 * has to run first.
 */
#include "remesher/Adjacency.h"

#include "remesher/DisjointSets.h"

#include <Eigen/Eigenvalues>
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <atomic>
#include <deque>
#include <map>
#include <span>
#include <stdexcept>
#include <vector>

namespace instantMeshes {
namespace {

using Range = tbb::blocked_range<uint32_t>;

// Links of a manifold vertex's fan walk: m for a closed fan of m triangles,
// m + 1 for a boundary fan.
uint32_t fanLinkCount(uint32_t e0, const VectorXu& E2E) {
  // The count starts at 2 and grows with each step to the next triangle. A closed fan of 6
  // triangles takes 6 steps back to e0, and 8 - 2 = 6. A boundary fan of 3 takes 2 steps and
  // returns 4. The walk goes one way, so at a boundary e0 must be the edge from which the whole
  // fan is reached.
  uint32_t count = 2;
  uint32_t e = e0;
  for (;;) {
    if (E2E[e] == INVALID) return count;
    e = dedge_next_3(E2E[e]);
    ++count;
    if (e == e0) return count - 2;
  }
}

// Calls emit(target, walkedEdge) for the fan of vertex i in link order: the
// vertex opposite e0 first (walked edge: e0's previous edge), then the
// targets of the walk edges.
template <typename Emit>
void walkFan(uint32_t e0, const MatrixXu& F, const VectorXu& E2E, Emit&& emit) {
  const uint32_t prev = dedge_prev_3(e0);
  emit(F(prev % 3, prev / 3), prev);
  uint32_t e = e0;
  for (;;) {
    const uint32_t t = E2E[e];
    // In a closed fan the last walk edge leads to the vertex that was emitted first, so stopping
    // here avoids a duplicate link. It also keeps the number of calls equal to fanLinkCount, on
    // which the row sizes rest.
    if (t != INVALID && dedge_next_3(t) == e0) return;
    emit(F(dedge_next_3(e) % 3, e / 3), e);
    if (t == INVALID) return;
    e = dedge_next_3(t);
  }
}

// Vertices without an edge in V2E and non-manifold vertices get empty rows. fill runs on several
// threads at once, so it must not change shared state.
template <typename Fill>
AdjacencyMatrix fanGraph(uint32_t n, const MatrixXu& F, const VectorXu& V2E, const VectorXu& E2E,
                         const VectorXb& nonManifold, Fill&& fill) {
  std::vector<uint32_t> counts(size_t(n) + 1, 0);
  tbb::parallel_for(Range(0u, n, 1024u), [&](const Range& r) {
    for (uint32_t i = r.begin(); i != r.end(); ++i)
      counts[i + 1] = (V2E[i] == INVALID || nonManifold[i]) ? 0 : fanLinkCount(V2E[i], E2E);
  });
  uint64_t total = 0;
  std::vector<uint64_t> offsets(size_t(n) + 1, 0);
  // Running sum in 64 bits: counts of 3, 0 and 4 give the offsets 0, 3, 3 and 7.
  for (uint32_t i = 0; i < n; ++i) offsets[i + 1] = total += counts[i + 1];
  AdjacencyMatrix adj(n, total);
  // Sets n + 1 pointers, because the end of row i is read as the start of row i + 1.
  for (uint32_t i = 0; i <= n; ++i) adj.pointer(i) = adj.block() + offsets[i];
  tbb::parallel_for(Range(0u, n, 1024u), [&](const Range& r) {
    for (uint32_t i = r.begin(); i != r.end(); ++i) {
      if (V2E[i] == INVALID || nonManifold[i]) continue;
      // Each vertex writes to its own row, so the threads need no locks.
      Link* out = adj[i];
      walkFan(V2E[i], F, E2E, [&](uint32_t target, uint32_t edge) { *out++ = fill(i, target, edge); });
    }
  });
  return adj;
}

float cotangent(const Vector3f& a, const Vector3f& b, const Vector3f& k) {
  const Vector3f u = a - k, w = b - k;
  const float len = u.cross(w).norm();
  // The cross product's length is |u| |w| sin and the dot product |u| |w| cos, so their ratio is
  // the cotangent. A triangle with almost no area gives 0 instead of a huge or undefined weight.
  return len > kSmall ? u.dot(w) / len : 0.0f;
}

// One range's k-nearest lists, as BVH::findKNearestBatch leaves them.
struct KNearestLists {
  std::vector<std::pair<float, uint32_t>> lists;
  std::vector<uint32_t> sizes;
  std::vector<float> radii;

  // The list of query q starts at q * k and holds sizes[q] valid entries; the rest of its k places
  // are leftovers.
  void resize(size_t queries, uint32_t k) {
    lists.resize(queries * k);
    sizes.resize(queries);
    radii.resize(queries);
  }
};

} // namespace

AdjacencyMatrix generate_adjacency_matrix_uniform(const MatrixXu& F, const VectorXu& V2E,
                                                  const VectorXu& E2E, const VectorXb& nonManifold,
                                                  const ProgressCallback&) {
  return fanGraph(uint32_t(V2E.size()), F, V2E, E2E, nonManifold,
                  [](uint32_t, uint32_t target, uint32_t) { return Link(target, 1.0f); });
}

AdjacencyMatrix generate_adjacency_matrix_cotan(const MatrixXu& F, const MatrixXf& V, const VectorXu& V2E,
                                                const VectorXu& E2E, const VectorXb& nonManifold,
                                                const ProgressCallback&) {
  // Cotangent at the corner opposite the directed edge e (within its face).
  auto cotOf = [&](uint32_t e) {
    const uint32_t f = e / 3;
    const Vector3f a = V.col(F(e % 3, f)), b = V.col(F(dedge_next_3(e) % 3, f));
    const Vector3f k = V.col(F(dedge_prev_3(e) % 3, f));
    return cotangent(a, b, k);
  };
  return fanGraph(uint32_t(V2E.size()), F, V2E, E2E, nonManifold, [&](uint32_t, uint32_t target, uint32_t edge) {
    // Half the sum of the cotangents at the corners facing the edge; a border edge has one such
    // corner. Two facing angles of 45 degrees give 0.5 * (1 + 1) = 1. Obtuse angles can make the
    // weight negative, and it is not clamped.
    float weight = cotOf(edge);
    if (E2E[edge] != INVALID) weight += cotOf(E2E[edge]);
    return Link(target, 0.5f * weight);
  });
}

AdjacencyMatrix generate_adjacency_matrix_pointcloud(MatrixXf& V, const MatrixXf& N, const BVH* bvh,
                                                     MeshStats& stats, uint32_t knn, bool deterministic,
                                                     const ProgressCallback&) {
  const uint32_t n = uint32_t(V.cols());
  const uint32_t k = knn;
  stats.meanEdgeLength = double(bvh->diskRadius);
  const float searchRadius = bvh->diskRadius * 3.0f;

  std::vector<uint32_t> table(size_t(n) * k, INVALID);
  std::vector<uint32_t> count(n, 0);
  UnionFind sets(n);
  tbb::enumerable_thread_specific<KNearestLists> lists;
  tbb::parallel_for(Range(0u, n, 1024u), [&](const Range& r) {
    KNearestLists& found = lists.local();
    found.resize(r.size(), k);
    bvh->findKNearestBatch(V, &N, r.begin(), r.end(), k, searchRadius, found.lists.data(), found.sizes.data(),
                           found.radii.data(), 30.0f, false);
    for (uint32_t i = r.begin(); i != r.end(); ++i) {
      const std::pair<float, uint32_t>* const list = found.lists.data() + size_t(i - r.begin()) * k;
      uint32_t placed = 0;
      for (uint32_t s = 0; s != found.sizes[i - r.begin()]; ++s) {
        const uint32_t j = list[s].second;
        // The search can return the query point itself. Skipping it while counting in placed keeps
        // each row packed from the front, with INVALID after the last neighbour.
        if (j == i) continue;
        table[size_t(i) * k + placed++] = j;
        // Called from several threads at once, so UnionFind has to allow concurrent calls.
        sets.unite(j, i);
      }
      count[i] = placed;
    }
  });

  // Can stop at the first INVALID because rows are packed from the front.
  auto rowHolds = [&](uint32_t row, uint32_t value) {
    for (uint32_t s = 0; s < k; ++s) {
      const uint32_t v = table[size_t(row) * k + s];
      if (v == INVALID) return false;
      if (v == value) return true;
    }
    return false;
  };

  std::map<uint32_t, uint32_t> setSize;
  for (uint32_t i = 0; i < n; ++i) {
    setSize[sets.find(i)] += 1;
    for (uint32_t s = 0; s < k; ++s) {
      const uint32_t j = table[size_t(i) * k + s];
      if (j == INVALID) break;
      // Reserves room for the reverse link where j does not list i. If 0 lists 1 and 2, 1 lists 0
      // and 2 lists nothing, the counts become 2, 1 and 1.
      if (!rowHolds(j, i)) count[j] += 1;
    }
  }
  uint64_t total = 0;
  for (uint32_t i = 0; i < n; ++i) {
    // Drops components with less than one percent of the points: of 1000 points, a group of 9 goes
    // and one of 10 stays. Listed neighbours are always in the same set, so a group goes as a
    // whole and no kept row links to a dropped point. INVALID in count marks the dropped points
    // for the passes below.
    if (float(n) * 0.01f > float(setSize[sets.find(i)])) {
      count[i] = INVALID;
      V.col(i).setConstant(1000000.0f);
    } else {
      total += count[i];
    }
  }

  AdjacencyMatrix adj(n, total);
  for (uint32_t i = 0; i < n; ++i)
    adj.pointer(i + 1) = adj[i] + (count[i] == INVALID ? 0 : count[i]);
  std::vector<std::atomic<uint32_t>> fill(n);
  for (auto& f : fill) f.store(0, std::memory_order_relaxed);
  auto append = [&](uint32_t v, uint32_t id) {
    // Threads working on different points can append to the same row, so each claims its slot
    // atomically. Relaxed order is enough, since the slot number is all they share and the loop's
    // end joins them.
    const uint32_t slot = fill[v].fetch_add(1, std::memory_order_relaxed);
    adj[v][slot] = Link(id, 1.0f);
  };
  tbb::parallel_for(Range(0u, n, 1024u), [&](const Range& r) {
    for (uint32_t i = r.begin(); i != r.end(); ++i) {
      // k is tested first because the table is empty when it is zero.
      if (k == 0 || count[i] == INVALID || table[size_t(i) * k] == INVALID) continue;
      for (uint32_t s = 0; s < k; ++s) {
        const uint32_t j = table[size_t(i) * k + s];
        if (j == INVALID) break;
        append(i, j);
        // The same condition as in the counting pass, so each row is filled exactly to its
        // reserved size.
        if (!rowHolds(j, i)) append(j, i);
      }
    }
  });
  // Slots are claimed in whatever order the threads arrive, so the order within a row varies
  // between runs until it is sorted.
  if (deterministic) {
    tbb::parallel_for(Range(0u, n, 1024u), [&](const Range& r) {
      for (uint32_t i = r.begin(); i != r.end(); ++i) std::sort(adj[i], adj[i + 1]);
    });
  }
  // Half the summed area of one disc per point: 1000 points with a radius of 0.1 give 1000 * pi *
  // 0.01 * 0.5, about 15.7.
  stats.surfaceArea = double(n) * (M_PI * stats.meanEdgeLength * stats.meanEdgeLength * 0.5);
  return adj;
}

void estimate_pointcloud_normals(const MatrixXf& V, MatrixXf& N, BVH& bvh, const MeshStats& stats,
                                 uint32_t knn, const ProgressCallback& progress) {
  const uint32_t n = uint32_t(V.cols());
  N.resize(3, n);
  // Placeholder normals along +z, so that the tree has a filled matrix to build with. The search
  // below passes no normals, as these say nothing about the surface.
  N.row(0).setZero();
  N.row(1).setZero();
  N.row(2).setOnes();
  bvh.setNormalMatrix(&N);
  bvh.build(progress);

  // Neighbours and covariance normals.
  const uint32_t k = knn;
  std::vector<uint32_t> table(size_t(n) * k, INVALID);
  MatrixXf estimate(3, n);
  const float searchRadius = 3.0f * bvh.diskRadius;
  tbb::enumerable_thread_specific<KNearestLists> lists;
  tbb::parallel_for(Range(0u, n, 1024u), [&](const Range& r) {
    KNearestLists& found = lists.local();
    found.resize(r.size(), k);
    bvh.findKNearestBatch(V, nullptr, r.begin(), r.end(), k, searchRadius, found.lists.data(), found.sizes.data(),
                          found.radii.data(), 90.0f, false);
    for (uint32_t i = r.begin(); i != r.end(); ++i) {
      std::pair<float, uint32_t>* const first = found.lists.data() + size_t(i - r.begin()) * k;
      const std::span<std::pair<float, uint32_t>> list(first, found.sizes[i - r.begin()]);
      // Neighbours in a fixed order: the batch's order depends only on the
      // (deterministic) tree, but sorting makes the table easy to reason about.
      std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return a.first < b.first || (a.first == b.first && a.second < b.second);
      });
      uint32_t placed = 0;
      for (const auto& entry : list) {
        if (entry.second != i) table[size_t(i) * k + placed++] = entry.second;
      }
      // With fewer than three neighbours no plane is fitted, and the point gets the fixed
      // direction +x.
      if (placed < 3) {
        // gcc 12 false positive: Eigen's 4-float packet path, dead for a 3-row column, reads past the 3-vector.
        #pragma GCC diagnostic push
        #pragma GCC diagnostic ignored "-Warray-bounds"
        estimate.col(i) = Vector3f(1.0f, 0.0f, 0.0f);
        #pragma GCC diagnostic pop
        continue;
      }
      Vector3f centroid = V.col(i);
      for (uint32_t s = 0; s < placed; ++s) centroid += V.col(table[size_t(i) * k + s]);
      // The point itself counts too, hence placed + 1.
      centroid /= float(placed + 1);
      Eigen::Matrix3f cov = Eigen::Matrix3f::Zero();
      auto add = [&](const Vector3f& p) {
        const Vector3f d = p - centroid;
        cov += d * d.transpose();
      };
      add(V.col(i));
      for (uint32_t s = 0; s < placed; ++s) add(V.col(table[size_t(i) * k + s]));
      Eigen::SelfAdjointEigenSolver<Eigen::Matrix3f> solver(cov);
      // Eigen sorts the eigenvalues in increasing order, so column 0 is the direction in which the
      // neighbourhood spreads least. Its sign is arbitrary and is settled further down.
      Vector3f normal = solver.eigenvectors().col(0);
      const float len = normal.norm();
      // gcc 12 false positive: Eigen's 4-float packet path, dead for a 3-row column, reads past the 3-vector.
      #pragma GCC diagnostic push
      #pragma GCC diagnostic ignored "-Warray-bounds"
      estimate.col(i) = (std::isfinite(len) && len > kSmall) ? Vector3f(normal / len) : Vector3f(1.0f, 0.0f, 0.0f);
      #pragma GCC diagnostic pop
    }
  });

  // Undirected k-nearest graph in index order.
  std::vector<uint32_t> degree(size_t(n) + 1, 0);
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t s = 0; s < k && table[size_t(i) * k + s] != INVALID; ++s) {
      // Each listed pair counts at both ends. Points that list each other therefore appear twice
      // in each other's rows, which the searches below tolerate because they skip visited points.
      // Counting at index + 1 lets the running sum turn degree into row starts.
      degree[i + 1]++;
      degree[table[size_t(i) * k + s] + 1]++;
    }
  for (uint32_t i = 0; i < n; ++i) degree[i + 1] += degree[i];
  std::vector<uint32_t> neighbours(degree[n]);
  // The next free place in each row; degree itself must stay intact because it still marks the row
  // bounds.
  std::vector<uint32_t> cursor(degree.begin(), degree.end() - 1);
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t s = 0; s < k && table[size_t(i) * k + s] != INVALID; ++s) {
      const uint32_t j = table[size_t(i) * k + s];
      neighbours[cursor[i]++] = j;
      neighbours[cursor[j]++] = i;
    }

  // Components, each seeded at its point farthest from the centroid.
  std::vector<uint32_t> component(n, INVALID);
  std::vector<uint32_t> members;
  std::vector<uint8_t> reached(n, 0);
  std::deque<uint32_t> queue;
  for (uint32_t start = 0; start < n; ++start) {
    if (component[start] != INVALID) continue;
    members.clear();
    queue.push_back(start);
    component[start] = start;
    while (!queue.empty()) {
      const uint32_t v = queue.front();
      queue.pop_front();
      members.push_back(v);
      for (uint32_t a = degree[v]; a < degree[v + 1]; ++a) {
        const uint32_t w = neighbours[a];
        if (component[w] == INVALID) {
          component[w] = start;
          queue.push_back(w);
        }
      }
    }
    uint32_t seed = INVALID;
    float farthest = -1.0f;
    for (uint32_t v : members) {
      const float d = (V.col(v) - stats.centroid).squaredNorm();
      // Ties go to the lower index, so the seed does not depend on the order in which members were
      // reached.
      if (d > farthest || (d == farthest && v < seed)) {
        farthest = d;
        seed = v;
      }
    }
    // The outermost point's normal is made to point away from the centroid, and the rest of the
    // component takes its orientation from there.
    if (estimate.col(seed).dot(V.col(seed) - stats.centroid) < 0.0f) estimate.col(seed) *= -1.0f;
    reached[seed] = 1;
    queue.push_back(seed);
    while (!queue.empty()) {
      const uint32_t v = queue.front();
      queue.pop_front();
      for (uint32_t a = degree[v]; a < degree[v + 1]; ++a) {
        const uint32_t w = neighbours[a];
        if (reached[w]) continue;
        reached[w] = 1;
        // v already has its final sign, so w is flipped to agree with it. Marking w as reached
        // beforehand means it is turned at most once, by the first neighbour that gets to it.
        if (estimate.col(w).dot(estimate.col(v)) < 0.0f) estimate.col(w) *= -1.0f;
        queue.push_back(w);
      }
    }
  }

  N = estimate;
  bvh.setNormalMatrix(&N);
  // The tree was built with the placeholder normals, so it is refitted now that N holds the final
  // ones. The positions have not moved, so no new build is needed.
  bvh.refitBoundingBoxes(0);
}

} // namespace instantMeshes
