// Saving and loading a large asset as a cache file, and copying it deeply,
// against writing, reading and copying the same raw arrays by hand.
#include "asset/Asset.h"
#include "cache/AssetCache.h"

#include "KwBenchBrief.h"
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

// The side of the textures: 1024, or 256 in a brief run.
std::uint64_t textureSide() {
    static const std::uint64_t side = kw::benchSize<std::uint64_t>(1024, 256);
    return side;
}

// A grid mesh of 2 * n * n triangles with normals and one UV set, and eight
// RGB8 textures of 1024 x 1024 (n = 1000, about 160 MB in the cache file; a
// brief run uses n = 200 and textures of 256 x 256).
const tsnx::Asset& bigAsset() {
    static const tsnx::Asset asset = [] {
        const std::uint32_t n = kw::benchSize(1000u, 200u);
        auto mesh = std::make_shared<tsnx::Mesh>();
        for (std::uint32_t y = 0; y <= n; ++y) {
            for (std::uint32_t x = 0; x <= n; ++x) {
                const double u = double(x) / n, v = double(y) / n;
                for (double c : {u, v, 0.05 * std::sin(20 * u) * std::cos(17 * v)}) mesh->positions->push_back(c);
                for (double c : {0.0, 0.0, 1.0}) mesh->normals.push_back(c);
                mesh->getOrCreateUVSet(0).push_back(u);
                mesh->getOrCreateUVSet(0).push_back(v);
            }
        }
        for (std::uint32_t y = 0; y < n; ++y) {
            for (std::uint32_t x = 0; x < n; ++x) {
                const std::uint32_t a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
                for (std::uint32_t i : {a, b, d, a, d, c}) mesh->indices.push_back(i);
            }
        }
        mesh->normalIndices = mesh->indices;
        mesh->getOrCreateUVIndices(0) = mesh->indices;
        mesh->materialIndex = 0;
        tsnx::Asset result;
        result.meshes = {mesh};
        result.root.meshIndex = 0;
        auto material = result.materials[0];
        for (int t = 0; t < 8; ++t) {
            auto texture = std::make_shared<tsnx::Texture>(textureSide(), textureSide(), tsnx::TextureImage::RGB8);
            std::memset(texture->image->imageNoLoad().data, 17 * t, textureSide() * textureSide() * 3);
            material->setTexture(tsnx::AttributeSlot(t), texture, 0, tsnx::TextureTransform{});
        }
        return result;
    }();
    return asset;
}

// The raw arrays the cache holds: every mesh array and every pixel block.
std::vector<std::pair<const void*, std::size_t>> rawArrays(const tsnx::Asset& asset) {
    std::vector<std::pair<const void*, std::size_t>> arrays;
    for (const auto& mesh : asset.meshes) {
        arrays.emplace_back(mesh->positions->data(), mesh->positions->size() * 8);
        arrays.emplace_back(mesh->indices.data(), mesh->indices.size() * 4);
        arrays.emplace_back(mesh->normals.data(), mesh->normals.size() * 8);
        arrays.emplace_back(mesh->normalIndices.data(), mesh->normalIndices.size() * 4);
        arrays.emplace_back(mesh->uvSets[0].data(), mesh->uvSets[0].size() * 8);
        arrays.emplace_back(mesh->uvIndexSets[0].data(), mesh->uvIndexSets[0].size() * 4);
    }
    for (const auto& [slot, instance] : asset.materials[0]->textures) {
        arrays.emplace_back(instance->texture->image->imageNoLoad().data, textureSide() * textureSide() * 3);
    }
    return arrays;
}

// Writing some 160 MB is bound by the kernel's page cache; now and then a
// write pays for reclaiming memory and takes several times as long. Either
// save pair compares the medians of five runs, so that one such write does
// not decide the ratio.
constexpr int kSaveRepetitions = 5;

std::string benchFile(const char* name) {
    // Named for this process: runs of several checkouts may share the folder.
    return (std::filesystem::temp_directory_path() /
            (std::string("tsn_cache_bench_") + std::to_string(::getpid()) + "_" + name)).string();
}

void BM_CacheSave(benchmark::State& state) {
    const tsnx::Asset& asset = bigAsset();
    const std::string path = benchFile("save.tsncache");
    for (auto _ : state) {
        std::filebuf file;
        file.open(path, std::ios::out | std::ios::binary | std::ios::trunc);
        tsnx::saveAssetArchive(asset, file);
        file.close();
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_CacheSave)->Unit(benchmark::kMillisecond)->Repetitions(kSaveRepetitions);

void BM_CacheSave_Reference(benchmark::State& state) {
    const auto arrays = rawArrays(bigAsset());
    const std::string path = benchFile("save.raw");
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        for (const auto& [data, bytes] : arrays) std::fwrite(data, 1, bytes, file);
        std::fclose(file);
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_CacheSave_Reference)->Unit(benchmark::kMillisecond)->Repetitions(kSaveRepetitions);

void BM_CacheLoad(benchmark::State& state) {
    const std::string path = benchFile("load.tsncache");
    {
        std::filebuf file;
        file.open(path, std::ios::out | std::ios::binary | std::ios::trunc);
        tsnx::saveAssetArchive(bigAsset(), file);
    }
    const std::uint64_t size = std::filesystem::file_size(path);
    for (auto _ : state) {
        std::filebuf file;
        file.open(path, std::ios::in | std::ios::binary);
        tsnx::Asset asset;
        if (tsnx::readAssetCache(file, size, asset).code() != 0) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(asset.meshes.data());
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_CacheLoad)->Unit(benchmark::kMillisecond);

void BM_CacheLoad_Reference(benchmark::State& state) {
    const auto arrays = rawArrays(bigAsset());
    const std::string path = benchFile("load.raw");
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        for (const auto& [data, bytes] : arrays) std::fwrite(data, 1, bytes, file);
        std::fclose(file);
    }
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        std::vector<std::vector<char>> loaded;
        for (const auto& entry : arrays) {
            loaded.emplace_back(entry.second);
            if (std::fread(loaded.back().data(), 1, entry.second, file) != entry.second) state.SkipWithError("short");
        }
        std::fclose(file);
        benchmark::DoNotOptimize(loaded.data());
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_CacheLoad_Reference)->Unit(benchmark::kMillisecond);

void BM_DeepCopy(benchmark::State& state) {
    const tsnx::Asset& asset = bigAsset();
    for (auto _ : state) {
        tsnx::Asset copy;
        tsnx::copyAsset(asset, copy);
        benchmark::DoNotOptimize(copy.meshes.data());
    }
}
BENCHMARK(BM_DeepCopy)->Unit(benchmark::kMillisecond);

void BM_DeepCopy_Reference(benchmark::State& state) {
    std::vector<std::pair<const void*, std::size_t>> arrays;
    for (const auto& entry : rawArrays(bigAsset())) {
        if (entry.second != textureSide() * textureSide() * 3) arrays.push_back(entry);
    }
    for (auto _ : state) {
        std::vector<std::vector<char>> copies;
        for (const auto& [data, bytes] : arrays) {
            copies.emplace_back(bytes);
            std::memcpy(copies.back().data(), data, bytes);
        }
        benchmark::DoNotOptimize(copies.data());
    }
}
BENCHMARK(BM_DeepCopy_Reference)->Unit(benchmark::kMillisecond);

} // namespace
