// GLB reading against the libraries a user would call instead: tinygltf
// alone (the parse without the conversion into the asset) and Assimp, every
// side reading the grid GLB from memory.
#include "GridGlb.h"
#include "gltf/GltfImport.h"
#include "gltf/GltfTextures.h"
#include "obj/fuzz/FuzzQuietLog.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using tsnx::bench::gridGlb;

// Times a whole import of the in-memory grid GLB, once against a bare tinygltf parse and once
// against Assimp. The GLB is fetched before each loop, so building it on first use stays out of
// the timing, while the objects a pass creates are also destroyed inside it. Both sides report
// throughput over the same input size.
void importWithTsnx(benchmark::State& state) {
    tsnx::fuzz::quietLog();
    const std::vector<std::uint8_t>& glb = gridGlb();
    for (auto _ : state) {
        tsnx::Asset asset;
        benchmark::DoNotOptimize(tsnx::importGLTFFromMemory(glb.data(), glb.size(), asset, true, "", false));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(glb.size()));
}

void BM_GlbImport(benchmark::State& state) { importWithTsnx(state); }
// Runs the same body under a second name, so that the Assimp reference has a partner whose name
// differs only by the suffix.
void BM_GlbImportVsAssimp(benchmark::State& state) { importWithTsnx(state); }

// The parse alone, with the same image callback.
void BM_GlbImport_Reference(benchmark::State& state) {
    const std::vector<std::uint8_t>& glb = gridGlb();
    for (auto _ : state) {
        tinygltf::TinyGLTF loader;
        tsnx::ImportContext context;
        tinygltf::Model model;
        // The callback reaches the context and model through these pointers during the parse, so
        // both are declared first and outlive the load.
        tsnx::GltfImageLoading loading{&context, &model};
        loader.SetImageLoader(&tsnx::loadGltfImage, &loading);
        std::string error, warning;
        benchmark::DoNotOptimize(loader.LoadBinaryFromMemory(&model, &error, &warning, glb.data(), unsigned(glb.size()), ""));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(glb.size()));
}

void BM_GlbImportVsAssimp_Reference(benchmark::State& state) {
    const std::vector<std::uint8_t>& glb = gridGlb();
    for (auto _ : state) {
        Assimp::Importer importer;
        // Flags of 0 request no post-processing steps. The "glb" hint stands in for the file
        // extension that a memory buffer lacks. The importer owns the scene, so freeing it counts
        // in the pass.
        benchmark::DoNotOptimize(importer.ReadFileFromMemory(glb.data(), glb.size(), 0, "glb"));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(glb.size()));
}

BENCHMARK(BM_GlbImport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlbImport_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlbImportVsAssimp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlbImportVsAssimp_Reference)->Unit(benchmark::kMillisecond);

} // namespace
