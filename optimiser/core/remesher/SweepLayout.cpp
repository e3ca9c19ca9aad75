/*
 * Turns one level's adjacency, positions and colour classes into arrays indexed by slot. The build
 * sorts the vertices by Morton key, inverts that order into a vertex-to-slot table, and uses the
 * table to renumber first the links and then the classes. Links are counted, summed and then
 * filled, so parallel ranges write to disjoint parts of one array. The build ends by recording the
 * link block's address, the link count and the classes, and matches compares these to tell whether
 * a layout still applies.
 */
#include "remesher/SweepLayout.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace instantMeshes {
namespace {

using Range = tbb::blocked_range<uint32_t>;

// The low 21 bits of x spread to every third bit.
uint64_t spreadBits(uint64_t x) {
  // The mask drops bits that would collide with a neighbouring axis; each step then halves the
  // group size and opens gaps. For example 3 (binary 11) becomes 9 (binary 1001).
  x &= 0x1FFFFFull;
  x = (x | x << 32) & 0x1F00000000FFFFull;
  x = (x | x << 16) & 0x1F0000FF0000FFull;
  x = (x | x << 8) & 0x100F00F00F00F00Full;
  x = (x | x << 4) & 0x10C30C30C30C30C3ull;
  x = (x | x << 2) & 0x1249249249249249ull;
  return x;
}

uint32_t cell(float t) {
  // !(t > 0) also catches a NaN.
  if (!(t > 0.0f)) return 0;
  // Caught before the scaling, because converting infinity or a too large float to uint32_t is
  // undefined.
  if (t >= 1.0f) return 0x1FFFFFu;
  return uint32_t(t * 2097151.0f);
}

} // namespace

uint64_t mortonCode(const Vector3f& p, const Vector3f& lo, float invExtent) {
  // x takes bits 0, 3, 6 and so on, y the next ones up and z the ones after: cells (1, 0, 1) give
  // 5.
  return spreadBits(cell((p.x() - lo.x()) * invExtent)) | spreadBits(cell((p.y() - lo.y()) * invExtent)) << 1 |
         spreadBits(cell((p.z() - lo.z()) * invExtent)) << 2;
}

void SweepLayout::build(const AdjacencyMatrix& adj, const MatrixXf& V, const Phases& classes) {
  const uint32_t n = uint32_t(V.cols());
  if (!adj.empty() && adj.vertexCount() != n)
    throw std::runtime_error("SweepLayout: adjacency and positions differ in size");

  // Slots in Morton order of the positions, ties by vertex number: a total
  // order, so the layout does not depend on the sort's schedule.
  Vector3f lo = Vector3f::Constant(std::numeric_limits<float>::infinity()), hi = -lo;
  for (uint32_t i = 0; i < n; ++i) {
    const Vector3f p = V.col(i);
    // One coordinate that is not finite keeps the whole vertex out of the box; it would otherwise
    // spoil the scale for the others.
    if (p.allFinite()) {
      lo = lo.cwiseMin(p);
      hi = hi.cwiseMax(p);
    }
  }
  // The longest side scales the three axes alike. With no finite vertex lo is still infinite and
  // the extent is 0; the keys are then all 0 and vertex numbers decide the order.
  const float extent = n > 0 && lo.allFinite() ? (hi - lo).maxCoeff() : 0.0f;
  const float invExtent = extent > 0.0f ? 1.0f / extent : 0.0f;
  if (!(extent > 0.0f)) lo.setZero();
  std::vector<std::pair<uint64_t, uint32_t>> keyed(n);
  tbb::parallel_for(Range(0u, n, 4096u), [&](const Range& r) {
    for (uint32_t i = r.begin(); i != r.end(); ++i) keyed[i] = {mortonCode(V.col(i), lo, invExtent), i};
  });
  tbb::parallel_sort(keyed.begin(), keyed.end());
  order.resize(n);
  std::vector<uint32_t> slotOf(n);
  tbb::parallel_for(Range(0u, n, 4096u), [&](const Range& r) {
    for (uint32_t k = r.begin(); k != r.end(); ++k) {
      order[k] = keyed[k].second;
      slotOf[keyed[k].second] = k;
    }
  });

  // Links per slot, each vertex's list in its own order.
  linkStart.assign(size_t(n) + 1, 0);
  if (!adj.empty()) {
    tbb::parallel_for(Range(0u, n, 4096u), [&](const Range& r) {
      for (uint32_t k = r.begin(); k != r.end(); ++k) {
        const uint32_t i = order[k];
        uint64_t count = 0;
        // Must use the same weight test as the fill below, or the slots' ranges would not match
        // what is written.
        for (const Link* l = adj[i]; l != adj[i + 1]; ++l) count += l->weight != 0.0f;
        linkStart[k + 1] = count;
      }
    });
  }
  // Running sum: counts 2, 0, 3 turn linkStart into 0, 2, 2, 5.
  for (uint32_t k = 0; k < n; ++k) linkStart[k + 1] += linkStart[k];
  links.resize(linkStart[n]);
  if (!adj.empty()) {
    tbb::parallel_for(Range(0u, n, 4096u), [&](const Range& r) {
      for (uint32_t k = r.begin(); k != r.end(); ++k) {
        const uint32_t i = order[k];
        SweepLink* out = links.data() + linkStart[k];
        for (const Link* l = adj[i]; l != adj[i + 1]; ++l) {
          if (l->weight == 0.0f) continue;
          if (l->id >= n) throw std::runtime_error("SweepLayout: link to a vertex beyond the level");
          *out++ = SweepLink{slotOf[l->id], l->weight};
        }
      }
    });
  }

  phases.resize(classes.size());
  tbb::parallel_for(size_t(0), classes.size(), [&](size_t c) {
    std::vector<uint32_t>& slots = phases[c];
    slots.resize(classes[c].size());
    for (size_t k = 0; k < slots.size(); ++k) {
      const uint32_t v = classes[c][k];
      if (v >= n) throw std::runtime_error("SweepLayout: colour class names a vertex beyond the level");
      slots[k] = slotOf[v];
    }
    std::sort(slots.begin(), slots.end());
  });

  sourceClasses_ = classes;
  // Kept for comparison only; matches never reads through it.
  source_ = adj.empty() ? nullptr : adj[0];
  sourceLinks_ = adj.linkCount();
  built_ = true;
}

bool SweepLayout::matches(const AdjacencyMatrix& adj, uint32_t n, const Phases& classes) const {
  if (!built_ || n != size() || (adj.empty() ? nullptr : adj[0]) != source_ || adj.linkCount() != sourceLinks_)
    return false;
  if (!adj.empty() && adj.vertexCount() != n) return false;
  // Left to last, since it may walk the classes in full.
  return classes == sourceClasses_;
}

} // namespace instantMeshes
