// Splitting of one traced loop into faces: a loop of exactly posy corners is
// one face; longer loops lose the face of posy consecutive corners whose
// angles are closest to the lattice's ideal angle; with posy 4, 3 or 5
// corners left become a fan of triangles about their centroid.

#include "remesher/ExtractFaces.h"

#include <stdexcept>

namespace instantMeshes {
namespace {

Vector3f unitOrSame(Vector3f v) {
  const float len2 = v.squaredNorm();
  if (len2 > 0.0f) v /= std::sqrt(len2);
  return v;
}

// Corner angle at v[j] of the loop, in degrees.
float cornerAngle(const MatrixXf& O, const std::vector<uint32_t>& v, uint32_t j) {
  const uint32_t m = uint32_t(v.size());
  const Vector3f p = O.col(v[j]);
  const Vector3f a = unitOrSame(O.col(v[(j + m - 1) % m]) - p);
  const Vector3f b = unitOrSame(O.col(v[(j + 1) % m]) - p);
  return float(double(std::acos(a.dot(b)) * 180.0f) / 3.141592653589793);
}

} // namespace

std::vector<uint32_t> split_polygon(Loop& loop, ExtractionState& state) {
  std::vector<uint32_t> v;
  v.reserve(loop.size());
  for (const auto& corner : loop) v.push_back(corner.first);
  const uint32_t posy = uint32_t(state.posy);
  std::vector<uint32_t> fan;

  while (v.size() >= 3) {
    const uint32_t m = uint32_t(v.size());
    if (m == posy) {
      const uint32_t f = state.append_face();
      for (uint32_t k = 0; k < posy; ++k) state.F(k, f) = v[k];
      break;
    }
    if (posy == 3 || m > posy + 1) {
      const float ideal = posy == 4 ? 90.0f : 60.0f;
      uint32_t best = INVALID;
      float bestScore = std::numeric_limits<float>::infinity();
      for (uint32_t i = 0; i < m; ++i) {
        float score = 0.0f;
        for (uint32_t k = 0; k < posy; ++k) score += std::abs(cornerAngle(state.O, v, (i + k + 1) % m) - ideal);
        if (score < bestScore) {
          bestScore = score;
          best = i;
        }
      }
      // A score that is not a number never wins (an unclamped acos gives NaN
      // for nearly straight or folded corners). When no start wins, the
      // invalid start would wrap around the loop's end: positions
      // 0xFFFFFFFF + k modulo m are not consecutive unless m divides 2^32, and
      // the face would overlap the rest of the loop. Clip from corner 0.
      if (best == INVALID) best = 0;
      const uint32_t f = state.append_face();
      for (uint32_t k = 0; k < posy; ++k) state.F(k, f) = v[(best + k) % m];
      // Remove the clipped face's inner corners, keeping its first and last.
      std::vector<uint32_t> rest;
      rest.reserve(m);
      for (uint32_t q = 0; q < m; ++q) {
        bool inner = false;
        for (uint32_t k = 1; k + 1 < posy; ++k)
          if (q == (best + k) % m) inner = true;
        if (!inner) rest.push_back(v[q]);
      }
      v = std::move(rest);
      continue;
    }
    if (posy != 4) throw std::runtime_error("Internal error in fill_hole");
    Vector3f c = Vector3f::Zero(), nrm = Vector3f::Zero();
    for (uint32_t q = 0; q < m; ++q) {
      c += state.O.col(v[q]);
      nrm += state.N.col(v[q]);
    }
    c /= float(m);
    nrm = unitOrSame(nrm);
    const uint32_t centre = state.append_vertex();
    // gcc 12 false positive: Eigen's 4-float packet path, dead for a 3-row column, reads past the 3-vector.
    #pragma GCC diagnostic push
    #pragma GCC diagnostic ignored "-Warray-bounds"
    state.O.col(centre) = c;
    state.N.col(centre) = nrm;
    #pragma GCC diagnostic pop
    for (uint32_t k = 0; k < m; ++k) {
      const uint32_t f = state.append_face();
      state.F.col(f) << v[k], v[(k + 1) % m], centre, centre;
      fan.push_back(f);
    }
    break;
  }
  loop.clear();
  return fan;
}

} // namespace instantMeshes
