#pragma once
// The flat world-space triangle list of a bake target: every instance's mesh
// transformed and appended, in instance order. Mirroring instances get the
// corners 1 and 2 of their triangles swapped, and every bake routine reads
// triangles in that corner order.
#include "base/HandleLists.h"
#include "base/Status.h"
#include "raycast/RayCasterEmbree.h"

#include <vector>

namespace tsn {

// Flattens the instances. positions receives x, y, z per vertex and indices
// three vertex indices per triangle. uvs (u, v, 0 per UV vertex) and
// uvIndices (three per triangle) are produced from UV set 0 only when both
// are given; triangleSources, when given, receives the instance and the mesh
// triangle of every triangle. Fails with code 1 and a message, leaving every
// output untouched, when an instance names a missing mesh (a negative index
// included) or a mesh lacks positions, position indices or (with UV outputs
// and at least one triangle) its UV set 0.
Status flattenInstances(const MeshRecordList& meshes, const InstanceRecordList& instances, UIntVector& indices,
                        DoubleVector& positions, UIntVector* uvIndices = nullptr, DoubleVector* uvs = nullptr,
                        std::vector<SceneTriangle>* triangleSources = nullptr);

} // namespace tsn
