// Reading FBX against the library a user would call instead: the import
// into an asset against Assimp's FBX importer, on one grid of 500,000
// triangles written as a binary 7.4 file (zlib arrays) by the FBX test
// writer. Assimp reads it from memory; the import reads the same bytes from
// a file of the temporary folder.
#include "fbx/FbxFormat.h"
#include "testsupport/FbxTestWriter.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include "KwBenchBrief.h"
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// 501 x 501 vertices (500,000 triangles as 250,000 quads); 101 x 101 brief.
int side() {
    static const int value = kw::benchSize(501, 101);
    return value;
}

const std::string& fbxBytes() {
    static const std::string bytes = [] {
        using tsnx::test::FbxOut;
        std::vector<double> vertices, uvs;
        std::vector<std::int64_t> polygons;
        for (int y = 0; y < side(); ++y)
            for (int x = 0; x < side(); ++x) {
                vertices.insert(vertices.end(), {x * 0.01, y * 0.01, ((x * y) % 7) * 0.001});
                uvs.insert(uvs.end(), {double(x) / (side() - 1), double(y) / (side() - 1)});
            }
        for (int y = 0; y + 1 < side(); ++y)
            for (int x = 0; x + 1 < side(); ++x) {
                const std::int64_t a = y * side() + x, b = a + 1, c = a + side(), d = c + 1;
                polygons.insert(polygons.end(), {a, b, d, ~c});
            }
        tsnx::test::FbxSceneOut s;
        s.model(1, "grid");
        tsnx::test::FbxOutRecord& mesh = s.mesh(2, "grid", vertices, polygons);
        tsnx::test::FbxOutRecord& uv =
            tsnx::test::FbxSceneOut::element(mesh, "LayerElementUV", "UVMap", "ByControlPoint", "Direct");
        uv.add("UV", {FbxOut::Ad(uvs)});
        s.material(3, "grid", "lambert");
        s.oo(1, 0);
        s.oo(2, 1);
        s.oo(3, 1);
        return s.write(tsnx::test::FbxWriteOptions{tsnx::test::FbxForm::Binary, 7400, true});
    }();
    return bytes;
}

const std::string& fbxPath() {
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() /
                               ("tsn_fbx_bench_" + std::to_string(::getpid()) + ".fbx"))
                                  .string();
        std::ofstream(p, std::ios::binary) << fbxBytes();
        return p;
    }();
    return path;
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

} // namespace
