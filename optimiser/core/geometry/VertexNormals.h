#pragma once
// Vertex normals with hard edges: the entry the mesh model calls when a mesh
// has no normals. Corners whose triangles meet at more than the hard angle
// get separate normals; each normal is the weighted, normalised sum of the
// normals of its corners' triangles.
#include "base/ArrayHandles.h"
#include "base/Status.h"

namespace tsn {

enum NormalWeighting : int { NormalWeightingArea = 0, NormalWeightingAngle = 1 };

// weighting 0 (area) or 1 (corner angle); any other value leaves both outputs
// as they were. Always returns success.
Status computeNormals(const UIntVector& positionIndices, const DoubleVector& positions, UIntVector& normalIndices,
                      DoubleVector& normals, int weighting, double hardAngleDeg);
Status computeNormalsAreaWeighted(const UIntVector& positionIndices, const DoubleVector& positions,
                                  UIntVector& normalIndices, DoubleVector& normals, double hardAngleDeg);
Status computeNormalsAngleWeighted(const UIntVector& positionIndices, const DoubleVector& positions,
                                   UIntVector& normalIndices, DoubleVector& normals, double hardAngleDeg);

} // namespace tsn
