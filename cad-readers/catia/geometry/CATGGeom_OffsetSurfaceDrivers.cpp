// The drivers of geometry the file defines from other geometry at a
// distance or along a path: offset surfaces, procedural offset surfaces,
// procedural (offset) curves and the two sweep surfaces, whose swept shape
// the file carries as a surface of its own.
#include <cmath>

#include "geometry/CATGGeom_3dCurveDriver.h"
#include "geometry/CATGGeom_Helper.h"
#include "geometry/CATGGeom_OffsetBasis.h"
#include "geometry/CATG_Driver.h"
#include "kit/Algo/Algo_Surface.h"
#include "kit/Generator/BaseGGeom_MDCurve.h"
#include "kit/Generator/BaseGGeom_MDSurface.h"
#include "kit/ModelData/ModelData_Direction.h"
#include "kit/ModelData/ModelData_OffsetCurve.h"
#include "kit/ModelData/ModelData_OffsetSurface.h"
#include "kit/ModelData/ModelData_XYZTraits.h"

namespace ferrox::internal {
namespace {

constexpr const char* SurfaceFailed = "Failed to convert surface";
constexpr const char* CurveFailed = "Failed to convert curve";
constexpr const char* NoNormal = "Failed to convert surface: the surface it is offset from has no normal";
constexpr int OffsetType = 9;
constexpr int BSplineType = 8;

// A linked surface's result; null, with the message on the linked entity,
// when it cannot be pasted.
Handle(BaseGGeom_MDSurface) PasteSurface(const CATSchema_Entity* entity, Base_GDriverContext& context)
{
    Handle(Standard_Transient) pasted;
    const Handle(BaseGGeom_MDSurface) surface = CATG_PasteLinked(context, entity, pasted)
                                                    ? Handle(BaseGGeom_MDSurface)::DownCast(pasted)
                                                    : Handle(BaseGGeom_MDSurface)();
    if (surface.IsNull() || surface->Surface().IsNull()) {
        CATG_Report(context, entity, SurfaceFailed);
        return nullptr;
    }
    return surface;
}

// A distance that an offset can be built at: finite and not zero.
bool UsableDistance(double distance)
{
    return std::isfinite(distance) && distance != 0.0;
}

// A sweep: its linked surface's very result.
void PasteSwept(const CATSchema_Entity& sweep, Handle(Standard_Transient)& result, Base_GDriverContext& context)
{
    const auto* swept = CATG_FirstLinked<CATSchema_Surface>(sweep);
    const Handle(BaseGGeom_MDSurface) surface = PasteSurface(swept, context);
    if (!surface.IsNull()) {
        result = surface;
    }
}

} // namespace

// The first linked surface is the offset's own geometry, the second the
// surface it is offset from. Over a surface of revolution (past nested
// offsets) the exact offset of the second is built, at the opposite
// distance; otherwise the first is taken with the second's parameter
// scales, in place.
template <>
void CATG_Driver<CATSchema_OffsetSurface>::Paste(const CATSchema_OffsetSurface& surface,
                                                 Handle(Standard_Transient)& result, Base_GDriverContext& context)
{
    const auto& links = surface.LinkedEntities();
    if (links.empty()) {
        CATG_Report(context, &surface, SurfaceFailed);
        return;
    }
    const Handle(BaseGGeom_MDSurface) own = PasteSurface(links[0], context);
    if (own.IsNull()) {
        return;
    }
    if (links.size() < 2) {
        result = own;
        return;
    }
    const Handle(BaseGGeom_MDSurface) basis = PasteSurface(links[1], context);
    if (basis.IsNull()) {
        return;
    }
    // Down through nested offsets; one without a surface it is offset from
    // ends the walk, and the face keeps its own geometry.
    const CATSchema_Entity* reached = links[1];
    for (std::size_t depth = 0; depth < 1000; ++depth) {
        const auto* nested = dynamic_cast<const CATSchema_OffsetSurface*>(reached);
        if (nested == nullptr) {
            break;
        }
        const auto& nestedLinks = nested->LinkedEntities();
        reached = nestedLinks.size() < 2 ? nullptr : nestedLinks[1];
    }
    if (reached != nullptr && dynamic_cast<const CATSchema_RevolutionSurface*>(reached) != nullptr) {
        if (!UsableDistance(surface.offset)) {
            CATG_Report(context, &surface, SurfaceFailed);
            return;
        }
        if (!CATGGeom_OffsetBasisHasNormal(basis->Surface().Surface())) {
            CATG_Report(context, &surface, NoNormal);
            return;
        }
        Handle(BaseGGeom_MDSurface) made =
            new BaseGGeom_MDSurface(ModelData_OffsetSurface(basis->Surface(), -surface.offset));
        made->CopyParametrisation(*basis);
        result = made;
        return;
    }
    if (own->Surface().Type() == BSplineType) {
        Algo_Surface::ReparametrizeV(own->Surface(), basis->Surface().VMin(), basis->Surface().VMax());
    }
    own->SetUScale(basis->UScale());
    own->SetVScale(basis->VScale());
    result = own;
}

// One offset surface over the basis; a basis that is itself an offset adds
// its distance once and gives its own basis.
template <>
void CATG_Driver<CATSchema_ProcOffsetSurface>::Paste(const CATSchema_ProcOffsetSurface& surface,
                                                     Handle(Standard_Transient)& result,
                                                     Base_GDriverContext& context)
{
    const auto* basisEntity = CATG_FirstLinked<CATSchema_Surface>(surface);
    Base_GDriverContext own(context.Generator());
    const Handle(BaseGGeom_MDSurface) basis = PasteSurface(basisEntity, own);
    if (basis.IsNull()) {
        return;
    }
    ModelData_Surface s = basis->Surface();
    double d = surface.offset;
    if (s.Type() == OffsetType) {
        const ModelData_OffsetSurface nested(s);
        d += nested.Offset();
        s = nested.BasisSurface();
    }
    if (!UsableDistance(d) || s.IsNull()) {
        CATG_Report(context, &surface, SurfaceFailed);
        return;
    }
    if (!CATGGeom_OffsetBasisHasNormal(s.Surface())) {
        CATG_Report(context, &surface, NoNormal);
        return;
    }
    Handle(BaseGGeom_MDSurface) made = new BaseGGeom_MDSurface(ModelData_OffsetSurface(s, d));
    made->CopyParametrisation(*basis);
    result = made;
}

// The profile at the definition's distance, in the plane normal to its
// direction. Other definitions are not built, and say nothing.
template <>
void CATG_Driver<CATSchema_ProcCurve>::Paste(const CATSchema_ProcCurve& curve, Handle(Standard_Transient)& result,
                                             Base_GDriverContext& context)
{
    const auto* profile = CATG_FirstLinked<CATSchema_Curve>(curve);
    const Handle(BaseGGeom_MDCurve) basis = CATGGeom_3dCurveDriver::Paste(profile, context);
    if (basis.IsNull() || basis->Curve().IsNull()) {
        CATG_Report(context, profile, CurveFailed);
        return;
    }
    const CATSchema_MathDirection* direction = nullptr;
    double d = 0.0;
    if (const auto* tab = dynamic_cast<const CATSchema_OffsetTabProfileDefinition*>(curve.definition.get())) {
        direction = &tab->direction;
        d = tab->offset;
    } else if (const auto* revol =
                   dynamic_cast<const CATSchema_OffsetRevolProfileDefinition*>(curve.definition.get())) {
        direction = &revol->direction;
        d = revol->offset;
    }
    if (direction == nullptr) {
        return;
    }
    gp_XYZ v(direction->x, direction->y, direction->z);
    if (!CATGGeom_Helper::Finite({v.X(), v.Y(), v.Z()}) || !UsableDistance(d)) {
        CATG_Report(context, &curve, CurveFailed);
        return;
    }
    if (v.Modulus() > ModelData_XYZTraits<double>::Zero) {
        v /= v.Modulus();
    }
    v = CATGGeom_Helper::Normalised(v);
    if (!(v.Modulus() > 0.5)) {
        CATG_Report(context, &curve, CurveFailed);
        return;
    }
    result = new BaseGGeom_MDCurve(ModelData_OffsetCurve(basis->Curve(), d, ModelData_Direction(v.X(), v.Y(), v.Z())));
}

template <>
void CATG_Driver<CATSchema_SweepSurface>::Paste(const CATSchema_SweepSurface& surface,
                                                Handle(Standard_Transient)& result, Base_GDriverContext& context)
{
    PasteSwept(surface, result, context);
}

template <>
void CATG_Driver<CATSchema_SweepSegmentSurface>::Paste(const CATSchema_SweepSegmentSurface& surface,
                                                       Handle(Standard_Transient)& result,
                                                       Base_GDriverContext& context)
{
    PasteSwept(surface, result, context);
}

} // namespace ferrox::internal
