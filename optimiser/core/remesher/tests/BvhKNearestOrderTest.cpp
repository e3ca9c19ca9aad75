// The k-nearest lists in full: which candidates are kept among equal
// distances and the order they are returned in follow the walk order and the
// standard heap operations, so the fast paths of the queries are checked
// against a plain walk over the node boxes with std::push_heap / pop_heap.
#include "remesher/Bvh.h"
#include "remesher/KNearestHeap.h"
#include "remesher/MeshStats.h"

#include "MeshGenerators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

using namespace instantMeshes;

namespace {

using List = std::vector<std::pair<float, uint32_t>>;

bool byDistance(const std::pair<float, uint32_t>& a, const std::pair<float, uint32_t>& b) { return a.first < b.first; }

// Nearest child first by the node boxes (second child on equal distances),
// candidates offered in run order to a list that becomes a max-heap once k
// are held.
List referenceKNearest(const BVH& bvh, const MatrixXf& V, const MatrixXf& N, const Vector3f& p, const Vector3f* n,
                       uint32_t k, float& radius, float angleDegrees, bool includeSelf) {
  List result;
  const auto& nodes = bvh.nodes();
  if (k == 0 || nodes.empty()) return result;
  const float cosThreshold = float(std::cos(double(angleDegrees) * M_PI / 180.0));
  float R = radius * radius;
  bool heap = false;
  std::vector<uint32_t> stack;
  uint32_t idx = 0;
  for (;;) {
    const BVHTreeNode& nd = nodes[idx];
    if (!(nd.box.squaredDistanceTo(p) > R)) {
      if (!nd.isLeaf()) {
        const float d1 = nodes[idx + 1].box.squaredDistanceTo(p);
        const float d2 = nodes[nd.link].box.squaredDistanceTo(p);
        if (d2 > d1) {
          if (R > d2) stack.push_back(nd.link);
          idx = idx + 1;
        } else {
          if (R > d1) stack.push_back(idx + 1);
          idx = nd.link;
        }
        continue;
      }
      for (uint32_t j = 0; j < nd.primCount(); ++j) {
        const uint32_t prim = bvh.primIndices()[nd.link + j];
        const float d = (Vector3f(V.col(prim)) - p).squaredNorm();
        if (!(d < R && (includeSelf || d != 0.0f))) continue;
        if (n && !(Vector3f(N.col(prim)).dot(*n) > cosThreshold)) continue;
        if (result.size() < k) {
          result.emplace_back(d, prim);
          continue;
        }
        if (!heap) std::make_heap(result.begin(), result.end(), byDistance);
        heap = true;
        result.emplace_back(d, prim);
        std::push_heap(result.begin(), result.end(), byDistance);
        std::pop_heap(result.begin(), result.end(), byDistance);
        result.pop_back();
        R = result.front().first;
      }
    }
    if (stack.empty()) break;
    idx = stack.back();
    stack.pop_back();
  }
  radius = std::sqrt(R);
  return result;
}

} // namespace

// pushPopMax against push_heap + pop_heap + pop_back on heaps of every size
// up to 17, with distances drawn from a few values so that ties are common.
TEST(KNearestHeap, PushPopMatchesStandardHeap) {
  std::mt19937 rng(3);
  for (size_t len = 1; len <= 17; ++len) {
    for (int distinct : {2, 5, 1000}) {
      std::uniform_int_distribution<int> value(0, distinct - 1);
      List mine, theirs;
      for (uint32_t i = 0; i < len; ++i) {
        const float d = float(value(rng));
        mine.emplace_back(d, i);
      }
      std::make_heap(mine.begin(), mine.end(), byDistance);
      theirs = mine;
      for (uint32_t step = 0; step < 200; ++step) {
        const float d = float(value(rng));
        const std::pair<float, uint32_t> x{d, 100 + step};
        pushPopMax(mine.data(), mine.size(), x);
        theirs.push_back(x);
        std::push_heap(theirs.begin(), theirs.end(), byDistance);
        std::pop_heap(theirs.begin(), theirs.end(), byDistance);
        theirs.pop_back();
        ASSERT_EQ(mine, theirs) << "length " << len << ", " << distinct << " values, step " << step;
      }
    }
  }
}

// The point sets of the k-nearest order tests: a grid full of equal
// distances, and a sphere whose normals half point inwards.
struct PointSet {
  const char* name;
  MatrixXf V, N;
};

std::vector<PointSet> tiesAndFlippedNormals() {
  MatrixXf grid(3, 400);
  for (int i = 0; i < 400; ++i) grid.col(i) = Vector3f(0.5f * float(i % 20), 0.5f * float(i / 20), 0.0f);
  const MatrixXf sphere = remesher_test::spherePoints(3000, 0.002f, 7);
  MatrixXf sphereNormals = sphere;
  for (Eigen::Index i = 0; i < sphere.cols(); i += 2) sphereNormals.col(i) = -sphere.col(i);
  return {{"grid", grid, Vector3f::UnitZ().replicate(1, 400)}, {"sphere", sphere, sphereNormals}};
}

// Both k-nearest queries return exactly the reference's list (members, order
// and the radius) on a grid full of equal distances and on a sphere whose
// normals half point inwards, for k below and above 32 (up to 32 candidates
// are held on the call stack, more in the list itself), with and without the
// candidates at distance 0.
TEST(Bvh, KNearestListsFollowTheWalkAndHeapOrder) {
  const MatrixXu F;
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
  for (const PointSet& set : tiesAndFlippedNormals()) {
    SCOPED_TRACE(set.name);
    BVH bvh(&F, &set.V, &set.N, compute_mesh_stats(F, set.V).bounds);
    bvh.build();
    const float spacing = bvh.diskRadius / 3.0f;
    for (uint32_t k : {1u, 4u, 8u, 10u, 25u, 40u}) {
      for (uint32_t i = 0; i < uint32_t(set.V.cols()); i += 3) {
        // On the point itself, and off it (then no candidate is at distance 0).
        Vector3f p = set.V.col(i);
        if (i % 2) {
          const float dx = jitter(rng);
          const float dy = jitter(rng);
          p += spacing * Vector3f(dx, dy, 0.0f);
        }
        const Vector3f n = set.N.col(i);
        for (const float start : {3.0f * bvh.diskRadius, std::numeric_limits<float>::infinity()}) {
          for (const bool self : {false, true}) {
            float r = start, rRef = start;
            List list;
            bvh.findKNearest(p, k, r, list, self);
            ASSERT_EQ(list, referenceKNearest(bvh, set.V, set.N, p, nullptr, k, rRef, 90.0f, self))
                << "k " << k << " point " << i << " self " << self;
            ASSERT_EQ(r, rRef);
            r = rRef = start;
            bvh.findKNearest(p, n, k, r, list, 30.0f, self);
            ASSERT_EQ(list, referenceKNearest(bvh, set.V, set.N, p, &n, k, rRef, 30.0f, self))
                << "k " << k << " point " << i << " self " << self;
            ASSERT_EQ(r, rRef);
          }
        }
      }
    }
  }
}

// The batch query leaves, for every query of a range, the candidates and the
// radius the one-query calls give (the lists compared in order of distance
// and index, as the batch keeps an order of its own): on the grid's equal
// distances, on a grid's nearly equal ones, on the sphere with flipped normals
// and on a single point (no blocks); for the hierarchy's own points (a query
// then starts from its neighbours in leaf order) and for other queries on
// points, off them and far away; with and without normals and the candidates
// at distance 0, k below and above 32, finite and infinite radius.
TEST(Bvh, KNearestBatchGivesTheOneQueryLists) {
  std::vector<PointSet> sets = tiesAndFlippedNormals();
  sets.push_back({"single point", Vector3f(1.0f, 2.0f, 3.0f), Vector3f::UnitX()});
  // A grid whose spacing floats cannot hold: distances that are equal on
  // paper differ in their last bits.
  MatrixXf rounded(3, 900);
  for (int i = 0; i < 900; ++i)
    rounded.col(i) = Vector3f(12.345f + 0.1f * float(i % 30), -7.7f + 0.1f * float(i / 30), 0.3f);
  sets.push_back({"rounded grid", rounded, Vector3f::UnitZ().replicate(1, 900)});
  const MatrixXu F;
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
  const auto byDistanceThenIndex = [](const auto& a, const auto& b) {
    return a.first < b.first || (a.first == b.first && a.second < b.second);
  };
  for (const PointSet& set : sets) {
    SCOPED_TRACE(set.name);
    BVH bvh(&F, &set.V, &set.N, compute_mesh_stats(F, set.V).bounds);
    bvh.build();
    // Other queries: every point, then every point moved a little, then one
    // far away (the root's bounds prune it at once for a finite radius).
    const uint32_t n = uint32_t(set.V.cols());
    MatrixXf Q(3, 2 * n + 1), QN(3, 2 * n + 1);
    const float spacing = bvh.diskRadius > 0.0f ? bvh.diskRadius / 3.0f : 1.0f;
    for (uint32_t i = 0; i < n; ++i) {
      Q.col(i) = set.V.col(i);
      Q.col(n + i) = Vector3f(set.V.col(i)) + spacing * Vector3f(jitter(rng), jitter(rng), jitter(rng));
      QN.col(i) = QN.col(n + i) = set.N.col(i);
    }
    Q.col(2 * n) = Vector3f(100.0f, 100.0f, 100.0f);
    QN.col(2 * n) = Vector3f::UnitZ();
    for (const bool own : {true, false}) {
      const MatrixXf& points = own ? set.V : Q;
      const MatrixXf& normalsOf = own ? set.N : QN;
      const uint32_t count = uint32_t(points.cols());
      for (uint32_t k : {1u, 4u, 10u, 40u}) {
        for (const float start : {3.0f * bvh.diskRadius, std::numeric_limits<float>::infinity()}) {
          for (const bool self : {false, true}) {
            for (const bool normals : {false, true}) {
              // A range from past the start to the end.
              const uint32_t begin = std::min(count - 1, 3u);
              List lists(size_t(count - begin) * k);
              std::vector<uint32_t> sizes(count - begin);
              std::vector<float> radii(count - begin);
              bvh.findKNearestBatch(points, normals ? &normalsOf : nullptr, begin, count, k, start, lists.data(),
                                    sizes.data(), radii.data(), 30.0f, self);
              for (uint32_t i = begin; i < count; ++i) {
                float r = start;
                List list;
                if (normals) bvh.findKNearest(points.col(i), normalsOf.col(i), k, r, list, 30.0f, self);
                else bvh.findKNearest(points.col(i), k, r, list, self);
                std::sort(list.begin(), list.end(), byDistanceThenIndex);
                const size_t q = i - begin;
                List batch(lists.begin() + q * k, lists.begin() + q * k + sizes[q]);
                std::sort(batch.begin(), batch.end(), byDistanceThenIndex);
                ASSERT_EQ(batch, list)
                    << "own " << own << " k " << k << " query " << i << " self " << self << " normals " << normals;
                ASSERT_EQ(std::bit_cast<uint32_t>(radii[q]), std::bit_cast<uint32_t>(r)) << "query " << i;
              }
            }
          }
        }
      }
    }
  }
}

// A range beyond the query points or their normals is refused; an empty one
// writes nothing.
TEST(Bvh, KNearestBatchRefusesRangesBeyondTheQueries) {
  const MatrixXf V = remesher_test::spherePoints(100, 0.0f, 1);
  const MatrixXf N = V;
  const MatrixXu F;
  BVH bvh(&F, &V, &N, compute_mesh_stats(F, V).bounds);
  bvh.build();
  List lists(101 * 4, {-1.0f, 7u});
  std::vector<uint32_t> sizes(101, 7u);
  std::vector<float> radii(101, -1.0f);
  EXPECT_THROW(bvh.findKNearestBatch(V, nullptr, 0, 101, 4, 1.0f, lists.data(), sizes.data(), radii.data()),
               std::invalid_argument);
  EXPECT_THROW(bvh.findKNearestBatch(V, nullptr, 60, 50, 4, 1.0f, lists.data(), sizes.data(), radii.data()),
               std::invalid_argument);
  const MatrixXf shortNormals = N.leftCols(50);
  EXPECT_THROW(bvh.findKNearestBatch(V, &shortNormals, 40, 60, 4, 1.0f, lists.data(), sizes.data(), radii.data()),
               std::invalid_argument);
  bvh.findKNearestBatch(V, &N, 20, 20, 4, 1.0f, lists.data(), sizes.data(), radii.data());
  EXPECT_EQ(sizes[0], 7u);
  EXPECT_EQ(radii[0], -1.0f);
}
