// The remesher's own synchronisation on plain threads, where the thread
// sanitizer sees every access: the ticket lock's mutual exclusion and arrival
// order, the lock-free disjoint sets, and the hand-over between the owner
// and the solver thread (run with one worker, so the solver's writes happen
// on its own thread).
#include "remesher/DisjointSets.h"
#include "remesher/Optimizer.h"
#include "remesher/OutgoingEdges.h"

#include "MeshGenerators.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <chrono>
#include <mutex>
#include <thread>

using namespace instantMeshes;

TEST(ThreadStress, TicketLockExcludesAndServesInArrivalOrder) {
  TicketLock lock;
  uint64_t counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        std::lock_guard<TicketLock> guard(lock);
        ++counter;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 12000u);

  // While the lock is held, A arrives before B: A is served first.
  std::vector<char> order;
  lock.lock();
  std::thread a([&] { std::lock_guard<TicketLock> g(lock); order.push_back('A'); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::thread b([&] { std::lock_guard<TicketLock> g(lock); order.push_back('B'); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  lock.unlock();
  a.join();
  b.join();
  EXPECT_EQ(order, (std::vector<char>{'A', 'B'}));
}

TEST(ThreadStress, DisjointSetsUnderConcurrentUnions) {
  constexpr uint32_t n = 20000;
  UnionFind sets(n);
  std::vector<std::thread> threads;
  // Every thread unites i with i + 2 over its own stripe, then all unite the
  // two parity chains once: one set of evens, one of odds.
  for (uint32_t t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (uint32_t i = t; i + 2 < n; i += 4) sets.unite(i, i + 2);
      for (uint32_t i = t + 4; i + 2 < n; i += 4) sets.unite(i + 2, i);
    });
  for (auto& t : threads) t.join();
  for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(sets.find(i), sets.find(i % 2));
  EXPECT_NE(sets.find(0), sets.find(1));
}

TEST(ThreadStress, OwnerReadsBetweenSolverIterations) {
  const int saved = nprocs;
  nprocs = 1;
  MultiResolutionHierarchy h;
  remesher_test::fillLevel0(h, remesher_test::grid(12), 1.0f);
  h.build(true);
  h.resetSolution();
  {
    Optimizer opt(h);
    opt.rosy = 4;
    opt.posy = 4;
    for (int round = 0; round < 3; ++round) {
      opt.optimizeOrientations(0);
      opt.notify();
      for (int reads = 0; reads < 20; ++reads) {
        std::lock_guard<TicketLock> guard(h.accessLock);
        float sum = h.Q[0].sum();
        (void)sum;
      }
      opt.optimizePositions(-1);
      opt.notify();
      opt.wait();
      EXPECT_FALSE(opt.positionsRequested);
    }
    opt.shutdown();
  }
  nprocs = saved;
}

TEST(ThreadStress, OutgoingEdgeTableTakesConcurrentCountsAndInserts) {
  // Many threads count edges of a few shared start vertices at once, then
  // place them by the ranks they were given: every edge must land once, in
  // its own vertex's slots.
  constexpr uint32_t kThreads = 6, kPerThread = 400, kVertices = 3;
  OutgoingEdgeTable table(kVertices);
  std::vector<uint32_t> rank(kThreads * kPerThread);
  auto onThreads = [&](auto body) {
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (uint32_t k = 0; k < kPerThread; ++k) body(t * kPerThread + k);
      });
    for (auto& t : threads) t.join();
  };
  onThreads([&](uint32_t e) { rank[e] = table.count(e % kVertices); });
  table.finishCounting();
  onThreads([&](uint32_t e) { table.insert(e % kVertices, rank[e], e % kVertices, e); });
  std::vector<int> seen(rank.size(), 0);
  for (uint32_t v = 0; v < kVertices; ++v) {
    EXPECT_EQ(size_t(table.end(v) - table.begin(v)), size_t(kThreads * kPerThread / kVertices));
    for (const OutSlot* s = table.begin(v); s != table.end(v); ++s) {
      EXPECT_EQ(s->end, v);
      EXPECT_EQ(s->edge % kVertices, v);
      seen[s->edge]++;
    }
  }
  for (int s : seen) ASSERT_EQ(s, 1);
}

// A full orientation and position solve of the 20 k icosphere with the
// background solver on a 4-thread arena (nprocs 4), the build in one too.
// Under the thread sanitizer, which runs the task scheduler's parallel loops
// hundreds of times slower, the level-3 icosphere (642 vertices) is solved.
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitized = true;
#else
constexpr bool kThreadSanitized = false;
#endif

TEST(ThreadStress, FullSolveOnAFourThreadArena) {
  const int saved = nprocs;
  nprocs = 4;
  MultiResolutionHierarchy h;
  remesher_test::fillLevel0(
      h, kThreadSanitized ? remesher_test::icosphere(3u) : remesher_test::icosphere(remesher_test::Size::Small), 0.05f);
  tbb::task_arena arena(4);
  arena.execute([&] {
    h.build(true);
    h.resetSolution();
    Optimizer opt(h);
    opt.rosy = 4;
    opt.posy = 4;
    opt.optimizeOrientations(-1);
    opt.notify();
    opt.wait();
    opt.optimizePositions(-1);
    opt.notify();
    opt.wait();
    opt.shutdown();
  });
  nprocs = saved;
  EXPECT_TRUE(h.frozenQ);
  EXPECT_TRUE(h.Q[0].allFinite());
  EXPECT_TRUE(h.O[0].allFinite());
}
