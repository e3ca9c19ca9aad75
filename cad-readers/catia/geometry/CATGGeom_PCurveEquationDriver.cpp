// The driver of p-curves given by two functions of their parameter, u(t)
// and v(t): approximated as one 2D B-spline within 1e-5 (C1, degree 5 at
// most, at most 100 segments), the only approximation among the p-curves.
#include <AdvApprox_ApproxAFunction.hxx>
#include <AdvApprox_EvaluatorFunction.hxx>
#include <GeomLib_MakeCurvefromApprox.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <TColStd_HArray1OfReal.hxx>

#include <algorithm>
#include <cmath>

#include "geometry/CATGGeom_Helper.h"
#include "geometry/CATG_Driver.h"
#include "kit/Generator/BaseGGeom_MDPCurve.h"
#include "kit/ModelData/ModelData_Factory.h"

namespace ferrox::internal {
namespace {

// The two functions' values (request 0) or first derivatives (request 1).
// A value that is not finite stops the approximation with an error, so
// that no NaN reaches its arithmetic.
class PCurveEquationEvaluator : public AdvApprox_EvaluatorFunction
{
public:
    explicit PCurveEquationEvaluator(const CATSchema_PCurveEquation& equation) : myEquation(equation) {}

    void Evaluate(Standard_Integer*, Standard_Real[2], Standard_Real* parameter, Standard_Integer* request,
                  Standard_Real* result, Standard_Integer* error) override
    {
        *error = 0;
        const double t = *parameter;
        if (*request == 0) {
            result[0] = myEquation.uFunction->D0(t);
            result[1] = myEquation.vFunction->D0(t);
        } else if (*request == 1) {
            result[0] = myEquation.uFunction->D1(t);
            result[1] = myEquation.vFunction->D1(t);
        } else {
            return;
        }
        if (!std::isfinite(result[0]) || !std::isfinite(result[1])) {
            *error = 1;
        }
    }

private:
    const CATSchema_PCurveEquation& myEquation;
};

} // namespace

template <>
void CATG_Driver<CATSchema_PCurveEquation>::Paste(const CATSchema_PCurveEquation& equation,
                                                  Handle(Standard_Transient)& result, Base_GDriverContext& context)
{
    // The functions are approximated over the range the record gives, in
    // whichever order it gives its ends: the curve keeps the parameter of
    // the functions, so a range stored from its larger end is the same curve.
    const double start = std::min(equation.StartParam(), equation.EndParam());
    const double end = std::max(equation.StartParam(), equation.EndParam());
    if (!equation.uFunction || !equation.vFunction || !CATGGeom_Helper::Finite({start, end}) || !(start < end)) {
        CATG_Report(context, &equation, "Failed to convert curve");
        return;
    }
    PCurveEquationEvaluator evaluator(equation);
    Handle(TColStd_HArray1OfReal) tolerances = new TColStd_HArray1OfReal(1, 2);
    tolerances->Init(1e-5);
    // C1 segments of degree 5 first; functions that these cannot follow
    // within the tolerance get segments of a higher degree and more of them,
    // and then C0 ones.
    struct Attempt
    {
        GeomAbs_Shape continuity;
        int degree;
        int segments;
    };
    static constexpr Attempt attempts[] = {{GeomAbs_C1, 5, 100}, {GeomAbs_C1, 9, 1000}, {GeomAbs_C0, 9, 1000}};
    Handle(Geom2d_BSplineCurve) curve;
    for (const Attempt& attempt : attempts) {
        const AdvApprox_ApproxAFunction approximation(2, 0, 0, tolerances, nullptr, nullptr, start, end,
                                                      attempt.continuity, attempt.degree, attempt.segments, evaluator);
        if (approximation.HasResult()) {
            const GeomLib_MakeCurvefromApprox make(approximation);
            if (make.IsDone()) {
                curve = make.Curve2dFromTwo1d(1, 2);
            }
        }
        if (!curve.IsNull()) {
            break;
        }
    }
    if (curve.IsNull()) {
        CATG_Report(context, &equation, "Failed to convert curve");
        return;
    }
    result = new BaseGGeom_MDPCurve(ModelData_Factory::Create(Handle(Geom2d_Curve)(curve)));
}

} // namespace ferrox::internal
