#include <gtest/gtest.h>

#include <TopoDS.hxx>
#include <TopoDS_HShape.hxx>
#include <TopoDS_Iterator.hxx>

#include <cstring>
#include <string>
#include <vector>

#include "geometry/CATG_Driver.h"
#include "geometry/CATG_GeneratorBuilder.h"
#include "kit/Algo/Algo_Shape.h"
#include "kit/Generator/Base_GDriverContext.h"
#include "kit/Generator/Base_GeneratorImplV2.h"
#include "testsupport/CATTest_BRepFixtures.h"

namespace ferrox::internal {
namespace {
namespace topology_drivers {

using test::CATTest_BRepFixtures;
using test::CgmBRepBuilder;

// The cylinder's entities as written, linked in memory.
struct Cylinder
{
    Cylinder() { CATTest_BRepFixtures::AddCylinder(builder, 10.0, 20.0); }

    // The ids of the entities of a class, in the order of adding.
    std::vector<CATSchema_Entity*> All(const char* className)
    {
        std::vector<CATSchema_Entity*> found;
        for (std::uint64_t id = 1; id <= builder.LastId(); ++id) {
            if (std::strcmp(builder.Source(id).ClassName(), className) == 0) {
                found.push_back(&builder.Edit(id));
            }
        }
        return found;
    }

    CgmBRepBuilder builder;
};

Handle(Standard_Transient) Paste(const Base_GeneratorV2& generator, CATSchema_Entity* entity)
{
    Base_GDriverContext context(generator);
    boost::intrusive_ptr<Base_Binder> binder;
    Handle(Standard_Transient) result;
    EXPECT_TRUE(generator.Impl()->Paste(Base_HandledEntity(entity), result, binder, context, false))
        << entity->ClassName();
    return result;
}

std::vector<TopAbs_Orientation> Orientations(const TopoDS_Shape& shape)
{
    std::vector<TopAbs_Orientation> orientations;
    for (TopoDS_Iterator it(shape, false, false); it.More(); it.Next()) {
        orientations.push_back(it.Value().Orientation());
    }
    return orientations;
}

// A closed edge holds its one vertex twice, FORWARD and REVERSED; pasted
// again through the generator it is the very same object, and the lump's
// result is its volume's.
TEST(CATGTopo_Drivers, ClosedEdgesSharingAndTheLump)
{
    Cylinder cylinder;
    const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(1e-3);
    CATSchema_Entity* circle = cylinder.All("Edge").front();
    const Handle(Standard_Transient) edge = Paste(generator, circle);
    const TopoDS_Shape shape = CATG_ShapeOf(edge);
    ASSERT_EQ(shape.ShapeType(), TopAbs_EDGE);
    std::vector<TopoDS_Shape> vertices;
    for (TopoDS_Iterator it(shape, false, false); it.More(); it.Next()) {
        vertices.push_back(it.Value());
    }
    ASSERT_EQ(vertices.size(), 2u);
    EXPECT_TRUE(vertices[0].IsSame(vertices[1]));
    EXPECT_EQ(Orientations(shape), (std::vector<TopAbs_Orientation>{TopAbs_FORWARD, TopAbs_REVERSED}));
    EXPECT_EQ(Paste(generator, circle), edge);

    const Handle(Standard_Transient) volume = Paste(generator, cylinder.All("Volume").front());
    EXPECT_EQ(Paste(generator, cylinder.All("Lump").front()), volume);
    EXPECT_TRUE(generator.Impl()->Messages().empty());
}

// Loop entries of sense -1 reverse their edge, and a missing entry leaves
// it as it is; in a shell a face is FORWARD for the entry -1 and REVERSED
// for any other entry or none.
TEST(CATGTopo_Drivers, LoopAndShellOrientations)
{
    Cylinder cylinder;
    const auto edges = cylinder.All("Edge");
    const auto faces = cylinder.All("Face");
    const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(1e-3);

    boost::intrusive_ptr<CATSchema_Loop> loop(new CATSchema_Loop());
    loop->LinkedEntities() = {edges[0], edges[1], edges[2]};
    loop->edges = {{1, 1, 1}, {-1, 1, 1}};
    const TopoDS_Shape wire = CATG_ShapeOf(Paste(generator, loop.get()));
    ASSERT_EQ(wire.ShapeType(), TopAbs_WIRE);
    EXPECT_EQ(Orientations(wire), (std::vector<TopAbs_Orientation>{TopAbs_FORWARD, TopAbs_REVERSED, TopAbs_FORWARD}));

    boost::intrusive_ptr<CATSchema_Shell> shell(new CATSchema_Shell());
    shell->LinkedEntities() = {faces[0], faces[1], faces[2]};
    shell->orientations = {-1, 0};
    const TopoDS_Shape faceShell = CATG_ShapeOf(Paste(generator, shell.get()));
    ASSERT_EQ(faceShell.ShapeType(), TopAbs_SHELL);
    EXPECT_EQ(Orientations(faceShell),
              (std::vector<TopAbs_Orientation>{TopAbs_FORWARD, TopAbs_REVERSED, TopAbs_REVERSED}));
    shell->orientations = {1, -1, -1};
    const Base_GeneratorV2 other = CATG_GeneratorBuilder::Build(1e-3);
    EXPECT_EQ(Orientations(CATG_ShapeOf(Paste(other, shell.get()))),
              (std::vector<TopAbs_Orientation>{TopAbs_REVERSED, TopAbs_FORWARD, TopAbs_FORWARD}));
    EXPECT_TRUE(generator.Impl()->Messages().empty());
    EXPECT_TRUE(other.Impl()->Messages().empty());
}

// Shells, volumes and bodies without links are empty shapes of their kind.
TEST(CATGTopo_Drivers, EmptyShellsSolidsAndCompounds)
{
    const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(1e-3);
    boost::intrusive_ptr<CATSchema_Shell> shell(new CATSchema_Shell());
    boost::intrusive_ptr<CATSchema_Volume> volume(new CATSchema_Volume());
    boost::intrusive_ptr<CATSchema_Body> body(new CATSchema_Body());
    const struct
    {
        CATSchema_Entity* entity;
        TopAbs_ShapeEnum type;
    } rows[] = {{shell.get(), TopAbs_SHELL}, {volume.get(), TopAbs_SOLID}, {body.get(), TopAbs_COMPOUND}};
    for (const auto& row : rows) {
        const TopoDS_Shape shape = CATG_ShapeOf(Paste(generator, row.entity));
        ASSERT_FALSE(shape.IsNull()) << row.entity->ClassName();
        EXPECT_EQ(shape.ShapeType(), row.type);
        EXPECT_EQ(shape.NbChildren(), 0);
    }
    EXPECT_TRUE(generator.Impl()->Messages().empty());
}


// A body keeps what can stand on its own: a loop linked by the body itself
// is a wire of edges without curves (they get theirs from faces), which
// the shape fix cannot take, and is left out with the body's message,
// unless faces pasted before gave its edges their curves.
TEST(CATGTopo_Drivers, ABodyLeavesOutLoopsWhoseEdgesHaveNoCurves)
{
    Cylinder cylinder;
    CATSchema_Entity* loop = cylinder.All("Loop").back();
    CATSchema_Entity* lump = cylinder.All("Lump").front();
    const struct
    {
        std::vector<CATSchema_Entity*> links;
        int children;
        std::size_t messages;
    } rows[] = {{{loop}, 0, 1}, {{lump, loop}, 2, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.links.size());
        boost::intrusive_ptr<CATSchema_Body> body(new CATSchema_Body());
        body->LinkedEntities() = row.links;
        const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(1e-3);
        const TopoDS_Shape shape = CATG_ShapeOf(Paste(generator, body.get()));
        ASSERT_FALSE(shape.IsNull());
        EXPECT_EQ(shape.NbChildren(), row.children);
        ASSERT_EQ(generator.Impl()->Messages().size(), row.messages);
        if (row.messages > 0) {
            EXPECT_EQ(generator.Impl()->Messages()[0].Text.ToUTF8().String(),
                      "CATIA Body linked object conversion failed");
        }
        EXPECT_FALSE(Algo_Shape::FixShape(shape, 1e-3, nullptr).IsNull());
    }
}

// Links to a vertex in volume or a wire build no shape: the body passes over
// them without a message and keeps its solid.
TEST(CATGTopo_Drivers, ABodyPassesOverVerticesInVolumeAndWires)
{
    Cylinder cylinder;
    CATSchema_Entity* lump = cylinder.All("Lump").front();
    CATSchema_Entity* vertex = cylinder.All("Vertex").front();
    boost::intrusive_ptr<CATSchema_VertexInVolume> inVolume(new CATSchema_VertexInVolume());
    inVolume->LinkedEntities() = {vertex};
    boost::intrusive_ptr<CATSchema_Wire> wire(new CATSchema_Wire());
    wire->LinkedEntities() = {cylinder.All("Edge").front()};
    boost::intrusive_ptr<CATSchema_Body> body(new CATSchema_Body());
    body->LinkedEntities() = {inVolume.get(), lump, wire.get(), inVolume.get()};
    const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(1e-3);
    const TopoDS_Shape shape = CATG_ShapeOf(Paste(generator, body.get()));
    ASSERT_FALSE(shape.IsNull());
    ASSERT_EQ(shape.NbChildren(), 1);
    EXPECT_EQ(TopoDS_Iterator(shape).Value().ShapeType(), TopAbs_SOLID);
    EXPECT_TRUE(generator.Impl()->Messages().empty());
}

} // namespace topology_drivers
} // namespace
} // namespace ferrox::internal
