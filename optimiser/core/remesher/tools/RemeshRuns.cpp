/*
 * Runs one remesh request repeatedly through hvk_remesh and turns the results into a table row, a
 * JSON line and, on request, an OBJ file. Each run copies the input into flat arrays, times the
 * call alone and takes the output over into vectors. The first run on one thread supplies the
 * geometry that is measured; later runs on more threads supply times and a digest to compare with
 * it. Polygon statistics and CGAL's distance are then taken from that first result, and triangle
 * output gets a second row from CGAL's own remesher. The matrices a run points to must stay alive
 * throughout the call.
 */
#include "RemeshRuns.h"

#include "../tests/RemeshOutput.h"
#include "CgalPeer.h"

#include <sys/resource.h>
#include <tbb/global_control.h>
#include <tbb/info.h>
#include <xxhash.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace remesher_test {
namespace {

// One remesh with its duration and the success flag the library returned. The arrays of the result
// stay empty for any buffer the library left null.
struct Timed {
  RemeshResult result;
  double seconds = 0;
  bool ok = false;
};

// Performs a single remesh with the given parameters, which are passed apart from r so a caller
// can vary them without touching the run. The thread limit is whatever the caller has in force.
Timed run(const RemeshRun& r, const HVK_RemeshParams& params) {
  // The matrices store one triangle or vertex per column, so their raw data is already in triple
  // order. The copies, and the widening of positions from float to double, happen before the clock
  // starts.
  const std::vector<uint32_t> indices(r.F->data(), r.F->data() + r.F->size());
  const std::vector<double> positions(r.V->data(), r.V->data() + r.V->size());
  double* p = nullptr;
  uint32_t *i = nullptr, *ids = nullptr, np = 0, ni = 0, nids = 0;
  const auto start = std::chrono::steady_clock::now();
  Timed t;
  t.ok = hvk_remesh(indices.data(), indices.size(), positions.data(), positions.size(), &p, &np, &i, &ni, &ids, &nids,
                    &params);
  t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // np, ni and nids count array elements: 100 vertices arrive as np = 300.
  if (p) t.result.positions.assign(p, p + np);
  if (i) t.result.indices.assign(i, i + ni);
  if (ids) t.result.polygonIds.assign(ids, ids + nids);
  // The buffers belong to the library and go back through its own function, also after a failed
  // call. The order here is indices, positions, ids, whereas hvk_remesh hands out positions first.
  hvk_freeRemeshBuffers(i, p, ids);
  return t;
}

// Hashes the raw bytes of the three arrays, so equality means equal to the last bit. Even 0.0 and
// -0.0 count as different, and so does the same mesh with its vertices in another order.
uint64_t digest(const RemeshResult& r) {
  XXH64_state_t* s = XXH64_createState();
  XXH64_reset(s, 0);
  XXH64_update(s, r.positions.data(), r.positions.size() * sizeof(double));
  XXH64_update(s, r.indices.data(), r.indices.size() * sizeof(uint32_t));
  XXH64_update(s, r.polygonIds.data(), r.polygonIds.size() * sizeof(uint32_t));
  const uint64_t h = XXH64_digest(s);
  XXH64_freeState(s);
  return h;
}

// Writes triangles that share a polygon id as one quad. If the file cannot be opened, for example
// because the directory does not exist, it returns without a message and the report goes on.
void writeObj(const RemeshResult& r, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return;
  for (size_t v = 0; v + 2 < r.positions.size(); v += 3)
    std::fprintf(f, "v %.7g %.7g %.7g\n", r.positions[v], r.positions[v + 1], r.positions[v + 2]);
  for (size_t t = 0; t < r.polygonIds.size();) {
    const uint32_t* c = &r.indices[3 * t];
    // The two halves of a quad are recognised by being neighbours with equal ids, so the triangle
    // order of the result matters.
    if (t + 1 < r.polygonIds.size() && r.polygonIds[t + 1] == r.polygonIds[t]) {
      // The fourth corner is read from the middle of the second triangle. Triangles 0 1 2 and 2 3
      // 0 give c[4] = 3 and the line "f 1 2 3 4", as OBJ indices start at 1.
      std::fprintf(f, "f %u %u %u %u\n", c[0] + 1, c[1] + 1, c[2] + 1, c[4] + 1);
      t += 2;
    } else {
      std::fprintf(f, "f %u %u %u\n", c[0] + 1, c[1] + 1, c[2] + 1);
      t += 1;
    }
  }
  std::fclose(f);
}

// Kilobytes on Linux, turned into megabytes. The value is the peak of the process so far, CGAL's
// work for earlier rows included.
double peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

// The input's bounding-box diagonal and surface area.
void inputExtent(const MatrixXu& F, const MatrixXf& V, double& diagonal, double& area) {
  diagonal = area = 0.0;
  // Minimum and maximum over no columns are undefined, so an empty input keeps the zeros set
  // above.
  if (V.cols() == 0) return;
  const Eigen::Vector3d lo = V.cast<double>().rowwise().minCoeff(), hi = V.cast<double>().rowwise().maxCoeff();
  diagonal = (hi - lo).norm();
  for (Eigen::Index f = 0; f < F.cols(); ++f) {
    const Eigen::Vector3d a = V.col(F(0, f)).cast<double>(), b = V.col(F(1, f)).cast<double>(),
                          c = V.col(F(2, f)).cast<double>();
    // Half the cross product's length is the triangle's area; the sum is kept in double so that
    // many small triangles add up without much rounding.
    area += 0.5 * (b - a).cross(c - a).norm();
  }
}

// The target edge length the driver derives (given scale, or the face or
// vertex target's share of the area); 0 when the request does not fix one
// here. For a point cloud the area is that of the mesh the points came
// from, where the driver estimates it from the points.
double targetEdgeLength(const HVK_RemeshParams& p, double area) {
  // An explicit scale wins over any count. The counts are read from the parameters, not from the
  // number asked for, and the two can differ for pure quads.
  if (p.scale > 0) return p.scale;
  if (area <= 0) return 0.0;
  double a = 0;
  // a is the area per output face. A quad lattice has about one face per vertex and a triangle
  // lattice about two, hence the doubled vertex count.
  if (p.useFaceCount != 0 && p.faceCount > 0) a = double(float(area / p.faceCount));
  else if (p.useFaceCount == 0 && p.vertexCount > 0) a = double(float(area / (p.posy == 4 ? p.vertexCount : 2 * p.vertexCount)));
  else return 0.0;
  // A square of area a has side sqrt(a). An equilateral triangle of area a has edge 2 * sqrt(a /
  // sqrt(3)), and the factor is 1 / sqrt(3). With area 2 and 200 faces, a is 0.01 and the edge is
  // 0.1 for quads and about 0.152 for triangles.
  return p.posy == 4 ? std::sqrt(a) : 2.0 * std::sqrt(a * 0.57735026);
}

} // namespace

void inputTopology(const MatrixXu& F, uint32_t& boundaryLoops, int64_t& euler) {
  const TriangleTopology topology = triangleTopology(F.data(), size_t(F.cols()));
  boundaryLoops = topology.boundaryLoops;
  euler = topology.euler;
}

// The header has 17 columns; both the remesher's row and the CGAL row below it fill all of them,
// with a dash where CGAL has no figure.
void printRemeshHeader() {
  std::printf("| input | option | polygons (asked) | quads | valence-regular | irregular (per 1k) | field sing. | "
              "edge CV | boundary loops (input) | edges >2 | V-E+F (input) | s/M tri | speed-up | det./non-det. | "
              "identical | peak MB | Hausdorff / diag (/ edge) |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
}

// Measures one run and prints it. The order matters: the deterministic runs come first, since
// their first result is the geometry every later measure uses.
void reportRemesh(const RemeshRun& r, const std::string& objDirectory) {
  const int all = int(tbb::info::default_concurrency());
  std::vector<int> counts = {1, 2, 4, 8, all};
  counts.erase(std::remove_if(counts.begin(), counts.end(), [&](int k) { return k > all; }), counts.end());
  counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
  std::vector<double> seconds;
  Timed first;
  bool identical = true, ok = true;
  for (size_t i = 0; i < counts.size(); ++i) {
    tbb::global_control cap(tbb::global_control::max_allowed_parallelism, size_t(counts[i]));
    for (int rep = 0; rep < (i == 0 ? 3 : 1); ++rep) {
      Timed t = run(r, r.params);
      // A single failed repeat marks the row as failed and leaves out the distance.
      ok = ok && t.ok;
      // The baseline is moved out of t, which is why its time is read from first below. Every
      // other run is compared with it by digest.
      if (i == 0 && rep == 0) first = std::move(t);
      else identical = identical && digest(t.result) == digest(first.result);
      if (rep == 0) seconds.push_back(i == 0 ? first.seconds : t.seconds);
    }
  }
  // Runs outside the loop and so without a thread cap. Only its time is used: the fastest
  // deterministic time divided by it gives the price of determinism, 1.20 meaning 20 percent
  // slower.
  HVK_RemeshParams parallel = r.params;
  parallel.deterministic = 0;
  const double nonDeterministic = run(r, parallel).seconds;

  // A vertex inside a regular triangle lattice has six neighbours, inside a quad lattice four.
  const uint32_t regular = r.params.posy == 3 ? 6 : 4;
  const PolygonStats s = polygonStats(first.result, regular);
  const uint32_t irregular = s.interior - s.interiorRegular;
  const double input = r.F->cols() > 0 ? double(r.F->cols()) : double(r.V->cols());
  std::string speedups, jsonSpeedups;
  for (size_t i = 1; i < counts.size(); ++i) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%d:%.2f", i > 1 ? " " : "", counts[i], seconds[0] / seconds[i]);
    speedups += buf;
    std::snprintf(buf, sizeof buf, "%s\"%d\":%.3f", i > 1 ? "," : "", counts[i], seconds[0] / seconds[i]);
    jsonSpeedups += buf;
  }
  const double fastest = *std::min_element(seconds.begin(), seconds.end());
  const uint32_t outputLoops = boundaryLoops(first.result);
  // CGAL's symmetric sampled distance, about 10^5 samples each way. A point
  // cloud has no input surface: its output is measured one way, to the mesh
  // the points were taken from.
  const bool cloud = r.F->cols() == 0;
  // The source faces index the same vertices as the cloud, so r.V serves both cases. A cloud
  // without source faces leaves an empty surface, and the distance stays at -1.
  const MatrixXu& surface = cloud && r.sourceF ? *r.sourceF : *r.F;
  double diagonal = 0, area = 0, hausdorff = -1;
  inputExtent(surface, *r.V, diagonal, area);
  if (surface.cols() > 0 && ok) {
    const std::vector<uint32_t> inIndices(surface.data(), surface.data() + surface.size());
    const std::vector<double> inPositions(r.V->data(), r.V->data() + r.V->size());
    // The one-sided measure depends on argument order: the samples lie on the first mesh, so the
    // output is passed first here.
    hausdorff = cloud ? cgalOneSidedDistance(first.result.indices, first.result.positions, inIndices, inPositions, 1e5)
                      : cgalHausdorff(inIndices, inPositions, first.result.indices, first.result.positions, 1e5);
  }
  const double edge = targetEdgeLength(r.params, area);
  // The dash remains when there is no distance. The ratio to the edge length is added when
  // targetEdgeLength could fix one.
  char distance[64] = "-";
  if (hausdorff >= 0 && diagonal > 0) {
    const char* oneSided = cloud ? ", output to source" : "";
    if (edge > 0)
      std::snprintf(distance, sizeof distance, "%.2e (%.3f)%s", hausdorff / diagonal, hausdorff / edge, oneSided);
    else std::snprintf(distance, sizeof distance, "%.2e%s", hausdorff / diagonal, oneSided);
  }
  std::printf("| %s | %s | %u (%d) | %.3f | %.3f | %u (%.1f) | %zu | %.3f | %u (%u) | %u | %lld (%lld) | %.2f | %s | "
              "%.2f | %s | %.0f | %s |\n",
              r.input.c_str(), r.option.c_str(), s.polygons, r.requested, s.polygons ? double(s.quads) / s.polygons : 0.0,
              s.interior ? double(s.interiorRegular) / s.interior : 0.0, irregular,
              s.polygons ? 1000.0 * irregular / s.polygons : 0.0, r.fieldSingularities, s.edgeLengthCv, outputLoops,
              r.inputBoundaryLoops, s.overSharedEdges, (long long)s.euler(), (long long)r.inputEuler,
              seconds[0] * 1e6 / input, speedups.c_str(), fastest / nonDeterministic,
              ok ? (identical ? "yes" : "NO") : "FAILED", peakMegabytes(), distance);
  // The JSON line keeps ok and identical as separate fields, where the Markdown row shows FAILED
  // in place of the comparison. Distances that could not be measured are written as -1.
  std::printf("{\"input\":\"%s\",\"option\":\"%s\",\"ok\":%s,\"polygons\":%u,\"requested\":%d,\"quadShare\":%.4f,"
              "\"regularShare\":%.4f,\"irregular\":%u,\"fieldSingularities\":%zu,\"edgeLengthCv\":%.4f,"
              "\"boundaryLoops\":[%u,%u],\"overSharedEdges\":%u,\"euler\":[%lld,%lld],\"secondsPerMillion\":%.4f,"
              "\"speedup\":{%s},\"deterministicOverParallel\":%.3f,\"identical\":%s,\"peakMB\":%.1f,"
              "\"hausdorff\":%.6g,\"hausdorffOneSided\":%s,\"hausdorffOverDiagonal\":%.6g,\"hausdorffOverEdge\":%.6g}\n",
              r.input.c_str(), r.option.c_str(), ok ? "true" : "false", s.polygons, r.requested,
              s.polygons ? double(s.quads) / s.polygons : 0.0, s.interior ? double(s.interiorRegular) / s.interior : 0.0,
              irregular, r.fieldSingularities, s.edgeLengthCv, outputLoops, r.inputBoundaryLoops, s.overSharedEdges,
              (long long)s.euler(), (long long)r.inputEuler, seconds[0] * 1e6 / input, jsonSpeedups.c_str(),
              fastest / nonDeterministic, identical ? "true" : "false", peakMegabytes(), hausdorff,
              cloud ? "true" : "false", diagonal > 0 && hausdorff >= 0 ? hausdorff / diagonal : -1.0, edge > 0 && hausdorff >= 0 ? hausdorff / edge : -1.0);
  std::fflush(stdout);
  // Triangle output beside CGAL's isotropic remeshing of the same input at
  // the same target edge length (three iterations): faces, valence-6 share,
  // edge-length spread, distance and time.
  if (r.params.posy == 3 && r.F->cols() > 0 && edge > 0) {
    // Built from r.F and r.V again, because the arrays used for the distance above have gone out
    // of scope.
    const std::vector<uint32_t> inIndices(r.F->data(), r.F->data() + r.F->size());
    const std::vector<double> inPositions(r.V->data(), r.V->data() + r.V->size());
    RemeshResult peer;
    const auto start = std::chrono::steady_clock::now();
    cgalIsotropicRemesh(inIndices, inPositions, edge, 3, peer.indices, peer.positions);
    const double peerSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Gives each triangle an id of its own. Equal ids on neighbouring triangles would mark them as
    // a quad.
    for (uint32_t t = 0; t < peer.indices.size() / 3; ++t) peer.polygonIds.push_back(t);
    const PolygonStats ps = polygonStats(peer, 6);
    const double peerDistance = cgalHausdorff(inIndices, inPositions, peer.indices, peer.positions, 1e5);
    std::printf("| %s | CGAL isotropic, L %.4g | %u | - | %.3f | - | - | %.3f | - | - | - | %.2f | - | - | - | - | "
                "%.2e (%.3f) |\n",
                r.input.c_str(), edge, ps.polygons, ps.interior ? double(ps.interiorRegular) / ps.interior : 0.0,
                ps.edgeLengthCv, peerSeconds * 1e6 / input, peerDistance / diagonal, peerDistance / edge);
    std::printf("{\"input\":\"%s\",\"option\":\"cgal-isotropic\",\"polygons\":%u,\"regularShare\":%.4f,"
                "\"edgeLengthCv\":%.4f,\"secondsPerMillion\":%.4f,\"hausdorff\":%.6g}\n",
                r.input.c_str(), ps.polygons, ps.interior ? double(ps.interiorRegular) / ps.interior : 0.0,
                ps.edgeLengthCv, peerSeconds * 1e6 / input, peerDistance);
    std::fflush(stdout);
  }
  if (!objDirectory.empty()) {
    std::string name = r.input + "-" + r.option;
    // Replaces everything but letters and digits, so "icosphere-rosy 4, pure quads 2000" becomes
    // icosphere_rosy_4__pure_quads_2000. The cast is needed because isalnum is undefined for
    // negative char values.
    for (char& ch : name)
      if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    writeObj(first.result, objDirectory + "/" + name + ".obj");
  }
}

} // namespace remesher_test
