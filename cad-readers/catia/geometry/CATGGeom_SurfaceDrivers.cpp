// The drivers of planes and quadric surfaces, each giving the surface with
// the map from the file's parameters to its own. Every number a driver uses
// is checked before OpenCASCADE sees it: a surface that is not finite, has
// degenerate directions, no radius, a zero scale or a cone angle outside
// (0, pi/2) fails with "Failed to convert surface" on itself.
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Plane.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_ToroidalSurface.hxx>

#include <cmath>
#include <limits>

#include "geometry/CATGGeom_Helper.h"
#include "geometry/CATG_Driver.h"
#include "kit/Generator/BaseGGeom_MDSurface.h"
#include "kit/ModelData/ModelData_Factory.h"

namespace ferrox::internal {
namespace {

constexpr const char* SurfaceFailure = "Failed to convert surface";
constexpr double HalfPi = 1.5707963267948966;

// Fills result and returns the same object by handle, so a caller can go on changing it after the
// store and result sees the change. The scales are not checked here; each driver tests them first.
Handle(BaseGGeom_MDSurface) StoreSurface(Handle(Standard_Transient)& result, const Handle(Geom_Surface)& surface,
                                  double uScale, double vScale)
{
    Handle(BaseGGeom_MDSurface) made = new BaseGGeom_MDSurface(ModelData_Factory::Create(surface));
    made->SetUScale(uScale);
    made->SetVScale(vScale);
    result = made;
    return made;
}

// Both the value and its reciprocal must be finite, because some drivers store the number read and
// others store one over it. A tiny value such as 1e-310 is finite and nonzero, yet its reciprocal
// overflows, so it is refused. Negative scales pass.
bool UsableScale(double value)
{
    return std::isfinite(value) && value != 0.0 && std::isfinite(1.0 / value);
}

} // namespace

// The plane's scales go in as read, whereas the cone and torus store reciprocals of theirs.
template <>
void CATG_Driver<CATSchema_Plane>::Paste(const CATSchema_Plane& plane, Handle(Standard_Transient)& result,
                                         Base_GDriverContext& context)
{
    const auto placement = CATGGeom_Helper::ConvertAxis(plane.origin, plane.firstAxis, plane.secondAxis);
    if (!placement || !UsableScale(plane.uScale) || !UsableScale(plane.vScale)) {
        CATG_Report(context, &plane, SurfaceFailure);
        return;
    }
    StoreSurface(result, new Geom_Plane(gp_Ax3(*placement)), plane.uScale, plane.vScale);
}

template <>
void CATG_Driver<CATSchema_Cylinder>::Paste(const CATSchema_Cylinder& cylinder, Handle(Standard_Transient)& result,
                                            Base_GDriverContext& context)
{
    const auto placement =
        CATGGeom_Helper::ConvertAxis(cylinder.origin, cylinder.firstDirection, cylinder.secondDirection);
    // The order matters: the radius is known to be finite and positive before anything is divided
    // by it. The quotient is tested, not uScale alone, since the quotient is what gets stored.
    if (!placement || !std::isfinite(cylinder.radius) || cylinder.radius <= 0.0 ||
        !UsableScale(cylinder.uScale / cylinder.radius) || !UsableScale(cylinder.vScale)) {
        CATG_Report(context, &cylinder, SurfaceFailure);
        return;
    }
    // The surface's own u is an angle, so the u scale is divided by the radius: uScale 1 with
    // radius 5 stores 0.2. Along the axis v is a length and vScale stays as read.
    StoreSurface(result, new Geom_CylindricalSurface(gp_Ax3(*placement), cylinder.radius), cylinder.uScale / cylinder.radius,
          cylinder.vScale);
}

template <>
void CATG_Driver<CATSchema_Cone>::Paste(const CATSchema_Cone& cone, Handle(Standard_Transient)& result,
                                        Base_GDriverContext& context)
{
    const auto placement = CATGGeom_Helper::ConvertAxis(cone.position);
    // OpenCASCADE wants the angle between axis and side, the complement of the one read: 1.2 gives
    // about 0.371 rad.
    const double semiAngle = HalfPi - cone.coneAngle;
    // A zero radius is accepted here, unlike for the cylinder and sphere: the cone's apex then
    // lies at the placement's origin.
    if (!placement || !CATGGeom_Helper::Finite({cone.radius, cone.vOffset, semiAngle}) || cone.radius < 0.0 ||
        !(semiAngle > 0.0 && semiAngle < HalfPi) || !UsableScale(cone.uScale) || !UsableScale(cone.vScale)) {
        CATG_Report(context, &cone, SurfaceFailure);
        return;
    }
    const auto made =
        StoreSurface(result, new Geom_ConicalSurface(*placement, semiAngle, cone.radius), 1.0 / cone.uScale, 1.0 / cone.vScale);
    // The v offset is added to the object already held by result, as a translation by its
    // negative: an offset of 10 gives -10 in v.
    ModelData_Transformation2d shift;
    shift.SetTranslationPart(0.0, -cone.vOffset);
    made->Transformer().SetTransformation(shift);
}

template <>
void CATG_Driver<CATSchema_Sphere>::Paste(const CATSchema_Sphere& sphere, Handle(Standard_Transient)& result,
                                          Base_GDriverContext& context)
{
    const auto placement = CATGGeom_Helper::ConvertAxis(sphere.position);
    // The radius test comes first, so the reciprocal is never taken of zero.
    if (!placement || !std::isfinite(sphere.radius) || sphere.radius <= 0.0 || !UsableScale(1.0 / sphere.radius)) {
        CATG_Report(context, &sphere, SurfaceFailure);
        return;
    }
    // Both sphere parameters are angles, so one over the radius serves for u and v alike: radius 4
    // stores 0.25 twice.
    StoreSurface(result, new Geom_SphericalSurface(*placement, sphere.radius), 1.0 / sphere.radius, 1.0 / sphere.radius);
}

template <>
void CATG_Driver<CATSchema_Torus>::Paste(const CATSchema_Torus& torus, Handle(Standard_Transient)& result,
                                         Base_GDriverContext& context)
{
    const auto placement = CATGGeom_Helper::ConvertAxis(torus.position);
    if (!placement || !CATGGeom_Helper::Finite({torus.majorRadius, torus.minorRadius}) || torus.majorRadius <= 0.0 ||
        torus.minorRadius < 0.0 || !UsableScale(torus.uScaleDivisor) || !UsableScale(torus.vScaleDivisor)) {
        CATG_Report(context, &torus, SurfaceFailure);
        return;
    }
    // Both scales are reciprocals of the divisors read, not derived from the radii: a divisor of
    // 20 stores 0.05.
    StoreSurface(result, new Geom_ToroidalSurface(*placement, torus.majorRadius, torus.minorRadius), 1.0 / torus.uScaleDivisor,
          1.0 / torus.vScaleDivisor);
}

} // namespace ferrox::internal
