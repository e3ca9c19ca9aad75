#include <gtest/gtest.h>

#include <Geom2d_Circle.hxx>
#include <Geom2d_Line.hxx>

#include <cmath>
#include <limits>
#include <string>

#include "geometry/CATGGeom_Helper.h"
#include "schema/CATSchema_Entities.h"

namespace ferrox::internal {
namespace {
namespace geometry_helper {

bool Same(const gp_Dir& d, double x, double y, double z)
{
    return d.XYZ().IsEqual(gp_XYZ(x, y, z), 1e-12);
}

// The three-direction placement: the third direction is the main one, the
// first made normal to it the X direction, and the Y direction follows the
// second, so that a second direction against the right-handed Y gives a
// left-handed placement. Directions that are not finite, too short or
// parallel give none.
TEST(CATGGeom_Helper, ConvertAxisWithThreeDirections)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        std::string name;
        CATSchema_MathAxis axis;
        bool converts, direct;
        double x[3], y[3];
    };
    const Case cases[] = {
        {"right-handed, first not unit", {{1, 2, 3}, {2, 0, 0}, {0, 1, 0}, {0, 0, 1}}, true, true, {1, 0, 0}, {0, 1, 0}},
        {"left-handed", {{1, 2, 3}, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}}, true, false, {1, 0, 0}, {0, -1, 0}},
        {"first made normal to the third", {{0, 0, 0}, {1, 0, 1}, {0, 1, 0}, {0, 0, 3}}, true, true, {1, 0, 0},
         {0, 1, 0}},
        {"zero third direction", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}}, false, false, {}, {}},
        {"first along the third", {{0, 0, 0}, {0, 0, 2}, {0, 1, 0}, {0, 0, 1}}, false, false, {}, {}},
        {"NaN first direction", {{0, 0, 0}, {nan, 0, 0}, {0, 1, 0}, {0, 0, 1}}, false, false, {}, {}},
        {"infinite origin", {{std::numeric_limits<double>::infinity(), 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, false,
         false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto placement = CATGGeom_Helper::ConvertAxis(c.axis);
        ASSERT_EQ(placement.has_value(), c.converts);
        if (!c.converts) {
            continue;
        }
        EXPECT_EQ(placement->Direct(), c.direct);
        EXPECT_TRUE(placement->Location().IsEqual(
            gp_Pnt(c.axis.origin.x, c.axis.origin.y, c.axis.origin.z), 1e-12));
        EXPECT_TRUE(Same(placement->Direction(), 0, 0, 1));
        EXPECT_TRUE(Same(placement->XDirection(), c.x[0], c.x[1], c.x[2]));
        EXPECT_TRUE(Same(placement->YDirection(), c.y[0], c.y[1], c.y[2]));
    }
}

// The two-direction placement is right-handed: main direction D1 x D2, X
// direction D1.
TEST(CATGGeom_Helper, ConvertAxisWithTwoDirections)
{
    const auto up = CATGGeom_Helper::ConvertAxis({1, 1, 1}, {3, 0, 0}, {0, 2, 0});
    ASSERT_TRUE(up.has_value());
    EXPECT_TRUE(Same(up->Direction(), 0, 0, 1));
    EXPECT_TRUE(Same(up->XDirection(), 1, 0, 0));
    const auto down = CATGGeom_Helper::ConvertAxis({0, 0, 0}, {1, 0, 0}, {0, -1, 0});
    ASSERT_TRUE(down.has_value());
    EXPECT_TRUE(Same(down->Direction(), 0, 0, -1));
    EXPECT_TRUE(Same(down->YDirection(), 0, -1, 0));
    EXPECT_FALSE(CATGGeom_Helper::ConvertAxis({0, 0, 0}, {1, 0, 0}, {2, 0, 0}).has_value());
    EXPECT_FALSE(CATGGeom_Helper::ConvertAxis({0, 0, 0}, {0, 0, 0}, {0, 1, 0}).has_value());
}

// Patch numbers add the knots of their patches on NURBS surfaces, also
// behind an offset's second surface; on other surfaces, or without patch
// numbers, the parameter stays as stored.
TEST(CATGGeom_Helper, ConvertSurParamAddsThePatchKnots)
{
    boost::intrusive_ptr<CATSchema_NURBSSurface> nurbs(new CATSchema_NURBSSurface());
    nurbs->uKnots.knots = {0.0, 2.0, 5.0};
    nurbs->vKnots.knots = {1.0, 3.0};
    boost::intrusive_ptr<CATSchema_Plane> plane(new CATSchema_Plane());
    boost::intrusive_ptr<CATSchema_OffsetSurface> offset(new CATSchema_OffsetSurface());
    offset->LinkedEntities() = {plane.get(), nurbs.get()};
    CATSchema_SurParam parameter;
    parameter.u = 0.5;
    parameter.v = 0.25;
    parameter.hasPatches = true;
    parameter.uPatch = 2;
    parameter.vPatch = 0;
    for (const CATSchema_Surface* surface : {static_cast<const CATSchema_Surface*>(nurbs.get()),
                                             static_cast<const CATSchema_Surface*>(offset.get())}) {
        const gp_Pnt2d p = CATGGeom_Helper::ConvertSurParam(parameter, surface);
        EXPECT_DOUBLE_EQ(p.X(), 2.5) << surface->ClassName();
        EXPECT_DOUBLE_EQ(p.Y(), 1.25) << surface->ClassName();
    }
    const gp_Pnt2d onPlane = CATGGeom_Helper::ConvertSurParam(parameter, plane.get());
    EXPECT_DOUBLE_EQ(onPlane.X(), 0.5);
    EXPECT_DOUBLE_EQ(onPlane.Y(), 0.25);
    parameter.hasPatches = false;
    const gp_Pnt2d plain = CATGGeom_Helper::ConvertSurParam(parameter, nurbs.get());
    EXPECT_DOUBLE_EQ(plain.X(), 0.5);
    EXPECT_DOUBLE_EQ(plain.Y(), 0.25);
    // A patch past the knots adds nothing rather than reading past them.
    parameter.hasPatches = true;
    parameter.uPatch = 9;
    EXPECT_DOUBLE_EQ(CATGGeom_Helper::ConvertSurParam(parameter, nurbs.get()).X(), 0.5);
}

// The conics' stored scale over their radius, through edge curves; 1 for
// any other curve.
TEST(CATGGeom_Helper, GetCurveScale)
{
    boost::intrusive_ptr<CATSchema_Circle> circle(new CATSchema_Circle());
    circle->radius = 2.0;
    circle->parameterScale = 4.0;
    boost::intrusive_ptr<CATSchema_IntCurve> edgeCurve(new CATSchema_IntCurve());
    edgeCurve->LinkedEntities() = {circle.get()};
    boost::intrusive_ptr<CATSchema_PEllipse> ellipse(new CATSchema_PEllipse());
    ellipse->majorRadius = 4.0;
    ellipse->minorRadius = 3.0;
    ellipse->parameterScale = 10.0;
    boost::intrusive_ptr<CATSchema_Line> line(new CATSchema_Line());
    EXPECT_DOUBLE_EQ(CATGGeom_Helper::GetCurveScale(circle.get()), 2.0);
    EXPECT_DOUBLE_EQ(CATGGeom_Helper::GetCurveScale(edgeCurve.get()), 2.0);
    EXPECT_DOUBLE_EQ(CATGGeom_Helper::GetCurveScale(ellipse.get()), 2.0);
    EXPECT_DOUBLE_EQ(CATGGeom_Helper::GetCurveScale(line.get()), 1.0);
}

// Bounds given high to low trim the curve and reverse it: a p-line becomes
// the segment with the line's parameter, a circle a trimmed circle. A bound
// of no parameter, or equal bounds, leave the curve as it is.
TEST(CATGGeom_Helper, TrimPCurveReversesForBoundsHighToLow)
{
    boost::intrusive_ptr<CATSchema_PLine> pline(new CATSchema_PLine());
    pline->origin = {1.0, 1.0};
    pline->direction = {1.0, 0.0};
    const Handle(Geom2d_Curve) line = new Geom2d_Line(gp_Pnt2d(1, 1), gp_Dir2d(1, 0));
    boost::intrusive_ptr<CATSchema_PCircle> pcircle(new CATSchema_PCircle());
    const Handle(Geom2d_Curve) circle = new Geom2d_Circle(gp_Ax2d(gp_Pnt2d(0, 0), gp_Dir2d(1, 0)), 1.0);
    const struct
    {
        const CATSchema_PCurve* pcurve;
        Handle(Geom2d_Curve) curve;
    } cases[] = {{pline.get(), line}, {pcircle.get(), circle}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pcurve->ClassName());
        const Handle(Geom2d_Curve) trimmed = CATGGeom_Helper::TrimPCurve(c.pcurve, c.curve, 5.0, 2.0);
        ASSERT_FALSE(trimmed.IsNull());
        EXPECT_NEAR(trimmed->LastParameter() - trimmed->FirstParameter(), 3.0, 1e-12);
        EXPECT_LT(trimmed->Value(trimmed->FirstParameter()).Distance(c.curve->Value(5.0)), 1e-12);
        EXPECT_LT(trimmed->Value(trimmed->LastParameter()).Distance(c.curve->Value(2.0)), 1e-12);
        EXPECT_EQ(CATGGeom_Helper::TrimPCurve(c.pcurve, c.curve, 2.0, 2.0), c.curve);
        EXPECT_EQ(CATGGeom_Helper::TrimPCurve(c.pcurve, c.curve, CATGGeom_Helper::NoParameter, 2.0), c.curve);
    }
}

} // namespace geometry_helper
} // namespace
} // namespace ferrox::internal
