#pragma once
// Generated inputs of the remesher, shared by its tests, benchmarks, fuzz
// seeds and the field report: closed (spheres, torus), open (grid, terrain),
// scan-like (bumpy sphere), sharp (cube, capped cylinder) meshes and point
// clouds. Every generator uses a fixed seed, so an input is the same on every
// run. The named report inputs come in a full size and a small one (for the
// sanitizer runs of the tests).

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

// The report inputs, full size or small.
enum class Size { Full, Small };
// Subdivided icosahedron on the unit sphere: 20 * 4^level triangles.
Mesh icosphere(uint32_t level);
// Icosphere level 8 (5): 1,310,720 (20,480) triangles.
Mesh icosphere(Size size);
// Torus R 1, r 0.35 on a 1000 x 500 (200 x 100) grid.
Mesh torus(Size size);
// Scan-like sphere: the icosphere of `size` with its radius displaced by
// 4-octave value noise (amplitude 5 %), vertices moved tangentially by up to
// 0.3 edge lengths and jittered along the normal by up to 0.05 edge lengths.
Mesh bumpySphere(Size size);
// Open height field of 1000 x 500 (150 x 150) vertices over [0, 2] x [0, 1]
// with random diagonals and noise heights.
Mesh noisyTerrain(Size size);
// Unit cube with an n x n grid per face, 290 (20), welded along its edges.
Mesh sharpCube(uint32_t n);
Mesh sharpCube(Size size);
// Cylinder of radius 1 and height 2 closed by flat caps (sharp rims), about
// 1 M (20 k) triangles.
Mesh cappedCylinder(Size size);
// The bumpy sphere's vertices without faces: 655,362 (10,242) points.
MatrixXf bumpySpherePoints(Size size);

} // namespace remesher_test

namespace instantMeshes {
class MultiResolutionHierarchy;
}

namespace remesher_test {

// Level 0 of `h` as the remesh driver fills it for a triangle mesh taken as
// it stands (prepareMeshLevel0 with smooth normals), with the given scale.
void fillLevel0(instantMeshes::MultiResolutionHierarchy& h, const Mesh& mesh, float scale);
// The same for a point cloud (preparePointsLevel0).
void fillLevel0Points(instantMeshes::MultiResolutionHierarchy& h, const MatrixXf& points, float scale,
                      uint32_t knn = 10);

} // namespace remesher_test
