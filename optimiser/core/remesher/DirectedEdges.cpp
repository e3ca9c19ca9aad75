#include "remesher/DirectedEdges.h"

#include "remesher/OutgoingEdges.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace instantMeshes {

void build_dedge(const MatrixXu& F, const MatrixXf& V, VectorXu& V2E, VectorXu& E2E,
                 VectorXb& boundary, VectorXb& nonManifold, const ProgressCallback& progress,
                 bool quiet) {
  if (progress && !quiet) progress("Building directed edge data structure", 0.0f);
  const uint32_t deg = uint32_t(F.rows());
  const uint32_t faces = uint32_t(F.cols());
  const uint32_t nv = uint32_t(V.cols());
  const uint64_t edgeCount64 = uint64_t(deg) * faces;
  if (edgeCount64 >= INVALID) throw std::length_error("build_dedge: too many directed edges");
  const uint32_t edgeCount = uint32_t(edgeCount64);

  V2E.setConstant(nv, INVALID);
  std::vector<OutEdge> edges(edgeCount);
  auto prev = [deg](uint32_t e) { return (e % deg == 0) ? e + deg - 1 : e - 1; };

  // Pass 1: outgoing-edge lists.
  tbb::parallel_for(tbb::blocked_range<uint32_t>(0u, faces, 1024u), [&](const tbb::blocked_range<uint32_t>& r) {
    for (uint32_t f = r.begin(); f != r.end(); ++f) {
      for (uint32_t k = 0; k < deg; ++k) {
        const uint32_t a = F(k, f), b = F((k + 1) % deg, f);
        if (a >= nv || b >= nv)
          throw std::runtime_error("Mesh data contains an out-of-bounds vertex reference!");
        if (a == b) continue;
        const uint32_t e = deg * f + k;
        edges[e].end = b;
        appendEdge(std::atomic_ref<uint32_t>(V2E[a]), edges, e);
      }
    }
  });

  // Pass 2: opposite edges. A pair is written only when both directions have
  // exactly one candidate, so E2E stays a table of pairs.
  nonManifold.setConstant(nv, false);
  E2E.setConstant(edgeCount, INVALID);
  std::vector<std::atomic<uint8_t>> badVertex(nv);
  auto countTo = [&](uint32_t from, uint32_t to, uint32_t& match) {
    uint32_t count = 0;
    for (uint32_t o = V2E[from]; o != INVALID; o = edges[o].next.load(std::memory_order_relaxed)) {
      if (edges[o].end == to) {
        match = o;
        if (++count == 2) break;
      }
    }
    return count;
  };
  tbb::parallel_for(tbb::blocked_range<uint32_t>(0u, faces, 1024u), [&](const tbb::blocked_range<uint32_t>& r) {
    for (uint32_t f = r.begin(); f != r.end(); ++f) {
      for (uint32_t k = 0; k < deg; ++k) {
        const uint32_t a = F(k, f), b = F((k + 1) % deg, f);
        if (a == b) continue;
        const uint32_t e = deg * f + k;
        uint32_t o = INVALID, same = INVALID;
        const uint32_t opposite = countTo(b, a, o);
        if (opposite == 0) continue;
        const uint32_t parallel = countTo(a, b, same);
        if (opposite == 1 && parallel == 1) {
          if (e < o) { E2E[e] = o; E2E[o] = e; }
        } else {
          badVertex[a].store(1, std::memory_order_relaxed);
          badVertex[b].store(1, std::memory_order_relaxed);
        }
      }
    }
  });
  for (uint32_t v = 0; v < nv; ++v) nonManifold[v] = badVertex[v].load(std::memory_order_relaxed) != 0;

  // Pass 3: vertex classification, starting from the lowest-numbered
  // outgoing edge so that the result does not depend on the list order.
  boundary.setConstant(nv, false);
  tbb::parallel_for(tbb::blocked_range<uint32_t>(0u, nv, 1024u), [&](const tbb::blocked_range<uint32_t>& r) {
    for (uint32_t v = r.begin(); v != r.end(); ++v) {
      uint32_t e = V2E[v];
      if (e == INVALID) continue;
      if (nonManifold[v]) { V2E[v] = INVALID; continue; }
      for (uint32_t o = edges[e].next.load(std::memory_order_relaxed); o != INVALID;
           o = edges[o].next.load(std::memory_order_relaxed))
        e = std::min(e, o);
      const uint32_t start = e;
      uint32_t cur = start, smallest = start;
      for (;;) {
        const uint32_t opp = E2E[prev(cur)];
        if (opp == INVALID) { boundary[v] = true; V2E[v] = cur; break; }
        if (opp == start) { V2E[v] = smallest; break; }
        cur = opp;
        smallest = std::min(smallest, cur);
      }
    }
  });
}

} // namespace instantMeshes
