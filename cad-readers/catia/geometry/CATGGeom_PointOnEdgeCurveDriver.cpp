#include <Precision.hxx>
#include <Standard_Failure.hxx>
#include <gp_Pnt2d.hxx>

#include <cmath>

#include "geometry/CATGGeom_Helper.h"
#include "geometry/CATGGeom_PointOnEdgeCurveDriver.h"
#include "geometry/CATG_Driver.h"
#include "kit/Generator/BaseGGeom_MDPCurve.h"
#include "kit/Generator/BaseGGeom_MDSurface.h"

namespace ferrox::internal {
namespace {

bool WithinInfinite(const gp_Pnt2d& point)
{
    const double infinite = Precision::Infinite();
    return std::abs(point.X()) < infinite && std::abs(point.Y()) < infinite;
}

} // namespace

std::optional<gp_Pnt> CATGGeom_PointOnEdgeCurveDriver::Paste(const CATSchema_PointOnEdgeCurve& point,
                                                            Base_GDriverContext& context)
{
    gp_XYZ sum(0.0, 0.0, 0.0);
    int count = 0;
    const auto& links = point.LinkedEntities();
    for (std::size_t i = point.firstCurveSkipped; i < links.size(); ++i) {
        const CATSchema_PCurve* pcurve = CATGGeom_Helper::GetPCurve(links[i]);
        if (pcurve == nullptr || pcurve->LinkedEntities().empty()) {
            continue;
        }
        const std::size_t number = i - point.firstCurveSkipped;
        if (number >= point.parameters.size()) {
            continue;
        }
        const auto* surfaceEntity = dynamic_cast<const CATSchema_Surface*>(pcurve->LinkedEntities()[0]);
        Handle(Standard_Transient) pasted;
        if (!CATG_PasteLinked(context, surfaceEntity, pasted)) {
            CATG_Report(context, surfaceEntity, "Failed to convert surface");
            continue;
        }
        const Handle(BaseGGeom_MDSurface) surface = Handle(BaseGGeom_MDSurface)::DownCast(pasted);
        Handle(Standard_Transient) pastedCurve;
        const bool curvePasted = CATG_PasteLinked(context, pcurve, pastedCurve);
        const Handle(BaseGGeom_MDPCurve) curve = Handle(BaseGGeom_MDPCurve)::DownCast(pastedCurve);
        if (!curvePasted || curve.IsNull() || curve->Curve().IsNull()) {
            // A p-curve given by functions has said itself that it could
            // not be approximated; the point comes from the other curves.
            if (dynamic_cast<const CATSchema_PCurveEquation*>(pcurve) == nullptr) {
                CATG_Report(context, pcurve, "Failed to convert pcurve");
            }
            continue;
        }
        if (surface.IsNull() || surface->Surface().IsNull()) {
            continue;
        }
        const double t = CATGGeom_Helper::RecomputeAnyParameter(pcurve, point.parameters[number], false);
        if (!CATGGeom_Helper::Finite({t})) {
            continue;
        }
        // Parameters beyond OpenCASCADE's infinite values come from garbled
        // records: an offset surface evaluated at one that is not a number
        // never returns. A curve whose evaluation fails is left out.
        gp_Pnt position;
        try {
            const gp_Pnt2d uv = curve->Curve().Curve()->Value(t);
            const gp_Pnt2d mapped = surface->Transformer().Transform(uv.X(), uv.Y());
            if (!WithinInfinite(mapped)) {
                CATG_Report(context, pcurve, "Failed to evaluate pcurve: parameters out of range");
                continue;
            }
            position = surface->Surface().Surface()->Value(mapped.X(), mapped.Y());
        } catch (const Standard_Failure&) {
            CATG_Report(context, pcurve, "Failed to evaluate pcurve");
            continue;
        }
        // A point beyond OpenCASCADE's infinite values comes from garbled
        // parameters; it would spoil the mean and every shape on it.
        if (!(position.XYZ().Modulus() < Precision::Infinite())) {
            continue;
        }
        sum += position.XYZ();
        ++count;
    }
    if (count == 0) {
        return std::nullopt;
    }
    return gp_Pnt(sum / count);
}

} // namespace ferrox::internal
