#include <gtest/gtest.h>

#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom2dAPI_PointsToBSpline.hxx>
#include <Geom2dAdaptor_Curve.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Plane.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <TopExp.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>

#include <cmath>
#include <ostream>

#include "geometry/CATGTopo_Helper.h"
#include "geometry/CATGTopo_IsoEdges.h"

namespace ferrox::internal {
namespace {

// Half of the top circle of a cylinder of radius 5 (axis Z), shared with the
// plane z = 2, as the file gives such an edge: on the cylinder a straight
// segment of the parameters run over the arc length, on the plane a
// polynomial through points of the circle, and a curve of space approximated
// from the first.
struct IsoCase
{
    const char* name;
    bool backwards;    // the segment runs from u = pi to u = 0
    double rise;       // of v along the segment: not 0 makes it a helix
    double tolerance;  // of the edge and its vertices
    bool exact;        // the curves the edge should end with
};

void PrintTo(const IsoCase& c, std::ostream* out)
{
    *out << c.name;
}

struct CapEdge
{
    TopoDS_Compound faces;
    TopoDS_Edge edge;
    TopoDS_Face cylinder;
    TopoDS_Face plane;
};

CapEdge MakeCapEdge(const IsoCase& c)
{
    const double radius = 5.0;
    const double length = radius * M_PI;
    const Handle(Geom_CylindricalSurface) cylinder = new Geom_CylindricalSurface(gp_Ax3(gp::XOY()), radius);
    const Handle(Geom_Plane) plane = new Geom_Plane(gp_Ax3(gp_Pnt(0, 0, 2), gp::DZ()));
    const double u0 = c.backwards ? M_PI : 0.0;
    const double u1 = c.backwards ? 0.0 : M_PI;

    TColgp_Array1OfPnt2d segment(1, 2);
    segment(1) = gp_Pnt2d(u0, 2.0);
    segment(2) = gp_Pnt2d(u1, 2.0 + c.rise);
    TColStd_Array1OfReal knots(1, 2);
    knots(1) = 0.0;
    knots(2) = length;
    TColStd_Array1OfInteger multiplicities(1, 2);
    multiplicities.Init(2);
    const Handle(Geom2d_BSplineCurve) onCylinder = new Geom2d_BSplineCurve(segment, knots, multiplicities, 1);

    TColgp_Array1OfPnt2d points(1, 9);
    for (int k = 0; k < 9; ++k) {
        const double u = u0 + (u1 - u0) * k / 8.0;
        points(k + 1) = gp_Pnt2d(radius * std::cos(u), radius * std::sin(u));
    }
    const Handle(Geom2d_BSplineCurve) onPlane = Geom2dAPI_PointsToBSpline(points, 3, 5, GeomAbs_C2, 1e-6).Curve();
    TColStd_Array1OfReal planeKnots(1, onPlane->NbKnots());
    onPlane->Knots(planeKnots);
    BSplCLib::Reparametrize(0.0, length, planeKnots);
    onPlane->SetKnots(planeKnots);

    CapEdge made;
    BRep_Builder builder;
    builder.MakeFace(made.cylinder, cylinder, c.tolerance);
    builder.MakeFace(made.plane, plane, c.tolerance);
    TopoDS_Vertex start;
    TopoDS_Vertex end;
    builder.MakeVertex(start, cylinder->Value(u0, 2.0), c.tolerance);
    builder.MakeVertex(end, cylinder->Value(u1, 2.0 + c.rise), c.tolerance);
    builder.MakeEdge(made.edge);
    builder.Add(made.edge, start.Oriented(TopAbs_FORWARD));
    builder.Add(made.edge, end.Oriented(TopAbs_REVERSED));
    builder.UpdateEdge(made.edge, onCylinder, made.cylinder, c.tolerance);
    builder.UpdateEdge(made.edge, onPlane, made.plane, c.tolerance);
    builder.Range(made.edge, 0.0, length);
    for (const TopoDS_Face& face : {made.cylinder, made.plane}) {
        TopoDS_Wire wire;
        builder.MakeWire(wire);
        builder.Add(wire, made.edge);
        builder.Add(const_cast<TopoDS_Face&>(face), wire);
    }
    CATGTopo_Helper::Make3dCurveForEdge(made.edge, cylinder);
    builder.MakeCompound(made.faces);
    builder.Add(made.faces, made.cylinder);
    builder.Add(made.faces, made.plane);
    return made;
}

class CATGTopo_IsoEdges_Cases : public testing::TestWithParam<IsoCase>
{
};

TEST_P(CATGTopo_IsoEdges_Cases, AnIsoEdgeBesideAPlaneGetsTheExactCircle)
{
    const IsoCase& c = GetParam();
    CapEdge cap = MakeCapEdge(c);
    double first = 0.0;
    double last = 0.0;
    const Handle(Geom_Curve) approximated = BRep_Tool::Curve(cap.edge, first, last);
    ASSERT_FALSE(approximated.IsNull());

    EXPECT_EQ(CATGTopo_IsoEdges::MakeExact(cap.faces), c.exact ? 1 : 0);
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(cap.edge, first, last);
    if (!c.exact) {
        EXPECT_EQ(curve, approximated);
        return;
    }
    EXPECT_EQ(GeomAdaptor_Curve(curve).GetType(), GeomAbs_Circle);
    double p0 = 0.0;
    double p1 = 0.0;
    const Handle(Geom2d_Curve) onPlane = BRep_Tool::CurveOnSurface(cap.edge, cap.plane, p0, p1);
    ASSERT_FALSE(onPlane.IsNull());
    EXPECT_EQ(Geom2dAdaptor_Curve(onPlane).GetType(), GeomAbs_Circle);
    EXPECT_TRUE(BRep_Tool::SameParameter(cap.edge));
    EXPECT_TRUE(BRep_Tool::SameRange(cap.edge));
    EXPECT_NEAR(last - first, M_PI, 1e-12);
    // The curves agree point by point on their one parameter, from the
    // first vertex to the last.
    TopoDS_Vertex start;
    TopoDS_Vertex end;
    TopExp::Vertices(cap.edge, start, end);
    EXPECT_LT(curve->Value(first).Distance(BRep_Tool::Pnt(start)), 1e-12);
    EXPECT_LT(curve->Value(last).Distance(BRep_Tool::Pnt(end)), 1e-12);
    for (const TopoDS_Face& face : {cap.cylinder, cap.plane}) {
        const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
        const Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(cap.edge, face, p0, p1);
        for (int k = 0; k <= 10; ++k) {
            const double t = first + (last - first) * k / 10.0;
            const gp_Pnt2d uv = pcurve->Value(t);
            EXPECT_LT(surface->Value(uv.X(), uv.Y()).Distance(curve->Value(t)), 1e-9) << k;
        }
    }
}

const IsoCase theIsoCases[] = {
    {"Forwards", false, 0.0, 1e-3, true},
    {"Backwards", true, 0.0, 1e-3, true},
    // The polynomial on the plane lies farther from the circle than the
    // edge's tolerance: nothing is changed.
    {"TighterThanThePolynomial", false, 0.0, 1e-9, false},
    // A segment that also climbs is a helix, no iso line.
    {"Helix", false, 1.0, 1e-3, false},
};

INSTANTIATE_TEST_SUITE_P(Edges, CATGTopo_IsoEdges_Cases, testing::ValuesIn(theIsoCases),
                         [](const testing::TestParamInfo<IsoCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace ferrox::internal
