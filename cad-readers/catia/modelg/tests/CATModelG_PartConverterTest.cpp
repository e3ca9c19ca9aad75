// The kit part made of a parsed part: its representations, in order, and
// its property table, all filled only when the kit asks for them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/ModelData/ModelData_Part.h"
#include "model/CATBase_Models.h"
#include "modelg/CATModelG_PartConverter.h"
#include "parse/CATRM_Parser.h"
#include "testsupport/CATTest_BRepFixtures.h"
#include "testsupport/CATTest_CgrScene.h"
#include "testsupport/CATTest_TempFile.h"
#include "testsupport/CATTest_UvrWriter.h"

namespace {

using namespace ferrox;
using namespace ferrox::internal;

// The test writer's scene, a tessellation with triangles.
CATCGRSchema_EntityHandle SceneTessellation()
{
    // The scene goes through a file and the real parser, so the tessellation has the form the
    // parser produces. The model is destroyed on return and only the handle to its root is passed
    // on.
    const auto bytes = test::CATTest_UvrWriter::TessellationContainer(test::CATTest_CgrScene::Payload());
    const test::CATTest_TempFile file(std::vector<unsigned char>(bytes.begin(), bytes.end()), "scene.cgr");
    std::unique_ptr<CATBase_BaseModel> model = CATRM_Parser::Parse(file.Path(), Base_ProgressStatus());
    auto* cgr = dynamic_cast<CATBase_CGRModel*>(model.get());
    // dynamic_cast gives null both for no model and for one of another type, and the handle is
    // then empty.
    return cgr != nullptr ? cgr->root : CATCGRSchema_EntityHandle();
}

// None leaves the part's tessellation root unset, Empty sets a root with nothing under it, and
// Triangles uses the parsed scene. Empty is separate because a root that is set does not yet mean
// there is something to show.
enum class DisplayMesh { None, Empty, Triangles };

// A parsed part built in memory: one box as its only visible body, plus the display mesh and mass
// property asked for. The builder and the decoded entities are kept as members beside the part, so
// they live on when a test releases the part.
struct ConvertedPart
{
    test::CgmBRepBuilder builder;
    std::map<std::uint64_t, CATSchema_EntityHandle> entities;
    std::shared_ptr<CATBase_PartModel> part = std::make_shared<CATBase_PartModel>(nullptr);

    explicit ConvertedPart(DisplayMesh tessellation, bool withProperties)
    {
        part->headerValues = {0.001, 1e6, 0.001, 1e7, 0.0087266463, 0.0001};
        const std::uint64_t body = test::CATTest_BRepFixtures::AddBox(builder, 40.0, 20.0, 10.0);
        entities = builder.Decode();
        // The decoded entities are looked up by the id AddBox returned. The cast is unchecked and
        // relies on that id naming a body; at() throws if the id is absent.
        part->visibleBodies.push_back(static_cast<CATSchema_Body*>(entities.at(body).get()));
        if (tessellation == DisplayMesh::Empty) {
            part->tessellationRoot = new CATCGRSchema_BagRep();
        } else if (tessellation == DisplayMesh::Triangles) {
            part->tessellationRoot = SceneTessellation();
        }
        if (withProperties) {
            // One mechanical property is enough for one table with one row, which the test expects
            // under the name "Mass".
            boost::intrusive_ptr<CATPropSchema_Mechanical> mass(new CATPropSchema_Mechanical());
            mass->Kind = CATPropSchema_MechanicalKind::Mass;
            mass->Value = 2.5;
            part->modelProperties.mechanical.push_back(mass);
        }
    }
};

// "brep" or "poly" per representation, in order.
std::vector<std::string> Kinds(const ModelData_Part& part)
{
    std::vector<std::string> kinds;
    ModelData_Part::RepresentationIterator representations(part);
    while (representations.HasNext()) {
        const ModelData_Representation& representation = representations.Next();
        // Only the B-rep is recognised, by a conversion that comes out null for other kinds;
        // whatever else turns up counts as "poly".
        kinds.push_back(!ModelData_BRepRepresentation(representation).IsNull() ? "brep" : "poly");
    }
    return kinds;
}

// Each case fixes the order and number of representations and the number of property tables. Mesh
// and properties vary separately, so neither can stand in for the other.
TEST(CATModelGPartConverter, BRepFirstThenTessellationAndAPropertyTableWhenStored)
{
    const struct
    {
        DisplayMesh tessellation;
        bool withProperties;
        std::vector<std::string> kinds;
        std::size_t tables;
    } cases[] = {
        {DisplayMesh::Triangles, true, {"brep", "poly"}, 1},
        {DisplayMesh::None, true, {"brep"}, 1},
        {DisplayMesh::Triangles, false, {"brep", "poly"}, 0},
        // A display mesh without a triangle adds no representation: the
        // B-rep's own mesh stands for it.
        {DisplayMesh::Empty, false, {"brep"}, 0},
    };
    for (const auto& c : cases) {
        // The trace shows the mesh as its enum number, then the flag: "2 1" is Triangles with
        // properties.
        SCOPED_TRACE(std::to_string(static_cast<int>(c.tessellation)) + " " + std::to_string(c.withProperties));
        ConvertedPart converted(c.tessellation, c.withProperties);
        const ModelData_Part part = CATModelG_PartConverter::Convert(converted.part, Base_UTF16String("Bracket"));
        EXPECT_EQ(part.Name().ToUTF8().String(), "Bracket");
        EXPECT_EQ(Kinds(part), c.kinds);
        // ASSERT rather than EXPECT, since front() below must not be called on an empty list.
        ASSERT_EQ(part.Properties().size(), c.tables);
        if (c.tables == 1) {
            const auto rows = part.Properties().front().Properties();
            ASSERT_EQ(rows.size(), 1U);
            EXPECT_EQ(rows[0].name.ToUTF8().String(), "Mass");
        }
        // The bodies are pasted on demand, and the parsed model is held by
        // the part alone.
        std::weak_ptr<CATBase_PartModel> parsed = converted.part;
        // Drops the test's own reference. The weak pointer does not keep the model alive, so if it
        // has not expired, the converted part must be holding it.
        converted.part.reset();
        EXPECT_FALSE(parsed.expired());
        // Asked for only after the release, so the single root, the box, has to come from the
        // model the part still holds.
        EXPECT_EQ(part.BRepRepresentation().Roots().size(), 1U);
    }
}

} // namespace
