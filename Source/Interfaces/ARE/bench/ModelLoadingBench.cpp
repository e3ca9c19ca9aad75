// Loading a 100k-triangle binary PLY by URI (SDK memory streams over the
// virtual file system, Assimp through the IO bridge, conversion into engine
// records and validation) against Assimp reading the same file from disk with
// its own file system and the same post-processing steps.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "ARE/KRVModelLoading.h"

namespace {

/// A grid of 224 x 224 quads (100,352 triangles) written once per run.
const std::string& gridFile() {
  static const std::string path = [] {
    const int n = 224;
    const std::string file = (std::filesystem::temp_directory_path() / "kw-bench-grid.ply").string();
    std::ofstream out(file, std::ios::binary);
    out << "ply\nformat binary_little_endian 1.0\nelement vertex " << (n + 1) * (n + 1)
        << "\nproperty float x\nproperty float y\nproperty float z\nelement face " << 2 * n * n
        << "\nproperty list uchar int vertex_indices\nend_header\n";
    for (int y = 0; y <= n; ++y) {
      for (int x = 0; x <= n; ++x) {
        const float p[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>((x * y) % 7)};
        out.write(reinterpret_cast<const char*>(p), sizeof p);
      }
    }
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        const int a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
        const int triangles[2][3] = {{a, b, d}, {a, d, c}};
        for (const int* triangle : triangles) {
          const unsigned char three = 3;
          out.write(reinterpret_cast<const char*>(&three), 1);
          out.write(reinterpret_cast<const char*>(triangle), 3 * sizeof(int));
        }
      }
    }
    return file;
  }();
  return path;
}

void BM_LoadModel(benchmark::State& state) {
  const std::string uri = "file:" + gridFile();
  for (auto _ : state) {
    KRV::InitIssueList issues;
    ARE::Model model = KRV::loadModelFromURI(uri, false, issues);
    benchmark::DoNotOptimize(model.children.data());
  }
}
BENCHMARK(BM_LoadModel)->Unit(benchmark::kMillisecond);

void BM_LoadModel_Reference(benchmark::State& state) {
  const std::string path = gridFile();
  const unsigned steps =
      aiProcess_Triangulate | aiProcess_SortByPType | aiProcess_OptimizeMeshes | aiProcess_OptimizeGraph;
  for (auto _ : state) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, 0);
    if (scene) scene = importer.ApplyPostProcessing(steps);
    benchmark::DoNotOptimize(scene);
  }
}
BENCHMARK(BM_LoadModel_Reference)->Unit(benchmark::kMillisecond);

}  // namespace
