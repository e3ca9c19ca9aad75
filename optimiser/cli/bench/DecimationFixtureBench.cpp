// The decimator against meshoptimizer on the bundled models: the helmet
// (GLB), the bust scan (PLY) and the armchair (OBJ), each read through the
// format readers, its meshes joined into one surface with coincident
// positions welded (and equal texture coordinates), and split 4-to-1 at its
// edge midpoints until it has at least 200,000 triangles; the split keeps
// the UV seams (texture coordinates are split per UV edge).
// - BM_DecimateFixture / _Reference: positions only, to 10 % and 1 % of the
//   faces, against meshopt_simplify (target error 1, no options).
// - BM_DecimateFixtureUV / _Reference: texture coordinates kept, against
//   `gltfpack -si R -noq` (R 0.1 and 0.01) on the surface written as GLB
//   with its seam vertices split. Ours is asked for the face count gltfpack
//   reached, so both end at the same count (faces_vs_peer); the reference's
//   time is the whole gltfpack process (reading and writing included).
// - BM_TsnxDecimateUV / _Reference: the command a user runs, `tsnx -i M -s
//   decimation:preserveUVs true -d f:P% -e OUT` against `gltfpack -i M -o
//   OUT -si P/100 -noq`, both as processes, on the helmet split to 917,504
//   triangles (57,344 in a brief run) and written as GLB, at 50, 25, 10 and
//   1 %: wall time, processor time, peak memory and the faces reached.
// Each reports the faces reached and the symmetric Hausdorff and RMS distance
// to the input, relative to its bounding-box diagonal; the UV rows also
// report open_off_border, the length of the output's open edges (positions
// welded) that leave the input's open border, over the diagonal: 0 when no
// seam opened. The bust's south pole is eight copies about 1e-16 apart
// (distinct after the exact weld), so its split carries a small open border
// ringed by sliver triangles. A brief run (KwBenchBrief.h) splits to at least
// 20,000 triangles.
#include "KwBenchBrief.h"
#include "KwBenchProcess.h"
#include "asset/Asset.h"
#include "decimation/Decimate.h"
#include "gltf/GltfExport.h"
#include "gltf/GltfImport.h"
#include "material/Material.h"
#include "mesh/Mesh.h"
#include "registry/FileFormatRegistry.h"
#include "testsupport/MidpointSplit.h"
#include "testsupport/SurfaceDistance.h"
#include "texture/Texture.h"

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using tsntest::IndexedSurface;
using tsntest::SingleIndexedSurface;

// Every mesh of the model as one surface, equal positions as one position
// and equal texture coordinates (set 0) as one UV; empty when the file does
// not read. UVs are kept only when every mesh has them.
IndexedSurface readWelded(const std::string& path) {
    IndexedSurface surface;
    tsnx::registerFileFormats();
    tsnx::IFileFormat* format = tsnx::findFileFormatByExtension(path);
    tsnx::Asset asset;
    if (!format || !tsnx::importAsset(*format, path, asset).ok()) return surface;
    std::map<std::array<double, 3>, std::uint32_t> positions;
    std::map<std::array<double, 2>, std::uint32_t> uvs;
    bool withUVs = true;
    for (const auto& mesh : asset.meshes) {
        if (!mesh->positions) continue;
        const tsn::DoubleVector* meshUVs = mesh->uvSets.empty() ? nullptr : &mesh->uvSets[0];
        // One UV index per corner, or UVs indexed like the positions.
        const tsn::UIntVector* uvIndices = nullptr;
        if (meshUVs && !mesh->uvIndexSets.empty() && mesh->uvIndexSets[0].size() == mesh->indices.size())
            uvIndices = &mesh->uvIndexSets[0];
        else if (meshUVs && meshUVs->size() == 2 * mesh->vertexCount())
            uvIndices = &mesh->indices;
        if (!uvIndices) withUVs = false;
        for (std::size_t c = 0; c < mesh->indices.size(); ++c) {
            const double* p = mesh->positions->data() + 3 * std::size_t(mesh->indices[c]);
            const auto [at, added] = positions.try_emplace({p[0], p[1], p[2]}, std::uint32_t(positions.size()));
            if (added) surface.positions.insert(surface.positions.end(), p, p + 3);
            surface.indices.push_back(at->second);
            if (!withUVs) continue;
            const std::size_t u = (*uvIndices)[c];
            const double uv[2] = {2 * u + 1 < meshUVs->size() ? (*meshUVs)[2 * u] : 0.0,
                                  2 * u + 1 < meshUVs->size() ? (*meshUVs)[2 * u + 1] : 0.0};
            const auto [uvAt, uvAdded] = uvs.try_emplace({uv[0], uv[1]}, std::uint32_t(uvs.size()));
            if (uvAdded) surface.uvs.insert(surface.uvs.end(), uv, uv + 2);
            surface.uvIndices.push_back(uvAt->second);
        }
    }
    if (!withUVs) {
        surface.uvs.clear();
        surface.uvIndices.clear();
    }
    // Triangles that the weld made degenerate are dropped.
    std::vector<std::uint32_t> kept, keptUVs;
    for (std::size_t t = 0; t + 2 < surface.indices.size(); t += 3) {
        const std::uint32_t a = surface.indices[t], b = surface.indices[t + 1], c = surface.indices[t + 2];
        if (a == b || b == c || a == c) continue;
        kept.insert(kept.end(), {a, b, c});
        if (withUVs) keptUVs.insert(keptUVs.end(), surface.uvIndices.begin() + std::ptrdiff_t(t),
                                    surface.uvIndices.begin() + std::ptrdiff_t(t) + 3);
    }
    surface.indices.swap(kept);
    surface.uvIndices.swap(keptUVs);
    return surface;
}

const char* const kFixtures[] = {"gltf/tests/data/helmet.glb", "ply/tests/data/bust_scan.ply",
                                 "obj/tests/data/armchair.obj"};

std::size_t splitTarget() { return kw::benchSize<std::size_t>(200000, 20000); }

// The model numbers of the process pairs: 3 is the helmet split further.
constexpr std::int64_t kLargeHelmet = 3;
std::size_t splitTargetOf(std::int64_t which) {
    return which == kLargeHelmet ? kw::benchSize<std::size_t>(900000, 50000) : splitTarget();
}

// The model split to the benchmark's size, with its UVs (which == 0 helmet,
// 1 bust, 2 armchair).
const IndexedSurface& texturedInput(std::int64_t which) {
    static std::map<std::int64_t, IndexedSurface> surfaces;
    auto at = surfaces.find(which);
    if (at == surfaces.end()) {
        IndexedSurface s = readWelded(std::string(TSN_FORMAT_FIXTURES) + "/" + kFixtures[which % 3]);
        tsntest::splitUntil(s, splitTargetOf(which));
        at = surfaces.emplace(which, std::move(s)).first;
    }
    return at->second;
}

// The same surface without its UVs.
const IndexedSurface& input(std::int64_t which) {
    static std::map<std::int64_t, IndexedSurface> surfaces;
    auto at = surfaces.find(which);
    if (at == surfaces.end()) {
        IndexedSurface s = texturedInput(which);
        s.uvs.clear();
        s.uvIndices.clear();
        at = surfaces.emplace(which, std::move(s)).first;
    }
    return at->second;
}

// The textured surface with one vertex per position and UV pair, as the
// decimator takes it and as a GLB file stores it.
const SingleIndexedSurface& singleInput(std::int64_t which) {
    static std::map<std::int64_t, SingleIndexedSurface> surfaces;
    auto at = surfaces.find(which);
    if (at == surfaces.end()) at = surfaces.emplace(which, tsntest::singleIndexed(texturedInput(which))).first;
    return at->second;
}

// A file in the temporary folder, removed when the process ends.
struct ScratchFile {
    explicit ScratchFile(const std::string& stem)
        : path((std::filesystem::temp_directory_path() / (stem + "_" + std::to_string(::getpid()) + ".glb")).string()) {}
    ~ScratchFile() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    std::string path;
};

// The single-indexed surface as a GLB file (one mesh, one material, one
// identity node); empty when it could not be written.
const std::string& glbInput(std::int64_t which) {
    static std::map<std::int64_t, std::unique_ptr<ScratchFile>> files;
    auto at = files.find(which);
    if (at == files.end()) {
        auto file = std::make_unique<ScratchFile>("tsn_bench_fixture" + std::to_string(which));
        const SingleIndexedSurface& s = singleInput(which);
        tsnx::Asset asset;
        auto mesh = std::make_shared<tsnx::Mesh>();
        mesh->positions->append(s.positions.data(), s.positions.size());
        mesh->indices = tsn::UIntVector(s.indices);
        mesh->uvSets.push_back(tsn::DoubleVector(s.uvs));
        mesh->uvIndexSets.push_back(tsn::UIntVector(s.indices));
        // A base-colour texture, so that gltfpack keeps the texture
        // coordinates (it drops those no texture reads).
        auto texture = std::make_shared<tsnx::Texture>(std::uint64_t(4), std::uint64_t(4), tsnx::TextureImage::RGB8);
        auto* bytes = static_cast<std::uint8_t*>(texture->image->image().data);
        for (int k = 0; k < 4 * 4 * 3; ++k) bytes[k] = std::uint8_t(k * 5);
        auto material = std::make_shared<tsnx::Material>();
        material->name = "fixture";
        material->setTexture(tsnx::BaseColor, texture, 0, tsnx::TextureTransform{});
        mesh->materialIndex = asset.addMaterial(material);
        asset.meshes.push_back(mesh);
        tsnx::Node node;
        node.meshIndex = 0;
        asset.root.children.push_back(node);
        if (s.uvs.empty() || !tsnx::exportGLTF(asset, file->path, "", true, false, tsnx::GeoCompressionOptions()))
            file->path.clear();
        at = files.emplace(which, std::move(file)).first;
    }
    return at->second->path;
}

struct PeerRun {
    std::string error; // empty when gltfpack ran and its output read
    std::vector<double> positions;
    std::vector<std::uint32_t> indices;
};

// `gltfpack -i <model> -o <out> -si <ratio> -noq`, its output read back
// with every mesh joined (the nodes are identities); an output without
// texture coordinates is an error, since the comparison keeps them.
PeerRun runGltfpack(std::int64_t which, double ratio) {
    PeerRun run;
    const std::string gltfpack = kwbench::findProgram("gltfpack");
    if (gltfpack.empty()) return run.error = "gltfpack is not installed", run;
    if (glbInput(which).empty()) return run.error = "the model has no UVs or could not be written", run;
    const ScratchFile out("tsn_bench_gltfpack_out");
    kwbench::ChildUsage usage;
    if (kwbench::runQuietly(gltfpack, {"-i", glbInput(which), "-o", out.path, "-si", std::to_string(ratio), "-noq"},
                            usage) != 0)
        return run.error = "gltfpack failed", run;
    tsnx::Asset asset;
    if (!tsnx::importGLTF(out.path, asset, true)) return run.error = "gltfpack's output does not read", run;
    for (const auto& mesh : asset.meshes) {
        if (mesh->uvSets.empty()) return run.error = "gltfpack dropped the texture coordinates", run;
        const std::uint32_t base = std::uint32_t(run.positions.size() / 3);
        run.positions.insert(run.positions.end(), mesh->positions->begin(), mesh->positions->end());
        for (const std::uint32_t i : mesh->indices) run.indices.push_back(base + i);
    }
    return run;
}

// gltfpack's result, run once per model and ratio outside any timing.
const PeerRun& peerResult(std::int64_t which, std::int64_t percent) {
    static std::map<std::pair<std::int64_t, std::int64_t>, PeerRun> runs;
    auto at = runs.find({which, percent});
    if (at == runs.end()) at = runs.emplace(std::make_pair(which, percent), runGltfpack(which, percent / 100.0)).first;
    return at->second;
}

double diagonalOf(const std::vector<double>& positions) {
    double low[3], high[3];
    std::fill(low, low + 3, std::numeric_limits<double>::infinity());
    std::fill(high, high + 3, -std::numeric_limits<double>::infinity());
    for (std::size_t i = 0; i + 2 < positions.size(); i += 3)
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], positions[i + std::size_t(k)]);
            high[k] = std::max(high[k], positions[i + std::size_t(k)]);
        }
    double sum = 0;
    for (int k = 0; k < 3; ++k) sum += (high[k] - low[k]) * (high[k] - low[k]);
    return std::sqrt(sum);
}

// The open edges (held by one triangle) of a surface whose positions are
// welded by exact value, as pairs of points.
std::vector<std::array<double, 6>> openEdges(const std::vector<double>& positions,
                                             const std::vector<std::uint32_t>& indices) {
    std::map<std::array<double, 3>, std::uint32_t> numbers;
    std::vector<std::uint32_t> welded(indices.size());
    std::vector<std::array<double, 3>> points;
    for (std::size_t c = 0; c < indices.size(); ++c) {
        const double* p = positions.data() + 3 * std::size_t(indices[c]);
        const auto [at, added] = numbers.try_emplace({p[0], p[1], p[2]}, std::uint32_t(points.size()));
        if (added) points.push_back({p[0], p[1], p[2]});
        welded[c] = at->second;
    }
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> uses;
    for (std::size_t t = 0; t + 2 < welded.size(); t += 3)
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t a = welded[t + std::size_t(k)], b = welded[t + std::size_t(k + 1) % 3];
            if (a != b) ++uses[{std::min(a, b), std::max(a, b)}];
        }
    std::vector<std::array<double, 6>> edges;
    for (const auto& [edge, count] : uses) {
        if (count != 1) continue;
        const auto& a = points[edge.first];
        const auto& b = points[edge.second];
        edges.push_back({a[0], a[1], a[2], b[0], b[1], b[2]});
    }
    return edges;
}

double distanceToSegment(const double p[3], const std::array<double, 6>& s) {
    double d[3], w[3], dd = 0, wd = 0;
    for (int k = 0; k < 3; ++k) {
        d[k] = s[std::size_t(k) + 3] - s[std::size_t(k)];
        w[k] = p[k] - s[std::size_t(k)];
        dd += d[k] * d[k];
        wd += w[k] * d[k];
    }
    const double t = dd > 0 ? std::clamp(wd / dd, 0.0, 1.0) : 0.0;
    double sum = 0;
    for (int k = 0; k < 3; ++k) sum += (w[k] - t * d[k]) * (w[k] - t * d[k]);
    return std::sqrt(sum);
}

// The length of the output's open edges with an end farther than 1e-5 of the
// diagonal from the input's open border, over the diagonal: a seam whose two
// sides parted opens inside the surface, away from its border.
double openLengthOffBorder(std::int64_t which, const std::vector<double>& positions,
                           const std::vector<std::uint32_t>& indices) {
    const IndexedSurface& in = input(which);
    static std::map<std::int64_t, std::vector<std::array<double, 6>>> borders;
    auto at = borders.find(which);
    if (at == borders.end()) at = borders.emplace(which, openEdges(in.positions, in.indices)).first;
    const auto& border = at->second;
    const double diagonal = diagonalOf(in.positions);
    auto offBorder = [&](const double* p) {
        for (const auto& s : border)
            if (distanceToSegment(p, s) <= 1e-5 * diagonal) return false;
        return true;
    };
    double length = 0;
    for (const auto& e : openEdges(positions, indices)) {
        if (!offBorder(e.data()) && !offBorder(e.data() + 3)) continue;
        double sum = 0;
        for (int k = 0; k < 3; ++k) sum += (e[std::size_t(k) + 3] - e[std::size_t(k)]) * (e[std::size_t(k) + 3] - e[std::size_t(k)]);
        length += std::sqrt(sum);
    }
    return length / diagonal;
}

void report(benchmark::State& state, const IndexedSurface& in, const std::vector<double>& positions,
            const std::vector<std::uint32_t>& indices) {
    const tsntest::SurfaceDistance d =
        tsntest::measureSurfaceDistance(in.positions, in.indices, positions, indices, splitTarget());
    state.counters["input_faces"] = double(in.indices.size() / 3);
    state.counters["faces"] = double(indices.size() / 3);
    state.counters["hausdorff"] = d.hausdorff;
    state.counters["rms"] = d.rms;
}

// Times the decimation of copies of the arrays to `target` faces (texture
// coordinates kept when `uvs` is given), leaving the last result in
// `positions` and `indices`.
void timeDecimation(benchmark::State& state, const std::vector<double>& inPositions,
                    const std::vector<std::uint32_t>& inIndices, const std::vector<double>* uvs, std::size_t target,
                    std::vector<double>& positions, std::vector<std::uint32_t>& indices) {
    for (auto _ : state) {
        state.PauseTiming();
        tsn::DoubleVector p(inPositions);
        tsn::UIntVector i(inIndices);
        tsn::DoubleVector uv(uvs ? *uvs : std::vector<double>());
        tsn::DecimationParams params;
        params.target = target;
        params.targetKind = 1;
        state.ResumeTiming();
        const tsn::Status status = tsn::decimate(p, i, uvs ? &uv : nullptr, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr, params, nullptr, nullptr, nullptr, nullptr);
        state.PauseTiming();
        if (!status.ok()) state.SkipWithError(status.message());
        positions = p.vec();
        indices = i.vec();
        state.ResumeTiming();
    }
}

// Arguments: the model (0 helmet, 1 bust, 2 armchair) and the face target in
// percent.
void BM_DecimateFixture(benchmark::State& state) {
    const IndexedSurface& in = input(state.range(0));
    if (in.indices.empty()) return state.SkipWithError("the model could not be read");
    const std::size_t target = in.indices.size() / 3 * std::size_t(state.range(1)) / 100;
    std::vector<double> positions;
    std::vector<std::uint32_t> indices;
    timeDecimation(state, in.positions, in.indices, nullptr, target, positions, indices);
    report(state, in, positions, indices);
}

void BM_DecimateFixture_Reference(benchmark::State& state) {
    const IndexedSurface& in = input(state.range(0));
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

void reportWithUVs(benchmark::State& state, std::int64_t which, const std::vector<double>& positions,
                   const std::vector<std::uint32_t>& indices) {
    const IndexedSurface& in = input(which);
    report(state, in, positions, indices);
    state.counters["open_off_border"] = openLengthOffBorder(which, positions, indices);
}

// Arguments as above; texture coordinates kept, to the face count gltfpack
// reached at the same ratio.
void BM_DecimateFixtureUV(benchmark::State& state) {
    const SingleIndexedSurface& in = singleInput(state.range(0));
    if (in.indices.empty() || in.uvs.empty()) return state.SkipWithError("the model has no UVs or could not be read");
    const PeerRun& peer = peerResult(state.range(0), state.range(1));
    if (!peer.error.empty()) return state.SkipWithError(peer.error.c_str());
    const std::size_t target = peer.indices.size() / 3;
    std::vector<double> positions;
    std::vector<std::uint32_t> indices;
    timeDecimation(state, in.positions, in.indices, &in.uvs, target, positions, indices);
    reportWithUVs(state, state.range(0), positions, indices);
    state.counters["faces_vs_peer"] = double(indices.size()) / double(std::max<std::size_t>(peer.indices.size(), 1));
}

void BM_DecimateFixtureUV_Reference(benchmark::State& state) {
    if (singleInput(state.range(0)).uvs.empty()) return state.SkipWithError("the model has no UVs or could not be read");
    PeerRun run;
    for (auto _ : state) run = runGltfpack(state.range(0), double(state.range(1)) / 100.0);
    if (!run.error.empty()) return state.SkipWithError(run.error.c_str());
    reportWithUVs(state, state.range(0), run.positions, run.indices);
}

// The faces of a process's output, its processor seconds per run and its
// peak memory.
void reportProcess(benchmark::State& state, const std::string& path, const kwbench::ChildUsage& usage,
                   const char* unreadable) {
    tsnx::Asset asset;
    if (!tsnx::importGLTF(path, asset, true)) return state.SkipWithError(unreadable);
    std::size_t faces = 0;
    for (const auto& mesh : asset.meshes) faces += mesh->indices.size() / 3;
    state.counters["faces"] = double(faces);
    state.counters["cpu_s"] = usage.cpuSeconds / double(state.iterations());
    state.counters["peak_MiB"] = usage.peakMiB;
}

// Arguments: the face target in percent. Wall time (real time), with the
// child's processor seconds and peak memory.
void BM_TsnxDecimateUV(benchmark::State& state) {
    const std::string& model = glbInput(kLargeHelmet);
    if (model.empty()) return state.SkipWithError("the model could not be written");
    const ScratchFile out("tsn_bench_tsnx_out");
    kwbench::ChildUsage usage;
    for (auto _ : state) {
        if (kwbench::runQuietly(TSNX_PROGRAM, {"-i", model, "-s", "decimation:preserveUVs", "true", "-d",
                                               "f:" + std::to_string(state.range(0)) + "%", "-e", out.path},
                                usage) != 0)
            return state.SkipWithError("tsnx failed");
    }
    reportProcess(state, out.path, usage, "tsnx's output does not read");
}

void BM_TsnxDecimateUV_Reference(benchmark::State& state) {
    const std::string& model = glbInput(kLargeHelmet);
    const std::string gltfpack = kwbench::findProgram("gltfpack");
    if (gltfpack.empty()) return state.SkipWithError("gltfpack is not installed");
    if (model.empty()) return state.SkipWithError("the model could not be written");
    const ScratchFile out("tsn_bench_gltfpack_out");
    kwbench::ChildUsage usage;
    for (auto _ : state) {
        if (kwbench::runQuietly(gltfpack, {"-i", model, "-o", out.path, "-si",
                                           std::to_string(double(state.range(0)) / 100.0), "-noq"},
                                usage) != 0)
            return state.SkipWithError("gltfpack failed");
    }
    reportProcess(state, out.path, usage, "gltfpack's output does not read");
}

BENCHMARK(BM_DecimateFixture)->ArgsProduct({{0, 1, 2}, {10, 1}})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DecimateFixture_Reference)->ArgsProduct({{0, 1, 2}, {10, 1}})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DecimateFixtureUV)->ArgsProduct({{0, 1, 2}, {10, 1}})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DecimateFixtureUV_Reference)->ArgsProduct({{0, 1, 2}, {10, 1}})->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK(BM_TsnxDecimateUV)->Arg(50)->Arg(25)->Arg(10)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_TsnxDecimateUV_Reference)->Arg(50)->Arg(25)->Arg(10)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
