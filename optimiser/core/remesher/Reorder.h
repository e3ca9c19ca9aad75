#pragma once
// Renumbering of a face-vertex mesh together with its attribute matrices:
// faces in breadth-first order over edge adjacency, vertices in order of
// first use (unused vertices disappear); and one vertex per face corner.

#include "remesher/Common.h"

#include <vector>

namespace instantMeshes {

// `vertexAttributes` holds at least the positions (its first matrix gives the
// vertex count). Mismatched column counts raise std::runtime_error
// "reorder_mesh: inconsistent input!" before anything changes.
void reorder_mesh(MatrixXu& F, std::vector<MatrixXf>& vertexAttributes, std::vector<MatrixXf>& faceAttributes,
                  const ProgressCallback& progress = {});

// Gives every corner of F a vertex of its own, copied from the one it named.
void replicate_vertices(MatrixXu& F, std::vector<MatrixXf>& vertexAttributes);

} // namespace instantMeshes
