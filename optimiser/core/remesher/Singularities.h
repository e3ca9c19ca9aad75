#pragma once
// The faces of the input mesh about which a solved field turns: the
// orientation singularities (rotation index 1 or rosy - 1) and the position
// singularities (a non-zero lattice shift around the face), read from the
// finest hierarchy level.

#include "remesher/Hierarchy.h"

#include <map>

namespace instantMeshes {

// rosy 2, 4 or 6, else std::runtime_error "Unknown rotational symmetry!"
// (the map is then unchanged).
void compute_orientation_singularities(const MultiResolutionHierarchy& mRes, std::map<uint32_t, uint32_t>& sing,
                                       bool extrinsic, int rosy);

// Faces in orientationSingularities are skipped. Unsupported rosy or posy:
// std::runtime_error "compute_position_singularities: unsupported!".
void compute_position_singularities(const MultiResolutionHierarchy& mRes,
                                    const std::map<uint32_t, uint32_t>& orientationSingularities,
                                    std::map<uint32_t, Vector2i>& sing, bool extrinsic, int rosy, int posy);

} // namespace instantMeshes
