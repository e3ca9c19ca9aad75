#include <gtest/gtest.h>

#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GC_MakeSegment.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <Geom_Plane.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopExp_Explorer.hxx>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "geometry/CATGTopo_Helper.h"
#include "geometry/CATG_Driver.h"
#include "geometry/CATG_GeneratorBuilder.h"
#include "kit/Generator/BaseGGeom_MDSurface.h"
#include "kit/Generator/Base_GDriverContext.h"
#include "kit/Generator/Base_GeneratorImplV2.h"
#include "testsupport/CATTest_BRepFixtures.h"

namespace ferrox::internal {
namespace {
namespace face_driver {

using test::CATTest_BRepFixtures;
using test::CgmBRepBuilder;

CATSchema_Entity* First(CgmBRepBuilder& builder, const char* className)
{
    for (std::uint64_t id = 1; id <= builder.LastId(); ++id) {
        if (std::strcmp(builder.Source(id).ClassName(), className) == 0) {
            return &builder.Edit(id);
        }
    }
    return nullptr;
}

Handle(Standard_Transient) Paste(const Base_GeneratorV2& generator, CATSchema_Entity* entity)
{
    Base_GDriverContext context(generator);
    boost::intrusive_ptr<Base_Binder> binder;
    Handle(Standard_Transient) result;
    EXPECT_TRUE(generator.Impl()->Paste(Base_HandledEntity(entity), result, binder, context, false))
        << entity->ClassName();
    return result;
}

// The first face on a surface takes the surface built, every later one a
// copy; a face of sense -1 is reversed.
TEST(CATGTopo_FaceDriver, LaterFacesOnASurfaceGetACopyAndSenseReverses)
{
    CgmBRepBuilder builder;
    CATTest_BRepFixtures::AddCylinder(builder, 10.0, 20.0);
    auto* first = dynamic_cast<CATSchema_Face*>(First(builder, "Face"));
    ASSERT_NE(first, nullptr);
    boost::intrusive_ptr<CATSchema_Face> second(new CATSchema_Face());
    second->LinkedEntities() = first->LinkedEntities();
    second->sense = -1;

    const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(1e-3);
    const Handle(BaseGGeom_MDSurface) surface =
        Handle(BaseGGeom_MDSurface)::DownCast(Paste(generator, first->LinkedEntities()[0]));
    ASSERT_FALSE(surface.IsNull());
    const Handle(Geom_Surface) built = surface->Surface().Surface();
    const TopoDS_Face one = TopoDS::Face(CATG_ShapeOf(Paste(generator, first)));
    const TopoDS_Face other = TopoDS::Face(CATG_ShapeOf(Paste(generator, second.get())));
    EXPECT_EQ(one.Orientation(), TopAbs_FORWARD);
    EXPECT_EQ(other.Orientation(), TopAbs_REVERSED);
    EXPECT_EQ(BRep_Tool::Surface(one), built);
    const Handle(Geom_Plane) copy = Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(other));
    ASSERT_FALSE(copy.IsNull());
    EXPECT_NE(Handle(Geom_Surface)(copy), built);
    EXPECT_TRUE(copy->Position().IsCoplanar(Handle(Geom_Plane)::DownCast(built)->Position(), 1e-12, 1e-12));
    EXPECT_EQ(surface->UseCount().load(), 2);
    EXPECT_TRUE(generator.Impl()->Messages().empty());
}

// A surface whose parameter map reverses orientation reverses every wire
// of its faces: the hemisphere's revolution with k = 1 and k = -1, whose
// maps have determinants of opposite signs.
TEST(CATGTopo_FaceDriver, TheReversedFlagReversesTheWires)
{
    std::vector<bool> flags;
    for (const double k : {1.0, -1.0}) {
        SCOPED_TRACE(k);
        CgmBRepBuilder builder;
        CATTest_BRepFixtures::AddHemisphere(builder, 10.0, k);
        CATSchema_Face* face = nullptr;
        for (std::uint64_t id = 1; id <= builder.LastId(); ++id) {
            auto* candidate = dynamic_cast<CATSchema_Face*>(&builder.Edit(id));
            if (candidate != nullptr &&
                dynamic_cast<const CATSchema_RevolutionSurface*>(candidate->LinkedEntities()[0]) != nullptr) {
                face = candidate;
            }
        }
        ASSERT_NE(face, nullptr);
        const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(1e-3);
        const Handle(BaseGGeom_MDSurface) surface =
            Handle(BaseGGeom_MDSurface)::DownCast(Paste(generator, face->LinkedEntities()[0]));
        ASSERT_FALSE(surface.IsNull());
        flags.push_back(surface->IsReversed());
        const TopoDS_Shape made = CATG_ShapeOf(Paste(generator, face));
        int wires = 0;
        for (TopoDS_Iterator it(made, false, false); it.More(); it.Next(), ++wires) {
            EXPECT_EQ(it.Value().Orientation(), surface->IsReversed() ? TopAbs_REVERSED : TopAbs_FORWARD);
        }
        EXPECT_EQ(wires, 1);
    }
    EXPECT_NE(flags[0], flags[1]);
}

// The curve of space of an edge with only its p-curve is approximated and
// kept when it lies within 0.001; an edge whose tolerance is already 0.002
// gets none, and an edge that has one (from a neighbouring face) keeps it.
TEST(CATGTopo_FaceDriver, CurvesOfSpaceForEdges)
{
    const Handle(Geom_Surface) plane = new Geom_Plane(gp_Pnt(0, 0, 5), gp_Dir(0, 0, 1));
    const auto edgeOnPlane = [&](double tolerance) {
        BRep_Builder builder;
        TopoDS_Edge edge;
        builder.MakeEdge(edge);
        const Handle(Geom2d_Curve) line = new Geom2d_Line(gp_Pnt2d(1, 1), gp_Dir2d(0.6, 0.8));
        builder.UpdateEdge(edge, new Geom2d_TrimmedCurve(line, 0.0, 10.0), plane, TopLoc_Location(), tolerance);
        builder.Range(edge, plane, TopLoc_Location(), 0.0, 10.0);
        return edge;
    };
    double first = 0.0;
    double last = 0.0;
    const TopoDS_Edge close = edgeOnPlane(1e-7);
    CATGTopo_Helper::Make3dCurveForEdge(close, plane);
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(close, first, last);
    ASSERT_FALSE(curve.IsNull());
    EXPECT_NEAR(first, 0.0, 1e-12);
    EXPECT_NEAR(last, 10.0, 1e-12);
    EXPECT_LT(curve->Value(10.0).Distance(gp_Pnt(7, 9, 5)), 1e-5);

    const TopoDS_Edge loose = edgeOnPlane(0.002);
    CATGTopo_Helper::Make3dCurveForEdge(loose, plane);
    EXPECT_TRUE(BRep_Tool::Curve(loose, first, last).IsNull());

    const TopoDS_Edge shared = edgeOnPlane(1e-7);
    const Handle(Geom_Curve) given = GC_MakeSegment(gp_Pnt(1, 1, 5), gp_Pnt(7, 9, 5)).Value();
    BRep_Builder().UpdateEdge(shared, given, 1e-7);
    CATGTopo_Helper::Make3dCurveForEdge(shared, plane);
    EXPECT_EQ(BRep_Tool::Curve(shared, first, last), given);
}


// Garbled numbers that would make OpenCASCADE walk for minutes or overflow
// at every point cost the faces of their edges, with their messages: an
// edge end whose parameter winds the bottom circle 10^13 times round (the
// p-circle on the plane runs more than once, the p-line winds round the
// cylinder), and a seam whose p-line lies 1e300 away in the cylinder's
// parameters (its points there are no vertex position either).
TEST(CATGTopo_FaceDriver, ParametersFarOutsideTheSurfaceAreRefused)
{
    const struct
    {
        const char* name;
        std::function<void(CgmBRepBuilder&)> garble;
        int faces, pcurves;
    } rows[] = {
        {"10^13 turns",
         [](CgmBRepBuilder& builder) {
             // The bottom circle's end, the second point on edge curves.
             int seen = 0;
             for (std::uint64_t id = 1; id <= builder.LastId(); ++id) {
                 if (auto* point = dynamic_cast<CATSchema_PointOnEdgeCurve*>(&builder.Edit(id)); point && ++seen == 2) {
                     point->parameters[0].local = 2.0 * M_PI * 1e13;
                 }
             }
         },
         1, 2},
        {"seam 1e300 away",
         [](CgmBRepBuilder& builder) {
             // The seam's use up the cylinder, the p-line starting at u = 2 pi.
             for (std::uint64_t id = 1; id <= builder.LastId(); ++id) {
                 if (auto* line = dynamic_cast<CATSchema_PLine*>(&builder.Edit(id)); line && line->origin.u > 6.0) {
                     line->origin.v = -1e300;
                 }
             }
         },
         2, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CgmBRepBuilder builder;
        const std::uint64_t body = CATTest_BRepFixtures::AddCylinder(builder, 10.0, 20.0);
        row.garble(builder);
        const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(1e-3);
        const TopoDS_Shape shape = CATG_ShapeOf(Paste(generator, &builder.Edit(body)));
        int faces = 0;
        for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) {
            ++faces;
        }
        EXPECT_EQ(faces, row.faces);
        std::vector<std::string> texts;
        for (const auto& message : generator.Impl()->Messages()) {
            texts.push_back(message.Text.ToUTF8().String());
        }
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "Failed to convert pcurve"), row.pcurves);
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "Failed to convert face"), 3 - row.faces);
    }
}

} // namespace face_driver
} // namespace
} // namespace ferrox::internal
