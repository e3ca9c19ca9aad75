#include "geometry/CATGGeom_OffsetBasis.h"

#include <CSLib.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include <algorithm>

namespace ferrox::internal {
namespace {

// The grid's size in each direction, and the tolerance on the sine between
// the two derivatives below which OpenCASCADE's offset evaluation takes the
// normal for undefined.
constexpr int GridSize = 7;
constexpr double NormalSineTolerance = 1e-9;
constexpr double UnboundedWindow = 1e7;

double Bounded(double value)
{
    return std::clamp(value, -UnboundedWindow, UnboundedWindow);
}

} // namespace

bool CATGGeom_OffsetBasisHasNormal(const Handle(Geom_Surface)& basis)
{
    Handle(Geom_Surface) surface = basis;
    for (int depth = 0; depth < 1000 && !surface.IsNull() && surface->IsKind(STANDARD_TYPE(Geom_OffsetSurface));
         ++depth) {
        surface = Handle(Geom_OffsetSurface)::DownCast(surface)->BasisSurface();
    }
    if (surface.IsNull() || surface->IsKind(STANDARD_TYPE(Geom_OffsetSurface))) {
        return false;
    }
    double u1 = 0.0, u2 = 0.0, v1 = 0.0, v2 = 0.0;
    surface->Bounds(u1, u2, v1, v2);
    u1 = Bounded(u1);
    u2 = Bounded(u2);
    v1 = Bounded(v1);
    v2 = Bounded(v2);
    if (!(u1 < u2) || !(v1 < v2)) {
        return false;
    }
    // Points inside the domain only: a pole or an apex on its border is
    // where real surfaces lose their normal, and the offset handles it.
    int defined = 0;
    for (int i = 0; i < GridSize; ++i) {
        const double u = u1 + (u2 - u1) * (i + 0.5) / GridSize;
        for (int j = 0; j < GridSize; ++j) {
            const double v = v1 + (v2 - v1) * (j + 0.5) / GridSize;
            try {
                gp_Pnt point;
                gp_Vec d1u;
                gp_Vec d1v;
                surface->D1(u, v, point, d1u, d1v);
                CSLib_DerivativeStatus status = CSLib_Done;
                gp_Dir normal;
                CSLib::Normal(d1u, d1v, NormalSineTolerance, status, normal);
                defined += status == CSLib_Done ? 1 : 0;
            } catch (const Standard_Failure&) {
            }
        }
    }
    return 2 * defined > GridSize * GridSize;
}

} // namespace ferrox::internal
