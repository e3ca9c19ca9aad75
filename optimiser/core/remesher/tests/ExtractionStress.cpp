// The extraction's lock-free pieces on plain threads, where the thread
// sanitizer sees every access: the union-find's lock bit in both of its
// protocols, the atomic float sums, the crease spin lock and the smoothing's
// vertex locks; and one whole remesh on a 4-thread arena.
#include "remesher/Atomics.h"
#include "remesher/DisjointSets.h"
#include "remesher/ExtractFaces.h"
#include "remesher/ExtractGraph.h"
#include "remesher/HvkRemesh.h"

#include "MeshGenerators.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

using namespace instantMeshes;

namespace {
#if defined(__SANITIZE_THREAD__)
constexpr int kRounds = 2000;
#else
constexpr int kRounds = 20000;
#endif

template <typename Body>
void onThreads(int count, Body&& body) {
  std::vector<std::thread> threads;
  for (int t = 0; t < count; ++t) threads.emplace_back([&, t] { body(t); });
  for (auto& t : threads) t.join();
}
} // namespace

TEST(ExtractionStress, AscendingLocksGuardBothListsOfALink) {
  // As in the link scan: lock i, then lock j > i while both lists change.
  const uint32_t n = 64;
  UnionFind uf(n);
  std::vector<uint32_t> touched(n, 0);
  onThreads(4, [&](int t) {
    std::mt19937 rng{uint32_t(t)};
    for (int r = 0; r < kRounds; ++r) {
      uint32_t i = rng() % n, j = rng() % n;
      if (i > j) std::swap(i, j);
      uf.lock(i);
      if (j != i) uf.lock(j);
      ++touched[i];
      if (j != i) ++touched[j];
      if (j != i) uf.unlock(j);
      uf.unlock(i);
    }
  });
  uint64_t total = 0;
  for (uint32_t c : touched) total += c;
  EXPECT_GT(total, uint64_t(4 * kRounds));
  for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(uf.rawWord(i) >> 63, 0u);
}

TEST(ExtractionStress, MergeStepsUnderContentionFormOneCluster) {
  // A chain of vertices without edges, candidates between neighbours taken
  // through one counter by four threads: every candidate merges, so the end
  // is a single cluster whose count is n - 1.
  const uint32_t n = kRounds / 4;
  UnionFind uf(n);
  OutputGraph adj(n);
  std::vector<uint16_t> counts(n, 0);
  std::vector<CollapseCandidate> candidates;
  for (uint32_t i = 0; i + 1 < n; ++i) candidates.push_back({i, i + 1, 0.0f});
  std::shuffle(candidates.begin(), candidates.end(), std::mt19937(3));
  std::atomic<uint32_t> next{0};
  onThreads(4, [&](int) {
    for (uint32_t k; (k = next.fetch_add(1)) < candidates.size();) graph::mergeCandidate(uf, adj, counts, candidates[k]);
  });
  const uint32_t root = uf.find(0);
  for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(uf.find(i), root);
  EXPECT_EQ(counts[root], uint16_t(n - 1));
  EXPECT_EQ(uf.rawWord(root) >> 63, 0u);
}

TEST(ExtractionStress, MergeStepsOfLinkedClustersUnderContention) {
  // The chain again, each vertex now linked to 16 vertices half the chain away,
  // and the candidates in chain order, so the four threads keep meeting at
  // the same clusters while the merges rebuild their neighbour lists. A
  // merge that would join linked clusters is refused, so which merges happen
  // depends on the order; but every merge adds its two counts and one to the
  // new root, so the roots' counts plus one sum to n, and every lock is
  // released at the end.
  const uint32_t n = kRounds / 4;
  for (int repeat = 0; repeat < 10; ++repeat) {
    UnionFind uf(n);
    OutputGraph adj(n);
    for (uint32_t i = 0; i < n; ++i)
      for (uint32_t k = 0; k < 16; ++k) adj[i].emplace_back((i + n / 2 + 3 * k) % n);
    std::vector<uint16_t> counts(n, 0);
    std::vector<CollapseCandidate> candidates;
    for (uint32_t i = 0; i + 1 < n; ++i) candidates.push_back({i, i + 1, 0.0f});
    std::atomic<uint32_t> next{0};
    onThreads(4, [&](int) {
      for (uint32_t k; (k = next.fetch_add(1)) < candidates.size();)
        graph::mergeCandidate(uf, adj, counts, candidates[k]);
    });
    uint64_t clustered = 0;
    for (uint32_t i = 0; i < n; ++i) {
      ASSERT_EQ(uf.rawWord(i) >> 63, 0u) << i;
      if (uf.find(i) == i) clustered += counts[i] + 1u;
    }
    EXPECT_EQ(clustered, n);
  }
}

TEST(ExtractionStress, AtomicSumsAndTheCreaseLock) {
  float sum = 0.0f;
  std::set<uint32_t> creases;
  std::atomic<uint8_t> lock{0};
  onThreads(4, [&](int t) {
    for (int r = 0; r < kRounds; ++r) {
      atomicAdd(sum, 1.0f);
      spinLock(lock);
      creases.insert(uint32_t(t * kRounds + r) % 1000);
      spinUnlock(lock);
    }
  });
  EXPECT_EQ(sum, float(4 * kRounds)); // exact below 2^24
  EXPECT_EQ(creases.size(), 1000u);
}

TEST(ExtractionStress, SmoothingVertexLocks) {
  const uint32_t n = 50;
  std::vector<std::vector<uint32_t>> sets(n);
  std::vector<std::atomic<uint8_t>> locks(n);
  onThreads(4, [&](int t) {
    std::mt19937 rng{uint32_t(t + 10)};
    for (int r = 0; r < kRounds; ++r) smoothing::addNeighbourEdge(sets, locks, rng() % n, rng() % n);
  });
  for (uint32_t i = 0; i < n; ++i) {
    EXPECT_TRUE(std::is_sorted(sets[i].begin(), sets[i].end()));
    for (uint32_t j : sets[i]) EXPECT_TRUE(std::binary_search(sets[j].begin(), sets[j].end(), i));
  }
}

TEST(ExtractionStress, WholeRemeshOnAFourThreadArena) {
  // The 20 k icosphere; under the thread sanitizer the level-3 one.
#if defined(__SANITIZE_THREAD__)
  const remesher_test::Mesh mesh = remesher_test::icosphere(3u);
#else
  const remesher_test::Mesh mesh = remesher_test::icosphere(remesher_test::Size::Small);
#endif
  const int saved = nprocs;
  nprocs = 4;
  std::vector<uint32_t> indices(mesh.F.data(), mesh.F.data() + mesh.F.size());
  std::vector<double> positions(mesh.V.data(), mesh.V.data() + mesh.V.size());
  HVK_RemeshParams params;
  hvk_initRemeshParams(&params);
  // Under the thread sanitizer a target coarse enough that the input needs
  // no subdivision, so that the solve stays the size of the solver's own test.
#if defined(__SANITIZE_THREAD__)
  params.faceCount = 100;
#else
  params.faceCount = 500;
#endif
  double* p = nullptr;
  uint32_t *i = nullptr, *ids = nullptr, np = 0, ni = 0, nids = 0;
  EXPECT_TRUE(hvk_remesh(indices.data(), indices.size(), positions.data(), positions.size(), &p, &np, &i, &ni, &ids,
                         &nids, &params));
  nprocs = saved;
  EXPECT_GT(ni, 0u);
  EXPECT_EQ(nids * 3, ni);
  hvk_freeRemeshBuffers(i, p, ids);
}
