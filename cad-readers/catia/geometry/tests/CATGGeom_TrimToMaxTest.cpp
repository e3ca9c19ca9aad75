#include <gtest/gtest.h>

#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom2d_Line.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Precision.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>

#include <string>

#include "geometry/CATGGeom_Helper.h"
#include "kit/Generator/BaseGGeom_MDSurface.h"
#include "schema/CATSchema_Entities.h"

namespace ferrox::internal {
namespace {

// The flat bilinear patch over [0, 10] x [0, 5], parametrised by x and y.
Handle(Geom_Surface) Patch()
{
    TColgp_Array2OfPnt poles(1, 2, 1, 2);
    poles(1, 1) = gp_Pnt(0, 0, 0);
    poles(2, 1) = gp_Pnt(10, 0, 0);
    poles(1, 2) = gp_Pnt(0, 5, 0);
    poles(2, 2) = gp_Pnt(10, 5, 0);
    TColStd_Array1OfReal uKnots(1, 2), vKnots(1, 2);
    uKnots(1) = 0.0;
    uKnots(2) = 10.0;
    vKnots(1) = 0.0;
    vKnots(2) = 5.0;
    TColStd_Array1OfInteger multiplicities(1, 2);
    multiplicities.Init(2);
    return new Geom_BSplineSurface(poles, uKnots, vKnots, multiplicities, multiplicities, 1, 1);
}

// A p-line is cut to the stretch of its line inside the surface's box: the
// built surface's box when its parameters are not mapped, the schema
// surface's limits when they are; the ends move in by 1e-6 per corner test
// passed. Another curve stays as it is, and an unbounded line that misses
// the box keeps its own parameters.
TEST(CATGGeom_Helper, TrimToMaxCutsAPLineToTheSurfaceBox)
{
    boost::intrusive_ptr<CATSchema_Plane> plane(new CATSchema_Plane());
    plane->limits = {0.0, 4.0, 0.0, 3.0};
    struct Case
    {
        std::string name;
        double ou, ov, du, dv;
        double uScale;     // the built surface's U scale (1: not mapped)
        bool wrapped;      // the entity is an edge curve over the p-line
        double low, high;  // the expected range
    };
    const Case cases[] = {
        {"along U in the patch", 0.0, 2.0, 1.0, 0.0, 1.0, false, 3e-6, 10.0 - 2e-6},
        {"through an edge curve", 0.0, 2.0, 1.0, 0.0, 1.0, true, 3e-6, 10.0 - 2e-6},
        {"slanted, in the plane's limits", 1.0, 1.0, 0.6, 0.8, 2.0, false, -1.25 + 2e-6, 2.5 - 1e-6},
        {"missing the patch", 20.0, 0.0, 0.6, 0.8, 1.0, false, 0.0, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boost::intrusive_ptr<CATSchema_PLine> line(new CATSchema_PLine());
        line->origin = {c.ou, c.ov};
        line->direction = {c.du, c.dv};
        line->startParam = 0.0;
        line->endParam = 3.0;
        line->LinkedEntities() = {plane.get()};
        boost::intrusive_ptr<CATSchema_IntCurve> edgeCurve(new CATSchema_IntCurve());
        edgeCurve->LinkedEntities() = {line.get()};
        const Handle(BaseGGeom_MDSurface) surface = new BaseGGeom_MDSurface(ModelData_Surface(Patch()));
        surface->SetUScale(c.uScale);
        const Handle(Geom2d_Curve) unbounded = new Geom2d_Line(gp_Pnt2d(c.ou, c.ov), gp_Dir2d(c.du, c.dv));
        const Handle(Geom2d_Curve) trimmed = CATGGeom_Helper::TrimToMax(
            unbounded, *surface, c.wrapped ? static_cast<CATSchema_Entity*>(edgeCurve.get()) : line.get());
        ASSERT_FALSE(trimmed.IsNull());
        EXPECT_NEAR(trimmed->FirstParameter(), c.low, 1e-12);
        EXPECT_NEAR(trimmed->LastParameter(), c.high, 1e-12);
        // The segment keeps the line's parameter.
        for (const double t : {c.low, c.high}) {
            EXPECT_LT(trimmed->Value(t).Distance(unbounded->Value(t)), 1e-12);
        }
    }
    // Another p-curve comes back as it is.
    boost::intrusive_ptr<CATSchema_PCircle> circle(new CATSchema_PCircle());
    const Handle(Geom2d_Curve) round = new Geom2d_Circle(gp_Ax2d(gp_Pnt2d(5, 2), gp_Dir2d(1, 0)), 1.0);
    const Handle(BaseGGeom_MDSurface) surface = new BaseGGeom_MDSurface(ModelData_Surface(Patch()));
    EXPECT_EQ(CATGGeom_Helper::TrimToMax(round, *surface, circle.get()), round);
}

} // namespace
} // namespace ferrox::internal
