// The decimator against meshoptimizer's simplifier on the same inputs: a
// noisy height field (a scan-like open surface), a closed sphere with a
// texture seam and a CAD-like cylinder (fan caps, long thin triangles)
// reduced over positions to 10 % and 1 % of the faces, and the sphere
// reduced with its texture coordinates, its normals, or both.
// OpenMesh's quadric decimater gives a third opinion on the same inputs.
// Each pair reports the faces reached and the symmetric Hausdorff and RMS
// distance to the input, relative to its bounding-box diagonal.
// The intermediate-result pair reads one file of the sphere with texture
// coordinates and normals through the checked reader and through boost's
// plain archive.
#include "decimation/Decimate.h"
#include "decimation/IntermediateResult.h"
#include "testsupport/SurfaceDistance.h"

#include "KwBenchBrief.h"
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <boost/archive/binary_iarchive.hpp>
#include <boost/serialization/vector.hpp>

#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#include <OpenMesh/Tools/Decimater/DecimaterT.hh>
#include <OpenMesh/Tools/Decimater/ModQuadricT.hh>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <random>
#include <vector>

namespace {

// Builds each test mesh once, on first use, and shares it read-only between the benchmarks. A run
// function repeats one simplifier over such a mesh in the timed loop, keeps the last result, and
// passes it to report() after the loop, where the distance to the untouched input is measured off
// the clock. The reading pair works the same way on a file that is saved before its loops start.
// Arrays are flat: three doubles a position or normal, two a texture coordinate, three indices a
// triangle.
struct Input {
    std::vector<double> positions, uvs, normals;
    std::vector<std::uint32_t> indices;
};

// (n + 1) x n vertices over the unit square, heights a smooth wave plus
// uniform noise of 0.2 % of the extent; texture coordinates follow x and y.
Input heightField(std::uint32_t n) {
    Input in;
    // The fixed seed makes the noise repeat from run to run, so timings and distances of different
    // runs compare.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-0.002, 0.002);
    // One more column than rows: with n = 1000 there are 1001 x 1000 vertices and 1000 x 999
    // cells, hence 1,998,000 triangles. n must be at least 2, since v divides by rows - 1.
    const std::uint32_t columns = n + 1, rows = n;
    for (std::uint32_t y = 0; y < rows; ++y) {
        for (std::uint32_t x = 0; x < columns; ++x) {
            const double u = double(x) / n, v = double(y) / (rows - 1);
            in.positions.insert(in.positions.end(), {u, v, 0.05 * std::sin(9 * u) * std::cos(7 * v) + noise(random)});
            // The smooth wave's normal, without the noise.
            const double du = 0.45 * std::cos(9 * u) * std::cos(7 * v), dv = -0.35 * std::sin(9 * u) * std::sin(7 * v);
            // du and dv are the slopes of the wave: 0.05 * 9 = 0.45 along u and 0.05 * -7 = -0.35
            // along v. The normal of a height field is (-du, -dv, 1) scaled to unit length.
            const double length = std::sqrt(du * du + dv * dv + 1.0);
            in.normals.insert(in.normals.end(), {-du / length, -dv / length, 1.0 / length});
            in.uvs.insert(in.uvs.end(), {u, v});
        }
    }
    for (std::uint32_t y = 0; y + 1 < rows; ++y) {
        for (std::uint32_t x = 0; x + 1 < columns; ++x) {
            // The cell's corners, a and b on row y and c and d on the next. For n = 1000 the first
            // cell is 0, 1, 1001, 1002 and gives (0, 1, 1002) and (0, 1002, 1001), both
            // counter-clockwise seen from +z, which agrees with the normals.
            const std::uint32_t a = y * columns + x, b = a + 1, c = a + columns, d = c + 1;
            in.indices.insert(in.indices.end(), {a, b, d, a, d, c});
        }
    }
    return in;
}

// A closed UV sphere (rings x segments) whose meridian u = 0 / u = 1 is
// split into two copies; poles are shared.
Input seamSphere(std::uint32_t rings, std::uint32_t segments) {
    Input in;
    const double pi = 3.14159265358979323846;
    for (std::uint32_t r = 0; r <= rings; ++r) {
        const double theta = pi * r / rings;
        // The poles are set by hand because sin(pi) is not exactly zero in floating point; a zero
        // here puts every vertex of a pole row on the axis, whatever its phi.
        const double st = (r == 0 || r == rings) ? 0.0 : std::sin(theta);
        const double ct = r == 0 ? 1.0 : r == rings ? -1.0 : std::cos(theta);
        for (std::uint32_t k = 0; k <= segments; ++k) {
            // The modulo gives the last column exactly the first column's angle, so both copies of
            // the seam have equal positions and normals. Without it, rounding at 2 * pi could
            // leave a tiny gap between them.
            const double phi = 2 * pi * (k % segments) / segments;
            const double bump = 1.0 + 0.01 * std::sin(11.0 * theta) * std::cos(5.0 * phi);
            in.positions.insert(in.positions.end(), {bump * st * std::cos(phi), bump * st * std::sin(phi), bump * ct});
            // Here k is not wrapped: column 0 gets u = 0 and column `segments` gets u = 1, so the
            // texture coordinates are what tells the two seam copies apart.
            in.uvs.insert(in.uvs.end(), {double(k) / segments, double(r) / rings});
            // The normal is that of the plain sphere; the 1 % bumps of the position are left out
            // of it.
            in.normals.insert(in.normals.end(), {st * std::cos(phi), st * std::sin(phi), ct});
        }
    }
    // A row holds segments + 1 vertices, the seam's second copy included, so k may run up to
    // `segments`.
    auto at = [&](std::uint32_t r, std::uint32_t k) { return r * (segments + 1) + k; };
    for (std::uint32_t r = 0; r < rings; ++r) {
        for (std::uint32_t k = 0; k < segments; ++k) {
            const std::uint32_t a = at(r, k), b = at(r + 1, k), c = at(r + 1, k + 1), d = at(r, k + 1);
            // On the first ring a and d both lie on the pole, and on the last ring b and c do, so
            // the triangle that would have no area is skipped. This leaves 2 * segments * (rings -
            // 1) triangles: 998,000 for 500 rings and 1000 segments. The first and the last vertex
            // of the array end up in no triangle.
            if (r != 0) in.indices.insert(in.indices.end(), {a, b, d});
            if (r != rings - 1) in.indices.insert(in.indices.end(), {d, b, c});
        }
    }
    return in;
}

// A closed cylinder of radius 1 and height 2 as CAD tessellators write it:
// `segments` thin quads per ring, four rings, and caps fanned from one centre
// vertex each: 10 triangles per segment.
Input cadCylinder(std::uint32_t segments) {
    // Only positions and indices are filled. The texture coordinates and normals stay empty, so
    // this input suits runs over positions only.
    Input in;
    const double pi = 3.14159265358979323846;
    constexpr std::uint32_t rings = 4;
    // Four rings of quads need five circles of vertices, at z = -1, -0.5, 0, 0.5 and 1.
    for (std::uint32_t r = 0; r <= rings; ++r) {
        const double z = -1.0 + 2.0 * r / rings;
        for (std::uint32_t k = 0; k < segments; ++k) {
            const double phi = 2 * pi * k / segments;
            in.positions.insert(in.positions.end(), {std::cos(phi), std::sin(phi), z});
        }
    }
    // The two cap centres follow the circles: with 20,000 segments they are vertices 100,000 and
    // 100,001. The insert below must keep this order, bottom first.
    const std::uint32_t bottom = (rings + 1) * segments, top = bottom + 1;
    in.positions.insert(in.positions.end(), {0.0, 0.0, -1.0, 0.0, 0.0, 1.0});
    for (std::uint32_t r = 0; r < rings; ++r) {
        for (std::uint32_t k = 0; k < segments; ++k) {
            // The modulo joins the last segment to the first one's vertices, so the side closes
            // without a seam of copies.
            const std::uint32_t a = r * segments + k, b = r * segments + (k + 1) % segments;
            const std::uint32_t c = a + segments, d = b + segments;
            in.indices.insert(in.indices.end(), {a, b, d, a, d, c});
        }
    }
    for (std::uint32_t k = 0; k < segments; ++k) {
        const std::uint32_t next = (k + 1) % segments;
        // The bottom fan runs the other way round from the top one, so that both caps face
        // outwards like the side.
        in.indices.insert(in.indices.end(), {bottom, next, k});
        in.indices.insert(in.indices.end(), {top, rings * segments + k, rings * segments + next});
    }
    return in;
}

const Input& gridInput() {
    // Built at the first call and kept until the process ends. The run functions receive it as an
    // argument, so it is ready before their timed loop begins.
    static const Input in = heightField(kw::benchSize<std::uint32_t>(1000, 120));
    return in;
}
const Input& sphereInput() {
    static const Input in = seamSphere(kw::benchSize<std::uint32_t>(500, 60), kw::benchSize<std::uint32_t>(1000, 120));
    return in;
}
const Input& cylinderInput() {
    static const Input in = cadCylinder(kw::benchSize<std::uint32_t>(20000, 600));
    return in;
}
// The positions-only inputs by the first benchmark argument.
const Input& positionsInput(std::int64_t which) {
    // Any value other than 0 and 1 selects the cylinder. Only the mesh that is asked for gets
    // built.
    return which == 0 ? gridInput() : which == 1 ? sphereInput() : cylinderInput();
}

void report(benchmark::State& state, const Input& in, const std::vector<double>& positions,
            const std::vector<std::uint32_t>& indices) {
    // The input is the first surface and the result the second; `positions` must be the array that
    // `indices` refers to, which for meshoptimizer is the input's own.
    const tsntest::SurfaceDistance d = tsntest::measureSurfaceDistance(
        in.positions, in.indices, positions, indices, kw::benchSize<std::size_t>(200000, 20000));
    state.counters["faces"] = double(indices.size() / 3);
    state.counters["hausdorff"] = d.hausdorff;
    state.counters["rms"] = d.rms;
}

// A false `uvs` or `normals` passes a null pointer in place of that array. Asking for one needs an
// input that has it.
void runOurs(benchmark::State& state, const Input& in, bool uvs, bool normals, std::uint64_t percent = 10) {
    std::vector<double> positions;
    std::vector<std::uint32_t> indices;
    for (auto _ : state) {
        state.PauseTiming();
        // Set up anew in each iteration with the clock stopped, because the call leaves its result
        // in p and i, from where it is read below.
        tsn::DoubleVector p(in.positions), t(in.uvs), n(in.normals);
        tsn::UIntVector i(in.indices);
        tsn::DecimationParams params;
        // Integer arithmetic from left to right, rounded down: the sphere's 998,000 faces at 10
        // percent give a target of 99,800.
        params.target = in.indices.size() / 3 * percent / 100;
        params.targetKind = 1;
        state.ResumeTiming();
        const tsn::Status status = tsn::decimate(p, i, uvs ? &t : nullptr, normals ? &n : nullptr, nullptr,
                                                 nullptr, nullptr, nullptr, params, nullptr, nullptr, nullptr,
                                                 nullptr);
        state.PauseTiming();
        if (!status.ok()) state.SkipWithError(status.message());
        positions = p.vec();
        indices = i.vec();
        state.ResumeTiming();
    }
    report(state, in, positions, indices);
}

void runReference(benchmark::State& state, const Input& in, std::uint64_t percent = 10) {
    // meshoptimizer reads float positions. They are converted once before the loop, so the
    // conversion is not timed.
    std::vector<float> points(in.positions.begin(), in.positions.end());
    // The simplifier needs room for as many indices as it is given, not just for the target; the
    // array is cut to the returned count after the loop.
    std::vector<std::uint32_t> out(in.indices.size());
    std::size_t count = 0;
    for (auto _ : state) {
        float error = 0.0f;
        // The target is counted in indices, so the face target is rounded down first and then
        // multiplied by 3, which keeps it whole triangles: 99,800 faces are 299,400 indices. The
        // error limit of 1.0 is relative to the mesh's extent, wide enough to let the count
        // decide. Only positions are passed, also where the benchmark is paired with a run that
        // keeps attributes.
        count = meshopt_simplify(out.data(), in.indices.data(), in.indices.size(), points.data(), points.size() / 3,
                                 3 * sizeof(float), in.indices.size() / 3 * percent / 100 * 3, 1.0f, 0, &error);
        benchmark::DoNotOptimize(out.data());
    }
    out.resize(count);
    // The simplifier picks among the existing vertices and moves none, so its indices are measured
    // over the input's positions in full double precision.
    report(state, in, in.positions, out);
}

void runOpenMesh(benchmark::State& state, const Input& in, std::uint64_t percent = 10) {
    using Mesh = OpenMesh::TriMesh_ArrayKernelT<>;
    std::vector<double> positions;
    std::vector<std::uint32_t> indices;
    for (auto _ : state) {
        state.PauseTiming();
        Mesh mesh;
        std::vector<Mesh::VertexHandle> handles;
        handles.reserve(in.positions.size() / 3);
        for (std::size_t v = 0; v < in.positions.size() / 3; ++v)
            handles.push_back(mesh.add_vertex(
                Mesh::Point(float(in.positions[3 * v]), float(in.positions[3 * v + 1]), float(in.positions[3 * v + 2]))));
        for (std::size_t t = 0; t < in.indices.size() / 3; ++t)
            mesh.add_face(handles[in.indices[3 * t]], handles[in.indices[3 * t + 1]], handles[in.indices[3 * t + 2]]);
        // Building the mesh is left out of the timing; setting up the decimater, its quadrics and
        // the final compaction are counted.
        state.ResumeTiming();
        OpenMesh::Decimater::DecimaterT<Mesh> decimater(mesh);
        OpenMesh::Decimater::ModQuadricT<Mesh>::Handle quadric;
        decimater.add(quadric);
        // Without an error limit the quadric module only ranks the collapses, and the face target
        // ends the run.
        decimater.module(quadric).unset_max_err();
        decimater.initialize();
        // The first argument is the vertex target; 0 keeps it from stopping the run before the
        // face target does.
        decimater.decimate_to_faces(0, in.indices.size() / 3 * percent / 100);
        // Collapsed elements are only marked as deleted until this call removes them. The vertices
        // are numbered without gaps afterwards, so that v.idx() below matches the order in which
        // the positions are copied out.
        mesh.garbage_collection();
        state.PauseTiming();
        positions.clear();
        indices.clear();
        for (const auto& v : mesh.vertices()) {
            const Mesh::Point& p = mesh.point(v);
            positions.insert(positions.end(), {double(p[0]), double(p[1]), double(p[2])});
        }
        for (const auto& f : mesh.faces())
            for (const auto& v : mesh.fv_range(f)) indices.push_back(std::uint32_t(v.idx()));
        state.ResumeTiming();
    }
    report(state, in, positions, indices);
}

// The sphere with texture coordinates, normals and two face labels as one
// intermediate-result file, written once per process.
struct ResultFile {
    // Empty when the file could not be written; both reading benchmarks test for that before they
    // start.
    std::string path;
    ResultFile() {
        const Input& in = sphereInput();
        std::vector<std::uint32_t> indices = in.indices, labels(in.indices.size() / 3);
        // The label is 1 where the triangle's first corner has a negative x and 0 elsewhere, which
        // splits the sphere into two halves.
        for (std::size_t t = 0; t < labels.size(); ++t) labels[t] = in.positions[3 * in.indices[3 * t]] < 0.0 ? 1 : 0;
        std::vector<double> positions = in.positions, uvs = in.uvs, normals = in.normals;
        // One entry per array, its total length, so each array is a single part. The lengths count
        // values, not vertices: 501,501 vertices give 1,504,503 for the positions.
        std::vector<std::uint32_t> indexEnds{std::uint32_t(indices.size())}, vertexEnds{std::uint32_t(positions.size())},
            uvEnds{std::uint32_t(uvs.size())}, normalEnds{std::uint32_t(normals.size())};
        // The process id in the name keeps benchmark processes that run at the same time from
        // sharing a file.
        path = (std::filesystem::temp_directory_path() / ("tsnDecimationBench-" + std::to_string(getpid()) + ".bin"))
                   .string();
        const tsn::Status status = tsn::saveIntermediateResult(
            path.c_str(), {indices, positions, uvs, normals, labels, indexEnds, vertexEnds, uvEnds, normalEnds});
        if (!status.ok()) path.clear();
    }
    ~ResultFile() {
        if (!path.empty()) std::filesystem::remove(path);
    }
};
const ResultFile& resultFile() {
    // Written when the first reading benchmark asks for it; the destructor removes the file at
    // normal process exit.
    static const ResultFile file;
    return file;
}

void BM_IntermediateResultRead(benchmark::State& state) {
    const std::string& path = resultFile().path;
    if (path.empty()) return state.SkipWithError("could not write the intermediate-result file");
    // o0 to o3 take the four arrays of ends, in the order in which they were saved: indices,
    // positions, texture coordinates, normals.
    std::vector<std::uint32_t> indices, labels, o0, o1, o2, o3;
    std::vector<double> positions, uvs, normals;
    for (auto _ : state) {
        const tsn::Status status =
            tsn::loadIntermediateResult(path.c_str(), {indices, positions, uvs, normals, labels, o0, o1, o2, o3});
        if (!status.ok()) return state.SkipWithError(status.message());
        benchmark::DoNotOptimize(positions.data());
    }
    state.counters["faces"] = double(indices.size() / 3);
}

void BM_IntermediateResultRead_Reference(benchmark::State& state) {
    const std::string& path = resultFile().path;
    if (path.empty()) return state.SkipWithError("could not write the intermediate-result file");
    std::size_t faces = 0;
    for (auto _ : state) {
        // Fresh arrays each time, as the checked reader fills its own before
        // it hands them over.
        std::vector<std::uint32_t> indices, labels, o0, o1, o2, o3;
        std::vector<double> positions, uvs, normals;
        std::ifstream in(path, std::ios::binary);
        boost::archive::binary_iarchive archive(in);
        // The archive holds no names, so the order and element types here must follow the written
        // file exactly.
        archive >> indices >> positions >> uvs >> normals >> labels >> o0 >> o1 >> o2 >> o3;
        benchmark::DoNotOptimize(positions.data());
        faces = indices.size() / 3;
    }
    state.counters["faces"] = double(faces);
}

// Arguments: the input (0 height field, 1 sphere, 2 cylinder) and the face
// target in percent.
void BM_DecimatePositions(benchmark::State& state) {
    runOurs(state, positionsInput(state.range(0)), false, false, std::uint64_t(state.range(1)));
}
void BM_DecimatePositions_Reference(benchmark::State& state) {
    runReference(state, positionsInput(state.range(0)), std::uint64_t(state.range(1)));
}
void BM_DecimatePositions_OpenMesh(benchmark::State& state) {
    runOpenMesh(state, positionsInput(state.range(0)), std::uint64_t(state.range(1)));
}
// No percentage is passed, so this run and the other sphere runs with attributes use the default
// of 10.
void BM_DecimateUV(benchmark::State& state) { runOurs(state, sphereInput(), true, false); }
void BM_DecimateUV_Reference(benchmark::State& state) { runReference(state, sphereInput()); }
void BM_DecimateNormals(benchmark::State& state) { runOurs(state, sphereInput(), false, true); }
void BM_DecimateNormals_Reference(benchmark::State& state) { runReference(state, sphereInput()); }
// The height field with its normals, by the face percentage (argument).
void BM_DecimateGridNormals(benchmark::State& state) {
    runOurs(state, gridInput(), false, true, std::uint64_t(state.range(0)));
}
void BM_DecimateGridNormals_Reference(benchmark::State& state) {
    runReference(state, gridInput(), std::uint64_t(state.range(0)));
}
void BM_DecimateAttributes(benchmark::State& state) { runOurs(state, sphereInput(), true, true); }
void BM_DecimateAttributes_Reference(benchmark::State& state) { runReference(state, sphereInput()); }

// Every input is paired with every percentage, six runs in all. A single iteration each, since one
// decimation of these meshes is long enough to time.
BENCHMARK(BM_DecimatePositions)->ArgsProduct({{0, 1, 2}, {10, 1}})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DecimatePositions_Reference)->ArgsProduct({{0, 1, 2}, {10, 1}})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DecimatePositions_OpenMesh)->Args({0, 10})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DecimateUV)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DecimateUV_Reference)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DecimateNormals)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DecimateNormals_Reference)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DecimateGridNormals)->Arg(10)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DecimateGridNormals_Reference)->Arg(10)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DecimateAttributes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DecimateAttributes_Reference)->Unit(benchmark::kMillisecond)->Iterations(1);
// No fixed iteration count here: the library repeats the read until the timing is steady enough by
// its own rules.
BENCHMARK(BM_IntermediateResultRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntermediateResultRead_Reference)->Unit(benchmark::kMillisecond);

} // namespace
