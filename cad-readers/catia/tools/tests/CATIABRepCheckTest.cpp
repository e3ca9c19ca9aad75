#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <sys/wait.h>

#include "testsupport/CATTest_BRepFixtures.h"
#include "testsupport/CATTest_FileWriter.h"
#include "testsupport/CATTest_TempFile.h"

namespace ferrox::internal {
namespace {

using test::CATTest_BRepFixtures;
using test::CATTest_FileWriter;
using test::CATTest_TempFile;
using test::CgmBRepBuilder;

struct CheckRun
{
    int exitCode = -1;
    std::string out;
};

CheckRun Check(const std::string& arguments)
{
    const std::string command = std::string(CATIA_BREP_CHECK) + " " + arguments + " 2>/dev/null";
    CheckRun run;
    FILE* pipe = popen(command.c_str(), "r");
    std::array<char, 4096> buffer;
    std::size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        run.out.append(buffer.data(), n);
    }
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A part whose geometry holds the cylinder and the box, the first plane of
// the box spoiled when asked.
std::vector<unsigned char> Part(bool brokenPlane, std::uint64_t& cylinder, std::uint64_t& box)
{
    CgmBRepBuilder builder;
    builder.writer.version = 1718;
    builder.writer.flags = test::CATTest_CGMWriter::CurrentFlags;
    cylinder = CATTest_BRepFixtures::AddCylinder(builder, 10.0, 20.0);
    const std::uint64_t firstOfBox = builder.LastId() + 1;
    box = CATTest_BRepFixtures::AddBox(builder, 40.0, 30.0, 20.0);
    if (brokenPlane) {
        static_cast<CATSchema_Plane&>(builder.Edit(firstOfBox)).firstAxis = {0.0, 0.0, 0.0};
    }
    CATTest_FileWriter writer;
    writer.symbols = CATTest_FileWriter::PartSymbols();
    writer.linkNumbers = {1, 2, 3};
    writer.geometry = builder.Stream();
    writer.geometry.headerValues[2] = 1e-3;
    return writer.Part();
}

std::string Line(std::uint64_t id, int solids, int faces, int edges, int vertices, double volume, double area,
                 int messages)
{
    char line[512];
    std::snprintf(line, sizeof line,
                  "body %lu: solids %d, faces %d, edges %d, vertices %d, valid yes, free edges 0, volume %.6f, "
                  "area %.6f, messages %d\n",
                  static_cast<unsigned long>(id), solids, faces, edges, vertices, volume, area, messages);
    return line;
}

TEST(CATIABRepCheck, EachBodyOfThePartIsRebuiltAndChecked)
{
    std::uint64_t cylinder = 0;
    std::uint64_t box = 0;
    const CATTest_TempFile file(Part(false, cylinder, box), "bodies.CATPart");
    const CATTest_TempFile step({}, "bodies.step");
    const CheckRun run = Check(file.Path() + " --step " + step.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.out, Line(cylinder, 1, 3, 3, 2, 2000.0 * M_PI, 600.0 * M_PI, 0) +
                           Line(box, 1, 6, 12, 8, 24000.0, 5200.0, 0));
    std::ifstream written(step.Path());
    std::string head;
    std::getline(written, head);
    EXPECT_EQ(head, "ISO-10303-21;");
}

// A broken surface costs its face: the run still succeeds, the shell keeps
// its other faces, and both messages name their entities.
TEST(CATIABRepCheck, ABrokenSurfaceIsReportedAndTheRestKept)
{
    std::uint64_t cylinder = 0;
    std::uint64_t box = 0;
    const CATTest_TempFile file(Part(true, cylinder, box), "broken.CATPart");
    const CheckRun run = Check(file.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("faces 5, edges 12, vertices 8, valid "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("message: Failed to convert surface (Plane id " + std::to_string(cylinder + 1) + ")"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("message: CATIA Shell linked object conversion failed (Face id "), std::string::npos)
        << run.out;
}

struct BodyLine
{
    int solids = -1, faces = -1, edges = -1, vertices = -1, freeEdges = -1, messages = -1;
    std::string valid;
    double volume = 0.0, area = 0.0;
};

bool ParseLine(const std::string& out, BodyLine& line)
{
    unsigned long id = 0;
    char valid[8] = {};
    return std::sscanf(out.c_str(),
                       "body %lu: solids %d, faces %d, edges %d, vertices %d, valid %7[a-z], free edges %d, "
                       "volume %lf, area %lf, messages %d",
                       &id, &line.solids, &line.faces, &line.edges, &line.vertices, valid, &line.freeEdges,
                       &line.volume, &line.area, &line.messages) == 10 &&
           (line.valid = valid, true);
}

// Every closed fixture as a part of its own, at the legacy and the current stream
// layout: the tool rebuilds one valid closed solid with the face count as
// written, the analytic volume and area, and no message.
TEST(CATIABRepCheck, EveryFixtureThroughAPartFile)
{
    CATSchema_MathTransformation mirror;
    mirror.matrix[8] = -1.0;
    mirror.translation = {5.0, 0.0, 0.0};
    CATSchema_MathTransformation scale;
    for (int i : {0, 4, 8}) {
        scale.matrix[i] = 1.5;
    }
    // The box with its top on a procedural offset of 2 over one of 3 over a
    // plane 5 below it, and with two sides on a sweep and a sweep segment.
    const CATTest_BRepFixtures::SurfaceHook offsetLid = [](CgmBRepBuilder& b, int face, std::uint64_t plane) {
        if (face != 1) {
            return plane;
        }
        static_cast<CATSchema_Plane&>(b.Edit(plane)).origin.z -= 5.0;
        b.Add<CATSchema_ProcOffsetSurface>({plane}).offset = 3.0;
        b.Add<CATSchema_ProcOffsetSurface>({b.LastId()}).offset = 2.0;
        return b.LastId();
    };
    const CATTest_BRepFixtures::SurfaceHook swept = [](CgmBRepBuilder& b, int face, std::uint64_t plane) {
        if (face == 2) {
            b.Add<CATSchema_SweepSurface>({plane});
            return b.LastId();
        }
        if (face == 3) {
            b.Add<CATSchema_SweepSegmentSurface>({plane});
            return b.LastId();
        }
        return plane;
    };
    const double filletedVolume = 24000.0 - 40.0 * (25.0 - 25.0 * M_PI / 4.0);
    const double filletedArea = 5200.0 - 400.0 + 100.0 * M_PI - 2.0 * (25.0 - 25.0 * M_PI / 4.0);
    const struct
    {
        const char* name;
        std::function<std::uint64_t(CgmBRepBuilder&)> add;
        int faces;
        double volume, area, relative;
    } fixtures[] = {
        {"box", [](CgmBRepBuilder& b) { return CATTest_BRepFixtures::AddBox(b, 40.0, 30.0, 20.0); }, 6, 24000.0,
         5200.0, 1e-6},
        {"cylinder", [](CgmBRepBuilder& b) { return CATTest_BRepFixtures::AddCylinder(b, 10.0, 20.0); }, 3,
         2000.0 * M_PI, 600.0 * M_PI, 1e-6},
        {"filleted box, full sections",
         [](CgmBRepBuilder& b) { return CATTest_BRepFixtures::AddFilletedBox(b, 40.0, 30.0, 20.0, 5.0); }, 7,
         filletedVolume, filletedArea, 1e-5},
        {"filleted box, half sections",
         [](CgmBRepBuilder& b) { return CATTest_BRepFixtures::AddFilletedBox(b, 40.0, 30.0, 20.0, 5.0, true); }, 7,
         filletedVolume, filletedArea, 1e-5},
        {"hemisphere, k = 1", [](CgmBRepBuilder& b) { return CATTest_BRepFixtures::AddHemisphere(b, 10.0); }, 2,
         2000.0 * M_PI / 3.0, 300.0 * M_PI, 1e-6},
        {"hemisphere, k = -1", [](CgmBRepBuilder& b) { return CATTest_BRepFixtures::AddHemisphere(b, 10.0, -1.0); },
         2, 2000.0 * M_PI / 3.0, 300.0 * M_PI, 1e-6},
        {"NURBS lid cut", [](CgmBRepBuilder& b) { return CATTest_BRepFixtures::AddNURBSLidBox(b, 10.0); }, 6,
         24000.0, 5200.0, 1e-6},
        {"NURBS lid whole", [](CgmBRepBuilder& b) { return CATTest_BRepFixtures::AddNURBSLidBox(b, 0.0); }, 6,
         24000.0, 5200.0, 1e-6},
        {"mirrored cylinder",
         [&](CgmBRepBuilder& b) { return CATTest_BRepFixtures::AddCylinder(b, 10.0, 20.0, &mirror); }, 3,
         2000.0 * M_PI, 600.0 * M_PI, 1e-6},
        {"scaled cylinder", [&](CgmBRepBuilder& b) { return CATTest_BRepFixtures::AddCylinder(b, 10.0, 20.0, &scale); },
         3, 2000.0 * M_PI * 3.375, 600.0 * M_PI * 2.25, 1e-6},
        {"tube", [](CgmBRepBuilder& b) { return CATTest_BRepFixtures::AddTube(b, 10.0, 8.0, 20.0); }, 4,
         720.0 * M_PI, 792.0 * M_PI, 1e-6},
        {"tube over a nested offset",
         [](CgmBRepBuilder& b) { return CATTest_BRepFixtures::AddTube(b, 10.0, 8.0, 20.0, true); }, 4, 720.0 * M_PI,
         792.0 * M_PI, 1e-6},
        {"box on offsets", [&](CgmBRepBuilder& b) { return CATTest_BRepFixtures::AddBox(b, 40.0, 30.0, 20.0, offsetLid); },
         6, 24000.0, 5200.0, 1e-6},
        {"box on sweeps", [&](CgmBRepBuilder& b) { return CATTest_BRepFixtures::AddBox(b, 40.0, 30.0, 20.0, swept); },
         6, 24000.0, 5200.0, 1e-6},
        {"shelled box", [](CgmBRepBuilder& b) { return CATTest_BRepFixtures::AddShelledBox(b, 40.0, 30.0, 20.0, 2.0); },
         12, 24000.0 - 36.0 * 26.0 * 16.0, 5200.0 + 2.0 * (36.0 * 26.0 + 36.0 * 16.0 + 26.0 * 16.0), 1e-6},
    };
    const struct
    {
        int version;
        std::uint64_t flags;
        int legacy;
        const char* name;
    } streams[] = {{1112, 0, 2, "  V5R17-JMC:052006"},
                   {1718, test::CATTest_CGMWriter::CurrentFlags, 0, test::CATTest_CGMWriter::CurrentName}};
    for (const auto& fixture : fixtures) {
        for (const auto& stream : streams) {
            SCOPED_TRACE(std::string(fixture.name) + " " + std::to_string(stream.version));
            CgmBRepBuilder builder;
            builder.writer.version = stream.version;
            builder.writer.flags = stream.flags;
            builder.writer.legacyFormat = stream.legacy;
            fixture.add(builder);
            CATTest_FileWriter writer;
            writer.symbols = CATTest_FileWriter::PartSymbols();
            writer.linkNumbers = {1, 2, 3};
            writer.geometry = builder.Stream();
            writer.geometry.name = stream.name;
            writer.geometry.headerValues[2] = 1e-3;
            const CATTest_TempFile file(writer.Part(), "fixture.CATPart");
            const CheckRun run = Check(file.Path());
            ASSERT_EQ(run.exitCode, 0) << run.out;
            BodyLine line;
            ASSERT_TRUE(ParseLine(run.out, line)) << run.out;
            EXPECT_EQ(line.solids, 1) << run.out;
            EXPECT_EQ(line.faces, fixture.faces) << run.out;
            EXPECT_EQ(line.valid, "yes") << run.out;
            EXPECT_EQ(line.freeEdges, 0) << run.out;
            EXPECT_NEAR(line.volume, fixture.volume, fixture.volume * fixture.relative) << run.out;
            EXPECT_NEAR(line.area, fixture.area, fixture.area * fixture.relative) << run.out;
            EXPECT_EQ(line.messages, 0) << run.out;
        }
    }
}

TEST(CATIABRepCheck, UsageAndParseFailures)
{
    EXPECT_EQ(Check("").exitCode, 2);
    EXPECT_EQ(Check("a.CATPart b.CATPart").exitCode, 2);
    const CATTest_TempFile file(std::vector<unsigned char>{1, 2, 3}, "short.CATPart");
    const CheckRun run = Check(file.Path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out.rfind("Failed to parse file " + file.Path() + " due to: ", 0), 0u) << run.out;
}

} // namespace
} // namespace ferrox::internal
