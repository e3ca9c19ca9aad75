// Pure-quad subdivision: every quad becomes four quads through its edge
// midpoints and centre, every centroid fan as many quads as it has triangles
// through the midpoints of its outer edges. Faces sharing an edge share its
// midpoint, found through the directed-edge pairing.

#include "remesher/DirectedEdges.h"
#include "remesher/ExtractFaces.h"

namespace instantMeshes {
namespace {

Vector3f unitOrSame(Vector3f v) {
  const float len2 = v.squaredNorm();
  if (len2 > 0.0f) v /= std::sqrt(len2);
  return v;
}

} // namespace

void pure_quad_subdivision(ExtractionState& s) {
  s.F.conservativeResize(4, s.fc);
  s.N.conservativeResize(3, s.vc);
  s.O.conservativeResize(3, s.vc);
  VectorXu V2E, E2E;
  VectorXb boundary, nonManifold;
  build_dedge(s.F, s.O, V2E, E2E, boundary, nonManifold, {}, true);
  VectorXu midpoints = VectorXu::Constant(E2E.size(), INVALID);

  auto midpoint = [&](uint32_t f, uint32_t e) {
    const uint32_t a = s.F(e, f), b = s.F((e + 1) % 4, f);
    const uint32_t o = E2E[4 * f + e];
    if (o != INVALID && midpoints[o] != INVALID) return midpoints[o];
    const uint32_t m = s.append_vertex();
    s.O.col(m) = (s.O.col(a) + s.O.col(b)) * 0.5f;
    // gcc 12 false positive: Eigen's 4-float packet path, dead for a 3-row column, reads past the 3-vector.
    #pragma GCC diagnostic push
    #pragma GCC diagnostic ignored "-Warray-bounds"
    s.N.col(m) = unitOrSame(Vector3f(s.N.col(a) + s.N.col(b)));
    #pragma GCC diagnostic pop
    if (s.creases.count(a) && s.creases.count(b)) s.creases.insert(m);
    midpoints[4 * f + e] = m;
    return m;
  };

  const uint32_t faces = s.fc;
  for (uint32_t i = 0; i < faces; ++i) {
    const uint32_t a[4] = {s.F(0, i), s.F(1, i), s.F(2, i), s.F(3, i)};
    if (a[2] == a[3]) continue;
    const uint32_t c = s.append_vertex();
    s.O.col(c) = (((s.O.col(a[0]) + s.O.col(a[1])) + s.O.col(a[2])) + s.O.col(a[3])) * 0.25f;
    // gcc 12 false positive: Eigen's 4-float packet path, dead for a 3-row column, reads past the 3-vector.
    #pragma GCC diagnostic push
    #pragma GCC diagnostic ignored "-Warray-bounds"
    s.N.col(c) = unitOrSame(Vector3f(((s.N.col(a[0]) + s.N.col(a[1])) + s.N.col(a[2])) + s.N.col(a[3])));
    #pragma GCC diagnostic pop
    if (s.creases.count(a[0]) && s.creases.count(a[1]) && s.creases.count(a[2]) && s.creases.count(a[3]))
      s.creases.insert(c);
    uint32_t m[4];
    for (uint32_t k = 0; k < 4; ++k) m[k] = a[k] == a[(k + 1) % 4] ? INVALID : midpoint(i, k);
    bool first = true;
    for (uint32_t k = 0; k < 4; ++k) {
      const uint32_t k1 = (k + 1) % 4;
      if (m[k] == INVALID || m[k1] == INVALID) continue;
      const uint32_t f = first ? i : s.append_face();
      first = false;
      s.F.col(f) << m[k], a[k1], m[k1], c;
    }
  }

  std::vector<uint32_t> ring;
  for (const auto& group : s.fans) {
    const uint32_t c = s.F(3, group.front());
    ring.clear();
    for (uint32_t f : group) {
      const uint32_t a = s.F(0, f);
      ring.push_back(a);
      ring.push_back(midpoint(f, 0));
    }
    const size_t r = ring.size();
    for (size_t k = 0; k < group.size(); ++k)
      s.F.col(group[k]) << ring[2 * k + 1], ring[(2 * k + 2) % r], ring[(2 * k + 3) % r], c;
  }
}

} // namespace instantMeshes
