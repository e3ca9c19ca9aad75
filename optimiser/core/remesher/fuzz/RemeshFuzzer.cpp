// Arbitrary parameters, positions (non-finite ones included) and triangle
// lists through hvk_remesh. Targets are capped so that a run stays short:
// face and vertex targets at 40 (the input is subdivided to the target's
// edge length, and a solve of a few thousand vertices takes longer than the
// timeout in the instrumented build), a positive scale at least a 200th of the
// box diagonal, at most 4 smoothing rounds and 64 neighbours per point.
// Meshes whose subdivision would be large are skipped: a long sliver is cut
// into about (its length / the target edge)^2 triangles, so one far vertex
// among 64 makes millions and a run of minutes. The solve's time grows
// faster than the estimate: in the instrumented build 640 estimated triangles
// take about a second and 1,700 about ten, so the bound is 1,000. The call
// must return; on success the output invariants hold.
#include "remesher/HvkRemesh.h"
#include "remesher/MeshStats.h"
#include "remesher/Preparation.h"

#include "../tests/RemeshOutput.h"

#include <tbb/global_control.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <vector>

namespace {

// An estimate of the triangles the subdivision before the solve makes: the sum
// over triangles of (longest edge / the subdivision's edge length)^2, with the
// edge length the driver derives from the same statistics and targets.
// Triangles the entry would drop are left out; non-finite positions give 0
// (the entry refuses them).
double subdivisionEstimate(const std::vector<double>& positions, const std::vector<uint32_t>& indices,
                           const HVK_RemeshParams& params) {
  const size_t vertexCount = positions.size() / 3;
  for (double x : positions)
    if (!std::isfinite(x) || !std::isfinite(float(x))) return 0.0;
  std::vector<uint32_t> kept;
  for (size_t t = 0; t + 2 < indices.size(); t += 3) {
    const uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
    if (a < vertexCount && b < vertexCount && c < vertexCount && a != b && b != c && a != c)
      kept.insert(kept.end(), {a, b, c});
  }
  if (kept.empty()) return 0.0;
  instantMeshes::MatrixXu F(3, kept.size() / 3);
  for (size_t i = 0; i < kept.size(); ++i) F(i % 3, i / 3) = kept[i];
  instantMeshes::MatrixXf V(3, vertexCount);
  for (size_t i = 0; i < 3 * vertexCount; ++i) V(i % 3, i / 3) = float(positions[i]);
  const instantMeshes::MeshStats stats = instantMeshes::compute_mesh_stats(F, V, true);
  instantMeshes::PrepareOptions options;
  options.scale = params.scale;
  options.faceCount = params.useFaceCount == 0 ? -1
                      : params.faceCount == -1 ? int(indices.size() / 6)
                                               : params.faceCount;
  options.vertexCount = params.vertexCount;
  options.posy = params.posy;
  const float scale = instantMeshes::targetScale(stats, uint32_t(vertexCount), options);
  const double edge = std::min(2.0 * stats.meanEdgeLength, double(scale) / 2.0);
  if (!(edge > 0.0)) return 0.0;
  double sum = 0.0;
  for (Eigen::Index f = 0; f < F.cols(); ++f) {
    double longest = 0.0;
    for (int k = 0; k < 3; ++k) longest = std::max<double>(longest, (V.col(F(k, f)) - V.col(F((k + 1) % 3, f))).norm());
    sum += (longest / edge) * (longest / edge);
  }
  return sum;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::cerr.setstate(std::ios::failbit); // the refusals' lines are expected
  // Two workers: the instrumented build slows down badly with many threads.
  static tbb::global_control workers(tbb::global_control::max_allowed_parallelism, 2);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HVK_RemeshParams params;
  if (size < sizeof params + 1) return 0;
  std::memcpy(&params, data, sizeof params);
  data += sizeof params;
  size -= sizeof params;
  const size_t vertices = std::min<size_t>(data[0] + 1, 256);
  ++data;
  --size;
  const size_t positionCount = std::min(vertices * 3, size / sizeof(double));
  std::vector<double> positions(positionCount);
  if (positionCount) std::memcpy(positions.data(), data, positionCount * sizeof(double));
  data += positionCount * sizeof(double);
  size -= positionCount * sizeof(double);
  const size_t indexCount = std::min<size_t>(size / sizeof(uint32_t), 512 * 3 + 2);
  std::vector<uint32_t> indices(indexCount);
  if (indexCount) std::memcpy(indices.data(), data, indexCount * sizeof(uint32_t));

  params.faceCount = std::min(params.faceCount, 40);
  params.vertexCount = std::min(params.vertexCount, 40);
  params.smoothIterations = std::min(params.smoothIterations, 4);
  params.knnPoints = std::min(params.knnPoints, 64);
  if (params.scale > 0) {
    double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (size_t i = 0; i + 2 < positionCount; i += 3)
      for (int c = 0; c < 3; ++c) {
        lo[c] = std::min(lo[c], positions[i + c]);
        hi[c] = std::max(hi[c], positions[i + c]);
      }
    const double diagonal = std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                                      (hi[2] - lo[2]) * (hi[2] - lo[2]));
    if (std::isfinite(diagonal)) params.scale = std::max(params.scale, float(diagonal / 200));
  }

  if (subdivisionEstimate(positions, indices, params) > 1000.0) return 0;

  double* p = nullptr;
  uint32_t *i = nullptr, *ids = nullptr, np = 0, ni = 0, nids = 0;
  if (hvk_remesh(indices.data(), indices.size(), positions.data(), positions.size(), &p, &np, &i, &ni, &ids, &nids,
                 &params)) {
    remesher_test::RemeshResult r;
    if (p) r.positions.assign(p, p + np);
    if (i) r.indices.assign(i, i + ni);
    if (ids) r.polygonIds.assign(ids, ids + nids);
    if (!remesher_test::checkRemeshInvariants(r).empty()) __builtin_trap();
  } else if (p || i || ids || np || ni || nids) {
    __builtin_trap();
  }
  hvk_freeRemeshBuffers(i, p, ids);
  return 0;
}
