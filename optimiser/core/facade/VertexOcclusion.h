#pragma once
// Per-vertex ambient occlusion of one triangle mesh: the fraction of short
// rays about each vertex normal that the mesh itself blocks.
#include "base/ArrayHandles.h"
#include "base/ProgressUpdate.h"
#include "base/Status.h"

#include <cstdint>

namespace tsn {

// occlusion receives one value in [0, 1] per position vertex (positions x, y,
// z per vertex; normals three per position vertex). Rays reach 0.1 x the
// largest side of the mesh's bounding box. A mesh without triangles leaves
// occlusion untouched; indices beyond the positions fail with code 1.
void computeVertexOcclusion(Status& status, const UIntVector& indices, const DoubleVector& positions,
                            const DoubleVector& normals, DoubleVector& occlusion, std::uint32_t rays,
                            CommonProgressUpdate* progress);

} // namespace tsn
