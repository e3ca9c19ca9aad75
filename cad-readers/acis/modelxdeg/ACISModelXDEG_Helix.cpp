/*
 * Turns a helix given by vectors and a parameter range into a B-spline. Approximate first refuses
 * input that the formula or the approximation can't take, then hands OpenCASCADE's approximation a
 * HelixCurve, which evaluates points and derivatives exactly, and accepts the result only if its
 * reported error is within the tolerance.
 */
#include "ACISModelXDEG_Helix.h"

#include <Adaptor3d_Curve.hxx>
#include <GeomConvert_ApproxCurve.hxx>
#include <Standard_Failure.hxx>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "ACISModelXDEG_Geometry.h"
#include "ACISModelXDEG_Refusal.h"

namespace ferrox::internal {

namespace {

constexpr double kTwoPi = 2.0 * M_PI;
// More turns than any part holds: the approximation's work grows with them.
constexpr double kMaxTurns = 1000.0;

// The helix centre + major · cos(s·u) + minor · sin(s·u) + pitch · s·u / 2π
// with s = ±1, and its derivatives of every order.
class HelixCurve : public Adaptor3d_Curve {
public:
  // The range is negated and its ends swapped, so that first stays below last: 0 to 2π reversed
  // becomes -2π to 0, and u = -2π gives the helix's own parameter 2π, its High end.
  HelixCurve(const ACISGeom_Helix& helix, bool reversed)
      : myHelix(helix), mySign(reversed ? -1.0 : 1.0),
        myFirst(reversed ? -helix.High : helix.Low), myLast(reversed ? -helix.Low : helix.High) {}

  // The approximation works on pieces of the range.
  Handle(Adaptor3d_Curve) Trim(const Standard_Real first, const Standard_Real last, const Standard_Real) const override {
    // A copy with a narrower range keeps the parameter, so a piece has the same point at the same
    // u as the whole curve.
    HelixCurve* piece = new HelixCurve(*this);
    piece->myFirst = first;
    piece->myLast = last;
    return Handle(Adaptor3d_Curve)(piece);
  }
  Handle(Adaptor3d_Curve) ShallowCopy() const override { return new HelixCurve(*this); }

  Standard_Real FirstParameter() const override { return myFirst; }
  Standard_Real LastParameter() const override { return myLast; }
  GeomAbs_Shape Continuity() const override { return GeomAbs_CN; }
  Standard_Integer NbIntervals(const GeomAbs_Shape) const override { return 1; }
  // One interval means two bounds, so the caller's array needs room for two values.
  void Intervals(TColStd_Array1OfReal& t, const GeomAbs_Shape) const override {
    t(t.Lower()) = myFirst;
    t(t.Lower() + 1) = myLast;
  }
  Standard_Boolean IsClosed() const override { return Standard_False; }
  Standard_Boolean IsPeriodic() const override { return Standard_False; }
  GeomAbs_CurveType GetType() const override { return GeomAbs_OtherCurve; }
  Standard_Real Resolution(const Standard_Real r3d) const override {
    // The length of the major vector plus the pitch per radian stands for the speed: with 3 and a
    // pitch of 2π it is 4, so a distance of 0.004 gives a parameter step of 0.001.
    const double speed = myHelix.Major.Modulus() + myHelix.Pitch.Modulus() / kTwoPi;
    return speed > 0.0 ? r3d / speed : r3d;
  }

  gp_Pnt Value(const Standard_Real u) const override {
    const double t = mySign * u;
    return gp_Pnt(myHelix.Centre + myHelix.Major * std::cos(t) + myHelix.Minor * std::sin(t) +
                  myHelix.Pitch * (t / kTwoPi));
  }
  void D0(const Standard_Real u, gp_Pnt& p) const override { p = Value(u); }
  void D1(const Standard_Real u, gp_Pnt& p, gp_Vec& v) const override {
    p = Value(u);
    v = DN(u, 1);
  }
  void D2(const Standard_Real u, gp_Pnt& p, gp_Vec& v1, gp_Vec& v2) const override {
    D1(u, p, v1);
    v2 = DN(u, 2);
  }
  void D3(const Standard_Real u, gp_Pnt& p, gp_Vec& v1, gp_Vec& v2, gp_Vec& v3) const override {
    D2(u, p, v1, v2);
    v3 = DN(u, 3);
  }
  // d^n/du^n cos(s·u) = s^n cos(s·u + nπ/2), likewise for the sine.
  gp_Vec DN(const Standard_Real u, const Standard_Integer n) const override {
    // As s is ±1, s^n differs from 1 only for odd n. For n = 2 the shift is π, which turns cos
    // into -cos as the second derivative needs.
    const double t = mySign * u, shift = n * M_PI / 2.0, factor = (n % 2 == 1) ? mySign : 1.0;
    gp_XYZ d = (myHelix.Major * std::cos(t + shift) + myHelix.Minor * std::sin(t + shift)) * factor;
    // The pitch term is linear in u, so it adds a constant to the first derivative and nothing to
    // the higher ones. The order n is expected to be at least 1.
    if (n == 1) d += myHelix.Pitch * (mySign / kTwoPi);
    return gp_Vec(d);
  }

private:
  ACISGeom_Helix myHelix;
  double mySign;
  double myFirst;
  double myLast;
};

}  // namespace

Handle(Geom_BSplineCurve) ACISModelXDEG_Helix::Approximate(const ACISGeom_Helix& helix, bool reversed,
                                                           double tolerance) {
  for (const gp_XYZ* v : {&helix.Centre, &helix.Major, &helix.Minor, &helix.Pitch}) {
    if (!ACISModelXDEG_Geometry::IsCoordinate(*v)) throw ACISModelXDEG_Refusal("helix field out of range");
  }
  const double span = helix.High - helix.Low;
  // Written as !(span > 0.0) so that an empty or backward range is refused too. The upper bound
  // also catches a span that overflows to infinity, and keeps the conversion to int below within
  // range.
  if (!std::isfinite(helix.Low) || !std::isfinite(helix.High) || !(span > 0.0) || span > kMaxTurns * kTwoPi) {
    throw ACISModelXDEG_Refusal("helix with a parameter range out of bounds");
  }
  // HelixCurve has no term for the taper, so a tapered helix would come out with a constant
  // radius.
  if (!std::isfinite(helix.Taper) || std::abs(helix.Taper) > 1e-12) {
    throw ACISModelXDEG_Refusal("tapered helix");
  }
  // The cross product is near zero for parallel vectors, which would flatten the turns into a
  // line. The pitch isn't tested, so a pitch of zero passes.
  if (helix.Major.Modulus() < 1e-12 || helix.Minor.Modulus() < 1e-12 ||
      helix.Major.Crossed(helix.Minor).Modulus() < 1e-24) {
    throw ACISModelXDEG_Refusal("helix of radius 0");
  }
  // About eight segments of degree 8 a turn follow the helix far below any
  // file's tolerance; more are allowed for the approximation's own steps.
  const int segments = std::min(4000, static_cast<int>(std::ceil(span / (M_PI / 4.0))) * 4 + 16);
  const Handle(Adaptor3d_Curve) curve = new HelixCurve(helix, reversed);
  try {
    // The last two arguments are upper limits, on segments and on degree. One turn spans eight
    // pieces of π/4 and is allowed 8 · 4 + 16 = 48 segments.
    GeomConvert_ApproxCurve approximation(curve, tolerance, GeomAbs_C2, segments, 8);
    if (!approximation.HasResult() || approximation.Curve().IsNull()) {
      throw ACISModelXDEG_Refusal("helix the approximation cannot follow");
    }
    // A result can exist without having reached the tolerance, so the error is checked separately;
    // the negated comparison refuses a NaN error as well.
    if (!(approximation.MaxError() <= tolerance)) {
      std::ostringstream text;
      text << "helix approximated only within " << approximation.MaxError() << ", above the tolerance " << tolerance;
      throw ACISModelXDEG_Refusal(text.str());
    }
    return approximation.Curve();
  } catch (const Standard_Failure& failure) {
    const char* text = failure.GetMessageString();
    throw ACISModelXDEG_Refusal(std::string("helix approximation failed: ") +
                                (text != nullptr && *text != '\0' ? text : failure.DynamicType()->Name()));
  }
}

}  // namespace ferrox::internal
