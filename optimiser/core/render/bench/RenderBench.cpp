// The preview renderer's flat and physically based modes on a textured torus
// against a plain Embree loop through the front-face context that
// interpolates the UV and writes one bilinear texel per pixel.
#include "image/TexelAccess.h"
#include "raycast/SurfaceInterpolation.h"
#include "render/Renderer.h"

#include "KwBenchBrief.h"
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// The mesh record points at these vectors and the base-colour view at texels, so an instance has
// to stay where it was built; a copy's records would still refer to the source object. torus()
// constructs its one instance in place.
struct TexturedTorus {
    tsn::UIntVector indices;
    tsn::DoubleVector positions, normals, uvs;
    tsn::MeshRecordList meshes;
    tsn::InstanceRecordList instances;
    tsn::RayCasterEmbree caster;
    std::vector<std::uint8_t> texels;
    tsn::RenderMaterialSet materials;

    // Builds a grid of (n + 1)² vertices and 2n² triangles; n = 100 gives 10201 and 20000. The
    // first and last rows and columns coincide in space but stay separate vertices because their
    // UVs differ: u is 0 at i = 0 and 4 at i = n.
    explicit TexturedTorus(int n) {
        const double pi = 3.141592653589793;
        for (int i = 0; i <= n; ++i) {
            for (int j = 0; j <= n; ++j) {
                const double a = 2 * pi * i / n, b = 2 * pi * j / n;
                const double r = 0.4;
                positions.push_back((1 + r * std::cos(b)) * std::cos(a));
                positions.push_back(r * std::sin(b));
                positions.push_back((1 + r * std::cos(b)) * std::sin(a));
                normals.push_back(std::cos(b) * std::cos(a));
                normals.push_back(std::sin(b));
                normals.push_back(std::cos(b) * std::sin(a));
                // The cast keeps i / n from being cut to an integer. u climbs to 4 round the ring
                // while v climbs to 1 round the tube.
                uvs.push_back(double(i) / n * 4);
                uvs.push_back(double(j) / n);
            }
        }
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                const auto v = [&](int x, int y) { return std::uint32_t(x * (n + 1) + y); };
                // The two triangles share the diagonal v(i, j + 1) to v(i + 1, j) and are wound to
                // face outwards, which the front-face render relies on. At i = j = 0 the first
                // one's edges run along about +y and +z, whose cross product is +x, the vertex
                // normal there.
                for (std::uint32_t c : {v(i, j), v(i, j + 1), v(i + 1, j), v(i + 1, j), v(i, j + 1), v(i + 1, j + 1)}) {
                    indices.push_back(c);
                }
            }
        }
        tsn::MeshRecord record;
        record.indices = &indices;
        record.positions = &positions;
        record.normalIndices = &indices;
        record.normals = &normals;
        record.uvSets[0] = tsn::UVPair{&indices, &uvs};
        record.materialIndex = 0;
        meshes.append(record);
        instances.append(tsn::InstanceRecord{});
        caster.build(meshes, instances);
        texels.resize(256 * 256 * 4);
        // A row holds 256 * 4 = 1024 bytes, so i >> 10 is the row number. Without it the rows
        // would be identical, since the low byte of i * 37 repeats every 256 bytes.
        for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = std::uint8_t((i * 37) ^ (i >> 10));
        tsn::TextureBinding base;
        base.value[0] = base.value[1] = base.value[2] = 1.0;
        // A negative alpha factor marks the material as opaque, so the sampled alpha is 1 whatever
        // the texture holds.
        base.value[3] = -1.0;
        base.view.width = base.view.height = 256;
        base.view.format = tsn::RGBA8;
        base.view.data = texels.data();
        materials.baseColor.append(base);
        materials.flags.append(tsn::MaterialFlags{});
    }
};

TexturedTorus& torus() {
    // Built on the first call and shared by the benchmarks after that. Callers fetch it before
    // their timed loop, which keeps the mesh and ray caster build out of the figures.
    static TexturedTorus instance(kw::benchSize(500, 100));
    return instance;
}

std::uint64_t imageSize() { return kw::benchSize(1024u, 128u); }

tsn::RayCamera camera() {
    // Looks from (0, 1.5, 3) at the origin, the centre of the torus. up is perpendicular to
    // direction (1.5 * -3 + 3 * 1.5 = 0), and both are unit length, as the reference loop needs
    // for its right vector.
    tsn::RayCamera c;
    c.position[1] = 1.5;
    c.position[2] = 3.0;
    const double length = std::sqrt(1.5 * 1.5 + 9.0);
    c.direction[1] = -1.5 / length;
    c.direction[2] = -3.0 / length;
    c.up[1] = 3.0 / length;
    c.up[2] = -1.5 / length;
    c.lightDirection[1] = 1.5 / length;
    c.lightDirection[2] = 3.0 / length;
    c.sampleCount = 1;
    return c;
}

void runRender(benchmark::State& state, std::int32_t mode) {
    TexturedTorus& scene = torus();
    const std::uint64_t size = imageSize();
    std::vector<float> pixels(4 * size * size);
    tsn::TextureView view;
    view.width = view.height = size;
    view.format = tsn::RGBA32F;
    view.data = pixels.data();
    for (auto _ : state) {
        tsn::renderTargets({{&view, mode, tsn::FrontFaces}}, scene.caster, scene.materials, camera(), nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
    // The rate is size² times the iterations over the elapsed time, so it counts one camera ray
    // per pixel: 1024² pixels in 100 ms come to about 10.5 million. Further rays a shading mode
    // may cast are not included.
    state.counters["rays/s"] = benchmark::Counter(double(size * size), benchmark::Counter::kIsIterationInvariantRate);
}

void reference(benchmark::State& state) {
    TexturedTorus& scene = torus();
    const std::uint64_t size = imageSize();
    std::vector<float> pixels(4 * size * size);
    tsn::TextureView target;
    target.width = target.height = size;
    target.format = tsn::RGBA32F;
    target.data = pixels.data();
    const tsn::TextureView& texture = scene.materials.baseColor.at(0).view;
    const tsn::RayCamera c = camera();
    const double halfHeight = std::tan(c.fieldOfView * 0.5);
    // The cross product of up and the reversed direction, here (1, 0, 0). No aspect ratio enters
    // below because the image is square.
    const double right[3] = {c.up[1] * -c.direction[2] - c.up[2] * -c.direction[1],
                             c.up[2] * -c.direction[0] - c.up[0] * -c.direction[2],
                             c.up[0] * -c.direction[1] - c.up[1] * -c.direction[0]};
    RTCIntersectContext* context = scene.caster.context(1);
    for (auto _ : state) {
#pragma omp parallel for schedule(dynamic, 64)
        for (std::int64_t p = 0; p < std::int64_t(size * size); ++p) {
            // Maps the pixel centre to -1 .. 1 and scales it to the image plane at distance 1.
            // With size 128, column 0 gives 2 * 0.5 / 128 - 1 = -0.992. Row 0 has the lowest y.
            const double x = halfHeight * (2.0 * (double(std::uint64_t(p) % size) + 0.5) / double(size) - 1.0);
            const double y = halfHeight * (2.0 * (double(std::uint64_t(p) / size) + 0.5) / double(size) - 1.0);
            double d[3];
            for (int k = 0; k < 3; ++k) d[k] = c.direction[k] + right[k] * x + c.up[k] * y;
            const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            RTCRayHit hit;
            hit.ray.org_x = float(c.position[0]);
            hit.ray.org_y = float(c.position[1]);
            hit.ray.org_z = float(c.position[2]);
            hit.ray.dir_x = float(d[0] / n);
            hit.ray.dir_y = float(d[1] / n);
            hit.ray.dir_z = float(d[2] / n);
            hit.ray.tnear = 0.0f;
            hit.ray.tfar = INFINITY;
            hit.ray.time = 0.0f;
            hit.ray.mask = ~0u;
            hit.ray.id = ~0u;
            hit.ray.flags = 0;
            // The struct starts uninitialised and Embree writes the hit part only when something
            // is hit, so the invalid id has to be set first; finding it unchanged afterwards is
            // how a miss is recognised.
            hit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
            hit.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
            rtcIntersect1(scene.caster.scene(), context, &hit);
            if (hit.hit.geomID == RTC_INVALID_GEOMETRY_ID) continue;
            const std::uint32_t* corner = scene.indices.data() + 3 * hit.hit.primID;
            // Embree's u and v weigh corners 1 and 2, and corner 0 gets the rest: u = 0.2, v = 0.3
            // leaves 0.5.
            const double w[3] = {1.0 - hit.hit.u - hit.hit.v, hit.hit.u, hit.hit.v};
            double u = 0, v = 0;
            for (int k = 0; k < 3; ++k) {
                u += w[k] * scene.uvs[2 * corner[k]];
                v += w[k] * scene.uvs[2 * corner[k] + 1];
            }
            tsn::storeTexel(tsn::sampleBilinear(texture, u, v), std::uint64_t(p), target, false);
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["rays/s"] = benchmark::Counter(double(size * size), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RenderFlat(benchmark::State& state) { runRender(state, tsn::Flat); }
BENCHMARK(BM_RenderFlat)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_RenderFlat_Reference(benchmark::State& state) { reference(state); }
BENCHMARK(BM_RenderFlat_Reference)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_RenderPbr(benchmark::State& state) { runRender(state, tsn::Pbr); }
BENCHMARK(BM_RenderPbr)->Unit(benchmark::kMillisecond)->UseRealTime();
// Runs the same loop as the flat reference, so the two reference figures measure identical work.
void BM_RenderPbr_Reference(benchmark::State& state) { reference(state); }
BENCHMARK(BM_RenderPbr_Reference)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
