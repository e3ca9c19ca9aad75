/*
 * Checks the reader against containers built in memory by a writer, so that each supported version
 * is held to the same graph content. One test follows the links between scopes, objects,
 * specification objects and geometry; the other checks that skipped or damaged containers leave
 * the graph empty and give the expected warning. Both rely on the ids and tags that the fixture
 * registers.
 */
#include <gtest/gtest.h>

#include "base/CATBase_Warnings.h"
#include "model/CATBase_Models.h"
#include "model/CATRM_MFBRPContainerReader.h"
#include "testsupport/CATTest_BrpWriter.h"

namespace ferrox::internal {
namespace {

using test::CATTest_BrpWriter;

struct Fixture
{
    Fixture()
    {
        // The repeated tag 7 shows that the first object of a tag is the one linked.
        for (std::int32_t tag : {0, 7, 7}) {
            auto object = std::make_unique<CATSchema_SpecObject>();
            object->tag = tag;
            model.partSpecObjects.push_back(std::move(object));
        }
        // Only 100 and 200 resolve; the graph also names 999 to get a null link.
        model.Register(100, CATSchema_EntityHandle(new CATSchema_Body()));
        model.Register(200, CATSchema_EntityHandle(new CATSchema_Face()));
    }
    CATBase_PartModel model{nullptr};
};

// Three scopes, the last repeating id 1, and two objects, the second naming a scope 5 that does
// not exist.
CATTest_BrpWriter Graph(std::uint8_t version)
{
    CATTest_BrpWriter writer;
    writer.version = version;
    writer.scopes = {{1, true, 7, {10, 11}, {{4, 100}, {2, 0}, {4, 999}}, {2}},
                     {2, false, 0, {}, {}, {}},
                     {1, true, 7, {10}, {{4, 100}}, {}}};
    writer.objects = {{10, 1, {11}, {{4, 200}}}, {11, 5, {}, {{4, 200}, {4, 100}}}};
    return writer;
}

TEST(CATRM_MFBRPContainerReader, VersionsAndLinks)
{
    for (std::uint8_t version : {12, 13, 14, 15, 16}) {
        Fixture f;
        CATBase_WarningCollector warnings;
        CATRM_MFBRPContainerReader::ReadBrpGraph(Graph(version).Write(), f.model);
        EXPECT_TRUE(warnings.Warnings().empty()) << int(version);
        const auto& graph = f.model.brpGraph;
        ASSERT_EQ(graph.scopes.size(), 3u) << int(version);
        ASSERT_EQ(graph.objects.size(), 2u);
        const CATBase_BrpScope& first = graph.scopes[0];
        EXPECT_EQ(first.feature, f.model.partSpecObjects[1].get());
        ASSERT_EQ(first.bodies.size(), 2u); // kinds 4, 2, 4
        EXPECT_EQ(first.bodies[0], f.model.Find(100));
        EXPECT_EQ(first.bodies[1], nullptr);
        ASSERT_EQ(first.objects.size(), 2u);
        // Comparing addresses shows that the links point at the graph's own records, not at
        // copies.
        EXPECT_EQ(first.objects[0], &graph.objects[0]);
        EXPECT_EQ(first.objects[1], &graph.objects[1]);
        ASSERT_EQ(first.subScopes.size(), 1u);
        EXPECT_EQ(first.subScopes[0], &graph.scopes[1]); // a scope later in the container
        // No feature reference: the object of tag 0.
        EXPECT_EQ(graph.scopes[1].feature, f.model.partSpecObjects[0].get());
        // The second scope of id 1 stays empty and unlinked.
        EXPECT_EQ(graph.scopes[2].feature, nullptr);
        EXPECT_TRUE(graph.scopes[2].bodies.empty());
        EXPECT_EQ(graph.objects[0].scope, &graph.scopes[0]);
        EXPECT_EQ(graph.objects[0].linkedObjects[0], &graph.objects[1]);
        EXPECT_EQ(graph.objects[1].scope, nullptr); // scope 5 is not there
        // Id 100 is a body, yet it counts, because face ids are resolved without a check of the
        // entity's type.
        EXPECT_EQ(graph.objects[1].faces.size(), 2u);
    }
}

TEST(CATRM_MFBRPContainerReader, SkippedAndDroppedContainers)
{
    const struct
    {
        std::vector<unsigned char> bytes;
        // The start of the one warning expected, or null when there should be none.
        const char* warning;
    } cases[] = {
        {Graph(11).Write(), nullptr},
        {Graph(17).Write(), "B-rep graph of version 17 not read"},
        {{}, "B-rep graph container is empty; not read"},
        {[] {
             CATTest_BrpWriter writer;
             writer.version = 16;
             writer.scopeCountOverride = 1000;
             auto bytes = writer.Write();
             bytes.resize(10);
             return bytes;
         }(),
         "B-rep graph dropped: B-rep graph at "},
        {[] {
             auto bytes = Graph(16).Write();
             // The cut falls in the last object, after the scopes were appended, so the empty
             // graph below shows that they were removed again.
             bytes.resize(bytes.size() - 5);
             return bytes;
         }(),
         "B-rep graph dropped: B-rep graph at "},
    };
    for (const auto& c : cases) {
        Fixture f;
        CATBase_WarningCollector warnings;
        CATRM_MFBRPContainerReader::ReadBrpGraph(c.bytes, f.model);
        EXPECT_TRUE(f.model.brpGraph.scopes.empty());
        EXPECT_TRUE(f.model.brpGraph.objects.empty());
        if (c.warning == nullptr) {
            EXPECT_TRUE(warnings.Warnings().empty());
        } else {
            ASSERT_EQ(warnings.Warnings().size(), 1u);
            // rfind from position 0 can match only at the start, which makes this a prefix test;
            // the rest of the message is not compared.
            EXPECT_EQ(warnings.Warnings()[0].rfind(c.warning, 0), 0u) << warnings.Warnings()[0];
        }
    }
    // A writer left at its defaults must add no scopes either.
    Fixture empty;
    CATTest_BrpWriter none;
    CATRM_MFBRPContainerReader::ReadBrpGraph(none.Write(), empty.model);
    EXPECT_TRUE(empty.model.brpGraph.scopes.empty());
}

} // namespace
} // namespace ferrox::internal
