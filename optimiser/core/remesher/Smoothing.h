#pragma once
// One smoothing sweep of the orientation or the position field of one level:
// colour class after colour class (Gauss-Seidel by colour), every vertex of a
// class updated in parallel from its neighbours' matched representatives and
// pulled towards its constraint. Freezing stores the integer part of every
// neighbour match in the level's links; frozen sweeps then use those.

#include "remesher/Hierarchy.h"

#include <functional>

namespace instantMeshes {

// Called after each colour class with the number of vertices in it.
using SmoothingProgress = std::function<void(uint32_t)>;

// rosy 2, 4 or 6, else std::runtime_error "Invalid rotation symmetry type <k>!".
void optimize_orientations(MultiResolutionHierarchy& mRes, int level, bool extrinsic, int rosy,
                           const SmoothingProgress& progress);
// posy 3 or 4, else std::runtime_error "Invalid position symmetry type <k>!".
void optimize_positions(MultiResolutionHierarchy& mRes, int level, bool extrinsic, int posy,
                        const SmoothingProgress& progress);

// Mean squared angle error (degrees^2) and mean squared position error over
// the level's links.
float error_orientations(MultiResolutionHierarchy& mRes, int level, bool extrinsic, int rosy);
float error_positions(MultiResolutionHierarchy& mRes, int level, bool extrinsic, int posy);

// Act only for symmetry 4 (then set frozenQ / frozenO); otherwise nothing.
void freeze_ivars_orientations(MultiResolutionHierarchy& mRes, int level, bool extrinsic, int rosy);
void freeze_ivars_positions(MultiResolutionHierarchy& mRes, int level, bool extrinsic, int posy);

} // namespace instantMeshes
