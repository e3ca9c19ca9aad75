#include "remesher/ExtractGraph.h"

#include "remesher/Atomics.h"
#include "remesher/Compat.h"
#include "remesher/DisjointSets.h"
#include "remesher/Hierarchy.h"
#include "remesher/KeySort.h"

#include <tbb/blocked_range.h>
#include <tbb/concurrent_vector.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <vector>

namespace instantMeshes {
namespace graph {
namespace {

struct WeightedEdgeComparator {
  bool operator()(const CollapseCandidate& a, const CollapseCandidate& b) const { return floatLess(a.error, b.error); }
};

template <typename Body>
void forRange(uint32_t n, Body&& body) {
  tbb::parallel_for(tbb::blocked_range<uint32_t>(0u, n, 1024),
                    [&](const tbb::blocked_range<uint32_t>& r) { body(r.begin(), r.end()); });
}

} // namespace

void scanLinks(const MultiResolutionHierarchy& h, int rosy, int posy, UnionFind& uf, OutputGraph& adj,
               std::vector<CollapseCandidate>& candidates, bool deterministic) {
  const uint32_t n = uint32_t(h.V[0].cols());
  const float scale = h.scale, inv = 1.0f / scale;
  auto orientation = rosy == 4 ? compat_orientation_extrinsic_4
                     : rosy == 2 ? compat_orientation_extrinsic_2
                                 : compat_orientation_extrinsic_6;
  auto position = posy == 4 ? compat_position_extrinsic_index_4 : compat_position_extrinsic_index_3;
  const MatrixXf &V = h.V[0], &N = h.N[0], &Q = h.Q[0], &O = h.O[0];
  const AdjacencyMatrix& graph = h.adj[0];

  // What the link i -> j (j >= i) becomes: nothing, an edge of the output
  // graph, or a collapse candidate with its error.
  enum Kind : uint8_t { Skip, Edge, Collapse };
  auto classify = [&](uint32_t i, uint32_t j, float& error) {
    const auto q = orientation(Q.col(i), N.col(i), Q.col(j), N.col(j));
    error = 0.0f;
    const auto ab = position(V.col(i), N.col(i), q.first, O.col(i), V.col(j), N.col(j), q.second, O.col(j), scale,
                             inv, &error);
    const int dx = std::abs(ab.first.x() - ab.second.x()), dy = std::abs(ab.first.y() - ab.second.y());
    if (std::max(dx, dy) > 1 || (dx == 1 && dy == 1 && posy == 4)) return Skip;
    return dx + dy > 0 ? Edge : Collapse;
  };

  if (deterministic) {
    // The links are judged in parallel, one record per link of the block;
    // the edges and candidates are then appended in vertex and link order,
    // as a serial scan appends them. The judging also counts the edges of
    // every vertex and the candidates, so that the lists have their room
    // before the serial appends.
    const uint64_t links = graph.linkCount();
    std::vector<uint8_t> kinds(links, Skip);
    std::vector<float> errors(links, 0.0f);
    std::vector<std::atomic<uint32_t>> degree(n);
    std::atomic<size_t> collapses{0};
    const Link* first = n > 0 ? graph[0] : nullptr;
    tbb::parallel_for(tbb::blocked_range<uint32_t>(0u, n, 1024), [&](const tbb::blocked_range<uint32_t>& r) {
      size_t found = 0;
      for (uint32_t i = r.begin(); i < r.end(); ++i)
        for (const Link* link = graph[i]; link != graph[i + 1]; ++link) {
          const uint32_t j = link->id;
          if (j < i) continue;
          const size_t e = size_t(link - first);
          const Kind kind = classify(i, j, errors[e]);
          kinds[e] = kind;
          if (kind == Edge) {
            degree[i].fetch_add(1, std::memory_order_relaxed);
            degree[j].fetch_add(1, std::memory_order_relaxed);
          }
          found += kind == Collapse;
        }
      collapses.fetch_add(found, std::memory_order_relaxed);
    });
    tbb::parallel_for(tbb::blocked_range<uint32_t>(0u, n, 1024), [&](const tbb::blocked_range<uint32_t>& r) {
      for (uint32_t i = r.begin(); i < r.end(); ++i)
        adj[i].reserve(adj[i].size() + degree[i].load(std::memory_order_relaxed));
    });
    candidates.clear();
    candidates.reserve(collapses.load());
    for (uint32_t i = 0; i < n; ++i)
      for (const Link* link = graph[i]; link != graph[i + 1]; ++link) {
        const size_t e = size_t(link - first);
        const uint32_t j = link->id;
        if (kinds[e] == Edge) {
          adj[i].emplace_back(j);
          adj[j].emplace_back(i);
        } else if (kinds[e] == Collapse) {
          candidates.push_back({i, j, errors[e]});
        }
      }
    return;
  }

  tbb::concurrent_vector<CollapseCandidate> store;
  const int32_t reservation = int32_t(2.5f * float(n));
  if (reservation > 0) store.reserve(size_t(reservation));

  forRange(n, [&](uint32_t begin, uint32_t end) {
    for (uint32_t i = begin; i < end; ++i) {
      uf.lock(i);
      for (const Link* link = graph[i]; link != graph[i + 1]; ++link) {
        const uint32_t j = link->id;
        if (j < i) continue;
        float error;
        const Kind kind = classify(i, j, error);
        if (kind == Edge) {
          // j > i here (a self-link has offset 0), so locks go in ascending order.
          uf.lock(j);
          adj[i].emplace_back(j);
          adj[j].emplace_back(i);
          uf.unlock(j);
        } else if (kind == Collapse) {
          store.push_back({i, j, error});
        }
      }
      uf.unlock(i);
    }
  });
  candidates.assign(store.begin(), store.end());
}

// Joins the clusters of the roots rx and ry, whose neighbour lists then
// become one list (the neighbouring clusters of both, ascending and once
// each), unless rx lists ry as a neighbour: adjacent clusters are refused
// (false, nothing changed). find maps a vertex to its root. The lists are
// short, so a sorted scratch vector does this without a node allocation per
// entry. The absorbed list keeps its storage unless trim is set; then both
// lists are trimmed before the join, which releases a locked pair's locks:
// afterwards another thread may already hold the joined cluster.
template <typename Find>
bool joinClusters(UnionFind& uf, OutputGraph& adj, std::vector<uint16_t>& counts, uint32_t rx, uint32_t ry,
                  std::vector<uint32_t>& merged, Find&& find, bool trim) {
  merged.clear();
  for (const TaggedLink& e : adj[rx]) {
    const uint32_t r = find(e.id);
    if (r == ry) return false;
    merged.push_back(r);
  }
  for (const TaggedLink& e : adj[ry]) merged.push_back(find(e.id));
  std::sort(merged.begin(), merged.end());
  merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
  const uint64_t rankX = UnionFind::rankOf(uf.rawWord(rx)), rankY = UnionFind::rankOf(uf.rawWord(ry));
  const uint32_t root = (rankX > rankY || (rankX == rankY && rx < ry)) ? rx : ry;
  std::vector<TaggedLink>& absorbed = adj[root == rx ? ry : rx];
  absorbed.clear();
  std::vector<TaggedLink>& list = adj[root];
  list.clear();
  list.reserve(merged.size());
  for (uint32_t m : merged) list.emplace_back(m);
  if (trim) {
    absorbed.shrink_to_fit();
    list.shrink_to_fit();
  }
  counts[root] = uint16_t(counts[rx] + counts[ry] + 1);
  uf.uniteLocked(rx, ry);
  return true;
}

void mergeCandidate(UnionFind& uf, OutputGraph& adj, std::vector<uint16_t>& counts, const CollapseCandidate& c) {
  uint32_t u = c.first, v = c.second;
  for (;;) {
    const uint32_t x = std::min(u, v), y = std::max(u, v);
    const uint32_t rx = uf.find(x);
    if (!uf.try_lock(rx)) {
      u = rx;
      v = y;
      continue;
    }
    const uint32_t ry = uf.find(y);
    if (!uf.try_lock(ry)) {
      uf.unlock(rx);
      if (ry == rx) return; // already one cluster
      u = rx;
      v = ry;
      continue;
    }
    thread_local std::vector<uint32_t> merged;
    if (!joinClusters(uf, adj, counts, rx, ry, merged, [&](uint32_t id) { return uf.find(id); }, true)) {
      uf.unlock(rx);
      uf.unlock(ry);
    }
    return;
  }
}

// The same merge for a forest no other thread uses meanwhile (no locks, plain
// path halving). The absorbed list keeps its storage until the lists are
// compacted: freeing it here would cost more than the merge.
void mergeCandidateUnshared(UnionFind& uf, OutputGraph& adj, std::vector<uint16_t>& counts,
                            const CollapseCandidate& c, std::vector<uint32_t>& merged) {
  const uint32_t rx = uf.findUnshared(std::min(c.first, c.second));
  const uint32_t ry = uf.findUnshared(std::max(c.first, c.second));
  if (rx == ry) return; // already one cluster
  joinClusters(uf, adj, counts, rx, ry, merged, [&](uint32_t id) { return uf.findUnshared(id); }, false);
}

void mergeClusters(UnionFind& uf, OutputGraph& adj, std::vector<uint16_t>& counts,
                   std::vector<CollapseCandidate>& candidates, bool deterministic) {
  if (deterministic) stable_sort_by_key(candidates, [](const CollapseCandidate& c) { return ascendingKey(c.error); });
  else tbb::parallel_sort(candidates.begin(), candidates.end(), WeightedEdgeComparator());

  if (deterministic) {
    std::vector<uint32_t> merged;
    // The candidates come in error order, so their vertices are scattered:
    // the words of later candidates, then the lists and counts of their
    // roots are fetched ahead.
    const size_t count = candidates.size();
    for (size_t k = 0; k < count; ++k) {
      if (k + 16 < count) {
        uf.prefetch(candidates[k + 16].first);
        uf.prefetch(candidates[k + 16].second);
      }
      if (k + 8 < count)
        for (uint32_t v : {candidates[k + 8].first, candidates[k + 8].second}) {
          const uint32_t r = uf.peekRoot(v);
          __builtin_prefetch(&adj[r]);
          __builtin_prefetch(&counts[r]);
        }
      if (k + 4 < count)
        for (uint32_t v : {candidates[k + 4].first, candidates[k + 4].second})
          __builtin_prefetch(adj[uf.peekRoot(v)].data());
      mergeCandidateUnshared(uf, adj, counts, candidates[k], merged);
    }
    return;
  }
  // Steps take their candidates through one counter, so they are taken in
  // sorted order whichever thread runs the step.
  std::atomic<uint32_t> next{0};
  forRange(uint32_t(candidates.size()), [&](uint32_t begin, uint32_t end) {
    for (uint32_t step = begin; step < end; ++step) mergeCandidate(uf, adj, counts, candidates[next.fetch_add(1)]);
  });
}

void buildOutputVertices(const MultiResolutionHierarchy& h, UnionFind& uf, OutputGraph& adj,
                         std::vector<uint16_t>& counts, MatrixXf& O_out, MatrixXf& N_out,
                         const std::set<uint32_t>& creases_in, std::set<uint32_t>& creases_out, bool deterministic,
                         bool remove_spurious_vertices) {
  const uint32_t n = uint32_t(adj.size());
  const float inv = 1.0f / h.scale;
  // Output number of each kept cluster root, INVALID for every other vertex.
  std::vector<uint32_t> vertexMap(n, INVALID);
  auto outputOf = [&](uint32_t root) {
    const uint32_t k = vertexMap[root];
    if (k == INVALID) throw std::out_of_range("extract_graph: link to a cluster without output vertex");
    return k;
  };
  uint32_t m = 0;
  float total = 0.0f;
  for (uint32_t i = 0; i < n; ++i) {
    if (adj[i].empty()) continue;
    if (i != m) {
      std::swap(adj[i], adj[m]);
      std::swap(counts[i], counts[m]);
    }
    vertexMap[i] = m;
    total += float(counts[m]);
    ++m;
  }
  adj.resize(m);
  adj.shrink_to_fit();

  tbb::parallel_for(tbb::blocked_range<uint32_t>(0u, m, 1024), [&](const tbb::blocked_range<uint32_t>& r) {
    for (uint32_t k = r.begin(); k < r.end(); ++k) {
      std::set<uint32_t> ids;
      for (const TaggedLink& e : adj[k]) ids.insert(outputOf(uf.find(e.id)));
      std::vector<TaggedLink> relabelled;
      relabelled.reserve(ids.size());
      for (uint32_t id : ids) relabelled.emplace_back(id);
      adj[k] = std::move(relabelled);
    }
  });

  if (remove_spurious_vertices && m > 0) {
    const float t = (total / float(m)) / 10.0f;
    for (uint32_t k = 0; k < m; ++k) {
      if (float(counts[k]) > t) continue;
      for (const TaggedLink& e : adj[k]) {
        if (e.id == k) continue;
        auto& other = adj[e.id];
        other.erase(std::remove_if(other.begin(), other.end(), [&](const TaggedLink& x) { return x.id == k; }),
                    other.end());
      }
      adj[k].clear();
    }
  }

  O_out.setZero(3, m);
  N_out.setZero(3, m);
  creases_out.clear();
  for (uint32_t v : creases_in) {
    if (v >= n) continue;
    const uint32_t k = vertexMap[uf.find(v)];
    if (k != INVALID) creases_out.insert(k);
  }
  std::vector<float> W(m, 0.0f);
  const MatrixXf &V = h.V[0], &N = h.N[0], &O = h.O[0];
  const VectorXf* COw = h.COw.empty() ? nullptr : &h.COw[0];
  if (COw && COw->size() == 0) COw = nullptr;
  auto weightOf = [&](uint32_t i) {
    const float d2 = (O.col(i) - V.col(i)).squaredNorm();
    return std::exp(((d2 * inv) * inv) * -9.0f);
  };
  if (deterministic) {
    // One thread sums in vertex order, with plain additions.
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t k = vertexMap[uf.findUnshared(i)];
      if (k == INVALID) continue;
      const float w = weightOf(i);
      if (COw && (*COw)[i] != 0.0f) creases_out.insert(k);
      for (int c = 0; c < 3; ++c) {
        O_out(c, k) += w * O(c, i);
        N_out(c, k) += w * N(c, i);
      }
      W[k] += w;
    }
  } else {
    std::atomic<uint8_t> creaseLock{0};
    forRange(n, [&](uint32_t begin, uint32_t end) {
      for (uint32_t i = begin; i < end; ++i) {
        const uint32_t k = vertexMap[uf.find(i)];
        if (k == INVALID) continue;
        const float w = weightOf(i);
        if (COw && (*COw)[i] != 0.0f) {
          spinLock(creaseLock);
          creases_out.insert(k);
          spinUnlock(creaseLock);
        }
        for (int c = 0; c < 3; ++c) {
          atomicAdd(O_out(c, k), w * O(c, i));
          atomicAdd(N_out(c, k), w * N(c, i));
        }
        atomicAdd(W[k], w);
      }
    });
  }
  for (uint32_t k = 0; k < m; ++k) {
    if (W[k] == 0.0f) continue;
    O_out.col(k) /= W[k];
    const float len2 = N_out.col(k).squaredNorm();
    if (len2 > 0.0f) N_out.col(k) /= std::sqrt(len2);
  }
}

} // namespace graph

void extract_graph(const MultiResolutionHierarchy& hierarchy, bool /*extrinsic*/, int rosy, int posy,
                   OutputGraph& adj_out, MatrixXf& O_out, MatrixXf& N_out, const std::set<uint32_t>& creases_in,
                   std::set<uint32_t>& creases_out, bool deterministic, bool remove_spurious_vertices,
                   bool remove_unnecessary_edges, bool /*reserved*/) {
  const uint32_t n = uint32_t(hierarchy.V[0].cols());
  adj_out.clear();
  adj_out.resize(n);
  {
    UnionFind uf(n);
    std::vector<uint16_t> counts(n, 0);
    std::vector<CollapseCandidate> candidates;
    graph::scanLinks(hierarchy, rosy, posy, uf, adj_out, candidates, deterministic);
    graph::mergeClusters(uf, adj_out, counts, candidates, deterministic);
    graph::buildOutputVertices(hierarchy, uf, adj_out, counts, O_out, N_out, creases_in, creases_out, deterministic,
                               remove_spurious_vertices);
  }
  if (remove_unnecessary_edges) graph::cleanEdges(adj_out, O_out, N_out, creases_out, hierarchy.scale, posy);
  graph::orderNeighbours(adj_out, O_out, N_out);
}

} // namespace instantMeshes
