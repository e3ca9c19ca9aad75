// tsnx's compactions against peer tools, each run as a user runs it: a child
// process that reads a GLB file and writes a GLB file.
// - BM_CompactFixedTarget: `-c f:10%` on a 100,000-triangle textured scan
//   (decimation, unwrap and a bake), against gltf-transform's simplify at
//   ratio 0.1 followed by its unwrap (the geometric half, without a bake).
// - BM_CompactMegabytesGeometry: `-c 2mb` on a 2,000,000-triangle grid
//   without textures, against gltfpack -noq searched by bisection over -si
//   for the largest output within 2 MB (the whole search is timed: a user
//   without a size mode searches too). Both outputs (the peer's best one) are
//   measured against the input as in BM_DecimateCommand (faces, hausdorff,
//   rms, open_border).
// - BM_CompactMegabytesGeometryDraco: the same with Draco geometry
//   compression (`-s export:geometryCompression draco`), against the same
//   bisection of gltfpack -noq -cc (its own lossless compression).
// - BM_CompactMegabytesTextured: `-c 2mb` on a 1,000,000-triangle textured
//   scan, against gltf-transform optimize searched over --simplify-ratio and
//   --texture-size (gltfpack keeps the texture as it is and cannot take part).
//   Its error tolerance is lifted (--simplify-error 1) so that the ratio
//   decides: at the default of 1e-4 the noisy scan keeps almost every
//   triangle at any ratio and no output fits.
// - BM_DecimateCommand: `-s decimation:preserveUVs true -d f:10%` (and 1 %)
//   on a 2,000,000-triangle height field with UVs and a UV seam, against
//   `gltfpack -si 0.1 -noq` (0.01) on the same file (glTF reading and writing
//   included on both sides). Both outputs are read back and measured
//   against the input: faces, the symmetric Hausdorff and RMS distance
//   relative to the bounding-box diagonal (hausdorff, rms), and the open
//   border's length over the input's (open_border: 1 when no seam opened).
// - BM_DecimateSphereCommand: the same on a closed 1,000,000-triangle sphere
//   with a UV seam and two materials (material borders kept), against
//   gltfpack; open_length is the output's open-edge length over the
//   diagonal (0 when no seam or border opened).
// Counters: output_bytes, and fill (output / target) for the size targets.
// A peer that is missing or does not run here skips its half. A brief run
// (KwBenchBrief.h) uses models of a few thousand triangles.
#include "KwBenchBrief.h"
#include "KwBenchProcess.h"
#include "BenchFiles.h"
#include "DecimationModels.h"
#include "ScanModels.h"
#include "gltf/GltfExport.h"
#include "gltf/GltfImport.h"
#include "testsupport/SurfaceDistance.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using tsnbench::ModelFile;
using tsnbench::cliScript;
using tsnbench::fileBytes;
using tsnbench::gltfTransform;
using tsnbench::scratchFile;

const std::string& scan100k() {
    static const ModelFile file("tsn_bench_scan100k", [] {
        return kw::benchBrief() ? tsnx::test::noisySphere(50, 40, 256) : tsnx::test::noisySphere(250, 200, 1024);
    });
    return file.path;
}

const std::string& scan1m() {
    static const ModelFile file("tsn_bench_scan1m", [] {
        return kw::benchBrief() ? tsnx::test::noisySphere(50, 40, 256) : tsnx::test::noisySphere(1000, 500, 2048);
    });
    return file.path;
}

const std::string& grid2m() {
    static const ModelFile file("tsn_bench_grid2m",
                                [] { return tsnx::test::reliefGrid(kw::benchBrief() ? 60 : 1000); });
    return file.path;
}

const std::string& sphere1m() {
    static const ModelFile file("tsn_bench_sphere1m", [] {
        return kw::benchBrief() ? tsnx::test::twoMaterialSphere(50, 100) : tsnx::test::twoMaterialSphere(500, 1000);
    });
    return file.path;
}

const std::string& seamGrid2m() {
    static const ModelFile file("tsn_bench_seam_grid2m",
                                [] { return tsnx::test::seamGrid(kw::benchBrief() ? 60 : 1000); });
    return file.path;
}

// The size targets: 2 MB, or a quarter of the input in a brief run.
double targetBytes(const std::string& input) {
    std::error_code error;
    const double size = double(std::filesystem::file_size(input, error));
    return kw::benchBrief() ? 0.25 * size : 2.0 * 1048576.0;
}

std::string megabytes(double bytes) { return std::to_string(bytes / 1048576.0) + "mb"; }

void report(benchmark::State& state, const kwbench::ChildUsage& usage, double bytes, double target) {
    state.counters["child_cpu_ms"] = benchmark::Counter(1e3 * usage.cpuSeconds, benchmark::Counter::kAvgIterations);
    state.counters["peak_rss_mib"] = usage.peakMiB;
    if (bytes >= 0) state.counters["output_bytes"] = bytes;
    if (bytes >= 0 && target > 0) state.counters["fill"] = bytes / target;
}

// The triangles of every mesh of a GLB file as one surface (the generated
// models place their meshes with identity transforms); empty when the file
// does not read.
struct Surface {
    std::vector<double> positions;
    std::vector<std::uint32_t> indices;
};
Surface readSurface(const std::string& path) {
    Surface surface;
    tsnx::Asset asset;
    if (!tsnx::importGLTF(path, asset, true)) return surface;
    for (const auto& mesh : asset.meshes) {
        const std::uint32_t first = std::uint32_t(surface.positions.size() / 3);
        surface.positions.insert(surface.positions.end(), mesh->positions->begin(), mesh->positions->end());
        for (const std::uint32_t i : mesh->indices) surface.indices.push_back(first + i);
    }
    return surface;
}

// The length of the edges that only one triangle holds, with equal positions
// taken as one vertex: the outline of an open surface, and every seam or
// crack that has opened.
double openBorderLength(const Surface& surface) {
    std::map<std::array<double, 3>, std::uint32_t> numbers;
    std::vector<std::uint32_t> welded(surface.indices.size());
    for (std::size_t i = 0; i < surface.indices.size(); ++i) {
        const double* p = surface.positions.data() + 3 * std::size_t(surface.indices[i]);
        welded[i] = numbers.try_emplace({p[0], p[1], p[2]}, std::uint32_t(numbers.size())).first->second;
    }
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::pair<int, std::uint32_t>> edges; // uses, a corner
    for (std::size_t i = 0; i < welded.size(); ++i) {
        const std::uint32_t a = welded[i], b = welded[i - i % 3 + (i + 1) % 3];
        auto& edge = edges[{std::min(a, b), std::max(a, b)}];
        ++edge.first;
        edge.second = std::uint32_t(i);
    }
    double length = 0.0;
    for (const auto& [key, edge] : edges) {
        if (edge.first != 1) continue;
        const std::size_t i = edge.second, j = i - i % 3 + (i + 1) % 3;
        const double* p = surface.positions.data() + 3 * std::size_t(surface.indices[i]);
        const double* q = surface.positions.data() + 3 * std::size_t(surface.indices[j]);
        length += std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
    }
    return length;
}

// Faces of the output, its distance to the input, and its open-border length
// over the input's (open_border: 1 when the outline is kept and no seam
// opened, above 1 for every crack), or for a closed input the output's open
// length over the bounding-box diagonal (open_length: 0 when nothing opened).
void reportSurfaceDistance(benchmark::State& state, const std::string& input, const std::string& output) {
    const Surface in = readSurface(input), out = readSurface(output);
    if (in.indices.empty() || out.indices.empty()) return;
    const tsntest::SurfaceDistance d = tsntest::measureSurfaceDistance(
        in.positions, in.indices, out.positions, out.indices, kw::benchSize<std::size_t>(200000, 20000));
    state.counters["faces"] = double(out.indices.size() / 3);
    state.counters["hausdorff"] = d.hausdorff;
    state.counters["rms"] = d.rms;
    const double outline = openBorderLength(in);
    if (outline > 0.0) {
        state.counters["open_border"] = openBorderLength(out) / outline;
    } else {
        // A closed input: every open edge of the output is a crack.
        double low[3] = {INFINITY, INFINITY, INFINITY}, high[3] = {-INFINITY, -INFINITY, -INFINITY};
        for (std::size_t i = 0; i < in.positions.size(); ++i) {
            low[i % 3] = std::min(low[i % 3], in.positions[i]);
            high[i % 3] = std::max(high[i % 3], in.positions[i]);
        }
        const double diagonal = std::sqrt((high[0] - low[0]) * (high[0] - low[0]) + (high[1] - low[1]) * (high[1] - low[1]) +
                                          (high[2] - low[2]) * (high[2] - low[2]));
        state.counters["open_length"] = diagonal > 0.0 ? openBorderLength(out) / diagonal : 0.0;
    }
}

// Runs tsnx with the arguments once per iteration.
void runTsnx(benchmark::State& state, const std::string& input, const std::vector<std::string>& compact,
             double target, bool measure = false) {
    if (input.empty() || !std::filesystem::exists(input)) {
        state.SkipWithError("the model could not be written");
        return;
    }
    const std::string out = scratchFile("tsn_bench_compact_out");
    std::vector<std::string> arguments = {"-i", input};
    arguments.insert(arguments.end(), compact.begin(), compact.end());
    arguments.insert(arguments.end(), {"-e", out});
    kwbench::ChildUsage usage;
    for (auto _ : state) {
        if (kwbench::runQuietly(TSNX_PROGRAM, arguments, usage) != 0) {
            state.SkipWithError("tsnx failed");
            break;
        }
    }
    report(state, usage, fileBytes(out), target);
    if (measure) reportSurfaceDistance(state, input, out);
    std::filesystem::remove(out);
}

void BM_CompactFixedTarget(benchmark::State& state) { runTsnx(state, scan100k(), {"-c", "f:10%"}, 0); }

void BM_CompactFixedTarget_Reference(benchmark::State& state) {
    const std::string node = gltfTransform();
    if (node.empty()) {
        state.SkipWithError("gltf-transform does not run here");
        return;
    }
    const std::string half = scratchFile("tsn_bench_simplified"), out = scratchFile("tsn_bench_unwrapped");
    kwbench::ChildUsage usage;
    for (auto _ : state) {
        if (kwbench::runQuietly(node, {cliScript(), "simplify", scan100k(), half, "--ratio", "0.1"}, usage) != 0 ||
            kwbench::runQuietly(node, {cliScript(), "unwrap", half, out, "--overwrite"}, usage) != 0) {
            state.SkipWithError("gltf-transform failed");
            break;
        }
    }
    report(state, usage, fileBytes(out), 0);
    std::filesystem::remove(half);
    std::filesystem::remove(out);
}

const std::vector<std::string> kGeometryOnly = {"-s", "baking:generateNormal", "false"};

void BM_CompactMegabytesGeometry(benchmark::State& state) {
    std::vector<std::string> arguments = kGeometryOnly;
    arguments.insert(arguments.end(), {"-c", megabytes(targetBytes(grid2m()))});
    runTsnx(state, grid2m(), arguments, targetBytes(grid2m()), true);
}

void BM_CompactMegabytesGeometryDraco(benchmark::State& state) {
    std::vector<std::string> arguments = kGeometryOnly;
    arguments.insert(arguments.end(),
                     {"-s", "export:geometryCompression", "draco", "-c", megabytes(targetBytes(grid2m()))});
    runTsnx(state, grid2m(), arguments, targetBytes(grid2m()), true);
}

// gltfpack with the options, searched by bisection over -si for the largest
// output within the target. The best output is written again after the
// timed search (outside the timing and the usage counters) and measured.
void gltfpackWithinTarget(benchmark::State& state, const std::vector<std::string>& options) {
    const std::string gltfpack = kwbench::findProgram("gltfpack");
    if (gltfpack.empty()) {
        state.SkipWithError("gltfpack is not installed");
        return;
    }
    const double target = targetBytes(grid2m());
    const std::string out = scratchFile("tsn_bench_gltfpack");
    auto arguments = [&](double ratio) {
        std::vector<std::string> list = {"-i", grid2m(), "-o", out, "-si", std::to_string(ratio)};
        list.insert(list.end(), options.begin(), options.end());
        return list;
    };
    kwbench::ChildUsage usage;
    double best = -1, bestRatio = 0.0;
    for (auto _ : state) {
        // Seven bisection steps over the simplification ratio.
        double low = 0.0, high = 1.0;
        best = -1;
        for (int step = 0; step < 7; ++step) {
            const double ratio = 0.5 * (low + high);
            if (kwbench::runQuietly(gltfpack, arguments(ratio), usage) != 0) {
                state.SkipWithError("gltfpack failed");
                return;
            }
            const double bytes = fileBytes(out);
            if (bytes <= target) {
                if (bytes > best) bestRatio = ratio;
                best = std::max(best, bytes);
                low = ratio;
            } else {
                high = ratio;
            }
        }
    }
    report(state, usage, best, target);
    kwbench::ChildUsage again;
    if (best >= 0 && kwbench::runQuietly(gltfpack, arguments(bestRatio), again) == 0 && fileBytes(out) == best)
        reportSurfaceDistance(state, grid2m(), out);
    std::filesystem::remove(out);
}

void BM_CompactMegabytesGeometry_Reference(benchmark::State& state) { gltfpackWithinTarget(state, {"-noq"}); }

void BM_CompactMegabytesGeometryDraco_Reference(benchmark::State& state) {
    gltfpackWithinTarget(state, {"-noq", "-cc"});
}

void BM_CompactMegabytesTextured(benchmark::State& state) {
    runTsnx(state, scan1m(), {"-c", megabytes(targetBytes(scan1m()))}, targetBytes(scan1m()));
}

void BM_CompactMegabytesTextured_Reference(benchmark::State& state) {
    const std::string node = gltfTransform();
    if (node.empty()) {
        state.SkipWithError("gltf-transform does not run here");
        return;
    }
    const double target = targetBytes(scan1m());
    const std::string out = scratchFile("tsn_bench_optimized");
    kwbench::ChildUsage usage;
    double best = -1;
    for (auto _ : state) {
        best = -1;
        for (const char* side : {"2048", "1024", "512", "256"}) {
            double low = 0.0, high = 1.0;
            for (int step = 0; step < 5; ++step) {
                const double ratio = 0.5 * (low + high);
                if (kwbench::runQuietly(node,
                                        {cliScript(), "optimize", scan1m(), out, "--simplify-ratio",
                                         std::to_string(ratio), "--simplify-error", "1", "--texture-size", side,
                                         "--texture-compress", "auto", "--compress", "false"},
                                        usage) != 0) {
                    state.SkipWithError("gltf-transform failed");
                    return;
                }
                const double bytes = fileBytes(out);
                if (bytes <= target) {
                    best = std::max(best, bytes);
                    low = ratio;
                } else {
                    high = ratio;
                }
            }
            if (best > 0) break; // the largest texture size that fits at some ratio
        }
    }
    report(state, usage, best, target);
    std::filesystem::remove(out);
}

// The argument is the face target in percent.
void BM_DecimateCommand(benchmark::State& state) {
    const std::string target = "f:" + std::to_string(state.range(0)) + "%";
    runTsnx(state, seamGrid2m(), {"-s", "decimation:preserveUVs", "true", "-d", target}, 0, true);
}

void BM_DecimateCommand_Reference(benchmark::State& state) {
    const std::string gltfpack = kwbench::findProgram("gltfpack");
    if (gltfpack.empty()) {
        state.SkipWithError("gltfpack is not installed");
        return;
    }
    const std::string out = scratchFile("tsn_bench_gltfpack_decimated");
    kwbench::ChildUsage usage;
    const std::string ratio = std::to_string(0.01 * double(state.range(0)));
    for (auto _ : state) {
        if (kwbench::runQuietly(gltfpack, {"-i", seamGrid2m(), "-o", out, "-si", ratio, "-noq"}, usage) != 0) {
            state.SkipWithError("gltfpack failed");
            break;
        }
    }
    report(state, usage, fileBytes(out), 0);
    reportSurfaceDistance(state, seamGrid2m(), out);
    std::filesystem::remove(out);
}

// The two-material sphere with its texture coordinates and material borders
// kept (gltfpack keeps each material's triangles apart); the argument is the
// face target in percent.
void BM_DecimateSphereCommand(benchmark::State& state) {
    const std::string target = "f:" + std::to_string(state.range(0)) + "%";
    runTsnx(state, sphere1m(),
            {"-s", "decimation:preserveUVs", "true", "-s", "decimation:preserveMaterialBorders", "true", "-d", target}, 0,
            true);
}

void BM_DecimateSphereCommand_Reference(benchmark::State& state) {
    const std::string gltfpack = kwbench::findProgram("gltfpack");
    if (gltfpack.empty()) {
        state.SkipWithError("gltfpack is not installed");
        return;
    }
    const std::string out = scratchFile("tsn_bench_gltfpack_sphere");
    kwbench::ChildUsage usage;
    const std::string ratio = std::to_string(0.01 * double(state.range(0)));
    for (auto _ : state) {
        if (kwbench::runQuietly(gltfpack, {"-i", sphere1m(), "-o", out, "-si", ratio, "-noq"}, usage) != 0) {
            state.SkipWithError("gltfpack failed");
            break;
        }
    }
    report(state, usage, fileBytes(out), 0);
    reportSurfaceDistance(state, sphere1m(), out);
    std::filesystem::remove(out);
}

BENCHMARK(BM_CompactFixedTarget)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_CompactFixedTarget_Reference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_CompactMegabytesGeometry)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_CompactMegabytesGeometry_Reference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_CompactMegabytesGeometryDraco)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_CompactMegabytesGeometryDraco_Reference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_CompactMegabytesTextured)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_CompactMegabytesTextured_Reference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_DecimateCommand)->Arg(10)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_DecimateCommand_Reference)->Arg(10)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_DecimateSphereCommand)->Arg(10)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_DecimateSphereCommand_Reference)->Arg(10)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
