// Hit images and triangle visibility against plain Embree loops over the
// same committed scene: the packet loop over the same 4 x 4 tiles, and for
// visibility the same views followed by the same occlusion rays.
#include "raycast/HitImage.h"
#include "raycast/SamplingDirections.h"
#include "raycast/TriangleVisibility.h"
#include "raycast/ViewSphere.h"

#include "KwBenchBrief.h"
#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// A bumpy torus of about 2 n^2 triangles.
void torus(int n, std::vector<double>& positions, std::vector<std::uint32_t>& indices, double shift = 0.0) {
    const double pi = 3.141592653589793;
    // Indices are offset by the vertices already present, so the torus can be appended to a mesh
    // that is not empty.
    const auto base = std::uint32_t(positions.size() / 3);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const double a = 2 * pi * i / n, b = 2 * pi * j / n;
            // The tube radius varies between 0.38 and 0.42, which keeps the surface from being
            // perfectly regular.
            const double r = 0.4 + 0.02 * std::sin(7 * a) * std::cos(5 * b);
            positions.push_back((1 + r * std::cos(b)) * std::cos(a) + shift);
            positions.push_back(r * std::sin(b));
            positions.push_back((1 + r * std::cos(b)) * std::sin(a));
        }
    }
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // The modulo joins the last row and column to the first, v(n, j) being v(0, j), so the
            // surface closes without duplicate vertices along a seam.
            const auto v = [&](int x, int y) { return base + std::uint32_t((x % n) * n + (y % n)); };
            // Two triangles per grid cell, sharing the diagonal from v(i, j + 1) to v(i + 1, j); n
            // = 708 gives 1,002,528 triangles.
            indices.insert(indices.end(), {v(i, j), v(i, j + 1), v(i + 1, j), v(i + 1, j), v(i, j + 1), v(i + 1, j + 1)});
        }
    }
}

// Copies the arrays into the library's vector types and builds a scene under a fresh id, which is
// what getSceneData and computeTriangleVisibility are given later.
std::uint32_t commit(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices) {
    const std::uint32_t id = tsn::newSceneId();
    tsn::UIntVector i;
    tsn::DoubleVector p;
    for (double v : positions) p.push_back(v);
    for (std::uint32_t v : indices) i.push_back(v);
    tsn::buildSceneFromArrays(i, p, id);
    return id;
}

std::uint32_t hitScene() {
    // A function-local static, so the scene is built on the first call and shared by both hit
    // image benchmarks. They ask for it before their timed loops, which keeps the build out of the
    // measurement.
    static const std::uint32_t id = [] {
        std::vector<double> p;
        std::vector<std::uint32_t> i;
        torus(kw::benchSize(708, 120), p, i);
        return commit(p, i);
    }();
    return id;
}

std::uint32_t visibilityScene() {
    static const std::uint32_t id = [] {
        std::vector<double> p;
        std::vector<std::uint32_t> i;
        // The shift along x puts the torus between 1.58 and 4.42, clear of the outer box, which
        // ends at 1.
        torus(kw::benchSize(316, 60), p, i, 3.0);
        // Nested boxes: an outer closed box and a smaller one inside.
        for (double s : {1.0, 0.5}) {
            const auto base = std::uint32_t(p.size() / 3);
            for (int k = 0; k < 8; ++k) {
                // Bits 0, 1 and 2 of k choose the sign of x, y and z, so corner 5 is (s, -s, s).
                // The index list below relies on this numbering.
                p.push_back(k & 1 ? s : -s);
                p.push_back(k & 2 ? s : -s);
                p.push_back(k & 4 ? s : -s);
            }
            // Twelve triangles, two per face. Those of the inner box are enclosed by the outer
            // one, so no view sees them and their rays cannot escape: the costliest case for the
            // ray phase.
            for (std::uint32_t c : {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                    2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5}) {
                i.push_back(base + c);
            }
        }
        return commit(p, i);
    }();
    return id;
}

// Stands at (0, 1.5, 3) and looks at the origin. The up vector is perpendicular to the direction,
// since 3 * -1.5 + -1.5 * -3 = 0.
tsn::RayCamera camera() {
    tsn::RayCamera c;
    c.position[1] = 1.5;
    c.position[2] = 3.0;
    const double length = std::sqrt(1.5 * 1.5 + 9.0);
    c.direction[1] = -1.5 / length;
    c.direction[2] = -3.0 / length;
    c.up[1] = 3.0 / length;
    c.up[2] = -1.5 / length;
    return c;
}

void BM_HitImage(benchmark::State& state) {
    const auto scene = tsn::getSceneData(hitScene());
    tsn::HitImage image;
    image.width = image.height = kw::benchSize(1024u, 256u);
    image.wantDepth = true;
    for (auto _ : state) {
        tsn::renderHitImage(*scene, camera(), image, nullptr);
        benchmark::DoNotOptimize(image.mask.data());
    }
    // The counter is given as rays per iteration; the flag multiplies it by the iteration count
    // and divides by the time.
    state.counters["rays/s"] = benchmark::Counter(double(image.width * image.height), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_HitImage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bare packet loop: the same rays over the same tiles, results written.
void packetLoop(const tsn::EmbreeData& scene, const tsn::RayView& view, std::vector<std::uint8_t>& mask,
                std::vector<std::uint32_t>& prims, std::vector<float>& depth) {
    const std::uint64_t w = view.width, h = view.height;
    // Rounded up so that partial tiles at the right and bottom edges are covered: a width of 10
    // needs 3 tiles per row.
    const std::int64_t perRow = std::int64_t((w + 3) / 4), tiles = perRow * std::int64_t((h + 3) / 4);
#pragma omp parallel for schedule(dynamic, 64)
    for (std::int64_t t = 0; t < tiles; ++t) {
        // Embree requires 64-byte alignment for the 16-wide packet and its valid mask.
        alignas(64) RTCRayHit16 packet;
        alignas(64) int valid[16];
        const std::uint64_t x0 = 4 * std::uint64_t(t % perRow), y0 = 4 * std::uint64_t(t / perRow);
        for (int l = 0; l < 16; ++l) {
            // Samples lie on the pixel's corner, not its centre: column 0 maps to -halfWidth and
            // column w / 2 to 0.
            const double sx = double(x0 + std::uint64_t(l % 4)) / double(w) * 2 * view.halfWidth - view.halfWidth;
            const double sy = double(y0 + std::uint64_t(l / 4)) / double(h) * 2 * view.halfHeight - view.halfHeight;
            double d[3];
            for (int k = 0; k < 3; ++k) d[k] = view.forward[k] * view.nearDistance + view.right[k] * sx + view.up[k] * sy;
            // Normalising makes the ray parameter a distance, so tfar can be stored as depth after
            // a hit.
            const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            packet.ray.org_x[l] = float(view.position[0]);
            packet.ray.org_y[l] = float(view.position[1]);
            packet.ray.org_z[l] = float(view.position[2]);
            packet.ray.dir_x[l] = float(d[0] / n);
            packet.ray.dir_y[l] = float(d[1] / n);
            packet.ray.dir_z[l] = float(d[2] / n);
            packet.ray.tnear[l] = 0.0f;
            packet.ray.tfar[l] = std::numeric_limits<float>::infinity();
            packet.ray.time[l] = 0.0f;
            packet.ray.mask[l] = ~0u;
            packet.ray.id[l] = ~0u;
            packet.ray.flags[l] = 0;
            // Embree leaves the hit fields alone on a miss, so this preset value is what tells a
            // miss from a hit below.
            packet.hit.geomID[l] = RTC_INVALID_GEOMETRY_ID;
            packet.hit.instID[0][l] = RTC_INVALID_GEOMETRY_ID;
            // -1 marks the lane active. Lanes beyond the image edge are traced too and dropped
            // when results are written.
            valid[l] = -1;
        }
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        rtcIntersect16(valid, scene.scene, &context, &packet);
        for (int l = 0; l < 16; ++l) {
            const std::uint64_t x = x0 + std::uint64_t(l % 4), y = y0 + std::uint64_t(l / 4);
            if (x >= w || y >= h) continue;
            // Each pixel belongs to exactly one tile, so the threads write to separate elements
            // and need no lock.
            const std::size_t p = std::size_t(x + w * y);
            const bool hit = packet.hit.geomID[l] != RTC_INVALID_GEOMETRY_ID;
            mask[p] = hit;
            // A miss leaves the previous entry in place, so prims may be read only where mask is
            // set.
            if (hit) prims[p] = packet.hit.primID[l];
            // An empty depth vector turns depth output off; otherwise a miss is stored as -1.
            if (!depth.empty()) depth[p] = hit ? packet.ray.tfar[l] : -1.0f;
        }
    }
}

void BM_HitImage_Reference(benchmark::State& state) {
    const auto scene = tsn::getSceneData(hitScene());
    const std::uint64_t size = kw::benchSize(1024u, 256u);
    std::vector<std::uint8_t> mask(size * size);
    std::vector<std::uint32_t> prims(size * size);
    std::vector<float> depth(size * size);
    const double box[6] = {scene->boundsMin[0], scene->boundsMin[1], scene->boundsMin[2],
                           scene->boundsMax[0], scene->boundsMax[1], scene->boundsMax[2]};
    for (auto _ : state) {
        tsn::RayView view;
        tsn::setupRayView(view, camera(), size, size, box);
        packetLoop(*scene, view, mask, prims, depth);
        benchmark::DoNotOptimize(mask.data());
    }
    state.counters["rays/s"] = benchmark::Counter(double(size * size), benchmark::Counter::kIsIterationInvariantRate);
}
// Wall time is reported because packetLoop spreads its work over OpenMP threads, which the main
// thread's CPU time would not reflect.
BENCHMARK(BM_HitImage_Reference)->Unit(benchmark::kMillisecond)->UseRealTime();

// At the full size this is 16 * 8 = 128 views of 512 x 512, about 33.6 million rays. Both
// visibility benchmarks take their views from here.
tsn::ViewSphereParams visibilityViews() {
    tsn::ViewSphereParams p;
    p.azimuthSteps = 16;
    p.elevationSteps = 8;
    p.imageWidth = p.imageHeight = kw::benchSize(512u, 64u);
    return p;
}

void BM_TriangleVisibility(benchmark::State& state) {
    const std::uint32_t id = visibilityScene();
    tsn::UIntVector result;
    for (auto _ : state) {
        tsn::computeTriangleVisibility(&id, visibilityViews(), result, nullptr);
        benchmark::DoNotOptimize(result.data());
    }
}
BENCHMARK(BM_TriangleVisibility)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same views through the bare packet loop, then from every unseen
// triangle the same points and directions with a plain occlusion loop.
void BM_TriangleVisibility_Reference(benchmark::State& state) {
    const auto scene = tsn::getSceneData(visibilityScene());
    const tsn::ViewSphereParams params = visibilityViews();
    const std::size_t triangles = std::size_t(scene->triangleCount);
    const double box[6] = {scene->boundsMin[0], scene->boundsMin[1], scene->boundsMin[2],
                           scene->boundsMax[0], scene->boundsMax[1], scene->boundsMax[2]};
    std::vector<tsn::RayCamera> cameras;
    tsn::viewSphereCameras(params, box, cameras);
    std::vector<std::vector<tsn::Direction>> sets(150);
    for (int s = 0; s < 150; ++s) tsn::fibonacciDirections(100 + s, sets[std::size_t(s)]);
    // One side length is enough because visibilityViews sets width and height to the same value.
    const std::uint64_t size = params.imageWidth;
    std::vector<std::uint8_t> mask(size * size);
    std::vector<std::uint32_t> prims(size * size);
    std::vector<float> noDepth;
    std::vector<std::uint32_t> seen(triangles);
    for (auto _ : state) {
        // Counts restart in every iteration, so each one repeats the same work from the same
        // state.
        std::fill(seen.begin(), seen.end(), 0u);
        for (const tsn::RayCamera& c : cameras) {
            tsn::RayView view;
            tsn::setupRayView(view, c, size, size, box);
            packetLoop(*scene, view, mask, prims, noDepth);
            for (std::size_t p = 0; p < mask.size(); ++p) {
                // The mask test matters: prims still holds triangles from earlier views at pixels
                // this view missed.
                if (mask[p]) ++seen[prims[p]];
            }
        }
#pragma omp parallel for schedule(dynamic, 64)
        // Small dynamic chunks even out the load: a seen triangle costs nothing, while an enclosed
        // one uses up its whole direction set.
        for (std::int64_t t = 0; t < std::int64_t(triangles); ++t) {
            if (seen[std::size_t(t)]) continue;
            const float* v[3];
            // Vertices are stored four floats apart, hence the factor 4; only the first three are
            // read.
            for (int k = 0; k < 3; ++k) v[k] = scene->vertices + 4 * scene->indices[3 * t + k];
            RTCIntersectContext context;
            rtcInitIntersectContext(&context);
            const std::vector<tsn::Direction>& set = sets[149];
            for (std::size_t j = 0; j < set.size(); ++j) {
                const auto [u, w] = tsn::r2Point(int(j));
                // Points in the far half of the unit square are folded back into the triangle:
                // (0.8, 0.6) becomes (0.2, 0.4), whose sum is below 1.
                const float a = u + w >= 1 ? 1 - u : u, b = u + w >= 1 ? 1 - w : w;
                RTCRay ray;
                ray.org_x = v[0][0] + a * (v[1][0] - v[0][0]) + b * (v[2][0] - v[0][0]);
                ray.org_y = v[0][1] + a * (v[1][1] - v[0][1]) + b * (v[2][1] - v[0][1]);
                ray.org_z = v[0][2] + a * (v[1][2] - v[0][2]) + b * (v[2][2] - v[0][2]);
                ray.dir_x = float(set[j][0]);
                ray.dir_y = float(set[j][1]);
                ray.dir_z = float(set[j][2]);
                // A start just above zero excludes a hit at distance 0 on the triangle the point
                // lies on.
                ray.tnear = 1e-6f;
                ray.tfar = std::numeric_limits<float>::infinity();
                ray.time = 0.0f;
                ray.mask = ~0u;
                ray.id = ~0u;
                ray.flags = 0;
                rtcOccluded1(scene->scene, &context, &ray);
                // rtcOccluded1 sets tfar to minus infinity when something blocks the ray. A value
                // still positive means the ray escaped, which settles this triangle.
                if (ray.tfar > 0.0f) break;
            }
        }
        benchmark::DoNotOptimize(seen.data());
    }
}
BENCHMARK(BM_TriangleVisibility_Reference)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
