// Reading FBX against the libraries a user would call instead, on one grid
// of 1,000,000 triangles (500,000 quads) with normals, one UV set and two
// materials, written by the FBX test writer:
// - the import into an asset against Assimp's FBX importer, on the binary
//   7.4 file with zlib arrays (Assimp reads it from memory; the import reads
//   the same bytes from a file of the temporary folder);
// - the layer's binary and ASCII readers (bytes to the record tree) against
//   fbx-parser's parseBinary and parseText in Node, timed inside the script
//   after one warm-up parse, so that starting Node is not counted.
#include "KwBenchProcess.h"
#include "fbx/FbxFormat.h"
#include "fbxkit/FbxRecord.h"
#include "testsupport/FbxTestWriter.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include "KwBenchBrief.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// 1001 x 501 vertices (1,000,000 triangles as 500,000 quads); 101 x 51 brief.
int width() {
    static const int value = kw::benchSize(1001, 101);
    return value;
}
int height() {
    static const int value = kw::benchSize(501, 51);
    return value;
}

tsnx::test::FbxSceneOut gridScene() {
    using tsnx::test::FbxOut;
    std::vector<double> vertices, uvs, normals;
    std::vector<std::int64_t> polygons, materials;
    for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width(); ++x) {
            vertices.insert(vertices.end(), {x * 0.01, y * 0.01, ((x * y) % 7) * 0.001});
            uvs.insert(uvs.end(), {double(x) / (width() - 1), double(y) / (height() - 1)});
            normals.insert(normals.end(), {0, 0, 1});
        }
    for (int y = 0; y + 1 < height(); ++y)
        for (int x = 0; x + 1 < width(); ++x) {
            const std::int64_t a = y * width() + x, b = a + 1, c = a + width(), d = c + 1;
            polygons.insert(polygons.end(), {a, b, d, ~c});
            materials.push_back(y % 2);
        }
    tsnx::test::FbxSceneOut s;
    s.model(1, "grid");
    tsnx::test::FbxOutRecord& mesh = s.mesh(2, "grid", vertices, polygons);
    tsnx::test::FbxOutRecord& normal =
        tsnx::test::FbxSceneOut::element(mesh, "LayerElementNormal", "", "ByVertice", "Direct");
    normal.add("Normals", {FbxOut::Ad(normals)});
    tsnx::test::FbxOutRecord& uv =
        tsnx::test::FbxSceneOut::element(mesh, "LayerElementUV", "UVMap", "ByVertice", "Direct");
    uv.add("UV", {FbxOut::Ad(uvs)});
    tsnx::test::FbxOutRecord& material =
        tsnx::test::FbxSceneOut::element(mesh, "LayerElementMaterial", "", "ByPolygon", "IndexToDirect");
    material.add("Materials", {FbxOut::Ai(materials)});
    // Layer 0 names its elements, as files of the common tools do; readers that
    // find elements through the layers (Assimp) see the normals, UVs and materials then.
    tsnx::test::FbxOutRecord& layer = mesh.add("Layer", {FbxOut::I(0)});
    layer.add("Version", {FbxOut::I(100)});
    for (const char* kind : {"LayerElementNormal", "LayerElementMaterial", "LayerElementUV"}) {
        tsnx::test::FbxOutRecord& entry = layer.add("LayerElement", {});
        entry.add("Type", {FbxOut::S(kind)});
        entry.add("TypedIndex", {FbxOut::I(0)});
    }
    s.material(3, "even", "lambert");
    s.material(4, "odd", "phong");
    s.oo(1, 0);
    s.oo(2, 1);
    s.oo(3, 1);
    s.oo(4, 1);
    return s;
}

const std::string& fbxBytes() {
    static const std::string bytes = gridScene().write(tsnx::test::FbxWriteOptions{tsnx::test::FbxForm::Binary, 7400, true});
    return bytes;
}

const std::string& asciiBytes() {
    static const std::string bytes = gridScene().write(tsnx::test::FbxWriteOptions{tsnx::test::FbxForm::Ascii, 7400, false});
    return bytes;
}

// The bytes as a file of the temporary folder, written on first use and
// removed at exit.
struct ScratchFile {
    ScratchFile(const std::string& bytes, const char* suffix)
        : path((std::filesystem::temp_directory_path() / ("tsn_fbx_bench_" + std::to_string(::getpid()) + suffix))
                   .string()) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    ~ScratchFile() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    std::string path;
};

const std::string& fbxPath() {
    static const ScratchFile file(fbxBytes(), ".fbx");
    return file.path;
}

const std::string& asciiPath() {
    static const ScratchFile file(asciiBytes(), "_ascii.fbx");
    return file.path;
}

void BM_FbxImport(benchmark::State& state) {
    const std::string& path = fbxPath();
    for (auto _ : state) {
        tsnx::Asset asset;
        if (!tsnx::importFBX(path, asset)) state.SkipWithError("import failed");
        benchmark::DoNotOptimize(asset.meshes.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fbxBytes().size()));
}
BENCHMARK(BM_FbxImport)->Unit(benchmark::kMillisecond);

void BM_FbxImport_Reference(benchmark::State& state) {
    const std::string& bytes = fbxBytes();
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), 0, "fbx");
        if (!scene) state.SkipWithError("Assimp could not read the file");
        benchmark::DoNotOptimize(scene);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_FbxImport_Reference)->Unit(benchmark::kMillisecond);

// Manual time on both sides, so that the pair shares its name's form: the
// parse only, without freeing the tree.
void parseWithLayer(benchmark::State& state, const std::string& bytes, bool ascii) {
    for (auto _ : state) {
        fbxkit::FbxDocumentTree tree;
        std::string error;
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        const auto start = std::chrono::steady_clock::now();
        const bool ok = ascii ? fbxkit::readAsciiFbx(data, bytes.size(), tree, error)
                              : fbxkit::readBinaryFbx(data, bytes.size(), tree, error);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!ok) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(tree);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}

// fbx-parser in Node: each iteration starts the timing script, which parses
// once to warm up and then times its runs; the iteration's time is theirs.
void parseWithFbxParser(benchmark::State& state, const std::string& path, const std::string& bytes, bool ascii) {
    const char* override = std::getenv("TSN_FBX_ORACLE_MODULES");
    const std::string modules = override ? override : TSN_NODE_MODULES_DIR;
    const std::string node = kwbench::findProgram("node");
    if (node.empty() || !std::filesystem::exists(std::filesystem::path(modules) / "fbx-parser")) {
        state.SkipWithError("node or npm fbx-parser is not installed");
        return;
    }
    const std::string output = path + ".time";
    for (auto _ : state) {
        kwbench::ChildUsage usage;
        std::filesystem::remove(output);
        const int status = kwbench::runQuietly(
            node, {TSN_FBX_BENCH_DIR "/fbx_parse_time.js", modules, path, ascii ? "ascii" : "binary", "3", output},
            usage);
        double seconds = 0;
        if (status != 0 || !(std::ifstream(output) >> seconds) || !(seconds > 0)) {
            state.SkipWithError("the fbx-parser timing script failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
    std::filesystem::remove(output);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}

void BM_FbxParse(benchmark::State& state) { parseWithLayer(state, fbxBytes(), false); }
BENCHMARK(BM_FbxParse)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_FbxParse_Reference(benchmark::State& state) { parseWithFbxParser(state, fbxPath(), fbxBytes(), false); }
BENCHMARK(BM_FbxParse_Reference)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_FbxAsciiParse(benchmark::State& state) { parseWithLayer(state, asciiBytes(), true); }
BENCHMARK(BM_FbxAsciiParse)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_FbxAsciiParse_Reference(benchmark::State& state) {
    parseWithFbxParser(state, asciiPath(), asciiBytes(), true);
}
BENCHMARK(BM_FbxAsciiParse_Reference)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
