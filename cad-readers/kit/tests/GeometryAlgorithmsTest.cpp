// The geometry algorithms: V reparametrisation of B-spline surfaces, curves
// traced by p-curves, the checks of AddPCurve, interpolation through samples
// with tangents, the G1 upgrade, and the intersection of plane lines.
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Plane.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopoDS_Edge.hxx>
#include <gp_Pln.hxx>

#include <cmath>
#include <limits>

#include "kit/Algo/AlgoBlend_PointDataVec.h"
#include "kit/Algo/AlgoContinuity_GeomUpgrader.h"
#include "kit/Algo/AlgoGeom_LineIntersector.h"
#include "kit/Algo/AlgoGeom_ProceduralGeometryHelper.h"
#include "kit/Algo/Algo_Surface.h"
#include "kit/ModelData/ModelData_BSplineSurface.h"
#include "kit/ModelData/ModelData_Factory.h"
#include "kit/ModelData/ModelData_Plane.h"

namespace ferrox_geometry_algorithms_test {

using namespace ferrox;

// A biquadratic patch with a single span in each direction: multiplicity 3 at both ends, 6 - 2 - 1
// = 3 poles. The height is 1 where i and j are both odd, thus at the four corner poles, and 0
// elsewhere, so the surface is curved and a wrong parameter shows up as a distance.
Handle(Geom_BSplineSurface) WavySurface() {
  TColgp_Array2OfPnt poles(1, 3, 1, 3);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) poles.SetValue(i, j, gp_Pnt(i, j, (i * j) % 2));
  TColStd_Array1OfReal knots(1, 2);
  knots.SetValue(1, 0), knots.SetValue(2, 1);
  TColStd_Array1OfInteger mults(1, 2);
  mults.Init(3);
  return new Geom_BSplineSurface(poles, knots, knots, mults, mults, 2, 2);
}

TEST(FerroxGeometryAlgorithms, ReparametrizeVMovesTheVKnotsOnly) {
  const Handle(Geom_BSplineSurface) original = WavySurface();
  // ReparametrizeV changes the geometry held by the surface in place, even through a const object.
  // The copy keeps the original as an unchanged reference for the comparison.
  const ModelData_BSplineSurface surface(Handle(Geom_BSplineSurface)::DownCast(original->Copy()));
  ASSERT_TRUE(Algo_Surface::ReparametrizeV(surface, 2, 5));
  EXPECT_DOUBLE_EQ(surface.VMin(), 2);
  EXPECT_DOUBLE_EQ(surface.VMax(), 5);
  EXPECT_DOUBLE_EQ(surface.UMax(), 1);
  for (const double u : {0.0, 0.3, 1.0})
    for (const double v : {0.0, 0.6, 1.0})
      EXPECT_NEAR(surface.Value(u, 2 + 3 * v).Point().Distance(original->Value(u, v)), 0, 1e-12);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(Algo_Surface::ReparametrizeV(surface, 5, 2));
  // Comparisons with NaN are false, so a check that just looks for a first bound above the second
  // would let it through.
  EXPECT_FALSE(Algo_Surface::ReparametrizeV(surface, nan, 2));
  EXPECT_FALSE(Algo_Surface::ReparametrizeV(ModelData_Plane(ModelData_Axis3Placement()), 0, 1));
  // The refused calls must leave the surface with the range set before.
  EXPECT_DOUBLE_EQ(surface.VMin(), 2);
}

TEST(FerroxGeometryAlgorithms, MakeCurveTracesTheP_CurveWithItsParameter) {
  const ModelData_Surface cylinder = ModelData_Factory::Create(Handle(Geom_Surface)(new Geom_CylindricalSurface(gp_Ax3(), 4)));
  // The line v = 5 on a cylinder of radius 4. Trimmed to 0 up to pi it traces a half circle at
  // height 5, and as its direction is the unit vector along u, its parameter is the angle itself.
  const Handle(Geom2d_Curve) line = new Geom2d_Line(gp_Pnt2d(0, 5), gp_Dir2d(1, 0));
  const ModelData_Curve2d arc = ModelData_Factory::Create(Handle(Geom2d_Curve)(new Geom2d_TrimmedCurve(line, 0, M_PI)));
  const Handle(Geom_Curve) curve = Algo_Surface::MakeCurve(arc, cylinder, 1e-7);
  ASSERT_FALSE(curve.IsNull());
  for (const double t : {0.0, 0.4, 1.5, M_PI}) {
    EXPECT_NEAR(curve->Value(t).Distance(gp_Pnt(4 * std::cos(t), 4 * std::sin(t), 5)), 0, 1e-6) << t;
  }
  // An unbounded p-curve, an empty one and an empty surface are each answered with a null handle,
  // not with an exception.
  EXPECT_TRUE(Algo_Surface::MakeCurve(ModelData_Curve2d(line), cylinder, 1e-7).IsNull());  // unbounded
  EXPECT_TRUE(Algo_Surface::MakeCurve(ModelData_Curve2d(), cylinder, 1e-7).IsNull());
  EXPECT_TRUE(Algo_Surface::MakeCurve(arc, ModelData_Surface(), 1e-7).IsNull());
}

TEST(FerroxGeometryAlgorithms, AddPCurveChecksTheEndsAndTheMiddle) {
  const Handle(Geom_Surface) plane = new Geom_Plane(gp_Pln());
  // The direction is normalised, so the parameter is a length and the end at x = 10 lies at
  // hypot(10, y1 - y0): 10 for a level segment, about 10.0125 when it rises by 0.5.
  const auto segment = [](double y0, double y1) {
    return Handle(Geom2d_Curve)(new Geom2d_TrimmedCurve(new Geom2d_Line(gp_Pnt2d(0, y0), gp_Dir2d(10, y1 - y0)), 0,
                                                        std::hypot(10, y1 - y0)));
  };
  // A bulge: ends on the edge's vertices, middle 5 away from the edge.
  const Handle(Geom2d_Curve) bulge = new Geom2d_TrimmedCurve(new Geom2d_Circle(gp_Ax2d(gp_Pnt2d(5, 0), gp_Dir2d(1, 0)), 5), 0, M_PI);
  const Handle(Geom2d_Curve) reversedBulge = bulge->Reversed();
  const struct {
    const char* Name;
    Handle(Geom2d_Curve) PCurve;
    bool Added;
  } cases[] = {
      {"on the edge", segment(0, 0), true},
      {"within the tolerance", segment(0.05, 0.05), true},
      {"one end off", segment(0, 0.5), false},
      {"the middle off", reversedBulge, false},
      {"unbounded", new Geom2d_Line(gp_Pnt2d(0, 0), gp_Dir2d(1, 0)), false},
      {"empty", nullptr, false},
  };
  for (const auto& c : cases) {
    // A new edge for each case, so a p-curve attached by one does not show up in the next. It runs
    // along the X axis of the default plane, where u and v equal x and y.
    const TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0)).Edge();
    // Both tolerances are 0.1: an offset of 0.05 passes, an end 0.5 away does not.
    EXPECT_EQ(Algo_Surface::AddPCurve(edge, c.PCurve, plane, {0.1, 0.1}, 0, false), c.Added) << c.Name;
    double first = 0, last = 0;
    const Handle(Geom2d_Curve) attached = BRep_Tool::CurveOnSurface(edge, plane, TopLoc_Location(), first, last);
    // Checked for accepted cases alone: on a plane, BRep_Tool can answer with a projection of the
    // 3D curve when no p-curve is stored, so a non-null answer says nothing about a refused one.
    if (c.Added) {
      // The edge must hold the very curve it was given, with that curve's own end as the end of
      // the range.
      EXPECT_EQ(attached, c.PCurve) << c.Name;
      EXPECT_DOUBLE_EQ(last, c.PCurve->LastParameter()) << c.Name;
    }
  }
}

TEST(FerroxGeometryAlgorithms, ComputeCurve3dInterpolatesPointsAndTangents) {
  // Samples of (t, t^2, t^3) with its derivatives: the cubic comes back.
  AlgoBlend_PointDataVec samples;
  for (const double t : {0.0, 0.5, 1.0}) {
    AlgoBlend_PointData sample;
    sample.Init(std::numeric_limits<double>::max());
    sample.SetParameter(t);
    sample.SetPoint(gp_Pnt(t, t * t, t * t * t));
    // The derivative with respect to t, not a unit vector. Points and derivatives at both ends of
    // an interval fix one cubic, so (t, t^2, t^3) must come back exactly between the samples too.
    sample.SetTangent(gp_Vec(1, 2 * t, 3 * t * t));
    samples.push_back(sample);
  }
  const Handle(Geom_Curve) curve = AlgoGeom_ProceduralGeometryHelper::ComputeCurve3d(samples, -1);
  ASSERT_FALSE(curve.IsNull());
  for (const double t : {0.1, 0.25, 0.8}) {
    EXPECT_NEAR(curve->Value(t).Distance(gp_Pnt(t, t * t, t * t * t)), 0, 1e-12) << t;
  }
  // The second argument limits how many samples are used: with 2 the curve ends at the second
  // sample, t = 0.5, while -1 takes them all. A single sample makes no curve and gives null.
  EXPECT_DOUBLE_EQ(AlgoGeom_ProceduralGeometryHelper::ComputeCurve3d(samples, 2)->LastParameter(), 0.5);
  EXPECT_TRUE(AlgoGeom_ProceduralGeometryHelper::ComputeCurve3d(samples, 1).IsNull());

  AlgoBlend_PointDataVec backwards = samples;
  // The parameters become 0, 0.5, 0.2; a sequence that does not increase is refused.
  backwards[2].SetParameter(0.2);
  EXPECT_TRUE(AlgoGeom_ProceduralGeometryHelper::ComputeCurve3d(backwards, -1).IsNull());
  AlgoBlend_PointDataVec nan = samples;
  nan[1].SetPoint(gp_Pnt(std::numeric_limits<double>::quiet_NaN(), 0, 0));
  EXPECT_TRUE(AlgoGeom_ProceduralGeometryHelper::ComputeCurve3d(nan, -1).IsNull());
}

// Makes a polyline of degree 1 from (0, 0, 0) through the corner to (2, 0, 0), reaching the corner
// at parameter 1. The inner knot of multiplicity 1 leaves continuity 1 - 1 = 0 there, whatever the
// position of the corner.
Handle(Geom_BSplineCurve) TwoPieces(const gp_Pnt& corner) {
  TColgp_Array1OfPnt poles(1, 3);
  poles.SetValue(1, gp_Pnt(0, 0, 0)), poles.SetValue(2, corner), poles.SetValue(3, gp_Pnt(2, 0, 0));
  TColStd_Array1OfReal knots(1, 3);
  knots.SetValue(1, 0), knots.SetValue(2, 1), knots.SetValue(3, 2);
  TColStd_Array1OfInteger mults(1, 3);
  mults.SetValue(1, 2), mults.SetValue(2, 1), mults.SetValue(3, 2);
  return new Geom_BSplineCurve(poles, knots, mults, 1);
}

TEST(FerroxGeometryAlgorithms, UpgradeToG1SmoothsOnlyTangentKnots) {
  const Handle(Geom_BSplineCurve) straight = TwoPieces(gp_Pnt(1, 0, 0));
  // The points lie on one line, yet the knots alone make the curve C0. This is the case where
  // smoothing is possible without changing the shape.
  ASSERT_EQ(straight->Continuity(), GeomAbs_C0);
  const Handle(Geom_BSplineCurve) upgraded = AlgoContinuity_GeomUpgrader::UpgradeToG1(straight, 1e-7, 1e-12, 1e-7);
  ASSERT_FALSE(upgraded.IsNull());
  EXPECT_NE(upgraded->Continuity(), GeomAbs_C0);
  EXPECT_NEAR(upgraded->Value(upgraded->FirstParameter()).Distance(gp_Pnt(0, 0, 0)), 0, 1e-12);
  EXPECT_NEAR(upgraded->Value(upgraded->LastParameter()).Distance(gp_Pnt(2, 0, 0)), 0, 1e-12);
  EXPECT_EQ(straight->Continuity(), GeomAbs_C0);  // the given curve is left alone
  // With the corner at (1, 1, 0) the direction turns by 90 degrees, from (1, 1) to (1, -1). No
  // smoothing within these tolerances can hide that, so the answer is null.
  EXPECT_TRUE(AlgoContinuity_GeomUpgrader::UpgradeToG1(TwoPieces(gp_Pnt(1, 1, 0)), 1e-7, 1e-12, 1e-7).IsNull());
  EXPECT_TRUE(AlgoContinuity_GeomUpgrader::UpgradeToG1(nullptr, 1e-7, 1e-12, 1e-7).IsNull());
}

TEST(FerroxGeometryAlgorithms, SimplifiedIntersect2dOfLines) {
  gp_Pnt2d point;
  ASSERT_TRUE(AlgoGeom_LineIntersector::SimplifiedIntersect2d(gp_Lin2d(gp_Pnt2d(0, 0), gp_Dir2d(1, 0)),
                                                              gp_Lin2d(gp_Pnt2d(0, 1), gp_Dir2d(1, 1)), 1e-9, point));
  // The lines y = 0 and y = x + 1 meet at (-1, 0), behind the origins of both, so they count as
  // infinite lines and not as rays.
  EXPECT_NEAR(point.Distance(gp_Pnt2d(-1, 0)), 0, 1e-9);
  // The directions differ by an angle of about 1e-10, below the tolerance of 1e-9, and count as
  // parallel, although the exact lines would meet near x = -1e10.
  EXPECT_FALSE(AlgoGeom_LineIntersector::SimplifiedIntersect2d(gp_Lin2d(gp_Pnt2d(0, 0), gp_Dir2d(1, 0)),
                                                               gp_Lin2d(gp_Pnt2d(0, 1), gp_Dir2d(1, 1e-10)), 1e-9,
                                                               point));
}

}  // namespace ferrox_geometry_algorithms_test
