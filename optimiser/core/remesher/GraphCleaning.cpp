// The last stage of graph extraction: removal of thin triangles (merging a
// vertex into a close neighbour or splitting the long side at it) and of the
// diagonals of quads still held as two triangles, then the angular ordering
// of every neighbour list.

#include "remesher/ExtractGraph.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <tuple>

namespace instantMeshes {
namespace graph {
namespace {

float distance(const MatrixXf& O, uint32_t a, uint32_t b) { return (O.col(a) - O.col(b)).norm(); }

bool lists(const OutputGraph& adj, uint32_t a, uint32_t b) {
  for (const TaggedLink& e : adj[a])
    if (e.id == b) return true;
  return false;
}

void removeId(std::vector<TaggedLink>& list, uint32_t id) {
  list.erase(std::remove_if(list.begin(), list.end(), [&](const TaggedLink& e) { return e.id == id; }), list.end());
}

// Height of i over the side j-l when that side is strictly the longest of
// the triangle; returns false otherwise.
bool thinHeight(const MatrixXf& O, uint32_t i, uint32_t j, uint32_t l, float& a, float& c, float& h) {
  // The strict comparison also guards the division by b: side lengths are not negative, so a side
  // longer than both others is above zero. Coincident points and NaN coordinates fail it and give
  // no height.
  a = distance(O, i, j);
  const float b = distance(O, j, l);
  c = distance(O, i, l);
  if (!(b > std::max(c, a))) return false;
  // Heron's formula, then height = 2 * area / base. With a = c = 5 and b = 8, s is 9, the area
  // sqrt(1 * 9 * 4 * 4) = 12 and h = 24 / 8 = 3. If rounding makes a factor negative, h becomes
  // NaN and fails the callers' tests.
  const float s = ((a + b) + c) * 0.5f;
  const float area = std::sqrt((((s - b) * s) * (s - a)) * (s - c));
  h = (area + area) / b;
  return true;
}

// The records of vertices 0 .. m - 1, gathered in parallel and joined in
// vertex order, as a serial loop over the vertices appends them.
template <typename Record, typename Gather>
std::vector<Record> gatherInVertexOrder(uint32_t m, Gather&& gather) {
  // Chunk bounds depend only on m, not on the thread count, and each chunk appends to its own
  // part, so gather needs no lock as long as it only reads shared data. With m = 2500 there are 3
  // chunks, the last covering 2048 to 2499.
  constexpr uint32_t kChunk = 1024;
  const uint32_t chunks = (m + kChunk - 1) / kChunk;
  std::vector<std::vector<Record>> parts(chunks);
  tbb::parallel_for(tbb::blocked_range<uint32_t>(0u, chunks, 1u), [&](const tbb::blocked_range<uint32_t>& r) {
    for (uint32_t c = r.begin(); c != r.end(); ++c) {
      const uint32_t end = std::min(m, (c + 1) * kChunk);
      for (uint32_t i = c * kChunk; i != end; ++i) gather(i, parts[c]);
    }
  });
  size_t total = 0;
  for (const auto& part : parts) total += part.size();
  std::vector<Record> records;
  records.reserve(total);
  for (const auto& part : parts) records.insert(records.end(), part.begin(), part.end());
  return records;
}

struct TriangleRecord {
  float h;
  uint32_t i, j, l;
};

bool triangleRecordLess(const TriangleRecord& x, const TriangleRecord& y) { return floatLess(x.h, y.h); }

// Works in two phases: records are gathered from the unchanged graph, then applied thinnest first.
// Applying one can outdate later ones, so each is checked again before use. The result tells
// cleanEdges whether another pass is worthwhile.
bool triangleRecordPass(OutputGraph& adj, MatrixXf& O, MatrixXf& N, std::set<uint32_t>& creases, float thr) {
  const uint32_t m = uint32_t(adj.size());
  std::vector<TriangleRecord> records =
      gatherInVertexOrder<TriangleRecord>(m, [&](uint32_t i, std::vector<TriangleRecord>& out) {
        for (const TaggedLink& ej : adj[i]) {
          const uint32_t j = ej.id;
          // Walks paths i-j-l, and the link l-i is not required. A closed triangle is therefore
          // found twice, as (i, j, l) and (i, l, j); applying one removes links the other needs.
          for (const TaggedLink& el : adj[j]) {
            const uint32_t l = el.id;
            if (l == i) continue;
            float a, c, h;
            if (thinHeight(O, i, j, l, a, c, h) && h < thr) out.push_back({h, i, j, l});
          }
        }
      });
  std::sort(records.begin(), records.end(), triangleRecordLess);

  bool applied = false;
  for (const TriangleRecord& r : records) {
    const uint32_t i = r.i, j = r.j, l = r.l;
    if (!lists(adj, i, j) || !lists(adj, j, l)) continue;
    const bool lListsI = lists(adj, l, i);
    float a, c, h;
    // The exact comparison is intended: unmoved points reproduce the stored height bit for bit, so
    // a difference means an earlier record moved a corner. Such a triangle is left for the next
    // pass, which measures it afresh.
    if (!thinHeight(O, i, j, l, a, c, h) || h != r.h) continue;
    // With thr = 0.3, a = 0.2 merges i with j, and a = 0.5, c = 0.25 merges it with l. If neither
    // side is that short, the long side is split at i instead.
    if (a < thr || c < thr) {
      const uint32_t w = a < thr ? j : l;
      O.col(i) = (O.col(i) + O.col(w)) * 0.5f;
      N.col(i) = (N.col(i) + N.col(w)) * 0.5f;
      // Collects the neighbours of both vertices, each once and in ascending id, while links
      // pointing back to w are redirected to i.
      std::set<uint32_t> S;
      for (const TaggedLink& x : adj[w]) {
        if (x.id == i) continue;
        S.insert(x.id);
        for (TaggedLink& back : adj[x.id])
          if (back.id == w) back.id = i;
      }
      for (const TaggedLink& x : adj[i]) S.insert(x.id);
      // Without these two erasures the merged vertex would list itself or the emptied w.
      S.erase(i);
      S.erase(w);
      // w keeps its index and only loses its links, so ids in the remaining records stay valid and
      // those that use w fail the link checks.
      adj[w].clear();
      adj[i].clear();
      if (creases.erase(w)) creases.insert(i);
      for (uint32_t x : S) adj[i].emplace_back(x);
    } else {
      // i moves to the middle of j-l, and the direct link j-l gives way to the path through i.
      O.col(i) = (O.col(j) + O.col(l)) * 0.5f;
      Vector3f n = N.col(j) + N.col(l);
      const float len2 = n.squaredNorm();
      // Opposite normals can cancel to zero; the sum then stays zero instead of turning into NaN.
      if (len2 > 0.0f) n /= std::sqrt(len2);
      // gcc 12 false positive: Eigen's 4-float packet path, dead for a 3-row column, reads past the 3-vector.
      #pragma GCC diagnostic push
      #pragma GCC diagnostic ignored "-Warray-bounds"
      N.col(i) = n;
      #pragma GCC diagnostic pop
      if (creases.count(j) && creases.count(l)) creases.insert(i);
      removeId(adj[j], l);
      removeId(adj[l], j);
      // The link i-j was confirmed above, but l may have been reached only through j, so i-l is
      // added when absent.
      if (!lListsI) {
        adj[i].emplace_back(l);
        adj[l].emplace_back(i);
      }
    }
    applied = true;
  }
  return applied;
}

struct QuadRecord {
  float ratio;
  uint32_t i, j;
};

// Treats a link with exactly two common neighbours as the diagonal of two triangles, and removes
// the most diagonal-like links first.
bool quadPass(OutputGraph& adj, const MatrixXf& O) {
  const uint32_t m = uint32_t(adj.size());
  std::vector<QuadRecord> records = gatherInVertexOrder<QuadRecord>(m, [&](uint32_t i, std::vector<QuadRecord>& out) {
    for (const TaggedLink& ej : adj[i]) {
      const uint32_t j = ej.id;
      int count = 0;
      float sum = 0.0f;
      for (const TaggedLink& ex : adj[i]) {
        if (ex.id == j || !lists(adj, j, ex.id)) continue;
        ++count;
        sum += distance(O, ex.id, i) + distance(O, ex.id, j);
      }
      if (count != 2) continue;
      // d is the mean of the four outer sides times the square root of 2, the diagonal of a square
      // with such sides. For four sides of 1, a link of length 1.414 scores about 0 and one of
      // length 1 about 0.414.
      const float d = (sum * 0.25f) * 1.4142135f, e = distance(O, i, j);
      out.push_back({std::abs(e - d) / std::min(d, e), i, j});
    }
  });
  std::sort(records.begin(), records.end(),
            [](const QuadRecord& x, const QuadRecord& y) { return floatLess(x.ratio, y.ratio); });
  bool removed = false;
  for (const QuadRecord& r : records) {
    if (adj[r.i].empty() || adj[r.j].empty()) continue;
    // Counted again because an earlier removal may have opened one of the two triangles. The count
    // is then no longer 2, which keeps neighbouring quads from merging into larger polygons.
    int count = 0;
    for (const TaggedLink& x : adj[r.i])
      if (lists(adj, r.j, x.id)) ++count;
    if (count != 2) continue;
    removeId(adj[r.i], r.j);
    removeId(adj[r.j], r.i);
    removed = true;
  }
  return removed;
}

} // namespace

void cleanEdges(OutputGraph& adj, MatrixXf& O, MatrixXf& N, std::set<uint32_t>& creases, float scale, int posy) {
  const float thr = 0.3f * scale;
  for (int sweep = 0; sweep < kMaxCleaningSweeps; ++sweep) {
    bool changed = false;
    // The triangle passes of one sweep are bounded too: merges and splits
    // can move vertices back and forth without end.
    for (int pass = 0; pass < kMaxCleaningSweeps && triangleRecordPass(adj, O, N, creases, thr); ++pass) changed = true;
    // Only posy 4 aims at quads; with posy 3 the triangles are the wanted result.
    if (posy == 4 && quadPass(adj, O)) changed = true;
    if (!changed) break;
  }
}

void orderNeighbours(OutputGraph& adj, const MatrixXf& O, const MatrixXf& N) {
  const uint32_t m = uint32_t(O.cols());
  // Each task writes only the lists of its own vertices and reads O and N, so the lists can be
  // sorted concurrently.
  tbb::parallel_for(tbb::blocked_range<uint32_t>(0u, m, 1024), [&](const tbb::blocked_range<uint32_t>& r) {
    std::vector<std::pair<float, TaggedLink>> keyed;
    for (uint32_t k = r.begin(); k < r.end(); ++k) {
      auto& list = adj[k];
      if (list.size() < 2) continue;
      const Vector3f p = O.col(k), n = N.col(k);
      // Dropping the smaller of x and y keeps the divisor above zero for a nonzero normal. For n =
      // (0, 0, 1), t is (0, 1, 0) and s is (1, 0, 0), so the key is the usual angle in the xy
      // plane, and descending order runs clockwise seen from the normal's tip.
      const Vector3f t = std::abs(n.x()) > std::abs(n.y())
                             ? Vector3f(n.z(), 0.0f, -n.x()) * (1.0f / std::sqrt(n.z() * n.z() + n.x() * n.x()))
                             : Vector3f(0.0f, n.z(), -n.y()) * (1.0f / std::sqrt(n.z() * n.z() + n.y() * n.y()));
      const Vector3f s = t.cross(n);
      keyed.clear();
      for (const TaggedLink& e : list) {
        // v need not be projected: t and s are perpendicular to n, so their dot products ignore
        // its part along the normal.
        const Vector3f v = O.col(e.id) - p;
        keyed.emplace_back(std::atan2(t.dot(v), s.dot(v)), e);
      }
      // Descending angle; NaN keys (a zero normal) go last and stay in the list.
      std::sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) {
        if (std::isnan(x.first)) return false;
        if (std::isnan(y.first)) return true;
        return x.first > y.first;
      });
      for (size_t q = 0; q < list.size(); ++q) list[q] = keyed[q].second;
    }
  });
}

} // namespace graph
} // namespace instantMeshes
