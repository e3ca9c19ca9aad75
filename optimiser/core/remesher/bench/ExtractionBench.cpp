// The remesher's output side: the smoothing's nearest-hit rays against
// Embree's rtcIntersect1, the mesh reordering against meshoptimizer's
// first-use renumbering (the ratio shows the price of the breadth-first face
// order), and whole remeshes through hvk_remesh, which have no peer and
// report time per million input triangles.
#include "remesher/Bvh.h"
#include "remesher/HvkRemesh.h"
#include "remesher/MeshStats.h"
#include "remesher/Normals.h"
#include "remesher/Reorder.h"

#include "../tests/MeshGenerators.h"
#include "../tools/CgalPeer.h"
#include "KwBenchBrief.h"

#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>
#include <meshoptimizer.h>

#include <random>

using namespace instantMeshes;

namespace {

const remesher_test::Mesh& rayTorus() {
  // Built on the first call and kept, so both ray benchmarks trace the same mesh and its
  // generation stays out of the timed loops.
  static const remesher_test::Mesh mesh =
      kw::benchBrief() ? remesher_test::torus(remesher_test::Size::Small) : remesher_test::torus(remesher_test::Size::Full);
  return mesh;
}

// Rays as the smoothing casts them: from near the surface, along or against
// the vertex normal, at most half a target edge (here four grid spacings) long.
const std::vector<Ray>& smoothingRays() {
  // Made once and shared, so the tree and Embree answer identical rays.
  static const std::vector<Ray> rays = [] {
    const remesher_test::Mesh& m = rayTorus();
    MatrixXf N;
    generate_smooth_normals(m.F, m.V, N, true);
    const uint32_t count = kw::benchBrief() ? 10000 : 1000000;
    // The face count tells the two torus sizes apart: the large one has 1000 steps around, giving
    // a spacing of about 0.0063, and the small one 200.
    const float spacing = float(2 * M_PI * 1.0 / (m.F.cols() > 100000 ? 1000 : 200));
    // The fixed seed repeats the same rays from run to run.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> offset(-spacing, spacing);
    std::vector<Ray> result;
    for (uint32_t r = 0; r < count; ++r) {
      const uint32_t v = rng() % uint32_t(m.V.cols());
      const Vector3f n = N.col(v);
      const Vector3f o = Vector3f(m.V.col(v)) + Vector3f(offset(rng), offset(rng), offset(rng));
      // Odd rays follow the normal and even ones oppose it, as the smoothing casts one each way.
      // Two spacings are half of an edge four spacings long.
      result.emplace_back(o, (r & 1) ? n : Vector3f(-n), 0.0f, 2.0f * spacing);
    }
    return result;
  }();
  return rays;
}

void BM_BvhRayNearest(benchmark::State& state) {
  const remesher_test::Mesh& m = rayTorus();
  // Left empty: the benchmark supplies no normals, and the constructor is just handed the address.
  const MatrixXf N;
  BVH bvh(&m.F, &m.V, &N, compute_mesh_stats(m.F, m.V).bounds);
  // Built before the loop, so only the queries are timed.
  bvh.build();
  const std::vector<Ray>& rays = smoothingRays();
  for (auto _ : state) {
    uint32_t hits = 0;
    for (const Ray& ray : rays) {
      uint32_t prim;
      float t;
      hits += bvh.rayIntersect(ray, prim, t);
    }
    // Keeps the compiler from dropping the queries, whose prim and t are not used.
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(rays.size()));
}
BENCHMARK(BM_BvhRayNearest)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BvhRayNearest_Reference(benchmark::State& state) {
  const remesher_test::Mesh& m = rayTorus();
  RTCDevice device = rtcNewDevice(nullptr);
  RTCScene scene = rtcNewScene(device);
  rtcSetSceneBuildQuality(scene, RTC_BUILD_QUALITY_MEDIUM);
  RTCGeometry geom = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
  // Embree allocates and owns this buffer. The stride of three floats matches the column-major 3 x
  // n matrix, so one flat copy fills it.
  auto* v = static_cast<float*>(rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                        3 * sizeof(float), size_t(m.V.cols())));
  std::copy(m.V.data(), m.V.data() + m.V.size(), v);
  auto* f = static_cast<uint32_t*>(rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                           3 * sizeof(uint32_t), size_t(m.F.cols())));
  std::copy(m.F.data(), m.F.data() + m.F.size(), f);
  // The geometry must be committed before the scene is. Attaching takes a reference of its own, so
  // the local one can be released at once.
  rtcCommitGeometry(geom);
  rtcAttachGeometry(scene, geom);
  rtcReleaseGeometry(geom);
  // Builds Embree's tree; the scene cannot be queried before this.
  rtcCommitScene(scene);
  RTCIntersectContext context;
  rtcInitIntersectContext(&context);
  const std::vector<Ray>& rays = smoothingRays();
  for (auto _ : state) {
    uint32_t hits = 0;
    for (const Ray& ray : rays) {
      // Starts uninitialised, so the ray's fields are set for each query.
      RTCRayHit rh;
      rh.ray.org_x = ray.origin.x(), rh.ray.org_y = ray.origin.y(), rh.ray.org_z = ray.origin.z();
      rh.ray.dir_x = ray.direction.x(), rh.ray.dir_y = ray.direction.y(), rh.ray.dir_z = ray.direction.z();
      rh.ray.tnear = ray.tMin;
      rh.ray.tfar = ray.tMax;
      // All bits set, so a mask filter would let the torus through.
      rh.ray.mask = 0xFFFFFFFFu;
      rh.ray.flags = 0;
      rh.ray.time = 0;
      // A miss leaves this value in place, which is how hits are counted below.
      rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
      rtcIntersect1(scene, &context, &rh);
      hits += rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
    }
    benchmark::DoNotOptimize(hits);
  }
  rtcReleaseScene(scene);
  rtcReleaseDevice(device);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(rays.size()));
}
BENCHMARK(BM_BvhRayNearest_Reference)->Unit(benchmark::kMillisecond)->UseRealTime();

// A quad grid of about 500 k quads (5 k in a brief run), faces shuffled.
const MatrixXu& quadFaces(MatrixXf* positions = nullptr) {
  // Filled as a side effect of initialising F below, so it is valid only once F has been built.
  static MatrixXf V;
  static const MatrixXu F = [] {
    // n counts vertices per side: 72 gives 71 x 71 = 5,041 quads and 708 gives 707 x 707 =
    // 499,849.
    const uint32_t n = kw::benchBrief() ? 72 : 708;
    V.resize(3, n * n);
    // gcc 12 false positive: Eigen's 4-float packet path, dead for a 3-row column, reads past the 3-vector.
    #pragma GCC diagnostic push
    #pragma GCC diagnostic ignored "-Warray-bounds"
    for (uint32_t y = 0; y < n; ++y)
      for (uint32_t x = 0; x < n; ++x) V.col(y * n + x) = Vector3f(float(x), float(y), 0.0f);
    #pragma GCC diagnostic pop
    std::vector<uint32_t> order((n - 1) * (n - 1));
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    // Shuffling destroys the grid's natural order, so the reordering has real work to do; the
    // fixed seed makes it the same work in each run.
    std::shuffle(order.begin(), order.end(), std::mt19937(2));
    MatrixXu faces(4, Eigen::Index(order.size()));
    for (uint32_t i = 0; i < order.size(); ++i) {
      // Cells run n - 1 to a row but vertices n. With n = 72, cell 75 is x 4, y 1, so a = 76 and
      // the quad is 76, 77, 149, 148.
      const uint32_t x = order[i] % (n - 1), y = order[i] / (n - 1), a = y * n + x;
      faces.col(i) << a, a + 1, a + n + 1, a + n;
    }
    return faces;
  }();
  if (positions) *positions = V;
  return F;
}

void BM_ReorderMesh(benchmark::State& state) {
  MatrixXf V;
  const MatrixXu& F0 = quadFaces(&V);
  for (auto _ : state) {
    state.PauseTiming();
    // The reordering works in place, so an iteration needs fresh shuffled copies, made while the
    // clock is stopped.
    MatrixXu F = F0;
    // Two vertex matrices, the positions passed twice, match the two buffers remapped in the
    // reference; the face matrix comes on top.
    std::vector<MatrixXf> vertex{V, V}, face{MatrixXf::Zero(3, F0.cols())};
    state.ResumeTiming();
    reorder_mesh(F, vertex, face);
    benchmark::DoNotOptimize(F.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * F0.cols());
}
BENCHMARK(BM_ReorderMesh)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReorderMesh_Reference(benchmark::State& state) {
  MatrixXf V;
  const MatrixXu& F0 = quadFaces(&V);
  // meshoptimizer takes triangles: each quad as its two triangles.
  std::vector<unsigned int> triangles;
  // Quad (0, 1, 2, 3) becomes (0, 1, 2) and (2, 3, 0), which keeps its winding.
  for (Eigen::Index f = 0; f < F0.cols(); ++f)
    triangles.insert(triangles.end(), {F0(0, f), F0(1, f), F0(2, f), F0(2, f), F0(3, f), F0(0, f)});
  std::vector<unsigned int> remap(size_t(V.cols()));
  std::vector<float> positions(size_t(V.size())), normals(size_t(V.size()));
  for (auto _ : state) {
    // Numbers vertices by first use in the triangle list and returns how many are used.
    const size_t vertices =
        meshopt_optimizeVertexFetchRemap(remap.data(), triangles.data(), triangles.size(), size_t(V.cols()));
    // Results go to separate buffers and the triangle list stays as it is, so iterations start
    // from the same input without a pause to restore it.
    meshopt_remapVertexBuffer(positions.data(), V.data(), size_t(V.cols()), 3 * sizeof(float), remap.data());
    meshopt_remapVertexBuffer(normals.data(), V.data(), size_t(V.cols()), 3 * sizeof(float), remap.data());
    benchmark::DoNotOptimize(vertices);
  }
  // Counts quads, not triangles, to give the same unit as the benchmark above.
  state.SetItemsProcessed(int64_t(state.iterations()) * F0.cols());
}
BENCHMARK(BM_ReorderMesh_Reference)->Unit(benchmark::kMillisecond)->UseRealTime();

// Whole remeshes through the C interface.
void runRemesh(benchmark::State& state, const remesher_test::Mesh& m, const HVK_RemeshParams& params) {
  // The C interface takes flat arrays with double positions, so the conversion is done once,
  // outside the timing.
  const std::vector<uint32_t> indices(m.F.data(), m.F.data() + m.F.size());
  const std::vector<double> positions(m.V.data(), m.V.data() + m.V.size());
  for (auto _ : state) {
    double* p;
    uint32_t *i, *ids, np, ni, nids;
    if (!hvk_remesh(indices.data(), indices.size(), positions.data(), positions.size(), &p, &np, &i, &ni, &ids, &nids,
                    &params))
      state.SkipWithError("hvk_remesh failed");
    // The output buffers are new in each iteration and are handed back here, inside the timed
    // part.
    hvk_freeRemeshBuffers(i, p, ids);
  }
  // Items are input triangles (points for a cloud): items/s over 10^6 is the
  // rate in million triangles per second.
  state.SetItemsProcessed(int64_t(state.iterations()) * std::max<Eigen::Index>(m.F.cols(), m.V.cols() * (m.F.cols() == 0)));
}

const remesher_test::Mesh& remeshTorus(bool small100k) {
  // A torus of a x b steps has 2ab triangles: 10,000 here, then 200,256 and 100,172. The first
  // call builds all three, whichever is asked for.
  static const remesher_test::Mesh brief = remesher_test::torus(100, 50);
  static const remesher_test::Mesh t200 = remesher_test::torus(447, 224);
  static const remesher_test::Mesh t100 = remesher_test::torus(317, 158);
  if (kw::benchBrief()) return brief;
  return small100k ? t100 : t200;
}

HVK_RemeshParams defaults(int faces) {
  HVK_RemeshParams p;
  hvk_initRemeshParams(&p);
  // A brief run asks for a twentieth of the faces, 500 instead of 10,000, to suit its smaller
  // torus.
  p.faceCount = kw::benchBrief() ? faces / 20 : faces;
  return p;
}

void BM_Remesh(benchmark::State& state) { runRemesh(state, remeshTorus(false), defaults(10000)); }
// One iteration only, so the reported time is that of a single remesh.
BENCHMARK(BM_Remesh)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_RemeshQuadDominant(benchmark::State& state) {
  HVK_RemeshParams p = defaults(10000);
  p.quadDominant = 1;
  runRemesh(state, remeshTorus(false), p);
}
BENCHMARK(BM_RemeshQuadDominant)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_RemeshPointCloud(benchmark::State& state) {
  static const remesher_test::Mesh cloud = [] {
    remesher_test::Mesh c;
    c.V = remesher_test::bumpySpherePoints(kw::benchBrief() ? remesher_test::Size::Small : remesher_test::Size::Full);
    // Three rows but no columns: the index array is then empty, and runRemesh counts points
    // instead of triangles.
    c.F.resize(3, 0);
    return c;
  }();
  HVK_RemeshParams p = defaults(10000);
  // Switches the target from the face count set by defaults to the vertex count below.
  p.useFaceCount = 0;
  p.vertexCount = kw::benchBrief() ? 500 : 10000;
  runRemesh(state, cloud, p);
}
BENCHMARK(BM_RemeshPointCloud)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Triangle output at twice the input's grid spacing.
void BM_RemeshTriangles(benchmark::State& state) {
  const remesher_test::Mesh& m = remeshTorus(true);
  // No face count is requested, because the scale below sets the output size.
  HVK_RemeshParams p = defaults(0);
  // posy 3 needs rosy 2 or 6; symmetryPairFits refuses other values.
  p.posy = 3;
  p.rosy = 6;
  // Twice 2 pi / 317 is about 0.040; in a brief run twice 2 pi / 100 is about 0.126. The divisors
  // must follow the step counts in remeshTorus.
  p.scale = 2.0f * float(2 * M_PI / (kw::benchBrief() ? 100 : 317));
  runRemesh(state, m, p);
}
BENCHMARK(BM_RemeshTriangles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// CGAL's isotropic remeshing of the same torus to the same edge length, three
// iterations.
void BM_RemeshTriangles_Reference(benchmark::State& state) {
  const remesher_test::Mesh& m = remeshTorus(true);
  const std::vector<uint32_t> indices(m.F.data(), m.F.data() + m.F.size());
  const std::vector<double> positions(m.V.data(), m.V.data() + m.V.size());
  // Must stay the same formula as in BM_RemeshTriangles, or the two would aim at different edge
  // lengths.
  const double scale = 2.0 * (2 * M_PI / (kw::benchBrief() ? 100 : 317));
  std::vector<uint32_t> outIndices;
  std::vector<double> outPositions;
  size_t faces = 0;
  for (auto _ : state) faces = remesher_test::cgalIsotropicRemesh(indices, positions, scale, 3, outIndices, outPositions);
  // Reported because the number of output faces may differ from the remesher's, which matters when
  // reading the ratio.
  state.counters["faces"] = double(faces);
  state.SetItemsProcessed(int64_t(state.iterations()) * m.F.cols());
}
BENCHMARK(BM_RemeshTriangles_Reference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
