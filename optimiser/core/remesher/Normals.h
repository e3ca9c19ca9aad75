#pragma once
// Vertex normals of a triangle mesh, each incident face's normal weighted by
// its angle at the vertex: a face loop, a fan walk, and two crease-aware
// forms (one keeps the normal of one smoothing group per vertex and records
// the crease vertices, the other splits vertices per smoothing group).

#include "remesher/Common.h"

#include <map>
#include <set>

namespace instantMeshes {

void generate_smooth_normals(const MatrixXu& F, const MatrixXf& V, MatrixXf& N, bool deterministic,
                             const ProgressCallback& progress = {});

void generate_smooth_normals(const MatrixXu& F, const MatrixXf& V, const VectorXu& V2E, const VectorXu& E2E,
                             const VectorXb& nonManifold, MatrixXf& N, const ProgressCallback& progress = {});

void generate_crease_normals(const MatrixXu& F, const MatrixXf& V, const VectorXu& V2E, const VectorXu& E2E,
                             VectorXb boundary, const VectorXb& nonManifold, float angleThreshold,
                             MatrixXf& N, std::set<uint32_t>& creases, const ProgressCallback& progress = {});

// Splits every vertex into one vertex per smoothing group: V grows, the
// corners of F are rewritten, and creases maps each new vertex to the vertex
// it was split from.
void generate_crease_normals(MatrixXu& F, MatrixXf& V, const VectorXu& V2E, const VectorXu& E2E,
                             VectorXb boundary, const VectorXb& nonManifold, float angleThreshold,
                             MatrixXf& N, std::map<uint32_t, uint32_t>& creases,
                             const ProgressCallback& progress = {});

// Angle of the corner at v between a and b by the fast arc cosine; NaN for a
// zero-length edge.
float fast_corner_angle(const Vector3f& v, const Vector3f& a, const Vector3f& b);

} // namespace instantMeshes
