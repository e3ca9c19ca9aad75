// The quintic Hermite interpolation of spline curves against OpenCASCADE's
// interpolation through the same points with their tangents.
#include <GeomAPI_Interpolate.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TColgp_Array1OfVec.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <TColStd_HArray1OfBoolean.hxx>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "geometry/CATGGeom_QuinticInterpolator.h"

namespace {

using ferrox::internal::CATGGeom_QuinticInterpolator;

// 1,000 points of a helix-like C2 curve at the knots 0, 1, ..., 999 with
// their first and second derivatives.
struct Samples
{
    // The five vectors run in parallel: entry i of each belongs to the knot i. Both benchmarks
    // index them together, so they must keep one length.
    std::vector<double> knots;
    std::vector<std::int32_t> multiplicities;
    std::vector<gp_Pnt> points;
    std::vector<gp_Vec> first, second;
};

const Samples& Curve()
{
    // Built on the first call and kept, so both benchmarks fit the same data. Each calls this
    // ahead of its timed loop, which keeps the construction out of the figures.
    static const Samples samples = [] {
        Samples s;
        constexpr int count = 1000;
        for (int i = 0; i < count; ++i) {
            const double t = i;
            const double a = 0.1 * t;
            s.knots.push_back(t);
            // Multiplicity 3 leaves a degree 5 spline C2 at an inner knot, and 6 clamps the ends.
            // The sum is 2 * 6 + 998 * 3 = 3006, which less 5 + 1 gives 3000 poles: one for each
            // of the 3 * 1000 conditions (point, first and second derivative).
            s.multiplicities.push_back(i == 0 || i + 1 == count ? 6 : 3);
            s.points.emplace_back(10.0 * std::cos(a), 10.0 * std::sin(a), 0.5 * t);
            // The derivatives are taken by t, not by the angle: with a = 0.1 t the radius 10 gives
            // the factor 1 here and 0.1 in the second derivative.
            s.first.emplace_back(-std::sin(a), std::cos(a), 0.5);
            s.second.emplace_back(-0.1 * std::cos(a), -0.1 * std::sin(a), 0.0);
        }
        return s;
    }();
    return samples;
}

void BM_QuinticInterpolation(benchmark::State& state)
{
    const Samples& s = Curve();
    for (auto _ : state) {
        int poles = 0;
        // The basis matrix is rebuilt in each iteration, so the time covers setting it up as well
        // as solving for the poles. The knots are passed a second time because the points sit
        // exactly at the knots.
        const Eigen::MatrixXd matrix =
            CATGGeom_QuinticInterpolator::GenerateCompactBasisMatrix(s.knots, s.multiplicities, poles, 5, 2, s.knots);
        const std::vector<gp_Pnt> result = CATGGeom_QuinticInterpolator::Interpolate(matrix, s.points, s.first, s.second);
        benchmark::DoNotOptimize(result.data());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(s.points.size()));
}
BENCHMARK(BM_QuinticInterpolation);

void BM_QuinticInterpolation_Reference(benchmark::State& state)
{
    // The arrays are filled before the timed loop; the loop itself constructs, loads and performs
    // the interpolation. The second derivatives are not handed over here.
    const Samples& s = Curve();
    const int n = static_cast<int>(s.points.size());
    Handle(TColgp_HArray1OfPnt) points = new TColgp_HArray1OfPnt(1, n);
    Handle(TColStd_HArray1OfReal) parameters = new TColStd_HArray1OfReal(1, n);
    TColgp_Array1OfVec tangents(1, n);
    Handle(TColStd_HArray1OfBoolean) flags = new TColStd_HArray1OfBoolean(1, n);
    for (int i = 1; i <= n; ++i) {
        // These arrays count from 1 and the sample vectors from 0, hence i - 1.
        points->SetValue(i, s.points[i - 1]);
        parameters->SetValue(i, s.knots[i - 1]);
        tangents(i) = s.first[i - 1];
        // A tangent takes part as a constraint where its flag is true, so the flags are set for
        // all n points.
        flags->SetValue(i, Standard_True);
    }
    for (auto _ : state) {
        GeomAPI_Interpolate interpolate(points, parameters, Standard_False, 1e-9);
        // The tangents have to be loaded before Perform, which computes the curve that is fetched
        // below.
        interpolate.Load(tangents, flags);
        interpolate.Perform();
        benchmark::DoNotOptimize(interpolate.Curve().get());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(n));
}
BENCHMARK(BM_QuinticInterpolation_Reference);

} // namespace
