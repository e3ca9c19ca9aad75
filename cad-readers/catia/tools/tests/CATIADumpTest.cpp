#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include "testsupport/CATTest_FileWriter.h"
#include "testsupport/CATTest_TempFile.h"

namespace ferrox::internal {
namespace {

using nlohmann::json;
using test::CATTest_FileWriter;
using test::CATTest_TempFile;

struct DumpRun
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

DumpRun Dump(const std::string& arguments)
{
    const CATTest_TempFile errors({}, "stderr.txt");
    const std::string command = std::string(CATIA_DUMP) + " " + arguments + " 2>" + errors.Path();
    DumpRun run;
    FILE* pipe = popen(command.c_str(), "r");
    std::array<char, 4096> buffer;
    std::size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        run.out.append(buffer.data(), n);
    }
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(errors.Path());
    run.err.assign(std::istreambuf_iterator<char>(in), {});
    return run;
}

CATTest_FileWriter Part33()
{
    CATTest_FileWriter writer;
    writer.symbols = CATTest_FileWriter::PartSymbols();
    writer.linkNumbers = {1, 2, 3};
    return writer;
}

TEST(CATIADump, Part33)
{
    const CATTest_FileWriter writer = Part33();
    const CATTest_TempFile file(writer.Part(), "part33.CATPart");
    const DumpRun run = Dump(file.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json dump = json::parse(run.out);
    EXPECT_EQ(dump["type"], "part");
    EXPECT_EQ(dump["layout"], "V5_CFV2");
    EXPECT_EQ(dump["release"], 33);
    EXPECT_EQ(dump["userIds"]["CATPart"], "CATIA1");
    EXPECT_EQ(dump["userIds"]["CATIA"], "Root");
    EXPECT_EQ(dump["userIds"].size(), 8u);
    const auto& tree = dump["storageTree"]["children"];
    ASSERT_EQ(tree.size(), 8u);
    EXPECT_EQ(tree[1]["name"], "CATIA1");
    EXPECT_EQ(tree[4]["children"][1]["chunks"], 3);
    EXPECT_EQ(tree[4]["children"][2]["name"], "Cont_CGMGeomSecond");
    const auto& symbols = dump["documentProperty"];
    ASSERT_EQ(symbols.size(), 4u);
    const int kinds[] = {1, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(symbols[i]["documentKind"], kinds[i]);
        EXPECT_EQ(symbols[i]["locationKind"], 1);
        EXPECT_EQ(symbols[i]["linkNumber"], i);
    }
    const auto& cgm = dump["cgm"];
    EXPECT_EQ(cgm["version"], 1718);
    EXPECT_EQ(cgm["flags"], "0x0FC175B5");
    EXPECT_EQ(cgm["objectCount"], writer.geometry.objects.size());
    EXPECT_EQ(cgm["registered"], writer.geometry.objects.size() - 1);
    std::size_t counted = 0;
    for (const auto& [name, count] : cgm["entities"].items()) {
        counted += count.get<std::size_t>();
    }
    EXPECT_EQ(counted, writer.geometry.objects.size() - 1);
    EXPECT_EQ(cgm["entities"]["Edge"], 12);
    EXPECT_EQ(cgm["skippedTypes"]["9"], 1);
    EXPECT_EQ(dump["headerValues"].get<std::vector<double>>(),
              std::vector<double>(writer.geometry.headerValues.begin(), writer.geometry.headerValues.end()));
    EXPECT_EQ(dump["visibleBodies"].size(), 1u);
    EXPECT_EQ(dump["brepGraph"], "not read (release 33)");
    EXPECT_EQ(dump["tessellation"], "empty");
    EXPECT_EQ(dump["specificationObjects"]["part"], 0);
    const auto warnings = dump["warnings"].get<std::vector<std::string>>();
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), "Tessellation is not read by this build"), warnings.end());
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), "CGM objects of types without a reader skipped: type 9 (1)"),
              warnings.end());

    // The same tree in the other layout gives the same dump but for the layout.
    CATTest_FileWriter v3 = Part33();
    v3.layout = 3;
    const CATTest_TempFile file3(v3.Part(), "part33.CATPart");
    json dump3 = json::parse(Dump(file3.Path()).out);
    EXPECT_EQ(dump3["layout"], "V5_CFV3");
    json dump2 = dump;
    for (json* d : {&dump2, &dump3}) {
        d->erase("layout");
        d->erase("file");
    }
    EXPECT_EQ(dump2, dump3);
}

TEST(CATIADump, BRepGraphs)
{
    // Read directly from a release-33 part.
    const CATTest_TempFile part33(Part33().Part(), "part33.CATPart");
    const DumpRun direct = Dump("--brp " + part33.Path());
    ASSERT_EQ(direct.exitCode, 0) << direct.err;
    const json read = json::parse(direct.out)["brepGraphRead"];
    EXPECT_EQ(read["scopes"], 1);
    EXPECT_EQ(read["objects"], 2);
    EXPECT_EQ(read["bodiesResolved"], 1);
    EXPECT_EQ(read["scopeObjectsResolved"], 2);
    EXPECT_EQ(read["objectsWithScope"], 2);
    EXPECT_EQ(read["facesResolved"], 2);
    // Read by the parse of release-22 parts, of every layout version.
    for (std::uint8_t version : {12, 13, 15, 16}) {
        CATTest_FileWriter writer = Part33();
        writer.release = 22;
        writer.brepGraphVersion = version;
        const CATTest_TempFile file(writer.Part(), "part22.CATPart");
        const DumpRun run = Dump(file.Path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const json graph = json::parse(run.out)["brepGraph"];
        EXPECT_EQ(graph, read) << int(version);
    }
}

TEST(CATIADump, Assembly)
{
    CATTest_FileWriter writer;
    writer.symbols = CATTest_FileWriter::AssemblySymbols();
    writer.linkNumbers = {2, 3, 4, 5, 6, 7};
    const CATTest_TempFile file(writer.Product(), "assembly.CATProduct");
    const DumpRun run = Dump(file.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json dump = json::parse(run.out);
    EXPECT_EQ(dump["type"], "product");
    const auto& symbols = dump["documentProperty"];
    ASSERT_EQ(symbols.size(), 7u);
    const int kinds[] = {2, 1, 1, 2, 0, 0, 0};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(symbols[i]["documentKind"], kinds[i]);
        EXPECT_EQ(symbols[i]["locationKind"], 1);
        EXPECT_EQ(symbols[i]["path"], writer.symbols[i].path);
    }
    EXPECT_EQ(symbols[0]["linkNumber"], 0);
    EXPECT_EQ(symbols[1]["linkNumber"], 2);
    const auto& blocks = dump["dataStream"]["blocks"];
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[1]["recordTypes"], json({8384, 16380, 108}));
    // The container record is the second block's second: 16 block bytes, two
    // records of 8 + 16 and 8 + 16 and 8 + 16 bytes, one of 8 + 8, the
    // second block's header and its first record, then the record header.
    EXPECT_EQ(dump["dataStream"]["specificationContainer"]["offset"], 16 + 24 + 32 + 24 + 16 + 16 + 8);
    EXPECT_EQ(dump["dataStream"]["specificationContainer"]["length"], 8);
    EXPECT_EQ(dump["warnings"], json({"Specification container: objects are not read by this build"}));
}

TEST(CATIADump, Failures)
{
    const CATTest_TempFile cgr(Part33().Part(), "x.cgr");
    const CATTest_TempFile drawing(Part33().Part(), "x.CATDrawing");
    const CATTest_TempFile empty({}, "empty.CATPart");
    std::vector<unsigned char> v4 = Part33().Part();
    v4[6] = '4';
    const CATTest_TempFile wrongMagic(v4, "v4.CATPart");
    CATTest_FileWriter old = Part33();
    old.release = 15;
    const CATTest_TempFile oldRelease(old.Part(), "old.CATPart");
    const struct
    {
        std::string path;
        std::string message;
    } cases[] = {
        {cgr.Path(), "CGR files are not read by this build"},
        {drawing.Path(), "Not a CATIA V5 part, product or CGR file: " + drawing.Path()},
        {empty.Path(), "Cannot map file " + empty.Path() + ": nothing to map"},
        {wrongMagic.Path(), "Not a CATIA V5 storage container"},
        {oldRelease.Path(), "Unsupported version V5R15 (supported: V5R16 to V5R33)"},
    };
    for (const auto& c : cases) {
        const DumpRun run = Dump(c.path);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.out.empty());
        EXPECT_EQ(run.err, "Failed to parse file " + c.path + " due to: " + c.message + "\n");
    }
}

} // namespace
} // namespace ferrox::internal
