#pragma once
// One coarsening step of the hierarchy: adjacent vertices are paired
// greedily by normal agreement times area ratio, each pair merged into one
// coarse vertex (area-weighted), unpaired vertices carried over, and the
// coarse graph built with summed weights together with the maps between the
// two levels.

#include "remesher/Common.h"

namespace instantMeshes {

// Candidate pair of the greedy matching; greater score orders first (NaN
// scores last).
struct Entry {
  uint32_t i = 0, j = 0;
  float score = 0.0f;
  bool operator<(const Entry& other) const {
    if (std::isnan(score)) return false;
    if (std::isnan(other.score)) return true;
    return score > other.score;
  }
};

AdjacencyMatrix downsample_graph(const AdjacencyMatrix& adj, const MatrixXf& V, const MatrixXf& N,
                                 const VectorXf& A, MatrixXf& V_p, MatrixXf& N_p, VectorXf& A_p,
                                 MatrixXu& to_upper, VectorXu& to_lower, bool deterministic = false,
                                 const ProgressCallback& progress = {});

} // namespace instantMeshes
