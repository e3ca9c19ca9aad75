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
#include <cmath>
#include <random>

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

// Both k-nearest queries return exactly the reference's list (members, order
// and the radius) on a grid full of equal distances and on a sphere whose
// normals half point inwards, for k below and above 32 (up to 32 candidates
// are held on the call stack, more in the list itself), with and without the
// candidates at distance 0.
TEST(Bvh, KNearestListsFollowTheWalkAndHeapOrder) {
  MatrixXf grid(3, 400);
  for (int i = 0; i < 400; ++i) grid.col(i) = Vector3f(0.5f * float(i % 20), 0.5f * float(i / 20), 0.0f);
  MatrixXf gridNormals = Vector3f::UnitZ().replicate(1, 400);
  const MatrixXf sphere = remesher_test::spherePoints(3000, 0.002f, 7);
  MatrixXf sphereNormals = sphere;
  for (Eigen::Index i = 0; i < sphere.cols(); i += 2) sphereNormals.col(i) = -sphere.col(i);
  struct Case {
    const char* name;
    const MatrixXf* V;
    const MatrixXf* N;
  };
  const MatrixXu F;
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
  for (const Case& c : {Case{"grid", &grid, &gridNormals}, Case{"sphere", &sphere, &sphereNormals}}) {
    SCOPED_TRACE(c.name);
    BVH bvh(&F, c.V, c.N, compute_mesh_stats(F, *c.V).bounds);
    bvh.build();
    const float spacing = bvh.diskRadius / 3.0f;
    for (uint32_t k : {1u, 4u, 8u, 10u, 25u, 40u}) {
      for (uint32_t i = 0; i < uint32_t(c.V->cols()); i += 3) {
        // On the point itself, and off it (then no candidate is at distance 0).
        Vector3f p = c.V->col(i);
        if (i % 2) {
          const float dx = jitter(rng);
          const float dy = jitter(rng);
          p += spacing * Vector3f(dx, dy, 0.0f);
        }
        const Vector3f n = c.N->col(i);
        for (const float start : {3.0f * bvh.diskRadius, std::numeric_limits<float>::infinity()}) {
          for (const bool self : {false, true}) {
            float r = start, rRef = start;
            List list;
            bvh.findKNearest(p, k, r, list, self);
            ASSERT_EQ(list, referenceKNearest(bvh, *c.V, *c.N, p, nullptr, k, rRef, 90.0f, self))
                << "k " << k << " point " << i << " self " << self;
            ASSERT_EQ(r, rRef);
            r = rRef = start;
            bvh.findKNearest(p, n, k, r, list, 30.0f, self);
            ASSERT_EQ(list, referenceKNearest(bvh, *c.V, *c.N, p, &n, k, rRef, 30.0f, self))
                << "k " << k << " point " << i << " self " << self;
            ASSERT_EQ(r, rRef);
          }
        }
      }
    }
  }
}
