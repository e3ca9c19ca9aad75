#include <gtest/gtest.h>

#include <pthread.h>

#include <BRepCheck_Analyzer.hxx>
#include <Precision.hxx>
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

#include <algorithm>
#include <functional>
#include <cmath>
#include <limits>
#include <cstdio>
#include <string>

#include "base/CATBase_Warnings.h"
#include "cgm/CATRM_CGMStreamReader.h"
#include "geometry/CATG_Driver.h"
#include "model/CATBase_Models.h"
#include "geometry/CATG_GeneratorBuilder.h"
#include "kit/Generator/BaseGGeom_MDSurface.h"
#include "kit/Algo/Algo_Shape.h"
#include "kit/Generator/Base_GDriverContext.h"
#include "kit/Generator/Base_GeneratorImplV2.h"
#include "testsupport/CATTest_BRepFixtures.h"
#include "testsupport/CATTest_ShapeCounts.h"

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

using test::Count;
using test::FreeEdges;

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

namespace ferrox::internal {
namespace {

std::vector<std::string> Failures(const Base_GeneratorV2& generator)
{
    std::vector<std::string> texts;
    for (const auto& message : generator.Impl()->Messages()) {
        texts.push_back(message.Text.ToUTF8().String());
    }
    return texts;
}

bool PasteAlone(const Base_GeneratorV2& generator, CATSchema_Entity* entity, Handle(Standard_Transient)& result)
{
    Base_GDriverContext context(generator);
    boost::intrusive_ptr<Base_Binder> binder;
    return generator.Impl()->Paste(Base_HandledEntity(entity), result, binder, context, false);
}

// Degenerate or non-finite numbers are refused before OpenCASCADE sees
// them, with the message on the surface itself; a refusal OpenCASCADE makes
// itself stops at the entity.
TEST(CATG_GeometryDrivers, DegenerateValuesAreRefused)
{
    const double nan = std::nan("");
    boost::intrusive_ptr<CATSchema_Cone> flatCone(new CATSchema_Cone());
    flatCone->position.first = {1, 0, 0};
    flatCone->position.second = {0, 1, 0};
    flatCone->position.third = {0, 0, 1};
    flatCone->coneAngle = M_PI / 2; // a semi-angle of 0
    flatCone->radius = 1.0;
    flatCone->uScale = flatCone->vScale = 1.0;
    boost::intrusive_ptr<CATSchema_Sphere> negativeSphere(new CATSchema_Sphere());
    negativeSphere->position = flatCone->position;
    negativeSphere->radius = -1.0;
    boost::intrusive_ptr<CATSchema_Plane> nanPlane(new CATSchema_Plane());
    nanPlane->firstAxis = {nan, 0, 0};
    nanPlane->secondAxis = {0, 1, 0};
    nanPlane->uScale = nanPlane->vScale = 1.0;
    boost::intrusive_ptr<CATSchema_Plane> unscaledPlane(new CATSchema_Plane());
    unscaledPlane->firstAxis = {1, 0, 0};
    unscaledPlane->secondAxis = {0, 1, 0};
    unscaledPlane->uScale = 0.0;
    unscaledPlane->vScale = 1.0;
    boost::intrusive_ptr<CATSchema_Cylinder> thinCylinder(new CATSchema_Cylinder());
    thinCylinder->firstDirection = {1, 0, 0};
    thinCylinder->secondDirection = {1, 0, 0}; // parallel: no axis
    thinCylinder->radius = 1.0;
    boost::intrusive_ptr<CATSchema_Line> pointLine(new CATSchema_Line());
    boost::intrusive_ptr<CATSchema_PCircle> noCircle(new CATSchema_PCircle());
    const struct
    {
        CATSchema_Entity* entity;
        const char* text;
    } cases[] = {
        {flatCone.get(), "Failed to convert surface"},   {negativeSphere.get(), "Failed to convert surface"},
        {nanPlane.get(), "Failed to convert surface"},   {unscaledPlane.get(), "Failed to convert surface"},
        {thinCylinder.get(), "Failed to convert surface"}, {pointLine.get(), "Failed to convert curve"},
        {noCircle.get(), "Failed to convert curve"},
    };
    for (const auto& row : cases) {
        const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(1e-3);
        Handle(Standard_Transient) result;
        EXPECT_FALSE(PasteAlone(generator, row.entity, result)) << row.entity->ClassName();
        EXPECT_TRUE(result.IsNull());
        ASSERT_EQ(generator.Impl()->Messages().size(), 1u) << row.entity->ClassName();
        EXPECT_EQ(generator.Impl()->Messages()[0].Entity, row.entity);
        EXPECT_EQ(Failures(generator)[0], row.text);
    }

    // OpenCASCADE refuses an ellipse whose first radius is below its second.
    boost::intrusive_ptr<CATSchema_Ellipse> ellipse(new CATSchema_Ellipse());
    ellipse->position.first = {1, 0, 0};
    ellipse->position.second = {0, 1, 0};
    ellipse->firstRadius = 1.0;
    ellipse->secondRadius = 2.0;
    const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(1e-3);
    Handle(Standard_Transient) result;
    EXPECT_FALSE(PasteAlone(generator, ellipse.get(), result));
    ASSERT_EQ(generator.Impl()->Messages().size(), 1u);
    EXPECT_EQ(Failures(generator)[0].rfind("Failed to convert entity: ", 0), 0u) << Failures(generator)[0];
}

// A face whose surface cannot be built is left out of its shell, and the
// body still yields its compound with the other faces.
TEST(CATG_BRep, ABrokenSurfaceCostsItsFaceOnly)
{
    CgmBRepBuilder builder;
    const std::uint64_t body = CATTest_BRepFixtures::AddBox(builder, 40.0, 30.0, 20.0);
    auto decoded = builder.Decode();
    // The first entity is the bottom plane.
    static_cast<CATSchema_Plane&>(*decoded.at(1)).firstAxis = {std::nan(""), 0.0, 0.0};
    const PastedBody pasted = PasteBody(decoded.at(body));
    ASSERT_FALSE(pasted.raw.IsNull());
    EXPECT_EQ(Count(pasted.raw, TopAbs_FACE), 5);
    EXPECT_NE(std::find(pasted.failures.begin(), pasted.failures.end(), "Failed to convert surface"),
              pasted.failures.end());
    EXPECT_NE(std::find(pasted.failures.begin(), pasted.failures.end(), "CATIA Shell linked object conversion failed"),
              pasted.failures.end());
}

// A vertex without any point that can be evaluated fails, and so does its
// edge: both vertices are still tried.
TEST(CATG_TopologyDrivers, AVertexFailureFailsItsEdge)
{
    boost::intrusive_ptr<CATSchema_MacroPoint> point(new CATSchema_MacroPoint());
    boost::intrusive_ptr<CATSchema_Vertex> vertex(new CATSchema_Vertex());
    vertex->LinkedEntities() = {point.get()};
    boost::intrusive_ptr<CATSchema_Edge> edge(new CATSchema_Edge());
    edge->LinkedEntities() = {vertex.get(), vertex.get()};
    const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(1e-3);
    Handle(Standard_Transient) result;
    EXPECT_FALSE(PasteAlone(generator, edge.get(), result));
    EXPECT_EQ(Failures(generator),
              (std::vector<std::string>{"Failed to convert vertex", "Failed to convert point", "Failed to convert point",
                                        "Failed to convert edge"}));

    // An edge with one vertex link fails too; a lump without links fails on
    // itself; an empty body is an empty compound.
    boost::intrusive_ptr<CATSchema_Edge> halfEdge(new CATSchema_Edge());
    boost::intrusive_ptr<CATSchema_Lump> lump(new CATSchema_Lump());
    boost::intrusive_ptr<CATSchema_Body> body(new CATSchema_Body());
    const Base_GeneratorV2 other = CATG_GeneratorBuilder::Build(1e-3);
    EXPECT_FALSE(PasteAlone(other, halfEdge.get(), result));
    EXPECT_FALSE(PasteAlone(other, lump.get(), result));
    Handle(Standard_Transient) compound;
    ASSERT_TRUE(PasteAlone(other, body.get(), compound));
    EXPECT_EQ(CATG_ShapeOf(compound).ShapeType(), TopAbs_COMPOUND);
    EXPECT_EQ(Failures(other), (std::vector<std::string>{"Failed to convert edge",
                                                         "CATIA Body linked object conversion failed"}));
}

} // namespace
} // namespace ferrox::internal

namespace ferrox::internal {
namespace {

// Two bodies of one geometry stream, read by the stream reader at the
// legacy and the current layout, each pasted through its own generator.
TEST(CATG_BRep, TwoBodiesOfOneStreamRebuildIndependently)
{
    const struct
    {
        int version;
        std::uint64_t flags;
        int legacy;
        const char* name;
    } streams[] = {{1112, 0, 2, "  V5R17-JMC:052006"},
                   {1718, test::CATTest_CGMWriter::CurrentFlags, 0, test::CATTest_CGMWriter::CurrentName}};
    for (const auto& stream : streams) {
        SCOPED_TRACE(stream.name);
        CgmBRepBuilder builder;
        builder.writer.version = stream.version;
        builder.writer.flags = stream.flags;
        builder.writer.legacyFormat = stream.legacy;
        const std::uint64_t cylinder = CATTest_BRepFixtures::AddCylinder(builder, 10.0, 20.0);
        const std::uint64_t box = CATTest_BRepFixtures::AddBox(builder, 40.0, 30.0, 20.0);
        test::CATTest_CGMWriter writer = builder.Stream();
        writer.name = stream.name;
        const auto bytes = writer.Write();
        CATBase_PartModel model(nullptr);
        CATBase_WarningCollector warnings;
        CATRM_CGMStreamReader::Read(bytes, model, ferrox::Base_ProgressStatus());
        EXPECT_TRUE(warnings.Warnings().empty()) << warnings.Warnings().front();
        const struct
        {
            std::uint64_t id;
            double volume, area;
        } bodies[] = {{cylinder, 2000.0 * M_PI, 600.0 * M_PI}, {box, 24000.0, 5200.0}};
        for (const auto& body : bodies) {
            CATSchema_Entity* entity = model.Find(body.id);
            ASSERT_NE(entity, nullptr);
            const PastedBody pasted = PasteBody(CATSchema_EntityHandle(entity));
            ASSERT_FALSE(pasted.fixed.IsNull());
            EXPECT_TRUE(pasted.failures.empty()) << pasted.failures.front();
            EXPECT_TRUE(BRepCheck_Analyzer(pasted.fixed).IsValid());
            EXPECT_EQ(FreeEdges(pasted.fixed), 0);
            EXPECT_NEAR(Volume(pasted.fixed), body.volume, body.volume * 1e-6);
            EXPECT_NEAR(Area(pasted.fixed), body.area, body.area * 1e-6);
        }
    }
}

} // namespace
} // namespace ferrox::internal

namespace ferrox::internal {
namespace {

// The cylinder's surfaces written as linear transformations of themselves:
// a mirror moves them rigidly, a scale gives their B-spline images.
TEST(CATG_BRep, TransformedCylinderRebuilds)
{
    CATSchema_MathTransformation mirror;
    mirror.matrix[8] = -1.0;
    mirror.translation = {5.0, 0.0, 0.0};
    CATSchema_MathTransformation scale;
    for (int i : {0, 4, 8}) {
        scale.matrix[i] = 1.5;
    }
    const struct
    {
        const char* name;
        const CATSchema_MathTransformation* transformation;
        double factor;
    } cases[] = {{"mirror", &mirror, 1.0}, {"scale", &scale, 1.5}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        CgmBRepBuilder builder;
        const std::uint64_t body = CATTest_BRepFixtures::AddCylinder(builder, 10.0, 20.0, row.transformation);
        const auto decoded = builder.Decode();
        const PastedBody pasted = PasteBody(decoded.at(body));
        ASSERT_FALSE(pasted.fixed.IsNull());
        EXPECT_TRUE(pasted.failures.empty()) << pasted.failures.front();
        EXPECT_EQ(Count(pasted.fixed, TopAbs_FACE), 3);
        EXPECT_TRUE(BRepCheck_Analyzer(pasted.fixed).IsValid());
        EXPECT_EQ(FreeEdges(pasted.fixed), 0);
        const double volume = 2000.0 * M_PI * std::pow(row.factor, 3);
        const double area = 600.0 * M_PI * std::pow(row.factor, 2);
        EXPECT_NEAR(Volume(pasted.fixed), volume, volume * 1e-6);
        EXPECT_NEAR(Area(pasted.fixed), area, area * 1e-6);
    }
}

} // namespace
} // namespace ferrox::internal

namespace ferrox::internal {
namespace {

Handle(BaseGGeom_MDSurface) SurfaceOf(const Base_GeneratorV2& generator, CATSchema_Entity* entity)
{
    Handle(Standard_Transient) result;
    PasteAlone(generator, entity, result);
    return Handle(BaseGGeom_MDSurface)::DownCast(result);
}

// Parameter maps as the surfaces give them: the revolution's (v, k u + c)
// with its reversed flag, no map for k = 0; the sphere's scales; the
// blends' support shared, a chamfer without support refused.
TEST(CATG_GeometryDrivers, ParameterMapsAndSupports)
{
    boost::intrusive_ptr<CATSchema_Line> profile(new CATSchema_Line());
    profile->origin = {10.0, 0.0, 0.0};
    profile->direction = {0.0, 0.0, 1.0};
    for (const double k : {1.0, -1.0, 0.0}) {
        boost::intrusive_ptr<CATSchema_RevolutionSurface> revolution(new CATSchema_RevolutionSurface());
        revolution->position.third = {0.0, 0.0, 1.0};
        revolution->reparametrisationFactor = k;
        revolution->reparametrisationOffset = 2.0;
        revolution->uScaleDivisor = 1.0;
        revolution->LinkedEntities() = {profile.get()};
        const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(1e-3);
        const auto made = SurfaceOf(generator, revolution.get());
        if (k == 0.0) {
            EXPECT_TRUE(made.IsNull());
            EXPECT_EQ(Failures(generator), std::vector<std::string>{"Failed to convert surface"});
            continue;
        }
        ASSERT_FALSE(made.IsNull());
        EXPECT_EQ(made->IsReversed(), k > 0.0);
        const gp_Pnt2d mapped = made->Transformer().Transform(3.0, 0.5);
        EXPECT_NEAR(mapped.X(), 0.5, 1e-12);
        EXPECT_NEAR(mapped.Y(), k * 3.0 + 2.0, 1e-12);
        // The point at the file's (u, v) = (3, 0.5): the profile at 3 k + 2,
        // turned by 0.5 about Z.
        const gp_Pnt point = made->Surface().Surface()->Value(mapped.X(), mapped.Y());
        EXPECT_NEAR(std::hypot(point.X(), point.Y()), 10.0, 1e-12);
        EXPECT_NEAR(point.Z(), k * 3.0 + 2.0, 1e-12);
    }

    boost::intrusive_ptr<CATSchema_Sphere> sphere(new CATSchema_Sphere());
    sphere->position.first = {1, 0, 0};
    sphere->position.second = {0, 1, 0};
    sphere->position.third = {0, 0, 1};
    sphere->radius = 2.0;
    boost::intrusive_ptr<CATSchema_FilletSurface> fillet(new CATSchema_FilletSurface());
    fillet->LinkedEntities() = {sphere.get()};
    boost::intrusive_ptr<CATSchema_DraftSurface> draft(new CATSchema_DraftSurface());
    draft->LinkedEntities() = {nullptr, sphere.get()};
    boost::intrusive_ptr<CATSchema_ChamferSurface> chamfer(new CATSchema_ChamferSurface());
    const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(1e-3);
    const auto round = SurfaceOf(generator, sphere.get());
    ASSERT_FALSE(round.IsNull());
    EXPECT_EQ(round->UScale(), 0.5);
    EXPECT_EQ(round->VScale(), 0.5);
    EXPECT_EQ(SurfaceOf(generator, fillet.get()), round);
    EXPECT_EQ(SurfaceOf(generator, draft.get()), round);
    EXPECT_TRUE(SurfaceOf(generator, chamfer.get()).IsNull());
    ASSERT_EQ(generator.Impl()->Messages().size(), 1u);
    EXPECT_EQ(generator.Impl()->Messages()[0].Entity, nullptr);
    EXPECT_EQ(Failures(generator)[0], "Failed to convert surface");
}

// A map that is no similarity gives the B-spline image of the basis
// trimmed to its box; its points are the basis's points mapped.
TEST(CATG_GeometryDrivers, AGeneralLinearMapTrimsAndTransforms)
{
    boost::intrusive_ptr<CATSchema_Plane> plane(new CATSchema_Plane());
    plane->firstAxis = {1, 0, 0};
    plane->secondAxis = {0, 1, 0};
    plane->uScale = plane->vScale = 1.0;
    plane->limits = {0.0, 4.0, 0.0, 3.0};
    boost::intrusive_ptr<CATSchema_LinearTransfoSurface> stretched(new CATSchema_LinearTransfoSurface());
    stretched->transformation.matrix[0] = 2.0;
    stretched->transformation.translation = {0.0, 0.0, 1.0};
    stretched->LinkedEntities() = {plane.get()};
    const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(1e-3);
    const auto made = SurfaceOf(generator, stretched.get());
    ASSERT_FALSE(made.IsNull());
    double u1 = 0, u2 = 0, v1 = 0, v2 = 0;
    made->Surface().Surface()->Bounds(u1, u2, v1, v2);
    EXPECT_FALSE(Precision::IsInfinite(u2));
    const gp_Pnt corner = made->Surface().Surface()->Value(u2, v2);
    EXPECT_NEAR(corner.Distance(gp_Pnt(8.0, 3.0, 1.0)), 0.0, 1e-9);
    EXPECT_TRUE(generator.Impl()->Messages().empty());

    // A basis box with no width or with an end that is no number cannot be
    // trimmed to (OpenCASCADE recursed on it until the stack ran out): the
    // surface fails with its message.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const CATSchema_SurLimits limits : {CATSchema_SurLimits{0.0, 4.0, 3.0, 3.0},
                                             CATSchema_SurLimits{0.0, nan, 0.0, 3.0},
                                             CATSchema_SurLimits{-INFINITY, 4.0, 0.0, 3.0}}) {
        plane->limits = limits;
        const Base_GeneratorV2 other = CATG_GeneratorBuilder::Build(1e-3);
        EXPECT_TRUE(SurfaceOf(other, stretched.get()).IsNull());
        EXPECT_EQ(Failures(other), std::vector<std::string>{"Failed to convert surface"});
    }
}

} // namespace
} // namespace ferrox::internal

namespace ferrox::internal {
namespace {

// Runs the work on a thread of the given stack size.
void RunOnStack(std::size_t bytes, const std::function<void()>& work)
{
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes), 0);
    pthread_t thread;
    auto body = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, body, const_cast<std::function<void()>*>(&work)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// A chain of 10,000 transformed surfaces, each over the next, stops at the
// generator's depth limit with its message instead of overflowing the stack,
// also on a thread of the 8 MiB stack the conversion add-on's workers get
// (libuv's thread pool).
TEST(CATG_GeometryDrivers, ADeepChainOfSurfacesStopsAtTheDepthLimit)
{
    boost::intrusive_ptr<CATSchema_Plane> plane(new CATSchema_Plane());
    plane->firstAxis = {1, 0, 0};
    plane->secondAxis = {0, 1, 0};
    plane->uScale = plane->vScale = 1.0;
    std::vector<boost::intrusive_ptr<CATSchema_LinearTransfoSurface>> chain(10000);
    for (std::size_t i = chain.size(); i-- > 0;) {
        chain[i] = new CATSchema_LinearTransfoSurface();
        chain[i]->LinkedEntities() = {i + 1 < chain.size() ? static_cast<CATSchema_Entity*>(chain[i + 1].get())
                                                           : plane.get()};
    }
    const auto paste = [&] {
        const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(1e-3);
        EXPECT_TRUE(SurfaceOf(generator, chain.front().get()).IsNull());
        const auto texts = Failures(generator);
        EXPECT_NE(std::find(texts.begin(), texts.end(), "entity graph deeper than 1000 levels"), texts.end());
    };
    paste();
    RunOnStack(std::size_t(8) << 20, paste);
}

} // namespace
} // namespace ferrox::internal

namespace ferrox::internal {
namespace {

// Edges whose ends carry no parameter on their curves get them from their
// vertices, put on the face's surface and then onto the p-curve.
TEST(CATG_BRep, MissingEndParametersAreFoundFromTheVertices)
{
    CgmBRepBuilder builder;
    const std::uint64_t body = CATTest_BRepFixtures::AddBox(builder, 40.0, 30.0, 20.0);
    auto decoded = builder.Decode();
    int stripped = 0;
    for (auto& [id, entity] : decoded) {
        if (dynamic_cast<CATSchema_Edge*>(entity.get()) != nullptr && stripped < 3) {
            // Keep the edge curve and the two vertices, drop the ends.
            entity->LinkedEntities().resize(3);
            ++stripped;
        }
    }
    ASSERT_EQ(stripped, 3);
    const PastedBody pasted = PasteBody(decoded.at(body));
    ASSERT_FALSE(pasted.fixed.IsNull());
    EXPECT_TRUE(pasted.failures.empty()) << pasted.failures.front();
    EXPECT_TRUE(BRepCheck_Analyzer(pasted.fixed).IsValid());
    EXPECT_NEAR(Volume(pasted.fixed), 24000.0, 24000.0 * 1e-6);
}

// The two p-lines of an edge may run over ranges of their own: the box with
// every second p-line shifted by 4 along its parameter (its map to the edge
// curve shifted with it, as files hold them). Each p-curve of an edge uses
// the range of the edge's curve of space, and the repaired solid is valid
// with the box's volume; before, the second face kept its own range and the
// repair left the edge's p-curve outside it.
TEST(CATG_BRep, PCurvesParametrisedApartShareTheEdgesRange)
{
    constexpr double shift = 4.0;
    CgmBRepBuilder builder;
    const std::uint64_t body = CATTest_BRepFixtures::AddBox(builder, 40.0, 30.0, 20.0);
    auto decoded = builder.Decode();
    int shifted = 0;
    for (auto& [id, entity] : decoded) {
        auto* curve = dynamic_cast<CATSchema_IntCurve*>(entity.get());
        if (curve == nullptr || curve->LinkedEntities().size() < 2 || curve->maps.empty()) {
            continue;
        }
        auto* line = dynamic_cast<CATSchema_PLine*>(curve->LinkedEntities()[1]);
        auto* map = dynamic_cast<CATSchema_LinearMapX*>(curve->maps[0].get());
        ASSERT_NE(line, nullptr);
        ASSERT_NE(map, nullptr);
        line->origin.u -= shift * line->direction.u;
        line->origin.v -= shift * line->direction.v;
        line->startParam += shift;
        line->endParam += shift;
        map->rangeBFirst += shift;
        map->rangeBSecond += shift;
        map->offset -= map->factor * shift;
        ++shifted;
    }
    ASSERT_EQ(shifted, 12);
    // The ranges as the drivers leave them (the repair changes the edges in
    // place).
    const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(1e-3);
    Base_GDriverContext context(generator);
    boost::intrusive_ptr<Base_Binder> binder;
    Handle(Standard_Transient) result;
    ASSERT_TRUE(generator.Impl()->Paste(Base_HandledEntity(decoded.at(body).get()), result, binder, context, false));
    const TopoDS_Shape raw = CATG_ShapeOf(result);
    ASSERT_FALSE(raw.IsNull());
    for (TopExp_Explorer faces(raw, TopAbs_FACE); faces.More(); faces.Next()) {
        const TopoDS_Face& face = TopoDS::Face(faces.Current());
        for (TopExp_Explorer edges(face, TopAbs_EDGE); edges.More(); edges.Next()) {
            const TopoDS_Edge& edge = TopoDS::Edge(edges.Current());
            double first = 0.0, last = 0.0, onFace0 = 0.0, onFace1 = 0.0;
            ASSERT_FALSE(BRep_Tool::Curve(edge, first, last).IsNull());
            BRep_Tool::Range(edge, face, onFace0, onFace1);
            EXPECT_NEAR(onFace0, first, 1e-9);
            EXPECT_NEAR(onFace1, last, 1e-9);
        }
    }
    const TopoDS_Shape fixed = Algo_Shape::FixShape(raw, 1e-3, nullptr);
    EXPECT_TRUE(BRepCheck_Analyzer(fixed).IsValid());
    EXPECT_NEAR(Volume(fixed), 24000.0, 24000.0 * 1e-6);
}

} // namespace
} // namespace ferrox::internal

#include <Geom_OffsetSurface.hxx>
#include <Geom_Plane.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Reader.hxx>
#include <STEPControl_Writer.hxx>

#include "testsupport/CATTest_TempFile.h"

namespace ferrox::internal {
namespace {

// The shape written as STEP and read back by OpenCASCADE; null when either
// fails.
TopoDS_Shape StepRoundTrip(const TopoDS_Shape& shape)
{
    const test::CATTest_TempFile file({}, "shape.step");
    STEPControl_Writer writer;
    if (writer.Transfer(shape, STEPControl_AsIs) != IFSelect_RetDone ||
        writer.Write(file.Path().c_str()) != IFSelect_RetDone) {
        return {};
    }
    STEPControl_Reader reader;
    if (reader.ReadFile(file.Path().c_str()) != IFSelect_RetDone || reader.TransferRoots() == 0) {
        return {};
    }
    return reader.OneShape();
}

// Valid, closed, with the volume and area, also after a STEP round trip
// unless step is false.
void ExpectSolid(const TopoDS_Shape& shape, int faces, double volume, double area, bool step = true)
{
    EXPECT_EQ(Count(shape, TopAbs_FACE), faces);
    std::vector<TopoDS_Shape> shapes{shape};
    if (step) {
        shapes.push_back(StepRoundTrip(shape));
    }
    for (const TopoDS_Shape& checked : shapes) {
        ASSERT_FALSE(checked.IsNull());
        EXPECT_TRUE(BRepCheck_Analyzer(checked).IsValid());
        EXPECT_EQ(FreeEdges(checked), 0);
        EXPECT_NEAR(Volume(checked), volume, volume * 1e-6);
        EXPECT_NEAR(Area(checked), area, area * 1e-6);
    }
}

// Boxes whose faces lie on swept or offset surfaces rebuild into the same
// valid closed solid: two side faces on a sweep and a sweep-segment surface
// over their planes; the top face of a slab on a procedural offset of 2 over
// one of 3 over a plane 5 below it, which becomes one offset of 5 over that
// plane.
TEST(CATG_BRep, BoxesOnSweptAndOffsetSurfacesRebuild)
{
    using Hook = CATTest_BRepFixtures::SurfaceHook;
    const Hook swept = [](CgmBRepBuilder& builder, int face, std::uint64_t plane) -> std::uint64_t {
        if (face == 2) {
            builder.Add<CATSchema_SweepSurface>({plane});
            return builder.LastId();
        }
        if (face == 3) {
            builder.Add<CATSchema_SweepSegmentSurface>({plane});
            return builder.LastId();
        }
        return plane;
    };
    const Hook offset = [](CgmBRepBuilder& builder, int face, std::uint64_t plane) -> std::uint64_t {
        if (face != 1) {
            return plane;
        }
        static_cast<CATSchema_Plane&>(builder.Edit(plane)).origin.z -= 5.0;
        builder.Add<CATSchema_ProcOffsetSurface>({plane}).offset = 3.0;
        builder.Add<CATSchema_ProcOffsetSurface>({builder.LastId()}).offset = 2.0;
        return builder.LastId();
    };
    const struct
    {
        const char* name;
        const Hook* hook;
        int offsetFaces;
    } cases[] = {{"swept", &swept, 0}, {"offset", &offset, 1}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        CgmBRepBuilder builder;
        const std::uint64_t body = CATTest_BRepFixtures::AddBox(builder, 40.0, 30.0, 20.0, *row.hook);
        const PastedBody pasted = PasteBody(builder.Decode().at(body));
        ASSERT_FALSE(pasted.fixed.IsNull());
        EXPECT_TRUE(pasted.failures.empty()) << pasted.failures.front();
        ExpectSolid(pasted.fixed, 6, 24000.0, 5200.0);
        int offsets = 0;
        for (TopExp_Explorer faces(pasted.fixed, TopAbs_FACE); faces.More(); faces.Next()) {
            const auto surface = Handle(Geom_OffsetSurface)::DownCast(BRep_Tool::Surface(TopoDS::Face(faces.Current())));
            if (!surface.IsNull()) {
                ++offsets;
                EXPECT_EQ(surface->Offset(), 5.0);
                EXPECT_TRUE(surface->BasisSurface()->IsKind(STANDARD_TYPE(Geom_Plane)));
            }
        }
        EXPECT_EQ(offsets, row.offsetFaces);
    }
}

} // namespace
} // namespace ferrox::internal

namespace ferrox::internal {
namespace {

// The tube of radii 10 and 8 and height 20: its inner face lies on an offset
// whose second surface is the outer face's revolution, directly or through a
// nested offset of 1; both give the exact offset surface at radius 8.
TEST(CATG_BRep, ATubeWithItsInnerFaceOnAnOffsetOfARevolutionRebuilds)
{
    for (const bool nested : {false, true}) {
        SCOPED_TRACE(nested);
        CgmBRepBuilder builder;
        const std::uint64_t body = CATTest_BRepFixtures::AddTube(builder, 10.0, 8.0, 20.0, nested);
        const PastedBody pasted = PasteBody(builder.Decode().at(body));
        ASSERT_FALSE(pasted.fixed.IsNull());
        EXPECT_TRUE(pasted.failures.empty()) << pasted.failures.front();
        ExpectSolid(pasted.fixed, 4, 720.0 * M_PI, 792.0 * M_PI);
        int offsets = 0;
        for (TopExp_Explorer faces(pasted.fixed, TopAbs_FACE); faces.More(); faces.Next()) {
            const auto surface = Handle(Geom_OffsetSurface)::DownCast(BRep_Tool::Surface(TopoDS::Face(faces.Current())));
            if (!surface.IsNull()) {
                ++offsets;
                EXPECT_EQ(surface->Offset(), -2.0);
            }
        }
        EXPECT_EQ(offsets, 1);
    }
}

} // namespace
} // namespace ferrox::internal

namespace ferrox::internal {
namespace {

// The cylinder of radius 10 and height 20 whose side is a tabulated cylinder
// over a procedural curve, the offset by 1 of a circle of radius 9.
TEST(CATG_BRep, ACylinderOverAnOffsetCurveRebuilds)
{
    const CATTest_BRepFixtures::SurfaceHook side = [](CgmBRepBuilder& builder, int, std::uint64_t) -> std::uint64_t {
        auto& circle = builder.Add<CATSchema_Circle>();
        circle.position.first = {1.0, 0.0, 0.0};
        circle.position.second = {0.0, 1.0, 0.0};
        circle.radius = 9.0;
        auto& curve = builder.Add<CATSchema_ProcCurve>({builder.LastId()});
        curve.endParam = 2.0 * M_PI;
        auto definition = std::make_unique<CATSchema_OffsetTabProfileDefinition>();
        definition->offset = 1.0;
        definition->direction = {0.0, 0.0, 1.0};
        curve.definition = std::move(definition);
        auto& tabulated = builder.Add<CATSchema_TabulatedCylinder>({builder.LastId()});
        tabulated.direction = {0.0, 0.0, 1.0};
        tabulated.vMax = 20.0;
        tabulated.reparametrisationFactor = 1.0;
        tabulated.end.local = 2.0 * M_PI;
        return builder.LastId();
    };
    CgmBRepBuilder builder;
    const std::uint64_t body = CATTest_BRepFixtures::AddCylinder(builder, 10.0, 20.0, nullptr, side);
    const PastedBody pasted = PasteBody(builder.Decode().at(body));
    ASSERT_FALSE(pasted.fixed.IsNull());
    EXPECT_TRUE(pasted.failures.empty()) << pasted.failures.front();
    // OpenCASCADE's STEP writer leaves out a face on the extrusion of an
    // offset curve, so there is no round trip here.
    ExpectSolid(pasted.fixed, 3, 2000.0 * M_PI, 600.0 * M_PI, false);
}

} // namespace
} // namespace ferrox::internal

namespace ferrox::internal {
namespace {

// A 40 x 30 x 20 box shelled to walls of 2: the cavity's six faces lie on
// offset surfaces, and the solid of two shells is valid and closed with the
// volume and area of the walls.
TEST(CATG_BRep, AShelledBoxWithItsCavityOnOffsetsRebuilds)
{
    CgmBRepBuilder builder;
    const std::uint64_t body = CATTest_BRepFixtures::AddShelledBox(builder, 40.0, 30.0, 20.0, 2.0);
    const PastedBody pasted = PasteBody(builder.Decode().at(body));
    ASSERT_FALSE(pasted.fixed.IsNull());
    EXPECT_TRUE(pasted.failures.empty()) << pasted.failures.front();
    EXPECT_EQ(Count(pasted.fixed, TopAbs_SHELL), 2);
    const double volume = 40.0 * 30.0 * 20.0 - 36.0 * 26.0 * 16.0;
    const double area = 2.0 * (40.0 * 30.0 + 40.0 * 20.0 + 30.0 * 20.0) + 2.0 * (36.0 * 26.0 + 36.0 * 16.0 + 26.0 * 16.0);
    ExpectSolid(pasted.fixed, 12, volume, area);
    int offsets = 0;
    for (TopExp_Explorer faces(pasted.fixed, TopAbs_FACE); faces.More(); faces.Next()) {
        const auto surface = Handle(Geom_OffsetSurface)::DownCast(BRep_Tool::Surface(TopoDS::Face(faces.Current())));
        if (!surface.IsNull()) {
            ++offsets;
            EXPECT_EQ(surface->Offset(), -2.0);
        }
    }
    EXPECT_EQ(offsets, 6);
}

} // namespace
} // namespace ferrox::internal
