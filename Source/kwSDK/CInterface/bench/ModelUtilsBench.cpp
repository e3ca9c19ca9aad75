// The model utilities of the C interface against what a host would otherwise
// call: the content hash of a 50 MB file (VFS read, LibTomCrypt SHA-1, Base64)
// against reading the file and hashing it with OpenSSL; and loading a
// 100k-triangle binary PLY into its serialised form (VFS memory streams,
// Assimp, engine records, serialisation into one block) against Assimp
// reading the file from disk with the same post-processing steps.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include "kwSDK.h"

namespace {

std::string benchFile(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

/// 50 MB of pseudo-random bytes, written once per run.
const std::string& hashFile() {
  static const std::string path = [] {
    const std::string file = benchFile("kw-bench-hash.bin");
    std::vector<uint32_t> words(50 * 1000 * 1000 / 4);
    uint32_t state = 1;
    for (uint32_t& word : words) word = state = state * 1664525u + 1013904223u;
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(words.data()), 4 * words.size());
    return file;
  }();
  return path;
}

/// A grid of 224 x 224 quads (100,352 triangles), written once per run.
const std::string& gridFile() {
  static const std::string path = [] {
    const int n = 224;
    const std::string file = benchFile("kw-bench-sdkutil-grid.ply");
    std::ofstream out(file, std::ios::binary);
    out << "ply\nformat binary_little_endian 1.0\nelement vertex " << (n + 1) * (n + 1)
        << "\nproperty float x\nproperty float y\nproperty float z\nelement face " << 2 * n * n
        << "\nproperty list uchar int vertex_indices\nend_header\n";
    for (int y = 0; y <= n; ++y)
      for (int x = 0; x <= n; ++x) {
        const float p[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>((x * y) % 7)};
        out.write(reinterpret_cast<const char*>(p), sizeof p);
      }
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const int a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
        const int triangles[2][3] = {{a, b, d}, {a, d, c}};
        for (const int* triangle : triangles) {
          const unsigned char three = 3;
          out.write(reinterpret_cast<const char*>(&three), 1);
          out.write(reinterpret_cast<const char*>(triangle), 3 * sizeof(int));
        }
      }
    return file;
  }();
  return path;
}

void BM_GetModelHash(benchmark::State& state) {
  const std::string uri = "file:" + hashFile();
  char hash[29];
  for (auto _ : state) {
    if (!kwSDKUtil_getModelHash(uri.c_str(), hash, sizeof hash)) state.SkipWithError("hash failed");
    benchmark::DoNotOptimize(hash);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 50 * 1000 * 1000);
}
BENCHMARK(BM_GetModelHash)->Unit(benchmark::kMillisecond);

void BM_GetModelHash_Reference(benchmark::State& state) {
  const std::string path = hashFile();
  unsigned char text[29];
  for (auto _ : state) {
    // One sized read of the whole file, as a host would read it.
    std::string bytes(std::filesystem::file_size(path), '\0');
    std::ifstream(path, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    EVP_EncodeBlock(text, digest, SHA_DIGEST_LENGTH);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 50 * 1000 * 1000);
}
BENCHMARK(BM_GetModelHash_Reference)->Unit(benchmark::kMillisecond);

void BM_LoadModel(benchmark::State& state) {
  const std::string uri = "file:" + gridFile();
  for (auto _ : state) {
    char* json = nullptr;
    uint64_t size = 0;
    char* block = kwSDKUtil_loadModel(uri.c_str(), &json, &size);
    if (block == nullptr) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(block);
    kwReleaseBinaryBuffer(block);
    kwReleaseBinaryBuffer(json);
  }
}
BENCHMARK(BM_LoadModel)->Unit(benchmark::kMillisecond);

void BM_LoadModel_Reference(benchmark::State& state) {
  const std::string path = gridFile();
  const unsigned steps = aiProcess_Triangulate | aiProcess_SortByPType | aiProcess_OptimizeMeshes |
                         aiProcess_OptimizeGraph | aiProcess_GenNormals;
  for (auto _ : state) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, steps);
    benchmark::DoNotOptimize(scene);
  }
}
BENCHMARK(BM_LoadModel_Reference)->Unit(benchmark::kMillisecond);

}  // namespace
