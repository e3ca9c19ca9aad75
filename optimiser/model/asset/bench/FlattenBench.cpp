// Flattening by material of 200 instances of 20 meshes against Assimp's
// pre-transformation of the same scene.
#include "asset/Asset.h"

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <Eigen/Geometry>

#include <cmath>
#include <memory>

namespace {

// Each mesh is shown by ten instances, 360000 triangles in all once flattened.
constexpr int kMeshes = 20;
constexpr int kInstances = 200;
constexpr std::uint32_t kGrid = 30; // 2 * 30 * 30 triangles per mesh

// Builds a wavy height field over the unit square with 31 x 31 = 961 vertices. The seed shifts the
// wave, so the meshes differ in shape while their sizes are equal.
std::shared_ptr<tsnx::Mesh> gridMesh(int seed) {
    auto mesh = std::make_shared<tsnx::Mesh>();
    for (std::uint32_t y = 0; y <= kGrid; ++y) {
        for (std::uint32_t x = 0; x <= kGrid; ++x) {
            const double u = double(x) / kGrid, v = double(y) / kGrid;
            for (double c : {u, v, 0.1 * std::sin(seed + 7 * u) * std::cos(5 * v)}) mesh->positions->push_back(c);
        }
    }
    for (std::uint32_t y = 0; y < kGrid; ++y) {
        for (std::uint32_t x = 0; x < kGrid; ++x) {
            // The vertices are stored row by row, 31 to a row. For x = 2, y = 1 the cell has a =
            // 33, b = 34, c = 64, d = 65 and gives the triangles (33, 34, 65) and (33, 65, 64).
            const std::uint32_t a = y * (kGrid + 1) + x, b = a + 1, c = a + kGrid + 1, d = c + 1;
            for (std::uint32_t i : {a, b, d, a, d, c}) mesh->indices.push_back(i);
        }
    }
    // Spreads the 20 meshes evenly over four materials, five meshes to each.
    mesh->materialIndex = seed % 4;
    return mesh;
}

// Gives each instance its own grid cell, rotation and uniform scale. Instance 123 sits at (3, 2,
// 1), is turned by 12.3 radians and scaled by 2.23. The integer divisions are intended: they pick
// the row and the layer.
Eigen::Matrix4d placement(int i) {
    return (Eigen::Translation3d(i % 10, (i / 10) % 10, i / 100) *
            Eigen::AngleAxisd(0.1 * i, Eigen::Vector3d(1, 2, 3).normalized()) * Eigen::Scaling(1.0 + 0.01 * i))
        .matrix();
}

// Built once on first use and shared by both benchmarks, so it must stay unchanged.
const tsnx::Asset& scene() {
    static const tsnx::Asset asset = [] {
        tsnx::Asset result;
        // Cleared so that material indices 0 to 3 refer to exactly the four materials added next.
        result.materials.clear();
        for (int m = 0; m < 4; ++m) result.materials.push_back(std::make_shared<tsnx::Material>());
        for (int m = 0; m < kMeshes; ++m) result.meshes.push_back(gridMesh(m));
        for (int i = 0; i < kInstances; ++i) {
            tsnx::Node node;
            node.meshIndex = i % kMeshes;
            // A new node is in matrix form, so setting matrix alone is enough to place it.
            node.matrix = placement(i);
            result.root.children.push_back(node);
        }
        return result;
    }();
    return asset;
}

// The same scene in Assimp's binary format, imported for every run.
const std::string& assimpScene() {
    static const std::string bytes = [] {
        const tsnx::Asset& asset = scene();
        // The aiScene destructor deletes the materials, meshes and nodes hung into it, which is
        // why they are allocated with plain new and never freed here.
        auto ai = std::make_unique<aiScene>();
        ai->mNumMaterials = 4;
        ai->mMaterials = new aiMaterial*[4];
        for (unsigned m = 0; m < 4; ++m) ai->mMaterials[m] = new aiMaterial;
        ai->mNumMeshes = kMeshes;
        ai->mMeshes = new aiMesh*[kMeshes];
        for (unsigned m = 0; m < unsigned(kMeshes); ++m) {
            const tsnx::Mesh& source = *asset.meshes[m];
            auto* mesh = new aiMesh;
            mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
            mesh->mNumVertices = unsigned(source.vertexCount());
            mesh->mVertices = new aiVector3D[mesh->mNumVertices];
            for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
                mesh->mVertices[v] = aiVector3D(ai_real((*source.positions)[3 * v]), ai_real((*source.positions)[3 * v + 1]),
                                                ai_real((*source.positions)[3 * v + 2]));
            }
            mesh->mNumFaces = unsigned(source.triangleCount());
            mesh->mFaces = new aiFace[mesh->mNumFaces];
            for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
                mesh->mFaces[f].mNumIndices = 3;
                mesh->mFaces[f].mIndices = new unsigned[3]{source.indices[3 * f], source.indices[3 * f + 1],
                                                           source.indices[3 * f + 2]};
            }
            mesh->mMaterialIndex = unsigned(source.materialIndex);
            ai->mMeshes[m] = mesh;
        }
        ai->mRootNode = new aiNode;
        ai->mRootNode->mNumChildren = kInstances;
        ai->mRootNode->mChildren = new aiNode*[kInstances];
        for (unsigned i = 0; i < unsigned(kInstances); ++i) {
            auto* node = new aiNode;
            const Eigen::Matrix4d m = placement(int(i));
            // The constructor takes its sixteen values row by row. Reading m(row, column) keeps
            // this independent of Eigen's column-wise storage.
            node->mTransformation = aiMatrix4x4(
                ai_real(m(0, 0)), ai_real(m(0, 1)), ai_real(m(0, 2)), ai_real(m(0, 3)), ai_real(m(1, 0)),
                ai_real(m(1, 1)), ai_real(m(1, 2)), ai_real(m(1, 3)), ai_real(m(2, 0)), ai_real(m(2, 1)),
                ai_real(m(2, 2)), ai_real(m(2, 3)), ai_real(m(3, 0)), ai_real(m(3, 1)), ai_real(m(3, 2)), ai_real(m(3, 3)));
            node->mNumMeshes = 1;
            // Uses the same i % kMeshes rule as scene(), so both sides show the same mesh at the
            // same placement.
            node->mMeshes = new unsigned[1]{i % unsigned(kMeshes)};
            node->mParent = ai->mRootNode;
            ai->mRootNode->mChildren[i] = node;
        }
        Assimp::Exporter exporter;
        const aiExportDataBlob* blob = exporter.ExportToBlob(ai.get(), "assbin");
        // The blob belongs to the exporter, so its bytes are copied before the exporter goes out
        // of scope. A failed export yields an empty string, which the reference benchmark checks
        // for.
        return blob ? std::string(static_cast<const char*>(blob->data), blob->size) : std::string();
    }();
    return bytes;
}

void BM_FlattenByMaterial(benchmark::State& state) {
    for (auto _ : state) {
        // The pause also covers the first call of scene(), which builds the shared asset.
        state.PauseTiming();
        tsnx::Asset asset;
        asset = scene();
        // The mesh list holds shared pointers, so the meshes are replaced by new Mesh objects;
        // flattening then works on objects of this run and not on those held by scene().
        asset.meshes.clear();
        for (const auto& mesh : scene().meshes) asset.meshes.push_back(std::make_shared<tsnx::Mesh>(*mesh));
        state.ResumeTiming();
        asset.flatten(tsnx::FlattenByMaterial, {});
        benchmark::DoNotOptimize(asset.meshes.data());
    }
}
BENCHMARK(BM_FlattenByMaterial)->Unit(benchmark::kMillisecond);

// Assimp runs its post-processing only inside an import, so the reference
// times reading its own binary form of the scene together with the
// pre-transformation; the flattening's time excludes building its input.
void BM_FlattenByMaterial_Reference(benchmark::State& state) {
    // Fetched ahead of the loop, so building and exporting the scene is not timed.
    const std::string& bytes = assimpScene();
    if (bytes.empty()) {
        state.SkipWithError("assbin export failed");
        return;
    }
    for (auto _ : state) {
        // The importer owns the scene it returns, and a new one per run means that freeing the
        // result is part of the measured time.
        Assimp::Importer importer;
        const aiScene* flat = importer.ReadFileFromMemory(bytes.data(), bytes.size(), aiProcess_PreTransformVertices,
                                                          "assbin");
        benchmark::DoNotOptimize(flat);
    }
}
BENCHMARK(BM_FlattenByMaterial_Reference)->Unit(benchmark::kMillisecond);

} // namespace
