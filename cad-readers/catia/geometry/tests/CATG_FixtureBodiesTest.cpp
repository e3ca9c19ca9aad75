#include <gtest/gtest.h>

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepTools.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <GeomFill.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_BezierCurve.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Reader.hxx>
#include <STEPControl_Writer.hxx>
#include <ShapeAnalysis_FreeBounds.hxx>
#include <ShapeAnalysis_Shell.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_HShape.hxx>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/CATBase_Warnings.h"
#include "cgm/CATRM_CGMStreamReader.h"
#include "geometry/CATG_GeneratorBuilder.h"
#include "kit/Algo/Algo_Shape.h"
#include "kit/Generator/Base_GDriverContext.h"
#include "kit/Generator/Base_GeneratorImplV2.h"
#include "model/CATBase_Models.h"
#include "testsupport/CATTest_BRepFixtures.h"
#include "testsupport/CATTest_ShapeCounts.h"
#include "testsupport/CATTest_TempFile.h"

namespace ferrox::internal {
namespace {
namespace fixture_bodies {

using test::CATTest_BRepFixtures;
using test::CgmBRepBuilder;

struct Body
{
    TopoDS_Shape raw;
    TopoDS_Shape fixed;
    std::vector<std::string> failures;
};

Body Paste(const CATSchema_EntityHandle& body)
{
    const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(1e-3);
    Base_GDriverContext context(generator);
    boost::intrusive_ptr<Base_Binder> binder;
    Handle(Standard_Transient) result;
    Body pasted;
    if (generator.Impl()->Paste(Base_HandledEntity(body.get()), result, binder, context, false)) {
        pasted.raw = Handle(TopoDS_HShape)::DownCast(result)->Shape();
        pasted.fixed = Algo_Shape::FixShape(pasted.raw, 1e-3, nullptr);
    }
    for (const auto& message : generator.Impl()->Messages()) {
        if (message.Gravity == Message_Fail) {
            pasted.failures.push_back(message.Text.ToUTF8().String());
        }
    }
    return pasted;
}

using test::Count;
using test::FreeEdges;

// Whether every shell is closed and each edge is used once in each sense.
bool OrientedAndClosed(const TopoDS_Shape& shape)
{
    ShapeAnalysis_Shell shells;
    const bool misoriented = shells.CheckOrientedShells(shape, true);
    return !misoriented && !shells.HasFreeEdges();
}

// Adaptive integration: the fixed-order rule misses the rational fillet's
// volume by 1e-5 relative.
double Volume(const TopoDS_Shape& shape)
{
    GProp_GProps properties;
    BRepGProp::VolumeProperties(shape, properties, 1e-10);
    return properties.Mass();
}

double Area(const TopoDS_Shape& shape)
{
    GProp_GProps properties;
    BRepGProp::SurfaceProperties(shape, properties, 1e-10);
    return properties.Mass();
}

// The shape written by OpenCASCADE's STEP writer and read back; null when
// either fails.
TopoDS_Shape StepRoundTrip(const TopoDS_Shape& shape)
{
    const test::CATTest_TempFile file({}, "fixture.step");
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

Bnd_Box Bounds(const TopoDS_Shape& shape)
{
    Bnd_Box box;
    BRepBndLib::AddOptimal(shape, box, false, false);
    return box;
}

struct Fixture
{
    std::string name;
    std::function<std::uint64_t(CgmBRepBuilder&)> add;
    int faces, edges, vertices;
    double volume, area;
    double relative; // of volume and area
    int degenerated = 0; // edges after the fix
};

constexpr double Pi = 3.14159265358979323846;

// The filleted box 40 x 30 x 20 with r = 5 along 40.
const double FilletedVolume = 24000.0 - 40.0 * (25.0 - 25.0 * Pi / 4.0);
const double FilletedArea = 2.0 * (1200.0 + 600.0 + 800.0) - 2.0 * 5.0 * 40.0 + Pi * 5.0 * 40.0 / 2.0 -
                            2.0 * (25.0 - 25.0 * Pi / 4.0);

// The plate 40 x 40 x 10 with 2 x 2 holes of radius 3 and corners rounded
// to 5: the square less the corners' and the holes' areas, times 10.
const double PlateFace = 1600.0 - 4.0 * 25.0 * (1.0 - Pi / 4.0) - 4.0 * Pi * 9.0;
const double PlateVolume = 10.0 * PlateFace;
const double PlateArea = 2.0 * PlateFace + 10.0 * (4.0 * 30.0 + 2.0 * Pi * 5.0) + 4.0 * 2.0 * Pi * 3.0 * 10.0;

const std::vector<Fixture>& Fixtures()
{
    static const std::vector<Fixture> fixtures = {
        {"box", [](CgmBRepBuilder& b) { return CATTest_BRepFixtures::AddBox(b, 40.0, 30.0, 20.0); }, 6, 12, 8,
         24000.0, 5200.0, 1e-6},
        {"cylinder", [](CgmBRepBuilder& b) { return CATTest_BRepFixtures::AddCylinder(b, 10.0, 20.0); }, 3, 3, 2,
         2000.0 * Pi, 600.0 * Pi, 1e-6},
        {"filleted box, full sections",
         [](CgmBRepBuilder& b) { return CATTest_BRepFixtures::AddFilletedBox(b, 40.0, 30.0, 20.0, 5.0); }, 7, 15, 10,
         FilletedVolume, FilletedArea, 1e-5},
        {"filleted box, half sections",
         [](CgmBRepBuilder& b) { return CATTest_BRepFixtures::AddFilletedBox(b, 40.0, 30.0, 20.0, 5.0, true); }, 7,
         15, 10, FilletedVolume, FilletedArea, 1e-5},
        {"hemisphere, k = 1", [](CgmBRepBuilder& b) { return CATTest_BRepFixtures::AddHemisphere(b, 10.0); }, 2, 3,
         2, 2000.0 * Pi / 3.0, 300.0 * Pi, 1e-6, 1},
        {"hemisphere, k = -1", [](CgmBRepBuilder& b) { return CATTest_BRepFixtures::AddHemisphere(b, 10.0, -1.0); },
         2, 3, 2, 2000.0 * Pi / 3.0, 300.0 * Pi, 1e-6, 1},
        {"plate with 2 x 2 holes and rounded corners",
         [](CgmBRepBuilder& b) { return CATTest_BRepFixtures::AddHolePlate(b, 40.0, 10.0, 2, 20.0, 3.0, 5.0); }, 14,
         36, 24, PlateVolume, PlateArea, 1e-6},
    };
    return fixtures;
}

void ExpectMeasured(const Fixture& fixture, const Body& body)
{
    ASSERT_FALSE(body.raw.IsNull());
    EXPECT_TRUE(body.failures.empty()) << body.failures.front();
    EXPECT_EQ(Count(body.raw, TopAbs_SOLID), 1);
    EXPECT_EQ(Count(body.raw, TopAbs_FACE), fixture.faces);
    EXPECT_EQ(Count(body.raw, TopAbs_EDGE), fixture.edges);
    EXPECT_EQ(Count(body.raw, TopAbs_VERTEX), fixture.vertices);
    EXPECT_TRUE(BRepCheck_Analyzer(body.fixed).IsValid());
    EXPECT_EQ(Count(body.fixed, TopAbs_FACE), fixture.faces);
    EXPECT_EQ(FreeEdges(body.fixed), 0);
    EXPECT_TRUE(OrientedAndClosed(body.fixed));
    EXPECT_NEAR(Volume(body.fixed), fixture.volume, fixture.volume * fixture.relative);
    EXPECT_NEAR(Area(body.fixed), fixture.area, fixture.area * fixture.relative);
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(body.fixed, TopAbs_EDGE, edges);
    int degenerated = 0;
    for (int i = 1; i <= edges.Extent(); ++i) {
        degenerated += BRep_Tool::Degenerated(TopoDS::Edge(edges(i))) ? 1 : 0;
    }
    EXPECT_EQ(degenerated, fixture.degenerated);
}

// Every fixture, written at each version with and without the compact
// flags and decoded record by record, and as a whole stream read by the
// stream reader at the legacy and the current layout, rebuilds one valid
// closed solid with the counts as written and the analytic volume and area.
TEST(CATG_FixtureBodies, EveryFixtureRebuildsRecordByRecordAndThroughTheStream)
{
    for (const Fixture& fixture : Fixtures()) {
        for (int version : {1108, 1668, 1715, 1718}) {
            for (std::uint64_t flags : {std::uint64_t(0), test::CATTest_CGMWriter::CurrentFlags}) {
                if (version < 1668 && flags != 0) {
                    continue;
                }
                SCOPED_TRACE(fixture.name + " " + std::to_string(version) + " " + std::to_string(flags));
                CgmBRepBuilder builder;
                builder.writer.version = version;
                builder.writer.flags = flags;
                const std::uint64_t id = fixture.add(builder);
                const auto decoded = builder.Decode();
                for (const auto& [entityId, entity] : decoded) {
                    ASSERT_FALSE(entity->Undecoded()) << entity->ClassName() << " " << entityId;
                }
                ExpectMeasured(fixture, Paste(decoded.at(id)));
            }
        }
        const struct
        {
            int version;
            std::uint64_t flags;
            int legacy;
            const char* name;
        } streams[] = {{1112, 0, 2, "  V5R17-JMC:052006"},
                       {1718, test::CATTest_CGMWriter::CurrentFlags, 0, test::CATTest_CGMWriter::CurrentName}};
        for (const auto& stream : streams) {
            SCOPED_TRACE(fixture.name + " stream " + stream.name);
            CgmBRepBuilder builder;
            builder.writer.version = stream.version;
            builder.writer.flags = stream.flags;
            builder.writer.legacyFormat = stream.legacy;
            const std::uint64_t id = fixture.add(builder);
            test::CATTest_CGMWriter writer = builder.Stream();
            writer.name = stream.name;
            CATBase_PartModel model(nullptr);
            CATBase_WarningCollector warnings;
            CATRM_CGMStreamReader::Read(writer.Write(), model, ferrox::Base_ProgressStatus());
            EXPECT_TRUE(warnings.Warnings().empty()) << warnings.Warnings().front();
            CATSchema_Entity* entity = model.Find(id);
            ASSERT_NE(entity, nullptr);
            ExpectMeasured(fixture, Paste(CATSchema_EntityHandle(entity)));
        }
    }
}

// Each fixed fixture, written by OpenCASCADE's STEP writer and read back,
// keeps its face, edge and vertex counts, its volume and area within 1e-6
// and its bounding box within the part tolerance.
TEST(CATG_FixtureBodies, FixedFixturesSurviveAStepRoundTrip)
{
    for (const Fixture& fixture : Fixtures()) {
        SCOPED_TRACE(fixture.name);
        CgmBRepBuilder builder;
        builder.writer.flags = test::CATTest_CGMWriter::CurrentFlags;
        const std::uint64_t id = fixture.add(builder);
        const Body body = Paste(builder.Decode().at(id));
        ASSERT_FALSE(body.fixed.IsNull());
        const TopoDS_Shape back = StepRoundTrip(body.fixed);
        ASSERT_FALSE(back.IsNull());
        EXPECT_TRUE(BRepCheck_Analyzer(back).IsValid());
        EXPECT_EQ(FreeEdges(back), 0);
        for (const TopAbs_ShapeEnum type : {TopAbs_FACE, TopAbs_EDGE, TopAbs_VERTEX}) {
            EXPECT_EQ(Count(back, type), Count(body.fixed, type)) << type;
        }
        const double volume = Volume(body.fixed);
        const double area = Area(body.fixed);
        EXPECT_NEAR(Volume(back), volume, volume * 1e-6);
        EXPECT_NEAR(Area(back), area, area * 1e-6);
        double a[6], b[6];
        Bounds(body.fixed).Get(a[0], a[1], a[2], a[3], a[4], a[5]);
        Bounds(back).Get(b[0], b[1], b[2], b[3], b[4], b[5]);
        for (int k = 0; k < 6; ++k) {
            EXPECT_NEAR(b[k], a[k], 1e-3) << k;
        }
    }
}

// The NURBS lid, its surface plain or rational, written in the second NURBS
// surface layout and with compacted poles, alone and together, rebuilds
// into the valid closed box with the box's volume and area.
TEST(CATG_FixtureBodies, TheNURBSLidRebuildsInEveryPoleLayout)
{
    const Fixture box = Fixtures().front();
    const struct
    {
        int version;
        std::uint64_t flags;
    } layouts[] = {{1668, 0x40},
                   {1718, test::CATTest_CGMWriter::CurrentFlags | 0x40},
                   {1718, test::CATTest_CGMWriter::CurrentFlags | 0x200000},
                   {1718, test::CATTest_CGMWriter::CurrentFlags | 0x200040}};
    for (const auto& layout : layouts) {
        for (const double margin : {10.0, 0.0}) {
            for (const double weight : {0.0, 2.0}) {
                SCOPED_TRACE(std::to_string(layout.version) + " " + std::to_string(layout.flags) + " " +
                             std::to_string(margin) + " " + std::to_string(weight));
                CgmBRepBuilder builder;
                builder.writer.version = layout.version;
                builder.writer.flags = layout.flags;
                const std::uint64_t id = CATTest_BRepFixtures::AddNURBSLidBox(builder, margin, weight);
                const auto decoded = builder.Decode();
                const auto* lid = dynamic_cast<const CATSchema_NURBSSurface*>(decoded.at(2).get());
                ASSERT_NE(lid, nullptr);
                ASSERT_FALSE(lid->Undecoded());
                EXPECT_EQ(lid->rational, weight > 0.0);
                EXPECT_EQ(lid->compacted, (layout.flags & 0x40) != 0);
                ExpectMeasured(box, Paste(decoded.at(id)));
            }
        }
    }
}

// Boxes whose faces lie on swept and offset surfaces over flat NURBS
// surfaces: two sides on a sweep and a sweep-segment surface, each over a
// NURBS surface larger than its face; the top on an offset (2) whose first
// linked surface is a procedural offset (2) of a NURBS surface 2 below it
// and whose second is that NURBS surface, its loops' limits inside the
// NURBS surface's bounds. Each rebuilds into the valid closed box; the top
// lies on one offset of 2 over the B-spline cut to the face.
TEST(CATG_FixtureBodies, SweptAndOffsetFacesOverNURBSSurfacesRebuild)
{
    using Hook = CATTest_BRepFixtures::SurfaceHook;
    std::map<std::uint64_t, std::array<double, 2>> firstKnots;
    const Hook swept = [](CgmBRepBuilder& b, int face, std::uint64_t plane) -> std::uint64_t {
        if (face != 2 && face != 3) {
            return plane;
        }
        const std::uint64_t nurbs = CATTest_BRepFixtures::AddPlaneAsNURBS(b, plane, 5.0);
        if (face == 2) {
            b.Add<CATSchema_SweepSurface>({nurbs});
        } else {
            b.Add<CATSchema_SweepSegmentSurface>({nurbs});
        }
        return b.LastId();
    };
    const Hook offset = [&](CgmBRepBuilder& b, int face, std::uint64_t plane) -> std::uint64_t {
        if (face != 1) {
            return plane;
        }
        static_cast<CATSchema_Plane&>(b.Edit(plane)).origin.z -= 2.0;
        const std::uint64_t nurbs = CATTest_BRepFixtures::AddPlaneAsNURBS(b, plane, 5.0);
        b.Add<CATSchema_ProcOffsetSurface>({nurbs}).offset = 2.0;
        auto& surface = b.Add<CATSchema_OffsetSurface>({b.LastId(), nurbs});
        surface.offset = 2.0;
        surface.limits = {0.0, 40.0, 0.0, 30.0};
        firstKnots[b.LastId()] = {-5.0, -5.0};
        return b.LastId();
    };
    const Fixture box = Fixtures().front();
    for (const bool onOffset : {false, true}) {
        for (int version : {1108, 1718}) {
            SCOPED_TRACE(std::string(onOffset ? "offset " : "sweeps ") + std::to_string(version));
            CgmBRepBuilder builder;
            builder.writer.version = version;
            builder.writer.flags = version == 1718 ? test::CATTest_CGMWriter::CurrentFlags : 0;
            firstKnots.clear();
            const std::uint64_t id = CATTest_BRepFixtures::AddBox(builder, 40.0, 30.0, 20.0, onOffset ? offset : swept);
            if (onOffset) {
                CATTest_BRepFixtures::SetLoopLimits(builder, firstKnots);
            }
            const auto decoded = builder.Decode();
            for (const auto& [entityId, entity] : decoded) {
                ASSERT_FALSE(entity->Undecoded()) << entity->ClassName() << " " << entityId;
            }
            const Body body = Paste(decoded.at(id));
            ExpectMeasured(box, body);
            int offsets = 0;
            for (TopExp_Explorer faces(body.fixed, TopAbs_FACE); faces.More(); faces.Next()) {
                const auto surface = Handle(Geom_OffsetSurface)::DownCast(BRep_Tool::Surface(TopoDS::Face(faces.Current())));
                if (surface.IsNull()) {
                    continue;
                }
                ++offsets;
                EXPECT_EQ(surface->Offset(), 2.0);
                const auto basis = Handle(Geom_BSplineSurface)::DownCast(surface->BasisSurface());
                ASSERT_FALSE(basis.IsNull());
                double u1, u2, v1, v2;
                basis->Bounds(u1, u2, v1, v2);
                EXPECT_NEAR(u1, 0.0, 1e-9);
                EXPECT_NEAR(u2, 40.0, 1e-9);
                EXPECT_NEAR(v1, 0.0, 1e-9);
                EXPECT_NEAR(v2, 30.0, 1e-9);
            }
            EXPECT_EQ(offsets, onOffset ? 1 : 0);
        }
    }
}

// A quintic rail over [0, 1].
Handle(Geom_BezierCurve) Rail(double lift)
{
    TColgp_Array1OfPnt poles(1, 6);
    for (int k = 1; k <= 6; ++k) {
        poles(k) = gp_Pnt(4.0 * k, k % 2 == 0 ? 1.0 : -1.0, lift + 0.5 * k * k);
    }
    return new Geom_BezierCurve(poles);
}

CATTest_BRepFixtures::Rail Sampler(const Handle(Geom_Curve)& rail)
{
    return [rail](double t) {
        gp_Pnt p;
        gp_Vec d1, d2;
        rail->D2(t, p, d1, d2);
        return std::array<double, 9>{p.X(), p.Y(), p.Z(), d1.X(), d1.Y(), d1.Z(), d2.X(), d2.Y(), d2.Z()};
    };
}

// The one face of a pasted strip, which must convert without failure into
// a valid face of four edges and four vertices with the oracle's area; a
// null face otherwise.
TopoDS_Face StripFace(const Body& body, double oracleArea)
{
    if (body.fixed.IsNull()) {
        ADD_FAILURE() << "the strip did not paste";
        return {};
    }
    EXPECT_TRUE(body.failures.empty()) << body.failures.front();
    EXPECT_EQ(Count(body.fixed, TopAbs_EDGE), 4);
    EXPECT_EQ(Count(body.fixed, TopAbs_VERTEX), 4);
    EXPECT_TRUE(BRepCheck_Analyzer(body.fixed).IsValid());
    EXPECT_NEAR(Area(body.fixed), oracleArea, oracleArea * 1e-6);
    TopTools_IndexedMapOfShape faces;
    TopExp::MapShapes(body.fixed, TopAbs_FACE, faces);
    EXPECT_EQ(faces.Extent(), 1);
    return faces.Extent() == 1 ? TopoDS::Face(faces(1)) : TopoDS_Face();
}

// The strip between two quintic rails, its surface asked as stored and
// extended beyond the second rail, rebuilds at every layout into one valid
// face bounded by the rails: its area is that of the face on GeomFill's
// ruled surface of the rails, and its points along the rails and across
// lie on that surface within 1e-7.
TEST(CATG_FixtureBodies, TheRuledStripRebuildsAsAFaceBetweenItsRails)
{
    const Handle(Geom_Curve) a = Rail(0.0);
    const Handle(Geom_Curve) b = Rail(10.0);
    const Handle(Geom_Surface) oracle = GeomFill::Surface(a, b);
    const double oracleArea = Area(BRepBuilderAPI_MakeFace(oracle, 1e-7).Face());
    for (const double vMax : {2.0, 3.0}) {
        for (int version : {1108, 1718}) {
            SCOPED_TRACE(std::to_string(vMax) + " " + std::to_string(version));
            CgmBRepBuilder builder;
            builder.writer.version = version;
            builder.writer.flags = version == 1718 ? test::CATTest_CGMWriter::CurrentFlags : 0;
            const std::uint64_t id = CATTest_BRepFixtures::AddRuledStrip(builder, Sampler(a), Sampler(b), vMax);
            const TopoDS_Face face = StripFace(Paste(builder.Decode().at(id)), oracleArea);
            ASSERT_FALSE(face.IsNull());
            const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
            double u1, u2, v1, v2;
            BRepTools::UVBounds(face, u1, u2, v1, v2);
            for (int i = 0; i <= 10; ++i) {
                for (int j = 0; j <= 4; ++j) {
                    const gp_Pnt p = surface->Value(u1 + (u2 - u1) * i / 10.0, v1 + (v2 - v1) * j / 4.0);
                    EXPECT_LT(p.Distance(oracle->Value(i / 10.0, j / 4.0)), 1e-7) << i << " " << j;
                }
            }
        }
    }
}


// The strip swept by a quintic profile along Z, its face on a tabulated
// cylinder over a spline curve with second vectors, rebuilds at the legacy
// and the current layout into one valid face of four edges: the quintic
// Hermite spline reproduces the profile, so its points lie on
// OpenCASCADE's extrusion of the profile within 1e-7 and its area is that
// of the extruded face.
TEST(CATG_FixtureBodies, TheSplineProfileSweepsIntoAFaceOfItsTabulatedCylinder)
{
    const Handle(Geom_Curve) profile = Rail(0.0);
    constexpr double height = 5.0;
    const Handle(Geom_Surface) oracle = new Geom_SurfaceOfLinearExtrusion(profile, gp_Dir(0, 0, 1));
    const double oracleArea = Area(BRepBuilderAPI_MakeFace(oracle, 0.0, 1.0, 0.0, height, 1e-7).Face());
    for (int version : {1108, 1718}) {
        SCOPED_TRACE(version);
        CgmBRepBuilder builder;
        builder.writer.version = version;
        builder.writer.flags = version == 1718 ? test::CATTest_CGMWriter::CurrentFlags : 0;
        const std::uint64_t id = CATTest_BRepFixtures::AddTabulatedStrip(builder, Sampler(profile), {0, 0, 1}, height);
        const TopoDS_Face face = StripFace(Paste(builder.Decode().at(id)), oracleArea);
        ASSERT_FALSE(face.IsNull());
        const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
        double u1, u2, v1, v2;
        BRepTools::UVBounds(face, u1, u2, v1, v2);
        EXPECT_NEAR(u1, 0.0, 1e-9);
        EXPECT_NEAR(u2, 1.0, 1e-9);
        EXPECT_NEAR(v2 - v1, height, 1e-9);
        for (int i = 0; i <= 10; ++i) {
            for (int j = 0; j <= 4; ++j) {
                const gp_Pnt p = surface->Value(u1 + (u2 - u1) * i / 10.0, v1 + (v2 - v1) * j / 4.0);
                EXPECT_LT(p.Distance(oracle->Value(i / 10.0, height * j / 4.0)), 1e-7) << i << " " << j;
            }
        }
    }
}

using Function = std::unique_ptr<CATSchema_MathFunction>;

Function Polynomial(std::vector<double> coefficients)
{
    auto function = std::make_unique<CATSchema_PolynomFunctionX>();
    function->degree = static_cast<std::uint32_t>(coefficients.size() - 1);
    function->coefficients = std::move(coefficients);
    return function;
}

Function ArctanCos(double a, double b, double c, double d)
{
    auto function = std::make_unique<CATSchema_ArctanCosFunctionX>();
    function->a = a;
    function->b = b;
    function->c = c;
    function->d = d;
    return function;
}

// A kind of function the stream reader does not know: read as none.
Function Unknown()
{
    return nullptr;
}

// The id of the cylinder's p-line that the test puts a p-curve given by
// functions in place of: the bottom circle (along u at v = 0) or the seam
// going up at u = 2 pi.
std::uint64_t SideLine(CgmBRepBuilder& builder, bool seam)
{
    for (std::uint64_t id = 1; id <= builder.LastId(); ++id) {
        const auto* line = dynamic_cast<const CATSchema_PLine*>(&builder.Source(id));
        if (line == nullptr || dynamic_cast<const CATSchema_Cylinder*>(line->LinkedEntities()[0]) == nullptr) {
            continue;
        }
        if (seam ? line->direction.v == 1.0 && line->origin.u > 6.0 : line->direction.u == 1.0 && line->origin.v == 0.0) {
            return id;
        }
    }
    return 0;
}

// The cylinder of radius 10 and height 20 whose side has, in place of the
// bottom circle's p-line (u = t, v = 0 over [0, 2 pi]) or of the upward
// seam's (u = 2 pi, v = t over [0, 20]), a p-curve given by functions,
// written as its record and read back with the whole body. Every function
// of the stream is used: polynomials, an arctangent of a cosine (whose a = 0
// makes it 0) and a combination. A record whose functions cannot be read
// leaves the bottom circle's curve on the side to a projection of the
// circle and keeps the face, with the record's one message; a seam needs
// both of its curves from the file, so its face is left out.
TEST(CATGGeom_PCurveEquation, RecordsOfEveryFunctionKindPlaceTheirEdge)
{
    static constexpr double turn = 2.0 * M_PI;
    const struct
    {
        const char* name;
        bool seam;
        double start, end;
        std::function<Function()> u, v;
        int faces;
        std::vector<std::string> messages;
    } rows[] = {
        {"polynomials", false, 0.0, turn, [] { return Polynomial({0.0, 1.0}); }, [] { return Polynomial({0.0}); }, 3,
         {}},
        {"range stored from its larger end", false, turn, 0.0, [] { return Polynomial({0.0, 1.0}); },
         [] { return Polynomial({0.0}); }, 3, {}},
        {"combination and arctangent", false, 0.0, turn,
         [] {
             auto sum = std::make_unique<CATSchema_CombinationFunctionX>();
             sum->weights = {0.25, 0.75, 0.0};
             sum->functions.push_back(Polynomial({0.0, 1.0}));
             sum->functions.push_back(Polynomial({0.0, 1.0}));
             return Function(std::move(sum));
         },
         [] { return ArctanCos(0.0, 1.0, 1.0, 0.0); }, 3, {}},
        {"seam of polynomials", true, 0.0, 20.0, [] { return Polynomial({turn}); },
         [] { return Polynomial({0.0, 1.0}); }, 3, {}},
        {"unknown u function", false, 0.0, turn, Unknown, [] { return Polynomial({0.0}); }, 3,
         {"Failed to convert curve"}},
        {"empty range", false, 1.0, 1.0, [] { return Polynomial({0.0, 1.0}); }, [] { return Polynomial({0.0}); },
         3, {"Failed to convert curve"}},
        {"seam with an unknown v function", true, 0.0, 20.0, [] { return Polynomial({turn}); }, Unknown, 2,
         {"Failed to convert curve", "Failed to convert pcurve", "Failed to convert face",
          "CATIA Shell linked object conversion failed"}},
    };
    for (const std::uint16_t version : {std::uint16_t(1668), std::uint16_t(1718)}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + " at " + std::to_string(version));
            CgmBRepBuilder builder;
            builder.writer.version = version;
            const std::uint64_t body = CATTest_BRepFixtures::AddCylinder(builder, 10.0, 20.0);
            const std::uint64_t line = SideLine(builder, row.seam);
            ASSERT_NE(line, 0u);
            boost::intrusive_ptr<CATSchema_PCurveEquation> equation(new CATSchema_PCurveEquation());
            equation->startParam = row.start;
            equation->endParam = row.end;
            equation->uFunction = row.u();
            equation->vFunction = row.v();
            builder.Replace(line, equation);

            const auto decoded = builder.Decode();
            ASSERT_NE(dynamic_cast<const CATSchema_PCurveEquation*>(decoded.at(line).get()), nullptr);
            const Body pasted = Paste(decoded.at(body));
            ASSERT_FALSE(pasted.raw.IsNull());
            EXPECT_EQ(Count(pasted.raw, TopAbs_FACE), row.faces);
            EXPECT_EQ(pasted.failures, row.messages);
            if (row.faces < 3) {
                continue;
            }
            // Every edge's curve on every face meets its curve of space:
            // the bottom circle on the side at v = 0 wherever its curve came
            // from.
            for (TopExp_Explorer f(pasted.raw, TopAbs_FACE); f.More(); f.Next()) {
                const TopoDS_Face& face = TopoDS::Face(f.Current());
                const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
                for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
                    const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
                    double first = 0.0;
                    double last = 0.0;
                    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
                    double pfirst = 0.0;
                    double plast = 0.0;
                    const Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, face, pfirst, plast);
                    ASSERT_FALSE(curve.IsNull());
                    ASSERT_FALSE(pcurve.IsNull());
                    for (int k = 0; k <= 8; ++k) {
                        const double t = first + (last - first) * k / 8.0;
                        const gp_Pnt2d uv = pcurve->Value(pfirst + (plast - pfirst) * k / 8.0);
                        EXPECT_LT(surface->Value(uv.X(), uv.Y()).Distance(curve->Value(t)), 1e-3) << k;
                    }
                }
            }
            // The repaired body is the whole closed cylinder.
            EXPECT_TRUE(BRepCheck_Analyzer(pasted.fixed).IsValid());
            EXPECT_TRUE(OrientedAndClosed(pasted.fixed));
            EXPECT_NEAR(Volume(pasted.fixed), M_PI * 100.0 * 20.0, 1e-3 * M_PI * 100.0 * 20.0);
        }
    }
}

} // namespace fixture_bodies
} // namespace
} // namespace ferrox::internal
