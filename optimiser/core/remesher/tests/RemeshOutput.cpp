#include "RemeshOutput.h"

#include <cmath>
#include <set>

namespace remesher_test {

std::string checkRemeshInvariants(const RemeshResult& r) {
  const size_t vertices = r.positions.size() / 3;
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
    if (run > 2) return "polygon id on more than two triangles";
    t += run;
    ++expected;
  }
  return {};
}

PolygonStats polygonStats(const RemeshResult& r, uint32_t regularValence) {
  PolygonStats s;
  std::vector<std::vector<uint32_t>> polygons;
  for (size_t t = 0; t < r.polygonIds.size();) {
    const uint32_t* c = &r.indices[3 * t];
    if (t + 1 < r.polygonIds.size() && r.polygonIds[t + 1] == r.polygonIds[t]) {
      polygons.push_back({c[0], c[1], c[2], c[4]});
      t += 2;
    } else {
      polygons.push_back({c[0], c[1], c[2]});
      t += 1;
    }
  }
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
    if (boundary.count(v)) continue;
    s.interior++;
    s.interiorRegular += k == regularValence;
  }
  if (!lengths.empty()) {
    double sum = 0, sum2 = 0;
    for (double l : lengths) sum += l;
    s.edgeLengthMean = sum / double(lengths.size());
    for (double l : lengths) sum2 += (l - s.edgeLengthMean) * (l - s.edgeLengthMean);
    s.edgeLengthCv = std::sqrt(sum2 / double(lengths.size())) / s.edgeLengthMean;
  }
  return s;
}

} // namespace remesher_test
