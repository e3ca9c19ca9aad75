#pragma once
// The vertices of one hierarchy level laid out for the smoothing sweeps.
// Coarse levels number their vertices in the order the pairs were matched,
// which scatters neighbours across memory; a sweep then fetches a separate
// cache line for nearly every link, and the threads of a colour class keep
// pulling lines another thread wrote in the class before. Here the vertices
// take slots along a Morton curve of their positions, so neighbours sit in
// nearby slots. Each vertex keeps its links in their own order, so a sweep on
// the slots reads the same values in the same order and gives the same
// numbers as one on the level itself.

#include "remesher/Coloring.h"
#include "remesher/Common.h"

#include <vector>

namespace instantMeshes {

// A link in slot numbering; links of weight zero (which the sweeps skip) are
// left out.
struct SweepLink {
  uint32_t slot;
  float weight;
};

class SweepLayout {
public:
  // Lays out the n = adj.vertexCount() vertices of a level (V has n columns)
  // with its colour classes.
  void build(const AdjacencyMatrix& adj, const MatrixXf& V, const Phases& phases);
  // Whether this layout was built from this very adjacency (the same link
  // block and counts: ids and weights are read only when the layout is made)
  // and these classes of n vertices.
  bool matches(const AdjacencyMatrix& adj, uint32_t n, const Phases& phases) const;

  uint32_t size() const { return uint32_t(order.size()); }

  std::vector<uint32_t> order;     // the vertex in each slot
  std::vector<uint64_t> linkStart; // slot k's links are links[linkStart[k] .. linkStart[k + 1])
  std::vector<SweepLink> links;
  Phases phases; // the colour classes in slots, each ascending

private:
  Phases sourceClasses_;
  const Link* source_ = nullptr;
  uint64_t sourceLinks_ = 0;
  bool built_ = false;
};

// Morton code of p inside the cube of side `extent` at `lo`, 21 bits per
// axis; coordinates outside the cube (or not numbers) are clamped to it.
uint64_t mortonCode(const Vector3f& p, const Vector3f& lo, float invExtent);

} // namespace instantMeshes
