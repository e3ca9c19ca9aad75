/*
 * Runs the dump tool as a separate process on files made in memory and checks the JSON it prints,
 * its error text and its exit code. Each test builds bytes with a writer from testsupport, puts
 * them in a temporary file and passes the path to Dump, which collects stdout, stderr and the exit
 * status. Successful runs have their stdout parsed as JSON and compared with values the writer was
 * given or is known to produce. Failing runs are checked by exit code and message, since a broken
 * input gives 1 and a refused argument gives 2. Whole documents are dumped by path alone, while
 * --container reads one container by itself, so the same bytes can be tested both alone and inside
 * a part.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include <Bnd_Box.hxx>
#include <Message_ProgressRange.hxx>
#include <Poly_Triangulation.hxx>
#include <RWStl.hxx>

#include "testsupport/CATTest_CgrScene.h"
#include "testsupport/CATTest_FileWriter.h"
#include "testsupport/CATTest_OsmContainerWriter.h"
#include "testsupport/CATTest_StdContainerWriter.h"
#include "testsupport/CATTest_TempFile.h"
#include "testsupport/CATTest_UvrWriter.h"

namespace ferrox::internal {
namespace {

using nlohmann::json;
using test::CATTest_FileWriter;
using test::CATTest_OsmContainerWriter;
using test::CATTest_UvrWriter;
using test::CATTest_TempFile;

// Holds what one run of the tool left behind. The exit code stays at -1 unless the process ended
// by itself, so a crash by signal can't be mistaken for the tool's own codes 0, 1 and 2.
struct DumpRun
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the tool through the shell with the given argument text and waits for its end. The text is
// not quoted, so the shell splits it at spaces: "--brp " + path gives two arguments, and a path
// must hold no space or shell character.
DumpRun Dump(const std::string& arguments)
{
    // stderr goes to a file of its own because popen hands back a single stream, here stdout. That
    // keeps warnings and failure lines out of the JSON, which would no longer parse with them
    // mixed in.
    const CATTest_TempFile errors({}, "stderr.txt");
    const std::string command = std::string(CATIA_DUMP) + " " + arguments + " 2>" + errors.Path();
    DumpRun run;
    FILE* pipe = popen(command.c_str(), "r");
    std::array<char, 4096> buffer;
    std::size_t n = 0;
    // The pipe is read to its end before pclose. A dump can be larger than the pipe's buffer, and
    // the tool would then block on writing while this process waited for it. The bytes are
    // appended by count, so a short read or a zero byte does no harm.
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        run.out.append(buffer.data(), n);
    }
    // pclose waits for the process, so the stderr file is complete when it is opened below.
    const int status = pclose(pipe);
    // The wait status packs the exit code together with the way the process ended. It has to be
    // taken apart by the macros: WEXITSTATUS has a meaning only where WIFEXITED is true.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(errors.Path());
    run.err.assign(std::istreambuf_iterator<char>(in), {});
    return run;
}

// Builds the plain part most tests start from. It returns a fresh writer by value, so a test can
// change release, layout or containers without touching what other tests get. The link numbers
// belong to the symbols after the first, which is dumped with link number 0: four symbols need
// three numbers.
CATTest_FileWriter Part33()
{
    CATTest_FileWriter writer;
    writer.symbols = CATTest_FileWriter::PartSymbols();
    writer.linkNumbers = {1, 2, 3};
    return writer;
}

// Checks a whole part from storage tree to warnings. Counts that depend on the geometry are taken
// from the writer, so they follow when its objects change; fixed numbers such as the 12 edges must
// be adapted by hand.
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
    // The name of this child is also the user id given for CATPart above, so the two places of the
    // dump must agree.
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
    // One object has a type without a reader. It counts in objectCount but not in registered, and
    // shows up as the one entry of type 9 in skippedTypes and in the warning further down.
    EXPECT_EQ(cgm["registered"], writer.geometry.objects.size() - 1);
    // The counts by entity name must add up to the registered objects. This catches an object that
    // is registered but not counted under any name, or counted twice, without listing each name
    // here.
    std::size_t counted = 0;
    for (const auto& [name, count] : cgm["entities"].items()) {
        counted += count.get<std::size_t>();
    }
    EXPECT_EQ(counted, writer.geometry.objects.size() - 1);
    EXPECT_EQ(cgm["entities"]["Edge"], 12);
    EXPECT_EQ(cgm["skippedTypes"]["9"], 1);
    // The values are compared exactly, without a tolerance, so they must come through both the
    // file and the JSON text unchanged.
    EXPECT_EQ(dump["headerValues"].get<std::vector<double>>(),
              std::vector<double>(writer.geometry.headerValues.begin(), writer.geometry.headerValues.end()));
    EXPECT_EQ(dump["visibleBodies"].size(), 1u);
    // At this release the graph is not read unless --brp asks for it, and a string stands where
    // release 22 has an object. BRepGraphs checks both of those ways.
    EXPECT_EQ(dump["brepGraph"], "not read (release 33)");
    // A part without tessellation still has the entry, with zeros and nulls, so a reader of the
    // dump need not test whether the key exists.
    EXPECT_EQ(dump["tessellation"],
              json({{"version", 0}, {"payloadSize", 0}, {"firstCode", nullptr}, {"root", nullptr}}));
    EXPECT_EQ(dump["specificationObjects"]["part"], 0);
    const auto warnings = dump["warnings"].get<std::vector<std::string>>();
    // The warning is searched for rather than compared with the whole list, so other warnings may
    // stand beside it.
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), "CGM objects of types without a reader skipped: type 9 (1)"),
              warnings.end());

    // The same tree in the other layout gives the same dump but for the layout.
    CATTest_FileWriter v3 = Part33();
    v3.layout = 3;
    const CATTest_TempFile file3(v3.Part(), "part33.CATPart");
    json dump3 = json::parse(Dump(file3.Path()).out);
    EXPECT_EQ(dump3["layout"], "V5_CFV3");
    json dump2 = dump;
    // The file entry is erased too, because it names the temporary file and differs between any
    // two runs. The layouts are checked before this point, as they are gone afterwards.
    for (json* d : {&dump2, &dump3}) {
        d->erase("layout");
        d->erase("file");
    }
    EXPECT_EQ(dump2, dump3);
}

// Takes the graph read directly from a release-33 part as the reference, then expects the ordinary
// parse of release-22 parts to give the same object. The two appear under different keys:
// brepGraphRead with --brp, brepGraph without it.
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
        // The version is turned into an int for the message because a std::uint8_t would be
        // printed as a character, and 12 to 16 are control characters.
        EXPECT_EQ(graph, read) << int(version);
    }
}

// Checks a product, whose document kinds and paths come from the symbols of the writer. With seven
// symbols and six link numbers, symbol 0 is dumped with 0 and symbol 1 with the first number of
// the list, 2.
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
    // The stored length is the container's size rounded up to a multiple of 8. Integer division
    // does the rounding: 20 bytes give 27 / 8 = 3 and so 24, while 24 bytes give 31 / 8 = 3 and
    // stay 24.
    EXPECT_EQ(dump["dataStream"]["specificationContainer"]["length"],
              (CATTest_FileWriter::SpecificationContainer().size() + 7) / 8 * 8);
    EXPECT_EQ(dump["warnings"], json::array());
}

// Each input must fail with exit code 1, nothing on stdout and exactly one line on stderr. The
// message is compared in full, so a change of wording in the tool has to be repeated here.
TEST(CATIADump, Failures)
{
    // These two files hold the bytes of a valid part. Their extension alone makes them fail, and
    // in different ways: .cgr selects a reader that finds nothing it can use, .CATDrawing is
    // refused as a kind of file.
    const CATTest_TempFile cgr(Part33().Part(), "x.cgr");
    const CATTest_TempFile drawing(Part33().Part(), "x.CATDrawing");
    const CATTest_TempFile empty({}, "empty.CATPart");
    std::vector<unsigned char> v4 = Part33().Part();
    // One changed byte near the start is enough for the file to be refused as a storage container,
    // although its extension and the rest of its bytes are those of a valid part.
    v4[6] = '4';
    const CATTest_TempFile wrongMagic(v4, "v4.CATPart");
    CATTest_FileWriter old = Part33();
    // 15 lies just below the lowest supported release, 16, so this tests the edge of the range.
    old.release = 15;
    const CATTest_TempFile oldRelease(old.Part(), "old.CATPart");
    const struct
    {
        std::string path;
        std::string message;
    } cases[] = {
        {cgr.Path(), "Invalid source"},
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

// Dumps a specification container by itself, with no document around it. Flags are passed on only
// when given: "001" yields "--container osm --flags 001 " and then the path. A failed run is
// reported and gives a null JSON value, because parsing its empty output would throw.
json DumpContainer(const std::vector<unsigned char>& bytes, const std::string& flags = "")
{
    const CATTest_TempFile file(bytes, "container.bin");
    const DumpRun run = Dump("--container osm " + (flags.empty() ? "" : "--flags " + flags + " ") + file.Path());
    // An EXPECT is needed here, as the ASSERT macros return without a value and so can't be used
    // in a function that returns one.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.exitCode == 0 ? json::parse(run.out) : json();
}

// Finds an attribute by name and returns the first match, or null if there is none. The pointer
// leads into the object passed in, so that object must outlive it: callers keep the dump in a
// variable and don't pass a temporary.
const json* Attribute(const json& object, const std::string& name)
{
    for (const auto& attribute : object["attributes"]) {
        if (attribute["name"] == name) {
            return &attribute;
        }
    }
    return nullptr;
}

// Reads an indexed container that also holds a record of kind 7. The first argument of Mixed
// selects the indexed form, the second adds that record.
TEST(CATIADump, IndexedSpecificationContainer)
{
    const json dump = DumpContainer(CATTest_OsmContainerWriter::Mixed(true, true).Write());
    EXPECT_EQ(dump["kind"], "indexed");
    EXPECT_EQ(dump["version"], 38);
    const auto& objects = dump["objects"];
    ASSERT_EQ(objects.size(), 4u);
    EXPECT_EQ(objects[0]["kind"], "plain");
    EXPECT_EQ(objects[1]["kind"], "literal");
    EXPECT_EQ(objects[2]["kind"], "early");
    const auto& plain = objects[0];
    EXPECT_EQ(plain["name"], "Pad.1");
    EXPECT_EQ(plain["typeName"], "Pad");
    // With the container read alone there is no document to look links up in, so they stay
    // unresolved. WholeFilesWithSpecificationContainers has the case where a link is resolved.
    EXPECT_EQ(plain["ownerLink"], json({{"link", 4}, {"tag", 0}, {"resolved", false}}));
    const struct
    {
        const char* name;
        json value;
    } values[] = {
        {"E6", 2.5},
        {"E7", 1.0},
        {"E8", 0.0},
        {"E9", -1.0},
        {"I1", 5},
        {"I2", 300},
        {"I5", -7},
        {"Bytes", {1, 2, 3}},
        {"Flag", true},
        {"Text", "hello"},
        {"Texts", {"a", "c"}},
        {"Ext", {{"link", 2}, {"tag", 0}, {"resolved", false}}},
        {"Exts", json::array({{{"link", 3}, {"tag", 0}, {"resolved", false}},
                              {{"link", 0}, {"tag", 42}, {"resolved", false}}})},
        {"Trailing", 9},
        {"Ref", nullptr},
    };
    for (const auto& v : values) {
        const json* attribute = Attribute(plain, v.name);
        // A missing attribute gives a null pointer and stops the test here, before it is
        // dereferenced. An attribute that exists without a value, such as Ref, passes this line
        // and is compared with JSON null below.
        ASSERT_NE(attribute, nullptr) << v.name;
        EXPECT_EQ((*attribute)["value"], v.value) << v.name;
    }
    EXPECT_EQ(objects[1]["literalName"], "LENGTH");
    EXPECT_EQ(objects[1]["literalValue"], 7.0);
    // The early object off the white list keeps its header and no attributes.
    EXPECT_EQ(objects[3]["tag"], 31);
    EXPECT_EQ(objects[3]["typeName"], "CATSketchEarly");
    EXPECT_TRUE(objects[3]["attributes"].empty());
    // Each object's own properties, none shifted by the record of kind 7.
    ASSERT_EQ(plain["properties"].size(), 5u);
    const json mesh = {{"color", {16, 32, 48}}, {"packed", 0x7F014001}};
    EXPECT_EQ(plain["properties"][0], json({{"name", "VPMesh"}, {"value", mesh}}));
    EXPECT_EQ(objects[1]["properties"], json::array({{{"name", "VPGlobal"}, {"value", false}}}));
    // The counts 12 and 13 differ on purpose of the check: were the properties shifted by one
    // object, this line or the next would see the wrong number.
    EXPECT_EQ(objects[2]["properties"], json::array({{{"name", "Count"}, {"value", 12}}}));
    EXPECT_EQ(objects[3]["properties"], json::array({{{"name", "Count"}, {"value", 13}}}));
    EXPECT_EQ(objects[2]["attributes"][0]["links"], json::array({{{"object", 17}}}));
    // The whole list is compared, so any further warning fails the test.
    EXPECT_EQ(dump["warnings"], json({"Specification container: 1 records of kind 7 skipped"}));
}

// Checks that both forms of a container lead to the same objects, and then what a record of kind 7
// does to the sequential form.
TEST(CATIADump, SequentialContainerGivesTheSameObjects)
{
    // Without the white list both kinds read every record in full.
    json indexed = DumpContainer(CATTest_OsmContainerWriter::Mixed(true, false).Write(), "001");
    json sequential = DumpContainer(CATTest_OsmContainerWriter::Mixed(false, false).Write());
    EXPECT_EQ(sequential["kind"], "sequential");
    // The kind must differ, and the file entry names a temporary file, so both are taken out
    // before the dumps are compared.
    indexed.erase("kind");
    sequential.erase("kind");
    indexed.erase("file");
    sequential.erase("file");
    EXPECT_EQ(indexed, sequential);
    // This is the object that has no attributes in IndexedSpecificationContainer, where the white
    // list applies. Its one attribute here shows that the comparison above covers records read in
    // full.
    EXPECT_EQ(sequential["objects"][3]["attributes"].size(), 1u);

    // In the sequential form the record of kind 7 costs all four objects their properties and
    // relations, and a second warning says so. The indexed form of the same container loses just
    // that record.
    const json kind7 = DumpContainer(CATTest_OsmContainerWriter::Mixed(false, true).Write());
    ASSERT_EQ(kind7["objects"].size(), 4u);
    for (const auto& object : kind7["objects"]) {
        EXPECT_TRUE(object["properties"].empty());
        EXPECT_EQ(object["relations"], json({nullptr, nullptr}));
    }
    EXPECT_EQ(kind7["warnings"].size(), 2u);
    EXPECT_NE(kind7["warnings"][1].get<std::string>().find("not read after a record of kind 7"), std::string::npos);
}

// Reads a small container in both forms for each listed version. Two things depend on the version:
// names are null up to 30 and present from 31, and the early object's doubles are empty at 25 and
// present from 26.
TEST(CATIADump, SpecificationContainerVersions)
{
    for (const int version : {25, 26, 27, 29, 30, 31, 33, 34, 35, 36, 37, 38}) {
        for (const bool indexed : {true, false}) {
            // Puts version and form into each failure message inside the loop, for example "25
            // indexed"; without it a failure would not tell which of the rounds it came from.
            SCOPED_TRACE(std::to_string(version) + (indexed ? " indexed" : " sequential"));
            const json dump = DumpContainer(CATTest_OsmContainerWriter::Small(indexed, version).Write());
            const auto& objects = dump["objects"];
            ASSERT_EQ(objects.size(), 3u);
            EXPECT_EQ(objects[0]["name"], version < 31 ? json(nullptr) : json("Pad.1"));
            EXPECT_EQ(objects[1]["literalValue"], 7.0);
            const auto& early = objects[2]["attributes"][0];
            EXPECT_EQ(early["integers"], json({1, 2}));
            EXPECT_EQ(early["doubles"], version < 26 ? json::array() : json({0.5}));
            EXPECT_TRUE(dump["warnings"].empty());
        }
    }
}

TEST(CATIADump, BrokenSpecificationContainer)
{
    auto bytes = CATTest_OsmContainerWriter::Mixed(true, false).Write();
    bytes.resize(10);
    const CATTest_TempFile file(bytes, "cut.bin");
    const DumpRun run = Dump("--container osm " + file.Path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Failed to parse file " + file.Path() +
                           " due to: Truncated specification container at byte 7\n");
    // The same cut file gives 1 without --flags, so a 2 shows that the flag value itself is
    // refused, ahead of any failure to parse.
    EXPECT_EQ(Dump("--container osm --flags 2 " + file.Path()).exitCode, 2);
}

TEST(CATIADump, WholeFilesWithSpecificationContainers)
{
    using W = CATTest_OsmContainerWriter;
    {
        // A part of release 33 without drawing: objects only, light.
        CATTest_FileWriter writer = Part33();
        // The container is the one SpecificationContainerVersions reads by itself. There its third
        // object has attributes; inside a release-33 part without drawing the same object is
        // dumped without them, as the checks below expect.
        writer.specificationContainers["CATPrtCont"] = W::Small(true, 38).Write();
        const CATTest_TempFile file(writer.Part(), "small.CATPart");
        const DumpRun run = Dump(file.Path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const json dump = json::parse(run.out);
        const auto& part = dump["specificationContainers"]["CATPrtCont"];
        ASSERT_EQ(part.size(), 3u);
        EXPECT_EQ(part[0]["relations"], json({nullptr, nullptr}));
        EXPECT_TRUE(part[0]["properties"].empty());
        EXPECT_TRUE(part[2]["attributes"].empty());
        EXPECT_TRUE(dump["specificationContainers"]["CATProdCont"].empty());
    }
    {
        // An assembly whose data stream holds the product's container: the
        // product object, and an instance linking to a file of the document.
        W container;
        W::Record product;
        product.kind = 0;
        product.name = "ASMPRODUCT";
        product.typeName = "Assembly";
        product.tag = 1;
        product.attributes = {{"_PartNumber", 1, {0, 18}, W::StringValue("Assembly")},
                              {"_Definition", 2, {0, 18}, W::StringValue("Top level")},
                              {"Instances", 3, {0x20, 24}, nullptr, {2}}};
        W::Record instance;
        instance.kind = 0;
        instance.name = "Part1.1";
        instance.typeName = "Instance";
        instance.tag = 2;
        instance.relation1 = 1;
        // Link number 3 is the second in the writer's list {2, 3, 4, 5, 6, 7}. As symbol 0 takes
        // none of these, the second belongs to symbols[2], whose path is compared at the end of
        // this block.
        instance.attributes = {{"Reference", 1, {0, 24}, W::ExternalLinkValue({3, 0})}};
        container.records = {product, instance};
        CATTest_FileWriter writer;
        writer.symbols = CATTest_FileWriter::AssemblySymbols();
        writer.linkNumbers = {2, 3, 4, 5, 6, 7};
        // The data stream replaces the writer's own one and must be set before Product builds the
        // file. Its container is dumped under the name "data".
        writer.dataStream = CATTest_FileWriter::ProductDataStream(container.Write());
        const CATTest_TempFile file(writer.Product(), "assembly.CATProduct");
        const DumpRun run = Dump(file.Path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const json dump = json::parse(run.out);
        const auto& objects = dump["specificationContainers"]["data"];
        ASSERT_EQ(objects.size(), 2u);
        EXPECT_EQ((*Attribute(objects[0], "_PartNumber"))["value"], "Assembly");
        EXPECT_EQ((*Attribute(objects[0], "_Definition"))["value"], "Top level");
        EXPECT_EQ((*Attribute(objects[0], "Instances"))["links"], json::array({{{"object", 2}}}));
        EXPECT_EQ(objects[1]["relations"][0], json({{"object", 1}}));
        const json& reference = (*Attribute(objects[1], "Reference"))["value"];
        EXPECT_EQ(reference["link"], 3);
        EXPECT_EQ(reference["resolved"], true);
        for (const auto& symbol : dump["documentProperty"]) {
            if (symbol["linkNumber"] == 3) {
                EXPECT_EQ(symbol["path"], writer.symbols[2].path);
            }
        }
        EXPECT_TRUE(dump["warnings"].empty());
    }
}

// Follows the same tessellation bytes through three ways of reading: as a bare container, as a CGR
// file and inside a part. What is an error in the first two becomes a warning in a part, which
// still has its geometry to give.
TEST(CATIADump, TessellationContainers)
{
    {
        // A root code without a driver: skipped, with its warning.
        const CATTest_TempFile file(CATTest_UvrWriter::TessellationContainer({0x04, 1, 2, 3}), "c04.bin");
        const DumpRun run = Dump("--container cgr " + file.Path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const json dump = json::parse(run.out);
        EXPECT_EQ(dump["tessellation"], json({{"version", 1101910},
                                              {"payloadSize", 4},
                                              {"firstCode", 4},
                                              {"root", nullptr},
                                              {"savedEntries", 0}}));
        EXPECT_EQ(dump["warnings"], json({"Tessellation: record code 0x04 has no driver; skipped"}));
    }
    // A bag cut inside its attribute set.
    const auto bag = CATTest_UvrWriter::TessellationContainer({0xA3, 0, 0, 0, 0, 0}, 1101910, 3);
    // This text is the common core of three messages: the failure line of the container, that of
    // the CGR file, and the warning of the part.
    const std::string interim = "Truncated tessellation payload at byte 3";
    {
        const CATTest_TempFile file(bag, "ca3.bin");
        const DumpRun run = Dump("--container cgr " + file.Path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "Failed to parse file " + file.Path() + " due to: " + interim + "\n");
        // The same records as a CGR file.
        const CATTest_TempFile cgr(bag, "part.cgr");
        const DumpRun whole = Dump(cgr.Path());
        EXPECT_EQ(whole.exitCode, 1);
        EXPECT_EQ(whole.err, "Failed to parse file " + cgr.Path() + " due to: " + interim + "\n");
    }
    {
        // Inside a part the tessellation is dropped, and the rest is read.
        CATTest_FileWriter writer = Part33();
        writer.tessellation = bag;
        const CATTest_TempFile file(writer.Part(), "tessellated.CATPart");
        const DumpRun run = Dump(file.Path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const json dump = json::parse(run.out);
        EXPECT_EQ(dump["tessellation"]["root"], nullptr);
        // The first code is still reported although the tree was dropped, so the dump shows which
        // record the payload began with.
        EXPECT_EQ(dump["tessellation"]["firstCode"], 0xA3);
        EXPECT_EQ(dump["visibleBodies"].size(), 1u);
        const auto warnings = dump["warnings"].get<std::vector<std::string>>();
        EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                            "Tessellation of " + file.Path() + " dropped at byte 3: " + interim),
                  warnings.end());
    }
    // CGR files without records are "Invalid source"; the same containers in
    // a part leave its tessellation empty without an error.
    const std::vector<std::vector<unsigned char>> empty = {
        {'n', 'o', 't', ' ', 'a', ' ', 'c', 'o', 'n', 't', 'a', 'i', 'n', 'e', 'r'},
        CATTest_FileWriter::EmptyTree(),
        CATTest_UvrWriter::TessellationContainer({0xA3}, 0),
        CATTest_UvrWriter::TessellationContainer({0x04}),
        CATTest_UvrWriter::TessellationContainer({}),
    };
    // Each input is tried as a CGR file and then inside a part. The payload 0x04 was accepted
    // above with --container cgr, with a warning; as a CGR file it fails, because no record is
    // left after the skip.
    for (std::size_t i = 0; i < empty.size(); ++i) {
        const CATTest_TempFile cgr(empty[i], "empty" + std::to_string(i) + ".cgr");
        const DumpRun run = Dump(cgr.Path());
        EXPECT_EQ(run.exitCode, 1) << i;
        const std::string failure = "Failed to parse file " + cgr.Path() + " due to: Invalid source\n";
        // Only the end of stderr is compared, since other messages may come before the failure
        // line. The size is checked first: with a shorter text the unsigned subtraction would wrap
        // round and compare would throw.
        EXPECT_TRUE(run.err.size() >= failure.size() &&
                    run.err.compare(run.err.size() - failure.size(), failure.size(), failure) == 0)
            << i << run.err;
        CATTest_FileWriter writer = Part33();
        writer.tessellation = empty[i];
        const CATTest_TempFile part(writer.Part(), "p" + std::to_string(i) + ".CATPart");
        const DumpRun partRun = Dump(part.Path());
        EXPECT_EQ(partRun.exitCode, 0) << i << partRun.err;
    }
}

// Follows a scene from its records to a mesh and on to an STL file, which is then read back by
// OpenCASCADE. Reading it with another library checks the file itself and not just what the dump
// says about it.
TEST(CATIADump, CgrSceneToStl)
{
    const CATTest_TempFile cgr(CATTest_UvrWriter::TessellationContainer(test::CATTest_CgrScene::Payload()), "scene.cgr");
    // The file is created empty to have a path for --mesh to write to. The mesh path comes right
    // after the option, the input last.
    const CATTest_TempFile stl(std::vector<unsigned char>(), "scene.stl");
    const DumpRun run = Dump("--mesh " + stl.Path() + " " + cgr.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json dump = json::parse(run.out);
    // The record tree: the root bag's five children.
    const json& records = dump["tessellation"]["records"];
    EXPECT_EQ(records["class"], "CATCGRSchema_BagRep");
    ASSERT_EQ(records["children"].size(), 5u);
    EXPECT_EQ(records["children"][0]["children"][0]["class"], "CATCGRSchema_PolygonalRep");
    EXPECT_EQ(records["children"][2]["class"], "CATCGRSchema_Cylinder3DRep");
    EXPECT_EQ(records["children"][3]["class"], "CATCGRSchema_MonoWireRep");
    // Red, green and white over both occurrences of the box, then the
    // cylinder without colour; wires and points give nothing.
    const json& mesh = dump["mesh"];
    // A box has 12 triangles, so its two occurrences give 24, which the three colours share as 8
    // each. With the 64 of the cylinder that makes the 88 checked below.
    EXPECT_EQ(mesh["groups"], json::parse(R"([{"color": [1.0, 0.0, 0.0, 1.0], "triangles": 8},
                                               {"color": [0.0, 1.0, 0.0, 1.0], "triangles": 8},
                                               {"color": [1.0, 1.0, 1.0, 1.0], "triangles": 8},
                                               {"color": null, "triangles": 64}])"));
    EXPECT_EQ(mesh["triangles"], 88);
    EXPECT_EQ(mesh["skipped"], 0);
    EXPECT_TRUE(dump["warnings"].empty());
    // OpenCASCADE reads the STL back: the same triangles and bounds.
    const Handle(Poly_Triangulation) read = RWStl::ReadFile(stl.Path().c_str(), Message_ProgressRange());
    // A file that can't be read gives a null handle, and the lines below would dereference it.
    ASSERT_FALSE(read.IsNull());
    EXPECT_EQ(read->NbTriangles(), 88);
    Bnd_Box box;
    // OpenCASCADE counts nodes from 1, so the loop starts there and includes NbNodes.
    for (int i = 1; i <= read->NbNodes(); ++i) {
        box.Add(read->Node(i));
    }
    double xmin, ymin, zmin, xmax, ymax, zmax;
    box.Get(xmin, ymin, zmin, xmax, ymax, zmax);
    // The first box at x from 80 to 100, y 0 to 10; the second at y 20 to
    // 50, z 20 to 40; the cylinder from z 0 to 10.
    const double gap = box.GetGap();
    EXPECT_NEAR(xmin, -5, 1e-4 + gap);
    EXPECT_NEAR(xmax, 100, 1e-4 + gap);
    EXPECT_NEAR(ymin, -5, 1e-4 + gap);
    EXPECT_NEAR(ymax, 50, 1e-4 + gap);
    EXPECT_NEAR(zmin, 0, 1e-4 + gap);
    EXPECT_NEAR(zmax, 40, 1e-4 + gap);
}

} // namespace
} // namespace ferrox::internal

namespace ferrox::internal {
namespace {

// Finds the first direct child with the given key, or null. It doesn't search deeper levels;
// nested entries are reached by chaining calls, as in Child(*Child(iso, "a"), "b"). The pointer
// leads into the node passed in, which must outlive it.
const json* Child(const json& node, const std::string& key)
{
    for (const auto& child : node["children"]) {
        if (child["key"] == key) {
            return &child;
        }
    }
    return nullptr;
}

// Checks a standards container read alone, then the same one cut short. The data of an entry stays
// text in the dump, so 2.5 is compared as "2.500000" and a pair of numbers as "-5 7".
TEST(CATIADump, StandardsContainer)
{
    const CATTest_TempFile file(test::CATTest_StdContainerWriter::Drafting(), "std_drafting.bin");
    const DumpRun run = Dump("--container std " + file.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json dump = json::parse(run.out);
    const json& standards = dump["standards"];
    EXPECT_EQ(standards.size(), 3u);
    ASSERT_TRUE(standards.contains("ISO") && standards.contains("ANSI") && standards.contains("JIS"));
    const json& iso = standards["ISO"];
    ASSERT_NE(Child(iso, "General_Settings"), nullptr);
    EXPECT_EQ((*Child(iso, "General_Settings"))["data"], "2.500000");
    ASSERT_NE(Child(iso, "a"), nullptr);
    EXPECT_EQ((*Child(*Child(iso, "a"), "b"))["data"], "-5 7");
    // The same key is used on two levels here, so a lookup that mixed up parent and child would
    // miss "third".
    EXPECT_EQ((*Child(*Child(iso, "Item"), "Item"))["data"], "third");
    int rows = 0;
    for (const auto& child : iso["children"]) {
        // Keys may repeat among siblings, and Child would give just the first of them, so the rows
        // are counted directly. The comparison adds 1 for a match and 0 otherwise.
        rows += child["key"] == "Row";
    }
    EXPECT_EQ(rows, 3);

    // A cut container fails as a whole.
    auto bytes = test::CATTest_StdContainerWriter::Drafting();
    bytes.resize(100);
    const CATTest_TempFile cut(bytes, "std_cut.bin");
    const DumpRun failed = Dump("--container std " + cut.Path());
    EXPECT_EQ(failed.exitCode, 1);
    // The text stops before the byte number, because the place where the reader runs out depends
    // on how the writer lays out its records.
    EXPECT_NE(failed.err.find("Failed to parse file " + cut.Path() + " due to: Truncated standards container at byte"),
              std::string::npos)
        << failed.err;
}

// A drawing container of annotation objects: two views, a text whose RTF
// text is a field group, a standard and a dimension.
std::vector<unsigned char> DrawingContainer(int objects)
{
    using W = CATTest_OsmContainerWriter;
    // The order of the records below matters, because the count passed in keeps that many from the
    // front.
    W container;
    // Makes a record without attributes whose name equals its type. The tag is what the dump later
    // uses to name the object, so 17, 18, 40 and 50 come back in the expected views and entities.
    const auto record = [](std::int32_t tag, const char* type) {
        W::Record r;
        r.kind = 0;
        r.headerFlags = 0x0808;
        r.name = type;
        r.typeName = type;
        r.tag = tag;
        return r;
    };
    container.records.push_back(record(17, "View"));
    container.records.push_back(record(18, "View"));
    auto text = record(40, "DrwText");
    // The visible text is the single letter A in the result part of the field; font table and
    // control words must not appear in the run. The size 3500 is dumped as 3500 / 1000 = 3.5, and
    // the anchor value 24 as 4.
    text.attributes = {{"RTFString", 1, {0, 18},
                        W::StringValue("{{\\fonttbl{\\f0 Arial;}}{\\field{\\*\\dsindex1}{\\fldrslt {\\ql\\fs3500\\f1\\cf1\\expnd0 A}}}}")},
                       {"AnnPositionX", 2, {0, 7}, W::DoubleValue(12.5)},
                       {"AnchorPos", 3, {0, 8}, W::IntValue(24)}};
    container.records.push_back(text);
    auto standard = record(19, "DrwStandard");
    standard.attributes = {{"StandardName", 1, {0xC0, 18}, W::StringValue("ISO")}};
    container.records.push_back(standard);
    container.records.push_back(record(50, "DrwDimension"));
    // Three objects leave the two views and the text, four add the standard, and five add the
    // dimension.
    container.records.resize(static_cast<std::size_t>(objects));
    return container.Write();
}

// Checks when a part's annotations are read. The drawing objects themselves are dumped in each
// case; the annotations need enough of them and a standards container that can be read, and
// without these the part still parses with exit code 0.
TEST(CATIADump, AnnotatedPart)
{
    const struct
    {
        const char* name;
        int drawingObjects;
        bool corruptStandards;
        bool pmi;
    } cases[] = {
        {"five drawing objects", 5, false, true},
        {"three drawing objects", 3, false, false},
        {"a corrupt standards container", 4, true, false},
    };
    for (const auto& c : cases) {
        CATTest_FileWriter writer = Part33();
        writer.specificationContainers["CATDrwCont"] = DrawingContainer(c.drawingObjects);
        auto standards = test::CATTest_StdContainerWriter::Drafting();
        if (c.corruptStandards) {
            // Half of the container is cut off, as a failure in the standards must empty the
            // annotations without failing the whole part.
            standards.resize(standards.size() / 2);
        }
        writer.specificationContainers["CATStdCont"] = standards;
        const CATTest_TempFile file(writer.Part(), "annotated.CATPart");
        const DumpRun run = Dump(file.Path());
        ASSERT_EQ(run.exitCode, 0) << c.name << run.err;
        const json dump = json::parse(run.out);
        const json& drawing = dump["specificationContainers"]["CATDrwCont"];
        ASSERT_EQ(drawing.size(), static_cast<std::size_t>(c.drawingObjects)) << c.name;
        const json& pmi = dump["pmi"];
        if (!c.pmi) {
            EXPECT_TRUE(pmi["entities"].empty()) << c.name;
            EXPECT_EQ(pmi["standardName"], "") << c.name;
            // With three drawing objects the standards container is intact, and yet no standards
            // are dumped: so few objects keep it from being used at all.
            if (c.drawingObjects < 4) {
                EXPECT_TRUE(dump["standards"].empty()) << c.name;
            }
            // The checks below hold for the case with annotations and would fail for the others,
            // which have no entities or texts.
            continue;
        }
        EXPECT_EQ(dump["standards"].size(), 3u);
        EXPECT_TRUE(dump["standards"].contains("ISO"));
        EXPECT_EQ(pmi["standardName"], "ISO");
        EXPECT_EQ(pmi["views"], json::array({17, 18}));
        // Without a part-side twin the text keeps its position; its anchor is
        // read all the same (24 is 4).
        EXPECT_EQ(pmi["entities"], json::parse(R"([
            {"tag":17,"class":"CATPMISchema_View","name":"","annotations":[]},
            {"tag":18,"class":"CATPMISchema_View","name":"","annotations":[]},
            {"tag":40,"class":"CATPMISchema_Text","name":"","position":[0.0,0.0],"planeOffset":0.0,"angle":0.0,
             "anchor":4,"leaders":[]},
            {"tag":50,"class":"CATPMISchema_Dimension","name":"","position":[0.0,0.0],"planeOffset":0.0,"angle":0.0}
        ])")) << pmi["entities"].dump();
        ASSERT_EQ(pmi["texts"].size(), 1u);
        EXPECT_EQ(pmi["texts"][0]["tag"], 40);
        ASSERT_EQ(pmi["texts"][0]["runs"].size(), 1u);
        EXPECT_EQ(pmi["texts"][0]["runs"][0]["text"], "A");
        EXPECT_EQ(pmi["texts"][0]["runs"][0]["fontSize"], 3.5);
    }
}

} // namespace
} // namespace ferrox::internal
