#pragma once
// Extraction of the output graph from the solved fields of the finest level:
// input vertices whose position-field points match the same lattice point
// collapse into one output vertex, and lattice neighbours become output
// edges. Then the output vertices get positions, normals and crease marks,
// thin triangles and quad diagonals are cleaned away, and every neighbour
// list is put in angular order about its vertex's normal.

#include "remesher/Common.h"

#include <set>
#include <vector>

namespace instantMeshes {

class MultiResolutionHierarchy;
class UnionFind;

// One entry of an output neighbour list. flags bit 0: used by a traced face;
// bit 1: borders a hole.
struct TaggedLink {
  uint32_t id = 0;
  uint8_t flags = 0;

  TaggedLink() = default;
  explicit TaggedLink(uint32_t id_, uint8_t flags_ = 0) : id(id_), flags(flags_) {}
  bool used() const { return flags & 1; }
  void markUsed() { flags |= 1; }
  bool holeBorder() const { return flags & 2; }
  void markHoleBorder() { flags |= 2; }
};

using OutputGraph = std::vector<std::vector<TaggedLink>>;

// A collapse candidate: two input vertices matched to one lattice point.
struct CollapseCandidate {
  uint32_t first = 0, second = 0;
  float error = 0.0f;
};

// `extrinsic` and `reserved` are accepted and not used.
void extract_graph(const MultiResolutionHierarchy& hierarchy, bool extrinsic, int rosy, int posy,
                   OutputGraph& adj_out, MatrixXf& O_out, MatrixXf& N_out, const std::set<uint32_t>& creases_in,
                   std::set<uint32_t>& creases_out, bool deterministic, bool remove_spurious_vertices = true,
                   bool remove_unnecessary_edges = true, bool reserved = true);

// The stages of extract_graph, exposed for their tests.
namespace graph {

// Stage 1: output edges between lattice neighbours into `adj` (n lists) and
// the collapse candidates in scan order (deterministic) or any order.
void scanLinks(const MultiResolutionHierarchy& h, int rosy, int posy, UnionFind& uf, OutputGraph& adj,
               std::vector<CollapseCandidate>& candidates, bool deterministic);
// Stages 2 and 3: candidates sorted by error, then merged in that order
// unless their clusters are already one or adjacent. `counts` are the merge
// counts (a cluster of k vertices has k - 1, modulo 65536).
void mergeClusters(UnionFind& uf, OutputGraph& adj, std::vector<uint16_t>& counts,
                   std::vector<CollapseCandidate>& candidates, bool deterministic);
// One merge step under the root locks (stage 3's try-lock protocol).
void mergeCandidate(UnionFind& uf, OutputGraph& adj, std::vector<uint16_t>& counts, const CollapseCandidate& c);
// The same step for a forest and lists that no other thread touches
// meanwhile (the deterministic, serial merge): no root locks; the clusters,
// counts and list contents come out as from mergeCandidate. `merged` is
// scratch space.
void mergeCandidateUnshared(UnionFind& uf, OutputGraph& adj, std::vector<uint16_t>& counts,
                            const CollapseCandidate& c, std::vector<uint32_t>& merged);
// Stage 4: numbering, relabelling, detaching, positions, normals, creases.
void buildOutputVertices(const MultiResolutionHierarchy& h, UnionFind& uf, OutputGraph& adj,
                         std::vector<uint16_t>& counts, MatrixXf& O_out, MatrixXf& N_out,
                         const std::set<uint32_t>& creases_in, std::set<uint32_t>& creases_out, bool deterministic,
                         bool remove_spurious_vertices);
// Stage 5, cleaning part: thin triangles and, for posy 4, quad diagonals,
// swept until nothing changes (at most kMaxCleaningSweeps sweeps, each with at
// most kMaxCleaningSweeps triangle passes).
constexpr int kMaxCleaningSweeps = 100;
void cleanEdges(OutputGraph& adj, MatrixXf& O, MatrixXf& N, std::set<uint32_t>& creases, float scale, int posy);
// Stage 5, ordering part: every list sorted clockwise about its normal.
void orderNeighbours(OutputGraph& adj, const MatrixXf& O, const MatrixXf& N);

} // namespace graph
} // namespace instantMeshes
