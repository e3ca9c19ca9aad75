/*
 * Rebuilds polygons from a remesher's triangles and polygon ids, and checks or measures the
 * result. The measures count how often each undirected edge is used: one use marks a boundary,
 * more than two an over-shared edge. They read indices and positions without bounds checks, so
 * checkRemeshInvariants should pass before a result is measured. The triangle topology works on
 * plain index triples and needs no ids.
 */
#include "RemeshOutput.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace remesher_test {
namespace {

// The polygons of a result: an id on two consecutive triangles (a, b, c),
// (c, d, a) is the quad (a, b, c, d), an id on one triangle that triangle.
std::vector<std::vector<uint32_t>> polygonsOf(const RemeshResult& r) {
  std::vector<std::vector<uint32_t>> polygons;
  for (size_t t = 0; t < r.polygonIds.size();) {
    const uint32_t* c = &r.indices[3 * t];
    if (t + 1 < r.polygonIds.size() && r.polygonIds[t + 1] == r.polygonIds[t]) {
      // The second triangle is (c, d, a), so its middle corner c[4] is the one new vertex: 1, 2,
      // 3, 3, 4, 1 becomes the quad (1, 2, 3, 4).
      polygons.push_back({c[0], c[1], c[2], c[4]});
      t += 2;
    } else {
      polygons.push_back({c[0], c[1], c[2]});
      t += 1;
    }
  }
  return polygons;
}

using EdgeUses = std::map<std::pair<uint32_t, uint32_t>, uint32_t>;

void addEdges(const uint32_t* corners, size_t count, EdgeUses& uses) {
  for (size_t k = 0; k < count; ++k) {
    const uint32_t a = corners[k], b = corners[(k + 1) % count];
    // The smaller index goes first, so neighbours that walk an edge in opposite directions, 2 to 5
    // and 5 to 2, add to the same entry.
    uses[{std::min(a, b), std::max(a, b)}]++;
  }
}

// Connected sets of the edges used once.
uint32_t loopsOfSingleUseEdges(const EdgeUses& uses) {
  std::map<uint32_t, std::vector<uint32_t>> next;
  for (const auto& [e, n] : uses)
    if (n == 1) {
      next[e.first].push_back(e.second);
      next[e.second].push_back(e.first);
    }
  std::set<uint32_t> seen;
  uint32_t count = 0;
  for (const auto& [v, _] : next) {
    // Inserting both tests and marks the vertex, so a start is counted once per connected set. Two
    // boundary loops that touch at a vertex therefore count as one.
    if (!seen.insert(v).second) continue;
    ++count;
    std::vector<uint32_t> stack{v};
    while (!stack.empty()) {
      const uint32_t x = stack.back();
      stack.pop_back();
      for (uint32_t y : next[x])
        if (seen.insert(y).second) stack.push_back(y);
    }
  }
  return count;
}

} // namespace

std::string checkRemeshInvariants(const RemeshResult& r) {
  const size_t vertices = r.positions.size() / 3;
  // Has to come first: the loops below read three indices for each polygon id.
  if (r.indices.size() % 3 != 0 || r.polygonIds.size() != r.indices.size() / 3) return "array sizes";
  for (uint32_t i : r.indices)
    if (i >= vertices) return "index out of range";
  for (size_t t = 0; t < r.polygonIds.size(); ++t) {
    const uint32_t a = r.indices[3 * t], b = r.indices[3 * t + 1], c = r.indices[3 * t + 2];
    if (a == b || b == c || a == c) return "triangle repeats a corner";
  }
  uint32_t expected = 0;
  for (size_t t = 0; t < r.polygonIds.size();) {
    if (r.polygonIds[t] != expected) return "polygon ids not consecutive";
    size_t run = 1;
    while (t + run < r.polygonIds.size() && r.polygonIds[t + run] == expected) ++run;
    // Ids 0, 0, 1 pass, while 0, 0, 0 gives a run of 3 and fails here. An id that returns later,
    // as in 0, 0, 1, 0, fails the check above instead, because 2 is expected by then.
    if (run > 2) return "polygon id on more than two triangles";
    t += run;
    ++expected;
  }
  return {};
}

PolygonStats polygonStats(const RemeshResult& r, uint32_t regularValence) {
  PolygonStats s;
  const std::vector<std::vector<uint32_t>> polygons = polygonsOf(r);
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> edgeUse;
  std::set<uint32_t> used;
  for (const auto& p : polygons) {
    (p.size() == 4 ? s.quads : s.triangles)++;
    for (size_t k = 0; k < p.size(); ++k) {
      const uint32_t a = p[k], b = p[(k + 1) % p.size()];
      edgeUse[{std::min(a, b), std::max(a, b)}]++;
      used.insert(a);
    }
  }
  s.polygons = uint32_t(polygons.size());
  s.vertices = uint32_t(used.size());
  s.edges = uint32_t(edgeUse.size());
  // Valence is counted over distinct edges, not over polygons, so an edge shared by two polygons
  // adds one to each of its ends.
  std::map<uint32_t, uint32_t> valence;
  std::set<uint32_t> boundary;
  std::vector<double> lengths;
  for (const auto& [e, count] : edgeUse) {
    valence[e.first]++;
    valence[e.second]++;
    if (count == 1) {
      s.boundaryEdges++;
      boundary.insert(e.first);
      boundary.insert(e.second);
    }
    if (count > 2) s.overSharedEdges++;
    double d2 = 0;
    for (int c = 0; c < 3; ++c) {
      const double d = r.positions[3 * e.first + c] - r.positions[3 * e.second + c];
      d2 += d * d;
    }
    lengths.push_back(std::sqrt(d2));
  }
  for (const auto& [v, k] : valence) {
    // Vertices on a boundary edge are left out, since their valence is lower even in a regular
    // mesh.
    if (boundary.count(v)) continue;
    s.interior++;
    s.interiorRegular += k == regularValence;
  }
  if (!lengths.empty()) {
    double sum = 0, sum2 = 0;
    for (double l : lengths) sum += l;
    s.edgeLengthMean = sum / double(lengths.size());
    for (double l : lengths) sum2 += (l - s.edgeLengthMean) * (l - s.edgeLengthMean);
    // Standard deviation divided by the mean, which makes it independent of scale: lengths 1 and 3
    // have mean 2 and deviation 1, giving 0.5.
    s.edgeLengthCv = std::sqrt(sum2 / double(lengths.size())) / s.edgeLengthMean;
  }
  return s;
}

uint32_t boundaryLoops(const RemeshResult& r) {
  EdgeUses uses;
  for (const auto& p : polygonsOf(r)) addEdges(p.data(), p.size(), uses);
  return loopsOfSingleUseEdges(uses);
}

TriangleTopology triangleTopology(const uint32_t* indices, size_t triangles) {
  EdgeUses uses;
  std::set<uint32_t> used;
  for (size_t t = 0; t < triangles; ++t) {
    addEdges(indices + 3 * t, 3, uses);
    used.insert(indices + 3 * t, indices + 3 * t + 3);
  }
  TriangleTopology topology;
  topology.boundaryLoops = loopsOfSingleUseEdges(uses);
  // Converted to signed before subtracting, as V - E is often negative. The two-triangle square
  // gives 4 - 5 + 2 = 1.
  topology.euler = int64_t(used.size()) - int64_t(uses.size()) + int64_t(triangles);
  return topology;
}

} // namespace remesher_test
