#include "remesher/DirectedEdges.h"

#include "remesher/OutgoingEdges.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <vector>

namespace instantMeshes {

namespace {

// Passes 1 and 2: the outgoing edges of every vertex, then E2E and
// nonManifold from them. Returns the table for the vertex classification.
OutgoingEdgeTable pairOppositeEdges(const MatrixXu& F, uint32_t nv, VectorXu& E2E, VectorXb& nonManifold) {
  const uint32_t deg = uint32_t(F.rows());
  const uint32_t faces = uint32_t(F.cols());
  const uint64_t edgeCount64 = uint64_t(deg) * faces;
  if (edgeCount64 >= INVALID) throw std::length_error("build_dedge: too many directed edges");
  const uint32_t edgeCount = uint32_t(edgeCount64);

  // Pass 1: the outgoing edges of every vertex, counted (each edge keeps its
  // rank among its start vertex's edges) and then placed. A degenerate edge
  // (a == b) joins no vertex's edges.
  OutgoingEdgeTable out(nv);
  std::vector<uint32_t> rank(edgeCount);
  tbb::parallel_for(tbb::blocked_range<uint32_t>(0u, faces, 1024u), [&](const tbb::blocked_range<uint32_t>& r) {
    for (uint32_t f = r.begin(); f != r.end(); ++f) {
      for (uint32_t k = 0; k < deg; ++k) {
        const uint32_t a = F(k, f), b = F((k + 1) % deg, f);
        if (a >= nv || b >= nv)
          throw std::runtime_error("Mesh data contains an out-of-bounds vertex reference!");
        if (a != b) rank[deg * f + k] = out.count(a);
        if (f + 8 < r.end()) out.prefetch(F(k, f + 8));
      }
    }
  });
  out.finishCounting();
  tbb::parallel_for(tbb::blocked_range<uint32_t>(0u, faces, 1024u), [&](const tbb::blocked_range<uint32_t>& r) {
    for (uint32_t f = r.begin(); f != r.end(); ++f) {
      for (uint32_t k = 0; k < deg; ++k) {
        const uint32_t a = F(k, f), b = F((k + 1) % deg, f), e = deg * f + k;
        if (a != b) out.insert(a, rank[e], b, e);
      }
    }
  });
  std::vector<uint32_t>().swap(rank);

  // Pass 2: opposite edges, by start vertex. Edge e from a to b is paired
  // only when b has exactly one edge back to a and a exactly one edge to b,
  // so E2E stays a table of pairs; each entry is written by its own edge.
  nonManifold.setConstant(nv, false);
  E2E.setConstant(edgeCount, INVALID);
  std::vector<std::atomic<uint8_t>> badVertex(nv);
  auto countTo = [&](uint32_t from, uint32_t to, uint32_t& match) {
    uint32_t count = 0;
    for (const OutSlot* s = out.begin(from); s != out.end(from); ++s) {
      if (s->end == to) {
        match = s->edge;
        if (++count == 2) break;
      }
    }
    return count;
  };
  tbb::parallel_for(tbb::blocked_range<uint32_t>(0u, nv, 1024u), [&](const tbb::blocked_range<uint32_t>& r) {
    for (uint32_t a = r.begin(); a != r.end(); ++a) {
      // The E2E entries written here are scattered over the faces: ask for
      // those of a later vertex early.
      if (a + 4 < r.end())
        for (const OutSlot* s = out.begin(a + 4); s != out.end(a + 4); ++s) __builtin_prefetch(&E2E[s->edge], 1);
      for (const OutSlot* s = out.begin(a); s != out.end(a); ++s) {
        const uint32_t b = s->end;
        uint32_t o = INVALID, same = INVALID;
        const uint32_t opposite = countTo(b, a, o);
        if (opposite == 0) continue;
        const uint32_t parallel = countTo(a, b, same);
        if (opposite == 1 && parallel == 1) {
          E2E[s->edge] = o;
        } else {
          badVertex[a].store(1, std::memory_order_relaxed);
          badVertex[b].store(1, std::memory_order_relaxed);
        }
      }
    }
  });
  for (uint32_t v = 0; v < nv; ++v) nonManifold[v] = badVertex[v].load(std::memory_order_relaxed) != 0;
  return out;
}

} // namespace

namespace {

// build_opposite_edges for faces of `Deg` corners (0: of F.rows() corners);
// a fixed degree turns the corner arithmetic into constants.
template <uint32_t Deg>
void pairEdgesByLowerEnd(const MatrixXu& F, uint32_t nv, VectorXu& E2E, VectorXb& nonManifold) {
  const uint32_t deg = Deg ? Deg : uint32_t(F.rows());
  const uint32_t* const corners = F.data();
  const uint32_t faces = uint32_t(F.cols());
  const uint64_t edgeCount64 = uint64_t(deg) * faces;
  if (edgeCount64 >= INVALID) throw std::length_error("build_dedge: too many directed edges");
  const uint32_t edgeCount = uint32_t(edgeCount64);

  // Every non-degenerate edge is filed once, under the lower of its two end
  // vertices, so that an edge and all its candidate opposites meet in one
  // place. The filing goes in two steps that each touch memory in a cache-
  // friendly way: first into blocks of consecutive lower vertices (a few
  // thousand write streams, in edge order), then inside each block, which
  // fits in cache, by vertex.
  struct Filed {
    uint32_t other; // the higher end
    uint32_t edge;
    uint32_t place; // lower end within its block * 2, + 1 when the edge runs from the lower end
  };
  uint32_t shift = 8;
  while ((uint64_t(nv) >> shift) > 2048) ++shift;
  const uint32_t blocks = (nv >> shift) + 1;
  // Faces in chunks, each counted and filed by one task: a chunk's entries
  // of a block follow those of the chunks before it, so every block holds
  // its edges in edge order, as one pass over the faces would file them.
  const uint32_t chunkFaces = std::max<uint32_t>(4096u, faces / 64u + 1u);
  const uint32_t chunks = faces == 0 ? 0 : (faces - 1) / chunkFaces + 1;
  std::vector<uint32_t> chunkCursor(size_t(chunks) * blocks, 0u);
  tbb::parallel_for(tbb::blocked_range<uint32_t>(0u, chunks, 1u), [&](const tbb::blocked_range<uint32_t>& r) {
    for (uint32_t c = r.begin(); c != r.end(); ++c) {
      uint32_t* const count = chunkCursor.data() + size_t(c) * blocks;
      for (uint32_t f = c * chunkFaces, e = std::min(faces, f + chunkFaces); f < e; ++f) {
        for (uint32_t k = 0; k < deg; ++k) {
          const uint32_t a = corners[deg * f + k], b = corners[deg * f + (k + 1) % deg];
          if (a >= nv || b >= nv) throw std::runtime_error("Mesh data contains an out-of-bounds vertex reference!");
          if (a != b) ++count[std::min(a, b) >> shift];
        }
      }
    }
  });
  // Counts become each chunk's first place in each block.
  std::vector<uint32_t> blockStart(size_t(blocks) + 1, 0u);
  uint32_t sum = 0;
  for (uint32_t b = 0; b < blocks; ++b) {
    blockStart[b] = sum;
    for (uint32_t c = 0; c < chunks; ++c) {
      uint32_t& cursor = chunkCursor[size_t(c) * blocks + b];
      const uint32_t count = cursor;
      cursor = sum;
      sum += count;
    }
  }
  blockStart[blocks] = sum;
  // Every entry is written below before it is read.
  const std::unique_ptr<Filed[]> filed(new Filed[sum]);
  tbb::parallel_for(tbb::blocked_range<uint32_t>(0u, chunks, 1u), [&](const tbb::blocked_range<uint32_t>& r) {
    for (uint32_t c = r.begin(); c != r.end(); ++c) {
      uint32_t* const cursor = chunkCursor.data() + size_t(c) * blocks;
      for (uint32_t f = c * chunkFaces, e = std::min(faces, f + chunkFaces); f < e; ++f) {
        for (uint32_t k = 0; k < deg; ++k) {
          const uint32_t a = corners[deg * f + k], b = corners[deg * f + (k + 1) % deg];
          if (a == b) continue;
          const uint32_t lower = std::min(a, b);
          filed[cursor[lower >> shift]++] =
              Filed{std::max(a, b), deg * f + k, ((lower & ((1u << shift) - 1)) << 1) | (a < b ? 1u : 0u)};
        }
      }
    }
  });

  // The edges between two vertices pair when there is exactly one in each
  // direction; more than one in a direction, with at least one the other
  // way, marks both ends non-manifold (as build_dedge decides it).
  nonManifold.resize(nv);
  E2E.resize(edgeCount);
  tbb::parallel_for(tbb::blocked_range<uint32_t>(0u, edgeCount, 1u << 16), [&](const tbb::blocked_range<uint32_t>& r) {
    std::fill(E2E.data() + r.begin(), E2E.data() + r.end(), INVALID);
  });
  std::vector<std::atomic<uint8_t>> badVertex(nv);
  const uint32_t blockSize = 1u << shift;
  tbb::parallel_for(tbb::blocked_range<uint32_t>(0u, blocks, 1u), [&](const tbb::blocked_range<uint32_t>& r) {
    std::vector<uint32_t> start(size_t(blockSize) + 1);
    std::vector<Filed> sorted;
    for (uint32_t c = r.begin(); c != r.end(); ++c) {
      const Filed* first = filed.get() + blockStart[c];
      const Filed* last = filed.get() + blockStart[c + 1];
      const uint32_t base = c << shift;
      std::fill(start.begin(), start.end(), 0u);
      for (const Filed* s = first; s != last; ++s) ++start[(s->place >> 1) + 1];
      for (uint32_t i = 0; i < blockSize; ++i) start[i + 1] += start[i];
      sorted.resize(size_t(last - first));
      // The E2E entries this block writes lie scattered over the faces:
      // ask for them while sorting.
      for (const Filed* s = first; s != last; ++s) {
        __builtin_prefetch(&E2E[s->edge], 1);
        sorted[start[s->place >> 1]++] = *s;
      }
      // `start` now holds each vertex's end, that is the next one's start.
      uint32_t begin = 0;
      for (uint32_t i = 0; i < blockSize && begin < sorted.size(); ++i) {
        const uint32_t end = start[i];
        Filed* bucket = sorted.data() + begin;
        Filed* bucketEnd = sorted.data() + end;
        begin = end;
        // Grouping by the other end; the order inside a group does not
        // change the outcome.
        if (bucketEnd - bucket > 16) {
          std::sort(bucket, bucketEnd, [](const Filed& x, const Filed& y) { return x.other < y.other; });
        } else {
          for (Filed* s = bucket + 1; s < bucketEnd; ++s)
            for (Filed* t = s; t != bucket && t->other < (t - 1)->other; --t) std::swap(*t, *(t - 1));
        }
        for (Filed* group = bucket; group != bucketEnd;) {
          Filed* groupEnd = group + 1;
          while (groupEnd != bucketEnd && groupEnd->other == group->other) ++groupEnd;
          uint32_t forward = 0, backward = 0, forwardEdge = INVALID, backwardEdge = INVALID;
          for (const Filed* s = group; s != groupEnd; ++s) {
            if (s->place & 1u) ++forward, forwardEdge = s->edge;
            else ++backward, backwardEdge = s->edge;
          }
          if (forward == 1 && backward == 1) {
            E2E[forwardEdge] = backwardEdge;
            E2E[backwardEdge] = forwardEdge;
          } else if (forward > 0 && backward > 0) {
            badVertex[base + (group->place >> 1)].store(1, std::memory_order_relaxed);
            badVertex[group->other].store(1, std::memory_order_relaxed);
          }
          group = groupEnd;
        }
      }
    }
  });
  tbb::parallel_for(tbb::blocked_range<uint32_t>(0u, nv, 1u << 16), [&](const tbb::blocked_range<uint32_t>& r) {
    for (uint32_t v = r.begin(); v != r.end(); ++v) nonManifold[v] = badVertex[v].load(std::memory_order_relaxed) != 0;
  });
}

} // namespace

void build_opposite_edges(const MatrixXu& F, const MatrixXf& V, VectorXu& E2E, VectorXb& nonManifold) {
  const uint32_t nv = uint32_t(V.cols());
  if (F.rows() == 3) pairEdgesByLowerEnd<3>(F, nv, E2E, nonManifold);
  else if (F.rows() == 4) pairEdgesByLowerEnd<4>(F, nv, E2E, nonManifold);
  else pairEdgesByLowerEnd<0>(F, nv, E2E, nonManifold);
}

void build_dedge(const MatrixXu& F, const MatrixXf& V, VectorXu& V2E, VectorXu& E2E,
                 VectorXb& boundary, VectorXb& nonManifold, const ProgressCallback& progress,
                 bool quiet) {
  if (progress && !quiet) progress("Building directed edge data structure", 0.0f);
  const uint32_t deg = uint32_t(F.rows());
  const uint32_t nv = uint32_t(V.cols());
  V2E.setConstant(nv, INVALID);
  const OutgoingEdgeTable out = pairOppositeEdges(F, nv, E2E, nonManifold);
  auto prev = [deg](uint32_t e) { return (e % deg == 0) ? e + deg - 1 : e - 1; };


  // Pass 3: vertex classification, starting from the lowest-numbered
  // outgoing edge so that the result does not depend on the slot order.
  boundary.setConstant(nv, false);
  tbb::parallel_for(tbb::blocked_range<uint32_t>(0u, nv, 1024u), [&](const tbb::blocked_range<uint32_t>& r) {
    for (uint32_t v = r.begin(); v != r.end(); ++v) {
      if (out.begin(v) == out.end(v)) continue;
      if (nonManifold[v]) continue;
      uint32_t e = INVALID;
      for (const OutSlot* s = out.begin(v); s != out.end(v); ++s) e = std::min(e, s->edge);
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
