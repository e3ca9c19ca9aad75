// The polygonal representation fed from a tessellation tree: the test
// writer's scene read from a CGR file, whole and under the walk's limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/CATBase_Warnings.h"
#include "cgr/CATCGRSchema_Entities.h"
#include "kit/ModelData/ModelData_PolyRepresentation.h"
#include "model/CATBase_Models.h"
#include "modelg/CATModelG_PolyRepresentationProvider.h"
#include "parse/CATRM_Parser.h"
#include "testsupport/CATTest_CgrScene.h"
#include "testsupport/CATTest_SpecObjectBuilder.h"
#include "testsupport/CATTest_TempFile.h"
#include "testsupport/CATTest_UvrWriter.h"

namespace {

using namespace ferrox;
using namespace ferrox::internal;

CATCGRSchema_EntityHandle SceneRoot()
{
    const auto bytes = test::CATTest_UvrWriter::TessellationContainer(test::CATTest_CgrScene::Payload());
    const test::CATTest_TempFile file(std::vector<unsigned char>(bytes.begin(), bytes.end()), "scene.cgr");
    std::unique_ptr<CATBase_BaseModel> model = CATRM_Parser::Parse(file.Path(), Base_ProgressStatus());
    auto* cgr = dynamic_cast<CATBase_CGRModel*>(model.get());
    return cgr != nullptr ? cgr->root : CATCGRSchema_EntityHandle();
}

std::vector<std::size_t> Feed(const CATCGRSchema_EntityHandle& root, std::size_t maxVisits, std::size_t maxTriangles,
                              std::vector<std::string>& warnings)
{
    EXPECT_TRUE(root);
    ModelData_PolyRepresentation representation = ModelData_PolyRepresentation::Create();
    representation.AddProvider(boost::intrusive_ptr<ModelData_PolyRepresentation::Provider>(
        new CATModelG_PolyRepresentationProvider(root, "Scene", maxVisits, maxTriangles)));
    CATBase_WarningCollector collector;
    std::vector<std::size_t> triangles;
    const ModelData_PolyShapeList list = representation.Get();
    for (std::size_t i = 0; i < list.Size(); ++i) {
        triangles.push_back(list.Element(i).NumberOfFaces());
    }
    warnings = collector.Warnings();
    return triangles;
}

TEST(CATModelGPolyRepresentation, ATreeBeyondTheLimitsIsRefusedWithAWarning)
{
    const struct
    {
        const char* what;
        std::size_t maxVisits, maxTriangles;
        std::vector<std::size_t> triangles;
        std::string warning;
    } cases[] = {
        // Both occurrences of the box (red, green, white), then the cylinder.
        {"no limit reached", CATModelG_PolyRepresentationProvider::MaxVisits,
         CATModelG_PolyRepresentationProvider::MaxTriangles, {8, 8, 8, 64}, ""},
        {"at the limits", 8, 88, {8, 8, 8, 64}, ""},
        // Counted before anything is built: the scene's 88 triangles, its
        // eight record occurrences (bags and representations).
        {"triangles", CATModelG_PolyRepresentationProvider::MaxVisits, 87, {},
         "Tessellation of part 'Scene' holds 88 triangles, more than the limit of 87; it was not converted."},
        {"visits", 7, CATModelG_PolyRepresentationProvider::MaxTriangles, {},
         "Tessellation of part 'Scene' holds 8 record occurrences, more than the limit of 7; it was not "
         "converted."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> warnings;
        EXPECT_EQ(Feed(SceneRoot(), c.maxVisits, c.maxTriangles, warnings), c.triangles);
        if (c.warning.empty()) {
            EXPECT_TRUE(warnings.empty());
        } else {
            EXPECT_EQ(warnings, std::vector<std::string>{c.warning});
        }
    }
}

// The scene's box representation under levels of bags each holding the
// level below twice: twelve levels convert whole, 4,096 occurrences of its
// 12 triangles; thirty levels (2^30 occurrences of a few records, 2^31 - 1
// record occurrences with the bags) are counted over the shared records and
// refused at the limits without being walked.
TEST(CATModelGPolyRepresentation, SharedBagsMultiplyOccurrencesUpToTheLimits)
{
    const CATCGRSchema_EntityHandle scene = SceneRoot();
    const auto* root = dynamic_cast<const CATCGRSchema_BagRep*>(scene.get());
    ASSERT_NE(root, nullptr);
    ASSERT_FALSE(root->children.empty());
    const auto* placed = dynamic_cast<const CATCGRSchema_BagRep*>(root->children[0].get());
    ASSERT_NE(placed, nullptr);
    ASSERT_FALSE(placed->children.empty());
    const CATCGRSchema_EntityHandle box = placed->children[0];
    const auto nested = [&box](int levels) {
        CATCGRSchema_EntityHandle level = box;
        for (int i = 0; i < levels; ++i) {
            boost::intrusive_ptr<CATCGRSchema_BagRep> bag(new CATCGRSchema_BagRep());
            bag->children = {level, level};
            level = bag;
        }
        return level;
    };
    const auto total = [](const std::vector<std::size_t>& triangles) {
        std::size_t sum = 0;
        for (const std::size_t t : triangles) sum += t;
        return sum;
    };
    std::vector<std::string> warnings;
    EXPECT_EQ(total(Feed(nested(12), CATModelG_PolyRepresentationProvider::MaxVisits,
                         CATModelG_PolyRepresentationProvider::MaxTriangles, warnings)),
              4096U * 12U);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(total(Feed(nested(30), CATModelG_PolyRepresentationProvider::MaxVisits,
                         CATModelG_PolyRepresentationProvider::MaxTriangles, warnings)),
              0U);
    EXPECT_EQ(warnings, std::vector<std::string>{"Tessellation of part 'Scene' holds 2147483647 record occurrences, "
                                                 "more than the limit of 10000000; it was not converted."});
    // Within the visits, the triangles (2^30 x 12) are over their limit.
    EXPECT_EQ(total(Feed(nested(30), std::size_t(1) << 40, CATModelG_PolyRepresentationProvider::MaxTriangles,
                         warnings)),
              0U);
    EXPECT_EQ(warnings, std::vector<std::string>{"Tessellation of part 'Scene' holds 12884901888 triangles, more "
                                                 "than the limit of 50000000; it was not converted."});
}

// Under a coloured branch the scene's own colours (faces, the cylinder's
// attribute set) are suppressed: all of it merges into one uncoloured shape.
TEST(CATModelGPolyRepresentation, SuppressedColoursMergeEverythingIntoOneUncolouredShape)
{
    ModelData_PolyRepresentation representation = ModelData_PolyRepresentation::Create();
    representation.AddProvider(boost::intrusive_ptr<ModelData_PolyRepresentation::Provider>(
        new CATModelG_PolyRepresentationProvider(SceneRoot(), "Scene", CATModelG_PolyRepresentationProvider::MaxVisits,
                                                 CATModelG_PolyRepresentationProvider::MaxTriangles, true)));
    const ModelData_PolyShapeList list = representation.Get();
    ASSERT_EQ(list.Size(), 1U);
    EXPECT_EQ(list.Element(0).NumberOfFaces(), 88U);
    EXPECT_TRUE(list.Element(0).Appearance().IsNull());
}

// With the part's context, the box's representation (body key 11) belongs
// to a body named through the B-rep graph: each of its appearance groups,
// at each of its two occurrences, becomes a named shape, before the
// cylinder, which no body names and which is merged as before.
TEST(CATModelGPolyRepresentation, MeshesOfANamedBodyBecomeNamedShapes)
{
    auto part = std::make_shared<CATBase_PartModel>(nullptr);
    part->headerValues = {0.001, 1e6, 0.001, 1e7, 0.0087266463, 0.0001};
    std::vector<CATSchema_EntityHandle> keep;
    CATSchema_EntityHandle lump(new CATSchema_Lump());
    boost::intrusive_ptr<CATSchema_Body> body(new CATSchema_Body());
    body->SetId(11);
    body->LinkedEntities() = {lump.get()};
    CATSchema_EntityHandle face(new CATSchema_Face());
    keep = {lump, body, face};
    part->visibleBodies.push_back(body.get());
    test::CATTest_SpecObjectBuilder objects(part->partSpecObjects);
    auto& feature = objects.Object(1, "HybridBody");
    test::CATTest_SpecObjectBuilder::Value(feature, "MMAlias", test::CATTest_SpecObjectBuilder::Text("BoxBody"));
    part->brpGraph.scopes.push_back({&feature, {body.get()}, {}, {}});
    part->brpGraph.objects.push_back({nullptr, {face.get()}, {}});
    part->tessellationRoot = SceneRoot();
    auto context = std::make_shared<CATModelG_RepresentationProviderContext>(part, nullptr, false, "Box");

    ModelData_PolyRepresentation representation = ModelData_PolyRepresentation::Create();
    representation.AddProvider(boost::intrusive_ptr<ModelData_PolyRepresentation::Provider>(
        new CATModelG_PolyRepresentationProvider(part->tessellationRoot, "Box",
                                                 CATModelG_PolyRepresentationProvider::MaxVisits,
                                                 CATModelG_PolyRepresentationProvider::MaxTriangles, false, context)));
    const ModelData_PolyShapeList list = representation.Get();
    std::vector<std::string> shapes;
    for (std::size_t i = 0; i < list.Size(); ++i) {
        shapes.push_back(list.Element(i).Name().ToUTF8().String() + " " + std::to_string(list.Element(i).NumberOfFaces()));
    }
    const std::vector<std::string> expected = {"BoxBody 4", "BoxBody 4", "BoxBody 4", "BoxBody 4",
                                               "BoxBody 4", "BoxBody 4", " 64"};
    EXPECT_EQ(shapes, expected);
}

} // namespace
