#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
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
