#pragma once
// Face extraction from the output graph: closed loops of links traced
// shortest first through the angularly ordered neighbour lists, each split
// into quads or triangles, small holes closed, optionally everything split
// into pure quads, vertices smoothed back onto the input, one normal per
// face, and faces and vertices renumbered for locality.

#include "remesher/ExtractGraph.h"

#include <atomic>
#include <set>
#include <utility>
#include <vector>

namespace instantMeshes {

class BVH;

// The state the phases of one extract_faces call share.
struct ExtractionState {
  OutputGraph& adj;
  MatrixXf& O;
  MatrixXf& N;
  MatrixXu& F;
  std::set<uint32_t>& creases;
  int posy = 4;
  uint32_t fc = 0; // faces 0 .. fc - 1 of F are valid
  uint32_t vc = 0; // columns 0 .. vc - 1 of O and N are valid
  uint32_t n = 0;  // graph vertices at entry
  std::vector<std::vector<uint32_t>> fans;

  ExtractionState(OutputGraph& adj_, MatrixXf& O_, MatrixXf& N_, MatrixXu& F_, std::set<uint32_t>& creases_,
                  int posy_);
  // Index of a new face / vertex; the matrices grow to the larger of twice
  // their column count and the count needed.
  uint32_t append_face();
  uint32_t append_vertex();
};

// One traced loop: (vertex, index of the link leaving it).
using Loop = std::vector<std::pair<uint32_t, uint32_t>>;

// Traces the loop starting with link k of vertex s; target 0 means any
// length, with at most `stepLimit` steps. Marks the loop's links used on success.
bool walk_face(OutputGraph& adj, uint32_t s, uint32_t k, uint32_t target, Loop& loop,
               uint64_t stepLimit = UINT64_MAX);

// Removes the loop's reversals: a corner whose two neighbours in the loop are
// the same vertex (the walk went a -> t -> a along a neighbour listed twice)
// is a spike of zero width, not part of a face; it is dropped with one copy
// of the repeated vertex, until none is left.
void drop_reversals(Loop& loop);

// Splits one loop into faces of the target kind; returns the faces of a
// centroid fan (empty when none was made).
std::vector<uint32_t> split_polygon(Loop& loop, ExtractionState& state);

// Splits every quad into four and every centroid fan into quads.
void pure_quad_subdivision(ExtractionState& state);

// The plane through points: its centroid and unit normal turned towards `reference`.
std::pair<Vector3f, Vector3f> fit_plane_normal(const std::vector<Vector3f>& points, const Vector3f& reference);
// `iterations` rounds of moving free vertices to their neighbours' centroid
// and back onto the input surface along the fitted normal.
void smooth_vertices(ExtractionState& state, float scale, const BVH* bvh, int iterations, bool pureQuad);
// Face normals (3 x fc), with one shared normal per centroid fan for posy 4
// without pure quads.
void compute_face_normals(const ExtractionState& state, MatrixXf& Nf, bool pureQuad);

namespace smoothing {
// Inserts the edge a-b into both vertices' ascending neighbour sets under
// their byte locks (taken higher index first).
void addNeighbourEdge(std::vector<std::vector<uint32_t>>& sets, std::vector<std::atomic<uint8_t>>& locks, uint32_t a,
                      uint32_t b);
// The neighbour sets of every vertex from the face edges; a fan triangle of
// posy 4 gives only its outer edge, and with pure quads it is an error.
std::vector<std::vector<uint32_t>> neighbourSets(const MatrixXu& F, uint32_t fc, uint32_t vc, int posy,
                                                 bool pureQuad);
} // namespace smoothing

void extract_faces(OutputGraph& adj, MatrixXf& O, MatrixXf& N, MatrixXf& Nf, MatrixXu& F, int posy, float scale,
                   std::set<uint32_t>& creases, bool fillHoles = true, bool pureQuad = true,
                   const BVH* bvh = nullptr, int smoothIterations = 2);

} // namespace instantMeshes
