// The clean-up of the duplicate-vertex command on a 1,000,000-triangle soup
// (every triangle with corners and a normal of its own) against
// meshoptimizer's vertex remap over positions and normals.
#include "mesh/Mesh.h"

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <vector>

namespace {

// Both benchmarks start from one grid mesh, built on first use and constant afterwards, in which
// no two triangles share a vertex or a normal index. The first gives each iteration its own copy
// for cleanupMesh to change; the second flattens the mesh once into a per-corner stream and times
// the remap together with the building of the new index and vertex arrays. Each compares the
// merged vertex count with the number of grid points, so a wrong merge reports an error.
constexpr std::uint32_t kColumns = 1000, kRows = 500; // 2 triangles per cell

const tsnx::Mesh& soup() {
    static const tsnx::Mesh mesh = [] {
        tsnx::Mesh m;
        // Six corners of three doubles make 18 values per cell, 9,000,000 in all, so the pushes
        // below never reallocate.
        m.positions->reserve(18 * std::size_t(kColumns) * kRows);
        auto corner = [&](std::uint32_t x, std::uint32_t y) {
            m.indices.push_back(std::uint32_t(m.positions->size() / 3));
            for (double c : {double(x), double(y), 0.0}) m.positions->push_back(c);
        };
        for (std::uint32_t y = 0; y < kRows; ++y) {
            for (std::uint32_t x = 0; x < kColumns; ++x) {
                corner(x, y), corner(x + 1, y), corner(x + 1, y + 1);
                corner(x, y), corner(x + 1, y + 1), corner(x, y + 1);
            }
        }
        const std::size_t triangles = m.indices.size() / 3;
        for (std::size_t t = 0; t < triangles; ++t) {
            for (double c : {0.0, 0.0, 1.0}) m.normals.push_back(c);
            // The 1,000,000 normals are equal in value and differ only in index.
            for (int k = 0; k < 3; ++k) m.normalIndices.push_back(std::uint32_t(t));
        }
        m.materialIndex = 0;
        return m;
    }();
    return mesh;
}

void BM_RemoveDuplicates(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // Copied while the clock is paused: the clean-up changes the mesh, so reusing it would
        // time a mesh that is already merged.
        tsnx::Mesh mesh(soup());
        state.ResumeTiming();
        tsnx::cleanupMesh(mesh);
        if (mesh.vertexCount() != std::size_t(kColumns + 1) * (kRows + 1)) state.SkipWithError("wrong vertex count");
        benchmark::DoNotOptimize(mesh.indices.data());
    }
}
BENCHMARK(BM_RemoveDuplicates)->Unit(benchmark::kMillisecond);

void BM_RemoveDuplicates_Reference(benchmark::State& state) {
    // The same soup as one interleaved stream of (position, normal) per corner.
    const tsnx::Mesh& mesh = soup();
    const std::size_t corners = mesh.indices.size();
    std::vector<double> stream(6 * corners);
    for (std::size_t c = 0; c < corners; ++c) {
        for (int k = 0; k < 3; ++k) {
            stream[6 * c + k] = (*mesh.positions)[3 * std::size_t(mesh.indices[c]) + k];
            stream[6 * c + 3 + k] = mesh.normals[3 * std::size_t(mesh.normalIndices[c]) + k];
        }
    }
    for (auto _ : state) {
        std::vector<unsigned int> remap(corners);
        // With null indices, corner i is vertex i. Corners merge when all 48 bytes agree; as every
        // normal is (0, 0, 1), that leaves the 1001 * 501 = 501,501 distinct positions.
        const std::size_t unique =
            meshopt_generateVertexRemap(remap.data(), nullptr, corners, stream.data(), corners, 6 * sizeof(double));
        std::vector<unsigned int> indices(corners);
        meshopt_remapIndexBuffer(indices.data(), nullptr, corners, remap.data());
        std::vector<double> vertices(6 * unique);
        meshopt_remapVertexBuffer(vertices.data(), stream.data(), corners, 6 * sizeof(double), remap.data());
        if (unique != std::size_t(kColumns + 1) * (kRows + 1)) state.SkipWithError("wrong vertex count");
        benchmark::DoNotOptimize(vertices.data());
    }
}
BENCHMARK(BM_RemoveDuplicates_Reference)->Unit(benchmark::kMillisecond);

} // namespace
