#pragma once
// Generated test surfaces for the remesher tests: closed (sphere, torus),
// open (grid patch) and scan-like (noisy) meshes, and point clouds.

#include "remesher/Common.h"

#include <cstdint>

namespace remesher_test {

using instantMeshes::MatrixXf;
using instantMeshes::MatrixXu;

struct Mesh {
  MatrixXu F;
  MatrixXf V;
};

// Latitude-longitude sphere of radius 1 with poles (closed, genus 0).
Mesh sphere(uint32_t rings, uint32_t segments);
// Torus with radii R and r (closed, genus 1).
Mesh torus(uint32_t rings, uint32_t segments, float R = 1.0f, float r = 0.35f);
// Flat n x n grid of unit spacing in the z = 0 plane (open boundary).
Mesh grid(uint32_t n);
// Displaces every vertex along a random direction by up to `amount`.
void addNoise(Mesh& mesh, float amount, uint32_t seed);
// n points on the unit sphere (a Fibonacci spiral), optionally jittered.
MatrixXf spherePoints(uint32_t n, float jitter = 0.0f, uint32_t seed = 1);

} // namespace remesher_test

namespace instantMeshes {
class MultiResolutionHierarchy;
}

namespace remesher_test {

// Fills level 0 of `h` the way the remesh driver does for a triangle mesh:
// directed edges, uniform adjacency, fan-walk normals, dual areas; sets scale.
void fillLevel0(instantMeshes::MultiResolutionHierarchy& h, const Mesh& mesh, float scale);
// The same for a point cloud (estimated normals, k-nearest adjacency).
void fillLevel0Points(instantMeshes::MultiResolutionHierarchy& h, const MatrixXf& points, float scale,
                      uint32_t knn = 10);

} // namespace remesher_test
