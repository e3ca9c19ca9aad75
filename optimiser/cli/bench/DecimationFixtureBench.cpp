// The decimator against meshoptimizer's simplifier on the bundled models: the
// helmet (GLB), the bust scan (PLY) and the armchair (OBJ), each read through
// the format readers, its meshes joined into one surface with coincident
// positions welded, and split 4-to-1 at its edge midpoints until it has at
// least 200,000 triangles. Both sides reduce the positions to 10 % and 1 % of
// the faces (meshoptimizer with target error 1 and no options); each reports
// the faces reached and the symmetric Hausdorff and RMS distance to the
// input, relative to its bounding-box diagonal. A brief run (KwBenchBrief.h)
// splits to at least 20,000 triangles.
#include "KwBenchBrief.h"
#include "decimation/Decimate.h"
#include "registry/FileFormatRegistry.h"
#include "testsupport/SurfaceDistance.h"

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Surface {
    std::vector<double> positions;
    std::vector<std::uint32_t> indices;
};

// Every mesh of the model as one surface, equal positions as one vertex;
// empty when the file does not read.
Surface readWelded(const std::string& path) {
    Surface surface;
    tsnx::registerFileFormats();
    tsnx::IFileFormat* format = tsnx::findFileFormatByExtension(path);
    tsnx::Asset asset;
    if (!format || !tsnx::importAsset(*format, path, asset).ok()) return surface;
    std::map<std::array<double, 3>, std::uint32_t> numbers;
    for (const auto& mesh : asset.meshes) {
        if (!mesh->positions) continue;
        for (const std::uint32_t i : mesh->indices) {
            const double* p = mesh->positions->data() + 3 * std::size_t(i);
            const auto [at, added] = numbers.try_emplace({p[0], p[1], p[2]}, std::uint32_t(numbers.size()));
            if (added) surface.positions.insert(surface.positions.end(), p, p + 3);
            surface.indices.push_back(at->second);
        }
    }
    // Triangles that the weld made degenerate are dropped.
    std::vector<std::uint32_t> kept;
    for (std::size_t t = 0; t + 2 < surface.indices.size(); t += 3) {
        const std::uint32_t a = surface.indices[t], b = surface.indices[t + 1], c = surface.indices[t + 2];
        if (a != b && b != c && a != c) kept.insert(kept.end(), {a, b, c});
    }
    surface.indices.swap(kept);
    return surface;
}

// One 4-to-1 split: a vertex at each edge's midpoint, shared by the edge's
// triangles.
void splitAtMidpoints(Surface& s) {
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> midpoints;
    auto midpoint = [&](std::uint32_t a, std::uint32_t b) {
        const auto key = std::make_pair(std::min(a, b), std::max(a, b));
        const auto [at, added] = midpoints.try_emplace(key, std::uint32_t(s.positions.size() / 3));
        if (added)
            for (int k = 0; k < 3; ++k) s.positions.push_back(0.5 * (s.positions[3 * a + k] + s.positions[3 * b + k]));
        return at->second;
    };
    std::vector<std::uint32_t> out;
    out.reserve(4 * s.indices.size());
    for (std::size_t t = 0; t < s.indices.size(); t += 3) {
        const std::uint32_t a = s.indices[t], b = s.indices[t + 1], c = s.indices[t + 2];
        const std::uint32_t ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
        out.insert(out.end(), {a, ab, ca, ab, b, bc, ca, bc, c, ab, bc, ca});
    }
    s.indices.swap(out);
}

Surface fixture(const std::string& relative) {
    Surface s = readWelded(std::string(TSN_FORMAT_FIXTURES) + "/" + relative);
    const std::size_t wanted = kw::benchSize<std::size_t>(200000, 20000);
    while (!s.indices.empty() && s.indices.size() / 3 < wanted) splitAtMidpoints(s);
    return s;
}

const Surface& input(std::int64_t which) {
    static const Surface helmet = fixture("gltf/tests/data/helmet.glb");
    static const Surface bust = fixture("ply/tests/data/bust_scan.ply");
    static const Surface armchair = fixture("obj/tests/data/armchair.obj");
    return which == 0 ? helmet : which == 1 ? bust : armchair;
}

void report(benchmark::State& state, const Surface& in, const std::vector<double>& positions,
            const std::vector<std::uint32_t>& indices) {
    const tsntest::SurfaceDistance d = tsntest::measureSurfaceDistance(
        in.positions, in.indices, positions, indices, kw::benchSize<std::size_t>(200000, 20000));
    state.counters["input_faces"] = double(in.indices.size() / 3);
    state.counters["faces"] = double(indices.size() / 3);
    state.counters["hausdorff"] = d.hausdorff;
    state.counters["rms"] = d.rms;
}

// Arguments: the model (0 helmet, 1 bust, 2 armchair) and the face target in
// percent.
void BM_DecimateFixture(benchmark::State& state) {
    const Surface& in = input(state.range(0));
    if (in.indices.empty()) return state.SkipWithError("the model could not be read");
    const std::size_t target = in.indices.size() / 3 * std::size_t(state.range(1)) / 100;
    std::vector<double> positions;
    std::vector<std::uint32_t> indices;
    for (auto _ : state) {
        state.PauseTiming();
        tsn::DoubleVector p(in.positions);
        tsn::UIntVector i(in.indices);
        tsn::DecimationParams params;
        params.target = target;
        params.targetKind = 1;
        state.ResumeTiming();
        const tsn::Status status = tsn::decimate(p, i, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, params,
                                                 nullptr, nullptr, nullptr, nullptr);
        state.PauseTiming();
        if (!status.ok()) state.SkipWithError(status.message());
        positions = p.vec();
        indices = i.vec();
        state.ResumeTiming();
    }
    report(state, in, positions, indices);
}

void BM_DecimateFixture_Reference(benchmark::State& state) {
    const Surface& in = input(state.range(0));
    if (in.indices.empty()) return state.SkipWithError("the model could not be read");
    const std::size_t target = in.indices.size() / 3 * std::size_t(state.range(1)) / 100;
    std::vector<float> points(in.positions.begin(), in.positions.end());
    std::vector<std::uint32_t> out(in.indices.size());
    std::size_t count = 0;
    for (auto _ : state) {
        float error = 0.0f;
        count = meshopt_simplify(out.data(), in.indices.data(), in.indices.size(), points.data(), points.size() / 3,
                                 3 * sizeof(float), target * 3, 1.0f, 0, &error);
        benchmark::DoNotOptimize(out.data());
    }
    out.resize(count);
    report(state, in, in.positions, out);
}

BENCHMARK(BM_DecimateFixture)->ArgsProduct({{0, 1, 2}, {10, 1}})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DecimateFixture_Reference)->ArgsProduct({{0, 1, 2}, {10, 1}})->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
