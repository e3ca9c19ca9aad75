#include <gtest/gtest.h>

#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <ShapeAnalysis_FreeBounds.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_HShape.hxx>

#include <cmath>
#include <cstdio>
#include <string>

#include "geometry/CATG_GeneratorBuilder.h"
#include "kit/Algo/Algo_Shape.h"
#include "kit/Generator/Base_GDriverContext.h"
#include "kit/Generator/Base_GeneratorImplV2.h"
#include "testsupport/CATTest_BRepFixtures.h"

namespace ferrox::internal {
namespace {

using test::CATTest_BRepFixtures;
using test::CgmBRepBuilder;

struct PastedBody
{
    TopoDS_Shape raw;
    TopoDS_Shape fixed;
    std::vector<std::string> failures;
};

std::string FailureText(const Base_UTF16String& text)
{
    return text.ToUTF8().String();
}

PastedBody PasteBody(const CATSchema_EntityHandle& body, double tolerance = 1e-3)
{
    const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(tolerance);
    Base_GDriverContext context(generator);
    boost::intrusive_ptr<Base_Binder> binder;
    Handle(Standard_Transient) result;
    PastedBody pasted;
    if (generator.Impl()->Paste(Base_HandledEntity(body.get()), result, binder, context, false)) {
        pasted.raw = Handle(TopoDS_HShape)::DownCast(result)->Shape();
        pasted.fixed = Algo_Shape::FixShape(pasted.raw, tolerance, nullptr);
    }
    for (const auto& message : generator.Impl()->Messages()) {
        if (message.Gravity == Message_Fail) {
            pasted.failures.push_back(FailureText(message.Text));
        }
    }
    return pasted;
}

int Count(const TopoDS_Shape& shape, TopAbs_ShapeEnum type)
{
    TopTools_IndexedMapOfShape map;
    TopExp::MapShapes(shape, type, map);
    return map.Extent();
}

int FreeEdges(const TopoDS_Shape& shape)
{
    ShapeAnalysis_FreeBounds bounds(shape, 1e-3, false, false);
    return Count(bounds.GetOpenWires(), TopAbs_EDGE) + Count(bounds.GetClosedWires(), TopAbs_EDGE);
}

double Volume(const TopoDS_Shape& shape)
{
    GProp_GProps properties;
    BRepGProp::VolumeProperties(shape, properties);
    return properties.Mass();
}

double Area(const TopoDS_Shape& shape)
{
    GProp_GProps properties;
    BRepGProp::SurfaceProperties(shape, properties);
    return properties.Mass();
}

struct SolidFixture
{
    const char* name;
    double volume;
    double area;
    int faces, edges, vertices;
};

// The box and the cylinder, written at each version with and without the
// compact flags, decoded record by record and pasted, make one compound of
// one valid closed solid with the analytic volume and area.
TEST(CATG_BRep, FixtureSolidsRebuildValidAndMeasured)
{
    const SolidFixture fixtures[] = {
        {"box", 40.0 * 30.0 * 20.0, 2.0 * (40.0 * 30.0 + 30.0 * 20.0 + 20.0 * 40.0), 6, 12, 8},
        {"cylinder", 2000.0 * M_PI, 600.0 * M_PI, 3, 3, 2},
    };
    for (const SolidFixture& fixture : fixtures) {
        for (int version : {1108, 1668, 1715, 1718}) {
            for (std::uint64_t flags : {std::uint64_t(0), test::CATTest_CGMWriter::CurrentFlags}) {
                // Streams before 1668 have no flag word.
                if (version < 1668 && flags != 0) {
                    continue;
                }
                SCOPED_TRACE(std::string(fixture.name) + " " + std::to_string(version) + " " + std::to_string(flags));
                CgmBRepBuilder builder;
                builder.writer.version = version;
                builder.writer.flags = flags;
                const std::uint64_t body = std::string(fixture.name) == "box"
                                               ? CATTest_BRepFixtures::AddBox(builder, 40.0, 30.0, 20.0)
                                               : CATTest_BRepFixtures::AddCylinder(builder, 10.0, 20.0);
                const auto decoded = builder.Decode();
                for (const auto& [id, entity] : decoded) {
                    ASSERT_FALSE(entity->Undecoded()) << entity->ClassName() << " " << id;
                }
                const PastedBody pasted = PasteBody(decoded.at(body));
                ASSERT_FALSE(pasted.raw.IsNull());
                EXPECT_TRUE(pasted.failures.empty()) << pasted.failures.front();
                EXPECT_EQ(pasted.raw.ShapeType(), TopAbs_COMPOUND);
                EXPECT_EQ(Count(pasted.raw, TopAbs_SOLID), 1);
                EXPECT_EQ(Count(pasted.raw, TopAbs_FACE), fixture.faces);
                EXPECT_EQ(Count(pasted.raw, TopAbs_EDGE), fixture.edges);
                EXPECT_EQ(Count(pasted.raw, TopAbs_VERTEX), fixture.vertices);

                EXPECT_TRUE(BRepCheck_Analyzer(pasted.fixed).IsValid());
                EXPECT_EQ(Count(pasted.fixed, TopAbs_FACE), fixture.faces);
                EXPECT_EQ(FreeEdges(pasted.fixed), 0);
                EXPECT_NEAR(Volume(pasted.fixed), fixture.volume, fixture.volume * 1e-6);
                EXPECT_NEAR(Area(pasted.fixed), fixture.area, fixture.area * 1e-6);
            }
        }
    }
}

// The cylinder's edges are shared by their two faces, and the seam carries
// both p-curves on the cylindrical face.
TEST(CATG_BRep, TheCylindersSeamIsClosedOnItsFace)
{
    CgmBRepBuilder builder;
    const auto decoded = [&] {
        const std::uint64_t body = CATTest_BRepFixtures::AddCylinder(builder, 10.0, 20.0);
        auto entities = builder.Decode();
        return std::make_pair(entities, body);
    }();
    const PastedBody pasted = PasteBody(decoded.first.at(decoded.second));
    ASSERT_FALSE(pasted.raw.IsNull());
    int seams = 0;
    for (TopExp_Explorer faces(pasted.raw, TopAbs_FACE); faces.More(); faces.Next()) {
        const TopoDS_Face& face = TopoDS::Face(faces.Current());
        for (TopExp_Explorer edges(face, TopAbs_EDGE); edges.More(); edges.Next()) {
            if (BRep_Tool::IsClosed(TopoDS::Edge(edges.Current()), face)) {
                ++seams;
            }
        }
    }
    // The seam appears twice in the cylindrical face's wire.
    EXPECT_EQ(seams, 2);
    TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
    TopExp::MapShapesAndAncestors(pasted.raw, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
    ASSERT_EQ(edgeFaces.Extent(), 3);
    for (int i = 1; i <= edgeFaces.Extent(); ++i) {
        TopTools_IndexedMapOfShape faces;
        for (const auto& face : edgeFaces(i)) {
            faces.Add(face);
        }
        EXPECT_EQ(faces.Extent(), BRep_Tool::IsClosed(TopoDS::Edge(edgeFaces.FindKey(i)), TopoDS::Face(faces(1))) ? 1 : 2);
    }
}

} // namespace
} // namespace ferrox::internal
