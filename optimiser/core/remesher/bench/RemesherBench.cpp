// Hot paths of the remesher: one smoothing sweep of the finest level (per
// field, on 1 and on all threads), the BVH build over triangles against
// Embree's build of the same mesh, and the k-nearest search of the
// point-cloud adjacency against nanoflann's k-d tree.
#include "remesher/Bvh.h"
#include "remesher/MeshStats.h"
#include "remesher/Smoothing.h"

#include "../tests/MeshGenerators.h"
#include "KwBenchBrief.h"

#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>
#include <nanoflann.hpp>
#include <tbb/global_control.h>
#include <tbb/info.h>

using namespace instantMeshes;

namespace {

uint32_t rings() { return kw::benchSize(400u, 60u); }

MultiResolutionHierarchy& solvedTorus() {
  static MultiResolutionHierarchy h;
  if (h.levels() == 0) {
    remesher_test::Mesh torus = remesher_test::torus(rings(), rings() / 2);
    remesher_test::addNoise(torus, 0.0005f, 7);
    remesher_test::fillLevel0(h, torus, 0.02f);
    h.build(true);
    h.resetSolution();
  }
  return h;
}

int threadsOf(const benchmark::State& state) {
  return state.range(0) > 0 ? int(state.range(0)) : int(tbb::info::default_concurrency());
}

void BM_OrientationSweepLevel0(benchmark::State& state) {
  MultiResolutionHierarchy& h = solvedTorus();
  tbb::global_control cap(tbb::global_control::max_allowed_parallelism, threadsOf(state));
  for (auto _ : state) optimize_orientations(h, 0, true, 4, [](uint32_t) {});
  state.counters["vertices"] = double(h.V[0].cols());
  state.SetItemsProcessed(int64_t(state.iterations()) * h.V[0].cols());
}
BENCHMARK(BM_OrientationSweepLevel0)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PositionSweepLevel0(benchmark::State& state) {
  MultiResolutionHierarchy& h = solvedTorus();
  tbb::global_control cap(tbb::global_control::max_allowed_parallelism, threadsOf(state));
  for (auto _ : state) optimize_positions(h, 0, true, 4, [](uint32_t) {});
  state.SetItemsProcessed(int64_t(state.iterations()) * h.V[0].cols());
}
BENCHMARK(BM_PositionSweepLevel0)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

const remesher_test::Mesh& buildMesh() {
  static remesher_test::Mesh mesh = remesher_test::torus(rings(), rings());
  return mesh;
}

void BM_BvhBuildTriangles(benchmark::State& state) {
  const remesher_test::Mesh& mesh = buildMesh();
  const MatrixXf N = MatrixXf::Zero(3, mesh.V.cols());
  const AABB box = compute_mesh_stats(mesh.F, mesh.V).bounds;
  for (auto _ : state) {
    BVH bvh(&mesh.F, &mesh.V, &N, box);
    bvh.build();
    benchmark::DoNotOptimize(bvh.nodes().data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * mesh.F.cols());
}
BENCHMARK(BM_BvhBuildTriangles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EmbreeBuildTriangles(benchmark::State& state) {
  const remesher_test::Mesh& mesh = buildMesh();
  RTCDevice device = rtcNewDevice(nullptr);
  for (auto _ : state) {
    RTCScene scene = rtcNewScene(device);
    RTCGeometry geom = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    auto* v = static_cast<float*>(rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                          3 * sizeof(float), size_t(mesh.V.cols())));
    std::copy(mesh.V.data(), mesh.V.data() + mesh.V.size(), v);
    auto* f = static_cast<uint32_t*>(rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                             3 * sizeof(uint32_t), size_t(mesh.F.cols())));
    std::copy(mesh.F.data(), mesh.F.data() + mesh.F.size(), f);
    rtcCommitGeometry(geom);
    rtcAttachGeometry(scene, geom);
    rtcReleaseGeometry(geom);
    rtcCommitScene(scene);
    rtcReleaseScene(scene);
  }
  rtcReleaseDevice(device);
  state.SetItemsProcessed(int64_t(state.iterations()) * mesh.F.cols());
}
BENCHMARK(BM_EmbreeBuildTriangles)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Points {
  MatrixXf V = remesher_test::spherePoints(kw::benchSize(200000u, 5000u), 0.0005f);
  MatrixXf N = V;
  MatrixXu F;
};
Points& points() {
  static Points p;
  return p;
}

// Build plus the 10 nearest others of every point, as the adjacency asks.
void BM_BvhKNearest(benchmark::State& state) {
  Points& p = points();
  const AABB box = compute_mesh_stats(p.F, p.V).bounds;
  std::vector<std::pair<float, uint32_t>> list;
  for (auto _ : state) {
    BVH bvh(&p.F, &p.V, &p.N, box);
    bvh.build();
    for (Eigen::Index i = 0; i < p.V.cols(); ++i) {
      float r = 3.0f * bvh.diskRadius;
      bvh.findKNearest(p.V.col(i), p.N.col(i), 10, r, list, 30.0f);
      benchmark::DoNotOptimize(list.data());
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * p.V.cols());
}
BENCHMARK(BM_BvhKNearest)->Unit(benchmark::kMillisecond)->UseRealTime();

struct NanoCloud {
  const MatrixXf& V;
  size_t kdtree_get_point_count() const { return size_t(V.cols()); }
  float kdtree_get_pt(size_t i, size_t d) const { return V(Eigen::Index(d), Eigen::Index(i)); }
  template <class B> bool kdtree_get_bbox(B&) const { return false; }
};

void BM_NanoflannKNearest(benchmark::State& state) {
  Points& p = points();
  NanoCloud cloud{p.V};
  using Tree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, NanoCloud>, NanoCloud, 3>;
  uint32_t idx[11];
  float dist[11];
  for (auto _ : state) {
    Tree tree(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));
    tree.buildIndex();
    for (Eigen::Index i = 0; i < p.V.cols(); ++i) {
      tree.knnSearch(p.V.col(i).data(), 11, idx, dist);
      benchmark::DoNotOptimize(idx);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * p.V.cols());
}
BENCHMARK(BM_NanoflannKNearest)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
