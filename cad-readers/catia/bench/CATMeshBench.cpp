// A tessellated file read into meshes beside OpenCASCADE's STL reader: a CGR
// file of polygonal representations (triangle strips over compressed
// positions and normals) parsed and turned into face sets as the model
// conversion does, and RWStl::ReadFile of the binary STL of the same
// triangles. Both files lie in a RAM-backed folder where there is one.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include <RWStl.hxx>

#include <benchmark/benchmark.h>

#include "KwBenchBrief.h"
#include "kit/Base/Base_ProgressStatus.h"
#include "kit/Base/Base_UTF16String.h"
#include "model/CATBase_Models.h"
#include "parse/CATRM_CGRReaders.h"
#include "testsupport/CATTest_MeshWalker.h"
#include "testsupport/CATTest_UvrWriter.h"

namespace {

using namespace ferrox::internal;
using namespace ferrox::internal::test;
using Point = std::array<float, 3>;

// Each representation: a wavy grid of 51 columns and 11 rows, its points
// column by column (so that most repeat the previous x), and ten strips of
// 100 triangles between neighbouring rows.
constexpr int Columns = 51;
// Also the stride of the point numbering, since points are stored column by column.
constexpr int Rows = 11;
// Two triangles per grid cell: 2 * 50 * 10 = 1000.
constexpr int TrianglesPerRep = 2 * (Columns - 1) * (Rows - 1);

std::size_t Representations()
{
    return kw::benchSize<std::size_t>(1000, 20);
}

// A file in /dev/shm (or the temporary folder), removed at the end.
class RamFile
{
public:
    RamFile(const std::vector<unsigned char>& bytes, const std::string& name)
    {
        std::error_code error;
        const std::filesystem::path shm("/dev/shm");
        // The overload with an error code does not throw where /dev/shm is missing; it returns
        // false and the temporary folder is taken.
        const auto folder = std::filesystem::is_directory(shm, error) ? shm : std::filesystem::temp_directory_path();
        // The process id keeps two runs at the same time from writing over each other's files.
        myPath = (folder / ("ferroxCATMeshBench-" + std::to_string(::getpid()) + "-" + name)).string();
        FILE* out = std::fopen(myPath.c_str(), "wb");
        if (out != nullptr) {
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
    }
    // The object owns the file at its path, which is why copying is deleted: a second copy would
    // remove the file while the first still names it.
    ~RamFile() { ::unlink(myPath.c_str()); }
    RamFile(const RamFile&) = delete;
    RamFile& operator=(const RamFile&) = delete;
    const std::string& Path() const { return myPath; }

private:
    std::string myPath;
};

struct MeshFiles
{
    // Writes both files from one pass over the same grids, so that they hold the same triangles:
    // the strips go to the CGR writer as indices, and the STL gets them unrolled into single
    // facets.
    MeshFiles()
    {
        const std::size_t reps = Representations();
        triangles = reps * TrianglesPerRep;
        CATTest_UvrWriter w;
        CATTest_UvrWriter::BagBase base;
        base.identifier = 1;
        // The root announces its number of children up front, so the loop below has to fill
        // exactly this many slots.
        w.BagRep(base, std::nullopt, static_cast<std::int32_t>(reps));
        // Binary STL: 80 header bytes, the count, 50 bytes per triangle.
        std::vector<unsigned char> stl(84 + 50 * triangles, 0);
        const auto count = static_cast<std::uint32_t>(triangles);
        // The count goes behind the 80 header bytes. It must equal the number of facets written
        // below, for the buffer was sized from it.
        std::memcpy(stl.data() + 80, &count, 4);
        unsigned char* facet = stl.data() + 84;
        // Copies three floats and moves the shared write position on. A memcpy is needed because
        // records of 50 bytes leave floats unaligned: the second facet starts at byte 134.
        const auto putFloats = [&facet](const Point& p) {
            std::memcpy(facet, p.data(), 12);
            facet += 12;
        };
        for (std::size_t r = 0; r < reps; ++r) {
            // Lays the grids out in rows of 40. Steps of 60 and 15 exceed a grid's extent of 50 by
            // 10, so grids do not overlap; r = 41 starts at (60, 15).
            const float x0 = static_cast<float>(60 * (r % 40));
            const float y0 = static_cast<float>(15 * (r / 40));
            std::vector<Point> points;
            std::vector<int> codes;
            std::vector<Point> normals;
            for (int i = 0; i < Columns; ++i) {
                for (int j = 0; j < Rows; ++j) {
                    const float x = x0 + static_cast<float>(i);
                    const float y = y0 + static_cast<float>(j);
                    const float z = static_cast<float>(std::sin(0.3 * x) * std::cos(0.2 * y));
                    points.push_back({x, y, z});
                    // Code 0 goes to the first point of a column, where x changes, and 3 to the
                    // ten others, which share the x of the point before them.
                    codes.push_back(j == 0 ? 0 : 3);
                    // The partial derivatives of z give the normal (-dx, -dy, 1), which is then
                    // scaled to unit length. The length is at least 1, so the division needs no
                    // check.
                    const float dx = static_cast<float>(0.3 * std::cos(0.3 * x) * std::cos(0.2 * y));
                    const float dy = static_cast<float>(-0.2 * std::sin(0.3 * x) * std::sin(0.2 * y));
                    const float length = std::sqrt(dx * dx + dy * dy + 1.0F);
                    normals.push_back({-dx / length, -dy / length, 1.0F / length});
                }
            }
            // Index of a grid point in the order they were pushed: at(2, 3) = 2 * 11 + 3 = 25.
            const auto at = [](int i, int j) { return i * Rows + j; };
            CATTest_UvrWriter::Face face;
            // One strip per pair of neighbouring rows, zigzagging between them: 0, 1, 11, 12, 22,
            // 23, ... for j = 0. Its 102 indices give 100 triangles.
            for (int j = 0; j + 1 < Rows; ++j) {
                std::vector<std::int32_t> strip;
                for (int i = 0; i < Columns; ++i) {
                    strip.push_back(at(i, j));
                    strip.push_back(at(i, j + 1));
                }
                // The strip's triangles, every second one turned over.
                for (std::size_t k = 0; k + 2 < strip.size(); ++k) {
                    // Consecutive triangles of a strip run in opposite directions, so the odd ones
                    // swap their last two corners. From 0, 1, 11, 12 come (0, 1, 11) and (1, 12,
                    // 11), which turn the same way.
                    const bool odd = (k % 2) != 0;
                    const Point& a = points[static_cast<std::size_t>(strip[k])];
                    const Point& b = points[static_cast<std::size_t>(strip[odd ? k + 2 : k + 1])];
                    const Point& c = points[static_cast<std::size_t>(strip[odd ? k + 1 : k + 2])];
                    // The facet's normal is the vertex normal at its first corner, not one
                    // computed from the three corners.
                    putFloats(normals[static_cast<std::size_t>(strip[k])]);
                    putFloats(a);
                    putFloats(b);
                    putFloats(c);
                    // Skips the two attribute bytes, already zero from the vector's initial fill.
                    // With 12 bytes of normal and 36 of corners this completes the 50.
                    facet += 2;
                }
                // Moved from here on, so the facets had to be written from the strip first.
                face.strips.push_back(std::move(strip));
            }
            const auto vertexCount = static_cast<std::uint32_t>(points.size());
            // Numbers from 100 up keep clear of the root's identifier 1.
            base.identifier = static_cast<std::uint32_t>(100 + r);
            // The face set has to be written between the begin and the end of its representation.
            // It is one face of ten strips with one colour, over 51 * 11 = 561 vertices.
            w.SlotInPlace().PolygonalRepBegin(base, points, codes, normals, 0);
            w.Byte(1).ExtendedFaceSet({face}, {{200, 200, 200, 255}}, vertexCount);
            w.PolygonalRepEnd();
        }
        const auto container = CATTest_UvrWriter::TessellationContainer(w.out);
        cgr = std::make_unique<RamFile>(std::vector<unsigned char>(container.begin(), container.end()), "mesh.cgr");
        stlFile = std::make_unique<RamFile>(stl, "mesh.stl");
    }
    // The expected count, which both benchmarks compare with what they read.
    std::size_t triangles = 0;
    // Held by pointer because a RamFile writes its file on construction, which has to wait until
    // the bytes are complete.
    std::unique_ptr<RamFile> cgr;
    std::unique_ptr<RamFile> stlFile;
};

const MeshFiles& Files()
{
    // The first benchmark to ask builds the files. They are removed when this object is destroyed
    // at program exit.
    static const MeshFiles files;
    return files;
}

void BM_CgrMeshRead(benchmark::State& state)
{
    const auto& files = Files();
    const ferrox::Base_UTF16String path(files.cgr->Path());
    for (auto _ : state) {
        // The whole file is parsed anew in each iteration, and the walk that makes the face sets
        // is timed with it.
        auto model = CATRM_CGRParser::Parse(path, ferrox::Base_ProgressStatus());
        const auto* cgr = dynamic_cast<const CATBase_CGRModel*>(model.get());
        if (cgr == nullptr || !cgr->root) {
            state.SkipWithError("the CGR file could not be read");
            break;
        }
        CATTest_MeshWalker walker;
        walker.Walk(*cgr->root);
        std::size_t triangles = 0;
        for (const auto& mesh : walker.meshes) {
            // A mesh without a face set counts as zero triangles and so shows up in the comparison
            // below.
            triangles += mesh.faceSet ? mesh.faceSet->NumberOfTriangles() : 0;
        }
        if (triangles != files.triangles) {
            // After SkipWithError the loop has to be left by hand; the break does that.
            state.SkipWithError("the CGR file gave other triangles");
            break;
        }
        benchmark::DoNotOptimize(walker.meshes.data());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(files.triangles));
}
BENCHMARK(BM_CgrMeshRead)->Unit(benchmark::kMillisecond);

void BM_CgrMeshRead_Reference(benchmark::State& state)
{
    const auto& files = Files();
    for (auto _ : state) {
        Handle(Poly_Triangulation) mesh = RWStl::ReadFile(files.stlFile->Path().c_str());
        // The same check as for the CGR file, so a time is reported only for a read that gave the
        // full mesh.
        if (mesh.IsNull() || static_cast<std::size_t>(mesh->NbTriangles()) != files.triangles) {
            state.SkipWithError("the STL file could not be read");
            break;
        }
        benchmark::DoNotOptimize(mesh.get());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(files.triangles));
}
BENCHMARK(BM_CgrMeshRead_Reference)->Unit(benchmark::kMillisecond);

} // namespace
