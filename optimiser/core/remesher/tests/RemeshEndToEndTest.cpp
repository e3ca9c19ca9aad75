// Whole remeshes through tsn::remesh and hvk_remesh on small generated
// inputs: the output invariants, the quad structure and topology of closed
// surfaces, the distance between the output and the analytic surface both
// ways, the topology kept on the scan-like, open and sharp inputs, and
// byte-identical results on 1, 2 and 4 threads and across runs.
#include "remesher/HvkRemesh.h"
#include "remesher/Remesh.h"

#include "MeshGenerators.h"
#include "RemeshOutput.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>
#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

using namespace remesher_test;

namespace {

RemeshResult runHvk(const Mesh& mesh, const HVK_RemeshParams& params, bool* ok = nullptr) {
  std::vector<uint32_t> indices(mesh.F.data(), mesh.F.data() + mesh.F.size());
  std::vector<double> positions(mesh.V.data(), mesh.V.data() + mesh.V.size());
  double* p = nullptr;
  uint32_t *i = nullptr, *ids = nullptr;
  uint32_t np = 0, ni = 0, nids = 0;
  const bool result = hvk_remesh(indices.data(), indices.size(), positions.data(), positions.size(), &p, &np, &i,
                                 &ni, &ids, &nids, &params);
  if (ok) *ok = result;
  else EXPECT_TRUE(result);
  RemeshResult r;
  if (p) r.positions.assign(p, p + np);
  if (i) r.indices.assign(i, i + ni);
  if (ids) r.polygonIds.assign(ids, ids + nids);
  hvk_freeRemeshBuffers(i, p, ids);
  return r;
}

RemeshResult runRequest(const Mesh& mesh, const tsn::RemeshRequest& request) {
  tsn::UIntVector indices(std::vector<uint32_t>(mesh.F.data(), mesh.F.data() + mesh.F.size()));
  tsn::DoubleVector positions(std::vector<double>(mesh.V.data(), mesh.V.data() + mesh.V.size()));
  tsn::UIntVector outIndices, outIds;
  tsn::DoubleVector outPositions;
  const tsn::Status status = tsn::remesh(indices, positions, outIndices, outPositions, outIds, request);
  EXPECT_EQ(status.code(), 0);
  return {outPositions.vec(), outIndices.vec(), outIds.vec()};
}

uint64_t hashOf(const RemeshResult& r) {
  XXH64_state_t* state = XXH64_createState();
  XXH64_reset(state, 0);
  XXH64_update(state, r.positions.data(), r.positions.size() * sizeof(double));
  XXH64_update(state, r.indices.data(), r.indices.size() * sizeof(uint32_t));
  XXH64_update(state, r.polygonIds.data(), r.polygonIds.size() * sizeof(uint32_t));
  const uint64_t h = XXH64_digest(state);
  XXH64_freeState(state);
  return h;
}

// Largest distance from points sampled on the output triangles to the surface
// given by its exact distance function.
double outputToSurface(const RemeshResult& r, const std::function<double(double, double, double)>& distance) {
  double worst = 0;
  const uint32_t samplesPerTriangle = std::max<size_t>(1, 10000 / std::max<size_t>(1, r.polygonIds.size()));
  for (size_t t = 0; t < r.polygonIds.size(); ++t) {
    const double* a = &r.positions[3 * r.indices[3 * t]];
    const double* b = &r.positions[3 * r.indices[3 * t + 1]];
    const double* c = &r.positions[3 * r.indices[3 * t + 2]];
    for (uint32_t s = 0; s < samplesPerTriangle; ++s) {
      double u = (s * 0.618034) - std::floor(s * 0.618034), v = (s * 0.414214) - std::floor(s * 0.414214);
      if (u + v > 1) u = 1 - u, v = 1 - v;
      const double x = a[0] + u * (b[0] - a[0]) + v * (c[0] - a[0]);
      const double y = a[1] + u * (b[1] - a[1]) + v * (c[1] - a[1]);
      const double z = a[2] + u * (b[2] - a[2]) + v * (c[2] - a[2]);
      worst = std::max(worst, std::abs(distance(x, y, z)));
    }
  }
  return worst;
}

double sphereDistance(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z) - 1.0; }
double torusDistance(double x, double y, double z) {
  const double q = std::sqrt(x * x + y * y) - 1.0;
  return std::sqrt(q * q + z * z) - 0.35;
}

// The point of the triangle (a, b, c) closest to p, found by the region of
// the triangle's plane p projects into (its corners, its sides, its inside).
Eigen::Vector3d closestOnTriangle(const Eigen::Vector3d& p, const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                                  const Eigen::Vector3d& c) {
  const Eigen::Vector3d ab = b - a, ac = c - a;
  const double d1 = ab.dot(p - a), d2 = ac.dot(p - a);
  if (d1 <= 0 && d2 <= 0) return a;
  const double d3 = ab.dot(p - b), d4 = ac.dot(p - b);
  if (d3 >= 0 && d4 <= d3) return b;
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + d1 / (d1 - d3) * ab;
  const double d5 = ab.dot(p - c), d6 = ac.dot(p - c);
  if (d6 >= 0 && d5 <= d6) return c;
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + d2 / (d2 - d6) * ac;
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) return b + (d4 - d3) / ((d4 - d3) + (d5 - d6)) * (c - b);
  const double sum = va + vb + vc;
  return a + ab * (vb / sum) + ac * (vc / sum);
}

// Largest distance from the given surface points to the output triangles,
// each by its closest point over every triangle. A triangle is passed over
// when its bounding sphere is farther than the best distance found so far,
// which starts at the nearest output vertex; that only skips triangles that
// cannot be closer.
double surfaceToOutput(const std::vector<Eigen::Vector3d>& points, const RemeshResult& r) {
  const size_t triangles = r.polygonIds.size();
  auto corner = [&](size_t t, int k) { return Eigen::Map<const Eigen::Vector3d>(&r.positions[3 * r.indices[3 * t + k]]); };
  std::vector<Eigen::Vector3d> centres(triangles);
  std::vector<double> radii(triangles);
  for (size_t t = 0; t < triangles; ++t) {
    centres[t] = (corner(t, 0) + corner(t, 1) + corner(t, 2)) / 3.0;
    radii[t] = std::max({(corner(t, 0) - centres[t]).norm(), (corner(t, 1) - centres[t]).norm(),
                         (corner(t, 2) - centres[t]).norm()});
  }
  std::vector<uint32_t> used(r.indices);
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  double worst = 0;
  for (const Eigen::Vector3d& p : points) {
    double best = std::numeric_limits<double>::infinity();
    for (uint32_t i : used) best = std::min(best, (Eigen::Map<const Eigen::Vector3d>(&r.positions[3 * i]) - p).norm());
    for (size_t t = 0; t < triangles; ++t) {
      if ((p - centres[t]).norm() - radii[t] >= best) continue;
      best = std::min(best, (closestOnTriangle(p, corner(t, 0), corner(t, 1), corner(t, 2)) - p).norm());
    }
    worst = std::max(worst, best);
  }
  return worst;
}

// About n points on the analytic surfaces: the unit sphere's Fibonacci
// spiral, and a regular grid of the torus's two angles.
std::vector<Eigen::Vector3d> sphereSamples(uint32_t n) {
  const MatrixXf points = spherePoints(n);
  std::vector<Eigen::Vector3d> samples;
  for (Eigen::Index i = 0; i < points.cols(); ++i) samples.push_back(points.col(i).cast<double>().normalized());
  return samples;
}
std::vector<Eigen::Vector3d> torusSamples(uint32_t around, uint32_t across) {
  const double pi = 3.141592653589793;
  std::vector<Eigen::Vector3d> samples;
  for (uint32_t i = 0; i < around; ++i)
    for (uint32_t j = 0; j < across; ++j) {
      const double u = 2 * pi * (i + 0.5) / around, v = 2 * pi * (j + 0.25) / across;
      samples.emplace_back((1.0 + 0.35 * std::cos(v)) * std::cos(u), (1.0 + 0.35 * std::cos(v)) * std::sin(u),
                           0.35 * std::sin(v));
    }
  return samples;
}

// Mean edge length of a pure-quad result's polygons, a stand-in for the
// target edge length of a 2,000-quad request.
double targetEdge(double area, int faces) { return std::sqrt(area / faces); }

} // namespace

TEST(RemeshEndToEnd, ClosedSurfacesGivePureQuadsOfTheRequestedCount) {
  struct Case {
    const char* name;
    Mesh mesh;
    int64_t euler;
    double area;
    std::function<double(double, double, double)> distance;
    std::vector<Eigen::Vector3d> surfaceSamples;
  };
  const double pi = 3.141592653589793;
  Case cases[] = {{"icosphere", icosphere(Size::Small), 2, 4 * pi, sphereDistance, sphereSamples(5000)},
                  {"torus", torus(Size::Small), 0, 4 * pi * pi * 1.0 * 0.35, torusDistance, torusSamples(100, 50)}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    tsn::RemeshRequest request;
    request.targetKind = 1;
    request.faceCount = 2000;
    const RemeshResult r = runRequest(c.mesh, request);
    ASSERT_EQ(checkRemeshInvariants(r), "");
    const PolygonStats s = polygonStats(r, 4);
    EXPECT_EQ(s.triangles, 0u);
    EXPECT_NEAR(double(s.polygons), 2000.0, 500.0);
    EXPECT_EQ(s.overSharedEdges, 0u);
    EXPECT_EQ(s.boundaryEdges, 0u);
    EXPECT_EQ(s.euler(), c.euler);
    EXPECT_GE(double(s.interiorRegular) / double(s.interior), 0.9);
    // The sampled Hausdorff distance, both ways: the output stays near the
    // surface, and no part of the surface is left far from the output.
    const double edge = targetEdge(c.area, 2000);
    EXPECT_LE(outputToSurface(r, c.distance), edge);
    EXPECT_LE(surfaceToOutput(c.surfaceSamples, r), edge);
  }
}

TEST(RemeshEndToEnd, TriangleLatticeAndQuadDominantOutputs) {
  const Mesh mesh = icosphere(4);
  HVK_RemeshParams params;
  hvk_initRemeshParams(&params);
  params.faceCount = 600;

  params.posy = 3;
  params.rosy = 6;
  RemeshResult r = runHvk(mesh, params);
  ASSERT_EQ(checkRemeshInvariants(r), "");
  PolygonStats s = polygonStats(r, 6);
  EXPECT_GT(s.polygons, 0u);
  EXPECT_EQ(s.quads, 0u);
  EXPECT_EQ(s.overSharedEdges, 0u);

  params.posy = 4;
  params.rosy = 4;
  params.quadDominant = 1;
  r = runHvk(mesh, params);
  ASSERT_EQ(checkRemeshInvariants(r), "");
  s = polygonStats(r, 4);
  EXPECT_GT(double(s.quads) / double(s.polygons), 0.8);
  EXPECT_EQ(s.overSharedEdges, 0u);
}

// The lattice must be mapped onto itself by the orientation field's turns:
// the pairs that fit give closed meshes of their polygon kind on a sphere,
// the others are refused before any work with null outputs.
TEST(RemeshEndToEnd, SymmetryPairsThatFitAreRemeshedAndOthersRefused) {
  const Mesh mesh = icosphere(2);
  struct Case {
    int rosy, posy;
    bool accepted;
  } cases[] = {{2, 4, true}, {4, 4, true}, {6, 4, false}, {2, 3, true}, {6, 3, true}, {4, 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rosy " << c.rosy << " posy " << c.posy);
    HVK_RemeshParams params;
    hvk_initRemeshParams(&params);
    params.faceCount = 150;
    params.rosy = c.rosy;
    params.posy = c.posy;
    bool ok = false;
    testing::internal::CaptureStderr();
    const RemeshResult r = runHvk(mesh, params, &ok);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(ok, c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(err, "Caught runtime error : Unsupported symmetry pair: rosy " + std::to_string(c.rosy) +
                         " with posy " + std::to_string(c.posy) +
                         " (posy 4 takes rosy 2 or 4, posy 3 takes rosy 2 or 6)!\n");
      EXPECT_TRUE(r.positions.empty() && r.indices.empty() && r.polygonIds.empty());
      continue;
    }
    EXPECT_EQ(err, "");
    ASSERT_EQ(checkRemeshInvariants(r), "");
    const PolygonStats s = polygonStats(r, c.posy == 4 ? 4 : 6);
    EXPECT_GT(s.polygons, 0u);
    EXPECT_EQ(c.posy == 4 ? s.triangles : s.quads, 0u);
    EXPECT_EQ(s.overSharedEdges, 0u);
    EXPECT_EQ(s.boundaryEdges, 0u);
    EXPECT_EQ(s.euler(), 2);
  }
}

TEST(RemeshEndToEnd, PointCloudLiesNearTheSphereItWasTakenFrom) {
  const float jitter = 0.01f;
  Mesh cloud;
  cloud.V = spherePoints(3000, jitter, 7);
  cloud.F.resize(3, 0);
  HVK_RemeshParams params;
  hvk_initRemeshParams(&params);
  params.vertexCount = 300;
  params.useFaceCount = 0;
  const RemeshResult r = runHvk(cloud, params);
  ASSERT_EQ(checkRemeshInvariants(r), "");
  ASSERT_GT(r.polygonIds.size(), 0u);
  const double edge = std::sqrt(4 * 3.141592653589793 / 300);
  EXPECT_LE(outputToSurface(r, sphereDistance), edge + jitter);
}

// The report's other small inputs with the requests the remesh operation
// makes (face count or ratio, pure quads or quad-dominant), plus the options
// only the C interface takes: creases on the sharp inputs, boundary
// alignment on the open terrain, and no smoothing. Closed inputs must stay
// closed with their Euler characteristic, open ones keep their boundary
// loops, and no edge may join three polygons.
TEST(RemeshEndToEnd, ReportInputsKeepTheirTopology) {
  const Mesh bumpy = bumpySphere(Size::Small), terrain = noisyTerrain(Size::Small), cube = sharpCube(Size::Small),
             cylinder = cappedCylinder(Size::Small);
  struct Case {
    const char* name;
    const Mesh* mesh;
    int32_t kind; // 1 face count, 2 face ratio
    double target;
    int32_t quadDominant;
    float creaseAngle = -1.0f;
    int32_t alignToBoundaries = 0;
    int32_t smoothIterations = 2;
  } cases[] = {
      {"bumpy sphere, ratio 0.05", &bumpy, 2, 0.05, 0},
      {"bumpy sphere, ratio 0.05, quad-dominant, no smoothing", &bumpy, 2, 0.05, 1, -1.0f, 0, 0},
      {"terrain, 1000 faces, alignment", &terrain, 1, 1000, 0, -1.0f, 1},
      {"terrain, ratio 0.02, quad-dominant, alignment, no smoothing", &terrain, 2, 0.02, 1, -1.0f, 1, 0},
      {"cube, 1000 faces, crease 30", &cube, 1, 1000, 0, 30.0f},
      {"cube, 1000 faces, crease 30, quad-dominant, no smoothing", &cube, 1, 1000, 1, 30.0f, 0, 0},
      {"cylinder, 1000 faces, crease 30", &cylinder, 1, 1000, 0, 30.0f},
      {"cylinder, ratio 0.05, crease 30, quad-dominant", &cylinder, 2, 0.05, 1, 30.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tsn::RemeshRequest request;
    request.targetKind = c.kind;
    request.quadDominant = c.quadDominant;
    if (c.kind == 1) request.faceCount = int32_t(c.target);
    else request.faceRatio = c.target;
    RemeshResult r;
    const bool plain = c.creaseAngle < 0 && c.alignToBoundaries == 0 && c.smoothIterations == 2;
    if (plain) {
      r = runRequest(*c.mesh, request);
    } else {
      // The operation's parameters with the options it does not set.
      HVK_RemeshParams params = tsn::remeshParameters(request, size_t(c.mesh->F.size()), size_t(c.mesh->V.size()));
      params.creaseAngle = c.creaseAngle;
      params.alignToBoundaries = c.alignToBoundaries;
      params.smoothIterations = c.smoothIterations;
      r = runHvk(*c.mesh, params);
    }
    ASSERT_EQ(checkRemeshInvariants(r), "");
    const PolygonStats s = polygonStats(r, 4);
    const TriangleTopology input = triangleTopology(c.mesh->F.data(), size_t(c.mesh->F.cols()));
    // The polygons asked for: the face count, or the ratio of the input's
    // triangles.
    const double asked = c.kind == 1 ? c.target : c.target * double(c.mesh->F.cols());
    EXPECT_NEAR(double(s.polygons), asked, 0.25 * asked);
    if (c.quadDominant == 0) EXPECT_EQ(s.triangles, 0u);
    else EXPECT_GT(double(s.quads) / double(s.polygons), 0.8);
    EXPECT_EQ(s.overSharedEdges, 0u);
    EXPECT_EQ(boundaryLoops(r), input.boundaryLoops);
    EXPECT_EQ(s.euler(), input.euler);
    if (input.boundaryLoops == 0) EXPECT_EQ(s.boundaryEdges, 0u);
  }
}

TEST(RemeshEndToEnd, DeterministicOnAnyThreadCountAndAcrossRuns) {
  Mesh cloud;
  cloud.V = spherePoints(1000, 0.01f, 3);
  cloud.F.resize(3, 0);
  struct Case {
    const char* name;
    Mesh mesh;
    int posy, rosy, quadDominant, smooth;
    float creaseAngle = -1.0f;
    int32_t alignToBoundaries = 0;
  } cases[] = {{"sphere quads", icosphere(2), 4, 4, 0, 2},
               {"torus quad-dominant", torus(24, 12), 4, 4, 1, 2},
               {"sphere triangles", icosphere(2), 3, 6, 0, 1},
               {"sphere triangles of a 2-fold field", icosphere(2), 3, 2, 0, 1},
               {"sphere quad-dominant of a 2-fold field", icosphere(2), 4, 2, 1, 2},
               {"point cloud", cloud, 4, 4, 0, 2},
               {"bumpy sphere", bumpySphere(Size::Small), 4, 4, 0, 2},
               {"terrain with boundary alignment", noisyTerrain(Size::Small), 4, 4, 1, 2, -1.0f, 1},
               {"cube with creases", sharpCube(Size::Small), 4, 4, 0, 2, 30.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HVK_RemeshParams params;
    hvk_initRemeshParams(&params);
    params.faceCount = 150;
    params.posy = c.posy;
    params.rosy = c.rosy;
    params.quadDominant = c.quadDominant;
    params.smoothIterations = c.smooth;
    params.creaseAngle = c.creaseAngle;
    params.alignToBoundaries = c.alignToBoundaries;
    uint64_t reference = 0;
    for (int threads : {1, 2, 4, 4}) {
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
      const RemeshResult r = runHvk(c.mesh, params);
      ASSERT_FALSE(r.indices.empty());
      ASSERT_EQ(checkRemeshInvariants(r), "");
      const uint64_t h = hashOf(r);
      if (reference == 0) reference = h;
      EXPECT_EQ(h, reference) << threads << " threads";
    }
  }
}
