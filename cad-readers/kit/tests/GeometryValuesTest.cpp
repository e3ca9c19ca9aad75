// The kit's geometry values: type codes through the factory, checked casts,
// evaluation, the plane's directions and maps, and the refusal of bad values
// (non-finite numbers, zero lengths and radii, inconsistent B-spline data)
// with a Base_Exception or an error text, never an OpenCASCADE exception.
#include <gtest/gtest.h>

#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_BezierCurve.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom2d_Ellipse.hxx>
#include <Geom2d_Hyperbola.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_OffsetCurve.hxx>
#include <Geom2d_Parabola.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_BezierCurve.hxx>
#include <Geom_BezierSurface.hxx>
#include <Geom_Circle.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Hyperbola.hxx>
#include <Geom_Line.hxx>
#include <Geom_OffsetCurve.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_Parabola.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Ax2.hxx>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "kit/Algo/Algo_MakeBSplineHelper.h"
#include "kit/Base/Base_Exception.h"
#include "kit/ModelData/ModelData_Axis2Placement2d.h"
#include "kit/ModelData/ModelData_Axis3Placement.h"
#include "kit/ModelData/ModelData_BSplineCurve.h"
#include "kit/ModelData/ModelData_BSplineCurve2d.h"
#include "kit/ModelData/ModelData_BSplineSurface.h"
#include "kit/ModelData/ModelData_Box2d.h"
#include "kit/ModelData/ModelData_Circle.h"
#include "kit/ModelData/ModelData_Circle2d.h"
#include "kit/ModelData/ModelData_ConicalSurface.h"
#include "kit/ModelData/ModelData_CylindricalSurface.h"
#include "kit/ModelData/ModelData_Direction2d.h"
#include "kit/ModelData/ModelData_Ellipse.h"
#include "kit/ModelData/ModelData_Ellipse2d.h"
#include "kit/ModelData/ModelData_Factory.h"
#include "kit/ModelData/ModelData_Line.h"
#include "kit/ModelData/ModelData_Line2d.h"
#include "kit/ModelData/ModelData_OffsetCurve.h"
#include "kit/ModelData/ModelData_OffsetSurface.h"
#include "kit/ModelData/ModelData_Plane.h"
#include "kit/ModelData/ModelData_SphericalSurface.h"
#include "kit/ModelData/ModelData_SurfaceOfLinearExtrusion.h"
#include "kit/ModelData/ModelData_SurfaceOfRevolution.h"
#include "kit/ModelData/ModelData_ToroidalSurface.h"
#include "kit/ModelData/ModelData_TrimmedCurve2d.h"
#include "kit/ModelData/ModelData_Vector2d.h"
#include "kit/ModelData/ModelData_XYZTraits.h"

namespace ferrox_geometry_values_test {

using namespace ferrox;

const double NaN = std::numeric_limits<double>::quiet_NaN();

Handle(Geom_BSplineCurve) SomeBSplineCurve() {
  TColgp_Array1OfPnt poles(1, 3);
  poles.SetValue(1, gp_Pnt(0, 0, 0)), poles.SetValue(2, gp_Pnt(1, 1, 0)), poles.SetValue(3, gp_Pnt(2, 0, 0));
  TColStd_Array1OfReal knots(1, 2);
  knots.SetValue(1, 0), knots.SetValue(2, 1);
  TColStd_Array1OfInteger mults(1, 2);
  mults.SetValue(1, 3), mults.SetValue(2, 3);
  return new Geom_BSplineCurve(poles, knots, mults, 2);
}

TEST(FerroxGeometryValues, FactoryGivesTheTypeCodeOfEveryCurveClass) {
  const gp_Ax2 axis;
  const Handle(Geom_Curve) line = new Geom_Line(gp_Pnt(), gp_Dir(1, 0, 0));
  TColgp_Array1OfPnt bezierPoles(1, 2);
  bezierPoles.SetValue(1, gp_Pnt(0, 0, 0)), bezierPoles.SetValue(2, gp_Pnt(1, 0, 0));
  const struct {
    Handle(Geom_Curve) Curve;
    int Code;
  } cases[] = {
      {nullptr, 0},
      {new Geom_Circle(axis, 2), 1},
      {new Geom_Ellipse(axis, 3, 2), 2},
      {new Geom_Hyperbola(axis, 3, 2), 3},
      {new Geom_Parabola(axis, 2), 4},
      {SomeBSplineCurve(), 5},
      {line, 6},
      {new Geom_OffsetCurve(new Geom_Circle(axis, 2), 1, gp_Dir(0, 0, 1)), 7},
      {new Geom_TrimmedCurve(line, 0, 1), 8},
      {new Geom_BezierCurve(bezierPoles), 9},
  };
  // The kit class of each code takes the curve by its checked cast.
  const std::function<bool(const ModelData_Curve&)> kitClass[] = {
      nullptr,
      [](const ModelData_Curve& curve) { return !ModelData_Circle(curve).IsNull(); },
      [](const ModelData_Curve& curve) { return !ModelData_Ellipse(curve).IsNull(); },
      nullptr,
      nullptr,
      [](const ModelData_Curve& curve) { return !ModelData_BSplineCurve(curve).IsNull(); },
      [](const ModelData_Curve& curve) { return !ModelData_Line(curve).IsNull(); },
      [](const ModelData_Curve& curve) { return !ModelData_OffsetCurve(curve).IsNull(); },
      nullptr,
      nullptr,
  };
  for (const auto& c : cases) {
    const ModelData_Curve curve = ModelData_Factory::Create(c.Curve);
    EXPECT_EQ(curve.Type(), c.Code) << (c.Curve.IsNull() ? "empty" : c.Curve->DynamicType()->Name());
    EXPECT_EQ(curve.IsNull(), c.Curve.IsNull());
    EXPECT_EQ(curve.Curve(), c.Curve);
    for (int code = 0; code < 10; ++code) {
      if (kitClass[code]) EXPECT_EQ(kitClass[code](curve), code == c.Code) << c.Code << " as " << code;
    }
  }

  const gp_Ax22d axis2d;
  const Handle(Geom2d_Curve) line2d = new Geom2d_Line(gp_Pnt2d(), gp_Dir2d(1, 0));
  TColgp_Array1OfPnt2d poles2d(1, 2);
  poles2d.SetValue(1, gp_Pnt2d(0, 0)), poles2d.SetValue(2, gp_Pnt2d(1, 0));
  TColStd_Array1OfReal knots(1, 2);
  knots.SetValue(1, 0), knots.SetValue(2, 1);
  TColStd_Array1OfInteger mults(1, 2);
  mults.SetValue(1, 2), mults.SetValue(2, 2);
  const struct {
    Handle(Geom2d_Curve) Curve;
    int Code;
  } cases2d[] = {
      {nullptr, 0},
      {new Geom2d_Circle(axis2d, 2), 1},
      {new Geom2d_Ellipse(axis2d, 3, 2), 2},
      {new Geom2d_Hyperbola(axis2d, 3, 2), 3},
      {new Geom2d_Parabola(axis2d, 2), 4},
      {new Geom2d_BSplineCurve(poles2d, knots, mults, 1), 5},
      {line2d, 6},
      {new Geom2d_OffsetCurve(new Geom2d_Circle(axis2d, 2), 1), 7},
      {new Geom2d_TrimmedCurve(line2d, 0, 1), 8},
      {new Geom2d_BezierCurve(poles2d), 9},
  };
  const std::function<bool(const ModelData_Curve2d&)> kitClass2d[] = {
      nullptr,
      [](const ModelData_Curve2d& curve) { return !ModelData_Circle2d(curve).IsNull(); },
      [](const ModelData_Curve2d& curve) { return !ModelData_Ellipse2d(curve).IsNull(); },
      nullptr,
      nullptr,
      [](const ModelData_Curve2d& curve) { return !ModelData_BSplineCurve2d(curve).IsNull(); },
      [](const ModelData_Curve2d& curve) { return !ModelData_Line2d(curve).IsNull(); },
      nullptr,
      [](const ModelData_Curve2d& curve) { return !ModelData_TrimmedCurve2d(curve).IsNull(); },
      nullptr,
  };
  for (const auto& c : cases2d) {
    const ModelData_Curve2d curve = ModelData_Factory::Create(c.Curve);
    EXPECT_EQ(curve.Type(), c.Code) << (c.Curve.IsNull() ? "empty" : c.Curve->DynamicType()->Name());
    for (int code = 0; code < 10; ++code) {
      if (kitClass2d[code]) EXPECT_EQ(kitClass2d[code](curve), code == c.Code) << c.Code << " as " << code;
    }
  }
}

TEST(FerroxGeometryValues, FactoryGivesTheTypeCodeOfEverySurfaceClass) {
  const gp_Ax3 axis;
  const Handle(Geom_Surface) plane = new Geom_Plane(axis);
  const Handle(Geom_Curve) circle = new Geom_Circle(gp_Ax2(gp_Pnt(5, 0, 0), gp_Dir(0, 1, 0)), 1);
  TColgp_Array2OfPnt poles(1, 2, 1, 2);
  poles.SetValue(1, 1, gp_Pnt(0, 0, 0)), poles.SetValue(1, 2, gp_Pnt(0, 1, 0));
  poles.SetValue(2, 1, gp_Pnt(1, 0, 0)), poles.SetValue(2, 2, gp_Pnt(1, 1, 0));
  TColStd_Array1OfReal knots(1, 2);
  knots.SetValue(1, 0), knots.SetValue(2, 1);
  TColStd_Array1OfInteger mults(1, 2);
  mults.SetValue(1, 2), mults.SetValue(2, 2);
  const struct {
    Handle(Geom_Surface) Surface;
    int Code;
  } cases[] = {
      {nullptr, 0},
      {plane, 1},
      {new Geom_CylindricalSurface(axis, 2), 2},
      {new Geom_ConicalSurface(axis, 0.3, 2), 3},
      {new Geom_SphericalSurface(axis, 2), 4},
      {new Geom_ToroidalSurface(axis, 5, 1), 5},
      {new Geom_SurfaceOfLinearExtrusion(circle, gp_Dir(0, 0, 1)), 6},
      {new Geom_SurfaceOfRevolution(circle, gp_Ax1(gp_Pnt(), gp_Dir(0, 0, 1))), 7},
      {new Geom_BSplineSurface(poles, knots, knots, mults, mults, 1, 1), 8},
      {new Geom_OffsetSurface(plane, 2), 9},
      {new Geom_RectangularTrimmedSurface(plane, 0.0, 1.0, 0.0, 1.0), 10},
      {new Geom_BezierSurface(poles), 11},
  };
  const std::function<bool(const ModelData_Surface&)> kitClass[] = {
      nullptr,
      [](const ModelData_Surface& surface) { return !ModelData_Plane(surface).IsNull(); },
      [](const ModelData_Surface& surface) { return !ModelData_CylindricalSurface(surface).IsNull(); },
      [](const ModelData_Surface& surface) { return !ModelData_ConicalSurface(surface).IsNull(); },
      [](const ModelData_Surface& surface) { return !ModelData_SphericalSurface(surface).IsNull(); },
      [](const ModelData_Surface& surface) { return !ModelData_ToroidalSurface(surface).IsNull(); },
      [](const ModelData_Surface& surface) { return !ModelData_SurfaceOfLinearExtrusion(surface).IsNull(); },
      [](const ModelData_Surface& surface) { return !ModelData_SurfaceOfRevolution(surface).IsNull(); },
      [](const ModelData_Surface& surface) { return !ModelData_BSplineSurface(surface).IsNull(); },
      [](const ModelData_Surface& surface) { return !ModelData_OffsetSurface(surface).IsNull(); },
      nullptr,
      nullptr,
  };
  for (const auto& c : cases) {
    const ModelData_Surface surface = ModelData_Factory::Create(c.Surface);
    EXPECT_EQ(surface.Type(), c.Code) << (c.Surface.IsNull() ? "empty" : c.Surface->DynamicType()->Name());
    for (int code = 0; code < 12; ++code) {
      if (kitClass[code]) EXPECT_EQ(kitClass[code](surface), code == c.Code) << c.Code << " as " << code;
    }
  }
}

TEST(FerroxGeometryValues, CheckedCastsTakeOnlyTheirKind) {
  const ModelData_Axis2Placement placement(ModelData_Point(1, 2, 3), ModelData_Direction(0, 0, 1),
                                           ModelData_Direction(1, 0, 0));
  const ModelData_Curve circle = ModelData_Circle(placement, 2);
  EXPECT_FALSE(ModelData_Circle(circle).IsNull());
  EXPECT_DOUBLE_EQ(ModelData_Circle(circle).Radius(), 2);
  EXPECT_TRUE(ModelData_Line(circle).IsNull());
  EXPECT_TRUE(ModelData_BSplineCurve(circle).IsNull());

  const ModelData_Surface plane = ModelData_Plane(placement);
  EXPECT_FALSE(ModelData_Plane(plane).IsNull());
  EXPECT_TRUE(ModelData_CylindricalSurface(plane).IsNull());
  const ModelData_OffsetSurface offset(plane, 4);
  EXPECT_EQ(offset.Type(), 9);
  EXPECT_DOUBLE_EQ(offset.Offset(), 4);
  // OpenCASCADE keeps a copy of the basis.
  EXPECT_EQ(offset.BasisSurface().Type(), 1);
}

TEST(FerroxGeometryValues, ValuesEvaluateWhereTheirDefinitionSays) {
  const ModelData_Axis2Placement placement(ModelData_Point(1, 2, 3), ModelData_Direction(0, 0, 2),
                                           ModelData_Direction(0, 3, 0));
  const ModelData_Point p = ModelData_Circle(placement, 2).Value(M_PI / 2);  // along Y = Z x X = -X
  EXPECT_NEAR(p.X(), -1, 1e-12);
  EXPECT_NEAR(p.Y(), 2, 1e-12);
  EXPECT_NEAR(p.Z(), 3, 1e-12);

  const ModelData_SphericalSurface sphere(placement, 2);
  EXPECT_NEAR(sphere.Value(0, M_PI / 2).Z(), 5, 1e-12);
  EXPECT_EQ(sphere.Type(), 4);
  EXPECT_NEAR(sphere.UMax(), 2 * M_PI, 1e-12);
  EXPECT_NEAR(sphere.VMin(), -M_PI / 2, 1e-12);

  // A left-handed placement: Y against main x X.
  const ModelData_Axis3Placement left(ModelData_Point(0, 0, 0), ModelData_Direction(0, 0, 1),
                                      ModelData_Direction(1, 0, 0), ModelData_Direction(0, -1, 0));
  EXPECT_FALSE(left.IsDirect());
  EXPECT_NEAR(ModelData_Plane(left).Value(0, 1).Y(), -1, 1e-15);

  ModelData_Transformation2d rotation;
  const double a = 0.5;
  rotation.SetRotationPart(std::cos(a), -std::sin(a), std::sin(a), std::cos(a));
  ModelData_Direction2d x = ModelData_Direction2d::XDir();
  x.Transform(rotation);
  EXPECT_NEAR(x.X(), std::cos(a), 1e-15);
  EXPECT_NEAR(x.Y(), std::sin(a), 1e-15);
  ModelData_Vector2d v(1, 0);
  v.Rotate(M_PI / 2);
  EXPECT_NEAR(v.X(), 0, 1e-15);
  EXPECT_NEAR(v.Y(), 1, 1e-15);
  ModelData_Point2d point(1, 1);
  rotation.SetTranslationPart(10, 0);
  point.Transform(rotation);
  EXPECT_NEAR(point.X(), 10 + std::cos(a) - std::sin(a), 1e-15);

  const ModelData_Line2d line(ModelData_Point2d(0, 2), ModelData_Direction2d(3, 0));
  const ModelData_TrimmedCurve2d segment(line, 2, 5);
  EXPECT_EQ(segment.Type(), 8);
  const ModelData_Curve2d reversed = segment.Reversed();
  EXPECT_NEAR(reversed.Value(reversed.UMin()).X(), 5, 1e-12);
  EXPECT_EQ(ModelData_TrimmedCurve2d(segment).BasisCurve().Type(), 6);

  ModelData_Box2d box;
  EXPECT_TRUE(box.IsEmpty());
  box.Add(ModelData_Point2d(1, 2));
  box.Add(ModelData_Point2d(-1, 5));
  EXPECT_TRUE(box.Contains(ModelData_Point2d(0, 3)));
  EXPECT_FALSE(box.Contains(ModelData_Point2d(0, 6)));
  EXPECT_GT(ModelData_XYZTraits<double>::Zero, 0.0);
}

TEST(FerroxGeometryValues, BadValuesAreRefusedWithAClearText) {
  const ModelData_Axis2Placement placement;
  const ModelData_Axis2Placement2d placement2d;
  const ModelData_Curve circle = ModelData_Circle(placement, 1);
  const struct {
    const char* Name;
    std::function<void()> Build;
    const char* Expected;
  } cases[] = {
      {"NaN circle radius", [&] { ModelData_Circle(placement, NaN); }, "circle radius is not a finite number"},
      {"zero circle radius", [&] { ModelData_Circle(placement, 0); }, "circle radius must be positive"},
      {"negative cylinder radius", [&] { ModelData_CylindricalSurface(placement, -1); }, "cylinder radius"},
      {"ellipse radii swapped", [&] { ModelData_Ellipse(placement, 1, 2); }, "major radius below"},
      {"zero direction",
       [] { ModelData_Line(ModelData_Point(0, 0, 0), ModelData_Direction(0, 0, 0)); },
       "direction of zero length"},
      {"NaN direction",
       [] { ModelData_Line(ModelData_Point(0, 0, 0), ModelData_Direction(NaN, 0, 1)); },
       "direction is not a finite number"},
      {"NaN origin",
       [] { ModelData_Line(ModelData_Point(NaN, 0, 0), ModelData_Direction(0, 0, 1)); },
       "line origin is not a finite number"},
      {"parallel placement directions",
       [] {
         ModelData_Axis2Placement(ModelData_Point(), ModelData_Direction(0, 0, 1), ModelData_Direction(0, 0, -2));
       },
       "placement with its X direction along its axis"},
      {"infinite placement location",
       [] {
         ModelData_Axis3Placement(ModelData_Point(0, std::numeric_limits<double>::infinity(), 0),
                                  ModelData_Direction(0, 0, 1), ModelData_Direction(1, 0, 0));
       },
       "placement location is not a finite number"},
      {"flat cone", [&] { ModelData_ConicalSurface(placement, 0, 1); }, "cone semi-angle outside"},
      {"cone at a right angle", [&] { ModelData_ConicalSurface(placement, M_PI / 2, 1); }, "cone semi-angle"},
      {"torus without a tube", [&] { ModelData_ToroidalSurface(placement, 5, 0); }, "torus minor radius"},
      {"NaN sphere", [&] { ModelData_SphericalSurface(placement, NaN); }, "sphere radius"},
      {"extrusion of nothing",
       [] { ModelData_SurfaceOfLinearExtrusion(ModelData_Curve(), ModelData_Direction(0, 0, 1)); },
       "extrusion of an empty curve"},
      {"revolution about a zero axis",
       [&] { ModelData_SurfaceOfRevolution(circle, ModelData_Point(), ModelData_Direction(0, 0, 0)); },
       "direction of zero length"},
      {"NaN offset", [] { ModelData_OffsetSurface(ModelData_Plane(ModelData_Axis3Placement()), NaN); }, "surface offset"},
      {"offset of a zero-normal curve",
       [&] { ModelData_OffsetCurve(circle, 1, ModelData_Direction(0, 0, 0)); },
       "direction of zero length"},
      {"2D circle of zero radius", [&] { ModelData_Circle2d(placement2d, 0); }, "2D circle radius"},
      {"2D ellipse radii swapped", [&] { ModelData_Ellipse2d(placement2d, 1, 3); }, "major radius below"},
      {"empty trim", [] { ModelData_TrimmedCurve2d(ModelData_Curve2d(), 0, 1); }, "of an empty curve"},
      {"trim bounds reversed",
       [] {
         ModelData_TrimmedCurve2d(ModelData_Line2d(ModelData_Point2d(), ModelData_Direction2d(1, 0)), 3, 1);
       },
       "first bound not below the last"},
      {"trim outside a bounded basis",
       [] {
         const ModelData_Line2d line(ModelData_Point2d(), ModelData_Direction2d(1, 0));
         ModelData_TrimmedCurve2d(ModelData_TrimmedCurve2d(line, 0, 1), -1, 2);
       },
       "outside its basis curve"},
      {"value of an empty curve", [] { ModelData_Curve().Value(0); }, "empty curve"},
      {"bounds of an empty surface", [] { ModelData_Surface().UMin(); }, "empty surface"},
  };
  for (const auto& c : cases) {
    try {
      c.Build();
      ADD_FAILURE() << c.Name << ": no exception";
    } catch (const Base_Exception& error) {
      EXPECT_NE(std::string(error.what()).find(c.Expected), std::string::npos) << c.Name << ": " << error.what();
    }
  }
}

TEST(FerroxGeometryValues, MakeBSplineRefusesBadDataWithoutAnOpenCASCADEException) {
  const std::vector<gp_Pnt> poles{gp_Pnt(0, 0, 0), gp_Pnt(1, 1, 0), gp_Pnt(2, 1, 0), gp_Pnt(3, 0, 0)};
  const std::vector<double> knots{0, 1};
  const std::vector<int> mults{4, 4};
  Base_UTF16String error;
  const Handle(Geom_BSplineCurve) good = Algo_MakeBSplineHelper::MakeBSpline(3, poles, {}, knots, mults, -1, &error);
  ASSERT_FALSE(good.IsNull());
  EXPECT_EQ(good->Degree(), 3);
  EXPECT_FALSE(good->IsRational());
  const std::vector<double> weights{1, 2, 2, 1};
  EXPECT_TRUE(Algo_MakeBSplineHelper::MakeBSpline(3, poles, weights, knots, mults, -1)->IsRational());

  std::vector<gp_Pnt> nanPoles = poles;
  nanPoles[2].SetY(NaN);
  const struct {
    const char* Name;
    int Degree;
    std::vector<gp_Pnt> Poles;
    std::vector<double> Weights, Knots;
    std::vector<int> Mults;
    double Tolerance;
    const char* Expected;
  } cases[] = {
      {"degree 0", 0, poles, {}, knots, mults, -1, "degree 0 outside 1 to 25"},
      {"degree 26", 26, poles, {}, knots, mults, -1, "degree 26 outside"},
      {"one pole", 3, {gp_Pnt()}, {}, knots, mults, -1, "1 poles (at least two)"},
      {"knots decreasing", 3, poles, {}, {1, 0}, mults, -1, "knots 0 and 1 are not increasing"},
      {"knots repeated", 1, poles, {}, {0, 1, 1, 2}, {2, 1, 1, 2}, -1, "knots 1 and 2 are not increasing"},
      {"knots closer than the tolerance", 1, {gp_Pnt(), gp_Pnt(1, 0, 0), gp_Pnt(2, 0, 0)}, {}, {0, 1e-9, 1}, {2, 1, 2},
       1e-6, "knots 0 and 1 are not increasing"},
      {"NaN knot", 3, poles, {}, {0, NaN}, mults, -1, "knot 1 is not a finite number"},
      {"multiplicities missing", 3, poles, {}, knots, {4}, -1, "2 knots with 1 multiplicities"},
      {"multiplicity above degree + 1", 3, poles, {}, knots, {5, 3}, -1, "multiplicity 5 of knot 0 outside 1 to 4"},
      {"inner multiplicity above degree", 1, {gp_Pnt(), gp_Pnt(1, 0, 0), gp_Pnt(2, 0, 0)}, {}, {0, 1, 2}, {2, 2, 2}, -1,
       "multiplicity 2 of knot 1 outside 1 to 1"},
      {"multiplicity zero", 3, poles, {}, knots, {0, 4}, -1, "multiplicity 0"},
      {"sum against the poles", 3, poles, {}, knots, {4, 3}, -1, "multiplicities sum to 7"},
      {"weights missing", 3, poles, {1, 1}, knots, mults, -1, "2 weights for 4 poles"},
      {"zero weight", 3, poles, {1, 0, 1, 1}, knots, mults, -1, "weight 1 is not a positive finite number"},
      {"negative weight", 3, poles, {1, 1, -1, 1}, knots, mults, -1, "weight 2"},
      {"NaN weight", 3, poles, {1, 1, 1, NaN}, knots, mults, -1, "weight 3"},
      {"NaN pole", 3, nanPoles, {}, knots, mults, -1, "pole 2 is not finite"},
  };
  for (const auto& c : cases) {
    error = Base_UTF16String();
    const Handle(Geom_BSplineCurve) curve =
        Algo_MakeBSplineHelper::MakeBSpline(c.Degree, c.Poles, c.Weights, c.Knots, c.Mults, c.Tolerance, &error);
    EXPECT_TRUE(curve.IsNull()) << c.Name;
    const std::string text = error.ToUTF8().String();
    EXPECT_NE(text.find(c.Expected), std::string::npos) << c.Name << ": " << text;
    // Without an error text the refusal is the same.
    EXPECT_TRUE(
        Algo_MakeBSplineHelper::MakeBSpline(c.Degree, c.Poles, c.Weights, c.Knots, c.Mults, c.Tolerance).IsNull());
  }

  // A periodic knot vector: first and last multiplicities equal, their sum
  // less the last equal to the poles.
  const std::vector<gp_Pnt2d> square{gp_Pnt2d(0, 0), gp_Pnt2d(1, 0), gp_Pnt2d(1, 1), gp_Pnt2d(0, 1)};
  const Handle(Geom2d_BSplineCurve) periodic =
      Algo_MakeBSplineHelper::MakeBSpline(2, square, {}, std::vector<double>{0, 1, 2, 3, 4},
                                          std::vector<int>{1, 1, 1, 1, 1}, -1);
  ASSERT_FALSE(periodic.IsNull());
  EXPECT_TRUE(periodic->IsPeriodic());

  // The kit's B-spline values refuse what the helper refuses, with its reason.
  const ModelData_Point kitPoles[] = {ModelData_Point(0, 0, 0), ModelData_Point(1, 0, 0)};
  const double kitKnots[] = {0, 1};
  const int kitMults[] = {2, 2};
  EXPECT_EQ(ModelData_BSplineCurve(kitPoles, 2, kitKnots, 2, kitMults, 1, false).Type(), 5);
  EXPECT_THROW(ModelData_BSplineCurve(kitPoles, 2, kitKnots, 2, kitMults, 1, true), Base_Exception);
  const int badMults[] = {2, 1};
  try {
    ModelData_BSplineCurve(kitPoles, 2, kitKnots, 2, badMults, 1, false);
    ADD_FAILURE() << "no exception";
  } catch (const Base_Exception& e) {
    EXPECT_NE(std::string(e.what()).find("B-spline curve refused: multiplicities sum to 3"), std::string::npos)
        << e.what();
  }
  const ModelData_Point2d kitPoles2d[] = {ModelData_Point2d(0, 0), ModelData_Point2d(6, 8)};
  const ModelData_BSplineCurve2d segment(kitPoles2d, 2, kitKnots, 2, kitMults, 1, false);
  EXPECT_NEAR(segment.Value(0.5).Y(), 4, 1e-12);
}

TEST(FerroxGeometryValues, MakeBSplineSurfaceChecksBothDirectionsAndTheWeightGrid) {
  Base_Array2D<gp_Pnt> poles(3, 2);
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 2; ++j) poles(i, j) = gp_Pnt(double(i), double(j), double(i * j));
  const std::vector<double> knots{0, 1};
  const std::vector<int> uMults{3, 3}, vMults{2, 2};
  Base_UTF16String error;
  const Handle(Geom_BSplineSurface) good =
      Algo_MakeBSplineHelper::MakeBSplineSurface(2, 1, poles, {}, knots, knots, uMults, vMults, -1, &error);
  ASSERT_FALSE(good.IsNull()) << error.ToUTF8().String();
  EXPECT_EQ(ModelData_BSplineSurface(good).Type(), 8);

  const auto refusal = [&](int uDegree, int vDegree, const Base_Array2D<double>& weights, const std::vector<int>& vm) {
    error = Base_UTF16String();
    EXPECT_TRUE(Algo_MakeBSplineHelper::MakeBSplineSurface(uDegree, vDegree, poles, weights, knots, knots, uMults, vm,
                                                           -1, &error)
                    .IsNull());
    return error.ToUTF8().String();
  };
  EXPECT_NE(refusal(2, 1, {}, {2, 1}).find("V multiplicities sum to 3, not poles + degree + 1 = 4"), std::string::npos);
  EXPECT_NE(refusal(2, 1, {}, {3, 3}).find("V multiplicity 3 of knot 0 outside 1 to 2"), std::string::npos);
  EXPECT_NE(refusal(2, 1, Base_Array2D<double>(2, 2), vMults).find("a weight grid of 2 x 2 for poles of 3 x 2"),
            std::string::npos);
  Base_Array2D<double> weights(3, 2);
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 2; ++j) weights(i, j) = 1;
  weights(2, 1) = 0;
  EXPECT_NE(refusal(2, 1, weights, vMults).find("weight 5 is not a positive finite number"), std::string::npos);
}

}  // namespace ferrox_geometry_values_test
