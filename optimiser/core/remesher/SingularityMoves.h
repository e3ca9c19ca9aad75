#pragma once
// Moving a singularity of a solved, frozen 4-fold field from one face of the
// input mesh to an adjacent face: the integer variables of the two level-0
// links of the shared edge change by one quarter turn (orientation) or one
// unit step (position); the field values stay.

#include "remesher/Hierarchy.h"

namespace instantMeshes {

// The first link of vertex a's level-0 list whose target is b; throws
// std::runtime_error "search_adjacency: failure!" when there is none.
Link& search_adjacency(MultiResolutionHierarchy& mRes, uint32_t a, uint32_t b);

// False when face f holds no orientation singularity by its stored rotations.
// Throws "move_orientation_singularity: invalid argument" unless f and g are
// faces that share exactly two vertices.
bool move_orientation_singularity(MultiResolutionHierarchy& mRes, uint32_t f, uint32_t g);

// False when f's position index is zero or not a unit step. Throws
// "Internal error!" when f and g do not share two corners and "Non-symmetry
// detected!" when the shared edge's links disagree.
bool move_position_singularity(MultiResolutionHierarchy& mRes, uint32_t f, uint32_t g);

} // namespace instantMeshes
