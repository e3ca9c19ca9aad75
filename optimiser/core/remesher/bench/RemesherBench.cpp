// The remesher's stages against the libraries a user would otherwise reach
// for, each pair on the same generated input (the shared main prints the
// ratio of BM_X to BM_X_Reference): directed edges against OpenMesh's mesh
// construction, subdivision against OpenMesh's longest-edge subdivider, the
// BVH build against Embree, the k-nearest search against nanoflann, the
// parallel stable sort against std::stable_sort and tbb::parallel_sort, and
// the fan-walk normals against Assimp's smooth normals. The hierarchy build
// and both field runs have no peer and report time per million triangles.
#include "remesher/Bvh.h"
#include "remesher/DirectedEdges.h"
#include "remesher/Downsample.h"
#include "remesher/Hierarchy.h"
#include "remesher/MeshStats.h"
#include "remesher/Normals.h"
#include "remesher/Optimizer.h"
#include "remesher/StableSort.h"
#include "remesher/Subdivide.h"

#include "../tests/MeshGenerators.h"
#include "KwBenchBrief.h"

#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#include <OpenMesh/Tools/Subdivider/Uniform/LongestEdgeT.hh>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>
#include <nanoflann.hpp>
#include <tbb/global_control.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <random>
#include <sstream>

using namespace instantMeshes;

namespace {

using OMesh = OpenMesh::TriMesh_ArrayKernelT<>;

// The 1 M-triangle torus (1000 x 500), or 20 k triangles in a brief run.
const remesher_test::Mesh& millionTorus() {
  // Built on first use and then shared, so paired benchmarks get the same input and generation is
  // not timed.
  static const remesher_test::Mesh mesh =
      kw::benchBrief() ? remesher_test::torus(remesher_test::Size::Small) : remesher_test::torus(remesher_test::Size::Full);
  return mesh;
}

void perMillion(benchmark::State& state, Eigen::Index triangles) {
  // Items are triangles summed over the iterations, so items per second over 10^6 is the rate in
  // million triangles per second.
  state.SetItemsProcessed(int64_t(state.iterations()) * triangles);
}

void BM_BuildDedge(benchmark::State& state) {
  const remesher_test::Mesh& m = millionTorus();
  VectorXu V2E, E2E;
  VectorXb boundary, nonManifold;
  for (auto _ : state) {
    // Reads the mesh without changing it, so iterations need no reset and the clock is never
    // paused.
    build_dedge(m.F, m.V, V2E, E2E, boundary, nonManifold);
    benchmark::DoNotOptimize(E2E.data());
  }
  perMillion(state, m.F.cols());
}
BENCHMARK(BM_BuildDedge)->Unit(benchmark::kMillisecond)->UseRealTime();

OMesh toOpenMesh(const remesher_test::Mesh& m) {
  OMesh mesh;
  // Maps our vertex numbers to OpenMesh's handles. The vertices must all be added before the faces
  // that refer to them.
  std::vector<OMesh::VertexHandle> handles(size_t(m.V.cols()));
  for (Eigen::Index i = 0; i < m.V.cols(); ++i)
    handles[size_t(i)] = mesh.add_vertex(OMesh::Point(m.V(0, i), m.V(1, i), m.V(2, i)));
  for (Eigen::Index f = 0; f < m.F.cols(); ++f)
    mesh.add_face(handles[m.F(0, f)], handles[m.F(1, f)], handles[m.F(2, f)]);
  return mesh;
}

void BM_BuildDedge_Reference(benchmark::State& state) {
  const remesher_test::Mesh& m = millionTorus();
  for (auto _ : state) {
    // The timed part includes adding the vertices and destroying the mesh at the end of the
    // iteration, not just linking the faces.
    OMesh mesh = toOpenMesh(m);
    benchmark::DoNotOptimize(mesh.n_faces());
  }
  perMillion(state, m.F.cols());
}
BENCHMARK(BM_BuildDedge_Reference)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 10 k-triangle torus refined to edges of at most 0.0066 (about 1.7 M
// triangles); 0.03 in a brief run.
const remesher_test::Mesh& coarseTorus() {
  // 2 x 100 x 50 = 10,000 triangles, the same in a brief run; there only the target length
  // changes.
  static const remesher_test::Mesh mesh = remesher_test::torus(100, 50);
  return mesh;
}
float subdivisionLength() { return kw::benchSize(0.0066f, 0.03f); }

void BM_Subdivide(benchmark::State& state) {
  const remesher_test::Mesh& m = coarseTorus();
  for (auto _ : state) {
    state.PauseTiming();
    // subdivide rewrites the mesh and its directed-edge arrays in place, so an iteration starts
    // from new copies and a new build_dedge, both untimed.
    MatrixXu F = m.F;
    MatrixXf V = m.V;
    VectorXu V2E, E2E;
    VectorXb boundary, nonManifold;
    build_dedge(F, V, V2E, E2E, boundary, nonManifold);
    state.ResumeTiming();
    // The last argument asks for the deterministic variant.
    subdivide(F, V, V2E, E2E, boundary, nonManifold, subdivisionLength(), true);
    // Reported for both sides, since the two subdividers may stop at different triangle counts.
    // The last iteration's value is the one shown.
    state.counters["triangles"] = double(F.cols());
  }
}
BENCHMARK(BM_Subdivide)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Subdivide_Reference(benchmark::State& state) {
  const remesher_test::Mesh& m = coarseTorus();
  for (auto _ : state) {
    state.PauseTiming();
    OMesh mesh = toOpenMesh(m);
    OpenMesh::Subdivider::Uniform::LongestEdgeT<OMesh, double> subdivider;
    // Attaching comes before the run, since the call below works on the attached mesh; it is
    // set-up and so not timed.
    subdivider.attach(mesh);
    subdivider.set_max_edge_length(subdivisionLength());
    state.ResumeTiming();
    subdivider(1);
    state.PauseTiming();
    // Done while the mesh still exists and with the clock stopped.
    subdivider.detach();
    state.counters["triangles"] = double(mesh.n_faces());
    // Restarts the clock before the loop's next check, to pair with the pause above.
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Subdivide_Reference)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BvhBuild(benchmark::State& state) {
  const remesher_test::Mesh& m = millionTorus();
  // Zero normals of the right size are enough here, because the benchmark only builds the tree and
  // asks nothing of it.
  const MatrixXf N = MatrixXf::Zero(3, m.V.cols());
  // The bounds are an input to the BVH and are computed once, outside the timed loop.
  const AABB box = compute_mesh_stats(m.F, m.V).bounds;
  for (auto _ : state) {
    // A new tree per iteration, so allocating and freeing it count as part of the build.
    BVH bvh(&m.F, &m.V, &N, box);
    bvh.build();
    benchmark::DoNotOptimize(bvh.nodes().data());
  }
  perMillion(state, m.F.cols());
}
BENCHMARK(BM_BvhBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BvhBuild_Reference(benchmark::State& state) {
  const remesher_test::Mesh& m = millionTorus();
  // Creating the device is a one-time cost and stays outside the loop.
  RTCDevice device = rtcNewDevice(nullptr);
  for (auto _ : state) {
    RTCScene scene = rtcNewScene(device);
    rtcSetSceneBuildQuality(scene, RTC_BUILD_QUALITY_MEDIUM);
    RTCGeometry geom = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    // The buffers belong to the geometry, so filling them has to be repeated with it and falls
    // into the timed part.
    auto* v = static_cast<float*>(rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                          3 * sizeof(float), size_t(m.V.cols())));
    std::copy(m.V.data(), m.V.data() + m.V.size(), v);
    auto* f = static_cast<uint32_t*>(rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                             3 * sizeof(uint32_t), size_t(m.F.cols())));
    std::copy(m.F.data(), m.F.data() + m.F.size(), f);
    rtcCommitGeometry(geom);
    rtcAttachGeometry(scene, geom);
    rtcReleaseGeometry(geom);
    // The tree is built here. Releasing the scene then drops the geometry too, as the local
    // reference is already gone.
    rtcCommitScene(scene);
    rtcReleaseScene(scene);
  }
  rtcReleaseDevice(device);
  perMillion(state, m.F.cols());
}
BENCHMARK(BM_BvhBuild_Reference)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Points {
  MatrixXf V = remesher_test::spherePoints(kw::benchSize(500000u, 5000u), 0.0005f);
  // Copied from V, so V must stay declared before it: members are initialised in declaration
  // order.
  MatrixXf N = V;
  // Empty, which makes the BVH one over points instead of triangles.
  MatrixXu F;
};
Points& points() {
  static Points p;
  return p;
}

// Build plus the 10 nearest others of every point, as the adjacency asks
// (in ranges of 1024 points), on one thread.
void BM_BvhKNearest(benchmark::State& state) {
  // Holds TBB to one thread until the function returns, to compare fairly with the reference's
  // plain loop.
  tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
  Points& p = points();
  const AABB box = compute_mesh_stats(p.F, p.V).bounds;
  constexpr uint32_t kRange = 1024, k = 10;
  // Room for k entries for each point of a full range, 10,240 pairs, reused from range to range.
  std::vector<std::pair<float, uint32_t>> lists(kRange * k);
  std::vector<uint32_t> sizes(kRange);
  std::vector<float> radii(kRange);
  const uint32_t n = uint32_t(p.V.cols());
  for (auto _ : state) {
    BVH bvh(&p.F, &p.V, &p.N, box);
    bvh.build();
    for (uint32_t begin = 0; begin < n; begin += kRange) {
      // The end is clamped because the last range is usually short: 500,000 points make 488 full
      // ranges and one of 288.
      bvh.findKNearestBatch(p.V, &p.N, begin, std::min(n, begin + kRange), k, 3.0f * bvh.diskRadius, lists.data(),
                            sizes.data(), radii.data(), 30.0f);
      benchmark::DoNotOptimize(lists.data());
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * p.V.cols());
}
BENCHMARK(BM_BvhKNearest)->Unit(benchmark::kMillisecond)->UseRealTime();

struct NanoCloud {
  // A reference, so the matrix must outlive the adaptor and the tree built on it.
  const MatrixXf& V;
  size_t kdtree_get_point_count() const { return size_t(V.cols()); }
  // nanoflann asks for point, then dimension; the matrix stores points as columns, so the two swap
  // places.
  float kdtree_get_pt(size_t i, size_t d) const { return V(Eigen::Index(d), Eigen::Index(i)); }
  // Returning false makes nanoflann compute the bounding box itself.
  template <class B> bool kdtree_get_bbox(B&) const { return false; }
};

// k 11 (the point itself included), leaf size 10.
void BM_BvhKNearest_Reference(benchmark::State& state) {
  Points& p = points();
  NanoCloud cloud{p.V};
  using Tree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, NanoCloud>, NanoCloud, 3>;
  // One more than the 10 neighbours wanted, since a query at a stored point also finds that point.
  uint32_t idx[11];
  float dist[11];
  for (auto _ : state) {
    Tree tree(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));
    tree.buildIndex();
    for (Eigen::Index i = 0; i < p.V.cols(); ++i) {
      // Columns are contiguous, so data() points at the three coordinates the search reads.
      tree.knnSearch(p.V.col(i).data(), 11, idx, dist);
      benchmark::DoNotOptimize(idx);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * p.V.cols());
}
BENCHMARK(BM_BvhKNearest_Reference)->Unit(benchmark::kMillisecond)->UseRealTime();

// 3 M downsampling entries with 1,000 distinct scores.
const std::vector<Entry>& sortInput() {
  static const std::vector<Entry> entries = [] {
    std::vector<Entry> e(kw::benchSize(3000000u, 30000u));
    std::mt19937 rng(11);
    // With 1,000 scores for 3 million entries, about 3,000 share each score, so ties are frequent.
    // Braces evaluate left to right, so the generator's two draws have a fixed order and the input
    // is reproducible.
    for (size_t i = 0; i < e.size(); ++i) e[i] = Entry{uint32_t(i), uint32_t(rng()), float(rng() % 1000) / 1000.0f};
    return e;
  }();
  return entries;
}

template <typename Sort>
void sortBench(benchmark::State& state, Sort sort) {
  std::vector<Entry> work;
  for (auto _ : state) {
    state.PauseTiming();
    // Copied afresh with the clock stopped, or later iterations would sort sorted data.
    work = sortInput();
    state.ResumeTiming();
    sort(work);
    benchmark::DoNotOptimize(work.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(sortInput().size()));
}

void BM_ParallelStableSort(benchmark::State& state) {
  // The merge sort gets the less-than order explicitly; the standard and TBB sorts fall back on
  // the same operator.
  sortBench(state, [](std::vector<Entry>& v) { pss::parallel_merge_sort(v.begin(), v.end(), std::less<Entry>()); });
}
BENCHMARK(BM_ParallelStableSort)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParallelStableSort_Reference(benchmark::State& state) {
  sortBench(state, [](std::vector<Entry>& v) { std::stable_sort(v.begin(), v.end()); });
}
BENCHMARK(BM_ParallelStableSort_Reference)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParallelStableSortVsTbb(benchmark::State& state) {
  // Same body as BM_ParallelStableSort. It is repeated under a second name because a benchmark is
  // paired with its reference by name, and this sort has two references.
  sortBench(state, [](std::vector<Entry>& v) { pss::parallel_merge_sort(v.begin(), v.end(), std::less<Entry>()); });
}
BENCHMARK(BM_ParallelStableSortVsTbb)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParallelStableSortVsTbb_Reference(benchmark::State& state) {
  // tbb::parallel_sort is not stable, so it may leave equal entries in another order than the
  // merge sort does.
  sortBench(state, [](std::vector<Entry>& v) { tbb::parallel_sort(v.begin(), v.end()); });
}
BENCHMARK(BM_ParallelStableSortVsTbb_Reference)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SmoothNormals(benchmark::State& state) {
  const remesher_test::Mesh& m = millionTorus();
  VectorXu V2E, E2E;
  VectorXb boundary, nonManifold;
  // The directed edges are an input to the normals and are built once, untimed.
  build_dedge(m.F, m.V, V2E, E2E, boundary, nonManifold);
  MatrixXf N;
  for (auto _ : state) {
    generate_smooth_normals(m.F, m.V, V2E, E2E, nonManifold, N);
    benchmark::DoNotOptimize(N.data());
  }
  perMillion(state, m.F.cols());
}
BENCHMARK(BM_SmoothNormals)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SmoothNormals_Reference(benchmark::State& state) {
  const remesher_test::Mesh& m = millionTorus();
  std::ostringstream out;
  // Assimp gets the mesh as OBJ text in memory, which avoids temporary files; writing the text
  // happens once.
  for (Eigen::Index i = 0; i < m.V.cols(); ++i) out << "v " << m.V(0, i) << ' ' << m.V(1, i) << ' ' << m.V(2, i) << '\n';
  for (Eigen::Index f = 0; f < m.F.cols(); ++f)
    out << "f " << m.F(0, f) + 1 << ' ' << m.F(1, f) + 1 << ' ' << m.F(2, f) + 1 << '\n';
  const std::string text = out.str();
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh import per iteration: Assimp skips generating normals for a mesh that already has
    // them, so a second pass over the same scene would measure nothing.
    Assimp::Importer importer;
    // No post-processing flags here, so the timed call below does the smoothing step alone.
    importer.ReadFileFromMemory(text.data(), text.size(), 0, "obj");
    state.ResumeTiming();
    benchmark::DoNotOptimize(importer.ApplyPostProcessing(aiProcess_GenSmoothNormals));
  }
  perMillion(state, m.F.cols());
}
BENCHMARK(BM_SmoothNormals_Reference)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 200 k-triangle torus (450 x 225), 20 k in a brief run, at level 0.
const remesher_test::Mesh& runTorus() {
  // 2 x 450 x 225 = 202,500 triangles, or 2 x 100 x 100 = 20,000 in a brief run.
  static const remesher_test::Mesh mesh = kw::benchBrief() ? remesher_test::torus(100, 100) : remesher_test::torus(450, 225);
  return mesh;
}

void BM_HierarchyBuild(benchmark::State& state) {
  const remesher_test::Mesh& m = runTorus();
  // Comes from the registration below, which runs the benchmark with 1 and then with 0.
  const bool deterministic = state.range(0) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A new hierarchy per iteration, with level 0 filled while the clock is stopped, so only the
    // building of the coarser levels is timed.
    MultiResolutionHierarchy h;
    remesher_test::fillLevel0(h, m, 0.02f);
    state.ResumeTiming();
    h.build(deterministic);
    benchmark::DoNotOptimize(h.levels());
  }
  perMillion(state, m.F.cols());
}
BENCHMARK(BM_HierarchyBuild)->ArgName("deterministic")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

MultiResolutionHierarchy& builtTorus() {
  static MultiResolutionHierarchy h;
  // No levels means this is the first call; later calls return the same hierarchy. It is not
  // const, as the solver runs write their fields into it.
  if (h.levels() == 0) {
    remesher_test::fillLevel0(h, runTorus(), 0.02f);
    h.build(true);
  }
  return h;
}

// One hierarchical run of the solver thread, from fresh random fields.
void solverRun(benchmark::State& state, bool orientations) {
  MultiResolutionHierarchy& h = builtTorus();
  for (auto _ : state) {
    state.PauseTiming();
    // The hierarchy is shared, so the previous run's solution has to be cleared or this one would
    // start from a finished field.
    h.resetSolution();
    Optimizer opt(h, false);
    opt.rosy = 4;
    opt.posy = 4;
    // The position run builds on an orientation field, so one is solved first, untimed.
    if (!orientations) {
      opt.optimizeOrientations(-1);
      opt.notify();
      opt.wait();
    }
    state.ResumeTiming();
    if (orientations) opt.optimizeOrientations(-1);
    else opt.optimizePositions(-1);
    // The request is set before the solver thread is woken, and wait returns when the run is done,
    // so the timing spans the whole run including the hand-over.
    opt.notify();
    opt.wait();
    state.PauseTiming();
    // Stops the solver before opt goes out of scope, with the clock halted.
    opt.shutdown();
    state.ResumeTiming();
  }
  perMillion(state, runTorus().F.cols());
}

void BM_OrientationRun(benchmark::State& state) { solverRun(state, true); }
BENCHMARK(BM_OrientationRun)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PositionRun(benchmark::State& state) { solverRun(state, false); }
BENCHMARK(BM_PositionRun)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
