/*
 * Classifies the held OpenCASCADE surface by its dynamic type and reports its parameter range. The
 * derived classes compare the resulting code with a literal number before they take over a
 * surface, so the codes here and the numbers there must change together.
 */
#include "kit/ModelData/ModelData_Surface.h"

#include <Geom_BSplineSurface.hxx>
#include <Geom_BezierSurface.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <Geom_ToroidalSurface.hxx>

#include "kit/ModelData/ModelData_GeometryCheck.h"

namespace ferrox {

int ModelData_Surface::TypeOf(const Handle(Geom_Surface)& surface) noexcept {
  if (surface.IsNull()) return 0;
  if (surface->IsKind(STANDARD_TYPE(Geom_Plane))) return 1;
  if (surface->IsKind(STANDARD_TYPE(Geom_CylindricalSurface))) return 2;
  if (surface->IsKind(STANDARD_TYPE(Geom_ConicalSurface))) return 3;
  if (surface->IsKind(STANDARD_TYPE(Geom_SphericalSurface))) return 4;
  if (surface->IsKind(STANDARD_TYPE(Geom_ToroidalSurface))) return 5;
  if (surface->IsKind(STANDARD_TYPE(Geom_SurfaceOfLinearExtrusion))) return 6;
  if (surface->IsKind(STANDARD_TYPE(Geom_SurfaceOfRevolution))) return 7;
  if (surface->IsKind(STANDARD_TYPE(Geom_BSplineSurface))) return 8;
  if (surface->IsKind(STANDARD_TYPE(Geom_OffsetSurface))) return 9;
  // The wrapper decides, not the surface inside it: a trimmed plane gives 10, not 1.
  if (surface->IsKind(STANDARD_TYPE(Geom_RectangularTrimmedSurface))) return 10;
  if (surface->IsKind(STANDARD_TYPE(Geom_BezierSurface))) return 11;
  // A surface of some other class gets the same code as a null handle, so 0 alone does not mean
  // empty.
  return 0;
}

int ModelData_Surface::Type() const noexcept { return TypeOf(mySurface); }

namespace {
struct SurfaceBounds {
  double U1, U2, V1, V2;
};
// OpenCASCADE gives the four bounds in one call, so each accessor below fetches them all and keeps
// one. A full sphere has U from 0 to 2 pi and V from -pi/2 to pi/2.
SurfaceBounds BoundsOfSurface(const Handle(Geom_Surface)& surface) {
  if (surface.IsNull()) ModelData_GeometryCheck::Fail("empty surface");
  SurfaceBounds bounds{};
  surface->Bounds(bounds.U1, bounds.U2, bounds.V1, bounds.V2);
  return bounds;
}
}  // namespace

double ModelData_Surface::UMin() const { return BoundsOfSurface(mySurface).U1; }
double ModelData_Surface::UMax() const { return BoundsOfSurface(mySurface).U2; }
double ModelData_Surface::VMin() const { return BoundsOfSurface(mySurface).V1; }
double ModelData_Surface::VMax() const { return BoundsOfSurface(mySurface).V2; }

}  // namespace ferrox
