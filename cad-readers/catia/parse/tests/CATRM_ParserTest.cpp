#include <gtest/gtest.h>

#include "base/CATBase_Warnings.h"
#include "base/CATRM_CallBack.h"
#include "base/CATRM_InvalidSource.h"
#include "kit/Base/BaseError_UnsupportedVersion.h"
#include "model/CATBase_Models.h"
#include "osm/CATRM_OSMContainerReadLog.h"
#include "parse/CATRM_Parser.h"
#include "testsupport/CATTest_FileWriter.h"
#include "testsupport/CATTest_TempFile.h"

namespace ferrox::internal {
namespace {

using test::CATTest_FileWriter;
using test::CATTest_TempFile;

CATTest_FileWriter PartWriter(int release = 33)
{
    CATTest_FileWriter writer;
    writer.release = release;
    writer.symbols = CATTest_FileWriter::PartSymbols();
    writer.linkNumbers = {1, 2, 3};
    return writer;
}

std::string ErrorOf(const std::vector<unsigned char>& bytes, const std::string& name)
{
    const CATTest_TempFile file(bytes, name);
    try {
        CATRM_Parser::Parse(ferrox::Base_UTF16String(file.Path()), ferrox::Base_ProgressStatus());
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

class Recorder : public CATRM_CallBack
{
public:
    void NotifyRelease(std::uint8_t release) override { calls.push_back("release " + std::to_string(release)); }
    void NotifyContainerVersion(std::uint32_t version) override { calls.push_back("container " + std::to_string(version)); }
    void NotifyBRepGraphRelease(bool flag) override { calls.push_back(flag ? "brep true" : "brep false"); }
    std::vector<std::string> calls;
};

TEST(CATRM_PartParser, ReadsAPartAsTheCADSystemWritesIt)
{
    for (int layout : {2, 3}) {
        CATTest_FileWriter writer = PartWriter();
        writer.layout = layout;
        const CATTest_TempFile file(writer.Part(), "part33.CATPart");
        CATBase_WarningCollector warnings;
        const auto parsed = CATRM_Parser::Parse(ferrox::Base_UTF16String(file.Path()), ferrox::Base_ProgressStatus());
        const auto* part = dynamic_cast<const CATBase_PartModel*>(parsed.get());
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->path, ferrox::Base_UTF16String(file.Path()));
        const auto* document = part->DocumentProperty();
        ASSERT_NE(document, nullptr);
        ASSERT_EQ(document->symbolProperties.size(), 4u);
        EXPECT_EQ(document->symbolProperties[0]->documentKind, 1u);
        EXPECT_EQ(document->symbolProperties[3]->linkNumber, 3);
        // Every object but the one without a reader is registered.
        EXPECT_EQ(part->Size(), writer.geometry.objects.size() - 1);
        EXPECT_EQ(part->headerValues, writer.geometry.headerValues);
        ASSERT_EQ(part->visibleBodies.size(), 1u);
        EXPECT_EQ(part->visibleBodies[0]->Id(), writer.geometry.objects[writer.geometry.objects.size() - 2].id);
        // The body's links reach the faces through lump, volume and shell.
        const CATSchema_Entity* lump = part->visibleBodies[0]->LinkedEntities().at(0);
        EXPECT_STREQ(lump->ClassName(), "Lump");
        EXPECT_STREQ(lump->LinkedEntities().at(0)->LinkedEntities().at(0)->ClassName(), "Shell");
        EXPECT_FALSE(part->tessellationRoot);
        const auto& texts = warnings.Warnings();
        const auto has = [&texts](const std::string& piece) {
            return std::any_of(texts.begin(), texts.end(),
                               [&piece](const std::string& t) { return t.find(piece) != std::string::npos; });
        };
        EXPECT_TRUE(has("type 9 (1)"));
        // Its tessellation container holds no records: nothing to say.
        EXPECT_FALSE(has("Tessellation"));
    }
}

TEST(CATRM_PartParser, TheObserverHearsTheReleaseFirst)
{
    for (int release : {22, 33}) {
        const CATTest_TempFile file(PartWriter(release).Part(), "p.CATPart");
        Recorder recorder;
        CATBase_WarningCollector quiet;
        CATRM_Parser::Parse(ferrox::Base_UTF16String(file.Path()), ferrox::Base_ProgressStatus(), &recorder);
        // Then one version per specification container read: the part's and
        // the product's (the part has no drawing container).
        const std::vector<std::string> expected = {"release " + std::to_string(release),
                                                   release == 22 ? "brep true" : "brep false", "container 38",
                                                   "container 38"};
        EXPECT_EQ(recorder.calls, expected);
    }
}

TEST(CATRM_PartParser, MissingContainersAndReleases)
{
    const struct
    {
        int release;
        const char* omitted;
        const char* error;
    } cases[] = {
        {22, "CATMFBRP", "No storage with user id CATMFBRP"},
        {19, "CATMFBRP", ""},
        {33, "CATMFBRP", ""},
        {33, "CATPrtCont", "No storage with user id CATPrtCont"},
        {33, "CATProdCont", "No storage with user id CATProdCont"},
        {33, "CGMGeom", "No storage with user id CGMGeom"},
        {33, "CATSeeBodyCont", "No storage with user id CATSeeBodyCont"},
        {33, "CATCGRCont", "No storage with user id CATCGRCont"},
        {15, "", "Unsupported version V5R15 (supported: V5R16 to V5R33)"},
        {34, "", "Unsupported version V5R34 (supported: V5R16 to V5R33)"},
    };
    for (const auto& c : cases) {
        CATTest_FileWriter writer = PartWriter(c.release);
        if (*c.omitted != '\0') {
            writer.omitted.insert(c.omitted);
        }
        CATBase_WarningCollector quiet;
        EXPECT_EQ(ErrorOf(writer.Part(), "p.CATPart"), c.error) << c.release << " " << c.omitted;
    }
}

// With two containers missing, the error names the one read first: the
// containers are read in this order.
TEST(CATRM_PartParser, ContainersAreReadInOrder)
{
    const struct
    {
        int release;
        std::vector<std::string> omitted;
        const char* first;
    } cases[] = {
        {33, {"CATPrtCont", "CATProdCont"}, "CATPrtCont"},
        {33, {"CATProdCont", "CGMGeom"}, "CATProdCont"},
        {33, {"CGMGeom", "CATSeeBodyCont"}, "CGMGeom"},
        {22, {"CGMGeom", "CATMFBRP"}, "CGMGeom"},
        {22, {"CATMFBRP", "CATSeeBodyCont"}, "CATMFBRP"},
        {33, {"CATSeeBodyCont", "CATCGRCont"}, "CATSeeBodyCont"},
    };
    for (const auto& c : cases) {
        CATTest_FileWriter writer = PartWriter(c.release);
        writer.omitted.insert(c.omitted.begin(), c.omitted.end());
        CATBase_WarningCollector quiet;
        EXPECT_EQ(ErrorOf(writer.Part(), "p.CATPart"), std::string("No storage with user id ") + c.first);
    }
}

TEST(CATRM_PartParser, ACancelledParseLeavesNoModel)
{
    const CATTest_TempFile file(PartWriter().Part(), "p.CATPart");
    ferrox::Base_ProgressStatus status;
    status.Cancel();
    CATBase_WarningCollector quiet;
    EXPECT_EQ(CATRM_Parser::Parse(ferrox::Base_UTF16String(file.Path()), status), nullptr);
}

// Inside the part parse only the geometry stream reports progress: its
// object table ends at 20, the halves of its links at 42.5 and 65, its order
// at 80 and its decoding at 100. A watcher that cancels the status when the
// object table ends stops the parse there: the links are never followed,
// and the parse gives no model.
TEST(CATRM_PartParser, CancelledDuringTheGeometryStream)
{
    const CATTest_TempFile file(PartWriter().Part(), "p.CATPart");
    CATBase_WarningCollector quiet;
    for (bool cancel : {false, true}) {
        ferrox::Base_ProgressStatus status;
        std::vector<double> heard;
        status.SetObserver([&status, &heard, cancel](double value) {
            heard.push_back(value);
            if (cancel) {
                status.Cancel();
            }
        });
        const auto parsed = CATRM_Parser::Parse(ferrox::Base_UTF16String(file.Path()), status);
        if (cancel) {
            EXPECT_EQ(parsed, nullptr);
            EXPECT_EQ(heard, (std::vector<double>{20, 80, 100}));
        } else {
            EXPECT_NE(parsed, nullptr);
            EXPECT_EQ(heard, (std::vector<double>{20, 42.5, 65, 80, 100}));
        }
    }
}

// The flags each specification container is read with (light, white list,
// relations). A part reads its drawing container, when it has one, with
// (false, true, true); with fewer than four drawing objects (none here) no
// standards are read, so its part container is light, with the white list
// and without relations outside the releases 20 to 23 and the other way
// round within them; its product container is (true, true, false). A product
// reads its one container with (false, false, true).
CATTest_FileWriter ProductWriter();

TEST(CATRM_Parser, SpecificationContainerFlags)
{
    using Entry = CATRM_OSMContainerReadLog::Entry;
    const Entry drawing{false, true, true};
    const Entry product{true, true, false};
    const struct
    {
        int release;
        bool withDrawing;
        std::vector<Entry> reads;
    } cases[] = {
        {33, false, {{true, true, false}, product}},
        {19, false, {{true, true, false}, product}},
        {20, false, {{true, false, true}, product}},
        {23, false, {{true, false, true}, product}},
        {24, false, {{true, true, false}, product}},
        {22, true, {drawing, {true, false, true}, product}},
        {33, true, {drawing, {true, true, false}, product}},
    };
    CATBase_WarningCollector quiet;
    for (const auto& c : cases) {
        CATTest_FileWriter writer = PartWriter(c.release);
        if (c.withDrawing) {
            writer.extraContainers = {"CATDrwCont"};
        }
        const CATTest_TempFile file(writer.Part(), "p.CATPart");
        CATRM_OSMContainerReadLog log;
        ASSERT_NE(CATRM_Parser::Parse(ferrox::Base_UTF16String(file.Path()), ferrox::Base_ProgressStatus()), nullptr);
        EXPECT_EQ(log.Entries(), c.reads) << c.release << (c.withDrawing ? " with a drawing" : "");
    }
    const CATTest_TempFile file(ProductWriter().Product(), "assembly.CATProduct");
    CATRM_OSMContainerReadLog log;
    ASSERT_NE(CATRM_Parser::Parse(ferrox::Base_UTF16String(file.Path()), ferrox::Base_ProgressStatus()), nullptr);
    EXPECT_EQ(log.Entries(), (std::vector<Entry>{{false, false, true}}));
}

TEST(CATRM_Parser, FileTypesByExtension)
{
    const auto bytes = PartWriter().Part();
    CATBase_WarningCollector quiet;
    for (const char* name : {"a.catpart", "a.CATPART", ".CATPart"}) {
        EXPECT_EQ(ErrorOf(bytes, name), "") << name;
    }
    for (const char* name : {"x.catpart.bak", "x", "x.CATDrawing"}) {
        const std::string error = ErrorOf(bytes, name);
        EXPECT_EQ(error.rfind("Not a CATIA V5 part, product or CGR file: ", 0), 0u) << error;
        EXPECT_NE(error.find(name), std::string::npos) << error;
    }
    // A part's storage container has no tessellation records of its own.
    EXPECT_EQ(ErrorOf(bytes, "x.cgr"), "Invalid source");
    EXPECT_EQ(ErrorOf({}, "empty.CATPart").rfind("Cannot map file ", 0), 0u);
}

CATTest_FileWriter ProductWriter()
{
    CATTest_FileWriter writer;
    writer.symbols = CATTest_FileWriter::AssemblySymbols();
    writer.linkNumbers = {2, 3, 4, 5, 6, 7};
    return writer;
}

TEST(CATRM_ProductParser, ReadsAnAssembly)
{
    const CATTest_FileWriter writer = ProductWriter();
    const CATTest_TempFile file(writer.Product(), "assembly.CATProduct");
    CATBase_WarningCollector warnings;
    const auto parsed = CATRM_Parser::Parse(ferrox::Base_UTF16String(file.Path()), ferrox::Base_ProgressStatus());
    const auto* product = dynamic_cast<const CATBase_ProductModel*>(parsed.get());
    ASSERT_NE(product, nullptr);
    const auto* document = product->DocumentProperty();
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->symbolProperties.size(), 7u);
    const std::uint32_t kinds[] = {2, 1, 1, 2, 0, 0, 0};
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(document->symbolProperties[i]->documentKind, kinds[i]);
        EXPECT_EQ(document->symbolProperties[i]->filePath.locationKind, 1u);
        EXPECT_EQ(document->symbolProperties[i]->filePath.path, writer.symbols[i].path);
    }
    EXPECT_EQ(document->symbolProperties[2]->linkNumber, 3);
    EXPECT_TRUE(warnings.Warnings().empty());
}

TEST(CATRM_ProductParser, DataStreamsWithoutAContainer)
{
    CATTest_FileWriter none = ProductWriter();
    CATTest_FileWriter::Block(none.dataStream, 1, {{108, {1, 2}}, {247, std::vector<unsigned char>(16, 1)}});
    CATTest_FileWriter noData = ProductWriter();
    noData.omitted.insert("Data");
    CATBase_WarningCollector quiet;
    EXPECT_EQ(ErrorOf(none.Product(), "a.CATProduct"), "No specification container in the Data stream");
    EXPECT_EQ(ErrorOf(noData.Product(), "a.CATProduct"), "Missing stream Data in storage CATIA1");
    EXPECT_EQ(ErrorOf(PartWriter().Part(), "a.CATProduct"), "No storage with user id CATProduct");
}

// The first container record of the stream is read, in whatever block: the
// container reader refuses bytes without the container's mark, so a good
// first record and a bad second parse, and the other way round do not.
TEST(CATRM_ProductParser, TheFirstContainerRecordIsRead)
{
    const std::vector<unsigned char> good = CATTest_FileWriter::SpecificationContainer();
    const std::vector<unsigned char> bad = {'X', 'Y', 'Z'};
    const struct
    {
        std::vector<unsigned char> first;
        std::vector<unsigned char> second;
        const char* error;
    } cases[] = {{good, bad, ""}, {bad, good, "Truncated specification container at byte 8"}};
    CATBase_WarningCollector quiet;
    for (const auto& c : cases) {
        CATTest_FileWriter writer = ProductWriter();
        CATTest_FileWriter::Block(writer.dataStream, 1, {{108, {1, 2}}});
        CATTest_FileWriter::Block(writer.dataStream, 2, {{8384, {3}}, {16380, c.first}});
        CATTest_FileWriter::Block(writer.dataStream, 3, {{16380, c.second}});
        EXPECT_EQ(ErrorOf(writer.Product(), "a.CATProduct"), c.error);
    }
}

} // namespace
} // namespace ferrox::internal
