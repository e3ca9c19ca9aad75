#pragma once
// Types shared by every part of the field-aligned remesher: the Eigen array
// types (one column per vertex, face or edge), the invalid index, the
// progress callback, the weighted graph (Link, AdjacencyMatrix), the box type
// and small numeric helpers used in many files.

#include <Eigen/Core>
#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace instantMeshes {

using MatrixXu = Eigen::Matrix<uint32_t, Eigen::Dynamic, Eigen::Dynamic>;
using MatrixXf = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic>;
using VectorXu = Eigen::Matrix<uint32_t, Eigen::Dynamic, 1>;
using VectorXf = Eigen::Matrix<float, Eigen::Dynamic, 1>;
using VectorXb = Eigen::Matrix<bool, Eigen::Dynamic, 1>;
using Eigen::Vector2i;
using Eigen::Vector3f;

constexpr uint32_t INVALID = 0xFFFFFFFFu;

// 2^-128: vectors are normalised only when their (squared) length exceeds it.
constexpr float kSmall = 2.938735877055719e-39f;

// Stage text and a fraction from 0 to 1; an empty callback reports nothing.
using ProgressCallback = std::function<void(const std::string&, float)>;

// The remesher's process-wide worker count for the solver thread's arena;
// -1 (below 1) means the automatic count. Nothing in the program assigns it.
extern int nprocs;

// One directed neighbour of a vertex. `ivar` packs two 16-bit halves: the low
// half belongs to the link's source, the high half to its target; each half
// holds rot (bits 0-1), tx (bits 2-8) and ty (bits 9-15), tx and ty signed.
struct Link {
  uint32_t id = 0;
  float weight = 0.0f;
  uint32_t ivar = 0;

  Link() = default;
  Link(uint32_t id_, float weight_ = 1.0f) : id(id_), weight(weight_) {}
  bool operator<(const Link& other) const { return id < other.id; }
};
static_assert(sizeof(Link) == 12);

namespace ivar {
inline uint16_t half(uint32_t word, int side) { return uint16_t(side == 0 ? word & 0xFFFFu : word >> 16); }
inline uint32_t withHalf(uint32_t word, int side, uint16_t value) {
  return side == 0 ? (word & 0xFFFF0000u) | value : (word & 0x0000FFFFu) | (uint32_t(value) << 16);
}
inline int rot(uint16_t h) { return h & 3; }
inline int signed7(uint32_t bits) { return int(bits & 0x7F) - int((bits & 0x40) << 1); }
inline int tx(uint16_t h) { return signed7(h >> 2); }
inline int ty(uint16_t h) { return signed7(h >> 9); }
inline uint16_t withRot(uint16_t h, int r) { return uint16_t((h & ~3u) | (uint32_t(r) & 3u)); }
inline uint16_t withTranslation(uint16_t h, int x, int y) {
  return uint16_t((h & 3u) | ((uint32_t(x) & 0x7Fu) << 2) | ((uint32_t(y) & 0x7Fu) << 9));
}
} // namespace ivar

// The graph of n vertices: n + 1 pointers into one contiguous block of links;
// the links of vertex i run from (*this)[i] up to (*this)[i + 1]. Owns both
// arrays, so a graph dropped on an exception leaks nothing.
class AdjacencyMatrix {
public:
  AdjacencyMatrix() = default;
  // n lists over a block of `links` records; every pointer starts at the block.
  AdjacencyMatrix(uint32_t n, uint64_t links);
  AdjacencyMatrix(AdjacencyMatrix&&) noexcept = default;
  AdjacencyMatrix& operator=(AdjacencyMatrix&&) noexcept = default;

  Link* operator[](size_t i) const { return pointers_[i]; }
  Link*& pointer(size_t i) { return pointers_[i]; }
  Link* block() const { return block_.get(); }
  uint32_t vertexCount() const { return n_; }
  uint64_t linkCount() const { return pointers_ ? uint64_t(pointers_[n_] - pointers_[0]) : 0; }
  bool empty() const { return !pointers_; }
  void release() { block_.reset(); pointers_.reset(); n_ = 0; }

private:
  std::unique_ptr<Link[]> block_;
  std::unique_ptr<Link*[]> pointers_;
  uint32_t n_ = 0;
};

// Axis-aligned box; the default is the empty box.
struct AABB {
  Vector3f min = Vector3f::Constant(std::numeric_limits<float>::infinity());
  Vector3f max = Vector3f::Constant(-std::numeric_limits<float>::infinity());

  AABB() = default;
  AABB(const Vector3f& lo, const Vector3f& hi) : min(lo), max(hi) {}
  void expandBy(const Vector3f& p) { min = min.cwiseMin(p); max = max.cwiseMax(p); }
  void expandBy(const AABB& b) { min = min.cwiseMin(b.min); max = max.cwiseMax(b.max); }
  static AABB merge(const AABB& a, const AABB& b) { AABB r = a; r.expandBy(b); return r; }
  float surfaceArea() const {
    const Vector3f e = max - min;
    return 2.0f * ((e.x() * e.y() + e.x() * e.z()) + e.z() * e.y());
  }
  // Per axis, the gap below min or above max (nothing inside, or when a
  // comparison meets a NaN). Written as selects rather than branches: the
  // proximity walks call it for every node they meet, and p < min holds
  // exactly when min - p > 0.
  float squaredDistanceTo(const Vector3f& p) const {
    float d = 0.0f;
    for (int i = 0; i < 3; ++i) {
      const float below = min[i] - p[i], above = p[i] - max[i];
      const float gap = below > 0.0f ? below : (above > 0.0f ? above : 0.0f);
      d += gap * gap;
    }
    return d;
  }
  int largestAxis() const {
    const Vector3f e = max - min;
    if (e.x() >= e.y() && e.x() >= e.z()) return 0;
    if (e.y() >= e.x() && e.y() >= e.z()) return 1;
    return 2;
  }
};

// The tangent direction c of the frame of a unit normal n (used by the random
// fields, the disk boxes and the transport between opposite normals).
inline Vector3f tangentOf(const Vector3f& n) {
  if (std::abs(n.x()) > std::abs(n.y()))
    return Vector3f(n.z(), 0.0f, -n.x()) / std::sqrt(n.x() * n.x() + n.z() * n.z());
  return Vector3f(0.0f, n.z(), -n.y()) / std::sqrt(n.y() * n.y() + n.z() * n.z());
}

// A "less" on float keys that is a strict weak order also for NaN: NaN sorts
// after every number and NaNs are equivalent to each other.
inline bool floatLess(float a, float b) {
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a < b;
}

// float -> int that saturates at the int range and maps NaN to 0.
inline int saturatingInt(float x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483648.0f) return std::numeric_limits<int>::max();
  if (x < -2147483648.0f) return std::numeric_limits<int>::min();
  return int(x);
}

// Directed-edge helpers for triangles (edge 3f + c).
inline uint32_t dedge_prev_3(uint32_t e) { return (e % 3 == 0) ? e + 2 : e - 1; }
inline uint32_t dedge_next_3(uint32_t e) { return (e % 3 == 2) ? e - 2 : e + 1; }

} // namespace instantMeshes
