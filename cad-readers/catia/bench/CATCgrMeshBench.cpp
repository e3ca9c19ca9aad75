// A tessellation payload read by the CGR parser and converted into face
// sets against OpenCASCADE's reader of the same triangles as binary STL:
// 1,000 polygonal representations of 1,000 triangles each, in strips over
// compressed positions and normals. Both give placed triangle meshes; the
// counter "triangles" gives the work per triangle.
#include <OSD_Path.hxx>
#include <Poly_Triangulation.hxx>
#include <RWStl.hxx>

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "KwBenchBrief.h"
#include "cgr/CATRM_CGRDriverContext.h"
#include "cgr/CATRM_UVRParser.h"
#include "cgr/CATRM_UVRSource.h"
#include "testsupport/CATTest_MeshWalker.h"
#include "testsupport/CATTest_UvrWriter.h"

namespace {

using namespace ferrox::internal;
using namespace ferrox::internal::test;

// Each representation is a gently curved sheet of 51 x 11 positions (x
// along the columns), each column's first position stored whole and the
// others by y and z, cut into ten strips of 100 triangles.
constexpr int theColumns = 51;
// 51 columns of 11 rows give 561 positions. A strip joins two neighbouring rows, so there are 10
// strips, each with 2 * 51 = 102 indices and hence 100 triangles.
constexpr int theRows = 11;

struct MeshData
{
    // Builds the same triangles twice in one pass, as the compressed payload and as an OpenCASCADE
    // triangulation that is saved to STL, then checks that the payload converts before any timing
    // starts.
    MeshData()
    {
        representations = kw::benchSize(1000, 20);
        CATTest_UvrWriter uvr;
        CATTest_UvrWriter::BagBase root;
        root.identifier = 1;
        // The number of children is written before the children themselves, so the loop below must
        // emit exactly that many representations.
        uvr.BagRep(root, std::nullopt, representations);
        const std::uint32_t count = theColumns * theRows;
        // Nodes and triangles are allocated up front. The 1000 per representation is 10 strips of
        // 100 triangles and must follow any change to theColumns or theRows.
        Handle(Poly_Triangulation) stl =
            new Poly_Triangulation(representations * static_cast<int>(count), representations * 1000, false);
        int node = 0, triangle = 0;
        for (int i = 0; i < representations; ++i) {
            // Lays the sheets out 32 to a row. Steps of 60 and 15 exceed the sheet's extent of 50
            // by 10, so they do not overlap: sheet 33 starts at (60, 15).
            const float x0 = 60.0F * static_cast<float>(i % 32), y0 = 15.0F * static_cast<float>(i / 32);
            std::vector<std::array<float, 3>> points, normals;
            std::vector<int> codes;
            for (int c = 0; c < theColumns; ++c) {
                // Rows vary fastest, so position (c, r) has index c * theRows + r, which the
                // strips rely on. It also keeps x constant within a column, so the positions after
                // the first can leave x out.
                for (int r = 0; r < theRows; ++r) {
                    const float x = x0 + static_cast<float>(c), y = y0 + static_cast<float>(r);
                    const float z = 0.5F * std::sin(0.2F * x) * std::cos(0.3F * y);
                    points.push_back({x, y, z});
                    codes.push_back(r == 0 ? 0 : 3);
                    // dx and dy are the partial derivatives of z, and the unit normal is (-dx,
                    // -dy, 1) divided by its length.
                    const float dx = 0.1F * std::cos(0.2F * x) * std::cos(0.3F * y);
                    const float dy = -0.15F * std::sin(0.2F * x) * std::sin(0.3F * y);
                    const float length = std::sqrt(dx * dx + dy * dy + 1.0F);
                    normals.push_back({-dx / length, -dy / length, 1.0F / length});
                    stl->SetNode(++node, gp_Pnt(x, y, z));
                }
            }
            CATTest_UvrWriter::Face face;
            // Nodes added before this sheet: 0 for the first, 561 for the second. It turns the
            // sheet's own indices into nodes of the whole mesh.
            const int first = node - static_cast<int>(count);
            for (int s = 0; s + 1 < theRows; ++s) {
                std::vector<std::int32_t> strip;
                for (int c = 0; c < theColumns; ++c) {
                    strip.push_back(c * theRows + s);
                    strip.push_back(c * theRows + s + 1);
                }
                // The strip's triangles as the reader expands them.
                for (std::size_t k = 0; k + 2 < strip.size(); ++k) {
                    // Odd triangles swap their first two corners to keep one winding. The first
                    // strip begins 0, 1, 11, 12, giving (0, 1, 11) and then (11, 1, 12).
                    // Poly_Triangulation counts from 1, hence the + 1 below.
                    const int a = strip[k % 2 == 0 ? k : k + 1], b = strip[k % 2 == 0 ? k + 1 : k];
                    stl->SetTriangle(++triangle, Poly_Triangle(first + a + 1, first + b + 1, first + strip[k + 2] + 1));
                }
                face.strips.push_back(std::move(strip));
            }
            CATTest_UvrWriter::BagBase base;
            // The root has identifier 1, so the representations are numbered from 2.
            base.identifier = static_cast<std::uint32_t>(i + 2);
            uvr.SlotInPlace().PolygonalRepBegin(base, points, codes, normals, 0);
            uvr.Byte(1).ExtendedFaceSet({face}, {{153, 153, 153, 255}}, count);
            uvr.PolygonalRepEnd();
        }
        payload = std::move(uvr.out);
        triangles = triangle;

        // /dev/shm is held in memory on Linux, so using it where present keeps disk speed out of
        // the STL timing.
        const std::filesystem::path folder =
            std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                      : std::filesystem::temp_directory_path();
        // The process id keeps benchmark processes running at the same time from sharing a file.
        stlPath = (folder / ("catia-mesh-" + std::to_string(::getpid()) + ".stl")).string();
        if (!RWStl::WriteBinary(stl, OSD_Path(stlPath.c_str()))) {
            throw std::runtime_error("the STL file was not written");
        }
        // Needs payload and triangles to be set already. A mismatch stops the run, as the rate per
        // triangle would otherwise rest on a wrong count.
        if (Convert() != triangles) {
            throw std::runtime_error("the payload did not convert into its triangles");
        }
    }
    // The object is a function-local static, so the file remains for all benchmarks and is removed
    // at program exit.
    ~MeshData() { std::remove(stlPath.c_str()); }

    // The payload parsed and walked; the triangles of its face sets.
    std::size_t Convert() const
    {
        // Source, context and entity tree are created on each call, so repeated calls do the full
        // work. Walking the tree gathers the meshes, and adding up their triangles gives a result
        // that can be checked and that keeps the work from being optimised away.
        CATRM_UVRSource source(payload.data(), payload.size());
        CATRM_CGRDriverContext context(2, 1101910);
        CATCGRSchema_EntityHandle root;
        CATRM_UVRParser::DoPaste(source, root, context, nullptr);
        CATTest_MeshWalker walker;
        walker.Walk(*root);
        std::size_t count = 0;
        for (const auto& mesh : walker.meshes) {
            count += mesh.faceSet->NumberOfTriangles();
        }
        return count;
    }

    int representations = 0;
    std::vector<std::uint8_t> payload;
    std::size_t triangles = 0;
    std::string stlPath;
};

const MeshData& Data()
{
    // The first benchmark to call this pays for generation and the check, before its timed loop.
    static const MeshData data;
    return data;
}

void BM_CgrMeshRead(benchmark::State& state)
{
    const MeshData& data = Data();
    for (auto _ : state) {
        benchmark::DoNotOptimize(data.Convert());
    }
    state.counters["triangles"] = static_cast<double>(data.triangles);
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(data.triangles));
}
BENCHMARK(BM_CgrMeshRead)->Unit(benchmark::kMillisecond);

void BM_CgrMeshRead_Reference(benchmark::State& state)
{
    const MeshData& data = Data();
    for (auto _ : state) {
        // ReadFile yields a null handle on failure, so the line below tests it before asking for
        // the count. The mesh is released at the end of each iteration, within the timing.
        const Handle(Poly_Triangulation) mesh = RWStl::ReadFile(data.stlPath.c_str());
        benchmark::DoNotOptimize(mesh.IsNull() ? 0 : mesh->NbTriangles());
    }
    state.counters["triangles"] = static_cast<double>(data.triangles);
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(data.triangles));
}
BENCHMARK(BM_CgrMeshRead_Reference)->Unit(benchmark::kMillisecond);

} // namespace
