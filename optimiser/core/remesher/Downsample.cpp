/*
 * Builds the next coarser level from a graph with vertex positions, normals and areas. Links are
 * scored in parallel and sorted, then a serial greedy pass keeps pairs that share no vertex. Pairs
 * take coarse numbers 0 to p - 1 and leftover vertices the numbers from p on. Both index maps must
 * be complete before the adjacency is built, because it finds fine links through to_upper and
 * renames their ends through to_lower.
 */
#include "remesher/Downsample.h"

#include "remesher/KeySort.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace instantMeshes {

AdjacencyMatrix downsample_graph(const AdjacencyMatrix& adj, const MatrixXf& V, const MatrixXf& N,
                                 const VectorXf& A, MatrixXf& V_p, MatrixXf& N_p, VectorXf& A_p,
                                 MatrixXu& to_upper, VectorXu& to_lower, bool deterministic,
                                 const ProgressCallback& progress) {
  using Range = tbb::blocked_range<uint32_t>;
  const uint32_t n = uint32_t(V.cols());
  const uint64_t linkCount64 = n ? uint64_t(adj[n] - adj[0]) : 0;
  // Links are indexed with 32 bits below, so a count that reaches INVALID is refused before the
  // narrowing cast.
  if (linkCount64 >= INVALID) throw std::length_error("downsample_graph: too many links");
  const uint32_t nLinks = uint32_t(linkCount64);

  // 1. Candidate pairs, one per directed link.
  std::vector<Entry> entries(nLinks);
  const Link* const base = n ? adj[0] : nullptr;
  tbb::parallel_for(Range(0u, n, 1024u), [&](const Range& r) {
    for (uint32_t i = r.begin(); i != r.end(); ++i) {
      const float ai = A[i];
      for (const Link* l = adj[i]; l != adj[i + 1]; ++l) {
        const uint32_t j = l->id;
        const float aj = A[j];
        // Larger area over smaller, so the ratio is at least 1: areas 1 and 4 give 4, and with a
        // normal dot product of 0.5 the score is 2. Two zero areas give NaN.
        const float ratio = ai > aj ? ai / aj : aj / ai;
        // The slot is the link's offset in the block, so threads write apart and the order before
        // sorting does not depend on scheduling.
        entries[size_t(l - base)] = Entry{i, j, N.col(i).dot(N.col(j)) * ratio};
      }
    }
  });
  if (progress) progress("Downsampling graph (2/6)", 0.0f);

  // 3. Greatest score first.
  if (deterministic) stable_sort_by_key(entries, [](const Entry& e) { return descendingKey(e.score); });
  else tbb::parallel_sort(entries.begin(), entries.end(), std::less<Entry>());

  // 4. Greedy matching; self-links never pair.
  // The sorted pairs name scattered vertices: their flags are fetched ahead.
  std::vector<uint8_t> merged(n, 0);
  uint32_t p = 0;
  for (uint32_t k = 0; k < nLinks; ++k) {
    if (k + 32 < nLinks) {
      __builtin_prefetch(&merged[entries[k + 32].i]);
      __builtin_prefetch(&merged[entries[k + 32].j]);
    }
    const Entry e = entries[k];
    if (e.i == e.j || merged[e.i] || merged[e.j]) continue;
    merged[e.i] = merged[e.j] = 1;
    // Accepted pairs are packed into the front of the same array. p never exceeds k, so no unread
    // entry is overwritten.
    entries[p++] = e;
  }

  // 5-6. Coarse sizes and merged vertices.
  const uint32_t m = n - p;
  V_p.resize(3, m);
  N_p.resize(3, m);
  A_p.resize(m);
  to_upper.resize(2, m);
  to_lower.resize(n);
  tbb::parallel_for(Range(0u, p, 1024u), [&](const Range& r) {
    for (uint32_t k = r.begin(); k != r.end(); ++k) {
      const uint32_t i = entries[k].i, j = entries[k].j;
      const float ai = A[i], aj = A[j], area = ai + aj;
      // Area-weighted mean: areas 1 and 3 at x = 0 and x = 4 give x = 3. A tiny total area falls
      // back to the midpoint instead of dividing by it.
      if (area > kSmall) V_p.col(k) = (V.col(i) * ai + V.col(j) * aj) / area;
      else V_p.col(k) = (V.col(i) + V.col(j)) * 0.5f;
      const Vector3f normal = N.col(i) * ai + N.col(j) * aj;
      // Opposite normals of equal area cancel out; the x axis then stands in, so that the result
      // still has unit length.
      const float len = normal.norm();
      // gcc 12 false positive: Eigen's 4-float packet path, dead for a 3-row column, reads past the 3-vector.
      #pragma GCC diagnostic push
      #pragma GCC diagnostic ignored "-Warray-bounds"
      N_p.col(k) = len > kSmall ? Vector3f(normal / len) : Vector3f(1.0f, 0.0f, 0.0f);
      #pragma GCC diagnostic pop
      A_p[k] = area;
      to_upper.col(k) << i, j;
      to_lower[i] = to_lower[j] = k;
    }
  });
  std::vector<Entry>().swap(entries);

  // 7. Carried-over vertices.
  auto carry = [&](uint32_t i, uint32_t k) {
    V_p.col(k) = V.col(i);
    N_p.col(k) = N.col(i);
    A_p[k] = A[i];
    // INVALID in the second row tells gather that this coarse vertex has a single fine vertex.
    to_upper.col(k) << i, INVALID;
    to_lower[i] = k;
  };
  // The serial scan numbers leftovers in ascending fine order: with p = 4, leftovers 2 and 7
  // become 4 and 5. The atomic counter also gives unique numbers, but in an order that depends on
  // scheduling.
  if (deterministic) {
    uint32_t k = p;
    for (uint32_t i = 0; i < n; ++i)
      if (!merged[i]) carry(i, k++);
  } else {
    std::atomic<uint32_t> counter{p};
    tbb::parallel_for(Range(0u, n, 1024u), [&](const Range& r) {
      for (uint32_t i = r.begin(); i != r.end(); ++i)
        if (!merged[i]) carry(i, counter.fetch_add(1));
    });
  }
  std::vector<uint8_t>().swap(merged);

  // 8-11. Coarse adjacency: count, offsets, fill.
  tbb::enumerable_thread_specific<std::vector<Link>> scratchLists;
  // The count and fill passes both use this, so they see the same links. Sorting brings links to
  // one coarse vertex together.
  auto gather = [&](uint32_t k, std::vector<Link>& list) {
    list.clear();
    for (int row = 0; row < 2; ++row) {
      const uint32_t u = to_upper(row, k);
      if (u == INVALID) continue;
      for (const Link* l = adj[u]; l != adj[u + 1]; ++l) list.emplace_back(to_lower[l->id], l->weight);
    }
    std::sort(list.begin(), list.end());
  };
  std::vector<uint32_t> counts(size_t(m) + 1, 0);
  tbb::parallel_for(Range(0u, m, 1024u), [&](const Range& r) {
    auto& list = scratchLists.local();
    for (uint32_t k = r.begin(); k != r.end(); ++k) {
      gather(k, list);
      // For k = 5, sorted ids 2, 2, 5, 7 count as 2: the repeat is one link, and 5 is a link
      // inside the merged pair.
      uint32_t distinct = 0;
      for (size_t a = 0; a < list.size(); ++a)
        if (list[a].id != k && (a == 0 || list[a].id != list[a - 1].id)) ++distinct;
      counts[k + 1] = distinct;
    }
  });
  std::vector<uint64_t> offsets(size_t(m) + 1, 0);
  for (uint32_t k = 0; k < m; ++k) offsets[k + 1] = offsets[k] + counts[k + 1];
  AdjacencyMatrix coarse(m, offsets[m]);
  // Runs to m inclusive, since the last pointer marks the end of the last row.
  for (uint32_t k = 0; k <= m; ++k) coarse.pointer(k) = coarse.block() + offsets[k];
  tbb::parallel_for(Range(0u, m, 1024u), [&](const Range& r) {
    auto& list = scratchLists.local();
    for (uint32_t k = r.begin(); k != r.end(); ++k) {
      gather(k, list);
      Link* out = coarse[k];
      Link* last = nullptr;
      for (const Link& l : list) {
        if (l.id == k) continue;
        if (last && last->id == l.id) {
          // Parallel fine links become one coarse link with summed weight, 0.5 and 1.5 giving 2.
          // The skips match the counting pass, so each row fills exactly its range.
          last->weight += l.weight;
          continue;
        }
        *out = Link(l.id, l.weight);
        last = out++;
      }
    }
  });
  return coarse;
}

} // namespace instantMeshes
