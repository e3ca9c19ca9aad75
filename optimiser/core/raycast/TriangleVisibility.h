#pragma once
// Which triangles of a ray-casting scene can be seen from outside it: first
// from a sphere of rendered views, then, for the triangles no view saw, by
// rays from points on the triangle toward many directions (one that escapes
// proves the triangle visible), then by a closer look with many more rays at
// the unseen triangles next to visible ones, optionally spreading visibility
// to edge neighbours.
#include "base/ArrayHandles.h"
#include "base/ProgressUpdate.h"
#include "base/Status.h"
#include "raycast/ViewSphere.h"

#include <cstdint>

namespace tsn {

// One entry per scene triangle: 0 hidden; 1 made visible by a ray or by
// spreading (or seen in one pixel); otherwise the number of pixels over all
// views in which it was the first surface hit. Code 1 without a message for
// an unknown handle, an empty or uncommitted scene or a zero image size (the
// result is then untouched). A scene without triangles gives an empty result.
// Progress runs 0..50 over the views and 50..100 over the rays (0..100 for
// the rays alone without views). An exception thrown by the progress object
// reaches the caller after the running loop has stopped.
Status computeTriangleVisibility(const std::uint32_t* sceneHandle, const ViewSphereParams& params,
                                 UIntVector& result, CommonProgressUpdate* progress);

// The number of visible (non-zero) entries.
std::uint64_t countNonZero(const UIntVector& result);

} // namespace tsn
