/*
 * Builds Open CASCADE B-spline curves and surfaces from plain spans and grids, checking the input
 * first so that a refusal can name the exact pole, weight or knot. The two curve overloads share
 * one template, while the surface runs the same knot check once for each direction. That check
 * also decides whether the result is periodic. Failures of either kind, from these checks or from
 * an Open CASCADE exception, end in ReportBSplineError, which gives a null handle and, if the
 * caller wants it, the reason.
 */
#include "kit/Algo/Algo_MakeBSplineHelper.h"

#include <Standard_Failure.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <TColgp_Array2OfPnt.hxx>

#include <cmath>
#include <optional>
#include <string>

namespace ferrox {

namespace {

// One parametric direction's knot vector: whether it is periodic, or the
// reason it is refused.
struct BSplineKnotCheck {
  // Has a meaning only while Error is empty.
  bool Periodic = false;
  std::string Error;
};

// The checks build on one another: the sizes are settled before the loops index both spans and
// before the first and last multiplicity are compared. The direction is put in front of the
// message as it is, so "U " leads to "U degree 0 outside 1 to 25", and a curve passes an empty
// text.
BSplineKnotCheck CheckBSplineKnots(const char* direction, int degree, std::size_t poleCount,
                                   std::span<const double> knots, std::span<const int> multiplicities,
                                   double tolerance) {
  BSplineKnotCheck check;
  const std::string prefix = std::string(direction);
  if (poleCount < 2) {
    check.Error = prefix + std::to_string(poleCount) + " poles (at least two)";
    return check;
  }
  if (degree < 1 || degree > Geom_BSplineCurve::MaxDegree()) {
    check.Error = prefix + "degree " + std::to_string(degree) + " outside 1 to 25";
    return check;
  }
  if (knots.size() < 2 || knots.size() != multiplicities.size()) {
    check.Error = prefix + std::to_string(knots.size()) + " knots with " + std::to_string(multiplicities.size()) +
                  " multiplicities (at least two knots, one multiplicity each)";
    return check;
  }
  for (std::size_t i = 0; i < knots.size(); ++i) {
    if (!std::isfinite(knots[i])) {
      check.Error = prefix + "knot " + std::to_string(i) + " is not a finite number";
      return check;
    }
    // The gap must be larger than the tolerance, and a negative tolerance counts as 0. With 0.001,
    // the knots 1 and 1.0005 are refused although they rise.
    if (i > 0 && !(knots[i] > knots[i - 1] + std::max(tolerance, 0.0))) {
      check.Error = prefix + "knots " + std::to_string(i - 1) + " and " + std::to_string(i) + " are not increasing";
      return check;
    }
  }
  long long sum = 0;
  for (std::size_t i = 0; i < multiplicities.size(); ++i) {
    const bool end = i == 0 || i + 1 == multiplicities.size();
    // An end knot may be repeated degree + 1 times, which makes the curve start or end at a pole.
    // Inside, degree is the limit, because one repetition more would let the curve break apart at
    // that knot.
    const int highest = end ? degree + 1 : degree;
    if (multiplicities[i] < 1 || multiplicities[i] > highest) {
      check.Error = prefix + "multiplicity " + std::to_string(multiplicities[i]) + " of knot " + std::to_string(i) +
                    " outside 1 to " + std::to_string(highest);
      return check;
    }
    sum += multiplicities[i];
  }
  const long long poles = static_cast<long long>(poleCount);
  // The ordinary, not periodic case: a cubic with 4 poles and the multiplicities 4 and 4 has the
  // sum 8 = 4 + 3 + 1.
  if (sum == poles + degree + 1) {
    return check;
  }
  // In a periodic knot vector the last knot is the first one come round again, so its multiplicity
  // is counted once. A cubic with five knots of multiplicity 1 has the sum 5, and 5 - 1 = 4 poles.
  // No input fits both cases, as the ordinary sum would need an end multiplicity of degree + 1
  // here.
  if (multiplicities.front() == multiplicities.back() && multiplicities.front() <= degree &&
      sum - multiplicities.back() == poles && poles >= 2) {
    check.Periodic = true;
    return check;
  }
  check.Error = prefix + "multiplicities sum to " + std::to_string(sum) + ", not poles + degree + 1 = " +
                std::to_string(poles + degree + 1) + " nor a periodic knot vector";
  return check;
}

// The error text is written only on refusal. Zero, negative, infinite and NaN weights are all
// refused.
bool CheckBSplineWeight(double weight, std::size_t index, std::string& error) {
  if (std::isfinite(weight) && weight > 0.0) {
    return true;
  }
  error = "weight " + std::to_string(index) + " is not a positive finite number";
  return false;
}

// Lets a caller report and return in one statement: the result is default-constructed, which for a
// handle means null. A null error pointer just drops the text, and on success the caller's string
// is not touched.
template <class Result>
Result ReportBSplineError(const std::string& text, Base_UTF16String* error) {
  if (error != nullptr) {
    *error = Base_UTF16String(text);
  }
  return Result();
}

std::string BSplineFailureText(const Standard_Failure& failure) {
  const char* text = failure.GetMessageString();
  // An exception may carry no message, and then the name of its type is given so that the reason
  // is not blank.
  return std::string("OpenCASCADE refused the B-spline: ") +
         (text != nullptr && *text != '\0' ? text : failure.DynamicType()->Name());
}

// The curve, point and array types vary together between space and plane. The finite test is
// handed in as a function because the two point types have different coordinates.
template <class Curve, class Point, class PointArray>
Handle(Curve) MakeBSplineCurve(int degree, std::span<const Point> poles, std::span<const double> weights,
                               std::span<const double> knots, std::span<const int> multiplicities, double tolerance,
                               Base_UTF16String* error, bool (*finite)(const Point&)) {
  const BSplineKnotCheck check = CheckBSplineKnots("", degree, poles.size(), knots, multiplicities, tolerance);
  if (!check.Error.empty()) {
    return ReportBSplineError<Handle(Curve)>(check.Error, error);
  }
  // No weights at all means a curve that is not rational; otherwise each pole needs its own
  // weight.
  if (!weights.empty() && weights.size() != poles.size()) {
    return ReportBSplineError<Handle(Curve)>(
        std::to_string(weights.size()) + " weights for " + std::to_string(poles.size()) + " poles", error);
  }
  std::string text;
  for (std::size_t i = 0; i < poles.size(); ++i) {
    if (!finite(poles[i])) {
      return ReportBSplineError<Handle(Curve)>("pole " + std::to_string(i) + " is not finite", error);
    }
    if (!weights.empty() && !CheckBSplineWeight(weights[i], i, text)) {
      return ReportBSplineError<Handle(Curve)>(text, error);
    }
  }
  const int n = static_cast<int>(poles.size());
  PointArray poleArray(1, n);
  TColStd_Array1OfReal weightArray(1, std::max(n, 1));
  for (int i = 0; i < n; ++i) {
    // Open CASCADE's arrays count from 1 and the spans from 0, hence the shift by one.
    poleArray.SetValue(i + 1, poles[i]);
    weightArray.SetValue(i + 1, weights.empty() ? 1.0 : weights[i]);
  }
  const int k = static_cast<int>(knots.size());
  TColStd_Array1OfReal knotArray(1, k);
  TColStd_Array1OfInteger multiplicityArray(1, k);
  for (int i = 0; i < k; ++i) {
    knotArray.SetValue(i + 1, knots[i]);
    multiplicityArray.SetValue(i + 1, multiplicities[i]);
  }
  try {
    // Without weights the constructor that takes none is used, so the ones filled in above do not
    // reach the curve.
    if (weights.empty()) {
      return new Curve(poleArray, knotArray, multiplicityArray, degree, check.Periodic);
    }
    // The constructors make checks of their own and throw when these fail; the catch turns that
    // into an error text and a null handle.
    return new Curve(poleArray, weightArray, knotArray, multiplicityArray, degree, check.Periodic);
  } catch (const Standard_Failure& failure) {
    return ReportBSplineError<Handle(Curve)>(BSplineFailureText(failure), error);
  }
}

bool FinitePoint3d(const gp_Pnt& point) {
  return std::isfinite(point.X()) && std::isfinite(point.Y()) && std::isfinite(point.Z());
}
bool FinitePoint2d(const gp_Pnt2d& point) { return std::isfinite(point.X()) && std::isfinite(point.Y()); }

}  // namespace

Handle(Geom_BSplineCurve) Algo_MakeBSplineHelper::MakeBSpline(int degree, std::span<const gp_Pnt> poles,
                                                             std::span<const double> weights,
                                                             std::span<const double> knots,
                                                             std::span<const int> multiplicities, double tolerance,
                                                             Base_UTF16String* error) {
  return MakeBSplineCurve<Geom_BSplineCurve, gp_Pnt, TColgp_Array1OfPnt>(degree, poles, weights, knots, multiplicities,
                                                                         tolerance, error, FinitePoint3d);
}

Handle(Geom2d_BSplineCurve) Algo_MakeBSplineHelper::MakeBSpline(int degree, std::span<const gp_Pnt2d> poles,
                                                               std::span<const double> weights,
                                                               std::span<const double> knots,
                                                               std::span<const int> multiplicities, double tolerance,
                                                               Base_UTF16String* error) {
  return MakeBSplineCurve<Geom2d_BSplineCurve, gp_Pnt2d, TColgp_Array1OfPnt2d>(
      degree, poles, weights, knots, multiplicities, tolerance, error, FinitePoint2d);
}

Handle(Geom_BSplineSurface) Algo_MakeBSplineHelper::MakeBSplineSurface(
    int uDegree, int vDegree, const Base_Array2D<gp_Pnt>& poles, const Base_Array2D<double>& weights,
    std::span<const double> uKnots, std::span<const double> vKnots, std::span<const int> uMultiplicities,
    std::span<const int> vMultiplicities, double tolerance, Base_UTF16String* error) {
  using Result = Handle(Geom_BSplineSurface);
  // Rows of the grid run along U and columns along V, so the knots and degrees must be given in
  // that sense. When both directions are wrong, only the U error is reported.
  const BSplineKnotCheck u = CheckBSplineKnots("U ", uDegree, poles.Rows(), uKnots, uMultiplicities, tolerance);
  if (!u.Error.empty()) {
    return ReportBSplineError<Result>(u.Error, error);
  }
  const BSplineKnotCheck v = CheckBSplineKnots("V ", vDegree, poles.Columns(), vKnots, vMultiplicities, tolerance);
  if (!v.Error.empty()) {
    return ReportBSplineError<Result>(v.Error, error);
  }
  // A 0 x 0 grid stands for no weights. If just one of the sizes is 0, the grid still counts as
  // given and is refused as not matching the poles.
  const bool rational = weights.Rows() != 0 || weights.Columns() != 0;
  if (rational && (weights.Rows() != poles.Rows() || weights.Columns() != poles.Columns())) {
    return ReportBSplineError<Result>("a weight grid of " + std::to_string(weights.Rows()) + " x " +
                                          std::to_string(weights.Columns()) + " for poles of " +
                                          std::to_string(poles.Rows()) + " x " + std::to_string(poles.Columns()),
                                      error);
  }
  const int rows = static_cast<int>(poles.Rows()), columns = static_cast<int>(poles.Columns());
  TColgp_Array2OfPnt poleArray(1, rows, 1, columns);
  TColStd_Array2OfReal weightArray(1, rows, 1, columns);
  std::string text;
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < columns; ++j) {
      if (!FinitePoint3d(poles(i, j))) {
        return ReportBSplineError<Result>("pole (" + std::to_string(i) + ", " + std::to_string(j) + ") is not finite",
                                          error);
      }
      const double weight = rational ? weights(i, j) : 1.0;
      // Weights are numbered row by row in the message: with 4 columns, the one at (2, 1) is
      // reported as weight 2 * 4 + 1 = 9. Poles are reported by row and column instead.
      if (!CheckBSplineWeight(weight, static_cast<std::size_t>(i) * columns + j, text)) {
        return ReportBSplineError<Result>(text, error);
      }
      poleArray.SetValue(i + 1, j + 1, poles(i, j));
      weightArray.SetValue(i + 1, j + 1, weight);
    }
  }
  // Called only after both knot checks have passed, so there are at least two entries and the
  // array's bounds are valid.
  const auto knotArray = [](std::span<const double> knots) {
    TColStd_Array1OfReal array(1, static_cast<int>(knots.size()));
    for (std::size_t i = 0; i < knots.size(); ++i) array.SetValue(static_cast<int>(i) + 1, knots[i]);
    return array;
  };
  const auto multiplicityArray = [](std::span<const int> multiplicities) {
    TColStd_Array1OfInteger array(1, static_cast<int>(multiplicities.size()));
    for (std::size_t i = 0; i < multiplicities.size(); ++i) array.SetValue(static_cast<int>(i) + 1, multiplicities[i]);
    return array;
  };
  try {
    if (!rational) {
      return new Geom_BSplineSurface(poleArray, knotArray(uKnots), knotArray(vKnots), multiplicityArray(uMultiplicities),
                                     multiplicityArray(vMultiplicities), uDegree, vDegree, u.Periodic, v.Periodic);
    }
    return new Geom_BSplineSurface(poleArray, weightArray, knotArray(uKnots), knotArray(vKnots),
                                   multiplicityArray(uMultiplicities), multiplicityArray(vMultiplicities), uDegree,
                                   vDegree, u.Periodic, v.Periodic);
  } catch (const Standard_Failure& failure) {
    return ReportBSplineError<Result>(BSplineFailureText(failure), error);
  }
}

}  // namespace ferrox
