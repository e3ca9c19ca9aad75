// The driver of generic ruled surfaces: two rails sampled at the spine's
// knots with their first and second derivatives, interpolated exactly as
// quintic Hermite curves and joined linearly across, then extended across
// to the range the surface asks for.
#include <GeomLib.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_BoundedSurface.hxx>

#include <array>
#include <vector>

#include "geometry/CATGGeom_Helper.h"
#include "geometry/CATGGeom_QuinticInterpolator.h"
#include "geometry/CATG_Driver.h"
#include "kit/Algo/Algo_MakeBSplineHelper.h"
#include "kit/Generator/BaseGGeom_MDSurface.h"
#include "kit/ModelData/ModelData_Factory.h"

namespace ferrox::internal {

// Each section is six numbers in each of the three lists: rail point A,
// then rail point B (their first and second derivatives along the spine in
// the second and third list). Only a spine on the quintic Hermite knots
// with one section per knot is rebuilt; anything else fails.
template <>
void CATG_Driver<CATSchema_GenericRuledSurface>::Paste(const CATSchema_GenericRuledSurface& ruled,
                                                       Handle(Standard_Transient)& result,
                                                       Base_GDriverContext& context)
{
    const CATSchema_KnotVector& spine = ruled.sectionKnots;
    const std::size_t sections = spine.knots.size();
    const double requestedStart = ruled.vMin;
    const double requestedEnd = ruled.vMax;
    const double storedStart = ruled.value1;
    const double storedEnd = ruled.value2;
    bool usable = CATGGeom_QuinticInterpolator::IsHermitePattern(spine.degree, spine.multiplicities) &&
                  ruled.list1.size() >= 6 * sections && ruled.list2.size() >= 6 * sections &&
                  ruled.list3.size() >= 6 * sections &&
                  CATGGeom_Helper::Finite({requestedStart, requestedEnd, storedStart, storedEnd}) &&
                  storedStart < storedEnd;
    for (std::size_t k = 0; usable && k < sections; ++k) {
        usable = std::isfinite(spine.knots[k]) && (k == 0 || spine.knots[k - 1] < spine.knots[k]);
        for (std::size_t i = 0; usable && i < 6; ++i) {
            usable = CATGGeom_Helper::Finite({ruled.list1[6 * k + i], ruled.list2[6 * k + i], ruled.list3[6 * k + i]});
        }
    }
    if (!usable) {
        CATG_Report(context, &ruled, "Failed to convert surface");
        return;
    }
    int poleCount = 0;
    const Eigen::MatrixXd basis = CATGGeom_QuinticInterpolator::GenerateCompactBasisMatrix(
        spine.knots, spine.multiplicities, poleCount, 5, 2, spine.knots);
    Base_Array2D<gp_Pnt> poles(static_cast<std::size_t>(poleCount), 2);
    for (std::size_t rail = 0; rail < 2; ++rail) {
        std::vector<gp_Pnt> points;
        std::vector<gp_Vec> first;
        std::vector<gp_Vec> second;
        for (std::size_t k = 0; k < sections; ++k) {
            const std::size_t at = 6 * k + 3 * rail;
            points.emplace_back(ruled.list1[at], ruled.list1[at + 1], ruled.list1[at + 2]);
            first.emplace_back(ruled.list2[at], ruled.list2[at + 1], ruled.list2[at + 2]);
            second.emplace_back(ruled.list3[at], ruled.list3[at + 1], ruled.list3[at + 2]);
        }
        const std::vector<gp_Pnt> column = CATGGeom_QuinticInterpolator::Interpolate(basis, points, first, second);
        for (std::size_t u = 0; u < poles.Rows() && u < column.size(); ++u) {
            poles(u, rail) = column[u];
        }
    }
    const std::array<double, 2> crossKnots{storedStart, storedEnd};
    const std::array<int, 2> crossMultiplicities{2, 2};
    Handle(Geom_BSplineSurface) surface =
        Algo_MakeBSplineHelper::MakeBSplineSurface(5, 1, poles, Base_Array2D<double>(), spine.knots, crossKnots,
                                                   spine.multiplicities, crossMultiplicities, -1.0);
    if (surface.IsNull()) {
        CATG_Report(context, &ruled, "Failed to convert surface");
        return;
    }
    Handle(Geom_BoundedSurface) extended = surface;
    if (storedStart - requestedStart > 1e-6) {
        GeomLib::ExtendSurfByLength(extended, storedStart - requestedStart, 0, false, false);
    }
    if (requestedEnd - storedEnd > 1e-6) {
        GeomLib::ExtendSurfByLength(extended, requestedEnd - storedEnd, 0, false, true);
    }
    surface = Handle(Geom_BSplineSurface)::DownCast(extended);
    if (surface.IsNull()) {
        CATG_Report(context, &ruled, "Failed to convert surface");
        return;
    }
    result = new BaseGGeom_MDSurface(ModelData_Factory::Create(Handle(Geom_Surface)(surface)));
}

} // namespace ferrox::internal
