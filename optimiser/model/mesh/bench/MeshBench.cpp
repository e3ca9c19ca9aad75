// Hot paths of the mesh model against the libraries a user would reach for:
// index unification, vertex-cache order and position welding (meshoptimizer),
// vertex normals and tangent frames (Assimp's post-processing).
#include "geometry/DuplicateWelding.h"
#include "geometry/VertexCacheOrder.h"
#include "mesh/Mesh.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/Importer.hpp>
#include "KwBenchBrief.h"
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <cmath>
#include <sstream>
#include <string>
#include <random>

namespace {

// A wavy grid of n x n quads with one UV set; multi-indexed like a scan:
// positions and UVs share the corner numbering of a regular grid.
tsnx::Mesh gridMesh(std::uint32_t n) {
    // Gives (n + 1)^2 vertices and 6 * n^2 corners: n = 408 makes 167281 vertices and 998784
    // corners.
    tsnx::Mesh m;
    for (std::uint32_t y = 0; y <= n; ++y) {
        for (std::uint32_t x = 0; x <= n; ++x) {
            const double u = double(x) / n, v = double(y) / n;
            m.positions->push_back(u);
            m.positions->push_back(v);
            m.positions->push_back(0.05 * std::sin(20 * u) * std::cos(17 * v));
            m.getOrCreateUVSet(0).push_back(u);
            m.getOrCreateUVSet(0).push_back(v);
        }
    }
    for (std::uint32_t y = 0; y < n; ++y) {
        for (std::uint32_t x = 0; x < n; ++x) {
            // Corner a is the quad's lowest in x and y, b its neighbour in x, c the one in y, and
            // d lies opposite a. For n = 2, x = 1, y = 1 they are 4, 5, 7 and 8. The triangles a b
            // d and a d c share the diagonal and wind the same way, counter-clockwise seen from
            // positive z.
            const std::uint32_t a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            for (std::uint32_t i : {a, b, d, a, d, c}) {
                m.indices.push_back(i);
                m.getOrCreateUVIndices(0).push_back(i);
            }
        }
    }
    return m;
}

// The grid side: 408 quads (about 1 M corners), or 100 in a brief run.
std::uint32_t gridSide() {
    // Evaluated once, so every mesh and reference in the process is built with the same side.
    static const std::uint32_t side = kw::benchSize(408u, 100u);
    return side;
}

// About 1 M corners.
const tsnx::Mesh& bigMesh() {
    static const tsnx::Mesh mesh = [] {
        // The angle is set before ensureNormals runs. It equals the smoothing angle that runAssimp
        // hands to Assimp; change them together to keep the comparison fair.
        tsnx::setDoubleSetting(tsnx::DoubleSettingId::GeneralNormalsHardAngleDeg, 60.0);
        tsnx::Mesh m = gridMesh(gridSide());
        m.ensureNormals();
        return m;
    }();
    return mesh;
}

// The grid of bigMesh as a scan with a texture atlas and hard edges: each
// attribute has its own index array. UVs are cut into charts of 24 x 24
// quads (every chart border is a seam, its vertices have a UV on either
// side), and the normals are faceted in strips of 6 rows (each strip has its
// own tilt, so the normals differ on either side of every strip border).
const tsnx::Mesh& seamedMesh() {
    static const tsnx::Mesh mesh = [] {
        constexpr std::uint32_t chart = 24, strip = 6;
        const std::uint32_t n = gridSide();
        // Both divisions round up so that a partial chart or strip at the far edge still gets its
        // entries: side 408 gives 17 charts and 68 strips, side 100 gives 5 and 17.
        const std::uint32_t charts = (n + chart - 1) / chart, strips = (n + strip - 1) / strip;
        tsnx::Mesh m = gridMesh(n);
        auto& uvs = m.getOrCreateUVSet(0);
        auto& uvIndices = m.getOrCreateUVIndices(0);
        // gridMesh filled these with the shared corner numbering; both are rebuilt below, while
        // positions and position indices stay as they are.
        uvs.clear();
        uvIndices.clear();
        // Chart (cx, cy) holds (chart + 1)^2 UVs, packed side by side with a gap.
        const auto uvIndex = [&](std::uint32_t cx, std::uint32_t cy, std::uint32_t x, std::uint32_t y) {
            // Charts are numbered row by row, and so are the UVs inside each. With 17 charts a
            // side, the vertex x = 24, y = 0 is UV 24 seen from chart 0 and UV 625 seen from chart
            // 1, which makes the seam.
            return ((cy * charts + cx) * (chart + 1) + (y - cy * chart)) * (chart + 1) + (x - cx * chart);
        };
        // The nesting must follow uvIndex: chart row, chart column, then row and column inside the
        // chart. Every chart is filled completely, so at side 100 the last one reaches past the
        // grid and holds UVs that no corner uses.
        for (std::uint32_t cy = 0; cy < charts; ++cy)
            for (std::uint32_t cx = 0; cx < charts; ++cx)
                for (std::uint32_t ly = 0; ly <= chart; ++ly)
                    for (std::uint32_t lx = 0; lx <= chart; ++lx) {
                        // Charts are 24 units wide but start 26 apart. With 17 of them the first
                        // spans 0 to 24/442 and the second begins at 26/442, so no UV value is
                        // shared across a seam.
                        uvs.push_back((double(cx) * (chart + 2) + lx) / (charts * (chart + 2)));
                        uvs.push_back((double(cy) * (chart + 2) + ly) / (charts * (chart + 2)));
                    }
        // Strip s holds (strip + 1) rows of n + 1 normals.
        m.normals.clear();
        // The indices from ensureNormals or gridMesh, if there are any, must not precede the ones
        // appended below, which are matched to the corners by place.
        m.normalIndices.clear();
        for (std::uint32_t s = 0; s < strips; ++s)
            for (std::uint32_t ly = 0; ly <= strip; ++ly)
                for (std::uint32_t x = 0; x <= n; ++x) {
                    // The tilt cycles through -0.2, 0 and 0.2, so neighbouring strips always
                    // differ. It does not depend on ly: all rows of one strip repeat the same
                    // normals under separate indices.
                    const double tilt = 0.2 * double(s % 3) - 0.2, u = double(x) / n;
                    const double nx = -std::cos(20 * u) * 0.05, ny = tilt, nz = 1.0;
                    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
                    for (double c : {nx / length, ny / length, nz / length}) m.normals.push_back(c);
                }
        // Quads are visited in the order gridMesh used, because the corners appended here pair up
        // with its position indices by place alone.
        for (std::uint32_t y = 0; y < n; ++y)
            for (std::uint32_t x = 0; x < n; ++x) {
                const std::uint32_t cx = x / chart, cy = y / chart, s = y / strip;
                const auto corner = [&](std::uint32_t px, std::uint32_t py) {
                    uvIndices.push_back(uvIndex(cx, cy, px, py));
                    // A border row has an entry in both strips: grid row 6 is normal row 6 as the
                    // end of strip 0, and normal row 7 as the start of strip 1.
                    m.normalIndices.push_back((s * (strip + 1) + (py - s * strip)) * (n + 1) + px);
                };
                // The same corner order as a, b, d, a, d, c in gridMesh; a different one would
                // attach UVs and normals to the wrong positions.
                for (const auto& [px, py] : {std::pair{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y}, {x + 1, y + 1}, {x, y + 1}})
                    corner(px, py);
            }
        return m;
    }();
    return mesh;
}

void BM_UnifyIndices(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // Each round starts from the seamed mesh again, since a mesh that is already unified would
        // leave little to do. The pause keeps this set-up out of the result.
        tsnx::Mesh m = seamedMesh();
        state.ResumeTiming();
        benchmark::DoNotOptimize(m.unifyIndices(true, true, false, false));
        state.PauseTiming();
        // The vertex count after the operation, for comparison with the counter of the same name
        // in the reference.
        state.counters["vertices"] = double(m.vertexCount());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UnifyIndices)->Unit(benchmark::kMillisecond);

void BM_UnifyIndices_Reference(benchmark::State& state) {
    const tsnx::Mesh& m = seamedMesh();
    const std::size_t corners = m.indices.size();
    // meshoptimizer works on one value per corner and stream, so the separate index arrays are
    // resolved here, ahead of the timed loop.
    std::vector<double> positions(3 * corners), normals(3 * corners), uvs(2 * corners);
    for (std::size_t c = 0; c < corners; ++c) {
        for (int a = 0; a < 3; ++a) positions[3 * c + a] = (*m.positions)[3 * m.indices[c] + a];
        for (int a = 0; a < 3; ++a) normals[3 * c + a] = m.normals[3 * m.normalIndices[c] + a];
        for (int a = 0; a < 2; ++a) uvs[2 * c + a] = m.uvSets[0][2 * m.uvIndexSets[0][c] + a];
    }
    for (auto _ : state) {
        // Element size and stride in bytes: 24 for three doubles, 16 for two, tightly packed.
        const meshopt_Stream streams[3] = {{positions.data(), 24, 24}, {normals.data(), 24, 24}, {uvs.data(), 16, 16}};
        std::vector<unsigned int> remap(corners);
        // Without an index buffer each corner counts as a vertex of its own. Corners merge only
        // when all three streams agree byte for byte.
        const std::size_t unique = meshopt_generateVertexRemapMulti(remap.data(), nullptr, corners, corners, streams, 3);
        // The output size is known only after the remap, so allocating these buffers belongs to
        // the timed work.
        std::vector<double> p(3 * unique), n(3 * unique), t(2 * unique);
        meshopt_remapVertexBuffer(p.data(), positions.data(), corners, 24, remap.data());
        meshopt_remapVertexBuffer(n.data(), normals.data(), corners, 24, remap.data());
        meshopt_remapVertexBuffer(t.data(), uvs.data(), corners, 16, remap.data());
        benchmark::DoNotOptimize(p.data());
        // At side 408 a seam doubles 16 of the 409 columns and a strip border 67 of the 409 rows,
        // which leaves 425 * 476 = 202300 distinct vertices.
        state.counters["vertices"] = double(unique);
    }
}
BENCHMARK(BM_UnifyIndices_Reference)->Unit(benchmark::kMillisecond);

// The grid with a cone of 300 triangles around one apex added: one vertex
// with more than 255 corners makes the order give up for the whole mesh.
const std::vector<std::uint32_t>& highValenceIndices() {
    static const std::vector<std::uint32_t> indices = [] {
        const tsnx::Mesh& m = bigMesh();
        std::vector<std::uint32_t> out = m.indices.vec();
        const std::uint32_t apex = 0;
        // The highest index used is 301, which even the brief grid with its 10201 vertices covers,
        // so callers can keep using the vertex count of bigMesh.
        for (std::uint32_t t = 0; t < 300; ++t) out.insert(out.end(), {apex, t + 1, t + 2});
        return out;
    }();
    return indices;
}

// ACMR is the average number of vertices transformed per triangle, so lower is better and 3 means
// no reuse. It is measured for three cache sizes; the two zeros set no warp or primitive group
// limit.
void reportAcmr(benchmark::State& state, const std::vector<std::uint32_t>& indices, std::size_t vertices) {
    state.counters["acmr16"] = meshopt_analyzeVertexCache(indices.data(), indices.size(), vertices, 16, 0, 0).acmr;
    state.counters["acmr8"] = meshopt_analyzeVertexCache(indices.data(), indices.size(), vertices, 8, 0, 0).acmr;
    state.counters["acmr32"] = meshopt_analyzeVertexCache(indices.data(), indices.size(), vertices, 32, 0, 0).acmr;
}

// The order lists triangles, not corners: {1, 0} turns 0 1 2 2 1 3 into 2 1 3 0 1 2. If its length
// is not the triangle count, for instance when it is empty, the indices come back unchanged and
// the reported ACMR is that of the input.
std::vector<std::uint32_t> applyOrder(const std::vector<std::uint32_t>& indices, const std::vector<std::uint32_t>& order) {
    if (order.size() != indices.size() / 3) return indices;
    std::vector<std::uint32_t> out;
    out.reserve(indices.size());
    for (std::uint32_t t : order) out.insert(out.end(), indices.begin() + 3 * t, indices.begin() + 3 * t + 3);
    return out;
}

void runCacheOrder(benchmark::State& state, const std::vector<std::uint32_t>& indices) {
    const std::size_t vertices = bigMesh().vertexCount();
    std::vector<std::uint32_t> order;
    for (auto _ : state) {
        // Clearing keeps the capacity, so later rounds can reuse the memory.
        order.clear();
        tsn::computeVertexCacheOrder(indices, order, std::int32_t(vertices));
        benchmark::DoNotOptimize(order.data());
    }
    // Runs after the loop, so neither applying the order nor the analysis is timed.
    reportAcmr(state, applyOrder(indices, order), vertices);
}

void runCacheOrderReference(benchmark::State& state, const std::vector<std::uint32_t>& indices) {
    const std::size_t vertices = bigMesh().vertexCount();
    std::vector<std::uint32_t> out(indices.size());
    for (auto _ : state) {
        // This writes reordered indices directly, whereas runCacheOrder times only the making of a
        // triangle order.
        meshopt_optimizeVertexCache(out.data(), indices.data(), indices.size(), vertices);
        benchmark::DoNotOptimize(out.data());
    }
    reportAcmr(state, out, vertices);
}

void BM_VertexCacheOrder(benchmark::State& state) { runCacheOrder(state, bigMesh().indices.vec()); }
BENCHMARK(BM_VertexCacheOrder)->Unit(benchmark::kMillisecond);
void BM_VertexCacheOrder_Reference(benchmark::State& state) { runCacheOrderReference(state, bigMesh().indices.vec()); }
BENCHMARK(BM_VertexCacheOrder_Reference)->Unit(benchmark::kMillisecond);
void BM_VertexCacheOrderHighValence(benchmark::State& state) { runCacheOrder(state, highValenceIndices()); }
BENCHMARK(BM_VertexCacheOrderHighValence)->Unit(benchmark::kMillisecond);
void BM_VertexCacheOrderHighValence_Reference(benchmark::State& state) {
    runCacheOrderReference(state, highValenceIndices());
}
BENCHMARK(BM_VertexCacheOrderHighValence_Reference)->Unit(benchmark::kMillisecond);

void BM_ComputeNormals(benchmark::State& state) {
    tsnx::setDoubleSetting(tsnx::DoubleSettingId::GeneralNormalsHardAngleDeg, 60.0);
    tsnx::setStringSetting(tsnx::StringSettingId::GeneralNormalsComputationMethod, "area");
    for (auto _ : state) {
        state.PauseTiming();
        tsnx::Mesh m = bigMesh();
        // bigMesh already carries normals; they are dropped outside the timing so that
        // ensureNormals has to compute them.
        m.removeNormals();
        state.ResumeTiming();
        m.ensureNormals();
        benchmark::DoNotOptimize(m.normals.data());
    }
}
BENCHMARK(BM_ComputeNormals)->Unit(benchmark::kMillisecond);

// The same mesh as OBJ text, read by Assimp outside the timed part; only
// the post-processing step is timed.
std::string objText(const tsnx::Mesh& m, bool withUVsAndNormals) {
    std::ostringstream out;
    // Nine significant digits are enough to carry a float, Assimp's default number type, through
    // text exactly.
    out.precision(9);
    for (std::size_t v = 0; v < m.vertexCount(); ++v) {
        out << "v " << (*m.positions)[3 * v] << ' ' << (*m.positions)[3 * v + 1] << ' ' << (*m.positions)[3 * v + 2] << '\n';
    }
    if (withUVsAndNormals) {
        for (std::size_t t = 0; t < m.uvSets[0].size() / 2; ++t) out << "vt " << m.uvSets[0][2 * t] << ' ' << m.uvSets[0][2 * t + 1] << '\n';
        for (std::size_t n = 0; n < m.normals.size() / 3; ++n) {
            out << "vn " << m.normals[3 * n] << ' ' << m.normals[3 * n + 1] << ' ' << m.normals[3 * n + 2] << '\n';
        }
    }
    for (std::size_t t = 0; t < m.triangleCount(); ++t) {
        out << 'f';
        for (std::size_t k = 0; k < 3; ++k) {
            const std::size_t c = 3 * t + k;
            // OBJ counts from 1, hence the increments. A corner using entry 0 of each array is
            // written as 1/1/1, or as plain 1 without UVs and normals.
            out << ' ' << m.indices[c] + 1;
            if (withUVsAndNormals) out << '/' << m.uvIndexSets[0][c] + 1 << '/' << m.normalIndices[c] + 1;
        }
        out << '\n';
    }
    return out.str();
}

void runAssimp(benchmark::State& state, bool withUVsAndNormals, unsigned steps) {
    const std::string text = objText(bigMesh(), withUVsAndNormals);
    for (auto _ : state) {
        state.PauseTiming();
        // Post-processing changes the imported scene, so each round reads the text afresh with a
        // new importer. The 0 passed as flags makes the read itself do no post-processing.
        Assimp::Importer importer;
        importer.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, 60.0f);
        importer.SetPropertyFloat(AI_CONFIG_PP_CT_MAX_SMOOTHING_ANGLE, 60.0f);
        importer.ReadFileFromMemory(text.data(), text.size(), 0, "obj");
        state.ResumeTiming();
        benchmark::DoNotOptimize(importer.ApplyPostProcessing(steps));
    }
}

// The text leaves out normals because Assimp's step generates them only for meshes that have none.
void BM_ComputeNormals_Reference(benchmark::State& state) { runAssimp(state, false, aiProcess_GenSmoothNormals); }
BENCHMARK(BM_ComputeNormals_Reference)->Unit(benchmark::kMillisecond);

void BM_TangentSpace(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // bigMesh brings the normals and UV set 0 along, so they are not part of the timed work.
        tsnx::Mesh m = bigMesh();
        state.ResumeTiming();
        m.ensureTangents(0);
        benchmark::DoNotOptimize(m.tangents.data());
    }
}
BENCHMARK(BM_TangentSpace)->Unit(benchmark::kMillisecond);

// Assimp needs both normals and UVs to derive tangents, so the text includes them.
void BM_TangentSpace_Reference(benchmark::State& state) { runAssimp(state, true, aiProcess_CalcTangentSpace); }
BENCHMARK(BM_TangentSpace_Reference)->Unit(benchmark::kMillisecond);

// De-indexed corner positions: many exact duplicates.
const std::vector<double>& cornerPositions() {
    static const std::vector<double> positions = [] {
        const tsnx::Mesh& m = bigMesh();
        std::vector<double> p;
        // Each corner contributes its three doubles. In the full grid 998784 corners come from
        // 167281 vertices, about six copies of each position.
        for (std::uint32_t i : m.indices) p.insert(p.end(), m.positions->begin() + 3 * i, m.positions->begin() + 3 * i + 3);
        return p;
    }();
    return positions;
}

void BM_WeldPositions(benchmark::State& state) {
    for (auto _ : state) {
        // Every round gets its own copy and the identity indices 0, 1, 2 and so on, so that none
        // sees the result of an earlier weld. Both are made inside the timing.
        std::vector<double> values = cornerPositions();
        std::vector<std::uint32_t> indices(values.size() / 3);
        for (std::uint32_t i = 0; i < indices.size(); ++i) indices[i] = i;
        tsn::weldDuplicates3D(values, indices, nullptr);
        benchmark::DoNotOptimize(values.data());
    }
}
BENCHMARK(BM_WeldPositions)->Unit(benchmark::kMillisecond);

void BM_WeldPositions_Reference(benchmark::State& state) {
    const std::vector<double>& values = cornerPositions();
    const std::size_t count = values.size() / 3;
    for (auto _ : state) {
        std::vector<unsigned int> remap(count);
        // Positions are compared as 24 raw bytes, so only exact duplicates merge.
        const std::size_t unique = meshopt_generateVertexRemap(remap.data(), nullptr, count, values.data(), count, 24);
        std::vector<double> out(3 * unique);
        meshopt_remapVertexBuffer(out.data(), values.data(), count, 24, remap.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_WeldPositions_Reference)->Unit(benchmark::kMillisecond);

} // namespace
