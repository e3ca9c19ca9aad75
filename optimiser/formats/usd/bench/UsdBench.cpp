// Reading and writing USD against what a user would call instead, on the
// grid asset of the glTF benchmarks (about 1,000,000 triangles in two meshes
// with normals, one UV set and two materials with four textures each):
// - loading the crate and text layers (open, compose, and read the points,
//   indices, normals and UVs of every mesh) against tinyusdz's
//   loadFromBinary on the same bytes in Node, timed inside the script after
//   one warm-up load, so that starting Node is not counted;
// - the USDZ export and import against the GLB export and import of the same
//   asset, which do the same work on the same data (no other USD writer is
//   installed here).
// A brief run uses a small untextured grid instead, so that the Node side,
// which takes seconds on the full text layer, stays short.
#include "GridGlb.h"
#include "KwBenchBrief.h"
#include "KwBenchProcess.h"
#include "material/Material.h"
#include "mesh/Mesh.h"
#include "gltf/GltfExport.h"
#include "gltf/GltfImport.h"
#include "obj/fuzz/FuzzQuietLog.h"
#include "usd/UsdExport.h"
#include "usd/UsdFormat.h"
#include "usdkit/GeomSchemas.h"
#include "usdkit/Stage.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace usdkit;

// Two 40 x 40 grid meshes with normals and UVs and a material each.
void smallGrid(tsnx::Asset& asset) {
    constexpr int side = 40;
    for (int m = 0; m < 2; ++m) {
        auto material = std::make_shared<tsnx::Material>();
        material->name = "grid_" + std::to_string(m);
        asset.materials.push_back(material);
        auto mesh = std::make_shared<tsnx::Mesh>();
        tsn::DoubleVector& uvs = mesh->getOrCreateUVSet(0);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                for (double v : {x * 0.01, y * 0.01, m * 0.1}) mesh->positions->push_back(v);
                for (double v : {0.0, 0.0, 1.0}) mesh->normals.push_back(v);
                uvs.push_back(double(x) / (side - 1));
                uvs.push_back(double(y) / (side - 1));
            }
        for (int y = 0; y + 1 < side; ++y)
            for (int x = 0; x + 1 < side; ++x) {
                const std::uint32_t a = std::uint32_t(y * side + x), b = a + 1, c = a + side, d = c + 1;
                for (std::uint32_t i : {a, b, d, a, d, c}) mesh->indices.push_back(i);
            }
        mesh->normalIndices = mesh->indices;
        mesh->getOrCreateUVIndices(0) = mesh->indices;
        mesh->materialIndex = std::int32_t(asset.materials.size() - 1);
        asset.meshes.push_back(mesh);
        tsnx::Node node;
        node.name = "grid_" + std::to_string(m);
        node.meshIndex = std::int32_t(asset.meshes.size() - 1);
        asset.root.children.push_back(node);
    }
}

// The grid asset and its files in a scratch folder, made on first use and
// removed at exit.
struct Inputs {
    Inputs() : dir(fs::temp_directory_path() / ("tsn_usd_bench_" + std::to_string(::getpid()))) {
        tsnx::fuzz::quietLog();
        tsnx::bench::keepHeapWarm();
        setenv("TSN_USD_PLUGINS", TSN_USD_PLUGIN_DIR, 0);
        fs::create_directories(dir);
        glb = (dir / "grid.glb").string();
        if (kw::benchBrief()) {
            smallGrid(asset);
            tsnx::GeoCompressionOptions none;
            none.method = 0;
            ok = tsnx::exportGLTF(asset, glb, "", true, false, none);
        } else {
            const std::vector<std::uint8_t>& glbBytes = tsnx::bench::gridGlb();
            ok = tsnx::importGLTFFromMemory(glbBytes.data(), glbBytes.size(), asset, true, "", false);
            std::ofstream(glb, std::ios::binary)
                .write(reinterpret_cast<const char*>(glbBytes.data()), std::streamsize(glbBytes.size()));
        }
        const std::string layer = (dir / "grid.usd").string();
        usdz = (dir / "grid.usdz").string();
        ok = ok && tsnx::exportUSD(asset, layer, dir.string(), true, nullptr, nullptr) &&
             tsnx::exportUSD(asset, layer, dir.string(), false, nullptr, nullptr) &&
             tsnx::exportUSDZ(asset, usdz, nullptr);
        usdc = (dir / "grid.usdc").string();
        usda = (dir / "grid.usda").string();
    }
    ~Inputs() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    fs::path dir;
    tsnx::Asset asset;
    std::string glb, usdc, usda, usdz;
    bool ok = false;
};

const Inputs& inputs() {
    static const Inputs value;
    return value;
}

// Every mesh's points, indices, normals and UVs, as an importer reads them.
std::size_t readMeshes(const UsdPrim& prim) {
    std::size_t values = 0;
    for (const UsdPrim& child : prim.GetChildren()) {
        if (child.IsA("Mesh")) {
            UsdGeomMesh mesh(child);
            VtArray<GfVec3f> points, normals;
            VtArray<int> counts, indices, uvIndices;
            VtArray<GfVec2f> uvs;
            mesh.GetPointsAttr().Get(&points);
            mesh.GetFaceVertexCountsAttr().Get(&counts);
            mesh.GetFaceVertexIndicesAttr().Get(&indices);
            mesh.GetNormalsAttr().Get(&normals);
            UsdGeomPrimvar uv = UsdGeomImageable(mesh).GetPrimvar(TfToken("Texture_uv"));
            uv.Get(&uvs);
            uv.GetIndices(&uvIndices);
            values += points.size() + counts.size() + indices.size() + normals.size() + uvs.size() + uvIndices.size();
        }
        values += readMeshes(child);
    }
    return values;
}

void loadWithLayer(benchmark::State& state, const std::string& path) {
    if (!inputs().ok) {
        state.SkipWithError("the grid could not be written as USD");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        SdfLayerRefPtr layer = SdfLayer::FindOrOpen(path);
        UsdStageRefPtr stage = layer ? UsdStage::Open(layer) : nullptr;
        const std::size_t values = stage ? readMeshes(stage->GetPseudoRoot()) : 0;
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (values == 0) {
            state.SkipWithError("the layer could not be read");
            break;
        }
        benchmark::DoNotOptimize(values);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fs::file_size(path)));
}

// tinyusdz in Node: each iteration starts the timing script, which loads
// once to warm up and then times its runs; the iteration's time is theirs.
void loadWithTinyUsdz(benchmark::State& state, const std::string& path) {
    const std::string node = kwbench::findProgram("node");
    if (node.empty() || !fs::exists(fs::path(TSN_NODE_MODULES_DIR) / "tinyusdz")) {
        state.SkipWithError("node or npm tinyusdz is not installed");
        return;
    }
    if (!inputs().ok) {
        state.SkipWithError("the grid could not be written as USD");
        return;
    }
    setenv("NODE_PATH", TSN_NODE_MODULES_DIR, 1);
    const std::string output = path + ".time";
    for (auto _ : state) {
        kwbench::ChildUsage usage;
        fs::remove(output);
        const int status = kwbench::runQuietly(node, {TSN_USD_BENCH_DIR "/usd_load_time.mjs", path, "3", output}, usage);
        double seconds = 0;
        if (status != 0 || !(std::ifstream(output) >> seconds) || !(seconds > 0)) {
            state.SkipWithError("the tinyusdz timing script failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
    fs::remove(output);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fs::file_size(path)));
}

void BM_UsdcLoad(benchmark::State& state) { loadWithLayer(state, inputs().usdc); }
BENCHMARK(BM_UsdcLoad)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_UsdcLoad_Reference(benchmark::State& state) { loadWithTinyUsdz(state, inputs().usdc); }
BENCHMARK(BM_UsdcLoad_Reference)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_UsdaLoad(benchmark::State& state) { loadWithLayer(state, inputs().usda); }
BENCHMARK(BM_UsdaLoad)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_UsdaLoad_Reference(benchmark::State& state) { loadWithTinyUsdz(state, inputs().usda); }
BENCHMARK(BM_UsdaLoad_Reference)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_UsdzExport(benchmark::State& state) {
    const std::string out = (inputs().dir / "out.usdz").string();
    for (auto _ : state)
        if (!tsnx::exportUSDZ(inputs().asset, out, nullptr)) {
            state.SkipWithError("the USDZ export failed");
            break;
        }
}
BENCHMARK(BM_UsdzExport)->Unit(benchmark::kMillisecond);

void BM_UsdzExport_Reference(benchmark::State& state) {
    const std::string out = (inputs().dir / "out.glb").string();
    tsnx::GeoCompressionOptions none;
    none.method = 0;
    for (auto _ : state)
        if (!tsnx::exportGLTF(inputs().asset, out, "", true, false, none)) {
            state.SkipWithError("the GLB export failed");
            break;
        }
}
BENCHMARK(BM_UsdzExport_Reference)->Unit(benchmark::kMillisecond);

void BM_UsdzImport(benchmark::State& state) {
    const std::string& path = inputs().usdz;
    for (auto _ : state) {
        tsnx::Asset asset;
        if (!tsnx::importUSDZ(path, asset)) {
            state.SkipWithError("the USDZ import failed");
            break;
        }
        benchmark::DoNotOptimize(asset.meshes.data());
    }
}
BENCHMARK(BM_UsdzImport)->Unit(benchmark::kMillisecond);

void BM_UsdzImport_Reference(benchmark::State& state) {
    const std::string& path = inputs().glb;
    for (auto _ : state) {
        tsnx::Asset asset;
        if (!tsnx::importGLTF(path, asset, true)) {
            state.SkipWithError("the GLB import failed");
            break;
        }
        benchmark::DoNotOptimize(asset.meshes.data());
    }
}
BENCHMARK(BM_UsdzImport_Reference)->Unit(benchmark::kMillisecond);

} // namespace
