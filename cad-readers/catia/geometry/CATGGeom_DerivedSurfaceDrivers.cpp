// The drivers of surfaces made from other geometry: blends that stand on
// their support surface, surfaces of revolution and extrusion over a
// profile, and linearly transformed surfaces; and the curve of space behind
// any curve entity.
#include <BRepBuilderAPI_GTransform.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <Precision.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <gp_GTrsf.hxx>
#include <gp_GTrsf2d.hxx>
#include <gp_Trsf.hxx>

#include <algorithm>
#include <cmath>
#include <limits>

#include "geometry/CATGGeom_3dCurveDriver.h"
#include "geometry/CATGGeom_Helper.h"
#include "geometry/CATG_Driver.h"
#include "kit/Algo/AlgoContinuity_GeomUpgrader.h"
#include "kit/Algo/Algo_Surface.h"
#include "kit/Generator/BaseGGeom_MDPCurve.h"
#include "kit/Generator/BaseGGeom_MDSurface.h"
#include "kit/Generator/Base_GeneratorImplV2.h"
#include "kit/ModelData/ModelData_Factory.h"

namespace ferrox::internal {
namespace {

constexpr const char* SurfaceFailed = "Failed to convert surface";

// A blend: its support surface's very result.
void PasteSupport(const CATSchema_Entity& blend, Handle(Standard_Transient)& result, Base_GDriverContext& context)
{
    // The blend contributes no geometry of its own. On success both entities hold the same object,
    // so a later change to the blend's surface would also change the support's. A failure is
    // reported on the support, and the result is left as it was.
    const auto* support = CATG_FirstLinked<CATSchema_Surface>(blend);
    Handle(Standard_Transient) pasted;
    if (!CATG_PasteLinked(context, support, pasted)) {
        CATG_Report(context, support, SurfaceFailed);
        return;
    }
    result = pasted;
}

// Builds the curve of space that a swept surface is made from. A failure is reported here, on the
// profile entity, so a caller that gets null returns without a second message.
Handle(BaseGGeom_MDCurve) Profile(const CATSchema_Entity& surface, Base_GDriverContext& context)
{
    const auto* profile = CATG_FirstLinked<CATSchema_Curve>(surface);
    Handle(BaseGGeom_MDCurve) curve = CATGGeom_3dCurveDriver::Paste(profile, context);
    if (curve.IsNull() || curve->Curve().IsNull()) {
        CATG_Report(context, profile, "Failed to convert 3dCurve");
        return nullptr;
    }
    return curve;
}

// True for a number that can serve both as a factor and as a divisor. The last test refuses tiny
// values: 1e-310 is finite and not zero, but its inverse overflows to infinity.
bool Usable(double value)
{
    return std::isfinite(value) && value != 0.0 && std::isfinite(1.0 / value);
}

} // namespace

// Works in two stages: it finds the first entity that is not an edge curve and pastes it, then
// returns a curve of space as it is or lifts a p-curve onto its surface. Some failures return null
// without a message, so callers must test the handle.
Handle(BaseGGeom_MDCurve) CATGGeom_3dCurveDriver::Paste(const CATSchema_Curve* curve, Base_GDriverContext& context)
{
    const CATSchema_Entity* current = curve;
    // Each step goes to the first linked entity. The limit of 1000 ends the walk when edge curves
    // link to each other in a ring. An edge curve without links gives null, which also ends the
    // loop.
    for (int depth = 0; depth < 1000 && dynamic_cast<const CATSchema_EdgeCurve*>(current) != nullptr; ++depth) {
        const auto& links = current->LinkedEntities();
        current = links.empty() ? nullptr : links[0];
    }
    // Still standing on an edge curve here means that the limit was reached.
    if (current == nullptr || dynamic_cast<const CATSchema_EdgeCurve*>(current) != nullptr) {
        return nullptr;
    }
    Handle(Standard_Transient) pasted;
    if (!CATG_PasteLinked(context, current, pasted)) {
        CATG_Report(context, current, "Failed to add sub-entity");
        return nullptr;
    }
    // This is the pasted object itself and not a copy, so callers must treat it as shared.
    if (const auto made = Handle(BaseGGeom_MDCurve)::DownCast(pasted); !made.IsNull()) {
        return made;
    }
    const auto pcurve = Handle(BaseGGeom_MDPCurve)::DownCast(pasted);
    if (pcurve.IsNull()) {
        return nullptr;
    }
    // The p-curve has no place in space without its surface, which is the first surface linked to
    // the p-curve, not to the edge curve that may wrap it.
    const auto* surfaceEntity = CATG_FirstLinked<CATSchema_Surface>(*current);
    Handle(Standard_Transient) pastedSurface;
    const Handle(BaseGGeom_MDSurface) surface = CATG_PasteLinked(context, surfaceEntity, pastedSurface)
                                                    ? Handle(BaseGGeom_MDSurface)::DownCast(pastedSurface)
                                                    : Handle(BaseGGeom_MDSurface)();
    if (surface.IsNull() || surface->Surface().IsNull()) {
        CATG_Report(context, surfaceEntity, SurfaceFailed);
        return nullptr;
    }
    // A p-line is cut to the surface's parameter box first.
    const Handle(Geom2d_Curve) curve2d = CATGGeom_Helper::TrimToMax(pcurve->Curve().Curve(), *surface, curve);
    // The p-curve is in the file's parameters and the built surface has OpenCASCADE's, so the
    // surface's own map is applied before the curve is traced. For a revolution surface this swaps
    // the two coordinates. Trimming comes first, on the curve as the file gives it.
    const ModelData_Curve2d mapped = surface->Transformer().TransformPCurve(ModelData_Factory::Create(curve2d));
    Handle(Geom_Curve) made = Algo_Surface::MakeCurve(mapped, surface->Surface(), 1e-7);
    if (made.IsNull()) {
        return nullptr;
    }
    // A spline with a kink is replaced by its G1 form when the upgrade succeeds. Otherwise the C0
    // curve is kept, so callers cannot rely on tangent continuity.
    if (const auto spline = Handle(Geom_BSplineCurve)::DownCast(made);
        !spline.IsNull() && spline->Continuity() == GeomAbs_C0) {
        if (const Handle(Geom_Curve) upgraded = AlgoContinuity_GeomUpgrader::UpgradeToG1(spline, 1e-7, 1e-12, 1e-7);
            !upgraded.IsNull()) {
            made = upgraded;
        }
    }
    return new BaseGGeom_MDCurve(ModelData_Factory::Create(made), 0);
}

template <>
void CATG_Driver<CATSchema_BisectorSurface>::Paste(const CATSchema_BisectorSurface& surface,
                                                   Handle(Standard_Transient)& result, Base_GDriverContext& context)
{
    PasteSupport(surface, result, context);
}

template <>
void CATG_Driver<CATSchema_ChamferSurface>::Paste(const CATSchema_ChamferSurface& surface,
                                                  Handle(Standard_Transient)& result, Base_GDriverContext& context)
{
    PasteSupport(surface, result, context);
}

template <>
void CATG_Driver<CATSchema_DraftSurface>::Paste(const CATSchema_DraftSurface& surface,
                                                Handle(Standard_Transient)& result, Base_GDriverContext& context)
{
    PasteSupport(surface, result, context);
}

template <>
void CATG_Driver<CATSchema_FilletSurface>::Paste(const CATSchema_FilletSurface& surface,
                                                 Handle(Standard_Transient)& result, Base_GDriverContext& context)
{
    // The support is pasted under a new context on the same generator, which lets its driver read
    // the fillet type. It lives on the stack for this one call, so a pointer to it must not be
    // kept.
    CATGGeom_FilletContext filletContext(context.Generator(), surface.filletType);
    PasteSupport(surface, result, filletContext);
}

// (u, v) of the file maps to (v, k u + c): the file's u runs along the
// profile. The coefficients are set as they are; k = 0 has no map.
template <>
void CATG_Driver<CATSchema_RevolutionSurface>::Paste(const CATSchema_RevolutionSurface& surface,
                                                     Handle(Standard_Transient)& result, Base_GDriverContext& context)
{
    const double k = surface.reparametrisationFactor;
    const double c = surface.reparametrisationOffset;
    const gp_XYZ point = CATGGeom_Helper::ConvertMathPoint(surface.position.origin);
    const gp_XYZ axis = CATGGeom_Helper::ConvertMathDirection(surface.position.third);
    // These checks come before the profile is built, so a surface with bad numbers pastes no
    // linked geometry. An axis shorter than 0.5 after conversion counts as no direction, and
    // gp_Dir would raise on a zero vector.
    if (!Usable(k) || !std::isfinite(c) || !Usable(surface.uScaleDivisor) ||
        !CATGGeom_Helper::Finite({point.X(), point.Y(), point.Z(), axis.X(), axis.Y(), axis.Z()}) ||
        axis.Modulus() < 0.5) {
        CATG_Report(context, &surface, SurfaceFailed);
        return;
    }
    const Handle(BaseGGeom_MDCurve) profile = Profile(surface, context);
    if (profile.IsNull()) {
        return;
    }
    // The scale is asked of the profile entity of the file, not of the curve built from it.
    const double scale = CATGGeom_Helper::GetCurveScale(CATG_FirstLinked<CATSchema_Curve>(surface));
    if (!Usable(scale)) {
        CATG_Report(context, &surface, SurfaceFailed);
        return;
    }
    Handle(BaseGGeom_MDSurface) made = new BaseGGeom_MDSurface(ModelData_Factory::Create(
        Handle(Geom_Surface)(new Geom_SurfaceOfRevolution(profile->Curve().Curve(), gp_Ax1(gp_Pnt(point), gp_Dir(axis))))));
    ModelData_Transformation2d map;
    // The arguments are the rows of the matrix: OpenCASCADE's U, the angle, takes the file's v,
    // and its V, along the profile, takes k u + c. With k = 2 and c = 1 the file's (3, 0.5)
    // becomes (0.5, 7).
    map.SetRotationPart(0.0, 1.0, k, 0.0);
    map.SetTranslationPart(0.0, c);
    made->Transformer().SetTransformation(map);
    // The determinant of this map is -k. A positive k therefore mirrors the parameter plane and
    // turns the normal round.
    made->SetReversed(k > 0.0);
    // The scales follow OpenCASCADE's order of parameters, so the profile's scale belongs to V
    // here. A divisor of 4 gives a U scale of 0.25.
    made->SetUScale(1.0 / surface.uScaleDivisor);
    made->SetVScale(scale);
    result = made;
}

// (u, v) of the file maps to (k u + c, v).
template <>
void CATG_Driver<CATSchema_TabulatedCylinder>::Paste(const CATSchema_TabulatedCylinder& surface,
                                                     Handle(Standard_Transient)& result, Base_GDriverContext& context)
{
    const double k = surface.reparametrisationFactor;
    const double c = surface.reparametrisationOffset;
    const gp_XYZ direction = CATGGeom_Helper::ConvertMathDirection(surface.direction);
    // The extrusion direction is refused below a length of 0.5. Its exact length is not used,
    // since gp_Dir normalises it.
    if (!Usable(k) || !std::isfinite(c) || !CATGGeom_Helper::Finite({direction.X(), direction.Y(), direction.Z()}) ||
        direction.Modulus() < 0.5) {
        CATG_Report(context, &surface, SurfaceFailed);
        return;
    }
    const Handle(BaseGGeom_MDCurve) profile = Profile(surface, context);
    if (profile.IsNull()) {
        return;
    }
    const double scale = CATGGeom_Helper::GetCurveScale(CATG_FirstLinked<CATSchema_Curve>(surface));
    if (!Usable(scale)) {
        CATG_Report(context, &surface, SurfaceFailed);
        return;
    }
    Handle(BaseGGeom_MDSurface) made = new BaseGGeom_MDSurface(ModelData_Factory::Create(
        Handle(Geom_Surface)(new Geom_SurfaceOfLinearExtrusion(profile->Curve().Curve(), gp_Dir(direction)))));
    ModelData_Transformation2d map;
    // OpenCASCADE's U already runs along the profile, so nothing is swapped here. With k = -1 and
    // c = 10 the file's (4, 2) becomes (6, 2).
    map.SetRotationPart(k, 0.0, 0.0, 1.0);
    map.SetTranslationPart(c, 0.0);
    made->Transformer().SetTransformation(map);
    // The determinant is k itself, so the sign test is the opposite of the one for revolution
    // surfaces. The rule is the same: reversed when the map mirrors the plane.
    made->SetReversed(k < 0.0);
    // U is the direction of the profile here and takes its scale; no V scale is set.
    made->SetUScale(scale);
    result = made;
}

// A rigid motion or a similarity moves the basis as it is; any other map
// gives OpenCASCADE's B-spline image of the basis trimmed to its box.
template <>
void CATG_Driver<CATSchema_LinearTransfoSurface>::Paste(const CATSchema_LinearTransfoSurface& surface,
                                                        Handle(Standard_Transient)& result,
                                                        Base_GDriverContext& context)
{
    const auto* basisEntity = CATG_FirstLinked<CATSchema_Surface>(surface);
    Handle(Standard_Transient) pasted;
    const Handle(BaseGGeom_MDSurface) basis = CATG_PasteLinked(context, basisEntity, pasted)
                                                  ? Handle(BaseGGeom_MDSurface)::DownCast(pasted)
                                                  : Handle(BaseGGeom_MDSurface)();
    if (basis.IsNull() || basis->Surface().IsNull()) {
        CATG_Report(context, basisEntity, SurfaceFailed);
        return;
    }
    // The matrix is stored row by row: m[0], m[1], m[2] and t.x give the new x.
    const double* m = surface.transformation.matrix;
    const CATSchema_MathVector& t = surface.transformation.translation;
    if (!CATGGeom_Helper::Finite({m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], t.x, t.y, t.z})) {
        CATG_Report(context, &surface, SurfaceFailed);
        return;
    }
    const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                       m[2] * (m[3] * m[7] - m[4] * m[6]);
    // Written as a negated "greater than" so that a NaN determinant is refused as well. The
    // determinant grows with the cube of the scale: a uniform scale of 1e-5 gives 1e-15 and fails.
    if (!(std::abs(det) > 1e-12)) {
        CATG_Report(context, &surface, SurfaceFailed);
        return;
    }
    const Handle(Geom_Surface) s = basis->Surface().Surface();
    // A similarity (M = s R, R orthogonal) moves the surface through
    // gp_Trsf, which keeps its kind; the parameters then change as the
    // surface says (a cylinder's V grows with the scale).
    const double scale = std::cbrt(det);
    // For M = s R the columns are perpendicular and each has the squared length s * s; worst is
    // the largest departure from that. For diag(1, 1, 2) the determinant is 2 and s * s about
    // 1.59, so worst is about 2.41 and the map is no similarity. A mirror has a negative s, but
    // its square still fits.
    double worst = 0.0;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const double dot = m[i] * m[j] + m[3 + i] * m[3 + j] + m[6 + i] * m[6 + j];
            worst = std::max(worst, std::abs(dot - (i == j ? scale * scale : 0.0)));
        }
    }
    Handle(Geom_Surface) g;
    double uFactor = 1.0;
    double vFactor = 1.0;
    // The entries compared are of the order of the squared scale, so the tolerance is taken
    // relative to it and the test is equally strict for small and large scales.
    if (worst <= 1e-9 * scale * scale) {
        gp_Trsf trsf;
        trsf.SetValues(m[0], m[1], m[2], t.x, m[3], m[4], m[5], t.y, m[6], m[7], m[8], t.z);
        // Transformed works on a copy, so the basis, which other entities may share, stays where
        // it is.
        g = Handle(Geom_Surface)::DownCast(s->Transformed(trsf));
        const gp_GTrsf2d parameters = s->ParametricTransformation(trsf);
        // The result can carry one factor for U and one for V and nothing else. A parameter change
        // that mixes U with V or shifts them cannot be stored and fails.
        if (std::abs(parameters.Value(1, 2)) > 1e-12 || std::abs(parameters.Value(2, 1)) > 1e-12 ||
            parameters.TranslationPart().Modulus() > 1e-12) {
            CATG_Report(context, &surface, SurfaceFailed);
            return;
        }
        // For a cylinder scaled by 2, U is an angle and keeps the factor 1, while V is a length
        // and gets 2.
        uFactor = parameters.Value(1, 1);
        vFactor = parameters.Value(2, 2);
    } else {
        // Any other map: OpenCASCADE's B-spline image of the basis trimmed
        // to its parameter box, whose parameters are those of the B-spline
        // form of the basis.
        const gp_Pnt2d low = basis->Transformer().Transform(basisEntity->ParamUMin(), basisEntity->ParamVMin());
        // The corners go through the basis's map, which may swap or reverse a direction. With an
        // extrusion of k = -1 and c = 0, a U range of 0 to 5 becomes 0 to -5, so the widths below
        // are compared by absolute value.
        const gp_Pnt2d high = basis->Transformer().Transform(basisEntity->ParamUMax(), basisEntity->ParamVMax());
        // A box that is not finite or has no width: OpenCASCADE's trimming
        // would recurse on it without end.
        if (!CATGGeom_Helper::Finite({low.X(), low.Y(), high.X(), high.Y()}) ||
            std::abs(high.X() - low.X()) <= Precision::PConfusion() ||
            std::abs(high.Y() - low.Y()) <= Precision::PConfusion()) {
            CATG_Report(context, &surface, SurfaceFailed);
            return;
        }
        Handle(Geom_RectangularTrimmedSurface) trimmed =
            new Geom_RectangularTrimmedSurface(s, low.X(), high.X(), low.Y(), high.Y(), true, true);
        // BRepBuilderAPI_GTransform works on shapes, so the trimmed surface is wrapped in a face
        // and the new surface is taken out of the transformed face. If it is not done, g stays
        // null and the check below reports it.
        BRep_Builder builder;
        TopoDS_Face face;
        builder.MakeFace(face, trimmed, 1e-6);
        gp_GTrsf gtrsf(gp_Mat(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]), gp_XYZ(t.x, t.y, t.z));
        BRepBuilderAPI_GTransform transform(face, gtrsf, false);
        if (transform.IsDone()) {
            g = BRep_Tool::Surface(TopoDS::Face(transform.Shape()));
        }
    }
    if (g.IsNull()) {
        CATG_Report(context, &surface, SurfaceFailed);
        return;
    }
    Handle(BaseGGeom_MDSurface) made = new BaseGGeom_MDSurface(ModelData_Factory::Create(g));
    made->CopyParametrisation(*basis);
    // The scales multiply: a basis scale of 0.5 and a factor of 2 give 1. After the B-spline
    // branch both factors are still 1, so the basis's scales are kept.
    made->SetUScale(basis->UScale() * uFactor);
    made->SetVScale(basis->VScale() * vFactor);
    result = made;
}

} // namespace ferrox::internal
