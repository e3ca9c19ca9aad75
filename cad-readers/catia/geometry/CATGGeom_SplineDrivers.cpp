// The drivers of B-spline curves and surfaces and of interpolating spline
// curves, in space and in a surface's parameter plane. The kit's B-spline
// helper checks degrees, counts, knots, multiplicities, weights and finite
// poles before OpenCASCADE sees them; anything it refuses, and a spline
// whose lists do not match its knots, fails with "Failed to convert curve"
// or "Failed to convert surface" on itself and builds nothing.
#include <GeomAPI.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <gp.hxx>
#include <gp_Pln.hxx>

#include <cmath>
#include <vector>

#include "geometry/CATGGeom_Helper.h"
#include "geometry/CATGGeom_QuinticInterpolator.h"
#include "geometry/CATG_Driver.h"
#include "kit/Algo/AlgoGeom_ProceduralGeometryHelper.h"
#include "kit/Algo/Algo_MakeBSplineHelper.h"
#include "kit/Generator/BaseGGeom_MDCurve.h"
#include "kit/Generator/BaseGGeom_MDPCurve.h"
#include "kit/Generator/BaseGGeom_MDSurface.h"
#include "kit/ModelData/ModelData_Factory.h"

namespace ferrox::internal {
namespace {

constexpr const char* CurveFailure = "Failed to convert curve";
constexpr const char* SurfaceFailure = "Failed to convert surface";

gp_Pnt Point(const CATSchema_MathPoint& point)
{
    return gp_Pnt(CATGGeom_Helper::ConvertMathPoint(point));
}

gp_Pnt Point(const CATSchema_MathPoint2D& point)
{
    return gp_Pnt(point.u, point.v, 0.0);
}

gp_Vec Vector(const CATSchema_MathVector& vector)
{
    return gp_Vec(vector.x, vector.y, vector.z);
}

gp_Vec Vector(const CATSchema_MathVector2D& vector)
{
    return gp_Vec(vector.u, vector.v, 0.0);
}

template <class P, class V>
struct SplineData
{
    std::vector<gp_Pnt> points;
    std::vector<gp_Vec> tangents;
    std::vector<gp_Vec> secondVectors;

    SplineData(const std::vector<P>& p, const std::vector<V>& t, const std::vector<V>& s)
    {
        for (const P& point : p) {
            points.push_back(Point(point));
        }
        for (const V& vector : t) {
            tangents.push_back(Vector(vector));
        }
        for (const V& vector : s) {
            secondVectors.push_back(Vector(vector));
        }
    }

    bool Finite() const
    {
        for (const gp_Pnt& point : points) {
            if (!CATGGeom_Helper::Finite({point.X(), point.Y(), point.Z()})) {
                return false;
            }
        }
        for (const auto* list : {&tangents, &secondVectors}) {
            for (const gp_Vec& vector : *list) {
                if (!CATGGeom_Helper::Finite({vector.X(), vector.Y(), vector.Z()})) {
                    return false;
                }
            }
        }
        return true;
    }
};

// The quintic Hermite poles of a spline with second vectors, when its
// degree and multiplicities follow the pattern the interpolator solves and
// it has one finite point, tangent and second vector per knot at knots
// that increase; empty otherwise (the spline then takes the tangents-only
// path).
template <class D>
std::vector<gp_Pnt> HermitePoles(const CATSchema_KnotVector& knots, const D& data)
{
    const std::size_t count = knots.knots.size();
    if (!CATGGeom_QuinticInterpolator::IsHermitePattern(knots.degree, knots.multiplicities) ||
        data.points.size() != count || data.tangents.size() != count || data.secondVectors.size() != count ||
        !data.Finite()) {
        return {};
    }
    // The basis is evaluated on distinct, increasing, finite knots only.
    for (std::size_t k = 0; k < count; ++k) {
        if (!std::isfinite(knots.knots[k]) || (k > 0 && !(knots.knots[k - 1] < knots.knots[k]))) {
            return {};
        }
    }
    int poleCount = 0;
    const Eigen::MatrixXd basis = CATGGeom_QuinticInterpolator::GenerateCompactBasisMatrix(
        knots.knots, knots.multiplicities, poleCount, 5, 2, knots.knots);
    std::vector<gp_Pnt> poles =
        CATGGeom_QuinticInterpolator::Interpolate(basis, data.points, data.tangents, data.secondVectors);
    if (static_cast<int>(poles.size()) < poleCount) {
        return {};
    }
    poles.resize(static_cast<std::size_t>(poleCount));
    return poles;
}

// The curve through the points at the knots with the tangents there, for a
// spline given without second vectors (or with lists that do not fit the
// quintic pattern).
template <class D>
Handle(Geom_BSplineCurve) TangentSpline(const CATSchema_KnotVector& knots, const D& data)
{
    if (data.points.size() != knots.knots.size() || data.tangents.size() != data.points.size()) {
        return nullptr;
    }
    AlgoBlend_PointDataVec samples(data.points.size());
    for (std::size_t k = 0; k < samples.size(); ++k) {
        samples[k].SetParameter(knots.knots[k]);
        samples[k].SetPoint(data.points[k]);
        samples[k].SetTangent(data.tangents[k]);
    }
    return Handle(Geom_BSplineCurve)::DownCast(AlgoGeom_ProceduralGeometryHelper::ComputeCurve3d(samples, -1));
}

} // namespace

template <>
void CATG_Driver<CATSchema_NURBSCurve>::Paste(const CATSchema_NURBSCurve& nurbs, Handle(Standard_Transient)& result,
                                              Base_GDriverContext& context)
{
    std::vector<gp_Pnt> poles;
    poles.reserve(nurbs.poles.size());
    for (const CATSchema_MathPoint& pole : nurbs.poles) {
        poles.push_back(Point(pole));
    }
    const Handle(Geom_BSplineCurve) curve = Algo_MakeBSplineHelper::MakeBSpline(
        nurbs.knots.degree, poles, nurbs.weights, nurbs.knots.knots, nurbs.knots.multiplicities, -1.0);
    if (curve.IsNull()) {
        CATG_Report(context, &nurbs, CurveFailure);
        return;
    }
    result = new BaseGGeom_MDCurve(ModelData_Factory::Create(Handle(Geom_Curve)(curve)), 0);
}

template <>
void CATG_Driver<CATSchema_NURBSSurface>::Paste(const CATSchema_NURBSSurface& nurbs,
                                                Handle(Standard_Transient)& result, Base_GDriverContext& context)
{
    Base_Array2D<gp_Pnt> poles(nurbs.poles.Rows(), nurbs.poles.Columns());
    for (std::size_t u = 0; u < poles.Rows(); ++u) {
        for (std::size_t v = 0; v < poles.Columns(); ++v) {
            poles(u, v) = Point(nurbs.poles(u, v));
        }
    }
    const Base_Array2D<double> none;
    const Handle(Geom_BSplineSurface) surface = Algo_MakeBSplineHelper::MakeBSplineSurface(
        nurbs.uKnots.degree, nurbs.vKnots.degree, poles, nurbs.weights.Rows() != 0 ? nurbs.weights : none,
        nurbs.uKnots.knots, nurbs.vKnots.knots, nurbs.uKnots.multiplicities, nurbs.vKnots.multiplicities, -1.0);
    if (surface.IsNull()) {
        CATG_Report(context, &nurbs, SurfaceFailure);
        return;
    }
    result = new BaseGGeom_MDSurface(ModelData_Factory::Create(Handle(Geom_Surface)(surface)));
}

// With second vectors on the quintic Hermite pattern the curve is exact at
// every knot up to the second derivative; otherwise it passes through the
// points with the tangents.
template <>
void CATG_Driver<CATSchema_SplineCurve>::Paste(const CATSchema_SplineCurve& spline,
                                               Handle(Standard_Transient)& result, Base_GDriverContext& context)
{
    const SplineData<CATSchema_MathPoint, CATSchema_MathVector> data(spline.points, spline.tangents,
                                                                     spline.secondVectors);
    Handle(Geom_BSplineCurve) curve;
    const std::vector<gp_Pnt> poles = HermitePoles(spline.knots, data);
    if (!poles.empty()) {
        curve = Algo_MakeBSplineHelper::MakeBSpline(5, poles, {}, spline.knots.knots, spline.knots.multiplicities,
                                                    -1.0);
    } else if (data.Finite()) {
        curve = TangentSpline(spline.knots, data);
    }
    if (curve.IsNull()) {
        CATG_Report(context, &spline, CurveFailure);
        return;
    }
    result = new BaseGGeom_MDCurve(ModelData_Factory::Create(Handle(Geom_Curve)(curve)), 0);
}

template <>
void CATG_Driver<CATSchema_PNURBS>::Paste(const CATSchema_PNURBS& nurbs, Handle(Standard_Transient)& result,
                                          Base_GDriverContext& context)
{
    std::vector<gp_Pnt2d> poles;
    poles.reserve(nurbs.poles.size());
    for (const CATSchema_MathPoint2D& pole : nurbs.poles) {
        poles.emplace_back(pole.u, pole.v);
    }
    const Handle(Geom2d_BSplineCurve) curve = Algo_MakeBSplineHelper::MakeBSpline(
        nurbs.knots.degree, poles, nurbs.weights, nurbs.knots.knots, nurbs.knots.multiplicities, -1.0);
    if (curve.IsNull()) {
        CATG_Report(context, &nurbs, CurveFailure);
        return;
    }
    result = new BaseGGeom_MDPCurve(ModelData_Factory::Create(Handle(Geom2d_Curve)(curve)));
}

// As the spline curve, in the parameter plane. The quintic curve keeps its
// knots' range; the tangent spline is trimmed to the start and end.
template <>
void CATG_Driver<CATSchema_PSpline>::Paste(const CATSchema_PSpline& spline, Handle(Standard_Transient)& result,
                                           Base_GDriverContext& context)
{
    const SplineData<CATSchema_MathPoint2D, CATSchema_MathVector2D> data(spline.points, spline.tangents,
                                                                         spline.secondVectors);
    Handle(Geom2d_Curve) curve;
    const std::vector<gp_Pnt> poles = HermitePoles(spline.knots, data);
    if (!poles.empty()) {
        std::vector<gp_Pnt2d> flat;
        for (const gp_Pnt& pole : poles) {
            flat.emplace_back(pole.X(), pole.Y());
        }
        curve = Algo_MakeBSplineHelper::MakeBSpline(5, flat, {}, spline.knots.knots, spline.knots.multiplicities,
                                                    -1.0);
    } else if (data.Finite()) {
        const Handle(Geom_BSplineCurve) space = TangentSpline(spline.knots, data);
        const double start = spline.StartParam();
        const double end = spline.EndParam();
        if (!space.IsNull() && CATGGeom_Helper::Finite({start, end}) && start < end &&
            start >= space->FirstParameter() - 1e-9 && end <= space->LastParameter() + 1e-9) {
            const Handle(Geom2d_BSplineCurve) plane =
                Handle(Geom2d_BSplineCurve)::DownCast(GeomAPI::To2d(space, gp_Pln(gp::XOY())));
            if (!plane.IsNull()) {
                curve = new Geom2d_TrimmedCurve(plane, std::max(start, plane->FirstParameter()),
                                                std::min(end, plane->LastParameter()));
            }
        }
    }
    if (curve.IsNull()) {
        CATG_Report(context, &spline, CurveFailure);
        return;
    }
    result = new BaseGGeom_MDPCurve(ModelData_Factory::Create(curve));
}

} // namespace ferrox::internal
