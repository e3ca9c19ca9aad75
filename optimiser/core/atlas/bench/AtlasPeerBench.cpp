// The flattening peers on the same cap as BM_UnwrapConformal and
// BM_UnwrapIsometric and on the same bunny charts: CGAL's least-squares conformal map and its
// as-rigid-as-possible parameterisation (lambda 1000), both from the
// longest border of a CGAL::Surface_mesh.
#include "AtlasBenchCharts.h"

#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Simple_cartesian.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/Surface_mesh_parameterization/ARAP_parameterizer_3.h>
#include <CGAL/Surface_mesh_parameterization/LSCM_parameterizer_3.h>
#include <CGAL/Surface_mesh_parameterization/parameterize.h>

namespace {

using Kernel = CGAL::Simple_cartesian<double>;
using Mesh = CGAL::Surface_mesh<Kernel::Point_3>;
using Vertex = boost::graph_traits<Mesh>::vertex_descriptor;
namespace SMP = CGAL::Surface_mesh_parameterization;

// The cap as a surface mesh whose vertex i is UV vertex i of the chart.
Mesh toMesh(const tsn::test::MeshChart& cap) {
    Mesh mesh;
    const std::size_t uvCount = cap.chart.uvs.size() / 2;
    // Inverts the corner lists into one position index per UV vertex. Corners sharing a UV vertex
    // are expected to name the same position, as the last one written wins; a UV vertex without a
    // corner keeps position 0.
    std::vector<std::uint32_t> position(uvCount, 0);
    for (std::size_t k = 0; k < cap.chart.uvIndices.size(); ++k) position[cap.chart.uvIndices[k]] = cap.chart.vertexIndices[k];
    std::vector<Vertex> vertices;
    // Adding the vertices in UV order to an empty mesh makes v.idx() equal the UV index, which
    // both runners rely on when they write the results back. A position with two UV vertices
    // becomes two mesh vertices, so the mesh is open along the chart's seams.
    for (std::size_t i = 0; i < uvCount; ++i) {
        const std::uint32_t p = position[i];
        vertices.push_back(mesh.add_vertex(Kernel::Point_3(cap.positions[3 * p], cap.positions[3 * p + 1], cap.positions[3 * p + 2])));
    }
    for (std::size_t t = 0; t < cap.chart.uvIndices.size(); t += 3) {
        mesh.add_face(vertices[cap.chart.uvIndices[t]], vertices[cap.chart.uvIndices[t + 1]], vertices[cap.chart.uvIndices[t + 2]]);
    }
    return mesh;
}

// Times the parameterize call alone: copying the mesh, adding the UV map, finding the border and
// copying the UVs back happen while the timer is paused. The results go into the chart's own UV
// array, so the distortion is measured by the same code as for the other flattening benchmarks.
template <typename Parameterizer>
void runPeer(benchmark::State& state, const Parameterizer& parameterizer) {
    tsn::test::MeshChart cap = tsn::bench::cap();
    const Mesh input = toMesh(cap);
    Mesh mesh;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh copy drops the "v:uv" map of the previous iteration, so each run starts from the
        // bare input.
        mesh = input;
        auto uvMap = mesh.add_property_map<Vertex, Kernel::Point_2>("v:uv").first;
        // longest_border returns a halfedge on the border and its length; the parameterizer needs
        // only the halfedge.
        const auto border = CGAL::Polygon_mesh_processing::longest_border(mesh).first;
        state.ResumeTiming();
        const SMP::Error_code error = SMP::parameterize(mesh, parameterizer, border, uvMap);
        state.PauseTiming();
        if (error != SMP::OK) state.SkipWithError("parameterisation failed");
        for (Vertex v : mesh.vertices()) {
            cap.chart.uvs[2 * v.idx()] = uvMap[v].x();
            cap.chart.uvs[2 * v.idx() + 1] = uvMap[v].y();
        }
        // The timer has to be running again when the iteration ends, because the loop stops it
        // itself.
        state.ResumeTiming();
    }
    tsn::bench::flattenCounters(state, cap);
}

void BM_UnwrapConformal_Reference(benchmark::State& state) { runPeer(state, SMP::LSCM_parameterizer_3<Mesh>()); }
// The large lambda favours keeping lengths; at 0 this parameterizer would aim at keeping angles
// only.
void BM_UnwrapIsometric_Reference(benchmark::State& state) { runPeer(state, SMP::ARAP_parameterizer_3<Mesh>(1000)); }

// Every chart of the bunny, each from its own longest border.
template <typename Parameterizer>
void runPeerBunny(benchmark::State& state, const Parameterizer& parameterizer) {
    const tsn::test::BunnyCharts& bunny = tsn::bench::bunny();
    if (bunny.charts.empty()) {
        state.SkipWithError("npm bunny is not installed");
        return;
    }
    std::vector<Mesh> inputs;
    // Meshes are built once, before the timed loop.
    for (const tsn::Chart& chart : bunny.charts) inputs.push_back(toMesh({bunny.positions, chart}));
    std::vector<tsn::Chart> charts = bunny.charts;
    std::vector<bool> failed(charts.size(), false);
    for (auto _ : state) {
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            // Pausing around each chart makes the reported time the sum of the parameterize calls
            // over all charts.
            state.PauseTiming();
            Mesh mesh = inputs[i];
            auto uvMap = mesh.add_property_map<Vertex, Kernel::Point_2>("v:uv").first;
            const auto border = CGAL::Polygon_mesh_processing::longest_border(mesh).first;
            state.ResumeTiming();
            const SMP::Error_code error = SMP::parameterize(mesh, parameterizer, border, uvMap);
            state.PauseTiming();
            // A failed chart is only noted and the loop goes on, whereas runPeer reports an error
            // for the whole run.
            failed[i] = error != SMP::OK;
            for (Vertex v : mesh.vertices()) {
                charts[i].uvs[2 * v.idx()] = uvMap[v].x();
                charts[i].uvs[2 * v.idx() + 1] = uvMap[v].y();
            }
            state.ResumeTiming();
        }
    }
    // The figures are those of the charts the peer flattened.
    std::vector<tsn::Chart> flattened;
    // Failed charts are left out so that their coordinates don't enter the averages. With 30
    // charts and 2 failures the counters read charts 28 and failed 2.
    for (std::size_t i = 0; i < charts.size(); ++i) {
        if (!failed[i]) flattened.push_back(charts[i]);
    }
    tsn::bench::flattenCounters(state, flattened, bunny.positions);
    state.counters["failed"] = static_cast<double>(charts.size() - flattened.size());
}

void BM_UnwrapConformalBunny_Reference(benchmark::State& state) { runPeerBunny(state, SMP::LSCM_parameterizer_3<Mesh>()); }
void BM_UnwrapIsometricBunny_Reference(benchmark::State& state) {
    runPeerBunny(state, SMP::ARAP_parameterizer_3<Mesh>(1000));
}

} // namespace

// One iteration each, so every time is that of a single pass and the counters describe that same
// pass.
BENCHMARK(BM_UnwrapConformal_Reference)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_UnwrapIsometric_Reference)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_UnwrapConformalBunny_Reference)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_UnwrapIsometricBunny_Reference)->Unit(benchmark::kMillisecond)->Iterations(1);
