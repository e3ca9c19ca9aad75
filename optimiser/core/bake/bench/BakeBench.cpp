// The seam gutters of a bake target with cube-projected charts: a level-3
// icosphere (1,280 triangles) whose triangles go to the cube face of their
// centroid's dominant axis, six charts in a 3 x 2 grid.
#include "bake/SeamGutters.h"
#include "geometry/Halfedges.h"
#include "../tests/AnalyticScenes.h"
#include "../tests/BakeDriver.h"
#include "../tests/Icosphere.h"
#include "raycast/SurfaceInterpolation.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace {

// Times the seam gutters, the map transfer and the ambient occlusion bake with Google Benchmark.
// The two bakes each have a reference beside them, a bare ray loop over the same image size and
// sample pattern, so the two figures can be set against each other. Scenes are prepared before the
// timing loop, and a failed preparation skips the benchmark. Image benchmarks report their time
// per megatexel, which makes the 1024 and 512 sizes comparable.
struct GutterTarget {
    tsn::UIntVector indices;
    tsn::DoubleVector positions;
    tsn::BakeUVs uvs;
    std::vector<std::uint32_t> opposite;
};

// Positions and UVs keep separate index lists. The opposite halfedges come from the position
// indices, so triangles on the two sides of a chart border are still neighbours there, although
// their UV corners differ; that is how a seam can be told from an open edge.
GutterTarget cubeChartedIcosphere(int levels) {
    const tsn::test::Icosphere sphere = tsn::test::makeIcosphere(levels);
    GutterTarget target;
    for (const auto& p : sphere.points)
        for (double c : p) target.positions.push_back(c);
    for (const auto& f : sphere.faces)
        for (std::uint32_t v : f) target.indices.push_back(v);
    std::vector<std::uint32_t> uvIndices;
    tsn::test::cubeProjectUVs(sphere, target.uvs.uvs, uvIndices);
    for (std::uint32_t i : uvIndices) target.uvs.uvIndices.push_back(i);
    tsn::computeOppositeHalfedges(target.indices, sphere.points.size(), target.opposite, nullptr);
    return target;
}

void BM_AddSeamGutters(benchmark::State& state) {
    const GutterTarget target = cubeChartedIcosphere(3);
    tsn::BakeUVs uvs;
    for (auto _ : state) {
        // The gutters are added to uvs in place, so each iteration starts again from the untouched
        // layout; without the copy they would pile up. The copy is part of the measured time.
        uvs = target.uvs;
        tsn::addSeamGutters(target.indices, target.positions, uvs, target.opposite);
        benchmark::DoNotOptimize(uvs.uvs.data());
    }
    // Counted from the last iteration's result. A gutter entry names the triangle it continues,
    // while 0xFFFFFFFF marks a strip that has none.
    std::size_t strips = 0;
    for (std::uint32_t source : uvs.gutterSource) strips += source == 0xFFFFFFFFu;
    state.counters["triangles"] = double(target.indices.size() / 3);
    state.counters["gutters"] = double(uvs.gutterSource.size() - strips);
    state.counters["strips"] = double(strips);
}
BENCHMARK(BM_AddSeamGutters)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Scene A at 1024 x 1024 with 4 samples: mesh normal, colour and
// displacement.
const std::uint64_t kTransferSize = 1024;

const tsn::test::SceneA& sceneA() {
    // Built on the first call and kept, so the transfer benchmark and its reference share one
    // scene, and the repeated calls by which the library settles its iteration count do not build
    // it again.
    static const tsn::test::SceneA scene(7);
    return scene;
}

// Call this after the timing loop, when the iteration count is complete. Ten iterations of 1024 x
// 1024 texels give 10 x 1048576 / 1048576000 = 0.01; over 2 seconds that is a rate of 0.005,
// inverted 200, the milliseconds one such image took. Samples per texel are not divided out.
void reportMegatexels(benchmark::State& state, std::uint64_t texels) {
    // A rate counter divides by the elapsed seconds; inverted it gives
    // seconds per unit, the unit being a thousandth of a megatexel.
    state.counters["ms_per_megatexel"] =
        benchmark::Counter(double(state.iterations()) * double(texels) / (1000.0 * 1048576.0),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TransferMaps(benchmark::State& state) {
    const auto& scene = sceneA();
    tsn::test::BakeRun run;
    if (!tsn::test::prepareBake(scene.source, scene.target, kTransferSize, 4, {9, 2, 11}, run)) {
        state.SkipWithError("scene");
        return;
    }
    for (auto _ : state) {
        // Starts each iteration from an empty coverage mask instead of the one the previous bake
        // left. The clearing is timed too.
        std::fill(run.coverage.begin(), run.coverage.end(), 0);
        tsn::test::bake(run);
        benchmark::DoNotOptimize(run.pixels[0].data());
    }
    reportMegatexels(state, kTransferSize * kTransferSize);
}
BENCHMARK(BM_TransferMaps)->Unit(benchmark::kMillisecond)->UseRealTime();

// The rays alone: for the same sample positions the UV-scene ray, then the
// outward and inward rays along the interpolated target normal within the
// cage, through the casters' own filters; no probes and no sampling.
void BM_TransferMaps_Reference(benchmark::State& state) {
    const auto& scene = sceneA();
    tsn::test::BakeRun run;
    if (!tsn::test::prepareBake(scene.source, scene.target, kTransferSize, 4, {9, 2, 11}, run)) {
        state.SkipWithError("scene");
        return;
    }
    const auto pattern = tsn::makeSamplePattern(4);
    const tsn::BakeContext& c = run.context;
    for (auto _ : state) {
        // The hit count gives the casts a result that is used, so they cannot be optimised away.
        // Chunks of 1024 texels are one row here, handed out dynamically because texels outside
        // the charts cost far less.
        std::int64_t hits = 0;
#pragma omp parallel for schedule(dynamic, 1024) reduction(+ : hits)
        for (std::int64_t t = 0; t < std::int64_t(kTransferSize * kTransferSize); ++t) {
            const auto x = double(t % std::int64_t(kTransferSize)), y = double(t / std::int64_t(kTransferSize));
            for (const auto& [px, py] : pattern) {
                const tsn::CasterRay ray =
                    tsn::layoutLookupRay((x + px) / double(kTransferSize), (y + py) / double(kTransferSize));
                tsn::RayHitInfo hit;
                if (!c.uvScene->intersectAny(ray, hit)) continue;
                std::uint32_t tri = hit.triangle;
                // The UV scene numbers the target's own triangles first and the gutters after
                // them. With 1280 triangles, hit 1283 is gutter 3, and its entry gives the target
                // triangle to use with the same weights. Strips have no such triangle and are
                // skipped.
                if (tri >= c.uvs.triangleCount) {
                    const std::uint64_t k = tri - c.uvs.triangleCount;
                    if (k >= c.uvs.gutterSource.size() || c.uvs.gutterSource[k] == 0xFFFFFFFFu) continue;
                    tri = c.uvs.gutterSource[k];
                }
                // The hit's u and v weight the second and third corners: u = 0.25 and v = 0.5 give
                // the weights 0.25, 0.25 and 0.5.
                const double w0 = 1.0 - hit.u - hit.v, w1 = hit.u;
                const auto n = tsn::interpolateNormal(*c.target, tri, w0, w1);
                const double w[3] = {w0, w1, 1.0 - w0 - w1};
                tsn::CasterRay transfer;
                for (int i = 0; i < 3; ++i) {
                    transfer.origin[i] = 0.0;
                    for (int k = 0; k < 3; ++k) {
                        transfer.origin[i] += w[k] * run.positions[3 * run.indices[3 * tri + k] + i];
                    }
                    transfer.direction[i] = n[i];
                }
                transfer.length = c.maxCageDistance;
                tsn::RayHitInfo out, in;
                // Both directions are cast for each sample that reaches this point, whereas
                // castTransferRay leaves out the inward ray once an outward hit lies inside the
                // cage. The direction is flipped in place, which is fine because transfer is
                // rebuilt for the next sample.
                hits += c.source->intersect(2, transfer, out);
                for (double& d : transfer.direction) d = -d;
                hits += c.source->intersect(1, transfer, in);
            }
        }
        benchmark::DoNotOptimize(hits);
    }
    reportMegatexels(state, kTransferSize * kTransferSize);
}
// Wall time is the measure, as the main thread's CPU time would leave out the work of the other
// OpenMP threads.
BENCHMARK(BM_TransferMaps_Reference)->Unit(benchmark::kMillisecond)->UseRealTime();

// Scene C's plane with a box at 512 x 512, 4 samples, 64 occlusion rays.
const std::uint64_t kOcclusionSize = 512;

void BM_BakeAO(benchmark::State& state) {
    const tsn::test::PlaneBox scene;
    tsn::test::BakeRun run;
    if (!tsn::test::prepareBake(scene.source, scene.target, kOcclusionSize, 4, {10}, run, 0.1, 64)) {
        state.SkipWithError("scene");
        return;
    }
    for (auto _ : state) {
        std::fill(run.coverage.begin(), run.coverage.end(), 0);
        tsn::test::bake(run);
        benchmark::DoNotOptimize(run.pixels[0].data());
    }
    reportMegatexels(state, kOcclusionSize * kOcclusionSize);
}
BENCHMARK(BM_BakeAO)->Unit(benchmark::kMillisecond)->UseRealTime();

// A plain rtcOccluded1 loop over the same points (the plane at the sample
// positions) and 64 directions within 60 degrees of the normal.
void BM_BakeAO_Reference(benchmark::State& state) {
    const tsn::test::PlaneBox scene;
    const auto caster = scene.source.caster();
    if (!caster) {
        state.SkipWithError("scene");
        return;
    }
    RTCScene embree = caster->scene();
    const auto pattern = tsn::makeSamplePattern(4);
    // The golden angle, about 2.4 radians, turns successive directions so that they spread evenly
    // around the normal. r is the length of the occlusion rays.
    const double r = 0.2, golden = 3.14159265358979323846 * (3.0 - std::sqrt(5.0));
    for (auto _ : state) {
        std::int64_t occluded = 0;
#pragma omp parallel for schedule(dynamic, 1024) reduction(+ : occluded)
        for (std::int64_t t = 0; t < std::int64_t(kOcclusionSize * kOcclusionSize); ++t) {
            // Declared inside the loop body, so no two threads share a context.
            RTCIntersectContext context;
            rtcInitIntersectContext(&context);
            const auto x = double(t % std::int64_t(kOcclusionSize)), y = double(t / std::int64_t(kOcclusionSize));
            for (const auto& [px, py] : pattern) {
                for (int k = 0; k < 64; ++k) {
                    // Equal steps in z cover equal areas of the cap: z runs from 0.9961 at k = 0
                    // to 0.5039 at k = 63, just inside the cosine of 60 degrees. With s the
                    // direction has unit length, so tfar is a true distance.
                    const double z = 1.0 - 0.5 * (double(k) + 0.5) / 64.0;
                    const double s = std::sqrt(1.0 - z * z), phi = golden * double(k);
                    RTCRay ray{};
                    // Maps the image to the plane's square from -1 to 1. The origin is lifted by
                    // 0.002 so that the ray does not start on the plane itself.
                    ray.org_x = float(2.0 * (x + px) / double(kOcclusionSize) - 1.0);
                    ray.org_y = float(2.0 * (y + py) / double(kOcclusionSize) - 1.0);
                    ray.org_z = float(0.01 * r);
                    ray.dir_x = float(s * std::cos(phi));
                    ray.dir_y = float(s * std::sin(phi));
                    ray.dir_z = float(z);
                    ray.tfar = float(r);
                    // The zeroed ray has an empty mask, which would match no geometry where
                    // Embree's ray masks are enabled.
                    ray.mask = 0xFFFFFFFFu;
                    rtcOccluded1(embree, &context, &ray);
                    // Embree sets tfar to negative infinity when something is hit and otherwise
                    // leaves it at 0.2, so the sign tells the two apart.
                    occluded += ray.tfar < 0.0f;
                }
            }
        }
        benchmark::DoNotOptimize(occluded);
    }
    reportMegatexels(state, kOcclusionSize * kOcclusionSize);
}
BENCHMARK(BM_BakeAO_Reference)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
